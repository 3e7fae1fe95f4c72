// The Qt widget behind each window: it shows the backing image and turns Qt's
// input events into window messages. Also focus, capture, keys and cursors.
#include "platform/Gdi.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "platform/Win.h"
#include "platform/qt/ChildSizeMove.h"
#include "platform/qt/KeyRepeat.h"
#include "platform/qt/WinCore.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QStyleHints>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <QElapsedTimer>
#include <QPointer>

#include <algorithm>
#include <cstring>
#include <array>
#include <optional>

namespace {

// The press a control's widget offered the hook, until the next press
// starts at the focused widget; a window it reaches after does not offer it.
const QKeyEvent* g_previewedKey = nullptr;
LPARAM g_previewedLParam = 0;
const QKeyEvent* g_forwardedKey = nullptr;

std::array<bool, 256> g_keyDown{};
bool g_numLock = true;
bool g_capsLock = false;
Qt::MouseButtons g_buttons;
HWND g_focus = nullptr;
HWND g_capture = nullptr;
HCURSOR g_cursor = nullptr;
HWND g_mouseWindow = nullptr;  // the window the pointer is over
HWND g_lastActive = nullptr;    // the enabled top-level window activated last
std::optional<QRect> g_cursorClip;  // ClipCursor's screen rectangle
DWORD g_lastInput = 0;
bool g_anyInput = false;

QPoint ClampToClip(QPoint p)
{
    if (!g_cursorClip)
        return p;
    return QPoint(std::clamp(p.x(), g_cursorClip->left(), g_cursorClip->right()),
                  std::clamp(p.y(), g_cursorClip->top(), g_cursorClip->bottom()));
}

void NoteInput()
{
    g_lastInput = GetTickCount();
    g_anyInput = true;
}

LPARAM ClientPoint(const QPointF& p)
{
    return MAKELPARAM(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
}

LPARAM ScreenPoint(const QPointF& p)
{
    return MAKELPARAM(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
}

UINT ButtonMessage(Qt::MouseButton b, bool down, bool dbl)
{
    int base = b == Qt::RightButton ? WM_RBUTTONDOWN : b == Qt::MiddleButton ? WM_MBUTTONDOWN : WM_LBUTTONDOWN;
    if (dbl)
        return base + 2;
    return down ? base : base + 1;
}

int ShiftedDigit(int key)
{
    static const char* shifted = ")!@#$%^&*(";
    for (int i = 0; i < 10; ++i)
        if (key == shifted[i])
            return '0' + i;
    return 0;
}

QWidget* TopLevelOf(QObject* obj)
{
    if (obj->isWidgetType())
        return static_cast<QWidget*>(obj)->window();
    if (obj->isWindowType())
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowHandle() == obj)
                return w;
    return nullptr;
}

// A modal form disables the other windows and takes the focus at once, but
// the window system moves its keyboard focus a little later: keys typed fast
// in between arrive at a disabled window. They belong to the control that
// has the focus now, or the first keys typed into a box that opened on a key
// are lost.
bool RedirectFromDisabledWindow(QObject* obj, QKeyEvent* k)
{
    QWidget* top = TopLevelOf(obj);
    if (!top || top->isEnabled())
        return false;
    QWidget* target = WidgetOf(GetFocus());
    if (!target || target->window() == top || !target->window()->isEnabled())
        return false;
    QKeyEvent copy(k->type(), k->key(), k->modifiers(), k->nativeScanCode(), k->nativeVirtualKey(),
                   k->nativeModifiers(), k->text(), k->isAutoRepeat(), k->count());
    QCoreApplication::sendEvent(target, &copy);
    return true;
}

// Watches every key and mouse event of the application, whichever widget
// gets it, so that GetKeyState knows the keyboard as a whole.
class KeyStateFilter : public QObject {
protected:
    bool eventFilter(QObject* obj, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::InputMethod:
            NoteInput();  // typing through an input method is typing too
            break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* k = static_cast<QKeyEvent*>(e);
            if (RedirectFromDisabledWindow(obj, k))
                return true;
            if (e->type() == QEvent::KeyPress && obj == QApplication::focusWidget())
                g_previewedKey = nullptr;
            NoteInput();
            if (!k->isAutoRepeat())
                NoteKey(VirtualKeyOf(k->key(), k->nativeVirtualKey(), k->modifiers()), e->type() == QEvent::KeyPress);
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove: {
            NoteInput();
            auto* m = static_cast<QMouseEvent*>(e);
            // A confined pointer is brought back inside (it cannot be held at the edge).
            if (g_cursorClip && !g_cursorClip->contains(m->globalPosition().toPoint()))
                QCursor::setPos(ClampToClip(m->globalPosition().toPoint()));
            // A key let go outside the program shows in the next mouse event
            // that the window system reports. One that Qt makes up itself (the
            // pointer moved by the program, a window shown under it) carries
            // only Qt's own record of the keys, which a release it never saw
            // (synthesised, or over another program's window) leaves held.
            if (m->source() == Qt::MouseEventSynthesizedByQt)
                break;
            Qt::KeyboardModifiers mods = m->modifiers();
            g_keyDown[VK_SHIFT] = mods & Qt::ShiftModifier;
            g_keyDown[VK_CONTROL] = mods & Qt::ControlModifier;
            g_keyDown[VK_MENU] = mods & Qt::AltModifier;
            break;
        }
        default:
            break;
        }
        return QObject::eventFilter(obj, e);
    }
};

void WatchKeyboard()
{
    static bool installed = [] {
        QCoreApplication::instance()->installEventFilter(new KeyStateFilter);
        return true;
    }();
    (void)installed;
}

}  // namespace

void NoteKey(int vk, bool down)
{
    if (vk <= 0 || vk > 255)
        return;
    if (down && !g_keyDown[vk]) {
        if (vk == VK_NUMLOCK)
            g_numLock = !g_numLock;
        if (vk == VK_CAPITAL)
            g_capsLock = !g_capsLock;
    }
    g_keyDown[vk] = down;
}

void NoteMouseButtons(Qt::MouseButtons buttons) { g_buttons = buttons; }

WPARAM MouseKeyFlags()
{
    WPARAM f = 0;
    if (g_buttons & Qt::LeftButton)
        f |= MK_LBUTTON;
    if (g_buttons & Qt::RightButton)
        f |= MK_RBUTTON;
    if (g_buttons & Qt::MiddleButton)
        f |= MK_MBUTTON;
    if (GetKeyState(VK_SHIFT) < 0)
        f |= MK_SHIFT;
    if (GetKeyState(VK_CONTROL) < 0)
        f |= MK_CONTROL;
    return f;
}

int VirtualKeyOf(int key, quint32, Qt::KeyboardModifiers mods)
{
    if (mods & Qt::KeypadModifier) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return VK_NUMPAD0 + (key - Qt::Key_0);
        switch (key) {
        case Qt::Key_Asterisk: return VK_MULTIPLY;
        case Qt::Key_Plus: return VK_ADD;
        case Qt::Key_Minus: return VK_SUBTRACT;
        case Qt::Key_Period: return VK_DECIMAL;
        case Qt::Key_Slash: return VK_DIVIDE;
        case Qt::Key_Enter: return VK_RETURN;
        default: break;
        }
    }
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return key;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return VK_F1 + (key - Qt::Key_F1);
    if (int d = ShiftedDigit(key))
        return d;
    switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Print: return VK_SNAPSHOT;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Help: return VK_HELP;
    case Qt::Key_Meta: return VK_LWIN;
    case Qt::Key_Menu: return VK_APPS;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return VK_OEM_1;
    case Qt::Key_Equal:
    case Qt::Key_Plus: return VK_OEM_PLUS;
    case Qt::Key_Comma:
    case Qt::Key_Less: return VK_OEM_COMMA;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return VK_OEM_MINUS;
    case Qt::Key_Period:
    case Qt::Key_Greater: return VK_OEM_PERIOD;
    case Qt::Key_Slash:
    case Qt::Key_Question: return VK_OEM_2;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return VK_OEM_3;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return VK_OEM_4;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return VK_OEM_5;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return VK_OEM_6;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return VK_OEM_7;
    default: return 0;
    }
}

short GetKeyState(int vk)
{
    bool down = false;
    switch (vk) {
    case VK_SHIFT: down = g_keyDown[VK_SHIFT]; break;
    case VK_CONTROL: down = g_keyDown[VK_CONTROL]; break;
    case VK_MENU: down = g_keyDown[VK_MENU]; break;
    case VK_LBUTTON: down = g_buttons & Qt::LeftButton; break;
    case VK_RBUTTON: down = g_buttons & Qt::RightButton; break;
    case VK_MBUTTON: down = g_buttons & Qt::MiddleButton; break;
    default: down = vk > 0 && vk < 256 && g_keyDown[vk]; break;
    }
    short state = down ? static_cast<short>(0x8000) : 0;
    if ((vk == VK_NUMLOCK && g_numLock) || (vk == VK_CAPITAL && g_capsLock))
        state |= 1;
    return state;
}

short GetAsyncKeyState(int vk) { return static_cast<short>(GetKeyState(vk) & 0x8000); }

QWidget* WidgetAtPoint(QPoint global)
{
    if (QWidget* w = QApplication::widgetAt(global))
        return w;
    // Headless platforms find only windows already exposed; shown ones count too.
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        QWidget* top = *it;
        if (!top->isVisible() || !top->geometry().contains(global))
            continue;
        QWidget* child = top->childAt(top->mapFromGlobal(global));
        return child ? child : top;
    }
    return nullptr;
}

// ---- Focus and capture ----------------------------------------------------------

namespace {

// Moves the program's focus and sends the two focus messages. Qt's own focus
// follows when the program moved it, not when Qt did.
HWND MoveFocus(HWND hwnd, bool moveQtFocus)
{
    HWND old = g_focus;
    if (old == hwnd)
        return old;
    g_focus = hwnd;
    if (old && IsWindow(old))
        DeliverMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    if (hwnd && g_focus == hwnd) {
        QWidget* w = moveQtFocus ? WidgetOf(hwnd) : nullptr;
        if (w) {
            // The focus brings its top-level window forward, as in GDI.
            if (!w->window()->isActiveWindow() && w->window()->isVisible())
                w->window()->activateWindow();
            w->setFocus(Qt::OtherFocusReason);
        }
        DeliverMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    }
    return old;
}

}  // namespace

HWND SetFocus(HWND hwnd)
{
    if (hwnd && !IsWindow(hwnd))
        return nullptr;
    return MoveFocus(hwnd, true);
}

HWND GetFocus() { return g_focus && IsWindow(g_focus) ? g_focus : nullptr; }

void NoteQtFocus(HWND hwnd)
{
    if (hwnd && IsWindow(hwnd))
        MoveFocus(hwnd, false);
}

void GiveUpFocusFrom(HWND hwnd)
{
    HWND focus = GetFocus();
    if (!focus || (focus != hwnd && !IsChild(hwnd, focus)))
        return;
    if (!(GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD))
        return;  // a top-level window: the next one activated takes the focus
    const HWND root = GetAncestor(hwnd, GA_ROOT);
    SetFocus(IsWindowVisible(root) ? root : nullptr);
}

HWND SetCapture(HWND hwnd)
{
    HWND old = g_capture;
    if (old == hwnd)
        return old;
    if (old)
        ReleaseCapture();
    g_capture = hwnd;
    if (QWidget* w = WidgetOf(hwnd); w && w->isVisible() && !HeadlessPlatform())
        w->grabMouse();
    return old;
}

BOOL ReleaseCapture()
{
    HWND old = g_capture;
    if (!old)
        return TRUE;
    g_capture = nullptr;
    if (QWidget* w = WidgetOf(old); w && !HeadlessPlatform())
        w->releaseMouse();
    DeliverMessage(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() { return g_capture && IsWindow(g_capture) ? g_capture : nullptr; }

HWND GetActiveWindow()
{
    return HandleOfWidget(QApplication::activeWindow());
}

HWND SetActiveWindow(HWND hwnd)
{
    HWND old = GetActiveWindow();
    if (QWidget* w = WidgetOf(hwnd))
        w->activateWindow();
    return old;
}

BOOL SetForegroundWindow(HWND hwnd)
{
    QWidget* w = WidgetOf(hwnd);
    if (!w)
        return FALSE;
    w->raise();
    w->activateWindow();
    return TRUE;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

// ---- Cursors -------------------------------------------------------------------------

namespace {

// The program's own cursors, drawn with the nearest system shapes.
struct NamedCursor {
    const char* name;
    uintptr_t id;
};
const NamedCursor kProgramCursors[] = {
    {"IDC_CROSS", 33001}, {"IDC_HAND", 33002}, {"IDC_HAND2", 33003}, {"IDC_RUBBER", 33004}, {"IDC_DRAG", 33005},
};

}  // namespace

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name)
{
    auto id = reinterpret_cast<uintptr_t>(name);
    if (id >= 0x10000) {
        for (const NamedCursor& c : kProgramCursors)
            if (EqualsNoCase(name, c.name))
                return reinterpret_cast<HCURSOR>(c.id);
        id = reinterpret_cast<uintptr_t>(IDC_ARROW);
    }
    if (instance || CursorShapeOf(reinterpret_cast<HCURSOR>(id)) == Qt::BitmapCursor)
        id = reinterpret_cast<uintptr_t>(IDC_ARROW);
    return reinterpret_cast<HCURSOR>(id);
}

Qt::CursorShape CursorShapeOf(HCURSOR cursor)
{
    switch (reinterpret_cast<uintptr_t>(cursor)) {
    case 32512: return Qt::ArrowCursor;
    case 32513: return Qt::IBeamCursor;
    case 32514: return Qt::WaitCursor;
    case 32515: return Qt::CrossCursor;
    case 32516: return Qt::UpArrowCursor;
    case 32642: return Qt::SizeFDiagCursor;
    case 32643: return Qt::SizeBDiagCursor;
    case 32644: return Qt::SizeHorCursor;
    case 32645: return Qt::SizeVerCursor;
    case 32646: return Qt::SizeAllCursor;
    case 32648: return Qt::ForbiddenCursor;
    case 32649: return Qt::PointingHandCursor;
    case 32650: return Qt::BusyCursor;
    case 32651: return Qt::WhatsThisCursor;
    case 33001: return Qt::CrossCursor;
    case 33002: return Qt::PointingHandCursor;
    case 33003: return Qt::OpenHandCursor;
    case 33004: return Qt::ForbiddenCursor;
    case 33005: return Qt::ClosedHandCursor;
    default: return Qt::BitmapCursor;  // no such cursor
    }
}

HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR old = g_cursor;
    g_cursor = cursor;
    HWND target = g_capture ? g_capture : g_mouseWindow;
    if (QWidget* w = WidgetOf(target)) {
        if (cursor)
            w->setCursor(CursorShapeOf(cursor));
        else
            w->setCursor(Qt::BlankCursor);
    }
    return old;
}

HCURSOR GetCursor() { return g_cursor; }

BOOL GetCursorPos(POINT* pt)
{
    if (!pt)
        return FALSE;
    QPoint p = QCursor::pos();
    *pt = POINT{p.x(), p.y()};
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    QCursor::setPos(ClampToClip(QPoint(x, y)));
    return TRUE;
}

UINT GetDoubleClickTime() { return static_cast<UINT>(QGuiApplication::styleHints()->mouseDoubleClickInterval()); }

BOOL ClipCursor(const RECT* rc)
{
    if (!rc) {
        g_cursorClip.reset();
        return TRUE;
    }
    if (rc->right <= rc->left || rc->bottom <= rc->top)
        return FALSE;
    g_cursorClip = QRect(QPoint(rc->left, rc->top), QPoint(rc->right - 1, rc->bottom - 1));
    QPoint now = QCursor::pos();
    if (!g_cursorClip->contains(now))
        QCursor::setPos(ClampToClip(now));
    return TRUE;
}

BOOL GetClipCursor(RECT* rc)
{
    if (!rc)
        return FALSE;
    QRect r = g_cursorClip ? *g_cursorClip : QRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    *rc = RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    return TRUE;
}

BOOL GetLastInputInfo(LASTINPUTINFO* info)
{
    if (!info)
        return FALSE;
    if (!g_anyInput)
        NoteInput();  // no input yet: count from the first question
    info->dwTime = g_lastInput;
    return TRUE;
}

void MessageBeep(UINT) { QApplication::beep(); }

BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme)
{
    if (!tme)
        return FALSE;
    auto w = FindWindowData(tme->hwndTrack);
    if (!w)
        return FALSE;
    DWORD flags = tme->dwFlags & (TME_HOVER | TME_LEAVE);
    if (tme->dwFlags & TME_CANCEL) {
        w->trackFlags &= ~flags;
    } else {
        w->trackFlags |= flags;
        if (flags & TME_HOVER)
            w->hoverTime = tme->dwHoverTime == HOVER_DEFAULT ? 400 : tme->dwHoverTime;
        // Asked while the pointer is elsewhere, the leave comes at once.
        if ((flags & TME_LEAVE) && g_mouseWindow != tme->hwndTrack) {
            w->trackFlags &= ~TME_LEAVE;
            PostMessage(tme->hwndTrack, WM_MOUSELEAVE, 0, 0);
        }
    }
    return TRUE;
}

// ---- The widget ------------------------------------------------------------------------

KtWidget::KtWidget(HWND hwnd, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), hwnd_(hwnd)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_InputMethodEnabled);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);  // GDI windows take the focus only through SetFocus
    WatchKeyboard();
}

namespace {
bool (*g_inputPreview)(MSG&) = nullptr;
KeyRepeatTracker g_keyRepeats;
bool IsInputMessage(UINT msg) { return (msg >= WM_KEYDOWN && msg <= 0x109) || (msg >= WM_MOUSEMOVE && msg <= 0x20E); }
}  // namespace

void SetInputPreview(bool (*preview)(MSG& msg)) { g_inputPreview = preview; }

namespace {

MSG KeyDownMessage(HWND hwnd, QKeyEvent* e)
{
    const int vk = VirtualKeyOf(e->key(), e->nativeVirtualKey(), e->modifiers());
    const bool sys = (e->modifiers() & Qt::AltModifier) || vk == VK_MENU || vk == VK_F10;
    const bool repeat = vk && (e->isAutoRepeat() || g_keyRepeats.PressRepeats(e->nativeScanCode(), e->timestamp()));
    const LPARAM l = 1 | ((e->nativeScanCode() & 0xFF) << 16) | (repeat ? (1 << 30) : 0)
                     | ((e->modifiers() & Qt::AltModifier) ? (1 << 29) : 0);
    return MSG{hwnd, static_cast<UINT>(sys ? WM_SYSKEYDOWN : WM_KEYDOWN), static_cast<WPARAM>(vk), l, 0, {}};
}
}  // namespace

void SetForwardedKey(const QKeyEvent* e) { g_forwardedKey = e; }

bool PreviewControlKey(HWND hwnd, QKeyEvent* e)
{
    g_previewedKey = nullptr;
    if (!hwnd || !g_inputPreview)
        return false;
    MSG m = KeyDownMessage(hwnd, e);
    if (!m.wParam)
        return false;
    g_previewedKey = e;
    g_previewedLParam = m.lParam;
    return g_inputPreview(m);
}

LRESULT KtWidget::Send(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!hwnd_)
        return 0;
    if (g_inputPreview && IsInputMessage(msg)) {
        MSG m{hwnd_, msg, wParam, lParam, 0, {}};
        if (g_inputPreview(m))
            return 0;
        wParam = m.wParam;
    }
    return DeliverMessage(hwnd_, msg, wParam, lParam);
}

bool KtWidget::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::KeyPress:
        // Tab belongs to the window, not to Qt's focus chain.
        keyPressEvent(static_cast<QKeyEvent*>(e));
        return true;
    // Qt tells every widget of the window; only the window itself is activated,
    // or each child in turn would take the focus.
    case QEvent::WindowActivate:
        if (isWindow()) {
            if (IsWindowEnabled(hwnd_)) {
                g_lastActive = hwnd_;
            } else if (HWND box = g_lastActive; box && box != hwnd_) {
                // A window disabled by a modal box hands its activation to the
                // box, as a click on it does in GDI; else the keys went nowhere.
                QTimer::singleShot(0, [box] {
                    if (IsWindow(box) && IsWindowEnabled(box) && IsWindowVisible(box))
                        SetForegroundWindow(box);
                });
            }
            Send(WM_ACTIVATE, WA_ACTIVE, 0);
        }
        break;
    case QEvent::WindowDeactivate:
        if (isWindow())
            Send(WM_ACTIVATE, WA_INACTIVE, 0);
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

namespace {

// Brings the rows of area that differ into the image the painter paints on
// (the window's backing store), when that is a plain copy: an image of the
// same bytes, moved but not scaled. A whole-window repaint mostly paints
// again what the screen already shows, and reading both rows costs less
// than writing one: the store's unchanged lines are not dirtied. Where
// neither has been written since the last copy, not even that. False when
// Qt must copy.
bool CopyChangedRows(QPainter& p, const QWidget& widget, const Surface& s, const QRegion& area)
{
    QPaintEngine* engine = p.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image || p.deviceTransform().type() > QTransform::TxTranslate)
        return false;
    auto* store = static_cast<QImage*>(device);
    const QImage& image = s.image;
    if (image.format() != QImage::Format_RGB32 || image.devicePixelRatio() != 1 || !TakesWindowPixels(*store, widget))
        return false;
    const QPoint at(int(p.deviceTransform().dx()), int(p.deviceTransform().dy()));
    QRegion rows = area & image.rect() & store->rect().translated(-at);
    if (const QRegion shown = engine->systemClip(); !shown.isEmpty())
        rows &= shown.translated(-at);
    uchar* to = store->bits();
    const qsizetype toLine = store->bytesPerLine(), fromLine = image.bytesPerLine();
    for (const QRect& r : rows - SameInStore(s, *store, at)) {
        const size_t bytes = size_t(r.width()) * 4;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const uchar* from = image.constBits() + y * fromLine + r.left() * 4;
            CopyRowIfChanged(to + (y + at.y()) * toLine + (r.left() + at.x()) * 4, from, bytes);
        }
    }
    NoteComposed(widget, s, *store, at, rows, true);
    return true;
}

// What Qt copies for a window leaves nothing known of the store there.
void NoteCopiedByQt(QPainter& p, const QWidget& widget, const Surface& s, const QRegion& area)
{
    QPaintEngine* engine = p.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (device && device->devType() == QInternal::Image && p.deviceTransform().type() <= QTransform::TxTranslate)
        NoteComposed(widget, s, *static_cast<QImage*>(device),
                     QPoint(int(p.deviceTransform().dx()), int(p.deviceTransform().dy())), area, false);
}

}  // namespace

void KtWidget::paintEvent(QPaintEvent* e)
{
    auto w = FindWindowData(hwnd_);
    if (!w)
        return;
    SurfaceOf(*w);
    if (!w->update.isEmpty())
        PaintNow(*w);
    QPainter p(this);
    if (DrawsInStore(*this, *w->surface, p))
        return;  // its paints are in the store already
    if (CopyChangedRows(p, *this, *w->surface, e->region())) {
        TryToDrawInStore(*this, *w->surface, p);
        return;
    }
    NoteCopiedByQt(p, *this, *w->surface, e->region());
    // One rectangle at a time: under a clip of several rectangles Qt blends
    // the copy span by span and hands the spans to its thread pool, which
    // wakes eight threads for every paint; a single-rectangle clip is a plain
    // copy on this thread, with the same pixels.
    for (const QRect& r : e->region()) {
        p.setClipRect(r);
        p.drawImage(r, w->surface->image, r);
    }
}

void KtWidget::resizeEvent(QResizeEvent* e)
{
    if (auto w = FindWindowData(hwnd_))
        ApplyClientSize(*w, e->size().width(), e->size().height());
}

void KtWidget::moveEvent(QMoveEvent* e)
{
    if (auto w = FindWindowData(hwnd_))
        ReportMove(*w, e->pos());
}

// A press that the window's hit test places on its frame or caption moves or
// sizes a borderless window, as the non-client area does in GDI.
bool KtWidget::NonClientPress(QMouseEvent* e)
{
    LRESULT hit = Send(WM_NCHITTEST, 0, ScreenPoint(e->globalPosition()));
    if (hit == HTCLIENT || hit == HTNOWHERE || hit == HTTRANSPARENT || hit == HTERROR)
        return false;
    if (e->button() == Qt::LeftButton)
        Send(e->type() == QEvent::MouseButtonDblClick ? WM_NCLBUTTONDBLCLK : WM_NCLBUTTONDOWN,
             static_cast<WPARAM>(hit), ScreenPoint(e->globalPosition()));
    else if (e->button() == Qt::RightButton)
        Send(WM_NCRBUTTONDOWN, static_cast<WPARAM>(hit), ScreenPoint(e->globalPosition()));
    return true;
}

void KtWidget::MouseButton(QMouseEvent* e, bool down, bool dbl)
{
    NoteMouseButtons(e->buttons());
    HWND self = hwnd_;
    if (!down && EndChildSizeMove(self))
        return;
    if (down && NonClientPress(e))
        return;
    if (dbl) {
        auto w = FindWindowData(self);
        dbl = w && (w->classStyle & CS_DBLCLKS);
    }
    if (down && !dbl)
        Send(WM_MOUSEACTIVATE, 0, MAKELPARAM(HTCLIENT, ButtonMessage(e->button(), true, false)));
    Send(ButtonMessage(e->button(), down, dbl), MouseKeyFlags(), ClientPoint(e->position()));
}

void KtWidget::mousePressEvent(QMouseEvent* e) { MouseButton(e, true, false); }
void KtWidget::mouseReleaseEvent(QMouseEvent* e) { MouseButton(e, false, false); }
void KtWidget::mouseDoubleClickEvent(QMouseEvent* e) { MouseButton(e, true, true); }

void KtWidget::mouseMoveEvent(QMouseEvent* e)
{
    NoteMouseButtons(e->buttons());
    if (ChildSizeMoveTo(hwnd_, e->globalPosition().toPoint()))
        return;
    g_mouseWindow = hwnd_;
    LRESULT hit = Send(WM_NCHITTEST, 0, ScreenPoint(e->globalPosition()));
    Send(WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd_), MAKELPARAM(static_cast<WORD>(hit), WM_MOUSEMOVE));
    if (auto w = FindWindowData(hwnd_); w && (w->trackFlags & TME_HOVER)) {
        if (!w->hoverTimer) {
            w->hoverTimer = new QTimer(this);
            w->hoverTimer->setSingleShot(true);
            HWND h = hwnd_;
            connect(w->hoverTimer, &QTimer::timeout, this, [h] {
                auto win = FindWindowData(h);
                if (!win || !(win->trackFlags & TME_HOVER))
                    return;
                win->trackFlags &= ~TME_HOVER;
                POINT pt;
                GetCursorPos(&pt);
                ScreenToClient(h, &pt);
                PostMessage(h, WM_MOUSEHOVER, MouseKeyFlags(), MAKELPARAM(pt.x, pt.y));
            });
        }
        w->hoverTimer->start(static_cast<int>(w->hoverTime));
    }
    Send(WM_MOUSEMOVE, MouseKeyFlags(), ClientPoint(e->position()));
}

void KtWidget::wheelEvent(QWheelEvent* e)
{
    int delta = e->angleDelta().y();
    Send(WM_MOUSEWHEEL, MAKEWPARAM(MouseKeyFlags(), static_cast<WORD>(delta)), ScreenPoint(e->globalPosition()));
}

void KtWidget::SendChars(const QString& text, bool sys)
{
    std::string gbk = Utf8ToGbk(text.toStdString());
    // A double-byte character arrives as its two bytes, lead byte first.
    for (unsigned char c : gbk)
        Send(sys ? WM_SYSCHAR : WM_CHAR, c, 1);
}

void KtWidget::keyPressEvent(QKeyEvent* e)
{
    int vk = VirtualKeyOf(e->key(), e->nativeVirtualKey(), e->modifiers());
    bool sys = (e->modifiers() & Qt::AltModifier) || vk == VK_MENU || vk == VK_F10;
    bool eaten = false;
    if (vk) {
        // A press a control's widget passed up was offered to the hook already.
        const bool forwarded = e == g_forwardedKey;
        const bool previewed = forwarded || e == g_previewedKey;
        if (!forwarded)
            g_previewedKey = nullptr;
        MSG m = previewed ? MSG{hwnd_, static_cast<UINT>(sys ? WM_SYSKEYDOWN : WM_KEYDOWN), static_cast<WPARAM>(vk),
                                forwarded ? LPARAM(1) : g_previewedLParam, 0, {}}
                          : KeyDownMessage(hwnd_, e);
        // A key that the application's hook took is not translated: its
        // character never arrives, as with a message not passed on.
        eaten = !previewed && hwnd_ && g_inputPreview && g_inputPreview(m);
        if (!eaten && hwnd_)
            DeliverMessage(hwnd_, m.message, m.wParam, m.lParam);
    }
    // X11 gives Delete the character DEL; a Windows keyboard gives it none,
    // and a view would take it for typing (the keyboard wizard opens on it).
    if (!eaten && !e->text().isEmpty() && hwnd_ && vk != VK_DELETE)
        SendChars(e->text(), sys);
}

void KtWidget::keyReleaseEvent(QKeyEvent* e)
{
    g_keyRepeats.Released(e->nativeScanCode(), e->timestamp());
    if (e->isAutoRepeat())
        return;
    int vk = VirtualKeyOf(e->key(), e->nativeVirtualKey(), e->modifiers());
    if (!vk)
        return;
    bool sys = (e->modifiers() & Qt::AltModifier) || vk == VK_MENU || vk == VK_F10;
    LPARAM l = static_cast<LPARAM>(static_cast<LONG>(1u | ((e->nativeScanCode() & 0xFF) << 16) | 0xC0000000u));
    Send(sys ? WM_SYSKEYUP : WM_KEYUP, static_cast<WPARAM>(vk), l);
}

void KtWidget::inputMethodEvent(QInputMethodEvent* e)
{
    if (!e->commitString().isEmpty())
        SendChars(e->commitString(), false);
    e->accept();
}

void KtWidget::focusInEvent(QFocusEvent*)
{
    // Focus moved by Qt (a click into another top-level window): tell GDI-style.
    if (hwnd_ && g_focus != hwnd_)
        SetFocus(hwnd_);
}

void KtWidget::focusOutEvent(QFocusEvent*)
{
    // Focus taken by Qt (another application, or a control that is no window
    // of ours): the window hears of it and GetFocus follows.
    if (!hwnd_ || g_focus != hwnd_)
        return;
    HWND next = HandleOfWidget(QApplication::focusWidget());
    if (next == hwnd_)
        return;
    g_focus = next;
    Send(WM_KILLFOCUS, reinterpret_cast<WPARAM>(next), 0);
}

void KtWidget::enterEvent(QEnterEvent*) { g_mouseWindow = hwnd_; }

void KtWidget::leaveEvent(QEvent*)
{
    if (g_mouseWindow == hwnd_)
        g_mouseWindow = nullptr;
    if (auto w = FindWindowData(hwnd_); w && (w->trackFlags & TME_LEAVE)) {
        w->trackFlags &= ~(TME_LEAVE | TME_HOVER);
        PostMessage(hwnd_, WM_MOUSELEAVE, 0, 0);
    }
}

void KtWidget::closeEvent(QCloseEvent* e)
{
    // The window decides: DefWindowProc destroys it.
    e->ignore();
    if (hwnd_)
        PostMessage(hwnd_, WM_CLOSE, 0, 0);
}

// ---- Synthesised input ------------------------------------------------------------------

namespace {

Qt::KeyboardModifiers HeldModifiers()
{
    Qt::KeyboardModifiers m;
    if (g_keyDown[VK_SHIFT])
        m |= Qt::ShiftModifier;
    if (g_keyDown[VK_CONTROL])
        m |= Qt::ControlModifier;
    if (g_keyDown[VK_MENU])
        m |= Qt::AltModifier;
    return m;
}

// The Qt key and the text a virtual key gives with the held modifiers.
std::pair<int, QString> QtKeyOf(int vk, Qt::KeyboardModifiers mods)
{
    bool shift = mods & Qt::ShiftModifier;
    bool ctrl = mods & Qt::ControlModifier;
    if (vk >= 'A' && vk <= 'Z') {
        if (ctrl)
            return {vk, QString(QChar(vk - 'A' + 1))};
        bool upper = shift != g_capsLock;
        return {vk, QString(QChar(upper ? vk : vk + 32))};
    }
    if (vk >= '0' && vk <= '9')
        return {vk, ctrl ? QString() : QString(QChar(vk))};
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        return {Qt::Key_0 + (vk - VK_NUMPAD0), QString(QChar('0' + vk - VK_NUMPAD0))};
    if (vk >= VK_F1 && vk <= VK_F12)
        return {Qt::Key_F1 + (vk - VK_F1), QString()};
    switch (vk) {
    case VK_BACK: return {Qt::Key_Backspace, QStringLiteral("\b")};
    case VK_TAB: return {Qt::Key_Tab, QStringLiteral("\t")};
    case VK_RETURN: return {Qt::Key_Return, QStringLiteral("\r")};
    case VK_ESCAPE: return {Qt::Key_Escape, QStringLiteral("\x1b")};
    case VK_SPACE: return {Qt::Key_Space, QStringLiteral(" ")};
    case VK_SHIFT: return {Qt::Key_Shift, QString()};
    case VK_CONTROL: return {Qt::Key_Control, QString()};
    case VK_MENU: return {Qt::Key_Alt, QString()};
    case VK_PRIOR: return {Qt::Key_PageUp, QString()};
    case VK_NEXT: return {Qt::Key_PageDown, QString()};
    case VK_END: return {Qt::Key_End, QString()};
    case VK_HOME: return {Qt::Key_Home, QString()};
    case VK_LEFT: return {Qt::Key_Left, QString()};
    case VK_UP: return {Qt::Key_Up, QString()};
    case VK_RIGHT: return {Qt::Key_Right, QString()};
    case VK_DOWN: return {Qt::Key_Down, QString()};
    case VK_INSERT: return {Qt::Key_Insert, QString()};
    case VK_DELETE: return {Qt::Key_Delete, QStringLiteral("\x7f")};  // as X11 reports it
    case VK_NUMLOCK: return {Qt::Key_NumLock, QString()};
    case VK_CAPITAL: return {Qt::Key_CapsLock, QString()};
    case VK_DECIMAL: return {Qt::Key_Period, QStringLiteral(".")};
    case VK_ADD: return {Qt::Key_Plus, QStringLiteral("+")};
    case VK_SUBTRACT: return {Qt::Key_Minus, QStringLiteral("-")};
    case VK_MULTIPLY: return {Qt::Key_Asterisk, QStringLiteral("*")};
    case VK_DIVIDE: return {Qt::Key_Slash, QStringLiteral("/")};
    case VK_OEM_PERIOD: return {Qt::Key_Period, QStringLiteral(".")};
    case VK_OEM_MINUS: return {Qt::Key_Minus, QStringLiteral("-")};
    default: return {0, QString()};
    }
}

QPoint g_simPos;
Qt::MouseButtons g_simButtons;
QPointer<QWidget> g_simUnder;
struct LastPress {
    Qt::MouseButton button = Qt::NoButton;
    QPoint pos;
    qint64 when = 0;
} g_lastPress;

qint64 NowMs()
{
    static QElapsedTimer clock = [] { QElapsedTimer t; t.start(); return t; }();
    return clock.elapsed();
}

QWidget* MouseTarget(const QPoint& global)
{
    if (QWidget* w = WidgetOf(GetCapture()))
        return w;
    return WidgetAtPoint(global);
}

// Tells widgets that the pointer moved from one to the other.
void Cross(QWidget* now, const QPoint& global)
{
    if (now == g_simUnder)
        return;
    if (g_simUnder) {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(g_simUnder, &leave);
    }
    g_simUnder = now;
    if (now) {
        QPointF local = now->mapFromGlobal(QPointF(global));
        QEnterEvent enter(local, local, QPointF(global));
        QCoreApplication::sendEvent(now, &enter);
    }
}

// An open pop-up (a list, a menu) has the mouse to itself, as the window
// system grabs it for one: it gets every move, press and release, inside or
// out. True when the event went to it and no further.
bool SendToPopup(QEvent::Type type, Qt::MouseButton button)
{
    QWidget* popup = QApplication::activePopupWidget();
    if (!popup)
        return false;
    const QPoint at = popup->mapFromGlobal(g_simPos);
    const bool inside = popup->rect().contains(at);
    QWidget* target = inside && popup->childAt(at) ? popup->childAt(at) : popup;
    QMouseEvent ev(type, target->mapFromGlobal(QPointF(g_simPos)), QPointF(g_simPos), button, g_simButtons,
                   HeldModifiers());
    QCoreApplication::sendEvent(target, &ev);
    // A press outside that closed it goes on to the window under it, unless
    // the pop-up keeps that press to itself.
    return !(type == QEvent::MouseButtonPress && !inside && !popup->isVisible()
             && !popup->testAttribute(Qt::WA_NoMouseReplay));
}

// A press gives the focus as the window system's does: to the first widget
// up from the one pressed that takes it by click, unless one on the way has it.
void GiveClickFocus(QWidget* w)
{
    for (; w; w = w->parentWidget()) {
        if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus) {
            w->setFocus(Qt::MouseFocusReason);
            return;
        }
        if (w->isWindow() || w->hasFocus())
            return;
    }
}

void SendMouse(QEvent::Type type, Qt::MouseButton button)
{
    if (SendToPopup(type, button))
        return;
    QWidget* target = MouseTarget(g_simPos);
    if (type != QEvent::MouseMove || !GetCapture())
        Cross(WidgetAtPoint(g_simPos), g_simPos);
    if (!target)
        return;
    QPointF local = target->mapFromGlobal(QPointF(g_simPos));
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
        GiveClickFocus(target);
    QMouseEvent ev(type, local, QPointF(g_simPos), button, g_simButtons, HeldModifiers());
    QCoreApplication::sendEvent(target, &ev);
}

void Button(Qt::MouseButton button, bool down)
{
    if (down) {
        g_simButtons |= button;
        qint64 now = NowMs();
        bool dbl = g_lastPress.button == button && now - g_lastPress.when <= GetDoubleClickTime()
                   && (g_lastPress.pos - g_simPos).manhattanLength() <= 4;
        g_lastPress = dbl ? LastPress{} : LastPress{button, g_simPos, now};
        SendMouse(dbl ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, button);
    } else {
        g_simButtons &= ~button;
        SendMouse(QEvent::MouseButtonRelease, button);
    }
}

}  // namespace

void keybd_event(BYTE vk, BYTE scan, DWORD flags, uintptr_t)
{
    bool up = flags & KEYEVENTF_KEYUP;
    // The window system hands a key to the widget Qt focused: a control's own
    // Qt widget when it has one, so it goes through that widget's key filter.
    QWidget* target = WidgetOf(GetFocus());
    if (QWidget* f = QApplication::focusWidget(); f && (!target || HandleOfWidget(f) == GetFocus()))
        target = f;
    bool repeat = !up && g_keyDown[vk];
    // As X11 reports it: the modifiers held before this key changed them.
    Qt::KeyboardModifiers mods = HeldModifiers();
    NoteKey(vk, !up);
    if (!target)
        return;
    auto [key, text] = QtKeyOf(vk, HeldModifiers());
    g_previewedKey = nullptr;
    if (vk >= VK_NUMPAD0 && vk <= VK_DIVIDE)
        mods |= Qt::KeypadModifier;
    QKeyEvent ev(up ? QEvent::KeyRelease : QEvent::KeyPress, key, mods, scan, vk, 0, up ? QString() : text, repeat);
    QCoreApplication::sendEvent(target, &ev);
}

void mouse_event(DWORD flags, DWORD dx, DWORD dy, DWORD data, uintptr_t)
{
    if (flags & MOUSEEVENTF_MOVE) {
        if (flags & MOUSEEVENTF_ABSOLUTE) {
            int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
            g_simPos = QPoint(static_cast<int>(dx * static_cast<qint64>(w) / 65536),
                              static_cast<int>(dy * static_cast<qint64>(h) / 65536));
        } else {
            g_simPos = QCursor::pos() + QPoint(static_cast<int>(dx), static_cast<int>(dy));
        }
        g_simPos = ClampToClip(g_simPos);
        QCursor::setPos(g_simPos);
        SendMouse(QEvent::MouseMove, Qt::NoButton);
    } else {
        g_simPos = QCursor::pos();
    }
    const struct {
        DWORD down, up;
        Qt::MouseButton button;
    } buttons[] = {{MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, Qt::LeftButton},
                   {MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, Qt::RightButton},
                   {MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP, Qt::MiddleButton}};
    for (const auto& b : buttons) {
        if (flags & b.down)
            Button(b.button, true);
        if (flags & b.up)
            Button(b.button, false);
    }
    if (flags & MOUSEEVENTF_WHEEL) {
        QWidget* target = MouseTarget(g_simPos);
        if (!target)
            return;
        int delta = static_cast<int>(static_cast<int32_t>(data));
        QWheelEvent ev(target->mapFromGlobal(QPointF(g_simPos)), QPointF(g_simPos), QPoint(), QPoint(0, delta),
                       g_simButtons, HeldModifiers(), Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(target, &ev);
    }
}
