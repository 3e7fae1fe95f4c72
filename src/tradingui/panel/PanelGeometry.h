// The arithmetic of the trading panel's layout: navigation indices, the
// order pane, the floating frame's hit test and the split of the lists block.
#pragma once

#include "platform/WinTypes.h"

// A navigation index (tree node or tab) as if the bank and statistics
// entries were both present.
int CanonicalIndex(int index, bool showTransfer, bool showStatistics);

// The order-entry pane's width, 0..287, from the panel's width less the
// navigation (docked), the command strip and the "<" button.
int OrderPaneWidth(int panelW, bool floating, int treeW, int cmdW, int collapseW);
// Its height: the splitter's minimum size, or less on a low panel.
int OrderPaneHeight(int panelH, bool floating, int tabH, int splitterMin);

// The floating panel's hit code for a client point (3-pixel border, 24-pixel caption zone).
LRESULT FloatingHitTest(int width, int height, int x, int y);

constexpr int kFloatMinWidth = 320, kFloatMinHeight = 265;

// The two panes of page F1: the ratio pane's size and the other's.
struct ListSplit {
    int first = 0, second = 0; // stacked: heights of upper and lower; side by side: widths of left and right
    bool secondShown = true;
};
// Stacked: the lower (LayOut2) pane is sized by the ratio; side by side the
// left (LayOut1) pane. Pane 0 (positions) never goes below 460 wide.
ListSplit SplitLists(bool sideBySide, int w, int h, int layOut1, int layOut2, int percent, int percentWidth);
// The ratio a drag leaves, as the share of the pane that SplitLists sizes
// with it, clamped as at load.
int RatioAfterDrag(bool sideBySide, int ratioPaneSize, int blockSize);
