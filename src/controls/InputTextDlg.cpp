#include "controls/InputTextDlg.h"

#include "controls/FormLayout.h"
#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPEdit.h"

namespace {

constexpr int kFormWidth = 300;
constexpr int kFormHeight = 128;
constexpr int kMargin = 14;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 24;

} // namespace

TInputTextDlg::TInputTextDlg(TComponent* owner) : TForm(owner)
{
    BuildControls();
    OnShow = Bind(this, &TInputTextDlg::FormShow);
}

void TInputTextDlg::BuildControls()
{
    SetCaption(u8"请输入"_gbk);
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetBounds(0, 0, kFormWidth, kFormHeight);
    Label1 = Make<TLabel>(this, kMargin, 12, kFormWidth - 2 * kMargin, 16, u8"请输入:");
    Edit1 = Make<TXPEdit>(this, kMargin, 32, kFormWidth - 2 * kMargin, 22);
    CheckBox1 = Make<TXPCheckBox>(this, kMargin, 62, 200, 18, u8"全部");
    CheckBox1->SetChecked(true);
    const int buttonTop = kFormHeight - kButtonHeight - 12;
    Button1 = Make<TXPButton>(this, kFormWidth - kMargin - 2 * kButtonWidth - 8, buttonTop, kButtonWidth,
                              kButtonHeight, u8"确定");
    Button1->Default = true;
    Button1->ModalResult = mrOk;
    Button2 = Make<TXPButton>(this, kFormWidth - kMargin - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight,
                              u8"取消");
    Button2->Cancel = true;
    Button2->ModalResult = mrCancel;
}

void TInputTextDlg::Setup(const AnsiString& caption, const AnsiString& prompt, const char8_t* checkCaption, int mode,
                          int maxLength)
{
    SetCaption(caption);
    Label1->SetCaption(prompt);
    CheckBox1->SetCaption(checkCaption ? GbkLiteral(checkCaption) : AnsiString());
    CheckBox1->SetVisible(checkCaption != nullptr);
    Edit1->Clear();
    mode_ = mode;
    Edit1->SetPasswordChar(mode == imPassword ? '*' : 0);
    Edit1->SetVisible(mode != imNone);
    Edit1->SetMaxLength(maxLength < 0 ? 0 : maxLength);
}

void TInputTextDlg::FormShow(TObject*)
{
    if (Edit1->Visible() && Edit1->CanFocus())
        Edit1->SetFocus();
}
