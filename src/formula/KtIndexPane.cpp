/*
 * Maps chart bars to pixel columns, values to pixel rows and chart bars to the indicator bars of
 * the same time. The column and row passes each start with an AVX2 helper that handles whole
 * groups of four and returns how many elements it did; the scalar loop after it finishes the rest,
 * or does everything without AVX2. Both paths must give the same result as the one-at-a-time
 * functions in the header, so a change to a formula has to be made in all of them.
 */
#include "formula/KtIndexPane.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "foundation/DateTime.h"
#include "platform/Cpu.h"

#include <immintrin.h>

namespace {

// Four bars a step, with the scalar loop's operations in its order, so that
// each column comes out bit for bit as XLeft and XCentre give it.
__attribute__((target("avx2"))) uint32_t XsAvx2(uint32_t from, uint32_t n, double step, double origin, double gap,
                                                 double within, int left, int* out)
{
    const __m256d vstep = _mm256_set1_pd(step), vorigin = _mm256_set1_pd(origin), vgap = _mm256_set1_pd(gap),
                  vwithin = _mm256_set1_pd(within);
    const __m128i vleft = _mm_set1_epi32(left), four = _mm_set1_epi32(4);
    __m128i i = _mm_add_epi32(_mm_set1_epi32(int(from)), _mm_setr_epi32(0, 1, 2, 3));
    uint32_t k = 0;
    for (; k + 4 <= n; k += 4, i = _mm_add_epi32(i, four)) {
        const __m256d x = _mm256_add_pd(
            _mm256_add_pd(_mm256_mul_pd(vstep, _mm256_sub_pd(_mm256_cvtepi32_pd(i), vorigin)), vgap), vwithin);
        // Truncates toward zero like the scalar int cast; a rounding conversion would shift some
        // columns by a pixel.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_add_epi32(vleft, _mm256_cvttpd_epi32(x)));
    }
    return k;
}

// Four values a step; a value without a row gets the pane's base row, as in
// the scalar loop.
__attribute__((target("avx2"))) uint32_t RowsAvx2(const double* v, uint32_t n, double minimum, double scale,
                                                   double maxOffset, int base, bool inverted, int* y, bool* has)
{
    const __m256d vmin = _mm256_set1_pd(minimum), vscale = _mm256_set1_pd(scale), vmax = _mm256_set1_pd(maxOffset),
                  sign = _mm256_set1_pd(-0.0);
    const __m128i vbase = _mm_set1_epi32(base);
    uint32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m256d offset = _mm256_mul_pd(_mm256_sub_pd(_mm256_loadu_pd(v + k), vmin), vscale);
        // Clearing the sign bit gives the absolute value. The ordered comparison is false for NaN,
        // so NaN fails here just like an offset that is too large.
        const __m256d ok = _mm256_cmp_pd(_mm256_andnot_pd(sign, offset), vmax, _CMP_LE_OQ);
        // Failing lanes are masked to zero before the conversion, which leaves them on the base
        // row.
        const __m128i rows = _mm256_cvttpd_epi32(_mm256_and_pd(offset, ok));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + k),
                         inverted ? _mm_add_epi32(vbase, rows) : _mm_sub_epi32(vbase, rows));
        // The four lanes' masks as four bytes of 0 or 1.
        const __m128i lanes = _mm256_cvtpd_epi32(_mm256_and_pd(ok, _mm256_set1_pd(1.0)));
        const uint32_t bytes = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(lanes, lanes), lanes)));
        std::memcpy(has + k, &bytes, 4);
    }
    return k;
}

} // namespace

// Bar i starts at step * (i - first) + gap, and within is then added before truncation. With width
// 6, gap 2, first 100 and a pane left of 10, bar 103 has its left edge at 10 + 26 = 36 and, with
// within 3, its centre at 39.
void KtIndexPane::Xs(uint32_t from, uint32_t n, double within, int* out) const
{
    const double step = barWidth + barGap, gap = barGap, origin = first;
    const int left = rect.left;
    uint32_t k = 0;
    // Bar numbers go to the vector as signed ones.
    if (kHaveAvx2 && uint64_t(from) + n <= uint64_t(INT_MAX))
        k = XsAvx2(from, n, step, origin, gap, within, left, out);
    for (; k < n; ++k)
        out[k] = left + int(step * (double(from + k) - origin) + gap + within);
}

// Both ways of finding a bar apply calcCount last: a bar of the right time that has not been
// calculated yet gives -1, not an earlier bar.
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

// Times must rise strictly, so one duplicate is enough to refuse; two empty series count as the
// same.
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
    // The early return for zero counts keeps this subtraction from wrapping.
    const uint32_t lastIndicatorBar = std::min(calcCount, barCount) - 1;
    // Both ends are inclusive, so sharing a single time is enough. Only the time spans are
    // compared; a true result does not promise that some bar matches.
    return barTimes[first] <= bars[lastIndicatorBar].time && bars[0].time <= barTimes[end - 1];
}

static RECT Normalized(RECT r)
{
    if (r.left > r.right)
        std::swap(r.left, r.right);
    // With top 50 and bottom 40 the result is 41 to 51, so rows 41 to 50 are drawn: the starting
    // row is included and the far one left out. Equal edges stay an empty rectangle.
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
    // Pixels per unit of value: a plot 200 high over the range 10 to 20 gives 20, so 15 lies 100
    // rows from the base. A tiny span can still make the quotient infinite, hence the second
    // check.
    scale_ = h / span;
    valid_ = std::isfinite(scale_) && scale_ > 0;
}

void PaneValueMap::Rows(const double* v, uint32_t n, int* y, bool* has) const
{
    const double minimum = minimum_, scale = scale_;
    const bool valid = valid_;
    const int base = inverted_ ? pane_.top + PaneTitleHeight : pane_.bottom, sign = inverted_ ? 1 : -1;
    uint32_t k = 0;
    // The helper does not know about validity, so an unusable map takes the scalar loop, which
    // marks every value as having no row.
    if (kHaveAvx2 && valid)
        k = RowsAvx2(v, n, minimum, scale, kMaxOffset, base, inverted_, y, has);
    for (; k < n; ++k) {
        const double offset = (v[k] - minimum) * scale;
        const bool ok = valid && std::fabs(offset) <= kMaxOffset;
        y[k] = base + sign * (ok ? int(offset) : 0);
        has[k] = ok;
    }
}

// Infinities land on the edge of the range here, whereas Y alone would refuse them.
bool PaneValueMap::ClampedY(double v, int& y) const
{
    if (std::isnan(v))
        return false;
    return Y(std::clamp(v, minimum_, maximum_), y);
}
