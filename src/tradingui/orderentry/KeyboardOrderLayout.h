// The keyboard order layout Panel12: contract, volume, price type and price
// typed from the keyboard, bid and ask in large figures, and six order
// buttons each pressed by one digit key.
#pragma once

#include "controls/OwnerDrawPanel.h"
#include "controls/XPButton.h"
#include "controls/XPComboBox.h"
#include "controls/XPEdit.h"
#include "controls/XPListBox.h"
#include "controls/XPPriceEdit.h"
#include "controls/XPUpDown.h"
#include "tradingui/orderentry/OrderEntryLink.h"

#include <array>
#include <map>
#include <string>

class QuickDealBar;

class KeyboardOrderLayout {
public:
    KeyboardOrderLayout(TPanel* host, OrderEntryLink& link);

    // ---- controls under their form names ----
    TPanel* Panel12;
    TLabel *Label5 = nullptr, *Label9 = nullptr, *Label3 = nullptr, *Label17 = nullptr, *Label2 = nullptr;
    TXPEdit* XPEdit6 = nullptr;
    TXPComboBox *ComboBoxHedge = nullptr, *ComboBox1 = nullptr, *ComboBox5 = nullptr;
    TXPEdit* XPEdit1 = nullptr;
    TXPPriceEdit* XPEdit2 = nullptr;
    TXPUpDown *UpDown1 = nullptr, *XPUpDown3 = nullptr;
    TPanel* Panel19 = nullptr;
    TLabel *Label20 = nullptr, *Label36 = nullptr;
    TOwnerDrawPanel* OwnerDrawPanel1 = nullptr;
    // The six order buttons: XPButton33, 34, 37 (row 1), XPButton32, 2, 35 (row 2).
    TXPButton *XPButton33 = nullptr, *XPButton34 = nullptr, *XPButton37 = nullptr;
    TXPButton *XPButton32 = nullptr, *XPButton2 = nullptr, *XPButton35 = nullptr;
    TXPButton *XPButton38 = nullptr, *XPButton39 = nullptr, *XPButton58 = nullptr;
    TPanel* Panel24 = nullptr;
    std::array<TXPButton*, 9> quickPicks{}; // XPButton118 .. XPButton126
    TXPListBox* XPListBox2 = nullptr;
    TXPButton* XPButton127 = nullptr;

    void NameControls(std::map<std::string, TControl*>& names) const;
    // The bar the layout's changes are copied to, and the fast panel's
    // maximum-volume line that a contract change empties.
    void SetPartners(QuickDealBar* bar, TLabel* fastMaxVolume);

    // ---- handlers ----
    void Panel12Click();
    void ComboBox1DropDown();
    void ComboBox1Change();
    void ComboBox1Exit(bool realExit); // false: called by a list or the bar
    void ComboBoxHedgeChange();
    void XPEdit2Exit();
    void XPListBox2Click();
    void XPUpDown3ChangingEx(int direction);
    // One of the six order buttons: true when the order was sent or kept.
    bool XPButton32Click(TXPButton* button);
    void XPButton39Click(bool fromButton); // 查可开
    // The order button a digit key presses (1-6), null for another digit.
    TXPButton* OrderButtonOfKey(int digit) const;
    // Run by name for the frame's key routing; false when not one of these.
    bool RunHandler(const std::string& handler, const char* sender, int value);
    // The button area's colour: light orange while the focus is in it.
    bool ButtonAreaLit() const { return lit_; }

    // Texts without the layout's change handling.
    void SetText(TControl* control, const std::string& text);
    int pickerState = 0; // ContractPickerState: 0 free text, 1 groups, 2 one group's contracts

private:
    void BuildEntryRows();
    void BuildButtons();
    void BuildPopups();
    void WireHandlers();
    void EnableOrderButtons();
    void DrawOrderCaption(TXPButton* button, HDC dc, const RECT& r);
    void DrawKeyCaption(TXPButton* button, HDC dc, const RECT& r);
    void DrawKeyDigit(HDC dc, int x, int y, const std::string& digit, bool enabled);
    void LightButtonArea(bool lit);
    void ButtonLeft();
    void RefocusAfterError();
    std::string KeywordText() const;
    bool KeyboardMode() const { return CallLink(link_.uiMode) == 1; }
    // A change written by the layout itself or by the order entry runs no handler.
    bool Quiet() const { return quiet_ > 0 || CallLink(link_.entryWriting); }

    OrderEntryLink& link_;
    QuickDealBar* bar_ = nullptr;
    TLabel* fastMaxVolume_ = nullptr;
    int quiet_ = 0;
    bool lit_ = false;
    // The focus goes back to the entry once the click that left the contract
    // box is over; until then a further exit announces nothing again.
    TTimer* refocus_ = nullptr;
};
