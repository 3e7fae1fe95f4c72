// The value range of an indicator's visible bars, the frame of its painting
// and its hit test.
#include <algorithm>
#include <cmath>

#include <immintrin.h>

#include "formula/KtIndex.h"
#include "formula/KtIndexPaintTools.h"
#include "formula/KtIndexPainter.h"
#include "formula/KtIndexPane.h"
#include "foundation/ChartHelpers.h"
#include "platform/Cpu.h"

namespace {

// A running minimum and maximum; values that are not finite are left out,
// so one bad bar cannot spoil the range of the pane.
struct RangeFold {
    bool set = false;
    double minimum = 0;
    double maximum = 0;

    void Add(double low, double high)
    {
        if (!std::isfinite(low) || !std::isfinite(high))
            return;
        if (!set) {
            set = true;
            minimum = low;
            maximum = high;
            return;
        }
        minimum = std::min(minimum, low);
        maximum = std::max(maximum, high);
    }
    void Add(double v) { Add(v, v); }
};

bool IsDrawnLine(const CKtIndexVariable& line) { return (line.flags & LINE_DRAWN) != 0; }

bool IsStickStyle(uint8_t style)
{
    return style == STYLE_COLORSTICK || style == STYLE_VOLSTICK || style == STYLE_STICK;
}

// The minimum and maximum of the finite values of e[j, to) over minimum and
// maximum, four lanes at a time; false, with both left as they were, when
// the lanes met zeros of each sign as their extremes: which one the fold
// keeps then depends on the order.
__attribute__((target("avx2"))) bool FoldValuesAvx2(const double* e, uint32_t j, uint32_t to, double& minimum,
                                                    double& maximum)
{
    __m256d lo = _mm256_set1_pd(minimum), hi = _mm256_set1_pd(maximum);
    const __m256d sign = _mm256_set1_pd(-0.0), inf = _mm256_set1_pd(INFINITY);
    for (; j + 4 <= to; j += 4) {
        const __m256d v = _mm256_loadu_pd(e + j);
        const __m256d finite = _mm256_cmp_pd(_mm256_andnot_pd(sign, v), inf, _CMP_LT_OQ);
        // A lane keeps its value on a tie, as std::min and std::max do.
        lo = _mm256_min_pd(_mm256_blendv_pd(lo, v, finite), lo);
        hi = _mm256_max_pd(_mm256_blendv_pd(hi, v, finite), hi);
    }
    // lanes[1] starts 40 bytes in: the stores must not assume alignment.
    double lanes[2][5];
    _mm256_storeu_pd(lanes[0], lo);
    _mm256_storeu_pd(lanes[1], hi);
    double low = minimum, high = maximum;
    for (; j < to; ++j)
        if (std::isfinite(e[j])) {
            low = std::min(low, e[j]);
            high = std::max(high, e[j]);
        }
    lanes[0][4] = low;
    lanes[1][4] = high;
    for (int k = 0; k < 4; ++k) {
        low = std::min(low, lanes[0][k]);
        high = std::max(high, lanes[1][k]);
    }
    for (int k = 0; k < 5; ++k)
        if ((lanes[0][k] == low && std::signbit(lanes[0][k]) != std::signbit(low))
            || (lanes[1][k] == high && std::signbit(lanes[1][k]) != std::signbit(high)))
            return false;
    minimum = low;
    maximum = high;
    return true;
}

// Folds elements [from, to) of a plain series to the range the fold would
// reach, with the range in locals: a fold kept in memory makes each bar wait
// on the store of the last one. zeroFirst brings the zero baseline in with
// the first value when nothing was folded yet.
void FoldRun(const double* e, uint32_t from, uint32_t to, bool zeroFirst, RangeFold& fold)
{
    uint32_t j = from;
    while (!fold.set && j < to) {
        const double lo = e[j], hi = e[j];
        ++j;
        if (std::isfinite(lo) && std::isfinite(hi)) {
            fold.set = true;
            fold.minimum = zeroFirst ? std::min(0.0, lo) : lo;
            fold.maximum = zeroFirst ? std::max(0.0, hi) : hi;
        }
    }
    if (kHaveAvx2 && FoldValuesAvx2(e, j, to, fold.minimum, fold.maximum))
        return;
    // Even and odd elements in two folds, so that neither waits on the
    // other's last step. Each keeps the first of equal values, as one fold
    // does; they can differ only in the sign of a zero.
    double min0 = fold.minimum, max0 = fold.maximum, min1 = min0, max1 = max0;
    const uint32_t start = j;
    auto step = [](double lo, double hi, double& minimum, double& maximum) {
        if (!std::isfinite(lo) || !std::isfinite(hi))
            return;
        minimum = std::min(minimum, lo);
        maximum = std::max(maximum, hi);
    };
    for (; j + 1 < to; j += 2) {
        step(e[j], e[j], min0, max0);
        step(e[j + 1], e[j + 1], min1, max1);
    }
    if (j < to)
        step(e[j], e[j], min0, max0);
    if ((min0 == min1 && std::signbit(min0) != std::signbit(min1))
        || (max0 == max1 && std::signbit(max0) != std::signbit(max1))) {
        // A zero of each sign: the one met first is the fold's.
        min0 = fold.minimum;
        max0 = fold.maximum;
        for (j = start; j < to; ++j)
            step(e[j], e[j], min0, max0);
        min1 = min0;
        max1 = max0;
    }
    fold.minimum = std::min(min0, min1);
    fold.maximum = std::max(max0, max1);
}

// The chart's own bars: chart bar i shows element i, so the visible bars
// are one run of the series. False where the line needs the general walk.
bool FoldOwnBars(const CKtIndexVariable& line, const KtIndexPane& pane, uint32_t calcCount, double divisor,
                 RangeFold& fold)
{
    if (!pane.ownBars)
        return false;
    const bool bars = line.style == STYLE_KSTICK || line.style == STYLE_BARSTICK;
    if (!bars && !IsDoubleStyle(line.style))
        return false;
    // Match(i) is i below calcCount; ElementAt and GetValue stop at the series' end.
    const size_t held = line.values.Size() / (bars ? sizeof(KLineBar) : sizeof(double));
    const uint32_t from = pane.first;
    const uint32_t to = pane.bars ? uint32_t(std::min<size_t>({pane.VisibleEnd(), calcCount, held})) : 0;
    if (from >= to)
        return true;
    if (bars) {
        // A division rounded to the nearest keeps the order of the prices:
        // the extremes of the quotients are the quotients of the extremes.
        const KLineBar* b = line.values.As<KLineBar>();
        int32_t low = b[from].low, high = b[from].high;
        for (uint32_t j = from + 1; j < to; ++j) {
            low = std::min(low, b[j].low);
            high = std::max(high, b[j].high);
        }
        fold.Add(low / divisor, high / divisor);
    } else if (IsStickStyle(line.style) || line.thickness != 0) {
        FoldRun(line.values.As<double>(), from, to, IsStickStyle(line.style), fold);
    }
    return true;
}

void FoldLine(const CKtIndexVariable& line, const KtIndexPane& pane, uint32_t calcCount, double divisor,
              RangeFold& fold)
{
    const uint32_t end = pane.VisibleEnd();
    if (line.style == STYLE_POINTFIGURE) {
        for (uint32_t i = pane.first; i < end; ++i)
            if (const auto* c = ElementAt<KtPointFigureRecord>(line, pane.Match(i, calcCount)); c && c->kind)
                fold.Add(c->bottom / divisor, (c->top + c->box) / divisor);
        return;
    }
    if (line.style == STYLE_TOWERSTICK) {
        bool any = false;
        int32_t top = 0, bottom = 0;
        for (uint32_t i = pane.first; i < end; ++i) {
            const KtTowerRecord* t = ElementAt<KtTowerRecord>(line, pane.Match(i, calcCount));
            if (!t)
                continue;
            const int32_t hi = t->kind <= 3 || t->kind == 6 ? std::max(t->a, t->b) : std::max(t->c, t->d);
            const int32_t lo = t->kind < 3 ? std::min(t->a, t->b) : std::min(t->c, t->d);
            top = any ? std::max(top, hi) : hi;
            bottom = any ? std::min(bottom, lo) : lo;
            any = true;
        }
        if (any)
            fold.Add(bottom / divisor, top / divisor);
        return;
    }
    if (FoldOwnBars(line, pane, calcCount, divisor, fold))
        return;
    for (uint32_t i = pane.first; i < end; ++i) {
        const int j = pane.Match(i, calcCount);
        if (j < 0)
            continue;
        if (line.style == STYLE_KSTICK || line.style == STYLE_BARSTICK) {
            if (const KLineBar* b = ElementAt<KLineBar>(line, j))
                fold.Add(b->low / divisor, b->high / divisor);
            continue;
        }
        if (!ElementAt<double>(line, j))
            continue;
        const double v = line.GetValue(uint32_t(j));
        if (IsStickStyle(line.style)) {
            // The zero baseline enters only with the indicator's first value.
            if (!fold.set && std::isfinite(v))
                fold.Add(std::min(0.0, v), std::max(0.0, v));
            else
                fold.Add(v);
        } else if (line.thickness != 0) {
            fold.Add(v);
        }
    }
}

void FoldDraw(const CKtIndexDraw& d, const KtIndexPane& pane, uint32_t calcCount, RangeFold& fold)
{
    const uint32_t end = pane.VisibleEnd();
    auto series = [&](int s, int j) { return d.Series(s, uint32_t(j)); };
    switch (d.kind) {
    case DRAW_TEXT: case DRAW_ICON: case DRAW_BMP: case DRAW_NUMBER: case DRAW_PARTLINE: case DRAW_POLYLINE:
    case DRAW_SL:
    case DRAW_FILLRGN: case DRAW_STICKLINE: {
        const bool two = d.kind == DRAW_FILLRGN || d.kind == DRAW_STICKLINE;
        if (!d.HasMaskFor(calcCount) || !d.HasSeriesFor(0, calcCount) || (two && !d.HasSeriesFor(1, calcCount)))
            return;
        for (uint32_t i = pane.first; i < end; ++i) {
            const int j = pane.Match(i, calcCount);
            if (j < 0 || !d.MaskBit(uint32_t(j)))
                continue;
            fold.Add(series(0, j));
            if (two)
                fold.Add(series(1, j));
        }
        return;
    }
    case DRAW_KLINE: case DRAW_BARLINE:
        if (!d.HasSeriesFor(0, calcCount) || !d.HasSeriesFor(2, calcCount))
            return;
        for (uint32_t i = pane.first; i < end; ++i) {
            const int j = pane.Match(i, calcCount);
            if (j >= 0)
                fold.Add(series(2, j), series(0, j));
        }
        return;
    case DRAW_LINE: {
        if (!d.HasMaskFor(calcCount) || !d.HasSeriesFor(0, calcCount) || !d.HasSeriesFor(2, calcCount))
            return;
        bool start = true;
        for (uint32_t i = 0; i < end; ++i) {
            const int j = pane.Match(i, calcCount);
            if (j < 0 || !d.MaskBit(uint32_t(j)))
                continue;
            if (i >= pane.first)
                fold.Add(series(start ? 0 : 2, j));
            start = !start;
        }
        return;
    }
    default:
        return;
    }
}

} // namespace

bool CKtIndex::GetValueRange(const KtIndexPane& pane, double& outMinimum, double& outMaximum, bool followChain) const
{
    outMinimum = 0.0;
    outMaximum = 0.0;
    const bool relative = IsRelativeOverlay();
    bool chain = false;
    if (followChain && !relative) {
        for (const CKtIndex* k = next; k; k = k->next) {
            if (!(k->flags & INDEX_RELATIVE_OVERLAY)) {
                chain = k->GetValueRange(pane, outMinimum, outMaximum, true);
                break;
            }
        }
    }
    if (!pane.Overlaps(calcCount))
        return chain;

    const double divisor = PriceDivisorOf(instrument);
    RangeFold fold;
    for (const CKtIndexVariable* line = lines; line; line = line->next)
        if (IsDrawnLine(*line))
            FoldLine(*line, pane, calcCount, divisor, fold);
    for (const CKtIndexDraw* d = draws; d; d = d->next)
        FoldDraw(*d, pane, calcCount, fold);
    if (!fold.set)
        return chain;

    double minimum = fold.minimum, maximum = fold.maximum;
    if (relative) {
        const double hp = double(pane.rect.bottom) - pane.rect.top;
        double a = pane.inverted ? 0.03 : 0.02, b = pane.inverted ? 0.02 : 0.03;
        const double floorA = pane.inverted ? 14 : 7, floorB = pane.inverted ? 7 : 14;
        if (hp > 0) {
            if (hp * a < floorA)
                a = floorA / hp;
            if (hp * b < floorB)
                b = floorB / hp;
        }
        if (a + b >= 1)
            a = b = 0;
        const double span = (maximum - minimum) / (1 - a - b);
        maximum += a * span;
        minimum -= b * span;
    }
    for (uint32_t i = 0; i < refLineCount; ++i) {
        const double r = refLines[i].value;
        if (r > maximum)
            maximum = r;
        else if (r < minimum)
            minimum = r;
    }
    const bool absoluteOverlay = (flags & INDEX_PLACEMENT_MASK) == 1 && !(flags & INDEX_RELATIVE_OVERLAY);
    if (!absoluteOverlay && minimum + 0.0001 > maximum) {
        const int d = CountDecimals(minimum);
        maximum = minimum + (d >= 0 ? 1.0 : std::pow(10.0, -d));
    }
    if (chain) {
        outMinimum = std::min(outMinimum, minimum);
        outMaximum = std::max(outMaximum, maximum);
    } else {
        outMinimum = minimum;
        outMaximum = maximum;
    }
    return true;
}

void CKtIndex::Draw(EDibBitmap& surface, const KtIndexPane& pane, double priceFactor, bool followChain,
                    bool antialiasAllowed, const LinkPositionRecord* positions, uint32_t positionCount,
                    const LinkOrderRecord* orders, uint32_t orderCount, double lastPrice)
{
    KtIndexPane own = pane;
    if (IsRelativeOverlay() && !GetValueRange(pane, own.minimum, own.maximum, false))
        return;
    if (!surface.m_dc || !own.Overlaps(calcCount))
        return;
    const PaneValueMap map(own.rect, own.inverted, own.minimum, own.maximum);
    if (!map.Valid())
        return;

    KtIndexPainter painter(*this, own, map);
    painter.BeginPaint(surface, priceFactor, antialiasAllowed);
    painter.FindExtremes();
    {
        GdiOwned font(CreatePaneFont());
        DcStateSaver saved(surface.m_dc);
        SelectObject(surface.m_dc, font.Get());
        SetTextColor(surface.m_dc, SchemeColor(13));
        SetBkMode(surface.m_dc, TRANSPARENT);
        painter.PaintCommands(draws, true);
        for (const CKtIndexVariable* line = lines; line; line = line->next)
            if (IsDrawnLine(*line) && !line->IsSysColor0())
                painter.PaintLine(*line);
        painter.PaintCommands(draws, false);
    }
    if (followChain && next)
        next->Draw(surface, pane, 1.0, followChain, antialiasAllowed);
    painter.PaintOrders(orders, orderCount);
    painter.PaintPositions(positions, positionCount, lastPrice);
}

bool CKtIndex::HitTest(POINT point, const KtIndexPane& pane) const
{
    KtIndexPane own = pane;
    if (IsRelativeOverlay() && !GetValueRange(pane, own.minimum, own.maximum, false))
        return false;
    if (!own.Overlaps(calcCount))
        return false;
    const PaneValueMap map(own.rect, own.inverted, own.minimum, own.maximum);
    if (!map.Valid())
        return false;
    KtIndexPainter painter(*this, own, map);
    for (const CKtIndexVariable* line = lines; line; line = line->next)
        if (IsDrawnLine(*line) && !line->IsSysColor0() && line->style != STYLE_POINTFIGURE && painter.HitLine(*line, point))
            return true;
    return false;
}

// ------------------------------------------------------------------ the painter

uint32_t KtIndexPainter::PriceDivisor(const CKtIndex& k) { return PriceDivisorOf(k.instrument); }

KtIndexPainter::~KtIndexPainter()
{
    if (markPen_)
        DeleteObject(markPen_);
}

void KtIndexPainter::BeginPaint(EDibBitmap& surface, double priceFactor, bool antialiasAllowed)
{
    if (k_.selected)
        markPen_ = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    surface_ = &surface;
    dc_ = surface.m_dc;
    priceFactor_ = priceFactor;
    antialias_ = antialiasAllowed && AntiAlias != 0;
}

void KtIndexPainter::FindExtremes()
{
    for (const CKtIndexVariable* line = k_.lines; line; line = line->next) {
        if (!IsDrawnLine(*line) || line->IsSysColor0()
            || (line->style != STYLE_KSTICK && line->style != STYLE_BARSTICK))
            continue;
        const uint32_t end = pane_.VisibleEnd();
        uint32_t i = pane_.first;
        if (pane_.ownBars) {
            // Chart bar i is bar i: the bars held below calcCount are one run.
            const uint32_t held =
                uint32_t(std::min<size_t>({end, k_.calcCount, line->values.Size() / sizeof(KLineBar)}));
            const KLineBar* b = line->values.As<KLineBar>();
            if (pane_.bars && i < held) {
                int32_t highest = b[i].high, lowest = b[i].low;
                for (++i; i < held; ++i) {
                    highest = std::max(highest, b[i].high);
                    lowest = std::min(lowest, b[i].low);
                }
                highest_ = highest;
                lowest_ = lowest;
                haveExtremes_ = true;
            }
            return;
        }
        for (; i < end; ++i) {
            const KLineBar* b = ElementAt<KLineBar>(*line, pane_.Match(i, k_.calcCount));
            if (!b)
                continue;
            highest_ = haveExtremes_ ? std::max(highest_, b->high) : b->high;
            lowest_ = haveExtremes_ ? std::min(lowest_, b->low) : b->low;
            haveExtremes_ = true;
        }
        return;
    }
}

void KtIndexPainter::PaintCommands(CKtIndexDraw* draws, bool bitmapsOnly)
{
    const uint32_t calcCount = k_.calcCount;
    const uint32_t end = pane_.VisibleEnd();
    for (CKtIndexDraw* d = draws; d; d = d->next) {
        if ((d->kind == DRAW_BMP) != bitmapsOnly || d->kind == DRAW_BKBMP || d->kind == DRAW_GBK)
            continue;
        d->pendingX = d->pendingY = 2147483647;
        const bool hasMask = d->HasMaskFor(calcCount);
        auto eachMasked = [&](uint32_t from) {
            for (uint32_t i = from; i < end; ++i) {
                const int j = pane_.Match(i, calcCount);
                if (j >= 0 && d->MaskBit(uint32_t(j)))
                    d->Paint(*surface_, pane_, i, -1, uint32_t(j), -1);
            }
        };
        switch (d->kind) {
        case DRAW_FILLRGN:
        case DRAW_PARTLINE:
            if (!hasMask)
                break;
            for (uint32_t i = pane_.first + 1; i < end; ++i) {
                const int j = pane_.Match(i, calcCount);
                if (j < 0 || !d->MaskBit(uint32_t(j)))
                    continue;
                const int pj = pane_.Match(i - 1, calcCount);
                if (pj >= 0)
                    d->Paint(*surface_, pane_, i, int64_t(i) - 1, uint32_t(j), pj);
            }
            break;
        case DRAW_POLYLINE: {
            if (!hasMask)
                break;
            // Enter the pane from the last vertex at or before its left edge.
            uint32_t from = pane_.first;
            for (int64_t i = pane_.first; i >= 0; --i) {
                const int j = pane_.Match(uint32_t(i), calcCount);
                if (j >= 0 && d->MaskBit(uint32_t(j))) {
                    from = uint32_t(i);
                    break;
                }
            }
            eachMasked(from);
            break;
        }
        case DRAW_LINE:
            if (hasMask && d->HasSeriesFor(0, calcCount) && d->HasSeriesFor(2, calcCount))
                eachMasked(0);
            break;
        case DRAW_KLINE:
        case DRAW_BARLINE:
            for (uint32_t i = pane_.first; i < end; ++i) {
                const int j = pane_.Match(i, calcCount);
                if (j >= 0)
                    d->Paint(*surface_, pane_, i, -1, uint32_t(j), -1);
            }
            break;
        default:
            if (hasMask)
                eachMasked(pane_.first);
            break;
        }
    }
}

bool KtIndexPainter::Marks::Place(int x, int y)
{
    if ((lastX_ != INT_MIN && x < lastX_ + 70))
        return false;
    lastX_ = x;
    HDC dc = p_.dc_;
    HGDIOBJ oldPen = SelectObject(dc, p_.markPen_);
    const int oldRop = SetROP2(dc, R2_XORPEN);
    for (int row = y - 2; row <= y + 2; ++row) {
        MoveToEx(dc, x - 2, row, nullptr);
        LineTo(dc, x + 3, row);
    }
    SetROP2(dc, oldRop);
    SelectObject(dc, oldPen);
    return true;
}

void KtIndexPainter::Segment(int x0, int y0, int x1, int y1)
{
    MoveToEx(dc_, x0, y0, nullptr);
    LineTo(dc_, x1, y1);
}

int KtIndexPainter::Baseline() const
{
    const double b = map_.Minimum() > 0 ? map_.Minimum() : pane_.maximum < 0 ? pane_.maximum : 0.0;
    int y = 0;
    map_.Y(b, y);
    return y;
}

void KtIndexPainter::PaintLine(const CKtIndexVariable& line)
{
    Marks marks(*this);
    switch (line.style) {
    case STYLE_COLORSTICK:
    case STYLE_STICK: PaintSticks(line, marks); break;
    case STYLE_VOLSTICK: PaintVolSticks(line, marks); break;
    case STYLE_CIRCLEDOT:
    case STYLE_POINTDOT:
    case STYLE_CROSSDOT: PaintDots(line, marks); break;
    case STYLE_KSTICK: PaintCandles(line, marks); break;
    case STYLE_BARSTICK: PaintBars(line, marks); break;
    case STYLE_TOWERSTICK: PaintTowers(line, marks); break;
    case STYLE_POINTFIGURE: PaintPointFigure(line); break;
    case STYLE_SSL:
        PaintBands(line);
        if (line.thickness)
            PaintPlainLine(line, marks);
        break;
    default:
        if (line.thickness)
            PaintPlainLine(line, marks);
        break;
    }
}
