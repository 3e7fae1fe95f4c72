#include "platform/TextCapture.h"
#include "platform/qt/TextCaptureNote.h"

bool g_textCaptureOpen = false;

namespace {

std::vector<DrawnText>& Captured()
{
    static std::vector<DrawnText> texts;
    return texts;
}

RECT ToRect(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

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
    d.visible = t.Ok() ? ToRect(t.bounds) : RECT{};
    Captured().push_back(std::move(d));
}
