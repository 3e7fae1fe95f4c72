// Today's one-minute bars built from the instrument's intraday trend: one
// bar per trading minute of its group so far, each stamped with the end of
// its minute, volumes and turnovers per minute.
#pragma once

#include "marketdata/CacheFiles.h"
#include "marketdata/DataRecords.h"

#include <cstdint>

// marketAndGroup: the low 16 bits of the instrument's STKPTR. The buffer
// holds at least the group's points per day and n - 1 bars. Returns the
// number of bars, 0 when there is no point.
int BuildMinuteBarsFromTrend(uint16_t marketAndGroup, const TrendPoint* points, int n, KLineBar* bars);
