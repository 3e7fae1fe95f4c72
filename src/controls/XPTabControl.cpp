/*
 * Draws a tab control whole, tabs and page, and keeps track of which tab was pressed.
 * XPTabsMessage routes painting to PaintXPTabs, which lays down the background and page frame,
 * then the unselected tabs, then the selected one over them. Hover and press tests use the same
 * XPTabRect as the drawing, so a change to the layout there moves them all together. The helpers
 * take a plain TTabControl, and TXPTabControl ties them together in its constructor and WndProc.
 */
#include "controls/XPTabControl.h"

#include <algorithm>
#include <cstdlib>

namespace {

// A COLORREF holds blue, green, red from the high byte down, so 0x2C8BE6 is red E6, green 8B, blue
// 2C: an orange.
constexpr COLORREF kPageBorder = 0x9C9B91, kTabOutline = 0xB4A791, kTabTop = 0x2C8BE6, kTabLight = 0x3CC7FF,
                   kInactiveInner = 0xECE9E3, kActiveInner = 0x38B9F9, kDisabledText = 0x92A1A1,
                   kWhite = 0xFFFFFF;

// A line that leaves out its end point, as LineTo does.
void Line(HDC dc, int x0, int y0, int x1, int y1, COLORREF c)
{
    HPEN pen = CreatePen(PS_SOLID, 1, c);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    SelectObject(dc, old);
    DeleteObject(pen);
}

}  // namespace

RECT XPTabRect(TTabControl* control, int index)
{
    // Tabs sit two pixels in from the top-left, leaving room for the
    // selected tab, which stands out by two.
    RECT r = control->TabRect(index);
    return RECT{r.left + 2, r.top + 2, r.right + 2, r.bottom + 2};
}

COLORREF MixColor(COLORREF c, COLORREF t, int n, int d)
{
    // Runs from the darker channel value towards the lighter one whichever argument holds it, so
    // swapping c and t changes nothing. Channels 236 and 145 at 2/3 give 145 + 2 * 91 / 3 = 205,
    // the division rounding down. d must not be 0.
    auto mix = [n, d](int a, int b) { return std::min(a, b) + n * std::abs(a - b) / d; };
    return RGB(mix(GetRValue(c), GetRValue(t)), mix(GetGValue(c), GetGValue(t)), mix(GetBValue(c), GetBValue(t)));
}

void PaintXPTabs(TTabControl* control, HDC dc)
{
    int w = control->Width(), h = control->Height();
    COLORREF p = ColorToRGB(control->Parent() ? control->Parent()->Color() : control->Color());
    // Without tabs there is no tab 0 to take the page's top edge from, so the parent's colour
    // fills everything.
    if (control->Tabs()->Count() == 0) {
        SkinFill(dc, RECT{0, 0, w, h}, p);
        return;
    }
    int b = XPTabRect(control, 0).bottom;
    SkinFill(dc, RECT{0, 0, w, b}, p);
    HBRUSH frame = CreateSolidBrush(kPageBorder);
    // Two pixels stay free at the right and bottom for the shadow lines, the inner one nearer the
    // border colour and the outer one nearer a light parent's. FrameRect leaves out the right and
    // bottom of its rectangle, so the frame's last column is w - 3.
    RECT page{0, b, w - 2, h - 2};
    FrameRect(dc, &page, frame);
    DeleteObject(frame);
    COLORREF outer = MixColor(p, kPageBorder, 17, 20), inner = MixColor(p, kPageBorder, 2, 3);
    Line(dc, w - 1, b, w - 1, h, outer);
    Line(dc, 0, h - 1, w, h - 1, outer);
    Line(dc, w - 2, b, w - 2, h - 1, inner);
    Line(dc, 0, h - 2, w - 1, h - 2, inner);
    SkinFill(dc, RECT{1, b + 1, w - 3, h - 3}, kWhite);

    HGDIOBJ oldFont = SelectObject(dc, control->Font()->Handle());
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColor = SetTextColor(dc, control->Enabled() ? ColorToRGB(control->Font()->Color()) : kDisabledText);
    POINT cursor{};
    // Hover is not stored: each paint asks where the cursor is now and compares it with the tab
    // rectangles in client coordinates.
    GetCursorPos(&cursor);
    ScreenToClient(control->Handle(), &cursor);
    auto caption = [&](int i, int x, int y) {
        const AnsiString& t = control->Tabs()->Strings(i);
        TextOut(dc, x, y, t.c_str(), static_cast<int>(t.size()));
    };
    // The four blended corner pixels of a tab top at (l, t) .. (r, t).
    auto corners = [&](int l, int t, int r, COLORREF ref, COLORREF innerPixel) {
        SkinPixel(dc, l, t, p);
        SkinPixel(dc, r, t, p);
        // The colour depends on the steps from the corner, across plus down: 0 is the parent's
        // colour, 1 twoThirds, 2 oneThird, 3 innerPixel. These pixels overwrite the ends of the
        // edge lines, so corners must run after them.
        COLORREF twoThirds = MixColor(p, ref, 2, 3), oneThird = MixColor(p, ref, 1, 3);
        for (POINT q : {POINT{l + 1, t}, POINT{l, t + 1}, POINT{r - 1, t}, POINT{r, t + 1}})
            SkinPixel(dc, q.x, q.y, twoThirds);
        for (POINT q : {POINT{l + 2, t}, POINT{l + 1, t + 1}, POINT{l, t + 2}, POINT{r - 2, t}, POINT{r - 1, t + 1},
                        POINT{r, t + 2}})
            SkinPixel(dc, q.x, q.y, oneThird);
        for (POINT q : {POINT{l + 2, t + 1}, POINT{l + 1, t + 2}, POINT{r - 2, t + 1}, POINT{r - 1, t + 2}})
            SkinPixel(dc, q.x, q.y, innerPixel);
    };
    int selected = control->TabIndex();
    for (int i = 0; i < control->Tabs()->Count(); ++i) {
        if (i == selected)
            continue;
        RECT r = XPTabRect(control, i);
        int L = r.left, T = r.top, R = r.right, B = r.bottom;
        SkinFill(dc, RECT{L + 1, T + 2, R - 2, B}, kWhite);
        bool hot = cursor.x >= L && cursor.x < R && cursor.y >= T && cursor.y < B;
        Line(dc, L, B - 1, L, T + 1, kTabOutline);
        Line(dc, R - 2, T + 1, R - 2, B, kTabOutline);
        if (hot) {
            Line(dc, L, T + 1, R - 2, T + 1, kTabTop);
            Line(dc, L + 2, T + 3, R - 3, T + 3, kTabLight);
            Line(dc, L + 3, T + 2, R - 4, T + 2, kTabLight);
        } else {
            Line(dc, L, T + 1, R - 2, T + 1, kTabOutline);
        }
        corners(L, T + 1, R - 2, hot ? kTabTop : kTabOutline, hot ? kActiveInner : kInactiveInner);
        caption(i, L + 5, T + 4);
    }
    if (selected >= 0 && selected < control->Tabs()->Count()) {
        RECT r = XPTabRect(control, selected);
        // With an XPTabRect of {2, 2, 62, 22}, the selected tab has its sides on columns 0 and 62
        // and its top on row 1, where an unselected one has 2, 60 and 3.
        int L = r.left - 2, T = r.top - 1, R = r.right, B = r.bottom;
        // Reaching to B + 1 wipes the page's top border under the tab, so that tab and page join.
        // The page must therefore be drawn before this.
        SkinFill(dc, RECT{L + 1, T + 3, R, B + 1}, kWhite);
        Line(dc, L, B - 1, L, T + 2, kPageBorder);
        Line(dc, R, T + 3, R, B, kPageBorder);
        Line(dc, L + 2, T + 2, R - 1, T + 2, kTabLight);
        Line(dc, L + 3, T + 1, R - 2, T + 1, kTabLight);
        Line(dc, L + 3, T, R - 2, T, kTabTop);
        corners(L, T, R, kTabTop, kActiveInner);
        caption(selected, L + 5, T + 3);
    }
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
}

void RepaintOnTabChanges(TTabControl* control)
{
    // The earlier handler is copied before it is replaced, and runs first on each change. Code
    // that sets OnChange later must chain in the same way, or the repaint is lost. The handler
    // holds a bare pointer, so the control must outlive its use.
    TNotifyEvent base = control->Tabs()->OnChange;
    control->Tabs()->OnChange = [control, base](TObject* sender) {
        if (base)
            base(sender);
        control->Invalidate();
    };
}

bool XPTabsMessage(TTabControl* control, TMessage& m)
{
    return PaintsWholeWindow(control, m, [control](HDC dc) { PaintXPTabs(control, dc); });
}

TXPTabControl::TXPTabControl(TComponent* AOwner) : TTabControl(AOwner)
{
    SetColor(static_cast<TColor>(0xFFFFFF));
    SetTabBarVisible(false);
    RepaintOnTabChanges(this);
}

void TXPTabControl::WndProc(TMessage& m)
{
    if (XPTabsMessage(this, m))
        return;
    if (m.Msg == WM_LBUTTONDOWN && Tabs()->Count() > 0) {
        int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
        for (int i = 0; i < Tabs()->Count(); ++i) {
            RECT r = XPTabRect(this, i);
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
                // Noted before the base class sees the press, so whatever it runs in response
                // already reads the new tab from TabClicking. A press beside the tabs leaves the
                // earlier value.
                clicked_ = i + 1;
                break;
            }
        }
    }
    TTabControl::WndProc(m);
}
