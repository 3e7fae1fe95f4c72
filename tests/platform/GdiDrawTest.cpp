/*
 * Draws lines, shapes, fills, blits and text through the GDI calls into small surfaces and checks
 * the pixels that result. Expected colours are worked out by hand, taken from a picture that must
 * come back, or produced by the same drawing sent down a second route. In the two-route tests both
 * targets are painted alike, get the same calls and are then read back and compared. Pen, brush,
 * clip, origin and raster mode live in the device context, so objects are selected out before they
 * are deleted, and clip and origin are reset before pixels are read.
 */
#include "support/GdiCanvas.h"
#include "support/GuiTest.h"

#include "platform/Gdi.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using GdiDraw = GuiTest;

// A COLORREF keeps red in its lowest byte, so kRed is 0x0000FF and kBlue is 0xFF0000. Bitmap
// memory holds blue first, so checks on raw bytes have to swap the order.
const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);
const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kBlue = RGB(0, 0, 255);

// The end point is where the pen stops, not a painted pixel. Coordinates may lie outside the
// bitmap, as they do in the straight line test further down.
struct LineCase {
    int x0, y0, x1, y1;
};

TEST_F(GdiDraw, LineToLeavesOutItsEndPoint)
{
    // Rows, columns and diagonals are drawn both ways, because leaving out the end means a
    // different pixel in each direction. The last case is steep and not a true diagonal.
    const LineCase cases[] = {
        {2, 5, 12, 5}, {12, 5, 2, 5}, {5, 2, 5, 12}, {5, 12, 5, 2}, {2, 2, 12, 12}, {12, 2, 2, 12}, {3, 1, 7, 14},
    };
    for (const LineCase& c : cases) {
        // A fresh canvas for each case keeps the count below to the pixels of one line.
        GdiCanvas cv(16, 16);
        MoveToEx(cv.dc, c.x0, c.y0, nullptr);
        LineTo(cv.dc, c.x1, c.y1);
        SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1);
        EXPECT_EQ(cv.At(c.x0, c.y0), kBlack);
        EXPECT_EQ(cv.At(c.x1, c.y1), kWhite);
        // One pixel is painted for each step along the longer axis: (3,1) to (7,14) gives max(4,
        // 13) = 13. Fewer would mean a gap, more a stray or doubled step.
        EXPECT_EQ(cv.Count(kBlack), std::max(std::abs(c.x1 - c.x0), std::abs(c.y1 - c.y0)));
        // The position moves onto the end although that pixel stays unpainted, so a following
        // LineTo begins there and fills it in.
        POINT cur;
        GetCurrentPositionEx(cv.dc, &cur);
        EXPECT_EQ(cur.x, c.x1);
        EXPECT_EQ(cur.y, c.y1);
    }
}

TEST_F(GdiDraw, LinesToFarAwayPointsAreCutQuickly)
{
    // The column spans 4,000,000,000 pixels, more than a signed 32-bit difference can hold, so the
    // cut to the surface needs wider arithmetic. No clock is read here: a line walked pixel by
    // pixel would show as a test that takes very long.
    GdiCanvas cv(20, 20);
    MoveToEx(cv.dc, 10, -2000000000, nullptr);
    LineTo(cv.dc, 10, 2000000000);
    MoveToEx(cv.dc, -1000000000, 5, nullptr);
    LineTo(cv.dc, 1000000000, 5);
    for (int y = 0; y < 20; ++y)
        EXPECT_EQ(cv.At(10, y), kBlack);
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(cv.At(x, 5), kBlack);
    // Twenty pixels of column and twenty of row share the crossing at (10, 5), so 20 + 20 - 1 =
    // 39.
    EXPECT_EQ(cv.Count(kBlack), 39);
}

// A picture with many different colours, so that XOR mistakes show.
void PaintPicture(GdiCanvas& cv)
{
    // Red steps by 7 along a row and green by 5 down a column, so a pixel that ends up beside its
    // proper place has the wrong colour.
    for (int y = 0; y < cv.height; ++y)
        for (int x = 0; x < cv.width; ++x)
            SetPixel(cv.dc, x, y, RGB(x * 7, y * 5, (x * y) & 0xFF));
}

// XOR with the same value twice gives the old value back, and so does inverting twice. Each
// operation is therefore run two times on one canvas, and both runs must touch the same pixels or
// traces remain.
TEST_F(GdiDraw, XorAndNotDrawnTwiceRestoreThePicture)
{
    GdiCanvas other(40, 30);
    PaintPicture(other);
    SetPixel(other.dc, 0, 0, RGB(1, 2, 3));
    // Each operation sets the modes it needs itself and takes its own pen or brush out again, so
    // its second run starts from the same objects as the first.
    struct Op {
        const char* name;
        std::function<void(HDC)> draw;
    };
    const Op ops[] = {
        {"xor line", [](HDC dc) { SetROP2(dc, R2_XORPEN); MoveToEx(dc, 1, 1, nullptr); LineTo(dc, 35, 22); }},
        {"not cross-hair", [](HDC dc) {
             // The two lines cross at (20, 10), which is inverted twice within one run and so
             // looks untouched after it. The other pixels of the cross still show the change that
             // the test asks for.
             SetROP2(dc, R2_NOT);
             MoveToEx(dc, 0, 10, nullptr);
             LineTo(dc, 40, 10);
             MoveToEx(dc, 20, 0, nullptr);
             LineTo(dc, 20, 30);
         }},
        {"notxor dotted", [](HDC dc) {
             // R2_NOTXORPEN writes the inverse of pixel XOR pen, which also undoes itself. The
             // dots have to start at the same place in both runs, or the second would hit the gaps
             // of the first.
             HPEN pen = CreatePen(PS_DOT, 1, RGB(0, 200, 0));
             HGDIOBJ old = SelectObject(dc, pen);
             SetBkMode(dc, TRANSPARENT);
             SetROP2(dc, R2_NOTXORPEN);
             MoveToEx(dc, 0, 3, nullptr);
             LineTo(dc, 39, 27);
             // SelectObject hands back the pen it displaces, so this takes the pen out of the
             // context and then deletes it.
             DeleteObject(SelectObject(dc, old));
         }},
        {"xor rectangle", [](HDC dc) {
             HBRUSH b = CreateSolidBrush(RGB(10, 200, 30));
             HGDIOBJ old = SelectObject(dc, b);
             // The mode governs both parts of the shape: the border is XORed with the pen and the
             // inside with the brush.
             SetROP2(dc, R2_XORPEN);
             Rectangle(dc, 5, 4, 30, 20);
             DeleteObject(SelectObject(dc, old));
         }},
        {"xor ellipse", [](HDC dc) { SetROP2(dc, R2_XORPEN); Ellipse(dc, 3, 3, 33, 25); }},
        {"xor polyline", [](HDC dc) {
             SetROP2(dc, R2_XORPEN);
             // The path ends on its first point. Whether that pixel is touched once or twice in a
             // run, two runs touch it an even number of times.
             POINT pts[] = {{1, 1}, {30, 5}, {10, 25}, {1, 1}};
             Polyline(dc, pts, 4);
         }},
        {"focus rect", [](HDC dc) { RECT r{4, 4, 30, 20}; DrawFocusRect(dc, &r); }},
        {"invert rect", [](HDC dc) { RECT r{4, 4, 30, 20}; InvertRect(dc, &r); }},
        {"srcinvert blit", [&](HDC dc) { BitBlt(dc, 2, 3, 30, 20, other.dc, 5, 5, SRCINVERT); }},
    };
    for (const Op& op : ops) {
        SCOPED_TRACE(op.name);
        GdiCanvas cv(40, 30);
        PaintPicture(cv);
        // The pen must have a colour: XOR with the default black pen leaves each pixel as it is,
        // and the check for a changed picture would fail.
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(200, 100, 50));
        SelectObject(cv.dc, pen);
        auto before = cv.Pixels();
        op.draw(cv.dc);
        // Without this check an operation that draws nothing would pass, since a picture never
        // changed is also equal to the one before.
        EXPECT_NE(cv.Pixels(), before);
        op.draw(cv.dc);
        EXPECT_EQ(cv.Pixels(), before);
        // A stock pen takes the place of the coloured one first, so the pen is in no context when
        // it is deleted.
        SelectObject(cv.dc, GetStockObject(BLACK_PEN));
        DeleteObject(pen);
    }
}

TEST_F(GdiDraw, XorPenCombinesTheBitsOfPenAndPixel)
{
    GdiCanvas cv(8, 8);
    SetPixel(cv.dc, 1, 1, RGB(0x12, 0x34, 0x56));
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0xFF, 0x0F, 0x00));
    HGDIOBJ old = SelectObject(cv.dc, pen);
    SetROP2(cv.dc, R2_XORPEN);
    MoveToEx(cv.dc, 1, 1, nullptr);
    // The end is left out, so this line is the single pixel (1, 1).
    LineTo(cv.dc, 2, 1);
    // Channel by channel: 0x12 ^ 0xFF = 0xED, 0x34 ^ 0x0F = 0x3B, and 0x56 ^ 0x00 stays 0x56.
    EXPECT_EQ(cv.At(1, 1), RGB(0xED, 0x3B, 0x56));
    SetROP2(cv.dc, R2_NOT);
    MoveToEx(cv.dc, 1, 1, nullptr);
    LineTo(cv.dc, 2, 1);
    // R2_NOT ignores the pen and inverts what the XOR left: 0xED becomes 0x12, 0x3B becomes 0xC4
    // and 0x56 becomes 0xA9.
    EXPECT_EQ(cv.At(1, 1), RGB(0x12, 0xC4, 0xA9));
    DeleteObject(SelectObject(cv.dc, old));
}

TEST_F(GdiDraw, RectangleDrawsBorderWithPenAndInsideWithBrush)
{
    GdiCanvas cv(30, 30);
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    HBRUSH brush = CreateSolidBrush(kBlue);
    HGDIOBJ oldPen = SelectObject(cv.dc, pen);
    HGDIOBJ oldBrush = SelectObject(cv.dc, brush);
    // Right and bottom are exclusive, so the shape covers columns 10 to 19 and rows 10 to 14, and
    // its border lies inside that area.
    Rectangle(cv.dc, 10, 10, 20, 15);
    EXPECT_EQ(cv.At(10, 10), kRed);
    EXPECT_EQ(cv.At(19, 14), kRed);
    EXPECT_EQ(cv.At(19, 10), kRed);
    EXPECT_EQ(cv.At(10, 14), kRed);
    EXPECT_EQ(cv.At(20, 14), kWhite);
    EXPECT_EQ(cv.At(19, 15), kWhite);
    EXPECT_EQ(cv.At(11, 11), kBlue);
    EXPECT_EQ(cv.At(18, 13), kBlue);
    // Two rows of ten pixels, plus two sides of three pixels between them, make 26. The corners
    // are counted with the rows.
    EXPECT_EQ(cv.Count(kRed), 2 * 10 + 2 * 3);

    // Without a pen the fill ends one pixel short on the right and bottom.
    cv.Fill(kWhite);
    SelectObject(cv.dc, GetStockObject(NULL_PEN));
    // The blue area is now columns 10 to 18 and rows 10 to 13. At the top and left it takes the
    // place where the border was.
    Rectangle(cv.dc, 10, 10, 20, 15);
    EXPECT_EQ(cv.At(10, 10), kBlue);
    EXPECT_EQ(cv.At(18, 13), kBlue);
    EXPECT_EQ(cv.At(19, 13), kWhite);
    EXPECT_EQ(cv.At(18, 14), kWhite);

    // A hollow brush leaves the inside alone.
    cv.Fill(kWhite);
    SelectObject(cv.dc, pen);
    SelectObject(cv.dc, GetStockObject(HOLLOW_BRUSH));
    Rectangle(cv.dc, 10, 10, 20, 15);
    EXPECT_EQ(cv.At(12, 12), kWhite);
    EXPECT_EQ(cv.At(10, 12), kRed);

    // Pen and brush are swapped for the ones found at the start, so neither is in use when it is
    // deleted.
    SelectObject(cv.dc, oldPen);
    SelectObject(cv.dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
}

TEST_F(GdiDraw, FillFrameAndGradientFillTheirRectangles)
{
    GdiCanvas cv(30, 30);
    HBRUSH red = CreateSolidBrush(kRed);
    RECT r{2, 3, 8, 9};
    FillRect(cv.dc, &r, red);
    // FillRect leaves out right and bottom, so the painted area has the same bounds as the
    // rectangle passed in.
    EXPECT_EQ(cv.Ink(), (RECT{2, 3, 8, 9}));
    cv.Fill(kWhite);
    FrameRect(cv.dc, &r, red);
    // The rectangle is 6 by 6 and the frame one pixel thick: two full rows of 6 and two sides of 4
    // give 20.
    EXPECT_EQ(cv.Count(kRed), 2 * 6 + 2 * 4);
    EXPECT_EQ(cv.At(4, 5), kWhite);
    // A system colour index plus one stands for its brush.
    FillRect(cv.dc, &r, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1)));
    // The added one keeps colour index 0 from turning into a null handle. The fill replaces the
    // white inside that FrameRect left.
    EXPECT_EQ(cv.At(4, 5), GetSysColor(COLOR_BTNFACE));
    DeleteObject(red);

    // A hatched brush: lines on its colour, gaps in the background colour or left alone.
    HBRUSH hatch = CreateHatchBrush(HS_HORIZONTAL, kRed);
    RECT band{0, 0, 30, 16};
    cv.Fill(kWhite);
    SetBkMode(cv.dc, TRANSPARENT);
    FillRect(cv.dc, &band, hatch);
    // The hatch repeats after eight rows, so this band of sixteen rows holds a line at row 0 and
    // one at row 8.
    EXPECT_EQ(cv.At(3, 0), kRed);
    EXPECT_EQ(cv.At(3, 8), kRed);
    EXPECT_EQ(cv.At(3, 4), kWhite);
    SetBkMode(cv.dc, OPAQUE);
    SetBkColor(cv.dc, kBlue);
    FillRect(cv.dc, &band, hatch);
    EXPECT_EQ(cv.At(3, 4), kBlue);
    // Two lines, each 30 pixels wide. The opaque second fill painted the gaps blue but left the
    // lines as they were.
    EXPECT_EQ(cv.Count(kRed), 2 * 30);
    DeleteObject(hatch);

    // TRIVERTEX channels have 16 bits and the upper byte is what reaches the pixel: 0xFF00 stands
    // for 255 and 0x8000 for 128. The rectangle names its two corners by their index in this
    // array.
    TRIVERTEX v[2] = {{0, 0, 0, 0, 0, 0}, {20, 10, 0xFF00, 0x8000, 0, 0}};
    GRADIENT_RECT gr{0, 1};
    cv.Fill(kWhite);
    ASSERT_TRUE(GradientFill(cv.dc, v, 2, &gr, 1, GRADIENT_FILL_RECT_H));
    EXPECT_EQ(cv.At(0, 5), RGB(0, 0, 0));
    // Column 10 is half way along 20: 0xFF00 / 2 = 0x7F80 shows as 127, and 0x8000 / 2 = 0x4000 as
    // 64.
    EXPECT_EQ(cv.At(10, 5), RGB(127, 64, 0));
    // The far colour is never quite reached, since its vertex lies on the excluded edge: 65280 *
    // 19 / 20 = 62016, and 62016 / 256 is 242 rounded down.
    EXPECT_EQ(GetRValue(cv.At(19, 9)), 242);
    EXPECT_EQ(cv.At(20, 5), kWhite);
    EXPECT_EQ(cv.At(5, 10), kWhite);
    cv.Fill(kWhite);
    ASSERT_TRUE(GradientFill(cv.dc, v, 2, &gr, 1, GRADIENT_FILL_RECT_V));
    EXPECT_EQ(cv.At(15, 0), RGB(0, 0, 0));
    // The ramp now runs over ten rows, so row 5 is the half way point and has the same colour as
    // column 10 had before.
    EXPECT_EQ(cv.At(15, 5), RGB(127, 64, 0));
}

TEST_F(GdiDraw, ClipRectanglesAndSaveRestore)
{
    GdiCanvas cv(20, 20);
    HBRUSH red = CreateSolidBrush(kRed);
    RECT all{0, 0, 20, 20};

    // The value returned names this state. Restoring it later takes back both clip calls in one
    // step.
    int saved = SaveDC(cv.dc);
    IntersectClipRect(cv.dc, 5, 5, 10, 10);
    ExcludeClipRect(cv.dc, 5, 5, 7, 7);
    FillRect(cv.dc, &all, red);
    RECT box;
    // A square with a corner cut out is no longer a rectangle, hence COMPLEXREGION, while the box
    // around it is still the full square.
    EXPECT_EQ(GetClipBox(cv.dc, &box), COMPLEXREGION);
    EXPECT_EQ(box, (RECT{5, 5, 10, 10}));
    EXPECT_EQ(cv.At(5, 5), CLR_INVALID);  // outside the clip

    RestoreDC(cv.dc, saved);
    // The clip was a 5 by 5 square without its 2 by 2 corner, so 21 pixels were filled. Counting
    // waits for the restore because pixels outside the clip can't be read.
    EXPECT_EQ(cv.Count(kRed), 25 - 4);
    EXPECT_EQ(cv.At(5, 5), kWhite);
    EXPECT_EQ(cv.At(9, 9), kRed);
    EXPECT_EQ(cv.At(10, 9), kWhite);
    cv.Fill(kWhite);
    HRGN a = CreateRectRgn(0, 0, 2, 2);
    HRGN b = CreateRectRgn(18, 18, 20, 20);
    // The first region is both a source and the result, so it now holds two separate 2 by 2
    // squares, 8 pixels in all.
    CombineRgn(a, a, b, RGN_OR);
    SelectClipRgn(cv.dc, a);
    FillRect(cv.dc, &all, red);
    EXPECT_EQ(cv.Count(kRed), 8);
    EXPECT_EQ(cv.At(19, 19), kRed);
    // A null region removes the clip entirely, unlike an empty region, which would let nothing
    // through.
    SelectClipRgn(cv.dc, nullptr);
    FillRect(cv.dc, &all, red);
    EXPECT_EQ(cv.Count(kRed), 400);
    DeleteObject(a);
    DeleteObject(b);
    DeleteObject(red);
}

// Solid fills and frames (whose sides are one-pixel columns) land exactly on
// the clip, the surface and their rectangle, on a plain bitmap and on a
// 32-bit section stored bottom-up, whatever the shape of the clip.
TEST_F(GdiDraw, SolidFillsKeepToClipAndSurfaceOnEitherRowOrder)
{
    constexpr int kW = 12, kH = 10;
    struct Clip {
        const char* name;
        std::vector<RECT> rects;  // none: no clip
    };
    // The last rectangles of some clips reach beyond the 12 by 10 surface, some with negative
    // corners, so a fill must be cut by the clip and by the surface too.
    const Clip clips[] = {
        {"none", {}},
        {"one rectangle inside", {{2, 1, 9, 7}}},
        {"one rectangle past the corner", {{4, 3, 30, 30}}},
        {"two rectangles inside", {{0, 0, 3, 3}, {6, 5, 11, 9}}},
        {"two rectangles past the edges", {{-5, -5, 2, 4}, {8, 6, 40, 40}}},
    };
    const RECT shape{1, 2, 11, 9};
    // The expected shape is worked out for each pixel on its own, without any clipping of
    // rectangles, so it can't share a mistake with the fill. For a frame only the outermost rows
    // and columns count.
    auto inShape = [&](int x, int y, bool frame) {
        const bool in = x >= shape.left && x < shape.right && y >= shape.top && y < shape.bottom;
        const bool edge = x == shape.left || x == shape.right - 1 || y == shape.top || y == shape.bottom - 1;
        return in && (!frame || edge);
    };
    HBRUSH red = CreateSolidBrush(kRed);
    for (const bool section : {false, true}) {
        for (const Clip& clip : clips) {
            for (const bool frame : {false, true}) {
                SCOPED_TRACE(testing::Message() << (section ? "bottom-up section, " : "bitmap, ") << clip.name
                                                << (frame ? ", frame" : ", fill"));
                HDC dc = CreateCompatibleDC(nullptr);
                void* raw = nullptr;
                BITMAPINFO bmi{};
                // The positive height makes this section bottom-up. At 32 bits a row of 12 pixels
                // takes 48 bytes and needs no padding.
                bmi.bmiHeader = BITMAPINFOHEADER{40, kW, kH, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
                HBITMAP bmp = section ? CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &raw, nullptr, 0)
                                      : CreateCompatibleBitmap(dc, kW, kH);
                ASSERT_NE(bmp, nullptr);
                HGDIOBJ old = SelectObject(dc, bmp);
                // The surface is painted white before the clip is set, so a pixel the later fill
                // must not touch has a known colour.
                HBRUSH white = CreateSolidBrush(kWhite);
                const RECT all{0, 0, kW, kH};
                FillRect(dc, &all, white);
                DeleteObject(white);
                // An empty list means that no clip is set, so each pixel counts as inside. The
                // same rule decides below whether a region is selected at all.
                auto inClip = [&](int x, int y) {
                    if (clip.rects.empty())
                        return true;
                    for (const RECT& r : clip.rects)
                        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
                            return true;
                    return false;
                };
                if (!clip.rects.empty()) {
                    // The region begins empty and grows by one rectangle at a time. SelectClipRgn
                    // takes a copy, so the region can be deleted right after it.
                    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
                    for (const RECT& r : clip.rects) {
                        HRGN piece = CreateRectRgnIndirect(&r);
                        CombineRgn(rgn, rgn, piece, RGN_OR);
                        DeleteObject(piece);
                    }
                    SelectClipRgn(dc, rgn);
                    DeleteObject(rgn);
                }
                if (frame)
                    FrameRect(dc, &shape, red);
                else
                    FillRect(dc, &shape, red);
                // GetPixel answers CLR_INVALID outside the clip, which would differ from the white
                // expected there.
                SelectClipRgn(dc, nullptr);
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < kW; ++x) {
                        const COLORREF want = inShape(x, y, frame) && inClip(x, y) ? kRed : kWhite;
                        ASSERT_EQ(GetPixel(dc, x, y), want) << x << "," << y;
                        if (section) {
                            // Row y from the top is stored kH - 1 - y rows in: B, G, R, opaque.
                            const auto* p = static_cast<const unsigned char*>(raw) + ((kH - 1 - y) * kW + x) * 4;
                            // The top left pixel sits at byte (9 * 12 + 0) * 4 = 432 of 480.
                            // Looking at the memory as well finds a wrong row order that drawing
                            // and GetPixel share.
                            ASSERT_EQ(RGB(p[2], p[1], p[0]), want) << x << "," << y;
                        }
                    }
                SelectObject(dc, old);
                DeleteObject(bmp);
                DeleteDC(dc);
            }
        }
    }
    DeleteObject(red);
}

TEST_F(GdiDraw, SavedStateBringsBackPenAndOrigin)
{
    GdiCanvas cv(20, 20);
    HPEN red = CreatePen(PS_SOLID, 1, kRed);
    int saved = SaveDC(cv.dc);
    SelectObject(cv.dc, red);
    SetViewportOrgEx(cv.dc, 5, 5, nullptr);
    IntersectClipRect(cv.dc, 0, 0, 4, 20);  // logical: device x 5..8
    // In device terms the line would run from column 0 to 14 on row 5, but the clip lets only
    // columns 5 to 8 through.
    MoveToEx(cv.dc, -5, 0, nullptr);
    LineTo(cv.dc, 10, 0);
    RECT box;
    GetClipBox(cv.dc, &box);
    // The box comes back in logical units. The clip asked for a bottom of 20, but the surface ends
    // at device row 20, which is logical 15.
    EXPECT_EQ(box, (RECT{0, 0, 4, 15}));
    EXPECT_EQ(GetPixel(cv.dc, 0, 0), kRed);  // logical (0, 0) is device (5, 5)

    // Pen, origin and clip come back together, so the coordinates from here on are device
    // coordinates again.
    ASSERT_TRUE(RestoreDC(cv.dc, saved));
    EXPECT_EQ(cv.At(4, 5), kWhite);
    EXPECT_EQ(cv.At(5, 5), kRed);
    EXPECT_EQ(cv.At(8, 5), kRed);
    EXPECT_EQ(cv.At(9, 5), kWhite);
    // A full line in black shows that the old pen, the old origin and the unclipped surface are
    // all in force.
    MoveToEx(cv.dc, 0, 10, nullptr);
    LineTo(cv.dc, 20, 10);
    EXPECT_EQ(cv.At(0, 10), kBlack);
    EXPECT_EQ(cv.At(19, 10), kBlack);
    EXPECT_EQ(GetCurrentObject(cv.dc, OBJ_PEN), GetStockObject(BLACK_PEN));
    // The restore put the black pen back, so the red one is no longer selected anywhere.
    EXPECT_TRUE(DeleteObject(red));
    EXPECT_FALSE(RestoreDC(cv.dc, saved));  // that state is used up
}

TEST_F(GdiDraw, StyledAndWidePens)
{
    GdiCanvas cv(40, 10);
    HPEN dot = CreatePen(PS_DOT, 1, kBlack);
    HGDIOBJ old = SelectObject(cv.dc, dot);
    SetBkMode(cv.dc, TRANSPARENT);
    MoveToEx(cv.dc, 0, 2, nullptr);
    LineTo(cv.dc, 12, 2);
    std::string seen;
    for (int x = 0; x < 12; ++x)
        seen += cv.At(x, 2) == kBlack ? '#' : '.';
    // A dot pen paints three pixels and skips three. The row is turned into text so that a failure
    // shows the whole pattern.
    EXPECT_EQ(seen, "###...###...");
    // An opaque background paints the gaps.
    SetBkMode(cv.dc, OPAQUE);
    SetBkColor(cv.dc, kBlue);
    MoveToEx(cv.dc, 0, 4, nullptr);
    LineTo(cv.dc, 6, 4);
    // Column 4 lies in the first gap, which takes columns 3 to 5.
    EXPECT_EQ(cv.At(4, 4), kBlue);

    // A null pen paints nothing, but LineTo still moves the current position.
    SelectObject(cv.dc, GetStockObject(NULL_PEN));
    MoveToEx(cv.dc, 0, 6, nullptr);
    LineTo(cv.dc, 30, 6);
    EXPECT_EQ(cv.At(5, 6), kWhite);

    // A width of 3 is centred on the line, so row 5 also covers rows 4 and 6.
    HPEN wide = CreatePen(PS_SOLID, 3, kRed);
    SelectObject(cv.dc, wide);
    MoveToEx(cv.dc, 20, 5, nullptr);
    LineTo(cv.dc, 35, 5);
    EXPECT_EQ(cv.At(25, 4), kRed);
    EXPECT_EQ(cv.At(25, 5), kRed);
    EXPECT_EQ(cv.At(25, 6), kRed);
    EXPECT_EQ(cv.At(25, 8), kWhite);
    // A dash runs on from one line of a path into the next, in XOR too.
    HPEN dash = CreatePen(PS_DASH, 1, kRed);
    SelectObject(cv.dc, dash);
    SetBkMode(cv.dc, TRANSPARENT);
    SetROP2(cv.dc, R2_XORPEN);
    MoveToEx(cv.dc, 0, 9, nullptr);
    LineTo(cv.dc, 10, 9);
    // The first line used up 10 pattern steps. This one carries on with the 8 left of the dash,
    // columns 10 to 17, then skips 18 to 23 and paints again from 24. A pattern begun anew here
    // would put the gap at columns 28 and 29.
    LineTo(cv.dc, 30, 9);
    SetROP2(cv.dc, R2_COPYPEN);
    seen.clear();
    // A question mark stands for a colour that is neither white nor the expected XOR result, so a
    // wrong mix shows in the text too.
    for (int x = 0; x < 30; ++x)
        seen += cv.At(x, 9) == kWhite ? '.' : cv.At(x, 9) == RGB(0, 255, 255) ? 'x' : '?';
    EXPECT_EQ(seen, "xxxxxxxxxxxxxxxxxx......xxxxxx");  // 18 on, 6 off, white XOR red
    // The dash pen is still selected at this point, so the original pen goes back before the
    // deletes.
    SelectObject(cv.dc, old);
    DeleteObject(dot);
    DeleteObject(wide);
    DeleteObject(dash);
}

// A handle a thread has just used is refused there once another thread has
// deleted it.
TEST_F(GdiDraw, AHandleDeletedOnAnotherThreadIsRefused)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    // The stage orders the two threads: 1 says the handles were used while alive, 2 says they are
    // deleted. Being atomic, it also makes the work before each store visible to the thread that
    // sees the new value.
    std::atomic<int> stage{0};
    std::atomic<bool> usedLive{false}, refusedDead{false};
    std::thread user([&] {
        // The pen is selected and then taken out again. Left in the context it would outlive
        // DeleteObject, and the later check for a dead handle would mean something else.
        usedLive = GetObjectType(pen) == OBJ_PEN && GetObjectType(dc) == OBJ_MEMDC
                   && SelectObject(dc, pen) != nullptr && SelectObject(dc, GetStockObject(BLACK_PEN)) == pen;
        stage = 1;
        while (stage != 2)
            std::this_thread::yield();
        // The same thread asks again about handles it knew to be good, so an answer it had
        // remembered from the first time would be caught here.
        refusedDead = GetObjectType(pen) == 0 && GetObjectType(dc) == 0 && SelectObject(dc, pen) == nullptr;
    });
    while (stage != 1)
        std::this_thread::yield();
    DeleteObject(pen);
    DeleteDC(dc);
    stage = 2;
    // The flags and the stage are locals captured by reference, so the thread must have ended
    // before they are read or go out of scope.
    user.join();
    EXPECT_TRUE(usedLive);
    EXPECT_TRUE(refusedDead);
}

// The expected value is the full pixel colour, so its top byte has to be zero.
struct RopCase {
    DWORD rop;
    COLORREF expected;
};

TEST_F(GdiDraw, BitBltRasterOperations)
{
    const COLORREF src = RGB(0xF0, 0x0F, 0x55);
    const COLORREF dst = RGB(0x3C, 0x3C, 0xFF);
    const COLORREF pat = RGB(0x01, 0x80, 0x00);
    // Inverting a COLORREF also sets its unused top byte: ~0x550FF0 is 0xFFAAF00F, and the mask
    // brings it to 0xAAF00F, a value a pixel can have.
    auto bits = [](DWORD v) { return v & 0xFFFFFF; };
    // The three colours overlap in some bits and differ in others, so the operations give
    // different results. In red, for example, SRCINVERT gives 0xF0 ^ 0x3C = 0xCC and SRCAND gives
    // 0x30.
    const RopCase cases[] = {
        {SRCCOPY, src},
        {SRCAND, src & dst},
        {SRCPAINT, src | dst},
        {SRCINVERT, src ^ dst},
        {NOTSRCCOPY, bits(~src)},
        {DSTINVERT, bits(~dst)},
        {PATCOPY, pat},
        {PATINVERT, pat ^ dst},
        {BLACKNESS, 0},
        {WHITENESS, 0xFFFFFF},
        {SRCERASE, src & bits(~dst)},
        {MERGEPAINT, bits(~src) | dst},
    };
    GdiCanvas from(4, 4);
    from.Fill(src);
    for (const RopCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.rop);
        GdiCanvas to(6, 6);
        to.Fill(dst);
        // The operations that use a pattern take it from the brush selected in the destination,
        // not from the source context.
        HBRUSH brush = CreateSolidBrush(pat);
        HGDIOBJ old = SelectObject(to.dc, brush);
        // The block covers columns and rows 1 to 4 of a 6 by 6 canvas, which leaves a ring of one
        // pixel to show any spill.
        ASSERT_TRUE(BitBlt(to.dc, 1, 1, 4, 4, from.dc, 0, 0, c.rop));
        EXPECT_EQ(to.At(1, 1), c.expected);
        EXPECT_EQ(to.At(4, 4), c.expected);
        EXPECT_EQ(to.At(0, 0), dst);
        EXPECT_EQ(to.At(5, 5), dst);
        DeleteObject(SelectObject(to.dc, old));
    }
}

TEST_F(GdiDraw, StretchTransparentAndAlphaBlits)
{
    GdiCanvas src(2, 2);
    SetPixel(src.dc, 0, 0, kRed);
    SetPixel(src.dc, 1, 0, kBlue);
    SetPixel(src.dc, 0, 1, kBlack);
    SetPixel(src.dc, 1, 1, RGB(0, 255, 0));

    GdiCanvas big(8, 8);
    // Each source pixel becomes a block of 2 by 2, so source (1, 1) fills columns and rows 2 to 3.
    ASSERT_TRUE(StretchBlt(big.dc, 0, 0, 4, 4, src.dc, 0, 0, 2, 2, SRCCOPY));
    EXPECT_EQ(big.At(0, 0), kRed);
    EXPECT_EQ(big.At(1, 1), kRed);
    EXPECT_EQ(big.At(2, 0), kBlue);
    EXPECT_EQ(big.At(3, 3), RGB(0, 255, 0));
    EXPECT_EQ(big.At(4, 4), kWhite);
    // A negative width mirrors.
    ASSERT_TRUE(StretchBlt(big.dc, 7, 4, -2, 2, src.dc, 0, 0, 2, 2, SRCCOPY));
    // From x = 7 with width -2 the copy fills columns 6 and 5, so source column 0 lands on 6 and
    // source column 1 on 5. Column 7 itself is not touched.
    EXPECT_EQ(big.At(6, 4), kRed);
    EXPECT_EQ(big.At(5, 4), kBlue);
    EXPECT_EQ(big.At(7, 4), kWhite);

    GdiCanvas keyed(4, 4);
    keyed.Fill(kBlue);
    ASSERT_TRUE(TransparentBlt(keyed.dc, 0, 0, 2, 2, src.dc, 0, 0, 2, 2, kBlue));
    EXPECT_EQ(keyed.At(0, 0), kRed);
    EXPECT_EQ(keyed.At(1, 0), kBlue);

    GdiCanvas blend(2, 2);
    blend.Fill(kBlack);
    GdiCanvas white(2, 2);
    // The last field is 0, so alpha bytes in the source are ignored and only the constant 128
    // counts: white over black gives 255 * 128 / 255 = 128.
    ASSERT_TRUE(AlphaBlend(blend.dc, 0, 0, 2, 2, white.dc, 0, 0, 2, 2, BLENDFUNCTION{AC_SRC_OVER, 0, 128, 0}));
    EXPECT_EQ(blend.At(1, 1), RGB(128, 128, 128));
}

// A device context over a bitmap of one of the layouts a blit meets.
struct LayoutCanvas {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = nullptr;
    HGDIOBJ old = nullptr;
    // A bit count of 0 asks for a plain compatible bitmap, and bottomUp then has no effect.
    // Otherwise the sign of the height picks the row order: positive stores the bottom row first,
    // negative the top row.
    LayoutCanvas(int w, int h, int bits, bool bottomUp)
    {
        if (bits == 0) {
            bmp = CreateCompatibleBitmap(dc, w, h);
        } else {
            BITMAPINFO bmi{};
            bmi.bmiHeader = BITMAPINFOHEADER{40, w, bottomUp ? h : -h, 1, WORD(bits), BI_RGB, 0, 0, 0, 0, 0};
            bmp = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, nullptr, nullptr, 0);
        }
        old = SelectObject(dc, bmp);
    }
    // The bitmap is taken out of the context before it is deleted. The context goes last and lets
    // go of whatever brush or pen the test left in it.
    ~LayoutCanvas()
    {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
};

// A plain copy gives the pixels a copy through the general raster operation
// path gives (source AND a white brush), between every pair of layouts, under
// a clip of several rectangles, with offsets past the edges and onto itself.
TEST_F(GdiDraw, PlainCopiesMatchTheGeneralRasterPathInEveryLayout)
{
    // With a white brush each brush bit is one, so source AND brush is simply the source. The
    // result equals SRCCOPY, though the code asks for a different operation.
    const DWORD MERGECOPY = 0x00C000CA;  // source AND brush
    // Each pair is the bit count and whether rows are stored bottom-up, as LayoutCanvas takes
    // them.
    const int layouts[][2] = {{0, 0}, {24, 1}, {24, 0}, {32, 1}, {32, 0}};
    // The odd width matters: a 24-bit row has 69 bytes and is padded to 72, and a copy that moves
    // several pixels at once has some left over at the end.
    const int w = 23, h = 17;
    // The seed tells source and destination apart, so a pixel that was wrongly skipped or wrongly
    // copied shows.
    auto paint = [&](HDC dc, int seed) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                SetPixel(dc, x, y, RGB((x * 37 + seed) & 0xFF, (y * 53 + x) & 0xFF, (x * y + seed * 7) & 0xFF));
    };
    auto pixels = [&](HDC dc) { return PixelsOneByOne(dc, w, h); };
    struct Blit {
        int x, y, cx, cy, sx, sy;
        bool clipped;
    };
    // In the third blit the target starts outside the surface, so target (0, 0) takes source (6,
    // 4). In the fourth the source starts outside, and in the last the size is larger than both
    // bitmaps.
    const Blit blits[] = {
        {0, 0, w, h, 0, 0, false}, {3, 2, 15, 9, 5, 4, false}, {-4, -3, w, h, 2, 1, true},
        {6, 5, w, h, -2, -1, true}, {1, 1, 40, 40, 0, 0, true},
    };
    HBRUSH white = CreateSolidBrush(kWhite);
    for (const auto& from : layouts) {
        for (const auto& to : layouts) {
            for (const Blit& b : blits) {
                SCOPED_TRACE(testing::Message() << from[0] << "/" << from[1] << " -> " << to[0] << "/" << to[1]
                                                << " at " << b.x << "," << b.y);
                LayoutCanvas src(w, h, from[0], from[1]), fast(w, h, to[0], to[1]), general(w, h, to[0], to[1]);
                paint(src.dc, 1);
                for (HDC dc : {fast.dc, general.dc}) {
                    paint(dc, 9);
                    if (b.clipped) {
                        // The two rectangles overlap, so together they form a region with steps in
                        // its outline rather than two separate areas.
                        HRGN rgn = CreateRectRgn(2, 2, 12, 8);
                        HRGN more = CreateRectRgn(8, 6, 20, 15);
                        CombineRgn(rgn, rgn, more, RGN_OR);
                        SelectClipRgn(dc, rgn);
                        DeleteObject(more);
                        DeleteObject(rgn);
                    }
                    // MERGECOPY depends on this brush. The copy with SRCCOPY doesn't, but both
                    // contexts are set up alike.
                    SelectObject(dc, white);
                }
                ASSERT_TRUE(BitBlt(fast.dc, b.x, b.y, b.cx, b.cy, src.dc, b.sx, b.sy, SRCCOPY));
                ASSERT_TRUE(BitBlt(general.dc, b.x, b.y, b.cx, b.cy, src.dc, b.sx, b.sy, MERGECOPY));
                EXPECT_EQ(pixels(fast.dc), pixels(general.dc));
            }
        }
        // Onto itself, overlapping both ways.
        for (int shift : {3, -3}) {
            LayoutCanvas fast(w, h, from[0], from[1]), general(w, h, from[0], from[1]);
            for (HDC dc : {fast.dc, general.dc}) {
                paint(dc, 4);
                SelectObject(dc, white);
            }
            // The source starts at (1, 1), so shift 3 moves the picture by 2 down and right and
            // shift -3 by 4 up and left. Each direction needs its own order of copying, or pixels
            // already overwritten would be read as source.
            BitBlt(fast.dc, shift, shift, w - 2, h - 2, fast.dc, 1, 1, SRCCOPY);
            BitBlt(general.dc, shift, shift, w - 2, h - 2, general.dc, 1, 1, MERGECOPY);
            EXPECT_EQ(pixels(fast.dc), pixels(general.dc)) << from[0] << "/" << from[1] << " shift " << shift;
        }
    }
    // The contexts that had the brush selected are gone by now, as each was destroyed at the end
    // of its loop body.
    DeleteObject(white);
}

// The window that copies of changed rows go to, and the picture they copy.
struct ChangedRowsWindow {
    static constexpr int w = 40, h = 12;
    TestWindow window;
    HDC dc = nullptr;
    // On failure the context stays null, which is how the destructor knows there is nothing to
    // release.
    bool Open()
    {
        if (!window.Create(WS_POPUP | WS_VISIBLE, 0, 0, w, h))
            return false;
        GuiTest::DrawPending(window.hwnd);
        dc = GetDC(window.hwnd);
        return true;
    }
    // This body runs before the window member is destroyed, so the window handle is still good
    // when its context is released.
    ~ChangedRowsWindow()
    {
        if (dc)
            ReleaseDC(window.hwnd, dc);
    }
    // The colour depends on the position alone, so several surfaces painted with it start out
    // equal. Red changes with each column, so a shift by one pixel changes the rows.
    static COLORREF Picture(int x, int y) { return RGB((x * 37) & 0xFF, (y * 53 + x) & 0xFF, (x * y) & 0xFF); }
};

// A copy of the changed rows onto a window writes every row that differs
// anywhere (first pixel, last, one in the middle, only past the clip's first
// rectangle), as a plain copy onto a memory image with the same pixels shows.
TEST_F(GdiDraw, CopiesOfChangedRowsWriteEveryRowThatDiffers)
{
    ChangedRowsWindow window;
    ASSERT_TRUE(window.Open());
    const int w = window.w, h = window.h;
    HDC shown = window.dc;
    LayoutCanvas model(w, h, 32, 0), src(w, h, 32, 0);
    auto paint = [&](HDC dc) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                SetPixel(dc, x, y, ChangedRowsWindow::Picture(x, y));
    };
    auto pixels = [&](HDC dc) { return PixelsOneByOne(dc, w, h); };
    struct Blit {
        int x, y, cx, cy, sx, sy;
    };
    // Moving the picture needs no list of changed pixels, since the shift itself makes the rows
    // differ. In the clipped case rows 9 and 10 differ only within the second rectangle.
    const struct {
        const char* name;
        std::vector<POINT> changed;  // source pixels that differ from the window's
        Blit blit;
        bool clipped;
        bool ontoItself;
    } cases[] = {
        {"all rows the same", {}, {0, 0, w, h, 0, 0}, false, false},
        {"first, last and middle pixels",
         {{0, 1}, {w - 1, 3}, {17, 5}, {w - 1, h - 1}},
         {0, 0, w, h, 0, 0},
         false,
         false},
        {"a part of the rows", {{5, 2}, {30, 4}, {12, 7}}, {3, 1, 30, 9, 3, 1}, false, false},
        {"moved by a pixel", {}, {1, 0, w - 1, h, 0, 0}, false, false},
        {"under a clip of two rectangles", {{3, 3}, {18, 3}, {19, 9}, {w - 1, 10}}, {0, 0, w, h, 0, 0}, true, false},
        {"onto itself", {}, {2, 1, w - 4, h - 2, 1, 1}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The clip left by the case before is removed first, as SetPixel would otherwise skip the
        // pixels outside it and leave old colours behind.
        for (HDC dc : {shown, model.dc, src.dc}) {
            SelectClipRgn(dc, nullptr);
            paint(dc);
        }
        // Red is 1 in this mark. In the picture red is x * 37 modulo 256, which is never 1 for x
        // below 40, so a marked pixel really differs.
        for (const POINT& p : c.changed)
            SetPixel(src.dc, p.x, p.y, RGB(1, 2, 3));
        if (c.clipped)
            for (HDC dc : {shown, model.dc}) {
                HRGN rgn = CreateRectRgn(0, 0, 10, 6);
                HRGN more = CreateRectRgn(15, 3, w, h);
                CombineRgn(rgn, rgn, more, RGN_OR);
                SelectClipRgn(dc, rgn);
                DeleteObject(more);
                DeleteObject(rgn);
            }
        const Blit& b = c.blit;
        // For a copy onto itself each side uses its own surface as source, so the model goes
        // through the same overlap as the window.
        ASSERT_TRUE(BitBltChangedRows(shown, b.x, b.y, b.cx, b.cy, c.ontoItself ? shown : src.dc, b.sx, b.sy));
        ASSERT_TRUE(BitBlt(model.dc, b.x, b.y, b.cx, b.cy, c.ontoItself ? model.dc : src.dc, b.sx, b.sy, SRCCOPY));
        SelectClipRgn(shown, nullptr);
        SelectClipRgn(model.dc, nullptr);
        EXPECT_EQ(pixels(shown), pixels(model.dc));
    }
}

// A copy of the changed rows done again, with neither image written since,
// has nothing to write; whatever was drawn since on either side, through a
// context or through a section's bits, the second copy still brings.
TEST_F(GdiDraw, ARepeatedCopyOfChangedRowsBringsWhatWasDrawnSince)
{
    ChangedRowsWindow window;
    ASSERT_TRUE(window.Open());
    const int w = window.w, h = window.h;
    HDC shown = window.dc;
    const COLORREF mark = RGB(1, 2, 3);
    // The last case writes index 3 * 40 + 8 = 128, which is column 8 of row 3, and 0xFF010203
    // holds red 1, green 2, blue 3, the same colour as the mark. No drawing call announces that
    // write, so a remembered state of the source can't be relied on there.
    const struct {
        const char* name;
        bool sectionWithBits;  // the source: a 32-bit section whose bits the caller holds, or a plain bitmap
        std::function<void(HDC src, void* bits)> change;
    } cases[] = {
        {"nothing", false, [](HDC, void*) {}},
        {"a pixel of the source", false, [&](HDC src, void*) { SetPixel(src, 17, 5, mark); }},
        {"a pixel of the window", false, [&](HDC, void*) { SetPixel(shown, 30, 9, mark); }},
        {"the source's bits", true,
         [&](HDC, void* bits) { static_cast<uint32_t*>(bits)[3 * w + 8] = 0xFF010203u; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HDC src = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        HBITMAP bmp = nullptr;
        if (c.sectionWithBits) {
            BITMAPINFO bmi{};
            // The negative height puts the top row first, so an index of row * w + column counts
            // from the top.
            bmi.bmiHeader = BITMAPINFOHEADER{40, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
            bmp = CreateDIBSection(src, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
        } else {
            bmp = CreateCompatibleBitmap(src, w, h);
        }
        HGDIOBJ old = SelectObject(src, bmp);
        // The window is made white while the source gets the picture, so the first copy has real
        // work to do.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                SetPixel(src, x, y, ChangedRowsWindow::Picture(x, y));
                SetPixel(shown, x, y, RGB(255, 255, 255));
            }
        // The first copy brings the picture and the second finds both sides equal. Only then comes
        // the change, which the third copy must notice even though nothing had to be written just
        // before.
        ASSERT_TRUE(BitBltChangedRows(shown, 0, 0, w, h, src, 0, 0));
        ASSERT_TRUE(BitBltChangedRows(shown, 0, 0, w, h, src, 0, 0));
        c.change(src, bits);
        ASSERT_TRUE(BitBltChangedRows(shown, 0, 0, w, h, src, 0, 0));
        EXPECT_EQ(PixelsOneByOne(shown, w, h), PixelsOneByOne(src, w, h));
        SelectObject(src, old);
        DeleteObject(bmp);
        DeleteDC(src);
    }
}

// An unscaled TransparentBlt copies row by row: every pixel of the source
// but the key lands where a pixel-by-pixel copy puts it, between every pair
// of layouts, under a clip of several rectangles, with offsets past the
// edges, through a moved origin, and onto itself.
TEST_F(GdiDraw, TransparentCopiesLeaveTheKeyedPixelsInEveryLayout)
{
    // Pairs of bit count and bottom-up flag, where a bit count of 0 stands for a compatible
    // bitmap.
    const int layouts[][2] = {{0, 0}, {24, 1}, {24, 0}, {32, 1}, {32, 0}};
    const int w = 23, h = 17;
    const COLORREF key = RGB(255, 0, 255);
    // Every third diagonal gets the key. Elsewhere blue is the seed, which is small and never 255,
    // so no other pixel equals the key by chance. Different seeds put the diagonals of source and
    // destination in different places.
    auto paint = [&](HDC dc, int seed) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                SetPixel(dc, x, y, (x + y + seed) % 3 == 0 ? key : RGB((x * 37 + seed) & 0xFF, (y * 53 + x) & 0xFF, seed));
    };
    auto pixels = [&](HDC dc) { return PixelsOneByOne(dc, w, h); };
    struct Blit {
        int x, y, cx, cy, sx, sy;
        bool clipped;
        int originX;  // the destination's viewport origin
    };
    const Blit blits[] = {
        {0, 0, w, h, 0, 0, false, 0}, {3, 2, 15, 9, 5, 4, false, 0}, {-4, -3, w, h, 2, 1, true, 0},
        {6, 5, w, h, -2, -1, true, 0}, {1, 1, 40, 40, 0, 0, true, 0}, {2, 3, 12, 8, 1, 0, true, 3},
    };
    const RECT clips[] = {{2, 2, 12, 8}, {8, 6, 20, 15}};
    auto inClip = [&](int x, int y) {
        for (const RECT& r : clips)
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
                return true;
        return false;
    };
    for (const auto& from : layouts) {
        for (const auto& to : layouts) {
            for (const Blit& b : blits) {
                SCOPED_TRACE(testing::Message() << from[0] << "/" << from[1] << " -> " << to[0] << "/" << to[1]
                                                << " at " << b.x << "," << b.y);
                LayoutCanvas src(w, h, from[0], from[1]), dst(w, h, to[0], to[1]);
                paint(src.dc, 1);
                paint(dst.dc, 2);
                // Both pictures are read before the blit, and the expected result is built from
                // them with plain loops that use no GDI call.
                const std::vector<COLORREF> in = pixels(src.dc);
                std::vector<COLORREF> expected = pixels(dst.dc);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        // Here lx is the logical column of device column x. In the last blit the
                        // origin is 3 and b.x is 2, so device column 5 is logical 2 and takes
                        // source column 1 + 2 - 2 = 1.
                        const int lx = x - b.originX, sx = b.sx + lx - b.x, sy = b.sy + y - b.y;
                        // The target bounds are logical and so are tested with lx, while the clip
                        // is in device units and is tested with x. A pixel whose source would lie
                        // outside the bitmap keeps its old colour.
                        if (lx < b.x || lx >= b.x + b.cx || y < b.y || y >= b.y + b.cy || sx < 0 || sx >= w ||
                            sy < 0 || sy >= h || (b.clipped && !inClip(x, y)))
                            continue;
                        if (in[size_t(sy * w + sx)] != key)
                            expected[size_t(y * w + x)] = in[size_t(sy * w + sx)];
                    }
                if (b.clipped) {
                    HRGN rgn = CreateRectRgn(clips[0].left, clips[0].top, clips[0].right, clips[0].bottom);
                    HRGN more = CreateRectRgn(clips[1].left, clips[1].top, clips[1].right, clips[1].bottom);
                    CombineRgn(rgn, rgn, more, RGN_OR);
                    SelectClipRgn(dst.dc, rgn);
                    DeleteObject(more);
                    DeleteObject(rgn);
                }
                SetViewportOrgEx(dst.dc, b.originX, 0, nullptr);
                // Source and target sizes are equal, which is what makes this an unscaled copy.
                ASSERT_TRUE(TransparentBlt(dst.dc, b.x, b.y, b.cx, b.cy, src.dc, b.sx, b.sy, b.cx, b.cy, key));
                // Origin and clip are reset so that the read back covers the surface from its own
                // corner.
                SetViewportOrgEx(dst.dc, 0, 0, nullptr);
                SelectClipRgn(dst.dc, nullptr);
                EXPECT_EQ(pixels(dst.dc), expected);
            }
        }
        // Onto itself, overlapping both ways: the source is read as it was.
        for (int shift : {3, -3}) {
            LayoutCanvas self(w, h, from[0], from[1]);
            paint(self.dc, 4);
            const std::vector<COLORREF> in = pixels(self.dc);
            std::vector<COLORREF> expected = in;
            // The expected picture takes its source from the copy made beforehand, so an overlap
            // can't disturb it. With shift -3 the first three columns and rows fall off the
            // surface.
            for (int y = 0; y < h - 2; ++y)
                for (int x = 0; x < w - 2; ++x) {
                    const int tx = x + shift, ty = y + shift;
                    if (tx >= 0 && tx < w && ty >= 0 && ty < h && in[size_t((y + 1) * w + x + 1)] != key)
                        expected[size_t(ty * w + tx)] = in[size_t((y + 1) * w + x + 1)];
                }
            TransparentBlt(self.dc, shift, shift, w - 2, h - 2, self.dc, 1, 1, w - 2, h - 2, key);
            EXPECT_EQ(pixels(self.dc), expected) << from[0] << "/" << from[1] << " shift " << shift;
        }
    }
}

// Straight lines take shortcuts on a plain clip; a clip of two rectangles
// sends every pixel through the general path. The second rectangle is a
// corner pixel no line crosses, so both must give the same picture, in every
// layout, pen style and raster operation, up, down, cut at the edges.
TEST_F(GdiDraw, StraightLinesMatchTheGeneralPathInEveryLayout)
{
    const int layouts[][2] = {{0, 0}, {24, 1}, {24, 0}, {32, 1}, {32, 0}};
    const int w = 37, h = 29;
    // The set includes lines of one pixel, one of no length, lines just outside column 0 and on
    // the last column, and lines that start and end far beyond the edges.
    const LineCase lines[] = {
        {3, 2, 3, 20},    {5, 20, 5, 2},     {7, -9, 7, 40},   {9, 40, 9, -9},  {11, 4, 11, 5},  {13, 5, 13, 4},
        {0, 0, 0, 28},    {35, 28, 35, 0},   {-1, 3, -1, 20},  {36, 3, 36, 20}, {15, 9, 15, 9},  {2, 24, 33, 24},
        {33, 25, 2, 25},  {-20, 26, 50, 26}, {50, 27, -20, 27}, {4, 1, 5, 1},   {5, 0, 4, 0},    {2, 3, 30, 17},
        {30, 3, 2, 17},   {20, -5, 20, 3},   {22, 27, 22, 60},  {3, 27, 12, -4},  {33, 1, 20, 40}, {-5, 10, 40, 14},
        {8, 8, 14, 14},   {14, 20, 8, 14},   {30, 20, 29, 2},
    };
    // A polyline's dash pattern runs on from one segment into the next, also
    // along rows taken four pixels at a time, rightwards and leftwards.
    const POINT zigzag[] = {{1, 1}, {12, 9}, {4, 22}, {36, 12}, {20, 40}, {25, 5}};
    // The horizontal runs have different lengths and alternate in direction, so the dash pattern
    // enters them at different steps. The last one runs out past column 0.
    const POINT comb[] = {{1, 2}, {30, 2}, {30, 4}, {3, 4}, {4, 6}, {9, 6}, {9, 7}, {2, 7}, {36, 8}, {-3, 8}};
    // One-pixel steps, as a sine's, in and out of the clip at both sides and the bottom.
    const POINT stairs[] = {{-1, 5},  {0, 6},   {1, 6},   {2, 7},   {28, 20}, {29, 21}, {30, 21}, {31, 22},
                            {32, 23}, {33, 23}, {34, 24}, {35, 25}, {36, 25}, {37, 26}, {36, 27}, {35, 26},
                            {35, 27}, {34, 28}, {33, 27}, {32, 26}, {32, 25}, {33, 24}};
    // A curve wholly inside: steps of a pixel, of none, and longer ones in
    // every direction, as a sine's or an arc's polyline has them.
    const POINT curve[] = {{2, 10}, {3, 10}, {4, 9},  {5, 9},  {5, 9},  {6, 4},  {7, 3},  {8, 3},  {9, 4},
                           {10, 9}, {11, 16}, {12, 22}, {13, 23}, {14, 23}, {22, 23}, {22, 18}, {21, 17}, {20, 17},
                           {20, 16}, {26, 1},  {34, 2},  {35, 3},  {35, 27}, {34, 26}, {1, 26}};
    const int styles[] = {PS_SOLID, PS_DOT, PS_DASH, PS_DASHDOTDOT};
    const int rops[] = {R2_COPYPEN, R2_XORPEN, R2_NOTXORPEN};
    auto paint = [&](HDC dc) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                SetPixel(dc, x, y, RGB((x * 37) & 0xFF, (y * 53 + x) & 0xFF, (x * y) & 0xFF));
    };
    auto pixels = [&](HDC dc) { return PixelsOneByOne(dc, w, h); };
    for (const auto& layout : layouts) {
        for (int style : styles) {
            for (int rop : rops) {
                // With an opaque background the gaps of a styled pen are painted as well, which
                // gives a line two colours to alternate between.
                for (bool opaque : {false, true}) {
                    SCOPED_TRACE(testing::Message() << layout[0] << "/" << layout[1] << " style " << style << " rop "
                                                    << rop << (opaque ? " opaque" : ""));
                    LayoutCanvas fast(w, h, layout[0], layout[1]), general(w, h, layout[0], layout[1]);
                    HPEN pen = CreatePen(style, 1, RGB(200, 30, 90));
                    for (HDC dc : {fast.dc, general.dc}) {
                        paint(dc);
                        SelectObject(dc, pen);
                        SetROP2(dc, rop);
                        SetBkMode(dc, opaque ? OPAQUE : TRANSPARENT);
                        SetBkColor(dc, RGB(10, 200, 60));
                    }
                    // The clip has the area without the bottom row, 37 by 28, plus the single
                    // pixel (36, 28). The fast side gets the same area as one plain rectangle, so
                    // the bottom row is cut off on both.
                    HRGN rgn = CreateRectRgn(0, 0, w, h - 1);
                    HRGN corner = CreateRectRgn(w - 1, h - 1, w, h);
                    CombineRgn(rgn, rgn, corner, RGN_OR);
                    SelectClipRgn(general.dc, rgn);
                    DeleteObject(corner);
                    DeleteObject(rgn);
                    rgn = CreateRectRgn(0, 0, w, h - 1);
                    SelectClipRgn(fast.dc, rgn);
                    DeleteObject(rgn);
                    for (HDC dc : {fast.dc, general.dc}) {
                        for (const LineCase& c : lines) {
                            MoveToEx(dc, c.x0, c.y0, nullptr);
                            LineTo(dc, c.x1, c.y1);
                        }
                        Polyline(dc, zigzag, int(std::size(zigzag)));
                        Polyline(dc, comb, int(std::size(comb)));
                        Polyline(dc, stairs, int(std::size(stairs)));
                        Polyline(dc, curve, int(std::size(curve)));
                        // Six points of the curve, from (6, 4) to (11, 16), are closed into a
                        // shape. Its inside is filled with the brush of the context, so outline
                        // and fill are compared together.
                        Polygon(dc, curve + 5, 6);
                        // A fan of every slope, shallow ones written a row at a time.
                        for (int k = 1; k <= 35; k += 2) {
                            for (POINT end : {POINT{k, 1}, POINT{k, 27}, POINT{1, k % 27}, POINT{35, k % 27}}) {
                                MoveToEx(dc, 18, 14, nullptr);
                                LineTo(dc, end.x, end.y);
                                // The start is the end point mirrored through (18, 14): x becomes
                                // 36 - x and y becomes 28 - y. The line thus passes the middle of
                                // the fan with twice the length.
                                MoveToEx(dc, 36 - end.x, 27 - end.y + 1, nullptr);
                                LineTo(dc, end.x, end.y);
                            }
                        }
                    }
                    // Both contexts share one pen, so it has to leave both of them before it is
                    // deleted.
                    for (HDC dc : {fast.dc, general.dc}) {
                        SelectClipRgn(dc, nullptr);
                        SelectObject(dc, GetStockObject(BLACK_PEN));
                    }
                    EXPECT_EQ(pixels(fast.dc), pixels(general.dc));
                    DeleteObject(pen);
                }
            }
        }
    }
}

TEST_F(GdiDraw, DibSectionRowsAreBottomUpBgrAndPadded)
{
    void* raw = nullptr;
    GdiCanvas dib(3, 2, true, &raw);
    ASSERT_NE(raw, nullptr);
    auto* bits = static_cast<unsigned char*>(raw);
    BITMAP bm;
    ASSERT_EQ(GetObject(dib.bmp, sizeof bm, &bm), static_cast<int>(sizeof bm));
    // Three pixels of 3 bytes make 9, and rows are rounded up to a multiple of 4 bytes.
    EXPECT_EQ(bm.bmWidthBytes, 12);
    EXPECT_EQ(bm.bmBitsPixel, 24);
    EXPECT_EQ(bm.bmBits, raw);

    std::memset(bits, 0, 24);
    SetPixel(dib.dc, 0, 0, RGB(51, 34, 17));  // top row: stored last
    // Two rows of 12 bytes put the top row at byte 12, with blue first, then green, then red.
    EXPECT_EQ(bits[12], 17);
    EXPECT_EQ(bits[13], 34);
    EXPECT_EQ(bits[14], 51);
    MoveToEx(dib.dc, 0, 1, nullptr);
    LineTo(dib.dc, 3, 1);  // bottom row: stored first
    EXPECT_EQ(bits[0], 0);
    EXPECT_EQ(bits[8], 0);
    // Byte 3 is the blue of the second pixel in the first stored row, which is (1, 1) on the
    // surface.
    bits[3] = 0xAA;  // direct writes show through the context
    EXPECT_EQ(GetPixel(dib.dc, 1, 1), RGB(0, 0, 0xAA));

    // Blitting a section to a 32-bit bitmap keeps it the right way up.
    GdiCanvas plain(3, 2);
    // The section is stored bottom-up, so copying its rows in memory order would swap the two rows
    // checked here.
    BitBlt(plain.dc, 0, 0, 3, 2, dib.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(plain.At(0, 0), RGB(51, 34, 17));
    EXPECT_EQ(plain.At(1, 1), RGB(0, 0, 0xAA));
}

// Sections from a few bytes to a full screen's (the large ones on pages of
// their own) start blank, and their first and last pixels are the bits'
// first and last.
TEST_F(GdiDraw, SectionsOfEverySizeStartBlankAndReachTheirLastByte)
{
    struct Case {
        int width, height, bitCount;
    };
    // The sizes run from 24 bytes to about 8 million. Width 1366 at 24 bits is the large case with
    // padding: 4098 bytes of pixels in a row of 4100.
    const Case cases[] = {{3, 2, 24}, {1024, 1024, 24}, {1366, 1024, 24}, {1400, 1024, 32}, {1920, 1080, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bitCount);
        for (int round = 0; round < 2; ++round) {  // made again where the last one was freed
            BITMAPINFO bmi{};
            bmi.bmiHeader = BITMAPINFOHEADER{40, c.width, c.height, 1, WORD(c.bitCount), BI_RGB, 0, 0, 0, 0, 0};
            void* raw = nullptr;
            HBITMAP bmp = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &raw, nullptr, 0);
            ASSERT_NE(bmp, nullptr);
            auto* bits = static_cast<unsigned char*>(raw);
            // The bits of a row are rounded up to whole 32-bit units: 3 * 24 + 31 = 103, divided
            // by 32 is 3, and times 4 gives 12 bytes.
            const int stride = ((c.width * c.bitCount + 31) / 32) * 4;
            const size_t size = size_t(stride) * size_t(c.height);
            // In the second round this also shows that the pixels set in the first don't turn up
            // in the new section.
            EXPECT_EQ(std::count(bits, bits + size, 0), static_cast<std::ptrdiff_t>(size));
            HDC dc = CreateCompatibleDC(nullptr);
            HGDIOBJ old = SelectObject(dc, bmp);
            SetPixel(dc, c.width - 1, 0, RGB(1, 2, 3));  // the top row is stored last
            SetPixel(dc, 0, c.height - 1, RGB(4, 5, 6));
            // The last row starts at size - stride. For 3 by 2 at 24 bits the last pixel is at 24
            // - 12 + 2 * 3 = 18, and padding bytes may follow it.
            const size_t last = size - stride + size_t(c.width - 1) * size_t(c.bitCount / 8);
            EXPECT_EQ(bits[last], 3);
            EXPECT_EQ(bits[last + 2], 1);
            EXPECT_EQ(bits[0], 6);
            EXPECT_EQ(bits[2], 4);
            EXPECT_EQ(GetPixel(dc, c.width - 1, 0), RGB(1, 2, 3));
            SelectObject(dc, old);
            DeleteDC(dc);
            DeleteObject(bmp);
        }
    }
}

TEST_F(GdiDraw, ShapesAndTextLookTheSameOnSectionsAndBitmaps)
{
    GdiCanvas dib(60, 30, true);
    GdiCanvas plain(60, 30);
    for (GdiCanvas* cv : {&dib, &plain}) {
        Ellipse(cv->dc, 2, 2, 20, 28);
        POINT tri[] = {{25, 2}, {40, 27}, {22, 20}};
        Polygon(cv->dc, tri, 3);
        RoundRect(cv->dc, 42, 3, 58, 15, 6, 6);
        SetBkMode(cv->dc, TRANSPARENT);
        // The two surfaces are compared with each other and not with a stored picture, so the test
        // doesn't depend on what the font looks like.
        TextOut(cv->dc, 42, 16, "Ag", 2);
    }
    EXPECT_EQ(dib.Pixels(), plain.Pixels());
    RECT ink = plain.Ink();
    // Only the ellipse reaches column 2. Row 2 is the top of both the ellipse and the triangle.
    EXPECT_EQ(ink.left, 2);
    EXPECT_EQ(ink.top, 2);
}

TEST_F(GdiDraw, ObjectsSelectAndDeleteSafely)
{
    GdiCanvas cv(10, 10);
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    HGDIOBJ old = SelectObject(cv.dc, pen);
    EXPECT_EQ(old, GetStockObject(BLACK_PEN));
    EXPECT_EQ(GetObjectType(pen), static_cast<DWORD>(OBJ_PEN));
    EXPECT_EQ(GetObjectType(cv.dc), static_cast<DWORD>(OBJ_MEMDC));
    LOGPEN lp;
    ASSERT_EQ(GetObject(pen, sizeof lp, &lp), static_cast<int>(sizeof lp));
    EXPECT_EQ(lp.lopnColor, kRed);
    // Deleted while selected, the pen lives on until the context lets it go.
    EXPECT_TRUE(DeleteObject(pen));
    MoveToEx(cv.dc, 0, 0, nullptr);
    LineTo(cv.dc, 5, 0);
    EXPECT_EQ(cv.At(2, 0), kRed);
    // SelectObject still reports the deleted pen as the one displaced. That was its last use, so
    // from here on the handle is refused.
    EXPECT_EQ(SelectObject(cv.dc, old), pen);
    EXPECT_EQ(GetObjectType(pen), 0u);
    EXPECT_EQ(SelectObject(cv.dc, pen), nullptr);
    EXPECT_FALSE(DeleteObject(nullptr));
    // Stock objects survive DeleteObject.
    DeleteObject(GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), static_cast<DWORD>(OBJ_BRUSH));
}

// The name comes from the running test, so different tests get different files, while the same
// extension gives the same path within one test. It can be called only while a test is running.
std::string TempName(const char* ext)
{
    return testing::TempDir() + "gdi_" + testing::UnitTest::GetInstance()->current_test_info()->name() + ext;
}

// Binary mode keeps bytes that look like line ends unchanged. A file that can't be opened gives an
// empty string.
std::string ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST_F(GdiDraw, BitmapsSaveAndLoadAsBmpPngAndJpg)
{
    GdiCanvas cv(5, 3);
    SetPixel(cv.dc, 0, 0, RGB(10, 20, 30));
    SetPixel(cv.dc, 4, 2, RGB(200, 100, 50));

    std::string bmp = TempName(".bmp");
    // Only the bitmap and the path are passed, so the extension is what tells the formats apart.
    ASSERT_TRUE(SaveBitmapFile(cv.bmp, bmp.c_str()));
    std::string bytes = ReadAll(bmp);
    // The two headers take 14 + 40 = 54 bytes. A row of five pixels is 15 bytes, padded to 16, and
    // there are three rows.
    ASSERT_EQ(bytes.size(), 54u + 16 * 3);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    // The bottom row comes first: its last pixel is (4, 2).
    EXPECT_EQ(static_cast<unsigned char>(bytes[54 + 12]), 50);
    // Pixel 4 starts 12 bytes into its row with blue, so its red is two bytes further on.
    EXPECT_EQ(static_cast<unsigned char>(bytes[54 + 14]), 200);

    // These two formats keep exact colours, so single pixels can be compared after loading. The
    // first pass writes the .bmp from above again and then removes it.
    for (const char* ext : {".bmp", ".png"}) {
        std::string name = TempName(ext);
        ASSERT_TRUE(SaveBitmapFile(cv.bmp, name.c_str()));
        HBITMAP loaded = reinterpret_cast<HBITMAP>(LoadImage(nullptr, name.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
        ASSERT_NE(loaded, nullptr) << ext;
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, loaded);
        EXPECT_EQ(GetPixel(dc, 0, 0), RGB(10, 20, 30)) << ext;
        EXPECT_EQ(GetPixel(dc, 4, 2), RGB(200, 100, 50)) << ext;
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(loaded);
        std::remove(name.c_str());
    }
    std::string jpg = TempName(".jpg");
    ASSERT_TRUE(SaveBitmapFile(cv.bmp, jpg.c_str()));
    // JPEG changes colours slightly, so only the two bytes that begin such a file are checked.
    EXPECT_EQ(ReadAll(jpg).substr(0, 2), "\xFF\xD8");
    std::remove(jpg.c_str());
    EXPECT_EQ(LoadBitmapFile((testing::TempDir() + "missing.bmp").c_str()), nullptr);
}

}  // namespace
