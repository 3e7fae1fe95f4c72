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

} // namespace
