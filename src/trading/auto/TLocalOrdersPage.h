// Page 9 of the trading panel: the automatic orders a login found (kept
// orders, stop entries, condition orders), each deletable before "确认".
#pragma once

#include "platform/Vcl.h"

class CTradeEngine;
class TXPButton;
class TXPListView;

class TLocalOrdersPage : public TPanel {
public:
    TLocalOrdersPage(TComponent* owner, CTradeEngine& engine);
    // FillLocalOrderList: the engine's rows shown.
    void Fill();

    TXPListView* XPListView5;
    TXPButton* XPButton51; // 全部删除
    TXPButton* XPButton50; // 确认

private:
    void ListMouseDown(TObject*, TMouseButton button, TShiftState, int x, int y);
    void DeleteAllClick(TObject*);
    void ConfirmClick(TObject*);

    CTradeEngine& engine_;
};
