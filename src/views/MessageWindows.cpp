/*
 * Builds and shows two modeless message windows, holding each in a function-local static. A Show
 * function replaces the window of its own kind and returns a plain pointer, valid until the next
 * such call or DeleteMessageWindows. The four notices share ShowSysMsg and differ in kind letter
 * and caption.
 */
#include "views/MessageWindows.h"

#include "foundation/ConfigureMgr.h"
#include "platform/Text.h"
#include "views/QQMsgDlg.h"
#include "views/SysMsgDlg.h"

#include <memory>

namespace {

std::unique_ptr<TSysMsgDlg>& SysMsg()
{
    static std::unique_ptr<TSysMsgDlg> dialog;
    return dialog;
}

std::unique_ptr<TQQMsgDlg>& Popup()
{
    static std::unique_ptr<TQQMsgDlg> window;
    return window;
}

TSysMsgDlg* ShowSysMsg(TForm* frame, char kind, const std::string& caption)
{
    // The old dialog goes even if the new one then has no page, so a failed show leaves
    // CurrentSysMsgDlg null.
    SysMsg().reset();
    (void)frame; // the dialog is centred on the screen and owned here
    auto dialog = std::make_unique<TSysMsgDlg>(nullptr, kind);
    // Kind() is read back because it can differ from the letter passed in; returning here destroys
    // the unshown dialog through its local owner.
    if (dialog->Kind() == '0')
        return nullptr; // no page to show
    dialog->SetCaption(caption);
    dialog->Show();
    SysMsg() = std::move(dialog);
    return SysMsg().get();
}

} // namespace

TSysMsgDlg* ShowSystemMessage(TForm* frame) { return ShowSysMsg(frame, 'a', u8"系统消息"_gbk); }

TSysMsgDlg* ShowUpdateNotice(TForm* frame, bool welcome)
{
    return ShowSysMsg(frame, 'u', welcome ? u8"欢迎使用"_gbk : u8"软件更新提示"_gbk);
}

TSysMsgDlg* ShowTradeNotice(TForm* frame)
{
    return ShowSysMsg(frame, 'd', ConfigureMgr::Instance()->GetString(7, "UserInfo", "TradeAD", ""));
}

TSysMsgDlg* ShowDisclaimer(TForm* frame) { return ShowSysMsg(frame, 'c', u8"免责公告"_gbk); }

TQQMsgDlg* ShowPopupMessages(TForm* frame, int kind)
{
    Popup().reset();
    Popup() = std::make_unique<TQQMsgDlg>(frame);
    Popup()->DoCreate();
    Popup()->SetKind(kind);
    Popup()->Show();
    Popup()->BringToFront();
    return Popup().get();
}

void HandleServerMessagesNotice(TForm* frame, int subtype)
{
    // Subtypes 2 and 3 double as the pop-up's kind; other values are ignored.
    if (subtype == 1)
        ShowSystemMessage(frame);
    else if (subtype == 2 || subtype == 3)
        ShowPopupMessages(frame, subtype);
}

TSysMsgDlg* CurrentSysMsgDlg() { return SysMsg().get(); }
TQQMsgDlg* CurrentPopupDlg() { return Popup().get(); }

void DeleteMessageWindows()
{
    SysMsg().reset();
    Popup().reset();
}
