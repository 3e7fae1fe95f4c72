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
    if (!O1->Checked()) {
        if (ShowBox(Handle(), "预警功能已禁用。要启用吗?  "_gbk, "确认", MB_ICONQUESTION | MB_YESNO) != IDYES)
            return;
        O1->SetChecked(true);
    }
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
