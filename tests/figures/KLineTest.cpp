// The K-line chart: its read-outs and titles in the instrument's own
// decimals, with the figures of the simulator's bars.
#include "FiguresFixture.h"

#include "charts/dialogs/ZoneStatDlg.h"
#include "charts/kline/TechForm.h"
#include "controls/XPEdit.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace {

using KLineRun = figures::ScreenRun;

// Every K-line suite runs at night full screen and in the day session at 1280 x 800.
const KLineRun kKLineScreens[] = {{figures::kNight, 1920, 1080, "figures-kline"},
                                  {figures::kDay, 1280, 800, "figures-kline-day-1280x800"}};

// A bar of some minutes as the records give it: the minutes of one trading
// day taken in runs of the period's length, stamped with the end of the last.
struct RecordBar {
    std::string time; // as the data window shows it: "12-10 22:00"
    int32_t open = 0, high = 0, low = 0, close = 0;
    double volume = 0, turnover = 0;
    uint32_t interest = 0;
};

class KLineTest : public FiguresTest, public testing::WithParamInterface<KLineRun> {
protected:
    // The chart of a period: its cycle code (8 the day). Unless the caller
    // waits itself, it waits until the chart holds the records' newest bar
    // and, for days, weeks and months, as many of the records' bars as its
    // plot fits.
    TTechForm* OpenKLine(const Instrument& x, uint8_t cycle = 8, bool waitForBars = true)
    {
        VIEW_ATTR_15 attr;
        MakeDefaultViewAttr(VIEW_KLINE, &attr);
        attr.Instrument = x.stk;
        attr.Cycle = cycle;
        auto* view = dynamic_cast<TTechForm*>(Show(attr));
        if (view && waitForBars) {
            // The server answers with up to 2,000 days.
            const size_t records = MinutesOf(cycle) ? 0 : DayBars(x, cycle, 2000).size();
            if (!GuiPump([&] { return HoldsTheRecords(*view, x, cycle, records); }, 30000))
                ADD_FAILURE() << ChartState(*view, x, cycle, records);
        }
        return view;
    }

    // The minutes of a minute period's bar; 0 for days, weeks and months.
    static int MinutesOf(uint8_t cycle)
    {
        switch (cycle) {
        case 1: return 1;
        case 4: return 5;
        case 5: return 15;
        case 6: return 30;
        case 7: return 60;
        case 13: return 120;
        case 14: return 240;
        default: return 0;
        }
    }
    // The records' newest bar of a period: today's so far.
    RecordBar NewestBar(const Instrument& x, uint8_t cycle) const
    {
        const int minutes = MinutesOf(cycle);
        return minutes ? MinuteBars(x, minutes, 1).back() : DayBars(x, cycle).back();
    }
    static size_t Fits(const TTechForm& view)
    {
        const double plot = view.chartRect.right - view.chartRect.left - (view.AxisShown() ? view.axisWidth : 0);
        return plot > 0 ? size_t(std::trunc(plot * 0.93 / view.Pitch())) : 0;
    }
    // The chart's newest bar is the records' and, for a period of days, it
    // holds as many of the `records` bars as its plot fits.
    bool HoldsTheRecords(const TTechForm& view, const Instrument& x, uint8_t cycle, size_t records) const
    {
        const RecordBar newest = NewestBar(x, cycle);
        const KLineBar* last = view.barCount ? &view.bars[view.barCount - 1] : nullptr;
        if (!last || last->open != newest.open || last->high != newest.high || last->low != newest.low ||
            last->close != newest.close)
            return false;
        return MinutesOf(cycle) || (Fits(view) > 0 && view.slotCount >= std::min(records, Fits(view)));
    }
    static std::string Prices(int32_t open, int32_t high, int32_t low, int32_t close)
    {
        return "opens " + std::to_string(open) + ", highs " + std::to_string(high) + ", lows " + std::to_string(low) +
               ", closes " + std::to_string(close);
    }
    std::string ChartState(const TTechForm& view, const Instrument& x, uint8_t cycle, size_t records) const
    {
        const RecordBar newest = NewestBar(x, cycle);
        std::string out = x.in->code + " cycle " + std::to_string(cycle) + ": " + std::to_string(view.slotCount) +
                          " bars where " + std::to_string(Fits(view)) + " fit";
        if (!MinutesOf(cycle))
            out += " and the records hold " + std::to_string(records);
        if (view.barCount) {
            const KLineBar& last = view.bars[view.barCount - 1];
            char time[32];
            std::snprintf(time, sizeof time, "%04d%02d%02d %02d:%02d", BarTimeYear(last.time), BarTimeMonth(last.time),
                          BarTimeDay(last.time), BarTimeHour(last.time), BarTimeMinute(last.time));
            out += "; the newest " + std::string(time) + " " + Prices(last.open, last.high, last.low, last.close);
        }
        return out + ", the records' " + newest.time + " " + Prices(newest.open, newest.high, newest.low, newest.close);
    }
    // The read-out's labels of the bar under the cursor.
    static std::vector<std::string> ReadOut(const TTechForm& view, std::initializer_list<int> labels)
    {
        std::vector<std::string> shown;
        for (int n : labels)
            shown.push_back(GbkToUtf8(view.InfoLabels[n]->Caption()));
        return shown;
    }

    // The data window switched on, once its grid is painted down to the line
    // of time `newest`: the texts of the grid, or none.
    figures::Painted DataWindow(TTechForm& view, bool futures, const std::string& newest)
    {
        view.SwitchBottomPage(28);
        const std::string header = futures ? "持仓量" : "成交额(万)";
        return ScreenWhen(view.Handle(), [&](const figures::Painted& all) {
                   const figures::Painted grid = all.SurfaceWithBoth("时间", header);
                   const DrawnText* head = grid.Find("时间");
                   if (!view.DataWindowShown() || !head)
                       return false;
                   const auto lines = grid.LinesBelow(head->run.top);
                   return !lines.empty() && lines.back()[0] == newest;
               }).SurfaceWithBoth("时间", header);
    }
    // A line for each of the grid's lines (time, then the cells) that is not
    // the records' bar of its time; `near` may take a shown cell for the
    // records' where the two differ by no more than the bar's precision.
    static std::string Unlike(const std::string& what, const std::vector<std::vector<std::string>>& lines,
                              const std::map<std::string, std::vector<std::string>>& expected,
                              const std::function<void(std::vector<std::string>&, const std::vector<std::string>&)>& near = {})
    {
        std::string wrong;
        for (const std::vector<std::string>& cells : lines) {
            const auto bar = expected.find(cells[0]);
            std::vector<std::string> shown(cells.begin() + 1, cells.end());
            if (bar != expected.end() && near)
                near(shown, bar->second);
            if (bar == expected.end() || shown != bar->second)
                wrong += figures::Mismatch(what + " " + cells[0], shown, bar == expected.end() ? nullptr : &bar->second);
        }
        return wrong;
    }

    // The records' bars as they stand at the simulator's clock: a wait for
    // the chart asks for them at every turn, and the market moves only with
    // its clock.
    std::vector<RecordBar> Kept(const Instrument& x, int kind, int length, int count,
                                const std::function<std::vector<RecordBar>()>& make) const
    {
        if (keptAt_ != market.LiveClock()) {
            kept_.clear();
            keptAt_ = market.LiveClock();
        }
        const auto key = std::tuple(x.m, x.i, kind, length, count);
        const auto at = kept_.find(key);
        return at != kept_.end() ? at->second : kept_.emplace(key, make()).first->second;
    }
    mutable std::map<std::tuple<int, int, int, int, int>, std::vector<RecordBar>> kept_;
    mutable int keptAt_ = -1;

    // The bars of `period` minutes of the last `days` finished trading days and of today so far.
    std::vector<RecordBar> MinuteBars(const Instrument& x, int period, int days) const
    {
        return Kept(x, 0, period, days, [&] { return MakeMinuteBars(x, period, days); });
    }
    std::vector<RecordBar> MakeMinuteBars(const Instrument& x, int period, int days) const
    {
        // A market that trades at night counts the minutes of a trading day
        // from the evening before: past midnight on from 24 hours, the day
        // session from 33:00 (9:00 of the trading day itself).
        const bool night = market.Markets()[x.m].dayEnd >= 2400;
        std::vector<RecordBar> out;
        for (int day = -days; day <= 0; ++day) {
            // Today's minutes end with the one forming, so far.
            const std::vector<sim::SimBar> minutes = day < 0 ? market.Day(x.m, x.i, day) : market.Today(x.m, x.i).minutes;
            for (size_t k = 0; k < minutes.size(); ++k) {
                const sim::SimBar& b = minutes[k];
                if (k % size_t(period) == 0)
                    out.push_back({"", b.open, b.high, b.low, b.close, 0, 0, 0});
                RecordBar& r = out.back();
                r.high = std::max(r.high, b.high);
                r.low = std::min(r.low, b.low);
                r.close = b.close;
                r.volume += b.volume;
                r.turnover += b.turnover;
                r.interest = b.openInterest;
                int end = b.minute + 1; // a bar is stamped with the end of its last minute
                std::string date;
                if (!night)
                    date = figures::MonthDay(market.TradingDate(day), 0);
                else if (end > 30 * 60)
                    date = figures::MonthDay(market.TradingDate(day), 0), end -= 24 * 60;
                else
                    date = figures::MonthDay(market.TradingDate(day - 1), end / (24 * 60)), end %= 24 * 60;
                char t[16];
                std::snprintf(t, sizeof t, " %02d:%02d", end / 60, end % 60);
                r.time = date + t;
            }
        }
        return out;
    }

    // The bars of the days (cycle 8), weeks (9) or months (10) of the
    // records, today's from the quote, stamped yyyymmdd with their last day.
    std::vector<RecordBar> DayBars(const Instrument& x, int cycle, int records = 400) const
    {
        return Kept(x, 1, cycle, records, [&] { return MakeDayBars(x, cycle, records); });
    }
    std::vector<RecordBar> MakeDayBars(const Instrument& x, int cycle, int records) const
    {
        using namespace std::chrono;
        std::vector<sim::SimBar> days;
        for (const sim::SimBar& b : market.Bars(x.m, x.i, 0, records))
            if (b.day < 0)
                days.push_back(b);
        const sim::SimQuote q = market.Quote(x.m, x.i);
        days.push_back({0, 0, q.open, q.high, q.low, q.last, q.volume, q.turnover, q.openInterest});
        std::vector<RecordBar> out;
        long group = -1;
        for (const sim::SimBar& b : days) {
            const uint32_t date = market.TradingDate(b.day);
            const sys_days d{year_month_day{year(int(date / 10000)), month(date / 100 % 100), day(date % 100)}};
            // Weeks from Monday; 1970-01-01 was a Thursday.
            const long g = cycle == 9 ? (d.time_since_epoch().count() + 3) / 7 : cycle == 10 ? long(date / 100) : long(date);
            if (g != group)
                out.push_back({"", b.open, b.high, b.low, b.close, 0, 0, 0});
            group = g;
            RecordBar& r = out.back();
            r.high = std::max(r.high, b.high);
            r.low = std::min(r.low, b.low);
            r.close = b.close;
            r.volume += b.volume;
            r.turnover += b.turnover;
            r.interest = b.openInterest;
            r.time = std::to_string(date);
        }
        return out;
    }
};

class KLineZoomTest : public KLineTest {};

// A chart opened on an instrument for the first time fills its plot at the
// zoom it opens with, from the history the records hold; a share and a future.
TEST_F(KLineZoomTest, ANewlyOpenedInstrumentFillsThePlotWithItsHistory)
{
    ASSERT_NO_FATAL_FAILURE(Open(figures::kNight));
    for (const Instrument& x : {Find(1000, "600519"), Find(2100, "cu2603")}) {
        ASSERT_TRUE(x);
        TTechForm* view = OpenKLine(x, 8, false);
        ASSERT_NE(view, nullptr);
        const size_t history = market.Bars(x.m, x.i, 0, 5000).size();
        auto fits = [&] {
            const double plot = view->chartRect.right - view->chartRect.left - (view->AxisShown() ? view->axisWidth : 0);
            return size_t(std::trunc(plot * 0.93 / view->Pitch()));
        };
        const size_t wanted = std::min(history, fits());
        GuiPump([&] { return view->slotCount >= wanted; }, 5000);
        EXPECT_GE(view->slotCount, wanted) << x.in->code << ": " << view->slotCount << " bars where " << fits()
                                           << " fit and the records hold " << history;
        SaveScreenshot(frame->Handle(), "figures-kline-new-instrument-" + x.in->code);
    }
}

// On a slow network every day-based period fills its plot from the history
// the records hold and reaches today's bar, whichever period opens first: a
// long period opened after the day chart, over a cache the day chart filled,
// and before it, over none.
TEST_F(KLineZoomTest, EveryDayBasedPeriodFillsItsPlotAndReachesTodayOnASlowNetwork)
{
    ASSERT_NO_FATAL_FAILURE(Open(figures::kNight));
    server->SetAnswerDelay(150);
    const struct {
        const char* code;
        std::vector<uint8_t> cycles;
    } orders[] = {{"600519", {8, 9, 10}}, {"600000", {10, 9, 8}}};
    std::string wrong;
    for (const auto& order : orders) {
        const Instrument x = Find(1000, order.code);
        ASSERT_TRUE(x);
        for (uint8_t cycle : order.cycles) {
            TTechForm* view = OpenKLine(x, cycle, false);
            ASSERT_NE(view, nullptr);
            const size_t records = DayBars(x, cycle, 2000).size();
            if (!GuiPump([&] { return HoldsTheRecords(*view, x, cycle, records); }, 60000))
                wrong += ChartState(*view, x, cycle, records) + "\n";
        }
    }
    EXPECT_EQ(wrong, "");
}

// The keyboard's cursor put on the newest hour before the server's older
// bars come stays on that bar when they come: the pointer, which the cursor
// put under it, goes along, so that what the pointer reports next keeps it there.
TEST_F(KLineZoomTest, TheKeyboardCursorStaysOnItsBarWhenOlderBarsCome)
{
    ASSERT_NO_FATAL_FAILURE(Open(figures::kNight));
    // The server holds every request for bars before a time (the older bars)
    // until the cursor is put; the gate opens however the test ends.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        void Open()
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
            changed.notify_all();
        }
    };
    constexpr uint8_t kKLines = 12;
    const auto gate = std::make_shared<Gate>();
    const std::unique_ptr<Gate, void (*)(Gate*)> opensAtEnd(gate.get(), [](Gate* g) { g->Open(); });
    server->SetHandler(kKLines, [gate, plain = server->HandlerOf(kKLines)](sim::Session& s, const sim::Frame& f) {
        if (f.payload.size() >= 40 && sim::GetU32(f.payload, 36) != 0) {
            std::unique_lock<std::mutex> lock(gate->mutex);
            gate->changed.wait(lock, [&] { return gate->open; });
        }
        plain(s, f);
    });
    const Instrument x = Find(2100, "cu2602");
    ASSERT_TRUE(x);
    TTechForm* view = OpenKLine(x, 7, false);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(GuiPump([&] { return HoldsTheRecords(*view, x, 7, 0); }, 20000)) << ChartState(*view, x, 7, 0);
    ASSERT_LT(view->slotCount, Fits(*view)) << "the older bars came before the cursor was put";
    SendMessage(view->Handle(), WM_KEYDOWN, VK_LEFT, 0);
    RecordBar newest = NewestBar(x, 7);
    std::erase_if(newest.time, [](char c) { return c == '-' || c == ' ' || c == ':'; });
    ASSERT_TRUE(GuiPump([&] { return ReadOut(*view, {11})[0] == newest.time; }, 10000));
    gate->Open();
    ASSERT_TRUE(GuiPump([&] { return view->slotCount >= Fits(*view); }, 30000)) << ChartState(*view, x, 7, 0);
    POINT pointer{};
    ASSERT_TRUE(GetCursorPos(&pointer));
    ASSERT_TRUE(ScreenToClient(view->Handle(), &pointer));
    SendMessage(view->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(pointer.x, pointer.y));
    EXPECT_EQ(ReadOut(*view, {11})[0], newest.time);
}

// The price chart's titles and the read-out of the last bar, for copper (no
// decimals) and a stock (two), at night and in the day session.
TEST_P(KLineTest, TheTitlesAndTheReadOutOfTheLastDayBarInTheInstrumentsDecimals)
{
    const KLineRun& run = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open(run.minutes, run.width, run.height));
    for (const Instrument& x : {Find(2100, "cu2602"), Find(1000, "600000")}) {
        ASSERT_TRUE(x);
        ASSERT_NE(OpenKLine(x), nullptr);
        ASSERT_TRUE(Settled(x));
        TTechForm* view = OpenKLine(x);
        ASSERT_NE(view, nullptr);
        // The daily bars: the server's finished days, then today's from the quote.
        const std::vector<sim::SimBar> bars = market.Bars(x.m, x.i, 0, 5);
        ASSERT_EQ(bars.size(), 5u);
        const sim::SimQuote q = market.Quote(x.m, x.i);
        double sum = 0;
        for (size_t k = 0; k + 1 < bars.size(); ++k)
            sum += bars[k].close;
        sum += q.last;
        const std::string ma = "MA1:" + figures::Fixed(sum / 5 / x.in->divisor, x.in->decimals) + " ";
        // Volumes are whole: the volume chart's title carries no decimals.
        const std::string volume = "VOLUME:" + figures::Fixed(double(q.volume) / std::max<uint16_t>(1, x.in->volumeUnit), 0);
        SendMessage(view->Handle(), WM_KEYDOWN, VK_LEFT, 0); // the cursor on the last bar
        const figures::Painted p = ScreenWhen(view->Handle(), [&](const figures::Painted& p) {
            return ReadOut(*view, {11})[0] == std::to_string(market.TradingDate(0)) && p.Find(ma) &&
                   (p.Find(volume) || p.Find(volume + " "));
        });
        EXPECT_TRUE(p.Find(ma)) << x.in->code << " has no " << ma;
        EXPECT_TRUE(p.Find(volume) || p.Find(volume + " ")) << x.in->code << " has no " << volume;
        EXPECT_EQ(GbkToUtf8(view->InfoLabels[11]->Caption()), std::to_string(market.TradingDate(0))) << x.in->code;
        EXPECT_EQ(GbkToUtf8(view->InfoLabels[14]->Caption()), Price(q.last, *x.in)) << x.in->code;
        EXPECT_EQ(GbkToUtf8(view->InfoLabels[15]->Caption()), Price(q.open, *x.in)) << x.in->code;
        EXPECT_EQ(GbkToUtf8(view->InfoLabels[16]->Caption()), Price(q.high, *x.in)) << x.in->code;
        EXPECT_EQ(GbkToUtf8(view->InfoLabels[17]->Caption()), Price(q.low, *x.in)) << x.in->code;
        // The day's volume in lots and its amount in yuan, whole in the read-out's
        // narrow strip; futures show their open interest in the amount's place.
        EXPECT_EQ(GbkToUtf8(view->InfoLabels[18]->Caption()), volume.substr(volume.find(':') + 1)) << x.in->code;
        const bool futures = market.Markets()[x.m].type == 1;
        const std::string amount = futures ? std::to_string(q.openInterest) : Amount(q.turnover);
        EXPECT_EQ(GbkToUtf8(view->InfoLabels[19]->Caption()), amount) << x.in->code;
        const DrawnText* shown = p.Find(amount);
        EXPECT_TRUE(shown && shown->run.left >= shown->visible.left && shown->run.right <= shown->visible.right)
            << x.in->code << " " << amount << " cut at the strip's edge";
        EXPECT_EQ(p.Cut(), "") << x.in->code;
    }
    SaveScreenshot(frame->Handle(), run.shot);
}

INSTANTIATE_TEST_SUITE_P(Screens, KLineTest, testing::ValuesIn(kKLineScreens));

} // namespace

namespace {

// The data window: a line per day bar, every column of the shown bars from
// the simulator's records, the volume in lots and the amount in 万 yuan, for
// a share, a bond (lots of ten) and an index whose day turns over some 10^10
// yuan; a future's last column is its open interest at the day's end.
class KLineDataTest : public KLineTest {};

TEST_P(KLineDataTest, EveryShownBarOfTheDataWindowIsTheRecordsBar)
{
    const KLineRun& run = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open(run.minutes, run.width, run.height));
    for (const Instrument& x : {Find(1000, "600000"), Find(1000, "000001"), Find(2100, "cu2602"), Find(1000, "019547")}) {
        ASSERT_TRUE(x);
        ASSERT_NE(OpenKLine(x), nullptr);
        ASSERT_TRUE(Settled(x));
        TTechForm* view = OpenKLine(x);
        ASSERT_NE(view, nullptr);
        const bool futures = market.Markets()[x.m].type == 1;
        const uint32_t today = market.TradingDate(0);
        char todayText[16];
        std::snprintf(todayText, sizeof todayText, "%04u-%02u-%02u", today / 10000, today / 100 % 100, today % 100);
        // The window shows once its grid is painted down to today's line.
        const figures::Painted p = DataWindow(*view, futures, todayText);
        ASSERT_TRUE(view->DataWindowShown()) << x.in->code;
        ASSERT_FALSE(p.texts.empty()) << x.in->code;

        const sim::SimInstrument& in = *x.in;
        const double unit = std::max<uint16_t>(1, in.volumeUnit);
        auto date = [](uint32_t d) {
            char t[16];
            std::snprintf(t, sizeof t, "%04u-%02u-%02u", d / 10000, d / 100 % 100, d % 100);
            return std::string(t);
        };
        // The finished days, then today's bar from the quote. A bar carries its
        // amount in single precision: an index's 10^10 yuan to some 10^3.
        auto last = [&](double yuan, uint32_t interest) {
            return futures ? std::to_string(interest) : Fixed(double(float(yuan)) / 1e4, 2);
        };
        std::map<std::string, std::vector<std::string>> expected;
        for (const sim::SimBar& b : market.Bars(x.m, x.i, 0, 400))
            if (b.day < 0)
                expected[date(market.TradingDate(b.day))] = {Price(b.open, in), Price(b.high, in), Price(b.low, in),
                                                            Price(b.close, in), Fixed(b.volume / unit, 0),
                                                            last(b.turnover, b.openInterest)};
        const sim::SimQuote q = market.Quote(x.m, x.i);
        expected[date(market.TradingDate(0))] = {Price(q.open, in), Price(q.high, in), Price(q.low, in),
                                                Price(q.last, in), Fixed(q.volume / unit, 0),
                                                last(q.turnover, q.openInterest)};

        // The lines of the grid below its header, each read left to right.
        const DrawnText* head = p.Find("时间");
        ASSERT_NE(head, nullptr);
        const std::vector<std::vector<std::string>> lines = p.LinesBelow(head->run.top);
        EXPECT_GT(lines.size(), 10u) << in.code;
        EXPECT_EQ(Unlike(in.code, lines, expected), "");
        EXPECT_EQ(p.Cut(), "") << in.code;
        SaveScreenshot(frame->Handle(), std::string(run.shot) + "-data-" + in.code);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, KLineDataTest, testing::ValuesIn(kKLineScreens));

} // namespace

namespace {

class KLineMinuteDataTest : public KLineTest {};

// The data window of a minute period: every shown bar is the records'
// minutes of one trading day merged in runs of the period, the night session
// dated by the calendar it traded on and counted into the trading day it
// opens, the last bar today's so far. The periods the chart reads whole from
// the server (5, 60) and those it merges itself (15 from 5, 120 from 60);
// futures in their night session and in their day session (gold's night ends
// at 2:30, half an hour into a run that the day goes on with), a share, a bond
// and an index in their morning and after their close.
TEST_P(KLineMinuteDataTest, EveryShownBarOfAMinutePeriodIsTheRecordsMinutesMerged)
{
    const KLineRun& run = GetParam();
    struct Period {
        int code, minutes;
    };
    const Period periods[] = {{4, 5}, {5, 15}, {7, 60}, {13, 120}};
    std::string wrong;
    ASSERT_NO_FATAL_FAILURE(Open(run.minutes, run.width, run.height));
    for (const Instrument& x : {Find(2100, "cu2602"), Find(2100, "au2702"), Find(1000, "600000"), Find(1000, "000001"),
                                Find(1000, "019547")}) {
        ASSERT_TRUE(x);
        ASSERT_NE(OpenKLine(x), nullptr);
        ASSERT_TRUE(Settled(x));
        const bool futures = market.Markets()[x.m].type == 1;
        const double unit = std::max<uint16_t>(1, x.in->volumeUnit);
        for (const Period& period : periods) {
            TTechForm* view = OpenKLine(x, period.code);
            ASSERT_NE(view, nullptr);
            // Today's bars come from the trend; the earlier days' join them
            // once the server has answered.
            const size_t today = MinuteBars(x, period.minutes, 0).size();
            const auto rows = [&] {
                size_t n = 0;
                for (COLORREF colour; !view->DataCellText(0, int(n + 1), colour).empty();)
                    ++n;
                return n;
            };
            EXPECT_TRUE(GuiPump([&] { return rows() > today + 10; }, 10000)) << x.in->code << " " << period.minutes;
            const std::vector<RecordBar> bars = MinuteBars(x, period.minutes, 30);
            // The window shows once its grid is painted down to the newest line.
            const figures::Painted p = DataWindow(*view, futures, bars.back().time);
            ASSERT_TRUE(view->DataWindowShown());
            const DrawnText* head = p.Find("时间");
            ASSERT_NE(head, nullptr);
            const std::string what = x.in->code + " " + std::to_string(period.minutes) + "min";
            std::map<std::string, std::vector<std::string>> expected;
            for (const RecordBar& b : bars)
                expected[b.time] = {Price(b.open, *x.in), Price(b.high, *x.in), Price(b.low, *x.in),
                                    Price(b.close, *x.in), Fixed(b.volume / unit, 0),
                                    futures ? std::to_string(b.interest) : Fixed(b.turnover / 1e4, 2)};
            const std::vector<std::vector<std::string>> lines = p.LinesBelow(head->run.top);
            // A bar carries its amount in single precision, today's as the
            // difference of the day's running amount in single precision: a
            // cent of 万 either way, and some millionths of the day's amount
            // (an index's 10^10 yuan to some 10^3).
            wrong += Unlike(what, lines, expected, [&](std::vector<std::string>& shown, const std::vector<std::string>& records) {
                if (!futures && shown.size() == 6 &&
                    std::fabs(std::atof(shown[5].c_str()) - std::atof(records[5].c_str())) <
                        0.0101 + market.Quote(x.m, x.i).turnover / 1e4 * 1e-6)
                    shown[5] = records[5];
            });
            EXPECT_GT(lines.size(), 10u) << what;
            // The newest line is today's forming bar.
            EXPECT_TRUE(!lines.empty() && lines.back()[0] == bars.back().time)
                << what << ": the last line is " << (lines.empty() ? "none" : lines.back()[0]) << ", records give "
                << bars.back().time;
            EXPECT_EQ(p.Cut(), "") << what;
            if (period.minutes == 60)
                SaveScreenshot(frame->Handle(), std::string(run.shot) + "-data-60min-" + x.in->code);
        }
    }
    EXPECT_EQ(wrong, "");
}

INSTANTIATE_TEST_SUITE_P(Screens, KLineMinuteDataTest, testing::ValuesIn(kKLineScreens));

} // namespace

namespace {

// The read-out of the newest bar of an hour, a week and a month: the hour's
// minutes, the week's and the month's days merged, the volume in lots and
// the amount (a future's open interest) of the whole bar; the volume chart's
// title the same volume, the price chart's the average of the last closes.
class KLineReadOutTest : public KLineTest {};

TEST_P(KLineReadOutTest, TheReadOutOfTheNewestBarOfAnHourAWeekAndAMonthIsTheRecordsBarsMerged)
{
    const KLineRun& run = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open(run.minutes, run.width, run.height));
    std::string wrong;
    for (const Instrument& x : {Find(2100, "cu2602"), Find(1000, "600000")}) {
        ASSERT_TRUE(x);
        ASSERT_NE(OpenKLine(x), nullptr);
        ASSERT_TRUE(Settled(x));
        const bool futures = market.Markets()[x.m].type == 1;
        const double unit = std::max<uint16_t>(1, x.in->volumeUnit);
        for (uint8_t cycle : {7, 9, 10}) {
            TTechForm* view = OpenKLine(x, cycle);
            ASSERT_NE(view, nullptr);
            RecordBar b = NewestBar(x, cycle);
            const std::string what = x.in->code + " cycle " + std::to_string(cycle);
            // The read-out dates an intraday bar mmddHHMM.
            std::erase_if(b.time, [](char c) { return c == '-' || c == ' ' || c == ':'; });
            const std::vector<std::string> expected = {
                b.time, Price(b.close, *x.in), Price(b.open, *x.in), Price(b.high, *x.in), Price(b.low, *x.in),
                Fixed(b.volume / unit, 0), futures ? std::to_string(b.interest) : Amount(b.turnover)};
            const std::string volume = "VOLUME:" + expected[5];
            // The price chart's first average: of the last five bars' closes,
            // the older weeks and months merged from their days too.
            const std::vector<RecordBar> all = cycle == 7 ? MinuteBars(x, 60, 2) : DayBars(x, cycle);
            const size_t n = std::min<size_t>(5, all.size());
            double sum = 0;
            for (size_t k = all.size() - n; k < all.size(); ++k)
                sum += all[k].close;
            const std::string ma = "MA1:" + Fixed(sum / double(n) / x.in->divisor, x.in->decimals) + " ";
            // The cursor's read-out stands over the price axis, and a quote that moves the newest
            // bar repaints the axis under it: nothing may be cut before it shows.
            EXPECT_EQ(Screen(view->Handle()).Cut(), "") << what;
            SendMessage(view->Handle(), WM_KEYDOWN, VK_LEFT, 0); // the cursor on the newest bar
            const std::initializer_list<int> labels = {11, 14, 15, 16, 17, 18, 19};
            const figures::Painted p = ScreenWhen(view->Handle(), [&](const figures::Painted& p) {
                return ReadOut(*view, labels) == expected && (p.Find(volume) || p.Find(volume + " ")) && p.Find(ma);
            });
            const std::vector<std::string> shown = ReadOut(*view, labels);
            if (shown != expected)
                wrong += figures::Mismatch(what, shown, &expected);
            if (!p.Find(volume) && !p.Find(volume + " "))
                wrong += what + ": no " + volume + "\n";
            if (!p.Find(ma))
                wrong += what + ": no " + ma + "\n";
        }
    }
    EXPECT_EQ(wrong, "");
    SaveScreenshot(frame->Handle(), std::string(run.shot) + "-month");
}

INSTANTIATE_TEST_SUITE_P(Screens, KLineReadOutTest, testing::ValuesIn(kKLineScreens));

} // namespace

namespace {

// A future's day in the read-out: the exchange's settlement of a finished
// day (today's so far), and the change of its close from the settlement of
// the day before.
TEST_P(KLineReadOutTest, TheReadOutOfAFuturesDayGivesItsSettlementAndTheChangeFromTheOneBefore)
{
    const KLineRun& run = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open(run.minutes, run.width, run.height));
    std::string wrong;
    for (const Instrument& x : {Find(2100, "cu2602"), Find(2100, "m2605")}) {
        ASSERT_TRUE(x);
        ASSERT_NE(OpenKLine(x), nullptr);
        ASSERT_TRUE(Settled(x));
        TTechForm* view = OpenKLine(x);
        ASSERT_NE(view, nullptr);
        const sim::SimInstrument& in = *x.in;
        auto change = [&](int32_t price, int32_t from) {
            const std::string sign = price >= from ? "+" : "";
            return std::vector<std::string>{sign + Fixed(double(price - from) / in.divisor, in.decimals),
                                            sign + Fixed((price - from) * 100.0 / from, 2) + "%"};
        };
        // Today's bar: the settlement so far, the change from the previous
        // settlement; then a finished day two back.
        const sim::SimQuote q = market.Quote(x.m, x.i);
        const int32_t close = market.Day(x.m, x.i, -2).back().close, before = market.Settlement(x.m, x.i, -3);
        const std::vector<std::string> today = change(q.last, q.prevSettlement), finished = change(close, before);
        const std::vector<std::vector<std::string>> cases = {
            {std::to_string(market.TradingDate(0)), Price(q.last, in), today[0], today[1], Price(q.average, in)},
            {std::to_string(market.TradingDate(-2)), Price(close, in), finished[0], finished[1],
             Price(market.Settlement(x.m, x.i, -2), in)}};
        int presses = 1; // the cursor on the newest bar
        for (const std::vector<std::string>& expected : cases) {
            for (int k = 0; k < presses; ++k)
                SendMessage(view->Handle(), WM_KEYDOWN, VK_LEFT, 0);
            presses = 2;
            GuiPump([&] { return ReadOut(*view, {11, 14, 12, 13, 20}) == expected; }, 10000);
            const std::vector<std::string> shown = ReadOut(*view, {11, 14, 12, 13, 20});
            if (shown != expected)
                wrong += figures::Mismatch(in.code, shown, &expected);
        }
        EXPECT_TRUE(view->InfoLabels[20]->Visible()) << in.code;
        EXPECT_EQ(Screen(view->Handle()).Cut(), "") << in.code;
    }
    EXPECT_EQ(wrong, "");
    SaveScreenshot(frame->Handle(), std::string(run.shot) + "-settlement");
}

} // namespace

namespace {

// 区间统计 of the days the chart shows, as its menu opens it: the first day's
// open, the last's close, the range's high and low, its volume in lots, its
// amount (a future's change of open interest from the first day's end), the
// volume-weighted average of the closes, and the change and the range measured
// from the first day's close (a future's settlement).
class KLineZoneTest : public KLineTest {};

TEST_F(KLineZoneTest, TheZoneStatisticsOfTheShownDaysAreTheRecordsDaysSummed)
{
    ASSERT_NO_FATAL_FAILURE(Open(figures::kDay));
    std::string wrong;
    for (const Instrument& x : {Find(2100, "cu2602"), Find(1000, "600000")}) {
        ASSERT_TRUE(x);
        ASSERT_NE(OpenKLine(x), nullptr);
        ASSERT_TRUE(Settled(x));
        TTechForm* view = OpenKLine(x);
        ASSERT_NE(view, nullptr);
        // The dialog is modal: a timer reads it once it shows, and closes it.
        std::vector<std::string> shown;
        std::string from;
        TTimer reader(nullptr);
        reader.SetInterval(10);
        reader.OnTimer = [&](TObject*) {
            for (int i = 0; i < ::Screen->FormCount() && shown.empty(); ++i)
                if (auto* d = dynamic_cast<TZoneStatDlg*>(::Screen->Forms(i)); d && d->Visible()) {
                    from = d->StartEdit->Text();
                    shown.push_back(GbkToUtf8(d->CountLabel->Caption()));
                    for (int n = 0; n < 9; ++n)
                        shown.push_back(GbkToUtf8(d->Values[n]->Text()));
                    d->SetModalResult(mrOk);
                }
        };
        view->NZoneStatClick(nullptr);
        reader.SetEnabled(false);
        ASSERT_FALSE(shown.empty()) << x.in->code;

        const sim::SimInstrument& in = *x.in;
        const bool futures = market.Markets()[x.m].type == 1;
        std::erase(from, '-');
        const std::vector<RecordBar> days = DayBars(x, 8);
        auto first = std::find_if(days.begin(), days.end(), [&](const RecordBar& b) { return b.time == from; });
        ASSERT_NE(first, days.end()) << x.in->code << " from " << from;
        const RecordBar& f = *first;
        const RecordBar& l = days.back();
        int32_t high = f.high, low = f.low;
        double volume = 0, amount = 0, weighted = 0;
        for (auto b = first; b != days.end(); ++b) {
            high = std::max(high, b->high);
            low = std::min(low, b->low);
            volume += b->volume / std::max<uint16_t>(1, in.volumeUnit);
            amount += b->turnover;
            weighted += double(b->close) / in.divisor * (b->volume / std::max<uint16_t>(1, in.volumeUnit));
        }
        int firstDay = 0;
        while (std::to_string(market.TradingDate(firstDay)) != from && firstDay > -400)
            --firstDay;
        const double r = futures ? market.Settlement(x.m, x.i, firstDay) : f.close;
        const std::vector<std::string> expected = {
            "共" + std::to_string(days.end() - first) + "个", Price(f.open, in), Price(high, in), Price(low, in),
            Price(l.close, in), Fixed(volume, 0),
            futures ? Fixed(double(l.interest) - double(f.interest), 0) : Amount(amount),
            Fixed(weighted / volume, in.decimals),
            (l.close >= r ? "+" : "") + Fixed((l.close - r) * 100 / r, 2) + "%", Fixed((high - low) * 100 / r, 2) + "%"};
        if (shown != expected)
            wrong += figures::Mismatch(in.code + " from " + from, shown, &expected);
        EXPECT_GT(days.end() - first, 10) << in.code;
    }
    EXPECT_EQ(wrong, "");
}

} // namespace
