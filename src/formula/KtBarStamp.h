// A bar store's promise to the formula engine that it marks every write to
// its bars. The engine keeps the price and volume columns it made from a
// series between calculations; for bars without a stamp it compares every
// bar's prices and volume with those it kept at each calculation, for bars
// with one it compares only the first and the last bar, and everything again
// once the stamp is written.
#pragma once

#include <cstdint>

#include "marketdata/DataRecords.h"

class KtBarStamp {
public:
    KtBarStamp();
    ~KtBarStamp();
    KtBarStamp(const KtBarStamp&) = delete;
    KtBarStamp& operator=(const KtBarStamp&) = delete;

    // After every write to the bars (loaded, adjusted, a quote on the last
    // bar), with their address as it now is; with none when the store lets
    // its bars go.
    void Written(const KLineBar* bars);

    // The stamp of the bars at that address, or 0 when no store marks them.
    // Every write of every store takes a stamp no other write had.
    static uint64_t Of(const KLineBar* bars);

private:
    const KLineBar* bars_ = nullptr;
    uint64_t stamp_ = 0;
};
