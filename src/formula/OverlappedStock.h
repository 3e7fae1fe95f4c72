// An instrument shown over a chart's own: its identity, the indicator drawn
// for it and the data series subscribed for it. A chart's overlays form a
// chain that the head owns.
#pragma once

#include <cstdint>

#include "formula/KtIndex.h"
#include "marketdata/MarketTypes.h"
#include "platform/WinTypes.h"

class COverlappedStock {
public:
    COverlappedStock();
    // Deletes the indicator and the rest of the chain; data series are
    // released beforehand with ReleaseData.
    ~COverlappedStock();
    COverlappedStock(const COverlappedStock&) = delete;
    COverlappedStock& operator=(const COverlappedStock&) = delete;

    // Unsubscribes the series of this overlay and the ones after it, the
    // later ones first.
    void ReleaseData(HWND owner);

    char code[21] = {};
    const NameTableEntry* instrument = nullptr;
    STKPTR stock{};
    CKtIndex* indicator = nullptr;
    uint8_t mode = 1;   // the chart's display mode of the overlay
    double setting1 = 0;
    double setting2 = 0;
    int32_t priceField = 0;   // 0 open, 1 high, 2 low, other close
    uint8_t reserved[16] = {};
    int32_t klineHandle = -1;
    int32_t trendHandle = -1;
    COverlappedStock* next = nullptr;
};
