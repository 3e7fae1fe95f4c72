#include "platform/Time.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

TEST(Clocks, CalendarTimesAgreeWithTheSystem)
{
    SYSTEMTIME utc, local;
    time_t before = time(nullptr);
    GetSystemTime(&utc);
    GetLocalTime(&local);
    struct tm tm;
    gmtime_r(&before, &tm);
    EXPECT_EQ(utc.wYear, tm.tm_year + 1900);
    EXPECT_EQ(utc.wMonth, tm.tm_mon + 1);
    EXPECT_EQ(utc.wDayOfWeek, tm.tm_wday);
    EXPECT_LT(utc.wMilliseconds, 1000);
    localtime_r(&before, &tm);
    EXPECT_EQ(local.wHour, tm.tm_hour);

    int64_t micros = 0;
    SYSTEMTIME t{2024, 2, 0, 29, 23, 59, 58, 250};
    ASSERT_TRUE(SystemTimeToFileTime(t, &micros));
    EXPECT_EQ(micros, 1709251198250000);
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(micros, &back));
    EXPECT_EQ(back.wDay, 29);
    EXPECT_EQ(back.wDayOfWeek, 4); // a Thursday
    EXPECT_EQ(back.wMilliseconds, 250);
    SYSTEMTIME bad{2023, 2, 0, 29, 0, 0, 0, 0};
    EXPECT_FALSE(SystemTimeToFileTime(bad, &micros));
}

TEST(Clocks, TicksAndCounterMoveWithSleep)
{
    int64_t f = 0, c1 = 0, c2 = 0;
    ASSERT_TRUE(QueryPerformanceFrequency(&f));
    EXPECT_EQ(f, 1000000);
    uint32_t t1 = GetTickCount();
    QueryPerformanceCounter(&c1);
    Sleep(30);
    QueryPerformanceCounter(&c2);
    uint32_t t2 = GetTickCount();
    EXPECT_GE(t2 - t1, 29u);
    EXPECT_LT(t2 - t1, 5000u);
    EXPECT_GE(c2 - c1, 29000);
}

} // namespace
