// A combo box with the flat one-pixel border of the skinned dialogs.
#pragma once

#include "controls/SkinPaint.h"

class TXPComboBox : public TComboBox {
public:
    using TComboBox::TComboBox;

protected:
    void CreateWnd() override
    {
        TComboBox::CreateWnd();
        SetInnerInset(1);
    }
    void PaintWindow(HDC dc) override
    {
        TComboBox::PaintWindow(dc);
        DrawFlatBorder(this, dc, false);
    }
};
