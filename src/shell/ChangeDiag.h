// The dialog in which the user changes the login password.
#pragma once

#include "platform/Vcl.h"

class TChangeDiag : public TForm {
public:
    explicit TChangeDiag(TComponent* owner);

    char userName[32] = {};
    char password[32] = {};  // the current one, for the check without the account library

    TEdit* EditUser;
    TEdit* EditCurrent;
    TEdit* EditNew;
    TEdit* EditConfirm;
    TButton* ButtonOk;
    TButton* ButtonCancel;

private:
    void FormShow(TObject*);
    void OkClick(TObject*);
    void Refuse(const char8_t* text, TEdit* clear1, TEdit* clear2);
};
