// A control as the trader sees it: its widgets composed over its backing
// image, read back pixel by pixel.
#pragma once

#include "platform/Gdi.h"
#include "platform/Vcl.h"
#include "platform/VclGrids.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

// A file name of this process's own: ctest runs tests as processes side by
// side in one folder, and a shared name lets one read another's picture.
inline std::string OwnFileName(const char* name)
{
    return std::to_string(getpid()) + "-" + name;
}

// How many pixels of a rectangle of the control are close to a colour
// (each channel within 40, for anti-aliased text); -1 when it cannot be read.
inline int CountShownNear(TWinControl* control, RECT r, COLORREF colour)
{
    const std::string file = OwnFileName("shown.bmp");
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
    std::remove(file.c_str());
    return n;
}

// Pixels where what the screen shows of a window differs from its composed
// image (SaveWindowImage); -1 when either cannot be read. first gets "x,y"
// of the first.
inline int ShownDifferences(HWND h, std::string* first = nullptr)
{
    const std::string shownFile = OwnFileName("shown-screen.bmp"), composedFile = OwnFileName("shown-composed.bmp");
    if (!SaveShownImage(h, shownFile.c_str()) || !SaveWindowImage(h, composedFile.c_str()))
        return -1;
    HBITMAP shown = LoadBitmapFile(shownFile.c_str()), composed = LoadBitmapFile(composedFile.c_str());
    HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
    HGDIOBJ oldA = SelectObject(a, shown), oldB = SelectObject(b, composed);
    BITMAP size{};
    GetObject(composed, sizeof size, &size);
    int n = 0;
    for (int y = 0; y < size.bmHeight; ++y)
        for (int x = 0; x < size.bmWidth; ++x)
            if (GetPixel(a, x, y) != GetPixel(b, x, y) && n++ == 0 && first)
                *first = std::to_string(x) + "," + std::to_string(y);
    SelectObject(a, oldA);
    SelectObject(b, oldB);
    DeleteDC(a);
    DeleteDC(b);
    DeleteObject(shown);
    DeleteObject(composed);
    std::remove(shownFile.c_str());
    std::remove(composedFile.c_str());
    return n;
}

// How far a grid cell's ink ends from its right edge after a repaint: the
// pixels right of its rightmost pixel that differs from the cell's background,
// in the cell's middle band.
inline int InkGapRight(TDrawGrid* grid, int col, int row)
{
    grid->Repaint();
    const RECT rect = grid->CellRect(col, row);
    HDC dc = GetDC(grid->Handle());
    const COLORREF background = GetPixel(dc, rect.left + 1, rect.top + 1);
    int right = rect.left - 1;
    for (int y = rect.top + 3; y < rect.bottom - 3; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            if (GetPixel(dc, x, y) != background && x > right)
                right = x;
    ReleaseDC(grid->Handle(), dc);
    return rect.right - 1 - right;
}
