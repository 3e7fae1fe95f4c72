// Clipboard text and text dragged between the program's windows.
#include "platform/Clipboard.h"
#include "platform/qt/VclCore.h"
#include "platform/qt/WinCore.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

#include <map>

// Reads and writes the clipboard's text through Qt and carries text dragged between windows.
// Targets are kept in g_targets by window, and a DropFilter on the widget turns Qt's drag events
// into CanDrop and Drop calls. BeginTextDrag runs a Qt drag or, while a hook is set, delivers
// directly to the target the hook names.
AnsiString TClipboard::AsText() const { return AStr(QGuiApplication::clipboard()->text()); }
void TClipboard::SetAsText(const AnsiString& text) { QGuiApplication::clipboard()->setText(QStr(text)); }
bool TClipboard::HasFormat(UINT format) const
{
    return format == CF_TEXT && !QGuiApplication::clipboard()->text().isEmpty();
}
void TClipboard::Clear() { QGuiApplication::clipboard()->clear(); }

TClipboard* Clipboard()
{
    static TClipboard clipboard;
    return &clipboard;
}

namespace {

std::map<HWND, TextDropTarget> g_targets;
TextDragHook g_dragHook;

// Takes Qt's drag events for a registered window.
class DropFilter : public QObject {
public:
    DropFilter(HWND hwnd, QObject* parent) : QObject(parent), hwnd_(hwnd) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::DragEnter && e->type() != QEvent::DragMove && e->type() != QEvent::Drop)
            return false;
        // Qt derives the enter and move events from QDropEvent, so the cast holds for all three
        // types.
        auto* d = static_cast<QDropEvent*>(e);
        // Looked up on each event: a target registered anew takes effect at once, and after a
        // revoke the filter, still installed, lets events pass.
        auto it = g_targets.find(hwnd_);
        if (it == g_targets.end() || !d->mimeData()->hasText())
            return false;
        AnsiString text = AStr(d->mimeData()->text());
        QPoint p = d->position().toPoint();
        POINT pt{p.x(), p.y()};
        // A target without CanDrop takes any text.
        bool can = !it->second.CanDrop || it->second.CanDrop(text, pt);
        if (!can) {
            d->ignore();
            // A refused event is consumed as well, so the widget's own handlers do not see it.
            return true;
        }
        d->acceptProposedAction();
        if (e->type() == QEvent::Drop && it->second.Drop)
            it->second.Drop(text, pt);
        return true;
    }

private:
    HWND hwnd_;
};

}  // namespace

void RegisterTextDropTarget(HWND hwnd, TextDropTarget target)
{
    g_targets[hwnd] = std::move(target);
    if (QWidget* w = WidgetOf(hwnd)) {
        w->setAcceptDrops(true);
        // The widget is the filter's parent and deletes it.
        w->installEventFilter(new DropFilter(hwnd, w));
    }
}

void RevokeTextDropTarget(HWND hwnd)
{
    g_targets.erase(hwnd);
    if (QWidget* w = WidgetOf(hwnd))
        w->setAcceptDrops(false);
}

TextDragHook SetTextDragHook(TextDragHook hook)
{
    // The swap leaves the previous hook in the parameter, so the caller can put it back later.
    std::swap(g_dragHook, hook);
    return hook;
}

bool BeginTextDrag(HWND source, const AnsiString& text)
{
    if (g_dragHook) {
        POINT pt{0, 0};
        HWND target = g_dragHook(pt);
        auto it = g_targets.find(target);
        if (it == g_targets.end() || !IsWindow(target))
            return false;
        if (it->second.CanDrop && !it->second.CanDrop(text, pt))
            return false;
        if (it->second.Drop)
            it->second.Drop(text, pt);
        return true;
    }
    QWidget* w = WidgetOf(source);
    if (!w)
        return false;
    auto* drag = new QDrag(w);
    auto* mime = new QMimeData;
    mime->setText(QStr(text));
    // The drag takes ownership of the mime data, so it is not deleted here.
    drag->setMimeData(mime);
    // exec returns only when the drag is over. Copy is the one action offered, so another result
    // means that no target took the text.
    return drag->exec(Qt::CopyAction) == Qt::CopyAction;
}
