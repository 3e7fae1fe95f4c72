/*
 * Checks the merging of price bars into longer periods against a plain model of the same rule.
 * Expected cuts the source bars into groups by a key and a size limit and lets Combine fold each
 * group, RunMerge and RunMinuteMerge call the code under test, and ExpectSameBars compares the two
 * results. The day tests derive their keys from the calendar, while the night session tests use
 * SessionOf, which ties the minutes after midnight and the next day session to the evening before.
 * Those night tests call Load before they merge.
 */
#include "marketdata/KLineMerge.h"

#include "MarketFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <vector>

namespace {

namespace chr = std::chrono;

chr::sys_days Days(BarTime t)
{
    return chr::sys_days(chr::year(BarTimeYear(t)) / chr::month(unsigned(BarTimeMonth(t))) /
                         chr::day(unsigned(BarTimeDay(t))));
}

// Takes a minute of one day only, 0 to 1439; callers with a later minute must carry the whole days
// into d first.
BarTime ToBarTime(chr::sys_days d, int minuteOfDay = 0)
{
    chr::year_month_day ymd(d);
    return MakeBarTime(int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())), minuteOfDay / 60,
                       minuteOfDay % 60);
}

// Different moduli let the fields vary apart from each other, so a field taken from the wrong bar
// shows up. High never falls below open or close and low never rises above them: seed 40 gives
// open 3003, close 3040, high 3040 and low 2998.
KLineBar Bar(BarTime t, int seed)
{
    KLineBar b{};
    b.time = t;
    b.open = 3000 + seed % 37;
    b.close = 3000 + seed % 41;
    b.high = std::max(b.open, b.close) + seed % 5;
    b.low = std::min(b.open, b.close) - seed % 7;
    b.volume = 10 + seed % 13;
    b.amount = float(100 + seed % 17);
    b.openInterest = uint32_t(5000 + seed);
    b.settle = 3000 + seed % 11;
    b.sideVolume = float(seed % 3);
    b.otherVolume = float(seed % 4);
    return b;
}

// What a group of base bars must become, worked out from the members.
KLineBar Combine(const std::vector<KLineBar>& members)
{
    // The copy of the first bar supplies open, and sideVolume and otherVolume as well, which are
    // not summed. The group must not be empty.
    KLineBar out = members.front();
    double volume = 0;
    // Summed in single precision, so the total may carry rounding; ExpectSameBars compares it with
    // a float tolerance for that reason.
    float amount = 0;
    for (const KLineBar& b : members) {
        out.high = std::max(out.high, b.high);
        out.low = std::min(out.low, b.low);
        volume += b.volume;
        amount += b.amount;
    }
    // A merged bar carries the time of its last member, not of its first.
    out.time = members.back().time;
    out.close = members.back().close;
    out.openInterest = members.back().openInterest;
    out.settle = members.back().settle;
    out.volume = volume;
    out.amount = amount;
    return out;
}

// Groups of consecutive bars that share a key, at most size to a group.
template <class Key>
std::vector<KLineBar> Expected(const std::vector<KLineBar>& bars, int size, Key key)
{
    std::vector<KLineBar> out, group;
    for (const KLineBar& b : bars) {
        // The group is closed before the bar that no longer fits is added, so that bar opens the
        // next one. With size 5 and a constant key, 12 bars give groups of 5, 5 and 2; INT32_MAX
        // leaves the key alone to decide.
        if (!group.empty() && (key(b) != key(group.front()) || int(group.size()) == size)) {
            out.push_back(Combine(group));
            group.clear();
        }
        group.push_back(b);
    }
    // The last group is kept even when it is short; empty input yields no bars.
    if (!group.empty())
        out.push_back(Combine(group));
    return out;
}

void ExpectSameBars(const std::vector<KLineBar>& expected, const std::vector<KLineBar>& got)
{
    // Runs before the size check, because that assertion leaves the function: when the counts
    // differ, the report still tells where the two series part.
    for (size_t i = 0; i < std::min(expected.size(), got.size()); ++i)
        if (expected[i].time != got[i].time) {
            ADD_FAILURE() << "first difference at " << i << ": " << std::hex << expected[i].time << " vs " << got[i].time;
            break;
        }
    ASSERT_EQ(expected.size(), got.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        // The unary plus makes a value of the field, so the macros bind their references to a
        // temporary and not to the member itself.
        EXPECT_EQ(+expected[i].time, +got[i].time);
        EXPECT_EQ(+expected[i].open, +got[i].open);
        EXPECT_EQ(+expected[i].high, +got[i].high);
        EXPECT_EQ(+expected[i].low, +got[i].low);
        EXPECT_EQ(+expected[i].close, +got[i].close);
        EXPECT_DOUBLE_EQ(+expected[i].volume, +got[i].volume);
        EXPECT_FLOAT_EQ(+expected[i].amount, +got[i].amount);
        EXPECT_EQ(+expected[i].openInterest, +got[i].openInterest);
        EXPECT_EQ(+expected[i].settle, +got[i].settle);
        EXPECT_EQ(+expected[i].sideVolume, +got[i].sideVolume);
    }
}

std::vector<KLineBar> RunMerge(int period, int n, const std::vector<KLineBar>& src, uint8_t market, int* complete)
{
    // Grouping can at most keep every bar, so room for the source count is enough.
    std::vector<KLineBar> dst(src.size());
    // If the merge left the count unset, the resize below would be asked for a huge size and throw
    // instead of passing unnoticed.
    int count = -1;
    MergeKLines(period, n, src.data(), int(src.size()), dst.data(), &count, market, complete);
    dst.resize(size_t(count));
    return dst;
}

// Counterpart of RunMerge for source bars of one minute; this call reports no completeness.
std::vector<KLineBar> RunMinuteMerge(int period, int n, const std::vector<KLineBar>& src, uint8_t market)
{
    std::vector<KLineBar> dst(src.size());
    int count = -1;
    MergeMinuteBars(period, n, src.data(), int(src.size()), dst.data(), &count, market);
    dst.resize(size_t(count));
    return dst;
}

TEST(KLinePeriods, BaseFileAndGroupOfEveryCode)
{
    struct Case {
        int period, n, base, group;
    };
    // The group is the period divided by the length of its base bar: 90 minutes are 18 five-minute
    // bars (base 4), 120 minutes are 2 sixty-minute bars (base 7), and 7 minutes fit neither and
    // take 7 one-minute bars. A week has group 1 because the calendar ends it, not a count. Code
    // 15 yields base 0 and group 1.
    const Case cases[] = {
        {KPERIOD_MIN1, 0, 1, 1},    {KPERIOD_MIN3, 0, 1, 3},    {KPERIOD_NMIN, 7, 1, 7},
        {KPERIOD_NMIN, 90, 4, 18},  {KPERIOD_NMIN, 120, 7, 2},  {KPERIOD_NMIN, 5, 4, 1},
        {KPERIOD_MIN5, 0, 4, 1},    {KPERIOD_MIN15, 0, 4, 3},   {KPERIOD_MIN30, 0, 4, 6},
        {KPERIOD_MIN60, 0, 7, 1},   {KPERIOD_MIN120, 0, 7, 2},  {KPERIOD_MIN240, 0, 7, 4},
        {KPERIOD_DAY, 0, 8, 1},     {KPERIOD_WEEK, 0, 8, 1},    {KPERIOD_NDAY, 5, 8, 5},
        {15, 0, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.base, KLineBasePeriod(c.period, c.n)) << c.period << "/" << c.n;
        EXPECT_EQ(c.group, KLineGroupSize(c.period, c.n)) << c.period << "/" << c.n;
    }
}

// Day bars on the trading days of two years: weekdays without holidays.
std::vector<KLineBar> DayBars()
{
    std::vector<KLineBar> bars;
    int seed = 0;
    for (chr::sys_days d = chr::sys_days(chr::year(2023) / 1 / 2); d < chr::sys_days(chr::year(2025) / 1 / 1);
         d += chr::days(1)) {
        chr::weekday w(d);
        chr::year_month_day ymd(d);
        // The gap removes a whole week in 2023, and in 2024 leaves Monday 30 September as a week
        // of its own, so weeks of unusual length are covered too.
        bool holiday = ymd.month() == chr::October && unsigned(ymd.day()) <= 7;
        if (w == chr::Saturday || w == chr::Sunday || holiday)
            continue;
        bars.push_back(Bar(ToBarTime(d), seed++));
    }
    return bars;
}

TEST(KLineMerge, DayBarsIntoWeeksMonthsQuartersAndRunsOfDays)
{
    const std::vector<KLineBar> days = DayBars();
    // The Sunday on or before the bar: Friday 7 June 2024 has encoding 5 and gives 2 June, as do
    // the other days of that week.
    auto sundayOf = [](const KLineBar& b) {
        chr::sys_days d = Days(b.time);
        return (d - chr::days(chr::weekday(d).c_encoding())).time_since_epoch().count();
    };
    // Counts months across years, so equal months of different years stay apart: December 2023 is
    // 24288 and January 2024 is 24289.
    auto monthOf = [](const KLineBar& b) { return BarTimeYear(b.time) * 12 + BarTimeMonth(b.time); };
    // Months 1 to 3 give 0 after the division, 4 to 6 give 1: March 2024 is 8096 and April 8097.
    auto quarterOf = [](const KLineBar& b) { return BarTimeYear(b.time) * 4 + (BarTimeMonth(b.time) - 1) / 3; };
    // A constant key leaves the size limit as the only reason to end a group.
    auto none = [](const KLineBar&) { return 0; };
    int complete = -1;

    ExpectSameBars(Expected(days, INT32_MAX, sundayOf), RunMerge(KPERIOD_WEEK, 0, days, 255, &complete));
    EXPECT_EQ(1, complete);
    ExpectSameBars(Expected(days, INT32_MAX, monthOf), RunMerge(KPERIOD_MONTH, 0, days, 255, &complete));
    ExpectSameBars(Expected(days, INT32_MAX, quarterOf), RunMerge(KPERIOD_QUARTER, 0, days, 255, &complete));
    ExpectSameBars(days, RunMerge(KPERIOD_DAY, 0, days, 255, &complete));
    ExpectSameBars(days, RunMerge(KPERIOD_NDAY, 1, days, 255, &complete));
    for (int n : {2, 5, 7}) {
        SCOPED_TRACE(n);
        ExpectSameBars(Expected(days, n, none), RunMerge(KPERIOD_NDAY, n, days, 255, &complete));
        // The flag tells whether the last run is full. DayBars yields 512 bars, so runs of 2 come
        // out even, while runs of 5 and 7 leave 2 and 1 bars over.
        EXPECT_EQ(days.size() % size_t(n) == 0 ? 1 : 0, complete);
    }
}

TEST(KLineMerge, WeekFromMondayToTheNextTuesdayAndAShortRunOfDays)
{
    std::vector<KLineBar> days;
    for (int d : {3, 4, 5, 6, 7, 10, 11}) // Monday 3 June 2024 to Tuesday 11 June
        days.push_back(Bar(MakeBarTime(2024, 6, d), d));
    int complete = -1;
    auto weeks = RunMerge(KPERIOD_WEEK, 0, days, 255, &complete);
    ASSERT_EQ(2u, weeks.size());
    // The week ends with its last bar present, Friday, although the next week has begun in the
    // same input.
    EXPECT_EQ(MakeBarTime(2024, 6, 7), +weeks[0].time);
    EXPECT_EQ(+days[4].close, +weeks[0].close);
    EXPECT_EQ(+days[0].open, +weeks[0].open);

    std::vector<KLineBar> twelve;
    // Weekend dates are included on purpose of the count alone: a run of days counts bars and does
    // not look at weekdays. Twelve bars make 5, 5 and 2, so the third is incomplete.
    for (int d = 1; d <= 12; ++d)
        twelve.push_back(Bar(MakeBarTime(2024, 7, d), d));
    EXPECT_EQ(3u, RunMerge(KPERIOD_NDAY, 5, twelve, 255, &complete).size());
    EXPECT_EQ(0, complete);
}

class NightSessionMergeTest : public OfflineMarketTest {
protected:
    // One-minute bars of the futures exchange's copper group (night session
    // 21:00-02:30) stamped at the end of their minute, from Thursday 1 to
    // Tuesday 20 February 2024. The night before a trading date runs on the
    // previous trading date's evening; holidays 9 and 12-16 February have
    // neither day nor night bars.
    std::vector<KLineBar> MinuteBars() const
    {
        // Start and end minutes of the day session, the end excluded: 75 + 60 + 90 = 225 bars.
        // With 330 night bars a trading date has 555.
        static const int periods[][2] = {{9 * 60, 10 * 60 + 15}, {10 * 60 + 30, 11 * 60 + 30}, {13 * 60 + 30, 15 * 60}};
        std::vector<chr::sys_days> trading;
        for (chr::sys_days d = chr::sys_days(chr::year(2024) / 2 / 1); d <= chr::sys_days(chr::year(2024) / 2 / 20);
             d += chr::days(1)) {
            chr::weekday w(d);
            unsigned day = unsigned(chr::year_month_day(d).day());
            if (w == chr::Saturday || w == chr::Sunday || day == 9 || (day >= 12 && day <= 16))
                continue;
            trading.push_back(d);
        }
        std::vector<KLineBar> bars;
        int seed = 0;
        // Starts at the second trading date, since each session needs the evening of the one
        // before; 1 February therefore supplies only its evening. Eight trading dates make 7
        // sessions and 3885 bars.
        for (size_t i = 1; i < trading.size(); ++i) {
            chr::sys_days evening = trading[i - 1];
            for (int m = 21 * 60; m < 24 * 60 + 150; ++m) {
                int end = m + 1;
                // The end stamp can pass midnight: the minute starting 23:59 has end 1440, which
                // becomes 00:00 of the next date.
                chr::sys_days d = evening + chr::days(end / 1440);
                bars.push_back(Bar(ToBarTime(d, end % 1440), seed++));
            }
            for (const auto& p : periods)
                for (int m = p[0]; m < p[1]; ++m)
                    bars.push_back(Bar(ToBarTime(trading[i], m + 1), seed++));
        }
        return bars;
    }

    // The trading day: the evening that began the session.
    static long SessionOf(const KLineBar& b)
    {
        chr::sys_days d = Days(b.time);
        int minute = BarTimeHour(b.time) * 60 + BarTimeMinute(b.time);
        // Strictly greater, because stamps mark the end of a minute: the first night bar reads
        // 21:01.
        if (minute > 21 * 60)
            return d.time_since_epoch().count();
        d -= chr::days(1);
        // Monday's day bars step back over the weekend to Friday, the key that Friday's evening
        // bars and those early on Saturday also get. Holidays are not looked up: the day bars of
        // Monday 19 February get Friday the 16th and so stand apart from the night of the 8th.
        if (chr::weekday(d) == chr::Sunday)
            d -= chr::days(2);
        return d.time_since_epoch().count();
    }
};

TEST_F(NightSessionMergeTest, EveryMinutePeriodKeepsToItsTradingDay)
{
    Load();
    const std::vector<KLineBar> minutes = MinuteBars();
    ASSERT_GT(minutes.size(), 3000u);
    struct Case {
        int period, n, size;
    };
    const Case cases[] = {{KPERIOD_MIN1, 0, 1},     {KPERIOD_MIN3, 0, 3},     {KPERIOD_MIN5, 0, 5},
                          {KPERIOD_MIN15, 0, 15},   {KPERIOD_MIN30, 0, 30},   {KPERIOD_MIN60, 0, 60},
                          {KPERIOD_MIN120, 0, 120}, {KPERIOD_MIN240, 0, 240}, {KPERIOD_NMIN, 7, 7},
                          {KPERIOD_NMIN, 1, 1},     {KPERIOD_NMIN, 90, 90}};
    // The base is one minute, so size counts minutes. Groups run on over the breaks inside a
    // session: 330 night minutes fill five hours and a half, and the sixth hourly bar takes its
    // other 30 minutes from the morning, up to 09:30.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.period) + "/" + std::to_string(c.n));
        ExpectSameBars(Expected(minutes, c.size, SessionOf), RunMinuteMerge(c.period, c.n, minutes, fixture::kFutures));
    }

    // The same periods from the five- and sixty-minute base files.
    std::vector<KLineBar> five = RunMinuteMerge(KPERIOD_MIN5, 0, minutes, fixture::kFutures);
    std::vector<KLineBar> sixty = RunMinuteMerge(KPERIOD_MIN60, 0, minutes, fixture::kFutures);
    int complete = -1;
    const Case fromBase[] = {{KPERIOD_MIN15, 0, 15},   {KPERIOD_MIN30, 0, 30}, {KPERIOD_NMIN, 90, 90},
                             {KPERIOD_MIN120, 0, 120}, {KPERIOD_MIN240, 0, 240}, {KPERIOD_NMIN, 180, 180}};
    for (const Case& c : fromBase) {
        SCOPED_TRACE(std::to_string(c.period) + "/" + std::to_string(c.n) + " from base");
        // Anything not based on five minutes gets the sixty-minute bars, so a period built from
        // one-minute bars must not be added to fromBase.
        const std::vector<KLineBar>& base = KLineBasePeriod(c.period, c.n) == KPERIOD_MIN5 ? five : sixty;
        ExpectSameBars(Expected(minutes, c.size, SessionOf), RunMerge(c.period, c.n, base, fixture::kFutures, &complete));
    }
    ExpectSameBars(minutes, RunMerge(KPERIOD_MIN1, 0, minutes, fixture::kFutures, &complete));
}

TEST_F(NightSessionMergeTest, FiveMinuteBarsAcrossMidnightShareTheirGroup)
{
    Load();
    // Tuesday 20 February 2024 evening into Wednesday.
    std::vector<KLineBar> five = {Bar(MakeBarTime(2024, 2, 20, 23, 50), 1), Bar(MakeBarTime(2024, 2, 20, 23, 55), 2),
                                  Bar(MakeBarTime(2024, 2, 21, 0, 5), 3), Bar(MakeBarTime(2024, 2, 21, 0, 10), 4)};
    int complete = -1;
    auto merged = RunMerge(KPERIOD_MIN15, 0, five, fixture::kFutures, &complete);
    // Three bars make a group by count, whatever the clock says: 23:50, 23:55 and 00:05 go
    // together, and 00:10 starts the next.
    ASSERT_EQ(2u, merged.size());
    EXPECT_EQ(MakeBarTime(2024, 2, 21, 0, 5), +merged[0].time);
    // A market without night trading splits at midnight.
    merged = RunMerge(KPERIOD_MIN15, 0, five, fixture::kStocks, &complete);
    // Still two bars, but cut differently: two before midnight and two after, so the first ends at
    // 23:55.
    ASSERT_EQ(2u, merged.size());
    EXPECT_EQ(MakeBarTime(2024, 2, 20, 23, 55), +merged[0].time);
}

} // namespace
