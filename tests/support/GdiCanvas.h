// A memory device context over a fresh bitmap, for drawing tests.
#pragma once

#include "platform/Gdi.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

inline bool operator==(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline std::ostream& operator<<(std::ostream& os, const RECT& r)
{
    return os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}

struct GdiCanvas {
    HDC dc = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ oldBmp = nullptr;
    int width;
    int height;

    // A 32-bit bitmap, or a bottom-up 24-bit DIB section when dib is true.
    GdiCanvas(int w, int h, bool dib = false, void** bits = nullptr) : width(w), height(h)
    {
        dc = CreateCompatibleDC(nullptr);
        if (dib) {
            BITMAPINFO bmi{};
            bmi.bmiHeader = BITMAPINFOHEADER{40, w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
            bmp = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, bits, nullptr, 0);
        } else {
            bmp = CreateCompatibleBitmap(dc, w, h);
        }
        oldBmp = SelectObject(dc, bmp);
        Fill(RGB(255, 255, 255));
    }
    ~GdiCanvas()
    {
        SelectObject(dc, oldBmp);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    GdiCanvas(const GdiCanvas&) = delete;
    GdiCanvas& operator=(const GdiCanvas&) = delete;

    void Fill(COLORREF c)
    {
        HBRUSH b = CreateSolidBrush(c);
        RECT rc{0, 0, width, height};
        FillRect(dc, &rc, b);
        DeleteObject(b);
    }
    // A text drawn in a font and colour over no background, at (x, y).
    void Put(HFONT font, const std::string& text, COLORREF colour, int x = 2, int y = 2)
    {
        HGDIOBJ old = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, colour);
        TextOut(dc, x, y, text.c_str(), int(text.size()));
        SelectObject(dc, old);
    }
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
    // Written through a pointer: the tests run unoptimised under the
    // sanitizers, where a push_back a pixel cost more than the GetPixel.
    std::vector<COLORREF> Pixels() const
    {
        std::vector<COLORREF> out(size_t(width) * size_t(height));
        COLORREF* to = out.data();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                *to++ = GetPixel(dc, x, y);
        return out;
    }
    int Count(COLORREF c) const
    {
        int n = 0;
        for (COLORREF p : Pixels())
            n += p == c;
        return n;
    }
    // The bounding box of pixels that differ from the background colour.
    RECT Ink(COLORREF background = RGB(255, 255, 255)) const
    {
        RECT r{width, height, 0, 0};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (At(x, y) != background) {
                    r.left = x < r.left ? x : r.left;
                    r.top = y < r.top ? y : r.top;
                    r.right = x + 1 > r.right ? x + 1 : r.right;
                    r.bottom = y + 1 > r.bottom ? y + 1 : r.bottom;
                }
        return r;
    }
};

// The same pixels read one GetPixel at a time, as COLORREFs: for tests of
// the blits themselves, which DcPixels goes through.
inline std::vector<COLORREF> PixelsOneByOne(HDC dc, int width, int height)
{
    std::vector<COLORREF> out(size_t(width) * size_t(height));
    COLORREF* to = out.data();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            *to++ = GetPixel(dc, x, y);
    return out;
}

// What a DC shows in its width x height from (0, 0), as 0x00RRGGBB values
// row by row from the top; read with one BitBlt, not a pixel at a time.
inline std::vector<uint32_t> DcPixels(HDC from, int width, int height)
{
    BITMAPINFO bmi{};
    bmi.bmiHeader = BITMAPINFOHEADER{40, width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP copy = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, copy);
    BitBlt(dc, 0, 0, width, height, from, 0, 0, SRCCOPY);
    std::vector<uint32_t> out(static_cast<const uint32_t*>(bits),
                              static_cast<const uint32_t*>(bits) + size_t(width) * height);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(copy);
    for (uint32_t& p : out)
        p &= 0xFFFFFF;
    return out;
}
