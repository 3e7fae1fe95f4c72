#include "controls/MsgDrawGrid.h"

void TMsgDrawGrid::WndProc(TMessage& m)
{
    const TGridMouseEvent* mouse = nullptr;
    const TGridKeyEvent* key = nullptr;
    switch (m.Msg) {
    case WM_LBUTTONDOWN: mouse = &OnLButtonDown; break;
    case WM_LBUTTONUP: mouse = &OnLButtonUp; break;
    case WM_RBUTTONDOWN: mouse = &OnRButtonDown; break;
    case WM_RBUTTONUP: mouse = &OnRButtonUp; break;
    case WM_KEYDOWN: key = &OnKeyDown2; break;
    case WM_KEYUP: key = &OnKeyUp2; break;
    default: break;
    }
    // The grid takes the keyboard on a click, also when a handler swallows it.
    if ((m.Msg == WM_LBUTTONDOWN || m.Msg == WM_RBUTTONDOWN) && !Focused() && CanFocus())
        SetFocus();
    // A handler that leaves the flag set swallows the message.
    bool handled = true;
    if (mouse && *mouse)
        (*mouse)(this, LOWORD(static_cast<uintptr_t>(m.LParam)), HIWORD(static_cast<uintptr_t>(m.LParam)), &handled);
    else if (key && *key)
        (*key)(this, static_cast<DWORD>(m.WParam), &handled);
    else
        handled = false;
    if (handled) {
        m.Result = 0;
        return;
    }
    TDrawGrid::WndProc(m);
}

void TMsgDrawGrid::Paint()
{
    TDrawGrid::Paint();
    if (OnPainted)
        OnPainted(this);
}
