// The trend chart: an index's leading line from quote-sim's breadth, and the
// cross-hair read-out of a night session, as a trader reads them.
#include "FiguresFixture.h"

#include "charts/trend/RendForm.h"
#include "controls/KestTabSet.h"

namespace {

class TrendTest : public FiguresTest {
protected:
    // The tick chart is the trend view in its tick mode.
    TRendForm* OpenTrend(const Instrument& x, bool ticks = false)
    {
        VIEW_ATTR_15 attr;
        MakeDefaultViewAttr(VIEW_TREND, &attr);
        attr.Instrument = x.stk;
        if (ticks)
            attr.Flags |= TREND_TICK;
        auto* view = dynamic_cast<TRendForm*>(Show(attr));
        if (view)
            GuiPump([&] {
                return ticks ? (view->Attr.Flags & TREND_TICK) && view->tick.GetShownCount() > 10
                             : view->trend.Day(0) && view->trend.Day(0)->GetPointCount() > 10;
            }, 5000);
        return view;
    }

    // A minute chart of today whose points hold every minute of the records.
    struct SettledDay {
        TRendForm* view = nullptr;
        const _TickData* day = nullptr;
        std::vector<sim::SimBar> bars;
    };
    void OpenSettledDay(const Instrument& x, SettledDay& out)
    {
        out.view = OpenTrend(x);
        ASSERT_NE(out.view, nullptr);
        ASSERT_TRUE(Settled(x));
        out.day = out.view->trend.Day(0);
        ASSERT_NE(out.day, nullptr);
        out.bars = market.Day(x.m, x.i, 0);
        ASSERT_GE(out.day->GetPointCount(), static_cast<int>(out.bars.size()) + 1) << x.in->code;
    }

    // The side panel's page of caption tab chosen, as its last paint drew it:
    // the page is drawn whole into a bitmap of its own at every paint, and
    // marker is a text of that bitmap. Empty when the tab or the text is missing.
    // `shows`, when given, is a text the page holds once its figures are in.
    figures::Painted SidePage(TRendForm* view, const char* tab, const char* marker, const std::string& shows = "")
    {
        int at = -1;
        for (int i = 0; i < view->TabChooser->Tabs()->Count(); ++i)
            if (GbkToUtf8(view->TabChooser->Tabs()->Strings(i)) == tab)
                at = i;
        if (at < 0)
            return {};
        view->TabChooserLButtonDown(view->TabChooser, at, 0);
        auto page = [&](const figures::Painted& all) {
            const DrawnText* last = nullptr;
            for (const DrawnText& t : all.texts)
                if (t.text == marker)
                    last = &t;
            return last ? all.SurfaceOf(last->surface) : figures::Painted{};
        };
        return page(ScreenWhen(view->Handle(), [&](const figures::Painted& p) {
            const figures::Painted shown = page(p);
            return !shown.texts.empty() && (shows.empty() || shown.Find(shows));
        }));
    }
};

// The leading line is the equal-weighted index: its change is what the
// simulator's breadth gives for each minute, from the first point to the live one.
TEST_F(TrendTest, TheLeadingLineOfAnIndexFollowsTheBreadthOfEveryMinute)
{
    ASSERT_NO_FATAL_FAILURE(Open(figures::kNight));
    for (const char* code : {"000001", "000300"}) {
        const Instrument x = Find(1000, code);
        ASSERT_TRUE(x);
        TRendForm* view = OpenTrend(x);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(Settled(x));
        const std::vector<sim::SimBar> bars = market.Day(x.m, x.i, 0);
        GuiPump([&] { return view->trend.Day(0) && view->trend.Day(0)->GetPointCount() > int(bars.size()); }, 5000);
        _TickData* day = view->trend.Day(0);
        ASSERT_NE(day, nullptr);
        const int32_t prevClose = market.Quote(x.m, x.i).prevClose;
        const TrendPoint* points = day->GetPoints();
        // The points of the finished minutes; the live one follows the pushes.
        ASSERT_GE(day->GetPointCount(), static_cast<int>(bars.size()) + 1) << code;
        std::string wrong;
        for (size_t k = 0; k < bars.size(); ++k) {
            const sim::SimBreadth b = market.Breadth(x.m, x.i, 0, bars[k].minute, bars[k].close, prevClose);
            const TrendPoint& p = points[k + 1];
            if (p.secondValue != b.unweightedChange || p.counts[0] != b.advancing || p.counts[1] != b.declining)
                wrong += std::string(code) + " minute " + std::to_string(bars[k].minute) + ": " +
                         std::to_string(p.secondValue) + " " + std::to_string(p.counts[0]) + "/" +
                         std::to_string(p.counts[1]) + ", records give " + std::to_string(b.unweightedChange) + " " +
                         std::to_string(b.advancing) + "/" + std::to_string(b.declining) + "\n";
        }
        EXPECT_EQ(wrong, "");
    }
    SaveScreenshot(frame->Handle(), "figures-index-trend");
}

// The read-out of a finished minute: its volume in the lots the terminal
// shows (a share's hundred shares, a bond's lot of ten) and its amount in
// yuan, for a share, a bond and an index.
TEST_F(TrendTest, TheReadOutOfAMinuteGivesItsVolumeInLotsAndItsAmountInYuan)
{
    ASSERT_NO_FATAL_FAILURE(Open(figures::kNight));
    for (const char* code : {"600000", "019547", "000001"}) {
        const Instrument x = Find(1000, code);
        ASSERT_TRUE(x);
        SettledDay d;
        ASSERT_NO_FATAL_FAILURE(OpenSettledDay(x, d));
        const auto& [view, day, bars] = d;
        std::string wrong;
        // Point k + 1 is minute k; the live minute follows the pushes.
        for (size_t k : {size_t(0), bars.size() / 2, bars.size() - 1}) {
            const TrendPlotPoint& p = day->GetPlotPoints()[k + 1];
            view->UpdateReadout(p.x, &p, nullptr, false);
            const std::string volume = GbkToUtf8(view->Label9->Caption()), amount = GbkToUtf8(view->Label12->Caption());
            const std::string lots = Fixed(bars[k].volume / x.in->volumeUnit, 0), yuan = Fixed(bars[k].turnover, 0);
            if (volume != lots || amount != yuan)
                wrong += std::string(code) + " minute " + std::to_string(bars[k].minute) + ": " + volume + " " + amount +
                         ", records give " + lots + " " + yuan + "\n";
        }
        EXPECT_EQ(wrong, "");
    }
}

// A minute's average, from the server's points or the turnover, is the day's
// trades so far weighted by their volumes: a share's yuan, a bond's price per
// 100 of face value, to the last decimal shown. The accumulated amount takes
// each minute's volume at the minute's last price instead.
TEST_F(TrendTest, TheAveragePriceOfAMinuteIsTheTurnoverSoFarOverTheVolume)
{
    ASSERT_NO_FATAL_FAILURE(Open(figures::kNight));
    const TrendAverageSettings kept = TrendAverage;
    struct Mode {
        bool serverFirst;
        int mode;
        const char* name;
    };
    const Mode modes[] = {{true, 1, "服务端优先"}, {false, 1, "采用金额"}, {false, 2, "累计金额"}};
    std::string wrong;
    for (const Mode& mode : modes)
        for (const char* code : {"600000", "019547"}) {
            TrendAverage.serverFirst = mode.serverFirst;
            TrendAverage.mode = mode.mode;
            const Instrument x = Find(1000, code);
            ASSERT_TRUE(x);
            SettledDay d;
            ASSERT_NO_FATAL_FAILURE(OpenSettledDay(x, d));
            const auto& [view, day, bars] = d;
            const std::vector<sim::SimTick> ticks = market.Ticks(x.m, x.i);
            double volume = 0, traded = 0, atLast = 0;
            size_t t = 0;
            for (size_t k = 0; k < bars.size(); ++k) {
                for (; t < ticks.size() && ticks[t].minute == bars[k].minute; ++t)
                    traded += double(ticks[t].price) * ticks[t].lastVolume;
                volume += bars[k].volume;
                atLast += double(bars[k].close) * bars[k].volume;
                if (k != 0 && k != bars.size() / 2 && k + 1 != bars.size())
                    continue;
                const TrendPlotPoint& p = day->GetPlotPoints()[k + 1];
                view->UpdateReadout(p.x, &p, nullptr, false);
                const std::string shown = GbkToUtf8(view->Label10->Caption());
                const double average = (mode.mode == 2 && !mode.serverFirst ? atLast : traded) / volume / x.in->divisor;
                if (std::fabs(std::atof(shown.c_str()) - average) > std::pow(10.0, -x.in->decimals) + 1e-9)
                    wrong += std::string(mode.name) + " " + code + " minute " + std::to_string(bars[k].minute) + ": " +
                             shown + ", records give " + Fixed(average, x.in->decimals + 2) + "\n";
            }
        }
    TrendAverage = kept;
    EXPECT_EQ(wrong, "");
}

// While the newest minute forms, trade by trade: its 均价 is the day's
// trades so far weighted by their volumes, as the completed minutes' are;
// for a future and a share, several moments of the minute.
TEST_F(TrendTest, TheNewestMinutesAverageIsTheDaysTradesSoFarWhileItForms)
{
    ASSERT_NO_FATAL_FAILURE(Open(figures::kNight));
    std::string wrong;
    for (const char* code : {"cu2602", "600000"}) {
        const Instrument x = Find(code[0] == 'c' ? 2100 : 1000, code);
        ASSERT_TRUE(x);
        SettledDay d;
        ASSERT_NO_FATAL_FAILURE(OpenSettledDay(x, d));
        for (int trade = 0; trade < 5; ++trade) {
            market.StepTrade();
            ASSERT_TRUE(Settled(x));
            const std::vector<sim::SimTick> ticks = market.Ticks(x.m, x.i);
            double traded = 0, volume = 0;
            for (const sim::SimTick& t : ticks) {
                traded += double(t.price) * t.lastVolume;
                volume += t.lastVolume;
            }
            const double average = traded / volume / x.in->divisor;
            // The chart takes new data at its next deferred redraw, a quarter second at most.
            ASSERT_TRUE(GuiPump([&] { return !d.view->dataPending; }, 2000));
            const _TickData* day = d.view->trend.Day(0);
            ASSERT_NE(day, nullptr);
            const int n = day->GetPointCount();
            const TrendPlotPoint& p = day->GetPlotPoints()[n - 1];
            d.view->UpdateReadout(p.x, &p, nullptr, false);
            const std::string shown = GbkToUtf8(d.view->Label10->Caption());
            if (std::fabs(std::atof(shown.c_str()) - average) > std::pow(10.0, -x.in->decimals) + 1e-9)
                wrong += std::string(code) + " after trade " + std::to_string(market.TradesOut()) + " of minute " +
                         std::to_string(market.Elapsed()) + ": " + shown + ", records give " +
                         Fixed(average, x.in->decimals + 2) + "\n";
        }
    }
    EXPECT_EQ(wrong, "");
}

// A recalled day of history carries its leading line too: the history form
// of the index holds each minute's breadth.
TEST_F(TrendTest, TheLeadingLineOfARecalledDayFollowsThatDaysBreadth)
{
    ASSERT_NO_FATAL_FAILURE(Open(figures::kNight));
    const Instrument x = Find(1000, "000001");
    TRendForm* view = OpenTrend(x);
    ASSERT_NE(view, nullptr);
    TMenuItem* twoDays = nullptr;
    for (int i = 0; i < view->H1->Count(); ++i)
        if (view->H1->Items(i)->Tag() == 1)
            twoDays = view->H1->Items(i);
    ASSERT_NE(twoDays, nullptr);
    view->HistoryRecall(twoDays);
    _TickData* history = nullptr;
    ASSERT_TRUE(GuiPump([&] {
        for (int i = 0; i < view->trend.DayCount(); ++i)
            if (view->trend.Day(i)->historyDay && view->trend.Day(i)->GetPointCount() > 1)
                history = view->trend.Day(i);
        return history != nullptr;
    }, 5000));
    const std::vector<sim::SimBar> bars = market.Day(x.m, x.i, -1);
    const int32_t prevClose = market.Day(x.m, x.i, -2).back().close;
    ASSERT_GE(history->GetPointCount(), static_cast<int>(bars.size()) + 1);
    const TrendPoint* points = history->GetPoints();
    // A stored day is laid out as today's: point k + 1 is minute k.
    const int first = 1;
    std::string wrong;
    for (size_t k = 0; k < bars.size(); ++k) {
        const sim::SimBreadth b = market.Breadth(x.m, x.i, -1, bars[k].minute, bars[k].close, prevClose);
        const TrendPoint& p = points[k + first];
        if (p.secondValue != b.unweightedChange)
            wrong += "minute " + std::to_string(bars[k].minute) + ": " + std::to_string(p.secondValue) +
                     ", records give " + std::to_string(b.unweightedChange) + "\n";
    }
    EXPECT_EQ(wrong, "");
}

// Every text of the trend and tick charts whole: an index, a commodity
// future and a share, at night and in the day session, on both screens.
using TrendRun = figures::ScreenRun;

class TrendScreensTest : public TrendTest, public testing::WithParamInterface<TrendRun> {};

TEST_P(TrendScreensTest, EveryTextOfTheTrendChartsWhole)
{
    const TrendRun& run = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open(run.minutes, run.width, run.height));
    for (const Instrument& x : {Find(1000, "000001"), Find(2100, "cu2602"), Find(1000, "600000")}) {
        ASSERT_TRUE(x);
        // An index has no tick chart.
        const bool index = market.Markets()[x.m].groups[x.in->group].type == 10;
        for (bool ticks : {false, true}) {
            if (ticks && index)
                continue;
            TRendForm* view = OpenTrend(x, ticks);
            ASSERT_NE(view, nullptr);
            ASSERT_TRUE(Settled(x));
            EXPECT_EQ(Screen(view->Handle()).Cut(), "") << x.in->code << (ticks ? " ticks" : "");
            if (!ticks && x.in->code == "600000")
                SaveScreenshot(frame->Handle(), std::string(run.shot) + "-share");
        }
    }
    SaveScreenshot(frame->Handle(), std::string(run.shot) + "-ticks");
}

INSTANTIATE_TEST_SUITE_P(Screens, TrendScreensTest,
                         testing::Values(TrendRun{figures::kNight, 1920, 1080, "figures-trend-night-1920x1080"},
                                         TrendRun{figures::kDay, 1280, 800, "figures-trend-day-1280x800"}));

// At night the futures trade for the next trading day, and the read-out dates
// the session by it.
TEST_F(TrendTest, TheReadOutOfANightSessionDatesItByItsTradingDay)
{
    ASSERT_NO_FATAL_FAILURE(Open(figures::kNight));
    const Instrument x = Find(2100, "cu2602");
    TRendForm* view = OpenTrend(x);
    ASSERT_NE(view, nullptr);
    const _TickData* day = view->trend.Day(0);
    ASSERT_NE(day, nullptr);
    ASSERT_GT(day->GetPointCount(), 1);
    const TrendPlotPoint& last = day->GetPlotPoints()[day->GetPointCount() - 1];
    view->UpdateReadout(last.x, &last, nullptr, false);
    EXPECT_EQ(GbkToUtf8(view->Label6->Caption()), std::to_string(market.TradingDate(0)));
    const sim::SimQuote q = market.Quote(x.m, x.i);
    const std::string price = figures::Price(q.last, *x.in);
    EXPECT_EQ(GbkToUtf8(view->Label7->Caption()), price + std::string(8 - price.size(), ' '));
}

} // namespace

namespace {

// The tick chart's read-out of its newest trade, put there by the End key,
// and of one thirty trades back: the trade's time, price and change, its own
// volume in lots, the running average of the day's trades to it weighted by
// their volumes, and a future's open interest after it; for a future at
// night, a share and a bond.
TEST_F(TrendTest, TheTickChartsReadOutOfATradeIsTheRecordsTrade)
{
    ASSERT_NO_FATAL_FAILURE(Open(figures::kNight));
    std::string wrong;
    for (const Instrument& x : {Find(2100, "cu2602"), Find(1000, "600000"), Find(1000, "019547")}) {
        ASSERT_TRUE(x);
        TRendForm* view = OpenTrend(x, true);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(Settled(x));
        GuiPump([&] { return view->tick.GetTickCount() == int(market.Ticks(x.m, x.i).size()); }, 3000);
        const sim::SimInstrument& in = *x.in;
        const std::vector<sim::SimTick> ticks = market.Ticks(x.m, x.i);
        ASSERT_GT(ticks.size(), 40u);
        const int32_t ref = Reference(x);
        const bool futures = market.Markets()[x.m].type == 1;
        // End puts the cursor on the newest trade; each Left one trade back.
        SendMessage(view->Handle(), WM_KEYDOWN, VK_END, 0);
        for (size_t back : {size_t(0), size_t(30)}) {
            for (size_t n = 0; n < back; ++n)
                SendMessage(view->Handle(), WM_KEYDOWN, VK_LEFT, 0);
            const size_t at = ticks.size() - 1 - back;
            const sim::SimTick& t = ticks[at];
            double weighted = 0, volume = 0;
            for (size_t k = 0; k <= at; ++k) {
                weighted += double(ticks[k].price) * ticks[k].lastVolume;
                volume += ticks[k].lastVolume;
            }
            // A night trade dates by the evening it began on, past midnight by the day after.
            const bool night = futures && t.minute < 30 * 60;
            char clock[8];
            std::snprintf(clock, sizeof clock, "%02d:%02d", t.minute / 60 % 24, t.minute % 60);
            // The change carries its sign in its colour, the percentage in writing too.
            const std::vector<std::string> expected = {
                figures::MonthDay(market.TradingDate(night ? -1 : 0), night ? t.minute / 1440 : 0), clock,
                Price(t.price, in), Fixed(double(t.price - ref) / in.divisor, in.decimals),
                (t.price >= ref ? "+" : "") + Fixed((t.price - ref) * 100.0 / ref, 2) + "%",
                Fixed(t.lastVolume / std::max<uint16_t>(1, in.volumeUnit), 0), Price(int32_t(weighted / volume), in),
                futures ? std::to_string(t.openInterest) : "------"};
            auto readOut = [&] {
                std::vector<std::string> shown;
                for (TLabel* l : {view->Label6, view->Label13, view->Label7, view->Label8, view->Label17, view->Label9,
                                  view->Label10, view->Label12})
                    shown.push_back(figures::Trim(GbkToUtf8(l->Caption())));
                return shown;
            };
            GuiPump([&] { return readOut() == expected; }, 5000);
            const std::vector<std::string> shown = readOut();
            if (shown != expected)
                wrong += figures::Mismatch(in.code + " trade " + std::to_string(at), shown, &expected);
        }
        EXPECT_EQ(Screen(view->Handle()).Cut(), "") << in.code;
        SaveScreenshot(frame->Handle(), "figures-tick-readout-" + in.code);
    }
    EXPECT_EQ(wrong, "");
}

// The tick chart while trades come in: the 均价 of the newest trade is the
// day's trades so far weighted by their volumes, at every moment.
TEST_F(TrendTest, TheTickChartsAverageFollowsTheTradesAsTheyCome)
{
    ASSERT_NO_FATAL_FAILURE(Open(figures::kNight));
    std::string wrong;
    for (const Instrument& x : {Find(2100, "cu2602"), Find(1000, "600000")}) {
        ASSERT_TRUE(x);
        TRendForm* view = OpenTrend(x, true);
        ASSERT_NE(view, nullptr);
        for (int trade = 0; trade < 12; ++trade) {
            market.StepTrade();
            ASSERT_TRUE(Settled(x));
            const std::vector<sim::SimTick> ticks = market.Ticks(x.m, x.i);
            GuiPump([&] { return view->tick.GetTickCount() == int(ticks.size()); }, 30000);
            SendMessage(view->Handle(), WM_KEYDOWN, VK_END, 0);
            double weighted = 0, volume = 0;
            for (const sim::SimTick& t : ticks) {
                weighted += double(t.price) * t.lastVolume;
                volume += t.lastVolume;
            }
            const std::string expected = Price(int32_t(weighted / volume), *x.in);
            GuiPump([&] { return figures::Trim(GbkToUtf8(view->Label10->Caption())) == expected; }, 5000);
            const std::string shown = figures::Trim(GbkToUtf8(view->Label10->Caption()));
            if (shown != expected)
                wrong += x.in->code + " trade " + std::to_string(ticks.size()) + ": " + shown + ", records give " +
                         expected + "\n";
        }
    }
    EXPECT_EQ(wrong, "");
}

// Later in the day the chart shows only its newest trades, and the average
// line over them still counts every trade of the day from the first: each
// point painted is the records' volume-weighted average up to that trade.
TEST_F(TrendTest, TheTickChartsAverageLineCountsTheDayFromItsFirstTrade)
{
    ASSERT_NO_FATAL_FAILURE(Open(figures::kNight));
    std::string wrong;
    for (int moment : {90, 300}) {
        ClockAt(moment);
        for (const Instrument& x : {Find(2100, "cu2602"), Find(1000, "600000"), Find(2300, "IF2612")}) {
            ASSERT_TRUE(x);
            TRendForm* view = OpenTrend(x, true);
            ASSERT_NE(view, nullptr);
            ASSERT_TRUE(Settled(x));
            // The day's list and the push of the clock's leap race: no trade may count twice.
            const std::vector<sim::SimTick> ticks = market.Ticks(x.m, x.i);
            // Until the chart has painted up to the newest trade.
            GuiPump([&] { return view->tick.GetTickCount() == int(ticks.size()) && view->tick.endShown == int(ticks.size()); },
                    30000);
            const _Tick& chart = view->tick;
            ASSERT_EQ(chart.GetTickCount(), int(ticks.size())) << x.in->code;
            ASSERT_GT(chart.firstShown, 0) << x.in->code << ": the day's first trades are not out of sight";
            ASSERT_NE(chart.GetAverageLine(), nullptr);
            double weighted = 0, volume = 0;
            for (int k = 0; k < chart.endShown; ++k) {
                weighted += double(ticks[k].price) * ticks[k].lastVolume;
                volume += ticks[k].lastVolume;
                if (k < chart.firstShown)
                    continue;
                const double painted = chart.GetAverageLine()[k - chart.firstShown].value;
                // The line keeps its values as floats.
                if (std::fabs(painted - weighted / volume) > weighted / volume * 1e-6) {
                    char text[160];
                    std::snprintf(text, sizeof text, "%s at %d, trade %d: painted %.3f, records give %.3f\n",
                                  x.in->code.c_str(), moment, k, painted, weighted / volume);
                    wrong += text;
                    break;
                }
            }
        }
    }
    EXPECT_EQ(wrong, "");
}

} // namespace

namespace {

// The trend of two days and of five, the cross-hair on minutes of the oldest
// day (for a night market, the Monday whose night began on the Friday): the
// read-out of that day's minutes, its date, the
// minute's end, its price, its volume in lots and its amount or the open
// interest after it, the day's average price so far; a future's night past
// midnight and both days' ends.
TEST_F(TrendTest, TheReadOutOfTheOldestDayOfAManyDayTrendIsThatDaysMinutes)
{
    ASSERT_NO_FATAL_FAILURE(Open(figures::kNight));
    std::string wrong;
    struct Case {
        uint16_t market;
        const char* code;
        int back; // trading days
    };
    const Case cases[] = {{2100, "cu2602", 1}, {2100, "cu2602", 4}, {1000, "600000", 1}, {1000, "600000", 4}};
    for (const Case& c : cases) {
        const Instrument x = Find(c.market, c.code);
        const int back = c.back;
        ASSERT_TRUE(x);
        TRendForm* view = OpenTrend(x);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(Settled(x));
        for (int n = 0; n < back; ++n)
            SendMessage(view->Handle(), WM_KEYDOWN, VK_DOWN, 0); // one day more
        const std::vector<sim::SimBar> bars = market.Day(x.m, x.i, -back);
        // The days oldest first: the oldest holds its opening point and a point a minute.
        const bool loaded = GuiPump([&] {
            return view->trend.DayCount() == back + 1 && view->trend.Day(0)->GetPointCount() > int(bars.size());
        }, 5000);
        std::string days;
        for (int i = 0; i < view->trend.DayCount(); ++i)
            days += " " + std::to_string(view->trend.Day(i)->GetPointCount()) + (view->trend.Day(i)->historyDay ? "h" : "");
        ASSERT_TRUE(loaded) << x.in->code << days;
        Screen(view->Handle()); // the days laid out by a paint of what they hold
        const sim::SimInstrument& in = *x.in;
        const bool futures = market.Markets()[x.m].type == 1;
        // The cross-hair on a minute of the oldest day: point k is minute
        // k - 1. Several points share a pixel on a chart of many days, and the
        // pointer reads the first of them.
        const _TickData& oldest = *view->trend.Day(0);
        view->cursorVisible = true;
        for (size_t want : {size_t(1), size_t(101), bars.size()}) {
            const TrendPlotPoint* points = oldest.GetPlotPoints();
            size_t k = want;
            while (k < bars.size() && points[k - 1].x == points[k].x)
                ++k;
            while (k > 1 && points[k - 1].x == points[k].x)
                --k;
            const TrendPlotPoint& point = points[k];
            view->FormMouseMove(view, TShiftState(), point.x, point.y);
            double volume = 0, turnover = 0;
            for (size_t n = 0; n < k; ++n)
                volume += bars[n].volume, turnover += bars[n].turnover;
            const sim::SimBar& b = bars[k - 1];
            const int end = (b.minute + 1) % (24 * 60);
            char clock[8];
            std::snprintf(clock, sizeof clock, "%02d:%02d", end / 60, end % 60);
            std::vector<std::string> expected = {
                std::to_string(market.TradingDate(-back)), clock, Price(b.close, in),
                Fixed(b.volume / std::max<uint16_t>(1, in.volumeUnit), 0),
                futures ? std::to_string(b.openInterest) : Fixed(b.turnover, 0)};
            std::vector<std::string> shown;
            for (TLabel* l : {view->Label6, view->Label13, view->Label7, view->Label9, view->Label12})
                shown.push_back(figures::Trim(GbkToUtf8(l->Caption())));
            // The average to the last decimal shown, however it is rounded.
            const std::string average = figures::Trim(GbkToUtf8(view->Label10->Caption()));
            const double exact = turnover / (volume * in.multiplier);
            if (std::fabs(std::atof(average.c_str()) - exact) > std::pow(10.0, -in.decimals) + 1e-9)
                shown.push_back("均价 " + average), expected.push_back("均价 " + Fixed(exact, in.decimals + 2));
            if (shown != expected)
                wrong += figures::Mismatch(in.code + " day " + std::to_string(-back) + " minute " + std::to_string(b.minute),
                                           shown, &expected);
        }
        EXPECT_EQ(Screen(view->Handle()).Cut(), "") << in.code;
        SaveScreenshot(frame->Handle(), "figures-trend-" + std::to_string(back + 1) + "-days-" + in.code);
    }
    EXPECT_EQ(wrong, "");
}

} // namespace

namespace {

// The price-volume page: a row per price the day traded at, its volume in
// lots, its share of the day's volume and the share of it that met the
// offer; for a future also the day's volume by what each trade did to the
// open interest. Worked out from the records' trades, for a future at night
// and a share.
TEST_F(TrendTest, ThePriceVolumePageSumsTheRecordsTradesByPriceAndByKind)
{
    ASSERT_NO_FATAL_FAILURE(Open(figures::kNight));
    std::string wrong;
    for (const Instrument& x : {Find(2100, "cu2602"), Find(1000, "600000")}) {
        ASSERT_TRUE(x);
        VIEW_ATTR_15 attr;
        MakeDefaultViewAttr(VIEW_TREND, &attr);
        attr.Instrument = x.stk;
        ASSERT_NE(Show(attr), nullptr);
        ASSERT_TRUE(Settled(x));
        attr.Flags |= TREND_PRICE_VOLUME;
        auto* view = dynamic_cast<TRendForm*>(Show(attr));
        ASSERT_NE(view, nullptr);
        const sim::SimInstrument& in = *x.in;
        const sim::SimQuote q = market.Quote(x.m, x.i);
        const std::vector<sim::SimTick> ticks = market.Ticks(x.m, x.i);
        const uint64_t unit = std::max<uint16_t>(1, in.volumeUnit);

        // By price: what met the offer (the buyers') and what met the bid.
        std::map<std::string, std::pair<uint64_t, uint64_t>> levels;
        uint64_t total = 0;
        // By kind, in the page's order: 多换 空换 双开 双平 多开 空开 空平 多平.
        uint64_t kinds[8] = {};
        uint32_t interest = q.prevOpenInterest;
        for (const sim::SimTick& t : ticks) {
            const uint64_t v = uint64_t(t.lastVolume);
            auto& [buy, sell] = levels[Fixed(double(t.price) / in.divisor, in.decimals)];
            (t.side == 0 ? buy : sell) += v;
            total += v;
            const int64_t change = int64_t(t.openInterest) - int64_t(interest), lots = change / int64_t(unit);
            interest = t.openInterest;
            const bool buyer = t.side == 0;
            if (lots == 0)
                kinds[buyer ? 0 : 1] += v;
            else if (lots == int64_t(v / unit))
                kinds[2] += v;
            else if (lots == -int64_t(v / unit))
                kinds[3] += v;
            else if (lots > 0)
                kinds[buyer ? 4 : 5] += v;
            else
                kinds[buyer ? 6 : 7] += v;
        }
        auto share = [&](uint64_t v) { return Fixed(v * 100.0 / double(total), 2) + "%"; };
        std::map<std::string, std::vector<std::string>> expected;
        for (const auto& [price, v] : levels)
            expected[price] = {std::to_string((v.first + v.second) / unit), share(v.first + v.second),
                               Fixed(v.first * 100.0 / double(v.first + v.second), 2) + "%"};
        static const char* const kKinds[8] = {"多换", "空换", "双开", "双平", "多开", "空开", "空平", "多平"};
        for (int k = 0; k < 8; ++k)
            expected[kKinds[k]] = {std::to_string(kinds[k]), share(kinds[k])};

        // The grids draw a row's first and last columns themselves and its
        // middle one in a bitmap of its own, right after the first: a row is
        // its first column's text, then the bitmap's texts, then its last column.
        const bool future = market.Markets()[x.m].type == 1;
        // The rows of the grids as painted: a row's first column, then its cells.
        auto rowsOf = [](const figures::Painted& p) {
            std::map<std::string, std::vector<std::string>> shown;
            const DrawnText* prices = p.Find("成交价");
            if (!prices)
                return shown;
            const DrawnText* kindsGrid = p.Find("多换");
            std::vector<std::string>* row = nullptr;
            for (const DrawnText& t : p.texts) {
                const bool grid = t.surface == prices->surface || (kindsGrid && t.surface == kindsGrid->surface);
                const bool cell = !t.window && t.visible.bottom - t.visible.top <= 20;
                if (grid && t.run.top > 0 && t.run.left < 50)
                    row = &(shown[figures::Trim(t.text)] = {});
                else if (row && (cell || (grid && t.run.top > 0))) {
                    // A later paint of the row's bitmap stands for the earlier ones.
                    if (cell && row->size() >= 2 && t.text.find('%') == std::string::npos)
                        row->clear();
                    row->push_back(figures::Trim(t.text));
                }
            }
            return shown;
        };
        auto mismatches = [&](const std::map<std::string, std::vector<std::string>>& shown) {
            std::string out;
            for (const auto& [key, cells] : shown) {
                const auto e = expected.find(key);
                if (e == expected.end() || cells != e->second)
                    out += figures::Mismatch(in.code + " " + key, cells, e == expected.end() ? nullptr : &e->second);
            }
            return out;
        };
        // The page shows once its grids hold the day's trades.
        const figures::Painted p = ScreenWhen(view->Handle(), [&](const figures::Painted& p) {
            const auto shown = rowsOf(p);
            return shown.size() > 5 && mismatches(shown).empty() && (!future || p.Find("多换"));
        });
        ASSERT_NE(p.Find("成交价"), nullptr) << in.code;
        const DrawnText* kindsGrid = p.Find("多换");
        const auto shown = rowsOf(p);
        const int rows = int(shown.size());
        wrong += mismatches(shown);
        EXPECT_GT(rows, 5) << in.code;
        EXPECT_EQ(kindsGrid != nullptr, market.Markets()[x.m].type == 1) << in.code;
        EXPECT_EQ(p.Cut(), "") << in.code;
        SaveScreenshot(frame->Handle(), "figures-price-volume-" + in.code);
    }
    EXPECT_EQ(wrong, "");
}

} // namespace

namespace {

// The side panel's "价" page: what each trade did to the open interest as
// shares of the day's volume, the buyers' and sellers' average prices, and
// the read-out of the highest price traded, from the records' trades; for a
// future at night and a share.
TEST_F(TrendTest, TheSidePanelsPricePageSharesAndAveragesAreTheRecordsTrades)
{
    ASSERT_NO_FATAL_FAILURE(Open(figures::kNight));
    std::string wrong;
    for (const Instrument& x : {Find(2100, "cu2602"), Find(1000, "600000")}) {
        ASSERT_TRUE(x);
        TRendForm* view = OpenTrend(x);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(Settled(x));

        const sim::SimInstrument& in = *x.in;
        const bool futures = market.Markets()[x.m].type == 1;
        const std::vector<sim::SimTick> ticks = market.Ticks(x.m, x.i);
        std::map<int32_t, std::pair<double, double>> levels; // the buyers', the others'
        double buy = 0, sell = 0, buyAmount = 0, sellAmount = 0, total = 0;
        // 多换 空换 双开 双平 多开 空开 空平 多平
        double kinds[8] = {};
        double interest = market.Quote(x.m, x.i).prevOpenInterest;
        for (const sim::SimTick& t : ticks) {
            const double v = t.lastVolume, change = double(t.openInterest) - interest;
            interest = t.openInterest;
            const bool buyer = t.side == 0;
            (buyer ? levels[t.price].first : levels[t.price].second) += v;
            (buyer ? buy : sell) += v;
            (buyer ? buyAmount : sellAmount) += v * t.price;
            total += v;
            const int kind = change == 0 ? (buyer ? 0 : 1) : change == v ? 2 : change == -v ? 3 : change > 0 ? (buyer ? 4 : 5)
                                                                                                     : (buyer ? 6 : 7);
            kinds[kind] += v;
        }
        std::vector<std::pair<std::string, std::string>> expected = {
            {"多方均价", Fixed(buyAmount / buy / in.divisor, in.decimals)},
            {"空方均价", Fixed(sellAmount / sell / in.divisor, in.decimals)},
            {"价格", Price(levels.rbegin()->first, in)},
            {"多方成交", std::to_string(int64_t(levels.rbegin()->second.first) / std::max<uint16_t>(1, in.volumeUnit))},
            {"空方成交", std::to_string(int64_t(levels.rbegin()->second.second) / std::max<uint16_t>(1, in.volumeUnit))}};
        static const char* const kKinds[8] = {"多换", "空换", "双开", "双平", "多开", "空开", "空平", "多平"};
        if (futures)
            for (int k = 0; k < 8; ++k)
                expected.emplace_back(kKinds[k], Fixed(float(kinds[k] / total * 100), 1) + "%");
        // The page shows once the buyers' average of the day's trades is in.
        const figures::Painted p = SidePage(view, "价", "多方均价", expected[0].second);
        ASSERT_FALSE(p.texts.empty()) << x.in->code;
        // A value stands right of its label; in the right column of the
        // kinds, left of it.
        for (const auto& [label, value] : expected) {
            const DrawnText* l = p.Find(label);
            std::string shown = l ? "(none)" : "(no label)";
            const bool rightColumn = l && futures && (label == "空换" || label == "双平" || label == "空开" || label == "多平");
            for (const DrawnText* best = nullptr; const DrawnText& t : p.texts) {
                const int middle = l ? (l->run.top + l->run.bottom) / 2 : 0;
                if (!l || &t == l || middle < t.run.top || middle >= t.run.bottom)
                    continue;
                const bool side = rightColumn ? t.run.right <= l->run.left : t.run.left >= l->run.right;
                const bool nearer = !best || (rightColumn ? t.run.right > best->run.right : t.run.left < best->run.left);
                if (side && nearer)
                    best = &t, shown = figures::Trim(t.text);
            }
            if (shown != value)
                wrong += in.code + " " + label + ": " + shown + ", records give " + value + "\n";
        }
        // The two captions of the header strip stand in a strip of 15 pixels
        // that their glyphs fill without being cut, but not their cells.
        figures::Painted body = p;
        std::erase_if(body.texts, [](const DrawnText& t) { return t.text == "对比模式" || t.text == "设置统计范围"; });
        EXPECT_EQ(body.Cut(), "") << in.code;
        SaveScreenshot(frame->Handle(), "figures-side-price-page-" + in.code);
    }
    EXPECT_EQ(wrong, "");
}

} // namespace

namespace {

// The side panel's facts page of an option: its terms from the series the
// simulator lists, and the figures worked from its price and its
// underlying's: intrinsic and time value, premium rate and leverage; for a
// call and a put.
TEST_F(TrendTest, TheFactsPageOfAnOptionGivesItsTermsAndTheFiguresOfItsPrices)
{
    ASSERT_NO_FATAL_FAILURE(Open(figures::kDay));
    const int m = market.FindMarket(2400);
    ASSERT_GE(m, 0);
    std::vector<Instrument> options;
    for (bool call : {true, false})
        for (const sim::SimInstrument& in : market.Markets()[m].instruments)
            if (in.series >= 0 && in.call == call) {
                options.push_back(Find(2400, in.code.c_str()));
                break;
            }
    ASSERT_EQ(options.size(), 2u);
    // A copper option: five figures a ton, on a future of five tons a lot.
    options.push_back(Find(2400, "cu2602-C-72000"));
    std::string wrong;
    for (const Instrument& x : options) {
        ASSERT_TRUE(x);
        int um = -1, ui = -1;
        ASSERT_TRUE(market.UnderlyingOf(x.m, x.i, um, ui));
        const Instrument u = Find(market.Markets()[um].id, market.Markets()[um].instruments[ui].code.c_str());
        ASSERT_TRUE(u);
        TRendForm* view = OpenTrend(x);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(Settled(x));
        ASSERT_TRUE(Settled(u));
        const figures::Painted p = SidePage(view, "资", "行权价格");
        ASSERT_FALSE(p.texts.empty()) << x.in->code;

        const sim::SimInstrument& in = *x.in;
        const sim::SimOptionSeries& series = market.OptionSeries()[size_t(in.series)];
        const double s = double(market.Quote(u.m, u.i).last) / u.in->divisor;
        const double v = double(market.Quote(x.m, x.i).last) / in.divisor, k = in.strike;
        // An option and its underlying are both priced per unit of the
        // underlying (an index point, a ton): one option exercises into one
        // such unit, whatever the size of a lot.
        const double r = 1, intrinsic = std::max(0.0, in.call ? s - k : k - s);
        char expiry[16];
        std::snprintf(expiry, sizeof expiry, "%04u-%02u-%02u", series.expiry / 10000, series.expiry / 100 % 100,
                      series.expiry % 100);
        const std::vector<std::pair<std::string, std::string>> expected = {
            {"行权方式", series.exerciseStyle == 0 ? "欧式" : "美式"},
            {"期权种类", in.call ? "认购" : "认沽"},
            {"行权价格", Fixed(k, 2)},
            {"到期日", expiry},
            {"内在价值", Fixed(intrinsic, 2)},
            {"时间价值", Fixed(std::max(0.0, v - intrinsic), 2)},
            {"溢价率", Fixed(in.call ? ((k + v / r) / s - 1) * 100 : (1 - (k - v / r) / s) * 100, 2)},
            {"杠杆比率", Fixed(s / (v * r), 2)},
            {"行权比例", "1"}};
        for (const auto& [label, value] : expected)
            if (const std::string shown = p.After(label); shown != value)
                wrong += in.code + " " + label + ": " + shown + ", records give " + value + "\n";
        EXPECT_EQ(p.Cut(), "") << in.code;
        SaveScreenshot(frame->Handle(), "figures-side-facts-" + in.code);
    }
    EXPECT_EQ(wrong, "");
}

} // namespace
