// The skins' vertical blend gives every row the colour GradientFill gives it.
#include "controls/SkinPaint.h"
#include "support/GdiCanvas.h"

#include <gtest/gtest.h>

namespace {

void GradientReference(HDC dc, const RECT& r, COLORREF top, COLORREF bottom)
{
    auto vertex = [](LONG x, LONG y, COLORREF c) {
        return TRIVERTEX{x, y, static_cast<COLOR16>(GetRValue(c) << 8), static_cast<COLOR16>(GetGValue(c) << 8),
                         static_cast<COLOR16>(GetBValue(c) << 8), 0};
    };
    const TRIVERTEX v[2] = {vertex(r.left, r.top, top), vertex(r.right, r.bottom, bottom)};
    GRADIENT_RECT mesh{0, 1};
    GradientFill(dc, v, 2, &mesh, 1, GRADIENT_FILL_RECT_V);
}

struct BlendCase {
    COLORREF top, bottom;
    RECT r;
    bool dib;
    POINT origin;  // the viewport origin
    RECT clip;     // empty: none
    RECT hole{};   // cut out of the clip, which then is more than one rectangle
};

TEST(SkinBlend, EveryRowHasTheColourOfTheGradientFill)
{
    const BlendCase cases[] = {
        {RGB(0xF0, 0xF4, 0xF8), RGB(0xC8, 0xD0, 0xDC), {0, 0, 40, 28}, false, {0, 0}, {}},       // tool bar
        {RGB(0x20, 0x30, 0x40), RGB(0xE0, 0x10, 0x90), {3, 2, 37, 60}, false, {0, 0}, {}},       // channels up and down
        {RGB(0xF0, 0xF4, 0xF8), RGB(0xC8, 0xD0, 0xDC), {0, 0, 26, 300}, false, {0, 0}, {}},      // tall: long runs
        {RGB(0, 0, 0), RGB(255, 255, 255), {0, 0, 8, 1}, false, {0, 0}, {}},                     // one row
        {RGB(10, 200, 30), RGB(11, 199, 31), {1, 1, 30, 50}, true, {0, 0}, {}},                  // 24-bit DIB
        {RGB(0x80, 0x40, 0x20), RGB(0x10, 0x90, 0xF0), {0, 0, 30, 40}, false, {5, 7}, {}},       // moved origin
        {RGB(0x80, 0x40, 0x20), RGB(0x10, 0x90, 0xF0), {0, 0, 40, 60}, false, {0, 0}, {4, 9, 30, 33}},  // clipped
        // A page button: the bar's blend from far above and below, a band of it shown.
        {RGB(0xF0, 0xF4, 0xF8), RGB(0x30, 0x50, 0x90), {0, -300, 26, 700}, false, {0, 0}, {0, 10, 26, 50}},
        {RGB(0xF0, 0xF4, 0xF8), RGB(0x30, 0x50, 0x90), {0, -300, 26, 700}, false, {3, -20}, {2, 25, 28, 50}},
        {RGB(0x80, 0x40, 0x20), RGB(0x10, 0x90, 0xF0), {0, 0, 40, 30}, false, {0, 0}, {0, 20, 40, 64}},  // past the end
        {RGB(0x80, 0x40, 0x20), RGB(0x10, 0x90, 0xF0), {0, 0, 40, 60}, true, {0, 0}, {0, 0, 48, 64}, {0, 12, 48, 40}},
        {RGB(0x80, 0x40, 0x20), RGB(0x10, 0x90, 0xF0), {0, 0, 40, 30}, false, {0, 0}, {0, 40, 48, 64}},  // nothing shows
    };
    for (const BlendCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "rect " << c.r << " dib " << c.dib);
        GdiCanvas expected(48, 64, c.dib), got(48, 64, c.dib);
        for (GdiCanvas* canvas : {&expected, &got}) {
            SetViewportOrgEx(canvas->dc, c.origin.x, c.origin.y, nullptr);
            if (c.clip.right > c.clip.left)
                IntersectClipRect(canvas->dc, c.clip.left, c.clip.top, c.clip.right, c.clip.bottom);
            if (c.hole.right > c.hole.left)
                ExcludeClipRect(canvas->dc, c.hole.left, c.hole.top, c.hole.right, c.hole.bottom);
        }
        GradientReference(expected.dc, c.r, c.top, c.bottom);
        SkinVerticalBlend(got.dc, c.r, c.top, c.bottom);
        for (GdiCanvas* canvas : {&expected, &got})
            SelectClipRgn(canvas->dc, nullptr);  // read every pixel, painted or not
        EXPECT_EQ(expected.Pixels(), got.Pixels());
        const bool shows = c.clip.right <= c.clip.left || (c.clip.top < c.r.bottom && c.clip.bottom > c.r.top);
        EXPECT_EQ(expected.Count(RGB(255, 255, 255)) != 48 * 64, shows);  // painted where the clip lets it
    }
}

}  // namespace
