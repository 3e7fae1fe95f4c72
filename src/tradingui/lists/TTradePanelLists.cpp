// The panel's lists: built into the list panes and pointed at the panel.
#include "tradingui/panel/TTradePanel.h"

void TTradePanel::BuildLists()
{
    TradeListsHost host;
    host.page = [this] { return page_; };
    host.activateTradePanel = [this] { Activate(); };
    host.activateOrderPanel = [this] { Activate(); };
    host.shortName = [this] { return shortName_; };
    host.settings = &settings_;
    tradeLists = std::make_unique<TTradeLists>(OwnerDrawPanel2, Panel14, OwnerDrawPanel3, engine_, std::move(host));
}
