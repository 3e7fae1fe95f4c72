/*
 * Checks the clock of a market: its session date, trading day, opening date and the index of the
 * current minute. Tests either load the markets at a chosen UTC instant or set a clock by hand and
 * move it on with AdvanceMarketClock. Markets with a night session count hours past 24 from the
 * evening that began the session, so 02:30 on Saturday is 26:30 of Friday. Tests that advance a
 * clock set the market's state to open first, since the clock stands still otherwise.
 */
#include "marketdata/MarketFixture.h"

#include "platform/Time.h"

using namespace fixture;

namespace {

// The exchanges of the fixture keep Beijing time (UTC+8) but one.
BarTime BeijingToUtc(int y, int mo, int d, int h, int mi)
{
    BarTime t = MakeBarTime(y, mo, d, h, mi);
    if (h >= 8)
        return MakeBarTime(y, mo, d, h - 8, mi);
    // Before 08:00 the UTC date is the day before, so the hour gains 16 instead of losing 8: 6
    // March 00:30 becomes 5 March 16:30. The day is subtracted as a date, which carries over month
    // and year ends.
    MinuteTimeSubDay(t);
    return MakeBarTime(BarTimeYear(t), BarTimeMonth(t), BarTimeDay(t), h + 16, mi);
}

} // namespace

// One instant and what the night market must make of it. The clock's date is that of the session's
// evening, and its hour may pass 24; the trading day is the date the session counts for, so Friday
// evening belongs to Monday.
struct ClockCase {
    const char* when;
    BarTime utc;
    CTimeFields clock;
    CTimeFields tradingDay;
    CTimeFields openingDate;
};

TEST_F(OfflineMarketTest, NightMarketClockBelongsToTheSessionThatBeganTheEveningBefore)
{
    // 2024-03-06 is a Wednesday; 9-10 March a weekend; 9-16 February the
    // Spring Festival holidays (4 and 18 February extra working Sundays).
    const ClockCase cases[] = {
        {"Wed 00:30", BeijingToUtc(2024, 3, 6, 0, 30), {2024, 3, 5, 24, 30, 0}, {2024, 3, 6}, {2024, 3, 5}},
        {"Wed 16:00", BeijingToUtc(2024, 3, 6, 16, 0), {2024, 3, 5, 40, 0, 0}, {2024, 3, 6}, {2024, 3, 5}},
        {"Wed 21:00", BeijingToUtc(2024, 3, 6, 21, 0), {2024, 3, 6, 21, 0, 0}, {2024, 3, 7}, {2024, 3, 6}},
        {"Fri 23:00", BeijingToUtc(2024, 3, 8, 23, 0), {2024, 3, 8, 23, 0, 0}, {2024, 3, 11}, {2024, 3, 8}},
        {"Sat 10:00", BeijingToUtc(2024, 3, 9, 10, 0), {2024, 3, 8, 26, 30, 0}, {2024, 3, 11}, {2024, 3, 8}},
        {"Sun 10:00", BeijingToUtc(2024, 3, 10, 10, 0), {2024, 3, 8, 26, 30, 0}, {2024, 3, 11}, {2024, 3, 8}},
        {"Sun 22:00", BeijingToUtc(2024, 3, 10, 22, 0), {2024, 3, 8, 26, 30, 0}, {2024, 3, 11}, {2024, 3, 8}},
        // Holiday Monday: the last session opened on Wednesday evening (Thursday's).
        {"Mon 12 Feb 10:00", BeijingToUtc(2024, 2, 12, 10, 0), {2024, 2, 9, 34, 0, 0}, {2024, 2, 12}, {2024, 2, 7}},
    };
    for (const ClockCase& c : cases) {
        Load(c.utc);
        const TMarketData& fut = M(kFutures);
        EXPECT_EQ(fut.clock, c.clock) << c.when;
        // Follows the extended hours and may exceed 1439: the weekend rows stand at 26:30, which
        // is 1590.
        EXPECT_EQ(fut.minuteOfDay, c.clock.hour * 60 + c.clock.minute) << c.when;
        EXPECT_EQ(fut.GetTradingDay(), c.tradingDay) << c.when;
        EXPECT_EQ(fut.openingDate, c.openingDate) << c.when;
    }
}

TEST_F(OfflineMarketTest, DayMarketsKeepCalendarTimeInTheirOwnZone)
{
    Load(BeijingToUtc(2024, 3, 6, 8, 0));
    EXPECT_EQ(M(kStocks).clock, CTimeFields(2024, 3, 6, 8, 0, 0));
    EXPECT_EQ(M(kStocks).GetTradingDay(), CTimeFields(2024, 3, 6));
    // At 08:00 the last session opened is still Tuesday's.
    EXPECT_EQ(M(kStocks).openingDate, CTimeFields(2024, 3, 5)); // before today's open
    EXPECT_EQ(+M(kStocks).info.groups[0].currentPoint, 0);

    // Five hours west of UTC, an hour less in summer: 14:00 UTC is 10:00 there.
    Load(MakeBarTime(2024, 7, 1, 14, 0));
    EXPECT_EQ(M(kAbroad).clock, CTimeFields(2024, 7, 1, 10, 0, 0));
    EXPECT_EQ(+M(kAbroad).info.groups[0].currentPoint, 90);
    // The same instant is 22:00 in Beijing, so the stock market has already opened that day.
    EXPECT_EQ(M(kStocks).openingDate, CTimeFields(2024, 7, 1));

    // After the holidays the opening date skips back over them.
    Load(BeijingToUtc(2024, 2, 17, 10, 0));
    // 17 February is a Saturday after the holidays; the last day with a session is Thursday the
    // 8th.
    EXPECT_EQ(M(kStocks).openingDate, CTimeFields(2024, 2, 8));
}

// The time is written as decimal digits, 93015 for 09:30:15. The other fields are what the market
// must report once its clock has been moved there.
struct StateStep {
    uint32_t hhmmss;
    bool tradingNow;
    bool inWindow;
    bool beforeOpen;
    uint16_t point;
};

TEST_F(OfflineMarketTest, StockMarketPassesPreOpenOpenBreakAndClose)
{
    Load();
    TMarketData& sh = M(kStocks);
    sh.SetMarketTime({2024, 3, 6, 9, 0, 0});
    // Has to be set before the steps, or none of them would move the clock.
    sh.state = MARKET_OPEN;
    const StateStep steps[] = {
        {91700, false, true, true, 0},      // pre-open auction
        {93015, true, true, false, 0},      // open
        {113000, false, true, false, 119},  // lunch break
        {125959, false, true, false, 120},
        {130100, true, true, false, 121},   // afternoon
        {150500, false, false, false, 239}, // closed
        {100000, false, false, false, 239}, // the clock never goes back
    };
    // The steps build on one another and must stay in order. Points number the trading minutes
    // from 0 and skip the break: the morning's 120 minutes end at 119, 13:01 is 121, and after the
    // close the point rests at 239, the last of 240.
    for (const StateStep& s : steps) {
        sh.AdvanceMarketClock(s.hhmmss);
        EXPECT_EQ(sh.IsTradingNow(), s.tradingNow) << s.hhmmss;
        EXPECT_EQ(sh.IsInTradingWindow(), s.inWindow) << s.hhmmss;
        EXPECT_EQ(sh.IsBeforeGroupOpen(0), s.beforeOpen) << s.hhmmss;
        EXPECT_EQ(+sh.info.groups[0].currentPoint, s.point) << s.hhmmss;
    }
    EXPECT_EQ(sh.clock, CTimeFields(2024, 3, 6, 15, 5, 0));

    // Only an open market's clock moves between synchronisations.
    sh.state = MARKET_CLOSED;
    // The time is later than 15:05, so only the closed state can hold the clock back.
    sh.AdvanceMarketClock(155900);
    EXPECT_EQ(sh.clock.hour, 15);
    EXPECT_TRUE(sh.IsClosed());
    EXPECT_TRUE(sh.IsStateOpenOrClosed());
}

TEST_F(OfflineMarketTest, NightSessionGroupsCloseAtTheirOwnTimes)
{
    Load();
    TMarketData& fut = M(kFutures);
    fut.SetMarketTime({2024, 3, 6, 21, 30, 0});
    fut.state = MARKET_OPEN;
    EXPECT_TRUE(fut.IsGroupInSession(0));
    EXPECT_TRUE(fut.IsGroupInSession(1));
    // Half an hour after the 21:00 start.
    EXPECT_EQ(+fut.info.groups[0].currentPoint, 30);

    fut.AdvanceMarketClock(234500); // SR closed its night at 23:30, CU trades on
    EXPECT_FALSE(fut.IsGroupInSession(0));
    EXPECT_TRUE(fut.IsGroupInSession(1));
    EXPECT_TRUE(fut.IsTradingNow());

    fut.AdvanceMarketClock(264500); // 02:45 of Thursday: both resting
    EXPECT_FALSE(fut.IsTradingNow());
    EXPECT_TRUE(fut.IsInTradingWindow());
    // The night from 21:00 to 02:30 has 330 minutes, so its last point is 329, held during the
    // rest.
    EXPECT_EQ(+fut.info.groups[1].currentPoint, 329);

    fut.AdvanceMarketClock(330100); // 09:01 of Thursday
    EXPECT_TRUE(fut.IsTradingNow());
    // The first group's night is shorter, 150 minutes up to 23:30; the first minute of the morning
    // adds one. Its points go on from the night and do not restart.
    EXPECT_EQ(+fut.info.groups[0].currentPoint, 151);
    EXPECT_EQ(fut.GetTradingDay(), CTimeFields(2024, 3, 7));
}

TEST_F(OfflineMarketTest, ClockRunsOnForTheWholeTimeSinceTheSynchronisation)
{
    Load();
    TMarketData& sh = M(kStocks);
    sh.SetMarketTime({2024, 3, 6, 9, 30, 0});
    sh.state = MARKET_OPEN;
    // Puts the synchronisation 125 seconds into the past, which moves 09:30:00 to 09:32:05. The
    // time argument 0 lies behind the clock, so only the elapsed ticks count.
    sh.syncTick = GetTickCount() - 125'000;
    sh.AdvanceMarketClock(0);
    EXPECT_EQ(sh.clock, CTimeFields(2024, 3, 6, 9, 32, 5));
    EXPECT_EQ(+sh.info.groups[0].currentPoint, 2);

    // The elapsed time is added to the synchronised 09:30 and not to the clock's present value: 15
    // hours give 24:30:00, where counting from 09:32:05 would give 24:32:05.
    sh.syncTick = GetTickCount() - 15 * 3600 * 1000; // across midnight into the night scale
    sh.AdvanceMarketClock(0);
    EXPECT_EQ(sh.clock, CTimeFields(2024, 3, 6, 24, 30, 0));

    sh.AdvanceMarketClock(93015); // a quote's own time cannot move it back
    EXPECT_EQ(sh.clock.hour, 24);
}

TEST_F(OfflineMarketTest, FridayNightsAndCalendarDates)
{
    Load();
    const TMarketData& fut = M(kFutures);
    // Minutes on the extended scale: 26:30, or 02:30 on Saturday. A market without a night session
    // answers -1.
    EXPECT_EQ(fut.GetFridayNightEnd(), 1590);
    EXPECT_EQ(M(kStocks).GetFridayNightEnd(), -1);
    // True from Saturday through Sunday night, when the clock rests at the end of Friday's
    // session, but not on Friday evening while that session is still running.
    EXPECT_TRUE(fut.IsInFridayNight({2024, 3, 9, 10, 0, 0}));
    EXPECT_TRUE(fut.IsInFridayNight({2024, 3, 10, 23, 0, 0}));
    EXPECT_FALSE(fut.IsInFridayNight({2024, 3, 8, 23, 0, 0}));
    EXPECT_FALSE(M(kStocks).IsInFridayNight({2024, 3, 9, 10, 0, 0}));
    // The two conversions are opposites over a weekend: trading day Monday began on Friday the
    // 8th, and Friday 22:00 counts for Monday the 11th.
    EXPECT_EQ(TradingDayToCalendarDay(&fut, {2024, 3, 11}), CTimeFields(2024, 3, 8));
    EXPECT_EQ(fut.TradingDayOf({2024, 3, 8, 22, 0, 0}), CTimeFields(2024, 3, 11));
    // The holiday calendar outweighs the weekday: a Monday is refused and a working Sunday
    // accepted.
    EXPECT_FALSE(fut.IsTradingDay({2024, 2, 12}));
    EXPECT_TRUE(fut.IsTradingDay({2024, 2, 18}));
}
