// The tick chart's data and pixel layout: a copy of the day's trades, one
// plot point per trade at a fixed spacing (the zoom), a price grid of five to
// seven rows around the previous price, the running average, volume bars by
// trade direction and the open-interest line. Only a window of the trades is
// shown; it follows the newest trades unless the user scrolls back.
#pragma once

#include "charts/trend/TickData.h"

struct TickRecord;

// Pixels per trade of a zoom level: 0 gives 0.25, 1 gives 0.5, n > 1 gives n - 1.
float TickZoomOfLevel(int level);

class _Tick {
public:
    _Tick();
    ~_Tick();
    _Tick(const _Tick&) = delete;
    _Tick& operator=(const _Tick&) = delete;

    bool LoadTicks(const TickRecord* ticks, int n, const VIEW_ATTR_15& attr);
    void SetMargins(const RECT& rect, int leftAxis, int rightAxis, int titleBand, int timeBand);
    bool Layout(const VIEW_ATTR_15& attr);

    const GridRow* GetPriceRows() const { return priceRows_; }
    int GetPriceRowCount() const { return priceRowCount_; }
    const GridRow* GetVolumeRows() const { return volumeRows_; }
    int GetVolumeRowCount() const { return volumeRowCount_; }
    // Indexed by trade - first shown.
    const TrendPlotPoint* GetPlotPoints() const { return plot_; }
    const TrendPlotPoint* GetAverageLine() const { return average_; }
    const TrendPlotPoint* GetVolumeBars() const { return volumeBars_; }
    const TrendPlotPoint* GetOpenInterestLine() const { return openInterestLine_; }
    int GetShownCount() const { return shownCount_; }
    const TickRecord* GetTicks() const { return ticks_; }
    int GetTickCount() const { return tickCount_; }
    ChartCaption* GetCaptions() { return captions_; }
    const int32_t* GetReferenceLine() const { return referenceLine_; }
    const int32_t* GetTopRule() const { return topRule_; }

    const RECT& GetPriceArea() const { return priceArea_; }
    const RECT& GetVolumeArea() const { return volumeArea_; }
    const RECT& GetChartRect() const { return chart_; }
    int GetDecimals() const { return decimals_; }
    uint32_t GetDivisor() const { return divisor_; }
    int GetLeftAxis() const { return leftAxis_; }
    int GetRightAxis() const { return rightAxis_; }
    RECT GetPlotRect() const;
    void GetPlotBounds(int& left, int& right, int& top, int& bottom) const;
    RECT GetVolumeRect() const;
    RECT GetTimeBandRect() const;
    void GetVolumeBand(int& top, int& bottom) const;

    int PriceToY(double price, int32_t step) const;
    int YToPrice(int y, bool useCursor) const;
    int YToVolume(int y) const;
    int OpenInterestToY(uint32_t value) const;
    int GetAverageAtX(int x) const;

    const TrendPlotPoint* SetCursorX(int x);
    const TrendPlotPoint* CursorNext(int& x, int& y);
    const TrendPlotPoint* CursorPrev(int& x, int& y);

    float zoom = 4.0f;
    int32_t firstShown = -1;
    int32_t endShown = -1;
    float share = 0.7f;
    int32_t boundaryRow = -1;
    int32_t cursorTrade = 0;
    int32_t cursorX = 0, cursorY = 0;
    uint8_t splitDrag = 0;
    uint8_t following = 1;
    int32_t capacity = 0;
    uint8_t averageOn = 1;
    int32_t minuteCount = 0;
    int32_t priceHigh = 0, priceLow = 0;
    double volumeTop = 0;
    uint32_t openInterestHigh = 0, openInterestLow = 0;

private:
    void ClearDerived();
    void SplitAreas();
    void CalcVisibleRange();
    void FillOpenInterestGaps();
    bool LayoutPriceArea(const VIEW_ATTR_15& attr);
    void LayoutVolumeArea(const VIEW_ATTR_15& attr);
    bool Grow(TrendPlotPoint*& buffer, int& capacity, int needed);
    int PlotX(int offset) const;

    int32_t decimals_ = 0;
    uint32_t divisor_ = 0;
    ChartCaption captions_[3] = {};
    int32_t topRule_[4] = {};
    int32_t referenceLine_[4] = {};
    int leftAxis_ = 0, rightAxis_ = 0, titleBand_ = 0, timeBand_ = 0;
    TickRecord* ticks_ = nullptr;
    int tickCount_ = 0, tickCapacity_ = 0;
    TrendPlotPoint* plot_ = nullptr;
    TrendPlotPoint* average_ = nullptr;
    TrendPlotPoint* volumeBars_ = nullptr;
    TrendPlotPoint* openInterestLine_ = nullptr;
    int plotCapacity_ = 0, averageCapacity_ = 0, barsCapacity_ = 0, interestCapacity_ = 0;
    GridRow priceRows_[kTrendMaxRows] = {};
    GridRow volumeRows_[kTrendMaxRows] = {};
    RECT priceArea_{}, volumeArea_{}, chart_{};
    int priceRowCount_ = 0, shownCount_ = 0, volumeRowCount_ = 0;
};
