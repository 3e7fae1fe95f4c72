// Drawing commands of formulas painted into a pane, with the icons and
// pictures the build draws into cfg, and the value axis in its three modes.
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

#include "formula/KtIndexPaintTools.h"
#include "formula/PaintFixture.h"
#include "platform/Text.h"

namespace {

const COLORREF kBack = RGB(0, 0, 0);
const COLORREF kWhite = RGB(255, 255, 255);  // the contrast colour of a black background

// Plot rows 17..116 over the range 0..100: y(v) = 117 - v; bar i centred at 25i + 22.
const RECT kPane{0, 0, 300, 117};

class DrawCommandPaintTest : public PaintTest {
protected:
    DrawCommandPaintTest()
    {
        const std::filesystem::path built = std::filesystem::path(KT_BUILD_DIR) / "cfg";
        for (const char* folder : {"Icon", "Bmp"})
            std::filesystem::copy(built / folder, std::filesystem::path(dir.Cfg()) / folder,
                                  std::filesystem::copy_options::recursive
                                      | std::filesystem::copy_options::overwrite_existing);
    }
    void Paint(CKtIndex& k, const KtIndexPane& pane) { k.Draw(dib, pane, 1.0, false, false); }
    void Paint(CKtIndex& k) { Paint(k, Pane(kPane, 0, 100, 5, 20)); }
    // Compiles a formula over closes 10, 30, 50, 70, 90 and paints it.
    void Run(CKtIndex& k, const std::string& formula, std::vector<int32_t> closes = {10, 30, 50, 70, 90})
    {
        SetCloses(closes);
        Compute(k, formula);
        Paint(k);
    }
    static RECT Centre(const RECT& r) { return RECT{(r.left + r.right) / 2, (r.top + r.bottom) / 2, 0, 0}; }
};

TEST_F(DrawCommandPaintTest, TextsSitAtTheirAnchorByAlignment)
{
    struct Case {
        const char* options;
        RECT region;       // where the text must lie
        int centreX, centreY;  // -1: not checked
    };
    // Anchor of bar 1: (47, 87).
    const Case cases[] = {
        {"", RECT{0, 17, 300, 117}, 47, 87},
        {",ALIGN0,VALIGN0", RECT{50, 90, 300, 117}, -1, -1},
        {",ALIGN2,VALIGN2", RECT{0, 17, 46, 86}, -1, -1},
        {",VALIGN3", RECT{0, 17, 300, 80}, 47, 52},  // midway to the top of the value area
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        Clear();
        CKtIndex k;
        Run(k, std::string("DRAWTEXT(C=30,C,'WW')") + c.options + ";");
        EXPECT_GT(Count(kWhite, RECT{46, 86, 49, 89}), 8);  // the anchor square
        const RECT text = Ink(c.region);
        EXPECT_GT(text.right, text.left);
        EXPECT_EQ(Ink(RECT{0, 0, 300, 117}).right, c.options[0] ? std::max<LONG>(text.right, 49) : text.right);
        EXPECT_GE(text.left, c.region.left);
        EXPECT_GE(text.top, c.region.top);
        EXPECT_LE(text.bottom, c.region.bottom);
        if (c.centreX >= 0) {
            EXPECT_NEAR(Centre(text).left, c.centreX, 2);
            EXPECT_NEAR(Centre(text).top, c.centreY, 4);
        }
    }
    // A larger font makes a taller text.
    Clear();
    CKtIndex small;
    Run(small, "DRAWTEXT(C=30,C,'WW'),VALIGN0;");
    const RECT a = Ink(RECT{0, 90, 300, 117});
    Clear();
    CKtIndex large;
    Run(large, "DRAWTEXT(C=30,C,'WW'),VALIGN0,FONTSIZE20;");
    const RECT b = Ink(RECT{0, 90, 300, 240});
    EXPECT_GT(b.bottom - b.top, a.bottom - a.top);
    EXPECT_LE(b.bottom, 117);  // clipped to the pane
}

// Each box laid out by hand from the anchor, the measured text and the
// margins (3 on the near side, 2 on the far side), clipped to the pane, must
// give the same pixels as the command.
TEST_F(DrawCommandPaintTest, TextBoxesLieWhereTheirAlignmentPutsThem)
{
    const RECT pane{0, 40, 300, 157};  // value area rows 57..157: y(v) = 157 - v
    struct Case {
        const char* formula;
        int bar, close;                    // the anchor: x 25 bar + 22, y 157 - close
        int align, valign, fontSize;
    };
    const Case cases[] = {
        {"DRAWTEXT(C=30,C,'WQ');", 1, 30, 1, 1, 0},
        {"DRAWTEXT(C=30,C,'WQ'),ALIGN0,VALIGN0;", 1, 30, 0, 0, 0},
        {"DRAWTEXT(C=30,C,'WQ'),ALIGN2,VALIGN2;", 1, 30, 2, 2, 0},
        {"DRAWTEXT(C=30,C,'WQ'),VALIGN3;", 1, 30, 1, 3, 0},   // lower half: towards the value area's top
        {"DRAWTEXT(C=70,C,'WQ'),VALIGN3;", 3, 70, 1, 3, 0},   // upper half: towards the bottom
        {"DRAWTEXT(C=70,C,'WQ'),ALIGN2,FONTSIZE20;", 3, 70, 2, 1, 20},
        // Over the title band, cut at the pane's own top.
        {"DRAWTEXT(C=90,C,'WQ'),VALIGN2,FONTSIZE36;", 4, 90, 1, 2, 36},
        {"DRAWNUMBER(C=50,C,12.5,1),ALIGN0,VALIGN2;", 2, 50, 0, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        Clear();
        SetCloses({10, 30, 50, 70, 90});
        CKtIndex k;
        Compute(k, c.formula);
        Paint(k, Pane(pane, 0, 100, 5, 20));
        const std::vector<COLORREF> painted = Pixels();

        Clear();
        HDC dc = dib.m_dc;
        GdiOwned paneFont(CreatePaneFont());
        HGDIOBJ oldFont = SelectObject(dc, paneFont.Get());
        LOGFONT lf{};
        GetObject(paneFont.Get(), sizeof lf, &lf);
        lf.lfHeight = -(GetDeviceCaps(dc, LOGPIXELSY) * c.fontSize / 72);
        GdiOwned sized(c.fontSize ? CreateFontIndirect(&lf) : nullptr);
        if (c.fontSize)
            SelectObject(dc, sized.Get());
        const char* text = std::strstr(c.formula, "NUMBER") ? "12.5" : "WQ";
        SIZE size{};
        GetTextExtentPoint32(dc, text, int(std::strlen(text)), &size);
        const int ax = 25 * c.bar + 22, ay = 157 - c.close;
        const int left = c.align == 0 ? ax + 3 : c.align == 2 ? ax - size.cx - 2 : ax - size.cx / 2;
        int top = c.valign == 0 ? ay + 3 : c.valign == 2 ? ay - size.cy - 2 : ay - size.cy / 2;
        if (c.valign == 3)
            top = (ay - 57 > 157 - ay ? (ay + 57) / 2 : (ay + 157) / 2) - size.cy / 2;
        const int saved = SaveDC(dc);
        IntersectClipRect(dc, std::max<int>(left, pane.left), std::max<int>(top, pane.top),
                          std::min<int>(left + size.cx, pane.right), std::min<int>(top + size.cy, pane.bottom));
        SetTextColor(dc, kWhite);
        SetBkMode(dc, TRANSPARENT);
        TextOut(dc, left, top, text, int(std::strlen(text)));
        RestoreDC(dc, saved);
        SelectObject(dc, oldFont);
        if (!std::strstr(c.formula, "NUMBER")) {
            HBRUSH white = CreateSolidBrush(kWhite);
            const RECT square{ax - 1, ay - 1, ax + 2, ay + 2};
            FillRect(dc, &square, white);
            DeleteObject(white);
        }
        EXPECT_GT(Count(kWhite), 9);
        EXPECT_TRUE(Pixels() == painted);
    }
}

TEST_F(DrawCommandPaintTest, NumbersFormatTheirDecimalsWithinTheText)
{
    const std::pair<const char*, const char*> cases[] = {
        {"DRAWNUMBER(C=30,C,3.14159,2);", "3.14"},
        {"DRAWNUMBER(C=30,C,3.14159,0);", "3"},
        {"DRAWNUMBER(C=30,C,3.14159,12);", "3.141590000000"},
        {"DRAWNUMBER(C=30,C,3.14159,50);", "3.14158999999999988261834005243144929409027099609375"},
        {"DRAWNUMBER(C=30,C,3.14159,300);", nullptr},
        {"DRAWNUMBER(C=30,C,3.14159,-3);", "3"},
        {"DRAWNUMBER(C=30,C,POW(10,300),3);", nullptr},
    };
    for (auto [formula, text] : cases) {
        SCOPED_TRACE(formula);
        Clear();
        CKtIndex k;
        Run(k, formula);
        ASSERT_NE(k.draws, nullptr);
        if (text) {
            EXPECT_STREQ(k.draws->text, text);
        }
        EXPECT_LT(strnlen(k.draws->text, sizeof k.draws->text), sizeof k.draws->text);
    }
    // No anchor square: the number "1" left of the anchor leaves it dark.
    Clear();
    CKtIndex k;
    Run(k, "DRAWNUMBER(C=30,C,1,0),ALIGN2;");
    EXPECT_EQ(Count(kWhite, RECT{46, 86, 49, 89}), 0);
}

TEST_F(DrawCommandPaintTest, IconsComeFromCfgWithMagentaTransparent)
{
    CKtIndex k;
    SetCloses({10, 30, 50});
    Compute(k, "DRAWICON(C=30,C,1);DRAWICON(C=50,C,1);");
    const uint32_t low = 0, high = 20;  // clamped to Icon1 and Icon14
    std::memcpy(k.draws->text, &low, 4);
    std::memcpy(k.draws->next->text, &high, 4);
    Paint(k);
    // Icon1 (a red arrow up) centred on (47, 87); its corners are transparent.
    EXPECT_EQ(Px(47, 91), RGB(230, 30, 30));
    EXPECT_EQ(Px(39, 79), kBack);
    // Icon14 (a yellow diamond) on (72, 67).
    EXPECT_EQ(Px(72, 67), RGB(250, 210, 0));

    // Without the file nothing is painted and nothing breaks.
    std::filesystem::remove_all(std::filesystem::path(dir.Cfg()) / "Icon");
    Clear();
    CKtIndex missing;
    Compute(missing, "DRAWICON(C=30,C,3);");
    Paint(missing);
    EXPECT_EQ(Ink(RECT{0, 0, 300, 117}).right, 0);
}

TEST_F(DrawCommandPaintTest, PicturesAreOpaqueAndNamedWithOrWithoutTheirExtension)
{
    for (const char* name : {"up.BMP", "up"}) {
        SCOPED_TRACE(name);
        Clear(RGB(50, 50, 50));
        CKtIndex k;
        Run(k, std::string("DRAWBMP(C=30,C,'") + name + "');");
        ExpectPixels({
            {31, 71, kBack},  // the picture's own black corner, 32 x 32 from (31, 71)
            {30, 71, RGB(50, 50, 50)},
            {47, 80, RGB(230, 30, 30)},
        });
    }
    Clear();
    CKtIndex none;
    Run(none, "DRAWBMP(C=30,C,'nothere');");
    EXPECT_EQ(Ink(RECT{0, 0, 300, 117}).right, 0);
}

TEST_F(DrawCommandPaintTest, SticksOutlinesAndSinglePixels)
{
    CKtIndex box;
    Run(box, "STICKLINE(C=30,80,40,4,1);");  // bar 1 body: x 45..49, rows 37..77
    ExpectPixels({
        {45, 50, kWhite},
        {49, 50, kWhite},
        {47, 37, kWhite},
        {47, 77, kWhite},
        {47, 57, kBack},
        {50, 50, kBack},
    });

    Clear();
    CKtIndex dot;
    Run(dot, "STICKLINE(C=30,50,50,0,0);");
    EXPECT_EQ(Count(kWhite), 1);
    EXPECT_EQ(Px(47, 67), kWhite);
}

TEST_F(DrawCommandPaintTest, DrawnCandlesAndBars)
{
    CKtIndex doji;
    Run(doji, "DRAWKLINE(60,40,20,40);", {1, 2});  // bar 1: x 45..50
    for (int x = 45; x < 50; ++x)
        EXPECT_EQ(Px(x, 77), kWhite) << x;
    ExpectPixels({
        {47, 57, kWhite},  // shadows to both ends, included
        {47, 97, kWhite},
        {47, 98, kBack},
    });

    Clear();
    KLineMode = 1;
    CKtIndex rising;
    Run(rising, "DRAWKLINE(60,20,10,40);", {1, 2});
    const COLORREF up = ColorTable[2];
    ExpectPixels({
        {45, 85, up},
        {47, 85, kBack},  // hollow
        {47, 60, up},
    });

    Clear();
    KLineMode = 0;
    CKtIndex narrow;
    SetCloses({1, 2});
    Compute(narrow, "DRAWKLINE(40,40,40,40);");  // no shadows over the pixel
    Paint(narrow, Pane(kPane, 0, 100, 0.5, 20));
    EXPECT_EQ(Px(40, 77), up);  // a doji without width is one pixel in the rising colour
    EXPECT_EQ(Px(41, 77), kBack);

    Clear();
    CKtIndex bar;
    Run(bar, "DRAWBARLINE(60,30,20,40);", {1, 2});  // cx 47, tick 1
    ExpectPixels({
        {46, 87, up},  // open tick
        {49, 77, up},  // close tick
        {47, 57, up},
        {47, 97, up},
    });
}

TEST_F(DrawCommandPaintTest, PartLinesAndDots)
{
    CKtIndex none;
    Run(none, "PARTLINE(1,50),POINTDOT,LINETHICK0;");
    EXPECT_EQ(Ink(kPane).right, 0);
    Clear();
    CKtIndex dots;
    Run(dots, "PARTLINE(1,50),POINTDOT;");
    EXPECT_EQ(Count(kWhite), 4);  // from the second visible bar on
    EXPECT_EQ(Px(22, 67), kBack);
    Clear();
    CKtIndex line;
    Run(line, "PARTLINE(C>20,C);");
    // Bar 0 is not masked but is there: the segment into bar 1 starts at it.
    EXPECT_EQ(Px(22, 107), kWhite);
    EXPECT_GT(Count(kWhite, RECT{48, 0, 120, 117}), 30);
}

TEST_F(DrawCommandPaintTest, PolylinesEnterFromTheLeftEdge)
{
    SetCloses({10, 30, 50, 70, 90});
    CKtIndex k;
    Compute(k, "POLYLINE(C<>50,C);");
    // Bars 2..4 visible: bar 1 lies at x -2, row 87; bar 3 at (47, 47).
    Paint(k, Pane(kPane, 0, 100, 5, 20, 2, 3));
    EXPECT_EQ(Px(0, 85), kWhite);  // the edge point of the entering segment
    EXPECT_EQ(Ink(RECT{0, 0, 1, 117}).top, 85);

    // An edge point above the value area moves to its top row.
    Clear();
    SetCloses({200, 50, 50, 5});
    CKtIndex steep;
    Compute(steep, "POLYLINE(C>150 OR C<10,C);");
    Paint(steep, Pane(kPane, 0, 100, 5, 20, 2, 2));  // bar 0 at (-27, -83), bar 3 at (47, 112)
    EXPECT_EQ(Ink(RECT{0, 0, 300, 17}).right, 0);
    EXPECT_EQ(Px(10, 17), kWhite);
    EXPECT_EQ(Ink(RECT{0, 17, 300, 18}).left, 10);
}

TEST_F(DrawCommandPaintTest, LinesRunToTheRightEdgeAndCloseOutsideThePane)
{
    CKtIndex k;
    Run(k, "DRAWLINE(C=10,C,C=30,C,1);", {10, 20, 30, 40});
    // (22, 107) to (72, 87), extended: meets the top of the value area at x 247.
    EXPECT_EQ(Count(kWhite, RECT{21, 106, 24, 109}), 9);  // start square
    EXPECT_EQ(Count(kWhite, RECT{71, 86, 74, 89}), 9);    // end square
    EXPECT_GT(Count(kWhite, RECT{240, 17, 248, 20}), 2);
    EXPECT_EQ(Count(kWhite, RECT{249, 0, 300, 117}), 0);

    // An end outside the pane closes the pair unpainted; the next start opens a new one.
    Clear();
    CKtIndex pairs;
    Run(pairs, "DRAWLINE(C=10 OR C=40,C,C=200 OR C=60,C,0);", {10, 200, 40, 60});
    EXPECT_EQ(Count(kWhite, RECT{0, 100, 40, 117}), 0);
    EXPECT_EQ(Count(kWhite, RECT{71, 76, 74, 79}), 9);   // start of the second pair
    EXPECT_EQ(Count(kWhite, RECT{96, 56, 99, 59}), 9);   // its end
}

TEST_F(DrawCommandPaintTest, ALineWhoseEndsShareAColumnIsStillDrawn)
{
    // Bars 0.4 pixels apart: bars 0 and 1 both centre on column 0, bars 2 and 3 on column 1.
    for (const char* formula : {"DRAWLINE(C=10,C,C=30,C,0);", "DRAWLINE(C=10,C,C=30,C,1);"}) {
        SCOPED_TRACE(formula);
        Clear();
        CKtIndex k;
        SetCloses({10, 30, 50, 70});
        Compute(k, formula);
        Paint(k, Pane(kPane, 0, 100, 0.2, 0.2));
        // From (0, 107) up to (0, 87): the column between the two ends is lit.
        for (int y = 90; y <= 104; ++y)
            EXPECT_EQ(Px(0, y), kWhite) << y;
        EXPECT_EQ(Px(1, 87), kWhite);  // the end square
        // Nothing runs off to the right, extended or not.
        EXPECT_EQ(Count(kWhite, RECT{3, 0, 300, 117}), 0);
    }
}

TEST_F(DrawCommandPaintTest, LinesStartedBeforeTheVisibleBarsEnterFromTheLeftEdge)
{
    SetCloses({10, 20, 30, 40, 60});
    CKtIndex k;
    Compute(k, "DRAWLINE(C=10,C,C=60,C,0);");
    // Bars 2..4 visible: the start (bar 0) lies at x -28, row 107; the end at (72, 57).
    Paint(k, Pane(kPane, 0, 100, 5, 20, 2, 3));
    EXPECT_EQ(Count(kWhite, RECT{71, 56, 74, 59}), 9);  // the end square
    EXPECT_EQ(Px(0, 93), kWhite);                       // the moved start, without a square
    EXPECT_EQ(Count(kWhite, RECT{0, 94, 3, 117}), 0);
}

TEST_F(DrawCommandPaintTest, SlopeLinesStopAtTheVisibleBarsAndTheRange)
{
    CKtIndex both;
    Run(both, "DRAWSL(C=50,C,10,0,2);");  // anchor (72, 67), 10 a bar
    EXPECT_EQ(Count(kWhite, RECT{71, 66, 74, 69}), 9);
    EXPECT_EQ(Px(97, 57), kWhite);
    EXPECT_EQ(Px(47, 77), kWhite);
    EXPECT_GT(Count(kWhite, RECT{110, 40, 125, 60}), 0);  // reaches bar 4
    EXPECT_GT(Count(kWhite, RECT{20, 80, 35, 100}), 0);   // and bar 0

    Clear();
    CKtIndex steep;
    Run(steep, "DRAWSL(C=50,C,40,0,0);");  // right only, held at the maximum after 1.25 bars
    EXPECT_EQ(Ink(RECT{0, 0, 300, 17}).right, 0);
    EXPECT_EQ(Count(kWhite, RECT{0, 17, 70, 117}), 0);
    EXPECT_EQ(Count(kWhite, RECT{106, 0, 300, 117}), 0);
}

// Lines, sticks and bars against the same strokes placed by hand: end points
// worked out in the comments from bar left = g + (g + w) x (bar - first), bar
// centre = truncate(bar left + w / 2) and y(v) = 117 - v.
TEST_F(DrawCommandPaintTest, StrokesEndWhereTheirBarsAndValuesPutThem)
{
    const COLORREF up = ColorTable[2], down = ColorTable[1];
    auto line = [&](int x0, int y0, int x1, int y1, COLORREF c, int width = 1) {
        HPEN pen = CreatePen(PS_SOLID, width, c);
        HGDIOBJ old = SelectObject(dib.m_dc, pen);
        MoveToEx(dib.m_dc, x0, y0, nullptr);
        LineTo(dib.m_dc, x1, y1);
        SelectObject(dib.m_dc, old);
        DeleteObject(pen);
    };
    auto fill = [&](RECT r, COLORREF c) {
        HBRUSH brush = CreateSolidBrush(c);
        FillRect(dib.m_dc, &r, brush);
        DeleteObject(brush);
    };
    auto square = [&](int x, int y) { fill(RECT{x - 1, y - 1, x + 2, y + 2}, kWhite); };
    // Candles on bars 0 and 1 (x 20..25 and 45..50): body rows top..bottom, shadows to high and low.
    auto candles = [&](int high, int top, int bottom, int low, COLORREF c) {
        for (int x0 : {20, 45}) {
            fill(RECT{x0, top, x0 + 5, bottom + 1}, c);
            line(x0 + 2, high, x0 + 2, top + 1, c);
            line(x0 + 2, bottom, x0 + 2, low + 1, c);
        }
    };
    struct Case {
        const char* formula;
        std::vector<int32_t> closes;
        double w, g;
        uint32_t first, visible;
        std::function<void()> strokes;
    };
    const Case cases[] = {
        // Bars 2..4 shown; bar 1 (close 30) lies at x truncate(-2.5) = -2, row 87, bar 3 at (47, 47):
        // slope -40/49, the edge point (0, truncate(47 + 47 x 40/49)) = (0, 85).
        {"POLYLINE(C<>50,C);", {10, 30, 50, 70, 90}, 5, 20, 2, 3,
         [&] {
             line(0, 85, 47, 47, kWhite);
             line(47, 47, 72, 27, kWhite);
         }},
        // (22, 107) to (72, 87), slope -0.4: the far end (300, -4) lies above row 17, so it is
        // (truncate(72 + 70 / 0.4), 17) = (247, 17).
        {"DRAWLINE(C=10,C,C=30,C,1);", {10, 20, 30, 40}, 5, 20, 0, 0,
         [&] {
             square(22, 107);
             square(72, 87);
             line(22, 107, 247, 17, kWhite);
         }},
        {"DRAWLINE(C=10,C,C=30,C,0),LINETHICK3;", {10, 20, 30, 40}, 5, 20, 0, 0,
         [&] {
             square(22, 107);
             square(72, 87);
             line(22, 107, 72, 87, kWhite, 3);
         }},
        // Anchor (72, 67): two bars to each side, to (122, 47) and (22, 87).
        {"DRAWSL(C=50,C,10,0,2);", {10, 30, 50, 70, 90}, 5, 20, 0, 0,
         [&] {
             square(72, 67);
             line(72, 67, 122, 47, kWhite);
             line(72, 67, 22, 87, kWhite);
         }},
        // 40 a bar reaches 100 after 1.25 bars: x truncate(20 + 25 x 3.25 + 2.5) = 103.
        {"DRAWSL(C=50,C,40,0,0);", {10, 30, 50, 70, 90}, 5, 20, 0, 0,
         [&] {
             square(72, 67);
             line(72, 67, 103, 17, kWhite);
         }},
        // Anchor (47, 87); LEN 2 of the 3 bars to the right: (97, 97).
        {"DRAWSL(C=30,C,-5,2,0);", {10, 30, 50, 70, 90}, 5, 20, 0, 0,
         [&] {
             square(47, 87);
             line(47, 87, 97, 97, kWhite);
         }},
        // w 7, g 3: bar 1's left is 13. W 3: x0 = truncate(13 + 0.25 x 3.5) = 13, x1 = 13 + 5.
        {"STICKLINE(C=30,80,40,3,0);", {10, 30}, 7, 3, 0, 0, [&] { fill(RECT{13, 37, 18, 78}, kWhite); }},
        // W -2: x0 = truncate(13 + 1.5 x 3.5) = 18, x1 = 18 - 3 = 15.
        {"STICKLINE(C=30,80,40,-2,0);", {10, 30}, 7, 3, 0, 0, [&] { fill(RECT{15, 37, 18, 78}, kWhite); }},
        // Falling bars, on bars 0 and 1: x 20..25 and 45..50, cx 22 and 47, tick (cx - x0) x 3 / 5 = 1.
        {"DRAWBARLINE(60,50,20,30);", {1, 2}, 5, 20, 0, 0,
         [&] {
             for (int cx : {22, 47}) {
                 line(cx - 1, 67, cx, 67, down);
                 line(cx, 87, cx + 3, 87, down);
                 line(cx, 57, cx, 98, down);
             }
         }},
        // Falling candles: bodies over rows 67..87 filled, shadows 57..67 and 87..97.
        {"DRAWKLINE(60,50,20,30);", {1, 2}, 5, 20, 0, 0, [&] { candles(57, 67, 87, 97, down); }},
        {"DRAWKLINE(80,40,20,60);", {1, 2}, 5, 20, 0, 0, [&] { candles(37, 57, 77, 97, up); }},
        {"VERTLINE(C=50),LINETHICK3;", {10, 30, 50, 70, 90}, 5, 20, 0, 0, [&] { line(72, 17, 72, 117, kWhite, 3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        Clear();
        SetCloses(c.closes);
        CKtIndex k;
        Compute(k, c.formula);
        Paint(k, Pane(kPane, 0, 100, c.w, c.g, c.first, c.visible));
        const std::vector<COLORREF> painted = Pixels();
        Clear();
        c.strokes();
        EXPECT_GT(Ink(RECT{0, 0, dib.m_width, dib.m_height}).right, 0);
        EXPECT_TRUE(Pixels() == painted);
    }
}

TEST_F(DrawCommandPaintTest, VerticalLinesAndFilledRegions)
{
    CKtIndex v;
    Run(v, "VERTLINE(C=50);");
    ExpectPixels({
        {72, 17, kWhite},
        {72, 116, kWhite},
        {73, 60, kBack},
    });

    Clear();
    CKtIndex f;
    Run(f, "FILLRGN(1,C,C-20);", {50, 70});
    ExpectPixels({
        {22, 67, kWhite},
        {22, 87, kWhite},
        {47, 47, kWhite},
        {35, 60, kWhite},
        {21, 70, kBack},
        {48, 55, kBack},
        {22, 88, kBack},
    });
}

// A region whose edge leaves the pane fills the columns that the whole edge,
// rasterised from end to end, gives; the surface alone clips it.
TEST_F(DrawCommandPaintTest, RegionsLeavingThePaneFillTheColumnsOfTheirWholeEdges)
{
    // Bars 0 and 1 centre on x 22 and 47; y(v) = 117 - v on a surface 240 rows high.
    const std::pair<int32_t, int32_t> ends[] = {
        {400, 50}, {-250, 60}, {1000, -900}, {130, 95}, {20000000, 40}, {50, 75},
    };
    for (auto [from, to] : ends) {
        SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
        Clear();
        CKtIndex k;
        Run(k, "FILLRGN(1,C,50);", {from, to});
        std::vector<std::pair<int, int>> column(dib.m_width, {INT_MAX, INT_MIN});
        auto walk = [&](int x0, int y0, int x1, int y1) {
            const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
            const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
            for (int err = dx + dy;;) {
                column[x0] = {std::min(column[x0].first, y0), std::max(column[x0].second, y0)};
                if (x0 == x1 && y0 == y1)
                    break;
                const int e2 = 2 * err;
                if (e2 >= dy) {
                    err += dy;
                    x0 += sx;
                }
                if (e2 <= dx) {
                    err += dx;
                    y0 += sy;
                }
            }
        };
        walk(22, 117 - from, 47, 117 - to);
        walk(22, 67, 47, 67);
        for (int x = 0; x < dib.m_width; ++x)
            for (int y = 0; y < dib.m_height; ++y) {
                const bool lit = column[x].first <= y && y <= column[x].second;
                ASSERT_EQ(Px(x, y), lit ? kWhite : kBack) << "at " << x << "," << y;
            }
    }
}

class BackgroundPaintTest : public DrawCommandPaintTest {
protected:
    void Background(CKtIndex& k, const KtIndexPane& pane, bool chain = false)
    {
        k.DrawBackgrounds(dib.m_dc, code.c_str(), 7, 1, &instrument, pane, chain);
    }
};

TEST_F(BackgroundPaintTest, BackgroundsFollowTheConditionAtTheLastVisibleBar)
{
    SetCloses({10, 30});
    CKtIndex k;
    Compute(k, "DRAWGBK(C>20,255,255,1);");
    Background(k, Pane(kPane, 0, 100));
    ExpectPixels({
        {150, 60, RGB(255, 0, 0)},
        {1, 17, RGB(255, 0, 0)},
        {0, 60, kBack},
        {150, 16, kBack},
        {150, 117, kBack},
    });
    // Bar 0 alone is visible: true earlier is not enough.
    Clear();
    Background(k, Pane(kPane, 0, 100, 5, 1, 0, 1));
    EXPECT_EQ(Ink(RECT{0, 0, 300, 240}).right, 0);

    // The first indicator bar at exactly the last visible bar's time counts.
    Clear();
    CKtIndex first;
    Compute(first, "DRAWGBK(C<20,255,255,1);");
    Background(first, Pane(kPane, 0, 100, 5, 1, 0, 1));
    EXPECT_EQ(Px(150, 60), RGB(255, 0, 0));
}

TEST_F(BackgroundPaintTest, GradientsAndPictures)
{
    SetCloses({10, 30});
    CKtIndex h;
    Compute(h, "DRAWGBK(1,0,16711680,0);");  // black to blue, left to right
    Background(h, Pane(kPane, 0, 100));
    EXPECT_EQ(Px(1, 60), kBack);
    EXPECT_GT(GetBValue(Px(290, 60)), 230);
    EXPECT_LT(GetBValue(Px(100, 60)), GetBValue(Px(200, 60)));

    Clear();
    CKtIndex pic;
    Compute(pic, "DRAWBKBMP(C>20,'wash');");
    Background(pic, Pane(kPane, 0, 100));
    EXPECT_NE(Px(1, 17), kBack);
    EXPECT_NE(Px(297, 116), kBack);
    EXPECT_EQ(Px(299, 60), kBack);  // the copied width leaves the last column
    EXPECT_EQ(Px(150, 117), kBack);
    Clear();
    Background(pic, Pane(kPane, 0, 100, 5, 1, 0, 1));  // COND is 0 at the last visible bar
    EXPECT_EQ(Ink(RECT{0, 0, 300, 240}).right, 0);

    // No overlap between the visible bars and the indicator's: nothing, even along the chain.
    Clear();
    CKtIndex chained;
    Compute(chained, "DRAWGBK(1,255,255,1);");
    h.next = &chained;
    KtIndexPane later = Pane(kPane, 0, 100);
    std::vector<uint32_t> future = {PackBarTime(2030, 1, 1), PackBarTime(2030, 1, 2)};
    later.barTimes = future.data();
    Background(h, later, true);
    h.next = nullptr;
    EXPECT_EQ(Ink(RECT{0, 0, 300, 240}).right, 0);
}

// Each channel goes from C1 to C2 over the value area, truncated at every
// column (D 0) or row (D 1); colours and D are rounded to whole numbers.
TEST_F(BackgroundPaintTest, GradientsStepEachChannelAcrossTheValueArea)
{
    SetCloses({10, 30});
    for (const bool across : {true, false}) {
        SCOPED_TRACE(across ? "left to right" : "top to bottom");
        Clear();
        CKtIndex k;
        // C1 = RGB(0, 200, 10), C2 = RGB(255, 0, 10) written as 254.6; D 0.4 or 0.6.
        Compute(k, std::string("DRAWGBK(1,") + std::to_string(RGB(0, 200, 10)) + ",254.6+10*65536,"
                       + (across ? "0.4" : "0.6") + ");");
        Background(k, Pane(kPane, 0, 100));
        auto expected = [](double t) { return RGB(int(255 * t), int(200 - 200 * t), 10); };
        if (across) {
            for (int x = 1; x <= 298; ++x) {
                const COLORREF c = expected(double(x - 1) / 299);
                ASSERT_EQ(Px(x, 17), c) << x;
                ASSERT_EQ(Px(x, 116), c) << x;
            }
            ExpectPixels({{0, 60, kBack}, {299, 60, kBack}, {150, 16, kBack}, {150, 117, kBack}});
        } else {
            for (int y = 17; y <= 116; ++y) {
                const COLORREF c = expected(double(y - 17) / 100);
                ASSERT_EQ(Px(1, y), c) << y;
                ASSERT_EQ(Px(298, y), c) << y;
            }
            ExpectPixels({{0, 60, kBack}, {299, 60, kBack}, {150, 16, kBack}, {150, 117, kBack}});
        }
    }
}

// ------------------------------------------------------------- value axis

class ValueAxisTest : public PaintTest {
protected:
    // Rows of the dotted grid lines of a colour, read at x = 1.
    std::set<int> GridRows(COLORREF c) const
    {
        std::set<int> rows;
        for (int y = 0; y < dib.m_height; ++y)
            if (Px(1, y) == c && Px(3, y) == c && Px(2, y) != c)
                rows.insert(y);
        return rows;
    }
};

TEST_F(ValueAxisTest, ThreeModesPlaceTheirGridLines)
{
    struct Case {
        const char* what;
        double minimum, maximum, base;
        int mode;
        std::vector<double> refs;
        std::set<int> steps, marked;
    };
    const RECT pane{0, 0, 280, 217};  // H = 200
    const Case cases[] = {
        // -1.2..0.8: "0" marked; step 0.4 each side, none within 20 pixels of an edge.
        {"macd", -1.2, 0.8, 0, 0, {}, {57, 137, 178}, {97}},
        // 0..350000: labels from the top down every 100000.
        {"volume", 0, 350000, 0, 0, {}, {46, 103, 160}, {}},
        {"reference lines", 0, 100, 0, 0, {20, 50, 80}, {}, {177, 117, 57}},
        // Percent of 3500 over 3400..3700: 0% marked, +2% and +4% above, -2% too close to the bottom.
        {"percent", 3400, 3700, 3500, 1, {}, {104, 57}, {151}},
        {"percent of zero", -5, 5, 0, 1, {}, {}, {117}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clear();
        CKtIndex k;
        for (double r : c.refs)
            k.AddRefLine(r, 0);
        k.DrawValueAxis(dib, pane, RECT{280, 0, 320, 217}, c.minimum, c.maximum, c.base, c.mode, false, false, 1.0);
        EXPECT_EQ(GridRows(ColorTable[11]), c.steps);
        EXPECT_EQ(GridRows(ColorTable[28]), c.marked);
        for (int y : c.steps)
            EXPECT_GT(Count(ColorTable[12], RECT{280, y - 8, 320, y + 8}), 0) << "label at " << y;
    }
}

TEST_F(ValueAxisTest, LowPanesGrowTheStepUntilLinesAreFortyPixelsApart)
{
    Surface(320, 100);
    CKtIndex k;
    k.DrawValueAxis(dib, RECT{0, 0, 280, 60}, RECT{280, 0, 320, 60}, 0, 100, 0, 0, false, false, 1.0);
    EXPECT_EQ(GridRows(ColorTable[11]), std::set<int>{26});  // step 80
    // Right-aligned labels end 4 pixels left of the strip's edge.
    Clear();
    k.DrawValueAxis(dib, RECT{0, 0, 280, 60}, RECT{280, 0, 320, 60}, 0, 100, 0, 0, true, false, 1.0);
    const RECT ink = Ink(RECT{280, 0, 320, 60});
    EXPECT_LE(ink.right, 316);
    EXPECT_GE(ink.right, 312);
}

// The percent step doubles while the grid spacing, scale x s x B cut to a
// whole number, stays under 40 pixels. Over 980..1208 in 152 rows with base
// 1000 that product for s = 6% falls just short of 40 when worked out in
// that order, so the step is 12%: one line at 1120, none at 1060 or 1180.
TEST_F(ValueAxisTest, PercentSpacingIsWorkedOutInItsOrder)
{
    const double scale = 152.0 / (1208 - 980);
    ASSERT_LT(std::trunc(scale * 0.06 * 1000), 40);
    CKtIndex k;
    k.DrawValueAxis(dib, RECT{0, 0, 280, 169}, RECT{280, 0, 320, 169}, 980, 1208, 1000, 1, false, false, 1.0);
    EXPECT_EQ(GridRows(ColorTable[11]), std::set<int>{169 - int((1120 - 980) * scale)});
    EXPECT_EQ(GridRows(ColorTable[28]), std::set<int>{169 - int((1000 - 980) * scale)});
}

// A reference line's label carries the decimals written with its value, and
// large round values print in 万 or 亿: each label must be the text written
// here, in the pane font and colour, centred on its row 4 pixels into the strip.
TEST_F(ValueAxisTest, ReferenceLabelsPrintTheirOwnDecimals)
{
    struct Case {
        double value;
        int decimals;
        std::string text;
    };
    const Case cases[] = {
        {20, 0, "20"},
        {0.5, 1, "0.5"},
        {-2.25, 2, "-2.25"},
        {0.123456789, 9, "0.123456789"},
        {1.5, 12, "1.500000000000"},
        {50000, 0, "5" + GbkLiteral(u8"万")},
        {300000000, 2, "3.00" + GbkLiteral(u8"亿")},
    };
    const RECT pane{0, 0, 120, 217}, strip{120, 0, 320, 217};
    auto stripPixels = [&] {
        std::vector<COLORREF> px;
        for (int y = strip.top; y < strip.bottom; ++y)
            for (int x = strip.left; x < strip.right; ++x)
                px.push_back(Px(x, y));
        return px;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The value halfway up its range: row 217 - 100.
        const double low = std::min(0.0, 2 * c.value), high = std::max(0.0, 2 * c.value);
        CKtIndex k;
        k.AddRefLine(c.value, c.decimals);
        Clear();
        k.DrawValueAxis(dib, pane, strip, low, high, 0, 0, false, false, 1.0);
        const std::vector<COLORREF> drawn = stripPixels();

        Clear();
        HFONT font = CreatePaneFont();
        HGDIOBJ old = SelectObject(dib.m_dc, font);
        SetTextColor(dib.m_dc, ColorTable[12]);
        SetBkMode(dib.m_dc, TRANSPARENT);
        SIZE size{};
        GetTextExtentPoint32(dib.m_dc, c.text.c_str(), int(c.text.size()), &size);
        TextOut(dib.m_dc, strip.left + 4, 117 - size.cy / 2, c.text.c_str(), int(c.text.size()));
        SelectObject(dib.m_dc, old);
        DeleteObject(font);
        EXPECT_EQ(drawn, stripPixels());
    }
}

} // namespace
