// The block tabs' look and their click.
#include "views/Report.h"
#include "views/ViewServices.h"

#include "marketdata/Blocks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Positions in TabSetColors; their order must match how that table is filled.
enum { kTabSet, kTabSetLight, kTabSetCaption, kTabSetCol, kTabSetHot, kTabSetHotLight, kTabSetHotCaption };

// Mixes two colours channel by channel: t = 0 gives top, t = 1 gives bottom. A channel going from
// 200 to 100 at t = 0.25 becomes 175. The channels are signed ints so that a rise from dark to
// light, where a - b is negative, works as well.
COLORREF Blend(COLORREF top, COLORREF bottom, double t)
{
    auto channel = [&](int shift) {
        const int a = (top >> shift) & 0xFF, b = (bottom >> shift) & 0xFF;
        return static_cast<COLORREF>(std::lround(a - (a - b) * t)) << shift;
    };
    return channel(0) | channel(8) | channel(16);
}

// Rows y0 to y1 from x0 up to x1, each in colour(y), through the context's
// own pen: a gradient makes no pen per row.
template <class Colour>
void HorizontalLines(HDC dc, int x0, int x1, int y0, int y1, Colour colour)
{
    // DC_PEN is a stock object whose colour belongs to the device context, so it needs no
    // deletion. Both the colour and the pen selected before must be put back for the next painter.
    HGDIOBJ old = SelectObject(dc, GetStockObject(DC_PEN));
    COLORREF before = 0;
    for (int y = y0; y <= y1; ++y) {
        const COLORREF previous = SetDCPenColor(dc, colour(y));
        // SetDCPenColor returns the colour it replaces. The first call yields the caller's colour;
        // later ones yield the gradient's own.
        if (y == y0)
            before = previous;
        MoveToEx(dc, x0, y, nullptr);
        // LineTo leaves out its end point, so the pixel at x1 is not painted and a rectangle's
        // right edge can be passed as it is.
        LineTo(dc, x1, y);
    }
    if (y1 >= y0)
        SetDCPenColor(dc, before);
    SelectObject(dc, old);
}

// Rows of a triangle: each entry the x range at one y.
void Triangle(HDC dc, COLORREF color, const int (*rows)[3], int count)
{
    // Each entry is y, first x, last x, with both ends painted.
    for (int i = 0; i < count; ++i)
        for (int x = rows[i][1]; x <= rows[i][2]; ++x)
            SetPixel(dc, x, rows[i][0], color);
}

void VerticalRun(HDC dc, COLORREF color, int x, int y0, int y1)
{
    for (int y = y0; y <= y1; ++y)
        SetPixel(dc, x, y, color);
}

} // namespace

void TReport::TabsDrawBackGround(TObject*, HDC dc, RECT* r)
{
    // The last row painted is bottom - 1, so a height of 20 gives a span of 19 and t runs from 0
    // to exactly 1. The minimum of 1 avoids dividing by zero in a one-row strip.
    const int span = std::max<int>(r->bottom - r->top - 1, 1);
    HorizontalLines(dc, r->left, r->right, r->top, r->bottom - 1, [&](int y) {
        return Blend(TabSetColors[kTabSetLight], TabSetColors[kTabSet], double(y - r->top) / span);
    });
}

void TReport::TabsDrawItem(TObject*, HDC dc, RECT* rect, const AnsiString& full, bool selected, bool hot)
{
    const std::string caption = full.substr(0, 31);
    const bool scroll = caption == "<" || caption == ">";
    RECT r = *rect;
    COLORREF text = TabSetColors[kTabSetCaption];
    // The fill stops at bottom - 3, leaving the two lowest rows as background. It starts one pixel
    // further left for normal tabs, where a neighbour ending at this edge has its separator. A
    // PendingTabColor of 0 means none, so black cannot serve as a pending colour.
    if (selected || hot) {
        const int span = std::max<int>(r.bottom - r.top - 3, 1);
        const bool pending = selected && PendingTabColor != 0;
        HorizontalLines(dc, scroll ? r.left : r.left - 1, r.right, r.top, r.bottom - 3, [&](int y) {
            return pending ? PendingTabColor
                           : Blend(TabSetColors[kTabSetHotLight], TabSetColors[kTabSetHot], double(y - r.top) / span);
        });
        text = TabSetColors[kTabSetHotCaption];
    } else if (!scroll) {
        HPEN pen = CreatePen(PS_SOLID, 1, TabSetColors[kTabSetCol]);
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, r.right - 1, r.top + 6, nullptr);
        LineTo(dc, r.right - 1, r.bottom - 6);
        // The old pen goes back first, because a pen must not be deleted while selected in a
        // device context.
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    const COLORREF oldColor = SetTextColor(dc, text);
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2 - 1;
    // The arrows are built from columns of 1, 3, 5 and 7 pixels around the centre, with the single
    // pixel at the tip.
    if (caption == "<") {
        VerticalRun(dc, text, cx - 2, cy, cy);
        VerticalRun(dc, text, cx - 1, cy - 1, cy + 1);
        VerticalRun(dc, text, cx, cy - 2, cy + 2);
        VerticalRun(dc, text, cx + 1, cy - 3, cy + 3);
    } else if (caption == ">") {
        VerticalRun(dc, text, cx + 2, cy, cy);
        VerticalRun(dc, text, cx + 1, cy - 1, cy + 1);
        VerticalRun(dc, text, cx, cy - 2, cy + 2);
        VerticalRun(dc, text, cx - 1, cy - 3, cy + 3);
    } else if (!caption.empty() && caption[0] == '^') {
        // The leading ^ marks a tab with a menu and is not drawn as text. The mark is three rows
        // of 1, 3 and 5 pixels with its tip up. It is placed from the narrowed edge, so it spans
        // 14 to 10 pixels left of the tab's real right edge.
        r.right -= 6;
        const std::string name = caption.substr(1);
        DrawText(dc, name.c_str(), static_cast<int>(name.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        const int R = r.right;
        const int mark[][3] = {{r.top + 9, R - 6, R - 6}, {r.top + 10, R - 7, R - 5}, {r.top + 11, R - 8, R - 4}};
        Triangle(dc, text, mark, 3);
    } else {
        DrawText(dc, caption.c_str(), static_cast<int>(caption.size()), &r,
                 DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    }
    SetTextColor(dc, oldColor);
}

bool TReport::TabsLButtonDown(TObject*, int index, int d)
{
    // Runs before the index check, so a click beside the tabs still activates the pane.
    ActivatePane();
    if (index < 0 || index >= TabCount)
        return true;
    // A click on the current tab does nothing unless the shown block belongs to a system category;
    // then TabsChange runs again for the same tab. Its answer in allow is not needed, as the tab
    // is already selected.
    if (index == Tabs->TabIndex()) {
        const BlockRecord* b = ShownBlock;
        const bool typed = b && b->members && b->category >= 0 && b->category < BlockCategoryCount &&
                           BlockCategoryTable[b->category].type == BLOCKCAT_SYSTEM;
        if (typed) {
            bool allow = true;
            TabsChange(Tabs, index, allow);
        }
        return true;
    }
    const std::string caption = Tabs->Tabs()->Strings(index);
    // A click on the text shows the sub-block at once; on the mark, the menu opens.
    if (!caption.empty() && caption[0] == '^' && d > 16)
        SetTabIndexQuiet(-1);
    bool allow = true;
    TabsChange(Tabs, index, allow);
    // A refused change goes back to the tab whose block is shown, which also undoes the -1 set
    // above.
    if (!allow)
        SetTabIndexQuiet(ShownTabIndex);
    return true;
}
