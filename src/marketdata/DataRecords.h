// Records of the market data cache files and series.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/DateTime.h"

#pragma pack(push, 1)

// One K-line bar of any period; bars lie in ascending time. Prices are raw
// integers to be divided by the instrument's price divisor.
struct KLineBar {
    BarTime time;         // day bars: minute and hour 0
    int32_t close;
    int32_t open;
    int32_t high;
    int32_t low;
    double volume;
    uint32_t openInterest;
    float amount;         // turnover
    int32_t settle;       // average price of the bar; a futures day bar's settlement basis
    float sideVolume;     // volume of one side, as sent
    float otherVolume;    // volume - sideVolume
};
static_assert(sizeof(KLineBar) == 48);
static_assert(offsetof(KLineBar, close) == 4);
static_assert(offsetof(KLineBar, open) == 8);
static_assert(offsetof(KLineBar, high) == 12);
static_assert(offsetof(KLineBar, low) == 16);
static_assert(offsetof(KLineBar, volume) == 20);
static_assert(offsetof(KLineBar, openInterest) == 28);
static_assert(offsetof(KLineBar, amount) == 32);
static_assert(offsetof(KLineBar, settle) == 36);
static_assert(offsetof(KLineBar, sideVolume) == 40);
static_assert(offsetof(KLineBar, otherVolume) == 44);

struct TickRecord {
    TickTime time;
    uint8_t side;   // 1 buy-initiated, 2 sell-initiated, else neither
    int32_t price;  // 0: none
    double volume;  // cumulative for the day
    uint32_t extra; // float32 turnover (market types 0 and 6) or uint32 open interest
};
static_assert(sizeof(TickRecord) == 21);
static_assert(offsetof(TickRecord, price) == 5);
static_assert(offsetof(TickRecord, extra) == 17);

// Point 0 is the pre-opening point, point k + 1 the trading minute k.
struct TrendPoint {
    int32_t price;
    double volume; // cumulative
    int32_t openInterest;
    double amount; // cumulative turnover
    int32_t open;
    int32_t high;
    int32_t low;
    float sideVolume;
    float otherVolume;
    uint16_t counts[2];
    int32_t secondValue;
    int32_t averagePrice;
};
static_assert(sizeof(TrendPoint) == 56);
static_assert(offsetof(TrendPoint, openInterest) == 12);
static_assert(offsetof(TrendPoint, open) == 24);
static_assert(offsetof(TrendPoint, counts) == 44);
static_assert(offsetof(TrendPoint, averagePrice) == 52);

#pragma pack(pop)
