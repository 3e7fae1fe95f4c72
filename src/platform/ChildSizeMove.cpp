/*
 * Moves or resizes a child window with the mouse. BeginChildSizeMove stores the window, the hit
 * code, the press point and the starting rectangle in g_drag and takes the capture;
 * ChildSizeMoveTo then follows the pointer until EndChildSizeMove clears the drag. There is one
 * drag at a time, and calls for any other window return false.
 */
#include "platform/qt/ChildSizeMove.h"

#include "platform/qt/WinCore.h"

#include <algorithm>

namespace {

struct Drag {
    HWND hwnd = nullptr;
    LRESULT hit = HTNOWHERE;
    QPoint start;
    RECT rect{}; // in the parent's client coordinates when the press came
};
Drag g_drag;

bool Has(LRESULT hit, std::initializer_list<LRESULT> any)
{
    return std::find(any.begin(), any.end(), hit) != any.end();
}

} // namespace

void BeginChildSizeMove(HWND hwnd, LRESULT hit, QPoint global)
{
    auto w = FindWindowData(hwnd);
    const bool sizes = Has(hit, {HTLEFT, HTRIGHT, HTTOP, HTBOTTOM, HTTOPLEFT, HTTOPRIGHT, HTBOTTOMLEFT, HTBOTTOMRIGHT});
    if (!w || !w->parent || (hit != HTCAPTION && !sizes))
        return;
    RECT r;
    GetWindowRect(hwnd, &r);
    POINT tl{r.left, r.top}, br{r.right, r.bottom};
    // GetWindowRect answers in screen coordinates, while MoveWindow places a child in its parent's
    // client coordinates.
    ScreenToClient(w->parent, &tl);
    ScreenToClient(w->parent, &br);
    g_drag = Drag{hwnd, hit, global, RECT{tl.x, tl.y, br.x, br.y}};
    SetCapture(hwnd);
    SendMessage(hwnd, WM_ENTERSIZEMOVE, 0, 0);
}

bool ChildSizeMoveTo(HWND hwnd, QPoint global)
{
    if (!g_drag.hwnd || g_drag.hwnd != hwnd)
        return false;
    // The distance counts from the press, not from the last move, so clamping leaves no drift.
    // With edges 100 and 200 and a minimum width of 50, dragging the left edge by 80 stops it at
    // 150; going back to 30 puts it at 130.
    const int dx = global.x() - g_drag.start.x(), dy = global.y() - g_drag.start.y();
    RECT r = g_drag.rect;
    const LRESULT h = g_drag.hit;
    if (h == HTCAPTION) {
        r = RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
        MoveWindow(hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
        return true;
    }
    const bool left = Has(h, {HTLEFT, HTTOPLEFT, HTBOTTOMLEFT}), right = Has(h, {HTRIGHT, HTTOPRIGHT, HTBOTTOMRIGHT});
    const bool top = Has(h, {HTTOP, HTTOPLEFT, HTTOPRIGHT}), bottom = Has(h, {HTBOTTOM, HTBOTTOMLEFT, HTBOTTOMRIGHT});
    if (left)
        r.left += dx;
    if (right)
        r.right += dx;
    if (top)
        r.top += dy;
    if (bottom)
        r.bottom += dy;
    // Zeroed first, so a window that leaves the structure untouched gets a minimum of one pixel.
    MINMAXINFO mm{};
    SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
    // The edge that moves gives way: the opposite one stays where it was.
    const int minW = std::max<int>(1, mm.ptMinTrackSize.x), minH = std::max<int>(1, mm.ptMinTrackSize.y);
    if (r.right - r.left < minW) {
        if (left)
            r.left = r.right - minW;
        else
            r.right = r.left + minW;
    }
    if (r.bottom - r.top < minH) {
        if (top)
            r.top = r.bottom - minH;
        else
            r.bottom = r.top + minH;
    }
    MoveWindow(hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    return true;
}

bool ChildSizeMoving(HWND hwnd)
{
    return hwnd && g_drag.hwnd == hwnd;
}

bool EndChildSizeMove(HWND hwnd)
{
    if (!g_drag.hwnd || g_drag.hwnd != hwnd)
        return false;
    // Cleared before the capture is released and the message sent, so a handler that runs
    // meanwhile sees no drag and a nested call does nothing.
    g_drag = Drag{};
    if (GetCapture() == hwnd)
        ReleaseCapture();
    SendMessage(hwnd, WM_EXITSIZEMOVE, 0, 0);
    return true;
}
