#include "platform/TextCapture.h"
#include "platform/qt/TextCaptureNote.h"
#include "platform/qt/WinCore.h"

#include <QWidget>

#include <algorithm>

bool g_textCaptureOpen = false;

namespace {

std::vector<DrawnText>& Captured()
{
    static std::vector<DrawnText> texts;
    return texts;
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

// Whether a context draws on its window's own image, in the window's pixels.
const QWidget* WindowDrawnOn(const DcObject* dc, const DrawTarget& t)
{
    if (dc->kind == DcKind::Memory || !dc->hwnd)
        return nullptr;
    const std::shared_ptr<WindowData> w = FindWindowData(dc->hwnd);
    return w && w->widget && w->surface.get() == t.s ? w->widget : nullptr;
}

} // namespace

TextCapture::TextCapture()
{
    Captured().clear();
    g_textCaptureOpen = true;
}

TextCapture::~TextCapture()
{
    g_textCaptureOpen = false;
    Captured().clear();
}

const std::vector<DrawnText>& TextCapture::Texts() const { return Captured(); }

void TextCapture::Clear() { Captured().clear(); }

void NoteDrawnRun(const DcObject* dc, const DrawTarget& t, const QString& s, int x, int top, int width, int height)
{
    DrawnText d;
    d.window = dc->hwnd;
    d.surface = t.s;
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
