// The objects of the keyboard layout, the fast order panel and the
// quick-deal bar that the order entry holds, with the link they share.
#pragma once

#include "tradingui/orderentry/FastOrderPanel.h"
#include "tradingui/orderentry/KeyboardOrderLayout.h"
#include "tradingui/orderentry/OrderEntryLink.h"
#include "tradingui/orderentry/QuickDealBar.h"

#include <memory>
#include <string>
#include <vector>

struct OrderEntryLayouts {
    OrderEntryLink link;
    std::unique_ptr<KeyboardOrderLayout> keyboard;
    std::unique_ptr<FastOrderPanel> fast;
    std::unique_ptr<QuickDealBar> bar;
    std::vector<std::string> names; // the storage of the names handed to the panel
};
