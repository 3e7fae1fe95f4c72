// The fans (Gann, speed-resistance) and the regression zone and channel.
#include "charts/lines/Line.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

LinePoint At(int x, int y)
{
    LinePoint p;
    p.x = x;
    p.y = y;
    return p;
}

bool Inside(const RECT& r, const LinePoint& p)
{
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

// Where the line p-q meets the right edge, or the top or bottom first.
LinePoint Extension(const RECT& r, const LinePoint& p, const LinePoint& q)
{
    int y = q.x == p.x ? p.y : int(p.y - double(p.y - q.y) * (r.right - p.x) / (q.x - p.x));
    if (y >= r.top && y <= r.bottom)
        return At(r.right, y);
    y = y < r.top ? r.top : r.bottom;
    const int x = p.y == q.y ? p.x : int(double(q.x - p.x) * (p.y - y) / (p.y - q.y) + p.x);
    return At(x, y);
}

// Brings the ends of p-q inside the rows top to bottom - 1; a horizontal
// line's moved end takes the other end's x.
void ClipRows(const RECT& r, LinePoint& p, LinePoint& q)
{
    auto slope = [](double dx, double dy) { return dy == 0 ? 0.0 : dx / dy; };
    if (p.y < r.top) {
        p.x = int(q.x - slope(q.x - p.x, q.y - p.y) * (q.y - r.top));
        p.y = r.top;
    } else if (q.y < r.top) {
        q.x = int(slope(q.x - p.x, p.y - q.y) * (p.y - r.top) + p.x);
        q.y = r.top;
    }
    if (p.y >= r.bottom) {
        const double k = slope(q.x - p.x, p.y - q.y);
        p.y = r.bottom - 1;
        p.x = int(q.x - (p.y - q.y) * k);
    } else if (q.y >= r.bottom) {
        const double k = slope(q.x - p.x, q.y - p.y);
        q.y = r.bottom - 1;
        q.x = int((q.y - p.y) * k + p.x);
    }
}

// int(s + y) for an int s: the regression's running sum, truncated at each
// bar. Its double form is a chain of three conversions a bar; this one adds
// integers, and takes the double form only where the sum's rounding could
// reach a whole number.
int TruncatedSum(int s, double y)
{
    constexpr double kLimit = 1 << 30, kNear = 1.0 / (1 << 20);
    if (!(std::fabs(y) < kLimit) || s >= kLimit || s <= -kLimit)
        return int(s + y);
    const int whole = int(y);
    const double part = y - whole;  // exact
    const double size = std::fabs(part);
    if (part != 0 && (size < kNear || size > 1 - kNear))
        return int(s + y);
    // Below 2^31 a double keeps 21 bits of fraction, so the sum rounds to a
    // value of the same whole part as the exact s + y, which lies at least
    // kNear from a whole number.
    const int z = s + whole;
    return z - (z > 0 && part < 0) + (z < 0 && part > 0);
}

} // namespace

void TLine::CalcGannLines(LinePoint first, LinePoint second)
{
    const RECT& r = Context.Area;
    const int x0 = first.x, y0 = first.y, x1 = second.x, y1 = second.y;
    if (x1 < x0)
        return;
    const float sx = float((x1 - x0) / 5), sy = float((y1 - y0) / 5);
    const bool rising = y1 < y0;
    for (int i = 0; i < 5; ++i) {
        const double o = i < 4 ? double(sx) * (i + 1) : double(x1 - x0);
        LinePoint end;
        if (rising) {
            end = At(int(x0 + o / (y0 - y1) * (y0 - r.top)), r.top);
            if (end.x > r.right && o != 0)
                end = At(r.right, y0 - int((y0 - y1) / o * (r.right - x0)));
        } else if (y1 == y0) {
            end = At(r.right, y0);
        } else {
            end = At(int(o / (y1 - y0) * (r.bottom - y0) + x0), r.bottom);
            if (end.x > r.right && o != 0)
                end = At(r.right, int((y1 - y0) / o * (r.right - x0) + y0));
        }
        Derived[2 * i] = first;
        Derived[2 * i + 1] = end;
    }
    // Under 5 pixels high the fifth is 0 and these rays are level at y0: they
    // meet neither top nor bottom, even from an anchor outside the area.
    for (int k = 1; k <= 4; ++k) {
        const double t = k * (rising ? std::fabs(sy) : double(sy));
        LinePoint end;
        if (x1 == x0) {
            end = At(x0, rising ? r.top : r.bottom);
        } else if (rising) {
            end = At(r.right, y0 - int(t / (x1 - x0) * (r.right - x0)));
            if (end.y < r.top && t != 0)
                end = At(int(x0 + (x1 - x0) / t * (y0 - r.top)), r.top);
        } else {
            end = At(r.right, int(y0 + t / (x1 - x0) * (r.right - x0)));
            if (end.y > r.bottom && t != 0)
                end = At(int(x0 + (x1 - x0) / t * (r.bottom - y0)), r.bottom);
        }
        Derived[8 + 2 * k] = first;
        Derived[9 + 2 * k] = end;
    }
}

void TLine::CalcSpeedResistanceLines(LinePoint first, LinePoint second)
{
    const RECT& r = Context.Area;
    const int x0 = first.x, y0 = first.y, x1 = second.x, y1 = second.y;
    if (x1 < x0)
        return;
    const float h = float(std::abs(y1 - y0)), third = h * (1.0f / 3.0f);
    const float steps[3] = {third, third + third, h};
    for (int i = 0; i < 3; ++i) {
        const double s = steps[i];
        LinePoint end;
        if (y1 == y0) {
            end = At(r.right, y0);
        } else if (y1 < y0) {
            end = At(int(x0 + (x1 - x0) / s * (y0 - r.top)), r.top);
            if (end.x > r.right && x1 != x0)
                end = At(r.right, y0 - int(s / (x1 - x0) * (r.right - x0)));
        } else {
            end = At(int((x1 - x0) / s * (r.bottom - y0) + x0), r.bottom);
            if (end.x > r.right && x1 != x0)
                end = At(r.right, int(s / (x1 - x0) * (r.right - x0) + y0));
        }
        Derived[2 * i] = first;
        Derived[2 * i + 1] = end;
    }
}

void TLine::PaintRays(HDC dc, int rays, int solidRay)
{
    if (Anchors[1].x < Anchors[0].x)
        return;
    for (int i = 0; i < rays; ++i) {
        const LinePoint& a = Derived[2 * i];
        const LinePoint& b = Derived[2 * i + 1];
        if (!Inside(Context.Area, a) || !Inside(Context.Area, b))
            continue;
        if (i == solidRay)
            DrawSegment(&a, &b, dc, false);
        else
            DrawDotSegment(&a, &b, dc, false);
    }
}

void TLine::CalcRegressionZone(LinePoint first, LinePoint second)
{
    CalcRegression(first, second, false);
}

void TLine::CalcRegressionChannel(LinePoint first, LinePoint second)
{
    CalcRegression(first, second, true);
}

// Derived[4].Set marks a computed figure: a range without a found bar, or of
// a single bar, shows none.
void TLine::CalcRegression(LinePoint first, LinePoint second, bool channel)
{
    const CLineContext& c = Context;
    const RECT& r = c.Area;
    const double step = c.BarWidth + c.BarGap;
    if (!c.Usable() || step <= 0)
        return;
    const int b = int((first.x - r.left) / step + c.FirstBar);
    int e = int((second.x - r.left) / step + c.FirstBar);
    if (e <= b)
        return;
    if (e >= c.FirstBar + c.ShownBars)
        e = c.FirstBar + c.ShownBars - 1;
    Derived[4].Set = 0;
    if (e <= b)
        return;
    const double scale = c.PriceScale(), divisor = c.Divisor();
    int high = -1, low = -1;
    // The bars are in time order and the chart's times step a bar at a time,
    // so the bar after the last one found is nearly always the next: when it
    // is the only one with that time, it is what the search would find.
    int found = -1;
    auto barAt = [&](BarTime time) {
        const int next = found + 1;
        if (found >= 0 && next < c.BarCount && c.Bars[next].time == time && c.Bars[found].time < time
            && (next + 1 == c.BarCount || c.Bars[next + 1].time > time))
            return found = next;
        const int bar = FindBarByTime(c.Bars, c.BarCount, time);
        if (bar >= 0)
            found = bar;
        return bar;
    };
    // The bars are found a chunk at a time, so that the sums below run
    // without a call and keep their running values in registers.
    int64_t sumV = 0;
    int sumTV = 0;
    uint32_t highest = 0, lowest = 0;
    const bool unitDivisor = divisor == 1;
    const double minPrice = c.MinPrice;
    constexpr int kChunk = 64;
    int bars[kChunk];
    for (int from = b + 1; from <= e; from += kChunk) {
        const int count = std::min(kChunk, e - from + 1);
        for (int j = 0; j < count; ++j) {
            const int i = from + j;
            bars[j] = i >= 0 && i < c.BarTimeCount ? barAt(c.BarTimes[i]) : -1;
        }
        for (int j = 0; j < count; ++j) {
            const int bar = bars[j];
            if (bar < 0)
                continue; // a bar missing from the records adds no value
            const KLineBar& k = c.Bars[bar];
            const double t = from + j - b;
            // A division by 1 changes nothing.
            const double v = scale * ((unitDivisor ? double(k.close) : k.close / divisor) - minPrice);
            if (high < 0 || uint32_t(k.high) > highest) {
                high = bar;
                highest = uint32_t(k.high);
            }
            if (low < 0 || uint32_t(k.low) < lowest) {
                low = bar;
                lowest = uint32_t(k.low);
            }
            sumV += int(v);
            sumTV = TruncatedSum(sumTV, t * v);
        }
    }
    const int n = e - b;
    const double Sv = double(sumV), Stv = sumTV;
    // Sums of t and t * t over 1..n, exact in doubles as added one by one.
    const double St = double(int64_t(n) * (n + 1) / 2), Stt = double(int64_t(n) * (n + 1) * (2 * n + 1) / 6);
    if (high < 0 || St * St == n * Stt)
        return;
    const double u = (n * Stv - St * Sv) / (n * Stt - St * St);
    const double cut = (Sv - St * u) / n;
    auto barIndexOf = [&](int bar) { return FindTimeIndex(c.BarTimes, c.BarTimeCount, c.Bars[bar].time); };

    Derived[4] = At(c.BarCentre(b - c.FirstBar), r.bottom - int(cut));
    Derived[5] = At(c.BarCentre(e - c.FirstBar), r.bottom - int(cut + n * u));
    if (channel)
        Derived[7] = Extension(r, Derived[4], Derived[5]);
    ClipRows(r, Derived[4], Derived[5]);
    Anchors[0].y = Derived[4].y;
    Anchors[1].y = Derived[5].y;

    const double w = cut + (scale * (c.Bars[high].high / divisor - c.MinPrice) - (cut + u * (barIndexOf(high) - b)));
    Derived[0] = At(Derived[4].x, r.bottom - int(w));
    Derived[1] = At(Derived[5].x, r.bottom - int(w + n * u));
    if (channel)
        Derived[6] = Extension(r, Derived[0], Derived[1]);
    ClipRows(r, Derived[0], Derived[1]);

    const double g = cut - (cut + u * (barIndexOf(low) - b)) + scale * (c.Bars[low].low / divisor - c.MinPrice);
    Derived[2] = At(Derived[4].x, r.bottom - int(g));
    Derived[3] = At(Derived[5].x, r.bottom - int(g + n * u));
    if (channel)
        Derived[8] = Extension(r, Derived[2], Derived[3]);
    ClipRows(r, Derived[2], Derived[3]);
    Derived[4].Set = 1;
}

void TLine::PaintRegression(HDC dc)
{
    if (!Context.Usable() || Derived[4].Set != 1)
        return;
    if (Context.RelativeBar(Anchors[0].x) >= Context.RelativeBar(Anchors[1].x))
        return;
    if (Kind == LK_REGZONE) {
        DrawSegment(&Derived[4], &Derived[5], dc, false);
        DrawDotSegment(&Derived[0], &Derived[1], dc, false);
        DrawDotSegment(&Derived[2], &Derived[3], dc, false);
        return;
    }
    DrawSegment(&Derived[0], &Derived[1], dc, false);
    DrawSegment(&Derived[2], &Derived[3], dc, false);
    DrawSegment(&Derived[4], &Derived[5], dc, false);
    DrawDotSegment(&Derived[1], &Derived[6], dc, false);
    DrawDotSegment(&Derived[5], &Derived[7], dc, false);
    DrawDotSegment(&Derived[3], &Derived[8], dc, false);
}
