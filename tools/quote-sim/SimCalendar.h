// Civil-date arithmetic of the simulated market: days since 1970-01-01 and
// back, and the day of the week.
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

} // namespace sim
