// The control base, windowed and graphic controls, alignment and the window
// procedure every VCL-shaped control shares.
#include "platform/VclControls.h"
#include "platform/VclForms.h"
#include "platform/VclMenus.h"
#include "platform/Text.h"
#include "platform/qt/ChildSizeMove.h"
#include "platform/qt/GdiCore.h"
#include "platform/qt/VclCore.h"
#include "platform/qt/WinCore.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

// ---- Qt helpers ------------------------------------------------------------------------

QString QStr(const AnsiString& gbk) { return QString::fromStdString(GbkToUtf8(gbk)); }
// Text inside the controls is GBK bytes while Qt holds UTF-16, so strings crossing the border go
// through this pair. One Chinese character is one QChar on the Qt side but two bytes here, so
// lengths and positions do not carry over.
AnsiString AStr(const QString& s) { return Utf8ToGbk(s.toStdString()); }

QFont QFontOf(TFont* font)
{
    LOGFONT lf = font->LogFont();
    return MakeQFont(lf);
}

QColor QColorOf(TColor color)
{
    // ColorToRGB comes first because a TColor may name a system colour instead of holding one. The
    // result keeps red in the low byte, so 0x000000FF gives QColor(255, 0, 0).
    COLORREF c = ColorToRGB(color);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// The Disabled group is left alone on purpose: a control that is switched off keeps the greyed
// colour of its palette instead of taking the one set here.
void SetEnabledColor(QPalette& palette, QPalette::ColorRole role, const QColor& c)
{
    palette.setColor(QPalette::Active, role, c);
    palette.setColor(QPalette::Inactive, role, c);
}

TShiftState ShiftOf(Qt::KeyboardModifiers mods)
{
    TShiftState s;
    if (mods & Qt::ShiftModifier)
        s << ssShift;
    if (mods & Qt::ControlModifier)
        s << ssCtrl;
    if (mods & Qt::AltModifier)
        s << ssAlt;
    return s;
}

namespace {

TShiftState KeyShift()
{
    TShiftState s;
    // GetKeyState sets the high bit of a signed short while the key is down, so a negative value
    // means pressed. The low bit is only the toggle state and must not be tested here.
    if (GetKeyState(VK_SHIFT) < 0)
        s << ssShift;
    if (GetKeyState(VK_CONTROL) < 0)
        s << ssCtrl;
    if (GetKeyState(VK_MENU) < 0)
        s << ssAlt;
    return s;
}

TShiftState MouseShift(WPARAM flags)
{
    TShiftState s;
    if (flags & MK_SHIFT)
        s << ssShift;
    if (flags & MK_CONTROL)
        s << ssCtrl;
    if (flags & MK_LBUTTON)
        s << ssLeft;
    if (flags & MK_RBUTTON)
        s << ssRight;
    if (flags & MK_MBUTTON)
        s << ssMiddle;
    // The flags of a mouse message have bits for Shift, Ctrl and the buttons but none for Alt, so
    // Alt has to be asked from the keyboard state.
    if (GetKeyState(VK_MENU) < 0)
        s << ssAlt;
    return s;
}

// Keys typed into a control's Qt widget raise the VCL key events first.
class KeyFilter : public QObject {
public:
    KeyFilter(TWinControl* c, QObject* parent) : QObject(parent), control_(c) {}
    // Set while an event made here is being delivered. sendEvent runs the same filter again before
    // the widget sees the event, and without the flag the key handlers would run a second time for
    // one key. The flag is shared by all controls, which works because delivery is synchronous.
    static inline bool forwarding = false;
    static inline bool forwardingMouse = false;  // a press the window procedure already reports

protected:
    bool eventFilter(QObject* obj, QEvent* e) override
    {
        if (e->type() == QEvent::FocusIn) {
            if (control_->HandleAllocated())
                NoteQtFocus(control_->Handle());
            TWinControl::FocusMoved(control_);  // the user (or Qt) moved the focus here
        }
        // Runs before the key tests below, which return early for anything that is not a key. A
        // press already sent by ForwardMouse is skipped, since the window procedure raises the
        // control's events for it.
        if (!forwardingMouse)
            TWinControlPeer::RelayClick(control_, obj, e);
        if (e->type() == QEvent::InputMethod && !forwarding)
            return InputMethodCommit(obj, static_cast<QInputMethodEvent*>(e));
        if (forwarding || (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease))
            return false;
        auto* k = static_cast<QKeyEvent*>(e);
        WORD vk = static_cast<WORD>(VirtualKeyOf(k->key(), k->nativeVirtualKey(), k->modifiers()));
        TShiftState shift = ShiftOf(k->modifiers());
        // Returning true from the filter stops the event. DoKeyUp gives false once a handler has
        // zeroed the key, so the release is then kept from the widget; a key with no virtual code
        // goes straight on.
        if (e->type() == QEvent::KeyRelease)
            return vk && !control_->DoKeyUp(vk, shift);
        // The application's hook hears of the key before the control acts on it.
        if (control_->HandleAllocated() && PreviewControlKey(control_->Handle(), k))
            return true;
        // A false result means a handler cleared the key or the form took it as a dialog key. The
        // event ends here, so no character handling follows for that press.
        if (vk && !control_->DoKeyDown(vk, shift))
            return true;
        std::string text = AStr(k->text());
        // Ctrl with a letter types its control character, as on Windows, even
        // where the window system gives the key no text.
        const bool ctrlOnly = (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == Qt::ControlModifier;
        // Key_A to Key_Z are consecutive, so Ctrl+C gives Key_C - Key_A + 1 = 3, the usual control
        // code. Ctrl together with Alt is left out because that pair can type ordinary characters
        // on some layouts.
        if (text.empty() && ctrlOnly && k->key() >= Qt::Key_A && k->key() <= Qt::Key_Z)
            text.assign(1, static_cast<char>(k->key() - Qt::Key_A + 1));
        if (text.size() == 1 && static_cast<unsigned char>(text[0]) < 0x20 && text[0] != '\b') {
            char ch = text[0];
            if (!control_->FilterChar(ch)) {
                // The character is refused, not the key: Enter or Esc still goes
                // up to the window, and on to the application's key hook.
                k->ignore();
                return true;
            }
        }
        // The cast to unsigned matters: a GBK lead byte such as 0xD6 is negative as a signed char
        // and would fail the comparison, so Chinese text would skip the key press handlers.
        if (!text.empty() && static_cast<unsigned char>(text[0]) >= 0x20) {
            const std::string kept = PressedText(text);
            // Nothing was changed, so the original event goes on to the widget with its key code
            // and native data intact. Only altered text needs an event of its own.
            if (kept == text)
                return false;
            if (!kept.empty()) {
                // A handler changed or dropped characters: type what is left instead.
                QKeyEvent changed(QEvent::KeyPress, 0, k->modifiers(), QStr(kept));
                forwarding = true;
                QCoreApplication::sendEvent(parent(), &changed);
                forwarding = false;
            }
            return true;
        }
        return false;
    }

    // An input method's commit is typing too: it passes the same handling.
    bool InputMethodCommit(QObject* obj, QInputMethodEvent* e)
    {
        // While the user is still composing, events carry only preedit text. Nothing has been
        // typed yet, so they go to the widget without raising any key press.
        if (e->commitString().isEmpty())
            return false;
        const std::string text = AStr(e->commitString());
        const std::string kept = PressedText(text);
        if (kept == text)
            return false;
        QInputMethodEvent changed(e->preeditString(), e->attributes());
        // The new event keeps the preedit text, attributes and replacement range, so the widget's
        // composition stays in step. It is sent even when nothing is left to commit, since the
        // widget still has to leave its composing state.
        changed.setCommitString(QStr(kept), e->replacementStart(), e->replacementLength());
        forwarding = true;
        QCoreApplication::sendEvent(obj, &changed);
        forwarding = false;
        return true;
    }

    // Typed text through the control's key presses a byte at a time, as the
    // window procedure hears a double-byte character: a character stays only
    // when each of its bytes passes. Returns what is left to type.
    std::string PressedText(const std::string& gbk)
    {
        std::string kept;
        for (size_t i = 0; i < gbk.size();) {
            // A byte from 0x81 up starts a two-byte character if another byte follows. The bytes
            // D6 D0 41 are split into D6 D0 and then 41; a lone lead byte at the end is tried by
            // itself.
            const bool lead = static_cast<unsigned char>(gbk[i]) >= 0x81 && i + 1 < gbk.size();
            std::string ch = gbk.substr(i, lead ? 2 : 1);
            i += ch.size();
            bool pass = true;
            // The loop takes each byte by reference, and DoKeyPress may rewrite it, so a handler
            // that turns 'a' into 'A' changes what is typed. Refusing the first byte skips the
            // second, as half a character must never stay.
            for (char& b : ch)
                if (!control_->DoKeyPress(b)) {
                    pass = false;
                    break;
                }
            if (pass)
                kept += ch;
        }
        return kept;
    }

private:
    TWinControl* control_;
};

}  // namespace

void TWinControlPeer::RelayClick(TWinControl* control, QObject* watched, QEvent* e)
{
    const QEvent::Type t = e->type();
    if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonRelease && t != QEvent::MouseButtonDblClick)
        return;
    TWinControlPeer* peer = control->Peer();
    auto* w = qobject_cast<QWidget*>(watched);
    auto* me = static_cast<QMouseEvent*>(e);
    // Only left clicks on the inner widget itself are relayed, and only for controls that set
    // relayClicks. A click on a child of that widget has a different watched object and is left
    // out.
    if (!peer->relayClicks || !w || w != peer->inner || me->button() != Qt::LeftButton)
        return;
    // Handlers expect coordinates of the control, not of the widget. With the widget placed at (4,
    // 4), a click at (10, 6) inside it is reported as (14, 10).
    const QPoint p = w->mapToParent(me->position().toPoint());
    const UINT msg = t == QEvent::MouseButtonPress      ? WM_LBUTTONDOWN
                     : t == QEvent::MouseButtonDblClick ? WM_LBUTTONDBLCLK
                                                        : WM_LBUTTONUP;
    TMessage m{msg, t == QEvent::MouseButtonRelease ? WPARAM(0) : WPARAM(MK_LBUTTON), MAKELPARAM(p.x(), p.y()), 0};
    // This calls MouseMessage directly instead of sending a window message. A message would reach
    // WndProc, which would forward it to the same widget again.
    control->MouseMessage(m);
}

void AttachInner(TWinControl* control, TWinControlPeer* peer, QWidget* w, bool mouseThrough)
{
    // Asking for the handle creates the control's window if there is none, so the control needs a
    // parent that can have a window by the time this is called, or must itself be a top-level
    // window.
    QWidget* host = WidgetOf(control->Handle());
    w->setParent(host);
    w->setGeometry(QRect(0, 0, control->ClientWidth(), control->ClientHeight()).marginsRemoved(peer->margins));
    w->setAttribute(Qt::WA_TransparentForMouseEvents, mouseThrough);
    w->setFont(QFontOf(control->Font()));
    peer->inner = w;
    // The filter is a child of the widget, so it is deleted together with it. It also uses that
    // parent as the target when it types changed text.
    peer->keyFilter = new KeyFilter(control, w);
    w->installEventFilter(peer->keyFilter);
    w->setEnabled(control->Enabled());
    // Qt hides a widget whenever its parent changes, so visibility has to be set after setParent.
    // The remembered hidden flag lets SetInnerVisible be called before the widget exists.
    w->setVisible(!peer->hidden);
}

bool ForwardingKey() { return KeyFilter::forwarding; }

bool ForwardingMouse() { return KeyFilter::forwardingMouse; }

// Replays a key message on the control's Qt widget after the VCL events have accepted it. The
// forwarding flag covers the whole call, so the widget's filter lets the event pass and a key the
// widget hands back up is ignored by WndProc.
void ForwardKey(QWidget* w, UINT msg, WPARAM wParam)
{
    if (!w || KeyFilter::forwarding)
        return;
    KeyFilter::forwarding = true;
    // Passed back up to the window, the press is not offered to the hook again.
    auto send = [w](QKeyEvent& ev) {
        SetForwardedKey(&ev);
        QCoreApplication::sendEvent(w, &ev);
        SetForwardedKey(nullptr);
    };
    if (msg == WM_CHAR) {
        char c = static_cast<char>(wParam);
        QString text = c == '\r' ? QString() : QStr(std::string(1, c));
        // Enter and Backspace are recognised by widgets through their key code, so they are sent
        // with no text. Any other character is sent as text with key 0.
        int key = c == '\r' ? Qt::Key_Return : c == '\b' ? Qt::Key_Backspace : 0;
        QKeyEvent ev(QEvent::KeyPress, key, Qt::NoModifier, c == '\b' ? QString() : text);
        send(ev);
    } else if (msg == WM_KEYDOWN) {
        // Only keys that move or delete are sent on from WM_KEYDOWN. Letters and digits arrive
        // later as WM_CHAR, and sending them here as well would type them twice.
        static const std::pair<int, int> keys[] = {
            {VK_LEFT, Qt::Key_Left}, {VK_RIGHT, Qt::Key_Right}, {VK_UP, Qt::Key_Up},
            {VK_DOWN, Qt::Key_Down}, {VK_HOME, Qt::Key_Home}, {VK_END, Qt::Key_End},
            {VK_DELETE, Qt::Key_Delete}, {VK_PRIOR, Qt::Key_PageUp}, {VK_NEXT, Qt::Key_PageDown},
        };
        for (auto [vk, qk] : keys)
            if (static_cast<int>(wParam) == vk) {
                Qt::KeyboardModifiers mods;
                // Shift is passed along so that Shift with an arrow, Home or End extends the
                // selection in the widget instead of just moving the caret.
                if (GetKeyState(VK_SHIFT) < 0)
                    mods |= Qt::ShiftModifier;
                QKeyEvent ev(QEvent::KeyPress, qk, mods);
                send(ev);
            }
    }
    KeyFilter::forwarding = false;
}

namespace {

// A mouse message sent to a control whose Qt widget takes the mouse itself
// goes on to that widget, as a real press there would.
bool ForwardMouse(QWidget* w, UINT msg, WPARAM keys, LPARAM l)
{
    if (!w || w->testAttribute(Qt::WA_TransparentForMouseEvents))
        return false;
    QPoint p(GET_X_LPARAM(l), GET_Y_LPARAM(l));
    if (!w->isVisible() || !w->geometry().contains(p))
        return false;  // outside the widget (a margin the control draws itself): the control's own
    // The message has coordinates of the control's window. They are first made relative to the
    // widget and then to its deepest direct hit from childAt, because sendEvent delivers to
    // exactly the object given and does not look for a child.
    p -= w->pos();
    QWidget* target = w->childAt(p) ? w->childAt(p) : w;
    QPointF local = target->mapFrom(w, QPointF(p));
    QEvent::Type type;
    Qt::MouseButton button = Qt::NoButton;
    switch (msg) {
    case WM_LBUTTONDOWN: type = QEvent::MouseButtonPress; button = Qt::LeftButton; break;
    case WM_LBUTTONUP: type = QEvent::MouseButtonRelease; button = Qt::LeftButton; break;
    case WM_LBUTTONDBLCLK: type = QEvent::MouseButtonDblClick; button = Qt::LeftButton; break;
    case WM_RBUTTONDOWN: type = QEvent::MouseButtonPress; button = Qt::RightButton; break;
    case WM_RBUTTONUP: type = QEvent::MouseButtonRelease; button = Qt::RightButton; break;
    case WM_MOUSEMOVE: type = QEvent::MouseMove; break;
    default: return false;
    }
    Qt::MouseButtons buttons;
    if (keys & MK_LBUTTON)
        buttons |= Qt::LeftButton;
    if (keys & MK_RBUTTON)
        buttons |= Qt::RightButton;
    QMouseEvent ev(type, local, target->mapToGlobal(local), button, buttons, Qt::NoModifier);
    // A widget that ignores the event lets Qt pass it to the parent window, which would turn it
    // into a mouse message again. The flag makes WndProc drop that echo.
    KeyFilter::forwardingMouse = true;
    QCoreApplication::sendEvent(target, &ev);
    KeyFilter::forwardingMouse = false;
    return true;
}

}  // namespace

HCURSOR CursorHandle(TCursor cursor)
{
    static const std::pair<TCursor, LPCSTR> map[] = {
        {crArrow, IDC_ARROW}, {crCross, IDC_CROSS}, {crIBeam, IDC_IBEAM}, {crSizeNESW, IDC_SIZENESW},
        {crSizeNS, IDC_SIZENS}, {crSizeNWSE, IDC_SIZENWSE}, {crSizeWE, IDC_SIZEWE},
        {crUpArrow, IDC_UPARROW}, {crHourGlass, IDC_WAIT}, {crNo, IDC_NO}, {crNoDrop, IDC_NO},
        {crAppStart, IDC_APPSTARTING}, {crHelp, IDC_HELP}, {crHandPoint, IDC_HAND},
        {crSizeAll, IDC_SIZEALL}, {crHSplit, IDC_SIZEWE}, {crVSplit, IDC_SIZENS}, {crDrag, IDC_ARROW},
    };
    for (auto [c, id] : map)
        if (c == cursor)
            return LoadCursor(nullptr, id);
    // A cursor without an entry gives null. The callers answer that with unsetCursor, after which
    // the widget shows the cursor of its parent.
    return nullptr;
}

// ---- TControl --------------------------------------------------------------------------

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), font_(new TFont)
{
    font_->OnChange = [this](TObject*) {
        // Any change made directly to the font ends the link to the parent's font.
        // ParentFontChanged raises settingFont_ while it copies, otherwise inheriting a font would
        // itself switch inheritance off.
        if (!settingFont_) {
            parentFont_ = false;
            FontChanged();
        }
    };
}

TControl::~TControl()
{
    // By now the derived part of the object is gone, so the cast to TWinControl inside
    // RemoveControl fails and its window steps are skipped. ~TWinControl has already destroyed the
    // window; only the entry in the parent's list remains to be removed.
    if (parent_)
        parent_->RemoveControl(this);
}

void TControl::SetParent(TWinControl* parent)
{
    if (parent == parent_)
        return;
    if (parent_)
        parent_->RemoveControl(this);
    // parent_ must be set before InsertControl, which may create this control's window, and
    // CreateParams reads the parent from here. The inherited font and colour follow once the link
    // is complete.
    parent_ = parent;
    if (parent_) {
        parent_->InsertControl(this);
        ParentFontChanged();
        ParentColorChanged();
    }
}

TForm* TControl::GetParentForm() const
{
    const TControl* c = this;
    while (c->parent_)
        c = c->parent_;
    // The topmost control is returned only if it is a form, so the result is null for a control
    // that is not yet placed on one. A form without a parent gets itself back, which is why the
    // key methods compare the result with this.
    return dynamic_cast<TForm*>(const_cast<TControl*>(c));
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    // Stopping on equal bounds also ends the echoes: a realign that puts a control where it
    // already is causes no repaint, no window move and no further realign.
    if (left == left_ && top == top_ && width == width_ && height == height_)
        return;
    bool resized = width != width_ || height != height_;
    // Called here with the old bounds and again below with the new ones. A graphic control is
    // drawn on its parent, so the area it leaves has to be repainted as well as the one it enters.
    Invalidate();
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    BoundsChanged();
    Invalidate();
    if (parent_ && align_ != alNone)
        parent_->Realign();
    // A windowed control reports its new size from WM_SIZE, after its children are laid out.
    // Calling Resized here too would raise OnResize twice.
    if (resized && !dynamic_cast<TWinControl*>(this))
        Resized();
}

void TControl::Resized()
{
    if (OnResize)
        OnResize(this);
}

void TControl::SetVisible(bool v)
{
    if (v == visible_)
        return;
    Invalidate();
    visible_ = v;
    VisibleChanged();
    Invalidate();
    // Hidden controls take no space in AlignControls, so the siblings have to be laid out again to
    // fill the gap or make room.
    if (parent_ && align_ != alNone)
        parent_->Realign();
}

bool TControl::Showing() const
{
    for (const TControl* c = this; c; c = c->parent_)
        if (!c->visible_)
            return false;
    // This goes by the visible flags of the control and all its parents, not by the windows, so it
    // can be true before any window has been created.
    return true;
}

void TControl::SetEnabled(bool e)
{
    if (e == enabled_)
        return;
    enabled_ = e;
    EnabledChanged();
    Invalidate();
}

void TControl::SetText(const AnsiString& s)
{
    if (s == GetTextRef())
        return;
    text_ = s;
    TextChanged();
    Invalidate();
}

void TControl::SetAlign(TAlign a)
{
    if (a == align_)
        return;
    align_ = a;
    if (parent_)
        parent_->Realign();
}

void TControl::SetParentFont(bool p)
{
    parentFont_ = p;
    ParentFontChanged();
}

void TControl::ParentFontChanged()
{
    if (!parentFont_ || !parent_)
        return;
    // The flag keeps the OnChange handler quiet during the copy, and FontChanged is then called
    // once. In a windowed control FontChanged calls this method on its children, so a font travels
    // down the tree until it meets a control with its own font.
    settingFont_ = true;
    font_->Assign(parent_->Font());
    settingFont_ = false;
    FontChanged();
}

void TControl::SetColor(TColor c)
{
    // Cleared before the comparison: assigning the colour a control already has still makes it the
    // control's own, and later changes to the parent's colour no longer reach it.
    parentColor_ = false;
    if (c == color_)
        return;
    color_ = c;
    ColorChanged();
    Invalidate();
}

void TControl::SetParentColor(bool p)
{
    parentColor_ = p;
    ParentColorChanged();
}

void TControl::ParentColorChanged()
{
    if (!parentColor_ || !parent_)
        return;
    color_ = parent_->Color();
    ColorChanged();
    Invalidate();
}

void TControl::SetCursor(TCursor c)
{
    cursor_ = c;
    // Only a control with a window can hold a cursor. For a graphic control the value is just
    // stored, and RouteMouse applies it to the parent's window when the mouse comes over.
    if (auto* w = dynamic_cast<TWinControl*>(this); w && w->HandleAllocated())
        if (QWidget* widget = WidgetOf(w->Handle())) {
            if (HCURSOR h = CursorHandle(c))
                widget->setCursor(CursorShapeOf(h));
            else
                widget->unsetCursor();
        }
}

void TControl::Invalidate()
{
    if (!parent_ || !parent_->HandleAllocated())
        return;
    RECT r = BoundsRect();
    InvalidateRect(parent_->Handle(), &r, TRUE);
}

void TControl::Update()
{
    if (parent_)
        parent_->Update();
}

void TControl::BringToFront()
{
    if (!parent_)
        return;
    auto& list = parent_->controls_;
    list.erase(std::find(list.begin(), list.end(), this));
    // The end of the list is the front: PaintControls draws from first to last and ControlAtPos
    // searches from last to first. The same list gives tab order and the order of controls with
    // equal alignment, so moving an entry affects those too.
    list.push_back(this);
    if (auto* w = dynamic_cast<TWinControl*>(this); w && w->hwnd_)
        if (QWidget* widget = WidgetOf(w->hwnd_))
            widget->raise();
    Invalidate();
}

void TControl::SendToBack()
{
    if (!parent_)
        return;
    auto& list = parent_->controls_;
    list.erase(std::find(list.begin(), list.end(), this));
    list.insert(list.begin(), this);
    if (auto* w = dynamic_cast<TWinControl*>(this); w && w->hwnd_)
        if (QWidget* widget = WidgetOf(w->hwnd_))
            widget->lower();
    Invalidate();
}

POINT TControl::ClientToScreen(POINT p) const
{
    const TControl* c = this;
    // Only windows can be converted to screen coordinates, so the offsets of graphic controls are
    // added until a windowed one is reached. Point (2, 3) in a label at (10, 5) becomes (12, 8) in
    // its parent. With no windowed parent the sum is returned as it is.
    for (; c && !dynamic_cast<const TWinControl*>(c); c = c->parent_) {
        p.x += c->left_;
        p.y += c->top_;
    }
    if (c)
        ::ClientToScreen(const_cast<TWinControl*>(static_cast<const TWinControl*>(c))->Handle(), &p);
    return p;
}

POINT TControl::ScreenToClient(POINT p) const
{
    // The conversion is a pure shift, so the screen position of (0, 0) is enough to undo it. If
    // the origin lies at (100, 50), screen point (130, 60) is (30, 10) in the control.
    POINT origin = ClientToScreen(POINT{0, 0});
    return POINT{p.x - origin.x, p.y - origin.y};
}

LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The message goes straight to WndProc without a window handle, so a graphic control can be
    // sent messages in the same way, and the result is ready on return.
    TMessage m{msg, wParam, lParam, 0};
    WndProc(m);
    return m.Result;
}

void TControl::Click()
{
    if (OnClick)
        OnClick(this);
}

void TControl::DblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (OnMouseDown)
        OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    if (OnMouseUp)
        OnMouseUp(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y)
{
    if (OnMouseMove)
        OnMouseMove(this, shift, x, y);
    if (showHint_ && !hint_.empty() && Application)
        Application->SetHint(hint_);
}

// Turns one mouse message into the VCL events; coordinates are already those of the control.
// Returns false for messages it does not know, so that WndProc can go on with them.
bool TControl::MouseMessage(TMessage& m)
{
    int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
    TShiftState shift = MouseShift(m.WParam);
    auto down = [&](TMouseButton b, bool dbl) {
        if (dbl)
            shift << ssDouble;
        // A click is counted from a left press on the enabled control. DblClick runs before
        // MouseDown, and the shift state handed to MouseDown then includes ssDouble.
        if (b == mbLeft && enabled_) {
            pressed_ = true;
            if (dbl)
                DblClick();
        }
        MouseDown(b, shift, x, y);
    };
    auto up = [&](TMouseButton b) {
        MouseUp(b, shift, x, y);
        if (b == mbLeft && pressed_) {
            pressed_ = false;
            // The click needs both a press that began here and a release inside. On a control 80
            // wide, x = 79 still clicks and x = 80 does not, so the user can drag away to cancel.
            // pressed_ is cleared first, so a release that arrives while the handler runs cannot
            // click again.
            if (enabled_ && ClickEvents() && x >= 0 && y >= 0 && x < width_ && y < height_)
                Clicked();
        }
        if (b == mbRight && popupMenu_) {
            POINT p = ClientToScreen(POINT{x, y});
            // Set before Popup so that the menu's handlers can tell which control the menu was
            // opened for.
            popupMenu_->PopupComponent = this;
            popupMenu_->Popup(p.x, p.y);
        }
    };
    switch (m.Msg) {
    case WM_LBUTTONDOWN: down(mbLeft, false); return true;
    case WM_LBUTTONDBLCLK: down(mbLeft, true); return true;
    case WM_RBUTTONDOWN: down(mbRight, false); return true;
    case WM_RBUTTONDBLCLK: down(mbRight, true); return true;
    case WM_MBUTTONDOWN: down(mbMiddle, false); return true;
    case WM_LBUTTONUP: up(mbLeft); return true;
    case WM_RBUTTONUP: up(mbRight); return true;
    case WM_MBUTTONUP: up(mbMiddle); return true;
    case WM_MOUSEMOVE: MouseMove(shift, x, y); return true;
    default: return false;
    }
}

void TControl::MouseLeft()
{
    if (OnMouseLeave)
        OnMouseLeave(this);
    // The hint is cleared only if it is still this control's own. Another control may have set its
    // hint in the meantime, and that one must stay.
    if (showHint_ && !hint_.empty() && Application && Application->Hint() == hint_)
        Application->SetHint("");
}

void TControl::WndProc(TMessage& m)
{
    if (MouseMessage(m))
        return;
    if (m.Msg == WM_MOUSELEAVE)
        MouseLeft();
}

// ---- TWinControl ---------------------------------------------------------------------

namespace {

const char kVclClass[] = "KtVclControl";
TWinControl* g_focused = nullptr;  // the control OnEnter last ran for

}  // namespace

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner), peer_(new TWinControlPeer)
{
    peer_->owner = this;
}

TWinControl::~TWinControl()
{
    // FocusMoved would otherwise call OnExit on a destroyed object at the next change of focus.
    if (g_focused == this)
        g_focused = nullptr;
    // Children go first, as the VCL destroys them with their parent.
    while (!controls_.empty())
        delete controls_.back();
    if (peer_->inner) {
        // Deleting a widget can still send it events, such as a loss of focus. With the filter
        // removed first, none of them reaches this half-destroyed control.
        peer_->inner->removeEventFilter(peer_->keyFilter);
        delete peer_->inner;
    }
    if (hwnd_) {
        SetWindowLongPtr(hwnd_, GWLP_USERDATA, 0);  // no more messages for a half-destroyed object
        DestroyWindow(hwnd_);
        hwnd_ = nullptr;
    }
}

LRESULT TWinControl::StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE) {
        // The pointer is the last argument of CreateWindowEx in Handle. Storing the handle this
        // early lets the messages sent while the window is being created find hwnd_ already set,
        // which is also why Handle does not use the return value of CreateWindowEx.
        auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        static_cast<TWinControl*>(cs->lpCreateParams)->hwnd_ = hwnd;
    }
    auto* c = reinterpret_cast<TWinControl*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    // Messages before WM_NCCREATE have no control yet, and those after the destructor cleared the
    // pointer no longer have one. Both get the default handling.
    if (!c)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    TMessage m{msg, wParam, lParam, 0};
    c->WndProc(m);
    return m.Result;
}

void TWinControl::CreateParams(TCreateParams& p)
{
    p.Style = WS_CHILD | WS_CLIPSIBLINGS | ExtraStyle;
    p.ExStyle = ExtraExStyle;
    p.X = Left();
    p.Y = Top();
    p.Width = Width();
    p.Height = Height();
    // Asking for the parent's handle may create the whole chain of windows above, and with it this
    // control's own, because the parent's Handle creates its children too. Callers have to check
    // hwnd_ again afterwards.
    p.WndParent = Parent() ? Parent()->Handle() : nullptr;
}

HWND TWinControl::Handle()
{
    if (hwnd_)
        return hwnd_;
    static const bool registered = [] {
        WNDCLASS wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &TWinControl::StaticProc;
        wc.lpszClassName = kVclClass;
        return RegisterClass(&wc) != 0;
    }();
    (void)registered;
    TCreateParams p{};
    CreateParams(p);
    if (hwnd_)
        return hwnd_;  // making the parent's window made ours too
    if ((p.Style & WS_CHILD) && !p.WndParent)
        return nullptr;  // a child without a parent has no window yet
    // The window is created hidden and shown only after its font, colour and children are in
    // place, so it does not appear half built. A top-level window is not shown from here at all.
    bool visible = Visible() && (p.Style & WS_CHILD);
    CreateWindowEx(p.ExStyle, kVclClass, text_.c_str(), p.Style & ~WS_VISIBLE, p.X, p.Y, p.Width,
                   p.Height, p.WndParent, nullptr, nullptr, this);
    if (!hwnd_)
        return nullptr;
    if (!Enabled())
        EnableWindow(hwnd_, FALSE);
    CreateWnd();
    FontChanged();
    ColorChanged();
    HintChanged();
    SetCursor(Cursor());
    // Children added before this window existed could not have windows of their own, so they are
    // created now. A child that already has one simply returns it.
    for (TControl* c : controls_)
        if (auto* w = dynamic_cast<TWinControl*>(c))
            w->Handle();
    if (visible)
        ShowWindow(hwnd_, SW_SHOWNA);
    AlignControls();
    return hwnd_;
}

void TWinControl::InsertControl(TControl* c)
{
    controls_.push_back(c);
    if (auto* w = dynamic_cast<TWinControl*>(c)) {
        if (hwnd_) {
            // A child that had another parent keeps its window, which RemoveControl hid and
            // detached; it is attached here and shown again. If this control has no window yet,
            // nothing is done, and Handle creates the child's window later.
            if (w->hwnd_) {
                ::SetParent(w->hwnd_, hwnd_);
                if (w->Visible())
                    ShowWindow(w->hwnd_, SW_SHOWNA);
            } else {
                w->Handle();
            }
        }
    }
    if (c->Align() != alNone)
        Realign();
    c->Invalidate();
}

void TWinControl::RemoveControl(TControl* c)
{
    // This has to come while parent_ is still set, since a graphic control finds the area to
    // repaint through its parent.
    c->Invalidate();
    auto it = std::find(controls_.begin(), controls_.end(), c);
    if (it != controls_.end())
        controls_.erase(it);
    // Both pointers may name the control being removed, which may be in its destructor. Left in
    // place, the next mouse message would be sent to an object that is gone.
    if (mouseControl_ == c)
        mouseControl_ = nullptr;
    if (hoverControl_ == c)
        hoverControl_ = nullptr;
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->hwnd_) {
        ShowWindow(w->hwnd_, SW_HIDE);
        ::SetParent(w->hwnd_, nullptr);
    }
    c->parent_ = nullptr;
    if (c->Align() != alNone)
        Realign();
}

TControl* TWinControl::ControlAtPos(POINT p, bool allowDisabled) const
{
    // The search runs backwards because the last control is drawn on top. The right and bottom
    // edges are outside: a control at 10 with width 20 is hit from 10 to 29.
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        TControl* c = *it;
        RECT r = c->BoundsRect();
        if (c->Visible() && (allowDisabled || c->Enabled()) && p.x >= r.left && p.x < r.right
            && p.y >= r.top && p.y < r.bottom)
            return c;
    }
    return nullptr;
}

bool TWinControl::Focused() const
{
    if (!hwnd_)
        return false;
    // When the user types in a control with a Qt widget, Qt's focus is on that widget and not on
    // the window, so both places have to be asked.
    if (peer_->inner && peer_->inner->hasFocus())
        return true;
    return GetFocus() == hwnd_;
}

bool TWinControl::CanFocus() const
{
    for (const TControl* c = this; c; c = c->Parent())
        if (!c->Visible() || !c->Enabled())
            return false;
    return true;
}

void TWinControl::SetFocus()
{
    HWND h = Handle();
    if (!h)
        return;
    ::SetFocus(h);
    if (peer_->inner)
        peer_->inner->setFocus(Qt::OtherFocusReason);
    // The setFocus above may already have come through the filter's FocusIn and ended in
    // FocusMoved. The second call then finds the same control and returns without raising the
    // events twice.
    FocusMoved(this);
}

void TWinControl::FocusMoved(TWinControl* now)
{
    if (now == g_focused)
        return;
    TWinControl* previous = g_focused;
    // Changed before the handlers run, so a handler that sets the focus is compared with the new
    // control. The old control's OnExit comes before the new one's OnEnter.
    g_focused = now;
    // The skinned controls report their own focus changes.
    if (previous && previous->OnExit && !previous->ReportsFocusItself())
        previous->OnExit(previous);
    if (now && now->OnEnter && !now->ReportsFocusItself())
        now->OnEnter(now);
    if (TForm* f = now ? now->GetParentForm() : nullptr)
        f->SetActiveControlField(now);
}

int TWinControl::TabOrder() const
{
    if (!Parent())
        return -1;
    int order = 0;
    // Tab order is not stored; it is the place among the windowed controls in the parent's list.
    // Graphic controls are passed over without being counted.
    for (TControl* c : Parent()->controls_) {
        if (c == this)
            return order;
        if (dynamic_cast<TWinControl*>(c))
            ++order;
    }
    return -1;
}

void TWinControl::SetTabOrder(int order)
{
    if (!Parent())
        return;
    auto& list = Parent()->controls_;
    list.erase(std::find(list.begin(), list.end(), this));
    // Place it before the order-th windowed sibling.
    int seen = 0;
    auto at = list.begin();
    // With windowed siblings A, B, C, giving C the order 1 takes it out and stops at B, which
    // leaves A, C, B. An order past the last sibling, or a negative one, never matches and puts
    // the control at the end.
    for (; at != list.end(); ++at)
        if (dynamic_cast<TWinControl*>(*at) && seen++ == order)
            break;
    list.insert(at, this);
}

int TWinControl::ClientWidth() const { return Width(); }
int TWinControl::ClientHeight() const { return Height(); }

void TWinControl::Invalidate()
{
    if (hwnd_)
        InvalidateRect(hwnd_, nullptr, TRUE);
    if (peer_->inner)
        peer_->inner->update();
}

void TWinControl::Update()
{
    if (hwnd_)
        UpdateWindow(hwnd_);
}

void TWinControl::EnableAlign()
{
    // Disabling nests: the layout is done only when the last call balances the first. Realign
    // requests made in between are dropped, and this one makes up for them.
    if (alignDisabled_ > 0 && --alignDisabled_ == 0)
        Realign();
}

void TWinControl::Realign() { AlignControls(); }

void TWinControl::AlignControls()
{
    if (alignDisabled_)
        return;
    ++alignDisabled_;  // a child's SetBounds does not realign us again
    // r is the space still free, and each control takes its strip from it. In a client area of 200
    // by 100, a top control 20 high leaves y from 20 to 100; a left control 50 wide then gets 50
    // by 80, and the client control gets 150 by 80 at (50, 20).
    RECT r = ClientRect();
    // The VCL's order: top, bottom, left, right, then the client.
    for (TAlign a : {alTop, alBottom, alLeft, alRight, alClient})
        for (TControl* c : controls_) {
            if (c->Align() != a || !c->Visible())
                continue;
            int w = c->Width(), h = c->Height();
            switch (a) {
            case alTop: c->SetBounds(r.left, r.top, r.right - r.left, h); r.top += h; break;
            case alBottom: c->SetBounds(r.left, r.bottom - h, r.right - r.left, h); r.bottom -= h; break;
            case alLeft: c->SetBounds(r.left, r.top, w, r.bottom - r.top); r.left += w; break;
            case alRight: c->SetBounds(r.right - w, r.top, w, r.bottom - r.top); r.right -= w; break;
            default: c->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top); break;
            }
        }
    --alignDisabled_;
}

void TWinControl::AnchorControls(int oldWidth, int oldHeight)
{
    int dx = ClientWidth() - oldWidth, dy = ClientHeight() - oldHeight;
    // A negative old width means no earlier size is known, so there is nothing to measure the
    // change against.
    if (oldWidth < 0 || (dx == 0 && dy == 0))
        return;
    for (TControl* c : controls_) {
        if (c->Align() != alNone)
            continue;
        TAnchors a = c->Anchors();
        int l = c->Left(), t = c->Top(), w = c->Width(), h = c->Height();
        // With the parent growing from 200 to 260, dx is 60. A control anchored right only moves
        // from left 150 to 210; one anchored left and right goes from width 100 to 160. Without
        // akRight it keeps both. The bottom edge works the same way with dy.
        if (a.Contains(akRight)) {
            if (a.Contains(akLeft))
                w += dx;
            else
                l += dx;
        }
        if (a.Contains(akBottom)) {
            if (a.Contains(akTop))
                h += dy;
            else
                t += dy;
        }
        c->SetBounds(l, t, w, h);
    }
}

void TWinControl::BoundsChanged()
{
    if (hwnd_) {
        RECT r;
        GetClientRect(hwnd_, &r);
        bool top = !(GetWindowLongPtr(hwnd_, GWL_STYLE) & WS_CHILD);
        if (top) {
            RECT wr;
            GetWindowRect(hwnd_, &wr);
            // For a top-level window the position is that of the outer frame but the size is that
            // of the client area. Nothing is moved when all four agree, so bounds that came from
            // the window are not sent back to it.
            if (wr.left != Left() || wr.top != Top() || r.right != Width() || r.bottom != Height())
                MoveWindow(hwnd_, Left(), Top(), Width(), Height(), TRUE);
        } else {
            MoveWindow(hwnd_, Left(), Top(), Width(), Height(), TRUE);
        }
    } else {
        // Without a window no WM_SIZE will come, so the children are laid out here. The order and
        // the saved sizes match the WM_SIZE branch of WndProc and should change together with it.
        AlignControls();
        AnchorControls(oldClientWidth_, oldClientHeight_);
        oldClientWidth_ = ClientWidth();
        oldClientHeight_ = ClientHeight();
    }
}

void TWinControl::VisibleChanged()
{
    if (!hwnd_)
        return;
    bool child = GetWindowLongPtr(hwnd_, GWL_STYLE) & WS_CHILD;
    // A child appears without taking the activation from the window in use, while a top-level
    // window is shown and activated.
    ShowWindow(hwnd_, !Visible() ? SW_HIDE : child ? SW_SHOWNA : SW_SHOW);
}

void TWinControl::HintChanged()
{
    if (QWidget* w = hwnd_ ? WidgetOf(hwnd_) : nullptr) {
        QString tip = ShowHint() ? QStr(Hint()) : QString();
        w->setToolTip(tip);
        if (peer_->inner)
            peer_->inner->setToolTip(tip);
    }
}

void TWinControl::EnabledChanged()
{
    if (hwnd_)
        EnableWindow(hwnd_, Enabled());
    if (peer_->inner)
        peer_->inner->setEnabled(Enabled());
}

void TWinControl::TextChanged()
{
    if (hwnd_)
        SetWindowText(hwnd_, text_.c_str());
}

void TWinControl::FontChanged()
{
    if (peer_->inner) {
        peer_->inner->setFont(QFontOf(Font()));
        QPalette pal = peer_->inner->palette();
        // The widgets differ in the palette role they draw text with, so the font's colour is put
        // into all three. The rest of the palette is kept by starting from the current one.
        for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            SetEnabledColor(pal, role, QColorOf(Font()->Color()));
        peer_->inner->setPalette(pal);
    }
    for (TControl* c : controls_)
        c->ParentFontChanged();
    Invalidate();
}

void TWinControl::ColorChanged()
{
    for (TControl* c : controls_)
        c->ParentColorChanged();
}

void TWinControl::ApplyWindowStyle()
{
    if (!hwnd_)
        return;
    TCreateParams p{};
    CreateParams(p);
    SetWindowLongPtr(hwnd_, GWL_STYLE, p.Style);
    SetWindowLongPtr(hwnd_, GWL_EXSTYLE, p.ExStyle);
}

void TWinControl::SetInnerMargins(int left, int top, int right, int bottom)
{
    // Kept in the peer because the margins are needed again when the widget is attached and at
    // every WM_SIZE.
    peer_->margins = QMargins(left, top, right, bottom);
    if (peer_->inner)
        peer_->inner->setGeometry(QRect(0, 0, ClientWidth(), ClientHeight()).marginsRemoved(peer_->margins));
}

void TWinControl::SetInnerVisible(bool visible)
{
    peer_->hidden = !visible;
    if (peer_->inner)
        peer_->inner->setVisible(visible);
}

void TWinControl::PaintWindow(HDC dc)
{
    HBRUSH b = CreateSolidBrush(ColorToRGB(Color()));
    RECT r = ClientRect();
    FillRect(dc, &r, b);
    DeleteObject(b);
}

int TWinControl::ExcludeOpaqueControls(HDC dc)
{
    int saved = 0;
    for (TControl* c : controls_) {
        auto* g = dynamic_cast<TGraphicControl*>(c);
        if (!g || !g->Opaque || !g->Visible() || g->Width() <= 0 || g->Height() <= 0)
            continue;
        // The state is saved once, before the first exclusion, so a single RestoreDC removes them
        // all. Zero means that nothing was saved and the caller has nothing to restore.
        if (!saved)
            saved = SaveDC(dc);
        ExcludeClipRect(dc, g->Left(), g->Top(), g->Left() + g->Width(), g->Top() + g->Height());
    }
    return saved;
}

void TWinControl::PaintControls(HDC dc)
{
    for (TControl* c : controls_) {
        auto* g = dynamic_cast<TGraphicControl*>(c);
        if (!g || !g->Visible())
            continue;
        int saved = SaveDC(dc);
        POINT org;
        GetViewportOrgEx(dc, &org);
        // The origin is moved so that the control can draw from (0, 0), and the clip keeps it
        // inside its own size. RestoreDC below undoes both; without it the next control would be
        // shifted and cut by this one.
        SetViewportOrgEx(dc, org.x + g->Left(), org.y + g->Top(), nullptr);
        IntersectClipRect(dc, 0, 0, g->Width(), g->Height());
        g->Canvas()->SetHandle(dc);
        g->Canvas()->Font()->Assign(g->Font());
        g->Paint();
        // The device context belongs to the current paint only, so the canvas must not keep it
        // after Paint returns.
        g->Canvas()->SetHandle(nullptr);
        RestoreDC(dc, saved);
    }
}

// The key passes the form's preview, then the control's own handler, then the form's dialog keys.
// Each handler gets it by reference and may replace it, or set it to 0 to end the key. False means
// the key is used up and must not reach the widget.
bool TWinControl::DoKeyDown(WORD& key, TShiftState shift)
{
    TForm* form = GetParentForm();
    if (form && form != this && form->KeyPreview && form->OnKeyDown) {
        form->OnKeyDown(form, key, shift);
        if (!key)
            return false;
    }
    if (OnKeyDown) {
        OnKeyDown(this, key, shift);
        if (!key)
            return false;
    }
    // Enter and Tab are withheld from the dialog handling when the control wants them for itself,
    // so that a multi-line editor can take a line break, for example.
    if (form && !(key == VK_RETURN && WantReturns()) && !(key == VK_TAB && WantTabs()) && form->DialogKey(key, shift))
        return false;
    return true;
}

bool TWinControl::DoKeyUp(WORD& key, TShiftState shift)
{
    TForm* form = GetParentForm();
    if (form && form != this && form->KeyPreview && form->OnKeyUp) {
        form->OnKeyUp(form, key, shift);
        if (!key)
            return false;
    }
    if (OnKeyUp)
        OnKeyUp(this, key, shift);
    return key != 0;
}

bool TWinControl::DoKeyPress(char& key)
{
    // The control's own filter comes before all handlers, so a character it refuses is never seen
    // by the form or by OnKeyPress.
    if (!FilterChar(key))
        return false;
    TForm* form = GetParentForm();
    if (form && form != this && form->KeyPreview && form->OnKeyPress) {
        form->OnKeyPress(form, key);
        if (!key)
            return false;
    }
    if (OnKeyPress)
        OnKeyPress(this, key);
    return key != 0;
}

void TWinControl::RouteMouse(TMessage& m)
{
    // Windows reports the leaving only once for each request. WM_MOUSELEAVE clears mouseInside_,
    // so the next entry asks again.
    if (m.Msg == WM_MOUSEMOVE && !mouseInside_) {
        // The first move inside: enter, and ask to be told of the leaving.
        mouseInside_ = true;
        TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd_, 0};
        TrackMouseEvent(&tme);
        if (OnMouseEnter)
            OnMouseEnter(this);
    }
    POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
    // A graphic control that was pressed keeps receiving the mouse until the release, even outside
    // its bounds, so that dragging works and MouseMessage can tell a cancelled click. Otherwise
    // the control under the pointer is used, if it is a graphic one.
    TControl* target = mouseControl_;
    if (!target) {
        TControl* hit = ControlAtPos(p);
        target = dynamic_cast<TGraphicControl*>(hit) ? hit : nullptr;
    }
    if (m.Msg == WM_MOUSEMOVE && target != hoverControl_) {
        if (hoverControl_)
            hoverControl_->MouseLeft();
        hoverControl_ = target;
        // A graphic control's cursor shows on the window it is drawn on.
        if (QWidget* w = WidgetOf(hwnd_)) {
            HCURSOR c = CursorHandle(target ? target->Cursor() : Cursor());
            if (c)
                w->setCursor(CursorShapeOf(c));
            else
                w->unsetCursor();
        }
        if (target && target->OnMouseEnter)
            target->OnMouseEnter(target);
    }
    if (!target) {
        MouseMessage(m);
        return;
    }
    bool down = m.Msg == WM_LBUTTONDOWN || m.Msg == WM_RBUTTONDOWN || m.Msg == WM_MBUTTONDOWN
                || m.Msg == WM_LBUTTONDBLCLK;
    bool up = m.Msg == WM_LBUTTONUP || m.Msg == WM_RBUTTONUP || m.Msg == WM_MBUTTONUP;
    if (down)
        mouseControl_ = target;
    TMessage child = m;
    // A press at (30, 40) on a control at (10, 25) arrives there as (20, 15). During a drag the
    // result can be negative, which the signed reading in MouseMessage allows for.
    child.LParam = MAKELPARAM(p.x - target->Left(), p.y - target->Top());
    target->WndProc(child);
    if (up)
        mouseControl_ = nullptr;
}

void TWinControl::DefaultHandler(TMessage& m) { m.Result = DefWindowProc(hwnd_, m.Msg, m.WParam, m.LParam); }

void TWinControl::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case EM_GETLINECOUNT:
        m.Result = TypedLines();
        return;
    case WM_IME_CHAR: {
        // An input method's character: a control with a Qt widget hears it as
        // Qt's commit, any other as its bytes in WM_CHAR, as DefWindowProc gives them.
        const unsigned ch = static_cast<unsigned>(m.WParam) & 0xFFFF;
        // The high byte is the first of the pair, so 0xD6D0 becomes the bytes D6 and D0 in that
        // order, while a value up to 0xFF is a single byte.
        const std::string gbk = ch > 0xFF ? std::string{static_cast<char>(ch >> 8), static_cast<char>(ch & 0xFF)}
                                          : std::string(1, static_cast<char>(ch));
        if (!peer_->inner) {
            for (char b : gbk)
                SendMessage(hwnd_, WM_CHAR, static_cast<unsigned char>(b), m.LParam);
            return;
        }
        QInputMethodEvent commit;
        commit.setCommitString(QStr(gbk));
        // The forwarding flag is not set here, so the widget's filter handles this commit like a
        // real one and runs its bytes through the key press events.
        QCoreApplication::sendEvent(peer_->inner, &commit);
        return;
    }
    case WM_PASTE:
        if (auto* line = qobject_cast<QLineEdit*>(peer_->inner.data()))
            line->paste();
        else if (auto* text = qobject_cast<QPlainTextEdit*>(peer_->inner.data()))
            text->paste();
        return;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd_, &ps);
        // An opaque graphic child paints over all of its part at once.
        if (const int saved = ExcludeOpaqueControls(dc)) {
            PaintWindow(dc);
            // The exclusion has to be lifted before PaintControls, or the opaque children would be
            // clipped out of their own areas and never drawn.
            RestoreDC(dc, saved);
        } else {
            PaintWindow(dc);
        }
        PaintControls(dc);
        EndPaint(hwnd_, &ps);
        return;
    }
    case WM_ERASEBKGND:
        // Reporting the background as erased leaves it to PaintWindow, which fills it during
        // WM_PAINT, and avoids a flicker between the two.
        m.Result = 1;
        return;
    case WM_SIZE: {
        int w = LOWORD(m.LParam), h = HIWORD(m.LParam);
        if (peer_->inner)
            peer_->inner->setGeometry(QRect(0, 0, w, h).marginsRemoved(peer_->margins));
        const bool byUser = !(GetWindowLongPtr(hwnd_, GWL_STYLE) & WS_CHILD) || ChildSizeMoving(hwnd_);
        if (byUser && (w != Width() || h != Height())) {
            // The user resized the window.
            TControl::width_ = w;
            TControl::height_ = h;
        }
        AlignControls();
        // This needs the size from before the change, so the old values are replaced only
        // afterwards. OnResize comes last and finds the children already in their new places.
        AnchorControls(oldClientWidth_, oldClientHeight_);
        oldClientWidth_ = ClientWidth();
        oldClientHeight_ = ClientHeight();
        Resized();
        DefaultHandler(m);
        return;
    }
    case WM_MOVE:
        if (!(GetWindowLongPtr(hwnd_, GWL_STYLE) & WS_CHILD)) {
            RECT r;
            GetWindowRect(hwnd_, &r);
            TControl::left_ = r.left;
            TControl::top_ = r.top;
        } else if (ChildSizeMoving(hwnd_)) {
            RECT r;
            GetWindowRect(hwnd_, &r);
            POINT p{r.left, r.top};
            ::ScreenToClient(GetParent(hwnd_), &p);
            TControl::left_ = p.x;
            TControl::top_ = p.y;
        }
        DefaultHandler(m);
        return;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        // A press the widget leaves comes back up to its window while it is
        // forwarded: the control's events run once, after the forwarding.
        if (KeyFilter::forwardingMouse)
            return;
        if (ForwardMouse(peer_->inner, m.Msg, m.WParam, m.LParam))
            MouseMessage(m);  // the control's own mouse events still run
        else
            RouteMouse(m);
        return;
    case WM_MOUSEWHEEL:
        if (OnMouseWheel) {
            bool handled = false;
            POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
            // Unlike the other mouse messages, the wheel message carries screen coordinates, and
            // they are handed to the handler unchanged. The default handling follows unless the
            // handler sets handled.
            OnMouseWheel(this, MouseShift(GET_KEYSTATE_WPARAM(m.WParam)), GET_WHEEL_DELTA_WPARAM(m.WParam), p,
                         handled);
            if (handled)
                return;
        }
        DefaultHandler(m);
        return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        WORD key = static_cast<WORD>(m.WParam);
        if (ForwardingKey())
            return;  // a key the Qt widget passed back up: already handled
        if (!DoKeyDown(key, KeyShift()))
            return;
        if (m.Msg == WM_SYSKEYDOWN && key == VK_F4)
            DefaultHandler(m);  // Alt+F4 closes the form
        else
            ForwardKey(peer_->inner, WM_KEYDOWN, key);
        return;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        WORD key = static_cast<WORD>(m.WParam);
        DoKeyUp(key, KeyShift());
        return;
    }
    case WM_CHAR: {
        if (ForwardingKey())
            return;
        char ch = static_cast<char>(m.WParam);
        // ch may have been changed by a handler, and the changed character is the one typed into
        // the widget.
        if (DoKeyPress(ch))
            ForwardKey(peer_->inner, WM_CHAR, static_cast<unsigned char>(ch));
        return;
    }
    case WM_MOUSELEAVE:
        // The graphic child is told first, then the window itself. Clearing the pointer makes the
        // next move over the same child count as a new entry.
        if (hoverControl_)
            hoverControl_->MouseLeft();
        hoverControl_ = nullptr;
        mouseInside_ = false;
        TControl::WndProc(m);
        return;
    default:
        DefaultHandler(m);
        return;
    }
}

// ---- TGraphicControl and TCustomControl ------------------------------------------------

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner), canvas_(new TCanvas) {}
TGraphicControl::~TGraphicControl() = default;

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner), canvas_(new TCanvas) {}
TCustomControl::~TCustomControl() = default;

void TCustomControl::PaintWindow(HDC dc)
{
    // The background is filled first so that Paint only has to draw the content. The canvas starts
    // with the control's font and colour each time, so changes made by an earlier Paint do not
    // carry over.
    TWinControl::PaintWindow(dc);
    canvas_->SetHandle(dc);
    canvas_->Font()->Assign(Font());
    canvas_->Brush()->SetColor(Color());
    Paint();
    canvas_->SetHandle(nullptr);
}
