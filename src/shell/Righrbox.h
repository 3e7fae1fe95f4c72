// "关于": the program's picture and version, with links to the notes of
// this version and to the maker's site.
#pragma once

#include "platform/Vcl.h"

class TXPButton;

class Trighrbox : public TForm {
public:
    explicit Trighrbox(TComponent* owner);

    // ".\about.bmp" over the built-in picture; the version label.
    void FormCreate();
    void Label10Click(TObject* Sender);  // the version: the update notes
    void Label8Click(TObject* Sender);  // the web address

    TImage* Image1;
    TLabel* Label10;  // version
    TLabel* Label8;  // web address
    TLabel* ProductLabel;  // the product's name, as the user information shows it
    TXPButton* OKButton;

private:
    void BuildControls();
    void OpenAddress(const std::string& address);
};
