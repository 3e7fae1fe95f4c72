// A control as the trader sees it: its widgets composed over its backing
// image, read back pixel by pixel.
#pragma once

#include "platform/Gdi.h"
#include "platform/Vcl.h"

#include <cstdlib>
#include <string>

// How many pixels of a rectangle of the control are close to a colour
// (each channel within 40, for anti-aliased text); -1 when it cannot be read.
inline int CountShownNear(TWinControl* control, RECT r, COLORREF colour)
{
    const std::string file = "shown.bmp";
    if (!SaveWindowImage(control->Handle(), file.c_str()))
        return -1;
    HBITMAP shown = LoadBitmapFile(file.c_str());
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, shown);
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const COLORREF c = GetPixel(dc, x, y);
            n += std::abs(int(GetRValue(c)) - int(GetRValue(colour))) < 40 &&
                 std::abs(int(GetGValue(c)) - int(GetGValue(colour))) < 40 &&
                 std::abs(int(GetBValue(c)) - int(GetBValue(colour))) < 40;
        }
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(shown);
    return n;
}
