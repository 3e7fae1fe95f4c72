// Indicators compiled from formula text, painted into a pane of an
// off-screen 24-bit surface and checked at chosen pixels.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "formula/PaintFixture.h"
#include "marketdata/LinkRecords.h"

namespace {

const COLORREF kBack = RGB(0, 0, 0);
const COLORREF kDown = RGB(0, 200, 0);
const COLORREF kUp = RGB(230, 40, 40);
const COLORREF kWhite = RGB(255, 255, 255);

// Plot rows 17..116 over the range 0..100: y(v) = 117 - v.
const RECT kPane{0, 0, 300, 117};

class IndicatorPaintTest : public PaintTest {
protected:
    void Draw(CKtIndex& k, const KtIndexPane& pane, bool antialias = false)
    {
        k.Draw(dib, pane, 1.0, false, antialias);
    }
    // k painted into a fresh bitmap of width x height at bits a pixel, read
    // back row by row; prepare, when given, works on it first.
    static std::vector<COLORREF> Picture(CKtIndex& k, const KtIndexPane& pane, int width, int height, int bits,
                                         bool antialias, const std::function<void(HDC, EDibBitmap&)>& prepare = {})
    {
        HDC dc = CreateCompatibleDC(nullptr);
        EDibBitmap surface;
        surface.Create(dc, width, height, bits);
        HGDIOBJ old = surface.Select(dc);
        if (prepare)
            prepare(dc, surface);
        k.Draw(surface, pane, 1.0, false, antialias);
        std::vector<COLORREF> picture;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                BYTE r, g, b;
                surface.GetPixel(x, y, &r, &g, &b);
                picture.push_back(RGB(r, g, b));
            }
        surface.Unselect(old);
        DeleteDC(dc);
        return picture;
    }
};

// ------------------------------------------------------------------ ranges

TEST_F(IndicatorPaintTest, ValueRangesFollowTheLinesThatAreDrawn)
{
    struct Case {
        const char* formula;
        std::vector<int32_t> closes;
        bool found;
        double minimum, maximum;
    };
    const Case cases[] = {
        // Only the first value of the indicator brings in the stick baseline.
        {"A:C;B:C-50,STICK;", {100, 105, 110}, true, 50, 110},
        {"M:C-90,COLORSTICK;", {100, 105, 110}, true, 0, 20},
        {"A:C;B:C*10,LINETHICK0;", {100, 105, 110}, true, 100, 110},
        {"V:C,VOLSTICK;", {100, 105, 110}, true, 0, 110},
        // Flat series widen by one unit or by their trailing zeros.
        {"A:C;", {3000, 3000, 3000}, true, 3000, 4000},
        {"A:C/4;", {1, 1, 1}, true, 0.25, 1.25},
        {"A:C;", {7, 7}, true, 7, 8},
        {"A:C*POW(10,300);", {1, 2}, true, 1e300, 2e300},
        {"X:=C;", {1, 2}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        SetCloses(c.closes);
        CKtIndex k;
        Compute(k, c.formula);
        double lo = -1, hi = -1;
        EXPECT_EQ(k.GetValueRange(Pane(kPane, 0, 0), lo, hi, false), c.found);
        EXPECT_DOUBLE_EQ(lo, c.minimum);
        EXPECT_DOUBLE_EQ(hi, c.maximum);
    }
}

TEST_F(IndicatorPaintTest, PriceStylesRangeOverTheirLowsAndHighs)
{
    SetBars({{100, 98, 120, 90}, {105, 104, 108, 80}, {110, 109, 111, 108}});
    CKtIndex k;
    Compute(k, "K:CLOSE,KSTICK,LINETHICK0;");
    double lo, hi;
    ASSERT_TRUE(k.GetValueRange(Pane(kPane, 0, 0), lo, hi, false));
    EXPECT_EQ(lo, 80);
    EXPECT_EQ(hi, 120);

    // Only the visible bars count; a chart bar missing from the indicator's bars is skipped.
    ASSERT_TRUE(k.GetValueRange(Pane(kPane, 0, 0, 5, 1, 2, 1), lo, hi, false));
    EXPECT_EQ(lo, 108);
    EXPECT_EQ(hi, 111);
    times[1] += 1;
    ASSERT_TRUE(k.GetValueRange(Pane(kPane, 0, 0, 5, 1, 1, 2), lo, hi, false));
    EXPECT_EQ(lo, 108);
}

TEST_F(IndicatorPaintTest, ValuesThatAreNoNumbersStayOutOfTheRange)
{
    SetCloses({90, 100, 105, 110});
    CKtIndex k;
    Compute(k, "A:C;");
    double* values = k.GetLine(0)->values.As<double>();
    values[1] = std::nan("");
    values[2] = std::numeric_limits<double>::infinity();
    values[3] = -std::numeric_limits<double>::infinity();
    double lo, hi;
    ASSERT_TRUE(k.GetValueRange(Pane(kPane, 0, 0), lo, hi, false));
    EXPECT_EQ(lo, 90);
    EXPECT_EQ(hi, 100);  // a flat range of 90 widens by ten
    values[0] = std::nan("");
    EXPECT_FALSE(k.GetValueRange(Pane(kPane, 0, 0), lo, hi, false));
}

// Bars known to be the chart's own are folded as one run of each series:
// the range must be the one the bar-by-bar walk finds, to the bit (signed
// zeros included), for every style, gap in the values and window.
TEST_F(IndicatorPaintTest, OwnBarsRangeAsTheWalkOverEveryBar)
{
    std::vector<std::array<int32_t, 4>> ohlc;
    for (int i = 0; i < 12; ++i)
        ohlc.push_back({100 + 7 * (i % 5), 98 + 3 * (i % 4), 130 - 2 * i, 80 + i * (i % 3)});
    SetBars(ohlc);
    const char* formulas[] = {
        "A:C;", "B:C-110,STICK;", "M:C-105,COLORSTICK;", "V:C-100,VOLSTICK;", "T:C*10,LINETHICK0;",
        "K:CLOSE,KSTICK;", "K:CLOSE,BARSTICK;A:C-300;", "A:C+50;B:C-150,STICK;V:C,VOLSTICK;",
        "S:C,SSL_KESTINTERNAL;D:C,CROSSDOT;P:C,POINTDOT;",
    };
    struct Gap {
        const char* name;
        void (*apply)(double* v, int n);
    };
    const Gap gaps[] = {
        {"as calculated", [](double*, int) {}},
        {"no numbers first", [](double* v, int) { v[0] = std::nan(""), v[1] = std::numeric_limits<double>::infinity(); }},
        {"no numbers inside", [](double* v, int n) { v[4] = std::nan(""), v[5] = -std::numeric_limits<double>::infinity(), v[n - 1] = std::nan(""); }},
        {"signed zeros", [](double* v, int n) { for (int i = 0; i < n; ++i) v[i] = i % 3 ? 0.0 : -0.0; }},
        {"signed zeros, other order", [](double* v, int n) { for (int i = 0; i < n; ++i) v[i] = i % 3 ? -0.0 : 0.0; }},
        {"zeros of each sign after numbers", [](double* v, int n) { for (int i = 0; i < n; ++i) v[i] = i < 2 ? 1.0 + 4 * i : i % 2 ? 0.0 : -0.0; }},
        {"no number at all", [](double* v, int n) { std::fill(v, v + n, std::nan("")); }},
    };
    struct Window {
        uint32_t first, visible, calcCount;
    };
    const Window windows[] = {{0, 0, 12}, {3, 5, 12}, {0, 0, 7}, {5, 0, 6}, {8, 0, 12}, {11, 0, 12}, {10, 0, 5}};
    for (const char* formula : formulas)
        for (const Gap& gap : gaps) {
            CKtIndex k;
            Compute(k, formula);
            for (int i = 0; CKtIndexVariable* line = k.GetLine(i); ++i)
                if (IsDoubleStyle(line->style))
                    gap.apply(line->values.As<double>(), int(bars.size()));
            for (const Window& w : windows)
                for (uint32_t divisor : {1u, 7u, 1000u}) {
                    SCOPED_TRACE(testing::Message() << formula << ", " << gap.name << ", from " << w.first << " on "
                                                    << w.visible << " of " << w.calcCount << ", price divisor " << divisor);
                    instrument.priceDivisor = divisor;
                    k.calcCount = w.calcCount;
                    KtIndexPane pane = Pane(kPane, 0, 0, 5, 1, w.first, w.visible);
                    ASSERT_TRUE(KtIndexPane::SameBars(pane.barTimes, pane.chartBarCount, pane.bars, pane.barCount));
                    double lo = -1, hi = -1, ownLo = -2, ownHi = -2;
                    const bool found = k.GetValueRange(pane, lo, hi, false);
                    pane.ownBars = true;
                    EXPECT_EQ(k.GetValueRange(pane, ownLo, ownHi, false), found);
                    EXPECT_EQ(std::memcmp(&lo, &ownLo, sizeof lo), 0) << lo << " vs " << ownLo;
                    EXPECT_EQ(std::memcmp(&hi, &ownHi, sizeof hi), 0) << hi << " vs " << ownHi;
                }
        }
}

TEST_F(IndicatorPaintTest, ReferenceLinesOverlaysAndMarginsShapeTheRange)
{
    SetCloses({40, 60});
    CKtIndex ref;
    Compute(ref, "A:C;");
    ref.AddRefLine(20, 0);
    ref.AddRefLine(80, 0);
    double lo, hi;
    ASSERT_TRUE(ref.GetValueRange(Pane(kPane, 0, 0), lo, hi, false));
    EXPECT_EQ(lo, 20);
    EXPECT_EQ(hi, 80);
    // With no visible value the reference lines alone give no range.
    KtIndexPane none = Pane(kPane, 0, 0);
    times = {PackBarTime(2030, 1, 1), PackBarTime(2030, 1, 2)};
    none.barTimes = times.data();
    EXPECT_FALSE(ref.GetValueRange(none, lo, hi, false));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);

    // An absolute overlay keeps a flat range; a relative one gets its margins.
    SetCloses({50, 50});
    CKtIndex overlay;
    Compute(overlay, "A:C;");
    overlay.flags = 1;
    ASSERT_TRUE(overlay.GetValueRange(Pane(kPane, 0, 0), lo, hi, false));
    EXPECT_EQ(lo, 50);
    EXPECT_EQ(hi, 50);
    SetCloses({0, 86});
    CKtIndex relative;
    Compute(relative, "A:C;");
    relative.flags = 1 | INDEX_RELATIVE_OVERLAY;
    // 200 pixels: 7 / 200 = 0.035 on top, 14 / 200 = 0.07 below.
    ASSERT_TRUE(relative.GetValueRange(Pane(RECT{0, 0, 300, 200}, 0, 0), lo, hi, false));
    const double span = 86 / (1 - 0.035 - 0.07);
    EXPECT_NEAR(hi, 86 + 0.035 * span, 1e-9);
    EXPECT_NEAR(lo, -0.07 * span, 1e-9);
}

TEST_F(IndicatorPaintTest, ChainRangesJoinAndSkipRelativeOverlays)
{
    SetCloses({100, 120});
    CKtIndex main, relative, absolute;
    Compute(main, "K:C;");
    Compute(relative, "A:C*100;");
    Compute(absolute, "B:C/2;");
    relative.flags = 1 | INDEX_RELATIVE_OVERLAY;
    absolute.flags = 1;
    main.next = &relative;
    relative.next = &absolute;
    double lo, hi;
    ASSERT_TRUE(main.GetValueRange(Pane(kPane, 0, 0), lo, hi, true));
    EXPECT_EQ(lo, 50);
    EXPECT_EQ(hi, 120);
    main.next = nullptr;
    relative.next = nullptr;
}

// ---------------------------------------------------------------- candles

TEST_F(IndicatorPaintTest, CandlesUpDownDojiAndHollow)
{
    // Up, down, doji, then a bar that holds the extremes far to the right.
    SetBars({{40, 20, 50, 10}, {20, 40, 50, 10}, {30, 30, 50, 10}, {50, 50, 90, 5}});
    CKtIndex k;
    Compute(k, "K:CLOSE,KSTICK;");
    const KtIndexPane pane = Pane(kPane, 0, 100, 5, 20);  // bar i: x 25i+20 .. 25i+25, centre 25i+22
    Draw(k, pane);
    ExpectPixels({
        {21, 80, kUp},       // rising body, filled
        {22, 70, kUp},       // upper shadow
        {22, 105, kUp},      // lower shadow
        {22, 108, kBack},    // below the low
        {22, 66, kBack},     // above the high
        {47, 90, kDown},     // falling body
        {71, 87, kWhite},    // doji: a line in the inverse of the background
        {72, 70, kWhite},
        {76, 87, kBack},
    });

    Clear();
    KLineMode = 1;
    Draw(k, pane);
    ExpectPixels({
        {20, 85, kUp},       // outline of a hollow rising body
        {22, 85, kBack},
        {47, 90, kDown},     // falling bodies stay filled
    });
}

TEST_F(IndicatorPaintTest, NarrowCandlesAndBarTicks)
{
    SetBars({{30, 30, 50, 10}, {40, 20, 50, 10}});
    CKtIndex k;
    Compute(k, "K:CLOSE,KSTICK,COLOR00FFFF;");
    Draw(k, Pane(kPane, 0, 100, 0.5, 20));  // L = R
    // A doji at the narrowest zoom is one pixel (in the line's colour here).
    EXPECT_EQ(Px(20, 87), RGB(255, 255, 0));
    EXPECT_EQ(Px(21, 87), kBack);
    // In the scheme's colours that pixel is the rising one; the doji's colour
    // is its shadow's (no upper shadow here: it would cover the body's row).
    Clear();
    SetBars({{30, 30, 30, 10}});
    CKtIndex doji;
    Compute(doji, "K:CLOSE,KSTICK;");
    Draw(doji, Pane(kPane, 0, 100, 0.5, 20));
    ExpectPixels({{20, 86, kBack}, {20, 87, kUp}, {20, 88, kWhite}, {20, 107, kWhite}, {20, 108, kBack}});

    Clear();
    SetBars({{30, 30, 50, 10}, {40, 20, 50, 10}});
    CKtIndex bar;
    Compute(bar, "B:CLOSE,BARSTICK;");
    Draw(bar, Pane(kPane, 0, 100, 10, 20));  // bar 1: L = 50, R = 60, xm = 55, k = 3
    ExpectPixels({
        {55, 70, kUp},   // the high-low stick
        {52, 97, kUp},   // the open tick from xm - 3
        {51, 97, kBack},
        {59, 77, kUp},   // the close tick to R
        {60, 77, kBack},
    });
}

TEST_F(IndicatorPaintTest, InvertedPanesPaintCandlesFromUnderTheTitleBand)
{
    SetBars({{40, 20, 50, 10}});
    CKtIndex k;
    Compute(k, "K:CLOSE,KSTICK,COLOR00FFFF;");  // no annotations
    KtIndexPane pane = Pane(kPane, 0, 100, 5, 20);
    pane.inverted = true;  // y(v) = 17 + v
    Draw(k, pane);
    const COLORREF c = RGB(255, 255, 0);
    // The body rows shift up one pixel (open 37, close 57: rows 36 to 56)...
    ExpectPixels({
        {20, 35, kBack},
        {20, 36, c},
        {20, 56, c},
        {20, 57, kBack},
    });
    // ...and the shadows reach the low above and the high below.
    ExpectPixels({
        {22, 26, kBack},
        {22, 27, c},
        {22, 67, c},
        {22, 68, kBack},
    });
}

TEST_F(IndicatorPaintTest, HighAndLowAnnotationsPointAtTheExtremes)
{
    instrument.decimals = 1;
    SetBars({{40, 20, 50, 10}, {41, 21, 90, 5}, {42, 22, 90, 30}});
    CKtIndex k;
    Compute(k, "K:CLOSE,KSTICK;");
    Draw(k, Pane(kPane, 0, 100, 5, 60));  // bar 1: L = 125, xm = 127
    const COLORREF arrow = ColorTable[12];
    // Enough room on the left: the arrow tip sits one pixel left of the bar.
    ExpectPixels({
        {126, 27, arrow},
        {125, 26, arrow},
        {120, 27, arrow},  // shaft
        {126, 112, arrow}, // low at 5
    });
    // Only the first bar with the highest high is annotated.
    EXPECT_EQ(Px(186, 27), kBack);
    // Texts in COLOR43 left of the arrows, below the title band.
    EXPECT_GT(Count(ColorTable[42] & 0xFFFFFF, RECT{60, 17, 114, 40}), 0);

    // Near the left edge the annotation goes to the right.
    Clear();
    SetBars({{40, 20, 90, 10}, {41, 21, 50, 5}});
    CKtIndex left;
    Compute(left, "K:CLOSE,KSTICK;");
    Draw(left, Pane(kPane, 0, 100, 5, 1));  // bar 0: xm = 3
    EXPECT_EQ(Px(4, 27), arrow);
    EXPECT_EQ(Px(10, 27), arrow);
    EXPECT_EQ(Count(ColorTable[42] & 0xFFFFFF, RECT{0, 0, 300, 17}), 0);
}

// Candles and OHLC bars in the scheme's colours carry the annotations; a
// line given its own colour carries none.
TEST_F(IndicatorPaintTest, OnlyLinesInTheSchemeColoursAreAnnotated)
{
    SetBars({{40, 20, 50, 10}, {41, 21, 90, 5}});
    const COLORREF arrow = ColorTable[12], text = ColorTable[42] & 0xFFFFFF;
    struct Case {
        const char* formula;
        bool annotated;
    };
    const Case cases[] = {
        {"K:CLOSE,KSTICK;", true},
        {"B:CLOSE,BARSTICK;", true},
        {"K:CLOSE,KSTICK,COLORFF00FF;", false},
        {"B:CLOSE,BARSTICK,COLORFF00FF;", false},
        {"K:CLOSE,KSTICK,COLORSYSCOLOR2;", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        Clear();
        CKtIndex k;
        Compute(k, c.formula);
        Draw(k, Pane(kPane, 0, 100, 5, 60));  // bar 1: L = 125, xm = 127; high 90 at row 27, low 5 at 112
        EXPECT_EQ(Px(126, 27) == arrow, c.annotated);
        EXPECT_EQ(Px(126, 112) == arrow, c.annotated);
        EXPECT_EQ(Count(text, RECT{0, 17, 120, 117}) > 0, c.annotated);
    }
}

TEST_F(IndicatorPaintTest, TowersPaintTheirPartsByKind)
{
    SetCloses({50, 60, 55, 40, 70});
    CKtIndex k;
    Compute(k, "T:CLOSE,TOWERSTICK;");
    double lo, hi;
    ASSERT_TRUE(k.GetValueRange(Pane(kPane, 0, 0), lo, hi, false));
    Draw(k, Pane(kPane, 0, 100, 6, 10));
    EXPECT_GT(Count(kUp), 0);
    EXPECT_GT(Count(kDown), 0);
    EXPECT_EQ(Ink(RECT{0, 0, 300, 17}).right, 0);  // nothing in the title band
}

// Each kind paints its rising part (a, b), its falling part (c, d) or both.
TEST_F(IndicatorPaintTest, TowerKindsPaintTheirOwnParts)
{
    SetCloses({50, 50, 50, 50, 50, 50, 50, 50});
    CKtIndex k;
    Compute(k, "T:CLOSE,TOWERSTICK;");
    KtTowerRecord* t = k.GetLine(0)->values.As<KtTowerRecord>();
    ASSERT_GE(k.GetLine(0)->values.Size(), 8 * sizeof(KtTowerRecord));
    for (uint32_t kind = 0; kind < 8; ++kind)
        t[kind] = KtTowerRecord{kind, 40, 60, 30, 10};
    struct Case {
        uint32_t kind;
        bool up, down;
    };
    const Case cases[] = {{0, true, false}, {1, true, false}, {2, true, false}, {3, true, true},
                          {4, false, true}, {5, false, true}, {6, true, true},  {7, false, true}};
    for (bool inverted : {false, true}) {
        Clear();
        KtIndexPane pane = Pane(kPane, 0, 100, 5, 20);  // bar i: x 25i+20 .. 25i+25
        pane.inverted = inverted;
        Draw(k, pane);
        // Rising part over 40..60, falling part over 10..30.
        auto y = [&](int v) { return inverted ? 17 + v : 117 - v; };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "kind " << c.kind << (inverted ? ", inverted" : ""));
            const int x = 25 * int(c.kind) + 22;
            EXPECT_EQ(Px(x, y(50)), c.up ? kUp : kBack);
            EXPECT_EQ(Px(x, y(20)), c.down ? kDown : kBack);
        }
    }

    // Parts whose two prices fall on one row are a line from L to R, in
    // their own colours.
    Clear();
    t[0] = KtTowerRecord{3, 50, 50, 20, 20};
    Draw(k, Pane(kPane, 0, 100, 5, 20));
    ExpectPixels({{20, 67, kUp}, {24, 67, kUp}, {25, 67, kBack}, {20, 97, kDown}, {24, 97, kDown}, {25, 97, kBack},
                  {22, 66, kBack}, {22, 98, kBack}});
}

// ---------------------------------------------------------------- sticks

TEST_F(IndicatorPaintTest, SticksStandOnTheBaselineHeldInTheRange)
{
    SetCloses({15, 10, -3});
    CKtIndex k;
    Compute(k, "M:C,COLORSTICK;");
    // Range 10..20: the baseline is the minimum, 10 pixels a unit.
    Draw(k, Pane(kPane, 10, 20, 5, 1));
    ExpectPixels({
        {3, 116, kUp},
        {3, 68, kUp},
        {3, 67, kBack},
        {9, 117, kUp},   // on the baseline: one pixel, COLOR03 for 0 or more
    });

    // A value on the baseline's row takes the colour of its sign: -0.25 and
    // 0.25 both fall on row 67 when 0 lies 50.5 units above the minimum.
    Clear();
    SetCloses({0, 0});
    CKtIndex near;
    Compute(near, "A:IF(BARPOS=1,C-0.25,C+0.25),COLORSTICK;");
    Draw(near, Pane(kPane, -50.5, 49.5, 5, 1));
    ExpectPixels({{3, 67, kDown}, {9, 67, kUp}});
    EXPECT_EQ(Count(kDown) + Count(kUp), 2);

    Clear();
    SetCloses({0, -40, 30});
    CKtIndex s;
    Compute(s, "S:C,STICK,COLOR00FFFF;");
    Draw(s, Pane(kPane, -50, 50, 5, 1));  // baseline 0 at y 67
    ExpectPixels({
        {3, 67, RGB(255, 255, 0)},
        {9, 100, RGB(255, 255, 0)},
        {15, 40, RGB(255, 255, 0)},
    });
}

TEST_F(IndicatorPaintTest, VolumeSticksFollowTheBarAndStayOutOfTheTitleBand)
{
    SetBars({{40, 20, 50, 10}, {20, 40, 50, 10}}, 0);
    CKtIndex k;
    Compute(k, "V:C*10,VOLSTICK;");
    Draw(k, Pane(kPane, 0, 100, 5, 20));
    ExpectPixels({
        {22, 60, kUp},     // 400 is far above the pane: cut at the title band
        {22, 17, kUp},
        {22, 16, kBack},
        {47, 60, kDown},
    });
}

// At the narrowest zooms several bars share a pixel column; their sticks,
// wicks and thin bodies are then written once a pixel. The picture must be
// what drawing each in turn gives, which the painter still does under a clip
// (here one wider than the bitmap, so it cuts nothing): the two are compared
// in 24 and 32 bits, for every one-pixel style, zoom and pane direction.
TEST_F(IndicatorPaintTest, BarsSharingAColumnPaintAsEachDrawnInTurn)
{
    std::vector<std::array<int32_t, 4>> ohlc;
    uint32_t seed = 7;
    auto next = [&](int span) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % uint32_t(span));
    };
    for (int i = 0; i < 90; ++i) {
        // Closes round the stick baseline at 50, some on it, some past the range.
        const int32_t close = i % 11 == 0 ? 50 : 50 + next(140) - 70;
        const int32_t open = i % 7 == 0 ? close : close + next(30) - 15;
        ohlc.push_back({close, open, std::max(open, close) + next(20), std::min(open, close) - next(20)});
        // Now and then a bar whose high and low lie inside its body, as a
        // bad record may have them.
        if (i % 17 == 3)
            ohlc.back() = {close, open, std::min(open, close) + 2, std::max(open, close) - 2};
    }
    SetBars(ohlc);
    struct Case {
        const char* formula;
        double minimum, maximum, width, gap;
        bool inverted;
    };
    const Case cases[] = {
        {"M:C-50,COLORSTICK;", -60, 60, 0.2, 0.15, false}, {"M:C-50,COLORSTICK;", -60, 60, 0.5, 0.5, true},
        {"S:C-50,STICK,COLOR00FFFF;", -40, 40, 0.1, 0.1, false}, {"V:C,VOLSTICK;", 0, 90, 0.2, 0.15, false},
        {"V:C,VOLSTICK;", 0, 90, 0.3, 0.2, true}, {"K:CLOSE,KSTICK;", -20, 130, 0.2, 0.15, false},
        {"K:CLOSE,KSTICK;", -20, 130, 0.25, 0.25, true}, {"K:CLOSE,KSTICK;", 20, 80, 0.6, 0.3, false},
        {"K:CLOSE,KSTICK;", -20, 130, 0.5, 1, false},
        // Some 25 bars a column: more runs of changing colours than a column keeps.
        {"M:C-50,COLORSTICK;", -60, 60, 0.02, 0.02, false}, {"K:CLOSE,KSTICK;", -20, 130, 0.02, 0.02, false},
    };
    for (const Case& c : cases) {
        for (int bits : {24, 32}) {
            SCOPED_TRACE(testing::Message() << c.formula << " width " << c.width << (c.inverted ? " inverted " : " ")
                                            << bits << " bits");
            CKtIndex k;
            Compute(k, c.formula);
            KtIndexPane pane = Pane(RECT{0, 0, 60, 117}, c.minimum, c.maximum, c.width, c.gap);
            pane.inverted = c.inverted;
            std::vector<COLORREF> pictures[2];
            for (int clipped = 0; clipped < 2; ++clipped)
                pictures[clipped] = Picture(k, pane, 60, 117, bits, false, [&](HDC dc, EDibBitmap&) {
                    if (clipped) {
                        HRGN wider = CreateRectRgn(-1, -1, 61, 118);
                        SelectClipRgn(dc, wider);
                        DeleteObject(wider);
                    }
                });
            EXPECT_EQ(pictures[0], pictures[1]);
            EXPECT_GT(std::count_if(pictures[0].begin(), pictures[0].end(), [](COLORREF p) { return p != 0; }), 200);
        }
    }
}

// At the narrowest zoom a chart takes its quick ways: antialiased lines walk
// the bits of a 32-bit bitmap two rows at a time, a batch of segments at a
// time, one-pixel columns are kept and written once, grid dots go along their
// row. The 24-bit bitmap takes the plain pixel by pixel ways, so every kind
// of line, candle and stick, over and under each other, cut at the pane's
// edges (the bitmap's), broken where a bar has no value, at half a pixel and
// a fifth of a pixel a bar, and under a selected indicator's marks, must come
// out the same in both.
TEST_F(IndicatorPaintTest, ANarrowChartPaintsTheSameInItsQuickAndPlainWays)
{
    std::vector<std::array<int32_t, 4>> ohlc;
    uint32_t seed = 11;
    auto next = [&](int span) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % uint32_t(span));
    };
    int32_t close = 60;
    for (int i = 0; i < 420; ++i) {
        // Runs of steep moves and quiet ones, some past the top of the range.
        close = std::clamp(close + (i % 60 < 20 ? next(41) - 20 : next(9) - 4), 5, 125);
        const int32_t open = close + next(13) - 6;
        ohlc.push_back({close, open, std::max(open, close) + next(9), std::min(open, close) - next(9)});
    }
    SetBars(ohlc);
    // Chart bars without an indicator bar: the lines break there.
    for (int i = 150; i < 420; i += 23)
        times[size_t(i)] += 1;
    AntiAlias = 1;
    struct Case {
        const char* formula;
        double minimum, maximum;
    };
    const Case cases[] = {
        {"K:CLOSE,KSTICK;MA1:MA(CLOSE,3),COLORFFFFFF;MA2:MA(CLOSE,9),COLOR00FFFF;MA3:CLOSE+8,COLORFF00FF;", 0, 110},
        {"V:C,VOLSTICK;M1:MA(C,4),COLOR40C0FF;", 0, 100},
        {"D:C-60,COLOR8080FF;E:EMA(C-60,5),COLORFFFF00;M:(C-60)/2,COLORSTICK;S:C-70,STICK,COLOR808000;", -50, 50},
    };
    struct Look {
        double width, gap;
        bool selected;
    };
    // 0.5 pixels a bar: 420 bars over 210 columns, up to the bitmap's right
    // edge; and five bars to a column.
    const Look looks[] = {{0.3, 0.2, false}, {0.1, 0.1, false}, {0.3, 0.2, true}};
    constexpr int kW = 211, kH = 117;
    for (const Case& c : cases)
        for (const Look& look : looks) {
            SCOPED_TRACE(testing::Message() << c.formula << " width " << look.width << " selected " << look.selected);
            CKtIndex k;
            Compute(k, c.formula);
            k.selected = look.selected;
            const KtIndexPane pane = Pane(RECT{0, 0, kW, kH}, c.minimum, c.maximum, look.width, look.gap);
            std::vector<COLORREF> pictures[2];
            for (int depth = 0; depth < 2; ++depth)
                pictures[depth] = Picture(k, pane, kW, kH, depth ? 32 : 24, true, [&](HDC, EDibBitmap& surface) {
                    for (int y = 20; y < kH; y += 23)
                        surface.DottedHLine(0, kW, y, RGB(128, 0, 0));
                });
            for (size_t i = 0; i < pictures[0].size(); ++i)
                ASSERT_EQ(pictures[0][i], pictures[1][i]) << "at " << i % kW << "," << i / kW;
            // The lines were blended: many pixels are none of the chart's colours.
            const auto plain = [](COLORREF p) {
                for (COLORREF q : {kBack, kUp, kDown, kWhite, RGB(255, 255, 0), RGB(255, 0, 255), RGB(128, 0, 0)})
                    if (p == q)
                        return true;
                return false;
            };
            EXPECT_GT(std::count_if(pictures[1].begin(), pictures[1].end(), [&](COLORREF p) { return !plain(p); }), 300);
        }
}

// Bars known to be the chart's own are read as runs of each series; the
// picture must be the one of the bar-by-bar walk, over windows that start
// and end inside a stretch of bars, indicators calculated over fewer bars
// than the chart holds and values that are no numbers.
TEST_F(IndicatorPaintTest, OwnBarsPaintAsTheWalkOverEveryBar)
{
    std::vector<std::array<int32_t, 4>> ohlc;
    uint32_t seed = 5;
    auto next = [&](int span) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % uint32_t(span));
    };
    int32_t close = 60;
    for (int i = 0; i < 640; ++i) {
        close = std::clamp(close + next(21) - 10, 5, 125);
        const int32_t open = i % 9 == 0 ? close : close + next(13) - 6;
        ohlc.push_back({close, open, std::max(open, close) + next(9), std::min(open, close) - next(9)});
    }
    SetBars(ohlc);
    AntiAlias = 1;
    struct Case {
        const char* formula;
        double minimum, maximum;
    };
    const Case cases[] = {
        {"K:CLOSE,KSTICK;MA1:MA(CLOSE,3),COLORFFFFFF;MA2:MA(CLOSE,9),COLOR00FFFF,LINETHICK2;", 0, 110},
        {"V:C,VOLSTICK;M1:MA(C,4),COLOR40C0FF;", 0, 100},
        {"M:(C-60)/2,COLORSTICK;S:C-70,STICK,COLOR808000;", -50, 50},
    };
    struct Window {
        uint32_t first, visible, calcCount;
    };
    const Window windows[] = {{0, 0, 640}, {100, 400, 640}, {0, 0, 450}, {300, 0, 333}, {120, 0, 260}};
    struct Zoom {
        double width, gap;
    };
    const Zoom zooms[] = {{0.3, 0.2}, {3, 1}};
    constexpr int kW = 330, kH = 117;
    for (const Case& c : cases) {
        CKtIndex k;
        Compute(k, c.formula);
        for (int i = 0; CKtIndexVariable* line = k.GetLine(i); ++i)
            if (IsDoubleStyle(line->style)) {
                double* v = line->values.As<double>();
                v[130] = std::nan("");
                v[255] = std::numeric_limits<double>::infinity();
                v[256] = std::nan("");
            }
        for (const Window& w : windows)
            for (const Zoom& z : zooms)
                for (int bits : {24, 32})
                    for (bool inverted : {false, true}) {
                        SCOPED_TRACE(testing::Message() << c.formula << ", from " << w.first << " on " << w.visible
                                                        << " of " << w.calcCount << ", width " << z.width << ", "
                                                        << bits << " bits" << (inverted ? ", inverted" : ""));
                        k.calcCount = w.calcCount;
                        KtIndexPane pane = Pane(RECT{0, 0, kW, kH}, c.minimum, c.maximum, z.width, z.gap, w.first,
                                                w.visible);
                        pane.inverted = inverted;
                        ASSERT_TRUE(KtIndexPane::SameBars(pane.barTimes, pane.chartBarCount, pane.bars, pane.barCount));
                        std::vector<COLORREF> pictures[2];
                        for (int own = 0; own < 2; ++own) {
                            pane.ownBars = own == 1;
                            pictures[own] = Picture(k, pane, kW, kH, bits, true);
                        }
                        const auto differ = std::mismatch(pictures[0].begin(), pictures[0].end(), pictures[1].begin());
                        ASSERT_TRUE(differ.first == pictures[0].end())
                            << "at " << (differ.first - pictures[0].begin()) % kW << ","
                            << (differ.first - pictures[0].begin()) / kW;
                        EXPECT_GT(std::count_if(pictures[0].begin(), pictures[0].end(), [](COLORREF p) { return p != 0; }),
                                  100);
                    }
    }
}

TEST_F(IndicatorPaintTest, DotsDrawTheirFigures)
{
    SetCloses({50, 50, 50});
    CKtIndex k;
    Compute(k, "A:C,CIRCLEDOT,COLOR00FFFF;B:C-20,CROSSDOT,COLOR00FFFF;D:C-40,POINTDOT,LINETHICK3,COLOR00FFFF;"
               "E:C-30,POINTDOT,LINETHICK0,COLOR00FFFF;");
    Draw(k, Pane(kPane, 0, 100, 5, 20));  // bar 0 centre 22
    const COLORREF c = RGB(255, 255, 0);
    ExpectPixels({
        {22, 65, c},    // ring top
        {22, 67, kBack}, // hollow middle
        {20, 67, c},
        {22, 87, c},    // cross centre
        {21, 107, c},   // 3 x 3 square from (21, 106)
        {23, 108, c},
        {24, 107, kBack},
    });
    // Whole figures: a ring of 4 x 3 pixels, two crossing diagonals of 5, a
    // square of 3 x 3, and nothing at thickness 0.
    EXPECT_EQ(Count(c, RECT{17, 60, 28, 72}), 12);
    EXPECT_EQ(Count(c, RECT{17, 80, 28, 92}), 9);
    EXPECT_EQ(Count(c, RECT{17, 92, 28, 102}), 0);
    EXPECT_EQ(Count(c, RECT{17, 102, 28, 112}), 9);
}

// ------------------------------------------------------------------ lines

TEST_F(IndicatorPaintTest, PlainLinesSplitWhereABarIsMissing)
{
    SetCloses({20, 40, 60, 80});
    CKtIndex k;
    Compute(k, "A:C,COLOR00FFFF;");
    times[2] += 1;  // chart bar 2 has no indicator bar
    Draw(k, Pane(kPane, 0, 100, 5, 20));  // centres 22, 47, 72, 97
    const COLORREF c = RGB(255, 255, 0);
    EXPECT_EQ(Px(22, 97), c);
    EXPECT_GT(Count(c, RECT{23, 77, 47, 98}), 20);
    EXPECT_EQ(Count(c, RECT{48, 0, 96, 117}), 0);  // no segment over the gap
    EXPECT_EQ(Px(97, 37), c);                      // a new polyline starts with one pixel
}

TEST_F(IndicatorPaintTest, AntialiasedLinesAreBlendedOnlyAtThicknessOne)
{
    SetCloses({20, 30});
    CKtIndex k;
    Compute(k, "A:C,COLORFFFFFF;B:C+40,COLORFFFFFF,LINETHICK2;");
    AntiAlias = 1;
    Draw(k, Pane(kPane, 0, 100, 5, 20), true);  // (22, 97) to (47, 87)
    int grey = 0;
    for (int x = 23; x < 47; ++x)
        for (int y = 86; y <= 98; ++y) {
            const COLORREF p = Px(x, y);
            grey += p != kBack && p != kWhite;
        }
    EXPECT_GT(grey, 10);
    // The 2-pixel line is a plain pen: only white and black.
    for (int x = 23; x < 47; ++x)
        for (int y = 40; y <= 60; ++y)
            ASSERT_TRUE(Px(x, y) == kBack || Px(x, y) == kWhite) << x << "," << y;
    EXPECT_GT(Count(kWhite, RECT{23, 40, 47, 60}), 40);

    // Without the chart's permission the same line is plain.
    Clear();
    Draw(k, Pane(kPane, 0, 100, 5, 20), false);
    for (int x = 23; x < 47; ++x)
        for (int y = 86; y <= 98; ++y)
            ASSERT_TRUE(Px(x, y) == kBack || Px(x, y) == kWhite);
}

TEST_F(IndicatorPaintTest, SysColorZeroLinesAreNotPainted)
{
    SetCloses({20, 30, 40});
    CKtIndex k;
    Compute(k, "A:C,COLORSYSCOLOR0;");
    k.selected = 1;
    Draw(k, Pane(kPane, 0, 100));
    EXPECT_EQ(Ink(RECT{0, 0, 300, 240}).right, 0);
}

// The main chart OX showed nothing: its columns of X and O are drawn.
TEST_F(IndicatorPaintTest, PointFigureColumnsAreDrawn)
{
    SetCloses({10, 14, 30, 40, 33, 20, 30, 40});
    CKtIndex k;
    Compute(k, "OX:C,POINTFIGURE,COLOR00FFFF;");
    Draw(k, Pane(kPane, 0, 50));
    EXPECT_GT(Ink(RECT{0, 0, 300, 240}).right, 0);
}

TEST_F(IndicatorPaintTest, SelectionMarksAreXorSquaresEverySeventyPixels)
{
    SetCloses(std::vector<int32_t>(30, 50));
    CKtIndex k;
    Compute(k, "A:C,CROSSDOT,COLOR00FFFF;");
    const KtIndexPane pane = Pane(kPane, 0, 100, 5, 5);  // centres 10i + 7
    Draw(k, pane);
    const std::vector<COLORREF> plain = Pixels();
    Clear();
    k.selected = 1;
    Draw(k, pane);
    int marks = 0;
    for (int x = 0; x < 300; ++x) {
        if (Px(x, 65) == plain[65 * size_t(dib.m_width) + x])
            continue;
        // Every changed pixel is the old one inverted.
        for (int y = 65; y <= 69; ++y)
            EXPECT_EQ(Px(x, y), plain[size_t(y) * dib.m_width + x] ^ 0xFFFFFF) << x << "," << y;
        marks += x % 10 == 5;  // left column of a mark at x - 2
    }
    EXPECT_EQ(marks, 5);  // at 7, 77, 147, 217 and 287, not at every bar
}

// ---------------------------------------------------------- bands and marks

TEST_F(IndicatorPaintTest, PriceVolumeBandsBlendAtAlpha72)
{
    SetCloses({10, 12, 50, 90}, 1000);
    CKtIndex k;
    Compute(k, "A:C,SSL_KESTINTERNAL,LINETHICK0;");
    ColorTable[0] = RGB(0, 0, 0);
    Draw(k, Pane(RECT{0, 0, 300, 167}, 0, 150, 5, 1));  // H 150: 10 bands of 15
    // Band 0 (values 0 to 15) holds two bars: the longest band, 298 pixels wide.
    const int y0 = 17 + 6 + 15 * 9;
    const COLORREF blended = RGB(0, 0, 200 * 72 / 255);
    EXPECT_NEAR(GetBValue(Px(100, y0 + 5)), GetBValue(blended), 1);
    EXPECT_NE(Px(1, y0 + 5), kBack);
    EXPECT_EQ(Px(0, y0 + 5), kBack);
    EXPECT_EQ(Px(100, y0 + 11), kBack);
    // A band of one bar reaches half as far from the right edge.
    const int y3 = 17 + 6 + 15 * 6;
    EXPECT_NE(Px(200, y3 + 5), kBack);
    EXPECT_EQ(Px(100, y3 + 5), kBack);

    // No volume: no band.
    Clear();
    SetCloses({10, 12, 50, 90}, 0);
    CKtIndex none;
    Compute(none, "A:C,SSL_KESTINTERNAL,LINETHICK0;");
    Draw(none, Pane(RECT{0, 0, 300, 167}, 0, 150, 5, 1));
    EXPECT_EQ(Ink(RECT{0, 0, 300, 167}).right, 0);
}

// A band holds every value below its upper bound, also one that the band's
// height, divided out of the range, rounds up to the next band; the value
// at the top of the range lies in none.
TEST_F(IndicatorPaintTest, PriceVolumeBandsHoldValuesUpToTheirUpperBound)
{
    SetCloses({1, 1, 1}, 0);
    CKtIndex k;
    Compute(k, "A:C,SSL_KESTINTERNAL,LINETHICK0;");
    double* v = k.GetLine(0)->values.As<double>();
    v[0] = std::nextafter(1.0, 0.0);
    v[1] = 1.0;
    v[2] = 0.5;
    bars[0].volume = 1000;
    bars[1].volume = 3000;
    bars[2].volume = 2000;
    // Plot height 45: three bands over 0..1.
    const int kBands = 3;
    const double dv = 1.0 / kBands;
    double totals[kBands] = {};
    for (int i = 0; i < 3; ++i)
        for (int b = 0; b < kBands; ++b)
            if (v[i] >= 0 + b * dv && v[i] < 0 + (b + 1) * dv)
                totals[b] += bars[size_t(i)].volume;
    ASSERT_EQ(totals[2], 1000);
    ASSERT_EQ(totals[1], 2000);
    Draw(k, Pane(RECT{0, 0, 300, 62}, 0, 1));
    // Band 1 is the longest, 298 pixels; band 2 half of it, from the right.
    const int y1 = 17 + 6 + 15 * 1 + 5, y2 = 17 + 6 + 5;
    ExpectPixels({{1, y1, RGB(0, 0, 56)}, {0, y1, kBack}, {150, y2, RGB(0, 0, 56)}, {149, y2, kBack}});
}

// Totals are kept in single precision: each running sum is the float
// nearest to the sum of the volumes so far.
TEST_F(IndicatorPaintTest, PriceVolumeBandTotalsRoundEachSumOnce)
{
    SetCloses({10, 10, 90}, 0);
    CKtIndex k;
    Compute(k, "A:C,SSL_KESTINTERNAL,LINETHICK0;");
    bars[0].volume = 16777218;
    bars[1].volume = 16777217;
    bars[2].volume = 67108864;
    // Band 0: 33554435, held as 33554436; band 6 (90): 2^26, the largest.
    const float low = float(double(float(bars[0].volume)) + bars[1].volume);
    ASSERT_EQ(low, 33554436.0f);
    const int x0 = int(299 - 298.0 / 67108864.0f * low);
    ASSERT_EQ(x0, 149);
    Draw(k, Pane(RECT{0, 0, 300, 167}, 0, 150));  // ten bands of 15
    const int y0 = 17 + 6 + 15 * 9 + 5;
    ExpectPixels({{x0, y0, RGB(0, 0, 56)}, {x0 - 1, y0, kBack}});
}

// At most 128 bands, at least one, whatever the pane's height.
TEST_F(IndicatorPaintTest, PriceVolumeBandCountIsHeldBetweenOneAnd128)
{
    SetCloses({1, 1}, 1000);
    CKtIndex k;
    Compute(k, "A:C,SSL_KESTINTERNAL,LINETHICK0;");
    double* v = k.GetLine(0)->values.As<double>();
    v[0] = 0.5;
    v[1] = 127.5;
    // 2000 rows of plot: 128 bands of one unit over 0..128, band 0 at the bottom.
    Surface(320, 2017);
    Draw(k, Pane(RECT{0, 0, 300, 2017}, 0, 128));
    const int top = 17 + 6, bottom = 17 + 6 + 15 * 127;
    ExpectPixels({{100, top + 5, RGB(0, 0, 56)}, {100, top + 11, kBack}, {100, bottom + 5, RGB(0, 0, 56)},
                  {100, bottom + 11, kBack}, {100, bottom - 1, kBack}});
    // Inverted, band 0 lies at the top, each band ending 6 + 15 n rows above the pane's bottom.
    Clear();
    KtIndexPane inverted = Pane(RECT{0, 0, 300, 2017}, 0, 128);
    inverted.inverted = true;
    Draw(k, inverted);
    const int last = 2017 - 6, first = 2017 - 6 - 15 * 127;
    ExpectPixels({{100, last - 10, RGB(0, 0, 56)}, {100, last - 1, RGB(0, 0, 56)}, {100, last, kBack},
                  {100, last - 11, kBack}, {100, first - 10, RGB(0, 0, 56)}, {100, first - 1, RGB(0, 0, 56)},
                  {100, first, kBack}});

    // 10 rows of plot: one band, 10 pixels from 6 below the title band.
    Surface(320, 240);
    v[1] = 0.25;
    Draw(k, Pane(RECT{0, 0, 300, 27}, 0, 1));
    ExpectPixels({{100, 22, kBack}, {100, 23, RGB(0, 0, 56)}, {100, 32, RGB(0, 0, 56)}, {100, 33, kBack}});
}

TEST_F(IndicatorPaintTest, OrderAndPositionMarksShowProfitOrLoss)
{
    Surface(320, 240);
    SetCloses({3500, 3510, 3520});
    CKtIndex k;
    Compute(k, "K:CLOSE,KSTICK,LINETHICK0,COLORSYSCOLOR0;");
    LinkOrderRecord orders[2] = {};
    orders[0].side = '0';
    orders[0].offsetFlag = '1';
    orders[0].volume = 2;
    orders[0].price = 3600000;  // above the range: on the top value row
    LinkPositionRecord positions[3] = {};
    positions[0] = LinkPositionRecord{};
    positions[0].side = '0';
    positions[0].volume = 2;
    positions[0].price = 3500000;
    positions[0].multiplier = 10;
    positions[1].side = '1';
    positions[1].volume = 1;
    positions[1].price = 3450000;
    positions[1].multiplier = 10;
    const KtIndexPane pane = Pane(RECT{0, 0, 320, 217}, 3400, 3600);
    k.Draw(dib, pane, 1.0, false, false, positions, 3, orders, 2, 3512);
    // The order's dotted line on the top value row, its box below it.
    const int dots = Count(ColorTable[43], RECT{150, 17, 300, 18});
    EXPECT_GT(dots, 20);
    EXPECT_LT(dots, 130);
    EXPECT_EQ(Px(0, 32), ColorTable[43]);  // the box hangs below the line
    // The long position (3500 -> 3512, 2 lots of 10) earns 240: profit colour.
    const int longY = 217 - 100;
    EXPECT_EQ(Px(200, longY), ColorTable[44]);
    EXPECT_GT(Count(kUp, RECT{0, longY - 16, 160, longY}), 0);
    // The short one bought back at 3512 loses: loss colour.
    const int shortY = 217 - 50;
    EXPECT_GT(Count(kDown, RECT{0, shortY - 16, 160, shortY}), 0);
}

// The chart's lists end at the first record without volume.
TEST_F(IndicatorPaintTest, TradeMarksStopAtTheFirstRecordWithoutVolume)
{
    SetCloses({3500, 3510, 3520});
    CKtIndex k;
    Compute(k, "K:CLOSE,KSTICK,COLORSYSCOLOR0;");
    LinkOrderRecord orders[3] = {};
    LinkPositionRecord positions[3] = {};
    const int32_t prices[3] = {3550000, 3500000, 3450000};  // rows 67, 117 and 167
    for (int n = 0; n < 3; ++n) {
        orders[n].side = positions[n].side = '0';
        orders[n].volume = positions[n].volume = n == 1 ? 0 : 1;
        orders[n].price = positions[n].price = prices[n];
        positions[n].multiplier = 10;
    }
    const KtIndexPane pane = Pane(RECT{0, 0, 320, 217}, 3400, 3600);
    k.Draw(dib, pane, 1.0, false, false, nullptr, 0, orders, 3, 0);
    EXPECT_GT(Count(ColorTable[43], RECT{150, 67, 320, 68}), 20);
    EXPECT_EQ(Count(ColorTable[43], RECT{0, 110, 320, 217}), 0);
    Clear();
    k.Draw(dib, pane, 1.0, false, false, positions, 3, nullptr, 0, 0);
    EXPECT_EQ(Count(ColorTable[44], RECT{150, 67, 320, 68}), 170);
    EXPECT_EQ(Count(ColorTable[44], RECT{0, 110, 320, 217}), 0);
}

// -------------------------------------------------------------- hit test

TEST_F(IndicatorPaintTest, HitTestsFollowThePaintedGeometry)
{
    SetBars({{40, 20, 50, 10}, {60, 60, 60, 60}, {20, 20, 20, 20}});
    CKtIndex candle, line, thin, stick, gray, dots;
    Compute(candle, "K:CLOSE,KSTICK,LINETHICK0;");
    Compute(line, "A:C;");
    Compute(thin, "A:C,LINETHICK0;");
    Compute(stick, "S:C-50,STICK;");
    Compute(gray, "A:C,COLORSYSCOLOR0;");
    Compute(dots, "A:C,CIRCLEDOT;DRAWTEXT(1,C,'X');");
    const KtIndexPane pane = Pane(kPane, 0, 100, 5, 20);  // bar 0: 20..25; centres 22, 47, 72
    struct Case {
        const CKtIndex* k;
        POINT p;
        bool hit;
    };
    const Case cases[] = {
        {&candle, {19, 80}, true},  {&candle, {18, 80}, false}, {&candle, {26, 80}, true},
        {&candle, {22, 108}, true}, {&candle, {22, 109}, false}, {&candle, {22, 66}, true},
        {&line, {22, 80}, true},    {&line, {25, 80}, true},     {&line, {26, 80}, false},
        {&line, {35, 68}, true},    {&line, {35, 74}, false},    // near the middle of (22,77)-(47,57)
        {&thin, {22, 77}, false},   {&gray, {22, 77}, false},
        {&stick, {48, 110}, true},  {&stick, {49, 110}, false},  {&stick, {47, 105}, false},
        {&dots, {25, 80}, true},    {&dots, {26, 80}, false},    {&dots, {100, 77}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.k->HitTest(c.p, pane), c.hit) << c.k->Formula() << " at " << c.p.x << "," << c.p.y;
    EXPECT_FALSE(line.HitTest(POINT{22, 77}, Pane(RECT{0, 0, 300, 17}, 0, 100)));

    // A relative overlay is tested against its own range, not the pane's.
    CKtIndex overlay;
    Compute(overlay, "A:C*1000;");
    overlay.flags = 1 | INDEX_RELATIVE_OVERLAY;
    const KtIndexPane main = Pane(RECT{0, 0, 300, 217}, 0, 100, 5, 20);
    double lo, hi;
    ASSERT_TRUE(overlay.GetValueRange(main, lo, hi, false));
    const int y = 217 - int((40000 - lo) * 200 / (hi - lo));
    EXPECT_TRUE(overlay.HitTest(POINT{22, y}, main));
    EXPECT_FALSE(overlay.HitTest(POINT{22, 217 - 40}, main));
}

// --------------------------------------------------------- bad values

TEST_F(IndicatorPaintTest, NumbersThatAreNoPixelsAreSkipped)
{
    const double inf = std::numeric_limits<double>::infinity();
    SetCloses({10, 20, 30, 40});
    CKtIndex k;
    Compute(k, "A:C;B:C,STICK;V:C,VOLSTICK;P:C,POINTDOT;K:CLOSE,KSTICK;S:C,SSL_KESTINTERNAL;D:C,CROSSDOT;");
    for (int line : {0, 1, 2, 3, 5, 6}) {
        double* v = k.GetLine(line)->values.As<double>();
        v[1] = std::nan("");
        v[2] = line % 2 ? inf : -inf;
        v[3] = 1e300;
    }
    const double ranges[][2] = {{0, 100}, {0, 0}, {5, 5}, {0, inf}, {-inf, inf}, {std::nan(""), 1}, {0, 1e300}, {-1e300, 1e300}};
    for (auto& r : ranges) {
        Clear();
        Draw(k, Pane(kPane, r[0], r[1]), true);
        k.HitTest(POINT{10, 10}, Pane(kPane, r[0], r[1]));
        k.DrawValueAxis(dib, kPane, RECT{300, 0, 320, 117}, r[0], r[1], r[0], 1, false, false, 1.0);
        k.DrawValueAxis(dib, kPane, RECT{300, 0, 320, 117}, r[0], r[1], 0, 0, false, false, 1.0);
    }
    Clear();
    Draw(k, Pane(kPane, 0, 100));
    EXPECT_NE(Ink(kPane).right, 0);  // the finite bars still paint
}

// The painters map a stretch of values to rows, and of bars to columns, in
// one call; each must come out as the one-at-a-time mapping gives it, for
// values that are no pixels too, and for stretches of any length.
TEST(PaneMapping, StretchesOfValuesAndBarsMapAsOneAtATime)
{
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    // Plot rows 17..116 over 0..100; offsets past INT_MAX / 4 have no row.
    struct Value {
        double v;
        bool has;
        int row, invertedRow;
    };
    const Value values[] = {
        {0, true, 117, 17},       {25, true, 92, 42},      {25.9, true, 92, 42},   {-0.5, true, 117, 17},
        {-1.5, true, 118, 16},    {100, true, 17, 117},    {nan, false, 0, 0},     {inf, false, 0, 0},
        {-inf, false, 0, 0},      {1e300, false, 0, 0},    {5.4e8, false, 0, 0},   {536870911, true, 117 - 536870911, 17 + 536870911},
        {-536870911, true, 117 + 536870911, 17 - 536870911},
    };
    constexpr uint32_t kCount = sizeof values / sizeof values[0];
    double v[kCount];
    for (uint32_t k = 0; k < kCount; ++k)
        v[k] = values[k].v;
    for (bool inverted : {false, true}) {
        const PaneValueMap map(RECT{0, 0, 300, 117}, inverted, 0, 100);
        for (uint32_t n : {kCount, 4u, 3u}) {
            SCOPED_TRACE(testing::Message() << (inverted ? "inverted, " : "") << n << " values");
            int y[kCount];
            bool has[kCount];
            map.Rows(v, n, y, has);
            for (uint32_t k = 0; k < n; ++k) {
                SCOPED_TRACE(values[k].v);
                int one = 0;
                EXPECT_EQ(has[k], values[k].has);
                EXPECT_EQ(map.Y(v[k], one), values[k].has);
                if (values[k].has) {
                    EXPECT_EQ(y[k], inverted ? values[k].invertedRow : values[k].row);
                    EXPECT_EQ(one, y[k]);
                }
            }
        }
    }
    // 0.75 pixels a bar from x = 5: lefts at 5 + 0.75 k + 0.2, centres 0.275 further.
    KtIndexPane pane;
    pane.rect = RECT{5, 0, 300, 117};
    pane.first = 3;
    pane.barWidth = 0.55;
    pane.barGap = 0.2;
    const int lefts[] = {5, 5, 6, 7, 8, 8, 9}, centres[] = {5, 6, 6, 7, 8, 9, 9};
    int xl[7], xc[7];
    pane.XLefts(3, 7, xl);
    pane.XCentres(3, 7, xc);
    for (uint32_t k = 0; k < 7; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(xl[k], lefts[k]);
        EXPECT_EQ(xc[k], centres[k]);
        EXPECT_EQ(pane.XLeft(3 + k), lefts[k]);
        EXPECT_EQ(pane.XCentre(3 + k), centres[k]);
    }
    // A stretch further on, against the single-bar mapping.
    int far[9];
    pane.XCentres(1000, 9, far);
    for (uint32_t k = 0; k < 9; ++k)
        EXPECT_EQ(far[k], pane.XCentre(1000 + k)) << k;
}

// ---------------------------------------------------- chart bar to indicator bar

// Every chart bar finds the indicator bar of its own time, whether the
// indicator runs on the chart's bars or on others that start later, skip
// days, repeat a time or end early; bars found to be the chart's own are
// matched without a search, to the same bars.
TEST(IndicatorBarMatch, EachChartBarFindsTheIndicatorBarOfItsTime)
{
    std::vector<BarTime> chart;
    BarTime t = MakeBarTime(2024, 3, 1);
    for (int i = 0; i < 12; ++i, t = BarTimeNextDay(t))
        chart.push_back(t);
    auto barsAt = [&](std::initializer_list<int> days) {
        std::vector<KLineBar> bars;
        for (int d : days) {
            KLineBar b{};
            b.time = chart[size_t(d)];
            bars.push_back(b);
        }
        return bars;
    };
    struct Case {
        const char* name;
        std::vector<KLineBar> bars;
        uint32_t calcCount;
        std::vector<int> expected;  // per chart bar
    };
    const Case cases[] = {
        {"own bars", barsAt({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), 12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"own bars, fewer calculated", barsAt({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), 5,
         {0, 1, 2, 3, 4, -1, -1, -1, -1, -1, -1, -1}},
        {"starting later", barsAt({3, 4, 5, 6, 7, 8, 9, 10, 11}), 9, {-1, -1, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"a day missing", barsAt({0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11}), 11, {0, 1, 2, -1, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"ending early", barsAt({0, 1, 2, 3, 4, 5}), 6, {0, 1, 2, 3, 4, 5, -1, -1, -1, -1, -1, -1}},
        {"a time twice", barsAt({0, 1, 2, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 12, {0, 1, -2, 4, 5, 6, 7, 8, 9, 10, 11, -1}},
        {"none", {}, 0, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KtIndexPane pane;
        pane.barTimes = chart.data();
        pane.chartBarCount = uint32_t(chart.size());
        pane.visibleCount = pane.chartBarCount;
        const KLineBar none{};
        pane.bars = c.bars.empty() ? &none : c.bars.data();
        pane.barCount = uint32_t(c.bars.size());
        const bool own = std::strncmp(c.name, "own bars", 8) == 0;
        EXPECT_EQ(KtIndexPane::SameBars(pane.barTimes, pane.chartBarCount, pane.bars, pane.barCount), own);
        for (const bool marked : {false, own}) {
            pane.ownBars = marked;
            for (uint32_t i = 0; i < pane.chartBarCount; ++i) {
                const int got = pane.Match(i, c.calcCount);
                if (c.expected[i] == -2)  // either of the two bars of that time
                    EXPECT_TRUE(got == 2 || got == 3) << c.name << " at " << i << ": " << got;
                else
                    EXPECT_EQ(got, c.expected[i]) << c.name << " at " << i;
            }
            EXPECT_EQ(pane.Match(pane.chartBarCount, c.calcCount), -1) << c.name;
        }
    }
    // Times in order but one repeated on both sides: a search would find
    // either bar, so the bars are not taken for the chart's own.
    std::vector<BarTime> twice = chart;
    twice[4] = twice[3];
    std::vector<KLineBar> same(twice.size());
    for (size_t i = 0; i < twice.size(); ++i)
        same[i].time = twice[i];
    EXPECT_FALSE(KtIndexPane::SameBars(twice.data(), uint32_t(twice.size()), same.data(), uint32_t(same.size())));
    EXPECT_TRUE(KtIndexPane::SameBars(chart.data(), 0, nullptr, 0)) << "no bars";
}

} // namespace
