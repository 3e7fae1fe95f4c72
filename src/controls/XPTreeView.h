// A tree view with the flat one-pixel border of the skinned dialogs.
#pragma once

#include "controls/SkinPaint.h"

class TXPTreeView : public TTreeView {
public:
    using TTreeView::TTreeView;

protected:
    void CreateWnd() override
    {
        TTreeView::CreateWnd();
        SetInnerInset(1);
    }
    void PaintWindow(HDC dc) override
    {
        TTreeView::PaintWindow(dc);
        DrawFlatBorder(this, dc, false);
    }
};
