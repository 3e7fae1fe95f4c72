#include "controls/XPImgEdit.h"

namespace {
constexpr int kTextInset = 2;  // between the text rectangle's left and the first character
constexpr WPARAM kCtrlA = 1;   // the character Ctrl+A types

bool IsGbkLead(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x81 && b <= 0xFE;
}
}  // namespace

TXPImgEdit::TXPImgEdit(TComponent* AOwner) : TMemo(AOwner)
{
    SetWordWrap(false);
}

void TXPImgEdit::CreateWnd()
{
    TMemo::CreateWnd();
    // The text widget keeps the caret, keys and selection; the picture is ours.
    SetInnerVisible(false);
}

void TXPImgEdit::SetImages(TImageList* list) { images_.Set(list); }

void TXPImgEdit::Set(int& field, int value)
{
    field = value;
    RepaintNow(this);
}

void TXPImgEdit::SetPasswordChar(char c)
{
    passwordChar_ = c;
    RepaintNow(this);
}

void TXPImgEdit::SetHighlightTextColor(TColor c)
{
    highlightText_ = c;
    RepaintNow(this);
}

void TXPImgEdit::SetHighlightBKColor(TColor c)
{
    highlightBk_ = c;
    RepaintNow(this);
}

void TXPImgEdit::TextChanged()
{
    TMemo::TextChanged();
    RepaintNow(this);  // every change of the text is repainted from the picture up
}

void TXPImgEdit::EnabledChanged()
{
    TMemo::EnabledChanged();
    if (HandleAllocated())
        InvalidateRect(Handle(), nullptr, FALSE);
}

void TXPImgEdit::WndProc(TMessage& m)
{
    if (m.Msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(Handle(), &ps);
        OnPaint(dc);
        EndPaint(Handle(), &ps);
        m.Result = 0;
        return;
    }
    if (m.Msg == WM_CHAR && m.WParam == kCtrlA)
        return;  // the select-all key is no character to type
    TMemo::WndProc(m);
    switch (m.Msg) {
    case WM_SETFOCUS: OnFocusChange(true, true); break;
    case WM_KILLFOCUS: OnFocusChange(false, true); break;
    case WM_MOUSEMOVE:
        if (!hover_) {
            hover_ = 1;
            RequestMouseLeave(Handle());
            RepaintNow(this);
        }
        break;
    case WM_MOUSELEAVE:
        if (hover_) {
            hover_ = 0;
            RepaintNow(this);
        }
        break;
    case WM_LBUTTONDOWN:
        // The text widget is hidden under the picture: a click focuses the control itself.
        if (!Focused())
            SetFocus();
        SetSelStart(CaretAt(GET_X_LPARAM(m.LParam)));
        SetSelLength(0);
        RepaintNow(this);
        break;
    case WM_KEYDOWN:
        if (m.WParam == 'A' && GetKeyState(VK_CONTROL) < 0)
            SelectAll();
        RepaintNow(this);
        break;
    case WM_CHAR: RepaintNow(this); break;  // typing moves the text, the caret or the selection
    default: break;
    }
}

AnsiString TXPImgEdit::ShownText() const
{
    AnsiString shown = Text();
    if (shown.size() >= 2 && shown.compare(shown.size() - 2, 2, "\r\n") == 0)
        shown.resize(shown.size() - 2);  // the lines' text ends each line, the window's does not
    if (passwordChar_)
        shown.assign(shown.size(), passwordChar_);
    return shown;
}

int TXPImgEdit::CaretAt(int x)
{
    const AnsiString shown = ShownText();
    const int n = static_cast<int>(shown.size());
    HDC dc = GetDC(Handle());
    HGDIOBJ oldFont = SelectObject(dc, Font()->Handle());
    x -= clientRectLeft_ + kTextInset;
    // The boundary nearest the click; a double-byte character is never split.
    int best = 0, bestDistance = x < 0 ? -x : x;
    for (int i = 0; i < n;) {
        i += IsGbkLead(shown[i]) && i + 1 < n ? 2 : 1;
        SIZE extent{};
        GetTextExtentPoint32(dc, shown.c_str(), i, &extent);
        const int distance = extent.cx > x ? extent.cx - x : x - extent.cx;
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    SelectObject(dc, oldFont);
    ReleaseDC(Handle(), dc);
    return best;
}

void TXPImgEdit::OnFocusChange(bool entered, bool invalidate)
{
    if (entered == static_cast<bool>(editing_))
        return;
    editing_ = entered ? 1 : 0;
    if (entered && OnEnter)
        OnEnter(this);
    if (!entered) {
        if (OnExit)
            OnExit(this);
        SetSelLength(0);
    }
    if (invalidate)
        Invalidate();
}

void TXPImgEdit::OnPaint(HDC dc)
{
    if (!images_) {
        // Nothing of its own: the parent's colour shows.
        FillParentBackground(this, dc, Width(), Height());
        return;
    }
    int index = !Enabled() ? imageDisable_ : editing_ ? imageEditting_ : hover_ ? imageHover_ : imageNormal_;
    TCanvas canvas;
    canvas.SetHandle(dc);
    images_->Draw(&canvas, 0, 0, index, true);
    canvas.SetHandle(nullptr);
    DrawCaption(dc);
}

void TXPImgEdit::DrawCaption(HDC dc)
{
    RECT r{clientRectLeft_, clientRectTop_, Width() + clientRectLeft_, Height() + clientRectTop_};
    if (r.right > r.left && r.bottom > r.top) {
        HGDIOBJ oldFont = SelectObject(dc, Font()->Handle());
        int oldMode = SetBkMode(dc, TRANSPARENT);
        COLORREF oldColor = SetTextColor(dc, Enabled() ? ColorToRGB(Font()->Color()) : kDisabledCaptionColor);
        AnsiString shown = ShownText();
        RECT text{r.left + kTextInset, r.top, r.right, r.bottom};
        DrawText(dc, shown.c_str(), static_cast<int>(shown.size()), &text, DT_WORDBREAK);
        int s = SelStart(), n = SelLength();
        if (n > 0 && s >= 0 && s + n <= static_cast<int>(shown.size())) {
            SIZE before{};
            GetTextExtentPoint32(dc, shown.c_str(), s, &before);
            SetBkMode(dc, OPAQUE);
            SetTextColor(dc, ColorToRGB(highlightText_));
            COLORREF oldBk = SetBkColor(dc, ColorToRGB(highlightBk_));
            RECT sel{text.left + before.cx, text.top, text.right + before.cx, text.bottom};
            DrawText(dc, shown.c_str() + s, n, &sel, DT_WORDBREAK);
            SetBkColor(dc, oldBk);
        }
        SetTextColor(dc, oldColor);
        SetBkMode(dc, oldMode);
        SelectObject(dc, oldFont);
    }
    // The editing state follows the focus even when a focus message was missed.
    OnFocusChange(Focused(), false);
}
