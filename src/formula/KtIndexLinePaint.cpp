// The line styles of an indicator: sticks, volume sticks, dots, plain and
// antialiased lines, candles, OHLC bars and towers, and their hit tests.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "formula/KtIndexPaintTools.h"
#include "formula/KtIndexPainter.h"

#include <immintrin.h>

namespace {

// Selects a pen unless it is the one selected last: the loops below would
// select one for every bar, though most bars take the pen of the one before.
// A bar whose runs are kept draws nothing with it, so its pen is only noted,
// and selected when something draws or the loop ends.
class PenSwitch {
public:
    explicit PenSwitch(HDC dc) : dc_(dc) {}
    // Leaves the pen noted last selected in the DC, even when the bars drew nothing with it. A
    // PenSwitch must be declared after the pens it is given, so that this runs while they still
    // exist.
    ~PenSwitch() { Select(); }
    PenSwitch(const PenSwitch&) = delete;
    PenSwitch& operator=(const PenSwitch&) = delete;
    void Note(HGDIOBJ pen) { noted_ = pen; }
    // Does nothing if the noted pen is already the current one, or if no pen was ever noted, as
    // both start as null.
    void Select()
    {
        if (noted_ != current_)
            SelectObject(dc_, noted_);
        current_ = noted_;
    }

private:
    HDC dc_;
    // current_ is the pen this object selected last, not what the DC really holds: a pen selected
    // directly in the DC goes unnoticed here.
    HGDIOBJ current_ = nullptr, noted_ = nullptr;
};

} // namespace

// ------------------------------------------------------------ column runs

KtIndexPainter::ColumnRuns::ColumnRuns(KtIndexPainter& p) : p_(p)
{
    // Kept runs are written straight into the bitmap, past GDI's clipping and raster operation.
    // They are therefore allowed only where GDI would give the same pixels: plain copy mode and a
    // single clip rectangle covering the whole bitmap. With a selection pen, marks are drawn
    // between the bars, so nothing may be held back.
    const EDibBitmap* s = p.surface_;
    RECT box{};
    keep_ = !p.markPen_ && s && s->m_bits && GetROP2(p.dc_) == R2_COPYPEN
            && GetClipBox(p.dc_, &box) == SIMPLEREGION && box.left == 0 && box.top == 0 && box.right == s->m_width
            && box.bottom == s->m_height;
}

KtIndexPainter::ColumnRuns::~ColumnRuns() { Flush(); }

void KtIndexPainter::ColumnRuns::Pixel(int x, int y, COLORREF c)
{
    // Off the bitmap's columns, a pixel lands on a neighbouring row's end.
    if (!keep_ || x < 0 || x >= p_.surface_->m_width) {
        // What was kept earlier must reach the bitmap before this pixel, or it would later be
        // painted over it.
        Flush();
        p_.Pixel(x, y, c);
        return;
    }
    // A run names its first and last row, both included, so one pixel is a run from y to y.
    Keep(x, y, y, c);
}

void KtIndexPainter::ColumnRuns::Start(int x)
{
    // The kept bands are placed relative to x0_, so they have to be painted before it moves.
    Flush();
    // Bands from a multiple of eight columns: a row of one then lies in one
    // cache line where the bitmap's rows start on 32 bytes, and the second
    // band writes the lines the first has just fetched.
    x0_ = x & ~(kColumnBand - 1);
    kept_ = true;
}

// Anything that draws through the DC while runs are kept has to call this first; otherwise the
// older runs would end up on top of the newer drawing. Calling it with nothing kept costs only the
// test.
void KtIndexPainter::ColumnRuns::Flush()
{
    if (!kept_)
        return;
    kept_ = false;
    Draw(0);
    Draw(1);
}

void KtIndexPainter::ColumnRuns::Draw(int b)
{
    ColumnBand& band = bands_[b];
    if (band.Empty())
        return;
    PaintColumnBand(*p_.surface_, x0_ + b * kColumnBand, band);
    // The band is reused for the next position, so it must be emptied once painted.
    band.Clear();
}

// ------------------------------------------------------------------ sticks

void KtIndexPainter::MapStretch(const CKtIndexVariable& line, uint32_t from, uint32_t n, Stretch& s) const
{
    // -1 says that the element of each bar is listed in s.j. A stretch that lies wholly within the
    // held elements sets jFrom to its first element instead, and s.value then points into the
    // series without a copy.
    s.jFrom = -1;
    s.value = s.own;
    if (pane_.ownBars && pane_.bars && IsDoubleStyle(line.style)) {
        // Chart bar i is element i: the elements held below calcCount are read
        // straight from the series.
        const uint32_t held =
            uint32_t(std::min<size_t>({pane_.chartBarCount, k_.calcCount, line.values.Size() / sizeof(double)}));
        const double* values = line.values.As<double>();
        // With 500 chart bars, calcCount 480 and 490 stored values, held is 480. A stretch of 16
        // bars from 460 ends at 476 and is read in place; one from 470 ends at 486, so it is
        // copied, and bars 480 to 485 get -1 and NAN.
        if (from + n <= held) {
            s.jFrom = int(from);
            s.value = values + from;
        } else {
            for (uint32_t k = 0; k < n; ++k) {
                const uint32_t i = from + k;
                s.j[k] = i < held ? int(i) : -1;
                s.own[k] = i < held ? values[i] : NAN;
            }
        }
    } else {
        for (uint32_t k = 0; k < n; ++k) {
            const int j = pane_.Match(from + k, k_.calcCount);
            // The pointer test comes before GetValue, so a bar without a matching element, or one
            // whose element is not stored, becomes NAN instead of an outside read.
            const bool held = ElementAt<double>(line, j) != nullptr;
            s.j[k] = held ? j : -1;
            s.own[k] = held ? line.GetValue(uint32_t(j)) : NAN;
        }
    }
    map_.Rows(s.value, n, s.y, s.has);
}

void KtIndexPainter::PaintSticks(const CKtIndexVariable& line, Marks& marks)
{
    const bool explicitColor = line.flags & LINE_COLOR;
    const COLORREF lc = LineColor(line);
    const bool stick = line.style == STYLE_STICK;
    // STYLE_STICK uses the line's own colour for both signs. Other styles do so only when the
    // formula gave a colour; otherwise the scheme's pair is used, and a value of exactly 0 takes
    // the positive colour.
    const COLORREF positive = stick || explicitColor ? lc : SchemeColor(3);
    const COLORREF negative = stick || explicitColor ? lc : SchemeColor(2);
    GdiOwned posPen(CreatePen(PS_SOLID, 1, positive));
    GdiOwned negPen(CreatePen(PS_SOLID, 1, negative));
    const int yb = Baseline();
    ColumnRuns runs(*this);
    PenSwitch pens(dc_);
    ForEachShownBar(line, false, [&](const Stretch& s, uint32_t k, int x) {
        if (!s.has[k])
            return;
        const double v = s.value[k];
        const int yv = s.y[k];
        // A stick from the baseline to itself has no length and would draw nothing, so a value on
        // the baseline's row is shown as one pixel.
        if (yv == yb) {
            runs.Pixel(x, yb, v < 0 ? negative : positive);
        } else {
            pens.Note(v < 0 ? negPen.Get() : posPen.Get());
            // While runs are kept, the colour passed to Segment is what counts, and the costly pen
            // selection is put off.
            if (!runs.Keeping())
                pens.Select();
            runs.Segment(x, yb, yv, v < 0 ? negative : positive);
        }
        marks.At(x, yv);
    });
}

void KtIndexPainter::PaintVolSticks(const CKtIndexVariable& line, Marks& marks)
{
    const bool explicitColor = line.flags & LINE_COLOR;
    const COLORREF upColor = explicitColor ? LineColor(line) : SchemeColor(3);
    const COLORREF downColor = explicitColor ? LineColor(line) : SchemeColor(2);
    GdiOwned upPen(CreatePen(PS_SOLID, 1, upColor)), downPen(CreatePen(PS_SOLID, 1, downColor));
    GdiOwned upBrush(CreateSolidBrush(upColor)), downBrush(CreateSolidBrush(downColor));
    const int yb = Baseline();
    const int plotTop = pane_.rect.top + PaneTitleHeight;
    ColumnRuns runs(*this);
    PenSwitch pens(dc_);
    // Truncated to whole pixels: a bar width of 0.6 gives 0, so xl equals xr and every bar becomes
    // a single column.
    const int width = int(pane_.barWidth);
    ForEachShownBar(line, true, [&](const Stretch& s, uint32_t k, int xl) {
        if (!s.has[k])
            return;
        const int j = s.J(k), yv = s.y[k];
        // A bar that closes where it opened counts as rising here, unlike in the price styles,
        // which have a third colour for it.
        const bool up = pane_.bars[j].close >= pane_.bars[j].open;
        const int xr = xl + width;
        // The body is cut to the area below the pane title. With yb = 300, yv = 5 and plotTop = 20
        // it runs from 20 to 300, whichever side of the baseline the value is on.
        const int top = std::max(std::min(yb, yv), plotTop);
        const int bottom = std::min(std::max(yb, yv), int(pane_.rect.bottom) + 1);
        pens.Note(up ? upPen.Get() : downPen.Get());
        if (xl != xr || !runs.Keeping())
            pens.Select();
        if (xl != xr)
            runs.Flush();
        // One row or less is left, either because the value is close to the baseline or because of
        // the cut above. With yb = 300 and yv = 299 or 300, the line is drawn on row 299, so a
        // tiny volume stays visible.
        if (top + 1 >= bottom) {
            const int y = std::max(bottom - 1, plotTop);
            if (xl == xr)
                runs.Pixel(xl, y, up ? upColor : downColor);
            else
                Segment(xl, y, xr, y);
        } else if (xl == xr) {
            runs.Segment(xl, top, bottom, up ? upColor : downColor);
        } else if (!up) {
            FillRectNormalized(dc_, RECT{xl, top, xr, bottom}, downBrush.Brush());
        } else if (HollowCandles()) {
            FrameRectNormalized(dc_, RECT{xl, top, xr, bottom}, upBrush.Brush());
        } else {
            FillRectNormalized(dc_, RECT{xl, top, xr, bottom}, upBrush.Brush());
        }
        // The mark goes to the upper end when the pane's maximum is above zero, otherwise to the
        // lower end.
        marks.At((xl + xr) >> 1, pane_.maximum > 0 ? top : bottom);
    });
}

void KtIndexPainter::PaintDots(const CKtIndexVariable& line, Marks& marks)
{
    GdiOwned pen(CreatePen(PS_SOLID, 1, LineColor(line)));
    const int t = int(line.thickness);
    for (uint32_t i = pane_.first; i < pane_.VisibleEnd(); ++i) {
        const int j = pane_.Match(i, k_.calcCount);
        int y;
        if (!ElementAt<double>(line, j) || !map_.Y(line.GetValue(uint32_t(j)), y))
            continue;
        const int x = pane_.XCentre(i);
        // Selected again for every bar, because drawing a mark may leave another pen in the DC;
        // PaintPlainLine reselects after a mark for the same reason.
        SelectObject(dc_, pen.Get());
        if (line.style == STYLE_CIRCLEDOT) {
            // Four strokes of three pixels form a ring five pixels wide and high with open
            // corners; a line's end point is not drawn, hence the + 2.
            Segment(x - 1, y - 2, x + 2, y - 2);
            Segment(x - 1, y + 2, x + 2, y + 2);
            Segment(x - 2, y - 1, x - 2, y + 2);
            Segment(x + 2, y - 1, x + 2, y + 2);
        } else if (line.style == STYLE_CROSSDOT) {
            Segment(x - 2, y - 2, x + 3, y + 3);
            Segment(x - 2, y + 2, x + 3, y - 3);
        } else if (t > 0) {
            // A square of t by t pixels around the point. With x = 100, t = 3 covers columns 99 to
            // 101 and t = 4 covers 98 to 101, so an even size leans to the left.
            const int from = x - (t >> 1), row0 = y - (t >> 1);
            for (int row = row0; row < row0 + t; ++row)
                Segment(from, row, from + t, row);
        }
        marks.At(x, y);
    }
}

void KtIndexPainter::PaintPlainLine(const CKtIndexVariable& line, Marks& marks)
{
    const COLORREF color = LineColor(line);
    // The antialiased path handles one-pixel lines; thicker ones are left to the GDI pen.
    const bool smooth = antialias_ && line.thickness == 1;
    std::optional<AntialiasedPolyline> polyline;
    if (smooth)
        polyline.emplace(*surface_, color);
    GdiOwned pen(CreatePen(PS_SOLID, int(line.thickness), color));
    SelectObject(dc_, pen.Get());
    if (smooth && !markPen_) {
        // Without marks nothing else draws between the points: the polyline
        // takes them a stretch at a time.
        AntialiasedPolyline::Walk walk;
        ForEachStretch(line, false, [&](const Stretch& s, uint32_t n, const int* xs) {
            polyline->Points(xs, s.y, s.has, n, walk);
        });
        // The position where the last run began, as the walk bar by bar leaves it.
        if (walk.started)
            MoveToEx(dc_, walk.start.x, walk.start.y, nullptr);
        return;
    }
    bool open = false;
    POINT last{};
    ForEachShownBar(line, false, [&](const Stretch& s, uint32_t k, int x) {
        // A bar without a value ends the polyline; the next one starts anew.
        if (!s.has[k]) {
            open = false;
            return;
        }
        const int y = s.y[k];
        if (!open) {
            // In the line's colour: the segments that the polyline may
            // still hold leave such a pixel as it is.
            Pixel(x, y, color);
            MoveToEx(dc_, x, y, nullptr);
            open = true;
        } else if (x != last.x || y != last.y) {
            if (smooth)
                polyline->Segment(last.x, last.y, x, y);
            else
                LineTo(dc_, x, y);
        }
        last = POINT{x, y};
        // A selection mark goes over the line.
        if (smooth && markPen_)
            polyline->Flush();
        // A drawn mark can change both the pen and the current position. Both are put back, as the
        // next LineTo starts from wherever the DC stands.
        if (marks.At(x, y)) {
            SelectObject(dc_, pen.Get());
            MoveToEx(dc_, x, y, nullptr);
        }
    });
}

// ------------------------------------------------------------- price styles

namespace {

struct PricePens {
    COLORREF up, down, doji;
    GdiOwned upPen, downPen, dojiPen, upBrush, downBrush;

    PricePens(COLORREF u, COLORREF d, COLORREF z)
        : up(u), down(d), doji(z), upPen(CreatePen(PS_SOLID, 1, u)), downPen(CreatePen(PS_SOLID, 1, d)),
          dojiPen(CreatePen(PS_SOLID, 1, z)), upBrush(CreateSolidBrush(u)), downBrush(CreateSolidBrush(d))
    {
    }
    // A colour given in the formula replaces all three colours, so rising, falling and unchanged
    // bars then look alike apart from their shape.
    static PricePens For(const CKtIndexVariable& line)
    {
        if (line.flags & LINE_COLOR) {
            const COLORREF c = LineColor(line);
            return PricePens(c, c, c);
        }
        return PricePens(SchemeColor(3), SchemeColor(2), ContrastColor());
    }
    HGDIOBJ PenFor(int32_t open, int32_t close) const
    {
        return open > close ? downPen.Get() : open == close ? dojiPen.Get() : upPen.Get();
    }
    // Must make the same choice as PenFor: a run kept for the bitmap takes its colour from here,
    // the same stroke through the DC from the pen.
    COLORREF ColorFor(int32_t open, int32_t close) const { return open > close ? down : open == close ? doji : up; }
};

} // namespace

void KtIndexPainter::PaintCandles(const CKtIndexVariable& line, Marks& marks)
{
    const PricePens pens = PricePens::For(line);
    // The extremes are labelled only when the line has no colour of its own and the highest and
    // lowest prices are known.
    const bool annotate = !(line.flags & LINE_COLOR) && haveExtremes_;
    bool highDone = false, lowDone = false;
    const COLORREF oldText = SetTextColor(dc_, SchemeColor(43));
    ColumnRuns runs(*this);
    PenSwitch selectPen(dc_);
    // The first bar at the highest high and the first at the lowest low get
    // their price beside them.
    auto annotateExtremes = [&](const KLineBar* b, int xm, int yh, int yl) {
        // Compares the stored integers, so equality is exact; the flag keeps later bars with the
        // same high from being labelled again.
        if (annotate && !highDone && b->high == highest_) {
            // Annotate draws pixels and text at once, so runs kept from earlier bars have to be
            // painted before it.
            runs.Flush();
            Annotate(xm, yh, b->high, true);
            highDone = true;
        }
        if (annotate && !lowDone && b->low == lowest_) {
            runs.Flush();
            Annotate(xm, yl, b->low, false);
            lowDone = true;
        }
    };
    // A stretch of bars at a time: the rows of their prices and their
    // columns in one pass each, then the walk.
    constexpr uint32_t kBars = 128;
    const KLineBar* at[kBars];
    double prices[4 * kBars];
    int rows[4 * kBars], lefts[kBars];
    bool has[4 * kBars];
    const int width = int(pane_.barWidth);
    const uint32_t end = pane_.VisibleEnd();
    for (uint32_t from = pane_.first; from < end; from += kBars) {
        const uint32_t n = std::min(kBars, end - from);
        // Each bar's prices in the order the bar holds them: close, open, high, low.
        const __m128d divisor = _mm_set1_pd(double(divisor_));
        for (uint32_t k = 0; k < n; ++k) {
            const KLineBar* b = ElementAt<KLineBar>(line, pane_.Match(from + k, k_.calcCount));
            at[k] = b;
            double* p = prices + 4 * k;
            if (!b) {
                p[0] = p[1] = p[2] = p[3] = NAN;
                continue;
            }
            // Reads four 32-bit integers in one load, which relies on close, open, high and low
            // lying next to each other in KLineBar in that order. Reordering those fields would
            // silently swap prices here.
            const __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&b->close));
            _mm_storeu_pd(p, _mm_div_pd(_mm_cvtepi32_pd(stored), divisor));
            // The conversion takes the lower two integers, so high and low are first moved down.
            // With a divisor of 100, a stored 1050 becomes 10.5.
            _mm_storeu_pd(p + 2, _mm_div_pd(_mm_cvtepi32_pd(_mm_unpackhi_epi64(stored, stored)), divisor));
        }
        map_.Rows(prices, 4 * n, rows, has);
        pane_.XLefts(from, n, lefts);
        for (uint32_t k = 0; k < n; ++k) {
            const KLineBar* b = at[k];
            // A candle is drawn only if all four of its prices have a row; a partly mapped one is
            // left out entirely.
            if (!b || !has[4 * k] || !has[4 * k + 1] || !has[4 * k + 2] || !has[4 * k + 3])
                continue;
            const int yc = rows[4 * k], yo = rows[4 * k + 1], yh = rows[4 * k + 2], yl = rows[4 * k + 3];
            const int L = lefts[k], R = L + width, xm = (L + R) >> 1;
            const bool inv = pane_.inverted;
            // One-row bodies take the general way below, where the body's colour is chosen apart
            // from that of the wicks.
            if (L == R && runs.Keeping() && yo != yc) {
                // A thin candle whose wicks reach past its body: body and
                // wicks are one run of the pen's colour, from high to low.
                const int bodyTop = std::min(yo, yc), bodyBottom = std::max(yo, yc);
                // In an inverted pane the low lies above the high on the screen, so the run starts
                // there. Both rows are included.
                const int first = inv ? yl : yh, last = inv ? yh : yl;
                if (first <= bodyTop && last >= bodyBottom) {
                    selectPen.Note(pens.PenFor(b->open, b->close));
                    runs.Rows(L, first, last, pens.ColorFor(b->open, b->close));
                    annotateExtremes(b, xm, yh, yl);
                    marks.At(xm, yc);
                    continue;
                }
            }
            // One end of the body is exclusive. For yo = 110 and yc = 100, top is 100 and bottom
            // 111; in an inverted pane, where the thin body is drawn upwards, they are 99 and 110.
            // Equal rows give top + 1 == bottom in both cases.
            int top = inv ? std::min(yo, yc) - 1 : std::min(yo, yc);
            int bottom = inv ? std::max(yo, yc) : std::max(yo, yc) + 1;
            selectPen.Note(pens.PenFor(b->open, b->close));
            if (L != R || !runs.Keeping())
                selectPen.Select();
            const COLORREF penColor = pens.ColorFor(b->open, b->close);
            // The wicks of earlier candles may still be kept, while a wide body is drawn through
            // the DC at once; flushing first keeps the bars in their order.
            if (L != R)
                runs.Flush();
            if (top + 1 == bottom) {
                const int row = inv ? bottom : top;
                if (L == R)
                    runs.Pixel(L, row, b->open > b->close ? pens.down : pens.up);
                else
                    Segment(L, row, R, row);
            } else if (L == R) {
                if (inv)
                    runs.Segment(L, bottom, top, penColor);
                else
                    runs.Segment(L, top, bottom, penColor);
            } else if (b->open > b->close) {
                FillRectNormalized(dc_, RECT{L, top, R, bottom}, pens.downBrush.Brush());
            } else if (HollowCandles()) {
                FrameRectNormalized(dc_, RECT{L, top, R, bottom}, pens.upBrush.Brush());
            } else {
                FillRectNormalized(dc_, RECT{L, top, R, bottom}, pens.upBrush.Brush());
            }
            if (!inv) {
                // bottom is now the body's last row. The wicks stop at the body's edge rows
                // instead of crossing it, which keeps a hollow candle empty: with yh = 90, yl =
                // 120 and a body from 100 to 110 they cover rows 90 to 100 and 120 to 111.
                bottom -= 1;
                if (yh != top)
                    runs.Segment(xm, yh, top + 1, penColor);
                if (yl != bottom)
                    runs.Segment(xm, yl, bottom, penColor);
            } else {
                // The same in an inverted pane: the high wick comes up from below to the body's
                // bottom row, the low wick down from above.
                top += 1;
                if (yh != bottom)
                    runs.Segment(xm, yh, bottom - 1, penColor);
                if (yl != top)
                    runs.Segment(xm, yl, top, penColor);
            }
            annotateExtremes(b, xm, yh, yl);
            marks.At(xm, yc);
        }
    }
    runs.Flush();
    SetTextColor(dc_, oldText);
}

void KtIndexPainter::PaintBars(const CKtIndexVariable& line, Marks& marks)
{
    const PricePens pens = PricePens::For(line);
    const bool annotate = !(line.flags & LINE_COLOR) && haveExtremes_;
    bool highDone = false, lowDone = false;
    const COLORREF oldText = SetTextColor(dc_, SchemeColor(43));
    for (uint32_t i = pane_.first; i < pane_.VisibleEnd(); ++i) {
        const KLineBar* b = ElementAt<KLineBar>(line, pane_.Match(i, k_.calcCount));
        int yo, yh, yl, yc;
        if (!b || !PriceY(b->open, yo) || !PriceY(b->high, yh) || !PriceY(b->low, yl) || !PriceY(b->close, yc))
            continue;
        const int L = pane_.XLeft(i), R = pane_.XRight(i), xm = (L + R) >> 1;
        // One row past the low, away from the high, as a segment leaves out its end point.
        const int lowEnd = pane_.inverted ? yl - 1 : yl + 1;
        SelectObject(dc_, pens.PenFor(b->open, b->close));
        if (yl == yh) {
            if (L == R)
                Pixel(L, yh, b->open > b->close ? pens.down : pens.up);
            else
                Segment(L, yh, R, yh);
        } else if (L == R) {
            Segment(L, yh, L, lowEnd);
        } else {
            Segment(xm, yh, xm, lowEnd);
            // The open tick reaches three fifths of the way to the left edge. With L = 40 and R =
            // 50, xm is 45 and k is 3, so it starts at 42. One column of room gives 3 / 5 = 0 and
            // no tick beside the stem.
            const int k = ((xm - L) * 3) / 5;
            Segment(xm - k, yo, xm + 1, yo);
            Segment(xm, yc, xm + 1 >= R && k != 0 ? R + 1 : R, yc);
        }
        if (annotate && !highDone && b->high == highest_) {
            Annotate(xm, yh, b->high, true);
            highDone = true;
        }
        if (annotate && !lowDone && b->low == lowest_) {
            Annotate(xm, yl, b->low, false);
            lowDone = true;
        }
        marks.At(xm, yc);
    }
    SetTextColor(dc_, oldText);
}

void KtIndexPainter::Annotate(int xm, int y, int32_t stored, bool high)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", PriceDecimalsOf(k_.instrument), Price(stored) * priceFactor_);
    const int length = int(strnlen(text, sizeof text));
    SIZE size{};
    GetTextExtentPoint32(dc_, text, length, &size);
    // The label goes to the left of the bar if it fits there, else to the right. With xm = 100 and
    // a text 40 wide, the text covers 47 to 86 and the arrow 89 to 99, so left needs 100 - 40 - 15
    // to lie beyond the pane's left edge.
    const bool left = xm - size.cx - 15 > pane_.rect.left;
    const int dir = left ? -1 : 1;
    const COLORREF arrow = SchemeColor(13);
    // The arrow points at the bar: columns of one, three and five pixels form its head, and eight
    // more pixels its shaft.
    Pixel(xm + dir, y, arrow);
    for (int d = -1; d <= 1; ++d)
        Pixel(xm + 2 * dir, y + d, arrow);
    for (int d = -2; d <= 2; ++d)
        Pixel(xm + 3 * dir, y + d, arrow);
    for (int x = 4; x <= 11; ++x)
        Pixel(xm + x * dir, y, arrow);
    const int tx = left ? xm - 13 - size.cx : xm + 13;
    int ty = y - size.cy / 2;
    // The text is centred on the price's row, but a high's label is kept out of the title and a
    // low's label may hang at most four pixels below the pane.
    if (high)
        ty = std::max(ty, int(pane_.rect.top) + PaneTitleHeight);
    else if (ty + size.cy - 4 > pane_.rect.bottom)
        ty = pane_.rect.bottom - size.cy + 4;
    TextOut(dc_, tx, ty, text, length);
}

void KtIndexPainter::PaintTowers(const CKtIndexVariable& line, Marks& marks)
{
    const PricePens pens = PricePens::For(line);
    const bool inv = pane_.inverted;
    for (uint32_t i = pane_.first; i < pane_.VisibleEnd(); ++i) {
        const KtTowerRecord* t = ElementAt<KtTowerRecord>(line, pane_.Match(i, k_.calcCount));
        if (!t)
            continue;
        const int L = pane_.XLeft(i), R = pane_.XRight(i), xm = (L + R) >> 1;
        int y1, y2;
        // A record can hold a rising part in a and b and a falling part in c and d. Kinds below 3
        // show the first, 4 and 5 the second, and 3 and 6 both, with the falling part drawn over
        // the rising one.
        if ((t->kind < 4 || t->kind == 6) && PriceY(std::max(t->a, t->b), y1) && PriceY(std::min(t->a, t->b), y2)) {
            SelectObject(dc_, pens.upPen.Get());
            if (y1 == y2) {
                if (L == R)
                    Pixel(L, y1, pens.up);
                else
                    Segment(L, y1, R, y1);
            } else if (L == R) {
                Segment(L, y1, L, y2);
            } else if (HollowCandles()) {
                FrameRectNormalized(dc_, RECT{L, y1, R, y2}, pens.upBrush.Brush());
            } else {
                FillRectNormalized(dc_, RECT{L, y1, R, y2}, pens.upBrush.Brush());
            }
        }
        if (t->kind >= 3 && PriceY(std::max(t->c, t->d), y1) && PriceY(std::min(t->c, t->d), y2)) {
            // Takes in the row of the lower price. Equal rows y1 = y2 = 100 thus become 100 and
            // 101, or 100 and 99 when inverted, which the test below recognises as a single row.
            y2 += inv ? -1 : 1;
            SelectObject(dc_, pens.downPen.Get());
            if (inv ? y1 - 1 == y2 : y1 + 1 == y2) {
                if (L == R)
                    Pixel(L, y1, pens.down);
                else
                    Segment(L, y1, R, y1);
            } else if (L == R) {
                Segment(L, y1, L, y2);
            } else {
                FillRectNormalized(dc_, RECT{L, y1, R, y2}, pens.downBrush.Brush());
            }
        }
        int ym;
        if (PriceY(t->kind <= 2 || t->kind == 6 ? t->a : t->c, ym))
            marks.At(xm, ym);
    }
}

// Each bar shows its column as it stands: a stack of X in the rising colour
// or of O in the falling one, one mark a box; boxes too small to draw apart
// become a bar of the column's colour.
void KtIndexPainter::PaintPointFigure(const CKtIndexVariable& line)
{
    const PricePens pens = PricePens::For(line);
    for (uint32_t i = pane_.first; i < pane_.VisibleEnd(); ++i) {
        const auto* c = ElementAt<KtPointFigureRecord>(line, pane_.Match(i, k_.calcCount));
        // A box of zero or less is skipped before it is used as a divisor below.
        if (!c || !c->kind || c->box <= 0)
            continue;
        const bool rising = c->kind == 1;
        SelectObject(dc_, rising ? pens.upPen.Get() : pens.downPen.Get());
        const int L = pane_.XLeft(i), R = pane_.XRight(i);
        int yTop, yBottom;
        if (!PriceY(c->top + c->box, yTop) || !PriceY(c->bottom, yBottom))
            continue;
        // top is the lower edge of the highest box, so one box is added to it. With bottom 100,
        // top 140 and box 10 this gives 50 / 10 = 5 boxes.
        const int boxes = std::max(1, (c->top + c->box - c->bottom) / c->box);
        // Whole pixels per box: five boxes over 52 rows take 10 each, and the two rows left over
        // stay empty at the bottom end.
        const int step = std::abs(yBottom - yTop) / boxes;
        if (step < 3 || R - L < 2) {
            Segment((L + R) / 2, yTop, (L + R) / 2, yBottom);
            continue;
        }
        const int sign = yBottom > yTop ? 1 : -1;
        // Without a brush, Ellipse draws just the outline and leaves the background inside the O
        // as it is.
        HGDIOBJ oldBrush = SelectObject(dc_, GetStockObject(NULL_BRUSH));
        for (int b = 0; b < boxes; ++b) {
            const int y0 = yTop + sign * b * step, y1 = y0 + sign * step;
            if (rising) {
                Segment(L, y0, R, y1);
                Segment(L, y1, R, y0);
            } else {
                // Ellipse leaves out its right and bottom edges, hence the + 1; min and max put
                // the rows in order for an inverted pane.
                Ellipse(dc_, L, std::min(y0, y1), R + 1, std::max(y0, y1) + 1);
            }
        }
        SelectObject(dc_, oldBrush);
    }
}

// ------------------------------------------------------------------ hit test

bool KtIndexPainter::HitLine(const CKtIndexVariable& line, POINT p) const
{
    const bool inv = pane_.inverted;
    // Both ends count. The callers widen the range by one pixel on each side, so that a thin shape
    // is easier to hit.
    auto within = [](long v, long a, long b) { return a <= v && v <= b; };
    bool open = false;
    POINT last{};
    for (uint32_t i = pane_.first; i < pane_.VisibleEnd(); ++i) {
        const int j = pane_.Match(i, k_.calcCount);
        const int L = pane_.XLeft(i), R = pane_.XRight(i), xc = pane_.XCentre(i);
        switch (line.style) {
        case STYLE_KSTICK:
        case STYLE_BARSTICK: {
            const KLineBar* b = ElementAt<KLineBar>(line, j);
            int yh, yl;
            // The full width of the bar counts from high to low, including the space beside the
            // wicks and inside a hollow body.
            if (b && PriceY(b->high, yh) && PriceY(b->low, yl) && within(p.x, L - 1, R + 1)
                && (inv ? within(p.y, yl - 1, yh + 1) : within(p.y, yh - 1, yl + 1)))
                return true;
            break;
        }
        case STYLE_TOWERSTICK: {
            const KtTowerRecord* t = ElementAt<KtTowerRecord>(line, j);
            if (!t || !within(p.x, L - 1, R + 1))
                break;
            auto part = [&](int32_t u, int32_t v) {
                int ya, yb;
                if (!PriceY(std::max(u, v), ya) || !PriceY(std::min(u, v), yb))
                    return false;
                return inv ? within(p.y, yb - 1, ya + 1) : within(p.y, ya - 1, yb + 1);
            };
            // The same choice of parts by kind as in PaintTowers; the two must change together, or
            // a click would miss what is drawn.
            if (((t->kind < 4 || t->kind == 6) && part(t->a, t->b)) || (t->kind >= 3 && part(t->c, t->d)))
                return true;
            break;
        }
        case STYLE_COLORSTICK:
        case STYLE_STICK:
        case STYLE_VOLSTICK: {
            int yv;
            if (!ElementAt<double>(line, j) || !map_.Y(line.GetValue(uint32_t(j)), yv))
                break;
            const int yb = Baseline();
            // Volume sticks are hit across the width of the bar, the other sticks on their centre
            // column.
            const int x0 = line.style == STYLE_VOLSTICK ? L : xc, x1 = line.style == STYLE_VOLSTICK ? R : xc;
            if (within(p.x, x0 - 1, x1 + 1) && within(p.y, std::min(yb, yv) - 1, std::max(yb, yv) + 1))
                return true;
            break;
        }
        case STYLE_CIRCLEDOT:
        case STYLE_POINTDOT:
        case STYLE_CROSSDOT: {
            int y;
            if (ElementAt<double>(line, j) && map_.Y(line.GetValue(uint32_t(j)), y) && std::abs(p.x - xc) <= 3
                && std::abs(p.y - y) <= 3)
                return true;
            break;
        }
        default: {
            // A line of thickness 0 cannot be hit, so the walk over the bars ends at once.
            if (line.thickness == 0)
                return false;
            int y;
            if (!ElementAt<double>(line, j) || !map_.Y(line.GetValue(uint32_t(j)), y)) {
                open = false;
                break;
            }
            const POINT point{xc, y};
            if (!open) {
                open = true;
                last = point;
                // The first point of a run is tested like a dot, within three pixels, since a
                // value with gaps on both sides has no segment that could be hit.
                if (std::abs(p.x - xc) <= 3 && std::abs(p.y - y) <= 3)
                    return true;
            } else if (point.x != last.x || point.y != last.y) {
                if (IsPointNearSegment(p, last, point))
                    return true;
                last = point;
            }
            break;
        }
        }
    }
    return false;
}
