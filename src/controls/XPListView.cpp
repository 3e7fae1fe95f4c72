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

void TXPListView::PaintWindow(HDC dc)
{
    TListView::PaintWindow(dc);
    if (FlatHeader && ShowColumnHeaders) {
        OnHeaderEraseBkgnd(this, dc);
        OnHeaderPaint(this, dc);
    }
    DrawFlatBorder(this, dc, false);
}

void TXPListView::OnHeaderEraseBkgnd(TXPListView* view, HDC dc)
{
    int w = view->ClientWidth(), h = view->HeaderHeight();
    SkinFill(dc, RECT{0, 0, w, h}, RGB(255, 255, 255));
    SkinRun(dc, 0, h - 1, w - 1, h - 1, kFlatBorderColor);
}

void TXPListView::OnHeaderPaint(TXPListView* view, HDC dc)
{
    if (view->Columns()->Count() < 1)
        return;
    HPEN pen = CreatePen(PS_SOLID, 1, kFlatBorderColor);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldFont = SelectObject(dc, view->Font()->Handle());
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColor = SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    for (int i = 0; i < view->Columns()->Count(); ++i) {
        TListColumn* column = view->Columns()->Items(i);
        RECT r = view->HeaderItemRect(i);
        RECT text{r.left + 6, r.top, r.right - 6, r.bottom};
        UINT align = column->Alignment == taCenter ? DT_CENTER : column->Alignment == taRightJustify ? DT_RIGHT : DT_LEFT;
        DrawText(dc, column->Caption.c_str(), static_cast<int>(column->Caption.size()), &text,
                 DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX | align);
        MoveToEx(dc, r.right, r.top - 1, nullptr);
        LineTo(dc, r.right, r.bottom - 1);
    }
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}
