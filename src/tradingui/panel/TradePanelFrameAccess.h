// The main frame's key routing and quote road reach the trading panel
// through FrameTradePanel: named controls, focus, page and lock state, and
// the panel's handlers by name.
#pragma once

#include "tradingui/FrameTradePanel.h"

// A forward declaration is enough here because only a reference is stored.
class TTradePanel;

// Stateless adapter between the frame's interface and one panel. A missing control reads the same
// as a disabled, hidden or unticked one, so callers cannot tell these apart from the answer.
class TradePanelFrameAccess : public FrameTradePanel {
public:
    // Only binds the reference, so the panel must outlive this object.
    explicit TradePanelFrameAccess(TTradePanel& panel) : panel_(panel) {}

    int OrderLayout() override;
    // The order entry's side (src/tradingui/orderentry).
    STKPTR OrderInstrument() override;
    std::string OrderPriceText() override;
    void UpdateOrderQuote(STKPTR instrument, const RealQuoteRecord& quote) override;
    void FocusOrderEntry() override;
    bool SelectOrderInstrument(STKPTR instrument, bool linkRecord) override;
    bool SelectOrderPrice(STKPTR instrument, double price, uint8_t linkFlag) override;
    void ClickEnabledOrderButton() override;
    bool OrderEntryKey(WPARAM vk, bool repeated) override;
    bool Visible() override;
    bool Docked() override;
    HWND Control(const char* name) override;
    std::string FocusName() override;
    bool FocusInside(const char* container) override;
    void FocusControl(const char* name) override;
    bool Enabled(const char* name) override;
    bool ControlVisible(const char* name) override;
    bool Checked(const char* checkBox) override;
    bool Collapsed() override;
    bool Locked() override;
    int PageTag() override;
    // Gives -1 when no node is selected.
    int SelectedNode() override;
    void SelectNode(int node) override;
    // The default for value applies to calls through this class; a call through FrameTradePanel
    // uses the default declared there.
    void Run(const char* handler, const char* sender, int value = 0) override;
    int SelectedItem(const char* comboBox) override;
    void SelectItem(const char* comboBox, int index) override;
    void StepSpin(const char* edit, const char* spin, int direction) override;
    std::string Text(const char* name) override;
    void SetText(const char* name, const std::string& text) override;

private:
    // Not owned, and cannot be rebound to another panel.
    TTradePanel& panel_;
};
