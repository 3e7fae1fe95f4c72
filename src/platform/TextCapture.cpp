#include "platform/TextCapture.h"
#include "platform/qt/TextCaptureNote.h"
#include "platform/qt/WinCore.h"

#include <QWidget>

#include <algorithm>
#include <deque>
#include <unordered_map>

bool g_textCaptureOpen = false;

namespace {

std::vector<DrawnText>& Captured()
{
    static std::vector<DrawnText> texts;
    return texts;
}

// What names a surface in the texts: a surface made where a gone one was
// (a replaced view's bitmap in its old window's memory) is another, and must
// not share its coordinates. Each token lives as long as the capture.
class SurfaceTokens {
public:
    const void* Of(const std::shared_ptr<Surface>& s)
    {
        Known& k = known_[s.get()];
        if (!k.token || k.surface.lock() != s) {
            k.surface = s;
            k.token = &tokens_.emplace_back();
        }
        return k.token;
    }
    // The token of a surface that texts were drawn on, or null.
    const void* Find(const std::shared_ptr<Surface>& s) const
    {
        const auto k = known_.find(s.get());
        return k != known_.end() && k->second.surface.lock() == s ? k->second.token : nullptr;
    }
    void Reset()
    {
        known_.clear();
        tokens_.clear();
    }

private:
    struct Known {
        std::weak_ptr<Surface> surface;
        const void* token = nullptr;
    };
    std::unordered_map<const Surface*, Known> known_;
    std::deque<char> tokens_;  // never moved: their addresses are the tokens
};

SurfaceTokens& Tokens()
{
    static SurfaceTokens tokens;
    return tokens;
}

// Of each captured text, where its own surface let it show: a copy of a
// bitmap into a window cuts that again, afresh each time.
std::vector<QRect>& DrawnVisible()
{
    static std::vector<QRect> visible;
    return visible;
}

RECT ToRect(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
QRect RunOf(const DrawnText& d) { return QRect(d.run.left, d.run.top, d.run.right - d.run.left, d.run.bottom - d.run.top); }

// A shown window's widget: opaque, it hides whatever lies under it. Qt's own
// widgets inside a control may let the control's pixels show through.
bool IsShownWindow(const QObject* o)
{
    auto* w = dynamic_cast<const KtWidget*>(o);
    return w && !w->isWindow() && w->isVisible();
}

// Where a window's drawing can show, in its own pixels: Qt clips a child to
// each of its ancestors, and paints windows stacked above it (its own child
// windows, later siblings of it or of an ancestor) over it. A hidden window
// shows nothing.
struct Shown {
    QRect area;
    QRegion covered;
};

Shown ShownPart(const QWidget& window)
{
    Shown s;
    if (!window.isVisible())
        return s;
    s.area = window.rect();
    for (const QObject* o : window.children())
        if (IsShownWindow(o))
            s.covered += static_cast<const QWidget*>(o)->geometry();
    QPoint at;  // the window's corner in the ancestor reached
    for (const QWidget* w = &window; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        at += w->pos();
        s.area &= parent->rect().translated(-at);
        const QObjectList& siblings = parent->children();
        for (auto o = std::find(siblings.begin(), siblings.end(), w); o != siblings.end(); ++o)
            if (*o != w && IsShownWindow(*o))
                s.covered += static_cast<const QWidget*>(*o)->geometry().translated(-at);
    }
    return s;
}

// The window a context's pixels show in at the same place: its own window's
// image, or a section made for a window, which shows it where it is drawn.
const QWidget* WindowDrawnOn(const DcObject* dc, const DrawTarget& t)
{
    HWND hwnd = dc->kind == DcKind::Memory ? t.s->madeFor : dc->hwnd;
    const std::shared_ptr<WindowData> w = hwnd ? FindWindowData(hwnd) : nullptr;
    if (!w || !w->widget)
        return nullptr;
    return dc->kind == DcKind::Memory || w->surface.get() == t.s ? w->widget : nullptr;
}

// Of a rectangle of a context's surface (its clip's bounds, say): the part
// that shows, and what of it windows stacked above hide.
Shown ShownOf(const DcObject* dc, const DrawTarget& t, const QRect& within)
{
    Shown s;
    s.area = within;
    if (const QWidget* window = within.isEmpty() ? nullptr : WindowDrawnOn(dc, t)) {
        const Shown shown = ShownPart(*window);
        s.area &= shown.area;
        s.covered = shown.covered & s.area;
    }
    return s;
}

void SetShown(DrawnText& d, const QRect& visible, const QRegion& covered)
{
    d.visible = visible.isEmpty() ? RECT{} : ToRect(visible);
    const QRect under = (covered & RunOf(d) & visible).boundingRect();
    d.covered = under.isEmpty() ? RECT{} : ToRect(under);
}

} // namespace

TextCapture::TextCapture()
{
    Captured().clear();
    DrawnVisible().clear();
    Tokens().Reset();
    g_textCaptureOpen = true;
}

TextCapture::~TextCapture()
{
    g_textCaptureOpen = false;
    Captured().clear();
    DrawnVisible().clear();
    Tokens().Reset();
}

const std::vector<DrawnText>& TextCapture::Texts() const { return Captured(); }

void TextCapture::Clear()
{
    Captured().clear();
    DrawnVisible().clear();
}

void NoteDrawnRun(const DcObject* dc, const DrawTarget& t, const QString& s, int x, int top, int width, int height)
{
    DrawnText d;
    d.window = dc->hwnd;
    d.surface = t.s && dc->surface.get() == t.s ? Tokens().Of(dc->surface) : t.s;
    d.text = s.toStdString();
    d.run = RECT{x, top, x + width, top + height};
    const QRect drawable = t.Ok() ? t.bounds : QRect();
    const Shown shown = ShownOf(dc, t, drawable);
    SetShown(d, shown.area, shown.covered);
    Captured().push_back(std::move(d));
    DrawnVisible().push_back(drawable);
}

void NoteCopy(const DcObject* to, const QRect& area, const DcObject* from, QPoint fromAt)
{
    // A window's image shows in the window, and a section made for one where
    // it is drawn; another bitmap shows where it is copied into a window.
    const void* token = from->kind == DcKind::Memory && from->surface && !from->surface->madeFor
                            ? Tokens().Find(from->surface)
                            : nullptr;
    if (!token || !to->surface || to->surface->image.isNull())
        return;
    // The destination's clip is left out: a repaint of a part leaves what
    // the rest showed before.
    DrawTarget t;
    t.s = to->surface.get();
    t.bounds = to->surface->image.rect();
    if (!WindowDrawnOn(to, t))
        return;
    const QPoint shift = fromAt - area.topLeft();  // a source point is its destination point + shift
    const QRect copied = area.translated(shift) & from->surface->image.rect();
    const Shown shown = ShownOf(to, t, copied.translated(-shift) & t.bounds);
    std::vector<DrawnText>& texts = Captured();
    for (size_t k = 0; k < texts.size(); ++k) {
        DrawnText& d = texts[k];
        if (d.surface != token)
            continue;
        // A copy of part of a text (a repaint of a part) leaves it as it was.
        const QRect held = RunOf(d) & DrawnVisible()[k];
        if (held.isEmpty() || !copied.contains(held))
            continue;
        SetShown(d, DrawnVisible()[k] & shown.area.translated(shift), shown.covered.translated(shift));
    }
}
