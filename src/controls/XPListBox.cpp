#include "controls/XPListBox.h"

void TXPListBox::DrawItem(int index, RECT rect, TOwnerDrawState state)
{
    // While OnDrawItem2 is assigned the list box's own OnDrawItem never runs.
    if (Style != lbStandard && OnDrawItem2) {
        OnDrawItem2(this, Canvas()->Handle(), index, rect, state);
        return;
    }
    TListBox::DrawItem(index, rect, state);
}

void TXPListBox::WndProc(TMessage& m)
{
    TListBox::WndProc(m);
    const TXPScrollEvent& e = m.Msg == WM_HSCROLL ? OnHScroll : OnVScroll;
    if ((m.Msg == WM_HSCROLL || m.Msg == WM_VSCROLL) && e)
        e(this, LOWORD(m.WParam), HIWORD(m.WParam));
}
