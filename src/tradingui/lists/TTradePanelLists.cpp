// The panel's lists: built into the list panes, pointed at the panel and
// at the order entry their rows fill.
#include "controls/XPListView.h"
#include "controls/XPPushRadioButton.h"
#include "trading/auto/TConditionOrderPage.h"
#include "tradingui/orderentry/TOrderEntry.h"
#include "tradingui/panel/TTradePanel.h"
#include "tradingui/panel/TradePanelFrameAccess.h"

void TTradePanel::BuildLists()
{
    TradeListsHost host;
    host.page = [this] { return page_; };
    host.activateTradePanel = [this] { Activate(); };
    host.activateOrderPanel = [this] {
        if (access_ && orderEntry)
            access_->FocusOrderEntry();
        else
            Activate();
    };
    host.shortName = [this] { return shortName_; };
    host.settings = &settings_;
    tradeLists = std::make_unique<TTradeLists>(OwnerDrawPanel2, Panel14, OwnerDrawPanel3, engine_, std::move(host));
    if (!orderEntry)
        return;
    rowEntry = std::make_unique<TRowEntry>(*tradeLists, *orderEntry);
    TTradeLists& l = *tradeLists;
    TRowEntry& r = *rowEntry;
    l.closePositionInEntry = [&r](const InvestorPosition_Lite& p) { r.ClosePosition(p); };
    l.closeOrderInEntry = [&r](const CKestOrderField& o) { r.CloseFilledOrder(o); };
    l.reenterOrder = [&r](const CKestOrderField& o) { r.PrepareModifiedOrder(o); };
    auto codeRow = [&r](TObject*, TListItem* item, bool selected) {
        if (selected && item->SubItems()->Count() > kOrderCode - 1)
            r.OrderOrTradeRowSelected(item->SubItems()->Strings(kOrderCode - 1));
    };
    l.XPListView1->OnSelectItem = codeRow;
    l.XPListView2->OnSelectItem = codeRow;
    l.XPListView3->OnSelectItem = [&r](TObject*, TListItem* item, bool selected) {
        if (selected)
            r.PositionRowSelected(int(reinterpret_cast<intptr_t>(item->Data)));
    };
    // A row leads back to its position by its data, in the "套利" view too.
    orderEntry->selectedPositionRow = [&l] {
        TListItem* item = l.XPListView3->Selected();
        return item ? int(reinterpret_cast<intptr_t>(item->Data)) : -1;
    };
    orderEntry->selectedOrderIndex = [&l] {
        TListItem* item = l.XPListView1->Selected();
        return item ? int(reinterpret_cast<intptr_t>(item->Data)) : -1;
    };
    // A chosen active condition order's contract goes to the entry as a list row's does.
    if (ConditionOrderPage())
        ConditionOrderPage()->instrumentChosen = [&r](const std::string& code) { r.OrderOrTradeRowSelected(code); };
    for (TLabel* label : {orderEntry->Label20, orderEntry->Label36})
        if (label)
            label->OnClick = [&r, label](TObject*) { r.PriceLabelClick(label); };
}
