// The fast order panel PanelF22 ("快单手"): one row of contract, direction,
// offset, price and volume with a "下单" button that sends at once, a funds
// line with the maximum-volume query, and the one-click mode whose quote keys
// send a direct order each.
#pragma once

#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPComboBox.h"
#include "controls/XPEdit.h"
#include "controls/XPPriceEdit.h"
#include "controls/XPUpDown.h"
#include "tradingui/orderentry/OrderEntryLink.h"
#include "tradingui/orderentry/OrderPrices.h"

#include <map>
#include <string>

struct CContractInfo;

class FastOrderPanel {
public:
    FastOrderPanel(TPanel* host, OrderEntryLink& link);

    // ---- controls under their form names ----
    TPanel* PanelF22;
    TPanel *PanelF24 = nullptr, *PanelF25 = nullptr, *PanelF29 = nullptr;
    TLabel *LabelF48 = nullptr, *LabelF51 = nullptr, *LabelF52 = nullptr;
    TXPComboBox *XPComboBoxF1 = nullptr, *XPComboBoxF9 = nullptr, *XPComboBoxF10 = nullptr;
    TXPPriceEdit* XPPriceEditF7 = nullptr;
    TXPUpDown *XPUpDownF12 = nullptr, *XPUpDownF13 = nullptr, *XPUpDownF14 = nullptr, *XPUpDownF15 = nullptr;
    TXPEdit *XPEditF19 = nullptr, *XPEditF20 = nullptr, *XPEditF21 = nullptr;
    TXPButton *XPButtonF53 = nullptr, *XPButtonF54 = nullptr, *XPButtonF55 = nullptr;
    TXPCheckBox *XPCheckBoxF4 = nullptr, *XPCheckBoxF5 = nullptr;
    TLabel *LabelF57 = nullptr, *LabelF58 = nullptr, *LabelF59 = nullptr, *LabelF60 = nullptr;
    TLabel *LabelF83 = nullptr, *LabelF84 = nullptr;
    TLabel *LabelF61 = nullptr, *LabelF62 = nullptr, *LabelF65 = nullptr, *LabelF66 = nullptr;

    // Every control by its form name, for the frame's key routing.
    void NameControls(std::map<std::string, TControl*>& names) const;

    // After the login: keys and tick values of the option shortcuts, the
    // colour by OrderColor and the item texts; then item 0 of both combos.
    void LoadFastPanelShortcuts();

    // ---- handlers ----
    void XPComboBoxF1Change();
    // realExit: the focus left the combo (false: a list row chose the contract).
    void XPComboBoxF1Exit(bool realExit);
    void XPComboBoxF9Change();
    void XPUpDownF12ChangingEx(int direction); // the price spin and the arrow keys
    void StepSpin(TXPUpDown* spin, int step);  // volume and tick spins
    void TicksEdited(TXPEdit* edit);           // XPEditF20Change, XPEditF21Change
    void ClearTicks(int row);                  // LabelF83DblClick (row 1), LabelF84DblClick (row 2)
    void XPCheckBoxF5Click();                  // one-click mode on or off
    bool XPButtonF53Click();                   // "下单": true when the order went
    void XPButtonF54Click(bool fromButton);    // "查询"
    // A quote key of one-click mode (ids 5-8): one direct order; true when
    // vk is one of those keys (held keys press nothing).
    bool OneClickKey(unsigned vk, bool repeat);

    void Arrange(); // the three strips in the panel's width
    void SetText(TControl* control, const std::string& text); // without the user's change handling

private:
    void BuildOrderRow();
    void BuildHotkeyBlock();
    void BuildFundsLine();
    void WireHandlers();
    void PackOrderRow(bool oneClick);
    void DrawCombo(TXPComboBox* combo, int index, RECT rect, bool selected);
    void DrawButtonCaption(TXPButton* button, HDC dc, RECT* rect);
    void SetOneClickEnabled(bool enabled);

    // The direct order with the checks of a manual order: true when sent.
    bool SendDirect(const CContractInfo& contract, char direction, char offset, double price, int volume);
    bool Refuse(const std::string& text);
    void AfterOrder(char direction, const CContractInfo& contract);
    double DefaultPriceOf(bool buy, const InstrumentQuote& q) const;
    char OffsetOfItem() const;
    void SaveTicks(uint8_t buyKey, uint8_t sellKey, int value);

    // A change written by the panel itself or by the order entry runs no handler.
    bool Quiet() const { return quiet_ > 0 || CallLink(link_.entryWriting); }

    OrderEntryLink& link_;
    int quiet_ = 0; // > 0 while the panel writes its own fields
};
