// A flat-bordered report list that offers its scrolling and double clicks
// to the form first.
#pragma once

#include "controls/SkinPaint.h"

typedef std::function<void(UINT uSBCode, UINT uPos, HWND hScroll, bool* handled)> TXPListScrollEvent;

class TXPListView : public TListView {
public:
    explicit TXPListView(TComponent* AOwner) : TListView(AOwner)
    {
        // Full-row selection, and columns the user can drag to another place.
        RowSelect = true;
        HeaderDragDrop = true;
    }
    std::function<void(int X, int Y)> OnLButtonDblClk;
    TXPListScrollEvent OnHScroll, OnVScroll;
    // The flat header: white, a bottom line and separators in the border colour.
    bool FlatHeader = false;
    static void OnHeaderEraseBkgnd(TXPListView* view, HDC dc);
    static void OnHeaderPaint(TXPListView* view, HDC dc);
    void WndProc(TMessage& m) override;

protected:
    void PaintWindow(HDC dc) override;
};
