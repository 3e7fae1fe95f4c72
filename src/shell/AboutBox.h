// "用户信息": who is logged in, to which server and until when, with the
// installation's title, company and telephone.
#pragma once

#include "platform/Vcl.h"

class TXPButton;

// The installation's name of the product (usersetting.ini [UserInfo] name),
// which the user information and the about box both show.
std::string ProductName();

class TAboutBox : public TForm {
public:
    explicit TAboutBox(TComponent* owner);

    // Fills the labels from the fields below and the settings.
    void ShowUserInfo();
    void FormPaint(TObject* Sender);

    int connectionState = 0;  // bit 0 the request link, bit 1 the real-time link
    int expiryDate = 0;  // yyyymmdd
    char userName[16] = {};

    TLabel* Label1;  // the title, painted by FormPaint
    TLabel* Label9;  // server
    TLabel* Label7;  // user name
    TLabel* Label8;  // expiry date
    TLabel* Label3;  // company
    TLabel* Label5;  // telephone
    TXPButton* OKButton;

private:
    void BuildControls();
};
