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
    // The views' calls: an instrument (linkRecord: the trading link hears of
    // it too), a price picked on a chart, a chart's double-click. True when
    // the instrument is a tradable contract.
    virtual bool SelectOrderInstrument(STKPTR instrument, bool linkRecord) { return false; }
    virtual bool SelectOrderPrice(STKPTR instrument, double price, uint8_t linkFlag) { return false; }
    virtual void ClickEnabledOrderButton() {}
    // A key for the order layouts before the named routing (repeated: held
    // down); true when they took it.
    virtual bool OrderEntryKey(WPARAM vk, bool repeated) { return false; }

    // ---- keyboard routing: named controls, focus, handlers, state ----
    // The panel Panel7 is shown (docked or floating).
    virtual bool Visible() { return false; }
    // Docked at the bottom of the frame (else floating).
    virtual bool Docked() { return true; }
    // The window of the panel or of a named control, null when none.
    virtual HWND Control(const char* name) { return nullptr; }
    // The name of the focused control of the panel ("XPEdit1", ...), empty
    // when the focus is elsewhere.
    virtual std::string FocusName() { return {}; }
    // The focus is inside the named panel or control ("Panel7", "Panel12",
    // "OwnerDrawPanel1", "ComboBox1", ...).
    virtual bool FocusInside(const char* container) { return false; }
    virtual void FocusControl(const char* name) {}
    virtual bool Enabled(const char* name) { return true; }
    virtual bool ControlVisible(const char* name) { return false; }
    virtual bool Checked(const char* checkBox) { return false; }
    // The panel is folded to its title (its hide button's tag is not 0).
    virtual bool Collapsed() { return false; }
    // Trading is locked: the trading pages take no keys.
    virtual bool Locked() { return false; }
    // Panel11's Tag: 12 and above are the trading pages.
    virtual int PageTag() { return 0; }
    // The selected node of the navigation tree XPTreeView1.
    virtual int SelectedNode() { return -1; }
    // Asks XPTreeView1Changing and, when it allows, XPTreeView1Change.
    virtual void SelectNode(int node) {}
    // Runs a handler of the panel by name with a control as its sender
    // ("XPButton32Click", "OnOrderCancelAllClick", "XPUpDown3ChangingEx", ...);
    // value carries the +1 or -1 of a price step.
    virtual void Run(const char* handler, const char* sender, int value = 0) {}
    virtual int SelectedItem(const char* comboBox) { return -1; }
    virtual void SelectItem(const char* comboBox, int index) {}
    // Steps the number in edit by its spin's increment (direction +1 or -1),
    // clamped to the spin's limits, and writes it to both.
    virtual void StepSpin(const char* edit, const char* spin, int direction) {}
    virtual std::string Text(const char* name) { return {}; }
    virtual void SetText(const char* name, const std::string& text) {}
};

// The installed panel, or null while there is none.
inline FrameTradePanel* g_FrameTradePanel = nullptr;
