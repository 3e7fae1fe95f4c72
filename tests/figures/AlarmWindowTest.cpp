// The alarm window: every name, figure and time of a triggered alarm whole in its cell.
#include "FiguresFixture.h"

#include "views/Alarm.h"
#include "views/ViewServices.h"
#include "views/AlarmWin.h"
#include "controls/XPStringGrid.h"

namespace {

class AlarmWindowTest : public FiguresTest {};

TEST_F(AlarmWindowTest, ANightFuturesAlarmShowsItsNameAndPriceWhole)
{
    ASSERT_NO_FATAL_FAILURE(Open(figures::kNight));
    if (!Alarm)
        CreateAlarmEngine();
    ASSERT_NE(Alarm, nullptr);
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
    ASSERT_NO_FATAL_FAILURE(Open(figures::kNight));
    if (!Alarm)
        CreateAlarmEngine();
    ASSERT_NE(Alarm, nullptr);
    const Instrument x = Find(1000, "600000");
    ASSERT_TRUE(x);
    // A chart of the share subscribes its pushes.
    VIEW_ATTR_15 attr;
    MakeDefaultViewAttr(VIEW_TREND, &attr);
    attr.Instrument = x.stk;
    ASSERT_NE(Show(attr), nullptr);
    ASSERT_TRUE(Settled(x));
    const std::vector<sim::SimTick> ticks = market.Ticks(x.m, x.i);
    ASSERT_FALSE(ticks.empty());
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

} // namespace
