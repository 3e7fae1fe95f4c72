// What the main frame calls to show the server's messages and the notices:
// it keeps one system message dialog and one pop-up window, each deleted
// before the next is made, and shows them without making them modal.
#pragma once

#include "platform/Vcl.h"

class TSysMsgDlg;
class TQQMsgDlg;

// WM_USER+1600 with command 120 in the high word: low word 1 the system
// message, 2 new real-time messages, 3 the slow-network notice.
void HandleServerMessagesNotice(TForm* frame, int subtype);
// Menu "系统消息(&S)" and the system-message notice: the page of
// SYSMSG.TMP, captioned "系统消息"; nothing when it cannot be shown.
TSysMsgDlg* ShowSystemMessage(TForm* frame);
// The welcome ("欢迎使用") or update notice ("软件更新提示"), then on its
// first close the system message page.
TSysMsgDlg* ShowUpdateNotice(TForm* frame, bool welcome);
// The trading notice, captioned by usersetting.ini [UserInfo] TradeAD.
TSysMsgDlg* ShowTradeNotice(TForm* frame);
// The disclaimer "免责公告".
TSysMsgDlg* ShowDisclaimer(TForm* frame);
// The pop-up window of kind 2 or 3 at the frame's bottom right.
TQQMsgDlg* ShowPopupMessages(TForm* frame, int kind);
// The current windows (null when none), and their end at exit.
TSysMsgDlg* CurrentSysMsgDlg();
TQQMsgDlg* CurrentPopupDlg();
void DeleteMessageWindows();
