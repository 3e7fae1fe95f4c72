// Painting of windows: update regions, WM_PAINT and the backing images.
#include "platform/Gdi.h"
#include "platform/Text.h"
#include "platform/Win.h"
#include "platform/qt/Dispatch.h"
#include "platform/qt/WinCore.h"

#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>

#include <algorithm>

const std::shared_ptr<Surface>& SurfaceOf(WindowData& w)
{
    if (!w.surface)
        w.surface = NewSurface(w.geometry.width(), w.geometry.height());
    return w.surface;
}

void ResizeSurface(WindowData& w, int width, int height)
{
    if (w.surface) {
        w.surface = NewSurfaceKeeping(w.surface->image, width, height);
    } else {
        w.geometry.setSize(QSize(width, height));
    }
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
    w.beganPaint = false;
    DeliverMessage(h, WM_PAINT, 0, 0);
    if (!w.beganPaint) {
        // A handler that never called BeginPaint must not be asked forever.
        w.update = QRegion();
        w.eraseNeeded = false;
    } else if (!w.update.isEmpty()) {
        SchedulePaint(w);  // invalidated again while painting
    }
}

QRegion ChildWindowsArea(const WindowData& w)
{
    QRegion area;
    if (!w.widget)
        return area;
    for (QObject* o : w.widget->children()) {
        // A shown scroll bar covers its part of the client as a window does.
        if (auto* bar = qobject_cast<QScrollBar*>(o); bar && bar->isVisibleTo(w.widget)) {
            area += bar->geometry();
            continue;
        }
        auto* kt = dynamic_cast<KtWidget*>(o);
        if (!kt || !kt->Handle())
            continue;
        if (auto child = FindWindowData(kt->Handle()); child && ShowsInParent(*child))
            area += kt->geometry();
    }
    return area;
}

bool ShowsInParent(const WindowData& w)
{
    return w.widget && !w.destroyed && (w.style & WS_CHILD) && (w.style & WS_VISIBLE);
}

void ExposeInParent(const WindowData& child, const QRegion& area)
{
    if (area.isEmpty() || !child.widget)
        return;
    auto p = FindWindowData(HandleOfWidget(child.widget->parentWidget()));
    if (!p || p->destroyed)
        return;
    const QRegion r = area & QRect(QPoint(0, 0), ClientSize(*p));
    if (r.isEmpty())
        return;
    p->update += r;
    p->eraseNeeded = true;
    SchedulePaint(*p);
}

namespace {

// InvalidateRect on a window already found. A window known to be hidden is
// not scheduled: it paints when it is shown.
void Invalidate(WindowData& w, const RECT* rc, bool erase, bool shown)
{
    QRect client(QPoint(0, 0), ClientSize(w));
    QRect r = rc ? QRect(QPoint(rc->left, rc->top), QPoint(rc->right - 1, rc->bottom - 1)) & client : client;
    if (r.isEmpty())
        return;
    w.update += r;
    if (erase)
        w.eraseNeeded = true;
    if (shown)
        SchedulePaint(w);
}

}  // namespace

BOOL InvalidateRect(HWND hwnd, const RECT* rc, BOOL erase)
{
    if (!hwnd) {
        for (HWND h : AllWindows())
            InvalidateRect(h, nullptr, erase);
        return TRUE;
    }
    auto w = FindWindowData(hwnd);
    if (!w)
        return FALSE;
    Invalidate(*w, rc, erase, true);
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
    // A hidden window keeps its update region and paints when it is shown.
    if (IsWindowVisible(hwnd))
        PaintNow(*w);
    return TRUE;
}

namespace {

// Walks a window and its child windows with what the walk already knows:
// whether this one is visible (a child of a hidden window is hidden), so
// that each window is looked up once.
void RedrawTree(WindowData& w, const RECT* rc, UINT flags, bool shown)
{
    // A window painted before the walk returns needs no paint queued for later.
    const bool paintsNow = flags & (RDW_UPDATENOW | RDW_ERASENOW);
    if (flags & RDW_INVALIDATE)
        Invalidate(w, rc, flags & RDW_ERASE, shown && !paintsNow);
    if (flags & RDW_VALIDATE)
        ValidateRect(w.handle, rc);
    if (flags & RDW_ALLCHILDREN) {
        for (const auto& child : ChildWindowsOf(w)) {
            WindowData& c = *child;
            if (!c.destroyed && (c.style & WS_CHILD))
                RedrawTree(c, nullptr, flags, shown && (c.style & WS_VISIBLE));
        }
    }
    // A paint on the way may have shown or hidden a window: ask again before painting.
    if (paintsNow && shown && IsWindowVisible(w.handle))
        PaintNow(w);
    // Not painted (inside its own paint, or hidden on the way): it paints in its turn.
    if (paintsNow && shown)
        SchedulePaint(w);
}

}  // namespace

BOOL RedrawWindow(HWND hwnd, const RECT* rc, HRGN, UINT flags)
{
    auto w = FindWindowData(hwnd);
    if (!w)
        return FALSE;
    RedrawTree(*w, rc, flags, IsWindowVisible(hwnd));
    return TRUE;
}

namespace {

// Draws the visible child windows of w over what p holds, each inside its
// own window and image, and theirs over them in turn: straight from their
// images, so that no window's picture is copied on the way up.
void DrawChildWindows(QPainter& p, WindowData& w)
{
    if (!w.widget)
        return;
    for (QObject* o : w.widget->children()) {
        auto* kt = dynamic_cast<KtWidget*>(o);
        if (!kt) {
            // A standard control's own Qt widget paints itself, not into a surface.
            auto* native = qobject_cast<QWidget*>(o);
            if (native && !native->isHidden() && !native->isWindow())
                p.drawPixmap(native->pos(), native->grab());
            continue;
        }
        if (!kt->Handle() || !IsWindowVisible(kt->Handle()))
            continue;
        auto child = FindWindowData(kt->Handle());
        if (!child || !(child->style & WS_CHILD))
            continue;
        const QImage& image = SurfaceOf(*child)->image;
        if (image.isNull())
            continue;
        // A backing image may be larger than its window after a shrink: only the window's part shows.
        const QRect shown = QRect(0, 0, kt->width(), kt->height()) & image.rect();
        if (shown.isEmpty())
            continue;
        p.save();
        p.translate(kt->pos());
        p.setClipRect(shown, Qt::IntersectClip);
        p.drawImage(QPoint(0, 0), image, shown);
        DrawChildWindows(p, *child);
        p.restore();
    }
}

// The client image with the visible child windows drawn over it.
QImage ComposeWindow(WindowData& w)
{
    QImage out = SurfaceOf(w)->image.convertToFormat(QImage::Format_RGB32);
    if (out.isNull() || !w.widget)
        return out;
    QPainter p(&out);
    DrawChildWindows(p, w);
    return out;
}

}  // namespace

BOOL SaveWindowImage(HWND hwnd, LPCSTR fileName)
{
    auto w = FindWindowData(hwnd);
    if (!w || !(w->surface || w->widget) || !fileName)
        return FALSE;
    PaintNow(*w);
    Surface s;
    s.image = ComposeWindow(*w);
    return SaveSurface(s, QString::fromStdString(GbkToUtf8(fileName))) ? TRUE : FALSE;
}

BOOL SaveShownImage(HWND hwnd, LPCSTR fileName)
{
    auto w = FindWindowData(hwnd);
    if (!w || !w->widget || !fileName)
        return FALSE;
    QWidget* top = w->widget->window();
    QScreen* screen = top->screen();
    if (!screen || !top->windowHandle())
        return FALSE;
    const QPoint at = w->widget->mapTo(top, QPoint(0, 0));
    Surface s;
    s.image = screen->grabWindow(top->winId(), at.x(), at.y(), w->widget->width(), w->widget->height())
                  .toImage()
                  .convertToFormat(QImage::Format_RGB32);
    return !s.image.isNull() && SaveSurface(s, QString::fromStdString(GbkToUtf8(fileName))) ? TRUE : FALSE;
}

