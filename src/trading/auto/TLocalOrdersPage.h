// The list of page 9 of the trading panel: the automatic orders a login found
// (kept orders, stop entries, condition orders), each deletable before the
// page's "确认". The controls sit on the page panel the trading panel gives.
#pragma once

#include "marketdata/MarketTypes.h"
#include "platform/Vcl.h"

#include <functional>

class CTradeEngine;
class TXPButton;
class TXPListView;

class TLocalOrdersPage {
public:
    TLocalOrdersPage(TWinControl* page, CTradeEngine& engine);
    // FillLocalOrderList: the engine's rows shown.
    void Fill();
    // The list and "全部删除" in a page of w x h (the page's own resize rule).
    void Layout(int w, int h);
    // Deletes the entry of a row (a separator or a foreign number does nothing).
    void DeleteRow(TListItem* item);

    TXPListView* XPListView5;
    TImageList* ImageList3; // the list's small images: only the row height
    TXPButton* XPButton51; // 全部删除
    // A chosen row's instrument, for the page container's active pane.
    std::function<void(STKPTR)> showInstrument;

private:
    void DrawItem(TCustomListView* list, TListItem* item, TCustomDrawState state, bool& defaultDraw);
    void ListMouseDown(TObject*, TMouseButton button, TShiftState, int x, int y);
    void SelectItem(TObject*, TListItem* item, bool selected);
    void DeleteAllClick(TObject*);
    void RefillKeepingBottomRow();

    CTradeEngine& engine_;
};
