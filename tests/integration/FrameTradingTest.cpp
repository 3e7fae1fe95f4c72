// The trading panel in the real main frame: bound to the trading library's
// stand-in, shown and hidden by the trading button.
#include "integration/FrameFixture.h"
#include "shell/MFrameSubscribe.h"

#include "pages/MultiViewMain.h"
#include "shell/FrameBars.h"
#include "shell/FrameTrading.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "support/PanelLoginChain.h"
#include "support/Screenshot.h"
#include "testpeers/LinkClient.h"
#include "trade-sim/TradeBroker.h"
#include "trading/engine/CTradeEngine.h"
#include "trading/link/LinkPort.h"
#include "trading/library/TradeDll.h"
#include "controls/XPTabControl.h"
#include "tradingui/account/TAccountQueryPage.h"
#include "tradingui/panel/TTradePanel.h"
#include "views/SysMsgDlg.h"

namespace {

class FrameTradingTest : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        CopyShipped({"ktindexs.dat"});
        CopyTradingLibraries();
    }
    void TearDown() override
    {
        FrameFixture::TearDown();
        TradeDll = {};
    }
};

TEST_F(FrameTradingTest, TheTradingButtonShowsTheLoginPageAndHidesItAgain)
{
    StartServer();
    WriteServers({{"Sim", server->Port(), 0}});
    CreateFrame();
    ASSERT_TRUE(TradeLibraryBound());
    EXPECT_TRUE(frame->N37->Visible);
    TTradePanel* panel = FrameTradePanelOf();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(frame->Panel7, panel->Panel7);

    if (frame->N37->Checked())
        frame->ToolButton17Click();
    EXPECT_FALSE(panel->Panel7->Visible());
    frame->ToolButton17Click();
    EXPECT_TRUE(frame->N37->Checked());
    ASSERT_TRUE(panel->Panel7->Visible());
    EXPECT_TRUE(frame->Splitter2->Visible());
    EXPECT_EQ(panel->Page(), kPanelLogin);
    // Docked under the page, above the status bar.
    GuiPump([&] { return panel->Panel7->Height() > 200 && frame->Splitter2->Top() < panel->Panel7->Top(); }, 5000);
    EXPECT_GT(panel->Panel7->Height(), 200);
    EXPECT_LT(frame->Splitter2->Top(), panel->Panel7->Top());
    // The splitter bar between the page and the panel; a lost link widens it
    // for its banner, and the next login page narrows it again.
    EXPECT_EQ(frame->Splitter2->Height(), 10);
    panel->ShowLinkState(-1);
    EXPECT_EQ(frame->Splitter2->Height(), 22);
    panel->Reset(0);
    EXPECT_EQ(frame->Splitter2->Height(), 10);
    ASSERT_NE(frame->Page(), nullptr);
    EXPECT_GT(frame->Page()->Height(), 200);
    SaveScreenshot(frame->Handle(), "main-frame-trading-login");

    // Hiding it shows no other instruments: nothing is sent again.
    int sends = 0;
    SubscriptionObserver = [&](const EArray<STKMS>&, int) { ++sends; };
    frame->ToolButton17Click();
    SubscriptionObserver = nullptr;
    EXPECT_FALSE(frame->N37->Checked());
    EXPECT_FALSE(panel->Panel7->Visible());
    EXPECT_FALSE(frame->Splitter2->Visible());
    EXPECT_EQ(sends, 0);
}

TEST_F(FrameTradingTest, AnAutomaticReLoginShowsThePanelThroughTheTradingEntry)
{
    StartServer();
    WriteServers({{"Sim", server->Port(), 0}});
    CreateFrame();
    TTradePanel* panel = FrameTradePanelOf();
    ASSERT_NE(panel, nullptr);
    if (frame->N37->Checked())
        frame->ToolButton17Click();
    ASSERT_FALSE(frame->Splitter2->Visible());
    panel->LoginAgain("8001", "pw");
    EXPECT_TRUE(frame->N37->Checked());
    EXPECT_TRUE(frame->ToolButton17->Down());
    EXPECT_TRUE(panel->Panel7->Visible());
    EXPECT_TRUE(frame->Splitter2->Visible()) << "the docked panel's splitter";
    GuiTest::PumpPosted();
    if (TradeDll.TradeFinalize)
        TradeDll.TradeFinalize();
}

// The installation's own settings name the query tabs: without them the
// query page would have no tab to ask with.
TEST_F(FrameTradingTest, TheShippedSettingsGiveTheQueryPageItsTabs)
{
    std::filesystem::copy_file(std::filesystem::path(KT_BUILD_DIR) / "cfg" / "usersetting.ini",
                               dir.Path("cfg/usersetting.ini"), std::filesystem::copy_options::overwrite_existing);
    StartServer();
    WriteServers({{"Sim", server->Port(), 0}});
    CreateFrame();
    TTradePanel* panel = FrameTradePanelOf();
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->QueryPage(), nullptr);
    TStrings* tabs = panel->QueryPage()->XPTabControl2->Tabs();
    ASSERT_EQ(tabs->Count(), 7);
    EXPECT_EQ(GbkToUtf8(tabs->Strings(0)), "资金状况");
    EXPECT_EQ(GbkToUtf8(tabs->Strings(6)), "修改密码");
}

TEST_F(FrameTradingTest, ThePanelLogsInToTheBrokerThroughTheFramesEventRoute)
{
    tradesim::TradeBroker broker(market);
    TTradePanel* panel = nullptr;
    ASSERT_NO_FATAL_FAILURE(ShowPanelOverBroker(broker, panel));
    panel->Reset(0);  // the server list as the library reads it now
    ASSERT_EQ(panel->ServerCount(), 1);
    boxAnswer = IDYES;
    // The library's events reach the engine only through the frame's window.
    LogInToTradingPage(*panel, "8001", "pw", [](int ms) { GuiPump([] { return false; }, ms); });
    EXPECT_EQ(panel->Page(), kPanelTrading) << GbkToUtf8(panel->Label10->Caption());
    EXPECT_EQ(TradePanelPage(), kPanelTrading);  // as the frame sees it

    // The trading second comes from the frame's one-second timer only: a
    // second timer would make every third second of the position re-query
    // come each second and a half.
    CTradeEngine* engine = FrameTradeEngine();
    ASSERT_NE(engine, nullptr);
    int seconds = 0, last = engine->timerSeconds;
    const uint32_t until = GetTickCount() + 2100;
    while (GetTickCount() < until) {
        GuiPump([] { return false; }, 10);
        // The count runs 0, 1, 2, 0: two seconds within one pump still count two.
        seconds += (engine->timerSeconds - last + 3) % 3;
        last = engine->timerSeconds;
    }
    EXPECT_GE(seconds, 1);
    EXPECT_LE(seconds, 3);
    if (TradeDll.TradeFinalize)
        TradeDll.TradeFinalize();
    GuiTest::PumpPosted();
    unsetenv("TRADESIM_INI");
}

// A library that forgets its investor once finalised, as the real ones do.
TradeFinalizeProc g_finalize = nullptr;
GetInvestorProc g_getInvestor = nullptr;
bool g_finalized = false;
void ForgetfulFinalize()
{
    g_finalized = true;
    g_finalize();
}
int ForgetfulGetInvestor(char* name, char* id, char* password)
{
    if (!g_finalized)
        return g_getInvestor(name, id, password);
    for (char* out : {name, id, password})
        if (out)
            *out = 0;
    return 1;
}

TEST_F(FrameTradingTest, ALogoutByButtonKeepsThePanelsPlaceInTheInvestorsFile)
{
    tradesim::TradeBroker broker(market);
    TTradePanel* panel = nullptr;
    ASSERT_NO_FATAL_FAILURE(ShowPanelOverBroker(broker, panel));
    panel->Reset(0);
    boxAnswer = IDYES;
    LogInToTradingPage(*panel, "8001", "pw", [](int ms) { GuiPump([] { return false; }, ms); });
    ASSERT_EQ(panel->Page(), kPanelTrading) << GbkToUtf8(panel->Label10->Caption());
    g_finalize = TradeDll.TradeFinalize;
    g_getInvestor = TradeDll.GetInvestor;
    g_finalized = false;
    TradeDll.TradeFinalize = ForgetfulFinalize;
    TradeDll.GetInvestor = ForgetfulGetInvestor;

    panel->CloseClick(true);
    EXPECT_TRUE(g_finalized);
    EXPECT_FALSE(panel->Panel7->Visible());
    // Written after the library was finalised: the investor was asked before.
    const std::string file = dir.Path("user/8001/Consign.ini");
    EXPECT_EQ(GetPrivateProfileString("UI", "PPercent", "", file), "500000");
    EXPECT_EQ(GetPrivateProfileString("UI", "OrderTag", "", file), "10");
    EXPECT_NE(GetPrivateProfileString("UI", "WndHeight", "", file), "");
    GuiTest::PumpPosted();
    unsetenv("TRADESIM_INI");
}

TEST_F(FrameTradingTest, TheQuoteLoginGivesTheTradingRightsAndStartsTheLocalLink)
{
    LinkPort probe; // a free port for the link, chosen now
    ASSERT_TRUE(probe.Start(nullptr, 0));
    const uint16_t port = probe.Port();
    probe.Stop();
    dir.Write("cfg/usersetting.ini",
              "[Parameter]\r\nLinkport=" + std::to_string(port) + u8"\r\n[UserInfo]\r\nTradeAD=风险提示\r\n"_gbk);
    dir.Write("bin/tradead.txt", u8"期货交易有风险。"_gbk);
    options.rights.functions = {0x0C};
    StartServer();
    WriteServers({{"Sim", server->Port(), 0}});
    CreateFrame();
    TTradePanel* panel = FrameTradePanelOf();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->rights, 0x0Cu);
    EXPECT_TRUE(FrameTradeEngine()->stopOrderRight);
    EXPECT_TRUE(FrameTradeEngine()->conditionOrderRight);
    ASSERT_EQ(TradingLink().Port(), port);
    peers::LinkClient client;
    ASSERT_TRUE(client.Start(port));
    client.Login(7);
    EXPECT_TRUE(client.WaitFor("ACP|", 1, 2000));

    // The login page's disclaimer link shows the broker's text under its own caption.
    panel->Label27->OnClick(nullptr);
    bool shown = false;
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (auto* d = dynamic_cast<TSysMsgDlg*>(Screen->Forms(i)))
            shown |= d->Visible() && d->Kind() == 'd' && GbkToUtf8(d->Caption()) == "风险提示";
    EXPECT_TRUE(shown);
}

}  // namespace
