// The simulated market's calendar: civil-date arithmetic (days since
// 1970-01-01 and back, the day of the week) and its trading days, every
// weekday. The market, its broker and the broker's state file all count
// days by it.
#pragma once

#include <cstdint>

namespace sim {

inline int64_t DaysFromCivil(int y, int m, int d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

inline int64_t DaysFromYyyymmdd(uint32_t date)
{
    return DaysFromCivil(static_cast<int>(date / 10000), static_cast<int>(date / 100 % 100), static_cast<int>(date % 100));
}

// yyyymmdd of a day count.
inline uint32_t CivilFromDays(int64_t z)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp + (mp < 10 ? 3 : -9);
    const int64_t y = yoe + era * 400 + (m <= 2);
    return static_cast<uint32_t>(y * 10000 + m * 100 + d);
}

// 0 Sunday .. 6 Saturday.
inline int Weekday(int64_t days) { return static_cast<int>((days % 7 + 11) % 7); }

inline bool IsTradingDay(int64_t days) { return Weekday(days) != 0 && Weekday(days) != 6; }

// Whether a yyyymmdd figure names a day of the calendar at all.
inline bool IsCivilDate(uint32_t date)
{
    return date >= 19700101 && date <= 29991231 && CivilFromDays(DaysFromYyyymmdd(date)) == date;
}

// The trading day `offset` trading days from `date` (a trading day itself):
// negative before, positive after.
inline uint32_t TradingDayFrom(uint32_t date, int offset)
{
    int64_t z = DaysFromYyyymmdd(date);
    for (int left = -offset; left > 0;)
        if (IsTradingDay(--z))
            --left;
    for (int left = offset; left > 0;)
        if (IsTradingDay(++z))
            --left;
    return CivilFromDays(z);
}

// The date itself when it is a trading day, else the next trading day.
inline uint32_t TradingDayOnOrAfter(uint32_t date)
{
    int64_t z = DaysFromYyyymmdd(date);
    while (!IsTradingDay(z))
        ++z;
    return CivilFromDays(z);
}

} // namespace sim
