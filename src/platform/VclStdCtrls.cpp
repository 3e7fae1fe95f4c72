// Labels, buttons, check boxes, radio buttons, group boxes, edits and memos.
#include "platform/VclStdCtrls.h"
#include "platform/VclForms.h"
#include "platform/Text.h"
#include "platform/qt/VclCore.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QValidator>
#include <QTextCursor>

#include <algorithm>

namespace {

// Implements the common form controls. Labels and group boxes paint themselves; the others keep
// their state in the control and mirror it in a Qt widget made by CreateWnd, which this lookup
// returns, or null if there is none of that class. Setters therefore store the value first and
// then update the widget if it exists, and CreateWnd applies what was stored earlier. In edits and
// memos a SyncGuard marks the control's own writes, so that the change handlers react only to
// other changes. Those two count selection positions in GBK bytes and convert them to and from
// Qt's character indices.
template <class W>
W* InnerOf(TWinControlPeer* peer)
{
    return qobject_cast<W*>(peer->inner.data());
}

// Selects an edit's text when the keyboard brings the focus to it.
class AutoSelectFilter : public QObject {
public:
    AutoSelectFilter(TEdit* edit, QObject* parent) : QObject(parent), edit_(edit) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        // A mouse click is left out so that it can place the caret. The filter runs before the
        // edit handles the focus event, so the selection is queued to come after that handling.
        if (e->type() == QEvent::FocusIn && edit_->AutoSelect
            && static_cast<QFocusEvent*>(e)->reason() != Qt::MouseFocusReason)
            QMetaObject::invokeMethod(this, [this] { edit_->SelectAll(); }, Qt::QueuedConnection);
        return false;
    }

private:
    TEdit* edit_;
};

}  // namespace

// Every insertion into an edit, however it came (a key, an input method's
// commit, a paste or a drop), is put to the edit before it stays; a refused
// one is undone whole.
class EditInsertValidator : public QValidator {
public:
    EditInsertValidator(TEdit* edit, QObject* parent) : QValidator(parent), edit_(edit) {}

    // Compares the proposed text with text_, the last accepted one, and takes what lies between
    // their common start and common end as the insertion. For "1234" becoming "12x34", head is 2,
    // tail is 2 and "x" is judged.
    State validate(QString& input, int&) const override
    {
        if (edit_->Syncing())
            return Acceptable;  // the program's own text
        const QString before = QStr(edit_->text_);
        qsizetype head = 0;
        const qsizetype shorter = std::min(before.size(), input.size());
        while (head < shorter && before[head] == input[head])
            ++head;
        qsizetype tail = 0;
        // The limit keeps the tail from overlapping the head: for "11" becoming "111" head is 2
        // and tail must stay 0, leaving "1" as inserted. Without it the tail would count the same
        // characters again and the length would turn negative.
        while (tail < shorter - head && before[before.size() - 1 - tail] == input[input.size() - 1 - tail])
            ++tail;
        const QString inserted = input.mid(head, input.size() - head - tail);
        if (inserted.isEmpty())
            return Acceptable;  // only taken away
        // The place of the insertion is passed as a GBK byte offset, like the edit's other
        // positions.
        const AnsiString at = AStr(input.left(head));
        return edit_->AcceptsInsert(AStr(input), at.size(), AStr(inserted)) ? Acceptable : Invalid;
    }

private:
    TEdit* edit_;
};

// ---- TLabel ---------------------------------------------------------------------------

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner)
{
    SetBounds(0, 0, 65, 13);
}

void TLabel::SetAutoSize(bool a)
{
    autoSize_ = a;
    AdjustSize();
}

void TLabel::SetLinkStyle(bool link)
{
    link_ = link;
    TFontStyles style = Font()->Style();
    // Turning the style off sets the standard text colour and cursor, not whatever was there
    // before.
    Font()->SetStyle(link ? style << fsUnderline : style >> fsUnderline);
    Font()->SetColor(link ? clBlue : clWindowText);
    SetCursor(link ? crHandPoint : crDefault);
}

void TLabel::AdjustSize()
{
    // A wrapping label keeps the width it was given, since that width decides where its lines
    // break.
    if (!autoSize_ || WordWrap)
        return;
    // A memory context is enough for measuring, so the label needs no window.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font()->Handle());
    RECT r{0, 0, 0, 0};
    // A space stands in for an empty caption, so that the label keeps the height of a line.
    AnsiString text = Caption().empty() ? " " : Caption();
    // DT_CALCRECT only measures and enlarges r. The prefix flag must match the one in Paint, or an
    // "&" would be counted in one and not in the other.
    DrawText(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | (ShowAccelChar ? 0u : static_cast<UINT>(DT_NOPREFIX)));
    // The old font goes back before the context is deleted, as GDI requires of selected objects.
    SelectObject(dc, old);
    DeleteDC(dc);
    // A right-aligned label keeps its right edge and a centred one its centre,
    // so that a value growing with its caption stays where it was laid out.
    int left = Left();
    // Uses the old width, so it must come before SetBounds. A label at 100, 50 wide and growing to
    // 70, moves to 80 if right-aligned (right edge still 150) or to 90 if centred (centre still
    // 125).
    if (Alignment == taRightJustify)
        left += Width() - r.right;
    else if (Alignment == taCenter)
        left += (Width() - r.right) / 2;
    SetBounds(left, Top(), r.right, r.bottom);
}

void TLabel::Paint()
{
    TCanvas* c = Canvas();
    RECT r = ClientRect();
    // A transparent label skips the fill, so what lies behind it shows through.
    if (!Transparent) {
        c->Brush()->SetColor(Color());
        c->FillRect(r);
    }
    HDC dc = c->Handle();
    SelectObject(dc, Font()->Handle());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColorToRGB(Enabled() ? Font()->Color() : clGrayText));
    UINT flags = (Alignment == taCenter ? DT_CENTER : Alignment == taRightJustify ? DT_RIGHT : DT_LEFT)
                 | (WordWrap ? DT_WORDBREAK : DT_SINGLELINE) | (ShowAccelChar ? 0u : static_cast<UINT>(DT_NOPREFIX));
    // DrawText honours vertical alignment only with DT_SINGLELINE, so a wrapped label starts at
    // the top.
    if (!WordWrap)
        flags |= Layout == tlCenter ? DT_VCENTER : Layout == tlBottom ? DT_BOTTOM : DT_TOP;
    DrawText(dc, Caption().c_str(), static_cast<int>(Caption().size()), &r, flags);
}

// ---- TButton --------------------------------------------------------------------------

TButton::TButton(TComponent* AOwner) : TButtonControl(AOwner)
{
    SetBounds(0, 0, 75, 25);
    TabStop = true;
}

void TButton::CreateWnd()
{
    auto* b = new QPushButton(QStr(Caption()));
    // Keeps the keyboard focus from moving to the inner Qt button.
    b->setFocusPolicy(Qt::NoFocus);
    AttachInner(this, Peer(), b, true);
}

void TButton::TextChanged()
{
    TButtonControl::TextChanged();
    if (auto* b = InnerOf<QPushButton>(Peer()))
        b->setText(QStr(Caption()));
}

void TButton::MouseDown(TMouseButton b, TShiftState s, int x, int y)
{
    // The pressed look is set by hand, for the left button only; setDown emits no clicked signal,
    // so it can't cause a second click.
    if (auto* q = InnerOf<QPushButton>(Peer()); q && b == mbLeft)
        q->setDown(true);
    TButtonControl::MouseDown(b, s, x, y);
}

void TButton::MouseUp(TMouseButton b, TShiftState s, int x, int y)
{
    if (auto* q = InnerOf<QPushButton>(Peer()); q && b == mbLeft)
        q->setDown(false);
    TButtonControl::MouseUp(b, s, x, y);
}

void TButton::Click()
{
    // Set before the inherited Click, so that what runs there finds the result in place and may
    // still change it.
    if (TForm* f = GetParentForm(); f && ModalResult != mrNone)
        f->SetModalResult(ModalResult);
    TButtonControl::Click();
}

// ---- TCheckBox and TRadioButton ---------------------------------------------------------

TCheckBox::TCheckBox(TComponent* AOwner) : TButtonControl(AOwner)
{
    SetBounds(0, 0, 97, 17);
    TabStop = true;
}

void TCheckBox::CreateWnd()
{
    auto* b = new QCheckBox(QStr(Caption()));
    b->setFocusPolicy(Qt::NoFocus);
    AttachInner(this, Peer(), b, true);
    Sync();
}

void TCheckBox::Sync()
{
    if (auto* b = InnerOf<QCheckBox>(Peer())) {
        // The box must allow the third state when the program sets cbGrayed, even if AllowGrayed
        // keeps users from reaching it.
        b->setTristate(AllowGrayed || state_ == cbGrayed);
        b->setCheckState(state_ == cbChecked ? Qt::Checked : state_ == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked);
    }
}

void TCheckBox::TextChanged()
{
    TButtonControl::TextChanged();
    if (auto* b = InnerOf<QCheckBox>(Peer()))
        b->setText(QStr(Caption()));
}

void TCheckBox::SetState(TCheckBoxState s)
{
    // Setting the present state again does nothing, so Click runs once for each real change,
    // whether made by the user or by the program.
    if (s == state_)
        return;
    state_ = s;
    Sync();
    Click();
}

void TCheckBox::Clicked()
{
    // With AllowGrayed the cycle is unchecked, checked, grayed, unchecked; without it a grayed box
    // still goes to unchecked.
    switch (state_) {
    case cbUnchecked: SetState(cbChecked); break;
    case cbChecked: SetState(AllowGrayed ? cbGrayed : cbUnchecked); break;
    default: SetState(cbUnchecked); break;
    }
}

TRadioButton::TRadioButton(TComponent* AOwner) : TButtonControl(AOwner)
{
    SetBounds(0, 0, 113, 17);
}

void TRadioButton::CreateWnd()
{
    auto* b = new QRadioButton(QStr(Caption()));
    // Qt's own grouping is off because SetChecked does it; with it on, Qt would refuse to uncheck
    // the only checked button.
    b->setAutoExclusive(false);
    b->setFocusPolicy(Qt::NoFocus);
    AttachInner(this, Peer(), b, true);
    Sync();
}

void TRadioButton::Sync()
{
    if (auto* b = InnerOf<QRadioButton>(Peer()))
        b->setChecked(checked_);
    // A button drawn by its owner shows the state only when painted again; a
    // button of another parent is unchecked from outside its own click.
    if (HandleAllocated())
        InvalidateRect(Handle(), nullptr, FALSE);
}

void TRadioButton::TextChanged()
{
    TButtonControl::TextChanged();
    if (auto* b = InnerOf<QRadioButton>(Peer()))
        b->setText(QStr(Caption()));
}

void TRadioButton::SetChecked(bool c)
{
    if (c == checked_)
        return;
    checked_ = c;
    Sync();
    // Unchecking a button neither runs Click nor checks another, so a group may have none checked.
    if (!c)
        return;
    if (TWinControl* p = Parent())
        for (int i = 0; i < p->ControlCount(); ++i)
            if (auto* r = dynamic_cast<TRadioButton*>(p->Controls(i)); r && r != this && r->checked_) {
                // Changed directly rather than through SetChecked: the siblings with the same
                // parent are turned off and redrawn. Click comes last, when this button is the
                // only one checked.
                r->checked_ = false;
                r->Sync();
            }
    Click();
}

// ---- TGroupBox ------------------------------------------------------------------------

TGroupBox::TGroupBox(TComponent* AOwner) : TCustomControl(AOwner)
{
    SetBounds(0, 0, 185, 105);
}

void TGroupBox::Paint()
{
    TCanvas* c = Canvas();
    int th = c->TextHeight("0");
    // The frame starts at half the text height, so its top edge runs through the middle of the
    // caption. With a height of 12 the shadow starts at 6 and the highlight, one pixel further in,
    // at 7; together they look engraved.
    RECT frame{0, th / 2, Width(), Height()};
    c->Brush()->SetColor(clBtnShadow);
    c->FrameRect(frame);
    RECT inner{1, th / 2 + 1, Width() - 1, Height() - 1};
    c->Brush()->SetColor(clBtnHighlight);
    c->FrameRect(inner);
    if (!Caption().empty()) {
        // Drawn after the frames, with a space on each side, so that the caption interrupts the
        // top edge.
        c->Brush()->SetColor(Color());
        c->Font()->SetColor(Enabled() ? Font()->Color() : clGrayText);
        c->TextOut(8, 0, " " + Caption() + " ");
    }
}

// ---- TEdit ------------------------------------------------------------------------------

TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner)
{
    SetBounds(0, 0, 121, 21);
    SetColor(clWindow);
    TabStop = true;
}

void TEdit::CreateWnd()
{
    auto* e = new QLineEdit;
    AttachInner(this, Peer(), e, false);
    Peer()->relayClicks = true;
    e->installEventFilter(new AutoSelectFilter(this, e));
    QObject::connect(e, &QLineEdit::textChanged, e, [this](const QString&) {
        if (!Syncing())
            Edited();
    });
    // Brings over text, read-only state and password mode set before the window existed, and
    // installs the validator.
    Sync();
    ColorChanged();
}

void TEdit::Sync()
{
    auto* e = InnerOf<QLineEdit>(Peer());
    if (!e)
        return;
    // Tells both the validator and the textChanged handler that the text below is the control's
    // own.
    SyncGuard guard(this);
    e->setReadOnly(readOnly_);
    e->setEchoMode(passwordChar_ ? QLineEdit::Password : QLineEdit::Normal);
    if (!e->validator())
        e->setValidator(new EditInsertValidator(this, e));
    // setText moves the caret to the end and clears the undo history, so it is called only when
    // the text differs.
    if (AStr(e->text()) != text_)
        e->setText(QStr(text_));
}

// Handles a change made in the widget: limits and folds the text, writes it back if that altered
// it, then stores it in text_ and reports it.
void TEdit::Edited()
{
    auto* e = InnerOf<QLineEdit>(Peer());
    AnsiString now = AStr(e->text());
    AnsiString fixed = now;
    // The limit counts GBK bytes, not characters; 0 means no limit.
    if (maxLength_ > 0 && fixed.size() > static_cast<size_t>(maxLength_))
        fixed = CutGbk(fixed, static_cast<size_t>(maxLength_));
    if (CharCase != ecNormal)
        for (char& c : fixed)
            c = CharCase == ecUpperCase ? ToUpperAscii(c) : ToLowerAscii(c);
    if (fixed != now) {
        // Without the guard this setText would enter Edited again. The caret is put back because
        // setText moves it to the end.
        SyncGuard guard(this);
        int pos = std::min(e->cursorPosition(), static_cast<int>(QStr(fixed).size()));
        e->setText(QStr(fixed));
        e->setCursorPosition(pos);
    }
    // Nothing is reported when the limit undid the change: with a limit of 3, typing "d" after
    // "abc" gives "abcd", which is cut back to "abc".
    if (fixed == text_)
        return;
    text_ = fixed;
    Modified = true;
    if (OnChange)
        OnChange(this);
}

const AnsiString& TEdit::GetTextRef() const { return text_; }

void TEdit::TextChanged()
{
    // Text set by the program is cut to the limit too, and OnChange runs for it, but Modified
    // stays as it was.
    if (maxLength_ > 0 && text_.size() > static_cast<size_t>(maxLength_))
        text_ = CutGbk(text_, static_cast<size_t>(maxLength_));
    Sync();
    if (OnChange)
        OnChange(this);
}

void TEdit::ColorChanged()
{
    TWinControl::ColorChanged();
    if (auto* e = InnerOf<QLineEdit>(Peer())) {
        QPalette pal = e->palette();
        SetEnabledColor(pal, QPalette::Base, QColorOf(Color()));
        e->setPalette(pal);
    }
}

void TEdit::SetMaxLength(int n)
{
    // A negative limit counts as none. Text already too long is shortened through SetText.
    maxLength_ = std::max(n, 0);
    if (maxLength_ && text_.size() > static_cast<size_t>(maxLength_))
        SetText(CutGbk(text_, static_cast<size_t>(maxLength_)));
}

void TEdit::SetPasswordChar(char c) { passwordChar_ = c; Sync(); }
void TEdit::SetReadOnly(bool r) { readOnly_ = r; Sync(); }
void TEdit::SetNumbersOnly(bool n) { numbersOnly_ = n; Sync(); }

bool TEdit::AcceptsInsert(const AnsiString&, size_t, const AnsiString& inserted) const
{
    // Only the inserted part is judged, so text set earlier stays and can still be deleted. Just
    // ASCII digits pass; full-width ones are refused.
    return !numbersOnly_ || std::all_of(inserted.begin(), inserted.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void TEdit::SetFocus()
{
    TWinControl::SetFocus();
    if (AutoSelect)
        SelectAll();
}

void TEdit::SelectAll()
{
    if (auto* e = InnerOf<QLineEdit>(Peer()))
        e->selectAll();
}

void TEdit::ClearSelection()
{
    // Without a selection, del would remove the character after the caret, hence the test.
    if (auto* e = InnerOf<QLineEdit>(Peer()); e && e->hasSelectedText() && !readOnly_)
        e->del();
}

// Selection positions count GBK bytes, as the program measures text.
int TEdit::SelStart() const
{
    auto* e = InnerOf<QLineEdit>(Peer());
    if (!e)
        return 0;
    // selectionStart is -1 when nothing is selected, so the caret position is used then.
    int start = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
    // Two Chinese characters before the caret are index 2 in Qt but 4 here.
    return static_cast<int>(AStr(e->text().left(start)).size());
}

int TEdit::SelLength() const
{
    auto* e = InnerOf<QLineEdit>(Peer());
    return e ? static_cast<int>(AStr(e->selectedText()).size()) : 0;
}

AnsiString TEdit::SelText() const
{
    auto* e = InnerOf<QLineEdit>(Peer());
    return e ? AStr(e->selectedText()) : AnsiString();
}

namespace {

// The character index of a GBK byte offset in text.
int CharIndexOf(const AnsiString& gbk, int bytes)
{
    // Cuts the text at the byte offset and counts the characters left: offset 4 in two Chinese
    // characters followed by "ab" gives 2. A negative offset counts as 0.
    return static_cast<int>(QStr(CutGbk(gbk, static_cast<size_t>(std::max(bytes, 0)))).size());
}

}  // namespace

void TEdit::SetSelStart(int pos)
{
    if (auto* e = InnerOf<QLineEdit>(Peer())) {
        e->deselect();
        e->setCursorPosition(CharIndexOf(text_, pos));
    }
}

void TEdit::SetSelLength(int len)
{
    if (auto* e = InnerOf<QLineEdit>(Peer())) {
        // Both ends are converted from byte offsets separately, since a length in bytes can't be
        // used as a length in characters. From 0, a length of 4 over two Chinese characters
        // selects 2.
        int startBytes = SelStart();
        int from = CharIndexOf(text_, startBytes);
        int to = CharIndexOf(text_, startBytes + len);
        e->setSelection(from, to - from);
    }
}

// ---- TMemo ------------------------------------------------------------------------------

TMemo::TMemo(TComponent* AOwner) : TWinControl(AOwner), lines_(new TStringList)
{
    SetBounds(0, 0, 185, 89);
    SetColor(clWindow);
    TabStop = true;
    lines_->OnChange = [this](TObject*) {
        // pulling_ marks lines just taken from the widget; writing them back would reset the caret
        // and undo history while the user types.
        if (!pulling_)
            PushLines();
        if (OnChange)
            OnChange(this);
    };
}

TMemo::~TMemo()
{
    // The textChanged handler captures this and writes to lines_, so it is disconnected before the
    // members are destroyed.
    if (Peer()->inner)
        QObject::disconnect(Peer()->inner, nullptr, nullptr, nullptr);
}

void TMemo::CreateWnd()
{
    auto* e = new QPlainTextEdit;
    AttachInner(this, Peer(), e, false);
    QObject::connect(e, &QPlainTextEdit::textChanged, e, [this, e] {
        // Skips the text PushLines writes, which lines_ already holds.
        if (Syncing())
            return;
        pulling_ = true;
        lines_->SetText(AStr(e->toPlainText()));
        pulling_ = false;
    });
    e->setReadOnly(readOnly_);
    e->setLineWrapMode(wordWrap_ ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    PushLines();
    ColorChanged();
}

void TMemo::PushLines()
{
    auto* e = InnerOf<QPlainTextEdit>(Peer());
    if (!e)
        return;
    // Keeps the textChanged caused by setPlainText from being pulled back into lines_.
    SyncGuard guard(this);
    AnsiString text = lines_->Text();
    if (text.size() >= 2)
        text.resize(text.size() - 2);  // no empty line after the last
    e->setPlainText(QStr(text));
}

const AnsiString& TMemo::GetTextRef() const
{
    // Callers get a reference to cache_, so the text they see changes with the next call.
    cache_ = lines_->Text();
    return cache_;
}

// The lines' OnChange then fills the widget and runs the program's OnChange.
void TMemo::TextChanged() { lines_->SetText(text_); }

void TMemo::ColorChanged()
{
    TWinControl::ColorChanged();
    if (auto* e = InnerOf<QPlainTextEdit>(Peer())) {
        QPalette pal = e->palette();
        SetEnabledColor(pal, QPalette::Base, QColorOf(Color()));
        e->setPalette(pal);
    }
}

void TMemo::SetReadOnly(bool r)
{
    readOnly_ = r;
    if (auto* e = InnerOf<QPlainTextEdit>(Peer()))
        e->setReadOnly(r);
}

void TMemo::SetWordWrap(bool w)
{
    // Wrapping affects only the display; no line breaks are added to lines_.
    wordWrap_ = w;
    if (auto* e = InnerOf<QPlainTextEdit>(Peer()))
        e->setLineWrapMode(w ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TMemo::SelectAll()
{
    if (auto* e = InnerOf<QPlainTextEdit>(Peer()))
        e->selectAll();
}

int TMemo::SelStart() const
{
    auto* e = InnerOf<QPlainTextEdit>(Peer());
    if (!e)
        return 0;
    // Measures the widget's plain text before the selection in GBK bytes, so the count rests on
    // what the widget holds, not on lines_.
    return static_cast<int>(AStr(e->toPlainText().left(e->textCursor().selectionStart())).size());
}

int TMemo::SelLength() const
{
    auto* e = InnerOf<QPlainTextEdit>(Peer());
    if (!e)
        return 0;
    QTextCursor c = e->textCursor();
    return static_cast<int>(AStr(e->toPlainText().mid(c.selectionStart(), c.selectionEnd() - c.selectionStart())).size());
}

void TMemo::SetSelStart(int pos)
{
    if (auto* e = InnerOf<QPlainTextEdit>(Peer())) {
        QTextCursor c = e->textCursor();
        // Moves the caret without keeping the anchor, so an earlier selection is dropped.
        c.setPosition(CharIndexOf(AStr(e->toPlainText()), pos));
        e->setTextCursor(c);
    }
}

void TMemo::SetSelLength(int len)
{
    if (auto* e = InnerOf<QPlainTextEdit>(Peer())) {
        AnsiString text = AStr(e->toPlainText());
        // Read before the cursor moves, as the new selection starts where the present one does.
        int start = SelStart();
        QTextCursor c = e->textCursor();
        c.setPosition(CharIndexOf(text, start));
        // Keeping the anchor at the start makes this move a selection, with the caret at its end.
        c.setPosition(CharIndexOf(text, start + len), QTextCursor::KeepAnchor);
        e->setTextCursor(c);
    }
}

void TMemo::SetSelText(const AnsiString& text)
{
    if (auto* e = InnerOf<QPlainTextEdit>(Peer()))
        e->insertPlainText(QStr(text));
}

bool TMemo::CanUndo() const
{
    auto* e = InnerOf<QPlainTextEdit>(Peer());
    // setPlainText clears the history, so nothing can be undone right after PushLines.
    return e && e->document()->isUndoAvailable();
}

void TMemo::Undo()
{
    if (auto* e = InnerOf<QPlainTextEdit>(Peer()))
        e->undo();
}

void TMemo::CutToClipboard()
{
    if (auto* e = InnerOf<QPlainTextEdit>(Peer()))
        e->cut();
}

void TMemo::CopyToClipboard()
{
    if (auto* e = InnerOf<QPlainTextEdit>(Peer()))
        e->copy();
}

void TMemo::PasteFromClipboard()
{
    if (auto* e = InnerOf<QPlainTextEdit>(Peer()))
        e->paste();
}

void TMemo::ClearSelection()
{
    if (auto* e = InnerOf<QPlainTextEdit>(Peer()))
        e->textCursor().removeSelectedText();
}
