// A check list box with the flat one-pixel border of the skinned dialogs.
#pragma once

#include "controls/SkinPaint.h"

class TXPCheckListBox : public TCheckListBox {
public:
    using TCheckListBox::TCheckListBox;

protected:
    void PaintWindow(HDC dc) override
    {
        TCheckListBox::PaintWindow(dc);
        DrawFlatBorder(this, dc, false);
    }
};
