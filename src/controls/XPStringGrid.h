// A string grid that paints all its cells itself: silver grid lines, a flat
// border, the current cell (or row) in the highlight colour.
#pragma once

#include "controls/SkinPaint.h"

constexpr COLORREF kGridBorderColor = 0xB99D7F;

class TXPStringGrid : public TStringGrid {
public:
    using TStringGrid::TStringGrid;
    void WndProc(TMessage& m) override;
    void OnPaint(HDC dc);
};
