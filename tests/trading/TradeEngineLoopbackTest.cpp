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
#include "trading/LedgerRows.h"
#include "trading/RecordingPanel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace fixture;

namespace {

// Fixture for the engine against a broker running in the test. A test sets options and rebuilds
// the broker if the defaults don't fit, then calls Start and Login; both must come in this order,
// because Start binds the library that Login calls.
class EngineLoopback : public OfflineMarketTest {
protected:
    static void SetUpTestSuite() { PlatformInit(0, nullptr); }

    void SetUp() override
    {
        OfflineMarketTest::SetUp();
        WriteStandardNameTables(dir);
        // The trade codes in nametble stand in the same order as the entries of nametbl, one code
        // an entry. The tables have to be written before Load is called.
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

    // The broker is started before the library is bound, and the buffer count is taken after the
    // binding but before the login, so the login's buffers are counted. The macros end Start at
    // the first step that fails, since a fatal failure inside a helper returns from that helper
    // alone.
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
        // The slot is null when the test ended before a library was bound. Finalizing comes first,
        // and the pump after it lets events already posted reach the engine while it still exists;
        // then the engine goes, and the broker after it.
        if (TradeDll.TradeFinalize)
            TradeDll.TradeFinalize();
        GuiTest::PumpPosted();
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
        // The four pages on which the chain stands still until ConfirmPage is called. Other pages
        // are left by the library's answers alone.
        auto waitsForTheUser = [&] {
            const int p = engine->page;
            return p == kPageLoginNotice || p == kPageBrokerNotice || p == kPageSystemNotice || p == kPageStatement;
        };
        // Each round waits for an end page or a page to confirm, and confirms at most one. A round
        // that times out confirms nothing, so a stuck chain ends after 40 rounds and the test sees
        // it by the page it is on.
        for (int i = 0; i < 40 && engine->page != kPageTrading && engine->page != kPageLogin; ++i) {
            GuiTest::PumpUntil([&] { return engine->page == kPageTrading || engine->page == kPageLogin || waitsForTheUser(); },
                               10000);
            if (waitsForTheUser())
                engine->ConfirmPage();
        }
    }

    void ExpectEveryBufferBackOnce() { buffers_.ExpectEveryBufferBackOnce(); }

    // Both the market and the options are declared before the broker built from them, so they are
    // destroyed after it.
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

// Runs the login chain through and then buys two lots. With notices and duplicates switched on,
// the same fill reaches the engine more than once, and the test checks that trades, rows and order
// count it once.
TEST_F(EngineLoopback, LoginWalksEveryPageAndAFillMovesThePositionOnce)
{
    options.fillNotices = true;
    options.duplicateFills = true;
    // SetUp has already built a broker from the default options, so changed options need a new one
    // before Start.
    broker = std::make_unique<tradesim::TradeBroker>(market, options);
    Start();
    Login();
    ASSERT_EQ(engine->page, kPageTrading) << GbkToUtf8(panel->Text(PanelText::LoginStatus));
    EXPECT_EQ(panel->ChainPages(), (std::vector<int>{2, 8, 1, 3, 4, 5, 12}));
    // The three contracts are those of the two name tables: cu2602 and m2605 in one, IF2612 in the
    // other.
    EXPECT_EQ(ContractCount, 3);
    EXPECT_EQ(panel->banks, std::vector<std::string>{u8"模拟银行"_gbk});
    // Yesterday's long copper on the close-today exchange is its older part.
    ASSERT_EQ(Positions.GetSize(), 2);
    const InvestorPosition_Lite& copper = Positions.GetData()[0];
    EXPECT_STREQ(copper.Code, "cu2602");
    EXPECT_EQ(copper.Part, 1);
    EXPECT_EQ(copper.Volume, 3);

    const int m = market.FindMarket(2300), i = market.FindInstrument(m, "IF2612");
    // The quote holds prices as integers, scaled by the instrument's divisor: with a divisor of
    // 1000, 3900200 is 3900.2. Bidding 10 above the best ask lets the buy fill at once.
    const double ask = market.CurrentQuote(m, i).asks[0] / double(market.Markets()[m].instruments[i].divisor);
    std::string ref;
    ASSERT_TRUE(engine->InsertOrder({"IF2612", "CFFEX", ask + 10, 2, '0', '0', '1', '2', ""}, ref));
    ASSERT_TRUE(GuiTest::PumpUntil([&] {
        // FindByRef gives a negative index until the order is in the list, so the index is tested
        // before it is used. Status '0' is what the filled order ends on.
        const int k = engine->orders.FindByRef(ref.c_str());
        return k >= 0 && engine->orders.GetData()[k].Status == '0';
    }, 5000));
    // A repeated notice may arrive after the order is already marked filled. Counting before the
    // broker has caught up could pass although a second booking was still to come.
    ASSERT_TRUE(WaitBrokerCaughtUp());
    EXPECT_EQ(engine->trades.GetSize(), 1); // told twice as notices: one trade
    // Counts rows as well as lots: a fill booked twice would show either as a second row or as 4
    // lots in place of 2. The row's direction for long is '2', while the buying order carries '0'.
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
    // Login sends the password "pw", so an account list holding just "secret" for this user makes
    // the broker refuse it.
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
    // A row without stops has no list yet, so one is made before the stop for its 3 lots at 70000
    // is added.
    if (!copper.Stops)
        copper.Stops = new StopOrderPointer;
    copper.Stops->Add(copper.Stock, 3, 70000, 0, 0, 0, false, 0);

    RealQuoteRecord& quote = *SeriesQuote(copper.Stock);
    const NameTableEntry* entry = SeriesEntry(copper.Stock);
    // Sets the last price to 69990, 10 below the stop of the long row, in the quote's scaled
    // integers. With a divisor of 1000 that is 69990000.
    quote.last = int32_t(69990.0 * entry->priceDivisor);
    engine->CheckAutoOrdersOnQuote(copper.Stock, quote, entry);
    engine->CheckAutoOrdersOnQuote(copper.Stock, quote, entry); // the entry is gone: nothing more
    // The first wait ends with the first journal entry; the second gives a wrongly sent second
    // order time to arrive before the journal is counted.
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return !broker->Journal().empty(); }, 5000));
    ASSERT_TRUE(WaitBrokerCaughtUp());
    const std::vector<std::string> journal = broker->Journal();
    ASSERT_EQ(journal.size(), 1u);
    // The entry reads direction '1', offset '1', hedge '1', then the price and the lots: a sale
    // closing the older 3 lots at 70000, the stop price, not at the 69990 that set it off.
    EXPECT_NE(journal[0].find("|cu2602|1|1|1|70000.000|3"), std::string::npos) << journal[0];
}

// A day of fills through the broker on the three rules it keeps: after every
// order, and after a positions answer, the rows hold the lots that the tests'
// ledger works out from the broker's fills file alone.
TEST_F(EngineLoopback, RowsKeepTheLotsCostBeforeAndAfterARefreshOnEveryExchangeRule)
{
    struct Contract {
        const char* code;
        const char* exchange;
        int market;
        bool split;
    };
    const Contract kContracts[] = {{"m2605", "DCE", 0, false}, {"cu2602", "SHFE", 0, true}, {"IF2612", "CFFEX", 2300, false}};
    // Hands the indexes back through references because FAIL returns without a value, which a
    // lambda returning an index could not do. Callers wrap it so that an unknown code ends the
    // test.
    auto find = [&](const char* code, int& m, int& i) {
        for (int k = 0; k < int(market.Markets().size()); ++k)
            if ((i = market.FindInstrument(k, code)) >= 0) {
                m = k;
                return;
            }
        FAIL() << code;
    };
    const std::string fills = dir.Path("fills.txt");
    options.fillsPath = fills;
    options.funds = 1e8;
    // The last number is the cost of the whole holding, price times lots, without the contract
    // multiplier. Two lots at 2990 and one at 3000 give m2605 three lots with an average of 8980 /
    // 3, about 2993.33.
    options.yesterdayPositions = {{"m2605", '2', '1', 2, 0, 2 * 2990.0}, {"m2605", '2', '1', 1, 0, 3000.0},
                                  {"cu2602", '2', '1', 1, 0, 72000.0}, {"cu2602", '2', '1', 2, 0, 2 * 71980.0},
                                  {"IF2612", '2', '1', 1, 0, 3890.0},  {"IF2612", '2', '1', 2, 0, 2 * 3905.0}};
    broker = std::make_unique<tradesim::TradeBroker>(market, options);
    Start();
    Login();
    ASSERT_EQ(engine->page, kPageTrading);
    engine->EnterTrading();

    ledger::ClearingLedger book(uint32_t(std::strtoul(TradeGetTradeDate().c_str(), nullptr, 10)));
    for (const Contract& c : kContracts) {
        int m = 0, i = 0;
        ASSERT_NO_FATAL_FAILURE(find(c.code, m, i));
        const sim::SimInstrument& in = market.Markets()[m].instruments[i];
        book.AddContract(c.code, {c.exchange, int(in.multiplier)}, market.Reference(m, i).prevSettlement / double(in.divisor));
    }
    // Divides the cost back to a price a lot: 2 * 2990 over 2 lots is 2990. The ledger thus starts
    // from the same lots as the broker.
    for (const tradesim::BrokerPosition& p : options.yesterdayPositions)
        book.Hold(p.code, p.direction, p.openCost / p.yesterday, p.yesterday, 0);
    for (const Contract& c : kContracts)
        ExpectRowsHoldTheLots(book, c.code, '2', c.split, std::string("at login ") + c.code);

    struct Step {
        const char* code;
        const char* exchange;
        char direction, offset;
        int volume;
    };
    // The steps mix openings with closings that reach into the older lots. All stay on the long
    // side and leave some lots: m2605 goes 3, 5, 6, 3, 2; cu2602 goes 3, 5, 4, 3, 4, 3; IF2612
    // goes 3, 5, 4, 5, 2. Copper alone closes with '3' as well as '1'.
    const Step kSteps[] = {
        {"m2605", "DCE", '0', '0', 2},    {"m2605", "DCE", '0', '0', 1},    {"m2605", "DCE", '1', '1', 3},
        {"m2605", "DCE", '1', '1', 1},    {"cu2602", "SHFE", '0', '0', 2},  {"cu2602", "SHFE", '1', '3', 1},
        {"cu2602", "SHFE", '1', '1', 1},  {"cu2602", "SHFE", '0', '0', 1},  {"cu2602", "SHFE", '1', '3', 1},
        {"IF2612", "CFFEX", '0', '0', 2}, {"IF2612", "CFFEX", '1', '1', 1}, {"IF2612", "CFFEX", '0', '0', 1},
        {"IF2612", "CFFEX", '1', '1', 3}};
    // Number of fills already put into the ledger. It runs on across the steps, because the fills
    // file grows and is read whole each time; starting over would book earlier fills again.
    size_t booked = 0;
    int n = 0;
    for (const Step& s : kSteps) {
        const std::string when = std::to_string(++n) + " " + s.code;
        int m = 0, i = 0;
        ASSERT_NO_FATAL_FAILURE(find(s.code, m, i));
        const sim::SimInstrument& in = market.Markets()[m].instruments[i];
        const sim::SimQuote q = market.CurrentQuote(m, i);
        // Marketable: through the other side of the book by a few ticks.
        const double tick = in.tick / double(in.divisor);
        // For a best ask of 3000 and a tick of 1 a buy is priced at 3005; for a best bid of 2999 a
        // sale is priced at 2994.
        const double price =
            s.direction == '0' ? q.asks[0] / double(in.divisor) + 5 * tick : q.bids[0] / double(in.divisor) - 5 * tick;
        std::string ref;
        ASSERT_TRUE(engine->InsertOrder({s.code, s.exchange, price, s.volume, s.direction, s.offset, '1', '2', ""}, ref))
            << when;
        ASSERT_TRUE(GuiTest::PumpUntil([&] {
            const int k = engine->orders.FindByRef(ref.c_str());
            return k >= 0 && engine->orders.GetData()[k].Status == '0';
        }, 5000)) << when;
        // The fills file is a second channel beside the order's status, so it is waited for
        // separately; otherwise the ledger could be one fill behind the rows.
        ASSERT_TRUE(GuiTest::PumpUntil([&] { return ledger::ReadFills(fills).size() > booked; }, 5000)) << when;
        const std::vector<ledger::Fill> list = ledger::ReadFills(fills);
        for (; booked < list.size(); ++booked)
            ASSERT_TRUE(book.Apply(list[booked])) << when;
        // A row whose older lots moved asks the broker again, on the timer's third second.
        EXPECT_TRUE(GuiTest::PumpUntil([&] {
            // While a marked row is found, the test asks for it again itself, without waiting for
            // the timer, and reports not done. The wait ends once a full pass finds no row marked.
            for (int k = 0; k < Positions.GetSize(); ++k)
                if (Positions.GetData()[k].Changed) {
                    engine->RequeryMarkedPositions();
                    return false;
                }
            return true;
        }, 5000)) << when;
        const Contract& c = *std::find_if(std::begin(kContracts), std::end(kContracts),
                                          [&](const Contract& k) { return std::string(k.code) == s.code; });
        // Compared twice against the same ledger: first the rows as the engine worked them out
        // from the fill, then the rows as the broker's full answer sets them. A difference in lots
        // or cost between the two ways shows in one of the checks.
        ExpectRowsHoldTheLots(book, s.code, '2', c.split, "after order " + when);
        ASSERT_EQ(engine->RefreshPositions(), 0);
        ASSERT_TRUE(WaitBrokerCaughtUp()) << when;
        ExpectRowsHoldTheLots(book, s.code, '2', c.split, "after the refresh following order " + when);
    }
    // 13 steps must give 13 fills, so an order filled in parts or written twice is noticed here.
    EXPECT_EQ(booked, std::size(kSteps)) << "one fill an order";
}

} // namespace
