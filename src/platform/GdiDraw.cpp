// Lines, shapes, fills, pixels and bit blocks. Thin lines, fills and blits are
// drawn pixel by pixel so that raster operations work on the bits exactly;
// curved shapes are rasterised by Qt into a mask first.
#include "platform/Cpu.h"
#include "platform/Gdi.h"
#include "platform/Win.h"
#include "platform/qt/GdiCore.h"
#include "platform/qt/TextCaptureNote.h"

#include <QPainter>
#include <QPainterPath>

#if defined(__x86_64__)
#include <immintrin.h>
#include <smmintrin.h>
#include <tmmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

bool IsStock(const GdiObject* o, int index)
{
    return o == reinterpret_cast<const GdiObject*>(GetStockObject(index));
}

QPoint Dev(const DcObject* dc, int x, int y) { return QPoint(x, y) + dc->s.origin; }

// The device rectangle of GDI's (left, top, right, bottom), normalised.
QRect DevRect(const DcObject* dc, int l, int t, int r, int b)
{
    if (r < l)
        std::swap(l, r);
    if (b < t)
        std::swap(t, b);
    return QRect(Dev(dc, l, t), QSize(r - l, b - t));
}

void Plot(const DrawTarget& t, int x, int y, uint32_t rgb, int rop2)
{
    if (!t.In(x, y))
        return;
    if (rop2 == R2_COPYPEN)
        t.s->Set(x, y, rgb);
    else
        t.s->Set(x, y, ApplyRop2(rop2, rgb, t.s->Get(x, y)));
}

// A run of 32-bit pixels of one value; the compiler leaves the plain loop
// at a pixel a step.
void FillPixels(uint32_t* p, int count, uint32_t value)
{
    int i = 0;
#if defined(__x86_64__)
    // A long run (a background row) goes to the processor's string store,
    // which writes whole cache lines without reading them first.
    if (count >= 256) {
        size_t n = size_t(count);
        asm volatile("rep stosl" : "+D"(p), "+c"(n) : "a"(value) : "memory");
        return;
    }
    const __m128i v = _mm_set1_epi32(int(value));
    for (; i + 16 <= count; i += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i + 4), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i + 8), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i + 12), v);
    }
    for (; i + 4 <= count; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), v);
#endif
    for (; i < count; ++i)
        p[i] = value;
}

// Whether every one of count pixels is value already.
bool AllPixels(const uint32_t* p, int count, uint32_t value)
{
    int i = 0;
#if defined(__x86_64__)
    const __m128i v = _mm_set1_epi32(int(value));
    for (; i + 4 <= count; i += 4)
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), v)) != 0xFFFF)
            return false;
#endif
    for (; i < count; ++i)
        if (p[i] != value)
            return false;
    return true;
}

// Whether every pixel of r under the target's clip is value already, read
// without taking the image's bits for writing.
bool HoldsAlready(const DrawTarget& t, const QRect& r, uint32_t value)
{
    const QImage& image = t.s->image;
    const uchar* bits = image.constBits();
    const qsizetype bpl = image.bytesPerLine();
    bool all = true;
    t.EachPiece(r, [&](const QRect& piece) {
        for (int y = piece.top(); all && y <= piece.bottom(); ++y)
            all = AllPixels(reinterpret_cast<const uint32_t*>(bits + t.s->RowIndex(y) * bpl + piece.left() * 4),
                            piece.width(), value);
    });
    return all;
}

// Dash patterns of the cosmetic pen styles, in pixels: on, off, on, off...
const std::vector<int>& StylePattern(int style)
{
    static const std::vector<int> dash{18, 6}, dot{3, 3}, dashDot{9, 6, 3, 6}, dashDotDot{9, 3, 3, 3, 3, 3}, none;
    switch (style) {
    case PS_DASH: return dash;
    case PS_DOT: return dot;
    case PS_DASHDOT: return dashDot;
    case PS_DASHDOTDOT: return dashDotDot;
    default: return none;
    }
}

// Cuts segment a-b to the area (Liang-Barsky); false when nothing is left.
bool ClipSegment(QPoint& a, QPoint& b, const QRect& area)
{
    double t0 = 0, t1 = 1;
    const double dx = double(b.x()) - a.x(), dy = double(b.y()) - a.y();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {double(a.x() - area.left()), double(area.right() - a.x()), double(a.y() - area.top()),
                         double(area.bottom() - a.y())};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        double r = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        if (t0 > t1)
            return false;
    }
    QPoint from(qRound(a.x() + t0 * dx), qRound(a.y() + t0 * dy));
    QPoint to(qRound(a.x() + t1 * dx), qRound(a.y() + t1 * dy));
    a = from;
    b = to;
    return true;
}

// The surface's layout, taken once for all the segments of a polyline or
// all the rows of a fill: a sine or an arc is hundreds of one-pixel steps, a
// volume bar a hundred short rows, and asking the image for its bits each
// time (a detach check and calls into Qt) cost more than the pixels.
struct SurfaceBits {
    uchar* bits = nullptr;
    qsizetype bpl = 0;
    int lastRow = 0;
    bool flip = false, is24 = false;

    explicit SurfaceBits(const DrawTarget& t)
    {
        if (!t.Ok())
            return;
        bits = t.s->image.bits();
        bpl = t.s->image.bytesPerLine();
        lastRow = t.s->Height() - 1;
        flip = t.s->bottomUp;
        is24 = t.s->Is24();
    }
    uchar* Row(int y) const { return bits + (flip ? lastRow - y : y) * bpl; }
};

// A thin pen's pattern and colours, taken once for all the segments of a
// polyline: a sine or an arc is hundreds of one-pixel segments.
struct ThinStroke {
    uint32_t rgb, gap;
    int rop2;
    bool paintGaps;
    bool dashed;
    bool solidCopy;  // a solid pen that copies: it writes pixels without reading them
    int period = 1;  // pixels in the pattern's cycle; 1 for a solid pen
    bool on[32];     // a dash (not a gap) at each position of the cycle

    ThinStroke(const DcObject* dc, int style, uint32_t color, int rop)
        : rgb(color), gap(ToRgb(dc->s.bkColor)), rop2(rop), paintGaps(dc->s.bkMode == OPAQUE)
    {
        const std::vector<int>& pattern = StylePattern(style);
        dashed = !pattern.empty();
        solidCopy = !dashed && rop2 == R2_COPYPEN;
        on[0] = true;
        if (!dashed)
            return;
        period = 0;
        for (size_t i = 0; i < pattern.size(); ++i)
            for (int n = 0; n < pattern[i] && period < int(std::size(on)); ++n)
                on[period++] = i % 2 == 0;
    }
    // The position in the cycle of the pixel start pixels into the pattern.
    int PhaseAt(int start) const
    {
        if (period == 1)
            return 0;
        const int phase = start % period;
        return phase < 0 ? phase + period : phase;
    }
};

// What a copied or XORed pen does to each 32-bit pixel of its pattern's
// period, as masks, so that one expression serves dashes and gaps in either
// operation: pixel = ((pixel & keep) ^ flip) | set.
struct RunMasks {
    int period;
    int step4;     // 4 positions on, as an offset within the cycle
    int step8;     // and 8
    bool skips;    // some positions leave the pixel as it is: a transparent pen's gaps
    bool skip[32];
    static constexpr int kAhead = 8;  // a column asks for the pixel this many of its steps on early
    // The masks of positions period.. repeat the first ones, so that eight
    // in a row load at once from any position.
    uint32_t keep[39], flip[39], set[39];

    explicit RunMasks(const ThinStroke& pen) : period(pen.period), step4(4 % period), step8(8 % period), skips(false)
    {
        for (int k = 0; k < period; ++k) {
            const bool dash = pen.on[k];
            const uint32_t c = dash ? pen.rgb : pen.gap;
            skip[k] = !dash && !pen.paintGaps;
            skips = skips || skip[k];
            if (skip[k]) {
                keep[k] = ~0u, flip[k] = 0, set[k] = 0;
            } else if (pen.rop2 == R2_COPYPEN) {
                keep[k] = 0, flip[k] = 0, set[k] = 0xFF000000u | c;
            } else {
                keep[k] = ~0u, flip[k] = c, set[k] = 0xFF000000u;
            }
        }
        for (int k = period; k < period + 7; ++k) {
            keep[k] = keep[k - period];
            flip[k] = flip[k - period];
            set[k] = set[k - period];
        }
    }
    void Apply(uint32_t* q, int phase) const { *q = ((*q & keep[phase]) ^ flip[phase]) | set[phase]; }
};

#if defined(__x86_64__)
// MaskedRow32 rightwards, eight pixels a step; returns the pixels done and
// moves phase on past them. Level lines are rows the width of the chart.
__attribute__((target("avx2"))) int MaskedRow32Wide(uint32_t* p, int count, const RunMasks& m, int& phase)
{
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i keep = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m.keep + phase));
        const __m256i flip = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m.flip + phase));
        const __m256i set = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m.set + phase));
        auto* q = reinterpret_cast<__m256i*>(p + i);
        const __m256i kept = _mm256_and_si256(_mm256_loadu_si256(q), keep);
        _mm256_storeu_si256(q, _mm256_or_si256(_mm256_xor_si256(kept, flip), set));
        phase += m.step8;
        if (phase >= m.period)
            phase -= m.period;
    }
    return i;
}
#endif

// A row of count pixels from p, left to right (step 1) or right to left
// (step -1), the first at pattern position phase: four pixels at a time.
void MaskedRow32(uint32_t* p, int step, int count, const RunMasks& m, int phase)
{
    int i = 0;
#if defined(__x86_64__)
    if (step > 0 && count >= 8 && kHaveAvx2) {
        const int done = MaskedRow32Wide(p, count, m, phase);
        p += done;
        count -= done;
    }
    // Going left, the four pixels from q up are positions phase + 3 down to phase.
    for (; i + 4 <= count; i += 4) {
        uint32_t* q = step > 0 ? p + i : p - i - 3;
        __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m.keep + phase));
        __m128i flip = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m.flip + phase));
        __m128i set = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m.set + phase));
        if (step < 0) {
            keep = _mm_shuffle_epi32(keep, 0x1B);
            flip = _mm_shuffle_epi32(flip, 0x1B);
            set = _mm_shuffle_epi32(set, 0x1B);
        }
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(q), _mm_or_si128(_mm_xor_si128(_mm_and_si128(d, keep), flip), set));
        phase += m.step4;
        if (phase >= m.period)
            phase -= m.period;
    }
#endif
    for (; i < count; ++i) {
        m.Apply(p + i * step, phase);
        phase = phase + 1 == m.period ? 0 : phase + 1;
    }
}

// count pixels from p, stride bytes apart, the first at pattern position
// phase. A column's pixels lie a row apart, each in a cache line of its own
// that the processor does not fetch ahead by itself: it is asked for a few
// rows early. A dashed column is walked one pattern position at a time (its
// pixels lie a period of rows apart and share the position's masks; each
// pixel is written once, so the order does not matter), and the gaps of a
// transparent pen are not touched at all, so a dotted column reads only the
// rows it changes.
void StraightRun32(uchar* p, qsizetype stride, int count, const RunMasks& m, int phase)
{
    if (stride == 4 || stride == -4) {
        MaskedRow32(reinterpret_cast<uint32_t*>(p), stride > 0 ? 1 : -1, count, m, phase);
        return;
    }
    const qsizetype step = stride * m.period;
    for (int k = 0; k < m.period && k < count; ++k) {
        const int position = (phase + k) % m.period;
        if (m.skip[position])
            continue;
        // Copies, as the stores through q could otherwise change them.
        const uint32_t keep = m.keep[position], flip = m.flip[position], set = m.set[position];
        uchar* q = p + k * stride;
        for (int i = k; i < count; i += m.period, q += step) {
            __builtin_prefetch(q + RunMasks::kAhead * step, 1);
            auto* pixel = reinterpret_cast<uint32_t*>(q);
            *pixel = ((*pixel & keep) ^ flip) | set;
        }
    }
}

// A slanted line from a up to b (left out) in a 32-bit surface, cut to the
// rectangle inside. The steps choose by arithmetic, not by branches: a line's
// pattern of steps is beyond the processor's guessing, and each wrong guess
// kept it from reading the next pixels (each a row of its own) ahead. The
// gaps of a transparent pen are skipped (a branch in step with the pattern).
template <bool Skips>
void SteppedRun32(const SurfaceBits& px, const QRect& inside, QPoint a, QPoint b, const RunMasks& m, int phase)
{
    int x = a.x(), y = a.y();
    const int x1 = b.x(), y1 = b.y();
    const int dx = std::abs(x1 - x), sx = x < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y), sy = y < y1 ? 1 : -1;
    const int left = inside.left(), top = inside.top();
    const unsigned w = inside.width(), h = inside.height();
    int err = dx + dy;
    for (int n = std::max(dx, -dy); n > 0; --n) {
        if ((!Skips || !m.skip[phase]) && static_cast<unsigned>(x - left) < w
            && static_cast<unsigned>(y - top) < h)
            m.Apply(reinterpret_cast<uint32_t*>(px.Row(y)) + x, phase);
        phase = phase + 1 == m.period ? 0 : phase + 1;
        const int e2 = 2 * err;
        const bool across = e2 >= dy, down = e2 <= dx;
        err += (across ? dy : 0) + (down ? dx : 0);
        x += across ? sx : 0;
        y += down ? sy : 0;
    }
}

// SteppedRun32 for a line wholly inside the clip, the usual case (drawn
// lines are cut to the chart area first): no bounds to test, and the pixel
// pointer walks the bits, a pixel a step across and a row a step down. A
// solid pen has no pattern position to keep.
template <bool Solid>
void SteppedInside32(const SurfaceBits& px, QPoint a, QPoint b, const RunMasks& m, int phase)
{
    const int dx = std::abs(b.x() - a.x()), dy = -std::abs(b.y() - a.y());
    const qsizetype across = a.x() < b.x() ? 1 : -1;
    const qsizetype down = (a.y() < b.y() ? 1 : -1) * (px.flip ? -1 : 1) * (px.bpl / 4);
    auto* q = reinterpret_cast<uint32_t*>(px.Row(a.y())) + a.x();
    // Copies, as the stores through q could otherwise change them.
    const uint32_t keep = m.keep[0], flip = m.flip[0], set = m.set[0];
    // Where the line will be a few steps on, near enough to name its cache
    // line: on a steep line each step is a row of its own, which the
    // processor does not fetch ahead by itself.
    const int n0 = std::max(dx, -dy);
    const qsizetype ahead = n0 > 0 ? (RunMasks::kAhead * dx + n0 / 2) / n0 * across
                                         + (RunMasks::kAhead * -dy + n0 / 2) / n0 * down
                                   : 0;
    auto apply = [&]() __attribute__((always_inline)) {
        __builtin_prefetch(q + ahead, 1);
        if (Solid) {
            *q = ((*q & keep) ^ flip) | set;
        } else {
            if (!m.skip[phase])
                m.Apply(q, phase);
            phase = phase + 1 == m.period ? 0 : phase + 1;
        }
    };
    // Every step moves along the longer axis, so only the shorter one's
    // step needs a test.
    int err = dx + dy;
    if (dx >= -dy) {
        for (int n = n0; n > 0; --n) {
            apply();
            if (2 * err <= dx) {
                err += dx;
                q += down;
            }
            err += dy;
            q += across;
        }
    } else {
        for (int n = n0; n > 0; --n) {
            apply();
            if (2 * err >= dy) {
                err += dy;
                q += across;
            }
            err += dx;
            q += down;
        }
    }
}

// QRect::contains is a call; this runs for each segment of a polyline.
bool Holds(const QRect& r, QPoint p)
{
    return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
}

// ThinLine for a segment a-b (b left out) with both ends inside the clip,
// masks given: the usual case, with nothing to cut or test.
void InsideLine32(DcObject* dc, const SurfaceBits& px, const ThinStroke& pen, const RunMasks& m, QPoint a, QPoint b)
{
    const int dx = b.x() - a.x(), dy = b.y() - a.y();
    const int n = std::max(std::abs(dx), std::abs(dy));
    const int phase = pen.PhaseAt(dc->stylePos);
    auto* p = reinterpret_cast<uint32_t*>(px.Row(a.y())) + a.x();
    const qsizetype rowStep = (dy > 0) == px.flip ? -px.bpl : px.bpl;
    // A solid copied row or column only writes: the pixels under it need
    // not be read.
    if (pen.solidCopy && (dx == 0 || dy == 0)) {
        const uint32_t v = 0xFF000000u | pen.rgb;
        if (dy == 0) {
            FillPixels(dx > 0 ? p : p + dx + 1, n, v);
        } else {
            auto* q = reinterpret_cast<uchar*>(p);
            for (int i = 0; i < n; ++i, q += rowStep)
                *reinterpret_cast<uint32_t*>(q) = v;
        }
        return;
    }
    if (dy == 0)
        MaskedRow32(p, dx > 0 ? 1 : -1, n, m, phase);
    else if (dx == 0)
        StraightRun32(reinterpret_cast<uchar*>(p), rowStep, n, m, phase);
    else if (pen.dashed)
        SteppedInside32<false>(px, a, b, m, phase);
    else
        SteppedInside32<true>(px, a, b, m, phase);
    if (pen.dashed)
        dc->stylePos += n;
}

// A one-pixel line from device point a up to b, leaving b out. masks is
// pen's, for a 32-bit surface, a rectangular clip and a copied or XORed pen;
// null otherwise.
void ThinLine(DcObject* dc, const DrawTarget& t, const SurfaceBits& px, const ThinStroke& pen, const RunMasks* masks,
              QPoint a, QPoint b)
{
    if (!t.Ok() || a == b)
        return;
    // A wild coordinate must not cost millions of steps: cut the line to
    // just beyond the clip first (its end then lies outside, so it still shows whole).
    const int far = 0x4000;
    if (std::abs(a.x()) > far || std::abs(a.y()) > far || std::abs(b.x()) > far || std::abs(b.y()) > far) {
        if (!ClipSegment(a, b, t.bounds.adjusted(-2, -2, 2, 2)) || a == b)
            return;
    }
    const bool touches = std::max(a.x(), b.x()) >= t.bounds.left() && std::min(a.x(), b.x()) <= t.bounds.right()
                         && std::max(a.y(), b.y()) >= t.bounds.top() && std::min(a.y(), b.y()) <= t.bounds.bottom();
    if (!touches && !pen.dashed)
        return;
    const uint32_t rgb = pen.rgb, gap = pen.gap;
    const int rop2 = pen.rop2;
    const bool paintGaps = pen.paintGaps;
    int x0 = a.x(), y0 = a.y();
    const int x1 = b.x(), y1 = b.y();
    // A solid copied horizontal line is one span.
    if (!pen.dashed && rop2 == R2_COPYPEN && y0 == y1 && !t.complex) {
        if (y0 < t.bounds.top() || y0 > t.bounds.bottom())
            return;
        int from = x0 < x1 ? x0 : x1 + 1;
        int to = x0 < x1 ? x1 - 1 : x0;
        from = std::max(from, t.bounds.left());
        to = std::min(to, t.bounds.right());
        if (from > to)
            return;
        uchar* row = px.Row(y0);
        if (px.is24) {
            for (int x = from; x <= to; ++x)
                Surface::SetIn(row, x, true, rgb);
            return;
        }
        FillPixels(reinterpret_cast<uint32_t*>(row) + from, to - from + 1, 0xFF000000u | rgb);
        return;
    }
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    // With a rectangular clip, straight to the bits.
    uchar* const bits = px.bits;
    const qsizetype bpl = px.bpl;
    const int left = t.bounds.left(), top = t.bounds.top();
    const unsigned w = t.bounds.width(), h = t.bounds.height();
    const int lastRow = px.lastRow;
    const bool flip = px.flip, is24 = px.is24;
    auto put = [&](int x, int y, uint32_t c) __attribute__((always_inline)) {
        if (t.complex) {
            Plot(t, x, y, c, rop2);
            return;
        }
        if (static_cast<unsigned>(x - left) >= w || static_cast<unsigned>(y - top) >= h)
            return;
        uchar* row = bits + (flip ? lastRow - y : y) * bpl;
        auto mix = [&](uint32_t dst) __attribute__((always_inline)) {
            return rop2 == R2_COPYPEN ? c : rop2 == R2_XORPEN ? (c ^ dst) & 0xFFFFFF : ApplyRop2(rop2, c, dst);
        };
        if (is24)
            Surface::SetIn(row, x, true, rop2 == R2_COPYPEN ? c : mix(Surface::GetIn(row, x, true)));
        else {
            auto* p = reinterpret_cast<uint32_t*>(row) + x;
            *p = 0xFF000000u | mix(*p & 0xFFFFFF);
        }
    };
    auto step = [&]() __attribute__((always_inline)) {
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    };
    const int period = pen.period;
    const bool* on = pen.on;
    // A horizontal or vertical line (sticks, wicks, grid and level lines)
    // steps a fixed number of bytes a pixel; its pattern still counts the
    // pixels the clip cuts off.
    if ((x0 == x1 || y0 == y1) && !t.complex) {
        const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        const int ux = x0 < x1 ? 1 : x0 > x1 ? -1 : 0, uy = y0 < y1 ? 1 : y0 > y1 ? -1 : 0;
        int iFrom = 0, iTo = n - 1;
        auto keep = [&](int start, int u, int lo, int hi) {
            if (u == 0) {
                if (start < lo || start > hi)
                    iTo = -1;
            } else {
                iFrom = std::max(iFrom, u > 0 ? lo - start : start - hi);
                iTo = std::min(iTo, u > 0 ? hi - start : start - lo);
            }
        };
        keep(x0, ux, left, left + int(w) - 1);
        keep(y0, uy, top, top + int(h) - 1);
        if (iFrom <= iTo) {
            const int pixelBytes = is24 ? 3 : 4;
            const int x = x0 + iFrom * ux, y = y0 + iFrom * uy;
            uchar* p = bits + (flip ? lastRow - y : y) * bpl + x * pixelBytes;
            const qsizetype stride = ux * pixelBytes + uy * (flip ? -bpl : bpl);
            auto apply = [&](uchar* q, uint32_t c) __attribute__((always_inline)) {
                if (rop2 != R2_COPYPEN)
                    c = rop2 == R2_XORPEN ? (c ^ Surface::GetIn(q, 0, is24)) & 0xFFFFFF
                                          : ApplyRop2(rop2, c, Surface::GetIn(q, 0, is24));
                Surface::SetIn(q, 0, is24, c);
            };
            if (!pen.dashed && !is24 && rop2 == R2_COPYPEN) {
                const uint32_t v = 0xFF000000u | rgb;
                for (int i = iFrom; i <= iTo; ++i, p += stride)
                    *reinterpret_cast<uint32_t*>(p) = v;
            } else if (masks) {
                StraightRun32(p, stride, iTo - iFrom + 1, *masks, pen.PhaseAt(dc->stylePos + iFrom));
            } else if (!pen.dashed) {
                for (int i = iFrom; i <= iTo; ++i, p += stride)
                    apply(p, rgb);
            } else {
                int phase = pen.PhaseAt(dc->stylePos + iFrom);
                for (int i = iFrom; i <= iTo; ++i, p += stride) {
                    if (on[phase])
                        apply(p, rgb);
                    else if (paintGaps)
                        apply(p, gap);
                    phase = phase + 1 == period ? 0 : phase + 1;
                }
            }
        }
        if (pen.dashed)
            dc->stylePos += n;
        return;
    }
    if (masks) {
        const int phase = pen.PhaseAt(dc->stylePos);
        if (Holds(t.bounds, QPoint(x0, y0)) && Holds(t.bounds, QPoint(x1, y1))) {
            if (pen.dashed)
                SteppedInside32<false>(px, QPoint(x0, y0), QPoint(x1, y1), *masks, phase);
            else
                SteppedInside32<true>(px, QPoint(x0, y0), QPoint(x1, y1), *masks, phase);
        } else if (masks->skips)
            SteppedRun32<true>(px, t.bounds, QPoint(x0, y0), QPoint(x1, y1), *masks, phase);
        else
            SteppedRun32<false>(px, t.bounds, QPoint(x0, y0), QPoint(x1, y1), *masks, phase);
        if (pen.dashed)
            dc->stylePos += std::max(dx, -dy);
        return;
    }
    // step() moves x0 and y0.
    if (!pen.dashed) {
        while (x0 != x1 || y0 != y1) {
            put(x0, y0, rgb);
            step();
        }
        return;
    }
    int phase = pen.PhaseAt(dc->stylePos);
    while (x0 != x1 || y0 != y1) {
        if (on[phase])
            put(x0, y0, rgb);
        else if (paintGaps)
            put(x0, y0, gap);
        ++dc->stylePos;
        phase = phase + 1 == period ? 0 : phase + 1;
        step();
    }
}

Qt::PenStyle QtPenStyle(int style)
{
    switch (style) {
    case PS_DASH: return Qt::DashLine;
    case PS_DOT: return Qt::DotLine;
    case PS_DASHDOT: return Qt::DashDotLine;
    case PS_DASHDOTDOT: return Qt::DashDotDotLine;
    case PS_NULL: return Qt::NoPen;
    default: return Qt::SolidLine;
    }
}

const QRgb kMaskPen = 0xFFFF0000u;
const QRgb kMaskBrush = 0xFF0000FFu;

// Rasterises a shape with Qt into a mask (pen pixels one colour, fill pixels
// another), then puts the pen and brush through the context's raster
// operation pixel by pixel.
void DrawShape(DcObject* dc, QRect deviceBox, bool withPen, bool withBrush,
               const std::function<void(QPainter&)>& paint)
{
    DrawTarget t = TargetOf(dc);
    const PenObject* pen = dc->s.pen;
    const BrushObject* brush = dc->s.brush;
    withPen = withPen && pen->style != PS_NULL;
    withBrush = withBrush && brush->style != BS_NULL;
    if (!t.Ok() || (!withPen && !withBrush))
        return;
    int margin = std::max(pen->width, 1) + 2;
    QRect box = deviceBox.adjusted(-margin, -margin, margin, margin) & t.bounds;
    if (box.isEmpty())
        return;
    QImage mask(box.size(), QImage::Format_ARGB32);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.translate(-box.topLeft() + dc->s.origin);
        if (withPen) {
            QPen qp(QColor::fromRgb(kMaskPen), std::max(pen->width, 1) > 1 ? pen->width : 0, QtPenStyle(pen->style),
                    Qt::RoundCap, Qt::RoundJoin);
            p.setPen(qp);
        } else {
            p.setPen(Qt::NoPen);
        }
        p.setBrush(withBrush ? QBrush(QColor::fromRgb(kMaskBrush)) : QBrush(Qt::NoBrush));
        paint(p);
    }
    uint32_t penRgb = ToRgb(PenColorOf(dc));
    int rop2 = dc->s.rop2;
    // Fill first (hatches need the brush logic), then the outline over it.
    if (withBrush) {
        for (int y = 0; y < box.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
            for (int x = 0; x < box.width();) {
                if (row[x] != kMaskBrush) {
                    ++x;
                    continue;
                }
                int end = x + 1;
                while (end < box.width() && row[end] == kMaskBrush)
                    ++end;
                FillWithBrush(dc, t, QRect(box.left() + x, box.top() + y, end - x, 1), brush, rop2);
                x = end;
            }
        }
    }
    if (withPen) {
        for (int y = 0; y < box.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
            for (int x = 0; x < box.width(); ++x)
                if (row[x] == kMaskPen)
                    Plot(t, box.left() + x, box.top() + y, penRgb, rop2);
        }
    }
}

bool ThinPen(const PenObject* pen) { return pen->width <= 1 && pen->style != PS_INSIDEFRAME; }

// A thin pen's pattern and masks as a context's state makes them, kept for
// the next strokes: a repaint strokes hundreds of segments with two or three
// pens, and making the masks cost more than a short segment's pixels.
struct KeptStroke {
    int style = -1;
    uint32_t rgb = 0, gap = 0;
    int rop2 = 0;
    bool paintGaps = false;
    ThinStroke thin;
    RunMasks masks;
};

const KeptStroke& StrokeFor(const DcObject* dc, int style, uint32_t rgb, int rop2)
{
    thread_local std::vector<KeptStroke> kept;
    thread_local size_t next = 0;
    const uint32_t gap = ToRgb(dc->s.bkColor);
    const bool paintGaps = dc->s.bkMode == OPAQUE;
    for (const KeptStroke& k : kept)
        if (k.style == style && k.rgb == rgb && k.gap == gap && k.rop2 == rop2 && k.paintGaps == paintGaps)
            return k;
    const ThinStroke thin(dc, style, rgb, rop2);
    KeptStroke made{style, rgb, gap, rop2, paintGaps, thin, RunMasks(thin)};
    constexpr size_t kKept = 8;
    kept.reserve(kKept);  // the slots stay where they are
    if (kept.size() < kKept) {
        kept.push_back(made);
        return kept.back();
    }
    KeptStroke& slot = kept[next];
    next = (next + 1) % kKept;
    slot = made;
    return slot;
}

bool AllInside(const DcObject* dc, const QRect& bounds, const POINT* pts, int count)
{
    const QRect r = bounds.translated(-dc->s.origin);
    const int left = r.left(), top = r.top(), right = r.right(), bottom = r.bottom();
    for (int i = 0; i < count; ++i)
        if (pts[i].x < left || pts[i].x > right || pts[i].y < top || pts[i].y > bottom)
            return false;
    return true;
}

// A solid polyline with every point inside the clip: a sine's or an arc's
// hundreds of steps of a pixel or a few, none of which needs a test. A
// one-pixel step lights its first pixel alone, and the pixel pointer
// follows the points; the same pixels, in the same order, as a segment at a
// time.
void CurveInside(DcObject* dc, const SurfaceBits& px, const ThinStroke& pen, const RunMasks& m, const POINT* pts,
                 int count, bool closed)
{
    const int ox = dc->s.origin.x(), oy = dc->s.origin.y();
    const qsizetype down = (px.flip ? -px.bpl : px.bpl) / 4;
    const uint32_t keep = m.keep[0], flip = m.flip[0], set = m.set[0];
    int x = pts[0].x, y = pts[0].y;
    auto* q = reinterpret_cast<uint32_t*>(px.Row(y + oy)) + x + ox;
    // Out of the loop, so that the one-pixel steps keep their values in
    // registers.
    auto longer = [&](int fromX, int fromY, int toX, int toY) __attribute__((noinline)) {
        InsideLine32(dc, px, pen, m, QPoint(fromX + ox, fromY + oy), QPoint(toX + ox, toY + oy));
    };
    auto step = [&](int toX, int toY) __attribute__((always_inline)) {
        const int dx = toX - x, dy = toY - y;
        if (static_cast<unsigned>(dx + 1) <= 2 && static_cast<unsigned>(dy + 1) <= 2) {
            if ((dx | dy) != 0)
                *q = ((*q & keep) ^ flip) | set;
        } else {
            longer(x, y, toX, toY);
        }
        q += dx + dy * down;
        x = toX;
        y = toY;
    };
    for (int i = 1; i < count; ++i)
        step(pts[i].x, pts[i].y);
    if (closed)
        step(pts[0].x, pts[0].y);
}

// Draws a polyline in logical coordinates with the context's pen.
void StrokePolyline(DcObject* dc, const POINT* pts, int count, bool closed)
{
    const PenObject* pen = dc->s.pen;
    if (pen->style == PS_NULL || count < 2)
        return;
    if (ThinPen(pen)) {
        DrawTarget t = TargetOf(dc);
        const SurfaceBits px(t);
        const KeptStroke& kept = StrokeFor(dc, pen->style, ToRgb(PenColorOf(dc)), dc->s.rop2);
        const ThinStroke& thin = kept.thin;
        const RunMasks& masks = kept.masks;
        const bool masked = px.bits && !px.is24 && !t.complex && (thin.rop2 == R2_COPYPEN || thin.rop2 == R2_XORPEN);
        const RunMasks* m = masked ? &masks : nullptr;
        if (m && !thin.dashed && count > 2 && AllInside(dc, t.bounds, pts, count)) {
            CurveInside(dc, px, thin, masks, pts, count, closed);
            return;
        }
        auto segment = [&](const POINT& from, const POINT& to) {
            const QPoint a = Dev(dc, from.x, from.y), b = Dev(dc, to.x, to.y);
            if (m && a != b && Holds(t.bounds, a)) {
                // A one-pixel step (a sine's or an arc's) lights a alone.
                const QPoint d = b - a;
                if (d.x() >= -1 && d.x() <= 1 && d.y() >= -1 && d.y() <= 1) {
                    auto* q = reinterpret_cast<uint32_t*>(px.Row(a.y())) + a.x();
                    if (thin.solidCopy)
                        *q = 0xFF000000u | thin.rgb;
                    else
                        m->Apply(q, thin.PhaseAt(dc->stylePos));
                    if (thin.dashed)
                        ++dc->stylePos;
                    return;
                }
                if (Holds(t.bounds, b)) {
                    InsideLine32(dc, px, thin, *m, a, b);
                    return;
                }
            }
            ThinLine(dc, t, px, thin, m, a, b);
        };
        for (int i = 0; i + 1 < count; ++i)
            segment(pts[i], pts[i + 1]);
        if (closed)
            segment(pts[count - 1], pts[0]);
        return;
    }
    QPolygon poly;
    for (int i = 0; i < count; ++i)
        poly << QPoint(pts[i].x, pts[i].y);
    DrawShape(dc, poly.boundingRect().translated(dc->s.origin), true, false, [&](QPainter& p) {
        if (closed)
            p.drawPolygon(poly);
        else
            p.drawPolyline(poly);
    });
}

// ROP3 on 24-bit values: the code's truth table over pattern, source and destination.
uint32_t ApplyRop3(BYTE code, uint32_t p, uint32_t s, uint32_t d)
{
    switch (code) {
    case 0xCC: return s;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x66: return s ^ d;
    case 0x33: return ~s & 0xFFFFFF;
    case 0x55: return ~d & 0xFFFFFF;
    case 0xF0: return p;
    case 0x5A: return p ^ d;
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFF;
    default: break;
    }
    uint32_t out = 0;
    for (int i = 0; i < 8; ++i) {
        if (!(code & (1 << i)))
            continue;
        uint32_t term = ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
        out |= term;
    }
    return out & 0xFFFFFF;
}

bool UsesSource(BYTE code) { return ((code >> 2) & 0x33) != (code & 0x33); }

}  // namespace

// ---- Shared helpers ----------------------------------------------------------------

std::vector<QRect> DrawTarget::Cut(const QRect& r) const
{
    std::vector<QRect> out;
    QRect inside = r & bounds;
    if (inside.isEmpty())
        return out;
    if (!complex) {
        out.push_back(inside);
        return out;
    }
    for (const QRect& piece : region & inside)
        out.push_back(piece);
    return out;
}

// Where dc draws, leaving a window that looks at a section's bits as it is.
static DrawTarget ClipOf(DcObject* dc)
{
    DrawTarget t;
    if (!dc || !dc->surface || dc->surface->image.isNull())
        return t;
    t.s = dc->surface.get();
    const int width = t.s->Width(), height = t.s->Height();
    if (!dc->s.hasClip) {
        // Field by field: a rectangle built whole on the stack and copied
        // reads back 16 bytes just stored as four, and waits for them.
        t.bounds.setRect(0, 0, width, height);
        return t;
    }
    const QRect all(0, 0, width, height);
    const QRegion& clip = dc->s.clip;
    // Every draw starts here: a clip of one rectangle, or one that lies in
    // the surface (a paint's), needs no region made.
    if (clip.rectCount() <= 1) {
        t.bounds = clip.boundingRect() & all;
        return t;
    }
    if (all.contains(clip.boundingRect()))
        t.region = clip;
    else
        t.region = clip & all;
    t.bounds = t.region.boundingRect();
    t.complex = t.region.rectCount() > 1;
    return t;
}

DrawTarget TargetOf(DcObject* dc)
{
    if (dc && dc->surface && dc->surface->sharing)
        SeparateSurface(*dc->surface);
    return ClipOf(dc);
}

// The window's own buffer back, its pixels not yet written.
static QImage TakeOwnBuffer(Surface& window)
{
    window.sharing = false;
    window.looksAt.reset();
    QImage own;
    own.swap(window.spare);
    if (own.size() != window.image.size() || own.format() != window.image.format())
        own = QImage(window.image.size(), window.image.format());
    return own;
}

void SeparateSurface(Surface& window) { SeparateSurface(window, QRegion(window.image.rect())); }

void SeparateSurface(Surface& window, const QRegion& keep)
{
    QImage own = TakeOwnBuffer(window);
    for (const QRect& r : keep & window.image.rect())
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memcpy(own.scanLine(y) + r.left() * 4, window.image.constScanLine(y) + r.left() * 4,
                        size_t(r.width()) * 4);
    window.image.swap(own);
}

Surface::~Surface()
{
    LeaveStore(*this);
    ForgetComposed(*this);
    // A window looking at these bits takes a copy before they go.
    if (const std::shared_ptr<Surface> window = shownBy.lock())
        if (window->sharing && window->image.constBits() == storage.data())
            SeparateSurface(*window);
}

uint32_t ApplyRop2(int rop2, uint32_t pen, uint32_t dst)
{
    switch (rop2) {
    case R2_COPYPEN: return pen;
    case R2_XORPEN: return (pen ^ dst) & 0xFFFFFF;
    case R2_NOT: return ~dst & 0xFFFFFF;
    case R2_NOTXORPEN: return ~(pen ^ dst) & 0xFFFFFF;
    case R2_NOP: return dst;
    default: break;
    }
    int table = (rop2 - 1) & 0xF;  // bit (pen * 2 + dst) gives the result
    uint32_t out = 0;
    if (table & 1)
        out |= ~pen & ~dst;
    if (table & 2)
        out |= ~pen & dst;
    if (table & 4)
        out |= pen & ~dst;
    if (table & 8)
        out |= pen & dst;
    return out & 0xFFFFFF;
}

COLORREF PenColorOf(const DcObject* dc)
{
    return IsStock(dc->s.pen, DC_PEN) ? dc->s.dcPenColor : dc->s.pen->color;
}

COLORREF BrushColorOf(const DcObject* dc, const BrushObject* brush)
{
    return IsStock(brush, DC_BRUSH) ? dc->s.dcBrushColor : brush->color;
}

namespace {

bool HatchOn(int hatch, int x, int y)
{
    bool h = (y & 7) == 0, v = (x & 7) == 0, f = ((x - y) & 7) == 0, b = ((x + y) & 7) == 0;
    switch (hatch) {
    case HS_HORIZONTAL: return h;
    case HS_VERTICAL: return v;
    case HS_FDIAGONAL: return f;
    case HS_BDIAGONAL: return b;
    case HS_CROSS: return h || v;
    default: return f || b;
    }
}

}  // namespace

void FillWithBrush(DcObject* dc, const DrawTarget& t, const QRect& r, const BrushObject* brush, int rop2)
{
    if (!brush || brush->style == BS_NULL || !t.Ok())
        return;
    uint32_t rgb = ToRgb(BrushColorOf(dc, brush));
    uint32_t bk = ToRgb(dc->s.bkColor);
    bool hatched = brush->style == BS_HATCHED;
    const bool is24 = t.s->Is24();
    if (!hatched && rop2 == R2_COPYPEN && !is24) {
        // Most fills: a cell, a background, a one-pixel edge of a frame.
        const uint32_t value = 0xFF000000u | rgb;
        // A window painted again as it was: its pixels are only read, so
        // that its image keeps its cacheKey and the copy to the screen may
        // skip it.
        if (dc->kind != DcKind::Memory && !t.s->storeView && HoldsAlready(t, r, value))
            return;
        const SurfaceBits bits(t);
        const qsizetype step = bits.flip ? -bits.bpl : bits.bpl;
        t.EachPiece(r, [&](const QRect& piece) {
            uchar* row = bits.Row(piece.top()) + piece.left() * 4;
            const int width = piece.width();
            if (width == 1) {
                for (int y = piece.top(); y <= piece.bottom(); ++y, row += step)
                    *reinterpret_cast<uint32_t*>(row) = value;
                return;
            }
            for (int y = piece.top(); y <= piece.bottom(); ++y, row += step)
                FillPixels(reinterpret_cast<uint32_t*>(row), width, value);
        });
        return;
    }
    const SurfaceBits bits(t);
    // A solid copy on a 24-bit section: sixteen pixels are 48 repeating bytes.
    uchar pattern[48];
    for (int k = 0; k < 48; ++k)
        pattern[k] = uchar(rgb >> (8 * (k % 3)));
    const bool grey = pattern[0] == pattern[1] && pattern[1] == pattern[2];  // black and white too
    t.EachPiece(r, [&](const QRect& piece) {
        for (int y = piece.top(); y <= piece.bottom(); ++y) {
            uchar* row = bits.Row(y);
            if (!hatched && rop2 == R2_COPYPEN && grey) {
                std::memset(row + piece.left() * 3, pattern[0], size_t(piece.width()) * 3);
                continue;
            }
            if (!hatched && rop2 == R2_COPYPEN) {
                int x = piece.left();
                for (; x + 16 <= piece.right() + 1; x += 16)
                    std::memcpy(row + x * 3, pattern, 48);
                for (; x <= piece.right(); ++x)
                    Surface::SetIn(row, x, true, rgb);
                continue;
            }
            for (int x = piece.left(); x <= piece.right(); ++x) {
                uint32_t c = rgb;
                if (hatched && !HatchOn(brush->hatch, x, y)) {
                    if (dc->s.bkMode != OPAQUE)
                        continue;
                    c = bk;
                }
                Surface::SetIn(row, x, is24, rop2 == R2_COPYPEN ? c : ApplyRop2(rop2, c, Surface::GetIn(row, x, is24)));
            }
        }
    });
}

namespace {

// Where a mask row is blank for eight pixels at once (most of a text's cell).
inline bool EightBlank(const uchar* alpha8)
{
    uint64_t v;
    std::memcpy(&v, alpha8, 8);
    return v == 0;
}

#if defined(__x86_64__)
// Two pixels of a row as eight 16-bit lanes (B G R A B G R A), blended with
// their two alphas spread over their lanes: d + (c - d) * a / 255, truncating
// toward zero as the one-pixel blend does. |c - d| * a fits 16 bits, and
// x / 255 is (x * 0x8081) >> 23 for every x up to 255 * 255: the high half
// of the product, shifted by 7.
__attribute__((target("sse4.1"), always_inline)) inline __m128i BlendTwo(__m128i d, __m128i c, __m128i a)
{
    const __m128i spread = _mm_or_si128(_mm_subs_epu16(c, d), _mm_subs_epu16(d, c));
    const __m128i q = _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(spread, a), _mm_set1_epi16(int16_t(0x8081))), 7);
    return _mm_blendv_epi8(_mm_sub_epi16(d, q), _mm_add_epi16(d, q), _mm_cmpgt_epi16(c, d));
}

// Four pixels, their alphas in the low four bytes of a: pixels under a blank
// mask keep all four bytes, the others are opaque.
__attribute__((target("sse4.1"), always_inline)) inline __m128i BlendFour(__m128i d, __m128i c, __m128i a)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lowAlphas = _mm_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 1, -1, 1, -1, 1, -1, 1, -1);
    const __m128i highAlphas = _mm_setr_epi8(2, -1, 2, -1, 2, -1, 2, -1, 3, -1, 3, -1, 3, -1, 3, -1);
    const __m128i lo = BlendTwo(_mm_unpacklo_epi8(d, zero), c, _mm_shuffle_epi8(a, lowAlphas));
    const __m128i hi = BlendTwo(_mm_unpackhi_epi8(d, zero), c, _mm_shuffle_epi8(a, highAlphas));
    const __m128i mixed = _mm_or_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(int(0xFF000000u)));
    return _mm_blendv_epi8(mixed, d, _mm_cmpeq_epi32(_mm_cvtepu8_epi32(a), zero));
}

__attribute__((target("sse4.1"), always_inline)) inline void BlendFourAt(uint32_t* at, __m128i c, uint32_t alphas)
{
    if (alphas == 0)
        return;
    auto* p = reinterpret_cast<__m128i*>(at);
    _mm_storeu_si128(p, BlendFour(_mm_loadu_si128(p), c, _mm_cvtsi32_si128(int(alphas))));
}

// Eight pixels of a 32-bit row a step, as the plain loop blends them. Most
// of a text's cell is blank and a large text's stems are fully inked: eight
// full alphas store the colour, and a blank half of the eight is left alone.
// Returns the pixels done.
__attribute__((target("sse4.1"))) int BlendRow32Vector(uint32_t* out, const uchar* alpha, int count, uint32_t rgb)
{
    const __m128i c = _mm_setr_epi16(int16_t(rgb & 0xFF), int16_t((rgb >> 8) & 0xFF), int16_t((rgb >> 16) & 0xFF), 0,
                                     int16_t(rgb & 0xFF), int16_t((rgb >> 8) & 0xFF), int16_t((rgb >> 16) & 0xFF), 0);
    const __m128i solid = _mm_set1_epi32(int(0xFF000000u | rgb));
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        uint64_t eight;
        std::memcpy(&eight, alpha + x, 8);
        if (eight == ~uint64_t(0)) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), solid);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4), solid);
            continue;
        }
        BlendFourAt(out + x, c, uint32_t(eight));
        BlendFourAt(out + x + 4, c, uint32_t(eight >> 32));
    }
    if (x + 4 <= count) {
        uint32_t alphas;
        std::memcpy(&alphas, alpha + x, 4);
        BlendFourAt(out + x, c, alphas);
        x += 4;
    }
    return x;
}

// The same blend in 256-bit registers: four pixels a BlendTwo instead of
// two. Text is most of what a quote table paints, and the blend's cost is
// its arithmetic, not its memory.
__attribute__((target("avx2"), always_inline)) inline __m256i BlendFourWide(__m256i d, __m256i c, __m256i a)
{
    const __m256i spread = _mm256_or_si256(_mm256_subs_epu16(c, d), _mm256_subs_epu16(d, c));
    const __m256i q =
        _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_mullo_epi16(spread, a), _mm256_set1_epi16(int16_t(0x8081))), 7);
    return _mm256_blendv_epi8(_mm256_sub_epi16(d, q), _mm256_add_epi16(d, q), _mm256_cmpgt_epi16(c, d));
}

// A text's rows lie a surface's width apart, each mostly on a page of its
// own, where the processor does not fetch ahead: a blend would wait on every
// row's pixels in turn. The rows a few ahead of the one blended are asked
// for: FetchRows before the first row (at out), FetchRow before each.
constexpr int kFetchAhead = 4;

inline void FetchPixels(const uchar* row, int count)
{
    const uintptr_t from = reinterpret_cast<uintptr_t>(row) & ~uintptr_t(63);
    const uintptr_t to = reinterpret_cast<uintptr_t>(row + count * 4);
    for (uintptr_t line = from; line < to; line += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(line), 1);
}

inline void FetchRows(const uchar* out, qsizetype outStep, int rows, int count)
{
    for (int row = 0; row < std::min(rows, kFetchAhead); ++row)
        FetchPixels(out + row * outStep, count);
}

inline void FetchRow(const uchar* out, qsizetype outStep, int row, int rows, int count)
{
    if (row + kFetchAhead < rows)
        FetchPixels(out + kFetchAhead * outStep, count);
}

// The whole groups of eight of rows rows, count pixels each, from out and
// alpha on, the rows outStep and alphaStep bytes apart: a text's cell at a
// call, its registers set up once. Returns the pixels done in each row.
__attribute__((target("avx2"))) int BlendBlockWide(uchar* out, qsizetype outStep, const uchar* alpha,
                                                   qsizetype alphaStep, int rows, int count, uint32_t rgb)
{
    const __m256i c = _mm256_setr_epi16(
        int16_t(rgb & 0xFF), int16_t((rgb >> 8) & 0xFF), int16_t((rgb >> 16) & 0xFF), 0, int16_t(rgb & 0xFF),
        int16_t((rgb >> 8) & 0xFF), int16_t((rgb >> 16) & 0xFF), 0, int16_t(rgb & 0xFF), int16_t((rgb >> 8) & 0xFF),
        int16_t((rgb >> 16) & 0xFF), 0, int16_t(rgb & 0xFF), int16_t((rgb >> 8) & 0xFF), int16_t((rgb >> 16) & 0xFF), 0);
    const __m256i solid = _mm256_set1_epi32(int(0xFF000000u | rgb));
    const __m256i opaque = _mm256_set1_epi32(int(0xFF000000u));
    const __m256i zero = _mm256_setzero_si256();
    // unpacklo/hi work within each 128-bit half: the low words hold pixels
    // 0, 1 and 4, 5, the high ones 2, 3 and 6, 7; each alpha goes to its
    // pixel's four lanes.
    const __m256i lowAlphas = _mm256_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 1, -1, 1, -1, 1, -1, 1, -1, 4, -1, 4, -1, 4,
                                               -1, 4, -1, 5, -1, 5, -1, 5, -1, 5, -1);
    const __m256i highAlphas = _mm256_setr_epi8(2, -1, 2, -1, 2, -1, 2, -1, 3, -1, 3, -1, 3, -1, 3, -1, 6, -1, 6, -1,
                                                6, -1, 6, -1, 7, -1, 7, -1, 7, -1, 7, -1);
    const int whole = count & ~7;
    FetchRows(out, outStep, rows, count);
    for (int row = 0; row < rows; ++row, out += outStep, alpha += alphaStep) {
        FetchRow(out, outStep, row, rows, count);
        for (int x = 0; x < whole; x += 8) {
            uint64_t eight;
            std::memcpy(&eight, alpha + x, 8);
            auto* p = reinterpret_cast<__m256i*>(out + x * 4);
            if (eight == 0)
                continue;
            if (eight == ~uint64_t(0)) {
                _mm256_storeu_si256(p, solid);
                continue;
            }
            const __m256i d = _mm256_loadu_si256(p);
            const __m256i a = _mm256_set1_epi64x(int64_t(eight));
            const __m256i lo = BlendFourWide(_mm256_unpacklo_epi8(d, zero), c, _mm256_shuffle_epi8(a, lowAlphas));
            const __m256i hi = BlendFourWide(_mm256_unpackhi_epi8(d, zero), c, _mm256_shuffle_epi8(a, highAlphas));
            const __m256i mixed = _mm256_or_si256(_mm256_packus_epi16(lo, hi), opaque);
            const __m256i blank = _mm256_cmpeq_epi32(_mm256_cvtepu8_epi32(_mm_cvtsi64_si128(int64_t(eight))), zero);
            _mm256_storeu_si256(p, _mm256_blendv_epi8(mixed, d, blank));
        }
    }
    return whole;
}

#define KT_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))

// The 128 bits in every lane.
KT_AVX512 __attribute__((always_inline)) inline __m512i EveryLane(__m128i v)
{
    const __m512i wide = _mm512_zextsi128_si512(v);
    return _mm512_maskz_shuffle_i32x4(0xFFFF, wide, wide, 0);
}

KT_AVX512 __attribute__((always_inline)) inline __m512i BlendEightWidest(__m512i d, __m512i c, __m512i a)
{
    const __m512i spread = _mm512_or_si512(_mm512_subs_epu16(c, d), _mm512_subs_epu16(d, c));
    const __m512i q =
        _mm512_srli_epi16(_mm512_mulhi_epu16(_mm512_mullo_epi16(spread, a), _mm512_set1_epi16(int16_t(0x8081))), 7);
    return _mm512_mask_blend_epi16(_mm512_cmpgt_epi16_mask(c, d), _mm512_sub_epi16(d, q), _mm512_add_epi16(d, q));
}

// Sixteen pixels at p under their alphas: those outside within are not
// read, those not inked are not written.
KT_AVX512 __attribute__((always_inline)) inline void BlendSixteenAt(uchar* p, __m128i sixteen, __mmask16 inked,
                                                                     __mmask16 within, __m512i c, __m512i opaque,
                                                                     __m512i lowAlphas, __m512i highAlphas)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i d = _mm512_maskz_loadu_epi32(within, p);
    const __m512i a = EveryLane(sixteen);
    const __m512i lo = BlendEightWidest(_mm512_unpacklo_epi8(d, zero), c, _mm512_shuffle_epi8(a, lowAlphas));
    const __m512i hi = BlendEightWidest(_mm512_unpackhi_epi8(d, zero), c, _mm512_shuffle_epi8(a, highAlphas));
    _mm512_mask_storeu_epi32(p, inked, _mm512_or_si512(_mm512_packus_epi16(lo, hi), opaque));
}

// BlendBlockWide's blend sixteen pixels (a cache line) a step, the row's last
// few under a mask, so that every pixel of the block is done here. A pixel
// under a blank alpha is not written at all.
KT_AVX512 int BlendBlockWidest(uchar* out, qsizetype outStep, const uchar* alpha, qsizetype alphaStep, int rows,
                               int count, uint32_t rgb)
{
    const __m512i c = EveryLane(_mm_setr_epi16(int16_t(rgb & 0xFF), int16_t((rgb >> 8) & 0xFF), int16_t((rgb >> 16) & 0xFF),
                                               0, int16_t(rgb & 0xFF), int16_t((rgb >> 8) & 0xFF),
                                               int16_t((rgb >> 16) & 0xFF), 0));
    const __m512i solid = _mm512_set1_epi32(int(0xFF000000u | rgb));
    const __m512i opaque = _mm512_set1_epi32(int(0xFF000000u));
    // Each 128-bit lane k holds pixels 4k to 4k + 3: unpacklo takes the first
    // two of them, unpackhi the last two, and each alpha goes to its pixel's
    // four 16-bit lanes from the sixteen alphas copied into every lane.
    alignas(64) static constexpr int8_t kLowAlphas[64] = {
        0, -1, 0, -1, 0, -1, 0, -1, 1, -1, 1, -1, 1, -1, 1, -1, 4,  -1, 4,  -1, 4,  -1, 4,  -1, 5,  -1, 5,  -1, 5,  -1, 5,  -1,
        8, -1, 8, -1, 8, -1, 8, -1, 9, -1, 9, -1, 9, -1, 9, -1, 12, -1, 12, -1, 12, -1, 12, -1, 13, -1, 13, -1, 13, -1, 13, -1};
    const __m512i lowAlphas = _mm512_load_si512(kLowAlphas);
    const __m512i highAlphas = _mm512_add_epi8(lowAlphas, _mm512_set1_epi16(2));
    const int tail = count & 15;
    const __mmask16 tailPixels = __mmask16((1u << tail) - 1);
    FetchRows(out, outStep, rows, count);
    for (int row = 0; row < rows; ++row, out += outStep, alpha += alphaStep) {
        FetchRow(out, outStep, row, rows, count);
        int x = 0;
        for (; x + 16 <= count; x += 16) {
            const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha + x));
            const __mmask16 inked = _mm_test_epi8_mask(sixteen, sixteen);
            if (inked == 0)
                continue;
            uchar* const p = out + x * 4;
            if (_mm_cmpeq_epi8_mask(sixteen, _mm_set1_epi8(-1)) == 0xFFFF) {
                _mm512_storeu_si512(p, solid);
                continue;
            }
            BlendSixteenAt(p, sixteen, inked, 0xFFFF, c, opaque, lowAlphas, highAlphas);
        }
        if (tail) {
            const __m128i sixteen = _mm_maskz_loadu_epi8(tailPixels, alpha + x);
            const __mmask16 inked = _mm_test_epi8_mask(sixteen, sixteen);
            if (inked)
                BlendSixteenAt(out + x * 4, sixteen, inked, tailPixels, c, opaque, lowAlphas, highAlphas);
        }
    }
    return count;
}

#undef KT_AVX512

#endif

int blendVectorBits = 512;

template <bool Out24, bool Alpha8>
void BlendRows(const DrawTarget& t, const QImage& mask, QPoint at, uint32_t rgb)
{
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    auto blend = [&](uchar* out, int x, int a) {
        if (a == 255) {
            Surface::SetIn(out, x, Out24, rgb);
            return;
        }
        uint32_t d = Surface::GetIn(out, x, Out24);
        int dr = (d >> 16) & 0xFF, dg = (d >> 8) & 0xFF, db = d & 0xFF;
        dr += (r - dr) * a / 255;
        dg += (g - dg) * a / 255;
        db += (b - db) * a / 255;
        Surface::SetIn(out, x, Out24, (dr << 16) | (dg << 8) | db);
    };
    const SurfaceBits bits(t);
    const uchar* const maskBits = mask.constBits();
    const qsizetype maskStride = mask.bytesPerLine();
    auto rows = [&](const QRect& piece) {
        int wide = 0;  // pixels of each row blended in a block of rows
#if defined(__x86_64__)
        if constexpr (Alpha8 && !Out24) {
            if (kHaveAvx512Bw && blendVectorBits >= 512)
                wide = BlendBlockWidest(bits.Row(piece.top()) + piece.left() * 4, bits.flip ? -bits.bpl : bits.bpl,
                                        maskBits + (piece.top() - at.y()) * maskStride + (piece.left() - at.x()),
                                        maskStride, piece.height(), piece.width(), rgb);
            else if (kHaveAvx2 && blendVectorBits >= 256)
                wide = BlendBlockWide(bits.Row(piece.top()) + piece.left() * 4, bits.flip ? -bits.bpl : bits.bpl,
                                      maskBits + (piece.top() - at.y()) * maskStride + (piece.left() - at.x()),
                                      maskStride, piece.height(), piece.width(), rgb);
        }
#endif
        for (int y = piece.top(); y <= piece.bottom(); ++y) {
            const uchar* in = maskBits + (y - at.y()) * maskStride;
            uchar* out = bits.Row(y);
            const int end = piece.right() + 1;
            int x = piece.left() + wide;
            if (x == end)
                continue;
#if defined(__x86_64__)
            if constexpr (Alpha8 && !Out24) {
                if (kHaveSse41 && blendVectorBits >= 128)
                    x += BlendRow32Vector(reinterpret_cast<uint32_t*>(out) + x, in + (x - at.x()), end - x, rgb);
            }
#endif
            while (x < end) {
                const int i = x - at.x();
                if constexpr (Alpha8) {
                    if (x + 8 <= end && EightBlank(in + i)) {
                        x += 8;
                        continue;
                    }
                }
                const int a = Alpha8 ? in[i] : qAlpha(reinterpret_cast<const QRgb*>(in)[i]);
                if (a != 0)
                    blend(out, x, a);
                ++x;
            }
        }
    };
    t.EachPiece(QRect(at, mask.size()), rows);
}

template <bool Out24>
void BlendInto(const DrawTarget& t, const QImage& mask, QPoint at, uint32_t rgb)
{
    if (mask.format() == QImage::Format_Alpha8)
        BlendRows<Out24, true>(t, mask, at, rgb);
    else
        BlendRows<Out24, false>(t, mask, at, rgb);
}

}  // namespace

void SetBlendVectors(int widestBits) { blendVectorBits = widestBits; }

void BlendMask(const DrawTarget& t, const QImage& mask, QPoint at, uint32_t rgb)
{
    if (!t.Ok() || mask.isNull())
        return;
    if (t.s->Is24())
        BlendInto<true>(t, mask, at, rgb);
    else
        BlendInto<false>(t, mask, at, rgb);
}

// ---- Lines -------------------------------------------------------------------------------

BOOL MoveToEx(HDC hdc, int x, int y, POINT* old)
{
    DcObject* dc = DcOf(hdc);
    if (!dc)
        return FALSE;
    if (old)
        *old = dc->s.current;
    dc->s.current = POINT{x, y};
    dc->stylePos = 0;
    return TRUE;
}

BOOL GetCurrentPositionEx(HDC hdc, POINT* pt)
{
    DcObject* dc = DcOf(hdc);
    if (!dc || !pt)
        return FALSE;
    *pt = dc->s.current;
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y)
{
    DcObject* dc = DcOf(hdc);
    if (!dc)
        return FALSE;
    // Read as two ints: MoveToEx has just stored them as two, and one 8-byte
    // load of them waits for both stores to leave the core.
    const int fromX = dc->s.current.x, fromY = dc->s.current.y;
    POINT pts[2] = {{fromX, fromY}, {x, y}};
    StrokePolyline(dc, pts, 2, false);
    dc->s.current = POINT{x, y};
    return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* pts, int count)
{
    DcObject* dc = DcOf(hdc);
    if (!dc || !pts || count < 2)
        return FALSE;
    StrokePolyline(dc, pts, count, false);
    return TRUE;
}

BOOL PolylineTo(HDC hdc, const POINT* pts, DWORD count)
{
    DcObject* dc = DcOf(hdc);
    if (!dc || !pts || count == 0)
        return FALSE;
    std::vector<POINT> all{dc->s.current};
    all.insert(all.end(), pts, pts + count);
    StrokePolyline(dc, all.data(), static_cast<int>(all.size()), false);
    dc->s.current = pts[count - 1];
    return TRUE;
}

// ---- Shapes ------------------------------------------------------------------------------

BOOL Polygon(HDC hdc, const POINT* pts, int count)
{
    DcObject* dc = DcOf(hdc);
    if (!dc || !pts || count < 2)
        return FALSE;
    QPolygon poly;
    for (int i = 0; i < count; ++i)
        poly << QPoint(pts[i].x, pts[i].y);
    DrawShape(dc, poly.boundingRect().translated(dc->s.origin), false, true,
              [&](QPainter& p) { p.drawPolygon(poly, Qt::OddEvenFill); });
    StrokePolyline(dc, pts, count, true);
    return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom)
{
    DcObject* dc = DcOf(hdc);
    if (!dc)
        return FALSE;
    QRect r = DevRect(dc, left, top, right, bottom);
    if (r.width() < 2 || r.height() < 2)
        return TRUE;
    const PenObject* pen = dc->s.pen;
    DrawTarget t = TargetOf(dc);
    if (pen->style == PS_NULL) {
        // Without a pen the fill stops one pixel short of the right and bottom.
        FillWithBrush(dc, t, r.adjusted(0, 0, -1, -1), dc->s.brush, dc->s.rop2);
        return TRUE;
    }
    if (!ThinPen(pen)) {
        QRect logical(left, top, right - left - 1, bottom - top - 1);
        DrawShape(dc, r, true, true, [&](QPainter& p) { p.drawRect(logical); });
        return TRUE;
    }
    FillWithBrush(dc, t, r.adjusted(1, 1, -1, -1), dc->s.brush, dc->s.rop2);
    POINT corners[4] = {{left, top}, {right - 1, top}, {right - 1, bottom - 1}, {left, bottom - 1}};
    dc->stylePos = 0;
    StrokePolyline(dc, corners, 4, true);
    return TRUE;
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height)
{
    DcObject* dc = DcOf(hdc);
    if (!dc)
        return FALSE;
    QRect logical(left, top, right - left - 1, bottom - top - 1);
    DrawShape(dc, DevRect(dc, left, top, right, bottom), true, true,
              [&](QPainter& p) { p.drawRoundedRect(logical, width / 2.0, height / 2.0); });
    return TRUE;
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom)
{
    DcObject* dc = DcOf(hdc);
    if (!dc)
        return FALSE;
    QRect logical(left, top, right - left - 1, bottom - top - 1);
    DrawShape(dc, DevRect(dc, left, top, right, bottom), true, true, [&](QPainter& p) { p.drawEllipse(logical); });
    return TRUE;
}

namespace {

// FillRect and friends accept a system colour index plus one for a brush.
const BrushObject* BrushArg(HBRUSH brush)
{
    auto v = reinterpret_cast<uintptr_t>(brush);
    if (v > 0 && v <= COLOR_MENUBAR + 1)
        brush = GetSysColorBrush(static_cast<int>(v) - 1);
    GdiObject* o = ObjectOf(reinterpret_cast<HGDIOBJ>(brush));
    return o && o->kind == GdiKind::Brush ? static_cast<const BrushObject*>(o) : nullptr;
}

}  // namespace

int FillRect(HDC hdc, const RECT* rc, HBRUSH brush)
{
    DcObject* dc = DcOf(hdc);
    const BrushObject* b = BrushArg(brush);
    if (!dc || !rc || !b)
        return 0;
    if (rc->right <= rc->left || rc->bottom <= rc->top)
        return 1;
    const QRect area = DevRect(dc, rc->left, rc->top, rc->right, rc->bottom);
    if (dc->surface && dc->surface->sharing && b->style == BS_SOLID) {
        // A background erase on a window looking at a section: a form whose
        // children cover it fills nothing and may go on looking, and the
        // section's pixels under a fill need no copy.
        const DrawTarget t = ClipOf(dc);
        const QRegion filled = t.complex ? t.region & area : QRegion(area & t.bounds);
        if (filled.isEmpty())
            return 1;
        SeparateSurface(*dc->surface, QRegion(dc->surface->image.rect()) - filled);
    }
    FillWithBrush(dc, TargetOf(dc), area, b, R2_COPYPEN);
    return 1;
}

int FrameRect(HDC hdc, const RECT* rc, HBRUSH brush)
{
    DcObject* dc = DcOf(hdc);
    const BrushObject* b = BrushArg(brush);
    if (!dc || !rc || !b)
        return 0;
    QRect r = DevRect(dc, rc->left, rc->top, rc->right, rc->bottom);
    if (r.isEmpty())
        return 1;
    DrawTarget t = TargetOf(dc);
    FillWithBrush(dc, t, QRect(r.left(), r.top(), r.width(), 1), b, R2_COPYPEN);
    FillWithBrush(dc, t, QRect(r.left(), r.bottom(), r.width(), 1), b, R2_COPYPEN);
    FillWithBrush(dc, t, QRect(r.left(), r.top(), 1, r.height()), b, R2_COPYPEN);
    FillWithBrush(dc, t, QRect(r.right(), r.top(), 1, r.height()), b, R2_COPYPEN);
    return 1;
}

BOOL InvertRect(HDC hdc, const RECT* rc)
{
    if (!rc)
        return FALSE;
    return PatBlt(hdc, rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top, DSTINVERT);
}

BOOL DrawFocusRect(HDC hdc, const RECT* rc)
{
    DcObject* dc = DcOf(hdc);
    if (!dc || !rc)
        return FALSE;
    QRect r = DevRect(dc, rc->left, rc->top, rc->right, rc->bottom);
    if (r.isEmpty())
        return TRUE;
    DrawTarget t = TargetOf(dc);
    // Every other pixel of the frame inverted: drawing it twice removes it.
    auto dot = [&](int x, int y) {
        if (((x + y) & 1) == 0)
            Plot(t, x, y, 0xFFFFFF, R2_XORPEN);
    };
    for (int x = r.left(); x <= r.right(); ++x) {
        dot(x, r.top());
        if (r.bottom() != r.top())
            dot(x, r.bottom());
    }
    for (int y = r.top() + 1; y < r.bottom(); ++y) {
        dot(r.left(), y);
        if (r.right() != r.left())
            dot(r.right(), y);
    }
    return TRUE;
}

BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush)
{
    DcObject* dc = DcOf(hdc);
    GdiObject* o = ObjectOf(reinterpret_cast<HGDIOBJ>(rgn));
    const BrushObject* b = BrushArg(brush);
    if (!dc || !o || o->kind != GdiKind::Region || !b)
        return FALSE;
    DrawTarget t = TargetOf(dc);
    for (const QRect& r : static_cast<RegionObject*>(o)->region)
        FillWithBrush(dc, t, r.translated(dc->s.origin), b, R2_COPYPEN);
    return TRUE;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color)
{
    DcObject* dc = DcOf(hdc);
    if (!dc)
        return CLR_INVALID;
    DrawTarget t = TargetOf(dc);
    QPoint p = Dev(dc, x, y);
    if (!t.Ok() || !t.In(p.x(), p.y()))
        return CLR_INVALID;
    t.s->Set(p.x(), p.y(), ToRgb(color));
    return color & 0xFFFFFF;
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color) { return SetPixel(hdc, x, y, color) != CLR_INVALID; }

COLORREF GetPixel(HDC hdc, int x, int y)
{
    DcObject* dc = DcOf(hdc);
    if (!dc)
        return CLR_INVALID;
    DrawTarget t = TargetOf(dc);
    QPoint p = Dev(dc, x, y);
    if (!t.Ok() || !t.In(p.x(), p.y()))
        return CLR_INVALID;
    return ToColorRef(t.s->Get(p.x(), p.y()));
}

// ---- Bit blocks -----------------------------------------------------------------------------

namespace {

// Copies pixels from a source area to a destination area of equal size,
// through a ROP3, clipped by the destination.
struct BlitSource {
    const Surface* s = nullptr;
    QImage copy;  // when source and destination share pixels
    bool Has() const { return s != nullptr; }
};

// Maps destination pixels to source pixels for stretching (nearest pixel).
int MapCoord(int i, int srcStart, int srcLen, int dstLen)
{
    // Centre of the destination pixel mapped into the source.
    double f = (i + 0.5) * srcLen / dstLen;
    return srcStart + static_cast<int>(std::floor(f));
}

template <class PixelFn>
void ForEachDest(DcObject* dst, int x, int y, int w, int h, PixelFn fn)
{
    DrawTarget t = TargetOf(dst);
    if (!t.Ok() || w == 0 || h == 0)
        return;
    QRect area = DevRect(dst, x, y, x + w, y + h);
    QPoint base = Dev(dst, x, y);
    t.EachPiece(area, [&](const QRect& piece) {
        for (int py = piece.top(); py <= piece.bottom(); ++py)
            for (int px = piece.left(); px <= piece.right(); ++px)
                fn(*t.s, px, py, px - base.x(), py - base.y());
    });
}

bool SourceAt(const Surface& s, const QImage* copy, int x, int y, uint32_t& out)
{
    if (x < 0 || y < 0 || x >= s.Width() || y >= s.Height())
        return false;
    if (copy) {
        out = reinterpret_cast<const QRgb*>(copy->constScanLine(y))[x] & 0xFFFFFF;
        return true;
    }
    out = s.Get(x, y);
    return true;
}

// A top-down 32-bit snapshot of a surface, for blits that read what they write.
QImage Snapshot(const Surface& s)
{
    QImage img(s.Width(), s.Height(), QImage::Format_RGB32);
    for (int y = 0; y < s.Height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < s.Width(); ++x)
            row[x] = 0xFF000000u | s.Get(x, y);
    }
    return img;
}

#if defined(__x86_64__)
// Four 24-bit pixels a step with a byte shuffle; stops while a 16-byte load
// still lies inside the row. Returns the pixels done.
__attribute__((target("ssse3"))) int Widen24Shuffled(const uchar* in, uint32_t* out, int count)
{
    const __m128i order = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    int i = 0;
    for (; i + 6 <= count; i += 4, in += 12) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm_shuffle_epi8(v, order), opaque));
    }
    return i;
}

const bool canShuffle = __builtin_cpu_supports("ssse3");
#endif

// One row of a plain copy between surfaces of either layout.
void CopyRow(const uchar* in, bool in24, uchar* out, bool out24, int count)
{
    if (in24 && out24) {
        std::memcpy(out, in, size_t(count) * 3);
    } else if (in24) {
        auto* o = reinterpret_cast<uint32_t*>(out);
        int i = 0;
#if defined(__x86_64__)
        if (canShuffle) {
            i = Widen24Shuffled(in, o, count);
            in += size_t(i) * 3;
        }
#endif
        // Four pixels from three words at a time.
        for (; i + 4 <= count; i += 4, in += 12) {
            uint32_t w[3];
            std::memcpy(w, in, 12);
            o[i] = 0xFF000000u | (w[0] & 0xFFFFFF);
            o[i + 1] = 0xFF000000u | (w[0] >> 24) | ((w[1] & 0xFFFF) << 8);
            o[i + 2] = 0xFF000000u | (w[1] >> 16) | ((w[2] & 0xFF) << 16);
            o[i + 3] = 0xFF000000u | (w[2] >> 8);
        }
        for (; i < count; ++i, in += 3)
            o[i] = 0xFF000000u | in[0] | (uint32_t(in[1]) << 8) | (uint32_t(in[2]) << 16);
    } else if (out24) {
        const auto* p = reinterpret_cast<const uint32_t*>(in);
        for (int i = 0; i < count; ++i, out += 3) {
            out[0] = p[i] & 0xFF;
            out[1] = (p[i] >> 8) & 0xFF;
            out[2] = (p[i] >> 16) & 0xFF;
        }
    } else {
        std::memcpy(out, in, size_t(count) * 4);
    }
}

// A window shown the whole of a section made for it (ShowWindowDIBSection)
// looks at the section's bits instead of copying them: a full-screen chart is
// 8 MB a repaint less to move, and the section's bits stay in the cache from
// one repaint to the next. The window's own columns beyond the section's go into the
// section's rows, where only the window would draw.
bool LookAtSection(DcObject* dst, const DrawTarget& t, const std::shared_ptr<Surface>& shown, const QRect& area)
{
    Surface& section = *shown;
    Surface& window = *t.s;
    const QImage& drawn = section.image;
    // Looking saves more than drawing into the store: a window that can
    // look gives the store up for good.
    if (section.windowRows && dst->hwnd && qsizetype(window.image.width()) * 4 == drawn.bytesPerLine()) {
        window.looksAtSections = true;
        LeaveStore(window);
    }
    if (!section.windowRows || !dst->hwnd || t.complex || window.image.format() != QImage::Format_RGB32
        || (area & t.bounds) != drawn.rect()
        || window.image.height() != drawn.height() || window.image.bytesPerLine() != drawn.bytesPerLine()
        || qsizetype(window.image.width()) * 4 != drawn.bytesPerLine())
        return false;
    uchar* bits = section.storage.data();
    if (window.sharing && window.image.constBits() == bits)
        return true;  // looking already
    // One window at a time: the section lets only one know when it goes.
    if (const std::shared_ptr<Surface> other = section.shownBy.lock())
        if (other.get() != &window && other->sharing && other->image.constBits() == bits)
            return false;
    const qsizetype row = drawn.bytesPerLine(), from = qsizetype(drawn.width()) * 4;
    if (from < row)
        for (int y = 0; y < drawn.height(); ++y)
            std::memcpy(bits + y * row + from, window.image.constScanLine(y) + from, size_t(row - from));
    const QSize size = window.image.size();
    if (!window.sharing)
        window.spare.swap(window.image);
    window.image = QImage(bits, size.width(), size.height(), row, QImage::Format_RGB32);
    window.sharing = true;
    window.looksAt = shown;
    section.shownBy = dst->surface;
    return true;
}

// A plain SRCCOPY of equal size, row by row, for any pair of layouts (32-bit
// or 24-bit, top-down or bottom-up) and any clip: double buffering and the
// charts' DIB sections go through here.
void FastCopy(DcObject* dst, int x, int y, int w, int h, DcObject* src, int sx, int sy, bool mayLook = false,
              bool keepSame = false)
{
    DrawTarget t = ClipOf(dst);
    const Surface* from = src->surface.get();
    if (!t.Ok() || w <= 0 || h <= 0 || from->image.isNull())
        return;
    const QPoint d = Dev(dst, x, y);
    const QPoint s = Dev(src, sx, sy);
    if (g_textCaptureOpen)
        NoteCopy(dst, QRect(d, QSize(w, h)), src, s);
    QRect area = QRect(d, QSize(w, h)) & QRect(d - s, from->image.size());  // where the source has pixels
    if (mayLook && d == s && LookAtSection(dst, t, src->surface, area))
        return;
    if (t.s->sharing)
        SeparateSurface(*t.s);
    const bool in24 = from->Is24(), out24 = t.s->Is24();
    const int inBytes = in24 ? 3 : 4;
    // Reading what it writes: take the source rows first.
    std::vector<uchar> held;
    int heldStride = 0;
    if (from == t.s) {
        QRect need = area & t.bounds;
        if (need.isEmpty())
            return;
        heldStride = need.width() * inBytes;
        held.resize(size_t(heldStride) * need.height());
        for (int py = need.top(); py <= need.bottom(); ++py)
            std::memcpy(held.data() + size_t(py - need.top()) * heldStride,
                        from->Row(py - d.y() + s.y()) + (need.left() - d.x() + s.x()) * inBytes, heldStride);
        area = need;
    }
    keepSame = keepSame && !in24 && !out24;
    // Images whose every write changes their cacheKey: not memory some
    // other image or the caller writes too.
    const bool keyed = keepSame && from != t.s && !t.complex && !from->sharing && !from->storeView && !from->bitsOut
                       && !t.s->storeView && !t.s->bitsOut;
    const QRect copied = area & t.bounds;
    if (keyed) {
        const Surface::SameRows& last = t.s->sameRows;
        if (last.fromKey == from->image.cacheKey() && last.toKey == t.s->image.cacheKey() && last.shift == d - s
            && last.area.contains(copied))
            return;
    }
    t.EachPiece(area, [&](const QRect& piece) {
        for (int py = piece.top(); py <= piece.bottom(); ++py) {
            const uchar* in = held.empty()
                                  ? from->Row(py - d.y() + s.y()) + (piece.left() - d.x() + s.x()) * inBytes
                                  : held.data() + size_t(py - area.top()) * heldStride
                                        + (piece.left() - area.left()) * inBytes;
            if (keepSame) {
                // Read through the const row: taking a row to write marks the
                // image changed, and the window's copy to the screen then
                // compares it again.
                const size_t bytes = size_t(piece.width()) * 4;
                const uchar* now = std::as_const(*t.s).Row(py) + piece.left() * 4;
                if (std::memcmp(now, in, bytes) != 0)
                    std::memcpy(t.s->Row(py) + piece.left() * 4, in, bytes);
                continue;
            }
            CopyRow(in, in24, t.s->Row(py) + piece.left() * (out24 ? 3 : 4), out24, piece.width());
        }
    });
    if (keyed)
        t.s->sameRows = Surface::SameRows{from->image.cacheKey(), t.s->image.cacheKey(), d - s, copied};
}

// An unscaled TransparentBlt a row at a time (the tool bars' icons): the
// pixels the general path of Stretch writes, without its lookups per pixel.
// so is the source's device point at (x, y); snap its snapshot, if any.
void TransparentCopy(DcObject* dst, int x, int y, int w, int h, const Surface& from, const QImage* snap,
                     QPoint so, uint32_t key)
{
    const DrawTarget t = TargetOf(dst);
    if (!t.Ok() || w == 0 || h == 0)
        return;
    const QPoint base = Dev(dst, x, y);
    const QRect sourced(base - so, QSize(from.Width(), from.Height()));  // where the source has pixels
    const SurfaceBits bits(t);
    const bool in24 = !snap && from.Is24();
    t.EachPiece(DevRect(dst, x, y, x + w, y + h) & sourced, [&](const QRect& piece) {
        for (int py = piece.top(); py <= piece.bottom(); ++py) {
            const int sy = so.y() + py - base.y();
            const uchar* in = snap ? snap->constScanLine(sy) : from.Row(sy);
            uchar* out = bits.Row(py);
            for (int px = piece.left(); px <= piece.right(); ++px) {
                const uint32_t sp = Surface::GetIn(in, so.x() + px - base.x(), in24);
                if (sp != key)
                    Surface::SetIn(out, px, bits.is24, sp);
            }
        }
    });
}

BOOL Stretch(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
             int srcHeight, DWORD rop, const COLORREF* transparent, int alpha)
{
    DcObject* dst = DcOf(dest);
    if (!dst)
        return FALSE;
    BYTE code = static_cast<BYTE>((rop >> 16) & 0xFF);
    DcObject* s = src ? DcOf(src) : nullptr;
    if (UsesSource(code) && (!s || !s->surface))
        return FALSE;
    // A negative width or height mirrors; the rectangle then ends at x.
    bool mirrorX = (width < 0) != (srcWidth < 0);
    bool mirrorY = (height < 0) != (srcHeight < 0);
    if (width < 0) {
        x += width;
        width = -width;
    }
    if (srcWidth < 0) {
        srcX += srcWidth;
        srcWidth = -srcWidth;
    }
    if (height < 0) {
        y += height;
        height = -height;
    }
    if (srcHeight < 0) {
        srcY += srcHeight;
        srcHeight = -srcHeight;
    }
    bool stretch = srcWidth != width || srcHeight != height || mirrorX || mirrorY;
    if (!stretch && !transparent && alpha < 0 && code == 0xCC) {
        FastCopy(dst, x, y, width, height, s, srcX, srcY);
        return TRUE;
    }
    const Surface* from = s ? s->surface.get() : nullptr;
    QImage copy;
    if (from && from == dst->surface.get())
        copy = Snapshot(*from);
    const QImage* snap = copy.isNull() ? nullptr : &copy;
    QPoint so = s ? Dev(s, srcX, srcY) : QPoint();
    uint32_t pattern = ToRgb(BrushColorOf(dst, dst->s.brush));
    uint32_t key = transparent ? ToRgb(*transparent) : 0;
    if (transparent && !stretch && alpha < 0 && from) {
        TransparentCopy(dst, x, y, width, height, *from, snap, so, key);
        return TRUE;
    }
    ForEachDest(dst, x, y, width, height, [&](Surface& out, int px, int py, int i, int j) {
        uint32_t sp = 0;
        if (from) {
            int sx = stretch ? MapCoord(mirrorX ? width - 1 - i : i, 0, srcWidth, width) : i;
            int sy = stretch ? MapCoord(mirrorY ? height - 1 - j : j, 0, srcHeight, height) : j;
            if (!SourceAt(*from, snap, so.x() + sx, so.y() + sy, sp))
                return;
        }
        if (transparent) {
            if (sp != key)
                out.Set(px, py, sp);
            return;
        }
        if (alpha >= 0) {
            uint32_t d = out.Get(px, py);
            uint32_t res = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                int sc = (sp >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
                res |= static_cast<uint32_t>((sc * alpha + dc * (255 - alpha) + 127) / 255) << shift;
            }
            out.Set(px, py, res);
            return;
        }
        out.Set(px, py, ApplyRop3(code, pattern, sp, code == 0xCC ? 0 : out.Get(px, py)));
    });
    return TRUE;
}

}  // namespace

BOOL ShowWindowDIBSection(HDC dest, int x, int y, int width, int height, HDC src)
{
    DcObject* dst = DcOf(dest);
    DcObject* s = src ? DcOf(src) : nullptr;
    if (!dst || !s || !s->surface)
        return FALSE;
    FastCopy(dst, x, y, width, height, s, x, y, true);
    return TRUE;
}

BOOL BitBltChangedRows(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY)
{
    DcObject* dst = DcOf(dest);
    DcObject* s = src ? DcOf(src) : nullptr;
    if (!dst || !s || !s->surface)
        return FALSE;
    if (width <= 0 || height <= 0)
        return BitBlt(dest, x, y, width, height, src, srcX, srcY, SRCCOPY);
    FastCopy(dst, x, y, width, height, s, srcX, srcY, false, true);
    return TRUE;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop)
{
    return Stretch(dest, x, y, width, height, src, srcX, srcY, width, height, rop, nullptr, -1);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                int srcHeight, DWORD rop)
{
    if (srcWidth == 0 || srcHeight == 0)
        return FALSE;
    return Stretch(dest, x, y, width, height, src, srcX, srcY, srcWidth, srcHeight, rop, nullptr, -1);
}

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop)
{
    BYTE code = static_cast<BYTE>((rop >> 16) & 0xFF);
    if (UsesSource(code))
        return FALSE;
    DcObject* dc = DcOf(hdc);
    if (dc && code == 0xF0 && width > 0 && height > 0) {
        FillWithBrush(dc, TargetOf(dc), DevRect(dc, x, y, x + width, y + height), dc->s.brush, R2_COPYPEN);
        return TRUE;
    }
    return Stretch(hdc, x, y, width, height, nullptr, 0, 0, width, height, rop, nullptr, -1);
}

BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                    int srcHeight, UINT transparentColor)
{
    if (width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0)
        return FALSE;
    COLORREF key = transparentColor & 0xFFFFFF;
    return Stretch(dest, x, y, width, height, src, srcX, srcY, srcWidth, srcHeight, SRCCOPY, &key, -1);
}

BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                int srcHeight, BLENDFUNCTION blend)
{
    if (width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0 || blend.BlendOp != AC_SRC_OVER)
        return FALSE;
    return Stretch(dest, x, y, width, height, src, srcX, srcY, srcWidth, srcHeight, SRCCOPY, nullptr,
                   blend.SourceConstantAlpha);
}

BOOL GradientFill(HDC hdc, const TRIVERTEX* vertices, DWORD vertexCount, const void* mesh, DWORD meshCount,
                  DWORD mode)
{
    DcObject* dc = DcOf(hdc);
    if (!dc || !vertices || !mesh || (mode != GRADIENT_FILL_RECT_H && mode != GRADIENT_FILL_RECT_V))
        return FALSE;
    const auto* rects = static_cast<const GRADIENT_RECT*>(mesh);
    DrawTarget t = TargetOf(dc);
    for (DWORD i = 0; i < meshCount; ++i) {
        if (rects[i].UpperLeft >= vertexCount || rects[i].LowerRight >= vertexCount)
            return FALSE;
        TRIVERTEX a = vertices[rects[i].UpperLeft];
        TRIVERTEX b = vertices[rects[i].LowerRight];
        QRect area = DevRect(dc, a.x, a.y, b.x, b.y);
        bool horizontal = mode == GRADIENT_FILL_RECT_H;
        int span = horizontal ? area.width() : area.height();
        if (span <= 0)
            continue;
        // Colours run from the upper-left vertex's to the lower-right's.
        bool reversed = horizontal ? b.x < a.x : b.y < a.y;
        if (reversed)
            std::swap(a, b);
        auto channel = [&](COLOR16 c0, COLOR16 c1, int k) {
            return ((c0 >> 8) + ((c1 >> 8) - (c0 >> 8)) * k / span) & 0xFF;
        };
        for (const QRect& piece : t.Cut(area)) {
            for (int py = piece.top(); py <= piece.bottom(); ++py) {
                for (int px = piece.left(); px <= piece.right(); ++px) {
                    int k = horizontal ? px - area.left() : py - area.top();
                    uint32_t rgb = (channel(a.Red, b.Red, k) << 16) | (channel(a.Green, b.Green, k) << 8)
                                   | channel(a.Blue, b.Blue, k);
                    t.s->Set(px, py, rgb);
                }
            }
        }
    }
    return TRUE;
}
