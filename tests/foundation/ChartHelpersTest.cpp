#include "foundation/ChartHelpers.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <utility>
#include <vector>

#include "foundation/EDibBitmap.h"
#include "support/GdiCanvas.h"
#include "support/GuiTest.h"
#include "support/TempFolder.h"

namespace {

using ChartHelpersTest = GuiTest;

TEST(ChartHelpers, AxisStepsFollowTheSpanTable)
{
    struct Case {
        double span, step;
        int decimals;
    };
    const Case cases[] = {
        {37, 5, 0},   {0.0123, 0.002, 3}, {0.49, 0.05, 2}, {1.4, 0.2, 1}, {1.41, 0.3, 1},
        {14, 3, 0},   {1, 0.2, 1},        {10, 2, 0},      {0.5, 0.1, 1}, {350000, 50000, 0},
        {2.1, 0.3, 1}, {4.9, 0.5, 1},     {5, 1, 0},       {0.00004, 0.000005, 5},
    };
    for (const Case& c : cases) {
        double step = 0;
        int decimals = -1;
        EXPECT_TRUE(GetAxisStep(c.span, step, decimals)) << c.span;
        EXPECT_NEAR(step, c.step, c.step * 1e-9) << c.span;
        EXPECT_EQ(decimals, c.decimals) << c.span;
    }
}

TEST(ChartHelpers, AxisStepRefusesSpansThatNeverScale)
{
    const double inf = std::numeric_limits<double>::infinity();
    for (double span : {0.0, -3.0, inf, -inf, std::nan("")}) {
        double step = 0;
        int decimals = -1;
        EXPECT_FALSE(GetAxisStep(span, step, decimals)) << span;
        EXPECT_EQ(step, 1);
        EXPECT_EQ(decimals, 0);
    }
    double step;
    int decimals;
    EXPECT_TRUE(GetAxisStep(1e300, step, decimals));
    EXPECT_TRUE(GetAxisStep(1e-300, step, decimals));
}

TEST(ChartHelpers, CountDecimalsCountsOneDecimalOrFiveOrTrailingZeros)
{
    const std::pair<double, int> cases[] = {
        {2.5, 1},  {0.1, 1},     {0.125, 5},         {12.34, 5},        {1.0 / 3, 5}, {7, 0},
        {1500, -2}, {1e9, -8},   {0.00000005, 0},    {0.05, 5},         {1e8, -8},    {0.25, 5},
        {-2.5, 1}, {300000, -5}, {0, 0},
    };
    for (auto [value, expected] : cases)
        EXPECT_EQ(CountDecimals(value), expected) << value;
    // Values that are not numbers end their loops too.
    CountDecimals(std::nan(""));
    CountDecimals(std::numeric_limits<double>::infinity());
}

TEST(ChartHelpers, PointNearSegmentWithinThreePixels)
{
    struct Case {
        POINT p, a, b;
        bool near;
    };
    const Case cases[] = {
        {{13, 50}, {10, 0}, {10, 100}, false},   // 3 beside a vertical segment
        {{12, 50}, {10, 0}, {10, 100}, true},
        {{10, 101}, {10, 0}, {10, 100}, false},  // beyond its end
        {{50, 12}, {0, 10}, {100, 10}, true},
        {{50, 13}, {0, 10}, {100, 10}, false},
        {{50, 52}, {0, 0}, {100, 100}, true},
        {{50, 55}, {0, 0}, {100, 100}, false},
        {{101, 101}, {0, 0}, {100, 100}, false}, // outside the x range
        // A steep segment: a point on its extension inside its x range counts.
        {{1, 40}, {0, 0}, {1, 10}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPointNearSegment(c.p, c.a, c.b), c.near) << c.p.x << "," << c.p.y;
}

int CountColour(EDibBitmap& dib, COLORREF c)
{
    int n = 0;
    for (int y = 0; y < dib.m_height; ++y)
        for (int x = 0; x < dib.m_width; ++x) {
            BYTE r, g, b;
            dib.GetPixel(x, y, &r, &g, &b);
            n += RGB(r, g, b) == c;
        }
    return n;
}

COLORREF At(EDibBitmap& dib, int x, int y)
{
    BYTE r, g, b;
    dib.GetPixel(x, y, &r, &g, &b);
    return RGB(r, g, b);
}

// The same picture under a line drawn both ways: black, or colours hashed
// from each pixel's place.
void PaintBoth(GdiCanvas& canvas, EDibBitmap& dib, bool black)
{
    for (int y = 0; y < dib.m_height; ++y)
        for (int x = 0; x < dib.m_width; ++x) {
            const unsigned h = black ? 0 : unsigned(x * 2654435761u) ^ unsigned(y * 40503u);
            const COLORREF c = RGB(h & 0xFF, (h >> 8) & 0xFF, (h >> 16) & 0xFF);
            SetPixel(canvas.dc, x, y, c);
            dib.SetPixel(x, y, c);
        }
}

void White(EDibBitmap& dib)
{
    for (int y = 0; y < dib.m_height; ++y)
        for (int x = 0; x < dib.m_width; ++x)
            dib.SetPixel(x, y, RGB(255, 255, 255));
}

TEST_F(ChartHelpersTest, AntialiasedLinesDrawStraightRunsSolid)
{
    EDibBitmap dib;
    dib.Create(nullptr, 20, 20);
    White(dib);
    DrawAntialiasedLineDib(dib, 0, 0, 10, 0, 0);
    EXPECT_EQ(CountColour(dib, 0), 11);
    White(dib);
    DrawAntialiasedLineDib(dib, 0, 0, 5, 5, 0);
    EXPECT_EQ(CountColour(dib, 0), 6);
    EXPECT_EQ(At(dib, 3, 3), 0u);
    White(dib);
    DrawAntialiasedLineDib(dib, 4, 2, 4, 9, 0);
    EXPECT_EQ(CountColour(dib, 0), 8);
}

TEST_F(ChartHelpersTest, AntialiasedLineBlendsThePairBesideTheIdealLine)
{
    EDibBitmap dib;
    dib.Create(nullptr, 20, 20);
    White(dib);
    DrawAntialiasedLineDib(dib, 0, 0, 10, 3, 0);
    // First step: weight 19660 >> 8 = 76; a dark line over white gives the
    // first pixel of the pair k = 76 and the second 255 - 76.
    EXPECT_EQ(At(dib, 1, 0), RGB(76, 76, 76));
    EXPECT_EQ(At(dib, 1, 1), RGB(179, 179, 179));
    EXPECT_EQ(At(dib, 0, 0), 0u);
    EXPECT_EQ(At(dib, 10, 3), 0u);

    // Drawn either way round, the same pixels.
    EDibBitmap back;
    back.Create(nullptr, 20, 20);
    White(back);
    White(dib);
    DrawAntialiasedLineDib(dib, 0, 0, 10, 5, RGB(200, 0, 0));
    DrawAntialiasedLineDib(back, 10, 5, 0, 0, RGB(200, 0, 0));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(At(dib, x, y), At(back, x, y)) << x << "," << y;
}

// The bitmap lines write straight to the bits when they stay inside them and
// check each pixel near the edges; either way they must match the line drawn
// pixel by pixel through a device context, over a picture of many colours, in
// 24 and 32 bits.
TEST_F(ChartHelpersTest, DeviceContextLineMatchesTheBitmapLine)
{
    struct Line {
        int x0, y0, x1, y1;
        COLORREF colour;
    };
    const Line lines[] = {
        {2, 1, 17, 12, RGB(0, 0, 160)},  {17, 12, 2, 1, RGB(250, 240, 10)}, {3, 18, 5, 2, RGB(90, 90, 90)},
        {1, 0, 18, 18, RGB(10, 200, 30)}, {0, 5, 19, 7, RGB(255, 0, 255)},   {6, 19, 9, 0, RGB(0, 0, 0)},
        {12, 4, 12, 15, RGB(200, 0, 0)}, {4, 9, 16, 9, RGB(0, 90, 200)},    {2, 2, 8, 14, RGB(40, 160, 250)},
        {5, 6, 6, 16, RGB(128, 128, 128)}, {18, 3, 1, 4, RGB(255, 255, 255)},
    };
    for (int bits : {24, 32}) {
        GdiCanvas canvas(20, 20);
        EDibBitmap dib;
        dib.Create(nullptr, 20, 20, bits);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                const COLORREF c = RGB((x * 41 + y * 7) & 0xFF, (y * 29) & 0xFF, (x * y * 3) & 0xFF);
                SetPixel(canvas.dc, x, y, c);
                dib.SetPixel(x, y, c);
            }
        for (const Line& l : lines) {
            DrawAntialiasedLine(canvas.dc, l.x0, l.y0, l.x1, l.y1, l.colour);
            DrawAntialiasedLineDib(dib, l.x0, l.y0, l.x1, l.y1, l.colour);
        }
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(canvas.At(x, y) & 0xFFFFFF, At(dib, x, y)) << bits << " bits at " << x << "," << y;
    }
}

// A chart line drawn as a polyline takes the blends of two pixels side by
// side at once where it can, in integers where they give what the doubles
// give; its pixels must still be those of the line drawn pixel by pixel:
// steep runs of every height (so every weight) leaning either way, straight
// and shallow runs, and ends on the edges, over many colours, and over black
// in colours whose blends at a few weights fall just short in doubles.
TEST_F(ChartHelpersTest, APolylineMatchesTheLineDrawnPixelByPixel)
{
    constexpr int kW = 40, kH = 300;
    const POINT points[] = {{5, 0},   {6, 299}, {7, 2},   {7, 150}, {9, 151}, {8, 40},  {10, 290}, {11, 3},
                            {30, 10}, {31, 11}, {31, 200}, {0, 230}, {1, 100}, {39, 101}, {38, 299}, {20, 5},
                            {21, 260}, {20, 7},  {22, 180}, {25, 181}, {24, 60}, {26, 61}, {12, 120}, {13, 119},
                            {13, 20},  {14, 21}, {14, 280}};
    struct Case {
        COLORREF colour;
        bool black;  // over black, else over hashed colours
    };
    const Case cases[] = {{RGB(0, 0, 0), false},        {RGB(255, 255, 255), false}, {RGB(200, 40, 90), false},
                          {RGB(128, 128, 128), false},  {RGB(85, 170, 153), true},   {RGB(150, 165, 75), true}};
    for (const auto& [colour, black] : cases) {
        for (int bits : {24, 32}) {
            GdiCanvas canvas(kW, kH);
            EDibBitmap dib;
            dib.Create(nullptr, kW, kH, bits);
            PaintBoth(canvas, dib, black);
            {
                AntialiasedPolyline line(dib, colour);
                for (size_t i = 1; i < std::size(points); ++i) {
                    const POINT a = points[i - 1], b = points[i];
                    DrawAntialiasedLine(canvas.dc, a.x, a.y, b.x, b.y, colour);
                    line.Segment(a.x, a.y, b.x, b.y);
                }
            }
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    ASSERT_EQ(canvas.At(x, y) & 0xFFFFFF, At(dib, x, y))
                        << bits << " bits, colour " << colour << ", at " << x << "," << y;
        }
    }
}

// Points given a stretch at a time join each run of points that have a
// value, segment by segment as above; a point after one without a value (or
// the first) begins a run with a pixel of its own (a lone point among them),
// and a point on the one before draws nothing. The walk goes on from one
// call to the next.
TEST_F(ChartHelpersTest, PointsJoinEachRunAcrossCalls)
{
    constexpr int kW = 40, kH = 120;
    struct Point {
        int x, y;
        bool have;
    };
    const Point points[] = {{3, 5, true},    {4, 90, true},  {4, 90, true},  {5, 40, true},  {6, 41, false},
                            {7, 100, true},  {8, 3, true},   {9, 3, true},   {10, 119, true}, {11, 60, false},
                            {12, 61, true},  {13, 20, false}, {14, 118, true}, {14, 20, true}, {39, 10, true},
                            {30, 119, true}, {31, 60, false}, {0, 7, true},   {20, 8, true},  {21, 70, true}};
    const COLORREF colour = RGB(200, 40, 90);
    for (int bits : {24, 32}) {
        GdiCanvas canvas(kW, kH);
        EDibBitmap dib;
        dib.Create(nullptr, kW, kH, bits);
        PaintBoth(canvas, dib, false);
        const Point* last = nullptr;
        for (const Point& p : points) {
            if (!p.have) {
                last = nullptr;
                continue;
            }
            if (!last)
                SetPixel(canvas.dc, p.x, p.y, colour);
            else if (p.x != last->x || p.y != last->y)
                DrawAntialiasedLine(canvas.dc, last->x, last->y, p.x, p.y, colour);
            last = &p;
        }
        AntialiasedPolyline::Walk walk;
        {
            AntialiasedPolyline line(dib, colour);
            // Calls that end inside a run, at a point without a value and on a repeated point.
            for (const auto& [from, to] : {std::pair{0, 2}, {2, 6}, {6, 13}, {13, 20}}) {
                int xs[20], ys[20];
                bool have[20];
                for (int k = from; k < to; ++k)
                    xs[k - from] = points[k].x, ys[k - from] = points[k].y, have[k - from] = points[k].have;
                line.Points(xs, ys, have, uint32_t(to - from), walk);
            }
        }
        EXPECT_TRUE(walk.started);
        EXPECT_EQ(walk.start.x, 0);
        EXPECT_EQ(walk.start.y, 7);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                ASSERT_EQ(canvas.At(x, y) & 0xFFFFFF, At(dib, x, y)) << bits << " bits, at " << x << "," << y;
    }
}

// A picture in plain RGB values and the antialiased line drawn on it one
// pixel at a time, written out here: both ends in the line's colour; a
// horizontal, vertical or diagonal line solid; any other walks its longer
// side with a 16-bit fraction, and at each step blends the two pixels
// astride the ideal line. The first of the pair takes 255 - weight over a
// background no brighter than the line (by 299 R + 587 G + 114 B), weight
// over a brighter one; the second the other share. Pixels off the picture
// are left out.
struct PlainPicture {
    int w, h;
    std::vector<COLORREF> px;

    bool Inside(int x, int y) const { return x >= 0 && x < w && y >= 0 && y < h; }
    void Set(int x, int y, COLORREF c)
    {
        if (Inside(x, y))
            px[size_t(y * w + x)] = c;
    }
    void Blend(int x, int y, COLORREF line, int weight, bool first)
    {
        if (!Inside(x, y))
            return;
        const COLORREF under = px[size_t(y * w + x)];
        auto luma = [](COLORREF c) { return 299 * GetRValue(c) + 587 * GetGValue(c) + 114 * GetBValue(c); };
        const bool lineBrighter = luma(line) >= luma(under);
        const double k = ((first == lineBrighter) ? 255 - weight : weight) / 255.0;
        auto channel = [k](int l, int b) { return l < b ? int(l + k * (b - l)) : int(b + k * (l - b)); };
        px[size_t(y * w + x)] = RGB(channel(GetRValue(line), GetRValue(under)), channel(GetGValue(line), GetGValue(under)),
                                    channel(GetBValue(line), GetBValue(under)));
    }
    void Line(int x0, int y0, int x1, int y1, COLORREF c)
    {
        if (y0 > y1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        Set(x0, y0, c);
        const int dx = std::abs(x1 - x0), dy = y1 - y0, xdir = x1 >= x0 ? 1 : -1;
        if (dx == 0 || dy == 0 || dx == dy) {
            for (int i = 1; i <= std::max(dx, dy); ++i)
                Set(x0 + (dx ? xdir * i : 0), y0 + (dy ? i : 0), c);
            return;
        }
        const bool steep = dy > dx;
        const unsigned adj = steep ? unsigned((uint64_t(dx) << 16) / unsigned(dy)) : unsigned((uint64_t(dy) << 16) / unsigned(dx));
        unsigned acc = 0;
        int x = x0, y = y0;
        for (int i = 1; i < (steep ? dy : dx); ++i) {
            acc += adj;
            const bool carry = acc > 0xFFFF;
            acc &= 0xFFFF;
            if (steep) {
                x += carry ? xdir : 0;
                ++y;
            } else {
                y += carry ? 1 : 0;
                x += xdir;
            }
            const int weight = int(acc >> 8);
            Blend(x, y, c, weight, true);
            Blend(steep ? x + xdir : x, steep ? y : y + 1, c, weight, false);
        }
        Set(x1, y1, c);
    }
};

// The points of a chart line as a walk over a picture kW by kH, made from a
// seed: each step moves x by one of steps and y by up to jump either way.
std::vector<POINT> WalkPoints(unsigned seed, int kW, int kH, std::vector<int> steps, int jump, int count)
{
    unsigned state = seed;
    auto next = [&state](int n) {
        state = state * 1103515245u + 12345u;
        return int((state >> 8) % unsigned(n));
    };
    // x keeps one column clear of either side, where a bottom-up bitmap's
    // pixel past a row's end is the next row's first; a walk that would
    // leave the columns starts again on the other side.
    std::vector<POINT> points{{1 + next(kW - 2), next(kH)}};
    for (int i = 1; i < count; ++i) {
        const POINT last = points.back();
        const int x = 1 + (int(last.x) - 1 + steps[size_t(next(int(steps.size())))] + (kW - 2)) % (kW - 2);
        const int y = std::clamp(int(last.y) + next(2 * jump + 1) - jump, 0, kH - 1);
        points.push_back({x, y});
    }
    return points;
}

// Polylines of every kind a chart draws, batched however their segments
// fall, must give the pixels of the line drawn one pixel at a time in
// their order: runs of every length, one-column steps, wider steep and
// shallow steps, flat and diagonal ones, lines that go back over
// themselves, and walks along the picture's first and last rows (drawn
// pixel by pixel there), in colours over hashed backgrounds and, for
// colours whose blends fall just short in doubles, over black.
TEST_F(ChartHelpersTest, RandomPolylinesMatchThePlainDrawing)
{
    constexpr int kW = 64, kH = 160;
    struct Walk {
        const char* name;
        std::vector<int> steps;
        int jump;
    };
    const Walk walks[] = {
        {"narrowest zoom: a column or the next", {0, 1}, 12},
        {"tall jumps on neighbouring columns", {0, 1, 1}, 90},
        {"short zigzags that overlap", {0, 1, -1}, 3},
        {"every slope class", {-3, -2, -1, 0, 1, 2, 3, 5, 9}, 20},
        {"flat and shallow", {-11, -5, -2, 2, 5, 11}, 2},
    };
    struct Colour {
        COLORREF colour;
        bool black;
    };
    const Colour colours[] = {{RGB(0, 0, 0), false},       {RGB(255, 255, 255), false}, {RGB(200, 40, 90), false},
                              {RGB(128, 128, 128), false}, {RGB(85, 170, 153), true},   {RGB(150, 165, 75), true}};
    for (size_t w = 0; w < std::size(walks); ++w) {
        SCOPED_TRACE(walks[w].name);
        for (unsigned seed = 1; seed <= 3; ++seed) {
            std::vector<POINT> points = WalkPoints(seed * 7919u + unsigned(w), kW, kH, walks[w].steps, walks[w].jump, 300);
            // Lines reach the first and the last row at times.
            for (size_t i = 40; i < points.size(); i += 53)
                points[i].y = i % 2 ? 0 : kH - 1;
            for (const auto& [colour, black] : colours) {
                for (int bits : {24, 32}) {
                    PlainPicture plain{kW, kH, std::vector<COLORREF>(size_t(kW * kH))};
                    EDibBitmap dib;
                    dib.Create(nullptr, kW, kH, bits);
                    for (int y = 0; y < kH; ++y)
                        for (int x = 0; x < kW; ++x) {
                            const unsigned h = black ? 0 : unsigned(x * 2654435761u) ^ unsigned(y * 40503u) ^ seed;
                            const COLORREF c = RGB(h & 0xFF, (h >> 8) & 0xFF, (h >> 16) & 0xFF);
                            plain.px[size_t(y * kW + x)] = c;
                            dib.SetPixel(x, y, c);
                        }
                    {
                        AntialiasedPolyline line(dib, colour);
                        for (size_t i = 1; i < points.size(); ++i) {
                            const POINT a = points[i - 1], b = points[i];
                            plain.Line(a.x, a.y, b.x, b.y, colour);
                            line.Segment(a.x, a.y, b.x, b.y);
                        }
                    }
                    for (int y = 0; y < kH; ++y)
                        for (int x = 0; x < kW; ++x)
                            ASSERT_EQ(plain.px[size_t(y * kW + x)], At(dib, x, y))
                                << "seed " << seed << ", " << bits << " bits, colour " << colour << ", at " << x << ","
                                << y;
                }
            }
        }
    }
}

TEST_F(ChartHelpersTest, FarAwayEndsAreCutToTheBitmap)
{
    EDibBitmap dib;
    dib.Create(nullptr, 50, 50);
    White(dib);
    DrawAntialiasedLineDib(dib, 10, 10, 20, 2000000000, 0);
    DrawAntialiasedLineDib(dib, -2000000000, -5, 2000000000, 7, 0);
    EXPECT_LT(CountColour(dib, RGB(255, 255, 255)), 50 * 50);
}

// A line with an end well off the bitmap must still put inside it the pixels
// of its whole walk: shortening the walk to the bitmap's part would start the
// fraction afresh and shift its blends. Off either side a pixel wraps to the
// neighbouring row's far end, so the outer columns are not compared.
TEST_F(ChartHelpersTest, LinesReachingFarOffKeepThePixelsOfTheirWholeWalk)
{
    constexpr int kW = 64, kH = 40;
    struct Line {
        int x0, y0, x1, y1;
    };
    const Line lines[] = {
        {10, -40, 30, 50},  {5, 3, 40, 400},   {-100, 5, 30, 20},  {-300, -200, 50, 39}, {70, -5, -40, 30},
        {60, 45, -5, -300}, {3, 5, 200, 6},    {-50, 10, 100, 10}, {10, -50, 10, 100},   {-30, -30, 80, 80},
        {90, -20, 20, 50},  {20, 41, 25, 90},  {-9, 60, 70, -19},  {32, -1000, 33, 1000},
    };
    for (int bits : {24, 32})
        for (const Line& l : lines) {
            PlainPicture plain{kW, kH, std::vector<COLORREF>(size_t(kW * kH))};
            EDibBitmap dib;
            dib.Create(nullptr, kW, kH, bits);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    const unsigned h = unsigned(x * 2654435761u) ^ unsigned(y * 40503u);
                    const COLORREF c = RGB(h & 0xFF, (h >> 8) & 0xFF, (h >> 16) & 0xFF);
                    plain.px[size_t(y * kW + x)] = c;
                    dib.SetPixel(x, y, c);
                }
            plain.Line(l.x0, l.y0, l.x1, l.y1, RGB(230, 40, 40));
            DrawAntialiasedLineDib(dib, l.x0, l.y0, l.x1, l.y1, RGB(230, 40, 40));
            for (int y = 0; y < kH; ++y)
                for (int x = 3; x < kW - 3; ++x)
                    ASSERT_EQ(plain.px[size_t(y * kW + x)], At(dib, x, y))
                        << bits << " bits, line " << l.x0 << "," << l.y0 << " to " << l.x1 << "," << l.y1 << ", at "
                        << x << "," << y;
        }
}

TEST_F(ChartHelpersTest, AntialiasedTextIsThePlatformText)
{
    EXPECT_TRUE(IsAntialiasBound());
    GdiCanvas a(80, 20), b(80, 20);
    EXPECT_TRUE(TextOutAntialiased(a.dc, 2, 2, "3500.25", 7));
    EXPECT_TRUE(TextOut(b.dc, 2, 2, "3500.25", 7));
    EXPECT_EQ(a.Pixels(), b.Pixels());
    EXPECT_GT(a.Count(RGB(0, 0, 0)), 0);
}

TEST_F(ChartHelpersTest, ConvertBitmapFileWritesTheFormatOfTheExtension)
{
    TempFolder dir;
    GdiCanvas c(16, 8, true);
    c.Fill(RGB(10, 200, 30));
    const std::string bmp = dir.Path("shot.bmp"), png = dir.Path("shot.png"), jpg = dir.Path("shot.jpg");
    ASSERT_TRUE(SaveBitmapFile(c.bmp, bmp.c_str()));
    EXPECT_TRUE(ConvertBitmapFile(bmp.c_str(), png.c_str()));
    EXPECT_TRUE(ConvertBitmapFile(bmp.c_str(), jpg.c_str()));
    EXPECT_EQ(dir.Read("shot.png").substr(0, 4), "\x89PNG");
    EXPECT_EQ(dir.Read("shot.jpg").substr(0, 2), "\xFF\xD8");
    EXPECT_FALSE(ConvertBitmapFile(dir.Path("missing.bmp").c_str(), dir.Path("x.png").c_str()));
    EXPECT_FALSE(dir.Exists("x.png"));
}

} // namespace

// A band of eight one-pixel columns is written a row at a time, its pieces
// taken as layers; every column must still come out as its pieces written
// one by one in their order: a later piece over an earlier one, rows off the
// bitmap left out, columns without pieces and those beside the band kept. A
// piece the band has no layer left for goes in after what it holds is painted.
TEST_F(ChartHelpersTest, AColumnBandPaintsEachColumnsPiecesInTheirOrder)
{
    constexpr int kW = 20, kH = 30;
    struct ColumnPiece {
        int top, bottom;
        uint32_t pixel;
    };
    using Pieces = std::vector<ColumnPiece>;
    const uint32_t red = 0xFFFF0000u, green = 0xFF00FF00u, blue = 0xFF0000FFu, grey = 0xFF808080u;
    struct Case {
        const char* name;
        int x0;
        std::vector<std::pair<int, Pieces>> columns;  // band column, its pieces
    };
    Pieces nine;
    for (int k = 0; k < 9; ++k)
        nine.push_back(ColumnPiece{k * 2, k * 2 + 4, k % 2 ? red : blue});
    // Twelve pieces of one colour, each touching the one before: more than
    // there are layers unless they are taken as one.
    Pieces touching;
    for (int k = 0; k < 12; ++k)
        touching.push_back(ColumnPiece{k * 2, k * 2 + 1, green});
    const Case cases[] = {
        {"sticks of every height, some columns empty", 3,
         {{0, {{10, 29, red}}}, {1, {{28, 29, green}}}, {3, {{0, 29, blue}}}, {4, {{15, 15, grey}}}, {7, {{2, 9, red}}}}},
        {"later over earlier", 6,
         {{0, {{5, 20, red}, {8, 12, green}}},
          {2, {{8, 12, green}, {5, 20, red}}},
          {5, {{0, 10, blue}, {10, 20, red}, {9, 11, grey}, {3, 4, green}}}}},
        {"cut at the top and the bottom", 12,
         {{0, {{-5, 3, red}}}, {1, {{25, 40, green}}}, {2, {{31, 50, blue}, {-10, -2, red}}}, {6, {{-100, 100, grey}}}}},
        {"more pieces than layers", 0, {{0, nine}, {1, {{4, 6, green}}}, {7, nine}}},
        {"two candles: body and wicks of a colour, the later candle over the earlier", 8,
         {{0, {{10, 14, red}, {6, 9, red}, {15, 18, red}, {12, 16, green}, {9, 11, green}, {17, 22, green}}},
          {1, {{10, 14, red}, {6, 9, red}, {15, 18, red}, {16, 20, red}, {12, 15, red}, {21, 25, red}}},
          {3, {{5, 8, blue}, {9, 12, blue}, {20, 24, blue}}}}},
        {"a colour again after another one, and a gap between pieces of a colour", 4,
         {{0, {{5, 9, red}, {8, 12, green}, {10, 14, red}}},
          {2, {{5, 9, red}, {11, 14, red}, {12, 12, green}}},
          {4, touching},
          {6, {{0, 3, grey}, {4, 6, grey}, {2, 2, blue}, {1, 5, grey}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EDibBitmap band, plain;
        for (EDibBitmap* dib : {&band, &plain}) {
            dib->Create(nullptr, kW, kH, 32);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    dib->SetPixel(x, y, RGB(x * 11, y * 7, 60));
        }
        ColumnBand kept;
        for (const auto& [column, list] : c.columns)
            for (const ColumnPiece& p : list) {
                for (int y = std::max(p.top, 0); y <= std::min(p.bottom, kH - 1); ++y)
                    plain.SetPixel(c.x0 + column, y, RGB((p.pixel >> 16) & 0xFF, (p.pixel >> 8) & 0xFF, p.pixel & 0xFF));
                if (!kept.Add(column, p.top, p.bottom, p.pixel)) {
                    PaintColumnBand(band, c.x0, kept);
                    kept.Clear();
                    ASSERT_TRUE(kept.Add(column, p.top, p.bottom, p.pixel));
                }
            }
        PaintColumnBand(band, c.x0, kept);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                ASSERT_EQ(At(plain, x, y), At(band, x, y)) << "at " << x << "," << y;
    }
}
