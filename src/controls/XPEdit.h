// A one-line edit with the flat one-pixel border of the skinned dialogs.
#pragma once

#include "controls/SkinPaint.h"

class TXPEdit : public TEdit {
public:
    using TEdit::TEdit;

protected:
    void CreateWnd() override
    {
        TEdit::CreateWnd();
        SetInnerInset(2);
    }
    void PaintWindow(HDC dc) override
    {
        TEdit::PaintWindow(dc);
        DrawFlatBorder(this, dc, true);
    }
};
