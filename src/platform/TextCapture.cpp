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

RECT ToRect(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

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

} // namespace

TextCapture::TextCapture()
{
    Captured().clear();
    Tokens().Reset();
    g_textCaptureOpen = true;
}

TextCapture::~TextCapture()
{
    g_textCaptureOpen = false;
    Captured().clear();
    Tokens().Reset();
}

const std::vector<DrawnText>& TextCapture::Texts() const { return Captured(); }

void TextCapture::Clear() { Captured().clear(); }

void NoteDrawnRun(const DcObject* dc, const DrawTarget& t, const QString& s, int x, int top, int width, int height)
{
    DrawnText d;
    d.window = dc->hwnd;
    d.surface = t.s && dc->surface.get() == t.s ? Tokens().Of(dc->surface) : t.s;
    d.text = s.toStdString();
    d.run = RECT{x, top, x + width, top + height};
    QRect visible = t.Ok() ? t.bounds : QRect();
    QRect covered;
    if (const QWidget* window = visible.isEmpty() ? nullptr : WindowDrawnOn(dc, t)) {
        const Shown shown = ShownPart(*window);
        visible &= shown.area;
        covered = (shown.covered & QRect(x, top, width, height) & visible).boundingRect();
    }
    if (!visible.isEmpty())
        d.visible = ToRect(visible);
    if (!covered.isEmpty())
        d.covered = ToRect(covered);
    Captured().push_back(std::move(d));
}
