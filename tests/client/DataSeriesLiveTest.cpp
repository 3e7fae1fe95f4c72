// Shared data series against quote-sim over loopback: the series load from
// the cache, ask the server with their agent id, reload when the answers are
// stored (the main frame's answer notices turned into DispatchDataToAgents),
// and merge the simulated market's live quotes written into the market
// records the way the push dispatch writes them.
#include "client/Downloads.h"
#include "client/NormalClnt.h"
#include "client/PushDispatch.h"
#include "client/RealDataClnt.h"
#include "client/RequestRing.h"
#include "client/ResponseDispatch.h"
#include "client/WireServices.h"
#include "foundation/DisplaySettings.h"
#include "foundation/UserFolder.h"
#include "marketdata/DataAccess.h"
#include "marketdata/DataAgent.h"
#include "marketdata/DataIO.h"
#include "marketdata/MarketData.h"
#include "platform/Ini.h"
#include "platform/Time.h"
#include "quote-sim/QuoteSim.h"
#include "quote-sim/RealTimeSim.h"
#include "quote-sim/SimServices.h"
#include "support/GuiTest.h"
#include "support/MessageRecorder.h"
#include "support/TempFolder.h"
#include "support/SimLogin.h"
#include "support/DataAgentReset.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

namespace {

struct Notice {
    uintptr_t wParam;
    intptr_t lParam;
};
std::deque<Notice> g_notices; // answer notices to the main frame, handled by the pump
HWND g_mainFrame;

// What the main frame does with an answer notice of a data reply.
void HandleAnswerNotice(uintptr_t wParam, intptr_t lParam)
{
    const STKPTR p(static_cast<int32_t>(lParam));
    const int low = static_cast<int>(wParam & 0xFFFF);
    switch (wParam >> 16) {
    case CMD_TREND:
        DispatchDataToAgents(p, AGENT_TREND, 0, low, false);
        break;
    case CMD_SECOND_TICKS:
        DispatchDataToAgents(p, AGENT_SECOND_TICKS, 0, low, false);
        break;
    case CMD_KLINES: {
        const int period = low & 0xFF;
        const int kind = period == 1 || period == 4 || period == 7 ? 6 : 7;
        const int minutes = period == 1 ? 1 : period == 4 ? 5 : period == 7 ? 60 : 1;
        DispatchDataToAgents(p, kind, minutes, low >> 8, false);
        break;
    }
    case CMD_TICKS:
        DispatchDataToAgents(p, AGENT_TICKS, 0, low & 0xFF, (low >> 8) != 0);
        break;
    default:
        break;
    }
}

class DataSeriesLiveTest : public ProgramFolderTest {
protected:
    static void SetUpTestSuite()
    {
        PlatformInit(0, nullptr);
        ASSERT_TRUE(CreateSocketWindow());
    }

    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        UserFolder = "..\\user\\";
        g_notices.clear();
        g_mainFrame = frame.NewWindow();
        frame.onMessage = [](const ReceivedMessage& m) {
            if (m.window == g_mainFrame && m.message == WM_USER_ANSWER_NOTICE)
                g_notices.push_back({m.wParam, m.lParam});
        };
        LinkServices links{};
        links.mainFrame = []() -> void* { return g_mainFrame; };
        SetLinkServices(links);
        SetWireServices(WireServices{});
        RequestRingClock = GetTickCount;
        dir.Write("user/Server.ini", "[Server]\r\nUserName=alice\r\nPassword=pw1\r\n");
        for (const sim::SimMarketInfo& m : market.Markets())
            options.rights.markets.emplace_back(m.id, 0xFFFFFFFFu);
        market.Step(90);
        server = std::make_unique<sim::QuoteSim>(options);
        services = std::make_unique<sim::MarketServices>(*server, market);
        ASSERT_TRUE(server->Start());
        WritePrivateProfileString("Server", "Address", "127.0.0.1", ".\\server.ini");
        WritePrivateProfileString("Server", "Port", std::to_string(server->Port()).c_str(), ".\\server.ini");
        ASSERT_NO_FATAL_FAILURE(LogInWithDownloads(link));
        // The simulated day is a Friday: its night session trades for Monday.
        dir.Write("cfg/FridayEx.ini", "[cmx]\r\nFlag=1\r\nValue=230\r\n");
        ASSERT_NO_FATAL_FAILURE(LoadMarketsAndGoAsync(link));
        InstallDataRequestHooks(&link);
        MaxDataRecords = 5000;
        cmx = market.FindMarket(2100);
        FollowSimClock(cmx);
    }

    void TearDown() override
    {
        ReleaseDataAgents();
        InstallDataRequestHooks(nullptr);
        CurrentRequestLink = nullptr;
        link.OnClose(0);
        DeleteAllMarkets();
        server->Stop();
        SetLinkServices(LinkServices{});
        EnableSocketLock();
        ProgramFolderTest::TearDown();
    }

    void FollowSimClock(int m) { ::FollowSimClock(market, m); }
    // The push dispatch's work for one trade: the snapshot, then the series.
    void PushQuote(int m, int i, int32_t flags = CHG_TRADE, int32_t interestShift = 0)
    {
        const sim::SimQuote q = market.Quote(m, i);
        RealQuoteRecord& r = Markets[m]->quotes[i];
        r.lastVolume = static_cast<float>(q.volume - r.volume);
        r.open = q.open;
        r.high = q.high;
        r.low = q.low;
        r.last = q.last;
        r.volume = q.volume;
        r.turnover = q.turnover;
        r.openInterest = q.openInterest + interestShift;
        DispatchQuoteToAgents(STKPTR(m, 0, i), r, flags);
    }
    bool Pump(const std::function<bool()>& done, int timeoutMs = 5000)
    {
        return GuiTest::PumpUntil([&] {
            while (!g_notices.empty()) {
                const Notice n = g_notices.front();
                g_notices.pop_front();
                HandleAnswerNotice(n.wParam, n.lParam);
            }
            return done();
        }, timeoutMs);
    }
    static bool Heard(const TestWindow& w, WPARAM code)
    {
        for (const auto& e : w.log)
            if (e.msg == WM_USER_DATA_AGENT && e.wParam == code)
                return true;
        return false;
    }

    MessageRecorder frame;
    sim::SimMarket market;
    sim::SimOptions options;
    std::unique_ptr<sim::QuoteSim> server;
    std::unique_ptr<sim::MarketServices> services;
    TNormalClnt link;
    int cmx = 0;
};

TEST_F(DataSeriesLiveTest, SeriesFillFromTheServerAndFollowLiveQuotesThroughTheNight)
{
    const STKPTR p(cmx, 0, 0);
    struct Sub {
        int kind;
        uint32_t multiplier;
    };
    const std::vector<Sub> subs = {{AGENT_TICKS, 0},       {AGENT_SECOND_TICKS, 0}, {AGENT_TREND, 0},
                                   {AGENT_MINUTE_BARS, 1}, {AGENT_MINUTE_BARS, 5},  {AGENT_MINUTE_BARS, 15},
                                   {AGENT_MINUTE_BARS, 60}, {AGENT_MINUTE_BARS, 120}, {AGENT_DAY_BARS, 1},
                                   {AGENT_WEEK_BARS, 1},   {AGENT_MONTH_BARS, 1},   {AGENT_QUARTER_BARS, 1}};
    std::vector<std::unique_ptr<TestWindow>> windows;
    std::vector<int> index;
    for (const Sub& s : subs) {
        windows.push_back(std::make_unique<TestWindow>());
        windows.back()->Create();
        index.push_back(SubscribeDataAgent(p, s.kind, s.multiplier, reinterpret_cast<intptr_t>(windows.back()->hwnd), 0));
        ASSERT_GE(index.back(), 0);
        EXPECT_EQ(GetDataAgent(index.back())->count, 0) << "nothing cached yet";
    }
    // Every series is told of the stored answer with 100 (the minute series of
    // 15 minutes through the one-minute file, 120 through the hourly one).
    ASSERT_TRUE(Pump([&] {
        for (auto& w : windows)
            if (!Heard(*w, AGENT_RELOADED))
                return false;
        return true;
    }));
    auto agent = [&](int i) { return GetDataAgent(index[size_t(i)]); };
    // The minutes so far and the one in progress, whose trades are out.
    const auto minutes = market.Today(cmx, 0).minutes;
    EXPECT_EQ(+agent(2)->count, static_cast<int>(minutes.size()) + 1);
    EXPECT_EQ(+agent(0)->count, static_cast<int>(market.Ticks(cmx, 0).size()));
    EXPECT_EQ(+agent(1)->count, 50);
    EXPECT_EQ(+agent(2)->Points()[agent(2)->count - 1].price, +minutes.back().close);
    for (int i = 3; i < 12; ++i) {
        SCOPED_TRACE(i);
        ASSERT_GT(agent(i)->count, 0);
        EXPECT_EQ(+agent(i)->Bars()[agent(i)->count - 1].close, +minutes.back().close);
    }

    // Live minutes: the one-minute series opens a bar a minute, the trend a point.
    for (auto& w : windows)
        w->log.clear();
    const int bars1 = agent(3)->count, points = agent(2)->count, ticks = agent(0)->count;
    for (int step = 0; step < 3; ++step) {
        services->Step(1);
        FollowSimClock(cmx);
        PushQuote(cmx, 0);
    }
    // Three new minutes after the one in progress when the trend was stored.
    EXPECT_EQ(+agent(2)->count, points + 3);
    EXPECT_EQ(+agent(2)->count, Markets[cmx]->info.groups[0].currentPoint + 2);
    EXPECT_EQ(+agent(0)->count, ticks + 3);
    EXPECT_EQ(+agent(3)->count, bars1 + 3);
    EXPECT_EQ(+agent(3)->Bars()[agent(3)->count - 1].close, market.Quote(cmx, 0).last);
    EXPECT_EQ(+agent(8)->Bars()[agent(8)->count - 1].close, market.Quote(cmx, 0).last) << "today's day bar follows";
    for (int i : {0, 2, 3, 4, 8}) {
        EXPECT_TRUE(Heard(*windows[size_t(i)], AGENT_LIVE_MERGE)) << i;
    }
}

TEST_F(DataSeriesLiveTest, MissedTradesShownByTheOpenInterestBringTheWholeListAgain)
{
    const STKPTR p(cmx, 0, 0);
    TestWindow w;
    w.Create();
    const int ticks = SubscribeDataAgent(p, AGENT_TICKS, 0, reinterpret_cast<intptr_t>(w.hwnd), 0);
    ASSERT_TRUE(Pump([&] { return Heard(w, AGENT_RELOADED); }));
    const int loaded = GetDataAgent(ticks)->count;
    w.log.clear();

    // A trade whose open interest moved by far more than its volume.
    services->Step(1);
    FollowSimClock(cmx);
    PushQuote(cmx, 0, CHG_TRADE, -500);
    EXPECT_EQ(GetDataAgent(ticks)->count, loaded + 1);
    ASSERT_EQ(RequestRing.count, 1);
    EXPECT_EQ(RequestRing.slots[RequestRing.firstOutstanding].window,
              reinterpret_cast<void*>(static_cast<intptr_t>(GetDataAgent(ticks)->agentId)));
    ASSERT_TRUE(Pump([&] { return Heard(w, AGENT_RELOADED); }));
    EXPECT_EQ(GetDataAgent(ticks)->count, static_cast<int>(market.Ticks(cmx, 0).size()));
}

uint32_t g_ringNow = 0;

// The tick series filled, the list asked again from the file's end (as a push
// that shows missed trades asks it) and answered with nothing new, the series
// closed; all on a ring clock that stands still, so that the answers stay
// recent. Gives the ticks the file holds.
int AskedAgainWithNothingNew(TNormalClnt& link, const std::function<bool(const std::function<bool()>&)>& pump,
                             const STKPTR p, TestWindow& w)
{
    g_ringNow = 500000;
    RequestRingClock = [] { return g_ringNow; };
    const intptr_t owner = reinterpret_cast<intptr_t>(w.hwnd);
    const int ticks = SubscribeDataAgent(p, AGENT_TICKS, 0, owner, 0);
    EXPECT_TRUE(pump([&] { return GetDataAgent(ticks)->count > 0 && RequestRing.count == 0; }));
    const int held = GetDataAgent(ticks)->count;
    link.RequestTicks(p.market, p.index, nullptr);
    EXPECT_EQ(RequestRing.count, 1);
    EXPECT_TRUE(pump([&] { return RequestRing.count == 0; }));
    UnsubscribeDataAgent(ticks, owner, 0);
    return held;
}

// Under a second after that answer the market has traded on and a chart opens
// on the file: the quote shows the trades past it, so the rest is asked at once.
TEST_F(DataSeriesLiveTest, ATickListAnsweredJustBeforeTheMarketTradesOnIsAskedForTheRest)
{
    const STKPTR p(cmx, 0, 0);
    TestWindow w;
    w.Create();
    const intptr_t owner = reinterpret_cast<intptr_t>(w.hwnd);
    const int before = AskedAgainWithNothingNew(link, [&](auto done) { return Pump(done); }, p, w);
    ASSERT_EQ(before, static_cast<int>(market.Ticks(cmx, 0).size()));

    // The clock leaps while no chart is open: the push moves the quote alone.
    services->Step(210);
    FollowSimClock(cmx);
    PushQuote(cmx, 0);
    const int after = static_cast<int>(market.Ticks(cmx, 0).size());
    ASSERT_GT(after, before);
    w.log.clear();
    const int ticks = SubscribeDataAgent(p, AGENT_TICKS, 0, owner, 0);
    EXPECT_EQ(GetDataAgent(ticks)->count, before);
    EXPECT_EQ(RequestRing.count, 1);
    ASSERT_TRUE(Pump([&] { return Heard(w, AGENT_RELOADED); }));
    EXPECT_EQ(GetDataAgent(ticks)->count, after);
}

// The same chart opened before the push of the leap comes: nothing known has
// traded, so the request is a repeat, but it goes out once the answer it
// repeats is a second old; the quote may even learn the trades by a way that
// never reaches the tick series (a recent-ticks answer moves it).
TEST_F(DataSeriesLiveTest, ATickRequestRefusedAsARepeatGoesOutOnceTheAnswerIsASecondOld)
{
    const STKPTR p(cmx, 0, 0);
    TestWindow w;
    w.Create();
    const intptr_t owner = reinterpret_cast<intptr_t>(w.hwnd);
    const int before = AskedAgainWithNothingNew(link, [&](auto done) { return Pump(done); }, p, w);
    services->Step(210);
    FollowSimClock(cmx);
    const int after = static_cast<int>(market.Ticks(cmx, 0).size());
    ASSERT_GT(after, before);
    w.log.clear();
    const int ticks = SubscribeDataAgent(p, AGENT_TICKS, 0, owner, 0);
    EXPECT_EQ(RequestRing.count, 0) << "a repeat of the answer just had";
    g_ringNow += kRecentAnswerMs;
    ASSERT_TRUE(Pump([&] { return GetDataAgent(ticks)->count == after; }));
}

TEST_F(DataSeriesLiveTest, ANewTradingDayResetsTheMarketsSeries)
{
    const STKPTR p(cmx, 0, 0);
    TestWindow w;
    w.Create();
    const int trend = SubscribeDataAgent(p, AGENT_TREND, 0, reinterpret_cast<intptr_t>(w.hwnd), 0);
    ASSERT_TRUE(Pump([&] { return Heard(w, AGENT_RELOADED); }));
    ASSERT_GT(GetDataAgent(trend)->count, 1);
    w.log.clear();

    // The main frame's day change, hours later: the day files go, the series reload.
    RequestRingClock = [] { return GetTickCount() + 6 * 3600 * 1000u; };
    Markets[cmx]->ClearAllDayData();
    ReloadAgents(cmx, 255);
    EXPECT_EQ(GetDataAgent(trend)->count, 0);
    EXPECT_TRUE(Heard(w, AGENT_RELOADED));
    // The reloaded series asks the server again and fills up.
    ASSERT_TRUE(Pump([&] { return GetDataAgent(trend)->count > 1; }));
    EXPECT_EQ(GetDataAgent(trend)->count, static_cast<int>(market.Today(cmx, 0).minutes.size()) + 1);
}

TEST_F(DataSeriesLiveTest, ReleasingTheLastSubscriberFreesTheSeries)
{
    const STKPTR p(cmx, 0, 0);
    TestWindow a, b;
    a.Create();
    b.Create();
    const int k = SubscribeDataAgent(p, AGENT_MINUTE_BARS, 5, reinterpret_cast<intptr_t>(a.hwnd), 0);
    EXPECT_EQ(SubscribeDataAgent(p, AGENT_MINUTE_BARS, 5, reinterpret_cast<intptr_t>(b.hwnd), 0), k);
    const int parent = GetDataAgent(k)->parent;
    ASSERT_TRUE(Pump([&] { return Heard(a, AGENT_RELOADED) && Heard(b, AGENT_RELOADED); }));
    UnsubscribeDataAgent(k, reinterpret_cast<intptr_t>(a.hwnd), 0);
    EXPECT_TRUE(GetDataAgent(k)->IsActive());
    UnsubscribeDataAgent(k, reinterpret_cast<intptr_t>(b.hwnd), 0);
    EXPECT_FALSE(GetDataAgent(k)->IsActive());
    EXPECT_FALSE(GetDataAgent(parent)->IsActive());
    EXPECT_EQ(GetDataAgent(k)->records, nullptr);
}


TEST_F(DataSeriesLiveTest, MinuteBarsOpenOnTheirBoundariesPastMidnight)
{
    const STKPTR p(cmx, 0, 0);
    TestWindow w;
    w.Create();
    const int one = SubscribeDataAgent(p, AGENT_MINUTE_BARS, 1, reinterpret_cast<intptr_t>(w.hwnd), 0);
    const int five = SubscribeDataAgent(p, AGENT_MINUTE_BARS, 5, reinterpret_cast<intptr_t>(w.hwnd), 0);
    const int day = SubscribeDataAgent(p, AGENT_DAY_BARS, 1, reinterpret_cast<intptr_t>(w.hwnd), 0);
    ASSERT_TRUE(Pump([&] {
        int reloads = 0;
        for (const auto& e : w.log)
            reloads += e.msg == WM_USER_DATA_AGENT && e.wParam == AGENT_RELOADED;
        return reloads >= 3;
    }));
    // From 22:30 to 00:20 of the night session, a trade a minute.
    int fiveBars = GetDataAgent(five)->count;
    for (int minute = 0; minute < 110; ++minute) {
        services->Step(1);
        FollowSimClock(cmx);
        PushQuote(cmx, 0);
        const CDataAgent* f = GetDataAgent(five);
        const KLineBar& last = f->Bars()[f->count - 1];
        // Bars are stamped with the end of their last minute: the minute at :x5 or :x0 opens a new one.
        const int clock = Markets[cmx]->clock.minute;
        fiveBars += clock % 5 == 0 ? 1 : 0;
        ASSERT_EQ(f->count, fiveBars) << minute;
        EXPECT_EQ(+last.close, market.Quote(cmx, 0).last);
    }
    const CDataAgent* o = GetDataAgent(one);
    for (int i = 1; i < o->count; ++i)
        ASSERT_GT(+o->Bars()[i].time, +o->Bars()[i - 1].time) << i;
    const KLineBar& newest = o->Bars()[o->count - 1];
    // The night began on the evening of the 10th.
    EXPECT_EQ(BarTimeDay(+newest.time), 11) << "after midnight the calendar day moves on";
    EXPECT_EQ(BarTimeHour(+newest.time), 0);
    const CDataAgent* d = GetDataAgent(day);
    EXPECT_DOUBLE_EQ(+d->Bars()[d->count - 1].volume, +market.Quote(cmx, 0).volume);
}


// The whole road of a live quote: quote-sim's real-time port pushes, the push
// dispatch writes the market record and sends the package to the main frame,
// whose handler merges it into the instrument's series.
TEST_F(DataSeriesLiveTest, PushedQuotesReachTheSeriesThroughTheMainFrame)
{
    const STKPTR p(cmx, 0, 0);
    TestWindow w;
    w.Create();
    // The day so far comes from the request link; the pushes carry it on.
    const int ticks = SubscribeDataAgent(p, AGENT_TICKS, 0, reinterpret_cast<intptr_t>(w.hwnd), 0);
    const int trend = SubscribeDataAgent(p, AGENT_TREND, 0, reinterpret_cast<intptr_t>(w.hwnd), 0);
    const int bars = SubscribeDataAgent(p, AGENT_MINUTE_BARS, 1, reinterpret_cast<intptr_t>(w.hwnd), 0);
    ASSERT_TRUE(Pump([&] {
        int reloads = 0;
        for (const auto& e : w.log)
            reloads += e.msg == WM_USER_DATA_AGENT && e.wParam == AGENT_RELOADED;
        return reloads >= 3;
    }));
    const sim::SimQuote served = market.Quote(cmx, 0);
    const int loadedTicks = GetDataAgent(ticks)->count, loadedPoints = GetDataAgent(trend)->count;
    const int loadedBars = GetDataAgent(bars)->count;
    const auto loadedBar = GetDataAgent(bars)->Bars()[loadedBars - 1].time;
    ASSERT_EQ(loadedTicks, static_cast<int>(market.Ticks(cmx, 0).size()));
    ASSERT_GT(loadedPoints, 0);
    ASSERT_DOUBLE_EQ(+GetDataAgent(trend)->Points()[loadedPoints - 1].volume, served.volume);
    w.log.clear();

    int trades = 0, quotes = 0;
    frame.onMessage = [&](const ReceivedMessage& m) {
        if (m.message == WM_USER_ANSWER_NOTICE)
            g_notices.push_back({m.wParam, m.lParam});
        if (m.message == WM_USER_PUSH && m.wParam == PUSH_QUOTE) {
            const KTMSGPKG& pkg = *reinterpret_cast<const KTMSGPKG*>(m.lParam);
            trades += (pkg.flags & CHG_TRADE) != 0 && pkg.stock == p;
            quotes += pkg.stock == p;
            DispatchQuoteToAgents(pkg.stock, Markets[pkg.stock.market]->quotes[pkg.stock.index], pkg.flags);
        }
    };
    sim::RealTimeOptions rtOptions;
    rtOptions.pushRate = 2000;
    sim::RealTimeSim pushes(market, rtOptions);
    ASSERT_TRUE(pushes.Start());
    WritePrivateProfileString("Server", "dsAddr", "127.0.0.1", ".\\server.ini");
    WritePrivateProfileString("Server", "Port2", std::to_string(pushes.Port()).c_str(), ".\\server.ini");
    TRealDataClnt realtime;
    ASSERT_EQ(realtime.ConnectAndLogin("alice"), 1);
    auto* list = new EArray<STKMS>;
    list->Add(STKMS(static_cast<int16_t>(cmx), 0));
    ASSERT_EQ(realtime.Subscribe(list, 1), 0);
    // Once the quote now is in, the clock lets the next minute's trades out one by one.
    int stepped = 0;
    ASSERT_TRUE(Pump([&] {
        if (quotes > 0 && trades >= stepped - 1 && stepped < 7) {
            market.StepTrade();
            ++stepped;
        }
        return trades >= 5 && Markets[cmx]->quotes[0].volume == market.CurrentQuote(cmx, 0).volume;
    }, 8000)) << trades;
    realtime.OnClose(0);
    pushes.Stop();

    const RealQuoteRecord& q = Markets[cmx]->quotes[0];
    const CDataAgent* t = GetDataAgent(trend);
    EXPECT_GT(double(q.volume), double(served.volume)) << "the pushes traded on from the served day";
    EXPECT_EQ(GetDataAgent(ticks)->count, loadedTicks + trades) << "a tick a pushed trade";
    EXPECT_EQ(t->count, loadedPoints + 1) << "the forming minute's point";
    EXPECT_EQ(t->count, Markets[cmx]->info.groups[0].currentPoint + 2);
    EXPECT_EQ(+GetDataAgent(ticks)->Ticks()[GetDataAgent(ticks)->count - 1].price, +q.last);
    EXPECT_EQ(+t->Points()[t->count - 1].price, +q.last);
    EXPECT_DOUBLE_EQ(+t->Points()[t->count - 1].volume, +q.volume);
    const CDataAgent* b = GetDataAgent(bars);
    EXPECT_EQ(+b->Bars()[b->count - 1].close, +q.last);
    EXPECT_GE(b->count, loadedBars);
    EXPECT_GE(+b->Bars()[b->count - 1].time, +loadedBar);
    int live = 0;
    for (const auto& e : w.log)
        live += e.msg == WM_USER_DATA_AGENT && e.wParam == AGENT_LIVE_MERGE;
    EXPECT_GE(live, 3 * 5);

    // Asked again, the server's day meets the live trades with no gap and
    // no double: the same ticks, the same trend and outer and inner volumes.
    struct Kept {
        int32_t price;
        double volume;
        uint8_t side;
    };
    std::vector<Kept> before;
    for (int k = 0; k < GetDataAgent(ticks)->count; ++k) {
        const TickRecord& r = GetDataAgent(ticks)->Ticks()[k];
        before.push_back({r.price, r.volume, r.side});
    }
    const float buy = t->buyVolume, sell = t->sellVolume;
    EXPECT_NE(buy, sell);
    EXPECT_FLOAT_EQ(buy + sell, float(q.volume)) << "outer and inner make the day's volume";
    const int points = t->count;
    const TrendPoint lastPoint = t->Points()[points - 1];
    w.log.clear();
    // Later on: the link asks again for a trend it asked for a moment ago only then.
    RequestRingClock = [] { return GetTickCount() + 60 * 1000u; };
    DataRequests->requestTicks(p, static_cast<int>(GetDataAgent(ticks)->agentId));
    DataRequests->requestTrend(p, static_cast<int>(t->agentId));
    ASSERT_TRUE(Pump([&] {
        int reloads = 0;
        for (const auto& e : w.log)
            reloads += e.msg == WM_USER_DATA_AGENT && e.wParam == AGENT_RELOADED;
        return reloads >= 2;
    }));
    ASSERT_EQ(GetDataAgent(ticks)->count, static_cast<int>(before.size()));
    for (size_t k = 0; k < before.size(); ++k) {
        const TickRecord& r = GetDataAgent(ticks)->Ticks()[k];
        EXPECT_EQ(+r.price, before[k].price) << k;
        EXPECT_DOUBLE_EQ(+r.volume, before[k].volume) << k;
        EXPECT_EQ(+r.side, before[k].side) << k;
    }
    EXPECT_EQ(t->count, points);
    EXPECT_EQ(+t->Points()[points - 1].price, +lastPoint.price);
    EXPECT_DOUBLE_EQ(+t->Points()[points - 1].volume, +lastPoint.volume);
    EXPECT_FLOAT_EQ(t->buyVolume, buy);
    EXPECT_FLOAT_EQ(t->sellVolume, sell);
}

} // namespace
