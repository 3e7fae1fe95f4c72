/*
 * Converts between minutes and trading points by walking a group's periods in order and adding up
 * or using up their lengths. Both directions clamp to the day's last point.
 */
#include "marketdata/TradingPeriods.h"

#include <algorithm>

// 930 becomes 9 * 60 + 30 = 570.
int HhmmToMinutes(uint16_t hhmm) { return hhmm / 100 * 60 + hhmm % 100; }

int GroupPeriodCount(const MarketGroup& g) { return std::min<int>(g.periodCount, kMaxPeriods); }

uint16_t GroupPointsPerDay(const MarketGroup& g)
{
    int sum = 0;
    for (int i = 0; i < GroupPeriodCount(g); ++i)
        sum += g.periodEnd[i] - g.periodBegin[i];
    return static_cast<uint16_t>(std::max(sum, 0));
}

uint16_t GroupMinuteToPoint(const MarketGroup& g, uint16_t minute)
{
    const int m = minute;
    const int n = GroupPeriodCount(g);
    int sum = 0;
    for (int i = 0; i < n; ++i) {
        const int begin = g.periodBegin[i];
        const int end = g.periodEnd[i];
        if (m <= begin)
            break;
        if (m < end) {
            sum += m - begin;
            break;
        }
        // With periods 540-615 and 630-690 the break splits at 622: minute 620 gives point 74,
        // while 625 counts the whole first period and gives 75.
        if (i + 1 < n && m < (end + g.periodBegin[i + 1]) / 2) {
            sum += end - 1 - begin;
            break;
        }
        sum += end - begin;
    }
    const int points = g.pointsPerDay;
    // The limit is the record's stored pointsPerDay, not the sum of its periods.
    if (sum < points)
        return static_cast<uint16_t>(sum);
    return static_cast<uint16_t>(points > 0 ? points - 1 : 0);
}

uint16_t GroupPointToMinute(const MarketGroup& g, uint16_t point)
{
    const int n = GroupPeriodCount(g);
    if (n == 0)
        return 0;
    int rest = point;
    if (g.pointsPerDay > 0 && rest >= g.pointsPerDay)
        rest = g.pointsPerDay - 1;
    for (int i = 0; i < n; ++i) {
        const int len = g.periodEnd[i] - g.periodBegin[i];
        // With those periods, point 75 uses up the first 75 minutes and lands on minute 630.
        if (len > rest)
            return static_cast<uint16_t>(g.periodBegin[i] + rest);
        rest -= len;
    }
    // Reached when the point lies beyond the summed periods; the end minute itself is exclusive.
    return static_cast<uint16_t>(g.periodEnd[n - 1] - 1);
}
