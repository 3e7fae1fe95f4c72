#include "foundation/EDibBitmap.h"

#include "support/GuiTest.h"
#include "support/ShownImage.h"

#include <string>

namespace {

using EDibBitmapTest = GuiTest;

TEST_F(EDibBitmapTest, SizesAndStrides)
{
    struct Case {
        int w, h;
        int width, height, stride;
    };
    const Case cases[] = {
        {0, -5, 1, 1, 4}, {5, 2, 5, 2, 16}, {4, 3, 4, 3, 12}, {1, 1, 1, 1, 4}, {100, 7, 100, 7, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        EDibBitmap dib;
        EXPECT_EQ(dib.m_bitmap, nullptr);
        EXPECT_EQ(dib.m_width, 0);
        dib.Create(nullptr, c.w, c.h);
        ASSERT_NE(dib.m_bitmap, nullptr);
        ASSERT_NE(dib.m_bits, nullptr);
        EXPECT_EQ(dib.m_width, c.width);
        EXPECT_EQ(dib.m_height, c.height);
        EXPECT_EQ(dib.m_stride, c.stride);
        EXPECT_EQ(dib.m_size, c.stride * c.height);
    }
}

TEST_F(EDibBitmapTest, SameSizeKeepsTheBitmapNewSizeReplacesIt)
{
    EDibBitmap dib;
    dib.Create(nullptr, 4, 4);
    HBITMAP first = dib.m_bitmap;
    dib.SetPixel(1, 1, RGB(9, 9, 9));
    dib.Create(nullptr, 4, 4);
    EXPECT_EQ(dib.m_bitmap, first);
    BYTE r, g, b;
    dib.GetPixel(1, 1, &r, &g, &b);
    EXPECT_EQ(r, 9);
    dib.Create(nullptr, 6, 4);
    EXPECT_EQ(dib.m_width, 6);
    dib.Release();
    EXPECT_EQ(dib.m_bitmap, nullptr);
    dib.SetPixel(0, 0, RGB(1, 1, 1));  // nothing happens without a bitmap
    dib.GetPixel(0, 0, &r, &g, &b);
    EXPECT_EQ(r + g + b, 0);
}

TEST_F(EDibBitmapTest, PixelsAreStoredBottomUpAsBgr)
{
    EDibBitmap dib;
    dib.Create(nullptr, 2, 2);
    dib.SetPixel(0, 0, RGB(51, 34, 17));
    EXPECT_EQ(dib.m_bits[8], 17);
    EXPECT_EQ(dib.m_bits[9], 34);
    EXPECT_EQ(dib.m_bits[10], 51);
    BYTE r, g, b;
    dib.GetPixel(0, 0, &r, &g, &b);
    EXPECT_EQ(r, 51);
    EXPECT_EQ(g, 34);
    EXPECT_EQ(b, 17);

    // Outside the bits: nothing written, zeros read.
    dib.SetPixel(0, 2, RGB(255, 255, 255));
    dib.SetPixel(-1, 5, RGB(255, 255, 255));
    dib.GetPixel(1, -1, &r, &g, &b);
    EXPECT_EQ(r + g + b, 0);
    for (int i = 0; i < dib.m_size; ++i) {
        if (i < 8 || i > 10) {
            EXPECT_EQ(dib.m_bits[i], 0) << i;
        }
    }
    // Only the linear offset counts: x = 3 on the bottom row lands in the row above.
    dib.SetPixel(3, 1, RGB(7, 7, 7));
    dib.GetPixel(0, 0, &r, &g, &b);
    EXPECT_EQ(b, 17);
    EXPECT_EQ(g, 7);
    EXPECT_EQ(r, 7);
}

TEST_F(EDibBitmapTest, DottedLineSetsOddPixels)
{
    EDibBitmap dib;
    dib.Create(nullptr, 8, 3);
    dib.DottedHLine(0, 6, 1, RGB(255, 0, 0));
    std::string row;
    for (int x = 0; x < 8; ++x) {
        BYTE r, g, b;
        dib.GetPixel(x, 1, &r, &g, &b);
        row += r ? '#' : '.';
    }
    EXPECT_EQ(row, ".#.#.#..");
}

// Written along the row where the line lies inside the bitmap, pixel by pixel
// where it does not: either way the odd columns, and past an edge the
// neighbouring row (x = 9 on row 1 of eight columns is x = 1 on row 0, x = -3
// on row 0 is x = 5 on row 1).
TEST_F(EDibBitmapTest, DottedLinesInsideAndAcrossTheEdgesInEveryDepth)
{
    struct Case {
        int x0, x1, y;
        const char* rows[3];
    };
    const Case cases[] = {
        {0, 6, 1, {"........", ".#.#.#..", "........"}},
        {3, 8, 2, {"........", "........", "...#.#.#"}},
        {-3, 4, 0, {".#.#....", ".....#.#", "........"}},
        {4, 11, 1, {".#......", ".....#.#", "........"}},
        {5, 5, 1, {"........", "........", "........"}},
    };
    for (int bits : {24, 32})
        for (const Case& c : cases) {
            EDibBitmap dib;
            dib.Create(nullptr, 8, 3, bits);
            dib.DottedHLine(c.x0, c.x1, c.y, RGB(255, 0, 0));
            for (int y = 0; y < 3; ++y) {
                std::string row;
                for (int x = 0; x < 8; ++x) {
                    BYTE r, g, b;
                    dib.GetPixel(x, y, &r, &g, &b);
                    row += r == 255 && g == 0 && b == 0 ? '#' : '.';
                }
                EXPECT_EQ(row, c.rows[y]) << bits << " bits, from " << c.x0 << " to " << c.x1 << " on " << c.y
                                          << ", row " << y;
            }
        }
}

TEST_F(EDibBitmapTest, SelectedIntoAContextItDrawsWithGdi)
{
    EDibBitmap dib;
    HDC dc = CreateCompatibleDC(nullptr);
    dib.Create(dc, 10, 10);
    HGDIOBJ previous = dib.Select(dc);
    EXPECT_EQ(dib.m_dc, dc);
    MoveToEx(dc, 0, 9, nullptr);
    LineTo(dc, 10, 9);  // the bottom row, stored first
    dib.SetPixel(3, 3, RGB(0, 200, 0));
    EXPECT_EQ(GetPixel(dc, 3, 3), RGB(0, 200, 0));
    BYTE r, g, b;
    dib.GetPixel(5, 9, &r, &g, &b);
    EXPECT_EQ(r + g + b, 0);
    dib.SetPixel(5, 8, RGB(255, 255, 255));
    EXPECT_EQ(dib.m_bits[10 * 3 + 2 + 5 * 3], 255);  // row 8 from the top is the second stored row
    dib.Unselect(previous);
    EXPECT_EQ(dib.m_dc, nullptr);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), previous);
    DeleteDC(dc);
}

// The 32-bit form: four bytes a pixel, the same bottom-up rows and the same
// pixels whether set through the bitmap or through GDI; a change of depth
// makes a new section.
TEST_F(EDibBitmapTest, ThirtyTwoBitFormHoldsThePixelsInFourBytes)
{
    EDibBitmap dib;
    HDC dc = CreateCompatibleDC(nullptr);
    dib.Create(dc, 5, 3, 32);
    ASSERT_NE(dib.m_bitmap, nullptr);
    EXPECT_EQ(dib.m_stride, 20);
    EXPECT_EQ(dib.m_size, 60);
    HGDIOBJ previous = dib.Select(dc);
    dib.SetPixel(1, 0, RGB(51, 34, 17));  // top row, stored last
    EXPECT_EQ(dib.m_bits[40 + 4], 17);
    EXPECT_EQ(dib.m_bits[40 + 5], 34);
    EXPECT_EQ(dib.m_bits[40 + 6], 51);
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(51, 34, 17));
    MoveToEx(dc, 0, 2, nullptr);
    LineTo(dc, 5, 2);  // the bottom row with the stock black pen over white
    SetPixel(dc, 4, 1, RGB(200, 100, 50));
    BYTE r, g, b;
    dib.GetPixel(4, 1, &r, &g, &b);
    EXPECT_EQ(RGB(r, g, b), RGB(200, 100, 50));
    dib.GetPixel(2, 2, &r, &g, &b);
    EXPECT_EQ(RGB(r, g, b), GetPixel(dc, 2, 2));
    // Only the linear offset counts, as in the 24-bit form.
    dib.SetPixel(5, 1, RGB(7, 7, 7));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(7, 7, 7));
    dib.GetPixel(0, 3, &r, &g, &b);
    EXPECT_EQ(r + g + b, 0);
    dib.Unselect(previous);
    HBITMAP wide = dib.m_bitmap;
    dib.Create(dc, 5, 3, 32);
    EXPECT_EQ(dib.m_bitmap, wide);
    dib.Create(dc, 5, 3);
    EXPECT_EQ(dib.m_stride, 16);
    EXPECT_EQ(dib.m_pixelBytes, 3);
    DeleteDC(dc);
}

// A bitmap made for a window, which the window shows by looking at its bits:
// what is drawn through the bits while it is selected reaches the screen on
// the next repaint, though the repaint itself draws nothing new.
TEST_F(EDibBitmapTest, WhatIsDrawnThroughTheBitsOfAWindowsBitmapReachesTheScreen)
{
    EDibBitmap dib;
    TestWindow top, pane;
    top.handler = TestWindow::FillsEachPaint(RGB(0, 0, 255));
    pane.handler = [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* r) {
        if (msg != WM_PAINT)
            return false;
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        HDC dc = GetDC(h);
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, dib.m_bitmap);
        ShowWindowDIBSection(dc, 0, 0, dib.m_width, dib.m_height, mem);
        SelectObject(mem, old);
        DeleteDC(mem);
        ReleaseDC(h, dc);
        EndPaint(h, &ps);
        *r = 0;
        return true;
    };
    ASSERT_TRUE(top.Create(WS_POPUP | WS_VISIBLE, 0, 0, 300, 200));
    ASSERT_TRUE(pane.Create(WS_CHILD | WS_VISIBLE, 20, 20, 120, 100, top.hwnd));
    dib.CreateForWindow(pane.hwnd, 120, 100);
    ASSERT_TRUE(dib.m_bitmap);
    HDC dc = CreateCompatibleDC(nullptr);
    for (COLORREF c : {RGB(255, 0, 0), RGB(0, 160, 0)}) {
        SCOPED_TRACE(c);
        HGDIOBJ previous = dib.Select(dc);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x)
                dib.SetPixel(x, y, c);
        dib.Unselect(previous);
        // Twice: the second repaint finds the screen as the first left it.
        for (int i = 0; i < 2; ++i) {
            RedrawWindow(pane.hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            ProcessMessages();
            std::string first;
            PumpUntil([&] { return ShownDifferences(top.hwnd, &first) == 0; });
            EXPECT_EQ(ShownDifferences(top.hwnd, &first), 0) << "first at " << first;
        }
    }
    DeleteDC(dc);
    // Only now: reading the window gives it pixels of its own.
    HDC shown = GetDC(pane.hwnd);
    EXPECT_EQ(GetPixel(shown, 10, 10), RGB(0, 160, 0));
    ReleaseDC(pane.hwnd, shown);
}

}  // namespace
