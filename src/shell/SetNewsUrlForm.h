// "设置新闻地址": the address of a web-page pane.
#pragma once

#include "platform/Vcl.h"

class TXPButton;
class TXPEdit;

class TTSetNewsUrlForm : public TForm {
public:
    explicit TTSetNewsUrlForm(TComponent* owner);

    // Keeps at most 127 characters of the edit and closes with OK.
    void XPButton1Click(TObject* Sender);

    char url[128] = {};  // empty unless closed with OK
    TXPEdit* XPEdit1;
    TXPButton* XPButton1;
};
