// Aggregation of K-line bars into every period the charts offer: minute
// groups within one trading day, calendar weeks, months and quarters, and
// runs of N days.
#pragma once

#include "foundation/DateTime.h"
#include "marketdata/DataRecords.h"

#include <cstdint>

// Period codes of K-line series, in views, data series and requests.
enum KLinePeriod : int {
    KPERIOD_MIN1 = 1,
    KPERIOD_MIN3 = 2,
    KPERIOD_NMIN = 3, // N minutes, N given with the code
    KPERIOD_MIN5 = 4,
    KPERIOD_MIN15 = 5,
    KPERIOD_MIN30 = 6,
    KPERIOD_MIN60 = 7,
    KPERIOD_DAY = 8,
    KPERIOD_WEEK = 9,
    KPERIOD_MONTH = 10,
    KPERIOD_QUARTER = 11,
    KPERIOD_NDAY = 12,
    KPERIOD_MIN120 = 13,
    KPERIOD_MIN240 = 14,
};

// Which base file a period is read from (1, 4, 7 or 8), and how many base
// bars make one of its bars; 0 for a code that has no base file.
int KLineBasePeriod(int period, int n);
int KLineGroupSize(int period, int n);

// Aggregates base-period bars in ascending time into dst (room for count
// bars). The trading day of minute bars follows the market's night session:
// bars after midnight belong to the day whose evening began the session.
// lastComplete is 0 when the last N-day group is short.
void MergeKLines(int period, int n, const KLineBar* src, int count, KLineBar* dst, int* outCount, uint8_t market,
                 int* lastComplete);

// The same from one-minute bars (today's bars built from the trend).
void MergeMinuteBars(int period, int n, const KLineBar* bars, int count, KLineBar* dst, int* outCount,
                     uint8_t market);
