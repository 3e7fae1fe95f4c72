// The speed test and the network settings dialog against quote-sim and
// dead ports, and what they store.
#include "integration/LoginFixture.h"

#include "client/SpeedTest.h"
#include "shell/NetworkDialogs.h"

namespace {

// Runs the speed-test dialog modally and reads back the speeds it stores. The base set-up comes
// first; two rounds at a short interval then keep each run brief.
class ServerDialogsTest : public LoginFixture {
protected:
    void SetUp() override
    {
        LoginFixture::SetUp();
        // The request total in the ranking test rests on this count: one live server asked in two
        // rounds gives two time requests.
        WritePrivateProfileString("SpeedTest", "SpeedTestCount", "2", kSharedServerIni);
        WritePrivateProfileString("SpeedTest", "TestInterval", "50", kSharedServerIni);
    }

    // Shows the speed-test dialog (it starts by itself) and presses OK once
    // the test is over; the dialog's selection.
    int RunSpeedTest(int selected)
    {
        // Declared before the timer, so the timer, whose handler refers to the dialog, is
        // destroyed first.
        TSrvSpdTestDlg d(nullptr);
        d.selected = selected;
        TTimer poll(nullptr);
        poll.SetInterval(20);
        // Without a deadline a test that never finishes would keep ShowModal from returning and
        // hang the whole run.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        // Every speed is -1 while measured and a result afterwards.
        const auto over = [&] {
            // A speed of 0 counts as unfinished too, so one server without a positive result keeps
            // the dialog open.
            for (int i = 0; i < ListedCount(d.servers); ++i)
                if (d.servers[i].speed <= 0)
                    return false;
            return !d.Test().Running() && d.ButtonOk->Enabled();
        };
        // This runs inside ShowModal's own message loop, which is the only way to act on the
        // dialog while that call blocks.
        poll.OnTimer = [&](TObject*) {
            if (over() || std::chrono::steady_clock::now() > end)
                d.SetModalResult(mrOk);
        };
        EXPECT_EQ(d.ShowModal(), mrOk);
        // The deadline closes the dialog with mrOk as well, so only this second look tells a
        // finished test from one that ran out of time.
        EXPECT_TRUE(over());
        return d.selected;
    }

    // The default of -99 is no speed that a test expects, so a key that was never written fails
    // the comparison. The number is the server's zero-based place in the list.
    int Speed(int n) { return GetPrivateProfileInt("RIGHT", ("Speed" + std::to_string(n)).c_str(), -99, kSharedServerIni); }
};

TEST_F(ServerDialogsTest, SpeedTestRanksTheServersAndSelectsTheFastest)
{
    StartServer();
    // The live server stands between two dead ones, so the expected selection of 1 can come
    // neither from keeping the start value 0 nor from taking the last line.
    WriteServers({{"Dead", DeadPort(), 0}, {"Live", server->Port(), 0}, {"Dead2", DeadPort(), 0}});
    EXPECT_EQ(RunSpeedTest(0), 1);
    EXPECT_GE(Speed(1), 1);
    // 2000 is what gets stored for a server that fails, so a real measurement has to stay below
    // it.
    EXPECT_LT(Speed(1), 2000);
    EXPECT_EQ(Speed(0), 2000);
    EXPECT_EQ(Speed(2), 2000);
    int timeRequests = 0;
    for (const auto& r : server->GetStats().requests)
        timeRequests += r.first == 122;
    EXPECT_EQ(timeRequests, 2);
}

TEST_F(ServerDialogsTest, AllServersFailingKeepTheSelection)
{
    WriteServers({{"A", DeadPort(), 0}, {"B", DeadPort(), 0}});
    // Starting from 1 instead of 0 shows that the selection is kept and not put back to the first
    // line.
    EXPECT_EQ(RunSpeedTest(1), 1);
    EXPECT_EQ(Speed(0), 2000);
    EXPECT_EQ(Speed(1), 2000);
}

TEST_F(ServerDialogsTest, SpeedTestLinkLeavesTheSessionsRightsAlone)
{
    StartServer();
    {
        // The client lives only in this block; the rights it received stay behind in the global
        // g_LoginResults.
        TNormalClnt login;
        WritePrivateProfileString("Server", "Address", "127.0.0.1", kSharedServerIni);
        WritePrivateProfileString("Server", "Port", std::to_string(server->Port()).c_str(), kSharedServerIni);
        ASSERT_EQ(login.ConnectAndLogin(nullptr), 0);
    }
    const LoginResults before = g_LoginResults;
    // If the login had left no rights, the comparison at the end would hold for two empty results
    // and prove nothing.
    ASSERT_NE(before.marketRights[0].marketId, 0);
    ServerEntry e{};
    std::strcpy(e.address, "127.0.0.1");
    e.port = DeadPort();
    NetSpeedTestThread probe(nullptr, 0, e);
    probe.Start();
    probe.Stop();
    // The whole structure is compared byte by byte, so a change to any login result counts, not
    // only one to the market rights.
    EXPECT_EQ(std::memcmp(&before, &g_LoginResults, sizeof before), 0);
}

TEST_F(ServerDialogsTest, NetworkDialogEditsTheListAndSavesTheProxy)
{
    WriteServers({{"A", 1001, 0}, {"B", 1002, 0}, {"C", 1003, 0}});
    WritePrivateProfileString("RIGHT", "lastindex", "2", kSharedServerIni);
    // The login server stands under a key numbered by list index, so login1 belongs to B. The new
    // entry is expected to take it over.
    WritePrivateProfileString("RIGHT", "login1", "acct.example", kSharedServerIni);
    boxAnswer = IDYES;
    TQuoteNetworkDlg d(nullptr);
    d.selected = 2;
    // The add dialog is answered by a timer while it runs modally.
    TTimer answer(nullptr);
    answer.SetInterval(20);
    // AddClick creates its dialog itself and blocks until that closes, so the test has no pointer
    // to it and must look for it among the screen's forms.
    answer.OnTimer = [&](TObject*) {
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (auto* add = dynamic_cast<TForm_AddSrv*>(Screen->Forms(i)); add && add->Visible()) {
                add->EditName->SetText(u8"新站"_gbk);
                add->EditAddress->SetText("10.9.9.9");
                add->EditPort->SetText("2222");
                add->RadioNetcom->SetChecked(true);
                add->ButtonOk->Click();
            }
    };
    // The list goes from A, B, C to A, B after the delete, and to A, new, B after the add at index
    // 1. The stored table is checked against that order.
    const int result = RunDialog(d, [&] {
        EXPECT_EQ(d.ListBox1->ItemIndex(), 2);
        d.DeleteClick(nullptr);  // the last line: the first is selected
        EXPECT_EQ(d.ListBox1->ItemIndex(), 0);
        d.ListBox1->SetItemIndex(1);
        d.AddClick(nullptr);  // at index 1, taking B's login server
        EXPECT_EQ(d.ListBox1->ItemIndex(), 1);
        d.CheckUseProxy->SetChecked(true);
        EXPECT_TRUE(d.RadioHttp->Checked());
        d.RadioSocks4->SetChecked(true);
        // Setting the check mark alone is not relied on to run the handler; the click is there so
        // that the certificate box and the user field follow the proxy type.
        d.RadioSocks4->Click();
        EXPECT_FALSE(d.CheckCert->Checked());
        EXPECT_FALSE(d.EditUser->Enabled());
        d.RadioSocks5->SetChecked(true);
        // Ticked only after the change to SOCKS5, because under SOCKS4 the box was found cleared
        // and the user field disabled.
        d.CheckCert->SetChecked(true);
        d.EditAddress->SetText("127.0.0.1");
        d.EditPort->SetText("1081");
        d.EditUser->SetText("pu");
        d.EditPassword->SetText("proxy-secret");
        d.OkClick(nullptr);
    }, [] { return false; });
    EXPECT_EQ(result, mrOk);
    // Exactly one box proves that the delete asked once and that neither the add nor the save
    // complained.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u8"删除选中的服务器？  "_gbk);

    ServerEntry table[kMaxServers];
    ASSERT_EQ(ReadServerList(table), 3);
    EXPECT_STREQ(table[0].name, "A");
    EXPECT_EQ(std::string(table[1].name), u8"新站"_gbk);
    EXPECT_EQ(table[1].port, 2222);
    EXPECT_EQ(table[1].network, 2);
    EXPECT_STREQ(table[1].loginServer, "acct.example");
    EXPECT_STREQ(table[2].name, "B");
    // The value 2 written above must be gone: -1 is also the default for a missing key.
    EXPECT_EQ(GetPrivateProfileInt("RIGHT", "lastindex", -1, kSharedServerIni), -1);
    EXPECT_EQ(UserIni("ProxyServer", "UseProxy"), "1");
    EXPECT_EQ(UserIni("ProxyServer", "Port"), "1081");
    EXPECT_EQ(UserIni("ProxyServer", "CertUser"), "1");
    EXPECT_EQ(UserIni("ProxyServer", "UserName"), "pu");
    // The password must not be readable in the file, yet the next check has to get the same text
    // back through ReadUserSecret.
    EXPECT_EQ(UserIni("ProxyServer", "Password").find("proxy-secret"), std::string::npos);
    EXPECT_EQ(ReadUserSecret("ProxyServer", "Password", 32), "proxy-secret");
}

TEST_F(ServerDialogsTest, AddDialogKeepsItselfOpenWithoutNameOrAddress)
{
    TForm_AddSrv add(nullptr, false);
    RunDialog(add, [&] {
        // Name and address are both empty here, but only the name is complained of. The second
        // press, with a name filled in, gets as far as the address, which makes two boxes in all.
        add.ButtonOk->Click();
        add.EditName->SetText("N");
        add.ButtonOk->Click();
        EXPECT_EQ(add.ModalResult(), mrNone);
    }, [&] { return boxes.size() >= 2; });
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, u8"服务器名称不能为空。  "_gbk);
    EXPECT_EQ(boxes[1].text, u8"服务器地址不能为空。  "_gbk);
}

} // namespace
