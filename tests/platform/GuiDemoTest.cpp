// A small chart-like window drawn with the whole toolkit and saved as PNG
// under the build folder (screenshots/gui-demo.png) for a person to look at.
#include "support/GdiCanvas.h"
#include "support/GuiTest.h"
#include "support/Screenshot.h"

#include "platform/Gdi.h"
#include "platform/Text.h"

#include <cmath>
#include <filesystem>
#include <string>

namespace {

using GuiDemo = GuiTest;

const int kW = 480;
const int kH = 300;
const COLORREF kUp = RGB(255, 60, 60);
const COLORREF kDown = RGB(0, 200, 120);

// The count given to TextOut is in bytes, and a Chinese character takes two of them in GBK, so the
// string's size() is the right length.
void Text(HDC dc, int x, int y, const std::string& gbk) { TextOut(dc, x, y, gbk.c_str(), static_cast<int>(gbk.size())); }

void PaintChart(HWND hwnd, HDC dc)
{
    RECT all{0, 0, kW, kH};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));

    // Title bar with a gradient and a Chinese caption.
    TRIVERTEX v[2] = {{0, 0, 0x2000, 0x3000, 0x8000, 0}, {kW, 24, 0x0000, 0x0800, 0x2000, 0}};
    // The mesh names the vertices by index, 0 at the top left and 1 at the bottom right. Colour
    // channels are 16 bits wide, so 0x8000 shows as blue 0x80. Shading runs down the rows, which
    // is why the test compares y 1 with y 22 in one column.
    GRADIENT_RECT gr{0, 1};
    GradientFill(dc, v, 2, &gr, 1, GRADIENT_FILL_RECT_V);
    HFONT title = CreateFont(-14, 0, 0, 0, FW_BOLD, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, u8"黑体"_gbk.c_str());
    HGDIOBJ oldFont = SelectObject(dc, title);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    Text(dc, 8, 4, u8"螺纹钢 2405  日线"_gbk);
    SelectObject(dc, oldFont);
    DeleteObject(title);

    // Dotted grid.
    HPEN grid = CreatePen(PS_DOT, 1, RGB(120, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, grid);
    // Lines fall at y 60, 110, 160, 210 and 260, clear of row 150, where the test reads its
    // pixels.
    for (int y = 60; y < kH - 30; y += 50) {
        MoveToEx(dc, 40, y, nullptr);
        LineTo(dc, kW - 60, y);
    }
    SelectObject(dc, oldPen);
    DeleteObject(grid);

    // Candles.
    double price = 3800;
    for (int i = 0; i < 30; ++i) {
        double open = price;
        // Each candle opens at the previous close. For i = 0 the sine is 0 and the second term is
        // -15, so the first one falls from 3800 to 3785.
        double close = open + 40 * std::sin(i * 0.7) + (i % 3 - 1) * 15;
        double high = std::max(open, close) + 12, low = std::min(open, close) - 12;
        // Higher prices need smaller y values: 3800 gives 300 - 40 - 150 * 0.9 = 125.
        auto Y = [](double p) { return static_cast<int>(kH - 40 - (p - 3650) * 0.9); };
        int x = 50 + i * 12;
        COLORREF c = close >= open ? kUp : kDown;
        HPEN pen = CreatePen(PS_SOLID, 1, c);
        // Rising candles are hollow, filled with the stock black brush; falling ones get a brush
        // of their own, which has to be deleted after it is selected out.
        HBRUSH brush = close >= open ? static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)) : CreateSolidBrush(c);
        HGDIOBJ op = SelectObject(dc, pen);
        HGDIOBJ ob = SelectObject(dc, brush);
        MoveToEx(dc, x + 4, Y(high), nullptr);
        // LineTo leaves out its end point and Rectangle its right and bottom edges, hence the + 1
        // on the lower ends. The body covers x to x + 8, with the wick in its middle column.
        LineTo(dc, x + 4, Y(low) + 1);
        Rectangle(dc, x, Y(std::max(open, close)), x + 9, Y(std::min(open, close)) + 1);
        SelectObject(dc, op);
        SelectObject(dc, ob);
        DeleteObject(pen);
        if (close < open)
            DeleteObject(brush);
        price = close;
    }

    // Price axis, right aligned.
    HFONT axis = CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Tahoma");
    oldFont = SelectObject(dc, axis);
    SetTextColor(dc, RGB(255, 255, 0));
    for (int i = 0; i < 4; ++i) {
        // Each label's box is 16 high and centred on a grid line: 52 to 68 for the line at 60.
        RECT r{kW - 58, 52 + i * 50, kW - 4, 68 + i * 50};
        char buf[16];
        std::snprintf(buf, sizeof buf, "%d", 3950 - i * 55);
        DrawText(dc, buf, -1, &r, DT_SINGLELINE | DT_RIGHT | DT_VCENTER);
    }
    RECT status{0, kH - 22, kW, kH};
    // FillRect accepts a system colour index plus one in place of a brush handle, and nothing has
    // to be deleted.
    FillRect(dc, &status, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1)));
    SetTextColor(dc, RGB(0, 0, 0));
    std::string tip = u8"收盘 3856  涨跌 +23  成交量 125,430 手"_gbk;
    DrawText(dc, tip.c_str(), -1, &status, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_END_ELLIPSIS);
    SelectObject(dc, oldFont);
    DeleteObject(axis);

    // A tooltip-like box with two lines and an ellipse marker.
    RECT box{300, 40, 410, 80};
    // A COLORREF holds blue in its high byte, so this is red FF, green FF, blue E7: a pale yellow.
    HBRUSH pale = CreateSolidBrush(0xE7FFFF);
    FillRect(dc, &box, pale);
    FrameRect(dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    DeleteObject(pale);
    SetTextColor(dc, RGB(0, 0, 0));
    RECT tipText{303, 43, 408, 78};
    // Without DT_SINGLELINE the \r\n starts a second line.
    DrawText(dc, u8"开 3820  高 3870\r\n低 3801  收 3856"_gbk.c_str(), -1, &tipText, DT_LEFT);
    HBRUSH dot = CreateSolidBrush(RGB(0, 160, 255));
    HGDIOBJ ob = SelectObject(dc, dot);
    Ellipse(dc, 286, 52, 296, 62);
    SelectObject(dc, ob);
    DeleteObject(dot);
    (void)hwnd;
}

// XOR with white inverts what is on the window, so a second call with the same point restores it.
// The vertical line stops short of the title and status bars. The copy mode is put back at the
// end, or later pens on this DC would invert too.
void CrossHair(HDC dc, int x, int y)
{
    SetROP2(dc, R2_XORPEN);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, 0, y, nullptr);
    LineTo(dc, kW, y);
    MoveToEx(dc, x, 24, nullptr);
    LineTo(dc, x, kH - 22);
    SelectObject(dc, old);
    DeleteObject(pen);
    SetROP2(dc, R2_COPYPEN);
}

TEST_F(GuiDemo, ChartWindowIsSavedAsPng)
{
    TestWindow w;
    w.handler = [](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* r) {
        if (msg != WM_PAINT)
            return false;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        PaintChart(h, dc);
        EndPaint(h, &ps);
        *r = 0;
        return true;
    };
    ASSERT_TRUE(w.Create(WS_POPUP | WS_VISIBLE, 50, 50, kW, kH));
    // Forces the paint now, so the pixels read below belong to the finished chart.
    UpdateWindow(w.hwnd);

    HDC dc = GetDC(w.hwnd);
    // This point lies on the horizontal line alone, the next one where both lines meet.
    COLORREF under = GetPixel(dc, 100, 150);
    COLORREF centre = GetPixel(dc, 200, 150);
    CrossHair(dc, 200, 150);  // drawn outside WM_PAINT, as a mouse move does
    EXPECT_EQ(GetPixel(dc, 100, 150), under ^ 0xFFFFFF);
    EXPECT_EQ(GetPixel(dc, 200, 150), centre);  // both lines cross it: inverted twice
    EXPECT_NE(GetPixel(dc, 5, 1), GetPixel(dc, 5, 22));  // the title's gradient
    EXPECT_EQ(GetPixel(dc, 301, 41), 0xE7FFFFu);
    EXPECT_EQ(GetPixel(dc, 300, 40), RGB(0, 0, 0));
    ReleaseDC(w.hwnd, dc);

    // The cross-hair is still on the window here, so the picture includes it.
    const std::string file = SaveScreenshot(w.hwnd, "gui-demo");
    ASSERT_FALSE(file.empty());
    EXPECT_GT(std::filesystem::file_size(file), 1000u);

    // Erasing the cross-hair the same way brings the chart back.
    dc = GetDC(w.hwnd);
    CrossHair(dc, 200, 150);
    EXPECT_EQ(GetPixel(dc, 100, 150), under);
    ReleaseDC(w.hwnd, dc);
}

}  // namespace
