// One trading day of the trend chart: the minute points of the shown
// instrument and of up to seven overlays, and everything the painter needs of
// that day in pixels. No window, no drawing.
#pragma once

#include "foundation/DateTime.h"
#include "platform/WinTypes.h"
#include "marketdata/DataRecords.h"
#include "marketdata/MarketTypes.h"

#include <cstdint>

struct VIEW_ATTR_15;
class TRendForm;

constexpr int TREND_TITLE_STRIP = 18;
constexpr int TREND_TIME_STRIP = 16;

constexpr int kTrendMaxOverlays = 7;
constexpr int kTrendMaxPoints = 1441;   // 24 hours and one
constexpr int kTrendPlotCapacity = 1450;
constexpr int kTrendMaxRows = 61;
constexpr int kTrendMaxTimeLines = 97;

struct TrendPlotPoint {
    int32_t x;
    int32_t y;
    float value;     // price / divisor for plot points
    int32_t hour;
    int32_t minute;
    int32_t rawPrice; // in the main instrument's raw units
    double volume;
    uint32_t openInterest;
    uint32_t spare;
    double amount;
};

struct GridRow {
    int32_t x1, y1, x2, y2;
    float value;    // price rows: display steps; volume rows: volume
    float percent;
    uint32_t openInterest;
    uint8_t kind;   // price rows: 1 above the centre, 2 the centre, 3 below
    uint8_t labelled;
};

struct TimeGridLine {
    int32_t x1, yTop, x2, yBottom;
    int32_t timeValue; // hour x 100 + minute x 100 / 60
    uint8_t solid;
};

struct TimeLabel {
    int32_t x, y;
    char text[7];
    uint8_t shown;
    int32_t minute;
};

struct ChartCaption {
    int32_t x, y; // -16 both: no room
    char text[40];
};

struct TimeKey {
    uint32_t minute;
    uint32_t hour;
};

// How the average-price line of a day is computed; the main frame's menu
// checks set it.
struct TrendAverageSettings {
    bool serverFirst = true; // take the points' own average price
    int mode = 1;            // 1 from the turnover, 2 accumulated amount, 0 trade count
};
extern TrendAverageSettings TrendAverage;

struct NameTableEntry;
// The name-table entry of a real instrument; null for an invalid handle.
const NameTableEntry* InstrumentEntry(STKPTR p);

// Raw price units per last shown digit; 0 without a name-table entry.
int32_t GetDisplayStep(const VIEW_ATTR_15& attr);
int32_t GetDisplayStep(STKPTR instrument);
// Cumulative volume and amount become per minute; a drop gives 0. Returns n.
int ToPerMinuteDeltas(const TrendPoint* points, int n, TrendPoint* out);
// Grid rows shared by the trend days and the tick chart.
// No row is labelled when the second lies less than 18 pixels below the first.
bool RowsTooClose(const GridRow* rows, int count);
// The value at row y between the neighbouring rows that hold it (-1 outside);
// two rows on one pixel row give the lower row's value.
int GridValueAtRow(const GridRow* rows, int count, int y);
// The row of an open interest over the volume rows; the last row when none holds it.
int GridOpenInterestToY(const GridRow* rows, int count, uint32_t value);

// Exact binary search; -1 when absent.
int FindTimeKey(const TimeKey* keys, int n, uint32_t minute, uint32_t hour);
// Lower-bound insertion index.
int FindTimeKeySlot(const TimeKey* keys, int n, uint32_t minute, uint32_t hour);

class _TickData {
public:
    _TickData();
    ~_TickData();
    _TickData(const _TickData&) = delete;
    _TickData& operator=(const _TickData&) = delete;

    // Loading. False only when memory runs out (the user is told).
    bool LoadMain(const TrendPoint* points, int n, const VIEW_ATTR_15& attr);
    bool LoadOverlay(const TrendPoint* points, int n, STKPTR instrument, int slot);
    bool SetPoints(const TrendPoint* points, int n, const VIEW_ATTR_15& attr);
    void SetPointCount(int n);
    void SetOverlayPointCount(int slot, int n);
    TrendPoint* GetPoints() { return points_; }
    int GetPointCount() const { return pointCount_; }
    TrendPoint* GetOverlayPointsBuffer(int slot) { return InSlot(slot) ? overlayPoints_[slot] : nullptr; }
    int GetOverlayPointCount(int slot) const;

    // Layout, called by the multi-day container in this order.
    void SetMargins(int leftAxis, int rightAxis, int titleBand, int timeLabelWidth, int timeBand);
    void SetChartRect(const RECT& rect);
    void FillOpenInterestGaps();
    int32_t GetMaxPrice(int32_t reference) const;
    int32_t GetMinPrice(int32_t reference) const;
    double GetMaxVolume() const;
    uint32_t GetMaxOpenInterest() const;
    uint32_t GetMinOpenInterest() const;
    bool Layout(const VIEW_ATTR_15& attr, float share, int halfRows);

    // Results.
    const GridRow* GetPriceRows() const { return priceRows_; }
    int GetPriceRowCount() const { return priceRowCount_; }
    const GridRow* GetVolumeRows() const { return volumeRows_; }
    int GetVolumeRowCount() const { return volumeRowCount_; }
    const TimeGridLine* GetTimeGrid() const { return timeGrid_; }
    int GetTimeGridCount() const { return timeGridCount_; }
    TimeGridLine* GetTimeGrid() { return timeGrid_; }
    const TimeLabel* GetTimeLabels() const { return timeLabels_; }
    int GetTimeLabelCount() const { return timeLabelCount_; }
    const TrendPlotPoint* GetPlotPoints() const { return plot_; }
    const TrendPlotPoint* GetOverlayPlotPoints(int slot) const;
    const TrendPlotPoint* GetAverageLine() const { return average_; }
    const TrendPlotPoint* GetBreadthLine() const { return breadth_; }
    const TrendPlotPoint* GetVolumeBars() const { return volumeBars_; }
    const TrendPlotPoint* GetOpenInterestLine() const { return openInterestLine_; }
    ChartCaption* GetCaptions() { return captions_; }
    RECT GetVolumeRect() const;
    void GetVolumeBand(int& top, int& bottom) const;
    int GetMinuteCount() const { return minuteCount_; }
    int GetOverlayCount() const { return overlayCount_; }
    const RECT& GetPriceArea() const { return priceArea_; }
    const RECT& GetChartRect() const { return chart_; }
    int GetBoundaryRow() const { return boundaryRow_; }
    const char* GetDateText() const { return dateText_; }
    const RECT& GetVolumeArea() const { return volumeArea_; }
    // The top frame of the price area and the line between price and volume.
    const int32_t* GetTopRule() const { return topRule_; }
    const int32_t* GetBottomRule() const { return bottomRule_; }
    int GetDecimals() const { return decimals_; }
    uint32_t GetDivisor() const { return divisor_; }
    int GetLeftAxis() const { return leftAxis_; }
    int GetRightAxis() const { return rightAxis_; }

    // Conversions between prices (in display steps), volumes and rows.
    int PriceToY(double price) const;
    int YToPrice(int y) const;
    int OpenInterestToY(uint32_t value) const;
    int YToVolume(int y) const;

    int FindIndexOverlay(const VIEW_ATTR_15& attr) const;
    void ClearDerived();
    bool BuildTimeKeys(STKPTR instrument);
    // True after a layout failed because the overlaid time axis would be
    // longer than a day; the view drops its overlays and tells the user.
    bool AxisOverflow() const { return axisOverflow_; }

    // Set by the container and the history recall.
    int32_t priceHigh = 0;
    int32_t priceLow = 0;
    double volumeTop = 0;
    uint32_t openInterestHigh = 0;
    uint32_t openInterestLow = 0;
    int32_t referencePrice = 0;
    int32_t dayPosition = 1; // 1 only, 2 first of several, 3 last, 4 middle
    uint8_t historyDay = 0;
    int32_t rowStep = 0;
    uint32_t dayOpenInterestHigh = 0;
    uint32_t dayOpenInterestLow = 0;
    CTimeFields date;
    uint8_t hasOverlays = 0;
    int32_t overlayCount_ = 0;
    int32_t historyReference = 0;
    STKPTR instrument;
    STKPTR overlayInstruments[kTrendMaxOverlays];
    // Whose history each overlay slot of a recalled day holds (or has asked for).
    STKPTR overlayHistoryOf[kTrendMaxOverlays];
    TRendForm* ownerView = nullptr;
    int32_t nightFromOverlay = 0;
    float share = 0.7f;

private:
    static bool InSlot(int slot) { return slot >= 0 && slot < kTrendMaxOverlays; }
    bool EnsurePoints(TrendPoint*& buffer);
    bool EnsurePlot(TrendPlotPoint*& buffer, int capacity, const char8_t* text);
    bool LayoutPriceArea(const VIEW_ATTR_15& attr, int halfRows);
    void LayoutVolumeArea(const VIEW_ATTR_15& attr);
    void LayoutPlainTimeGrid(const VIEW_ATTR_15& attr, int n);
    void AddTimeLine(const VIEW_ATTR_15& attr, int xIndex, int n, int hour, int minute, bool first);
    void SpaceTimeLabels();
    int PlotX(int xIndex, int n, bool limit) const;
    bool LayoutLines(const VIEW_ATTR_15& attr);
    bool InsertKey(uint32_t minute, uint32_t hour);
    bool IsFutures(STKPTR p) const;

    int32_t decimals_ = 0;
    uint32_t divisor_ = 0;
    int32_t topRule_[4] = {};
    int32_t bottomRule_[4] = {};
    int32_t boundaryRow_ = 0;
    char dateText_[10] = {};
    RECT priceArea_{};
    RECT volumeArea_{};

    TrendPoint* points_ = nullptr;
    int pointCount_ = 0;
    TrendPoint* overlayPoints_[kTrendMaxOverlays] = {};
    int overlayPointCount_[kTrendMaxOverlays] = {};
    TimeKey* keys_ = nullptr;
    int keyCount_ = 0;
    int keyCapacity_ = 0;
    int minuteCount_ = 0;
    int timeLabelCount_ = 0;
    TrendPlotPoint* plot_ = nullptr;
    TrendPlotPoint* overlayPlot_[kTrendMaxOverlays] = {};
    TrendPlotPoint* volumeBars_ = nullptr;
    TrendPlotPoint* average_ = nullptr;
    TrendPlotPoint* breadth_ = nullptr;
    GridRow priceRows_[kTrendMaxRows] = {};
    GridRow volumeRows_[kTrendMaxRows] = {};
    TimeGridLine timeGrid_[kTrendMaxTimeLines] = {};
    TrendPlotPoint* openInterestLine_ = nullptr;
    int leftAxis_ = 0;
    int rightAxis_ = 0;
    int titleBand_ = 0;
    int timeBand_ = 0;
    int priceRowCount_ = 0;
    int timeGridCount_ = 0;
    int volumeRowCount_ = 0;
    RECT chart_{};
    TimeLabel timeLabels_[kTrendMaxTimeLines] = {};
    int timeLabelWidth_ = 0;
    ChartCaption captions_[3] = {};
    bool axisOverflow_ = false;
    int derivedUsed_ = kTrendPlotCapacity; // plot entries the last layout may have written
};
