// Shared data series over a small offline market table: the table of series,
// the tick, trend and K-line loads from cache files written by the test, and
// the live merges of snapshots as the push dispatch leaves them.
#include "marketdata/DataAgent.h"

#include "MarketFixture.h"
#include "foundation/DisplaySettings.h"
#include "foundation/EMem.h"
#include "marketdata/CacheFiles.h"
#include "support/GuiTest.h"
#include "support/DataAgentReset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using fixture::kFinancial;
using fixture::kFutures;
using fixture::kStocks;

// Turns a header or record into its bytes as they lie in memory, which is how the cache files hold
// them.
template <class T>
std::string Raw(const T& v)
{
    return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

// What one K-line request asked for, as seen by the hook; the tag is the agentId of the series
// that asked.
struct KLineRequest {
    int period, n, flagByte, tag;
};
// These lists are globals because the hooks capture nothing and could not reach members of a
// fixture.
std::vector<KLineRequest> g_klineRequests;
std::vector<int> g_tickRequests, g_trendRequests;
DataRequestHooks g_hooks;

// Makes distinct handles for subscribers whose notices no test looks at. There is no window behind
// them, so tests that check notices use a TestWindow instead.
HWND FakeWindow(int i) { return reinterpret_cast<HWND>(static_cast<intptr_t>(0x10000 + i)); }

// Gives each test an offline market, recorded requests, one real window and writers for the three
// kinds of cache file. The order inside a test matters: set the clock, write the files, then
// subscribe, because subscribing loads the series at once.
class DataAgentTest : public OfflineMarketTest {
protected:
    static void SetUpTestSuite() { PlatformInit(0, nullptr); }

    void SetUp() override
    {
        OfflineMarketTest::SetUp();
        Load();
        g_klineRequests.clear();
        g_tickRequests.clear();
        g_trendRequests.clear();
        g_hooks.requestKLines = [](uint8_t, int, int, int period, int n, uint8_t flagByte, int tag) {
            g_klineRequests.push_back({period, n, flagByte, tag});
        };
        g_hooks.requestTicks = [](STKPTR, int tag) { g_tickRequests.push_back(tag); };
        g_hooks.requestTrend = [](STKPTR, int tag) { g_trendRequests.push_back(tag); };
        // Installed for each test, so a subscription leaves its requests in the lists. Tests that
        // count later requests clear them first.
        DataRequests = &g_hooks;
        // The record limit is a global that some tests change, so TearDown puts this value back.
        savedMax = MaxDataRecords;
        MaxDataRecords = 5000; // the reader keeps room for a day of minute bars below it
        KLineTestTools = {};
        window.Create();
    }
    void TearDown() override
    {
        // Whatever a test left subscribed goes, so the next starts with free slots.
        ReleaseDataAgents();
        MaxDataRecords = savedMax;
        FreeBarScratchBuffer();
        // The switches are global too; left on, they would hide today's bars or halve the series
        // of the next test.
        KLineTestTools = {};
        OfflineMarketTest::TearDown();
    }

    // The market's clock, state and trading day, as the clock pushes set them.
    void SetClock(uint8_t market, CTimeFields t, uint8_t state = MARKET_OPEN)
    {
        M(market).SetMarketTime(t);
        M(market).state = state;
        // The trading day is the date of the clock without its time, so moving the clock to
        // another date also starts another trading day.
        CTimeFields day = t;
        day.ClearTime();
        M(market).openingDate = day;
    }
    RealQuoteRecord& Quote(uint8_t market, int i) { return M(market).quotes[i]; }
    const char* Code(uint8_t market, int i) { return M(market).names[i].code; }

    // The ticks carry running day totals in their volume, as the file does; the load turns them
    // into volumes per trade. The suffix selects the trade ticks or, with .nt2, the second ticks.
    void WriteTicks(uint8_t market, int i, const std::vector<TickRecord>& ticks, const char* suffix = ".tk1")
    {
        TickFileHeader h{};
        // The file is stamped 09:30 of the market's current day, so SetClock has to come first, or
        // the reader takes the file for one of another day and drops it.
        h.begun = M(market).clock;
        h.begun.hour = 9;
        h.begun.minute = 30;
        std::string bytes = Raw(h);
        for (const TickRecord& t : ticks)
            bytes += Raw(t);
        dir.Write(std::string("user/data/") + M(market).info.folder + "/tick/" + Code(market, i) + suffix, bytes);
    }
    // Writes the minutes from the pre-opening point on. The time in the header passed in is
    // overwritten with 09:30 of the clock's day, so only its other fields count.
    void WriteTrend(uint8_t market, int i, const std::vector<TrendPoint>& points, TrendFileHeader h = {})
    {
        h.time = M(market).clock;
        h.time.hour = 9;
        h.time.minute = 30;
        std::string bytes = Raw(h);
        for (const TrendPoint& p : points)
            bytes += Raw(p);
        dir.Write(std::string("user/data/") + M(market).info.folder + "/trend/" + Code(market, i) + ".tr4", bytes);
    }
    // K-line files have no header, just bars, and need no clock. Folder and suffix together pick
    // the period, such as min1 with .m12 or day with .da2.
    void WriteBars(uint8_t market, int i, const char* sub, const char* suffix, const std::vector<KLineBar>& bars)
    {
        std::string bytes;
        for (const KLineBar& b : bars)
            bytes += Raw(b);
        dir.Write(std::string("user/data/") + M(market).info.folder + "/" + sub + "/" + Code(market, i) + suffix,
                  bytes);
    }
    // One series of the table as a vector of its records.
    template <class Record>
    std::vector<Record> Records(int index)
    {
        // GetData hands out a pointer into the series and the number a reader may see, which can
        // be less than what is stored. The records are copied, so the result stays valid when a
        // later push changes or moves the buffer.
        const void* data = nullptr;
        int n = 0;
        GetDataAgent(index)->GetData(data, n);
        const auto* r = static_cast<const Record*>(data);
        return std::vector<Record>(r, r + n);
    }
    // Returns the place of the series in the table. Tests keep this number and not a pointer, as
    // the table can move when it grows.
    int Subscribe(STKPTR p, int kind, uint32_t multiplier, HWND w)
    {
        return SubscribeDataAgent(p, kind, multiplier, reinterpret_cast<intptr_t>(w), 0);
    }
    void Release(int index, HWND w) { UnsubscribeDataAgent(index, reinterpret_cast<intptr_t>(w), 0); }
    // A 5-minute series of 600000 over a trend of three points at 09:39.
    int FiveMinutesOverATrend(TestWindow& w);
    // The codes of the notices one series sent to a window, in order. The message carries the
    // series index in lParam and the code in wParam, so one window can follow several series.
    std::vector<WPARAM> Notices(const TestWindow& w, int index)
    {
        std::vector<WPARAM> out;
        for (const auto& e : w.log)
            if (e.msg == WM_USER_DATA_AGENT && e.lParam == index)
                out.push_back(e.wParam);
        return out;
    }

    int32_t savedMax = 0;
    TestWindow window;
};

// The time is the same for each tick; the order in the file and the running volume are what tell
// ticks apart.
TickRecord Tick(int32_t price, double volume, uint8_t side = 0)
{
    TickRecord t{};
    TickTime time = 0;
    CTimeFields(2024, 3, 6, 9, 31, 0).ToTickTime(time);
    t.time = time;
    t.side = side;
    t.price = price;
    t.volume = volume;
    return t;
}

// The volume is the day's running total, not that of the minute, and the amount follows it at ten
// times.
TrendPoint Point(int32_t price, double volume, int32_t open = 0)
{
    TrendPoint p{};
    p.price = price;
    p.volume = volume;
    p.amount = volume * 10;
    p.open = open;
    return p;
}

// A flat bar, all four prices equal, so a changed high or low in a result must come from a merge.
KLineBar Bar(BarTime t, int32_t close, double volume = 10)
{
    KLineBar b{};
    b.time = t;
    b.open = b.high = b.low = b.close = close;
    b.volume = volume;
    b.amount = static_cast<float>(volume * 100);
    return b;
}

// At 09:39 the series has three served points, so the later minutes are filled with the last
// price, 1002. Subscribing also creates the trend series the bars are built from.
int DataAgentTest::FiveMinutesOverATrend(TestWindow& w)
{
    SetClock(kStocks, CTimeFields(2024, 3, 6, 9, 39, 0));
    WriteTrend(kStocks, 1, {Point(1000, 0, 1000), Point(1001, 10), Point(1002, 20)});
    w.Create();
    return Subscribe(STKPTR(kStocks, 0, 1), AGENT_MINUTE_BARS, 5, w.hwnd);
}

// ---- The table of series ----

TEST_F(DataAgentTest, SixtyFiveWindowsMakeTwoSeriesAndReleasedSlotsAreReused)
{
    const STKPTR p(kStocks, 0, 1);
    std::vector<int> indexes;
    for (int i = 0; i < 66; ++i)
        indexes.push_back(Subscribe(p, AGENT_TREND, 0, FakeWindow(i)));
    // One series lists at most 64 windows. Windows 0 to 63 share the first, window 64 opens a
    // second for the same data, and window 65 joins that one.
    EXPECT_EQ(std::count(indexes.begin(), indexes.end(), indexes[0]), 64);
    ASSERT_NE(indexes[64], indexes[0]);
    EXPECT_EQ(indexes[65], indexes[64]) << "the 66th shares the second series";
    EXPECT_NE(GetDataAgent(indexes[64])->agentId, GetDataAgent(indexes[0])->agentId);

    // A window subscribed twice is listed twice; releasing an unknown owner changes nothing.
    const int other = Subscribe(STKPTR(kStocks, 0, 2), AGENT_TREND, 0, FakeWindow(1));
    // Ownership is counted, not just noted: two subscriptions of the same window need two releases
    // before the slot is given up and its records are freed.
    EXPECT_EQ(Subscribe(STKPTR(kStocks, 0, 2), AGENT_TREND, 0, FakeWindow(1)), other);
    Release(other, FakeWindow(99));
    EXPECT_EQ(GetDataAgent(other)->windowCount, 2u);
    Release(other, FakeWindow(1));
    EXPECT_TRUE(GetDataAgent(other)->IsActive());
    Release(other, FakeWindow(1));
    EXPECT_FALSE(GetDataAgent(other)->IsActive());
    EXPECT_EQ(GetDataAgent(other)->records, nullptr);
    // The new series differs in market, instrument and kind and still gets the old index, so an
    // index is only good as long as its owner is subscribed.
    EXPECT_EQ(Subscribe(STKPTR(kFinancial, 0, 0), AGENT_TICKS, 0, FakeWindow(7)), other) << "the free slot is reused";
}

TEST_F(DataAgentTest, KLineSeriesHangOnOneTrendParentUntilTheLastIsReleased)
{
    const STKPTR p(kStocks, 0, 1);
    // A minute series cannot stand alone: subscribing creates a trend series beside it, or finds
    // one, and stores its index in parent.
    const int m15 = Subscribe(p, AGENT_MINUTE_BARS, 15, FakeWindow(1));
    const int m30 = Subscribe(p, AGENT_MINUTE_BARS, 30, FakeWindow(2));
    const int trend = GetDataAgent(m15)->parent;
    ASSERT_GE(trend, 0);
    EXPECT_EQ(GetDataAgent(m30)->parent, trend);
    EXPECT_EQ(GetDataAgent(trend)->kind, AGENT_TREND);
    EXPECT_EQ(GetDataAgent(trend)->dependentCount, 2u);
    // Nobody subscribed to the trend itself, so no windows are listed. Its two dependents are what
    // keep it active.
    EXPECT_EQ(GetDataAgent(trend)->windowCount, 0u);
    Release(m15, FakeWindow(1));
    EXPECT_TRUE(GetDataAgent(trend)->IsActive());
    Release(m30, FakeWindow(2));
    // The release of the last dependent also releases the parent, which has no windows of its own.
    EXPECT_FALSE(GetDataAgent(trend)->IsActive());
    EXPECT_FALSE(GetDataAgent(m30)->IsActive());
}

TEST_F(DataAgentTest, CyclesMapToKindsAndMoreKLinesAskInTheBaseFilePeriod)
{
    struct Cycle {
        int cycle, given, kind;
        uint32_t multiplier;
    };
    // Cycles 3 and 12 take their multiplier from the given number, 45 minutes and 4 days here. The
    // other rows have a fixed one: cycle 0 ignores the given 9 and becomes plain day bars.
    for (const Cycle& c : {Cycle{1, 0, 6, 1}, Cycle{2, 0, 6, 3}, Cycle{3, 45, 6, 45}, Cycle{4, 0, 6, 5},
                           Cycle{7, 0, 6, 60}, Cycle{9, 0, 8, 1}, Cycle{11, 0, 10, 1}, Cycle{12, 4, 7, 4},
                           Cycle{13, 0, 6, 120}, Cycle{14, 0, 6, 240}, Cycle{8, 0, 7, 1}, Cycle{0, 9, 7, 1}}) {
        int kind = 0;
        uint32_t multiplier = 0;
        MapCycleToAgentKind(c.cycle, c.given, kind, multiplier);
        EXPECT_EQ(kind, c.kind) << c.cycle;
        EXPECT_EQ(multiplier, c.multiplier) << c.cycle;
    }

    struct More {
        int kind;
        uint32_t multiplier;
        int period, n;
    };
    const STKPTR p(kStocks, 0, 1);
    // The count is the multiplier divided by the minutes of the base file: 120 minutes ask for 2
    // of the hourly period, 10 for 2 of five minutes, and 3 for 3 of one minute.
    for (const More& c : {More{6, 120, 7, 2}, More{6, 10, 4, 2}, More{6, 3, 1, 3}, More{7, 2, 8, 2},
                          More{8, 1, 9, 1}, More{10, 1, 11, 1}}) {
        const int index = Subscribe(p, c.kind, c.multiplier, FakeWindow(1));
        // Subscribing has sent a request already, so the list is cleared to leave just the one for
        // more bars.
        g_klineRequests.clear();
        GetDataAgent(index)->RequestMoreKLines();
        ASSERT_EQ(g_klineRequests.size(), 1u) << c.multiplier;
        EXPECT_EQ(g_klineRequests[0].period, c.period) << c.multiplier;
        EXPECT_EQ(g_klineRequests[0].n, c.n) << c.multiplier;
        EXPECT_EQ(g_klineRequests[0].flagByte, 1);
        EXPECT_EQ(g_klineRequests[0].tag, static_cast<int>(GetDataAgent(index)->agentId));
        Release(index, FakeWindow(1));
    }
    // A series already holding MaxDataRecords bars asks for nothing more.
    MaxDataRecords = 0;
    const int index = Subscribe(p, AGENT_DAY_BARS, 1, FakeWindow(1));
    g_klineRequests.clear();
    GetDataAgent(index)->RequestMoreKLines();
    EXPECT_TRUE(g_klineRequests.empty());
}

TEST_F(DataAgentTest, ServerDataReachesTheSeriesOfItsFileAndTellsTheirWindows)
{
    const STKPTR p(kStocks, 0, 1);
    TestWindow w30, w60, w120, wDay, wWeek;
    for (TestWindow* w : {&w30, &w60, &w120, &wDay, &wWeek})
        w->Create();
    const int s30 = Subscribe(p, AGENT_MINUTE_BARS, 30, w30.hwnd);
    const int s60 = Subscribe(p, AGENT_MINUTE_BARS, 60, w60.hwnd);
    const int s120 = Subscribe(p, AGENT_MINUTE_BARS, 120, w120.hwnd);
    const int day = Subscribe(p, AGENT_DAY_BARS, 1, wDay.hwnd);
    const int week = Subscribe(p, AGENT_WEEK_BARS, 1, wWeek.hwnd);

    // The arguments are kind 6 with multiplier 60, the file that changed, and 40, the code handed
    // on to the windows. The 120-minute series is built from the hourly file and hears of it; the
    // 30-minute one is not.
    DispatchDataToAgents(p, 6, 60, 40, false);
    EXPECT_EQ(Notices(w60, s60), std::vector<WPARAM>{40});
    EXPECT_EQ(Notices(w120, s120), std::vector<WPARAM>{40});
    EXPECT_TRUE(Notices(w30, s30).empty());
    DispatchDataToAgents(p, 6, 5, 100, false);
    EXPECT_EQ(Notices(w30, s30), std::vector<WPARAM>{100});
    // The day file feeds every day-based period; 255 rebuilds with force and tells 0.
    g_klineRequests.clear();
    DispatchDataToAgents(p, 7, 1, 255, false);
    EXPECT_EQ(Notices(wDay, day), std::vector<WPARAM>{0});
    EXPECT_EQ(Notices(wWeek, week), std::vector<WPARAM>{0});
    // Each of the two series asked the link once as it was rebuilt; the minute series were left
    // alone.
    EXPECT_EQ(g_klineRequests.size(), 2u);
}

TEST_F(DataAgentTest, MinuteFilesReachOnlyTheSeriesBuiltFromThem)
{
    const STKPTR p(kStocks, 0, 1);
    // Each multiplier has one base file, the longest one that it is built from: 3 uses the
    // one-minute file, 15 and 30 the five-minute file, and 120 the hourly one.
    const uint32_t multipliers[] = {1, 3, 5, 15, 30, 60, 120};
    std::vector<std::unique_ptr<TestWindow>> windows;
    std::vector<int> series;
    for (uint32_t m : multipliers) {
        windows.push_back(std::make_unique<TestWindow>());
        windows.back()->Create();
        series.push_back(Subscribe(p, AGENT_MINUTE_BARS, m, windows.back()->hwnd));
    }
    struct Case {
        uint32_t file;
        std::vector<uint32_t> reached;
    };
    for (const Case& c : {Case{1, {1, 3}}, Case{5, {5, 15, 30}}, Case{60, {60, 120}}}) {
        // The logs are cleared for each file, so a notice from the one before cannot count for
        // this one.
        for (auto& w : windows)
            w->log.clear();
        DispatchDataToAgents(p, AGENT_MINUTE_BARS, c.file, 40, false);
        std::vector<uint32_t> reached;
        for (size_t i = 0; i < series.size(); ++i)
            if (!Notices(*windows[i], series[i]).empty())
                reached.push_back(multipliers[i]);
        // The whole list is compared, so a series told without need fails the test just as one
        // left out.
        EXPECT_EQ(reached, c.reached) << c.file << "-minute file";
    }
}

TEST_F(DataAgentTest, DependentsRebuildTodayOnlyAfterALiveMergeOrAReload)
{
    const STKPTR p(kStocks, 0, 1);
    TestWindow w5;
    const int five = FiveMinutesOverATrend(w5);
    const int trend = GetDataAgent(five)->parent;
    ASSERT_GE(trend, 0);
    // The close of the last bar is what the dependent shows now. It changes below only in the
    // cases where a rebuild is due.
    int32_t shown = Records<KLineBar>(five).back().close;
    struct Case {
        WPARAM code;
        bool rebuilt;
    };
    for (const Case c : {Case{40, false}, Case{255, false}, Case{AGENT_LIVE_MERGE, true}}) {
        // The parent's last point changes in memory only: a rebuild shows it, a reload would not.
        auto* points = static_cast<TrendPoint*>(GetDataAgent(trend)->records);
        // The price depends on the code, so each case writes a value of its own and a late rebuild
        // would show at once.
        const int32_t price = 1500 + int32_t(c.code);
        points[GetDataAgent(trend)->count - 1].price = price;
        w5.log.clear();
        DispatchDataToAgents(p, AGENT_TREND, GetDataAgent(trend)->multiplier, c.code, false);
        // The window hears the code in each case, rebuilt or not; the difference lies only in the
        // bars.
        EXPECT_EQ(Notices(w5, five), std::vector<WPARAM>{c.code});
        if (c.rebuilt)
            shown = price;
        EXPECT_EQ(+Records<KLineBar>(five).back().close, shown) << c.code;
    }
    // A reload reads the parent's file again and rebuilds from it.
    WriteTrend(kStocks, 1, {Point(1000, 0, 1000), Point(1001, 10), Point(1777, 20)});
    DispatchDataToAgents(p, AGENT_TREND, GetDataAgent(trend)->multiplier, AGENT_RELOADED, false);
    // The value 1777 is in the file alone, while memory still held the patched price, so seeing it
    // in the bars proves both steps: the parent read its file and the dependent was built again.
    EXPECT_EQ(+Records<KLineBar>(five).back().close, 1777);
}

TEST_F(DataAgentTest, AParentWith32DependentsIsPassedOver)
{
    const STKPTR p(kStocks, 0, 1);
    std::vector<int> parents;
    // Thirty-three different multipliers make 33 series that all need a trend parent of the same
    // instrument.
    for (uint32_t m = 1; m <= 33; ++m)
        parents.push_back(GetDataAgent(Subscribe(p, AGENT_MINUTE_BARS, m, FakeWindow(int(m))))->parent);
    // One parent takes 32 dependents. The 33rd gets a second trend series for the same instrument,
    // so two parents with equal data can exist side by side.
    EXPECT_EQ(std::count(parents.begin(), parents.end(), parents[0]), 32);
    EXPECT_NE(parents[32], parents[0]);
    EXPECT_EQ(GetDataAgent(parents[0])->dependentCount, 32u);
    EXPECT_EQ(GetDataAgent(parents[32])->dependentCount, 1u);
}

TEST_F(DataAgentTest, ReloadAgentsReloadsTheSeriesOfTheMarketAndGroupAsked)
{
    struct Series {
        STKPTR p;
        const char* what;
    };
    const Series all[] = {{STKPTR(kStocks, 0, 1), "stock, group 0"},
                          {STKPTR(kStocks, 1, 0), "index, group 1"},
                          {STKPTR(kFutures, 0, 0), "future, group 0"}};
    std::vector<std::unique_ptr<TestWindow>> windows;
    std::vector<int> series;
    for (const Series& s : all) {
        windows.push_back(std::make_unique<TestWindow>());
        windows.back()->Create();
        series.push_back(Subscribe(s.p, AGENT_TREND, 0, windows.back()->hwnd));
    }
    struct Case {
        int market, group;
        std::vector<bool> reloaded;
    };
    // 255 stands for any market or any group. Market 255 with group 0 therefore reloads the stock
    // and the future but not the index, which is in group 1.
    const Case cases[] = {
        {kStocks, 1, {false, true, false}},
        {kStocks, 0, {true, false, false}},
        {kStocks, 255, {true, true, false}},
        {255, 0, {true, false, true}},
        {255, 255, {true, true, true}},
    };
    for (const Case& c : cases) {
        for (auto& w : windows)
            w->log.clear();
        ReloadAgents(c.market, c.group);
        // A series that should be reloaded must have exactly one notice, AGENT_RELOADED; a second
        // one would fail as well.
        for (size_t i = 0; i < series.size(); ++i)
            EXPECT_EQ(Notices(*windows[i], series[i]) == std::vector<WPARAM>{AGENT_RELOADED}, c.reloaded[i])
                << all[i].what << ", market " << c.market << " group " << c.group;
    }
}

// ---- Ticks ----

TEST_F(DataAgentTest, TickFilesBecomePerTradeVolumesWithRepairedPrices)
{
    SetClock(kStocks, CTimeFields(2024, 3, 6, 10, 0, 0));
    struct Case {
        int32_t prevClose;
        int32_t firstPrice;
    };
    // Leading ticks without a price take the previous close. When that is 0 too, they get 100, so
    // the series does not start at zero.
    for (const Case& c : {Case{1234, 1234}, Case{0, 100}}) {
        // The quote is reset, so nothing but the previous close can supply a price.
        Quote(kStocks, 1) = RealQuoteRecord{};
        Quote(kStocks, 1).prevClose = c.prevClose;
        // The volumes are the running totals 10, 15, 12 and 20. The third one falls and the last
        // tick has an invalid price.
        WriteTicks(kStocks, 1, {Tick(0, 10, 1), Tick(0, 15, 2), Tick(1250, 12), Tick(kInvalidPrice, 20)});
        const int index = Subscribe(STKPTR(kStocks, 0, 1), AGENT_TICKS, 0, FakeWindow(1));
        const auto ticks = Records<TickRecord>(index);
        ASSERT_EQ(ticks.size(), 4u);
        std::vector<double> volumes;
        std::vector<int32_t> prices;
        for (const TickRecord& t : ticks) {
            volumes.push_back(+t.volume);
            prices.push_back(+t.price);
        }
        // Each volume is the rise over the highest total so far: 10, then 15 - 10 = 5, then 0 for
        // the fall to 12, then 20 - 15 = 5. Measured from 12 the last would be 8 and count three
        // twice.
        EXPECT_EQ(volumes, (std::vector<double>{10, 5, 0, 5}));
        EXPECT_EQ(prices, (std::vector<int32_t>{c.firstPrice, c.firstPrice, 1250, 0}));
        // Side 1 counts as bought and side 2 as sold. The last tick has no side, so its 5 are
        // split into 2.5 for each.
        EXPECT_FLOAT_EQ(GetDataAgent(index)->buyVolume, 10 + 2.5f);
        EXPECT_FLOAT_EQ(GetDataAgent(index)->sellVolume, 5 + 2.5f);
        EXPECT_EQ(g_tickRequests, std::vector<int>{static_cast<int>(GetDataAgent(index)->agentId)});
        g_tickRequests.clear();
        Release(index, FakeWindow(1));
    }
}

TEST_F(DataAgentTest, TickBuffersHoldTheFileAndRoomForTheDay)
{
    SetClock(kStocks, CTimeFields(2024, 3, 6, 10, 0, 0));
    // A small file gets the fixed size of 12800 records, which leaves room for the day's trades. A
    // file larger than that gets its own size plus 516, so live trades can still be added after
    // the load.
    for (auto [records, capacity] : {std::pair{1000, 12800}, std::pair{13000, 13516}}) {
        WriteTicks(kStocks, 1, std::vector<TickRecord>(size_t(records), Tick(1000, 1)));
        const int index = Subscribe(STKPTR(kStocks, 0, 1), AGENT_TICKS, 0, FakeWindow(1));
        EXPECT_EQ(GetDataAgent(index)->count, records);
        EXPECT_EQ(GetDataAgent(index)->capacity, capacity);
        Release(index, FakeWindow(1));
    }
    // Second ticks: readers see the newest 50.
    std::vector<TickRecord> seconds;
    for (int i = 0; i < 300; ++i)
        seconds.push_back(Tick(1000 + i, i + 1));
    WriteTicks(kStocks, 1, seconds, ".nt2");
    const int index = Subscribe(STKPTR(kStocks, 0, 1), AGENT_SECOND_TICKS, 0, FakeWindow(1));
    const auto shown = Records<TickRecord>(index);
    // The load holds more, but GetData shows only the last 50 of the 300: prices 1250 to 1299.
    ASSERT_EQ(shown.size(), 50u);
    EXPECT_EQ(+shown.front().price, 1250);
    EXPECT_EQ(+shown.back().price, 1299);
}

TEST_F(DataAgentTest, LiveFuturesTradesAskForTheTicksAgainWhenTheOpenInterestShowsMissedTrades)
{
    SetClock(kFinancial, CTimeFields(2024, 3, 6, 10, 0, 0));
    const STKPTR p(kFinancial, 0, 0);
    const int index = Subscribe(p, AGENT_TICKS, 0, window.hwnd);
    ASSERT_EQ(GetDataAgent(index)->count, 0);
    // The subscription has asked for the ticks once. Clearing the list leaves only the request
    // caused by the gap.
    g_tickRequests.clear();
    RealQuoteRecord& s = Quote(kFinancial, 0);
    s.last = 350000;
    s.volume = 5;
    s.lastVolume = 5;
    s.openInterest = 100;
    DispatchQuoteToAgents(p, s, CHG_TRADE);
    // The day volume goes from 5 to 10, which fits the trade of 5. The open interest, however,
    // moves by 12 from 100 to 112, and 5 traded contracts cannot do that, so trades must have been
    // missed.
    s.volume = 10;
    s.openInterest = 112;
    DispatchQuoteToAgents(p, s, CHG_TRADE | CHG_BUY);
    // Without a new trade nothing is appended, but the windows still hear of it.
    DispatchQuoteToAgents(p, s, 0);

    const auto ticks = Records<TickRecord>(index);
    ASSERT_EQ(ticks.size(), 2u);
    // The tick takes the change in open interest, 12, as its volume instead of the reported 5, and
    // one request for the full list goes out under the series' agentId.
    EXPECT_DOUBLE_EQ(+ticks[1].volume, 12);
    // The side comes from the CHG_BUY bit of the push, not from the quote record.
    EXPECT_EQ(+ticks[1].side, 1);
    EXPECT_EQ(+ticks[1].extra, 112u);
    EXPECT_EQ(g_tickRequests, std::vector<int>{static_cast<int>(GetDataAgent(index)->agentId)});
    // Three pushes give three notices, although the one without a trade added no tick.
    EXPECT_EQ(Notices(window, index), (std::vector<WPARAM>{0, 0, 0}));
    EXPECT_FLOAT_EQ(GetDataAgent(index)->buyVolume, 12);

    // Live records mark the series: a new subscriber gets a series of its own.
    EXPECT_EQ(GetDataAgent(index)->multiplier, 2u);
    EXPECT_NE(Subscribe(p, AGENT_TICKS, 0, FakeWindow(3)), index);

    // Outside the trading window the merge is refused and nobody is told.
    SetClock(kFinancial, CTimeFields(2024, 3, 6, 16, 0, 0));
    s.volume = 20;
    DispatchQuoteToAgents(p, s, CHG_TRADE);
    EXPECT_EQ(Records<TickRecord>(index).size(), 2u);
    EXPECT_EQ(Notices(window, index).size(), 3u);
}

TEST_F(DataAgentTest, ReloadKeepsLiveTradesTheFileDoesNotHoldYet)
{
    SetClock(kStocks, CTimeFields(2024, 3, 6, 10, 0, 0));
    const STKPTR p(kStocks, 0, 1);
    WriteTicks(kStocks, 1, {Tick(1000, 10), Tick(1001, 20)});
    const int index = Subscribe(p, AGENT_TICKS, 0, window.hwnd);
    RealQuoteRecord& s = Quote(kStocks, 1);
    s.last = 1005;
    // Each pair is the day's total and the size of the trade. They go on from the file's last
    // total of 20: 20 + 5 = 25 and 25 + 8 = 33.
    for (auto [day, trade] : {std::pair{25.0, 5.0f}, std::pair{33.0, 8.0f}}) {
        s.volume = day;
        s.lastVolume = trade;
        DispatchQuoteToAgents(p, s, CHG_TRADE);
    }
    ASSERT_EQ(GetDataAgent(index)->count, 4);
    // The file still ends at a total of 20, so a plain load would lose the two live trades.
    GetDataAgent(index)->Reload();
    std::vector<double> volumes;
    for (const TickRecord& t : Records<TickRecord>(index))
        volumes.push_back(+t.volume);
    // The file's totals 10 and 20 become 10 and 10, and the two trades beyond its total of 20 are
    // put back after them.
    EXPECT_EQ(volumes, (std::vector<double>{10, 10, 5, 8}));
    EXPECT_EQ(Notices(window, index).back(), AGENT_RELOADED);
}

// The day's list may already hold the trade a late push reports: the series
// keeps each trade once, then takes the trades after it.
TEST_F(DataAgentTest, APushOfATradeTheFileAlreadyHoldsIsNotTakenAgain)
{
    SetClock(kFinancial, CTimeFields(2024, 3, 6, 10, 0, 0));
    const STKPTR p(kFinancial, 0, 0);
    WriteTicks(kFinancial, 0, {Tick(350000, 10), Tick(350100, 20)});
    const int index = Subscribe(p, AGENT_TICKS, 0, window.hwnd);
    RealQuoteRecord& s = Quote(kFinancial, 0);
    s.last = 350100;
    // A push is known by its day total: 20 is already covered by the file and adds nothing, 25 is
    // new, and the second 25 is covered by the series itself.
    struct Push {
        double day;
        float trade;
        int count;
    };
    // The file's last trade, a new one, the new one again.
    for (const Push& push : {Push{20, 10, 2}, Push{25, 5, 3}, Push{25, 5, 3}}) {
        s.volume = push.day;
        s.lastVolume = push.trade;
        DispatchQuoteToAgents(p, s, CHG_TRADE);
        ASSERT_EQ(GetDataAgent(index)->count, push.count) << push.day;
    }
    // The trade taken is 25 - 20 = 5, and the repeat neither added to it nor replaced it.
    EXPECT_EQ(+Records<TickRecord>(index).back().volume, 5.0);
}

// ---- Trend ----

TEST_F(DataAgentTest, TrendLoadCutsFutureMinutesAndRepairsAmounts)
{
    SetClock(kStocks, CTimeFields(2024, 3, 6, 10, 6, 0)); // point 37
    std::vector<TrendPoint> points;
    // Points 0 to 40, three more than the clock allows, with running totals of 100 for each
    // minute.
    for (int i = 0; i <= 40; ++i)
        points.push_back(Point(1000 + i, 100.0 * i, i ? 1000 + i : 0));
    points[0].open = 1000;
    // Three kinds of damage, each with whole points around it, so that a repair has a point before
    // it to copy from.
    points[5].amount = std::numeric_limits<double>::quiet_NaN();
    points[6].price = 0;
    points[8].volume = 1; // a falling total
    WriteTrend(kStocks, 1, points);
    const int index = Subscribe(STKPTR(kStocks, 0, 1), AGENT_TREND, 0, FakeWindow(1));
    const auto trend = Records<TrendPoint>(index);
    // At 10:06 the forming minute is point 37, the 36 minutes since 09:30 plus one. Points 0 to 37
    // stay, 38 in all, and 38 to 40 are cut as lying in the future.
    ASSERT_EQ(trend.size(), 38u);
    // A value that cannot be used is replaced by that of the point before: the amount that is not
    // a number, the price of 0 along with its volume, and the total that fell to 1. The running
    // totals so never go down here.
    EXPECT_DOUBLE_EQ(+trend[5].amount, +trend[4].amount);
    EXPECT_EQ(+trend[6].price, +trend[5].price);
    EXPECT_DOUBLE_EQ(+trend[6].volume, +trend[5].volume);
    EXPECT_DOUBLE_EQ(+trend[8].volume, +trend[7].volume);
    EXPECT_EQ(g_trendRequests.size(), 1u);
}

TEST_F(DataAgentTest, ATradeFillsTheMissedMinutesAndTheAveragePriceFollows)
{
    SetClock(kStocks, CTimeFields(2024, 3, 6, 9, 39, 0)); // point 10
    std::vector<TrendPoint> points;
    // The file ends at point 6 with price 1006 and total 60, so points 7 to 9 are absent when the
    // trade for point 10 comes.
    for (int i = 0; i < 7; ++i)
        points.push_back(Point(1000 + i, 10.0 * i, i == 0 ? 1000 : 0));
    WriteTrend(kStocks, 1, points);
    const STKPTR p(kStocks, 0, 1);
    const int index = Subscribe(p, AGENT_TREND, 0, window.hwnd);
    ASSERT_EQ(GetDataAgent(index)->count, 7);

    RealQuoteRecord& s = Quote(kStocks, 1);
    s.prevClose = 990;
    int32_t prices[] = {100, 102, 104};
    for (int i = 0; i < 3; ++i) {
        s.last = prices[i];
        s.volume = 100 + i;
        s.lastVolume = 1;
        s.turnover = 1000 + i;
        // The three trades fall into the same minute: the first opens point 10, the other two
        // change it.
        DispatchQuoteToAgents(p, s, CHG_TRADE);
    }
    const auto trend = Records<TrendPoint>(index);
    ASSERT_EQ(trend.size(), 11u);
    // The skipped minutes repeat the last known price and the running total of 60, so each of them
    // shows no trading.
    for (int i = 7; i < 10; ++i) {
        EXPECT_EQ(+trend[i].price, 1006) << i;
        EXPECT_DOUBLE_EQ(+trend[i].volume, 60) << i;
    }
    EXPECT_EQ(+trend[10].price, 104);
    // The open is that of the first trade in the minute, not the 1006 carried forward, and the low
    // is 100 for the same reason.
    EXPECT_EQ(+trend[10].open, 100);
    EXPECT_EQ(+trend[10].high, 104);
    EXPECT_EQ(+trend[10].low, 100);
    EXPECT_DOUBLE_EQ(+trend[10].volume, 102);
    // Averaging count 0 in the file: three trades at 100, 102 and 104.
    EXPECT_EQ(+trend[10].averagePrice, 102);
    // The argument is the divisor that turns the stored whole number into a price: 102 / 100 =
    // 1.02.
    EXPECT_FLOAT_EQ(GetDataAgent(index)->GetAveragePrice(100), 1.02f);
    EXPECT_EQ(Notices(window, index), (std::vector<WPARAM>{0, 0, 0}));
}

TEST_F(DataAgentTest, KLineDependentsRebuildTodayWhenTheTrendMerges)
{
    const STKPTR p(kStocks, 0, 1);
    TestWindow w5;
    const int five = FiveMinutesOverATrend(w5);
    const int trend = GetDataAgent(five)->parent;
    const int before = GetDataAgent(five)->count;
    EXPECT_GT(before, 0);

    RealQuoteRecord& s = Quote(kStocks, 1);
    // The clock moves on from 09:39 after the load, so the trade lands eight minutes past the last
    // point.
    SetClock(kStocks, CTimeFields(2024, 3, 6, 9, 47, 0));
    s.last = 1010;
    s.volume = 50;
    s.lastVolume = 30;
    DispatchQuoteToAgents(p, s, CHG_TRADE);
    // 09:47 is point 17 + 1 = 18, so the filled trend has 19 points. It counts as a parent here:
    // no window has subscribed to it.
    EXPECT_EQ(GetDataAgent(trend)->count, 19);
    // The window of the bars is told through the dependent series, with code 0 as for a direct
    // push.
    EXPECT_EQ(Notices(w5, five), std::vector<WPARAM>{0});
    const auto bars = Records<KLineBar>(five);
    ASSERT_FALSE(bars.empty());
    EXPECT_EQ(+bars.back().close, 1010);
}

// Bars are stamped with the end of their minute, and with the market open the
// day's bars run to the minute of the clock: the forming minute's bar is there
// from the load on (flat, without volume) and a trade within that minute fills
// it, leaving the finished minutes their served volumes.
TEST_F(DataAgentTest, LiveTradesFillTheFormingMinutesBarAndTheNextMinuteOpensAnother)
{
    SetClock(kStocks, CTimeFields(2024, 3, 6, 9, 35, 20)); // minute 5 forming
    // Two bars of the day before stand at the front, so today's first bar has index 2 and that of
    // 09:35 index 6.
    WriteBars(kStocks, 1, "min1", ".m12",
              {Bar(MakeBarTime(2024, 3, 5, 14, 59), 990, 7), Bar(MakeBarTime(2024, 3, 5, 15, 0), 995, 8)});
    // The pre-opening point and the five finished minutes 09:30-09:35.
    WriteTrend(kStocks, 1,
               {Point(1000, 0, 1000), Point(1001, 10), Point(1002, 30), Point(1003, 60), Point(1004, 100),
                Point(1005, 340)});
    const STKPTR p(kStocks, 0, 1);
    const int one = Subscribe(p, AGENT_MINUTE_BARS, 1, window.hwnd);
    const auto loaded = Records<KLineBar>(one);
    // Two file bars and six of today: five finished minutes stamped 09:31 to 09:35, and the
    // forming one stamped 09:36.
    ASSERT_EQ(loaded.size(), 2u + 6u);
    EXPECT_EQ(+loaded[6].time, MakeBarTime(2024, 3, 6, 9, 35));
    // Bar volumes are differences of the trend's running totals: 340 - 100 = 240.
    EXPECT_DOUBLE_EQ(+loaded[6].volume, 240);
    EXPECT_EQ(+loaded[7].time, MakeBarTime(2024, 3, 6, 9, 36)) << "the forming minute";
    EXPECT_EQ(+loaded[7].close, 1005);
    EXPECT_DOUBLE_EQ(+loaded[7].volume, 0);

    RealQuoteRecord& s = Quote(kStocks, 1);
    // Sends a trade given by its new day total. The trade size is the rise over the old total, so
    // it must be worked out before the total is overwritten.
    auto trade = [&](int32_t last, double dayVolume) {
        s.last = last;
        s.lastVolume = static_cast<float>(dayVolume - s.volume);
        s.volume = dayVolume;
        s.turnover = dayVolume * 10;
        DispatchQuoteToAgents(p, s, CHG_TRADE);
    };
    // The quote starts at the total the trend file ended with. The first trade is then 371 - 340 =
    // 31 and not the whole day's volume.
    s.volume = 340;
    trade(1010, 371);
    trade(1012, 411);
    auto bars = Records<KLineBar>(one);
    ASSERT_EQ(bars.size(), loaded.size());
    EXPECT_DOUBLE_EQ(+bars[6].volume, 240) << "the finished minute keeps its served volume";
    EXPECT_EQ(+bars[7].time, MakeBarTime(2024, 3, 6, 9, 36));
    // The forming bar stood flat at 1005. Its first trade sets the open to 1010, so the price
    // carried over does not stay in the bar.
    EXPECT_EQ(+bars[7].open, 1010);
    EXPECT_EQ(+bars[7].high, 1012);
    EXPECT_EQ(+bars[7].close, 1012);
    // Both trades of the minute, 411 - 340 = 71.
    EXPECT_DOUBLE_EQ(+bars[7].volume, 71);

    // The clock, not the quote, decides the minute: at 09:36:05 the next trade belongs to the bar
    // stamped 09:37.
    SetClock(kStocks, CTimeFields(2024, 3, 6, 9, 36, 5));
    trade(1008, 420);
    bars = Records<KLineBar>(one);
    ASSERT_EQ(bars.size(), loaded.size() + 1);
    EXPECT_DOUBLE_EQ(+bars[7].volume, 71);
    EXPECT_EQ(+bars[8].time, MakeBarTime(2024, 3, 6, 9, 37));
    EXPECT_EQ(+bars[8].open, 1008);
    EXPECT_EQ(+bars[8].close, 1008);
    // Only what came after the total of 411: 420 - 411 = 9. The bar before keeps its 71.
    EXPECT_DOUBLE_EQ(+bars[8].volume, 9);
    EXPECT_DOUBLE_EQ(+bars[1].volume, 8) << "the file bars stay";
}

// A live quote makes again only the bars it changed and leaves the clean file
// bars alone: after every quote of a day the series hold what a reload builds
// whole from the file and the trend, also when the minute or the day changes,
// when quotes skip minutes and when a late quote comes for an earlier minute.
TEST_F(DataAgentTest, LiveMergesHoldWhatAWholeRebuildMakes)
{
    SetClock(kStocks, CTimeFields(2024, 3, 6, 9, 31, 10));
    // File bars to clean: a repeated time and an invalid price.
    std::vector<KLineBar> minutes = {Bar(MakeBarTime(2024, 3, 5, 14, 57), 990, 7),
                                     Bar(MakeBarTime(2024, 3, 5, 14, 58), 991, 8),
                                     Bar(MakeBarTime(2024, 3, 5, 14, 58), 992, 9),
                                     Bar(MakeBarTime(2024, 3, 5, 14, 59), kInvalidPrice, 3),
                                     Bar(MakeBarTime(2024, 3, 5, 15, 0), 995, 8)};
    WriteBars(kStocks, 1, "min1", ".m12", minutes);
    WriteBars(kStocks, 1, "min5", ".m52", {Bar(MakeBarTime(2024, 3, 5, 15, 0), 995, 40)});
    WriteBars(kStocks, 1, "day", ".da2", {Bar(MakeBarTime(2024, 3, 4), 980, 11), Bar(MakeBarTime(2024, 3, 5), 990, 5)});
    WriteTrend(kStocks, 1, {Point(1000, 0, 1000), Point(1001, 10)});
    const STKPTR p(kStocks, 0, 1);
    struct Series {
        const char* what;
        int index;
    };
    // The four series cover different ways of building: straight from the one-minute and
    // five-minute files, two minutes joined from one-minute bars, and weeks joined from day bars.
    const Series series[] = {{"one minute", Subscribe(p, AGENT_MINUTE_BARS, 1, FakeWindow(1))},
                             {"five minutes", Subscribe(p, AGENT_MINUTE_BARS, 5, FakeWindow(2))},
                             {"two minutes", Subscribe(p, AGENT_MINUTE_BARS, 2, FakeWindow(3))},
                             {"week", Subscribe(p, AGENT_WEEK_BARS, 1, FakeWindow(4))}};
    // The series as a reload into fresh buffers builds it.
    auto whole = [](int index) {
        // The copy shares its buffers with the live series. Both pointers and both capacities are
        // cleared before the build, which then allocates new ones; otherwise it would write into
        // the series under test and FreeBuffers would free its memory.
        CDataAgent fresh = *GetDataAgent(index);
        fresh.records = nullptr;
        fresh.scratch = nullptr;
        fresh.capacity = fresh.scratchCapacity = 0;
        fresh.BuildKLines(true, false, false);
        const KLineBar* b = fresh.Bars();
        // Copied out before FreeBuffers, as the bars lie in the buffer it frees.
        std::vector<KLineBar> out(b, b + fresh.count);
        fresh.FreeBuffers();
        return out;
    };
    // Compares the bytes of the bars, so a difference in any field counts, not just in price or
    // volume. The sizes are compared first to keep memcmp inside both vectors.
    auto same = [](const std::vector<KLineBar>& a, const std::vector<KLineBar>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(KLineBar)) == 0;
    };

    struct Step {
        CTimeFields clock;
        int32_t last;
        double dayVolume;
    };
    std::vector<Step> steps;
    double volume = 10;
    // Three quotes a minute from 09:31 to 09:43 without 09:36 to 09:38, which makes 30 steps. The
    // first, at 09:31:05, has price 1000 + (217 + 5) % 23 = 1015 and volume 10 + 3 + 3 + 5 = 21.
    for (int minute = 31; minute < 44; ++minute)
        for (int second : {5, 30, 55}) {
            if (minute >= 36 && minute < 39)
                continue; // three minutes without a trade
            volume += 3 + minute % 4 + second % 7;
            steps.push_back({CTimeFields(2024, 3, 6, 9, minute, second), 1000 + (minute * 7 + second) % 23, volume});
        }
    // The clock itself goes back here, from 09:43:55 to 09:40:10, so a minute already finished is
    // changed again.
    steps.push_back({CTimeFields(2024, 3, 6, 9, 40, 10), 1031, volume += 5});       // late, for an earlier minute
    steps.push_back({CTimeFields(2024, 3, 6, 9, 44, 10), 1032, volume += 5});
    steps.push_back({CTimeFields(2024, 3, 6, 9, 44, 20), 1032, volume -= 2});       // a day volume that went back
    steps.push_back({CTimeFields(2024, 3, 7, 9, 44, 30), 1033, volume += 4});       // the next day's clock
    steps.push_back({CTimeFields(2024, 3, 7, 9, 46, 0), 1034, volume += 4});
    steps.push_back({CTimeFields(2024, 3, 7, 11, 29, 50), 1035, volume += 4});
    steps.push_back({CTimeFields(2024, 3, 7, 13, 1, 0), 1036, volume += 4});        // past the noon break
    RealQuoteRecord& s = Quote(kStocks, 1);
    // Matches the last running total of the trend file, so the first step's trade is 21 - 10 = 11.
    s.volume = 10;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        SetClock(kStocks, step.clock);
        s.last = step.last;
        // High and low follow the prices sent, as the day-based series take today's range from the
        // quote. A low of 0 means none yet and must not win against a real price.
        s.high = std::max(s.high, step.last);
        s.low = s.low ? std::min(s.low, step.last) : step.last;
        // The size must come from the old total, before the next line replaces it. It is held at 1
        // or more, so the step whose day volume falls still sends a trade.
        s.lastVolume = static_cast<float>(std::max(1.0, step.dayVolume - s.volume));
        s.volume = step.dayVolume;
        s.turnover = step.dayVolume * 1000;
        DispatchQuoteToAgents(p, s, CHG_TRADE);
        // Compared after each quote and not just at the end, since a later rebuild could cover up
        // a wrong merge.
        for (const Series& one : series) {
            const auto live = Records<KLineBar>(one.index);
            ASSERT_TRUE(same(live, whole(one.index))) << one.what << " after quote " << i << " at "
                                                      << step.clock.day << " " << step.clock.hour << ":"
                                                      << step.clock.minute << ":" << step.clock.second;
        }
    }
    // Makes sure the one-minute series really grew, so the comparisons above did not pass on bars
    // from the file alone.
    EXPECT_GT(Records<KLineBar>(series[0].index).size(), minutes.size() + 10);
}

// ---- K-lines ----

TEST_F(DataAgentTest, KLineSeriesReadTheirPeriodFromTheBaseFile)
{
    struct Case {
        uint32_t minutes;
        int period, n;
    };
    // Subscribing asks in the period of the series itself where there is one: 60, 5 and 240
    // minutes have their own with count 1. For 45 there is none, so the general minute period goes
    // out with 45 as its count.
    for (const Case& c : {Case{45, 3, 45}, Case{60, 7, 1}, Case{5, 4, 1}, Case{240, 14, 1}}) {
        g_klineRequests.clear();
        const int index = Subscribe(STKPTR(kStocks, 0, 1), AGENT_MINUTE_BARS, c.minutes, FakeWindow(1));
        // The subscription alone sends exactly one request; nothing else is called here.
        ASSERT_EQ(g_klineRequests.size(), 1u) << c.minutes;
        EXPECT_EQ(g_klineRequests[0].period, c.period) << c.minutes;
        EXPECT_EQ(g_klineRequests[0].n, c.n) << c.minutes;
        Release(index, FakeWindow(1));
    }
}

TEST_F(DataAgentTest, WeeklyBarsTakeTodayIntoTheWeekOrOpenANewOne)
{
    // 28 February and 1 March 2024 lie in one week and Monday 4 March in the next, so the file
    // alone makes two weekly bars.
    WriteBars(kStocks, 1, "day", ".da2",
              {Bar(MakeBarTime(2024, 2, 28), 900, 5), Bar(MakeBarTime(2024, 3, 1), 950, 7),
               Bar(MakeBarTime(2024, 3, 4), 980, 11)});
    RealQuoteRecord& s = Quote(kStocks, 1);
    s.last = 1010;
    s.high = 1020;
    s.volume = 100;
    s.turnover = 5000;

    struct Case {
        CTimeFields day;
        size_t bars;
        double lastVolume;
    };
    // Wednesday 6 March joins the week of the 4th, so two bars remain and the last has 11 + 100 =
    // 111. Monday 11 March opens a third with today's 100 alone.
    for (const Case& c : {Case{CTimeFields(2024, 3, 6, 10, 0, 0), 2, 111}, Case{CTimeFields(2024, 3, 11, 10, 0, 0), 3, 100}}) {
        SetClock(kStocks, c.day);
        WriteTrend(kStocks, 1, {Point(1000, 0, 1000), Point(1001, 10)});
        const int index = Subscribe(STKPTR(kStocks, 0, 1), AGENT_WEEK_BARS, 1, FakeWindow(1));
        const auto bars = Records<KLineBar>(index);
        ASSERT_EQ(bars.size(), c.bars);
        CTimeFields day = c.day;
        day.ClearTime();
        BarTime today;
        day.ToBarTime(today);
        // A bar of several days carries the date of its last day, so the open week moves on to
        // today.
        EXPECT_EQ(+bars.back().time, today);
        EXPECT_DOUBLE_EQ(+bars.back().volume, c.lastVolume);
        // Today's high comes from the quote; the trend points written above stay below 1020.
        EXPECT_EQ(+bars.back().high, 1020);
        EXPECT_EQ(+bars.back().close, 1010);
        Release(index, FakeWindow(1));
    }

    // Before the first trade a daily series has no bar of today.
    SetClock(kStocks, CTimeFields(2024, 3, 6, 9, 0, 0));
    // A last price of 0 means nothing has traded, so just the three bars of the file are there.
    s.last = 0;
    const int daily = Subscribe(STKPTR(kStocks, 0, 1), AGENT_DAY_BARS, 1, FakeWindow(1));
    EXPECT_EQ(GetDataAgent(daily)->count, 3);
}

TEST_F(DataAgentTest, DayBasedPeriodsMergeTodayIntoTheirOpenBar)
{
    WriteBars(kStocks, 1, "day", ".da2",
              {Bar(MakeBarTime(2024, 2, 28), 900, 5), Bar(MakeBarTime(2024, 3, 1), 950, 7),
               Bar(MakeBarTime(2024, 3, 4), 980, 11)});
    SetClock(kStocks, CTimeFields(2024, 3, 6, 10, 0, 0));
    WriteTrend(kStocks, 1, {Point(1000, 0, 1000), Point(1001, 10)});
    RealQuoteRecord& s = Quote(kStocks, 1);
    s.last = 1010;
    s.high = 1020;
    s.volume = 100;
    s.turnover = 5000;
    struct Case {
        const char* what;
        int kind;
        uint32_t multiplier;
        size_t bars;
        double lastVolume; // today's 100, plus the open file bar's when merged
    };
    // The file's days are 28 February, 1 March and 4 March. Groups of days are counted from the
    // first bar: in pairs the 4th is alone and takes today in, while in threes the group is full
    // and today opens a new one.
    const Case cases[] = {
        {"month: March is open", AGENT_MONTH_BARS, 1, 2, 100 + 7 + 11},
        {"quarter: the first quarter is open", AGENT_QUARTER_BARS, 1, 1, 100 + 5 + 7 + 11},
        {"two days: the last pair is incomplete", AGENT_DAY_BARS, 2, 2, 100 + 11},
        {"three days: the last group is complete", AGENT_DAY_BARS, 3, 2, 100},
        {"day: always a bar of its own", AGENT_DAY_BARS, 1, 4, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int index = Subscribe(STKPTR(kStocks, 0, 1), c.kind, c.multiplier, FakeWindow(1));
        const auto bars = Records<KLineBar>(index);
        ASSERT_EQ(bars.size(), c.bars);
        // Each period ends with today's date, whether today was merged or has a bar of its own.
        EXPECT_EQ(+bars.back().time, MakeBarTime(2024, 3, 6));
        EXPECT_DOUBLE_EQ(+bars.back().volume, c.lastVolume);
        EXPECT_EQ(+bars.back().close, 1010);
        Release(index, FakeWindow(1));
    }

    // A file that already holds a later day gets no bar of today.
    WriteBars(kStocks, 1, "day", ".da2", {Bar(MakeBarTime(2024, 3, 4), 980, 11), Bar(MakeBarTime(2024, 3, 7), 990, 3)});
    // Today is the 6th and the file ends on the 7th. A bar for today would break the date order,
    // so it is left out and the last bar stays as it was read.
    const int index = Subscribe(STKPTR(kStocks, 0, 1), AGENT_DAY_BARS, 1, FakeWindow(1));
    const auto bars = Records<KLineBar>(index);
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(+bars.back().time, MakeBarTime(2024, 3, 7));
    EXPECT_EQ(+bars.back().close, 990);
}

TEST_F(DataAgentTest, AVolumeUnitDividesVolumesAndTheInterestOfFuturesAndOptionMarkets)
{
    struct Case {
        const char* what;
        uint8_t market;
        int instrument;
        uint32_t fileInterest, todayInterest; // as shown
    };
    // With a unit of 100, file volume 1000 becomes 10 and today's 300 becomes 3 in both markets.
    // The open interest of 5000 and 700 is divided only for the financial futures, to 50 and 7.
    const Case cases[] = {
        {"stock market (type 0): open interest as it is", kStocks, 1, 5000, 700},
        {"financial futures (type 1): open interest divided", kFinancial, 0, 50, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        M(c.market).names[c.instrument].volumeUnit = 100;
        KLineBar file = Bar(MakeBarTime(2024, 3, 4), 980, 1000);
        file.openInterest = 5000;
        WriteBars(c.market, c.instrument, "day", ".da2", {file});
        SetClock(c.market, CTimeFields(2024, 3, 6, 10, 0, 0));
        WriteTrend(c.market, c.instrument, {Point(1000, 0, 1000), Point(1001, 10)});
        RealQuoteRecord& s = Quote(c.market, c.instrument);
        s.last = 1010;
        s.volume = 300;
        s.openInterest = 700;
        const int index = Subscribe(STKPTR(c.market, 0, uint16_t(c.instrument)), AGENT_DAY_BARS, 1, FakeWindow(1));
        const auto bars = Records<KLineBar>(index);
        ASSERT_EQ(bars.size(), 2u);
        EXPECT_DOUBLE_EQ(+bars[0].volume, 10);
        EXPECT_EQ(+bars[0].openInterest, c.fileInterest);
        // Bars from the file and the bar made from the quote go through the same division, so they
        // can be compared with each other.
        EXPECT_DOUBLE_EQ(+bars[1].volume, 3);
        EXPECT_EQ(+bars[1].openInterest, c.todayInterest);
        Release(index, FakeWindow(1));
        // The unit belongs to the shared name table. 0 puts it back to no division for whatever
        // uses the instrument next.
        M(c.market).names[c.instrument].volumeUnit = 0;
    }
}

TEST_F(DataAgentTest, FileBarsAreCleanedAndTheTestSwitchesApply)
{
    SetClock(kStocks, CTimeFields(2024, 3, 6, 10, 0, 0));
    std::vector<KLineBar> days;
    for (int i = 0; i < 301; ++i) {
        BarTime t = MakeBarTime(2023, 1, 1);
        // Steps day by day, because adding to a packed time would not carry over the end of a
        // month.
        for (int d = 0; d < i; ++d)
            MinuteTimeAddDay(t);
        days.push_back(Bar(t, 1000 + i));
    }
    days.insert(days.begin() + 10, Bar(days[9].time, 7)); // a repeat of the bar before
    // Set after the insertion, so this is the twentieth day and not the twenty-first. Once the
    // repeat is dropped it is found at index 19.
    days[20].close = kInvalidPrice;
    WriteBars(kStocks, 1, "day", ".da2", days);
    // Leaves out today's bar, so the counts below are those of the file.
    KLineTestTools.historyOnly = true;
    int index = Subscribe(STKPTR(kStocks, 0, 1), AGENT_DAY_BARS, 1, FakeWindow(1));
    auto bars = Records<KLineBar>(index);
    // 302 bars were written and the repeated one was dropped. The bar with the invalid price
    // stays, with its close set to 0.
    ASSERT_EQ(bars.size(), 301u);
    EXPECT_EQ(+bars[9].close, 1009) << "the first of two bars of one time stays";
    EXPECT_EQ(+bars[19].close, 0);
    KLineTestTools.halveCount = true;
    GetDataAgent(index)->Reload();
    // Half of 301, rounded down.
    EXPECT_EQ(GetDataAgent(index)->count, 150);
}

TEST_F(DataAgentTest, NightBarsMoveToTheirCalendarDay)
{
    SetClock(kFutures, CTimeFields(2024, 3, 6, 22, 0, 0));
    // The file stamps the night bar 25:30 of 4 March, counting the hours on past midnight.
    WriteBars(kFutures, 0, "min1", ".m12",
              {Bar(MakeBarTime(2024, 3, 4, 14, 59), 10), Bar(MakeBarTime(2024, 3, 4, 25, 30), 11)});
    KLineTestTools.historyOnly = true;
    const int index = Subscribe(STKPTR(kFutures, 0, 0), AGENT_MINUTE_BARS, 1, FakeWindow(1));
    const auto bars = Records<KLineBar>(index);
    ASSERT_EQ(bars.size(), 2u);
    // 25:30 becomes 01:30 of the next calendar day, 5 March, so it still sorts after the bar of
    // 14:59.
    EXPECT_EQ(+bars[1].time, MakeBarTime(2024, 3, 5, 1, 30));
}

TEST_F(DataAgentTest, TodayMinOnlyLeavesOnlyTodaysMinuteBars)
{
    dir.Write("cfg/defui.ini", "[UI]\r\nTodayMinOnly=1\r\n");
    // The settings are cached, so the file just written is read only after the cache is cleared.
    ConfigureMgr::Instance()->ClearCaches();
    SetClock(kStocks, CTimeFields(2024, 3, 6, 9, 45, 0));
    WriteTrend(kStocks, 1, {Point(1000, 0, 1000), Point(1001, 10), Point(1002, 20)});
    // Both file bars are of the day before and have to disappear. The loop below also needs the
    // bars built from the trend, or it would check nothing, hence the test for an empty series.
    WriteBars(kStocks, 1, "min5", ".mi2", {Bar(MakeBarTime(2024, 3, 5, 9, 35), 900), Bar(MakeBarTime(2024, 3, 5, 9, 40), 901)});
    const int index = Subscribe(STKPTR(kStocks, 0, 1), AGENT_MINUTE_BARS, 5, FakeWindow(1));
    const auto bars = Records<KLineBar>(index);
    ASSERT_FALSE(bars.empty());
    for (const KLineBar& b : bars)
        EXPECT_EQ(BarTimeDay(+b.time), 6);
}

TEST_F(DataAgentTest, TodayMinOnlyDropsTheFileBarsOnceTheMarketOpens)
{
    // Opened before the open, the series shows the file; the open's first
    // trend change leaves only today's bars, without a read of the file.
    dir.Write("cfg/defui.ini", "[UI]\r\nTodayMinOnly=1\r\n");
    ConfigureMgr::Instance()->ClearCaches();
    SetClock(kStocks, CTimeFields(2024, 3, 6, 9, 45, 0), MARKET_NOT_OPEN);
    WriteTrend(kStocks, 1, {Point(1000, 0, 1000), Point(1001, 10), Point(1002, 20)});
    WriteBars(kStocks, 1, "min5", ".mi2", {Bar(MakeBarTime(2024, 3, 5, 9, 35), 900), Bar(MakeBarTime(2024, 3, 5, 9, 40), 901)});
    const int index = Subscribe(STKPTR(kStocks, 0, 1), AGENT_MINUTE_BARS, 5, FakeWindow(1));
    // With the market not open the setting does not apply yet and today adds nothing, so just the
    // two bars of the file are there.
    ASSERT_EQ(Records<KLineBar>(index).size(), 2u);
    M(kStocks).state = MARKET_OPEN;
    // The parent is reloaded, not the bar series itself. The bars change only because the trend
    // passes its reload on to its dependents.
    GetDataAgent(GetDataAgent(index)->parent)->Reload();
    const auto bars = Records<KLineBar>(index);
    ASSERT_FALSE(bars.empty());
    for (const KLineBar& b : bars)
        EXPECT_EQ(BarTimeDay(+b.time), 6) << BarTimeHour(+b.time) << ":" << BarTimeMinute(+b.time);
    // The series also forgets how many of its bars came from the file, so a later merge does not
    // keep room for bars that are gone.
    EXPECT_EQ(GetDataAgent(index)->fileBars, 0);
}

TEST_F(DataAgentTest, BuffersFollowARaisedRecordLimit)
{
    SetClock(kStocks, CTimeFields(2024, 3, 6, 10, 0, 0));
    std::vector<KLineBar> days;
    BarTime t = MakeBarTime(2021, 1, 1);
    for (int i = 0; i < 900; ++i, MinuteTimeAddDay(t))
        days.push_back(Bar(t, 1000 + i));
    WriteBars(kStocks, 1, "day", ".da2", days);
    KLineTestTools.historyOnly = true;
    // The limit is in force while the series is first loaded, so its buffer is sized for 300
    // records and it holds fewer than that.
    MaxDataRecords = 300;
    const int index = Subscribe(STKPTR(kStocks, 0, 1), AGENT_DAY_BARS, 1, FakeWindow(1));
    const int first = GetDataAgent(index)->count;
    EXPECT_LT(first, 300);
    MaxDataRecords = 1200;
    // A raised limit does not touch a loaded series. The reload makes the buffer larger, then
    // reads all 900 bars, the last closing at 1000 + 899 = 1899.
    GetDataAgent(index)->Reload();
    EXPECT_EQ(GetDataAgent(index)->count, 900);
    EXPECT_GE(GetDataAgent(index)->capacity, 1200);
    EXPECT_EQ(+Records<KLineBar>(index).back().close, 1899);
}


TEST_F(DataAgentTest, AWindowThatSubscribesWhileNotifiedDoesNotCutTheNoticeShort)
{
    SetClock(kStocks, CTimeFields(2024, 3, 6, 9, 39, 0));
    WriteTrend(kStocks, 1, {Point(1000, 0, 1000), Point(1001, 10)});
    const STKPTR p(kStocks, 0, 1);
    TestWindow chart;
    chart.Create();
    // The trend's window opens many more series from its handler: the table grows and moves.
    std::vector<int> opened;
    // Runs inside the notice, while the push is still working through the table. A pointer to a
    // series held across it would be left dangling once the table moves. The check on opened keeps
    // it from subscribing again at a later notice.
    window.handler = [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT*) {
        if (msg == WM_USER_DATA_AGENT && opened.empty())
            for (int i = 0; i < 200; ++i)
                opened.push_back(Subscribe(STKPTR(kStocks, 0, 2), AGENT_NONE, uint32_t(i), FakeWindow(i)));
        return false;
    };
    const int trend = Subscribe(p, AGENT_TREND, 0, window.hwnd);
    // Depends on the trend series above, so its notice comes from the same push, after the trend's
    // window has made the table grow.
    const int bars = Subscribe(p, AGENT_MINUTE_BARS, 1, chart.hwnd);
    RealQuoteRecord& s = Quote(kStocks, 1);
    s.last = 1005;
    s.volume = 30;
    s.lastVolume = 20;
    DispatchQuoteToAgents(p, s, CHG_TRADE);
    // Shows that the table really grew during the push; without that the checks below would prove
    // little.
    EXPECT_GT(DataAgents().GetSize(), 64);
    EXPECT_EQ(Notices(window, trend), std::vector<WPARAM>{0});
    // Both windows are told exactly once: the notice is neither cut short nor sent twice.
    EXPECT_EQ(Notices(chart, bars), std::vector<WPARAM>{0});
    // The series is looked up by index again after the push, and its last bar has the price of the
    // trade, so the rebuild reached it in its new place.
    EXPECT_EQ(+GetDataAgent(bars)->Bars()[GetDataAgent(bars)->count - 1].close, 1005);
}

} // namespace
