// Windows that draw straight into their top-level window's backing store.
//
// Each window keeps its own image, and Qt's paint of a window copies the
// rows that changed into the store: at full screen that compare runs at
// memory speed and is a quarter of a repaint. A big shown window that holds
// no shown child and that no other widget overlaps may instead have its
// image be a view of its area in the store, so that what it draws is what
// the store holds. It gives that up (its pixels copied into an image of its
// own) before anything could move the store's pixels under it or paint over
// them: a show, hide, move, resize, restack or reparent of any widget of its
// top-level window, Qt making a new store (the top level's resize, a screen
// change). Its next paint may take the store again.
#include "platform/qt/GdiCore.h"
#include "platform/qt/WinCore.h"

#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace {

// Smaller windows compose in less time than the checks take.
constexpr qsizetype kLeastPixels = 16 * 1024;

struct StoreView {
    QPointer<QWidget> top;
    Surface* surface = nullptr;  // a surface that goes leaves the store first
    const uchar* storeBits = nullptr;
    qsizetype storeLine = 0;
    QSize storeSize;
    QPoint at;  // the window's top-left in the store
};

// Never destroyed, as g_composed below: windows still registered at exit
// leave the store while the window registry, in another file, is taken down.
std::vector<StoreView>& g_views = *new std::vector<StoreView>;

// What a window last copied into the store. A window repainted with the
// pixels it had, onto an area of the store nothing has written since, needs
// no compare there: a repaint of the whole page is mostly that. Any write
// into an image takes its bits through a non-const accessor, which changes
// its cacheKey; the watcher's events (anything shown, hidden, moved,
// resized, restacked or reparented) count in g_storeEpoch; another window's
// copy cuts its area out.
struct Composed {
    const Surface* surface = nullptr;
    qint64 imageKey = 0;
    qint64 sectionKey = 0;
    const uchar* storeBits = nullptr;
    qsizetype storeLine = 0;
    QSize storeSize;
    QPoint at;
    quint64 epoch = 0;
    QRegion area;  // in the store, where it holds the image's pixels
    QRect bounds;  // of area
};

// Never destroyed: windows still registered at exit forget their entries
// here while the window registry, in another file, is taken down.
std::vector<Composed>& g_composed = *new std::vector<Composed>;
quint64 g_storeEpoch = 0;

// The backing store of widget's top-level window, when a window image can
// be a plain view of it.
QImage* StoreOf(const QWidget& widget)
{
    QBackingStore* backing = widget.backingStore();
    QPaintDevice* device = backing ? backing->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto* store = static_cast<QImage*>(device);
    return TakesWindowPixels(*store, widget) ? store : nullptr;
}

// Whether a paintEvent's painter paints on that store, unscaled (not on an
// image of QWidget::grab or render).
bool PaintsOn(QPainter& p, const QImage* store)
{
    QPaintEngine* engine = p.paintEngine();
    return store && engine && engine->paintDevice() == store && p.deviceTransform().type() <= QTransform::TxTranslate;
}

QPoint OffsetIn(QPainter& p) { return QPoint(int(p.deviceTransform().dx()), int(p.deviceTransform().dy())); }

// Copies the view out, so that the surface holds its own pixels again.
void CopyOut(Surface& s)
{
    if (s.storeView && s.image.constBits() == s.storeView)
        s.image = s.image.copy();
    s.storeView = nullptr;
}

// Sees the events after which the store's pixels may no longer be the
// window's. They all come before Qt paints again, except a move's: Qt may
// move a moved widget's pixels in the store at once, so SetWindowPos leaves
// the store first too.
class StoreWatcher : public QObject {
protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::Move:
            // A top-level window's pixels stay where they are in its store.
            if (o->isWidgetType() && static_cast<QWidget*>(o)->isWindow())
                return false;
            break;
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Resize:
        case QEvent::ZOrderChange:
        case QEvent::ParentAboutToChange:
        case QEvent::ParentChange:
        case QEvent::ScreenChangeInternal:
        case QEvent::WindowStateChange:
            break;
        default:
            return false;
        }
        if (!o->isWidgetType())
            return false;
        ++g_storeEpoch;
        if (!g_views.empty())
            LeaveStores(static_cast<QWidget*>(o));
        return false;
    }
};

void Watch()
{
    static StoreWatcher* watcher = [] {
        auto* w = new StoreWatcher;
        qApp->installEventFilter(w);
        return w;
    }();
    (void)watcher;
}

// Nothing but the window paints on its area of the store: it has no shown
// child, and lies wholly inside each of its parents with no shown sibling
// (above or below) of it or of a parent over it.
bool AloneInStore(QWidget& widget)
{
    for (QObject* o : widget.children())
        if (o->isWidgetType() && !static_cast<QWidget*>(o)->isWindow() && static_cast<QWidget*>(o)->isVisible())
            return false;
    QRect area = widget.rect();
    for (QWidget* w = &widget; !w->isWindow(); w = w->parentWidget()) {
        QWidget* parent = w->parentWidget();
        if (!parent || w->testAttribute(Qt::WA_NativeWindow))
            return false;
        area.translate(w->pos());
        if (!parent->rect().contains(area))
            return false;
        for (QObject* o : parent->children()) {
            if (o == w || !o->isWidgetType())
                continue;
            auto* sibling = static_cast<QWidget*>(o);
            if (!sibling->isWindow() && sibling->isVisible() && sibling->geometry().intersects(area))
                return false;
        }
    }
    return true;
}

// Only windows paint where widget lies, besides its parents (which paint
// around it: it is opaque): a Qt control there would blend onto whatever
// the store holds, which might then not be what it blended onto before.
bool OnlyWindowsOver(const QWidget& widget, const QWidget& parent, QPoint parentAt, const QRect& area)
{
    for (QObject* o : parent.children()) {
        if (!o->isWidgetType())
            continue;
        auto* child = static_cast<const QWidget*>(o);
        if (child == &widget || child->isWindow() || !child->isVisible())
            continue;
        const QRect at = child->geometry().translated(parentAt);
        if (!at.intersects(area))
            continue;  // its children are clipped to it
        if (!widget.isAncestorOf(child) && !child->isAncestorOf(&widget) && !dynamic_cast<const KtWidget*>(child))
            return false;
        if (!OnlyWindowsOver(widget, *child, at.topLeft(), area))
            return false;
    }
    return true;
}

bool OnlyWindowsOver(const QWidget& widget)
{
    const QWidget* top = widget.window();
    return OnlyWindowsOver(widget, *top, QPoint(), QRect(widget.mapTo(top, QPoint()), widget.size()));
}

std::vector<Composed>::iterator ComposedOf(const Surface& s)
{
    return std::find_if(g_composed.begin(), g_composed.end(), [&](const Composed& c) { return c.surface == &s; });
}

// What a window looking at a section shows changes with the section's
// image: its key, 0 for a window with pixels of its own, -1 where the
// section's bits may be written unseen.
qint64 SectionKey(const Surface& s)
{
    if (!s.sharing)
        return 0;
    const std::shared_ptr<Surface> section = s.looksAt.lock();
    if (!section || section->bitsOut || section->image.constBits() != s.image.constBits())
        return -1;
    return section->image.cacheKey();
}

bool StillSame(const Composed& c, const Surface& s, const QImage& store, QPoint at)
{
    return c.imageKey == s.image.cacheKey() && c.sectionKey == SectionKey(s) && c.storeBits == store.constBits()
           && c.storeLine == store.bytesPerLine() && c.storeSize == store.size() && c.at == at
           && c.epoch == g_storeEpoch;
}

// Others' areas lose what was written into the store there.
void CutComposed(const Surface* writer, const QImage& store, const QRegion& written)
{
    const QRect bounds = written.boundingRect();
    for (Composed& c : g_composed)
        if (c.surface != writer && c.storeBits == store.constBits() && c.bounds.intersects(bounds)
            && c.area.intersects(written)) {
            c.area -= written;
            c.bounds = c.area.boundingRect();
        }
}

std::vector<StoreView>::iterator ViewOf(const Surface& s)
{
    return std::find_if(g_views.begin(), g_views.end(), [&](const StoreView& v) { return v.surface == &s; });
}

}  // namespace

bool TakesWindowPixels(const QImage& store, const QWidget& widget)
{
    // Shared, its bits would be copied away from under the paint engine.
    if (!store.isDetached() || store.devicePixelRatio() != 1)
        return false;
    if (store.format() == QImage::Format_RGB32)
        return true;
    // On X11 Qt paints an opaque window's store as premultiplied ARGB: the
    // same bytes as RGB32's, alpha 0xFF. A window with alpha has each
    // painted area cleared to transparent first.
    const QWidget* top = widget.window();
    const QWindow* window = top->windowHandle();
    return store.format() == QImage::Format_ARGB32_Premultiplied && window && !window->format().hasAlpha()
           && !top->testAttribute(Qt::WA_TranslucentBackground);
}

bool DrawsInStore(QWidget& widget, Surface& s, QPainter& p)
{
    if (!s.storeView)
        return false;
    auto view = ViewOf(s);
    if (view == g_views.end() || s.image.constBits() != s.storeView) {
        // Its image was made anew (resized) or copied away by Qt: it draws
        // into that one now.
        s.storeView = nullptr;
        if (view != g_views.end())
            g_views.erase(view);
        return false;
    }
    const QImage* store = StoreOf(widget);
    if (!store || store->constBits() != view->storeBits || store->bytesPerLine() != view->storeLine
        || store->size() != view->storeSize) {
        // Every new store comes after LeaveStores; should one not, nothing
        // of the old one may be read: the window paints again.
        s.image = QImage(s.image.size(), QImage::Format_RGB32);
        s.image.fill(0xFFFFFFFFu);
        s.storeView = nullptr;
        g_views.erase(view);
        if (HWND hwnd = HandleOfWidget(&widget))
            InvalidateRect(hwnd, nullptr, TRUE);
        return false;
    }
    if (!PaintsOn(p, store))
        return false;  // grabbed or rendered: its pixels are copied like any image's
    if (OffsetIn(p) == view->at && s.image.size() == widget.size())
        return true;
    // Moved or resized without LeaveStores first: still memory of this
    // store, so its pixels can be taken from where they were.
    CopyOut(s);
    g_views.erase(view);
    return false;
}

void TryToDrawInStore(QWidget& widget, Surface& s, QPainter& p)
{
    const QSize size = s.image.size();
    if (s.storeView || s.sharing || s.looksAtSections || s.image.format() != QImage::Format_RGB32
        || s.image.devicePixelRatio() != 1 || qsizetype(size.width()) * size.height() < kLeastPixels
        || size != widget.size() || widget.isWindow() || !widget.isVisible())
        return;
    QImage* store = StoreOf(widget);
    if (!PaintsOn(p, store))
        return;
    const QRect at(OffsetIn(p), size);
    if (!store->rect().contains(at) || !AloneInStore(widget))
        return;
    // The whole area, not only what Qt paints now: from here on the store is
    // the window's image.
    CutComposed(&s, *store, QRegion(at));
    ForgetComposed(s);
    uchar* first = store->bits() + at.y() * store->bytesPerLine() + at.x() * 4;
    const size_t bytes = size_t(size.width()) * 4;
    for (int y = 0; y < size.height(); ++y)
        CopyRowIfChanged(first + y * store->bytesPerLine(), s.image.constScanLine(y), bytes);
    Watch();
    s.image = QImage(first, size.width(), size.height(), store->bytesPerLine(), QImage::Format_RGB32);
    s.storeView = s.image.constBits();
    g_views.push_back(StoreView{widget.window(), &s, store->constBits(), store->bytesPerLine(), store->size(),
                                at.topLeft()});
}

QRegion SameInStore(const Surface& s, const QImage& store, QPoint at)
{
    auto c = ComposedOf(s);
    if (c == g_composed.end() || !StillSame(*c, s, store, at))
        return QRegion();
    return c->area.translated(-at);
}

void NoteComposed(const QWidget& widget, const Surface& s, const QImage& store, QPoint at, const QRegion& area,
                  bool same)
{
    const QRegion written = area.translated(at);
    CutComposed(&s, store, written);
    auto c = ComposedOf(s);
    if (same && c != g_composed.end() && StillSame(*c, s, store, at)) {
        if (c->area.rectCount() != 1 || !c->bounds.contains(written.boundingRect())) {
            c->area |= written;
            c->bounds = c->area.boundingRect();
        }
        return;
    }
    const qint64 sectionKey = SectionKey(s);
    // Nothing has moved or shown since it was last known that only windows
    // paint there.
    const bool alone = c != g_composed.end() && c->epoch == g_storeEpoch && c->storeBits == store.constBits()
                       && c->at == at;
    if (!same || sectionKey < 0 || s.storeView || StoreOf(widget) != &store
        || (!alone && !OnlyWindowsOver(widget))) {
        if (c != g_composed.end())
            g_composed.erase(c);
        return;
    }
    Watch();
    if (c == g_composed.end())
        c = g_composed.insert(g_composed.end(), Composed{});
    *c = Composed{&s, s.image.cacheKey(), sectionKey, store.constBits(), store.bytesPerLine(), store.size(), at,
                  g_storeEpoch, written, written.boundingRect()};
    for (const StoreView& v : g_views) {
        const QRect drawn(v.at, v.surface->image.size());
        if (v.storeBits == store.constBits() && drawn.intersects(c->bounds)) {
            c->area -= drawn;  // a window drawing there writes when it likes
            c->bounds = c->area.boundingRect();
        }
    }
}

void ForgetComposed(const Surface& s)
{
    if (auto c = ComposedOf(s); c != g_composed.end())
        g_composed.erase(c);
}

void LeaveStore(Surface& window)
{
    if (!window.storeView)
        return;
    CopyOut(window);
    if (auto view = ViewOf(window); view != g_views.end())
        g_views.erase(view);
}

void LeaveStores(QWidget* widget)
{
    QWidget* top = widget ? widget->window() : nullptr;
    for (size_t i = 0; i < g_views.size();) {
        StoreView& v = g_views[i];
        if (v.top && v.top != top) {
            ++i;
            continue;
        }
        if (v.top) {
            CopyOut(*v.surface);
        } else {
            // Its store went with its window, which hid first; should it
            // not have, nothing of that memory may be read.
            v.surface->image = QImage(v.surface->image.size(), QImage::Format_RGB32);
            v.surface->image.fill(0xFFFFFFFFu);
            v.surface->storeView = nullptr;
        }
        g_views.erase(g_views.begin() + i);
    }
}
