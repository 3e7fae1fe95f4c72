// Fans and regression figures: their rays, the fit of the closes and the
// parallels through the extreme bars.
#include "LineFrame.h"
#include "support/GdiCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

class LineFansTest : public ::testing::Test {
protected:
    LineFansTest() : canvas(700, 440) { canvas.Fill(LineFrame::kBack); }
    bool Blank() const { return canvas.Ink(LineFrame::kBack).right == 0; }
    // Row of the segment p-q at column x.
    static double RowAt(const LinePoint& p, const LinePoint& q, int x)
    {
        return p.y + double(q.y - p.y) * (x - p.x) / (q.x - p.x);
    }
    LineFrame frame;
    GdiCanvas canvas;
};

TEST_F(LineFansTest, FansWhoseSecondAnchorLiesLeftAreNeitherComputedNorPainted)
{
    for (int kind : {9, 12}) {
        auto line = frame.Placed(kind, {LineFrame::Centre(30), 300}, {LineFrame::Centre(10), 200});
        line->CalcDerivedPoints(canvas.dc, false);
        EXPECT_TRUE(Blank()) << kind;
        for (int i = 0; i < line->DerivedCount; ++i)
            EXPECT_EQ(line->Derived[i].x, 0) << kind;
    }
}

TEST_F(LineFansTest, AGannFanFourPixelsWideHasUprightRaysButTheOneThroughTheAnchor)
{
    auto line = frame.Placed(9, {LineFrame::Centre(10), 300}, {LineFrame::Centre(10), 200});
    line->Anchors[1].x = line->Anchors[0].x + 4;
    line->EndEdit(canvas.dc);
    const int x0 = line->Anchors[0].x;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(line->Derived[2 * i + 1].x, x0) << i;
        EXPECT_EQ(line->Derived[2 * i + 1].y, LineFrame::kArea.top) << i;
    }
    // Ray 5 runs through the second anchor.
    EXPECT_NEAR(RowAt(line->Derived[8], line->Derived[9], x0 + 4), 200, 2);
    EXPECT_FALSE(Blank());
}

// Under 5 pixels high the second group's rays are level at the first anchor's
// row; from an anchor above or below the area they stay there, off the area.
TEST_F(LineFansTest, AGannFanUnderFivePixelsHighKeepsItsLevelRaysOnTheAnchorsRow)
{
    struct Case {
        int y0, y1;
    } cases[] = {{LineFrame::kArea.bottom + 10, LineFrame::kArea.bottom + 13},
                 {LineFrame::kArea.top - 10, LineFrame::kArea.top - 13},
                 {300, 304},
                 {300, 296}};
    for (const Case& c : cases) {
        auto line = frame.Placed(9, {LineFrame::Centre(10), 300}, {LineFrame::Centre(30), 300});
        const LinePoint first{LineFrame::Centre(10), c.y0}, second{LineFrame::Centre(30), c.y1};
        line->CalcGannLines(first, second);
        for (int k = 1; k <= 4; ++k) {
            EXPECT_EQ(line->Derived[9 + 2 * k].x, LineFrame::kArea.right) << c.y0 << " ray " << 5 + k;
            EXPECT_EQ(line->Derived[9 + 2 * k].y, c.y0) << c.y0 << " ray " << 5 + k;
        }
    }
}

TEST_F(LineFansTest, RisingSpeedLinesLeavingOnTheRightEndAtTheRightEdge)
{
    auto line = frame.Placed(12, {LineFrame::Centre(60), 400}, {LineFrame::Centre(70), 380});
    line->CalcDerivedPoints(canvas.dc, false);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(line->Derived[2 * i].x, LineFrame::Centre(60));
        EXPECT_EQ(line->Derived[2 * i + 1].x, LineFrame::kArea.right) << i;
    }
    EXPECT_EQ(line->Derived[5].y, 400 - int(20.0 / 80 * (650 - LineFrame::Centre(60)))) << "through the anchor";
    EXPECT_FALSE(Blank());
}

TEST_F(LineFansTest, RegressionLinesFitTheClosesAndPassThroughTheExtremes)
{
    auto zone = frame.Placed(13, {LineFrame::Centre(5), 200}, {LineFrame::Centre(40), 200});
    zone->CalcDerivedPoints(canvas.dc, false);
    EXPECT_FALSE(Blank());
    const LinePoint* d = zone->Derived;
    // Anchors sit on the regression line.
    EXPECT_EQ(zone->Anchors[0].y, d[4].y);
    EXPECT_EQ(zone->Anchors[1].y, d[5].y);
    // Parallels: the same slope within rounding.
    const double slope = double(d[5].y - d[4].y) / (d[5].x - d[4].x);
    EXPECT_NEAR(double(d[1].y - d[0].y) / (d[1].x - d[0].x), slope, 0.02);
    EXPECT_NEAR(double(d[3].y - d[2].y) / (d[3].x - d[2].x), slope, 0.02);
    // Through the highest high and the lowest low of bars 6 to 40.
    int hi = 6, lo = 6;
    for (int i = 6; i <= 40; ++i) {
        if (frame.bars[i].high > frame.bars[hi].high)
            hi = i;
        if (frame.bars[i].low < frame.bars[lo].low)
            lo = i;
    }
    EXPECT_NEAR(RowAt(d[0], d[1], LineFrame::Centre(hi)), 420 - frame.bars[hi].high * 4, 2);
    EXPECT_NEAR(RowAt(d[2], d[3], LineFrame::Centre(lo)), 420 - frame.bars[lo].low * 4, 2);
    // The fit: closes scatter round the line on both sides.
    int above = 0, below = 0;
    for (int i = 6; i <= 40; ++i) {
        const double row = RowAt(d[4], d[5], LineFrame::Centre(i));
        (420 - frame.bars[i].close * 4 < row ? above : below) += 1;
    }
    EXPECT_GT(above, 5);
    EXPECT_GT(below, 5);
}

TEST_F(LineFansTest, TheChannelsExtensionsEndAtTheRightEdge)
{
    auto channel = frame.Placed(14, {LineFrame::Centre(20), 200}, {LineFrame::Centre(30), 200});
    channel->CalcDerivedPoints(canvas.dc, false);
    for (int i : {6, 7, 8}) {
        const LinePoint& e = channel->Derived[i];
        const bool edge = e.x == LineFrame::kArea.right;
        const bool leftEarly = e.y == LineFrame::kArea.top || e.y == LineFrame::kArea.bottom;
        EXPECT_TRUE(edge || leftEarly) << i << ": " << e.x << "," << e.y;
    }
}

TEST_F(LineFansTest, ARangeOfOneBarOrWithoutBarRecordsShowsNoFigure)
{
    auto single = frame.Placed(13, {LineFrame::Centre(10), 200}, {LineFrame::Centre(11), 200});
    single->CalcDerivedPoints(canvas.dc, true);
    auto missing = frame.Placed(14, {LineFrame::Centre(10), 200}, {LineFrame::Centre(30), 200});
    missing->Context.BarCount = 0;
    missing->CalcDerivedPoints(canvas.dc, false);
    // Only the handles of the selected single-bar zone.
    const RECT ink = canvas.Ink(LineFrame::kBack);
    EXPECT_GE(ink.left, LineFrame::Centre(10) - 3);
    EXPECT_LE(ink.right, LineFrame::Centre(11) + 4);
}

TEST_F(LineFansTest, ABarMissingFromTheRecordsAddsNothing)
{
    // Bars 20 to 24 lose their records: the fit takes the others only.
    auto full = frame.Placed(13, {LineFrame::Centre(10), 200}, {LineFrame::Centre(30), 200});
    full->CalcDerivedPoints(canvas.dc, false);
    LineFrame gap;
    gap.bars.erase(gap.bars.begin() + 20, gap.bars.begin() + 25);
    gap.context.Bars = gap.bars.data();
    gap.context.BarCount = int(gap.bars.size());
    auto partial = gap.Placed(13, {LineFrame::Centre(10), 200}, {LineFrame::Centre(30), 200});
    GdiCanvas other(700, 440);
    partial->CalcDerivedPoints(other.dc, false);
    EXPECT_EQ(partial->Derived[4].Set, 1);
    EXPECT_NE(partial->Derived[5].y, full->Derived[5].y);
}

// The fit as plain doubles, the running sum of t * v truncated bar by bar:
// the rows of the regression line at its two ends.
bool ReferenceFit(const CLineContext& c, int x0, int x1, int& y0, int& y1)
{
    const double step = c.BarWidth + c.BarGap;
    const int b = int((x0 - c.Area.left) / step + c.FirstBar);
    int e = int((x1 - c.Area.left) / step + c.FirstBar);
    e = std::min(e, c.FirstBar + c.ShownBars - 1);
    if (e <= b)
        return false;
    const double scale = c.PriceScale();
    double St = 0, Stt = 0, Sv = 0, Stv = 0;
    for (int i = b + 1; i <= e; ++i) {
        const double t = i - b;
        St += t;
        Stt += t * t;
        const double v = scale * (c.Bars[i].close / 1.0 - c.MinPrice);
        Sv += int(v);
        Stv = int(Stv + t * v);
    }
    const int n = e - b;
    const double u = (n * Stv - St * Sv) / (n * Stt - St * St);
    const double cut = (Sv - St * u) / n;
    y0 = c.Area.bottom - int(cut);
    y1 = c.Area.bottom - int(cut + n * u);
    return true;
}

TEST_F(LineFansTest, RegressionLinesMatchAFitInPlainDoublesOverEveryRange)
{
    // Whole and fractional pixels a bar, closes below the area (negative
    // values) and an upside-down area.
    const double ranges[][2] = {{0, 100}, {0.3, 97.1}, {40.3, 100.9}, {100, 0}, {30.7, 70.1}};
    for (const auto& range : ranges) {
        LineFrame f;
        for (size_t i = 0; i < f.bars.size(); ++i)
            f.bars[i].close = 50 + int(45 * std::sin(double(i) * i / 97.0));
        f.context.MinPrice = range[0];
        f.context.MaxPrice = range[1];
        int compared = 0;
        for (int first = 0; first < 75; first += 3) {
            for (int last = first + 2; last < 80; last += 5) {
                auto line = f.Placed(13, {LineFrame::Centre(first), 200}, {LineFrame::Centre(last), 200});
                line->CalcDerivedPoints(canvas.dc, false);
                int y0 = 0, y1 = 0;
                ASSERT_TRUE(ReferenceFit(f.context, line->Anchors[0].x, line->Anchors[1].x, y0, y1));
                const RECT& r = LineFrame::kArea;
                if (y0 < r.top || y0 >= r.bottom || y1 < r.top || y1 >= r.bottom)
                    continue;  // moved onto the area
                EXPECT_EQ(line->Derived[4].y, y0) << range[0] << " " << first << "-" << last;
                EXPECT_EQ(line->Derived[5].y, y1) << range[0] << " " << first << "-" << last;
                ++compared;
            }
        }
        EXPECT_GT(compared, 20) << range[0];  // most fits lie on the area
    }
}

} // namespace
