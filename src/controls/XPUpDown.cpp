/*
 * Paints an up-down and tracks which of its two buttons is hovered or pressed. WndProc turns mouse
 * messages into state_ through Half and ButtonAt, and OnPaint reads state_ to choose the
 * highlight. The numbering ties them together: ButtonAt's 1 and 2 are also the pressed states, and
 * adding 2 gives the hovered ones.
 */
#include "controls/XPUpDown.h"

int TXPUpDown::ButtonAt(int pos, int size)
{
    // An odd size leaves a middle line: for 21, 0 to 9 is upper, 10 neither, 11 on lower. An even
    // size has none. Positions outside the control still count as the nearer button, so callers
    // check bounds where that matters.
    int half = size / 2;
    if (pos < half)
        return 1;
    if (pos >= size - half)
        return 2;
    return 0;
}

TXPUpDown::TXPUpDown(TComponent* AOwner) : TUpDown(AOwner) {}

int TXPUpDown::Half(int x, int y) const
{
    return Orientation == udVertical ? ButtonAt(y, Height()) : ButtonAt(x, Width());
}

void TXPUpDown::SetState(int s)
{
    if (s == state_)
        return;
    state_ = s;
    RepaintNow(this);
}

void TXPUpDown::WndProc(TMessage& m)
{
    if (m.Msg == WM_LBUTTONDBLCLK)
        m.Msg = WM_LBUTTONDOWN;  // a double click is a second press
    int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
    if (PaintsWholeWindow(this, m, [this](HDC dc) { OnPaint(dc); }))
        return;
    switch (m.Msg) {
    case WM_MOUSEMOVE: {
        if (!tracking_) {
            // tracking_ keeps this to one request until WM_MOUSELEAVE clears it.
            RequestMouseLeave(Handle());
            tracking_ = true;
        }
        int half = Half(x, y);
        SetState(half == 0 ? udsNone : (m.WParam & MK_LBUTTON) ? half : half + 2);
        break;
    }
    case WM_LBUTTONDOWN: state_ = Half(x, y); break;
    case WM_LBUTTONUP: {
        bool inside = x >= 0 && y >= 0 && x < Width() && y < Height();
        int half = inside ? Half(x, y) : 0;
        state_ = half ? half + 2 : udsNone;
        break;
    }
    case WM_MOUSELEAVE:
        if (tracking_) {
            tracking_ = false;
            state_ = udsNone;
            RepaintNow(this);
        }
        m.Result = 0;
        return;
    default:
        break;
    }
    TUpDown::WndProc(m);
    // The press and release cases set state_ without painting; the repaint waits until the base
    // class has handled the message.
    if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONUP)
        RepaintNow(this);
}

void TXPUpDown::OnPaint(HDC dc)
{
    if (Orientation != udVertical)
        return;
    int w = Width(), h = Height();
    SkinFill(dc, RECT{0, 0, w, h}, 0xFBCFB7);
    HPEN pen = CreatePen(PS_SOLID, 1, 0xB99D7F);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, w - 1, 0);
    LineTo(dc, w - 1, h - 1);
    // The end point is left out, so aiming at -1 paints column 0 too.
    LineTo(dc, -1, h - 1);
    // Rounded up, unlike in ButtonAt, so at an odd height both highlights include the middle line:
    // for h 21, rows 1 to 10 or 10 to 19, as Rectangle leaves out its bottom row.
    int half = (h + 1) / 2;
    if (state_ != udsNone) {
        bool hot = state_ >= udsUpHot;
        bool upper = state_ == udsUpPressed || state_ == udsUpHot;
        HPEN frame = CreatePen(PS_SOLID, 1, hot ? 0xE4B198 : 0xD99285);
        HBRUSH fill = CreateSolidBrush(hot ? 0xFDEFDD : 0xF4A58A);
        SelectObject(dc, frame);
        HGDIOBJ oldBrush = SelectObject(dc, fill);
        if (upper)
            Rectangle(dc, 0, 1, w - 1, half);
        else
            Rectangle(dc, 0, h - half, w - 1, h - 1);
        SelectObject(dc, oldBrush);
        SelectObject(dc, pen);
        DeleteObject(frame);
        DeleteObject(fill);
    }
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    const COLORREF arrow = 0x85614D;
    // d mirrors q, so the lower arrow is the upper one flipped: for h 21, q is 5 and d 15, with
    // tips on rows 4 and 16.
    int cx = (w - 1) / 2, q = h / 4, d = h - q - 1;
    SkinPixel(dc, cx, q - 1, arrow);
    SkinRun(dc, cx - 1, q, cx + 1, q, arrow);
    SkinRun(dc, cx - 2, q + 1, cx + 2, q + 1, arrow);
    SkinRun(dc, cx - 3, q + 2, cx - 1, q + 2, arrow);
    SkinRun(dc, cx + 1, q + 2, cx + 3, q + 2, arrow);
    SkinPixel(dc, cx, d + 1, arrow);
    SkinRun(dc, cx - 1, d, cx + 1, d, arrow);
    SkinRun(dc, cx - 2, d - 1, cx + 2, d - 1, arrow);
    SkinRun(dc, cx - 3, d - 2, cx - 1, d - 2, arrow);
    SkinRun(dc, cx + 1, d - 2, cx + 3, d - 2, arrow);
}
