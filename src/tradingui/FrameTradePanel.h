// What the main frame asks of the trading panel: the order entry's
// instrument and prices for the quote road, and the named controls, focus,
// layout, lock and page state for the keyboard routing. The trading panel
// installs its implementation; until it does, the frame sees no panel.
// Tests install recording fakes.
#pragma once

#include "marketdata/MarketTypes.h"
#include "platform/WinTypes.h"

#include <string>

struct RealQuoteRecord;

class FrameTradePanel {
public:
    virtual ~FrameTradePanel() = default;

    // ---- order entry and the quote road ----
    // The order entry's instrument (group 255: none).
    virtual STKPTR OrderInstrument() { return {}; }
    // 0 the standard layout, 1-3 the fast layouts.
    virtual int OrderLayout() { return 0; }
    // The text of the price field XPEdit1002.
    virtual std::string OrderPriceText() { return {}; }
    // Fills the order entry's price fields from the quote.
    virtual void UpdateOrderQuote(STKPTR instrument, const RealQuoteRecord& quote) {}
    // Gives the order entry the keyboard focus.
    virtual void FocusOrderEntry() {}

    // ---- keyboard routing ----
    // The panel is shown and docked or floating.
    virtual bool Visible() { return false; }
    // The window of the named control (XPEdit1001, ...), null when none.
    virtual HWND Control(const char* name) { return nullptr; }
    // The control that has the focus belongs to the panel.
    virtual bool OwnsFocus(HWND focus) { return false; }
    // The panel is locked: keys other than the unlock key do nothing.
    virtual bool Locked() { return false; }
    // The login page is shown in place of the trading pages.
    virtual bool OnLoginPage() { return false; }
    // The trading page shown (0-based), -1 when none.
    virtual int Page() { return -1; }
    // Shows trading page n (the F-key pages).
    virtual void ShowPage(int page) {}
    // Runs a key on the login page or the quick-deal keys; true when it used it.
    virtual bool HandleKey(WORD key, bool shift, bool ctrl) { return false; }
};

// The installed panel, or null while there is none.
inline FrameTradePanel* g_FrameTradePanel = nullptr;
