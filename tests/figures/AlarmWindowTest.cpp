// The alarm window: every name, figure and time of a triggered alarm whole in its cell.
#include "FiguresFixture.h"

#include "charts/trend/RendForm.h"

#include "views/Alarm.h"
#include "views/ViewServices.h"
#include "views/AlarmWin.h"
#include "controls/XPStringGrid.h"

namespace {

class AlarmWindowTest : public FiguresTest {
protected:
    // The frame at `minutes` into the day, with its alarm engine.
    void OpenWithAlarms(int minutes)
    {
        ASSERT_NO_FATAL_FAILURE(Open(minutes));
        if (!Alarm)
            CreateAlarmEngine();
        ASSERT_NE(Alarm, nullptr);
    }
    // A chart of the instrument, which subscribes its pushes.
    VIEW_ATTR_15 ChartOf(const Instrument& x, uint32_t flags = 0)
    {
        VIEW_ATTR_15 attr;
        MakeDefaultViewAttr(VIEW_TREND, &attr);
        attr.Instrument = x.stk;
        attr.Flags |= flags;
        return attr;
    }
};

TEST_F(AlarmWindowTest, ANightFuturesAlarmShowsItsNameAndPriceWhole)
{
    ASSERT_NO_FATAL_FAILURE(OpenWithAlarms(figures::kNight));
    const Instrument x = Find(2100, "cu2602");
    ASSERT_TRUE(x);
    ASSERT_TRUE(Settled(x));
    AlarmData a{};
    a.instrument = x.stk;
    a.priceUp = a.priceDown = a.curVolume = a.volume = a.amount = UnsetLimit();
    a.priceUp = 1;
    ASSERT_GE(Alarm->AddAlarm(a), 0);
    // Fired by the quote as a push fires it: the window shows when.
    auto minute = [] {
        SYSTEMTIME t{};
        GetLocalTime(&t);
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
        return std::string(text);
    };
    const std::string before = minute();
    Alarm->CheckAlarms(x.stk, QuoteOf(x));
    const std::string after = minute();
    ASSERT_NE(Alarm->At(Alarm->Count() - 1).triggerFlags, 0u);
    TAlarmWin window;
    window.FillGrid();
    window.Show();
    Capture();
    const figures::Painted p = Screen(window.AlarmGrid->Handle());
    EXPECT_NE(p.Find("沪铜2602"), nullptr);
    EXPECT_NE(p.Find(Price(market.Quote(x.m, x.i).last, *x.in)), nullptr);
    EXPECT_TRUE(p.Find(before) || p.Find(after)) << "no " << before;
    EXPECT_EQ(p.Cut(), "");
    SaveScreenshot(window.Handle(), "figures-alarm-window");
}

// A share's quotes show its volumes in lots of 100 shares: the volume limits
// a trader types count lots too. Each limit fires at the share's own figure
// and not one lot above it.
TEST_F(AlarmWindowTest, AShareVolumeAlarmsCountTheLotsItsQuoteShows)
{
    ASSERT_NO_FATAL_FAILURE(OpenWithAlarms(figures::kNight));
    const Instrument x = Find(1000, "600000");
    ASSERT_TRUE(x);
    VIEW_ATTR_15 attr = ChartOf(x);
    ASSERT_NE(Show(attr), nullptr);
    ASSERT_TRUE(Settled(x));
    const std::vector<sim::SimTick> ticks = market.Ticks(x.m, x.i);
    ASSERT_FALSE(ticks.empty());
    // The quote's answer can bring the day's figures before the push that
    // carries the last trade's volume.
    ASSERT_TRUE(GuiPump([&] { return QuoteOf(x)->lastVolume == ticks.back().lastVolume; }, 5000))
        << QuoteOf(x)->lastVolume << " against " << ticks.back().lastVolume;
    const float lastLots = static_cast<float>(ticks.back().lastVolume / x.in->volumeUnit);
    const float dayLots = static_cast<float>(market.Quote(x.m, x.i).volume / x.in->volumeUnit);
    struct Case {
        float curVolume, volume;
        uint32_t flags;
    };
    const Case cases[] = {{lastLots, UnsetLimit(), ALARM_CUR_VOLUME},
                          {lastLots + 1, UnsetLimit(), 0},
                          {UnsetLimit(), dayLots, ALARM_VOLUME},
                          {UnsetLimit(), dayLots + 1, 0}};
    for (const Case& c : cases) {
        AlarmData a{};
        a.instrument = x.stk;
        a.priceUp = a.priceDown = a.amount = UnsetLimit();
        a.curVolume = c.curVolume;
        a.volume = c.volume;
        const int at = Alarm->AddAlarm(a);
        ASSERT_GE(at, 0);
        Alarm->CheckAlarms(x.stk, QuoteOf(x));
        EXPECT_EQ(Alarm->At(at).triggerFlags, c.flags) << "现手上限 " << c.curVolume << ", 成交量上限 " << c.volume;
    }
}

// A restart keeps the day's snapshot of the run before until the first
// trade arrives. The simulator started anew earlier in its day: an alarm above
// that session's highest trade but below the kept price must stay quiet, and
// fire once the market itself trades through it.
TEST_F(AlarmWindowTest, AKeptPriceDoesNotFireAnAlarmAfterARestartButTheMarketDoes)
{
    const int m = market.FindMarket(2100), i = market.FindInstrument(m, "cu2602");
    // An earlier moment whose high stays below a later moment's last.
    int early = -1, late = -1;
    for (int t2 : {300, 250, 200, 150}) {
        ClockAt(t2);
        const int32_t last = market.Quote(m, i).last;
        for (int t1 = 20; t1 < t2 - 20 && early < 0; t1 += 10) {
            ClockAt(t1);
            if (market.Quote(m, i).high < last)
                early = t1, late = t2;
        }
        if (early >= 0)
            break;
    }
    ASSERT_GE(early, 0) << "the records have no such pair of moments";
    ClockAt(0);

    ASSERT_NO_FATAL_FAILURE(OpenWithAlarms(late));
    const Instrument x = Find(2100, "cu2602");
    ASSERT_TRUE(x);
    // Its ticks are kept too, and asked for again at the restart.
    VIEW_ATTR_15 attr = ChartOf(x, TREND_TICK);
    auto* chart = dynamic_cast<TRendForm*>(Show(attr));
    ASSERT_NE(chart, nullptr);
    ASSERT_TRUE(Settled(x));
    GuiPump([&] { return chart->tick.GetTickCount() == int(market.Ticks(x.m, x.i).size()); }, 10000);
    const int32_t kept = market.Quote(x.m, x.i).last;
    ClockAt(early);
    const int32_t high = market.Quote(x.m, x.i).high;
    ClockAt(late);
    const float limit = float((kept + high) / 2) / float(x.in->divisor);
    AlarmData a{};
    a.instrument = x.stk;
    a.priceUp = a.priceDown = a.curVolume = a.volume = a.amount = UnsetLimit();
    a.priceUp = limit;
    ASSERT_GE(Alarm->AddAlarm(a), 0);

    ASSERT_NO_FATAL_FAILURE(Restart([&] { ClockAt(early); }));
    ASSERT_NE(Alarm, nullptr);
    int at = -1;
    for (int k = 0; k < Alarm->Count(); ++k)
        if (Alarm->At(k).instrument.index == x.stk.index && Alarm->At(k).priceUp == limit)
            at = k;
    ASSERT_GE(at, 0) << "the alarm was not kept";
    const Instrument again = Find(2100, "cu2602");
    ASSERT_NE(Show(attr), nullptr);
    ASSERT_TRUE(Settled(again));
    ProcessMessages(); // what the settling pushes posted
    EXPECT_EQ(Alarm->At(at).triggerFlags, 0u) << "fired at " << limit << " while the session's high is "
                                                << Price(high, *x.in);

    // The market trades on to the kept price: its own trade fires the alarm.
    ClockAt(late);
    ASSERT_TRUE(Settled(again));
    GuiPump([&] { return Alarm->At(at).triggerFlags != 0; }, 30000);
    EXPECT_EQ(Alarm->At(at).triggerFlags, uint32_t(ALARM_PRICE_UP));
}

} // namespace
