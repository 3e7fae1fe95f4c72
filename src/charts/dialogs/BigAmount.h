// "大单提取": the volume from which a tick counts as a big order in the tick
// list, and whether big-order filtering stays on.
#pragma once

#include "platform/Vcl.h"

class TXPButton;
class TXPCheckBox;
class TXPEdit;
class TXPUpDown;

class TBigAmount : public TForm {
public:
    explicit TBigAmount(TComponent* owner);

    // The number in Edit1 within the up-down's range 0 to 32767.
    int Volume() const;

    TLabel* Label1 = nullptr;
    TLabel* Label2 = nullptr;
    TXPEdit* Edit1 = nullptr;
    TXPUpDown* UpDown1 = nullptr;
    TXPCheckBox* XPCheckBox1 = nullptr;
    TXPButton* Button1 = nullptr;

private:
    void BuildControls();
};
