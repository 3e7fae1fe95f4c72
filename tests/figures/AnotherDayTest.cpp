// The machine's calendar on another day than the market's: a weekend after
// the market's Friday, the evening before it, past midnight in its night
// session, and the Monday after a holiday. The program keeps the market's
// time from the server: ex-rights still apply to a share's bars, today's bar
// is dated the market's trading day and an option's days to expiry count
// from it.
#include "FiguresFixture.h"

#include "charts/kline/TechForm.h"
#include "charts/trend/RendForm.h"
#include "controls/KestTabSet.h"

namespace {

struct MachineDay {
    int year, month, day, hour, minute;
    const char* name;
};
void PrintTo(const MachineDay& d, std::ostream* os) { *os << d.name; }

const MachineDay kMachineDays[] = {
    {2026, 12, 13, 10, 0, "Sunday_after_the_markets_Friday"},
    {2026, 12, 10, 21, 30, "Thursday_evening_before_it"},
    {2026, 12, 12, 0, 30, "past_midnight_of_Friday_night"},
    {2027, 1, 4, 9, 30, "Monday_after_New_Years_Day"},
};

class AnotherDayTest : public FiguresTest, public testing::WithParamInterface<MachineDay> {
protected:
    static std::chrono::sys_days Day(uint32_t yyyymmdd)
    {
        using namespace std::chrono;
        return sys_days{year_month_day{year(int(yyyymmdd / 10000)), month(yyyymmdd / 100 % 100), day(yyyymmdd % 100)}};
    }
};

// 招商银行's day bars under 前复权: each bar of the records brought into
// today's share structure by undoing, oldest first, every event after it
// (price x (1 + shares per share) + dividend per share); today's bar is dated
// the market's trading day.
TEST_P(AnotherDayTest, ExRightsApplyAndTodayIsTheMarketsTradingDay)
{
    const MachineDay& d = GetParam();
    MachineClockAt(d.year, d.month, d.day, d.hour, d.minute);
    ASSERT_NO_FATAL_FAILURE(Open(figures::kNight));
    const Instrument x = Find(1000, "600036");
    ASSERT_TRUE(x);
    VIEW_ATTR_15 attr;
    MakeDefaultViewAttr(VIEW_KLINE, &attr);
    attr.Instrument = x.stk;
    attr.Cycle = 8;
    auto* view = dynamic_cast<TTechForm*>(Show(attr));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(Settled(x));
    GuiPump([&] { return view->barCount > 200; }, 5000);

    std::vector<sim::SimRightsEvent> events = sim::SimMarket::RightsEvents();
    std::sort(events.begin(), events.end(), [](auto& a, auto& b) { return a.day < b.day; });
    std::map<uint32_t, int32_t> expected; // yyyymmdd -> adjusted close
    for (const sim::SimBar& b : market.Bars(x.m, x.i, 0, 5000)) {
        // Today's bar stands at the last trade.
        double p = b.day == 0 ? market.Quote(x.m, x.i).last : b.close;
        for (const sim::SimRightsEvent& e : events)
            if (b.day < e.day)
                p = (p - e.dividendPer10 / 10.0) / (1.0 + (e.bonusPer10 + e.transferPer10) / 100000.0);
        expected[market.TradingDate(b.day)] = static_cast<int32_t>(std::lround(p));
    }
    std::string wrong;
    int compared = 0;
    auto compare = [&] {
        wrong.clear();
        compared = 0;
        for (uint32_t k = 0; k < view->barCount; ++k) {
            const KLineBar& bar = view->bars[k];
            const uint32_t date = BarTimeYear(bar.time) * 10000 + BarTimeMonth(bar.time) * 100 + BarTimeDay(bar.time);
            const auto it = expected.find(date);
            if (it == expected.end()) {
                wrong += "a bar dated " + std::to_string(date) + " the records do not have\n";
                continue;
            }
            ++compared;
            // Each event rounds to the unit once.
            if (std::abs(bar.close - it->second) > 2)
                wrong += std::to_string(date) + ": " + Price(bar.close, *x.in) + ", records adjusted " +
                         Price(it->second, *x.in) + "\n";
        }
        const KLineBar& last = view->bars[view->barCount - 1];
        return wrong.empty() && compared > 200 &&
               BarTimeYear(last.time) * 10000 + BarTimeMonth(last.time) * 100 + BarTimeDay(last.time) ==
                   int(market.TradingDate(0));
    };
    view->SetExRightsState(1);
    // The adjusted bars come once the chart has the rights it asked for.
    GuiPump(compare, 10000);
    ASSERT_GT(view->barCount, 200u);
    EXPECT_GT(compared, 200);
    EXPECT_EQ(wrong, "");
    const KLineBar& today = view->bars[view->barCount - 1];
    EXPECT_EQ(BarTimeYear(today.time) * 10000 + BarTimeMonth(today.time) * 100 + BarTimeDay(today.time),
              int(market.TradingDate(0)));
    SaveScreenshot(frame->Handle(), std::string("figures-another-day-exrights-") + d.name);
}

// The facts page of an index option expiring the week after the market's
// Friday: its days to expiry count from the market's trading day, as its
// greeks do, whatever the machine's date.
TEST_P(AnotherDayTest, AnOptionsDaysToExpiryCountFromTheMarketsDay)
{
    const MachineDay& d = GetParam();
    MachineClockAt(d.year, d.month, d.day, d.hour, d.minute);
    ASSERT_NO_FATAL_FAILURE(Open(figures::kDay));
    const int m = market.FindMarket(2400);
    ASSERT_GE(m, 0);
    Instrument x;
    for (const sim::SimInstrument& in : market.Markets()[m].instruments)
        if (in.series >= 0 && market.OptionSeries()[size_t(in.series)].contract == "IO2612") {
            x = Find(2400, in.code.c_str());
            break;
        }
    ASSERT_TRUE(x);
    VIEW_ATTR_15 attr;
    MakeDefaultViewAttr(VIEW_TREND, &attr);
    attr.Instrument = x.stk;
    auto* view = dynamic_cast<TRendForm*>(Show(attr));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(Settled(x));
    int at = -1;
    for (int i = 0; i < view->TabChooser->Tabs()->Count(); ++i)
        if (GbkToUtf8(view->TabChooser->Tabs()->Strings(i)) == "资")
            at = i;
    ASSERT_GE(at, 0);
    view->TabChooserLButtonDown(view->TabChooser, at, 0);
    const sim::SimOptionSeries& series = market.OptionSeries()[size_t(x.in->series)];
    const auto days = (Day(series.expiry) - Day(market.TradingDate(0))).count();
    const figures::Painted p = ScreenWhen(view->Handle(), [&](const figures::Painted& all) {
                                   return all.SurfaceWith("剩余天数").After("剩余天数") == std::to_string(days);
                               }).SurfaceWith("剩余天数");
    EXPECT_EQ(p.After("剩余天数"), std::to_string(days));
}

INSTANTIATE_TEST_SUITE_P(Days, AnotherDayTest, testing::ValuesIn(kMachineDays),
                         [](const testing::TestParamInfo<MachineDay>& i) { return std::string(i.param.name); });

} // namespace
