/*
 * Answers the frame's trading calls with fixed values: false, empty text or no action.
 */
#include "shell/PendingServices.h"

#include "shell/MFrame.h"

bool TradeLibraryBound() { return false; }
void StopLinkPort() {}
void ClearConditionOrders() {}
std::string GetInvestorId() { return {}; }
void TradeFinalize() {}
void FreeTradableContracts() {}
bool TradeLogOpen() { return false; }
void WriteTradeLog(int, const char*) {}

void SetupTradePanel(TMFrame*, int) {}
std::string GetOpenPriceCaption() { return {}; }
std::string GetAvailVolumeCaption() { return {}; }

TradePanelLayout GetTradePanelLayout(TMFrame* frame)
{
    TradePanelLayout l;
    // Only the height comes from the live panel, so frame and its Panel7 must exist; the other
    // fields keep their defaults.
    l.height = frame->Panel7->Height();
    return l;
}

bool TradePanelOnTradingPage() { return false; }
