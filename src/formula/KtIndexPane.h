// The pane an indicator paints into and the mapping from bars and values to
// its pixels, shared by the range, the painters, the axis and the hit test.
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>

#include "foundation/ChartHelpers.h"
#include "marketdata/DataRecords.h"
#include "platform/Gdi.h"

// What the K-line chart hands to every painting operation of one pane.
struct KtIndexPane {
    RECT rect{};                        // the whole pane, title band included
    bool inverted = false;              // values grow downwards
    uint32_t first = 0;                 // first visible chart bar
    uint32_t visibleCount = 0;
    const uint32_t* barTimes = nullptr; // one BarTime per chart bar, ascending
    uint32_t chartBarCount = 0;
    const KLineBar* bars = nullptr;     // the bars the indicator was calculated on
    uint32_t barCount = 0;
    // bars are the chart's own, one a chart bar, times ascending: chart bar
    // i shows bar i, with no search.
    bool ownBars = false;
    double barWidth = 1;                // body width at the zoom level
    double barGap = 0;                  // gap before each bar
    double minimum = 0;
    double maximum = 0;

    // One past the last visible chart bar.
    uint32_t VisibleEnd() const
    {
        const uint64_t end = uint64_t(first) + visibleCount;
        return end < chartBarCount ? uint32_t(end) : chartBarCount;
    }
    // The indicator bar shown at chart bar i, or -1 when there is none below calcCount.
    // In line: the painters ask it for every bar of every line.
    int Match(uint32_t i, uint32_t calcCount) const
    {
        if (ownBars)
            return i < chartBarCount && i < calcCount && bars ? int(i) : -1;
        return FindMatch(i, calcCount);
    }
    int FindMatch(uint32_t i, uint32_t calcCount) const;
    // Whether bars may be marked ownBars for a chart of these bar times:
    // bar i has time i for every one, the times ascending.
    static bool SameBars(const uint32_t* times, uint32_t timeCount, const KLineBar* bars, uint32_t barCount);
    // The visible window and the first calcCount indicator bars overlap in time.
    bool Overlaps(uint32_t calcCount) const;
    int PlotHeight() const { return rect.bottom - rect.top - PaneTitleHeight; }
    double BarLeft(uint32_t i) const { return (barWidth + barGap) * (double(i) - first) + barGap; }
    int XLeft(uint32_t i) const { return rect.left + int(BarLeft(i)); }
    int XRight(uint32_t i) const { return XLeft(i) + int(barWidth); }
    int XCentre(uint32_t i) const { return rect.left + int(BarLeft(i) + barWidth * 0.5); }
    // XCentre and XLeft of chart bars from .. from + n - 1, worked out alike.
    void XCentres(uint32_t from, uint32_t n, int* out) const { Xs(from, n, barWidth * 0.5, out); }
    void XLefts(uint32_t from, uint32_t n, int* out) const { Xs(from, n, 0, out); }

private:
    // Adding 0 leaves a left edge's bits as XLeft has them.
    void Xs(uint32_t from, uint32_t n, double within, int* out) const;
};

inline int PaneOffsetToY(bool inverted, const RECT& pane, int offset)
{
    return inverted ? pane.top + PaneTitleHeight + offset : pane.bottom - offset;
}
// Fill and frame after putting the corners in order; an upside-down
// rectangle moves its rows one pixel down.
int FillRectNormalized(HDC dc, RECT r, HBRUSH brush);
int FrameRectNormalized(HDC dc, RECT r, HBRUSH brush);

// Values to rows of a pane. A range that is empty or not finite maps
// nothing, and a value that is not finite or lies too far out for a pixel
// has no row, so its bar is skipped.
class PaneValueMap {
public:
    PaneValueMap(const RECT& pane, bool inverted, double minimum, double maximum);
    bool Valid() const { return valid_; }
    double Scale() const { return scale_; }
    double Minimum() const { return minimum_; }
    // In line: the painters ask it for every bar of every line.
    bool Y(double v, int& y) const
    {
        if (!valid_)
            return false;
        const double offset = (v - minimum_) * scale_;
        if (!(std::fabs(offset) <= kMaxOffset))
            return false;
        y = PaneOffsetToY(inverted_, pane_, int(offset));
        return true;
    }
    // Y of n values in one pass: has[k] is what Y gives for v[k], and y[k]
    // its row where it has one.
    void Rows(const double* v, uint32_t n, int* y, bool* has) const;
    // The row of v held within the range; false only for an unusable map or NaN.
    bool ClampedY(double v, int& y) const;

private:
    // Offsets stay well inside the int range, so that adding the pane's edge
    // to one never overflows.
    static constexpr double kMaxOffset = double(INT_MAX / 4);

    RECT pane_;
    bool inverted_;
    double minimum_;
    double maximum_;
    double scale_ = 0;
    bool valid_ = false;
};
