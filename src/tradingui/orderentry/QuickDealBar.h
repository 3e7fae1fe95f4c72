// The quick-deal bar PanelQuickDeal: a one-line order strip across the top of
// the main window for the floating trading panel. It holds no order of its
// own: it mirrors the contract, volume and price of the standard layout
// (modes 0 and 3) or the keyboard layout (mode 1), and every action copies
// its values into that layout and runs the layout's handler. In the fast
// mode (2) it is hidden: it would send what it does not show.
#pragma once

#include "controls/XPButton.h"
#include "controls/XPComboBox.h"
#include "controls/XPEdit.h"
#include "controls/XPPriceEdit.h"
#include "controls/XPUpDown.h"
#include "tradingui/orderentry/OrderEntryLink.h"

#include <array>
#include <functional>
#include <map>
#include <string>

class KeyboardOrderLayout;

class QuickDealBar {
public:
    QuickDealBar(TPanel* host, OrderEntryLink& link, KeyboardOrderLayout& keyboard);

    // ---- controls under their form names ----
    TPanel* PanelQuickDeal;
    TXPComboBox* XPComboBox8 = nullptr;
    TLabel *Label37 = nullptr, *Label39 = nullptr;
    TXPEdit* XPEdit12 = nullptr;
    TXPUpDown *XPUpDown1 = nullptr, *XPUpDown2 = nullptr;
    TXPPriceEdit* XPPriceEdit2 = nullptr;
    // Left to right: XPButton42 买订立, 45 卖转今, 47 卖转让, 43 卖订立, 44 买转今, 46 买转让.
    TXPButton *XPButton42 = nullptr, *XPButton45 = nullptr, *XPButton47 = nullptr;
    TXPButton *XPButton43 = nullptr, *XPButton44 = nullptr, *XPButton46 = nullptr;

    void NameControls(std::map<std::string, TControl*>& names) const;

    // Shown while the trading panel floats with [Script] QuickDeal on, never in the fast mode.
    void UpdateVisibility(bool floating, bool quickDeal, int mode);
    // Layout to bar (SyncQuickDealPanel) and bar to layout
    // (SyncLayoutFromQuickDealPanel); neither runs the other side's handlers.
    void SyncFromLayout(bool contract, bool volume, bool price);
    void SyncToLayout(bool contract, bool volume, bool price);

    // ---- handlers ----
    void XPComboBox8Change();
    void XPComboBox8Exit();
    void XPPriceEdit2Exit();
    void XPUpDown2ChangingEx(int direction);
    bool XPButton42Click(TXPButton* button); // true when the order was sent or kept
    void DrawCaption(TXPButton* button, HDC dc, const RECT& r);

private:
    void BuildControls();
    void WireHandlers();
    // The mirrored layout's controls by role; none in a mode without one.
    struct Mirrored {
        TComboBox* contract = nullptr;
        TEdit* volume = nullptr;
        TUpDown* spin = nullptr;
        TComboBox* priceType = nullptr;
        TEdit* price = nullptr;
        explicit operator bool() const { return contract && volume && spin && priceType && price; }
    };
    Mirrored LayoutControls() const;
    int MirrorMode() const; // 0 standard, 1 keyboard, -1 none
    // The bar's values copied to the layout (the contract, or all three), the
    // layout's handler run, and the price (or all three) copied back.
    void ThroughLayout(bool allToLayout, const std::function<void()>& standard, const std::function<void()>& keyboard,
                       bool allBack);

    OrderEntryLink& link_;
    KeyboardOrderLayout& keyboard_;
    int quiet_ = 0; // > 0 while a copy writes the bar
};

// A control's change handler detached while a copy writes it.
class DetachedChange {
public:
    explicit DetachedChange(TNotifyEvent& handler) : handler_(handler), saved_(std::move(handler)) { handler_ = nullptr; }
    ~DetachedChange() { handler_ = std::move(saved_); }
    DetachedChange(const DetachedChange&) = delete;
    DetachedChange& operator=(const DetachedChange&) = delete;

private:
    TNotifyEvent& handler_;
    TNotifyEvent saved_;
};
