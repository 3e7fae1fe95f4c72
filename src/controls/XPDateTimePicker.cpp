#include "controls/XPDateTimePicker.h"
#include "controls/XPStringGrid.h"

#include <algorithm>

bool TXPDateEdit::FilterChar(char& key)
{
    if ((key >= '0' && key <= '9') || key == '\b')
        return true;
    if (key == ',' || key == '-' || key == '.' || key == '/' || key == '\\') {
        key = '-';
        return true;
    }
    return false;
}

// A pasted or committed run holds what typing can make: digits and "-".
bool TXPDateEdit::AcceptsInsert(const AnsiString&, size_t, const AnsiString& inserted) const
{
    return std::all_of(inserted.begin(), inserted.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
}

TXPDateTimePicker::TXPDateTimePicker(TComponent* AOwner) : TCustomControl(AOwner)
{
    TabStop = true;
    SetBounds(0, 0, 100, 21);
}

// The edit is a child control: its parent deletes it.
TXPDateTimePicker::~TXPDateTimePicker() = default;

void TXPDateTimePicker::CreateWnd()
{
    TCustomControl::CreateWnd();
    edit_ = new TXPDateEdit(this);
    edit_->SetParent(this);
    edit_->Font()->Assign(Font());
    BoundsChanged();
}

void TXPDateTimePicker::BoundsChanged()
{
    TCustomControl::BoundsChanged();
    if (edit_)
        edit_->SetBounds(2, 2, Width() - 12, Height() - 4);
}

void TXPDateTimePicker::PaintWindow(HDC dc)
{
    TCustomControl::PaintWindow(dc);
    HBRUSH b = CreateSolidBrush(kGridBorderColor);
    RECT r{0, 0, Width(), Height()};
    FrameRect(dc, &r, b);
    DeleteObject(b);
}

void TXPDateTimePicker::WndProc(TMessage& m)
{
    if ((m.Msg == WM_KEYDOWN || m.Msg == WM_KEYUP) && edit_) {
        m.Result = SendMessage(edit_->Handle(), m.Msg, m.WParam, m.LParam);
        return;
    }
    TCustomControl::WndProc(m);
    if (m.Msg == WM_SETFOCUS && edit_) {
        edit_->SelectAll();
        edit_->SetFocus();
    }
}
