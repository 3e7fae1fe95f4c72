// Standard controls: labels, buttons, check boxes, group boxes, edits and memos.
#pragma once

#include "platform/VclControls.h"

enum TTextLayout { tlTop, tlCenter, tlBottom };

// A text drawn on its parent. A link-style label shows its caption
// underlined in the link colour with a hand cursor.
class TLabel : public TGraphicControl {
public:
    explicit TLabel(TComponent* AOwner);
    void Paint() override;
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool a);
    bool WordWrap = false;
    bool Transparent = true;
    TAlignment Alignment = taLeftJustify;
    TTextLayout Layout = tlTop;
    bool ShowAccelChar = true;
    // Link style: underline, link colour and the hand cursor.
    void SetLinkStyle(bool link);
    bool LinkStyle() const { return link_; }

protected:
    void TextChanged() override { AdjustSize(); }
    void FontChanged() override { AdjustSize(); }

private:
    void AdjustSize();
    bool autoSize_ = true;
    bool link_ = false;
};

class TButtonControl : public TWinControl {
public:
    using TWinControl::TWinControl;
};

// A push button; clicking sets the form's ModalResult to its own.
class TButton : public TButtonControl {
public:
    explicit TButton(TComponent* AOwner);
    void Click() override;
    int ModalResult = 0;  // a TModalResult
    bool Default = false;
    bool Cancel = false;

protected:
    void CreateWnd() override;
    void TextChanged() override;
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
    void MouseUp(TMouseButton b, TShiftState s, int x, int y) override;
};

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

// Setting Checked, like a click, runs OnClick.
class TCheckBox : public TButtonControl {
public:
    explicit TCheckBox(TComponent* AOwner);
    bool Checked() const { return state_ == cbChecked; }
    void SetChecked(bool c) { SetState(c ? cbChecked : cbUnchecked); }
    TCheckBoxState State() const { return state_; }
    void SetState(TCheckBoxState s);
    bool AllowGrayed = false;
    TAlignment Alignment = taRightJustify;

protected:
    void CreateWnd() override;
    void TextChanged() override;
    void Clicked() override;

private:
    void Sync();
    TCheckBoxState state_ = cbUnchecked;
};

// Checking one unchecks the radio buttons beside it (same parent).
class TRadioButton : public TButtonControl {
public:
    explicit TRadioButton(TComponent* AOwner);
    bool Checked() const { return checked_; }
    void SetChecked(bool c);

protected:
    void CreateWnd() override;
    void TextChanged() override;
    void Clicked() override { SetChecked(true); }

private:
    void Sync();
    bool checked_ = false;
};

// A frame with a caption that holds other controls.
class TGroupBox : public TCustomControl {
public:
    explicit TGroupBox(TComponent* AOwner);
    void Paint() override;
};

enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

// A one-line edit. Text is GBK; MaxLength counts bytes, as the GBK
// program does (0: no limit).
class TEdit : public TWinControl {
public:
    explicit TEdit(TComponent* AOwner);
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int n);
    char PasswordChar() const { return passwordChar_; }
    void SetPasswordChar(char c);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool r);
    // Only the digits 0-9 can be typed.
    bool NumbersOnly() const { return numbersOnly_; }
    void SetNumbersOnly(bool n);
    TEditCharCase CharCase = ecNormal;
    bool AutoSelect = true;
    void SelectAll();
    void ClearSelection();
    void Clear() { SetText(""); }
    int SelStart() const;
    void SetSelStart(int pos);
    int SelLength() const;
    void SetSelLength(int len);
    AnsiString SelText() const;
    bool Modified = false;
    TNotifyEvent OnChange;

protected:
    const AnsiString& GetTextRef() const override;
    void CreateWnd() override;
    void TextChanged() override;
    void ColorChanged() override;

private:
    void Sync();
    void Edited();
    int maxLength_ = 0;
    char passwordChar_ = 0;
    bool readOnly_ = false;
    bool numbersOnly_ = false;
};

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// Several lines of plain text; Lines follows what is typed.
class TMemo : public TWinControl {
public:
    explicit TMemo(TComponent* AOwner);
    ~TMemo() override;
    TStrings* Lines() const { return lines_.get(); }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool r);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool w);
    TScrollStyle ScrollBars = ssNone;
    int MaxLength = 0;
    void Clear() { lines_->Clear(); }
    void SelectAll();
    TNotifyEvent OnChange;

protected:
    const AnsiString& GetTextRef() const override;
    void CreateWnd() override;
    void TextChanged() override;
    void ColorChanged() override;

private:
    void PushLines();
    std::unique_ptr<TStringList> lines_;
    bool readOnly_ = false;
    bool wordWrap_ = true;
    bool pulling_ = false;
    mutable AnsiString cache_;
};
