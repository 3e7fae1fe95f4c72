// The days the trend chart shows, oldest first, with the scales they share:
// price range around a reference price, price rows, volume and open-interest
// scales. Also the cross-hair cursor as (day, point).
#pragma once

#include "charts/trend/TickData.h"

#include <vector>

class TMarketData;
// The calendar date of a trading day, as a day's BarTime.
BarTime TrendDayBarTime(const TMarketData& m, const CTimeFields& tradingDay);

class CMultiTrend {
public:
    CMultiTrend();
    ~CMultiTrend();
    CMultiTrend(const CMultiTrend&) = delete;
    CMultiTrend& operator=(const CMultiTrend&) = delete;

    void SetOwner(TRendForm* view);
    void LoadLiveDay(const TrendPoint* points, int n, const VIEW_ATTR_15& attr);
    void LoadOverlay(const TrendPoint* points, int n, STKPTR instrument, int slot);
    void ClearOverlays();
    bool InsertHistoryDay(const TrendPoint* points, int n, const VIEW_ATTR_15& attr);
    void RemoveAllDays();
    void RemoveFirstDay();
    void KeepLastDay();

    int DayCount() const { return static_cast<int>(days_.size()); }
    _TickData* Day(int i) const { return i >= 0 && i < DayCount() ? days_[i] : nullptr; }
    const std::vector<RECT>& DayRects() const { return dayRects_; }

    void SetRect(const RECT& rect) { chart_ = rect; }
    void SetShare(float share) { share_ = share; }
    float GetShare() const { return days_.empty() ? 0.7f : days_[0]->share; }
    // False when the instrument has no name-table entry or a day's layout
    // fails; a day whose overlaid time axis overflowed says so (AxisOverflow).
    bool Layout(const VIEW_ATTR_15& attr, int leftAxis, int rightAxis, int titleBand, int timeLabelWidth,
                int timeBand);
    int32_t CalcReference(const VIEW_ATTR_15& attr);
    int32_t GetPriceHigh() const { return priceHigh_; }
    int32_t GetPriceLow() const { return priceLow_; }
    double GetVolumeTop() const { return volumeTop_; }
    uint32_t GetOpenInterestHigh() const { return openInterestHigh_; }
    uint32_t GetOpenInterestLow() const { return openInterestLow_; }
    int32_t GetReference() const { return reference_; }
    bool AxisOverflow() const;

    // Queries by pixel, over the day rectangles of the last layout.
    void GetPlotRect(RECT& out) const;
    const TrendPlotPoint* GetPointAtX(int x, bool& history) const;
    const TrendPlotPoint* GetOverlayPointAtX(int x, int slot, bool& history) const;
    float GetAverageAtX(int x) const;
    int YToPrice(int y) const { return days_.empty() ? -1 : days_[0]->YToPrice(y); }
    int YToVolume(int y) const { return days_.empty() ? -1 : days_[0]->YToVolume(y); }
    int GetBoundaryRow() const { return days_.empty() ? 0 : days_[0]->GetBoundaryRow(); }

    // The cross-hair cursor.
    void SetCursorX(int x);
    // Points sharing a pixel column: the keyboard names the point itself.
    void SetCursorPoint(int point, int x)
    {
        cursorPoint_ = point;
        cursorX_ = x;
    }
    const TrendPlotPoint* CursorNext(int& x);
    const TrendPlotPoint* CursorPrev(int& x);
    int CursorDay() const { return cursorDay_; }
    int CursorPoint() const { return cursorPoint_; }
    int CursorX() const { return cursorX_; }

    void SetSplitDrag(bool on) { splitDrag_ = on; }
    bool IsSplitDragging() const { return splitDrag_; }

private:
    _TickData* LiveDay(bool create);
    int DayAtX(int x) const;
    static int PointIndexAtX(const TrendPlotPoint* points, int n, int x);

    int titleBand_ = 0;
    int leftAxis_ = 0;
    int rightAxis_ = 0;
    int timeBand_ = 0;
    int timeLabelWidth_ = 0;
    RECT chart_{};
    TRendForm* owner_ = nullptr;
    int cursorDay_ = 0;
    int cursorPoint_ = 0;
    int cursorX_ = 0;
    std::vector<_TickData*> days_;
    std::vector<RECT> dayRects_;
    float share_ = 0.7f;
    bool splitDrag_ = false;
    int32_t priceLow_ = 0;
    int32_t priceHigh_ = 0;
    double volumeTop_ = 0;
    uint32_t openInterestHigh_ = 0;
    uint32_t openInterestLow_ = 0;
    int32_t reference_ = 0;
};
