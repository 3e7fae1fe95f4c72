// The price-volume page's model: one bar per traded price with its buyer- and
// seller-initiated volume, and twelve totals that class each trade by what it
// did to the open interest.
#pragma once

#include <cstdint>
#include <vector>

#include "marketdata/MarketTypes.h"

struct TickRecord;
struct VIEW_ATTR_15;

struct PriceBar {
    int32_t price;
    uint32_t sell;
    uint32_t buy;
    uint8_t relation; // 1 above the reference, 2 equal, 3 below
};

// The nature totals, in order.
enum NatureTotal {
    NATURE_LONG_SWAP, NATURE_SHORT_SWAP, NATURE_BOTH_OPEN, NATURE_BOTH_CLOSE, NATURE_LONG_OPEN, NATURE_SHORT_OPEN,
    NATURE_SHORT_CLOSE, NATURE_LONG_CLOSE, NATURE_LONG_OPEN_REST, NATURE_SHORT_OPEN_REST, NATURE_SHORT_CLOSE_REST,
    NATURE_LONG_CLOSE_REST, NATURE_COUNT,
};

class CDistributePrice {
public:
    CDistributePrice() = default;
    ~CDistributePrice();
    CDistributePrice(const CDistributePrice&) = delete;
    CDistributePrice& operator=(const CDistributePrice&) = delete;

    bool LoadTicks(const TickRecord* ticks, int n, const VIEW_ATTR_15& attr);
    // Once after each load: it turns the copy's open interest into changes.
    void Build(const VIEW_ATTR_15& attr);
    uint32_t AddTrade(const TickRecord& trade, int32_t reference);
    int CalcMaxBarVolume(uint32_t& largest) const;
    void ToOpenInterestChanges(STKPTR instrument);

    int32_t decimals = 0;
    float divisor = 1;
    std::vector<PriceBar> bars;
    uint32_t largestBar = 0;
    // Summed in 64 bits: a day of a busy contract passes 32.
    uint64_t totalVolume = 0;
    uint64_t natures[NATURE_COUNT] = {};

private:
    TickRecord* ticks_ = nullptr;
    int count_ = 0, capacity_ = 0;
    std::vector<int64_t> changes_;
};
