// The stand-in trading library and the broker over loopback, as the terminal
// meets them: a window logs in, orders fill at the simulated market's prices.
#include "foundation/UserFolder.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "platform/Module.h"
#include "platform/Text.h"
#include "support/GuiTest.h"
#include "support/HeldPort.h"
#include "support/PanelLoginChain.h"
#include "support/TempFolder.h"
#include "trade-sim/TradeBroker.h"
#include "trade-sim/TradeWire.h"
#include "trading/engine/CTradeEngine.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>

#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// One WM_TRADE_EVENT message, copied in OnEvent so that a test can still look at its contents
// after the buffer has gone back to the library.
struct Event {
    int kind, status;
    // Stays false for the kinds that carry a number and for a null lParam. A list's closing event
    // is known by status 0 without a buffer.
    bool hasBuffer;
    intptr_t number; // lParam of the kinds that carry a number
    std::string bytes; // the record, or the text up to its NUL
    // Starts true and turns false only when the engine refuses a record that came with status 0,
    // so error texts and bare events count as accepted.
    bool accepted;
};

// Broker, library, window and engine all run within the test process. A test sets options and
// serverKeys, calls Start() and then usually Login(); after that it acts and waits. The events
// vector grows only when the window's handler runs, so a check on it needs messages to have been
// pumped first.
class TradeSimLoopback : public ProgramFolderTest {
protected:
    static void SetUpTestSuite() { PlatformInit(0, nullptr); }

    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        UserFolder = "..\\user\\";
        dir.Write("user/8001/.keep", "");
        // Answers each message box with 1 at once, as no one is there to click it. TearDown puts
        // the earlier hook back.
        previousHook_ = SetMessageBoxHook([](const MessageBoxCall&) { return 1; });
    }

    // Kept apart from SetUp because the broker and the library's settings are made from options
    // and serverKeys, which a test fills in first. The order matters: the library setup needs the
    // broker, and the engine needs the window's handle. The ASSERT_NO_FATAL_FAILURE wrappers are
    // needed because a fatal failure inside a helper leaves only the helper, and Start would
    // otherwise go on.
    void Start()
    {
        // The broker works on the fixture's own market, so a test that calls market.Step moves the
        // clock its orders are filled by.
        broker = std::make_unique<tradesim::TradeBroker>(market, options);
        ASSERT_NO_FATAL_FAILURE(StartTradeSimBroker(dir, *broker, serverKeys));
        ASSERT_NO_FATAL_FAILURE(BindTradeSimLibrary());
        ASSERT_NO_FATAL_FAILURE(buffers_.Take());
        window.handler = [this](HWND, UINT msg, WPARAM w, LPARAM l, LRESULT*) {
            if (msg == WM_TRADE_EVENT)
                OnEvent(w, l);
            return false;
        };
        ASSERT_NE(window.Create(WS_POPUP), nullptr);
        engine = std::make_unique<CTradeEngine>(window.hwnd);
        // The investor and the day given here make up the path user/8001/tradelog/20261211.phl
        // that LogRecords reads.
        ASSERT_TRUE(engine->OpenTradeLog("8001", "20261211"));
    }

    // The library is finalized while the window and the broker still exist. Then the posted events
    // are pumped, so that buffers under way still pass through OnEvent; that uses the engine,
    // which may therefore go only afterwards. The null check covers a test that failed before the
    // library was bound.
    void TearDown() override
    {
        if (TradeDll.TradeFinalize)
            TradeDll.TradeFinalize();
        GuiTest::PumpPosted();
        engine.reset();
        TradeDll = {};
        broker.reset();
        // The environment belongs to the process, so a setting left here would reach the next
        // test.
        unsetenv("TRADESIM_INI");
        SetMessageBoxHook(previousHook_);
        ProgramFolderTest::TearDown();
    }

    // What the main frame's handler does with every buffer: check it, use
    // it, give it back once.
    void OnEvent(WPARAM w, LPARAM l)
    {
        Event e{TradeEventKind(w), TradeEventStatus(w), false, l, {}, true};
        // For these events lParam is a plain value and must never be read or freed as a pointer:
        // kind 30 may carry 0x10001, for example. Kind 14 carries a number only with status 0;
        // with any other status its lParam is handled as a text buffer.
        const bool number = e.kind == 2 || e.kind == 3 || e.kind == 30 || (e.kind == 14 && e.status == 0);
        void* buffer = reinterpret_cast<void*>(l);
        if (!number && buffer) {
            e.hasBuffer = true;
            // A record is copied by its size because its fields may contain NUL bytes. A kind
            // without a record size, or any event with an error status, is taken as text up to the
            // NUL, so kind 13 with status 0 is an order but with another status a message.
            const size_t size = RecordSize(e.kind);
            e.bytes = e.status == 0 && size ? std::string(static_cast<char*>(buffer), size)
                                            : std::string(static_cast<char*>(buffer));
            if (e.status == 0)
                e.accepted = engine->AcceptEventRecord(e.kind, buffer);
            // Comes after the copy and the engine's check, since the buffer may not be touched
            // once it is given back.
            TradeFreeBuffer(buffer);
        }
        events.push_back(e);
    }

    // The futures and option contracts the broker lists.
    int contractsInMarket() const
    {
        int n = 0;
        // FindMarket's result is used as an index unchecked, so all three ids have to exist in the
        // simulated market.
        for (uint16_t id : {2100, 2300, 2400})
            n += int(market.Markets()[market.FindMarket(id)].instruments.size());
        return n;
    }

    // Several kinds share one layout: the tests meet orders as kind 13 in a list answer and as
    // kind 21 when the broker reports by itself. Zero means that the buffer holds text.
    static size_t RecordSize(int kind)
    {
        switch (kind) {
        case 8: return sizeof(CKestInstrumentField);
        case 11: case 16: return sizeof(CKestPositionField);
        case 12: case 22: return sizeof(CKestTradeField);
        case 13: case 21: return sizeof(CKestOrderField);
        default: return 0;
        }
    }

    // Waits for an event that matches; its index in events.
    int WaitFor(const std::function<bool(const Event&)>& match, size_t from = 0)
    {
        // Each poll scans again from the given index and takes the first match, so an event that
        // came before the call counts too. Where an earlier event could match, pass the size of
        // events taken before the action. The result is -1 when the 5000 limit runs out, which is
        // why callers assert that it is at least 0.
        int found = -1;
        GuiTest::PumpUntil([&] {
            for (size_t i = from; i < events.size(); ++i)
                if (match(events[i])) {
                    found = int(i);
                    return true;
                }
            return false;
        }, 5000);
        return found;
    }

    // Tests count a list's records once this returns, so they rely on the closing event coming
    // after the last of them.
    int WaitForListEnd(int kind, size_t from = 0)
    {
        return WaitFor([kind](const Event& e) { return e.kind == kind && e.status == 0 && !e.hasBuffer; }, from);
    }

    // The copy stops at the shorter of the two sizes and the rest stays zero. An event without
    // bytes thus gives Status NUL, which matches none of the status characters the tests wait for.
    static CKestOrderField AsOrder(const Event& e)
    {
        CKestOrderField o{};
        std::memcpy(&o, e.bytes.data(), std::min(e.bytes.size(), sizeof o));
        return o;
    }

    // TradeInitialize returning 0 says only that the login has begun; its outcome comes later as
    // kind 9. The wait scans from the first event, so this serves only for a test's first login.
    void Login()
    {
        ASSERT_EQ(TradeDll.TradeInitialize(window.hwnd, kTradeEventMessageId, 0, "8001", "pw", "",
                                           "..\\user\\8001\\Consign.ini"),
                  0);
        ASSERT_GE(WaitFor([](const Event& e) { return e.kind == 9; }), 0);
        ASSERT_EQ(events.back().status, 0);
        EXPECT_EQ(TradeGetInvestorId(), "8001");
        EXPECT_EQ(TradeGetTradeDate(), std::to_string(market.TradingDate(0)));
    }

    void ExpectEveryBufferBackOnce() { buffers_.ExpectEveryBufferBackOnce(); }

    // Closes the log before reading it, so call it when nothing more is to be logged. Each line
    // loses its first 24 characters: a line of 30 gives its last 6.
    std::vector<std::string> LogRecords()
    {
        engine->CloseTradeLog();
        std::vector<std::string> out;
        std::string text = dir.Read("user/8001/tradelog/20261211.phl");
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find('\n', at);
            out.push_back(text.substr(at + 24, end - at - 24));
            at = end + 1;
        }
        return out;
    }

    // Declared before the broker that works on it, because members are destroyed in reverse order.
    sim::SimMarket market;
    // Set these before Start(). Once a broker runs, tests change its behaviour through
    // broker->MutableOptions().
    tradesim::BrokerOptions options;
    std::string serverKeys; // more keys of tradesim.ini
    std::unique_ptr<tradesim::TradeBroker> broker;
    TestWindow window;
    std::unique_ptr<CTradeEngine> engine;
    std::vector<Event> events;

private:
    TradeSimBufferCounts buffers_;
    MessageBoxHook previousHook_;
};

TEST_F(TradeSimLoopback, LimitOrderFillsWhenTheClockPassesItsPriceAndACancelEndsAnother)
{
    Start();
    Login();
    ASSERT_EQ(TradeDll.QueryContract(), 0);
    ASSERT_GE(WaitForListEnd(8), 0);
    int contracts = 0;
    for (const Event& e : events)
        contracts += e.kind == 8 && e.hasBuffer;
    EXPECT_GE(contracts, 7);

    // A buy below the best offer: it rests until a later bar trades through it.
    const int m = market.FindMarket(2300), i = market.FindInstrument(m, "IF2612");
    // The market keeps prices as whole numbers and orders take them as decimals. With a divisor of
    // 10, a market price of 39000 is an order price of 3900.
    const double divisor = market.Markets()[m].instruments[i].divisor;
    const sim::SimQuote quote = market.CurrentQuote(m, i);
    // The same market an hour on shows the bars to come.
    sim::SimMarket ahead;
    // This relies on the simulation being repeatable: two markets stepped to the same minute must
    // hold the same bars, or the fill foreseen here would not happen in the broker's market.
    ahead.Step(market.Elapsed() + 60);
    int fillBar = -1;
    int32_t limit = 0;
    // Finds the first coming minute whose low is under the present best offer and takes that low
    // as the limit. With an offer of 39050 and lows of 39060, 39055 and 39040, the third minute is
    // chosen and the limit is 39040: too low to fill now, but reached in that minute.
    for (int k = market.Elapsed(); k < market.Elapsed() + 60 && fillBar < 0; ++k) {
        const sim::SimBar bar = ahead.MinuteBar(m, i, 0, k);
        if (bar.low < quote.asks[0]) {
            fillBar = k;
            limit = bar.low;
        }
    }
    ASSERT_GE(fillBar, 0);
    std::string fillRef, restRef;
    // InsertOrder writes the new order's reference into its last argument. The events, the cancel
    // and the journal are matched by it further down.
    ASSERT_TRUE(engine->InsertOrder({"IF2612", "CFFEX", limit / divisor, 2, '0', '0', '1', '2', ""}, fillRef));
    // A buy at the day's limit down rests.
    const double floorPrice = quote.lowerLimit / divisor;
    ASSERT_TRUE(engine->InsertOrder({"IF2612", "CFFEX", floorPrice, 1, '0', '0', '3', '2', ""}, restRef));
    EXPECT_NE(fillRef, restRef);
    // Status '3' marks an order that rests in the market. Waiting for the second order's
    // acceptance gives the first one time to be handled as well.
    const int accepted = WaitFor([&](const Event& e) {
        return e.kind == 21 && e.hasBuffer && AsOrder(e).OrderRef == restRef && AsOrder(e).Status == '3';
    });
    ASSERT_GE(accepted, 0);
    // The check that nothing was filled would prove little while the broker might still have
    // something to send.
    ASSERT_TRUE(WaitBrokerCaughtUp());
    for (const Event& e : events)
        ASSERT_NE(e.kind, 22) << "filled before the clock moved";

    // It fills at its own price, in one trade or in parts as the market reaches it.
    const size_t beforeStep = events.size();
    const auto filled = [](const Event& e) { return e.kind == 21 && AsOrder(e).Status == '0'; };
    for (int k = 0; k < 30; ++k) {
        // The first step ends just past the chosen bar: from minute 5 with fillBar 7 it moves 7 -
        // 5 + 1 = 3 minutes, to 8. Later rounds go on by single minutes, for a fill that takes
        // several bars.
        market.Step(k == 0 ? fillBar - market.Elapsed() + 1 : 1);
        if (WaitFor(filled, beforeStep) >= 0)
            break;
    }
    ASSERT_GE(WaitFor(filled, beforeStep), 0);
    int traded = 0;
    // Volumes are summed because the two lots may come as one trade or as two; each trade must
    // still carry the order's own limit as its price.
    for (size_t k = beforeStep; k < events.size(); ++k) {
        if (events[k].kind != 22)
            continue;
        CKestTradeField t;
        std::memcpy(&t, events[k].bytes.data(), sizeof t);
        EXPECT_EQ(std::string(t.OrderRef), fillRef);
        EXPECT_DOUBLE_EQ(t.Price, limit / divisor);
        traded += t.Volume;
    }
    EXPECT_EQ(traded, 2);

    // Only the reference is filled in; it alone is enough for CancelOrder to name the order.
    CKestOrderField rest{};
    std::strcpy(rest.OrderRef, restRef.c_str());
    const size_t beforeCancel = events.size();
    ASSERT_TRUE(engine->CancelOrder(rest));
    const int cancelled = WaitFor([&](const Event& e) { return e.kind == 21 && AsOrder(e).Status == '5'; }, beforeCancel);
    ASSERT_GE(cancelled, 0);
    EXPECT_EQ(std::string(AsOrder(events[cancelled]).OrderRef), restRef);

    // The day's orders as the list answer gives them.
    const size_t beforeQuery = events.size();
    ASSERT_EQ(TradeDll.QueryOrder(0), 0);
    ASSERT_GE(WaitForListEnd(13, beforeQuery), 0);
    int orders = 0;
    for (size_t k = beforeQuery; k < events.size(); ++k)
        orders += events[k].kind == 13 && events[k].hasBuffer;
    EXPECT_EQ(orders, 2);

    ExpectEveryBufferBackOnce();
    char first[128], second[128];
    // The engine's references can have leading spaces and the journal's have none, so "  12" has
    // to be compared as "12".
    std::snprintf(first, sizeof first, "INSERT|%s|IF2612|0|0|1|%.3f|2", fillRef.substr(fillRef.find_first_not_of(' ')).c_str(),
                  limit / divisor);
    std::snprintf(second, sizeof second, "INSERT|%s|IF2612|0|0|3|%.3f|1", restRef.substr(restRef.find_first_not_of(' ')).c_str(),
                  floorPrice);
    // The whole journal is compared, so it also shows that the order query left no entry and that
    // nothing was sent twice.
    EXPECT_EQ(broker->Journal(), (std::vector<std::string>{first, second,
                                                           "CANCEL|" + restRef.substr(restRef.find_first_not_of(' '))}));
}

TEST_F(TradeSimLoopback, RefusalsComeWithTheBrokersTextsOrNoneAndHostileRecordsAreLogged)
{
    options.closedExchange = true;
    options.hostileRecords = true;
    serverKeys = "ClosedAtOnce=0\r\n"; // the broker refuses, after the call returned
    Start();
    Login();
    std::string ref;
    // InsertOrder succeeds here although the order is refused: the refusal arrives afterwards, as
    // an event of kind 6.
    ASSERT_TRUE(engine->InsertOrder({"IF2612", "CFFEX", 3900, 1, '0', '0', '1', '2', ""}, ref));
    const int refused = WaitFor([](const Event& e) { return e.kind == 6; });
    ASSERT_GE(refused, 0);
    EXPECT_EQ(events[refused].status, tradesim::kExchangeClosed);
    EXPECT_EQ(events[refused].bytes, u8"未处于开盘状态Server message: 2001"_gbk);

    // Closing what is not held: the broker's own words.
    broker->MutableOptions().closedExchange = false;
    ASSERT_TRUE(engine->InsertOrder({"IF2612", "CFFEX", 3900, 1, '1', '1', '1', '2', ""}, ref));
    // Starts behind the first refusal, which would otherwise be found again at once.
    const int overClose = WaitFor([](const Event& e) { return e.kind == 6; }, refused + 1);
    ASSERT_GE(overClose, 0);
    EXPECT_EQ(events[overClose].status, tradesim::kOverClose);
    EXPECT_EQ(events[overClose].bytes, u8"超过可平数量Server message: 30"_gbk);

    // An error without its text: the library ran out of memory.
    broker->MutableOptions().nullTexts = true;
    // No order has this reference. A refused cancel is told as kind 7, a refused insert as kind 6.
    CKestOrderField unknown{};
    std::strcpy(unknown.OrderRef, "999");
    ASSERT_TRUE(engine->CancelOrder(unknown));
    const int bare = WaitFor([](const Event& e) { return e.kind == 7; });
    ASSERT_GE(bare, 0);
    EXPECT_EQ(events[bare].status, tradesim::kNoSuchOrder);
    EXPECT_FALSE(events[bare].hasBuffer);

    // Every list carries one hostile record: refused, the others used.
    struct List {
        int kind;
        std::function<int()> query;
        int good;
    } lists[] = {
        {13, [] { return TradeDll.QueryOrder(0); }, 2},
        {11, [] { return TradeDll.QueryInvestorPosition(0); }, 2},
        {8, [] { return TradeDll.QueryContract(); }, contractsInMarket()},
    };
    for (const List& list : lists) {
        const size_t before = events.size();
        ASSERT_EQ(list.query(), 0);
        ASSERT_GE(WaitForListEnd(list.kind, before), 0);
        int good = 0, bad = 0;
        // Only buffers are counted, which leaves out the list's closing event. AcceptEventRecord's
        // verdict, kept by OnEvent, sorts them into good and bad.
        for (size_t k = before; k < events.size(); ++k)
            if (events[k].kind == list.kind && events[k].hasBuffer)
                (events[k].accepted ? good : bad)++;
        EXPECT_EQ(good, list.good) << list.kind;
        EXPECT_EQ(bad, 1) << list.kind;
    }

    ExpectEveryBufferBackOnce();
    int refusedRecords = 0;
    for (const std::string& r : LogRecords())
        refusedRecords += r.rfind("0\t2|" + u8"交易接口返回无效记录"_gbk, 0) == 0;
    // One refused record for each of the three lists. This is checked last because LogRecords
    // closes the log.
    EXPECT_EQ(refusedRecords, 3);
}

// The values index the name tables in FillWayName and PrintTo, so a new way needs an entry at the
// same place in both.
enum class FillWay { Once, Twice, Notices, Partly };

// The result becomes part of the test's name, where GoogleTest takes only letters, digits and
// underscores; hence "Notices" here and "as notices" in PrintTo.
std::string FillWayName(const ::testing::TestParamInfo<FillWay>& info)
{
    static const char* const kNames[] = {"Once", "Twice", "Notices", "Partly"};
    return kNames[int(info.param)];
}

// GoogleTest finds this through the argument's type, so it has to stay in the same namespace as
// FillWay.
void PrintTo(FillWay way, std::ostream* os)
{
    static const char* const kNames[] = {"once", "twice", "as notices", "partly"};
    *os << kNames[int(way)];
}

class BrokerFills : public TradeSimLoopback, public ::testing::WithParamInterface<FillWay> {};

TEST_P(BrokerFills, EveryWayOfTellingAFillReachesTheWindowAndGivesItsBuffersBack)
{
    const FillWay way = GetParam();
    // At most one of the three options is on; FillWay::Once leaves all of them off.
    options.duplicateFills = way == FillWay::Twice;
    options.fillNotices = way == FillWay::Notices;
    options.partialFills = way == FillWay::Partly;
    Start();
    Login();
    const int m = market.FindMarket(2100), i = market.FindInstrument(m, "m2605");
    const double divisor = market.Markets()[m].instruments[i].divisor;
    const double ask = market.CurrentQuote(m, i).asks[0] / divisor;
    // A buy pays the offer the terminal is shown, not its own limit.
    std::vector<double> offers = {ask};
    std::string ref;
    // The limit lies 5 above the offer, so the order can fill at once, and a fill at the limit
    // instead of the offer would show in the prices compared below.
    ASSERT_TRUE(engine->InsertOrder({"m2605", "SHFE", ask + 5, 2, '0', '0', '1', '2', ""}, ref));
    if (way == FillWay::Partly) {
        // Status '1' tells that a part is filled. The clock may move only after that, or the first
        // lot could meet the next minute's offer too.
        ASSERT_GE(WaitFor([](const Event& e) { return e.kind == 21 && AsOrder(e).Status == '1'; }), 0);
        market.Step(1);
        // The rest meets the next minute's offer.
        offers.push_back(market.CurrentQuote(m, i).asks[0] / divisor);
    }
    // The volume is checked as well because a fill notice is also of kind 21 but has Volume 0.
    ASSERT_GE(WaitFor([](const Event& e) { return e.kind == 21 && AsOrder(e).Status == '0' && AsOrder(e).Volume == 2; }), 0);
    // A repeated fill may still be on its way when the order is reported filled, so the counting
    // waits for the broker.
    ASSERT_TRUE(WaitBrokerCaughtUp());

    std::vector<int> tradeVolumes, noticeVolumes;
    std::vector<double> prices;
    for (const Event& e : events) {
        if (e.kind == 22) {
            CKestTradeField t;
            std::memcpy(&t, e.bytes.data(), sizeof t);
            EXPECT_EQ(std::string(t.OrderRef), ref);
            tradeVolumes.push_back(t.Volume);
            prices.push_back(t.Price);
        }
        // A notice tells its fill within an order record: Volume is 0 and the filled lots are in
        // TradedVolume.
        if (e.kind == 21 && AsOrder(e).Volume == 0) {
            noticeVolumes.push_back(AsOrder(e).TradedVolume);
            prices.push_back(AsOrder(e).Price);
        }
    }
    if (way == FillWay::Twice)
        offers.push_back(ask);
    // Compares number and order as well as price: one offer for Once and Notices, the same offer
    // twice for Twice, and two successive minutes' offers for Partly.
    EXPECT_EQ(prices, offers);
    switch (way) {
    case FillWay::Once:
        EXPECT_EQ(tradeVolumes, std::vector<int>{2});
        break;
    case FillWay::Twice:
        // A repeated fill is expected to reach the window both times, so the volumes add up to 4
        // for an order of 2.
        EXPECT_EQ(tradeVolumes, (std::vector<int>{2, 2}));
        break;
    case FillWay::Notices:
        EXPECT_TRUE(tradeVolumes.empty());
        EXPECT_EQ(noticeVolumes, std::vector<int>{2});
        break;
    case FillWay::Partly:
        EXPECT_EQ(tradeVolumes, (std::vector<int>{1, 1}));
        break;
    }
    ExpectEveryBufferBackOnce();
}

INSTANTIATE_TEST_SUITE_P(Ways, BrokerFills,
                         ::testing::Values(FillWay::Once, FillWay::Twice, FillWay::Notices, FillWay::Partly),
                         FillWayName);

TEST_F(TradeSimLoopback, StatementAndFundsComeAsFilesBesideTheInvestorsSettings)
{
    Start();
    Login();
    // With 1 as the last argument the statement is of the previous trading day; the layout tests
    // pass 0 and get the current one.
    ASSERT_EQ(TradeDll.QuerySettlementInfo("", 1, 1), 0);
    const int statement = WaitFor([](const Event& e) { return e.kind == 4; });
    ASSERT_GE(statement, 0);
    ASSERT_EQ(events[statement].status, 0);
    std::string text;
    // The event's text is a path relative to the program folder, and the statement itself is in
    // that file. Kind 10 below works the same way.
    ASSERT_TRUE(ReadFileWhole(events[statement].bytes, text)) << events[statement].bytes;
    EXPECT_EQ(events[statement].bytes.rfind("..\\user\\8001\\", 0), 0u);
    // The login's confirmation is of the last day settled, not today's.
    const std::string date = std::to_string(market.TradingDate(-1));
    EXPECT_NE(text.find(u8"客户号：8001"_gbk), std::string::npos);
    EXPECT_NE(text.find(u8"日期："_gbk + date), std::string::npos);
    EXPECT_NE(text.find("|" + u8"IF|2612|0|0.000|1|3900.000"_gbk), std::string::npos); // yesterday's short

    ASSERT_EQ(TradeDll.QueryTradingAccount("", 0), 0);
    const int funds = WaitFor([](const Event& e) { return e.kind == 10; });
    ASSERT_GE(funds, 0);
    ASSERT_TRUE(ReadFileWhole(events[funds].bytes, text));
    EXPECT_NE(text.find(u8"可用资金"_gbk), std::string::npos);
    ExpectEveryBufferBackOnce();
}

TEST_F(TradeSimLoopback, LostLinkReconnectsByItselfButADroppedLoginStaysDropped)
{
    options.loseLink = true;
    Start();
    Login();
    std::vector<intptr_t> states;
    // Builds the list anew from all events on each call and leaves it in states as well, which the
    // comparison after the wait uses.
    auto linkStates = [&] {
        states.clear();
        for (const Event& e : events)
            if (e.kind == 2)
                states.push_back(e.number);
        return states;
    };
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return linkStates().size() >= 2; }, 5000));
    // -1 tells that the link was lost and 1 that there is one again.
    EXPECT_EQ(states, (std::vector<intptr_t>{-1, 1}));
    // Only one login answer reached the window: the second was the library's own.
    int answers = 0;
    for (const Event& e : events)
        answers += e.kind == 9;
    EXPECT_EQ(answers, 1);
    // The new link trades on, with references that go on counting.
    std::string first, second;
    ASSERT_TRUE(engine->InsertOrder({"IF2612", "CFFEX", 1000, 1, '0', '0', '1', '2', ""}, first));
    ASSERT_GE(WaitFor([](const Event& e) { return e.kind == 21; }), 0);
    // One login is the program's and the other the library's own after the lost link.
    EXPECT_EQ(broker->Logins(), 2);

    broker->MutableOptions().dropLogin = true;
    ASSERT_EQ(TradeDll.TradeInitialize(window.hwnd, kTradeEventMessageId, 0, "8001", "pw", "",
                                       "..\\user\\8001\\Consign.ini"),
              0);
    const size_t from = events.size();
    ASSERT_GE(WaitFor([](const Event& e) { return e.kind == 2 && e.number == -2; }, from), 0);
    // A link lost by accident is told and tried again at once; a dropped one ends the login's thread.
    EXPECT_TRUE(GuiTest::PumpUntil([] { return TradeSimLinkNow().ended == 1; }, 10000));
    // Brings in what is still posted, since the loop below looks for an event that must not be
    // there.
    GuiTest::PumpPosted();
    for (size_t k = from; k < events.size(); ++k)
        EXPECT_FALSE(events[k].kind == 2 && events[k].number == -1) << "reconnected after a drop";
    // The two logins from before and the dropped one; a further attempt would make it 4.
    EXPECT_EQ(broker->Logins(), 3);
    ExpectEveryBufferBackOnce();
}

// A broker away for seconds: the library keeps trying and holds a link again
// once the broker is back on its old address; an order sent meanwhile is
// refused with an error event, never dropped without a word.
TEST_F(TradeSimLoopback, ABrokerAwayForSecondsIsLinkedAgainOnItsOldAddress)
{
    Start();
    Login();
    // Noted before the broker goes, because its successor must listen at the address the library
    // already knows.
    const uint16_t port = broker->Port();
    auto linkStates = [&](size_t from) {
        std::vector<intptr_t> states;
        for (size_t i = from; i < events.size(); ++i)
            if (events[i].kind == 2)
                states.push_back(events[i].number);
        return states;
    };
    const size_t before = events.size();
    broker.reset();
    // The old address stays taken while the broker is away.
    std::optional<HeldPort> held(std::in_place, port);
    EXPECT_EQ(held->Port(), port);
    ASSERT_GE(WaitFor([](const Event& e) { return e.kind == 2 && e.number == -1; }, before), 0);

    const size_t away = events.size();
    std::string ref;
    // Unlike a refusal by the broker, this one makes the call itself fail, yet the error event of
    // kind 6 still has to come.
    EXPECT_FALSE(engine->InsertOrder({"IF2612", "CFFEX", 3900, 1, '0', '0', '1', '2', ""}, ref));
    const int refused = WaitFor([](const Event& e) { return e.kind == 6; }, away);
    ASSERT_GE(refused, 0) << "the order sent while away is answered";
    EXPECT_NE(events[size_t(refused)].status, 0);
    EXPECT_EQ(GbkToUtf8(events[size_t(refused)].bytes), "交易服务器未连接");

    // Retries on to the longest wait between them, without a word to the program.
    const int triedAway = TradeSimLinkNow().connectTries;
    // Four more attempts can take longer than the usual wait because the pauses between them grow,
    // hence the limit of 20000.
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return TradeSimLinkNow().connectTries >= triedAway + 4; }, 20000));
    EXPECT_EQ(TradeSimLinkNow().ended, 0) << "the library gave up";
    GuiTest::PumpPosted();
    EXPECT_EQ(linkStates(before), std::vector<intptr_t>{-1}) << "the library did not give up";
    // The port has to be free before the new broker starts, or it could not bind to it.
    held.reset();
    options.port = port;
    broker = std::make_unique<tradesim::TradeBroker>(market, options);
    ASSERT_TRUE(broker->Start());
    ASSERT_GE(WaitFor([](const Event& e) { return e.kind == 2 && e.number > 0; }, away), 0);
    EXPECT_EQ(linkStates(before), (std::vector<intptr_t>{-1, 1}));
    // The same order that failed while the broker was away, to show that the new link really
    // carries orders.
    ASSERT_TRUE(engine->InsertOrder({"IF2612", "CFFEX", 3900, 1, '0', '0', '1', '2', ""}, ref));
    EXPECT_GE(WaitFor([](const Event& e) { return e.kind == 21; }, away), 0);
    ExpectEveryBufferBackOnce();
}

// A broker that takes no link (stopped, its queue of links full) holds no
// caller: the login call returns at once and the login is answered with an
// error when the wait for the broker ends.
TEST_F(TradeSimLoopback, ABrokerThatTakesNoLinkDoesNotHoldTheLoginCall)
{
    Start();
    // A socket that listens but never accepts stands in for the stopped broker. Its port stays 0
    // for bind, so the system picks a free one and getsockname reads it back.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t length = sizeof a;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    std::vector<int> waiting;   // links the stopped broker never takes
    // The sockets are non-blocking because a connect that finds the queue full would otherwise
    // hold the test itself.
    for (int i = 0; i < 4; ++i) {
        waiting.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
        ::connect(waiting.back(), reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // The listener's queue is full once it holds more links than its backlog.
    ASSERT_TRUE(GuiTest::PumpUntil([&] {
        // For a listening socket Linux reports the present queue length in tcpi_unacked and the
        // backlog in tcpi_sacked.
        tcp_info info{};
        socklen_t size = sizeof info;
        return ::getsockopt(listener, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_unacked > info.tcpi_sacked;
    }));
    // Points the library at the silent listener instead of the broker from Start(), so it must be
    // written before TradeInitialize.
    dir.Write("bin/tradesim.ini", "[Server]\r\nCount=1\r\nName1=stopped\r\nAddress1=127.0.0.1\r\nPort1=" +
                                      std::to_string(ntohs(a.sin_port)) + "\r\n");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(TradeDll.TradeInitialize(window.hwnd, kTradeEventMessageId, 0, "8001", "pw", "",
                                       "..\\user\\8001\\Consign.ini"),
              0);
    const auto returned = std::chrono::steady_clock::now() - start;
    const int login = WaitFor([](const Event& e) { return e.kind == 9; });
    ASSERT_GE(login, 0);
    // A held call would last the whole broker wait (3 s) and return with its
    // answer; measured against that wait, a busy machine fails neither.
    const auto answered = std::chrono::steady_clock::now() - start;
    // A call back after 0.01 s with the answer after 3 s gives 0.02 < 3. A call held for the full
    // 3 s would give 6 < 3 and fail.
    EXPECT_LT(returned * 2, answered) << "the call returns long before the wait for the broker ends";
    EXPECT_NE(events[size_t(login)].status, 0);
    for (int fd : waiting)
        ::close(fd);
    ::close(listener);
}

TEST_F(TradeSimLoopback, ExchangesReportOpeningAndClosingByTheirIndex)
{
    Start();
    Login();
    // The states arrive one by one, so the test waits for all seven before it compares their
    // order.
    ASSERT_TRUE(GuiTest::PumpUntil([&] {
        int n = 0;
        for (const Event& e : events)
            n += e.kind == 30;
        return n >= 7;
    }));
    std::vector<intptr_t> states;
    for (const Event& e : events)
        if (e.kind == 30)
            states.push_back(e.number);
    // SHFE, CFFEX, the option market, DCE, CZCE, INE and GFEX, all open.
    EXPECT_EQ(states, (std::vector<intptr_t>{0x00001, 0x10001, 0x20001, 0x30001, 0x40001, 0x50001, 0x60001}));
    char id[8] = {};
    // The index asked for here is the upper half of a state number: 0x10001 is exchange 1 in state
    // 1, open.
    ASSERT_EQ(TradeDll.GetExchangeID(1, id), 0);
    EXPECT_STREQ(id, "CFFEX");

    // The financial futures close when their day's minutes are used up.
    const size_t from = events.size();
    // Steps over as many minutes as the market's trading day has, which takes it to its close.
    market.Step(int(market.TradingMinutes(market.FindMarket(2300), 0).size()));
    // Exchange 1 again, now with 2 in the lower half for closed.
    ASSERT_GE(WaitFor([](const Event& e) { return e.kind == 30 && e.number == 0x10002; }, from), 0);
    ExpectEveryBufferBackOnce();
}

// Each system kind has its statement layout; what its reader looks for is there.
struct StatementCase {
    int kind;
    std::vector<std::string> lines; // UTF-8; "DATE" stands for the trading date, {NAME} for a figure below
};

// Without this GoogleTest would show a failing case as raw bytes.
void PrintTo(const StatementCase& c, std::ostream* os)
{
    *os << "system kind " << c.kind;
}

class BrokerStatements : public TradeSimLoopback, public ::testing::WithParamInterface<StatementCase> {};

TEST_P(BrokerStatements, LayoutFollowsTheSystemKind)
{
    options.systemKind = GetParam().kind;
    Start();
    Login();
    char shortName[12] = {};
    EXPECT_EQ(TradeDll.GetShortNameOfTradeSystem(shortName), GetParam().kind);
    ASSERT_EQ(TradeDll.QuerySettlementInfo("", 1, 0), 0);
    const int statement = WaitFor([](const Event& e) { return e.kind == 4; });
    ASSERT_GE(statement, 0);
    std::string text;
    ASSERT_TRUE(ReadFileWhole(events[statement].bytes, text));
    const std::string date = std::to_string(market.TradingDate(0));
    // Yesterday's lots are margined at the previous settlement and marked at
    // today's settlement so far, as the simulator records them.
    auto settlement = [&](const char* code, int day) {
        // Looks for the contract in both markets and takes the first that has it. A negative day
        // means the previous settlement, otherwise today's so far; an unknown code gives 0, which
        // would show up as a mismatch in the figures.
        for (uint16_t id : {2100, 2300}) {
            const int m = market.FindMarket(id), i = m < 0 ? -1 : market.FindInstrument(m, code);
            if (i >= 0)
                return (day < 0 ? market.Reference(m, i).prevSettlement : market.Settlement(m, i, 0)) /
                       double(market.Markets()[m].instruments[i].divisor);
        }
        return 0.0;
    };
    const double ifPrev = settlement("IF2612", -1), ifNow = settlement("IF2612", 0);
    // Three lots of copper at 5 units and 10 %, and one IF at 300 and 12 %. With previous
    // settlements of 70000 and 3900 that is 105000 + 140400 = 245400, which leaves 754600 of the
    // 1000000 available.
    const double margin = 3 * settlement("cu2602", -1) * 5 * 0.10 + ifPrev * 300 * 0.12;
    auto money = [](double v, const char* format = "%.2f") {
        char text[32];
        std::snprintf(text, sizeof text, format, v);
        return std::string(text);
    };
    // The IF position is short, so it gains as the price falls: from 3900 to 3890 it earns 10 x
    // 300 = 3000. {IFMARKED} counts from the previous settlement, {IFFLOAT} from the opening price
    // of 3900.
    const std::map<std::string, std::string> figures = {
        {"{AVAILABLE}", money(1000000 - margin)},     {"{IFPREV}", money(ifPrev, "%.3f")},
        {"{IFNOW}", money(ifNow, "%.3f")},            {"{IFMARKED}", money((ifPrev - ifNow) * 300)},
        {"{IFFLOAT}", money((3900 - ifNow) * 300)},   {"{IFMARGIN}", money(ifPrev * 300 * 0.12)},
    };
    // Takes a copy of each line, because the test parameter is const and the placeholders are
    // replaced in place.
    for (std::string line : GetParam().lines) {
        if (const size_t at = line.find("DATE"); at != std::string::npos)
            line.replace(at, 4, date);
        // Replaces a name as often as it occurs. The loop ends because the values are plain
        // figures and never contain a placeholder.
        for (const auto& [name, value] : figures)
            for (size_t at; (at = line.find(name)) != std::string::npos;)
                line.replace(at, name.size(), value);
        // The line breaks on both sides make this a match of a whole line, so a longer line that
        // merely contains the text does not pass. The expected text is converted because the file
        // is in GBK.
        EXPECT_NE(text.find("\r\n" + Utf8ToGbk(line) + "\r\n"), std::string::npos) << line;
    }
    ExpectEveryBufferBackOnce();
}

// The two layouts order their figures differently: kind 1 puts the previous settlement before
// today's, kind 2 after it.
INSTANTIATE_TEST_SUITE_P(
    Kinds, BrokerStatements,
    ::testing::Values(StatementCase{1,
                                    {"日  期:DATE",
                                     // Less the margins: copper 3 x 5 x 10 %, IF 300 x 12 % of the previous settlement.
                                     "上日结存 1000000.00 当日结存: 1000000.00 可用资金: {AVAILABLE}",
                                     "CFFEX IF 2612 0 0.000 1 3900.000 {IFPREV} {IFNOW} {IFMARKED} {IFFLOAT} {IFMARGIN} 投",
                                     "成交记录", "共0条"}},
                      StatementCase{2,
                                    {"8001|8001|DATE|CNY", "客户帐单_资金清单", "客户帐单_成交记录",
                                     "IF2612 0 0.000 1 3900.000 {IFNOW} {IFPREV} {IFMARKED} {IFMARGIN}", "合计"}}),
    [](const ::testing::TestParamInfo<StatementCase>& info) { return "Kind" + std::to_string(info.param.kind); });

} // namespace
