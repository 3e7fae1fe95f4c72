// A rich edit with the flat border unless its border style is none.
#pragma once

#include "controls/SkinPaint.h"

class TXPRichEdit : public TRichEdit {
public:
    using TRichEdit::TRichEdit;
    TBorderStyle BorderStyle = bsSingle;

protected:
    void CreateWnd() override
    {
        TRichEdit::CreateWnd();
        SetInnerInset(BorderStyle == bsNone ? 0 : 1);
    }
    void PaintWindow(HDC dc) override
    {
        TRichEdit::PaintWindow(dc);
        if (BorderStyle != bsNone)
            DrawFlatBorder(this, dc, false);
    }
};
