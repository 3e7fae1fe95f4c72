// The overlay of a border drag: a child window of the main frame shared by
// all pages.
#pragma once

#include "foundation/EWnd.h"

class TMultiViewMain;

// The overlay that carries the XOR bar of a border drag. It shows a copy of
// the page beneath it, so the XOR pen combines with what the panes show.
class TTranspWnd : public EWnd {
public:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Placed over rect (parent coordinates) with a copy of the page and its panes.
    void ShowOver(TMultiViewMain* page, const RECT& rect);
    void Hide();
    // A bar of three one-pixel lines around pos (page coordinates) across
    // span, vertical or horizontal, drawn with a white XOR pen.
    void XorBar(bool vertical, int pos, int from, int to);
};
