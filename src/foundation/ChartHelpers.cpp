#include "foundation/ChartHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <immintrin.h>

#include "foundation/EDibBitmap.h"
#include "platform/Cpu.h"

int32_t KLineMode = -1;
int32_t AntiAlias = 0;

DrawLineAntialiasingFn DrawLineAntialiasing = nullptr;
TextOutAntialiasingFn TextOutAntialiasing = nullptr;
ConvertBitmapFn ConvertBitmap = nullptr;

bool GetAxisStep(double span, double& step, int& decimals)
{
    step = 1;
    decimals = 0;
    // Scaling a zero, negative or non-finite span never reaches [1, 10).
    if (!(span > 0) || !std::isfinite(span))
        return false;
    while (span < 1) {
        span *= 10;
        step *= 0.1;
    }
    while (span >= 10) {
        span *= 0.1;
        step *= 10;
    }
    const double factor = span <= 1.4 ? 0.2 : span <= 2.1 ? 0.3 : span <= 4.9 ? 0.5 : 1.0;
    step *= factor;
    decimals = step < 0.0001 ? 5 : step < 0.001 ? 4 : step < 0.01 ? 3 : step < 0.1 ? 2 : step < 1 ? 1 : 0;
    return true;
}

int CountDecimals(double value)
{
    double a = std::fabs(value);
    if (a < 0.0000001)
        return 0;
    // The tolerance stays in c and grows with every digit, so two or more
    // decimals always count as 5.
    double c = a;
    int digits = 0;
    for (int i = 0; i < 5; ++i) {
        c = (c - std::floor(c)) + 0.000000003;
        if (c < 0.0000001)
            break;
        c *= 10;
        ++digits;
    }
    if (digits > 0)
        return digits;
    int zeros = 0;
    for (int i = 0; i < 8; ++i) {
        if (std::fabs(a - std::floor(a * 0.1 + 0.000000003) * 10) >= 0.0000001)
            break;
        a *= 0.1;
        --zeros;
    }
    return zeros;
}

static bool Between(int v, int a, int b) { return a <= b ? a <= v && v <= b : b <= v && v <= a; }

bool IsPointNearSegment(POINT p, POINT a, POINT b)
{
    if (a.x == b.x)
        return std::abs(double(p.x) - a.x) < 3 && Between(p.y, a.y, b.y);
    if (a.y == b.y)
        return std::abs(double(p.y) - a.y) < 3 && Between(p.x, a.x, b.x);
    if (!Between(p.x, a.x, b.x))
        return false;
    auto square = [](double x, double y) { return x * x + y * y; };
    const double g = square(double(p.x) - a.x, double(p.y) - a.y);
    const double h = square(double(a.x) - b.x, double(a.y) - b.y);
    const double l = g - square(double(p.x) - b.x, double(p.y) - b.y) + h;
    return g - l * l / (4 * h) < 9;
}

// ---------------------------------------------------------------- the library

static BOOL PlainTextOut(HDC hdc, int x, int y, LPCSTR text, int length) { return TextOut(hdc, x, y, text, length); }

static BOOL PlatformLine(HDC hdc, int x0, int y0, int x1, int y1, COLORREF color)
{
    DrawAntialiasedLine(hdc, x0, y0, x1, y1, color);
    return TRUE;
}

static int PlatformConvert(LPCSTR source, LPCSTR target)
{
    HBITMAP bitmap = LoadBitmapFile(source);
    if (!bitmap)
        return 0;
    const BOOL saved = SaveBitmapFile(bitmap, target);
    DeleteObject(bitmap);
    return saved ? 1 : 0;
}

static bool AnyBound() { return DrawLineAntialiasing || TextOutAntialiasing || ConvertBitmap; }

void LoadAntialiasLibrary()
{
    if (AnyBound())
        return;
    DrawLineAntialiasing = PlatformLine;
    TextOutAntialiasing = PlainTextOut;
    ConvertBitmap = PlatformConvert;
}

bool IsAntialiasBound()
{
    LoadAntialiasLibrary();
    return AnyBound();
}

void FillSolid(HDC dc, const RECT& r, COLORREF c)
{
    const COLORREF was = SetDCBrushColor(dc, c);
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    SetDCBrushColor(dc, was);
}

BOOL TextOutAntialiased(HDC hdc, int x, int y, LPCSTR text, int length)
{
    LoadAntialiasLibrary();
    return TextOutAntialiasing ? TextOutAntialiasing(hdc, x, y, text, length) : TextOut(hdc, x, y, text, length);
}

bool ConvertBitmapFile(LPCSTR source, LPCSTR target)
{
    LoadAntialiasLibrary();
    return ConvertBitmap && ConvertBitmap(source, target) != 0;
}

// ------------------------------------------------------------ antialiased line

int ColorLuminance(COLORREF c) { return 299 * GetRValue(c) + 587 * GetGValue(c) + 114 * GetBValue(c); }

namespace {

// k / 255.0 for every k, so that a blend divides nothing.
struct Shares {
    double of[256];
    constexpr Shares() : of{}
    {
        for (int k = 0; k < 256; ++k)
            of[k] = k / 255.0;
    }
};
constexpr Shares kShares;

// ColorLuminance in line, for the walk's every pixel.
inline int Luminance(int r, int g, int b) { return 299 * r + 587 * g + 114 * b; }

inline int BlendChannel(int line, int back, double r)
{
    return line < back ? int(line + r * (back - line)) : int(back + r * (line - back));
}

// BlendChannel over the three channels of a 32-bit pixel at once: the same
// double arithmetic without its branches, which the colours under a line
// make unpredictable (a mispredicted one costs more than the whole blend).
inline uint32_t BlendWord(uint32_t under, __m128i line16, double k)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i back16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(under)), zero);
    const __m128i low16 = _mm_min_epi16(back16, line16);
    const __m128i low = _mm_unpacklo_epi16(low16, zero);
    const __m128i gap = _mm_unpacklo_epi16(_mm_sub_epi16(_mm_max_epi16(back16, line16), low16), zero);
    const __m128d share = _mm_set1_pd(k);
    // Channels b, g, then r and the unused fourth.
    const __m128i bg = _mm_cvttpd_epi32(_mm_add_pd(_mm_cvtepi32_pd(low), _mm_mul_pd(share, _mm_cvtepi32_pd(gap))));
    const __m128i ra = _mm_cvttpd_epi32(_mm_add_pd(_mm_cvtepi32_pd(_mm_srli_si128(low, 8)),
                                                   _mm_mul_pd(share, _mm_cvtepi32_pd(_mm_srli_si128(gap, 8)))));
    const __m128i words = _mm_unpacklo_epi64(bg, ra);
    const __m128i halves = _mm_packs_epi32(words, words);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(halves, halves))) | 0xFF000000u;
}

} // namespace

// A steep line's constants for SteepRowsAvx2, with the pairs of two rows in
// the two 128-bit halves.
struct SteepInk {
    __m256i line16, lumaWeights, lineLuma, opaque, by255, full, spread, own;
    bool ownLeft;
};

// A line colour in the forms its walk needs, worked out once per line.
struct LineInk {
    COLORREF color;
    int r, g, b;
    int luma;
    uint32_t word;  // as a 32-bit bitmap holds it
    __m128i line16;
    // A steep run's constants, leaning left and right; made only with AVX2.
    SteepInk steep[2];
    explicit LineInk(COLORREF c);
};

namespace {

// The rows whose blends come out the same in integers: low + gap * w / 255,
// rounded down, is what the doubles give (low + gap * (w / 255.0), cut to a
// whole number) unless gap * w / 255 is a whole number n and the double
// product falls short of it; then a small low stays one under. Only a few
// weights ever do; a row of such a weight, or of its complement (the pair's
// other share), keeps the doubles.
struct IntegerRows {
    bool exact[256];
    IntegerRows() : exact{}
    {
        bool weight[256];
        for (int w = 0; w < 256; ++w) {
            weight[w] = true;
            for (int gap = 1; gap < 256; ++gap)
                if (gap * w % 255 == 0 && kShares.of[w] * gap < double(gap * w / 255))
                    weight[w] = false;
        }
        for (int w = 0; w < 256; ++w)
            exact[w] = weight[w] && weight[255 - w];
    }
};
const IntegerRows kIntegerRows;

// A steep run that steps one column over its rows + 1 rows has adj =
// 2^16 / (rows + 1), so its rows' weights follow from its length alone:
// where they are all exact in integers, the run needs no test per row.
struct ExactColumnRuns {
    static constexpr int kRows = 1024;
    uint32_t adj[kRows];
    bool exact[kRows];
    ExactColumnRuns() : adj{}, exact{}
    {
        for (int rows = 0; rows < kRows; ++rows) {
            adj[rows] = (1u << 16) / unsigned(rows + 1);
            bool all = true;
            for (int i = 1; all && i <= rows; ++i)
                all = kIntegerRows.exact[(adj[rows] * unsigned(i)) >> 8];
            exact[rows] = all;
        }
    }
    bool Holds(unsigned runAdj, int rows) const { return rows < kRows && exact[rows] && adj[rows] == runAdj; }
};
const ExactColumnRuns kExactColumnRuns;

#define KT_AVX2 __attribute__((target("avx2"), always_inline)) inline

// A pixel pair (8 bytes) as 16-bit channels.
KT_AVX2 __m128i LoadPair(const BYTE* p)
{
    return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// The pairs under16 (one row or two) blended in integers at weights w16.
KT_AVX2 __m256i BlendPairsInIntegers(const SteepInk& k, __m256i under16, __m256i w16)
{
    const __m256i parts = _mm256_madd_epi16(under16, k.lumaWeights);
    const __m256i darker = _mm256_cmpgt_epi32(_mm256_add_epi32(parts, _mm256_srli_epi64(parts, 32)), k.lineLuma);
    const __m256i low16 = _mm256_min_epi16(under16, k.line16);
    const __m256i gap16 = _mm256_sub_epi16(_mm256_max_epi16(under16, k.line16), low16);
    const __m256i shares = _mm256_blendv_epi8(w16, _mm256_sub_epi16(k.full, w16),
                                              _mm256_xor_si256(_mm256_shuffle_epi8(darker, k.spread), k.own));
    // x / 255 rounded down is x * 0x8081 / 2^23 for every x up to 255 * 255.
    const __m256i x = _mm256_mullo_epi16(gap16, shares);
    const __m256i out16 = _mm256_add_epi16(low16, _mm256_srli_epi16(_mm256_mulhi_epu16(x, k.by255), 7));
    return _mm256_or_si256(_mm256_packus_epi16(out16, out16), k.opaque);
}

// One row's pair at a weight the integers do not give exactly, in doubles
// lane for lane (AVX2 without FMA, so nothing is fused).
KT_AVX2 void BlendPairInDoubles(const SteepInk& k, BYTE* left, int weight)
{
    const __m128i under16 = LoadPair(left);
    const __m128i parts = _mm_madd_epi16(under16, _mm256_castsi256_si128(k.lumaWeights));
    const __m128i darker =
        _mm_cmpgt_epi32(_mm_add_epi32(parts, _mm_srli_epi64(parts, 32)), _mm256_castsi256_si128(k.lineLuma));
    const __m128i line16 = _mm256_castsi256_si128(k.line16);
    const __m128i low16 = _mm_min_epi16(under16, line16);
    const __m128i gap16 = _mm_sub_epi16(_mm_max_epi16(under16, line16), low16);
    const int dark = _mm_movemask_ps(_mm_castsi128_ps(darker));
    const bool brighterThanLeft = !(dark & 1), brighterThanRight = !(dark & 4);
    const double kLeft = kShares.of[(k.ownLeft == brighterThanLeft) ? 255 - weight : weight];
    const double kRight = kShares.of[(k.ownLeft != brighterThanRight) ? 255 - weight : weight];
    const __m256d leftOut =
        _mm256_add_pd(_mm256_cvtepi32_pd(_mm_cvtepu16_epi32(low16)),
                      _mm256_mul_pd(_mm256_set1_pd(kLeft), _mm256_cvtepi32_pd(_mm_cvtepu16_epi32(gap16))));
    const __m256d rightOut = _mm256_add_pd(
        _mm256_cvtepi32_pd(_mm_cvtepu16_epi32(_mm_srli_si128(low16, 8))),
        _mm256_mul_pd(_mm256_set1_pd(kRight), _mm256_cvtepi32_pd(_mm_cvtepu16_epi32(_mm_srli_si128(gap16, 8)))));
    const __m128i out16 = _mm_packs_epi32(_mm256_cvttpd_epi32(leftOut), _mm256_cvttpd_epi32(rightOut));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(left),
                     _mm_or_si128(_mm_packus_epi16(out16, out16), _mm256_castsi256_si128(k.opaque)));
}

KT_AVX2 void BlendRow(const SteepInk& k, BYTE* left, int weight)
{
    if (!kIntegerRows.exact[weight]) {
        BlendPairInDoubles(k, left, weight);
        return;
    }
    const __m256i out = BlendPairsInIntegers(k, _mm256_castsi128_si256(LoadPair(left)),
                                             _mm256_castsi128_si256(_mm_set1_epi16(short(weight))));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(left), _mm256_castsi256_si128(out));
}

// Two rows' pairs in one 256-bit pass, in integers; w16 holds the first
// row's weight in its low half and the second's in its high one.
KT_AVX2 void BlendTwoRowsInIntegers(const SteepInk& k, BYTE* a, BYTE* b, __m256i w16)
{
    const __m256i under16 = _mm256_inserti128_si256(_mm256_castsi128_si256(LoadPair(a)), LoadPair(b), 1);
    const __m256i out = BlendPairsInIntegers(k, under16, w16);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(a), _mm256_castsi256_si128(out));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(b), _mm256_extracti128_si256(out, 1));
}

// Two rows' pairs, in one 256-bit pass where both weights allow.
KT_AVX2 void BlendTwoRows(const SteepInk& k, BYTE* a, int wa, BYTE* b, int wb, __m256i w16)
{
    if (kIntegerRows.exact[wa] & kIntegerRows.exact[wb]) {
        BlendTwoRowsInIntegers(k, a, b, w16);
        return;
    }
    BlendRow(k, a, wa);
    BlendRow(k, b, wb);
}

// The constants of a steep run leaning right (xdir > 0) or left.
__attribute__((target("avx2"))) void MakeSteepInk(const LineInk& ink, bool leansRight, SteepInk& k)
{
    // The line's own pixel is the left one of the two when it leans right.
    // The own pixel takes 255 - weight over a background no brighter than
    // the line, the other one over a brighter background.
    const bool ownLeft = leansRight;
    const __m128i own = ownLeft ? _mm_setr_epi16(-1, -1, -1, -1, 0, 0, 0, 0) : _mm_setr_epi16(0, 0, 0, 0, -1, -1, -1, -1);
    k = SteepInk{
        _mm256_broadcastq_epi64(ink.line16),
        _mm256_setr_epi16(114, 587, 299, 0, 114, 587, 299, 0, 114, 587, 299, 0, 114, 587, 299, 0),
        _mm256_set1_epi32(ink.luma),
        _mm256_set1_epi32(int(0xFF000000u)),
        _mm256_set1_epi16(short(0x8081)),
        _mm256_set1_epi16(255),
        // Each pixel's luminance test, spread over its four 16-bit lanes.
        _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 8, 9, 8, 9, 8, 9, 8, 9, 0, 1, 0, 1, 0, 1, 0, 1, 8, 9, 8, 9, 8, 9, 8, 9),
        _mm256_broadcastsi128_si256(own),
        ownLeft,
    };
}

// The rows of a steep line over 32-bit pixels: each row's two pixels lie side
// by side, so they are read, blended and written as one, two rows to a
// 256-bit pass. The arithmetic is BlendWord's, in integers where the weight
// allows it (above); the pixels are the same. at is the line's first pixel;
// rows are the ones after it.
KT_AVX2 void SteepRowsAvx2(BYTE* at, long long down, int xdir, int rows, unsigned adj, const LineInk& ink)
{
    const SteepInk& k = ink.steep[xdir > 0];
    BYTE* left = k.ownLeft ? at : at - 4;
    unsigned acc = 0;
    auto next = [&]() {
        acc += adj;
        if (acc > 0xFFFF) {
            acc &= 0xFFFF;
            left += xdir * 4;
        }
        left += down;
        return int(acc >> 8);
    };
    // An odd run's last pass writes its second row into spare, so that no
    // test of the count's last bit comes between the passes.
    alignas(16) BYTE spare[8] = {};
    if (uint64_t(adj) * unsigned(rows) <= 0xFFFF) {
        // The run stays on one pair of columns (a step of one column, most of
        // a chart's): no carry to test, and the weights step in a vector.
        __m256i acc16 = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_set1_epi16(short(adj))),
                                                _mm_set1_epi16(short(2 * adj)), 1);
        const __m256i step = _mm256_set1_epi16(short(2 * adj));
        BYTE* a = left + down;
        if (kExactColumnRuns.Holds(adj, rows)) {
            // Past the run, the spare row's weight may wrap: it is not kept.
            for (int i = 0; i < rows; i += 2, a += 2 * down) {
                BlendTwoRowsInIntegers(k, a, i + 1 < rows ? a + down : spare, _mm256_srli_epi16(acc16, 8));
                acc16 = _mm256_add_epi16(acc16, step);
            }
            return;
        }
        for (int i = 0; i < rows; i += 2, a += 2 * down) {
            // Past the run, the spare row's weight is cut to one of the table's.
            const int wa = int((acc + adj) >> 8), wb = int(std::min(acc + 2 * adj, 0xFFFFu) >> 8);
            acc += 2 * adj;
            BlendTwoRows(k, a, wa, i + 1 < rows ? a + down : spare, wb, _mm256_srli_epi16(acc16, 8));
            acc16 = _mm256_add_epi16(acc16, step);
        }
        return;
    }
    for (int i = 0; i < rows; i += 2) {
        const int wa = next();
        BYTE* const a = left;
        const int wb = next();
        BlendTwoRows(k, a, wa, i + 1 < rows ? left : spare, wb,
                     _mm256_inserti128_si256(_mm256_set1_epi16(short(wa)), _mm_set1_epi16(short(wb)), 1));
    }
}

#undef KT_AVX2

// The blended steps of Wu's line over any surface with Get(x, y, r, g, b)
// and Set(x, y, colour), count of them along the longer side from (x, y),
// with the 16-bit fraction acc as it stands there; one whose pixels are
// 32-bit words (kWords) has them blended whole.
template <class Surface>
[[gnu::always_inline]] inline void WuSteps(Surface& s, int x, int y, unsigned acc, unsigned adj, int xdir, bool steep,
                                           long long count, const LineInk& ink)
{
    const int lr = ink.r, lg = ink.g, lb = ink.b;
    const int lineLuma = ink.luma;
    const __m128i line16 = ink.line16;
    auto blend = [&](int x, int y, int weight, bool first) __attribute__((always_inline)) {
        if constexpr (Surface::kWords) {
            const uint32_t under = s.Load(x, y);
            const bool brighter = lineLuma >= Luminance(BYTE(under >> 16), BYTE(under >> 8), BYTE(under));
            s.Store(x, y, BlendWord(under, line16, kShares.of[(first == brighter) ? 255 - weight : weight]));
        } else {
            BYTE r, g, b;
            s.Get(x, y, &r, &g, &b);
            const bool brighter = lineLuma >= Luminance(r, g, b);
            const double k = kShares.of[(first == brighter) ? 255 - weight : weight];
            s.Set(x, y, RGB(BlendChannel(lr, r, k), BlendChannel(lg, g, k), BlendChannel(lb, b, k)));
        }
    };
    if (steep) {
        for (long long i = 0; i < count; ++i) {
            acc += adj;
            if (acc > 0xFFFF) {
                acc &= 0xFFFF;
                x += xdir;
            }
            ++y;
            const int weight = int(acc >> 8);
            blend(x, y, weight, true);
            blend(x + xdir, y, weight, false);
        }
    } else {
        for (long long i = 0; i < count; ++i) {
            acc += adj;
            if (acc > 0xFFFF) {
                acc &= 0xFFFF;
                ++y;
            }
            x += xdir;
            const int weight = int(acc >> 8);
            blend(x, y, weight, true);
            blend(x, y + 1, weight, false);
        }
    }
}

// Wu's line over any surface WuSteps takes.
template <class Surface> void WuLine(Surface& s, int x0, int y0, int x1, int y1, const LineInk& ink)
{
    const COLORREF color = ink.color;
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    s.Set(x0, y0, color);
    const int dx = std::abs(x1 - x0);
    const int xdir = x1 >= x0 ? 1 : -1;
    const int dy = y1 - y0;
    if (dy == 0 || dx == 0 || dx == dy) {
        const int steps = dy == 0 ? dx : dy;
        const int sx = dx == 0 ? 0 : xdir;
        const int sy = dy == 0 ? 0 : 1;
        for (int i = 1; i <= steps; ++i)
            s.Set(x0 + sx * i, y0 + sy * i, color);
        return;
    }
    if (dy > dx)
        WuSteps(s, x0, y0, 0, unsigned((uint64_t(dx) << 16) / unsigned(dy)), xdir, true, dy - 1, ink);
    else
        WuSteps(s, x0, y0, 0, unsigned((uint64_t(dy) << 16) / unsigned(dx)), xdir, false, dx - 1, ink);
    s.Set(x1, y1, color);
}

struct DcSurface {
    static constexpr bool kWords = false;
    HDC dc;
    void Set(int x, int y, COLORREF c) { SetPixel(dc, x, y, c); }
    void Get(int x, int y, BYTE* r, BYTE* g, BYTE* b)
    {
        const COLORREF c = GetPixel(dc, x, y);
        *r = GetRValue(c);
        *g = GetGValue(c);
        *b = GetBValue(c);
    }
};

struct DibSurface {
    static constexpr bool kWords = false;
    EDibBitmap& dib;
    void Set(int x, int y, COLORREF c) { dib.SetPixel(x, y, c); }
    void Get(int x, int y, BYTE* r, BYTE* g, BYTE* b) { dib.GetPixel(x, y, r, g, b); }
};

// The same bits for a line known to stay inside them: no test per pixel.
template <int PixelBytes> struct InsideDibSurface {
    static constexpr bool kWords = PixelBytes == 4;
    BYTE* topRow;    // row y = 0
    long long down;  // bytes from a row to the one below
    BYTE* At(int x, int y) const { return topRow + y * down + x * PixelBytes; }
    uint32_t Load(int x, int y) const
    {
        uint32_t v;
        std::memcpy(&v, At(x, y), 4);
        return v;
    }
    void Store(int x, int y, uint32_t v) { std::memcpy(At(x, y), &v, 4); }
    // A 32-bit pixel is stored and read whole: byte by byte, a steep line
    // (every pixel on a row of its own, past the first-level cache) fills the
    // processor's store queue three times as fast and stalls on it.
    void Set(int x, int y, COLORREF c)
    {
        BYTE* p = At(x, y);
        if constexpr (PixelBytes == 4) {
            const uint32_t v = 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
            std::memcpy(p, &v, 4);
        } else {
            p[0] = GetBValue(c);
            p[1] = GetGValue(c);
            p[2] = GetRValue(c);
        }
    }
    void Get(int x, int y, BYTE* r, BYTE* g, BYTE* b) const
    {
        const BYTE* p = At(x, y);
        if constexpr (PixelBytes == 4) {
            uint32_t v;
            std::memcpy(&v, p, 4);
            *b = BYTE(v);
            *g = BYTE(v >> 8);
            *r = BYTE(v >> 16);
        } else {
            *b = p[0];
            *g = p[1];
            *r = p[2];
        }
    }
};

// A vertical run, half of a chart line's segments at its narrowest zoom.
// Four rows a pass, those past the run written into spare: a run's length
// changes from one to the next, and each test of it that the processor
// guesses wrong costs more than the spare writes.
inline void VerticalRun32(BYTE* topRow, long long down, int x, int y0, int y1, uint32_t word)
{
    BYTE* at = topRow + std::min(y0, y1) * down + x * 4;
    uint32_t spare[3];
    BYTE* const sp = reinterpret_cast<BYTE*>(spare);
    const int n = std::abs(y1 - y0) + 1;
    for (int i = 0; i < n; i += 4, at += 4 * down) {
        std::memcpy(at, &word, 4);
        std::memcpy(i + 1 < n ? at + down : sp, &word, 4);
        std::memcpy(i + 2 < n ? at + 2 * down : sp + 4, &word, 4);
        std::memcpy(i + 3 < n ? at + 3 * down : sp + 8, &word, 4);
    }
}

// WuLine over 32-bit pixels for a processor with AVX2: at a chart's narrowest
// zoom most segments are a vertical run or a steep step to the next column,
// and the steep rows are blended in line here.
__attribute__((target("avx2"), always_inline)) inline void SlopedLine32Avx2(BYTE* topRow, long long down, int x0, int y0,
                                                                            int x1, int y1, const LineInk& ink)
{
    const bool flip = y0 > y1;
    const int ax = flip ? x1 : x0, ay = flip ? y1 : y0, bx = flip ? x0 : x1, by = flip ? y0 : y1;
    InsideDibSurface<4> s{topRow, down};
    const int dx = std::abs(bx - ax), dy = by - ay;
    if (dy > dx) {
        std::memcpy(s.At(ax, ay), &ink.word, 4);
        const unsigned adj = unsigned((uint64_t(dx) << 16) / unsigned(dy));
        SteepRowsAvx2(s.At(ax, ay), down, bx >= ax ? 1 : -1, dy - 1, adj, ink);
        std::memcpy(s.At(bx, by), &ink.word, 4);
        return;
    }
    WuLine(s, x0, y0, x1, y1, ink);
}

__attribute__((target("avx2"))) void InsideLine32Avx2(BYTE* topRow, long long down, int x0, int y0, int x1, int y1,
                                                      const LineInk& ink)
{
    SlopedLine32Avx2(topRow, down, x0, y0, x1, y1, ink);
}

// Segments known to stay one pixel clear of a 32-bit bitmap's edges, each
// as x0, y0, x1, y1, in one call.
__attribute__((target("avx2"))) void InsideLines32Avx2(BYTE* topRow, long long down, const int* ends, int count,
                                                       const LineInk& ink)
{
    for (const int* end = ends + 4 * count; ends < end; ends += 4) {
        if (ends[0] == ends[2])
            VerticalRun32(topRow, down, ends[0], ends[1], ends[3], ink.word);
        else
            SlopedLine32Avx2(topRow, down, ends[0], ends[1], ends[2], ends[3], ink);
    }
}

// A line known to stay one pixel clear of a 32-bit bitmap's edges.
inline void InsideLine32(BYTE* topRow, long long down, int x0, int y0, int x1, int y1, const LineInk& ink)
{
    if (x0 == x1) {
        VerticalRun32(topRow, down, x0, y0, y1, ink.word);
        return;
    }
    if (kHaveAvx2) {
        InsideLine32Avx2(topRow, down, x0, y0, x1, y1, ink);
        return;
    }
    InsideDibSurface<4> s{topRow, down};
    WuLine(s, x0, y0, x1, y1, ink);
}

} // namespace

LineInk::LineInk(COLORREF c)
    : color(c), r(GetRValue(c)), g(GetGValue(c)), b(GetBValue(c)), luma(Luminance(r, g, b)),
      word(0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b)),
      line16(_mm_setr_epi16(short(b), short(g), short(r), 0, 0, 0, 0, 0)), steep{}
{
    if (kHaveAvx2) {
        MakeSteepInk(*this, false, steep[0]);
        MakeSteepInk(*this, true, steep[1]);
    }
}

namespace {

// Rows lie a bitmap's width apart, mostly on pages of their own, where the
// processor does not fetch ahead: a band asks for the row this far on.
constexpr int kBandFetchAhead = 12;

// The rows from hi up to lo; Layers, when not 0, is layers known while
// compiling, so that the few layers of most bands stay in registers. A lane
// without a k-th run has below[k] 0, so no row is inside it.
template <size_t Layers>
__attribute__((target("avx2"))) void BandRowsAvx2(BYTE* at, long long up, int lo, int hi, size_t layers,
                                                  const __m256i* above, const __m256i* below, const __m256i* pixel)
{
    const size_t n = Layers ? Layers : layers;
    for (int y = hi; y >= lo; --y, at += up) {
        if (y - kBandFetchAhead >= lo)
            __builtin_prefetch(at + kBandFetchAhead * up, 1);
        const __m256i row = _mm256_set1_epi32(y);
        // A masked store, with no read of the row: a read that misses the
        // cache would hold every row behind it, a store waits in its buffer.
        __m256i v = _mm256_setzero_si256(), any = _mm256_setzero_si256();
        for (size_t k = 0; k < n; ++k) {
            const __m256i in = _mm256_and_si256(_mm256_cmpgt_epi32(row, above[k]), _mm256_cmpgt_epi32(below[k], row));
            v = _mm256_blendv_epi8(v, pixel[k], in);
            any = _mm256_or_si256(any, in);
        }
        _mm256_maskstore_epi32(reinterpret_cast<int*>(at), any, v);
    }
}

__attribute__((target("avx2"))) void ColumnBandAvx2(BYTE* at, long long up, int lo, int hi, const ColumnBand& band)
{
    __m256i above[ColumnBand::kLayers], below[ColumnBand::kLayers], pixel[ColumnBand::kLayers];
    const __m256i count = _mm256_load_si256(reinterpret_cast<const __m256i*>(band.count));
    for (int k = 0; k < band.layers; ++k) {
        const __m256i held = _mm256_cmpgt_epi32(count, _mm256_set1_epi32(k));
        above[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(band.above[k]));
        below[k] = _mm256_and_si256(held, _mm256_load_si256(reinterpret_cast<const __m256i*>(band.below[k])));
        pixel[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(band.pixel[k]));
    }
    switch (band.layers) {
    case 1: BandRowsAvx2<1>(at, up, lo, hi, 1, above, below, pixel); break;
    case 2: BandRowsAvx2<2>(at, up, lo, hi, 2, above, below, pixel); break;
    case 3: BandRowsAvx2<3>(at, up, lo, hi, 3, above, below, pixel); break;
    default: BandRowsAvx2<0>(at, up, lo, hi, size_t(band.layers), above, below, pixel); break;
    }
}

} // namespace

void PaintColumnBand(EDibBitmap& dib, int x0, const ColumnBand& band)
{
    const int lo = std::max(band.top, 0), hi = std::min(band.bottom, dib.m_height - 1);
    if (band.Empty() || lo > hi)
        return;
    const long long up = -dib.DownStep();
    const int bytes = dib.m_pixelBytes;
    if (kHaveAvx2 && bytes == 4 && x0 >= 0 && x0 + kColumnBand <= dib.m_width) {
        // From the band's bottom row up (the order of memory in a bottom-up bitmap).
        ColumnBandAvx2(dib.TopRow() + hi * dib.DownStep() + x0 * 4, up, lo, hi, band);
        return;
    }
    for (int c = std::max(0, -x0); c < std::min(kColumnBand, dib.m_width - x0); ++c)
        for (int k = 0; k < band.count[c]; ++k) {
            const int top = std::max(band.above[k][c] + 1, lo), bottom = std::min(band.below[k][c] - 1, hi);
            const uint32_t pixel = band.pixel[k][c];
            BYTE* at = dib.TopRow() + bottom * dib.DownStep() + (x0 + c) * bytes;
            for (int y = bottom; y >= top; --y, at += up)
                std::memcpy(at, &pixel, size_t(bytes));  // B, G, R first in either width
        }
}

void DrawAntialiasedLine(HDC hdc, int x0, int y0, int x1, int y1, COLORREF color)
{
    DcSurface s{hdc};
    WuLine(s, x0, y0, x1, y1, LineInk(color));
}

namespace {

// The bitmap's pixels, with those outside a margin around it left out.
struct MarginSurface {
    static constexpr bool kWords = false;
    EDibBitmap& dib;
    RECT around;  // edges included
    bool In(long long x, long long y) const
    {
        return x >= around.left && x <= around.right && y >= around.top && y <= around.bottom;
    }
    void Set(int x, int y, COLORREF c)
    {
        if (In(x, y))
            dib.SetPixel(x, y, c);
    }
    void Get(int x, int y, BYTE* r, BYTE* g, BYTE* b) { dib.GetPixel(x, y, r, g, b); }
};

// The steps first .. last of a walk from origin by dir a step (1 or -1)
// that lie within lo .. hi; first > last when none does.
void StepsWithin(long long origin, int dir, long long lo, long long hi, long long& first, long long& last)
{
    const long long a = dir > 0 ? lo - origin : origin - hi, b = dir > 0 ? hi - origin : origin - lo;
    first = std::max(first, a);
    last = std::min(last, b);
}

// WuLine for a line with an end outside the margin: only the steps whose
// pixels can fall inside it are walked, from the fraction the whole walk has
// reached there, so the pixels drawn are the whole walk's to the bit however
// far away the ends lie; pixels outside the margin are left out.
void FarLine(EDibBitmap& dib, const RECT& around, long long x0, long long y0, long long x1, long long y1,
             const LineInk& ink)
{
    MarginSurface s{dib, around};
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    if (s.In(x0, y0))
        s.Set(int(x0), int(y0), ink.color);
    const long long dx = std::llabs(x1 - x0), dy = y1 - y0;
    const int xdir = x1 >= x0 ? 1 : -1;
    if (dy == 0 || dx == 0 || dx == dy) {
        long long first = 1, last = std::max(dx, dy);
        if (dx)
            StepsWithin(x0, xdir, around.left, around.right, first, last);
        else if (x0 < around.left || x0 > around.right)
            return;
        if (dy)
            StepsWithin(y0, 1, around.top, around.bottom, first, last);
        else if (y0 < around.top || y0 > around.bottom)
            return;
        for (long long i = first; i <= last; ++i)
            s.Set(int(x0 + (dx ? xdir * i : 0)), int(y0 + (dy ? i : 0)), ink.color);
        return;
    }
    // The longer side's steps 1 .. its length - 1 that reach the margin; a
    // pixel beside the line lies one further on the shorter side only.
    const bool steep = dy > dx;
    long long first = 1, last = (steep ? dy : dx) - 1;
    if (steep)
        StepsWithin(y0, 1, around.top, around.bottom, first, last);
    else
        StepsWithin(x0, xdir, around.left, around.right, first, last);
    if (first <= last) {
        const unsigned adj = unsigned((uint64_t(steep ? dx : dy) << 16) / uint64_t(steep ? dy : dx));
        // After n steps the fraction has carried (n x adj) >> 16 times.
        const unsigned long long reached = (unsigned long long)(first - 1) * adj;
        const long long carries = (long long)(reached >> 16);
        const long long x = x0 + xdir * (steep ? carries : first - 1), y = y0 + (steep ? first - 1 : carries);
        WuSteps(s, int(x), int(y), unsigned(reached & 0xFFFF), adj, xdir, steep, last - first + 1, ink);
    }
    if (s.In(x1, y1))
        s.Set(int(x1), int(y1), ink.color);
}

} // namespace

void DrawAntialiasedLineDib(EDibBitmap& dib, int x0, int y0, int x1, int y1, COLORREF color)
{
    const LineInk ink(color);
    // An end far outside the bitmap would make a walk mostly off it.
    const RECT around{-2, -2, dib.m_width + 2, dib.m_height + 2};
    auto inside = [&](int x, int y) { return x >= around.left && x <= around.right && y >= around.top && y <= around.bottom; };
    if (!inside(x0, y0) || !inside(x1, y1)) {
        FarLine(dib, around, x0, y0, x1, y1, ink);
        return;
    }
    // The walk touches one pixel beyond the line on either side.
    if (dib.m_bitmap && dib.m_bits && std::min(x0, x1) >= 1 && std::max(x0, x1) + 1 < dib.m_width &&
        std::min(y0, y1) >= 0 && std::max(y0, y1) + 1 < dib.m_height) {
        if (dib.m_pixelBytes == 4) {
            InsideLine32(dib.TopRow(), dib.DownStep(), x0, y0, x1, y1, ink);
        } else {
            InsideDibSurface<3> s{dib.TopRow(), dib.DownStep()};
            WuLine(s, x0, y0, x1, y1, ink);
        }
        return;
    }
    DibSurface s{dib};
    WuLine(s, x0, y0, x1, y1, ink);
}

AntialiasedPolyline::AntialiasedPolyline(EDibBitmap& dib, COLORREF color)
    : dib_(dib), ink_(std::make_unique<LineInk>(color))
{
    if (dib.m_bitmap && dib.m_bits && dib.m_pixelBytes == 4) {
        topRow_ = dib.TopRow();
        down_ = dib.DownStep();
        xSpan_ = unsigned(std::max(dib.m_width - 2, 0));
        ySpan_ = unsigned(std::max(dib.m_height - 1, 0));
        batch_ = kHaveAvx2;
    }
}

AntialiasedPolyline::~AntialiasedPolyline() { Flush(); }

void AntialiasedPolyline::Flush()
{
    if (keptCount_ == 0)
        return;
    InsideLines32Avx2(topRow_, down_, kept_, keptCount_, *ink_);
    keptCount_ = 0;
}

void AntialiasedPolyline::Points(const int* xs, const int* ys, const bool* have, uint32_t n, Walk& walk)
{
    for (uint32_t k = 0; k < n; ++k) {
        if (!have[k]) {
            walk.open = false;
            continue;
        }
        const POINT p{xs[k], ys[k]};
        if (!walk.open) {
            // A pixel in the line's colour: the segments still kept leave it
            // as it is, so it need not wait for them.
            dib_.SetPixel(p.x, p.y, ink_->color);
            walk.open = walk.started = true;
            walk.start = p;
        } else if (p.x != walk.last.x || p.y != walk.last.y) {
            Segment(walk.last.x, walk.last.y, p.x, p.y);
        }
        walk.last = p;
    }
}

void AntialiasedPolyline::SegmentNow(int x0, int y0, int x1, int y1)
{
    Flush();
    if (topRow_ && unsigned(x0 - 1) < xSpan_ && unsigned(x1 - 1) < xSpan_ && unsigned(y0) < ySpan_ &&
        unsigned(y1) < ySpan_)
        InsideLine32(topRow_, down_, x0, y0, x1, y1, *ink_);
    else
        DrawAntialiasedLineDib(dib_, x0, y0, x1, y1, ink_->color);
}
