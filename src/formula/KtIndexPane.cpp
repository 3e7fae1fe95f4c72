#include "formula/KtIndexPane.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "foundation/DateTime.h"

int KtIndexPane::FindMatch(uint32_t i, uint32_t calcCount) const
{
    if (!barTimes || !bars || i >= chartBarCount)
        return -1;
    const uint32_t key = barTimes[i];
    const int count = int(std::min<uint32_t>(barCount, INT_MAX));
    // An indicator on the chart's own bars has bar i at slot i: when its time
    // is there and its neighbours' differ, the search would find it too.
    if (i < uint32_t(count) && bars[i].time == key && (i == 0 || bars[i - 1].time < key) &&
        (i + 1 == uint32_t(count) || bars[i + 1].time > key))
        return i < calcCount ? int(i) : -1;
    const int j = FindBarByTime(bars, count, key);
    return j >= 0 && uint32_t(j) < calcCount ? j : -1;
}

bool KtIndexPane::SameBars(const uint32_t* times, uint32_t timeCount, const KLineBar* bars, uint32_t barCount)
{
    if (timeCount != barCount || (barCount && (!times || !bars)))
        return false;
    for (uint32_t i = 0; i < barCount; ++i)
        if (bars[i].time != times[i] || (i > 0 && !(bars[i - 1].time < bars[i].time)))
            return false;
    return true;
}

bool KtIndexPane::Overlaps(uint32_t calcCount) const
{
    if (!calcCount || !barCount || !chartBarCount || !barTimes || !bars)
        return false;
    const uint32_t end = VisibleEnd();
    if (first >= end)
        return false;
    const uint32_t lastIndicatorBar = std::min(calcCount, barCount) - 1;
    return barTimes[first] <= bars[lastIndicatorBar].time && bars[0].time <= barTimes[end - 1];
}

static RECT Normalized(RECT r)
{
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.bottom < r.top) {
        const LONG top = r.top;
        r.top = r.bottom + 1;
        r.bottom = top + 1;
    }
    return r;
}

int FillRectNormalized(HDC dc, RECT r, HBRUSH brush)
{
    const RECT n = Normalized(r);
    return FillRect(dc, &n, brush);
}

int FrameRectNormalized(HDC dc, RECT r, HBRUSH brush)
{
    const RECT n = Normalized(r);
    return FrameRect(dc, &n, brush);
}

PaneValueMap::PaneValueMap(const RECT& pane, bool inverted, double minimum, double maximum)
    : pane_(pane), inverted_(inverted), minimum_(minimum), maximum_(maximum)
{
    const int h = pane.bottom - pane.top - PaneTitleHeight;
    const double span = maximum - minimum;
    if (h < 1 || !std::isfinite(span) || !(span > 0))
        return;
    scale_ = h / span;
    valid_ = std::isfinite(scale_) && scale_ > 0;
}

bool PaneValueMap::ClampedY(double v, int& y) const
{
    if (std::isnan(v))
        return false;
    return Y(std::clamp(v, minimum_, maximum_), y);
}
