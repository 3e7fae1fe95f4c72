// The window registry, window classes, creation and destruction, showing,
// placing and stacking windows, and their data.
#include "platform/App.h"
#include "platform/Win.h"
#include "platform/Gdi.h"
#include "platform/Text.h"
#include "platform/qt/Dispatch.h"
#include "platform/qt/WinCore.h"

#include <QApplication>
#include <QScreen>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

// Keeps the registering caller's spelling in name, which GetClassName and FindWindow use, while
// the map key is its lower-case form. wc.lpszClassName is cleared on registration, so nothing here
// depends on the caller's string staying alive.
struct ClassInfo {
    ATOM atom = 0;
    std::string name;
    WNDCLASS wc{};
};

// Guards g_windows, the children lists and the handle counter. It isn't recursive, and message
// handlers look windows up through FindWindowData, so it must be released before a message is
// delivered or the handler would deadlock.
std::mutex g_registryMutex;
// Never destroyed: the windows still registered at exit would leave the
// window store and the compose memo, globals of another file that may have
// gone first.
std::unordered_map<HWND, std::shared_ptr<WindowData>>& g_windows =
    *new std::unordered_map<HWND, std::shared_ptr<WindowData>>;
// Handles run 0x1000, 0x1004, 0x1008 and so on, and the counter only goes up, so a larger handle
// means a later window. OlderWindow and the sorts in WindowsWithParent and FindWindow rely on that
// for creation order.
uintptr_t g_nextHandle = 0x1000;

bool OlderWindow(const std::shared_ptr<WindowData>& a, const std::shared_ptr<WindowData>& b)
{
    return reinterpret_cast<uintptr_t>(a->handle) < reinterpret_cast<uintptr_t>(b->handle);
}

// Adds w to its parent's list of windows; under g_registryMutex.
void LinkToParent(const std::shared_ptr<WindowData>& w)
{
    auto p = w->parent ? g_windows.find(w->parent) : g_windows.end();
    if (p == g_windows.end())
        return;
    auto& list = p->second->children;
    // Inserting by handle keeps the list in creation order even when SetParent brings in an older
    // window: 0x1008 joining 0x1004 and 0x100C lands between them. Plain appending would change
    // which child GetDlgItem finds first.
    list.insert(std::upper_bound(list.begin(), list.end(), w, OlderWindow), w);
}

// Looks the list up through w.parent, so it has to run before that field is changed, and under
// g_registryMutex. A parent that is no longer registered leaves nothing to do.
void UnlinkFromParent(const WindowData& w)
{
    auto p = w.parent ? g_windows.find(w.parent) : g_windows.end();
    if (p == g_windows.end())
        return;
    std::erase_if(p->second->children, [&](const std::shared_ptr<WindowData>& c) { return c.get() == &w; });
}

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

// Win32 passes an atom in place of a name as a pointer value below 0x10000. A null pointer passes
// this test too, so callers for whom null means something else check for it first.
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

}  // namespace

// Gives a snapshot in creation order, so the caller may destroy windows while walking it. With a
// null parent it lists the windows without one, message-only windows included, and must sort them
// because the hash map has no order. With a parent it also gives the top-level windows that parent
// owns, not just WS_CHILD ones.
std::vector<HWND> WindowsWithParent(HWND parent)
{
    std::vector<HWND> out;
    if (!parent) {
        std::vector<std::pair<uintptr_t, HWND>> found;
        std::lock_guard<std::mutex> lock(g_registryMutex);
        for (auto& [h, w] : g_windows)
            if (!w->parent && !w->destroyed)
                found.push_back({reinterpret_cast<uintptr_t>(h), h});
        std::sort(found.begin(), found.end());
        for (auto& f : found)
            out.push_back(f.second);
        return out;
    }
    for (const auto& w : ChildWindowsOf(parent))
        out.push_back(w->handle);
    return out;
}

namespace {

// The caller holds g_registryMutex. Windows whose destruction has begun are left out although they
// stay linked until DestroyTree removes them; the shared pointers keep the data of the rest usable
// after the lock is released.
std::vector<std::shared_ptr<WindowData>> LiveChildren(const WindowData& parent)
{
    std::vector<std::shared_ptr<WindowData>> out;
    out.reserve(parent.children.size());
    for (const auto& c : parent.children)
        if (!c->destroyed)
            out.push_back(c);
    return out;
}

}  // namespace

std::vector<std::shared_ptr<WindowData>> ChildWindowsOf(HWND parent)
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto p = parent ? g_windows.find(parent) : g_windows.end();
    return p == g_windows.end() ? std::vector<std::shared_ptr<WindowData>>() : LiveChildren(*p->second);
}

std::vector<std::shared_ptr<WindowData>> ChildWindowsOf(const WindowData& parent)
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    return LiveChildren(parent);
}

// Unlike WindowsWithParent, this gives the handles in no particular order and includes windows
// that are being destroyed.
std::vector<HWND> AllWindows()
{
    std::vector<HWND> all;
    std::lock_guard<std::mutex> lock(g_registryMutex);
    for (auto& [h, w] : g_windows)
        all.push_back(h);
    return all;
}

namespace {

bool CanStackTopLevels() { return !HeadlessPlatform(); }

void Raise(QWidget* widget)
{
    if (widget->isWindow() && !CanStackTopLevels())
        return;
    widget->raise();
}

// WS_VISIBLE records whether the window itself was told to show, apart from whether its widget is
// on screen. IsWindowVisible and SetParent go by this bit, so it must be kept in step with each
// show and hide.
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
    // WS_CAPTION is two bits in Win32, the border and the dialog frame, hence the comparison with
    // the whole mask: a window with only the border bit still gets no system frame.
    if ((style & WS_CAPTION) != WS_CAPTION)
        f |= Qt::FramelessWindowHint;
    if (exStyle & WS_EX_TOOLWINDOW)
        f |= Qt::Tool;
    if (exStyle & WS_EX_TOPMOST)
        f |= Qt::WindowStaysOnTopHint;
    return f;
}

void DestroyTree(HWND hwnd);

// A borderless top-level window is maximized as GDI does it: to the
// rectangle its size-limit handler gives, measured from the work area of its
// screen, its 2-pixel outline outside it. The window manager, which draws no
// frame for it, has no say; without one this is the only maximize there is.
bool MaximizesItself(const WindowData& w)
{
    return w.widget && IsTopLevel(w) && (w.style & WS_CAPTION) != WS_CAPTION;
}

void Maximize(WindowData& w)
{
    QWidget* widget = w.widget;
    QScreen* screen = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect work = screen->availableGeometry();
    // The handler starts from the work area's size at offset 0,0 and may overwrite both. With a
    // work area of 1920 by 1040 at the screen's origin, an answer of position -2,-2 and size 1924
    // by 1044 puts a 2-pixel outline just outside it.
    MINMAXINFO mmi{{0, 0}, {work.width(), work.height()}, {0, 0}, {0, 0}, {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX}};
    HWND h = w.handle;
    DeliverMessage(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    // The handler may have destroyed the window, which sets w.widget to null and leaves the local
    // widget pointer awaiting deletion.
    if (!IsWindow(h))
        return;
    // Only the step from normal to maximized saves the rectangle. Maximizing a second time would
    // otherwise record the maximized geometry as the normal one, and Restore would have nothing to
    // go back to.
    if (!w.zoomed)
        w.normalRect = widget->geometry();
    w.zoomed = true;
    if (widget->isMinimized())
        widget->showNormal();
    else
        widget->show();
    const QRect r(work.left() + mmi.ptMaxPosition.x, work.top() + mmi.ptMaxPosition.y, mmi.ptMaxSize.x,
                  mmi.ptMaxSize.y);
    // A handler that answers with a zero or negative size makes the rectangle invalid, and the
    // window then keeps the geometry it has.
    if (r.isValid() && widget->geometry() != r)
        widget->setGeometry(r);
}

// Back to the normal rectangle; a minimized window that was maximized
// comes back maximized.
void Restore(WindowData& w)
{
    QWidget* widget = w.widget;
    // zoomed stays set on this path, so the window is still maximized once it is back on screen,
    // and it takes a second restore to return it to normalRect.
    if (widget->isMinimized()) {
        widget->showNormal();
        return;
    }
    widget->showNormal();
    if (w.zoomed) {
        w.zoomed = false;
        widget->setGeometry(w.normalRect);
    }
}

// Asks a top-level window for its size limits (WM_GETMINMAXINFO), applies
// them to the widget, so that the user's sizing keeps them too, and returns
// the size cut to them.
QSize TrackSize(WindowData& w, QSize size)
{
    int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    MINMAXINFO mmi{{0, 0}, {cx, cy}, {0, 0}, {0, 0}, {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX}};
    DeliverMessage(w.handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    QSize least(std::max<int>(mmi.ptMinTrackSize.x, 0), std::max<int>(mmi.ptMinTrackSize.y, 0));
    QSize most(std::min<int>(mmi.ptMaxTrackSize.x, QWIDGETSIZE_MAX), std::min<int>(mmi.ptMaxTrackSize.y, QWIDGETSIZE_MAX));
    // The minimum wins where the two limits conflict. With a minimum of 300 by 200 and a maximum
    // of 200 by 400, the maximum becomes 300 by 400, and a request for 250 by 500 comes out as 300
    // by 400.
    most = most.expandedTo(least);
    // The widget is null here if the handler destroyed the window. The data itself lasts because
    // the callers hold a shared pointer to it.
    if (w.widget) {
        w.widget->setMinimumSize(least);
        w.widget->setMaximumSize(most);
    }
    return size.expandedTo(least).boundedTo(most);
}

}  // namespace

// Sends WM_SIZE only for a real change, so when the client size has already reached the requested
// one, no second message follows. A window with neither surface nor widget, such as a message-only
// one, just has its stored geometry updated.
void ApplyClientSize(WindowData& w, int width, int height)
{
    if (ClientSize(w) == QSize(width, height))
        return;
    HWND h = w.handle;
    if (w.surface || w.widget)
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
    // Recorded before the handler runs, so a WM_MOVE handler that places its window at the same
    // position again ends at the check above instead of recursing.
    w.reportedPos = pos;
    DeliverMessage(w.handle, WM_MOVE, 0, MAKELPARAM(pos.x(), pos.y()));
}

// Also finds a window that is being destroyed, up to the moment DestroyTree takes it out of the
// registry, so WM_DESTROY and WM_NCDESTROY handlers can still read its data. Code that must not
// act on such a window asks IsWindow. The shared pointer keeps the data alive but not the widget,
// which may turn null across a message.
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

// Climbs from any widget to the nearest KtWidget, so a plain Qt control inside a window maps to
// the window that holds it.
HWND HandleOfWidget(const QWidget* widget)
{
    for (; widget; widget = widget->parentWidget())
        if (auto* kt = dynamic_cast<const KtWidget*>(widget))
            return kt->Handle();
    return nullptr;
}

// Calls the window procedure directly, on the calling thread and with no registry lock held, so
// the handler may create, find or destroy windows. A handle that is gone gives 0, which
// CreateWindowEx reads as a refusal when the message is WM_NCCREATE.
LRESULT DeliverMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto w = FindWindowData(hwnd);  // keeps the window alive through its handler
    if (!w || !w->proc)
        return 0;
    return w->proc(hwnd, msg, wParam, lParam);
}

// Turns false as soon as destruction begins, while the window is still registered. Code that has
// just delivered a message uses this to learn whether the handler destroyed the window.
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
    // The name has to be a real string, since an atom can only refer to a class that already
    // exists. A return of 0 means failure, including a name that differs from a registered one
    // only in case.
    if (!wc || !wc->lpszClassName || IsAtom(wc->lpszClassName) || !wc->lpfnWndProc)
        return 0;
    if (FindClass(wc->lpszClassName))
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
    // The key is built from the stored name because className may be an atom. Existing windows are
    // unaffected: CreateWindowEx copied the procedure, style, cursor and background into their own
    // data.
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
    PlatformInit(0, nullptr);
    if (!IsGuiThread())
        return nullptr;
    ClassInfo* ci = FindClass(className);
    if (!ci)
        return nullptr;
    auto w = std::make_shared<WindowData>();
    // HWND_MESSAGE is a marker and not a registered window, so it is turned into a flag and a null
    // parent before the IsWindow check, which would reject it.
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
    // WS_VISIBLE is held back until the ShowWindow call at the end. With the bit already set, that
    // call would see no change and send no WM_SHOWWINDOW.
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->parent = parent;
    w->text = windowName ? windowName : "";
    // For a child window the menu argument carries its control id, the number GetDlgItem searches
    // by.
    if (style & WS_CHILD)
        w->id = static_cast<LONG_PTR>(reinterpret_cast<uintptr_t>(menu));
    // A default x decides y as well, whatever y was passed, and likewise a default width decides
    // the height. IsTopLevel looks at the window data, so the style and parent are filled in
    // before this.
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
        // The window is registered before its widget is made and before its first message, because
        // handlers reach it through the handle.
        std::lock_guard<std::mutex> lock(g_registryMutex);
        w->handle = reinterpret_cast<HWND>(g_nextHandle);
        g_nextHandle += 4;
        g_windows[w->handle] = w;
        LinkToParent(w);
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
        w->geometry = QRect(x, y, width, height);  // the client size until the image is made
        if (style & WS_DISABLED)
            w->widget->setEnabled(false);
        // Explicitly hidden: Qt would otherwise show a child along with its parent.
        w->widget->hide();
    }

    if (IsTopLevel(*w) && !w->messageOnly) {
        // The first WM_GETMINMAXINFO comes before WM_NCCREATE, as in GDI.
        QSize fit = TrackSize(*w, QSize(width, height));
        width = fit.width();
        height = fit.height();
        // Checked again because the WM_GETMINMAXINFO handler, which TrackSize has just called, may
        // have destroyed the window and cleared its widget.
        if (w->widget) {
            w->widget->resize(width, height);
            ResizeSurface(*w, width, height);
        }
    }
    // The fields follow Win32's order, height before width and y before x. The size is the one
    // already cut to the limits, while the style still has the caller's WS_VISIBLE, which the
    // window's own style lacks at this point.
    CREATESTRUCT cs{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style),
                    windowName, w->className.c_str(), exStyle};
    // Creation is abandoned if WM_NCCREATE returns 0, in which case WM_CREATE isn't sent, or if
    // WM_CREATE returns -1. The window is registered by now, so it goes through DestroyWindow, and
    // its handler gets the destruction messages too.
    if (!DeliverMessage(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))
        || DeliverMessage(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(h);
        return nullptr;
    }
    if (!IsWindow(h))
        return nullptr;
    DeliverMessage(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
    // Noted by hand because the first WM_MOVE is sent unconditionally. ReportMove would skip it
    // for a window whose position equals the initial reportedPos, and a later move to this same
    // place now sends nothing.
    w->reportedPos = QPoint(x, y);
    DeliverMessage(h, WM_MOVE, 0, MAKELPARAM(x, y));
    InvalidateRect(h, nullptr, TRUE);
    if (style & WS_VISIBLE)
        ShowWindow(h, SW_SHOW);
    return h;
}

namespace {

// Takes a window and everything under it down in Win32's message order. For a window A with a
// child B, the messages are WM_DESTROY to A, WM_DESTROY to B, WM_NCDESTROY to B, then WM_NCDESTROY
// to A. The local shared pointer keeps the data alive until the end.
void DestroyTree(HWND hwnd)
{
    auto w = FindWindowData(hwnd);
    {
        std::lock_guard<std::mutex> lock(g_registryMutex);  // IsWindow reads it from any thread
        if (!w || w->destroyed)
            return;
        // Set before any handler runs, so a DestroyWindow call on the same window from inside
        // WM_DESTROY returns at once and the messages aren't sent twice.
        w->destroyed = true;
    }
    if (GetCapture() == hwnd)
        ReleaseCapture();
    // Has to come before the hide below, since afterwards isHidden would be true and the parent
    // would not be told to repaint the area that was covered.
    if (w->widget && (w->style & WS_CHILD) && (w->style & WS_VISIBLE) && !w->widget->isHidden())
        ExposeInParent(*w, w->widget->geometry());
    if (w->widget && w->widget->isVisible())
        w->widget->hide();
    if (w->proc)
        w->proc(hwnd, WM_DESTROY, 0, 0);
    // The list is read after WM_DESTROY, so it leaves out children which that handler destroyed
    // itself and includes those it created. Top-level windows owned by this one go as well.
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
        UnlinkFromParent(*w);
        w->children.clear();  // its windows went before it
    }
    if (w->widget) {
        w->widget->Detach();
        // Deletion waits for the event loop because this may be running inside one of the widget's
        // own event handlers. Detach comes first because the widget outlives its window data.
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
    GiveUpFocusFrom(hwnd);
    DestroyTree(hwnd);
    return TRUE;
}

// ---- State ------------------------------------------------------------------------

BOOL IsWindowVisible(HWND hwnd)
{
    // Goes up through child windows to the first window that isn't WS_CHILD, so a shown button in
    // a hidden dialog gives FALSE. An owner's state doesn't count, and a minimized window is still
    // visible, since only style bits are read.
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
    // The negation makes any nonzero enable count as TRUE. Nothing is sent if the state wouldn't
    // change, and the result tells whether the window was disabled before, not whether the call
    // succeeded.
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
    // The climb stops at the first window that isn't WS_CHILD, so a popup is not a child of its
    // owner, nor are the controls inside that popup.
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
    auto w = FindWindowData(hwnd);
    // A minimized window reports FALSE even while its zoomed flag is kept for the restore. The
    // flag covers windows that Maximize placed, isMaximized those that Qt and the window manager
    // did.
    return w && w->widget && !w->widget->isMinimized() && (w->zoomed || w->widget->isMaximized());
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
    // The WM_SHOWWINDOW handler may have destroyed the window, and nothing after this may show it
    // again.
    if (!IsWindow(hwnd))
        return wasVisible;
    if (!show)
        GiveUpFocusFrom(hwnd);  // before Qt moves it on to a widget of its choice
    // Taken while the window still counts as shown, because the next steps clear its visible style
    // and the parent then needs to know which area to repaint.
    const QRegion shownArea = ShowsInParent(*w) ? QRegion(w->widget->geometry()) : QRegion();
    SetVisibleStyle(*w, show);
    if (!show)
        ExposeInParent(*w, shownArea);
    if (QWidget* widget = w->widget) {
        bool noActivate = cmd == SW_SHOWNA || cmd == SW_SHOWNOACTIVATE || cmd == SW_SHOWMINNOACTIVE
                          || (w->exStyle & WS_EX_NOACTIVATE);
        // Qt reads this attribute while showing the widget, so it must be set before the switch.
        // It is written on each call, so that an earlier show without activation doesn't carry
        // over.
        widget->setAttribute(Qt::WA_ShowWithoutActivating, noActivate);
        switch (cmd) {
        case SW_HIDE: widget->hide(); break;
        case SW_SHOWMAXIMIZED:
            if (MaximizesItself(*w))
                Maximize(*w);
            else
                widget->showMaximized();
            break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE: widget->showMinimized(); break;
        case SW_RESTORE:
        case SW_SHOWNORMAL:
            if (MaximizesItself(*w))
                Restore(*w);
            else
                widget->showNormal();
            break;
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
    // The area before the move, kept so that the part the window no longer covers can be
    // repainted. A 100 by 50 child moved 30 pixels to the right leaves a 30 by 50 strip exposed in
    // its parent.
    const QRegion shownArea = ShowsInParent(*w) ? QRegion(widget->geometry()) : QRegion();
    // Qt moves a shown child's pixels in the store before it tells of the move.
    if (widget && widget->isVisible() && !widget->isWindow()
        && ((!(flags & SWP_NOMOVE) && widget->pos() != QPoint(x, y))
            || (!(flags & SWP_NOSIZE) && widget->size() != QSize(cx, cy))))
        LeaveStores(widget);
    if (!(flags & SWP_NOMOVE)) {
        if (widget)
            widget->move(x, y);
        else
            w->geometry.moveTo(x, y);
        ReportMove(*w, QPoint(x, y));
    }
    if (!(flags & SWP_NOSIZE)) {
        if (IsTopLevel(*w) && !w->messageOnly) {
            // The size limits are asked for on each sizing call, since the handler's answer may
            // have changed. The cut size must go both to the widget and to ApplyClientSize, or the
            // two would disagree.
            QSize fit = TrackSize(*w, QSize(cx, cy));
            cx = fit.width();
            cy = fit.height();
        }
        if (widget)
            widget->resize(cx, cy);
        ApplyClientSize(*w, cx, cy);
    }
    if (!shownArea.isEmpty())
        ExposeInParent(*w, shownArea - widget->geometry());
    if (!(flags & SWP_NOZORDER) && widget) {
        if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
            if (IsTopLevel(*w)) {
                bool top = insertAfter == HWND_TOPMOST;
                if (top)
                    w->exStyle |= WS_EX_TOPMOST;
                else
                    w->exStyle &= ~WS_EX_TOPMOST;
                // Read before the flag changes, because setWindowFlag hides the widget as it
                // recreates the window. Without the show below, making a visible window topmost
                // would make it disappear.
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
    // Showing comes after placing and stacking, so the window first appears in its final position
    // and size.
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
    // Done while w->parent is still the old parent, the one whose area is uncovered.
    if (ShowsInParent(*w))
        ExposeInParent(*w, w->widget->geometry());
    {
        // One lock spans the three steps, so other readers don't find the window in neither list.
        // The unlink must come before the assignment because it finds the old list through
        // w->parent.
        std::lock_guard<std::mutex> lock(g_registryMutex);
        UnlinkFromParent(*w);
        w->parent = newParent;
        LinkToParent(w);
    }
    if (QWidget* widget = w->widget) {
        // Qt's setParent moves the widget to 0,0 and hides it, so the position is saved here and
        // restored below, and the visibility is set again from the window's style.
        QPoint pos = widget->pos();
        bool visible = (w->style & WS_VISIBLE) != 0;
        QWidget* pw = newParent ? WidgetOf(newParent) : nullptr;
        const bool child = pw && (w->style & WS_CHILD);
        widget->setParent(pw, child ? Qt::Widget : TopLevelFlags(w->style, w->exStyle));
        // Size limits belong to top-level windows: a fixed-size form made a
        // child would keep its old size whatever it is later given.
        if (child) {
            widget->setMinimumSize(0, 0);
            widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        }
        widget->move(pos);
        widget->setVisible(visible);  // an invisible one stays hidden under its new parent too
    }
    // Null means failure, so a window that had no parent reports the desktop's handle instead.
    return old ? old : GetDesktopWindow();
}

HWND GetParent(HWND hwnd)
{
    auto w = FindWindowData(hwnd);
    return w ? w->parent : nullptr;
}

HWND GetAncestor(HWND hwnd, UINT flags)
{
    auto w = FindWindowData(hwnd);
    if (!w || flags != GA_ROOT)
        return nullptr;
    // If a parent is no longer registered, the climb ends and the highest window reached so far is
    // returned.
    while (!IsTopLevel(*w)) {
        auto parent = FindWindowData(w->parent);
        if (!parent)
            break;
        w = parent;
    }
    return w->handle;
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
    // Built by walking Qt's bottom-first list backwards and skipping widgets that aren't windows.
    // For Qt children A, B, C the order is C, B, A, so GW_HWNDNEXT from B gives A, the one below,
    // and GW_HWNDPREV gives C.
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
    // The rectangle covers the client area only; GetWindowFrameRect adds the system frame. Right
    // and bottom lie one past the last pixel, so a 640 by 480 window at 100,100 ends at 740,580.
    QPoint origin = w->widget ? w->widget->mapToGlobal(QPoint(0, 0)) : w->geometry.topLeft();
    QSize s = ClientSize(*w);
    *rc = RECT{origin.x(), origin.y(), origin.x() + s.width(), origin.y() + s.height()};
    return TRUE;
}

BOOL GetWindowFrameRect(HWND hwnd, RECT* rc)
{
    auto w = FindWindowData(hwnd);
    if (!w || !rc)
        return FALSE;
    if (!w->widget || !w->widget->isWindow())
        return GetWindowRect(hwnd, rc);
    // The edges are computed from width and height because QRect's right() and bottom() name the
    // last pixel inside, one less than a RECT holds.
    const QRect f = w->widget->frameGeometry();
    *rc = RECT{f.left(), f.top(), f.left() + f.width(), f.top() + f.height()};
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
    // One offset serves every point. With from at 100,100 and to at 130,90 on the screen it is
    // -30,10, so 5,5 becomes -25,15. A null window stands for the screen and keeps its origin at
    // 0,0.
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
    return HandleOfWidget(WidgetAtPoint(QPoint(pt.x, pt.y)));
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
        // The visible bit can't be changed here and keeps its present value; only ShowWindow's
        // path also moves the widget and sends the messages that go with it.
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
    // Searches direct children only, in creation order, so if two share an id the older one is
    // found.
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
    // The text is stored in the caller's GBK bytes and converted to UTF-8 only for Qt's title.
    // Lengths from GetWindowText and GetWindowTextLength therefore count bytes, not characters.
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
    // Leaves room for the terminating zero: "Hello" into a buffer of 4 gives "Hel" and returns 3.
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

int GetClassName(HWND hwnd, LPSTR buffer, int size)
{
    auto w = FindWindowData(hwnd);
    if (!w || !buffer || size <= 0)
        return 0;
    int n = std::min<int>(static_cast<int>(w->className.size()), size - 1);
    std::memcpy(buffer, w->className.data(), n);
    buffer[n] = 0;
    return n;
}

HWND FindWindow(LPCSTR className, LPCSTR windowName)
{
    std::vector<std::pair<uintptr_t, std::shared_ptr<WindowData>>> all;
    {
        std::lock_guard<std::mutex> lock(g_registryMutex);
        for (auto& [h, w] : g_windows)
            if (!w->destroyed && !(w->style & WS_CHILD))
                all.push_back({reinterpret_cast<uintptr_t>(h), w});
    }
    // Puts the oldest window first, so the result doesn't depend on the hash map's order when
    // several match. A null class or window name matches anything; class names compare without
    // case, window texts exactly.
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [key, w] : all) {
        if (className && !IsAtom(className) && !EqualsNoCase(w->className, className))
            continue;
        if (className && IsAtom(className) && (!FindClass(className) || FindClass(className)->name != w->className))
            continue;
        if (windowName && w->text != windowName)
            continue;
        return w->handle;
    }
    return nullptr;
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

// ---- Metrics ----------------------------------------------------------------------------------

int GetSystemMetrics(int index)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen, a size of 1920 by 1080 is assumed, so size limits and layouts computed
    // from these metrics don't start from zero.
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
