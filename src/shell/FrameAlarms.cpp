// The main frame's side of the price alarms: the settings command and the
// alarm window's way back into the page.
#include "shell/MFrame.h"

#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "views/AlarmWin.h"
#include "views/Alartfm.h"

namespace {
TMFrame* alarmFrame = nullptr;
}

void TMFrame::AlarmSettingsClick(TObject*)
{
    if (AlarmsOnOrAllowed())
        ShowAlarmSettings();
}

void InstallAlarmHooks(TMFrame* frame)
{
    alarmFrame = frame;
    // The hooks stay; without a frame they do nothing.
    ShowAlarmTrend = [](VIEW_ATTR_15& attr) {
        if (alarmFrame)
            alarmFrame->ShowRecordInPage(attr);
    };
    RunAlarmSettings = [] {
        if (alarmFrame)
            alarmFrame->AlarmSettingsClick();
    };
}
