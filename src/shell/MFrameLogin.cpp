// The login and the two server links of the main frame.
#include "shell/MFrame.h"
#include "foundation/UserMessages.h"

#include "client/Downloads.h"
#include "client/NormalClnt.h"
#include "client/ReLoginThread.h"
#include "client/ServerLinks.h"
#include "client/ServerList.h"
#include "marketdata/DataIO.h"
#include "marketdata/MarketData.h"
#include "options/DataCenter.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "shell/ClientRight.h"
#include "shell/FrameTrading.h"
#include "controls/FormLayout.h"
#include "client/LinkSlot.h"

#include <cstring>

// Takes the frame from the login dialog to a working pair of server links, and replaces that pair
// later. A pair is built in a LinkSlot by ConnectNormalClient and then CreateRealDataClient;
// InstallLinks deletes the frame's old pair and moves the new one into g_pNormalClnt and
// g_pRealDataClnt. A re-login runs on a ReLoginThread while Timer3 limits its time, and
// OnLoginConnected takes over its links. Error texts travel as heap copies in wParam, which belong
// to the receiver once PostMessage succeeds.
void PostLoginFailure(HWND window, const char* text, LPARAM code)
{
    char* copy = nullptr;
    if (text) {
        copy = new char[std::strlen(text) + 1];
        std::strcpy(copy, text);
    }
    if (!PostMessage(window, WM_USER_LOGIN_FAILED, reinterpret_cast<WPARAM>(copy), code))
        delete[] copy;
}

int TMFrame::Login(int relogin)
{
    // The user logs in again by hand: no attempt of the timer's may start behind the dialog.
    if (relogin)
        supervisor.DisarmReLogin();
    auto* dialog = new TClientRight(this, relogin);
    const int result = RunModal(*dialog, true);
    delete dialog;

    // Both buffers are refilled whatever the dialog returned. Zeroing them first keeps the tail of
    // a longer old password from surviving behind a shorter new one.
    std::memset(userName_, 0, sizeof userName_);
    std::memset(password_, 0, sizeof password_);
    char name[16] = {};
    GetPrivateProfileString("Server", "UserName", "", name, sizeof name, UserServerIniPath().c_str());
    std::memcpy(userName_, name, sizeof userName_);
    const std::string password = SessionPassword(15);
    std::memcpy(password_, password.data(), password.size());

    if (result == mrOk) {
        StartTradingAfterQuoteLogin(this);
        return 1;
    }
    if (result == 3) {
        ShowBox(Handle(), u8"脱机浏览时不会显示即时数据。  "_gbk, u8"警告", MB_ICONWARNING);
        if (!g_DataIO)
            g_DataIO = std::make_unique<TDataIO>(nullptr);
        if (MarketDataStatus == 0) {
            DataCenter::Instance()->UpdateAll(nullptr);
            StartTradingAfterQuoteLogin(this);
            return 1;
        }
        ShowBox(Handle(), u8"初始化数据失败。  "_gbk, u8"提示", MB_ICONERROR);
        // Set before WM_CLOSE is posted, so the flag already stands when the close is handled.
        closeWithoutAsking = true;
        PostMessage(Handle(), WM_CLOSE, 0, 0);
        return 0;
    }
    return 0;
}

int TMFrame::ConnectNormalClient(HWND window, int relogin, LinkSlot& slot)
{
    TNormalClnt* link = slot.MakeNormal();
    int result = link->ConnectAndLogin(window);
    if (result == 0) {
        PostMessage(window, WM_USER_LOGGED_IN, 0, 0);
        result = RunStartupDownloads(*link, window, relogin != 0);
        if (result == 0)
            return 0;
    }
    // Posted before DropNormal because the text is read from the link; PostLoginFailure copies it
    // at once.
    PostLoginFailure(window, link->ErrorText(), result);
    slot.DropNormal();
    return result;
}

// Returns 1 on success and 0 on failure, the reverse of ConnectNormalClient. A re-login skips the
// rebuild of the market model and only adds the second link.
int TMFrame::CreateRealDataClient(HWND dialog, int relogin, LinkSlot& slot)
{
    TNormalClnt* link = slot.Normal();
    if (!link)
        return 0;
    if (!relogin) {
        // The market model downloads through the new link while it builds.
        InstallQuoteLinkHooks(link);
        // The old model is destroyed first; assigning straight from make_unique would build the
        // new one while the old one still exists.
        g_DataIO.reset();
        g_DataIO = std::make_unique<TDataIO>(dialog);
        InstallQuoteLinkHooks(nullptr);
        if (MarketDataStatus == -1)
            return 0;
        DataCenter::Instance()->UpdateAll(dialog);
    }
    if (HasRealLinkOps()) {
        void* real = GetRealLinkOps().create();
        if (!real)
            return 0;
        slot.SetReal(real);
    }
    return link->EnterAsyncMode() ? 1 : 0;
}

void TMFrame::DeleteLinks()
{
    if (g_pRealDataClnt) {
        GetRealLinkOps().close(g_pRealDataClnt);
        GetRealLinkOps().destroy(g_pRealDataClnt);
        g_pRealDataClnt = nullptr;
    }
    if (g_pNormalClnt) {
        TNormalClnt* link = g_pNormalClnt;
        // The global and both hooks are cleared before Close, so nothing can ask through a link
        // that is going away.
        g_pNormalClnt = nullptr;
        InstallQuoteLinkHooks(nullptr);
        InstallDataRequestHooks(nullptr);
        link->Close();
        delete link;
    }
}

namespace {

// The market model and the data series ask the server through the request
// link of the moment, also after a re-login has replaced it.
void HookUpRequestLink()
{
    InstallQuoteLinkHooks(g_pNormalClnt);
    InstallDataRequestHooks(g_pNormalClnt);
}

} // namespace

void TMFrame::InstallLinks(LinkSlot& slot)
{
    // Must come before Take, which overwrites both globals and would lose the old pointers.
    DeleteLinks();
    slot.Take(g_pNormalClnt, g_pRealDataClnt);
    HookUpRequestLink();
}

void TMFrame::StopReLogin()
{
    Timer3->SetEnabled(false);
    if (reLogin_) {
        reLogin_->Cancel();
        reLogin_.reset();
    }
}

void TMFrame::StartReLogin()
{
    StopReLogin();
    DeleteLinks();
    reLogin_ = std::make_unique<ReLoginThread>(Handle(), userName_);
    reLogin_->Start();
    // An attempt has four seconds; the next starts at a later tick.
    Timer3->SetInterval(4000);
    Timer3->SetEnabled(true);
}

void TMFrame::Timer3Timer(TObject*) { StopReLogin(); }

LRESULT TMFrame::OnLoginConnected()
{
    // The re-login thread has both links ready.
    Timer3->SetEnabled(false);
    // If the timer ended the attempt before this message arrived, reLogin_ is null and no links
    // are taken.
    if (reLogin_) {
        reLogin_->Stop();
        if (reLogin_->TakeLinks())
            HookUpRequestLink();
        reLogin_.reset();
    }
    return 0;
}
