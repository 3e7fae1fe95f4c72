// A memo with the flat one-pixel border of the skinned dialogs.
#pragma once

#include "controls/SkinPaint.h"

class TXPMemo : public TMemo {
public:
    using TMemo::TMemo;

protected:
    void CreateWnd() override
    {
        TMemo::CreateWnd();
        SetInnerInset(1);
    }
    void PaintWindow(HDC dc) override
    {
        TMemo::PaintWindow(dc);
        DrawFlatBorder(this, dc, false);
    }
};
