// The alarm window: every name and figure of a triggered alarm whole in its cell.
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
    Alarm->At(Alarm->Count() - 1).triggerFlags = 1;
    TAlarmWin window;
    window.FillGrid();
    window.Show();
    Capture();
    const figures::Painted p = Screen(window.AlarmGrid->Handle());
    EXPECT_NE(p.Find("沪铜2602"), nullptr);
    EXPECT_NE(p.Find(Price(market.Quote(x.m, x.i).last, *x.in)), nullptr);
    EXPECT_EQ(p.Cut(), "");
    SaveScreenshot(window.Handle(), "figures-alarm-window");
}

} // namespace
