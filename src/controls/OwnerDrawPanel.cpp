/*
 * Paints a panel through its draw handler, or with its plain colour, and offers selected window
 * messages to optional handlers. A message without a handler goes on to the base panel.
 */
#include "controls/OwnerDrawPanel.h"

void TOwnerDrawPanel::OnPaint(HDC dc)
{
    RECT r{0, 0, Width(), Height()};
    if (OnDraw)
        OnDraw(this, dc, &r);
    else
        SkinFill(dc, r, ColorToRGB(Color()));
}

void TOwnerDrawPanel::WndProc(TMessage& m)
{
    int x = LOWORD(static_cast<uintptr_t>(m.LParam)), y = HIWORD(static_cast<uintptr_t>(m.LParam));
    // Painting and erasing end here, so the switch below does not see them.
    if (PaintsWholeWindow(this, m, [this](HDC dc) { OnPaint(dc); }))
        return;
    switch (m.Msg) {
    case WM_SETCURSOR:
        if (OnSetCursor) {
            bool handled = false;
            // The hit-test code is the low word and can be negative, as HTERROR is; the cast keeps
            // its sign.
            OnSetCursor(this, static_cast<short>(LOWORD(static_cast<uintptr_t>(m.LParam))), handled);
            if (handled) {
                m.Result = 1;
                return;
            }
        }
        break;
    case WM_GETMINMAXINFO:
        if (OnGetMinMaxInfo) {
            OnGetMinMaxInfo(this, reinterpret_cast<MINMAXINFO*>(m.LParam));
            m.Result = 0;
            return;
        }
        break;
    case WM_NCHITTEST:
        if (OnNcHittest) {
            // These are screen coordinates, negative on a monitor left of or above the primary
            // one. The handler writes the answer into m.Result itself.
            OnNcHittest(this, GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam), &m.Result);
            return;
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: {
        auto& handler = m.Msg == WM_LBUTTONDOWN ? OnLButtonDown : OnLButtonUp;
        if (handler) {
            handler(this, x, y);
            m.Result = 0;
            return;
        }
        break;
    }
    default:
        break;
    }
    TPanel::WndProc(m);
}
