// The window registry, window classes, creation and destruction, geometry,
// painting and the default window procedure.
#include "platform/Win.h"
#include "platform/Gdi.h"
#include "platform/Text.h"
#include "platform/qt/Dispatch.h"
#include "platform/qt/WinCore.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

struct ClassInfo {
    ATOM atom = 0;
    std::string name;
    WNDCLASS wc{};
};

std::mutex g_registryMutex;
std::unordered_map<HWND, std::shared_ptr<WindowData>> g_windows;
uintptr_t g_nextHandle = 0x1000;

// Class names compare without regard to case; atoms start where Windows' do.
std::map<std::string, ClassInfo> g_classes;
ATOM g_nextAtom = 0xC000;

std::string ClassKey(LPCSTR name)
{
    std::string s(name ? name : "");
    for (char& c : s)
        c = ToLowerAscii(c);
    return s;
}

bool IsAtom(LPCSTR name) { return reinterpret_cast<uintptr_t>(name) < 0x10000; }

ClassInfo* FindClass(LPCSTR name)
{
    if (!name)
        return nullptr;
    if (IsAtom(name)) {
        auto atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
        for (auto& [key, ci] : g_classes)
            if (ci.atom == atom)
                return &ci;
        return nullptr;
    }
    auto it = g_classes.find(ClassKey(name));
    return it == g_classes.end() ? nullptr : &it->second;
}

std::vector<HWND> WindowsWithParent(HWND parent)
{
    std::vector<std::pair<uintptr_t, HWND>> found;
    std::lock_guard<std::mutex> lock(g_registryMutex);
    for (auto& [h, w] : g_windows)
        if (w->parent == parent && !w->destroyed)
            found.push_back({reinterpret_cast<uintptr_t>(h), h});
    std::sort(found.begin(), found.end());
    std::vector<HWND> out;
    for (auto& f : found)
        out.push_back(f.second);
    return out;
}

bool IsTopLevel(const WindowData& w) { return !(w.style & WS_CHILD); }

bool CanStackTopLevels() { return !HeadlessPlatform(); }

void Raise(QWidget* widget)
{
    if (widget->isWindow() && !CanStackTopLevels())
        return;
    widget->raise();
}

QSize ClientSize(const WindowData& w)
{
    if (w.surface)
        return w.surface->image.size();
    return w.geometry.size();
}

void SetVisibleStyle(WindowData& w, bool visible)
{
    if (visible)
        w.style |= WS_VISIBLE;
    else
        w.style &= ~WS_VISIBLE;
}

Qt::WindowFlags TopLevelFlags(DWORD style, DWORD exStyle)
{
    Qt::WindowFlags f = Qt::Window;
    if ((style & WS_CAPTION) != WS_CAPTION)
        f |= Qt::FramelessWindowHint;
    if (exStyle & WS_EX_TOOLWINDOW)
        f |= Qt::Tool;
    if (exStyle & WS_EX_TOPMOST)
        f |= Qt::WindowStaysOnTopHint;
    return f;
}

void DestroyTree(HWND hwnd);

}  // namespace

void ApplyClientSize(WindowData& w, int width, int height)
{
    if (ClientSize(w) == QSize(width, height))
        return;
    HWND h = w.handle;
    if (w.surface)
        ResizeSurface(w, width, height);
    else
        w.geometry.setSize(QSize(width, height));
    DeliverMessage(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
}

// ---- Registry -------------------------------------------------------------------

bool HeadlessPlatform()
{
    // Headless platforms have no stacking, activation or grabs, and say so loudly.
    static const bool headless = QGuiApplication::platformName() == QLatin1String("offscreen")
                                 || QGuiApplication::platformName() == QLatin1String("minimal");
    return headless;
}

void ReportMove(WindowData& w, QPoint pos)
{
    if (w.reportedPos == pos)
        return;
    w.reportedPos = pos;
    DeliverMessage(w.handle, WM_MOVE, 0, MAKELPARAM(pos.x(), pos.y()));
}

std::shared_ptr<WindowData> FindWindowData(HWND hwnd)
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto it = g_windows.find(hwnd);
    return it == g_windows.end() ? nullptr : it->second;
}

QWidget* WidgetOf(HWND hwnd)
{
    auto w = FindWindowData(hwnd);
    return w ? w->widget : nullptr;
}

HWND HandleOfWidget(const QWidget* widget)
{
    for (; widget; widget = widget->parentWidget())
        if (auto* kt = dynamic_cast<const KtWidget*>(widget))
            return kt->Handle();
    return nullptr;
}

LRESULT DeliverMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto w = FindWindowData(hwnd);  // keeps the window alive through its handler
    if (!w || !w->proc)
        return 0;
    return w->proc(hwnd, msg, wParam, lParam);
}

BOOL IsWindow(HWND hwnd)
{
    if (!hwnd)
        return FALSE;
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto it = g_windows.find(hwnd);
    return it != g_windows.end() && !it->second->destroyed;
}

// ---- Classes ----------------------------------------------------------------------

ATOM RegisterClass(const WNDCLASS* wc)
{
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc)
        return 0;
    if (!IsAtom(wc->lpszClassName) && FindClass(wc->lpszClassName))
        return 0;  // already registered
    ClassInfo ci;
    ci.atom = g_nextAtom++;
    ci.name = wc->lpszClassName;
    ci.wc = *wc;
    ci.wc.lpszClassName = nullptr;
    std::string key = ClassKey(wc->lpszClassName);
    g_classes[key] = ci;
    return ci.atom;
}

ATOM RegisterClassEx(const WNDCLASSEX* wc)
{
    if (!wc)
        return 0;
    WNDCLASS c{wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance,
               wc->hIcon, wc->hCursor, wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName};
    return RegisterClass(&c);
}

BOOL UnregisterClass(LPCSTR className, HINSTANCE)
{
    ClassInfo* ci = FindClass(className);
    if (!ci)
        return FALSE;
    g_classes.erase(ClassKey(ci->name.c_str()));
    return TRUE;
}

BOOL GetClassInfo(HINSTANCE, LPCSTR className, WNDCLASS* out)
{
    ClassInfo* ci = FindClass(className);
    if (!ci)
        return FALSE;
    if (out)
        *out = ci->wc;
    return TRUE;
}

// ---- Creation and destruction -------------------------------------------------------

HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    if (!IsGuiThread())
        return nullptr;
    ClassInfo* ci = FindClass(className);
    if (!ci)
        return nullptr;
    auto w = std::make_shared<WindowData>();
    w->messageOnly = parent == HWND_MESSAGE;
    if (w->messageOnly)
        parent = nullptr;
    if (parent && !IsWindow(parent))
        return nullptr;
    if ((style & WS_CHILD) && !parent)
        return nullptr;
    w->proc = ci->wc.lpfnWndProc;
    w->className = ci->name;
    w->classStyle = ci->wc.style;
    w->classCursor = ci->wc.hCursor;
    w->classBackground = ci->wc.hbrBackground;
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->parent = parent;
    w->text = windowName ? windowName : "";
    if (style & WS_CHILD)
        w->id = static_cast<LONG_PTR>(reinterpret_cast<uintptr_t>(menu));
    if (x == CW_USEDEFAULT) {
        x = IsTopLevel(*w) ? 100 : 0;
        y = IsTopLevel(*w) ? 100 : 0;
    }
    if (width == CW_USEDEFAULT) {
        width = 640;
        height = 480;
    }
    width = std::max(width, 0);
    height = std::max(height, 0);

    {
        std::lock_guard<std::mutex> lock(g_registryMutex);
        w->handle = reinterpret_cast<HWND>(g_nextHandle);
        g_nextHandle += 4;
        g_windows[w->handle] = w;
    }
    HWND h = w->handle;
    if (w->messageOnly) {
        w->geometry = QRect(x, y, width, height);
    } else {
        QWidget* parentWidget = parent ? WidgetOf(parent) : nullptr;
        Qt::WindowFlags flags = (style & WS_CHILD) ? Qt::Widget : TopLevelFlags(style, exStyle);
        w->widget = new KtWidget(h, parentWidget, flags);
        w->widget->setGeometry(x, y, width, height);
        w->widget->setWindowTitle(QString::fromStdString(GbkToUtf8(w->text)));
        w->surface = NewSurface(width, height);
        if (style & WS_DISABLED)
            w->widget->setEnabled(false);
    }

    CREATESTRUCT cs{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style),
                    windowName, w->className.c_str(), exStyle};
    if (!DeliverMessage(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))
        || DeliverMessage(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(h);
        return nullptr;
    }
    if (!IsWindow(h))
        return nullptr;
    DeliverMessage(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
    w->reportedPos = QPoint(x, y);
    DeliverMessage(h, WM_MOVE, 0, MAKELPARAM(x, y));
    InvalidateRect(h, nullptr, TRUE);
    if (style & WS_VISIBLE)
        ShowWindow(h, SW_SHOW);
    return h;
}

namespace {

void DestroyTree(HWND hwnd)
{
    auto w = FindWindowData(hwnd);
    if (!w || w->destroyed)
        return;
    w->destroyed = true;
    if (GetCapture() == hwnd)
        ReleaseCapture();
    if (w->widget && w->widget->isVisible())
        w->widget->hide();
    if (w->proc)
        w->proc(hwnd, WM_DESTROY, 0, 0);
    for (HWND child : WindowsWithParent(hwnd))
        DestroyTree(child);
    KillWindowTimers(hwnd);
    if (w->proc)
        w->proc(hwnd, WM_NCDESTROY, 0, 0);
    if (GetFocus() == hwnd)
        SetFocus(nullptr);
    {
        std::lock_guard<std::mutex> lock(g_registryMutex);
        g_windows.erase(hwnd);
    }
    if (w->widget) {
        w->widget->Detach();
        w->widget->deleteLater();
        w->widget = nullptr;
    }
}

}  // namespace

BOOL DestroyWindow(HWND hwnd)
{
    auto w = FindWindowData(hwnd);
    if (!w || w->destroyed || !IsGuiThread())
        return FALSE;
    DestroyTree(hwnd);
    return TRUE;
}

// ---- State ------------------------------------------------------------------------

BOOL IsWindowVisible(HWND hwnd)
{
    for (auto w = FindWindowData(hwnd); w; w = FindWindowData(w->parent)) {
        if (!(w->style & WS_VISIBLE))
            return FALSE;
        if (!(w->style & WS_CHILD))
            return TRUE;
    }
    return FALSE;
}

BOOL IsWindowEnabled(HWND hwnd)
{
    auto w = FindWindowData(hwnd);
    return w && !(w->style & WS_DISABLED);
}

BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    auto w = FindWindowData(hwnd);
    if (!w)
        return FALSE;
    BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    if (wasDisabled == !enable)
        return wasDisabled;
    if (enable)
        w->style &= ~WS_DISABLED;
    else
        w->style |= WS_DISABLED;
    if (w->widget)
        w->widget->setEnabled(enable);
    DeliverMessage(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

BOOL IsChild(HWND parent, HWND hwnd)
{
    for (auto w = FindWindowData(hwnd); w && (w->style & WS_CHILD); w = FindWindowData(w->parent))
        if (w->parent == parent)
            return TRUE;
    return FALSE;
}

BOOL IsIconic(HWND hwnd)
{
    QWidget* widget = WidgetOf(hwnd);
    return widget && widget->isMinimized();
}

BOOL IsZoomed(HWND hwnd)
{
    QWidget* widget = WidgetOf(hwnd);
    return widget && widget->isMaximized();
}

BOOL ShowWindow(HWND hwnd, int cmd)
{
    auto w = FindWindowData(hwnd);
    if (!w)
        return FALSE;
    BOOL wasVisible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    bool show = cmd != SW_HIDE;
    if (show != static_cast<bool>(wasVisible))
        DeliverMessage(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    if (!IsWindow(hwnd))
        return wasVisible;
    SetVisibleStyle(*w, show);
    if (QWidget* widget = w->widget) {
        bool noActivate = cmd == SW_SHOWNA || cmd == SW_SHOWNOACTIVATE || cmd == SW_SHOWMINNOACTIVE
                          || (w->exStyle & WS_EX_NOACTIVATE);
        widget->setAttribute(Qt::WA_ShowWithoutActivating, noActivate);
        switch (cmd) {
        case SW_HIDE: widget->hide(); break;
        case SW_SHOWMAXIMIZED: widget->showMaximized(); break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE: widget->showMinimized(); break;
        case SW_RESTORE:
        case SW_SHOWNORMAL: widget->showNormal(); break;
        default: widget->show(); break;
        }
        if (show && IsTopLevel(*w) && !noActivate) {
            Raise(widget);
            widget->activateWindow();
        }
    }
    if (show)
        SchedulePaint(*w);
    return wasVisible;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : static_cast<UINT>(SWP_NOREDRAW)));
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    auto w = FindWindowData(hwnd);
    if (!w)
        return FALSE;
    QWidget* widget = w->widget;
    cx = std::max(cx, 0);
    cy = std::max(cy, 0);
    if (!(flags & SWP_NOMOVE)) {
        if (widget)
            widget->move(x, y);
        else
            w->geometry.moveTo(x, y);
        ReportMove(*w, QPoint(x, y));
    }
    if (!(flags & SWP_NOSIZE)) {
        if (widget)
            widget->resize(cx, cy);
        ApplyClientSize(*w, cx, cy);
    }
    if (!(flags & SWP_NOZORDER) && widget) {
        if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
            if (IsTopLevel(*w)) {
                bool top = insertAfter == HWND_TOPMOST;
                if (top)
                    w->exStyle |= WS_EX_TOPMOST;
                else
                    w->exStyle &= ~WS_EX_TOPMOST;
                bool visible = widget->isVisible();
                widget->setWindowFlag(Qt::WindowStaysOnTopHint, top);
                if (visible)
                    widget->show();
            }
            Raise(widget);
        } else if (insertAfter == HWND_TOP) {
            Raise(widget);
        } else if (insertAfter == HWND_BOTTOM) {
            if (!widget->isWindow() || CanStackTopLevels())
                widget->lower();
        } else if (QWidget* above = WidgetOf(insertAfter)) {
            widget->stackUnder(above);
        }
    }
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW)
        ShowWindow(hwnd, SW_HIDE);
    return TRUE;
}

BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

HWND SetParent(HWND child, HWND newParent)
{
    auto w = FindWindowData(child);
    if (!w || (newParent && !IsWindow(newParent)) || newParent == child)
        return nullptr;
    HWND old = w->parent;
    w->parent = newParent;
    if (QWidget* widget = w->widget) {
        QPoint pos = widget->pos();
        bool visible = (w->style & WS_VISIBLE) != 0;
        QWidget* pw = newParent ? WidgetOf(newParent) : nullptr;
        widget->setParent(pw, pw && (w->style & WS_CHILD) ? Qt::Widget : TopLevelFlags(w->style, w->exStyle));
        widget->move(pos);
        if (visible)
            widget->show();
    }
    return old ? old : GetDesktopWindow();
}

HWND GetParent(HWND hwnd)
{
    auto w = FindWindowData(hwnd);
    return w ? w->parent : nullptr;
}

HWND GetWindow(HWND hwnd, UINT cmd)
{
    auto w = FindWindowData(hwnd);
    if (!w)
        return nullptr;
    if (cmd == GW_OWNER)
        return IsTopLevel(*w) ? w->parent : nullptr;
    if (cmd == GW_CHILD) {
        // Qt lists children bottom first; GDI starts at the top.
        if (!w->widget)
            return nullptr;
        const auto& kids = w->widget->children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            if (auto* kt = dynamic_cast<KtWidget*>(*it); kt && kt->Handle())
                return kt->Handle();
        return nullptr;
    }
    QWidget* parent = w->widget ? w->widget->parentWidget() : nullptr;
    if (!parent || !(w->style & WS_CHILD))
        return nullptr;
    std::vector<HWND> order;  // top first
    const auto& kids = parent->children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if (auto* kt = dynamic_cast<KtWidget*>(*it); kt && kt->Handle())
            order.push_back(kt->Handle());
    auto pos = std::find(order.begin(), order.end(), hwnd);
    switch (cmd) {
    case GW_HWNDFIRST: return order.front();
    case GW_HWNDLAST: return order.back();
    case GW_HWNDNEXT: return pos + 1 < order.end() ? *(pos + 1) : nullptr;
    case GW_HWNDPREV: return pos != order.begin() ? *(pos - 1) : nullptr;
    default: return nullptr;
    }
}

HWND GetDesktopWindow()
{
    // A stable value that is no window of ours.
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10));
}

// ---- Geometry -------------------------------------------------------------------------

BOOL GetClientRect(HWND hwnd, RECT* rc)
{
    auto w = FindWindowData(hwnd);
    if (!w || !rc)
        return FALSE;
    QSize s = ClientSize(*w);
    *rc = RECT{0, 0, s.width(), s.height()};
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rc)
{
    auto w = FindWindowData(hwnd);
    if (!w || !rc)
        return FALSE;
    QPoint origin = w->widget ? w->widget->mapToGlobal(QPoint(0, 0)) : w->geometry.topLeft();
    QSize s = ClientSize(*w);
    *rc = RECT{origin.x(), origin.y(), origin.x() + s.width(), origin.y() + s.height()};
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* pt)
{
    auto w = FindWindowData(hwnd);
    if (!w || !pt)
        return FALSE;
    QPoint p = w->widget ? w->widget->mapToGlobal(QPoint(pt->x, pt->y))
                         : QPoint(pt->x, pt->y) + w->geometry.topLeft();
    *pt = POINT{p.x(), p.y()};
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* pt)
{
    auto w = FindWindowData(hwnd);
    if (!w || !pt)
        return FALSE;
    QPoint p = w->widget ? w->widget->mapFromGlobal(QPoint(pt->x, pt->y))
                         : QPoint(pt->x, pt->y) - w->geometry.topLeft();
    *pt = POINT{p.x(), p.y()};
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* pts, UINT count)
{
    POINT o{0, 0};
    if (from)
        ClientToScreen(from, &o);
    POINT t{0, 0};
    if (to)
        ClientToScreen(to, &t);
    int dx = o.x - t.x;
    int dy = o.y - t.y;
    for (UINT i = 0; i < count; ++i) {
        pts[i].x += dx;
        pts[i].y += dy;
    }
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

HWND WindowFromPoint(POINT pt)
{
    return HandleOfWidget(QApplication::widgetAt(QPoint(pt.x, pt.y)));
}

// ---- Window data -----------------------------------------------------------------------

LONG_PTR GetWindowLongPtr(HWND hwnd, int index)
{
    auto w = FindWindowData(hwnd);
    if (!w)
        return 0;
    switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_USERDATA: return w->userData;
    case GWLP_ID: return w->id;
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent);
    default: return 0;
    }
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value)
{
    auto w = FindWindowData(hwnd);
    if (!w)
        return 0;
    LONG_PTR old = GetWindowLongPtr(hwnd, index);
    switch (index) {
    case GWLP_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); break;
    case GWLP_USERDATA: w->userData = value; break;
    case GWLP_ID: w->id = value; break;
    case GWL_STYLE: {
        DWORD visible = w->style & WS_VISIBLE;
        w->style = (static_cast<DWORD>(value) & ~WS_VISIBLE) | visible;
        if (w->widget)
            w->widget->setEnabled(!(w->style & WS_DISABLED));
        break;
    }
    case GWL_EXSTYLE: w->exStyle = static_cast<DWORD>(value); break;
    default: return 0;
    }
    return old;
}

int GetDlgCtrlID(HWND hwnd) { return static_cast<int>(GetWindowLongPtr(hwnd, GWLP_ID)); }

HWND GetDlgItem(HWND parent, int id)
{
    for (HWND child : WindowsWithParent(parent))
        if (GetDlgCtrlID(child) == id)
            return child;
    return nullptr;
}

BOOL SetWindowText(HWND hwnd, LPCSTR text)
{
    auto w = FindWindowData(hwnd);
    if (!w)
        return FALSE;
    w->text = text ? text : "";
    if (w->widget && IsTopLevel(*w))
        w->widget->setWindowTitle(QString::fromStdString(GbkToUtf8(w->text)));
    return TRUE;
}

int GetWindowText(HWND hwnd, LPSTR buffer, int size)
{
    auto w = FindWindowData(hwnd);
    if (!w || !buffer || size <= 0)
        return 0;
    int n = std::min<int>(static_cast<int>(w->text.size()), size - 1);
    std::memcpy(buffer, w->text.data(), n);
    buffer[n] = 0;
    return n;
}

int GetWindowTextLength(HWND hwnd)
{
    auto w = FindWindowData(hwnd);
    return w ? static_cast<int>(w->text.size()) : 0;
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

// ---- Painting ---------------------------------------------------------------------------

void ResizeSurface(WindowData& w, int width, int height)
{
    auto fresh = NewSurface(width, height);
    {
        QPainter p(&fresh->image);
        p.drawImage(0, 0, w.surface->image);
    }
    w.surface = fresh;
    w.update = QRegion(0, 0, width, height);
    w.eraseNeeded = true;
    SchedulePaint(w);
}

void SchedulePaint(WindowData& w)
{
    if (w.paintScheduled || w.update.isEmpty() || !IsWindowVisible(w.handle))
        return;
    w.paintScheduled = true;
    HWND h = w.handle;
    // WM_PAINT comes after the messages already waiting, as in GDI.
    QMetaObject::invokeMethod(GuiDispatcher(), [h] {
        if (auto win = FindWindowData(h)) {
            win->paintScheduled = false;
            if (IsWindowVisible(h))
                PaintNow(*win);
        }
    }, Qt::QueuedConnection);
}

void PaintNow(WindowData& w)
{
    if (w.update.isEmpty() || w.inPaint || w.destroyed)
        return;
    HWND h = w.handle;
    DeliverMessage(h, WM_PAINT, 0, 0);
    // A handler that never called BeginPaint must not loop forever.
    w.update = QRegion();
    w.eraseNeeded = false;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rc, BOOL erase)
{
    if (!hwnd) {
        std::vector<HWND> all;
        {
            std::lock_guard<std::mutex> lock(g_registryMutex);
            for (auto& [h, w] : g_windows)
                all.push_back(h);
        }
        for (HWND h : all)
            InvalidateRect(h, nullptr, erase);
        return TRUE;
    }
    auto w = FindWindowData(hwnd);
    if (!w)
        return FALSE;
    QRect client(QPoint(0, 0), ClientSize(*w));
    QRect r = rc ? QRect(QPoint(rc->left, rc->top), QPoint(rc->right - 1, rc->bottom - 1)) & client : client;
    if (r.isEmpty())
        return TRUE;
    w->update += r;
    if (erase)
        w->eraseNeeded = true;
    SchedulePaint(*w);
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rc)
{
    auto w = FindWindowData(hwnd);
    if (!w)
        return FALSE;
    if (rc)
        w->update -= QRect(QPoint(rc->left, rc->top), QPoint(rc->right - 1, rc->bottom - 1));
    else
        w->update = QRegion();
    if (w->update.isEmpty())
        w->eraseNeeded = false;
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rc, BOOL)
{
    auto w = FindWindowData(hwnd);
    if (!w)
        return FALSE;
    QRect b = w->update.boundingRect();
    if (rc)
        *rc = b.isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
    return b.isEmpty() ? FALSE : TRUE;
}

BOOL UpdateWindow(HWND hwnd)
{
    auto w = FindWindowData(hwnd);
    if (!w)
        return FALSE;
    PaintNow(*w);
    return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rc, HRGN, UINT flags)
{
    auto w = FindWindowData(hwnd);
    if (!w)
        return FALSE;
    if (flags & RDW_INVALIDATE)
        InvalidateRect(hwnd, rc, (flags & RDW_ERASE) ? TRUE : FALSE);
    if (flags & RDW_VALIDATE)
        ValidateRect(hwnd, rc);
    if (flags & RDW_ALLCHILDREN)
        for (HWND child : WindowsWithParent(hwnd))
            if (GetWindowLongPtr(child, GWL_STYLE) & WS_CHILD)
                RedrawWindow(child, nullptr, nullptr, flags);
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW))
        UpdateWindow(hwnd);
    return TRUE;
}

namespace {

// The client image with the visible child windows drawn over it.
QImage ComposeWindow(const WindowData& w)
{
    QImage out = w.surface ? w.surface->image.convertToFormat(QImage::Format_RGB32) : QImage();
    if (out.isNull() || !w.widget)
        return out;
    QPainter p(&out);
    for (QObject* o : w.widget->children()) {
        auto* kt = dynamic_cast<KtWidget*>(o);
        if (!kt || !kt->Handle() || !IsWindowVisible(kt->Handle()))
            continue;
        if (auto child = FindWindowData(kt->Handle()); child && (child->style & WS_CHILD))
            p.drawImage(kt->pos(), ComposeWindow(*child));
    }
    return out;
}

}  // namespace

BOOL SaveWindowImage(HWND hwnd, LPCSTR fileName)
{
    auto w = FindWindowData(hwnd);
    if (!w || !w->surface || !fileName)
        return FALSE;
    PaintNow(*w);
    Surface s;
    s.image = ComposeWindow(*w);
    return SaveSurface(s, QString::fromStdString(GbkToUtf8(fileName))) ? TRUE : FALSE;
}

// ---- The default window procedure ----------------------------------------------------------

namespace {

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
        HBRUSH brush = w->classBackground;
        // A class brush may be a system colour index plus one.
        if (reinterpret_cast<uintptr_t>(brush) <= COLOR_MENUBAR + 1)
            brush = GetSysColorBrush(static_cast<int>(reinterpret_cast<uintptr_t>(brush)) - 1);
        FillRect(reinterpret_cast<HDC>(wParam), &rc, brush);
        return 1;
    }
    case WM_SETCURSOR: {
        if ((w->style & WS_CHILD) && w->parent
            && SendMessage(w->parent, WM_SETCURSOR, wParam, lParam))
            return TRUE;
        LRESULT hit = static_cast<short>(LOWORD(static_cast<uintptr_t>(lParam)));
        if (hit == HTCLIENT && w->classCursor) {
            SetCursor(w->classCursor);
            return TRUE;
        }
        if (HCURSOR c = SizeCursorOf(hit)) {
            SetCursor(c);
            return TRUE;
        }
        if (hit != HTCLIENT)
            SetCursor(LoadCursor(nullptr, IDC_ARROW));
        return FALSE;
    }
    case WM_NCHITTEST:
        return HTCLIENT;
    case WM_NCLBUTTONDOWN: {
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
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessage(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        default: break;
        }
        return 0;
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

// ---- Metrics ----------------------------------------------------------------------------------

int GetSystemMetrics(int index)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    QRect g = screen ? screen->geometry() : QRect(0, 0, 1920, 1080);
    switch (index) {
    case SM_CXSCREEN: return g.width();
    case SM_CYSCREEN: return g.height();
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 17;
    case SM_CYCAPTION: return 23;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    default: return 0;
    }
}
