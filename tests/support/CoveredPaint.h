// A window may leave its background erase out where its paint covers the
// client (a form's PaintCovers). That is only right while the paint writes
// every pixel there: what the window shows after a repaint must not depend
// on what it held before, and must be what a full erase would have left.
#pragma once

#include "platform/Vcl.h"
#include "support/GdiCanvas.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

// The window's pixels after a whole repaint over a background of one colour,
// laid first where the erase reaches: the client outside its child windows.
inline std::vector<uint32_t> RepaintedOver(TWinControl* form, COLORREF background)
{
    const HWND h = form->Handle();
    const RECT client = form->ClientRect();
    HDC dc = GetDC(h);
    for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (!IsWindowVisible(c))
            continue;
        RECT r{};
        GetWindowRect(c, &r);
        MapWindowPoints(nullptr, h, reinterpret_cast<POINT*>(&r), 2);
        ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
    }
    HBRUSH brush = CreateSolidBrush(background);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    ReleaseDC(h, dc);
    RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    if (client.right <= 0 || client.bottom <= 0)
        return {};
    dc = GetDC(h);
    std::vector<uint32_t> pixels = DcPixels(dc, client.right, client.bottom);
    ReleaseDC(h, dc);
    return pixels;
}

// Over the window's own colour (what the full erase leaves) and over two
// colours no window uses, a repaint shows the same pixels.
inline ::testing::AssertionResult PaintsTheSameOverAnyBackground(TWinControl* form)
{
    // A first repaint settles what a paint lays out (a page's height).
    RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    const std::vector<uint32_t> erased = RepaintedOver(form, ColorToRGB(form->Color()));
    const int width = form->ClientWidth();
    for (const COLORREF background : {RGB(255, 0, 255), RGB(1, 254, 253)}) {
        const std::vector<uint32_t> over = RepaintedOver(form, background);
        if (over.size() != erased.size())
            return ::testing::AssertionFailure() << "the client changed size between repaints";
        for (size_t i = 0; i < over.size(); ++i)
            if (over[i] != erased[i]) {
                char text[160];
                std::snprintf(text, sizeof text, "pixel %d,%d of %dx%d shows %06X over %06X, %06X over the window's colour",
                              int(i % width), int(i / width), width, form->ClientHeight(), unsigned(over[i]),
                              unsigned(background), unsigned(erased[i]));
                return ::testing::AssertionFailure() << text;
            }
    }
    return ::testing::AssertionSuccess();
}
