// A one-line input (plain text, password or none) with an optional check
// box, shown modally by commands that need a name, a number or a password.
#pragma once

#include "platform/Vcl.h"

class TXPButton;
class TXPCheckBox;
class TXPEdit;

class TInputTextDlg : public TForm {
public:
    enum InputMode { imText = 0, imPassword = 1, imNone = 2 };

    explicit TInputTextDlg(TComponent* owner);

    // caption and prompt are GBK; checkCaption null hides the check box; a
    // negative maxLength means no limit.
    void Setup(const AnsiString& caption, const AnsiString& prompt, const char8_t* checkCaption, int mode,
               int maxLength);
    int Mode() const { return mode_; }

    TLabel* Label1;
    TXPEdit* Edit1;
    TXPCheckBox* CheckBox1;
    TXPButton* Button1;   // 确定
    TXPButton* Button2;   // 取消

private:
    void BuildControls();
    void FormShow(TObject*);
    int mode_ = imText;
};
