// The two records every drawn line works with: one point of a line, held in
// chart coordinates (bar time and price) and in window pixels, and the
// coordinate frame of the chart area the line lies in.
#pragma once

#include "foundation/DateTime.h"
#include "marketdata/DataRecords.h"
#include "marketdata/MarketTypes.h"
#include "platform/WinTypes.h"

#include <cstdint>

// Set: 0 not placed, 1 placed (time and price valid), 2 being dragged (only
// the pixels are valid).
struct LinePoint {
    int32_t x = 0;
    int32_t y = 0;
    BarTime Time = 0;
    float Price = 0;
    int32_t Set = 0;
};

// A plain value: the chart copies one into each line and keeps the arrays
// alive while the line uses them.
struct CLineContext {
    int32_t AreaIndex = 0;
    STKPTR Instrument;
    const BarTime* BarTimes = nullptr;
    int32_t BarTimeCount = 0;
    const KLineBar* Bars = nullptr;
    int32_t BarCount = 0;
    int32_t FirstBar = 0;
    int32_t ShownBars = 0;
    RECT Area{};
    double MinPrice = 0; // price at the bottom: above MaxPrice on an upside-down area
    double MaxPrice = 0;
    double BarWidth = 0;
    double BarGap = 0;

    CLineContext() = default;
    CLineContext(int32_t areaIndex, STKPTR instrument, const BarTime* barTimes, int32_t barTimeCount,
                 const KLineBar* bars, int32_t barCount, int32_t firstBar, int32_t shownBars, const RECT& area,
                 double minPrice, double maxPrice, double barWidth, double barGap)
        : AreaIndex(areaIndex), Instrument(instrument), BarTimes(barTimes), BarTimeCount(barTimeCount), Bars(bars),
          BarCount(barCount), FirstBar(firstBar), ShownBars(shownBars), Area(area), MinPrice(minPrice),
          MaxPrice(maxPrice), BarWidth(barWidth), BarGap(barGap)
    {
    }

    // Bars to convert and an area with a height and a price range: without
    // them no point can be placed or painted.
    bool Usable() const { return BarTimeCount > 0 && Area.bottom > Area.top && MaxPrice != MinPrice; }
    // Pixels per price unit; 0 for a frame that is not usable.
    double PriceScale() const;
    // The centre x of the bar at relative index k (k bars after FirstBar).
    int BarCentre(int k) const;
    // Relative bar of a pixel column, truncated towards zero.
    int RelativeBar(int x) const;
    // The instrument's price divisor (1 without a name-table record or with a
    // divisor of 0) and its display decimals, limited to 0..8 (fallback
    // without a record).
    double Divisor() const;
    int Decimals(int fallback) const;
};
