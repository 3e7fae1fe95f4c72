// Today's one-minute bars built from the instrument's intraday trend: one
// bar per trading minute of its group so far, each stamped with the end of
// its minute, volumes and turnovers per minute.
#pragma once

#include "marketdata/CacheFiles.h"
#include "marketdata/DataRecords.h"

#include <cstdint>

// What an earlier build left in the buffer, so that a live quote rebuilds
// only the bars it changed. The caller sets from to the first bar whose points
// may have changed since (bar b takes points b and b + 1); the build lowers it
// when the day's minutes or times moved and leaves what it built and from
// where. A zeroed value rebuilds every bar.
struct MinuteBarsKept {
    int32_t from;
    int32_t bars;
    int32_t points;
    uint32_t timesVersion;
};

// marketAndGroup: the low 16 bits of the instrument's STKPTR. The buffer
// holds at least the group's points per day and n - 1 bars. Returns the
// number of bars, 0 when there is no point.
int BuildMinuteBarsFromTrend(uint16_t marketAndGroup, const TrendPoint* points, int n, KLineBar* bars,
                             MinuteBarsKept* kept = nullptr);
