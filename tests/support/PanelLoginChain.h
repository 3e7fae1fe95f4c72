// The trading panel's login as the trader makes it: an account, a password
// and a dynamic password typed, login pressed, and every notice page of the
// chain confirmed until the trading page shows (or the tries run out).
#pragma once

#include "tradingui/panel/TTradePanel.h"

#include <functional>
#include <string>

// pump runs the event loop for the given milliseconds.
inline void LogInToTradingPage(TTradePanel& panel, const std::string& account, const std::string& password,
                               const std::function<void(int)>& pump)
{
    panel.XPComboBox1->SetText(account);
    panel.XPEdit5->SetText(password);
    panel.XPComboBoxSecurityType->SetItemIndex(1);
    panel.XPEditSK1->SetText("135790");
    panel.LoginClick();
    for (int i = 0; i < 500 && panel.Page() != kPanelTrading; ++i) {
        pump(10);
        const int p = panel.Page();
        if (p == kPanelLoginNotice || p == kPanelBrokerNotice || p == kPanelSystemNotice || p == kPanelStatement)
            panel.ConfirmClick();
        else if (p == kPanelLocalOrders)
            panel.LocalOrdersConfirmClick();
    }
}
