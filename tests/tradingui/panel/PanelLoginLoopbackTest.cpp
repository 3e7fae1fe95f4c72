// The login page against the stand-in trading library and the broker over
// loopback: the chain walked by the panel's own buttons to the trading page.
#include "marketdata/MarketFixture.h"
#include "foundation/LogLibrary.h"
#include "marketdata/MarketLookup.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Module.h"
#include "support/GuiTest.h"
#include "support/PanelLoginChain.h"
#include "support/Screenshot.h"
#include "trade-sim/TradeBroker.h"
#include "tradingui/panel/TTradePanel.h"
#include "controls/ModalFlags.h"
#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPRadioButton.h"
#include "tradingui/options/TOptionDlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace fixture;

namespace {

// Drives a real panel and engine through login, locking, floating, logout and the options dialog,
// with a simulated broker answering over loopback. SetUp lays the instrument files and the
// investor's folder on disk and answers message boxes with Yes. A test then writes its own
// settings, calls Start to create the panel and LoginAndConfirm to walk the pages. Results are
// read from the panel, from the engine's page and from the ini files the panel writes. Settings
// that steer the start or the login have to be on disk before Start.
class PanelLoopback : public TradeSimPanelFixture {
protected:
    void SetUp() override
    {
        TradeSimPanelFixture::SetUp();
        // The name and code tables must be on disk before Load, which reads the instruments from
        // them.
        WriteStandardNameTables(dir);
        dir.Write(CacheFile("cffex", "nametbl"), Bytes<NameTableEntry>({Instrument(0, "IF2612", u8"沪深2612"_gbk.c_str())}));
        dir.Write(CacheFile("cffex", "nametble"), TradeCodes({"IF2612"}));
        // Writing a placeholder creates the folder for investor 8001, where the panel later stores
        // this investor's settings.
        dir.Write("user/8001/.keep", "");
        Load();
        ClearContractMapList();
        AddContractMapMarket(kFinancial);
        // Answering Yes keeps a question from blocking the test. The texts are recorded as UTF-8
        // so they compare with plain literals.
        HookBoxes([this](const MessageBoxCall& c) {
            boxes.push_back(GbkToUtf8(c.text));
            return IDYES;
        });
    }

    void Start(const std::string& shortName = "SIM") { ASSERT_NO_FATAL_FAILURE(StartPanel("ShortName=" + shortName + "\r\n", 260)); }

    // Walks the chain recording its pages; a refused login ends the walk
    // back on the login page.
    void LoginAndConfirm(const char* account, const char* password)
    {
        // A test may log in twice, so the pages of the earlier walk are dropped.
        pages.clear();
        int tries = 0;
        // The last callback gets the page at each step of the walk, and returning false ends the
        // walk.
        LogInToTradingPage(*panel, account, password, [](int ms) { GuiTest::PumpFor(ms); }, [&](int p) {
            const int i = tries++;
            // The same page is reported while the walk waits on it, so repeats in a row are stored
            // once.
            if (pages.empty() || pages.back() != p)
                pages.push_back(p);
            // The captions are taken while the notice is up, because later pages use the same two
            // buttons.
            if (p == kPanelBrokerNotice)
                brokerButtons = GbkToUtf8(panel->XPButton19->Caption() + "/" + panel->XPButton18->Caption());
            // Both sides also stand on the login page at the start. The first 21 calls (i from 0
            // to 20) are therefore let through, and from i = 21 on this state counts as a refusal.
            return !(p == kPanelLogin && engine->page == kPageLogin && i > 20);
        });
    }

    std::vector<std::string> boxes;
    std::vector<int> pages;
    std::string brokerButtons;
};

TEST_F(PanelLoopback, LoginReachesTheTradingPageAndRemembersTheAccount)
{
    Start();
    ASSERT_EQ(panel->ServerCount(), 1);
    LoginAndConfirm("8001", "pw");
    ASSERT_EQ(panel->Page(), kPanelTrading) << GbkToUtf8(panel->Label10->Caption());
    EXPECT_TRUE(panel->XPEdit5->Text().empty()); // the password is not left in the edit
    EXPECT_TRUE(panel->XPTreeView1->Visible());
    EXPECT_EQ(GetPrivateProfileString("UI", "SecType", "", "../user/Consign.ini"), "1");
    // The ini section for saved accounts is named by the trading library, so the test asks the
    // library for the name instead of assuming it.
    char shortName[12] = {};
    TradeDll.GetShortNameOfTradeSystem(shortName);
    EXPECT_EQ(GetPrivateProfileString(shortName, "Account0", "", "../user/Consign.ini"), "8001");
    EXPECT_EQ(GetPrivateProfileString(shortName, "AccountCount", "", "../user/Consign.ini"), "1");

    // Logging out by the strip's button asks, finalises and shows the login page again.
    panel->CloseClick(true);
    // Earlier boxes may have been recorded during the login, hence the last one is compared.
    EXPECT_EQ(boxes.back(), "关闭交易系统？  ");
    EXPECT_EQ(panel->Page(), kPanelLogin);
    EXPECT_EQ(panel->XPComboBox1->Text(), "8001");
}

// The login page's order-entry modes stay hidden: the stored one is ticked,
// and the login takes the one ticked, with 快单手 only for its right.
TEST_F(PanelLoopback, TheLoginTakesTheTickedOrderEntryMode)
{
    // Written before Start, because the panel picks its ticked mode while it is set up. Stored
    // value 0 belongs to button 1.
    WritePrivateProfileString("Script", "SimpleUI", "0", "../cfg/Consign.ini");
    Start();
    EXPECT_TRUE(panel->XPRadioButtonUI[1]->Checked());  // stored: 键盘下单
    EXPECT_FALSE(panel->XPRadioButtonUI[1]->Visible());
    // Hidden buttons still react to Click, and ticking one clears the other of the group.
    panel->XPRadioButtonUI[2]->Click();
    EXPECT_FALSE(panel->XPRadioButtonUI[1]->Checked());
    // Without rights, mode 2 is refused. The second attempt differs by the bit 0x10 alone, which
    // lets the same mode through and stores it as 2.
    panel->rights = 0;
    LoginAndConfirm("8001", "pw");
    EXPECT_EQ(GbkToUtf8(panel->Label10->Caption()), "登录失败，您没有使用“快单手”的权限。");
    panel->rights = 0x10;
    LoginAndConfirm("8001", "pw");
    ASSERT_EQ(panel->Page(), kPanelTrading) << GbkToUtf8(panel->Label10->Caption());
    EXPECT_EQ(panel->Mode(), 2);
    EXPECT_EQ(GetPrivateProfileString("Script", "SimpleUI", "", "../cfg/Consign.ini"), "2");
}

TEST_F(PanelLoopback, IdleTimeLocksAndOnlyTheLoginPasswordUnlocks)
{
    // The setting counts minutes: 2 x 60 x 1000 = 120000 ms, so 119999 does not lock yet and
    // 120000 does.
    dir.Write("user/8001/Consign.ini", "[Script]\r\nAutoLockSystem=2\r\n");
    Start();
    LoginAndConfirm("8001", "pw");
    ASSERT_EQ(panel->Page(), kPanelTrading);
    EXPECT_FALSE(panel->LockIfIdle(119999));
    EXPECT_TRUE(panel->LockIfIdle(120000));
    EXPECT_EQ(GbkToUtf8(panel->Label10->Caption()), "交易已锁定，请输入交易密码解锁。");
    GuiTest::DrawPending(panel->Panel7->Handle());
    SaveScreenshot(panel->Panel7->Handle(), "trading-locked");
    // While the panel is locked, the login button compares the password and unlocks; a wrong one
    // leaves the lock in place.
    panel->XPEdit5->SetText("nope");
    panel->LoginClick();
    EXPECT_TRUE(panel->Locked());
    EXPECT_EQ(GbkToUtf8(panel->Label10->Caption()), "交易密码错误。");
    panel->XPEdit5->SetText("pw");
    panel->LoginClick();
    EXPECT_FALSE(panel->Locked());
    EXPECT_EQ(panel->Page(), kPanelTrading);
    EXPECT_EQ(engine->page, kPageTrading); // no new login
}

TEST_F(PanelLoopback, BrokerNoteIsAgreedToAndThePanelFloatsWhereItWasLeft)
{
    // The presence of this file puts the notice page into the login chain, which the recorded
    // pages show below.
    dir.Write("cfg/brokernote.txt", u8"风险提示：期货交易有风险。"_gbk);
    Start();
    LoginAndConfirm("8001", "pw");
    ASSERT_EQ(panel->Page(), kPanelTrading);
    EXPECT_NE(std::find(pages.begin(), pages.end(), int(kPanelBrokerNotice)), pages.end());
    EXPECT_EQ(brokerButtons, "认可/不认可");

    const std::string investor = "../user/8001/Consign.ini";
    // Floating is stored at once under the investor, together with the docked height of 260 given
    // to Start.
    panel->FloatClick(true);
    ASSERT_FALSE(panel->Docked());
    EXPECT_EQ(GetPrivateProfileString("Script", "FloatUI", "", investor), "1");
    EXPECT_EQ(GetPrivateProfileString("UI", "WndHeight", "", investor), "260");
    panel->Panel7->SetBounds(10, 10, 400, 300);
    // Docking writes the floating bounds set just before. The next float reads them back, so left
    // 10 and width 400 return.
    panel->FloatClick(true);
    EXPECT_TRUE(panel->Docked());
    EXPECT_EQ(GetPrivateProfileString("UI", "FloatPos", "", investor), "10,10,400,300");
    EXPECT_EQ(GetPrivateProfileString("Script", "FloatUI", "", investor), "0");
    panel->FloatClick(true);
    EXPECT_EQ(panel->Panel7->Left(), 10);
    EXPECT_EQ(panel->Panel7->Width(), 400);

    // Logging out by the strip's button writes the place for this investor.
    panel->Panel7->SetBounds(20, 30, 500, 320);
    panel->CloseClick(true);
    EXPECT_EQ(GetPrivateProfileString("UI", "FloatPos", "", investor), "20,30,500,320");
    EXPECT_EQ(GetPrivateProfileString("UI", "OrderTag", "", investor), "10");
    EXPECT_FALSE(panel->Panel7->Visible());
}

TEST_F(PanelLoopback, OtherSystemsProgramGetsItsArgumentsAndThePasswordOnlyOnItsInput)
{
    // The entry is split at its colon: web becomes -L and 7001 becomes -A. The value 5 of the
    // second key becomes -M.
    dir.Write("cfg/usersetting.ini", "[treeView]\r\ntreeItem1=web:7001\r\ntreeItem1T_M_ID=5\r\n");
    Start("GNNT");
    LoginAndConfirm("8001", "pw");
    ASSERT_EQ(panel->Page(), kPanelTrading);
    // The built-in entries take indices 0 to 9, so 10 is the first custom one. False means no page
    // was changed.
    EXPECT_FALSE(panel->Navigate(10)); // the first custom item: no page of its own
    // The file can exist before its text is complete, so a second wait compares the contents of
    // both files before the checks.
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return dir.Exists("bin/vedudadoz-input.txt"); }, 5000));
    // The program writes what it got as it reads it.
    GuiTest::PumpUntil([&] {
        return dir.Read("bin/vedudadoz-args.txt") == "-Lweb\n-A7001\n-U8001\n-P\n-M5\n-I00\n" &&
               dir.Read("bin/vedudadoz-input.txt") == "pw\n";
    }, 5000);
    // -P stays bare on the command line; the password shows up in the input file instead.
    EXPECT_EQ(dir.Read("bin/vedudadoz-args.txt"), "-Lweb\n-A7001\n-U8001\n-P\n-M5\n-I00\n");
    EXPECT_EQ(dir.Read("bin/vedudadoz-input.txt"), "pw\n");
    EXPECT_EQ(panel->Page(), kPanelTrading);
}

TEST_F(PanelLoopback, AnInvestorWhosePanelFloatedGetsItFloatingAtLogin)
{
    // The place is stored under the investor, so it can take effect once the account is known. The
    // tabs stand in for the tree while floating.
    dir.Write("user/8001/Consign.ini", "[Script]\r\nFloatUI=1\r\n[UI]\r\nFloatPos=40,50,600,300\r\n");
    Start();
    LoginAndConfirm("8001", "pw");
    ASSERT_EQ(panel->Page(), kPanelTrading);
    EXPECT_FALSE(panel->Docked());
    EXPECT_EQ(panel->Panel7->Left(), 40);
    EXPECT_EQ(panel->Panel7->Width(), 600);
    EXPECT_TRUE(panel->XPTabControl1->Visible());
}

TEST_F(PanelLoopback, ARefusedLoginShowsTheBrokersTextAndEnablesThePage)
{
    // The broker knows 8001 with another password, so "pw" is refused by the broker and not by the
    // page's own checks.
    options.accounts = {{"8001", "secret"}};
    Start();
    LoginAndConfirm("8001", "pw");
    GuiTest::PumpUntil([&] { return engine->page == kPageLogin; }, 3000);
    EXPECT_EQ(panel->Page(), kPanelLogin);
    EXPECT_EQ(GbkToUtf8(panel->Label10->Caption()), "用户名或密码错误");
    // The button has to come back, or the user could not try again after a refusal.
    EXPECT_TRUE(panel->XPButton5->Enabled());
}

} // namespace

// The trade options (src/tradingui/options) from the navigation's parameter entry.
TEST_F(PanelLoopback, ParameterEntryRunsTheTradeOptionsAndThePanelTakesWhatTheyStored)
{
    Start();
    LoginAndConfirm("8001", "pw");
    ASSERT_EQ(panel->Page(), kPanelTrading);
    bool seen = false;
    // Navigate(6) runs a modal dialog and does not return until it closes, so the dialog must be
    // answered from a timer that fires inside its message loop.
    TTimer answer(nullptr);
    answer.SetInterval(20);
    answer.OnTimer = [&](TObject*) {
        for (int i = 0; i < Screen->FormCount() && !seen; ++i)
            if (auto* d = dynamic_cast<TOptionDlg*>(Screen->Forms(i))) {
                // Set before the dialog is touched, so a further tick does not answer it twice.
                seen = true;
                EXPECT_EQ(ModalDialogActive, 1);
                d->XPCheckBox30->SetChecked(true);
                d->XPRadioButton2->SetChecked(true);
                // Accepting the dialog ends the modal loop and lets Navigate return.
                d->XPButton1Click();
            }
    };
    EXPECT_FALSE(panel->Navigate(6)) << "a dialog, not a page";
    answer.SetEnabled(false);
    ASSERT_TRUE(seen);
    EXPECT_EQ(ModalDialogActive, 0);
    // Mode 1 is the keyboard mode, stored as SimpleUI=0; the two numberings differ.
    EXPECT_EQ(panel->Mode(), 1);
    EXPECT_TRUE(panel->Settings().Left);
    EXPECT_EQ(panel->Page(), kPanelTrading);
    EXPECT_EQ(boxes.back(), "您已启用“键盘下单”。当下单区域激活时，按下“1”至“6”中任一按键委托将立即发出。  ");
    EXPECT_EQ(GetPrivateProfileString("Script", "SimpleUI", "", "../cfg/Consign.ini"), "0");
    EXPECT_EQ(GetPrivateProfileString("Script", "DirectCancelOrder", "", "../user/8001/Consign.ini"), "1");
}
