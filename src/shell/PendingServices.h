// What the frame calls of the trading engine and the trading panel. Until
// they are wired in, the trading library counts as unbound and every call
// here does nothing. Each moves to its own folder, under the same name.
#pragma once

#include <string>

class TMFrame;

// Trading engine.
bool TradeLibraryBound();  // the library's initialise entry was found
void StopLinkPort();  // the local trading-client link
void ClearConditionOrders();
// The logged-in investor's id, empty when there is none.
std::string GetInvestorId();
void TradeFinalize();
void FreeTradableContracts();
bool TradeLogOpen();
void WriteTradeLog(int eventId, const char* text);

// Trading panel.
void SetupTradePanel(TMFrame* frame, int mode);
std::string GetOpenPriceCaption();
std::string GetAvailVolumeCaption();
// What the panel keeps in the investor's Consign.ini.
struct TradePanelLayout {
    bool floating = false;
    bool collapsed = false;
    int left = 0, top = 0, width = 0, height = 0;
    int percent = 0, percentWidth = 0;
    int orderTag = 0;
};
TradePanelLayout GetTradePanelLayout(TMFrame* frame);
// The trading panel shows one of the trading pages with the quick-order panel on.
bool TradePanelOnTradingPage();
