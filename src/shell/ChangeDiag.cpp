#include "shell/ChangeDiag.h"

#include "client/AccountLibrary.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "controls/FormLayout.h"

namespace {

TEdit* PasswordEdit(TWinControl* parent, int y, int maxLength)
{
    TEdit* e = Make<TEdit>(parent, 150, y, 160, 22);
    e->SetPasswordChar('*');
    e->SetMaxLength(maxLength);
    return e;
}

} // namespace

TChangeDiag::TChangeDiag(TComponent* owner) : TForm(owner)
{
    SetCaption(u8"更改登录密码"_gbk);
    SetBorderStyle(bsDialog);
    SetPosition(poOwnerFormCenter);
    SetBounds(0, 0, 330, 200);
    Make<TLabel>(this, 14, 18, 130, 16, u8"用户名:");
    EditUser = Make<TEdit>(this, 150, 14, 160, 22);
    EditUser->SetReadOnly(true);
    EditUser->SetEnabled(false);
    Make<TLabel>(this, 14, 48, 130, 16, u8"当前密码:");
    EditCurrent = PasswordEdit(this, 44, 0);
    Make<TLabel>(this, 14, 78, 134, 16, u8"新密码（不少于6位）:");
    EditNew = PasswordEdit(this, 74, 11);
    Make<TLabel>(this, 14, 108, 130, 16, u8"新密码确认:");
    EditConfirm = PasswordEdit(this, 104, 11);
    ButtonOk = Make<TButton>(this, 140, 152, 80, 26, u8"确定");
    ButtonOk->Default = true;
    ButtonOk->OnClick = Bind(this, &TChangeDiag::OkClick);
    ButtonCancel = Make<TButton>(this, 230, 152, 80, 26, u8"取消");
    ButtonCancel->Cancel = true;
    ButtonCancel->ModalResult = mrCancel;
    OnShow = Bind(this, &TChangeDiag::FormShow);
}

void TChangeDiag::FormShow(TObject*) { EditUser->SetText(userName); }

void TChangeDiag::Refuse(const char8_t* text, TEdit* clear1, TEdit* clear2)
{
    ShowBox(Handle(), GbkLiteral(text), u8"提示", MB_ICONWARNING);
    clear1->Clear();
    if (clear2)
        clear2->Clear();
    if (clear1->CanFocus())
        clear1->SetFocus();
}

void TChangeDiag::OkClick(TObject*)
{
    if (!IsAccountLibraryLoaded() && EditCurrent->Text() != password) {
        Refuse(u8"输入的“当前密码”不正确，请重新输入。  ", EditCurrent, nullptr);
        return;
    }
    const std::string fresh = EditNew->Text();
    if (fresh != EditConfirm->Text()) {
        Refuse(u8"两次输入的“新密码”不相同，请重新输入。  ", EditNew, EditConfirm);
        return;
    }
    if (fresh.size() < 6) {
        Refuse(u8"输入的“新密码”太短，请重新输入。  ", EditNew, EditConfirm);
        return;
    }
    if (fresh.size() > 11) {
        Refuse(u8"输入的“新密码”太长，请重新输入。  ", EditNew, EditConfirm);
        return;
    }
    SetModalResult(mrOk);
}
