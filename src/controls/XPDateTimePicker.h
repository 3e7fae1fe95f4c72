// A bordered control holding an edit that takes digits and turns the usual
// date separators into "-".
#pragma once

#include "controls/SkinPaint.h"

// The picker's edit: digits and backspace pass; , - . / \ become "-".
class TXPDateEdit : public TEdit {
public:
    using TEdit::TEdit;
    bool FilterChar(char& key) override;
    bool AcceptsInsert(const AnsiString& after, size_t at, const AnsiString& inserted) const override;
};

class TXPDateTimePicker : public TCustomControl {
public:
    explicit TXPDateTimePicker(TComponent* AOwner);
    ~TXPDateTimePicker() override;
    TXPDateEdit* Edit() const { return edit_; }
    void WndProc(TMessage& m) override;

protected:
    void CreateWnd() override;
    void PaintWindow(HDC dc) override;
    void BoundsChanged() override;

private:
    TXPDateEdit* edit_ = nullptr;
};
