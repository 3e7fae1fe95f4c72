// The login dialog as a new user meets it: where the typing goes, what Enter
// does, the status of every download step and a stale remembered server.
#include "integration/LoginFixture.h"

#include "controls/XPImgEdit.h"
#include "shell/NetworkDialogs.h"
#include "support/Screenshot.h"

#include <cctype>

namespace {

class LoginDialogRulesTest : public LoginFixture {};

// What a user types goes where the focus is: Enter in the user name moves on
// to the password, Enter in the password logs in (never the settings button).
TEST_F(LoginDialogRulesTest, TypingStartsInTheUserNameOrInThePasswordWhenTheNameIsRemembered)
{
    struct Case {
        const char* what;
        bool remembered;
    };
    for (const Case c : {Case{"a new user", false}, Case{"a remembered name", true}}) {
        SCOPED_TRACE(c.what);
        WriteServers({{"Sim", DeadPort(), 0}});
        WritePrivateProfileString("Server", "SavePass", c.remembered ? "1" : "0", UserServerIniPath().c_str());
        WritePrivateProfileString("Server", "UserName", c.remembered ? "alice" : "", UserServerIniPath().c_str());
        RecordingDialog d;
        HWND first = nullptr, afterName = nullptr;
        const auto loginStarted = [&] {
            for (const RecordingDialog::Seen& s : d.seen)
                if (s.msg == WM_USER + 1704)
                    return true;
            return false;
        };
        RunDialog(d, [&] {
            first = GetFocus();
            if (!c.remembered) {
                d.Edit1->SetText("alice");
                SendMessage(GetFocus(), WM_KEYDOWN, VK_RETURN, 0);
                afterName = GetFocus();
            }
            d.Edit2->SetText("pw1");
            SendMessage(GetFocus(), WM_KEYDOWN, VK_RETURN, 0);
        }, loginStarted, 5000);
        EXPECT_EQ(first, c.remembered ? d.Edit2->Handle() : d.Edit1->Handle());
        if (!c.remembered) {
            EXPECT_EQ(afterName, d.Edit2->Handle());
        }
        EXPECT_TRUE(loginStarted());
    }
}

// A remembered account is typed over, not added to: each field that takes
// the focus, however it gets it, comes with its text selected.
TEST_F(LoginDialogRulesTest, TypingReplacesARememberedNameAndPassword)
{
    WriteServers({{"Sim", DeadPort(), 0}});
    MoveUserSettings(); // an earlier start: the account below is the user's own
    WritePrivateProfileString("Server", "SavePass", "1", UserServerIniPath().c_str());
    WritePrivateProfileString("Server", "UserName", "demo", UserServerIniPath().c_str());
    WritePrivateProfileString("Server", "Password", "demo", UserServerIniPath().c_str());
    const auto press = [](BYTE vk) {
        keybd_event(vk, 0, 0, 0);
        keybd_event(vk, 0, KEYEVENTF_KEYUP, 0);
        ProcessMessages();
    };
    const auto type = [&](const char* text) {
        for (const char* c = text; *c; ++c)
            press(static_cast<BYTE>(std::toupper(static_cast<unsigned char>(*c))));
    };
    RecordingDialog d;
    std::string password, name, passwordAfterEnter;
    RunDialog(d, [&] {
        type("demo"); // the password has the focus, the name being remembered
        password = FieldText(d.Edit2);
        keybd_event(VK_SHIFT, 0, 0, 0);
        press(VK_TAB);
        keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
        type("bob");
        name = FieldText(d.Edit1);
        press(VK_RETURN); // on to the password
        type("pw");
        passwordAfterEnter = FieldText(d.Edit2);
    }, [&] { return !passwordAfterEnter.empty(); }, 5000);
    EXPECT_EQ(password, "demo");
    EXPECT_EQ(name, "bob");
    EXPECT_EQ(passwordAfterEnter, "pw");
}

TEST_F(LoginDialogRulesTest, NoStoredProxyPasswordShowsAnEmptyField)
{
    // A first start moves the (empty) shared proxy settings to the user.
    MoveUserSettings();
    {
        TQuoteNetworkDlg d(nullptr);
        d.Show();
        EXPECT_EQ(std::string(d.EditPassword->Text()), "");
        EXPECT_FALSE(SaveScreenshot(d.Handle(), "network-dialog-no-proxy-password").empty());
    }
    WriteUserSecret("ProxyServer", "Password", "pw");
    TQuoteNetworkDlg d(nullptr);
    EXPECT_EQ(std::string(d.EditPassword->Text()), "pw");
}

// Escape leaves the network dialog as its 取消 does, also after the add
// dialog opened over it was left the same way.
TEST_F(LoginDialogRulesTest, EscapeLeavesTheNetworkDialogAsCancelDoes)
{
    MoveUserSettings();
    static int ticks, escapes;
    static TQuoteNetworkDlg* shown;
    TQuoteNetworkDlg d(nullptr);
    shown = &d;
    ticks = escapes = 0;
    const int servers = d.ListBox1->Items()->Count();
    // Each Escape goes once its dialog has the focus: a loaded machine shows the add dialog late.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
        ++ticks;
        const HWND focus = GetFocus();
        const bool inShown = focus && (focus == shown->Handle() || IsChild(shown->Handle(), focus));
        if (ticks == 1)
            PostMessage(shown->ButtonAdd->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5)),
                PostMessage(shown->ButtonAdd->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        else if (escapes == 0 && focus && !inShown)
            PostMessage(focus, WM_KEYDOWN, VK_ESCAPE, 0), ++escapes;  // the add dialog
        else if (escapes == 1 && inShown)
            PostMessage(focus, WM_KEYDOWN, VK_ESCAPE, 0), ++escapes;  // then the network dialog
        else if (ticks > 600 && shown->ModalResult() == mrNone)
            shown->SetModalResult(mrOk);  // Escape did nothing
    });
    EXPECT_EQ(d.ShowModal(), mrCancel);
    KillTimer(nullptr, timer);
    EXPECT_EQ(d.ListBox1->Items()->Count(), servers);
    EXPECT_EQ(escapes, 2);
}

TEST_F(LoginDialogRulesTest, EveryDownloadStepHasItsOwnStatus)
{
    struct Case {
        LPARAM step;
        std::string status;
    };
    const Case cases[] = {
        {0, u8"提示: 更新市场设置"_gbk},
        {13, u8"提示: 更新债券信息"_gbk},
        {14, u8"提示: 更新配置文件 0"_gbk},
        {22, u8"提示: 更新配置文件 8"_gbk},
        {-1, u8"提示: 更新配置文件 -15"_gbk},
    };
    RecordingDialog d;
    for (const Case& c : cases) {
        SendMessage(d.Handle(), WM_USER + 1707, 0, c.step);
        EXPECT_EQ(d.StatusText(), c.status) << c.step;
    }
}

TEST_F(LoginDialogRulesTest, ARememberedServerBeyondTheListSelectsTheFirstAndLogsIn)
{
    StartServer();
    WriteServers({{"Sim", server->Port(), 0}, {"Dead", DeadPort(), 0}});
    WritePrivateProfileString("RIGHT", "lastindex", "2", kSharedServerIni);
    RecordingDialog d;
    EXPECT_EQ(d.Selected(), 0);
    EXPECT_EQ(RunDialog(d, [&] { Login(d); }, [] { return false; }), mrOk) << d.StatusText();
    EXPECT_EQ(GetPrivateProfileInt("RIGHT", "lastindex", -1, kSharedServerIni), 0);
}

TEST_F(LoginDialogRulesTest, AMarketTableThatFailsToLoadFailsTheLogin)
{
    StartServer();
    WriteServers({{"Sim", server->Port(), 0}});
    services->AddFault({51, sim::FaultKind::Drop, 0, 100}); // no name table arrives
    RecordingDialog d;
    const auto failed = [&] {
        for (const RecordingDialog::Seen& s : d.seen)
            if (s.msg == WM_USER + 1701)
                return true;
        return false;
    };
    RunDialog(d, [&] { Login(d); }, failed, 10000);
    EXPECT_TRUE(failed());
    EXPECT_EQ(MarketDataStatus, -1);
    EXPECT_EQ(g_pNormalClnt, nullptr);
    EXPECT_EQ(g_pRealDataClnt, nullptr);
    for (const RecordingDialog::Seen& s : d.seen)
        EXPECT_NE(s.msg, UINT(WM_USER + 1703)) << "reported as done";
    std::string shown = d.StatusText();
    for (const MessageBoxCall& b : boxes)
        shown += b.text;
    EXPECT_FALSE(shown.empty()) << "the user is told";
}

} // namespace
