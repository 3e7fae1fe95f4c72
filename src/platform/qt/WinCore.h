// Private to the platform layer: the window registry and the Qt widget that
// shows a window's backing image.
#pragma once

#include "platform/Win.h"
#include "platform/qt/GdiCore.h"

#include <QRegion>
#include <QWidget>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QImage;
class QPainter;
class QTimer;
class KtWidget;

struct WindowData {
    HWND handle = nullptr;
    WNDPROC proc = nullptr;
    std::string className;
    UINT classStyle = 0;
    HCURSOR classCursor = nullptr;
    HBRUSH classBackground = nullptr;
    LONG_PTR userData = 0;
    LONG_PTR id = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr;  // the parent of a child, the owner of a top-level window
    bool messageOnly = false;
    std::string text;  // GBK
    KtWidget* widget = nullptr;  // null for message-only windows
    QRect geometry;  // of a message-only window, which has no widget; the client size while there is no image
    QPoint reportedPos;  // the position WM_MOVE last told
    // The persistent backing image of the client area, made when the window
    // is first drawn into or shown (see SurfaceOf): a window that never shows
    // (a hidden page, a panel not yet opened) holds no image.
    std::shared_ptr<Surface> surface;
    QRegion update;  // client area waiting for WM_PAINT
    bool eraseNeeded = false;
    bool paintScheduled = false;
    bool destroyed = false;
    bool inPaint = false;
    bool beganPaint = false;  // BeginPaint ran during the latest WM_PAINT
    DWORD trackFlags = 0;
    UINT hoverTime = 400;
    QTimer* hoverTimer = nullptr;
    // A borderless top-level window is maximized here, not by the window
    // manager: it covers the rectangle of its size limits; normalRect is
    // where it goes back to.
    bool zoomed = false;
    QRect normalRect;
    // Its child (or owned) windows, oldest first, so that a walk of a tree
    // scans no other window; read and written under the registry's lock.
    std::vector<std::shared_ptr<WindowData>> children;
};

inline bool IsTopLevel(const WindowData& w) { return !(w.style & WS_CHILD); }
// The size of the client area: the backing image's, or the one kept while
// there is none.
inline QSize ClientSize(const WindowData& w) { return w.surface ? w.surface->image.size() : w.geometry.size(); }
// Live windows whose parent (or owner) is parent, oldest first.
std::vector<HWND> WindowsWithParent(HWND parent);
std::vector<std::shared_ptr<WindowData>> ChildWindowsOf(HWND parent);
std::vector<std::shared_ptr<WindowData>> ChildWindowsOf(const WindowData& parent);
// Every window.
std::vector<HWND> AllWindows();

// The window of a handle, kept alive while the caller holds it; null when the
// handle names no live window.
std::shared_ptr<WindowData> FindWindowData(HWND hwnd);
QWidget* WidgetOf(HWND hwnd);
// The handle a widget shows, or null.
HWND HandleOfWidget(const QWidget* widget);
// Runs the window procedure of hwnd at once on the calling (GUI) thread.
LRESULT DeliverMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Qt gave the keyboard to a control's own widget (a click into an edit box):
// GetFocus names the control's window from now on, as a click does in GDI.
void NoteQtFocus(HWND hwnd);
// A child window that is hidden or destroyed while it or one of its windows
// has the focus hands the focus to its top-level window, so that keys go on
// to no window the user cannot see.
void GiveUpFocusFrom(HWND hwnd);
// The backing image, made white at the client size when there is none yet:
// the same pixels an image made at creation would still hold, as nothing
// has drawn into it.
const std::shared_ptr<Surface>& SurfaceOf(WindowData& w);
// Grows or shrinks the backing image, keeping what is drawn, and asks for a
// whole repaint.
void ResizeSurface(WindowData& w, int width, int height);
// Sizes the backing image and sends WM_SIZE when the size changed.
void ApplyClientSize(WindowData& w, int width, int height);
// A parent paints around its shown child windows, which cover it: the area
// they take in its client, and the area one of them leaves (hidden, moved,
// shrunk, destroyed) goes back to the parent's update region.
QRegion ChildWindowsArea(const WindowData& w);
bool ShowsInParent(const WindowData& w);
void ExposeInParent(const WindowData& child, const QRegion& area);
void SchedulePaint(WindowData& w);
void PaintNow(WindowData& w);
// Offscreen and minimal platforms: no stacking, activation or grabs.
bool HeadlessPlatform();
// Sends WM_MOVE when the position differs from the one last reported.
void ReportMove(WindowData& w, QPoint pos);
// The widget under a screen point.
QWidget* WidgetAtPoint(QPoint global);
// Mouse and keyboard state tracked from input events.
void NoteKey(int vk, bool down);
void NoteMouseButtons(Qt::MouseButtons buttons);
WPARAM MouseKeyFlags();
int VirtualKeyOf(int qtKey, quint32 nativeVirtualKey, Qt::KeyboardModifiers mods);
// A key press that a control's own widget got offered to the application's
// hook as the key-down of hwnd, before the widget acts on it; true when the
// hook took it. The press is not offered again on its way up to the window.
bool PreviewControlKey(HWND hwnd, QKeyEvent* e);
// The press a control hands its own widget while it handles that key (null
// after): passed back up to the window, it is not offered to the hook again.
void SetForwardedKey(const QKeyEvent* e);
Qt::CursorShape CursorShapeOf(HCURSOR cursor);
void KillWindowTimers(HWND hwnd);

// A big shown window that nothing covers draws straight into its top-level
// window's backing store (WindowStore.cpp). Both take the painter of its
// paintEvent, which paints on that store: whether its image is the store's
// pixels already (nothing to copy), and, after the copy, making it so when
// it may be.
bool DrawsInStore(QWidget& widget, Surface& s, QPainter& p);
// Whether the store of widget's top-level window holds the same bytes as a
// window image would: opaque 32-bit pixels, one a device pixel.
bool TakesWindowPixels(const QImage& store, const QWidget& widget);
void TryToDrawInStore(QWidget& widget, Surface& s, QPainter& p);
// The part of a window's image at `at` in its top-level window's store that
// the store holds already: neither has been written since it was copied.
QRegion SameInStore(const Surface& s, const QImage& store, QPoint at);
// After area of the image (window coordinates) went into the store at `at`:
// same when the store now holds the image's pixels there.
void NoteComposed(const QWidget& widget, const Surface& s, const QImage& store, QPoint at, const QRegion& area,
                  bool same);
// Gives every window of widget's top-level window that draws into the
// store an image of its own: before anything moves or covers pixels there.
void LeaveStores(QWidget* widget);

class KtWidget : public QWidget {
public:
    KtWidget(HWND hwnd, QWidget* parent, Qt::WindowFlags flags);
    HWND Handle() const { return hwnd_; }
    void Detach() { hwnd_ = nullptr; }

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;

private:
    LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam);
    void MouseButton(QMouseEvent* e, bool down, bool dbl);
    bool NonClientPress(QMouseEvent* e);
    void SendChars(const QString& text, bool sys);
    HWND hwnd_;
};
