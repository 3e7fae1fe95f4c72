#include "controls/XPListView.h"

void TXPListView::WndProc(TMessage& m)
{
    if (m.Msg == WM_HSCROLL || m.Msg == WM_VSCROLL) {
        const TXPListScrollEvent& e = m.Msg == WM_HSCROLL ? OnHScroll : OnVScroll;
        if (e) {
            bool handled = false;
            e(LOWORD(m.WParam), HIWORD(m.WParam), reinterpret_cast<HWND>(m.LParam), &handled);
            if (handled) {
                m.Result = 0;
                return;
            }
        }
    }
    TListView::WndProc(m);
    if (m.Msg == WM_LBUTTONDBLCLK && OnLButtonDblClk) {
        OnLButtonDblClk(LOWORD(static_cast<uintptr_t>(m.LParam)), HIWORD(static_cast<uintptr_t>(m.LParam)));
        m.Result = 0;
    }
}
