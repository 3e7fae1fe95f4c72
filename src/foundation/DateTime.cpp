#include "foundation/DateTime.h"
#include "platform/Time.h"

#include <cstring>

BarTime CurrentBarTime = 0;

bool IsLeapYear(int year)
{
    return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
}

int DaysInMonth(int year, int month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Zeller's congruence with months counted from March; 64-bit so that no
// field value, however wrong, can overflow.
static int WeekdayOf(int year, int month, int day)
{
    int64_t m = month - 2;
    int64_t y = year;
    if (month == 1 || month == 2) {
        m = month + 10;
        y = year - 1;
    }
    const int64_t k = y % 100, j = y / 100;
    const int64_t w = (day + (13 * m - 1) / 5 + k + k / 4 + j / 4 - 2 * j) % 7;
    return int((w + 7) % 7);
}

void CTimeFields::FromBarTime(BarTime t)
{
    *this = CTimeFields(BarTimeYear(t), BarTimeMonth(t), BarTimeDay(t), BarTimeHour(t), BarTimeMinute(t), 0);
}

void CTimeFields::FromTickTime(TickTime t)
{
    second = int(t & 0x3F);
    minute = int(t >> 6 & 0x3F);
    hour = int(t >> 12 & 0x3F);
    day = int(t >> 18 & 0x1F);
    month = int(t >> 23 & 0x0F);
    year = 0;
}

void CTimeFields::FromDateTimeInts(uint32_t date, uint32_t time)
{
    day = int(date % 100);
    month = int(date % 10000 / 100);
    year = int(date / 10000);
    second = int(time % 100);
    minute = int(time % 10000 / 100);
    hour = int(time / 10000);
}

void CTimeFields::ToBarTime(BarTime& out) const
{
    out = MakeBarTime(year, month, day, hour, minute);
}

void CTimeFields::ToTickTime(TickTime& out) const
{
    out = (uint32_t(second) & 0x3F) | (uint32_t(minute) & 0x3F) << 6 | (uint32_t(hour) & 0x3F) << 12 |
          (uint32_t(day) & 0x1F) << 18 | (uint32_t(month) & 0x0F) << 23;
}

bool CTimeFields::operator==(const CTimeFields& o) const
{
    return second == o.second && minute == o.minute && hour == o.hour && day == o.day && month == o.month &&
           year == o.year;
}

int CTimeFields::Compare(const CTimeFields& o) const
{
    const int32_t a[6] = {year, month, day, hour, minute, second};
    const int32_t b[6] = {o.year, o.month, o.day, o.hour, o.minute, o.second};
    for (int i = 0; i < 6; ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

void CTimeFields::NextDay()
{
    if (!HasDate())
        return;
    if (day < DaysInMonth(year, month)) {
        ++day;
        return;
    }
    day = 1;
    if (++month > 12) {
        month = 1;
        ++year;
    }
}

void CTimeFields::PrevDay()
{
    if (!HasDate())
        return;
    if (day > 1) {
        --day;
        return;
    }
    if (--month < 1) {
        month = 12;
        --year;
    }
    day = DaysInMonth(year, month);
}

void CTimeFields::PrevMonth()
{
    if (!HasDate())
        return;
    if (--month < 1) {
        month = 12;
        --year;
    }
    const int last = DaysInMonth(year, month);
    if (day > last)
        day = last;
}

void CTimeFields::PrevHour()
{
    if (!HasDate())
        return;
    if (hour == 0) {
        PrevDay();
        hour = 23;
    } else {
        --hour;
    }
}

void CTimeFields::NextNightHour()
{
    if (!HasDate())
        return;
    if (hour == 47) {
        NextDay();
        hour = 24;
    } else {
        ++hour;
    }
}

void CTimeFields::PrevMinute()
{
    if (!HasDate() || hour < 0 || hour > 47)
        return;
    if (minute == 0) {
        PrevHour();
        minute = 59;
    } else {
        --minute;
    }
}

int CTimeFields::DayOfWeek() const
{
    return WeekdayOf(year, month, day);
}

bool CTimeFields::IsWeekend() const
{
    const int w = DayOfWeek();
    return w == 0 || w == 6;
}

bool CTimeFields::IsValid() const
{
    return month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month) && hour <= 23 &&
           minute <= 59;
}

void CTimeFields::NightToCalendar(CTimeFields& out, const CTimeFields& in, int fridayLimit)
{
    CTimeFields t = in;
    if (t.hour >= 24) {
        t.NextDay();
        t.hour -= 24;
    }
    if (fridayLimit > 0 && in.DayOfWeek() == 5 && in.hour * 60 + in.minute > fridayLimit) {
        t.NextDay();
        t.NextDay();
    }
    out = t;
}

void CTimeFields::CalendarToNight(CTimeFields& out, const CTimeFields& in, int fridayLimit, int enable,
                                  int nightStart)
{
    CTimeFields t = in;
    const int minutes = in.hour * 60 + in.minute + 1440;
    // Only a time that moved into the night scale can belong to Friday's
    // night; a Monday daytime value stays where it is.
    if (in.hour < 24 && enable != 0 && minutes < nightStart) {
        t.PrevDay();
        t.hour += 24;
        if (fridayLimit > 0 && in.DayOfWeek() == 1 && minutes > fridayLimit) {
            t.PrevDay();
            t.PrevDay();
        }
    }
    out = t;
}

void CTime32::Set(int year, int month, int day, int hour, int minute, int second)
{
    value = (uint32_t(second) & 0x3F) | (uint32_t(minute) & 0x3F) << 6 | (uint32_t(hour) & 0x1F) << 12 |
            (uint32_t(day) & 0x1F) << 17 | (uint32_t(month) & 0x0F) << 22 | (uint32_t(year - 2000) & 0x3F) << 26;
}

CTimeFields CTime32::Fields() const
{
    return CTimeFields(int(value >> 26) + 2000, int(value >> 22 & 0x0F), int(value >> 17 & 0x1F),
                       int(value >> 12 & 0x1F), int(value >> 6 & 0x3F), int(value & 0x3F));
}

// The year field cannot go below 2000: a step that would leave the range
// keeps the value rather than wrap to 2063.
template <class Step>
static void StepCTime32(CTime32& t, Step step)
{
    CTimeFields f = t.Fields();
    step(f);
    if (f.year >= 2000)
        t.Set(f.year, f.month, f.day, f.hour, f.minute, f.second);
}

void CTime32::PrevDay()
{
    StepCTime32(*this, [](CTimeFields& f) { f.PrevDay(); });
}

void CTime32::PrevHour()
{
    StepCTime32(*this, [](CTimeFields& f) { f.PrevHour(); });
}

void CTime32::PrevMinute()
{
    StepCTime32(*this, [](CTimeFields& f) { f.PrevMinute(); });
}

void CTime64::Set(int year, int month, int day, int hour, int minute, int second)
{
    value = (uint64_t(second) & 0x3F) << 26 | (uint64_t(minute) & 0x3F) << 32 | (uint64_t(hour) & 0x1F) << 38 |
            (uint64_t(day) & 0x1F) << 43 | (uint64_t(month) & 0x0F) << 48 | (uint64_t(year) & 0xFFF) << 52;
}

CTimeFields CTime64::Fields() const
{
    return CTimeFields(int(value >> 52), int(value >> 48 & 0x0F), int(value >> 43 & 0x1F), int(value >> 38 & 0x1F),
                       int(value >> 32 & 0x3F), int(value >> 26 & 0x3F));
}

void CTime64::NextDay()
{
    CTimeFields f = Fields();
    f.NextDay();
    Set(f.year, f.month, f.day, f.hour, f.minute, f.second);
}

void InitCurrentTimeFromClock()
{
    // Through the platform clock, so the program's own clock correction applies.
    SYSTEMTIME st;
    GetSystemTime(&st);
    CurrentBarTime = MakeBarTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute);
}

// A BarTime that a day or month step may work on.
static bool IsSteppable(const CTimeFields& f)
{
    return f.month >= 1 && f.month <= 12 && f.day != 0 && f.hour <= 23 && f.minute <= 59;
}

template <class Step>
static void StepBarTime(BarTime& t, Step step)
{
    CTimeFields f;
    f.FromBarTime(t);
    if (!IsSteppable(f))
        return;
    step(f);
    f.ToBarTime(t);
}

void MinuteTimeAddDay(BarTime& t)
{
    StepBarTime(t, [](CTimeFields& f) { f.NextDay(); });
}

void MinuteTimeSubDay(BarTime& t)
{
    StepBarTime(t, [](CTimeFields& f) { f.PrevDay(); });
}

void MinuteTimeAddMonth(BarTime& t)
{
    StepBarTime(t, [](CTimeFields& f) {
        if (++f.month > 12) {
            f.month = 1;
            ++f.year;
        }
        const int last = DaysInMonth(f.year, f.month);
        if (f.day > last)
            f.day = last;
    });
}

bool MinuteTimeIsValid(BarTime t)
{
    CTimeFields f;
    f.FromBarTime(t);
    return f.IsValid();
}

int BarTimeDayOfWeek(BarTime t)
{
    return WeekdayOf(BarTimeYear(t), BarTimeMonth(t), BarTimeDay(t));
}

BarTime BarTimeNextDay(BarTime t)
{
    CTimeFields f;
    f.FromBarTime(t);
    f.NextDay();
    BarTime out;
    f.ToBarTime(out);
    return out;
}

BarTime BarTimeWeekEnd(BarTime t)
{
    for (int n = 6 - BarTimeDayOfWeek(t); n > 0; --n)
        t = BarTimeNextDay(t);
    return t;
}

bool BarTimeSameWeek(BarTime a, BarTime b)
{
    return CompareBarDate(BarTimeWeekEnd(a), BarTimeWeekEnd(b)) == 0;
}

bool BarTimeSameMonth(BarTime a, BarTime b)
{
    return BarTimeYear(a) == BarTimeYear(b) && BarTimeMonth(a) == BarTimeMonth(b);
}

bool BarTimeSameQuarter(BarTime a, BarTime b)
{
    return BarTimeYear(a) == BarTimeYear(b) && (BarTimeMonth(a) + 2) / 3 == (BarTimeMonth(b) + 2) / 3;
}

int CompareBarTime(BarTime a, BarTime b)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

int CompareBarDate(BarTime a, BarTime b)
{
    constexpr uint32_t kTimeOfDay = 0x7FF;  // minute and hour
    return CompareBarTime((a & ~kTimeOfDay) | (b & kTimeOfDay), b);
}

int FindPackedTime(const void* records, int count, size_t stride, uint32_t key)
{
    const auto* base = static_cast<const unsigned char*>(records);
    auto timeAt = [&](int i) {
        uint32_t t;
        std::memcpy(&t, base + size_t(i) * stride, sizeof t);
        return t;
    };
    if (records == nullptr || count <= 0 || key < timeAt(0) || key > timeAt(count - 1))
        return -1;
    // The bounds test above keeps mid - 1 and mid + 1 inside the array.
    int low = 0, high = count - 1;
    while (low <= high) {
        const int mid = low + (high - low) / 2;
        const uint32_t t = timeAt(mid);
        if (key == t)
            return mid;
        if (key < t) {
            if (timeAt(mid - 1) < key)
                return -1;
            high = mid - 1;
        } else {
            if (timeAt(mid + 1) > key)
                return -1;
            low = mid + 1;
        }
    }
    return -1;
}
