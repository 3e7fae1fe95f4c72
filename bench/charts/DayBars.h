// Day bars of a smoothly swinging price, for the K-line benchmarks.
#pragma once

#include "foundation/DateTime.h"
#include "marketdata/DataRecords.h"

#include <algorithm>
#include <cmath>
#include <vector>

inline std::vector<KLineBar> DayBars(int count, BarTime start)
{
    std::vector<KLineBar> bars(size_t(count), KLineBar{});
    BarTime t = start;
    for (int i = 0; i < count; ++i) {
        KLineBar& b = bars[size_t(i)];
        b.time = t;
        MinuteTimeAddDay(t);
        const double p = 390000 * (1 + 0.1 * std::sin(i / 17.0) + 0.02 * std::sin(i / 3.1));
        b.open = int32_t(p);
        b.close = int32_t(p * (1 + 0.01 * std::cos(i * 1.3)));
        b.high = std::max(b.open, b.close) + 3000;
        b.low = std::min(b.open, b.close) - 2500;
        b.volume = 1000 + 500 * std::fabs(std::sin(i * 0.7));
    }
    return bars;
}
