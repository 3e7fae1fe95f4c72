// Packed times as they are stored in data, trading and dated files, and the
// unpacked calendar value on which all date arithmetic is done.
//
// Markets that trade past midnight keep the hours after midnight on the date
// the night session began, counting on from 24: hour 24 + h of date D is
// calendar hour h of D + 1. CTimeFields and TickTime carry hours 24 to 47.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// Bits 0-5 second, 6-11 minute, 12-17 hour (0-47), 18-22 day, 23-26 month,
// 27-31 zero. No year: it comes from the market's trading date.
using TickTime = uint32_t;

// Bits 0-5 minute, 6-10 hour, 11-15 day, 16-19 month, 20-31 full year.
using BarTime = uint32_t;

// Packs a BarTime; each field keeps only its low bits.
constexpr BarTime MakeBarTime(int year, int month, int day, int hour = 0, int minute = 0)
{
    return (uint32_t(minute) & 0x3F) | (uint32_t(hour) & 0x1F) << 6 | (uint32_t(day) & 0x1F) << 11 |
           (uint32_t(month) & 0x0F) << 16 | (uint32_t(year) & 0xFFF) << 20;
}
constexpr int BarTimeMinute(BarTime t) { return int(t & 0x3F); }
constexpr int BarTimeHour(BarTime t) { return int(t >> 6 & 0x1F); }
constexpr int BarTimeDay(BarTime t) { return int(t >> 11 & 0x1F); }
constexpr int BarTimeMonth(BarTime t) { return int(t >> 16 & 0x0F); }
constexpr int BarTimeYear(BarTime t) { return int(t >> 20); }

bool IsLeapYear(int year);
// Days of the month (1-12) in that year; 0 for a month outside 1-12.
int DaysInMonth(int year, int month);

// The unpacked value. The field order is part of the value's identity.
struct CTimeFields {
    int32_t second;
    int32_t minute;
    int32_t hour;  // 0-23, or 24-47 for night-trading hours
    int32_t day;
    int32_t month;
    int32_t year;

    CTimeFields() : second(0), minute(0), hour(0), day(0), month(0), year(0) {}
    CTimeFields(int y, int mo, int d) : CTimeFields(y, mo, d, 0, 0, 0) {}
    CTimeFields(int y, int mo, int d, int h, int mi, int s)
        : second(s), minute(mi), hour(h), day(d), month(mo), year(y) {}

    void Assign(const CTimeFields& other) { *this = other; }
    void FromBarTime(BarTime t);
    void FromTickTime(TickTime t);
    // date yyyymmdd, time hhmmss
    void FromDateTimeInts(uint32_t date, uint32_t time);
    void ToBarTime(BarTime& out) const;
    void ToTickTime(TickTime& out) const;

    bool operator==(const CTimeFields& o) const;
    bool operator!=(const CTimeFields& o) const { return !(*this == o); }
    bool operator<(const CTimeFields& o) const { return Compare(o) < 0; }
    bool operator>(const CTimeFields& o) const { return Compare(o) > 0; }
    bool operator<=(const CTimeFields& o) const { return Compare(o) <= 0; }
    bool operator>=(const CTimeFields& o) const { return Compare(o) >= 0; }

    void ClearTime() { hour = minute = second = 0; }
    bool SameDate(const CTimeFields& o) const { return year == o.year && month == o.month && day == o.day; }

    // The steps below leave a value with a month outside 1-12 or a day
    // outside 1-31 unchanged.
    void NextDay();
    void PrevDay();
    void PrevMonth();  // clamps the day to the new month's length
    void PrevHour();   // hour 0 becomes 23 of the previous day; 24 becomes 23
    void NextNightHour();  // 23 becomes 24 of the same date; 47 becomes 24 of the next
    void PrevMinute();

    int DayOfWeek() const;  // 0 = Sunday ... 6 = Saturday
    bool IsLeapYear() const { return ::IsLeapYear(year); }
    bool IsWeekend() const;
    // Month and day form a date, hour <= 23, minute <= 59; seconds are not judged.
    bool IsValid() const;

    // Night-hour value (hours 24-47) to calendar value. A Friday night past
    // fridayLimit (minutes of the night scale) lands on Monday.
    static void NightToCalendar(CTimeFields& out, const CTimeFields& in, int fridayLimit);
    // Calendar value to night-hour value: with night trading enabled, a time
    // before nightStart (minutes + 1440) belongs to the previous trading date.
    // A Monday early morning past fridayLimit belongs to Friday's night.
    static void CalendarToNight(CTimeFields& out, const CTimeFields& in, int fridayLimit, int enable,
                                int nightStart);

private:
    int Compare(const CTimeFields& o) const;
    bool HasDate() const { return month >= 1 && month <= 12 && day >= 1 && day <= 31; }
};

// Bits 0-5 second, 6-11 minute, 12-16 hour, 17-21 day, 22-25 month,
// 26-31 year - 2000.
struct CTime32 {
    uint32_t value;

    CTime32() : value(0) {}
    CTime32(const CTime32&) = default;
    CTime32& operator=(const CTime32&) = default;
    // Any SYSTEMTIME-shaped value (wYear, wMonth, wDay, wHour, wMinute, wSecond).
    template <class SystemTime>
    explicit CTime32(const SystemTime& st) : value(0) { SetSystemTime(st); }
    template <class SystemTime>
    void SetSystemTime(const SystemTime& st)
    {
        Set(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
    }
    void Set(int year, int month, int day, int hour, int minute, int second);
    CTimeFields Fields() const;

    void PrevDay();
    void PrevHour();
    void PrevMinute();
};
static_assert(sizeof(CTime32) == 4);

// Bits 0-25 zero, 26-31 second, 32-37 minute, 38-42 hour, 43-47 day,
// 48-51 month, 52-63 full year. Ordered as an unsigned 64-bit number.
struct CTime64 {
    uint64_t value;

    CTime64() : value(0) {}
    CTime64(int year, int month, int day) : value(0) { Set(year, month, day, 0, 0, 0); }
    template <class SystemTime>
    void SetSystemTime(const SystemTime& st)
    {
        Set(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
    }
    void Set(int year, int month, int day, int hour, int minute, int second);
    CTimeFields Fields() const;

    void NextDay();

    auto operator<=>(const CTime64&) const = default;
};
static_assert(sizeof(CTime64) == 8);

// The program's current time in UTC; zero until start-up sets it.
extern BarTime CurrentBarTime;
// Sets CurrentBarTime from the machine's clock, in UTC, seconds dropped.
void InitCurrentTimeFromClock();

// Day and month steps of a BarTime in place. A value whose month is outside
// 1-12, whose day is 0, whose hour is above 23 or whose minute is above 59 is
// left unchanged, so night hours must be brought below 24 first.
void MinuteTimeAddDay(BarTime& t);
void MinuteTimeSubDay(BarTime& t);
// One month forward; the day is clamped to the new month's length.
void MinuteTimeAddMonth(BarTime& t);
bool MinuteTimeIsValid(BarTime t);

// Calendar helpers used to group bars into weeks, months and quarters. A
// value that is no date (month outside 1-12) is returned unchanged by the
// day steps.
int BarTimeDayOfWeek(BarTime t);  // 0 = Sunday
BarTime BarTimeNextDay(BarTime t);
BarTime BarTimeWeekEnd(BarTime t);  // the Saturday of t's week, same time of day
bool BarTimeSameWeek(BarTime a, BarTime b);  // weeks run Sunday to Saturday
bool BarTimeSameMonth(BarTime a, BarTime b);
bool BarTimeSameQuarter(BarTime a, BarTime b);
int CompareBarTime(BarTime a, BarTime b);  // -1, 0 or 1
int CompareBarDate(BarTime a, BarTime b);  // minute and hour ignored

// Index of the record whose leading 32-bit packed time equals key, in records
// sorted by ascending time, each stride bytes long; -1 when none has it.
int FindPackedTime(const void* records, int count, size_t stride, uint32_t key);

inline int FindTimeIndex(const uint32_t* times, int count, uint32_t key)
{
    return FindPackedTime(times, count, sizeof(uint32_t), key);
}

// Bars are records that begin with their BarTime (KLineBar and its kin).
template <class Bar>
int FindBarByTime(const Bar* bars, int count, BarTime time)
{
    static_assert(std::is_trivially_copyable_v<Bar> && sizeof(Bar) >= sizeof(BarTime));
    return FindPackedTime(bars, count, sizeof(Bar), time);
}
