// The quote road of the main frame: the order of its steps, which panes see
// a quote, the market notices and the order entry's prices.
#include "shell/FrameFixture.h"

#include "client/PushDispatch.h"
#include "client/RequestRing.h"
#include "foundation/LatencyRecorder.h"
#include "marketdata/DataAgent.h"
#include "platform/File.h"
#include "shell/MFrameSubscribe.h"
#include "tradingui/FrameTradePanel.h"

#include <regex>

namespace {

// Answers the road's questions from plain fields that a test sets, and counts the quotes handed
// on.
class FakeOrderPanel : public FrameTradePanel {
public:
    STKPTR OrderInstrument() override { return instrument; }
    int OrderLayout() override { return layout; }
    std::string OrderPriceText() override { return price; }
    void UpdateOrderQuote(STKPTR, const RealQuoteRecord&) override { ++updates; }

    STKPTR instrument;
    int layout = 0;
    std::string price;
    int updates = 0;
};

// Tests put the address of a local panel and a lambda over local counters into globals. TearDown
// clears both before the frame is taken down, so nothing calls into objects that are gone.
class QuoteRoadTest : public FrameTest {
protected:
    void TearDown() override
    {
        g_FrameTradePanel = nullptr;
        SubscriptionObserver = nullptr;
        FrameTest::TearDown();
    }

    // Writes the next ring entry and sends it as the push handlers do.
    void Push(STKPTR instrument, int32_t flags, uintptr_t kind = PUSH_QUOTE)
    {
        KTMSGPKG& pkg = g_QuotePackages[g_QuotePackageIndex];
        // The mask works because the ring's size is a power of two: from 1023 the next index is
        // 1024 & 1023 = 0.
        g_QuotePackageIndex = (g_QuotePackageIndex + 1) & (kQuotePackageRing - 1);
        pkg.stock = instrument;
        pkg.flags = flags;
        // SendMessage returns only after the frame has handled the package, so a test may check
        // the results right after Push.
        SendMessage(frame->Handle(), WM_USER_PUSH, kind, reinterpret_cast<LPARAM>(&pkg));
    }
};

TEST_F(QuoteRoadTest, EveryReadyPaneSeesTheQuoteOnceLastPaneFirstWithTheStampsInOrder)
{
    RoadLog log;
    AddPanes(4, &log);
    panes[2]->Initialized = false;  // not ready yet: left out
    const STKPTR sr = Stk(fixture::kFutures, "SR405");

    TimeRecorder* recorder = TimeRecorder::Instance();
    recorder->Clear();
    recorder->Start();
    Push(sr, CHG_LAST | CHG_VOLUME);
    recorder->Stop();

    EXPECT_EQ(log.events, (std::vector<std::string>{"pane3", "pane1", "pane0"}));
    // Pane 2 is not ready and is left out. Each of the others must have exactly one note, with the
    // instrument and flags of the package unchanged.
    for (int i : {0, 1, 3}) {
        ASSERT_EQ(panes[i]->notes.size(), 1u);
        EXPECT_EQ(panes[i]->notes[0].kind, NOTIFY_QUOTE);
        EXPECT_EQ(panes[i]->notes[0].instrument, sr);
        EXPECT_EQ(panes[i]->notes[0].b, CHG_LAST | CHG_VOLUME);
    }
    recorder->SaveCsv(dir.Path("latency"));
    std::string csv;
    ASSERT_TRUE(ReadFileWhole(dir.Path("latency/Data_0.csv"), csv));
    // Requires stamps 1 to 7 in rising order on one line. The values may be negative and are not
    // compared, since timings differ from run to run.
    EXPECT_TRUE(std::regex_search(csv, std::regex(R"(\(1\)[^\n]*, \(2\)-?\d+, \(3\)-?\d+, \(4\)-?\d+, \(5\)-?\d+, \(6\)-?\d+, \(7\)-?\d+)")))
        << csv;
    recorder->Clear();
}

// Only the two plain package kinds lead to a note. The four larger wParam values, sent with the
// same valid package, must leave the pane untouched.
TEST_F(QuoteRoadTest, OnlyQuoteAndInstrumentPackagesReachThePanes)
{
    AddPanes(1);
    const STKPTR sr = Stk(fixture::kFutures, "SR405");
    struct Case {
        uintptr_t wParam;
        size_t notes;
    } cases[] = {{PUSH_QUOTE, 1}, {PUSH_INSTRUMENT, 1}, {0x10007, 0}, {0x10000, 0}, {0x30005, 0}, {0x20005, 0}};
    for (const Case& c : cases) {
        panes[0]->notes.clear();
        Push(sr, CHG_REFERENCE, c.wParam);
        EXPECT_EQ(panes[0]->notes.size(), c.notes) << std::hex << c.wParam;
    }
}

// Layout 0 takes a quote only if the price text is exactly one of the two keywords: a trailing
// space is enough to refuse it. Layout 2 takes it with a typed number, layout 4 refuses it even
// with a keyword, and a quote for another instrument than the panel's is not passed on.
TEST_F(QuoteRoadTest, TheOrderEntryTakesPricesOnlyInFastLayoutsOrForAPriceKeyword)
{
    FakeOrderPanel panel;
    g_FrameTradePanel = &panel;
    const STKPTR sr = Stk(fixture::kFutures, "SR405");
    struct Case {
        STKPTR instrument;
        int layout;
        const char* price;
        int updates;
    } cases[] = {
        {sr, 0, "1234", 0},
        {sr, 0, "对手价", 1},
        {sr, 0, "最新价", 1},
        {sr, 0, "对手价 ", 0},
        {sr, 2, "1234", 1},
        {sr, 4, "对手价", 0},
        {Stk(fixture::kFutures, "SR409"), 1, "", 0},
    };
    for (const Case& c : cases) {
        panel.instrument = c.instrument;
        panel.layout = c.layout;
        // The panel hands out its text in GBK, so the keywords must be in that encoding to match.
        panel.price = Utf8ToGbk(c.price);
        panel.updates = 0;
        Push(sr, CHG_LAST);
        EXPECT_EQ(panel.updates, c.updates) << c.layout << " " << c.price;
    }
}

TEST_F(QuoteRoadTest, TheRingWrapsAfter1024Packages)
{
    const int start = g_QuotePackageIndex;
    const STKPTR sr = Stk(fixture::kFutures, "SR405");
    for (int i = 0; i < kQuotePackageRing; ++i)
        Push(sr, CHG_LAST);
    EXPECT_EQ(g_QuotePackageIndex, start);
}

// The minute counts from midnight UTC. 960 is 16:00, and 960 + 480 = 1440 is midnight in UTC+8, so
// 959 must send nothing.
TEST_F(QuoteRoadTest, MidnightOfTheMarketClockResubscribesOnce)
{
    AddPanes(1);
    panes[0]->shows = {STKMS(0, 0)};
    MakeLinks();
    int sends = 0;
    // Counts whole subscriptions sent, whatever they contain.
    SubscriptionObserver = [&](const EArray<STKMS>&, int) { ++sends; };
    auto minute = [&](int m) { SendMessage(frame->Handle(), WM_USER_PUSH, PUSH_MINUTE, m); };
    minute(959);
    EXPECT_EQ(sends, 0);
    minute(960);  // 23:59 to 0:00 in UTC+8
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(frame->clockMinute, 960);
    // A fresh link would take any subscription: none is asked for.
    frame->DeleteLinks();
    MakeLinks();
    minute(961);
    EXPECT_EQ(sends, 1);
}

// Code 1 does nothing. Code 2 acts by the market's type, and code 3 sends only because the day is
// marked as changed.
TEST_F(QuoteRoadTest, AMarketStateChangeActsOnOpeningOrANewDayOnly)
{
    AddPanes(1);
    panes[0]->shows = {STKMS(0, 0)};
    MakeLinks();
    int sends = 0;
    SubscriptionObserver = [&](const EArray<STKMS>&, int) { ++sends; };
    // The market goes above the low eight bits and the state code into them.
    auto state = [&](int market, int code) { SendMessage(frame->Handle(), WM_USER_PUSH, PUSH_MARKET_STATE, market << 8 | code); };
    state(fixture::kOptions, 1);
    EXPECT_EQ(sends, 0);
    state(fixture::kOptions, 2);  // type 5: the code table is asked for again
    EXPECT_TRUE(frame->supervisor.codeTableChanged[fixture::kOptions]);
    EXPECT_EQ(sends, 0);
    state(fixture::kAbroad, 2);  // type 4: a full send
    EXPECT_EQ(sends, 1);
    M(fixture::kAbroad).dayChanged = 1;
    state(fixture::kAbroad, 3);
    EXPECT_EQ(sends, 2);
    // The mark is used up by the send, so a further state change would not count as a new day
    // again.
    EXPECT_EQ(M(fixture::kAbroad).dayChanged, 0);
}

// A market's day files deleted, by a new day or a code table's reload: the
// trend answered a moment before filled them, so asking for it again is no repeat.
TEST_F(QuoteRoadTest, DeletedDayFilesLetTheTrendThatFilledThemBeAskedAgainAtOnce)
{
    const auto clock = RequestRingClock;
    // With the clock standing still the answer cannot grow old, so only dropping the day files can
    // end the pending state.
    RequestRingClock = [] { return uint32_t(500000); }; // the answer stays "a moment ago"
    const int market = fixture::kAbroad;
    const struct {
        const char* name;
        std::function<void()> drop;
    } ways[] = {
        {"a new day", [&] {
             M(market).dayChanged = 1;
             SendMessage(frame->Handle(), WM_USER_PUSH, PUSH_MARKET_STATE, market << 8 | 3);
         }},
        {"a code table's reload", [&] { frame->ReloadMarket(market); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // Each way starts from an empty queue, so the request of the first cannot answer for the
        // second.
        ResetRequestQueue();
        ServerRequest trend{};
        trend.kind = REQ_TREND;
        trend.market = market;
        std::strcpy(trend.code, "A");
        QueueRequest(trend);
        FrameHeader answer{};
        // The header must carry the command expected for a trend and a single part, so that the
        // request counts as fully answered.
        answer.command = ExpectedAnswer(REQ_TREND);
        answer.partCount = 1;
        CompleteRequest(answer);
        // An answered request still counts as pending for a while, which holds back repeats.
        // Without this check the later EXPECT_FALSE could pass for the wrong reason.
        ASSERT_TRUE(IsTrendRequestPending("A", market)) << "just answered";
        way.drop();
        EXPECT_FALSE(IsTrendRequestPending("A", market));
    }
    ResetRequestQueue();
    // The clock is a global function pointer, so it is put back for the tests that follow.
    RequestRingClock = clock;
}

TEST_F(QuoteRoadTest, AForcedRestartTellsTheUserAndClosesForARestart)
{
    // Posted, not sent, so the restart is handled from the message loop, which Pump then runs.
    PostMessage(frame->Handle(), WM_USER_PUSH, PUSH_SERVER_RESTART, 0);
    Pump();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "因系统重要数据升级，客户端必须立刻重启，点击确定完成重启。");
    EXPECT_TRUE(frame->restart);
    EXPECT_TRUE(frame->closeWithoutAsking);
}

}  // namespace
