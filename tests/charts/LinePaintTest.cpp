// Drawn lines on a device context: XOR painting, the geometry of each kind,
// labels, shapes and handles.
#include "LineFrame.h"
#include "support/GdiCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace {

// Paints lines onto a GDI canvas and reads back both the pixels and the Derived points. The
// fixture fills a 700 by 440 canvas with the background colour; a test then takes a line from
// frame.Placed, calls CalcDerivedPoints with the canvas's device context and a flag for selected,
// and compares. Many kinds are painted in XOR, so what is already on the canvas matters: the same
// call made twice erases itself. Tests that need an untouched or a reference picture therefore
// fill a further GdiCanvas beside the fixture's own.
class LinePaintTest : public ::testing::Test {
protected:
    LinePaintTest() : canvas(700, 440) { canvas.Fill(LineFrame::kBack); }
    // Returns an int rather than a bool so that tests can add the results up into a count of lit
    // pixels, as the cycle and sine tests do.
    int Lit(int x, int y) const { return canvas.At(x, y) != LineFrame::kBack; }
    // Rows of column x that are lit inside the area.
    std::set<int> LitRows(int x) const
    {
        std::set<int> rows;
        for (int y = LineFrame::kArea.top; y <= LineFrame::kArea.bottom; ++y)
            if (Lit(x, y))
                rows.insert(y);
        return rows;
    }
    LineFrame frame;
    GdiCanvas canvas;
};

TEST_F(LinePaintTest, PaintingTwiceRestoresEveryKindButLabelsTextsAndArrows)
{
    // The reference is taken before the first painting. Each kind has to leave the canvas exactly
    // like this, because the next kind in the loop starts from whatever the previous one left.
    const std::vector<COLORREF> blank = canvas.Pixels();
    for (int kind : {1, 2, 3, 4, 7, 8, 9, 11, 12, 13, 14, 24, 25, 26, 27}) {
        SCOPED_TRACE(kind);
        auto line = frame.Placed(kind, {LineFrame::Centre(10), 300}, {LineFrame::Centre(30), 150});
        // Selected is true in both calls, so the handles have to cancel along with the line. A
        // call with true followed by one with false would leave the handles standing.
        line->CalcDerivedPoints(canvas.dc, true);
        EXPECT_NE(canvas.Pixels(), blank) << "the first painting shows";
        line->CalcDerivedPoints(canvas.dc, true);
        EXPECT_EQ(canvas.Pixels(), blank);
    }
}

TEST_F(LinePaintTest, LinesShowInTheirColourOverTheBackground)
{
    auto line = frame.Placed(24, {LineFrame::Centre(10), 200});
    line->CalcDerivedPoints(canvas.dc, false);
    // XOR with a black background leaves the pen colour as it is, which is why the next check can
    // expect plain kLine. Column 300 lies well away from the anchor at bar 10, so the line itself
    // is read and not something drawn round its anchor.
    EXPECT_EQ(canvas.At(300, 200), line->Color ^ 0u) << "pen = colour XOR background, background black";
    EXPECT_EQ(canvas.At(300, 200), LineFrame::kLine);
}

TEST_F(LinePaintTest, ATwoPointLineThroughLevelOrUprightAnchorsSpansTheArea)
{
    // Level anchors share a row and upright ones a column, so one of the two differences is zero
    // and a cut with the border cannot be worked out by dividing by it. The line must still run
    // from border to border: columns 50 to 650, or rows 20 to 420.
    auto level = frame.Placed(1, {LineFrame::Centre(10), 200}, {LineFrame::Centre(20), 200});
    level->CalcDerivedPoints(canvas.dc, false);
    EXPECT_EQ(level->Derived[0].x, 50);
    EXPECT_EQ(level->Derived[1].x, 650);
    EXPECT_TRUE(Lit(51, 200));
    EXPECT_TRUE(Lit(648, 200));
    auto upright = frame.Placed(1, {LineFrame::Centre(10), 200}, {LineFrame::Centre(10), 300});
    upright->CalcDerivedPoints(canvas.dc, false);
    EXPECT_EQ(upright->Derived[0].y, 20);
    EXPECT_EQ(upright->Derived[1].y, 420);
    // A sloping line ends where it meets the border.
    auto slope = frame.Placed(1, {LineFrame::Centre(10), 300}, {LineFrame::Centre(20), 220});
    slope->CalcDerivedPoints(canvas.dc, false);
    // The anchors are 80 rows and ten bars of 8 pixels apart, so the line climbs one row per
    // column. From the left end at (50, 385) it gains 365 rows over 365 columns and leaves through
    // the top at (415, 20), before it can reach the right border.
    EXPECT_EQ(slope->Derived[0].x, 50);
    EXPECT_EQ(slope->Derived[0].y, 385);
    EXPECT_EQ(slope->Derived[1].x, 415);
    EXPECT_EQ(slope->Derived[1].y, 20);
}

TEST_F(LinePaintTest, GoldenAndPercentLinesSitAtTheirRatios)
{
    auto golden = frame.Placed(5, {LineFrame::Centre(10), 100}, {LineFrame::Centre(20), 200});
    golden->CalcDerivedPoints(canvas.dc, false);
    // Line i owns the points 2i and 2i+1, its left and right end. The first two rows are the
    // anchors; the others are 100 plus 0.382, 0.5, 0.618, 1.618 and 2.618 times the distance of
    // 100. Fractions are cut off, not rounded: 161.8 gives 161 and 261.8 gives 261.
    const int goldenRows[7] = {100, 200, 138, 150, 161, 261, 361};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(golden->Derived[2 * i].y, goldenRows[i]) << i;
        EXPECT_EQ(golden->Derived[2 * i].x, 50);
        EXPECT_EQ(golden->Derived[2 * i + 1].x, 650);
    }
    // One pixel is worth 0.25 in price here. The unrounded row 138.2 gives 70.45, while the cut
    // row 138 would give 70.50, which the tolerance of 0.01 rejects.
    EXPECT_NEAR(golden->Derived[4].Price, (420 - 138.2) / 4, 0.01) << "label price from the unrounded row";

    auto percent = frame.Placed(6, {LineFrame::Centre(10), 100}, {LineFrame::Centre(20), 103});
    percent->CalcDerivedPoints(canvas.dc, false);
    // Anchors only 3 rows apart make the cutting visible. The quarters fall at 100.75, 101.5 and
    // 102.25 and become 100, 101 and 102, so the first two lines share a row; rounding would have
    // moved the second to 101.
    const int percentRows[5] = {100, 100, 101, 102, 103};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(percent->Derived[2 * i].y, percentRows[i]) << i;

    auto complex = frame.Placed(29, {LineFrame::Centre(10), 100}, {LineFrame::Centre(20), 340});
    complex->CalcDerivedPoints(canvas.dc, false);
    EXPECT_EQ(complex->Derived[2].y, 130);
    EXPECT_EQ(complex->Derived[16].y, 340);
    EXPECT_EQ(complex->Derived[18].y, 180);
    EXPECT_EQ(complex->Derived[20].y, 260);
}

TEST_F(LinePaintTest, LabelsCarryTheRatioAndThePriceAtTheRightEdge)
{
    auto golden = frame.Placed(5, {LineFrame::Centre(10), 100}, {LineFrame::Centre(20), 300});
    golden->CalcDerivedPoints(canvas.dc, false);
    // The 50% line at row 200: its label text left, its price label ending at the edge.
    bool left = false, right = false;
    for (int x = 54; x < 90; ++x)
        for (int y = 201; y < 212; ++y)
            left = left || Lit(x, y);
    for (int x = 600; x < 650; ++x)
        for (int y = 201; y < 212; ++y)
            right = right || Lit(x, y);
    EXPECT_TRUE(left);
    EXPECT_TRUE(right);

    // The price label reads "55.00  " (two decimals, left-aligned in seven
    // columns), its end at the area's right edge.
    GdiCanvas expected(700, 440);
    expected.Fill(LineFrame::kBack);
    HFONT font = CreateFont(13, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 32, "Tahoma");
    HGDIOBJ old = SelectObject(expected.dc, font);
    SetBkMode(expected.dc, TRANSPARENT);
    SetTextColor(expected.dc, golden->GetPenColor(false));
    SIZE size{};
    GetTextExtentPoint32(expected.dc, "55.00  ", 7, &size);
    // The two trailing blanks are part of the measured width, so the digits end a little left of
    // the border while the text's box ends exactly on it. Measuring "55.00" alone would shift the
    // label to the right and fail the pixel comparison.
    TextOut(expected.dc, LineFrame::kArea.right - size.cx, 200, "55.00  ", 7);
    SelectObject(expected.dc, old);
    DeleteObject(font);
    for (int y = 201; y < 214; ++y)
        for (int x = 560; x < 650; ++x)
            ASSERT_EQ(canvas.At(x, y), expected.At(x, y)) << x << "," << y;
}

TEST_F(LinePaintTest, CyclesStopAtTheAreaEdge)
{
    // A Fibonacci cycle on the last shown bar: only its own line.
    auto fib = frame.Placed(10, {LineFrame::Centre(74), 200});
    fib->CalcDerivedPoints(canvas.dc, false);
    EXPECT_TRUE(Lit(LineFrame::Centre(74), 300));
    int columns = 0;
    for (int x = 50; x < 650; ++x)
        columns += Lit(x, 400);
    EXPECT_EQ(columns, 1);

    GdiCanvas other(700, 440);
    other.Fill(LineFrame::kBack);
    auto fibFirst = frame.Placed(10, {LineFrame::Centre(0), 200});
    fibFirst->CalcDerivedPoints(other.dc, false);
    // Counted from bar 0, the offsets 0 to 55 all fall within the 75 shown bars, and the next
    // Fibonacci number, 89, does not. Bar 4 is checked as well because 4 is not in the series, so
    // a line on every bar would fail.
    for (int n : {0, 1, 2, 3, 5, 8, 13, 21, 34, 55})
        EXPECT_NE(other.At(LineFrame::Centre(n), 410), LineFrame::kBack) << n;
    EXPECT_EQ(other.At(LineFrame::Centre(4), 410), LineFrame::kBack);

    // Cycle lines with both anchors on one bar: one solid line.
    GdiCanvas third(700, 440);
    third.Fill(LineFrame::kBack);
    // With both anchors on one bar the cycle length is zero. Stepping by it would stay on the same
    // column, and strokes repeated there in XOR would cancel each other in pairs, so exactly one
    // stroke has to remain.
    auto cycle = frame.Placed(11, {LineFrame::Centre(30), 200}, {LineFrame::Centre(30), 100});
    cycle->CalcDerivedPoints(third.dc, false);
    int lit = 0;
    for (int x = 50; x < 650; ++x)
        lit += third.At(x, 300) != LineFrame::kBack;
    EXPECT_EQ(lit, 1);
    for (int y = 21; y < 419; ++y)
        ASSERT_NE(third.At(LineFrame::Centre(30), y), LineFrame::kBack) << "solid at " << y;
}

// A sine is stroked a pixel column at a time; the steps it keeps inside the
// area are joined into runs. Whatever the joining, the picture is its steps
// drawn one by one in XOR: here a sine twice the area's height, so its runs
// break at the top and the bottom edge, to either side of its first anchor.
TEST_F(LinePaintTest, ASineLightsEachStepInsideTheAreaOnce)
{
    // The first anchor sits at row 220, the middle of the area, and the second 420 rows above it.
    // The curve thus swings between -200 and 640 and crosses both borders in each period, which is
    // four times the 48 columns between the anchors.
    const POINT a{LineFrame::Centre(30), 220}, b{LineFrame::Centre(36), -200};
    auto sine = frame.Placed(4, a, b);
    sine->CalcDerivedPoints(canvas.dc, false);

    const RECT& r = LineFrame::kArea;
    // The coordinates are read back from the line instead of from a and b, so the expected curve
    // follows the anchors that the line really holds.
    const int x0 = sine->Anchors[0].x, y0 = sine->Anchors[0].y, x1 = sine->Anchors[1].x;
    const int amplitude = sine->Anchors[1].y - y0;
    ASSERT_GT(std::abs(amplitude), (r.bottom - r.top) / 2) << "the curve must leave the area";
    // The second anchor is a quarter period away: at x1 the argument is half of pi and the curve
    // reaches the full amplitude. The cast cuts the offset towards zero before y0 is added.
    // Casting the sum instead could move single pixels, and the comparison is exact.
    auto curve = [&](int x) { return int(std::sin((x - x0) * 3.14159 / (2.0 * (x1 - x0))) * amplitude) + y0; };
    auto inside = [&](int y) { return y >= r.top && y <= r.bottom; };
    GdiCanvas expected(700, 440);
    expected.Fill(LineFrame::kBack);
    HPEN pen = CreatePen(PS_SOLID, 1, LineFrame::kLine);
    HGDIOBJ old = SelectObject(expected.dc, pen);
    SetROP2(expected.dc, R2_XORPEN);
    auto steps = [&](int from, int to, int dir) {
        // Both directions start at the first anchor, so the first step to either side begins at
        // that point.
        int px = x0, py = y0;
        for (int x = from; dir < 0 ? x >= to : x <= to; x += dir) {
            const int y = curve(x);
            // A step is drawn only when both of its ends are inside, so nothing is clipped at the
            // border; the whole step is left out. LineTo does not paint its end point, so
            // neighbouring steps do not hit their shared point twice and cancel it.
            if (inside(py) && inside(y)) {
                MoveToEx(expected.dc, px, py, nullptr);
                LineTo(expected.dc, x, y);
            }
            // The previous point moves on even when the step was skipped. Otherwise the first step
            // after a gap would be a long chord from the place where the curve left the area.
            px = x;
            py = y;
        }
    };
    steps(x0 - 1, r.left, -1);
    steps(x0 + 1, r.right - 1, 1);
    SelectObject(expected.dc, old);
    DeleteObject(pen);
    EXPECT_EQ(canvas.Pixels(), expected.Pixels());
    // These counts make sure that the curve really reaches both borders. Without them two equally
    // empty pictures would satisfy the comparison above.
    int nearTop = 0, nearBottom = 0;
    for (int x = r.left; x < r.right; ++x)
        for (int d = 0; d < 10; ++d) {
            nearTop += Lit(x, r.top + d);
            nearBottom += Lit(x, r.bottom - d);
        }
    EXPECT_GT(nearTop, 0);
    EXPECT_GT(nearBottom, 0);
}

// A sine or an arc keeps its curve from one painting to the next: after an
// anchor or the area moved, it must paint what a new line would paint there,
// and erase what it painted before.
TEST_F(LinePaintTest, CurvesFollowTheirAnchorsAndTheArea)
{
    const std::vector<COLORREF> blank = canvas.Pixels();
    struct Step {
        POINT a, b;
        RECT area;
    };
    const RECT whole = LineFrame::kArea, narrower{50, 20, 600, 420}, lower{50, 60, 650, 380};
    // Neighbouring entries differ in little, so that each kind of change is met by itself: the
    // second anchor, then the first, then the right border, then top and bottom. The last three
    // turn the anchors round, in time and in price.
    const Step steps[] = {
        {{LineFrame::Centre(10), 300}, {LineFrame::Centre(30), 150}, whole},
        {{LineFrame::Centre(10), 300}, {LineFrame::Centre(34), 120}, whole},
        {{LineFrame::Centre(12), 200}, {LineFrame::Centre(34), 120}, whole},
        {{LineFrame::Centre(12), 200}, {LineFrame::Centre(34), 120}, narrower},
        {{LineFrame::Centre(12), 200}, {LineFrame::Centre(34), 120}, lower},
        {{LineFrame::Centre(40), 150}, {LineFrame::Centre(20), 390}, whole},
        {{LineFrame::Centre(40), 390}, {LineFrame::Centre(20), 150}, whole},
        {{LineFrame::Centre(20), 150}, {LineFrame::Centre(40), 390}, whole},
    };
    for (int kind : {4, 7}) {
        // One line lives through all the steps, so a curve kept from the step before would show up
        // against the picture of the fresh line.
        auto line = frame.Placed(kind, steps[0].a, steps[0].b);
        for (const Step& step : steps) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " anchors " << step.a.x << "," << step.a.y << " "
                                            << step.b.x << "," << step.b.y << " area right " << step.area.right
                                            << " top " << step.area.top);
            LineFrame moved;
            moved.context.Area = step.area;
            auto fresh = moved.Placed(kind, step.a, step.b);
            for (int i = 0; i < 2; ++i)
                line->Anchors[i] = fresh->Anchors[i];
            line->SetContext(moved.context);
            GdiCanvas expected(700, 440);
            expected.Fill(LineFrame::kBack);
            fresh->CalcDerivedPoints(expected.dc, false);
            line->CalcDerivedPoints(canvas.dc, false);
            EXPECT_EQ(canvas.Pixels(), expected.Pixels());
            // The second painting uses the same curve as the first and must cancel it. That also
            // gives the next step an empty canvas.
            line->CalcDerivedPoints(canvas.dc, false);
            EXPECT_EQ(canvas.Pixels(), blank);
        }
    }
}

TEST_F(LinePaintTest, ArrowsHaveFixedColoursAndStayOffTheEdges)
{
    auto up = frame.Placed(16, {LineFrame::Centre(10), 200});
    up->CalcDerivedPoints(canvas.dc, true);
    // The arrow lies on the side away from its anchor row: nine pixels above row 200 for the
    // rising one, nine below for the falling one.
    EXPECT_EQ(canvas.At(LineFrame::Centre(10), 191), LineFrame::kRise);
    auto down = frame.Placed(17, {LineFrame::Centre(20), 200});
    down->CalcDerivedPoints(canvas.dc, true);
    EXPECT_EQ(canvas.At(LineFrame::Centre(20), 209), LineFrame::kFall);
    // No handle square around either anchor although selected.
    EXPECT_FALSE(Lit(LineFrame::Centre(10) - 3, 203));

    GdiCanvas other(700, 440);
    other.Fill(LineFrame::kBack);
    // Row 28 is 8 pixels below the area's top at 20, one short of the room that the arrow needs.
    // An Ink rectangle with right at 0 stands for an empty canvas.
    auto nearTop = frame.Placed(16, {LineFrame::Centre(10), 28});
    nearTop->CalcDerivedPoints(other.dc, false);
    EXPECT_EQ(other.Ink(LineFrame::kBack).right, 0) << "closer than 9 pixels to the top: not painted";
    for (int kind : {20, 21, 22, 23}) {
        auto arrow = frame.Placed(kind, {LineFrame::Centre(40), 200});
        arrow->CalcDerivedPoints(other.dc, false);
    }
    EXPECT_GT(other.Count(LineFrame::kFall), 0);
    EXPECT_GT(other.Count(LineFrame::kRise), 0);
}

TEST_F(LinePaintTest, HandlesShowOnSelectedLines)
{
    auto line = frame.Placed(2, {LineFrame::Centre(10), 300}, {LineFrame::Centre(30), 150});
    line->CalcDerivedPoints(canvas.dc, true);
    const int x = LineFrame::Centre(10);
    // The line runs to the right from this anchor, so a lit pixel 3 columns to the left of it can
    // only come from the handle. The square reaches 3 pixels from the anchor to each side.
    EXPECT_TRUE(Lit(x - 3, 300));
    EXPECT_TRUE(Lit(x + 3, 299));
    EXPECT_TRUE(Lit(x, 303));
    line->CalcDerivedPoints(canvas.dc, true);
    // The second painting removed the line together with its handles; this third one puts back the
    // bare line.
    line->CalcDerivedPoints(canvas.dc, false);
    EXPECT_FALSE(Lit(x - 3, 300));
}

TEST_F(LinePaintTest, TextIsClippedToTheAreaAndNotErasedByXor)
{
    auto text = frame.Placed(15, {600, 100});
    std::strcpy(text->Text, "WWWWWWWWWWWW");
    text->CalcDerivedPoints(canvas.dc, true);
    bool inside = false;
    for (int x = 600; x < 650; ++x)
        for (int y = 100; y < 115; ++y)
            inside = inside || Lit(x, y);
    EXPECT_TRUE(inside);
    // The canvas is 50 columns wider than the area, which leaves room to catch letters running
    // over the right border.
    for (int x = 650; x < 700; ++x)
        for (int y = 95; y < 120; ++y)
            ASSERT_FALSE(Lit(x, y)) << x << "," << y;
    // Despite its name this counts background pixels. If the text were XORed, the second painting
    // would turn letters back into background and the count would rise.
    const int ink = canvas.Count(LineFrame::kBack);
    text->CalcDerivedPoints(canvas.dc, true);
    EXPECT_LE(canvas.Count(LineFrame::kBack), ink) << "text is written, not XORed: painting again keeps it";
}

// A text box as written into a copy of its box, cut to the area, and
// copied back: over a patterned background, on both kinds of surface, with
// the box inside the area and cut at each of its edges.
TEST_F(LinePaintTest, TextBoxesLookAsIfWrittenIntoACopyOfTheirBox)
{
    // In order: wholly inside, then cut at the right, bottom, left and top border, and last at the
    // right and bottom together.
    const POINT anchors[] = {{200, 100}, {620, 150}, {300, 410}, {40, 200}, {300, 12}, {640, 414}};
    for (bool dib : {false, true}) {
        for (POINT at : anchors) {
            SCOPED_TRACE(testing::Message() << (dib ? "section " : "bitmap ") << at.x << "," << at.y);
            GdiCanvas drawn(700, 440, dib), expected(700, 440, dib);
            for (GdiCanvas* c : {&drawn, &expected})
                for (int x = 0; x < 700; ++x) {
                    // Each column gets its own colour and its own starting row, so a background
                    // copied back one pixel off shows as a difference. On a plain fill such a
                    // shift would go unnoticed.
                    HBRUSH stripe = CreateSolidBrush(RGB(x * 7 & 0xFF, x * 5 & 0xFF, x & 0x3F));
                    const RECT column{x, (x * 3) % 40, x + 1, 440};
                    FillRect(c->dc, &column, stripe);
                    DeleteObject(stripe);
                }
            auto text = frame.Placed(15, at);
            std::strcpy(text->Text, "Wavy gjq");
            text->FontSize = 18;
            text->FontStyle = 2;  // italic: wider than measured
            text->CalcDerivedPoints(drawn.dc, false);

            const RECT& r = LineFrame::kArea;
            HFONT font = CreateFont(18, 0, 0, 0, 400, 1, 0, 0, 1, 0, 0, 0, 32, "Tahoma");
            HGDIOBJ oldFont = SelectObject(expected.dc, font);
            SIZE size{};
            GetTextExtentPoint32(expected.dc, text->Text, 8, &size);
            SelectObject(expected.dc, oldFont);
            // The measured width leaves out the overhang of slanted letters, so the box is made 9
            // pixels wider.
            size.cx += 9;
            const int x0 = text->Anchors[0].x, y0 = text->Anchors[0].y;
            const int left = std::max<int>(x0, r.left), top = std::max<int>(y0, r.top);
            const int w = std::min<int>(x0 + size.cx, r.right) - left, h = std::min<int>(y0 + size.cy, r.bottom) - top;
            // A box without width or height could not serve as a canvas, so the test stops here
            // instead of comparing nothing.
            ASSERT_GT(w, 0);
            ASSERT_GT(h, 0);
            GdiCanvas box(w, h);
            BitBlt(box.dc, 0, 0, w, h, expected.dc, left, top, SRCCOPY);
            SelectObject(box.dc, font);
            SetBkMode(box.dc, TRANSPARENT);
            SetTextColor(box.dc, text->GetPenColor(false));
            // The offset is negative when the box is cut at the left or the top. With y0 at 12 and
            // the area starting at 20 the text is written at row -8, so its upper part falls
            // outside the copy.
            TextOut(box.dc, x0 - left, y0 - top, text->Text, 8);
            BitBlt(expected.dc, left, top, w, h, box.dc, 0, 0, SRCCOPY);
            // A font must not be deleted while it is selected into a device context, so the box
            // gets a stock font first.
            SelectObject(box.dc, GetStockObject(SYSTEM_FONT));
            DeleteObject(font);
            // The rows round the box; the rest is the same background in both.
            for (int y = std::max(0, y0 - 4); y < std::min(440, y0 + int(size.cy) + 4); ++y)
                for (int x = 0; x < 700; ++x)
                    ASSERT_EQ(drawn.At(x, y), expected.At(x, y)) << x << "," << y;
        }
    }
}

TEST_F(LinePaintTest, TextShowsInItsNewSizeStyleAndFaceOnceTheyChange)
{
    auto text = frame.Placed(15, {200, 100});
    std::strcpy(text->Text, "Support");
    text->CalcDerivedPoints(canvas.dc, false);
    struct Change {
        int size;
        uint32_t style;
        const char* face;
    };
    // Size, bold, italic and face change one after another, and the last entry takes them back
    // together. The same line is painted throughout, so a font kept from an earlier painting would
    // differ from the fresh line's.
    const Change changes[] = {{24, 0, "Tahoma"}, {24, 1, "Tahoma"}, {24, 1 | 2, "Tahoma"}, {24, 1 | 2, "Courier New"},
                              {15, 0, "Tahoma"}};
    for (const Change& c : changes) {
        SCOPED_TRACE(testing::Message() << c.size << " " << c.style << " " << c.face);
        text->FontSize = c.size;
        text->FontStyle = c.style;
        std::strcpy(text->FontFace, c.face);
        auto fresh = frame.Placed(15, {200, 100});
        std::strcpy(fresh->Text, "Support");
        fresh->FontSize = c.size;
        fresh->FontStyle = c.style;
        std::strcpy(fresh->FontFace, c.face);
        GdiCanvas changed(700, 440), expected(700, 440);
        changed.Fill(LineFrame::kBack);
        expected.Fill(LineFrame::kBack);
        text->CalcDerivedPoints(changed.dc, false);
        fresh->CalcDerivedPoints(expected.dc, false);
        EXPECT_EQ(changed.Pixels(), expected.Pixels());
    }
}

TEST_F(LinePaintTest, ASegmentThatCannotReachTheAreaIsNotPainted)
{
    // Upright and wholly left of the area.
    auto line = frame.Placed(2, {LineFrame::Centre(10), 100}, {LineFrame::Centre(10), 200});
    // Only the times are changed, while x and y still hold the visible place from Placed. The test
    // passes only if painting works out the columns from Time again.
    line->Anchors[0].Time = line->Anchors[1].Time = MakeBarTime(2023, 1, 1);
    line->CalcDerivedPoints(canvas.dc, true);
    EXPECT_EQ(canvas.Ink(LineFrame::kBack).right, 0);
}

TEST_F(LinePaintTest, NothingIsPaintedOnAFrameWithoutPriceRangeOrHeight)
{
    for (int kind : {1, 4, 5, 7, 13}) {
        auto line = frame.Placed(kind, {LineFrame::Centre(10), 300}, {LineFrame::Centre(30), 150});
        // A price range of zero, and further down an area of zero height, would both end up as
        // divisors when prices are turned into rows or back.
        line->Context.MaxPrice = line->Context.MinPrice;
        line->CalcDerivedPoints(canvas.dc, true);
        line->Context = frame.context;
        line->Context.Area.bottom = line->Context.Area.top;
        line->CalcDerivedPoints(canvas.dc, true);
    }
    EXPECT_EQ(canvas.Ink(LineFrame::kBack).right, 0);
}

TEST_F(LinePaintTest, AOneAnchorLineBeingPlacedPaintsNothing)
{
    // The line comes straight from CreateLineObject and only x and y are filled in. Its anchor has
    // not been set by a click, so Draw has nothing finished to show.
    std::unique_ptr<TLine> line(CreateLineObject(24));
    line->SetContext(frame.context);
    line->Anchors[0].x = 100;
    line->Anchors[0].y = 100;
    line->Draw(canvas.dc, true);
    EXPECT_EQ(canvas.Ink(LineFrame::kBack).right, 0);
}

} // namespace
