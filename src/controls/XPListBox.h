// A flat-bordered list box that reports scrolling and hands owner drawing
// to OnDrawItem2 with the device context.
#pragma once

#include "controls/SkinPaint.h"

typedef std::function<void(TObject* Sender, UINT uSBCode, UINT uPos)> TXPScrollEvent;
typedef std::function<void(TObject* Sender, HDC hDC, int Index, const RECT& Rect, TOwnerDrawState State)>
    TXPDrawItemEvent;

class TXPListBox : public TListBox {
public:
    using TListBox::TListBox;
    TXPScrollEvent OnHScroll, OnVScroll;
    TXPDrawItemEvent OnDrawItem2;
    void WndProc(TMessage& m) override;

protected:
    void DrawItem(int index, RECT rect, TOwnerDrawState state) override;
    void PaintWindow(HDC dc) override
    {
        TListBox::PaintWindow(dc);
        DrawFlatBorder(this, dc, false);
    }
};
