// Page 22 of the trading panel: the active condition orders (pause, delete,
// fire now) and the fired ones, on two tabs.
#pragma once

#include "platform/Vcl.h"

#include <functional>
#include <string>
#include <vector>

class CTradeEngine;
class TXPButton;
class TXPListView;
class TXPTabControl;
struct ConditionOrder_Save_14;

class TConditionOrderPage : public TPanel {
public:
    TConditionOrderPage(TComponent* owner, CTradeEngine& engine);
    // Fills the list of the chosen tab (XPTabControl4Change).
    void Fill();

    TXPTabControl* XPTabControl4;
    TPanel* PanelConditionOrder;
    TXPButton* XPButtonCOPause;
    TXPButton* Button6;
    TXPButton* Button5;
    TXPButton* XPButton29;
    TXPListView* XPListViewConditionOrder;
    TImageList* ImageListCO; // 0 active, 1 paused
    // "修改" runs the dialog modally through this (tests answer it).
    std::function<int(TForm&)> runDialog;
    // A chosen active order's code, for the order entry's instrument box.
    std::function<void(const std::string&)> instrumentChosen;

private:
    void Layout();
    std::vector<ConditionOrder_Save_14> Selected() const;
    bool NeedSelection(const char8_t* text);
    void PauseClick(TObject*);
    void DeleteClick(TObject*);
    void FireClick(TObject*);
    void ModifyClick(TObject*);
    void SelectItem(TObject*, TListItem*, bool);
    // The pause button by the selection: "启用" when every selected order is paused.
    bool SetPauseButton();
    void ShowState(TListItem* item);

    CTradeEngine& engine_;
};
