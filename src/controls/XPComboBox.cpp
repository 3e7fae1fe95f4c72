#include "controls/XPComboBox.h"

void TXPComboBox::CreateWnd()
{
    TComboBox::CreateWnd();
    HideDropArrow();
    SetInnerMargins(1, 1, 1 + kButtonWidth, 1);
}

void TXPComboBox::OnMouseMove(WPARAM keys)
{
    if (!tracking_) {
        tracking_ = true;
        RequestMouseLeave(Handle());
    }
    int state = (keys & MK_LBUTTON) ? cbsPressed : cbsHot;
    if (state != state_) {
        state_ = state;
        RepaintNow(this);
    }
}

void TXPComboBox::WndProc(TMessage& m)
{
    if (m.Msg == WM_LBUTTONDBLCLK)
        m.Msg = WM_LBUTTONDOWN;
    int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
    switch (m.Msg) {
    case WM_MOUSEMOVE: OnMouseMove(m.WParam); break;
    case WM_LBUTTONDOWN: state_ = cbsPressed; break;
    case WM_LBUTTONUP: state_ = x >= 0 && y >= 0 && x < Width() && y < Height() ? cbsHot : cbsNormal; break;
    case WM_MOUSELEAVE:
        if (tracking_) {
            tracking_ = false;
            state_ = cbsNormal;
            RepaintNow(this);
        }
        m.Result = 0;
        return;
    default: break;
    }
    TComboBox::WndProc(m);
}

void TXPComboBox::PaintWindow(HDC dc)
{
    TComboBox::PaintWindow(dc);
    DrawFlatBorder(this, dc, false);
    RECT b = ButtonRect();
    int L = b.left, T = b.top, R = b.right, B = b.bottom;
    COLORREF fill = state_ == cbsPressed ? RGB(138, 165, 244) : state_ == cbsHot ? RGB(221, 239, 253) : RGB(183, 207, 251);
    SkinFill(dc, b, fill);
    SkinRun(dc, L, T, L, B - 1, kFlatBorderColor);
    const COLORREF arrow = RGB(77, 97, 133);
    int a = L + ((R - L - 1) >> 1), c = T + ((B - T) >> 1);
    SkinPixel(dc, a - 3, c - 2, arrow);
    SkinPixel(dc, a + 3, c - 2, arrow);
    SkinRun(dc, a - 4, c - 1, a - 2, c - 1, arrow);
    SkinRun(dc, a + 2, c - 1, a + 4, c - 1, arrow);
    SkinRun(dc, a - 3, c, a - 1, c, arrow);
    SkinRun(dc, a + 1, c, a + 3, c, arrow);
    SkinRun(dc, a - 2, c + 1, a + 2, c + 1, arrow);
    SkinRun(dc, a - 1, c + 2, a + 1, c + 2, arrow);
    SkinPixel(dc, a, c + 3, arrow);
}
