// A draw grid that shows its form the mouse buttons and keys first, and
// tells it when a paint has finished.
#pragma once

#include "controls/SkinPaint.h"

typedef std::function<void(TObject* Sender, int x, int y, bool* pHandled)> TGridMouseEvent;
typedef std::function<void(TObject* Sender, DWORD dwKey, bool* pHandled)> TGridKeyEvent;

class TMsgDrawGrid : public TDrawGrid {
public:
    using TDrawGrid::TDrawGrid;
    TGridMouseEvent OnLButtonDown, OnLButtonUp, OnRButtonDown, OnRButtonUp;
    TGridKeyEvent OnKeyDown2, OnKeyUp2;
    TNotifyEvent OnPainted;
    // OnColWidthsChanged is the grid's own event.

    void WndProc(TMessage& m) override;
    void Paint() override;
};
