#include "foundation/DateTime.h"
#include "platform/Time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

std::string Show(const CTimeFields& f)
{
    char buf[80];
    snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute, f.second);
    return buf;
}

std::string ShowBar(BarTime t)
{
    char buf[40];
    snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", BarTimeYear(t), BarTimeMonth(t), BarTimeDay(t),
             BarTimeHour(t), BarTimeMinute(t));
    return buf;
}

}  // namespace

TEST(TimeFields, DayOfWeekAndWeekend)
{
    struct Case { int y, m, d, weekday; } cases[] = {
        {2024, 1, 7, 0}, {2024, 1, 8, 1}, {2000, 2, 29, 2}, {2024, 1, 1, 1},
        {1900, 3, 1, 4}, {2023, 12, 31, 0}, {2024, 3, 1, 5}, {2100, 2, 28, 0},
    };
    for (const Case& c : cases) {
        CTimeFields f(c.y, c.m, c.d);
        EXPECT_EQ(f.DayOfWeek(), c.weekday) << Show(f);
        EXPECT_EQ(f.IsWeekend(), c.weekday == 0 || c.weekday == 6) << Show(f);
        EXPECT_EQ(BarTimeDayOfWeek(MakeBarTime(c.y, c.m, c.d, 9, 30)), c.weekday) << Show(f);
    }
}

TEST(TimeFields, DayAndMonthSteps)
{
    enum Op { Next, Prev, PrevMon };
    struct Case { Op op; CTimeFields in, out; } cases[] = {
        {Next, {2000, 2, 28}, {2000, 2, 29}},
        {Next, {1900, 2, 28}, {1900, 3, 1}},
        {Next, {2023, 12, 31}, {2024, 1, 1}},
        {Next, {2023, 2, 30}, {2023, 3, 1}},  // a day beyond the month moves to the 1st
        {Prev, {2024, 3, 1}, {2024, 2, 29}},
        {Prev, {2023, 3, 1}, {2023, 2, 28}},
        {Prev, {2024, 1, 1}, {2023, 12, 31}},
        {Prev, {2024, 5, 1, 10, 20, 30}, {2024, 4, 30, 10, 20, 30}},
        {PrevMon, {2023, 3, 31}, {2023, 2, 28}},
        {PrevMon, {2024, 3, 31}, {2024, 2, 29}},
        {PrevMon, {2024, 1, 15}, {2023, 12, 15}},
        // No date: every step leaves the value alone.
        {Next, {2024, 13, 1}, {2024, 13, 1}},
        {Prev, {2024, 0, 1}, {2024, 0, 1}},
        {Prev, {2024, 5, 0}, {2024, 5, 0}},
        {PrevMon, {2024, 5, 32}, {2024, 5, 32}},
    };
    for (const Case& c : cases) {
        CTimeFields f = c.in;
        if (c.op == Next) f.NextDay();
        if (c.op == Prev) f.PrevDay();
        if (c.op == PrevMon) f.PrevMonth();
        EXPECT_EQ(Show(f), Show(c.out)) << "op " << c.op << " of " << Show(c.in);
    }
}

TEST(TimeFields, HourAndMinuteStepsInTheNightScale)
{
    enum Op { PrevH, NextNight, PrevMin };
    struct Case { Op op; CTimeFields in, out; } cases[] = {
        {NextNight, {2024, 3, 5, 23, 0, 0}, {2024, 3, 5, 24, 0, 0}},
        {NextNight, {2024, 3, 5, 47, 0, 0}, {2024, 3, 6, 24, 0, 0}},
        {NextNight, {2024, 2, 29, 47, 10, 0}, {2024, 3, 1, 24, 10, 0}},
        {PrevH, {2024, 3, 5, 24, 0, 0}, {2024, 3, 5, 23, 0, 0}},
        {PrevH, {2024, 3, 1, 0, 15, 0}, {2024, 2, 29, 23, 15, 0}},
        {PrevMin, {2024, 3, 5, 24, 0, 0}, {2024, 3, 5, 23, 59, 0}},
        {PrevMin, {2024, 1, 1, 0, 0, 7}, {2023, 12, 31, 23, 59, 7}},
        {PrevMin, {2024, 1, 1, 9, 31, 0}, {2024, 1, 1, 9, 30, 0}},
        {PrevMin, {2024, 1, 1, 48, 0, 0}, {2024, 1, 1, 48, 0, 0}},  // hour out of the night scale
        {PrevH, {2024, 0, 1, 5, 0, 0}, {2024, 0, 1, 5, 0, 0}},
    };
    for (const Case& c : cases) {
        CTimeFields f = c.in;
        if (c.op == PrevH) f.PrevHour();
        if (c.op == NextNight) f.NextNightHour();
        if (c.op == PrevMin) f.PrevMinute();
        EXPECT_EQ(Show(f), Show(c.out)) << "op " << c.op << " of " << Show(c.in);
    }
}

TEST(TimeFields, Validity)
{
    struct Case { CTimeFields f; bool valid; } cases[] = {
        {{2024, 2, 29}, true},  {{2023, 2, 29}, false}, {{2000, 2, 29}, true}, {{1900, 2, 29}, false},
        {{2024, 4, 31}, false}, {{2024, 0, 10}, false}, {{2024, 13, 1}, false}, {{2024, 1, 0}, false},
        {{2024, 1, 1, 24, 0, 0}, false}, {{2024, 1, 1, 23, 59, 0}, true}, {{2024, 1, 1, 10, 60, 0}, false},
        {{2024, 1, 1, 10, 0, 99}, true},  // seconds are not judged
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.f.IsValid(), c.valid) << Show(c.f);
        EXPECT_EQ(MinuteTimeIsValid(MakeBarTime(c.f.year, c.f.month, c.f.day, c.f.hour, c.f.minute)), c.valid)
            << Show(c.f);
    }
}

TEST(TimeFields, OrderingIsByYearFirstAndEqualityByAllFields)
{
    const CTimeFields a(2024, 3, 5, 9, 30, 0), later(2024, 3, 5, 9, 30, 1), nextYear(2025, 1, 1);
    EXPECT_TRUE(a < later && later > a && a <= later && later >= a && a != later);
    EXPECT_TRUE(a < nextYear);
    // The date decides before the hour, so a night hour sorts before the next date.
    EXPECT_TRUE(CTimeFields(2024, 3, 5, 25, 0, 0) < CTimeFields(2024, 3, 6, 0, 0, 0));
    CTimeFields copy;
    copy.Assign(a);
    EXPECT_TRUE(copy == a && copy <= a && copy >= a);
    EXPECT_TRUE(copy.SameDate(CTimeFields(2024, 3, 5)));
    copy.ClearTime();
    EXPECT_EQ(Show(copy), "2024-03-05 00:00:00");
}

TEST(PackedTimes, ConversionsAndRoundTrips)
{
    CTimeFields f;
    f.FromDateTimeInts(20240131, 93005);
    EXPECT_EQ(Show(f), "2024-01-31 09:30:05");

    // Every night hour survives a tick-time round trip; the year does not.
    for (int hour = 0; hour <= 47; ++hour) {
        CTimeFields in(2024, 12, 31, hour, 59, 58), out(1999, 1, 1);
        TickTime t = 0xFFFFFFFF;
        in.ToTickTime(t);
        EXPECT_EQ(t >> 27, 0u);
        out.FromTickTime(t);
        EXPECT_EQ(Show(out), Show(CTimeFields(0, 12, 31, hour, 59, 58)));
    }

    BarTime b = 0;
    CTimeFields(2024, 3, 5, 9, 7, 8).ToBarTime(b);
    EXPECT_EQ(b, (2024u << 20) | (3u << 16) | (5u << 11) | (9u << 6) | 7u);
    f.FromBarTime(b);
    EXPECT_EQ(Show(f), "2024-03-05 09:07:00");

    // Packing keeps only the low bits of a field.
    CTimeFields(2024, 3, 5, 40, 7, 8).ToBarTime(b);
    EXPECT_EQ(BarTimeHour(b), 40 & 0x1F);
    EXPECT_EQ(BarTimeDay(b), 5);
}

TEST(PackedTimes, Time32LayoutAndSteps)
{
    struct SysTime { unsigned short wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds; };
    const SysTime st{2024, 3, 2, 5, 9, 7, 8, 999};
    CTime32 t(st);
    EXPECT_EQ(t.value >> 26, 24u);
    EXPECT_EQ(t.value >> 22 & 0xF, 3u);
    EXPECT_EQ(t.value >> 17 & 0x1F, 5u);
    EXPECT_EQ(t.value >> 12 & 0x1F, 9u);
    EXPECT_EQ(t.value >> 6 & 0x3F, 7u);
    EXPECT_EQ(t.value & 0x3F, 8u);

    struct Case { CTimeFields in; int op; CTimeFields out; } cases[] = {
        {{2024, 3, 1, 10, 0, 0}, 0, {2024, 2, 29, 10, 0, 0}},
        {{2024, 1, 1, 10, 0, 0}, 0, {2023, 12, 31, 10, 0, 0}},
        {{2024, 1, 1, 0, 30, 0}, 1, {2023, 12, 31, 23, 30, 0}},
        {{2024, 1, 1, 0, 0, 5}, 2, {2023, 12, 31, 23, 59, 5}},
        // The first representable day stays: no wrap to 2063.
        {{2000, 1, 1, 0, 0, 0}, 2, {2000, 1, 1, 0, 0, 0}},
        {{2000, 1, 1, 10, 0, 0}, 0, {2000, 1, 1, 10, 0, 0}},
    };
    for (const Case& c : cases) {
        CTime32 v;
        v.Set(c.in.year, c.in.month, c.in.day, c.in.hour, c.in.minute, c.in.second);
        if (c.op == 0) v.PrevDay();
        if (c.op == 1) v.PrevHour();
        if (c.op == 2) v.PrevMinute();
        EXPECT_EQ(Show(v.Fields()), Show(c.out)) << Show(c.in) << " op " << c.op;
    }

    // A month outside 1-12 in a damaged record is left alone, not looked up.
    CTime32 bad;
    bad.value = 0xFu << 22 | 1u << 17;
    const uint32_t before = bad.value;
    bad.PrevDay();
    EXPECT_EQ(bad.value, before);
}

TEST(PackedTimes, Time64OrdersAsANumberAndStepsDays)
{
    CTime64 a(2024, 2, 28);
    EXPECT_EQ(a.value & ((1ull << 26) - 1), 0u);
    EXPECT_EQ(a.value >> 52, 2024u);
    a.NextDay();
    EXPECT_EQ(Show(a.Fields()), "2024-02-29 00:00:00");
    a.NextDay();
    EXPECT_EQ(Show(a.Fields()), "2024-03-01 00:00:00");
    CTime64 dec(2023, 12, 31);
    dec.NextDay();
    EXPECT_EQ(Show(dec.Fields()), "2024-01-01 00:00:00");

    struct SysTime { unsigned short wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds; };
    CTime64 withTime;
    withTime.SetSystemTime(SysTime{2024, 2, 4, 29, 23, 59, 59, 0});
    EXPECT_EQ(Show(withTime.Fields()), "2024-02-29 23:59:59");
    EXPECT_LT(CTime64(2024, 2, 29), withTime);
    EXPECT_LT(withTime, CTime64(2024, 3, 1));
    EXPECT_LT(CTime64(2023, 12, 31), CTime64(2024, 1, 1));
}

TEST(NightHours, NightToCalendar)
{
    // 2024-03-08 is a Friday.
    struct Case { CTimeFields in; int limit; CTimeFields out; } cases[] = {
        {{2024, 3, 8, 25, 30, 0}, 1590, {2024, 3, 9, 1, 30, 0}},
        {{2024, 3, 8, 26, 40, 0}, 1590, {2024, 3, 11, 2, 40, 0}},
        {{2024, 3, 8, 26, 40, 0}, 0, {2024, 3, 9, 2, 40, 0}},
        {{2024, 3, 8, 26, 40, 0}, -5, {2024, 3, 9, 2, 40, 0}},
        {{2024, 3, 7, 26, 40, 0}, 1590, {2024, 3, 8, 2, 40, 0}},  // Thursday night
        {{2024, 3, 8, 21, 0, 0}, 1590, {2024, 3, 8, 21, 0, 0}},   // calendar hour stays
        {{2024, 2, 29, 24, 5, 0}, 0, {2024, 3, 1, 0, 5, 0}},
        {{2024, 3, 6, 50, 0, 0}, 0, {2024, 3, 7, 26, 0, 0}},      // one step only
    };
    for (const Case& c : cases) {
        CTimeFields out;
        CTimeFields::NightToCalendar(out, c.in, c.limit);
        EXPECT_EQ(Show(out), Show(c.out)) << Show(c.in) << " limit " << c.limit;
    }
}

TEST(NightHours, CalendarToNight)
{
    // 2024-03-11 is a Monday, 2024-03-08 the Friday before.
    struct Case { CTimeFields in; int limit, enable, start; CTimeFields out; } cases[] = {
        {{2024, 3, 11, 2, 40, 0}, 1590, 1, 1770, {2024, 3, 8, 26, 40, 0}},
        {{2024, 3, 11, 2, 40, 0}, 1590, 0, 1770, {2024, 3, 11, 2, 40, 0}},
        {{2024, 3, 11, 1, 0, 0}, 1590, 1, 1770, {2024, 3, 10, 25, 0, 0}},   // before the Friday limit
        {{2024, 3, 12, 2, 40, 0}, 1590, 1, 1770, {2024, 3, 11, 26, 40, 0}},  // Tuesday
        {{2024, 3, 11, 2, 40, 0}, 0, 1, 1770, {2024, 3, 10, 26, 40, 0}},
        {{2024, 3, 1, 2, 0, 0}, 0, 1, 1770, {2024, 2, 29, 26, 0, 0}},
        // Day session and an already-night value stay as they are, even on a Monday.
        {{2024, 3, 11, 9, 0, 0}, 1590, 1, 1770, {2024, 3, 11, 9, 0, 0}},
        {{2024, 3, 11, 9, 0, 0}, 1590, 0, 1770, {2024, 3, 11, 9, 0, 0}},
        {{2024, 3, 11, 25, 0, 0}, 1590, 1, 1770, {2024, 3, 11, 25, 0, 0}},
    };
    for (const Case& c : cases) {
        CTimeFields out;
        CTimeFields::CalendarToNight(out, c.in, c.limit, c.enable, c.start);
        EXPECT_EQ(Show(out), Show(c.out)) << Show(c.in) << " enable " << c.enable;
        // Inverse of NightToCalendar over the night session.
        if (c.in.hour < 24 && c.out.hour >= 24) {
            CTimeFields back;
            CTimeFields::NightToCalendar(back, out, c.limit);
            EXPECT_EQ(Show(back), Show(c.in));
        }
    }
}

TEST(MinuteTime, DayAndMonthSteps)
{
    enum Op { Add, Sub, Month };
    struct Case { Op op; BarTime in, out; } cases[] = {
        {Add, MakeBarTime(2024, 2, 28, 15, 0), MakeBarTime(2024, 2, 29, 15, 0)},
        {Add, MakeBarTime(2023, 2, 28, 15, 0), MakeBarTime(2023, 3, 1, 15, 0)},
        {Add, MakeBarTime(1900, 2, 28, 0, 0), MakeBarTime(1900, 3, 1, 0, 0)},
        {Add, MakeBarTime(2023, 12, 31, 23, 59), MakeBarTime(2024, 1, 1, 23, 59)},
        {Sub, MakeBarTime(2024, 3, 1, 9, 1), MakeBarTime(2024, 2, 29, 9, 1)},
        {Sub, MakeBarTime(2024, 1, 1, 9, 1), MakeBarTime(2023, 12, 31, 9, 1)},
        {Month, MakeBarTime(2024, 1, 31, 9, 0), MakeBarTime(2024, 2, 29, 9, 0)},
        {Month, MakeBarTime(2023, 1, 31, 9, 0), MakeBarTime(2023, 2, 28, 9, 0)},
        {Month, MakeBarTime(2023, 12, 15, 9, 0), MakeBarTime(2024, 1, 15, 9, 0)},
        {Month, MakeBarTime(2024, 3, 31, 0, 0), MakeBarTime(2024, 4, 30, 0, 0)},
        // Not a date, or night hours: unchanged.
        {Add, MakeBarTime(2024, 13, 1, 9, 0), MakeBarTime(2024, 13, 1, 9, 0)},
        {Add, MakeBarTime(2024, 3, 0, 9, 0), MakeBarTime(2024, 3, 0, 9, 0)},
        {Add, MakeBarTime(2024, 3, 5, 25, 0), MakeBarTime(2024, 3, 5, 25, 0)},
        {Sub, MakeBarTime(2024, 0, 5, 9, 0), MakeBarTime(2024, 0, 5, 9, 0)},
        {Sub, MakeBarTime(2024, 3, 5, 9, 60), MakeBarTime(2024, 3, 5, 9, 60)},
        {Month, MakeBarTime(2024, 3, 5, 24, 0), MakeBarTime(2024, 3, 5, 24, 0)},
    };
    for (const Case& c : cases) {
        BarTime t = c.in;
        if (c.op == Add) MinuteTimeAddDay(t);
        if (c.op == Sub) MinuteTimeSubDay(t);
        if (c.op == Month) MinuteTimeAddMonth(t);
        EXPECT_EQ(ShowBar(t), ShowBar(c.out)) << "op " << c.op << " of " << ShowBar(c.in);
    }
}

TEST(BarTimeCalendar, WeeksMonthsQuartersAndComparison)
{
    EXPECT_EQ(ShowBar(BarTimeNextDay(MakeBarTime(2023, 12, 31, 15, 0))), "2024-01-01 15:00");
    EXPECT_EQ(ShowBar(BarTimeNextDay(MakeBarTime(2023, 2, 28, 15, 0))), "2023-03-01 15:00");
    EXPECT_EQ(BarTimeNextDay(MakeBarTime(2024, 14, 3)), MakeBarTime(2024, 14, 3));
    // 2024-03-09 is a Saturday.
    EXPECT_EQ(ShowBar(BarTimeWeekEnd(MakeBarTime(2024, 3, 3, 9, 30))), "2024-03-09 09:30");
    EXPECT_EQ(ShowBar(BarTimeWeekEnd(MakeBarTime(2024, 3, 9, 9, 30))), "2024-03-09 09:30");
    EXPECT_EQ(ShowBar(BarTimeWeekEnd(MakeBarTime(2024, 12, 30))), "2025-01-04 00:00");

    struct Case { BarTime a, b; bool week, month, quarter; } cases[] = {
        {MakeBarTime(2024, 3, 9, 15, 0), MakeBarTime(2024, 3, 10, 9, 0), false, true, true},  // Sat, Sun
        {MakeBarTime(2024, 3, 3, 9, 0), MakeBarTime(2024, 3, 9, 15, 0), true, true, true},   // Sun, Sat
        {MakeBarTime(2024, 12, 30), MakeBarTime(2025, 1, 3), true, false, false},
        {MakeBarTime(2024, 1, 2), MakeBarTime(2024, 3, 29), false, false, true},
        {MakeBarTime(2024, 3, 29), MakeBarTime(2024, 4, 1), false, false, false},
        {MakeBarTime(2023, 5, 2), MakeBarTime(2024, 5, 2), false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BarTimeSameWeek(c.a, c.b), c.week) << ShowBar(c.a) << " / " << ShowBar(c.b);
        EXPECT_EQ(BarTimeSameWeek(c.b, c.a), c.week);
        EXPECT_EQ(BarTimeSameMonth(c.a, c.b), c.month) << ShowBar(c.a) << " / " << ShowBar(c.b);
        EXPECT_EQ(BarTimeSameQuarter(c.a, c.b), c.quarter) << ShowBar(c.a) << " / " << ShowBar(c.b);
    }

    EXPECT_EQ(CompareBarTime(MakeBarTime(2024, 1, 1, 9, 0), MakeBarTime(2024, 1, 1, 9, 1)), -1);
    EXPECT_EQ(CompareBarTime(MakeBarTime(2025, 1, 1), MakeBarTime(2024, 12, 31, 23, 59)), 1);
    EXPECT_EQ(CompareBarTime(MakeBarTime(2024, 1, 1), MakeBarTime(2024, 1, 1)), 0);
    EXPECT_EQ(CompareBarDate(MakeBarTime(2024, 1, 1, 23, 59), MakeBarTime(2024, 1, 1, 0, 0)), 0);
    EXPECT_EQ(CompareBarDate(MakeBarTime(2024, 1, 1, 23, 59), MakeBarTime(2024, 1, 2, 0, 0)), -1);
    EXPECT_EQ(CompareBarDate(MakeBarTime(2024, 2, 1, 0, 0), MakeBarTime(2024, 1, 31, 23, 59)), 1);
}

TEST(FindByTime, ExactMatchesOnly)
{
#pragma pack(push, 1)
    struct Bar { BarTime time; int32_t close, open, high, low; double volume; uint32_t oi; float amount;
                 int32_t average; float sideA, sideB; };
#pragma pack(pop)
    static_assert(sizeof(Bar) == 48);
    const BarTime times[] = {MakeBarTime(2024, 1, 2), MakeBarTime(2024, 1, 3), MakeBarTime(2024, 1, 4),
                             MakeBarTime(2024, 1, 5), MakeBarTime(2024, 1, 8)};
    Bar bars[5] = {};
    for (int i = 0; i < 5; ++i) {
        bars[i].time = times[i];
        bars[i].close = 1000 + i;
    }
    for (int n = 1; n <= 5; ++n)
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(FindBarByTime(bars, n, times[i]), i) << "count " << n;
            EXPECT_EQ(FindTimeIndex(times, n, times[i]), i) << "count " << n;
        }
    const BarTime misses[] = {MakeBarTime(2024, 1, 1), MakeBarTime(2024, 1, 3, 9, 0), MakeBarTime(2024, 1, 6),
                              MakeBarTime(2024, 1, 9)};
    for (BarTime t : misses) {
        EXPECT_EQ(FindBarByTime(bars, 5, t), -1) << ShowBar(t);
        EXPECT_EQ(FindTimeIndex(times, 5, t), -1) << ShowBar(t);
    }
    EXPECT_EQ(FindBarByTime(bars, 0, times[0]), -1);
    EXPECT_EQ(FindBarByTime(bars, -3, times[0]), -1);
    EXPECT_EQ(FindBarByTime<Bar>(nullptr, 5, times[0]), -1);

    // Out-of-order data gives -1 or a real index, never a read outside the array.
    const uint32_t shuffled[] = {10, 50, 5, 40, 30, 60};
    for (uint32_t key = 0; key <= 70; ++key) {
        const int i = FindTimeIndex(shuffled, 6, key);
        EXPECT_TRUE(i == -1 || shuffled[i] == key) << key;
    }
}

TEST(CurrentTime, ClockIsReadInUtc)
{
    using namespace std::chrono;
    // A zone far from UTC, so that local time would show.
    const char* oldTz = getenv("TZ");
    const std::string savedTz = oldTz ? oldTz : "";
    setenv("TZ", "XST-8", 1);
    tzset();
    const std::time_t before = system_clock::to_time_t(system_clock::now());
    InitCurrentTimeFromClock();
    const std::time_t after = system_clock::to_time_t(system_clock::now());
    auto packUtc = [](std::time_t t) {
        std::tm tm{};
        gmtime_r(&t, &tm);
        return MakeBarTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min);
    };
    EXPECT_GE(CurrentBarTime, packUtc(before));
    EXPECT_LE(CurrentBarTime, packUtc(after));
    if (oldTz)
        setenv("TZ", savedTz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(CurrentTime, ClockFollowsTheProgramClockOffset)
{
    using namespace std::chrono;
    // Three days and five hours ahead: every field of the bar time moves.
    const int64_t shift = int64_t(((3 * 24) + 5) * 3600) * 1000000;
    const int64_t savedOffset = ProcessClockOffset();
    SetProcessClockOffset(savedOffset + shift);
    const auto shiftedNow = [&] { return system_clock::to_time_t(system_clock::now() + microseconds(savedOffset + shift)); };
    const std::time_t before = shiftedNow();
    InitCurrentTimeFromClock();
    const std::time_t after = shiftedNow();
    SetProcessClockOffset(savedOffset);
    auto packUtc = [](std::time_t t) {
        std::tm tm{};
        gmtime_r(&t, &tm);
        return MakeBarTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min);
    };
    EXPECT_GE(CurrentBarTime, packUtc(before)) << ShowBar(CurrentBarTime);
    EXPECT_LE(CurrentBarTime, packUtc(after)) << ShowBar(CurrentBarTime);
}
