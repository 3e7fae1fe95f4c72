// The benchmark's bar series: a random walk of closes with fixed spreads,
// shared with the test that pins the values of the shipped indicators.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "marketdata/DataRecords.h"

inline std::vector<KLineBar> MakeBenchBars(uint32_t count)
{
    std::mt19937 rng(1);
    std::vector<KLineBar> v(count);
    int32_t price = 500000;
    for (uint32_t i = 0; i < count; ++i) {
        price += int32_t(rng() % 2001) - 1000;
        v[i].time = (2000u + i / 400) << 20 | (1u + i / 28 % 12) << 16 | (1u + i % 28) << 11;
        v[i].close = price;
        v[i].open = price - 300;
        v[i].high = price + 800;
        v[i].low = price - 900;
        v[i].volume = 1000 + i % 97;
    }
    return v;
}
