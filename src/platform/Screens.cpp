// Monitors, the work area and window placement.
#include "platform/Win.h"
#include "platform/qt/WinCore.h"

#include <QGuiApplication>
#include <QScreen>

#include <climits>

namespace {

// A RECT's right and bottom lie just outside the area, a QRect's just inside: a RECT of 0, 0,
// 1920, 1080 has QRect right 1919 and bottom 1079. ToRect adds the one back.
QRect ToQRect(const RECT& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }
RECT ToRect(const QRect& r) { return RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1}; }

// Monitors are the screens in Qt's order, numbered from 1.
HMONITOR MonitorOf(int index) { return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(index + 1)); }

// A null handle gives index -1 and so no screen, as does a number past the present screens.
// Handles are mere positions in Qt's list, so they should not be kept while screens come and go.
QScreen* ScreenOf(HMONITOR m)
{
    const auto screens = QGuiApplication::screens();
    auto index = static_cast<qsizetype>(reinterpret_cast<uintptr_t>(m)) - 1;
    return index >= 0 && index < screens.size() ? screens[index] : nullptr;
}

// The gap across plus the gap down; an axis on which the two overlap adds 0. With a screen ending
// at x 1919 and an area starting at 2000 on the same rows, the result is 81.
int Distance(const QRect& a, const QRect& b)
{
    int dx = std::max({0, a.left() - b.right(), b.left() - a.right()});
    int dy = std::max({0, a.top() - b.bottom(), b.top() - a.bottom()});
    return dx + dy;
}

// The screen sharing the most pixels with the area wins, and the earlier one on a tie. The flags
// matter only when no screen overlaps it.
HMONITOR Pick(const QRect& area, DWORD flags)
{
    const auto screens = QGuiApplication::screens();
    int best = -1, bestOverlap = 0;
    for (int i = 0; i < screens.size(); ++i) {
        QRect common = screens[i]->geometry() & area;
        int overlap = common.isEmpty() ? 0 : common.width() * common.height();
        if (overlap > bestOverlap) {
            best = i;
            bestOverlap = overlap;
        }
    }
    if (best >= 0)
        return MonitorOf(best);
    if (flags == MONITOR_DEFAULTTOPRIMARY)
        return screens.isEmpty() ? nullptr : MonitorOf(static_cast<int>(screens.indexOf(QGuiApplication::primaryScreen())));
    if (flags == MONITOR_DEFAULTTONEAREST) {
        int nearest = -1, distance = INT_MAX;
        for (int i = 0; i < screens.size(); ++i)
            if (int d = Distance(screens[i]->geometry(), area); d < distance) {
                nearest = i;
                distance = d;
            }
        return nearest >= 0 ? MonitorOf(nearest) : nullptr;
    }
    return nullptr;
}

}  // namespace

HMONITOR MonitorFromRect(const RECT* rc, DWORD flags)
{
    if (!rc)
        return nullptr;
    // An empty rectangle still has a place: its corner.
    QRect area = rc->right > rc->left && rc->bottom > rc->top ? ToQRect(*rc) : QRect(rc->left, rc->top, 1, 1);
    return Pick(area, flags);
}

HMONITOR MonitorFromPoint(POINT pt, DWORD flags) { return Pick(QRect(pt.x, pt.y, 1, 1), flags); }

// A window without a rectangle has no place to be near to, so both default flags give the primary
// screen: the empty QRect overlaps nothing and Pick falls through to its flag.
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags)
{
    RECT rc;
    if (!GetWindowRect(hwnd, &rc))
        return flags == MONITOR_DEFAULTTONULL ? nullptr : Pick(QRect(), MONITOR_DEFAULTTOPRIMARY);
    return MonitorFromRect(&rc, flags);
}

BOOL GetMonitorInfo(HMONITOR monitor, MONITORINFO* info)
{
    QScreen* screen = ScreenOf(monitor);
    if (!screen || !info)
        return FALSE;
    // rcMonitor is the whole screen; rcWork leaves out what the desktop reserves, such as panels.
    info->rcMonitor = ToRect(screen->geometry());
    info->rcWork = ToRect(screen->availableGeometry());
    info->dwFlags = screen == QGuiApplication::primaryScreen() ? DWORD(MONITORINFOF_PRIMARY) : 0u;
    return TRUE;
}

BOOL SystemParametersInfo(UINT action, UINT, void* out, UINT)
{
    if (!out)
        return FALSE;
    switch (action) {
    case SPI_GETWORKAREA: {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen)
            return FALSE;
        *static_cast<RECT*>(out) = ToRect(screen->availableGeometry());
        return TRUE;
    }
    case SPI_GETMENUANIMATION:
        *static_cast<BOOL*>(out) = FALSE;  // menus appear at once
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* wp)
{
    auto w = FindWindowData(hwnd);
    if (!w || !wp)
        return FALSE;
    QWidget* widget = w->widget;
    wp->flags = 0;
    wp->ptMinPosition = POINT{-1, -1};
    wp->ptMaxPosition = POINT{-1, -1};
    // The order of the tests decides: a hidden window reports SW_HIDE even when it is also zoomed
    // or minimized.
    if (!IsWindowVisible(hwnd))
        wp->showCmd = SW_HIDE;
    else if (IsZoomed(hwnd))
        wp->showCmd = SW_SHOWMAXIMIZED;
    else if (widget && widget->isMinimized())
        wp->showCmd = SW_SHOWMINIMIZED;
    else
        wp->showCmd = SW_SHOWNORMAL;
    // The place a restore would return to: the rectangle saved at zooming, else Qt's normal
    // geometry for a top-level window that has one, else where the widget is now. Without a widget
    // the stored geometry serves.
    QRect normal = widget ? (w->zoomed ? w->normalRect
                             : widget->isWindow() && !widget->normalGeometry().isEmpty() ? widget->normalGeometry()
                                                                                          : widget->geometry())
                          : w->geometry;
    wp->rcNormalPosition = ToRect(normal);
    return TRUE;
}

// Only rcNormalPosition and showCmd are used; the flags and the minimized and maximized points are
// ignored.
BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* wp)
{
    if (!wp || !IsWindow(hwnd))
        return FALSE;
    const RECT& r = wp->rcNormalPosition;
    // Moving a zoomed window now would spoil its zoomed size, so only the saved rectangle changes.
    if (auto w = FindWindowData(hwnd); w && w->zoomed)
        w->normalRect = QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);  // where a restore goes
    else
        MoveWindow(hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    // Shown after the move, so that a hidden window appears in its new place.
    ShowWindow(hwnd, static_cast<int>(wp->showCmd));
    return TRUE;
}
