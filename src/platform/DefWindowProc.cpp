// What a window does with the messages its own procedure leaves alone.
#include "platform/Gdi.h"
#include "platform/Win.h"
#include "platform/qt/ChildSizeMove.h"
#include "platform/qt/WinCore.h"

#include <QWindow>

namespace {

// Corners combine two flags. A code that is not a border gives the empty set, which tests false in
// WM_NCLBUTTONDOWN, so no resize starts.
Qt::Edges EdgesOf(LRESULT hit)
{
    switch (hit) {
    case HTLEFT: return Qt::LeftEdge;
    case HTRIGHT: return Qt::RightEdge;
    case HTTOP: return Qt::TopEdge;
    case HTBOTTOM: return Qt::BottomEdge;
    case HTTOPLEFT: return Qt::TopEdge | Qt::LeftEdge;
    case HTTOPRIGHT: return Qt::TopEdge | Qt::RightEdge;
    case HTBOTTOMLEFT: return Qt::BottomEdge | Qt::LeftEdge;
    case HTBOTTOMRIGHT: return Qt::BottomEdge | Qt::RightEdge;
    default: return {};
    }
}

// Opposite borders share a cursor, as they are dragged along the same axis. Null tells
// WM_SETCURSOR that the hit is not a border.
HCURSOR SizeCursorOf(LRESULT hit)
{
    switch (hit) {
    case HTLEFT:
    case HTRIGHT: return LoadCursor(nullptr, IDC_SIZEWE);
    case HTTOP:
    case HTBOTTOM: return LoadCursor(nullptr, IDC_SIZENS);
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: return LoadCursor(nullptr, IDC_SIZENWSE);
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: return LoadCursor(nullptr, IDC_SIZENESW);
    default: return nullptr;
    }
}

}  // namespace

// Several cases act by sending a further message, so that a window procedure can answer it before
// the default does; the message may then land here again. An unknown handle or an unlisted message
// gives 0.
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto w = FindWindowData(hwnd);
    if (!w)
        return 0;
    switch (msg) {
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        if (!w->classBackground)
            return 0;
        RECT rc;
        GetClientRect(hwnd, &rc);
        // The handle's numeric value decides: 6 is read as system colour 5, while a value above
        // COLOR_MENUBAR + 1 is used as a real brush.
        HBRUSH brush = w->classBackground;
        // A class brush may be a system colour index plus one.
        if (reinterpret_cast<uintptr_t>(brush) <= COLOR_MENUBAR + 1)
            brush = GetSysColorBrush(static_cast<int>(reinterpret_cast<uintptr_t>(brush)) - 1);
        FillRect(reinterpret_cast<HDC>(wParam), &rc, brush);
        return 1;
    }
    case WM_SETCURSOR: {
        // The parent is asked first, and its own default asks its parent in turn, so the outermost
        // window to return nonzero decides the cursor.
        if ((w->style & WS_CHILD) && w->parent
            && SendMessage(w->parent, WM_SETCURSOR, wParam, lParam))
            return TRUE;
        // The cast to short restores the sign of negative hit codes: 0xFFFE becomes -2, not 65534.
        LRESULT hit = static_cast<short>(LOWORD(static_cast<uintptr_t>(lParam)));
        if (hit == HTCLIENT && w->classCursor) {
            SetCursor(w->classCursor);
            return TRUE;
        }
        if (HCURSOR c = SizeCursorOf(hit)) {
            SetCursor(c);
            return TRUE;
        }
        // In a client area without a class cursor the current cursor stays as it is.
        if (hit != HTCLIENT)
            SetCursor(LoadCursor(nullptr, IDC_ARROW));
        return FALSE;
    }
    case WM_NCHITTEST:
        return HTCLIENT;
    case WM_NCLBUTTONDOWN: {
        if (!IsTopLevel(*w)) {
            BeginChildSizeMove(hwnd, static_cast<LRESULT>(wParam), QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
            return 0;
        }
        // A widget has no window handle until its native window exists; without one there is
        // nothing to move or resize.
        QWindow* win = w->widget && IsTopLevel(*w) ? w->widget->windowHandle() : nullptr;
        if (!win)
            return 0;
        if (wParam == HTCAPTION)
            win->startSystemMove();
        else if (Qt::Edges e = EdgesOf(static_cast<LRESULT>(wParam)))
            win->startSystemResize(e);
        return 0;
    }
    case WM_NCLBUTTONDBLCLK:
        if (wParam == HTCAPTION && IsTopLevel(*w) && (w->style & WS_MAXIMIZEBOX))
            ShowWindow(hwnd, IsZoomed(hwnd) ? SW_RESTORE : SW_MAXIMIZE);
        return 0;
    // Bit 29 of lParam is set while Alt is down. The close goes to the root window, even when a
    // child had the keys.
    case WM_SYSKEYDOWN:
        // Alt+F4 asks the top-level window to close, where no window
        // manager took the keys first.
        if (wParam == VK_F4 && (lParam & (1 << 29)))
            SendMessage(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are not part of its code: 0xF063 is masked to
        // 0xF060, SC_CLOSE.
        switch (wParam & 0xFFF0) {
        // Sent as a message, so that the window's own procedure can refuse; DestroyWindow runs
        // when WM_CLOSE reaches the default.
        case SC_CLOSE: SendMessage(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        default: break;
        }
        return 0;
    // WM_CONTEXTMENU carries screen coordinates. It starts at this window and climbs through the
    // case below, with wParam still naming the window that was clicked.
    case WM_RBUTTONUP: {
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(hwnd, &pt);
        SendMessage(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(pt.x, pt.y));
        return 0;
    }
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL:
        // Unhandled, they go up to the parent.
        if ((w->style & WS_CHILD) && w->parent)
            return SendMessage(w->parent, msg, wParam, lParam);
        return 0;
    case WM_MOUSEACTIVATE:
        return 1;  // MA_ACTIVATE
    case WM_ACTIVATE: {
        // An activated window takes the focus unless one of its own has it.
        HWND focus = GetFocus();
        // Focus already on a descendant must stay there, or activation would take it from the
        // control in use.
        if (LOWORD(wParam) != WA_INACTIVE && focus != hwnd && !IsChild(hwnd, focus) && !IsIconic(hwnd))
            SetFocus(hwnd);
        return 0;
    }
    case WM_SETTEXT:
        return SetWindowText(hwnd, reinterpret_cast<LPCSTR>(lParam));
    case WM_GETTEXT:
        return GetWindowText(hwnd, reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
        return GetWindowTextLength(hwnd);
    default:
        return 0;
    }
}

