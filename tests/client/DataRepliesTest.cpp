// Data requests after login: through the request ring to quote-sim and back
// through the answer dispatch into the cache files, with the notices the
// main frame and the requesting windows receive.
#include "client/Downloads.h"
#include "client/NormalClnt.h"
#include "client/RequestRing.h"
#include "client/ResponseDispatch.h"
#include "client/WireServices.h"
#include "foundation/UserFolder.h"
#include "foundation/EMem.h"
#include "marketdata/CacheFiles.h"
#include "marketdata/DataAccess.h"
#include "marketdata/DataIO.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "platform/App.h"
#include "platform/File.h"
#include "platform/Ini.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "platform/Win.h"
#include "quote-sim/QuoteSim.h"
#include "support/GuiTest.h"
#include "quote-sim/SimServices.h"
#include "support/MessageRecorder.h"
#include "support/SimServerTest.h"
#include "support/SimLogin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

namespace {

struct Message {
    HWND window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};
std::vector<Message> g_messages; // GUI thread only
HWND g_mainFrame, g_view;
uint8_t g_sentRecord[8]; // the record a sent history-trend notice points to

bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    return GuiTest::PumpUntil(done, timeoutMs);
}

const Message* Find(uint32_t message, uint32_t wParam)
{
    for (const Message& m : g_messages)
        if (m.message == message && m.wParam == wParam)
            return &m;
    return nullptr;
}

class DataRepliesTest : public SimServerTest {
protected:
    void SetUp() override
    {
        SimServerTest::SetUp();
        g_messages.clear();
        g_mainFrame = windows.NewWindow();
        g_view = windows.NewWindow();
        windows.onMessage = [](const ReceivedMessage& m) {
            g_messages.push_back({m.window, m.message, m.wParam, m.lParam});
            // The history-trend notice is sent with a record that lives only during the call.
            if (m.message == WM_USER_ANSWER_NOTICE && m.wParam >> 16 == CMD_HISTORY_TREND)
                std::memcpy(g_sentRecord, reinterpret_cast<const void*>(m.lParam), sizeof g_sentRecord);
        };
        LinkServices links{};
        links.mainFrame = []() -> void* { return g_mainFrame; };
        SetLinkServices(links);
        RequestRingClock = GetTickCount;
        market.Step(90);
        ASSERT_NO_FATAL_FAILURE(StartServer());
        // The machine's clock at start (UTC): the Tuesday after the market's Friday.
        CurrentBarTime = kMachineTime;

        ASSERT_NO_FATAL_FAILURE(LogInWithDownloads(link));
        ASSERT_NO_FATAL_FAILURE(LoadMarketsAndGoAsync(link));
        ASSERT_EQ(CurrentRequestLink, &link);
        g_messages.clear();
    }

    void TearDown() override
    {
        CurrentRequestLink = nullptr;
        link.OnClose(0);
        DeleteAllMarkets();
        SetLinkServices(LinkServices{});
        EnableSocketLock();
        EXPECT_TRUE(windows.AllOnGuiThread());
        SimServerTest::TearDown();
    }

    static constexpr BarTime kMachineTime = MakeBarTime(2026, 12, 15, 2, 0);
    MessageRecorder windows;
    TNormalClnt link;
};

// A quote's update time with its time of day set to a minute of the day.
TickTime WithTickTimeMinute(TickTime t, int minute)
{
    return (t & ~0x3FFFFu) | static_cast<uint32_t>(minute % 60) << 6 | static_cast<uint32_t>(minute / 60) << 12;
}

constexpr uint32_t Notice(uint8_t command, uint32_t low) { return static_cast<uint32_t>(command) << 16 | low; }

TEST_F(DataRepliesTest, TrendTicksAndKLinesLandInTheCache)
{
    const int cmx = market.FindMarket(2100), sh = market.FindMarket(1000), cfx = market.FindMarket(2300);
    link.RequestTrend(cmx, 0, g_view);
    link.RequestTicks(sh, 2, g_view);
    link.RequestKLines(cfx, 0, false, 8, 0, false, g_view);
    link.RequestSecondTicks(cmx, 2, 50, g_view);
    ASSERT_TRUE(PumpUntil([] {
        return Find(WM_USER_ANSWER_NOTICE, Notice(CMD_TREND, 100)) && Find(WM_USER_ANSWER_NOTICE, Notice(CMD_TICKS, 100)) &&
               Find(WM_USER_ANSWER_NOTICE, Notice(CMD_KLINES, 100 * 256 + 8)) &&
               Find(WM_USER_ANSWER_NOTICE, Notice(CMD_SECOND_TICKS, 100));
    }));
    EXPECT_EQ(dir.Read("user/data/cmx/tick/m2605.nt2").size(), sizeof(TickFileHeader) + 50 * sizeof(TickRecord));
    EXPECT_EQ(Find(WM_USER_ANSWER_NOTICE, Notice(CMD_TREND, 100))->lParam, STKPTR(cmx, 0, 0).ToInt());
    EXPECT_EQ(Find(WM_USER_ANSWER_NOTICE, Notice(CMD_TREND, 100))->window, g_mainFrame);

    // Trend: the pre-opening point and one point a minute, to the one in progress.
    const std::string trend = dir.Read("user/data/cmx/trend/cu2602.tr4");
    const auto minutes = market.Today(cmx, 0).minutes;
    ASSERT_EQ(trend.size(), sizeof(TrendFileHeader) + (minutes.size() + 1) * sizeof(TrendPoint));
    TrendPoint last{};
    std::memcpy(&last, trend.data() + trend.size() - sizeof last, sizeof last);
    EXPECT_EQ(+last.price, minutes.back().close);
    double volume = 0;
    for (const auto& b : minutes)
        volume += b.volume;
    EXPECT_DOUBLE_EQ(+last.volume, volume);

    // Ticks: all of the day, and the quote follows the last one.
    const std::string ticks = dir.Read("user/data/sh/tick/600000.tk1");
    const auto simTicks = market.Ticks(sh, 2);
    ASSERT_EQ(ticks.size(), sizeof(TickFileHeader) + simTicks.size() * sizeof(TickRecord));
    EXPECT_EQ(+Markets[sh]->quotes[2].last, simTicks.back().price);

    // Day bars: the 200 newest finished days, oldest first (today's bar is
    // built from the quote).
    const std::string bars = dir.Read("user/data/cfx/day/IF2612.da2");
    auto simBars = market.Bars(cfx, 0, 0, 201);
    simBars.pop_back();
    ASSERT_EQ(bars.size(), 200 * sizeof(KLineBar));
    KLineBar newest{};
    std::memcpy(&newest, bars.data() + bars.size() - sizeof newest, sizeof newest);
    EXPECT_EQ(+newest.close, simBars.back().close);
    EXPECT_EQ(RequestRing.count, 0) << "every answer completed its request";
}

std::vector<uint32_t> LowWords(uint8_t command)
{
    std::vector<uint32_t> lows;
    for (const Message& m : g_messages)
        if (m.message == WM_USER_ANSWER_NOTICE && m.wParam >> 16 == command)
            lows.push_back(static_cast<uint32_t>(m.wParam & 0xFFFF));
    return lows;
}

TEST_F(DataRepliesTest, LongAnswersReportProgressAndShortTickAnswersAskForTheRest)
{
    services->Step(1000); // the whole day: trend answers of three parts
    const int cmx = market.FindMarket(2100), sh = market.FindMarket(1000);
    link.RequestTrend(cmx, 0, g_view);
    ASSERT_TRUE(PumpUntil([] { return Find(WM_USER_ANSWER_NOTICE, Notice(CMD_TREND, 100)) != nullptr; }));
    EXPECT_EQ(LowWords(CMD_TREND), (std::vector<uint32_t>{33, 66, 100}));
    EXPECT_EQ(dir.Read("user/data/cmx/trend/cu2602.tr4").size(),
              sizeof(TrendFileHeader) + (market.Today(cmx, 0).minutes.size() + 1) * sizeof(TrendPoint));

    // 1,920 ticks in answers of 200: the dispatch asks for the rest by itself.
    services->Options().tickBatch = 200;
    link.RequestTicks(sh, 3, g_view);
    ASSERT_TRUE(PumpUntil([] { return Find(WM_USER_ANSWER_NOTICE, Notice(CMD_TICKS, 100)) != nullptr; }));
    const size_t ticks = market.Ticks(sh, 3).size();
    ASSERT_EQ(ticks, 1920u);
    EXPECT_EQ(LowWords(CMD_TICKS), (std::vector<uint32_t>{10, 20, 31, 41, 52, 62, 72, 83, 93, 100}));
    EXPECT_EQ(dir.Read("user/data/sh/tick/600519.tk1").size(), sizeof(TickFileHeader) + ticks * sizeof(TickRecord));
    GuiTest::PumpPosted();
    EXPECT_EQ(RequestRing.count, 0) << "nothing more was asked once the file held the total";
}

// A forced request asks for 500 bars from the file's end; an answer that
// brought bars says more may come, one that brought none ends the asking.
TEST_F(DataRepliesTest, ForcedKLineRequestAsksFor500AndSaysMoreMayComeOnlyWhileBarsCome)
{
    const int cfx = market.FindMarket(2300);
    const char* file = "user/data/cfx/min5/IH2612.mi2";
    link.RequestKLines(cfx, 1, false, 4, 0, false, g_view); // five-minute bars
    ASSERT_TRUE(PumpUntil([] { return Find(WM_USER_ANSWER_NOTICE, Notice(CMD_KLINES, 100 * 256 + 4)) != nullptr; }));
    const std::string whole = dir.Read(file);
    ASSERT_EQ(whole.size(), 200 * sizeof(KLineBar));
    PumpUntil([] { return RequestRing.count == 0; });

    // The file short of its last ten bars: the forced answer brings them.
    dir.Write(file, whole.substr(0, 190 * sizeof(KLineBar)));
    g_messages.clear();
    link.RequestKLines(cfx, 1, true, 4, 0, false, g_view);
    ASSERT_EQ(RequestRing.count, 1);
    ASSERT_TRUE(PumpUntil([] { return Find(WM_USER_ANSWER_NOTICE, Notice(CMD_KLINES, 0xFF * 256 + 4)) != nullptr; }));
    EXPECT_EQ(LowWords(CMD_KLINES), (std::vector<uint32_t>{100 * 256 + 4, 0xFF * 256 + 4}));
    EXPECT_EQ(dir.Read(file), whole);
    PumpUntil([] { return RequestRing.count == 0; });

    // The file whole: the forced answer is empty and says no more.
    g_messages.clear();
    link.RequestKLines(cfx, 1, true, 4, 0, false, g_view);
    ASSERT_EQ(RequestRing.count, 1);
    ASSERT_TRUE(PumpUntil([] { return Find(WM_USER_ANSWER_NOTICE, Notice(CMD_KLINES, 100 * 256 + 4)) != nullptr; }));
    ProcessMessages(); // a notice of more would have been posted with it
    EXPECT_EQ(LowWords(CMD_KLINES), (std::vector<uint32_t>{100 * 256 + 4}));
}

// A new trading day forces the request of a file while an older one is on
// its way, which may come back without the day just ended: the forced one
// goes out once that is answered, not never.
TEST_F(DataRepliesTest, AForcedKLineRequestBehindOneOnItsWayGoesOutOnceThatIsAnswered)
{
    const int cfx = market.FindMarket(2300);
    link.RequestKLines(cfx, 1, false, 4, 0, false, g_view);
    link.RequestKLines(cfx, 1, true, 4, 0, false, g_view);
    EXPECT_EQ(RequestRing.count, 1) << "one request of a file at a time";
    auto answers = [] {
        const std::vector<uint32_t> notices = LowWords(CMD_KLINES);
        return std::count(notices.begin(), notices.end(), 100 * 256 + 4);
    };
    ASSERT_TRUE(PumpUntil([&] { return answers() == 2; })) << "both answers whole";
    PumpUntil([] { return RequestRing.count == 0; });
    g_messages.clear();
    // Answered once: a later answer of the file asks nothing more.
    link.RequestKLines(cfx, 1, false, 4, 0, false, g_view);
    PumpUntil([] { return RequestRing.count == 0; });
    EXPECT_EQ(Find(WM_USER_ANSWER_NOTICE, Notice(CMD_KLINES, 0xFF * 256 + 4)), nullptr);
}

TEST_F(DataRepliesTest, KLineFilesWrittenOnAnEarlierDayLoseTheirLastDayAndAskFromThere)
{
    struct Case {
        const char* file;
        int period;
        int bars;         // per stored day, two days stored
        size_t keptBars;
        BarTime from;     // of the request
    };
    const Case cases[] = {
        {"user/data/cfx/min1/IF2612.m12", 1, 5, 5, MakeBarTime(2026, 12, 9, 9, 35)}, // one minute after the kept day
        {"user/data/cfx/day/IF2612.da2", 8, 4, 3, MakeBarTime(2026, 12, 4)}, // five of eight bars dropped
    };
    const int cfx = market.FindMarket(2300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ResetRequestQueue();
        std::string bytes;
        for (int day = 9; day <= 10; ++day)
            for (int i = 0; i < c.bars; ++i) {
                KLineBar bar{};
                bar.time = c.period == 8 ? MakeBarTime(2026, 12, 1 + i + (day - 9) * c.bars)
                                         : MakeBarTime(2026, 12, day, 9, 30 + i);
                bar.close = 100 + i;
                bytes.append(reinterpret_cast<const char*>(&bar), sizeof bar);
            }
        dir.Write(c.file, bytes);
        SYSTEMTIME written{2026, 12, 0, 10, 7, 0, 0, 0}; // the day before the market's date, in UTC
        int64_t micros = 0;
        ASSERT_TRUE(SystemTimeToFileTime(written, &micros));
        ASSERT_TRUE(SetFileWriteTime(dir.Path(c.file), micros));

        link.RequestKLines(cfx, 0, false, c.period, 0, false, g_view);
        EXPECT_EQ(dir.Read(c.file).size(), c.keptBars * sizeof(KLineBar));
        ASSERT_EQ(RequestRing.count, 1);
        const ServerRequest& r = RequestRing.slots[RequestRing.firstOutstanding];
        EXPECT_EQ(+r.kind, REQ_KLINES);
        EXPECT_EQ(r.from, c.from);
        PumpUntil([] { return RequestRing.count == 0; });
    }
}

TEST_F(DataRepliesTest, TickRequestsStartFromWhatTheFileHolds)
{
    struct Case {
        const char* name;
        int dayShift;  // of the file's header against the market clock
        uint8_t state;
        int32_t total; // in the header
        bool asks;
        uint32_t from;
        bool deleted;
        int32_t hour = 10, minute = 0;
        bool afterClock = false; // begun an hour after the market clock
        int32_t second = 0;
    };
    const Case cases[] = {
        {"begun on another day", -1, MARKET_OPEN, 10, true, 0, true},
        {"begun later in the day by another run", 0, MARKET_OPEN, 10, true, 0, true, 10, 0, true},
        {"open market: the rest", 0, MARKET_OPEN, 10, true, 4, false},
        {"not yet open, file short of its total", 0, MARKET_NOT_OPEN, 10, true, 4, false},
        {"not yet open, file complete", 0, MARKET_NOT_OPEN, 4, false, 0, false},
        // Damaged headers ask for the whole day again, whatever their product would wrap to.
        {"hour beyond the night", 0, MARKET_OPEN, 10, true, 0, true, 35791394, 0},
        {"minute 60", 0, MARKET_OPEN, 10, true, 0, true, 10, 60},
        {"second 60", 0, MARKET_OPEN, 10, true, 0, true, 10, 0, false, 60},
        {"negative hour, market not open", 0, MARKET_NOT_OPEN, 4, true, 0, true, -1, 0},
    };
    const int sh = market.FindMarket(1000);
    const char* file = "user/data/sh/tick/600519.tk1";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetRequestQueue();
        TickFileHeader head{};
        head.begun = Markets[sh]->clock;
        head.begun.hour = c.afterClock ? head.begun.hour + 1 : c.hour;
        head.begun.minute = c.afterClock ? head.begun.minute : c.minute;
        head.begun.second = c.afterClock ? head.begun.second : c.second;
        if (c.dayShift)
            head.begun.PrevDay();
        head.total = c.total;
        std::string bytes(reinterpret_cast<const char*>(&head), sizeof head);
        bytes.append(4 * sizeof(TickRecord), '\1');
        dir.Write(file, bytes);
        Markets[sh]->state = c.state;

        link.RequestTicks(sh, 3, g_view);
        ASSERT_EQ(RequestRing.count, c.asks ? 1 : 0);
        if (c.asks) {
            EXPECT_EQ(RequestRing.slots[RequestRing.firstOutstanding].from, c.from);
        }
        EXPECT_EQ(!dir.Exists(file), c.deleted);
        PumpUntil([] { return RequestRing.count == 0; });
    }
}

TEST_F(DataRepliesTest, ATrendFileWithADamagedHeaderIsAskedForAgainWhole)
{
    struct Case {
        int32_t hour, minute, second;
        bool kept;
    };
    const int sh = market.FindMarket(1000);
    const char* file = "user/data/sh/trend/600519.tr4";
    // A damaged second once went into the kept point's guard, where 2147483647 overflowed.
    for (const Case c : {Case{10, 0, 59, true}, Case{35791394, 0, 0, false}, Case{10, 60, 0, false},
                         Case{-3, 0, 0, false}, Case{10, 0, 2147483647, false}, Case{10, 0, 60, false},
                         Case{10, 0, -1, false}}) {
        SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute) + ":" + std::to_string(c.second));
        ResetRequestQueue();
        TrendFileHeader head{};
        head.time = Markets[sh]->clock;
        head.time.hour = c.hour;
        head.time.minute = c.minute;
        head.time.second = c.second;
        TrendPoint point{};
        point.price = 1234;
        point.volume = 1e12; // more than the quote holds: a kept file would give it its point
        std::string bytes(reinterpret_cast<const char*>(&head), sizeof head);
        for (int k = 0; k < 4; ++k)
            bytes.append(reinterpret_cast<const char*>(&point), sizeof point);
        dir.Write(file, bytes);
        Markets[sh]->state = MARKET_OPEN;
        RealQuoteRecord& q = Markets[sh]->quotes[3];
        const RealQuoteRecord before = q;

        link.RequestTrend(sh, 3, g_view);
        if (!c.kept)
            EXPECT_EQ(+q.volume, +before.volume);
        q = before;
        ASSERT_EQ(RequestRing.count, 1);
        EXPECT_EQ(RequestRing.slots[RequestRing.firstOutstanding].table[1], c.kept ? 3 : 0);
        EXPECT_EQ(dir.Exists(file), c.kept);
        PumpUntil([] { return RequestRing.count == 0; });
    }
}

// Bytes left over by a cut-short write do not shift the points that follow:
// the answer replaces the last whole point.
TEST_F(DataRepliesTest, ATrendAnswerReplacesTheLastWholePoint)
{
    const int sh = market.FindMarket(1000);
    const char* file = "user/data/sh/trend/600519.tr4";
    TrendFileHeader head{};
    head.time = Markets[sh]->clock;
    head.time.hour = 10;
    head.time.minute = 0;
    std::string bytes(reinterpret_cast<const char*>(&head), sizeof head);
    bytes.append(2 * sizeof(TrendPoint) + 10, '\x7f');
    dir.Write(file, bytes);
    Markets[sh]->state = MARKET_OPEN;

    link.RequestTrend(sh, 3, g_view);
    ASSERT_TRUE(PumpUntil([] { return RequestRing.count == 0; }));
    const std::string trend = dir.Read(file);
    const auto minutes = market.Today(sh, 3).minutes;
    ASSERT_EQ(trend.size(), sizeof(TrendFileHeader) + (minutes.size() + 1) * sizeof(TrendPoint));
    TrendPoint last{};
    std::memcpy(&last, trend.data() + trend.size() - sizeof last, sizeof last);
    EXPECT_EQ(+last.price, minutes.back().close);
}

// A kept trend's last point stands in for the quote only when it is of this
// session and ahead of what the quote holds: a file of another day, or one a
// run further into the day wrote, must not put its price into the quote.
TEST_F(DataRepliesTest, AKeptTrendGivesTheQuoteOnlyWhatThisSessionTraded)
{
    const int cmx = market.FindMarket(2100);
    const int i = market.FindInstrument(cmx, "cu2602");
    const char* file = "user/data/cmx/trend/cu2602.tr4";
    const sim::SimQuote now = market.Quote(cmx, i);
    const int32_t tick = market.Markets()[cmx].instruments[i].tick;
    const int clockMinute = Markets[cmx]->clock.hour * 60 + Markets[cmx]->clock.minute;
    struct Case {
        const char* name;
        int dayShift;     // of the file's header against the market clock
        int minuteShift;  // the same, within the day
        bool emptyRecord; // the quote holds nothing of the day yet
        int recordMinuteShift;
        bool taken;
    };
    const Case cases[] = {
        {"another day", -1, -10, false, 0, false},
        {"another day, the quote empty", -1, -10, true, 0, false},
        {"a run that went further into the day", 0, 60, false, 0, false},
        {"a run that went further into the day, the quote empty", 0, 60, true, 0, false},
        {"this session, the quote traded since", 0, -30, false, -5, false},
        {"this session, the quote empty", 0, -10, true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetRequestQueue();
        Markets[cmx]->state = MARKET_OPEN;
        RealQuoteRecord& q = Markets[cmx]->quotes[i];
        q.last = now.last;
        q.high = now.high;
        q.low = now.low;
        q.volume = now.volume;
        q.time = WithTickTimeMinute(q.time, clockMinute + c.recordMinuteShift);
        if (c.emptyRecord) {
            q.last = q.high = q.low = 0;
            q.volume = 0;
            q.time = 0;
        }
        const RealQuoteRecord before = q;

        TrendFileHeader head{};
        head.time = Markets[cmx]->clock;
        head.time.hour = (clockMinute + c.minuteShift) / 60;
        head.time.minute = (clockMinute + c.minuteShift) % 60;
        if (c.dayShift)
            head.time.PrevDay();
        TrendPoint p{};
        p.price = now.high + 40 * tick; // above anything this session traded
        p.volume = now.volume + 5000;
        std::string bytes(reinterpret_cast<const char*>(&head), sizeof head);
        for (int k = 0; k < 3; ++k)
            bytes.append(reinterpret_cast<const char*>(&p), sizeof p);
        dir.Write(file, bytes);

        link.RequestTrend(cmx, i, g_view);
        // Packed records: their fields are compared as values.
        EXPECT_EQ(+q.last, c.taken ? +p.price : +before.last);
        EXPECT_EQ(+q.volume, c.taken ? +p.volume : +before.volume);
        EXPECT_EQ(+q.high, +before.high);
        EXPECT_EQ(+q.low, +before.low);
        ASSERT_EQ(RequestRing.count, 1);
        // A file of this session is continued from its last minute; any other is asked for whole.
        const bool kept = c.dayShift == 0 && c.minuteShift <= 0;
        EXPECT_EQ(RequestRing.slots[RequestRing.firstOutstanding].table[1], kept ? 2 : 0);
        EXPECT_EQ(dir.Exists(file), kept);
        PumpUntil([] { return RequestRing.count == 0; });
    }
}

TEST_F(DataRepliesTest, WeightsAndHistoryTrendDays)
{
    const int sh = market.FindMarket(1000);
    link.RequestWeights(sh, 2, g_view);
    link.RequestHistoryTrend(sh, 2, MakeBarTime(2026, 12, 10, 9, 30), g_view);
    ASSERT_TRUE(PumpUntil([] {
        return Find(WM_USER_ANSWER_NOTICE, Notice(CMD_WEIGHTS, 0)) && Find(WM_USER_ANSWER_NOTICE, Notice(CMD_HISTORY_TREND, 0));
    }));
    EXPECT_EQ(dir.Read("user/data/sh/weight/600000.wgt").size(), 3u * 36);
    EXPECT_TRUE(dir.Exists("user/data/sh/htrend/600000.ot4")) << "the day joined the history store";
    EXPECT_FALSE(dir.Exists("user/data/sh/htrend/600000" + std::to_string(MakeBarTime(2026, 12, 10)) + ".ot4"));
    // A second weight request the same day is not sent: the file is current.
    link.RequestWeights(sh, 2, g_view);
    EXPECT_EQ(RequestRing.count, 0);
}

// The day joins the store when the answer ends, also when its last part
// carries no points.
TEST_F(DataRepliesTest, AHistoryDayIsMergedWhenItsLastPartIsEmpty)
{
    const int sh = market.FindMarket(1000);
    const char* code = Markets[sh]->names[2].code;
    const uint32_t date = MakeBarTime(2026, 12, 9);
    std::vector<uint8_t> first(48 + 3 * 36, 0), last(28, 0);
    for (std::vector<uint8_t>* part : {&first, &last}) {
        const uint16_t id = 1000;
        std::memcpy(part->data(), &id, 2);
        std::memcpy(part->data() + 2, code, std::strlen(code));
        std::memcpy(part->data() + 23, &date, 4);
    }
    for (int i = 0; i < 3; ++i) {
        const int32_t price = 1000 + i;
        const double volume = 10.0 * (i + 1);
        std::memcpy(first.data() + 48 + i * 36, &price, 4);
        std::memcpy(first.data() + 48 + i * 36 + 12, &volume, 8);
    }
    FrameHeader h{};
    h.command = CMD_HISTORY_TREND;
    h.partCount = 2;
    DispatchResponse(&link, h, first.data(), static_cast<int>(first.size()));
    h.partIndex = 1;
    DispatchResponse(&link, h, last.data(), static_cast<int>(last.size()));

    const std::string folder = std::string("user/data/sh/htrend/") + code;
    EXPECT_FALSE(dir.Exists(folder + std::to_string(date) + ".ot4"));
    const std::string store = dir.Read(folder + ".ot4");
    ASSERT_GE(store.size(), 4 + sizeof(TrendFileHeader) + 3 * sizeof(HistTrendPoint));
    HistTrendPoint third{};
    std::memcpy(&third, store.data() + 4 + sizeof(TrendFileHeader) + 2 * sizeof third, sizeof third);
    EXPECT_EQ(+third.price, 1002);
    EXPECT_EQ(+third.volume, 30.0);
}

// The market list gives every market's clock: the program's own time is the
// newest of them in UTC, whatever the machine's calendar says, so that what it
// stamps (a weights file) belongs to the market's trading day.
TEST_F(DataRepliesTest, TheProgramsTimeIsTheServersNotTheMachines)
{
    using namespace std::chrono;
    sys_seconds newest{};
    for (size_t m = 0; m < market.Markets().size(); ++m) {
        const uint32_t date = market.ClockDate(int(m)), time = market.ClockTime(int(m));
        // Night hours count on from 24 on the evening's date; the zone is the market's.
        const sys_days day{year_month_day{year(int(date / 10000)), month(date / 100 % 100), std::chrono::day(date % 100)}};
        const sys_seconds utc = day + hours(time / 10000) + minutes(time / 100 % 100) -
                                hours(market.Markets()[m].timeZone);
        newest = std::max(newest, utc);
    }
    const year_month_day d{floor<days>(newest)};
    const hh_mm_ss<seconds> t{newest - floor<days>(newest)};
    EXPECT_NE(CurrentBarTime, kMachineTime);
    EXPECT_EQ(CurrentBarTime, MakeBarTime(int(d.year()), int(unsigned(d.month())), int(unsigned(d.day())),
                                          int(t.hours().count()), int(t.minutes().count())));

    const int sh = market.FindMarket(1000);
    link.RequestWeights(sh, 2, g_view);
    ASSERT_TRUE(PumpUntil([] { return Find(WM_USER_ANSWER_NOTICE, Notice(CMD_WEIGHTS, 0)) != nullptr; }));
    const std::string file = "user/data/sh/weight/600000.wgt";
    ASSERT_TRUE(dir.Exists(file));
    int64_t micros = 0;
    SYSTEMTIME st{};
    ASSERT_TRUE(GetFileWriteTime(dir.Path(file), micros) && FileTimeToSystemTime(micros, &st));
    EXPECT_EQ(st.wYear * 10000 + st.wMonth * 100 + st.wDay, int(unsigned(d.day())) + int(unsigned(d.month())) * 100 +
                                                                 int(d.year()) * 10000);
    // Kept for the day: the next request finds it current.
    PumpUntil([] { return RequestRing.count == 0; });
    link.RequestWeights(sh, 2, g_view);
    EXPECT_EQ(RequestRing.count, 0);
    EXPECT_TRUE(dir.Exists(file));
}

TEST_F(DataRepliesTest, AWeightFileBelongsToTheTradingDayItWasFetchedOn)
{
    const int sh = market.FindMarket(1000);
    TMarketData* m = GetMarket(static_cast<uint8_t>(sh));
    ASSERT_NE(m, nullptr);
    m->openingDate = CTimeFields(2026, 12, 11); // a Friday
    const std::string file = "user/data/sh/weight/600000.wgt";
    const struct {
        const char* when;
        SYSTEMTIME utc;
        bool current;
    } cases[] = {
        {"Friday afternoon", {2026, 12, 5, 11, 6, 30, 0, 0}, true},
        {"Saturday", {2026, 12, 6, 12, 2, 0, 0, 0}, true},
        {"Sunday after the day's start hour", {2026, 12, 0, 13, 5, 0, 0, 0}, true},
        {"Friday before the day's start", {2026, 12, 5, 11, 0, 30, 0, 0}, false},
        {"Thursday afternoon", {2026, 12, 4, 10, 6, 30, 0, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        dir.Write(file, std::string(3 * 36, '\0'));
        int64_t micros = 0;
        ASSERT_TRUE(SystemTimeToFileTime(c.utc, &micros));
        ASSERT_TRUE(SetFileWriteTime(dir.Path(file), micros));
        // A stale file is deleted, and so fetched again.
        link.RequestWeights(sh, 2, g_view);
        EXPECT_EQ(dir.Exists(file), c.current);
        PumpUntil([] { return RequestRing.count == 0; });
    }
}

TEST_F(DataRepliesTest, RefusedHistoryTrendTellsTheMainFrameAndShowsTheText)
{
    services->AddFault({CMD_HISTORY_TREND, sim::FaultKind::Refuse, 0});
    const int sh = market.FindMarket(1000);
    const BarTime day = MakeBarTime(2026, 12, 9);
    link.RequestHistoryTrend(sh, 3, day, g_view);
    ASSERT_TRUE(PumpUntil([] { return Find(WM_USER_ANSWER_NOTICE, Notice(CMD_HISTORY_TREND, 0)) != nullptr; }));
    int32_t stock = 0;
    uint32_t date = 0;
    std::memcpy(&stock, g_sentRecord, 4);
    std::memcpy(&date, g_sentRecord + 4, 4);
    EXPECT_EQ(stock, STKPTR(sh, 1, 3).ToInt());
    EXPECT_EQ(date, day);
    EXPECT_NE(Find(WM_USER_SHOW_LINK_ERROR, 0), nullptr);
    EXPECT_EQ(std::string(link.ErrorText()), u8"服务暂不可用。"_gbk);
    EXPECT_EQ(RequestRing.count, 0);
}

TEST_F(DataRepliesTest, DataAccessAsksThroughTheLinkWithItsTag)
{
    InstallDataRequestHooks(&link);
    const int opt = market.FindMarket(2400);
    TrendPoint* buffer = nullptr;
    int count = 0;
    ReadTrend(buffer, STKPTR(opt, 0, 1), count, nullptr, 7);
    EXPECT_EQ(count, 0) << "nothing cached yet";
    ASSERT_EQ(RequestRing.count, 1);
    EXPECT_EQ(RequestRing.slots[RequestRing.firstOutstanding].window, reinterpret_cast<void*>(7));
    ASSERT_TRUE(PumpUntil([] { return Find(WM_USER_ANSWER_NOTICE, Notice(CMD_TREND, 100)) != nullptr; }));
    ReadTrend(buffer, STKPTR(opt, 0, 1), count, nullptr, 0);
    EXPECT_EQ(count, static_cast<int>(market.Today(opt, 1).minutes.size()) + 1);
    EMemFree(buffer);
    InstallDataRequestHooks(nullptr);
}

TEST_F(DataRepliesTest, SortedListReplyFileGoesToTheWindowThatAsked)
{
    auto* list = new STKPTR[2]{STKPTR(1, 0, 2), STKPTR(1, 0, 3)};
    link.RequestSortedList(42, 3, 2, list, g_view, 2);
    ASSERT_TRUE(PumpUntil([] { return Find(WM_USER_REPLY_FILE, 0) || !g_messages.empty(); }));
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0].window, g_view);
    EXPECT_EQ(g_messages[0].message, WM_USER_REPLY_FILE);
    EXPECT_EQ(g_messages[0].lParam, 42);
    const std::string path = GetTempFolder() + std::to_string(g_messages[0].wParam) + ".tmp";
    std::string bytes;
    ASSERT_TRUE(ReadFileWhole(path, bytes));
    DeleteFile(path);
    EXPECT_EQ(bytes.size(), 2u * 8) << "the open price sorts by 8-byte records";
    EXPECT_FALSE(FileAccess(GetTempFolder() + "sortdata.tmp", 0));
}

TEST_F(DataRepliesTest, CodeTableBatchesAskForTheNextAndThenForBondValues)
{
    const int sh = market.FindMarket(1000);
    link.RequestCodeTableUpdate(sh, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !g_messages.empty(); }));
    ASSERT_EQ(g_messages[0].message, WM_USER_CODE_TABLE_NEXT);
    ASSERT_EQ(g_messages[0].wParam, static_cast<uintptr_t>(sh) << 16 | 1);
    // Each batch asks for the next until the table is whole.
    for (int batch = 0; batch < 10 && g_messages[0].wParam == (static_cast<uintptr_t>(sh) << 16 | 1); ++batch) {
        std::unique_ptr<uint8_t[]> head(reinterpret_cast<uint8_t*>(g_messages[0].lParam));
        g_messages.clear();
        link.RequestCodeTableUpdate(sh, head.get());
        ASSERT_TRUE(PumpUntil([&] { return !g_messages.empty(); }));
    }
    EXPECT_EQ(g_messages[0].wParam, static_cast<uintptr_t>(sh) << 16 | 3) << "a market with bonds asks for their values";
    EXPECT_EQ(dir.Read("user/data/sh/nametbl.kt").size(), 55 * market.Markets()[sh].instruments.size());
    EXPECT_FALSE(dir.Exists("user/data/sh/codetemp.kt"));
}

TEST_F(DataRepliesTest, MessagesAreStoredAndRepeatsSkipped)
{
    ServerRequest r{};
    r.kind = REQ_MESSAGES;
    r.sub = 2;
    r.market = 1; // from the start
    QueueRequest(r);
    ASSERT_TRUE(PumpUntil([] { return Find(WM_USER_ANSWER_NOTICE, Notice(CMD_MESSAGES, 2)) != nullptr; }));
    EXPECT_EQ(dir.Read("bin/RTMSG.TMP").size(), 3u * 234);
    // Each record names the page that shows it (info-sim serves it).
    EXPECT_STREQ(dir.Read("bin/RTMSG.TMP").c_str() + 234 + 106, "msg/rt202.html");
    g_messages.clear();
    r.market = 2; // after the last stored id: nothing new
    QueueRequest(r);
    GuiTest::PumpFor(300);
    EXPECT_EQ(Find(WM_USER_ANSWER_NOTICE, Notice(CMD_MESSAGES, 2)), nullptr);
    EXPECT_EQ(dir.Read("bin/RTMSG.TMP").size(), 3u * 234);
}

TEST(DispatchResponseTest, UnknownCommandsCloseTheLinkAndForeignLoginNoticesChangeNothing)
{
    g_LoginResults.loginId = 0x5001;
    FrameHeader h{};
    h.partCount = 1;
    const uint8_t bytes[148] = {0x02, 0x50, 0, 0};
    h.command = CMD_HEARTBEAT;
    EXPECT_EQ(DispatchResponse(nullptr, h, bytes, sizeof bytes), -1);
    h.command = CMD_LOGIN_NOTICE;
    EXPECT_EQ(DispatchResponse(nullptr, h, bytes, sizeof bytes), 0) << "another login's notice";
    EXPECT_EQ(DispatchResponse(nullptr, h, bytes, 0), 0);
}

} // namespace
