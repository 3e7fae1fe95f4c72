/*
 * Runs a frame command given as a text name. DispatchFrameHandler first compares the name with the
 * commands that need the tag, a caption or a window of their own, then searches kHandlers for a
 * plain member function; a name found in neither returns false. Message windows opened on the way
 * are held in two static pointers, which DeleteMessageWindows empties.
 */
#include "shell/FrameHandlers.h"

#include "shell/MFrame.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "views/AlarmWin.h"
#include "views/QQMsgDlg.h"
#include "views/SysMsgDlg.h"

#include <cstring>
#include <memory>

namespace {

using Handler = void (TMFrame::*)(TObject*);

// Pairs a command name with the TMFrame member it runs. The names are matched exactly, including
// case.
struct NamedHandler {
    const char* name;
    Handler handler;
};

// Entries here are called with a null sender and without the tag, so a handler that needs either
// has to get its own branch in DispatchFrameHandler. The special names are tested before this
// table, so an entry repeating one of them would not be reached.
constexpr NamedHandler kHandlers[] = {
    {"OpenPageClick", &TMFrame::OpenPageClick}, {"ToolButton4Click", &TMFrame::ToolButton4Click},
    {"N10Click", &TMFrame::N10Click},           {"N12Click", &TMFrame::N12Click},
    {"N19Click", &TMFrame::N19Click},           {"N53Click", &TMFrame::N53Click},
    {"N17Click", &TMFrame::N17Click},
    {"ToolButton1Click", &TMFrame::ToolButton1Click},     {"ToolButton5Click", &TMFrame::ToolButton5Click},
    {"ToolButton6Click", &TMFrame::ToolButton6Click},     {"ToolButton7Click", &TMFrame::ToolButton7Click},
    {"ToolButton23Click", &TMFrame::ToolButton23Click},   {"CycleReportClick", &TMFrame::CycleReportClick},
    {"N14Click", &TMFrame::N14Click},                     {"TICK1Click", &TMFrame::TICK1Click},
    {"N15Click", &TMFrame::N15Click},                     {"N16Click", &TMFrame::N16Click},
    {"MenuItem95Click", &TMFrame::MenuItem95Click},       {"MenuItem100Click", &TMFrame::MenuItem100Click},
    {"MenuItem103Click", &TMFrame::MenuItem103Click},     {"MenuItem94Click", &TMFrame::MenuItem94Click},
    {"MenuItem90Click", &TMFrame::MenuItem90Click},
    {"MenuItem167Click", &TMFrame::MenuItem167Click},     {"MenuItem170Click", &TMFrame::MenuItem170Click},
    {"Q1Click", &TMFrame::Q1Click},                       {"N41Click", &TMFrame::N41Click},
    {"N34Click", &TMFrame::N34Click},
    {"N11Click", &TMFrame::N11Click},                     {"T1Click", &TMFrame::T1Click},
    {"N24Click", &TMFrame::N24Click},                     {"N58Click", &TMFrame::N58Click},
    {"N59Click", &TMFrame::N59Click},                     {"N57Click", &TMFrame::N57Click},
    {"N26Click", &TMFrame::N26Click},                     {"F101Click", &TMFrame::F101Click},
    {"N161Click", &TMFrame::N161Click},                   {"N71Click", &TMFrame::N71Click},
};

// The frame's message windows: one of each, replaced by the next and freed
// at exit; closing only hides them.
std::unique_ptr<TSysMsgDlg> systemMessages;
std::unique_ptr<TQQMsgDlg> popupMessages;

void ShowSystemMessage(TMFrame* frame, char kind, const char* caption)
{
    // Destroys the old window before the new one is constructed; assigning alone would build the
    // new one while the old still exists.
    systemMessages.reset();
    systemMessages = std::make_unique<TSysMsgDlg>(frame, kind);
    // The kind is read back from the dialog, not taken from the parameter, since construction may
    // settle on '0'. The unseen dialog then stays allocated until the next message or
    // DeleteMessageWindows.
    if (systemMessages->Kind() == '0')
        return;  // nothing to show
    systemMessages->SetCaption(Utf8ToGbk(caption));
    systemMessages->Show();
    systemMessages->BringToFront();
}

void ShowPopupMessages(TMFrame* frame, int kind)
{
    popupMessages.reset();
    popupMessages = std::make_unique<TQQMsgDlg>(frame);
    popupMessages->SetKind(kind);
    popupMessages->Show();
    popupMessages->BringToFront();
}

}  // namespace

// With no window open both resets do nothing, so a repeated call has no effect.
void DeleteMessageWindows()
{
    systemMessages.reset();
    popupMessages.reset();
}

bool DispatchFrameHandler(TMFrame* frame, const char* handler, int tag)
{
    if (!frame || !handler)
        return false;
    if (std::strcmp(handler, "MenuItem142Click") == 0) {
        // Tag 3 runs program 2; tag 0 or a negative one falls back to program 0.
        frame->RunOrderProgram(tag > 0 ? tag - 1 : 0);  // the tag is the program number + 1
        return true;
    }
    if (std::strcmp(handler, "ToolButton17Click") == 0 || std::strcmp(handler, "N37Click") == 0) {
        frame->ToolButton17Click();
        return true;
    }
    if (std::strcmp(handler, "N52Click") == 0 || std::strcmp(handler, "SysMsgDlg.UpdateNotice") == 0) {
        // The two names accepted here differ in their first letter, which is enough to tell them
        // apart. A notice uses kind 'u' and lets the tag choose its caption; N52Click uses kind
        // 'a' and ignores the tag.
        const bool notice = handler[0] == 'S';
        ShowSystemMessage(frame, notice ? 'u' : 'a', notice ? (tag ? "欢迎使用" : "软件更新提示") : "系统消息");
        return true;
    }
    if (std::strcmp(handler, "Label27Click") == 0) {
        // The trading login page's disclaimer link: the broker's own text when named.
        const std::string ad = GetPrivateProfileString("UserInfo", "TradeAD", "", "..\\cfg\\usersetting.ini").substr(0, 31);
        if (ad.empty())
            return DispatchFrameHandler(frame, "N63Click", 0);
        // The ini text is GBK while ShowSystemMessage expects UTF-8 and converts it back, so
        // passing ad directly would garble the caption.
        ShowSystemMessage(frame, 'd', GbkToUtf8(ad).c_str());
        return true;
    }
    if (std::strcmp(handler, "QQMsgDlg.SetKind") == 0) {
        ShowPopupMessages(frame, tag);
        return true;
    }
    if (std::strcmp(handler, "AlarmWin.FillGrid") == 0) {
        ShowAlarmWindow();
        return true;
    }
    if (std::strcmp(handler, "BuildCustomBlockMenu") == 0) {
        frame->BuildCustomBlockMenu();
        return true;
    }
    // Names are compared one by one and the first match runs; true means that a handler was
    // called, not that it achieved anything.
    for (const NamedHandler& h : kHandlers)
        if (std::strcmp(h.name, handler) == 0) {
            (frame->*h.handler)(nullptr);
            return true;
        }
    return false;
}
