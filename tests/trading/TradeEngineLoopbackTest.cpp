// The engine against the stand-in trading library and the broker over
// loopback: the whole login chain, yesterday's positions, a fill and a drop.
#include "marketdata/MarketFixture.h"
#include "foundation/LogLibrary.h"
#include "marketdata/MarketLookup.h"
#include "marketdata/SeriesSupport.h"
#include "platform/MessageBox.h"
#include "platform/Module.h"
#include "support/GuiTest.h"
#include "support/PanelLoginChain.h"
#include "trade-sim/TradeBroker.h"
#include "trading/RecordingPanel.h"

#include <gtest/gtest.h>

#include <memory>

using namespace fixture;

namespace {

class EngineLoopback : public OfflineMarketTest {
protected:
    static void SetUpTestSuite() { PlatformInit(0, nullptr); }

    void SetUp() override
    {
        OfflineMarketTest::SetUp();
        WriteStandardNameTables(dir);
        dir.Write(CacheFile("fut1", "nametbl"),
                  Bytes<NameTableEntry>({Instrument(1, "cu2602", u8"沪铜2602"_gbk.c_str()),
                                         Instrument(0, "m2605", u8"豆粕2605"_gbk.c_str())}));
        dir.Write(CacheFile("fut1", "nametble"), TradeCodes({"cu2602", "m2605"}));
        dir.Write(CacheFile("cffex", "nametbl"), Bytes<NameTableEntry>({Instrument(0, "IF2612", u8"沪深2612"_gbk.c_str())}));
        dir.Write(CacheFile("cffex", "nametble"), TradeCodes({"IF2612"}));
        dir.Write("user/8001/.keep", "");
        Load();
        ClearContractMapList();
        AddContractMapMarket(kFutures);
        AddContractMapMarket(kFinancial);
        previousHook_ = SetMessageBoxHook([this](const MessageBoxCall& c) {
            boxes.push_back(c.text);
            return 1;
        });
        broker = std::make_unique<tradesim::TradeBroker>(market, options);
    }

    void Start()
    {
        ASSERT_NO_FATAL_FAILURE(StartTradeSimBroker(dir, *broker));
        ASSERT_NO_FATAL_FAILURE(BindTradeSimLibrary());
        ASSERT_NO_FATAL_FAILURE(buffers_.Take());
        ASSERT_NO_FATAL_FAILURE(CreateTradeEngine(window, engine));
        panel = std::make_unique<RecordingPanel>(*engine);
        engine->SetPanel(panel.get());
    }

    void TearDown() override
    {
        if (TradeDll.TradeFinalize)
            TradeDll.TradeFinalize();
        GuiTest::PumpFor(20);
        engine.reset();
        broker.reset();
        ResetTradingState();
        SetMessageBoxHook(previousHook_);
        OfflineMarketTest::TearDown();
    }

    void Login()
    {
        ASSERT_EQ(TradeDll.TradeInitialize(window.hwnd, kTradeEventMessageId, 0, "8001", "pw", "",
                                           "..\\user\\8001\\Consign.ini"),
                  0);
        // The chain starts with the login answer; a refused login ends at once.
        GuiTest::PumpUntil([&] { return engine->page != kPageLogin || panel->logouts > 0; }, 5000);
        for (int i = 0; i < 400 && engine->page != kPageTrading && engine->page != kPageLogin; ++i) {
            GuiTest::PumpFor(10);
            const int p = engine->page;
            if (p == kPageLoginNotice || p == kPageBrokerNotice || p == kPageSystemNotice || p == kPageStatement)
                engine->ConfirmPage();
        }
    }

    void ExpectEveryBufferBackOnce() { buffers_.ExpectEveryBufferBackOnce(); }

    sim::SimMarket market;
    tradesim::BrokerOptions options;
    std::unique_ptr<tradesim::TradeBroker> broker;
    TestWindow window;
    std::unique_ptr<CTradeEngine> engine;
    std::unique_ptr<RecordingPanel> panel;
    std::vector<std::string> boxes;

private:
    TradeSimBufferCounts buffers_;
    MessageBoxHook previousHook_;
};

TEST_F(EngineLoopback, LoginWalksEveryPageAndAFillMovesThePositionOnce)
{
    options.fillNotices = true;
    options.duplicateFills = true;
    broker = std::make_unique<tradesim::TradeBroker>(market, options);
    Start();
    Login();
    ASSERT_EQ(engine->page, kPageTrading) << GbkToUtf8(panel->Text(PanelText::LoginStatus));
    EXPECT_EQ(panel->ChainPages(), (std::vector<int>{2, 8, 1, 3, 4, 5, 12}));
    EXPECT_EQ(ContractCount, 3);
    EXPECT_EQ(panel->banks, std::vector<std::string>{u8"模拟银行"_gbk});
    // Yesterday's long copper on the close-today exchange is its older part.
    ASSERT_EQ(Positions.GetSize(), 2);
    const InvestorPosition_Lite& copper = Positions.GetData()[0];
    EXPECT_STREQ(copper.Code, "cu2602");
    EXPECT_EQ(copper.Part, 1);
    EXPECT_EQ(copper.Volume, 3);

    const int m = market.FindMarket(2300), i = market.FindInstrument(m, "IF2612");
    const double ask = market.CurrentQuote(m, i).asks[0] / double(market.Markets()[m].instruments[i].divisor);
    std::string ref;
    ASSERT_TRUE(engine->InsertOrder({"IF2612", "CFFEX", ask + 10, 2, '0', '0', '1', '2', ""}, ref));
    ASSERT_TRUE(GuiTest::PumpUntil([&] {
        const int k = engine->orders.FindByRef(ref.c_str());
        return k >= 0 && engine->orders.GetData()[k].Status == '0';
    }, 5000));
    GuiTest::PumpFor(50);
    EXPECT_EQ(engine->trades.GetSize(), 1); // told twice as notices: one trade
    int longRows = 0;
    for (int k = 0; k < Positions.GetSize(); ++k) {
        const InvestorPosition_Lite& r = Positions.GetData()[k];
        if (EqualsNoCase(r.Code, "IF2612") && r.Direction == '2') {
            ++longRows;
            EXPECT_EQ(r.Volume, 2);
        }
    }
    EXPECT_EQ(longRows, 1);
    EXPECT_EQ(engine->orders.GetData()[engine->orders.FindByRef(ref.c_str())].TradedVolume, 2);
    ExpectEveryBufferBackOnce();
}

TEST_F(EngineLoopback, AFailedLoginShowsTheBrokersTextOnTheLoginPage)
{
    options.accounts = {{"8001", "secret"}};
    broker = std::make_unique<tradesim::TradeBroker>(market, options);
    Start();
    Login();
    GuiTest::PumpUntil([&] { return engine->page == kPageLogin; });
    EXPECT_EQ(engine->page, kPageLogin);
    EXPECT_EQ(panel->Text(PanelText::LoginStatus), u8"用户名或密码错误"_gbk);
    ExpectEveryBufferBackOnce();
}

// A stop of yesterday's long copper hit by a quote: one closing order at the
// stop price reaches the broker's journal.
TEST_F(EngineLoopback, AStopHitByAQuoteSendsOneClosingOrder)
{
    Start();
    Login();
    ASSERT_EQ(engine->page, kPageTrading);
    engine->EnterTrading();
    engine->stopOrderRight = true;
    engine->settings.StopTrigger = 1;
    engine->settings.StopLPrice = 3; // at the stop price
    InvestorPosition_Lite& copper = Positions.GetData()[0];
    ASSERT_STREQ(copper.Code, "cu2602");
    if (!copper.Stops)
        copper.Stops = new StopOrderPointer;
    copper.Stops->Add(copper.Stock, 3, 70000, 0, 0, 0, false, 0);

    RealQuoteRecord& quote = *SeriesQuote(copper.Stock);
    const NameTableEntry* entry = SeriesEntry(copper.Stock);
    quote.last = int32_t(69990.0 * entry->priceDivisor);
    engine->CheckAutoOrdersOnQuote(copper.Stock, quote, entry);
    engine->CheckAutoOrdersOnQuote(copper.Stock, quote, entry); // the entry is gone: nothing more
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return !broker->Journal().empty(); }, 5000));
    GuiTest::PumpFor(100);
    const std::vector<std::string> journal = broker->Journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_NE(journal[0].find("|cu2602|1|1|1|70000.000|3"), std::string::npos) << journal[0];
}

} // namespace
