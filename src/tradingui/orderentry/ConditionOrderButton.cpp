// The order entry's "条件单" (XPButton128 of the standard pane, XPButton58 of
// the keyboard pane): what the pane holds goes to a new condition order; the
// panel checks it and runs the dialog, the entry puts the focus where the
// trader must correct and, once the order is kept, resets as after an order.
#include "trading/engine/CTradeEngine.h"
#include "tradingui/orderentry/TOrderEntry.h"
#include "tradingui/panel/TTradePanel.h"

#include <cstdlib>

namespace {

// orderKeys: buy open, sell open, buy close today, sell close today, buy close, sell close.
enum { kBuyOpen, kSellOpen, kBuyToday, kSellToday, kBuyClose, kSellClose };

} // namespace

// The dialog's offset choice: 0 open, 1 close today, 2 close, -1 none. Read
// by kind, not by row: a list from OffsetFlagList need not be in that order.
int TOrderEntry::ConditionOffsetChoice() const
{
    if (Mode() == 1) {
        auto on = [this](int key) { return orderKeys[key] && orderKeys[key]->Enabled(); };
        if (!on(kSellOpen) && !on(kBuyOpen) && !on(kBuyToday) && !on(kSellToday))
            return 2;
        if (!on(kSellOpen) && !on(kBuyOpen) && !on(kBuyClose) && !on(kSellClose))
            return 1;
        return -1;
    }
    if (ComboBox1002->ItemIndex() < 0)
        return -1;
    switch (GetOffsetKind(ComboBox1002->Text())) {
    case kOffsetOpen: return 0;
    case kOffsetCloseToday:
    case kOffsetCloseTodayFirst: return 1;
    case kOffsetClose:
    case kOffsetCloseYesterday: return 2;
    default: return -1;
    }
}

// 1 sell, 0 buy, -1 open: the side the pane's enabled buttons leave.
int TOrderEntry::ConditionDirectionChoice() const
{
    if (Mode() == 1) {
        auto off = [this](int key) { return !orderKeys[key] || !orderKeys[key]->Enabled(); };
        if (off(kBuyOpen) && off(kBuyToday) && off(kBuyClose))
            return 1;
        if (off(kSellOpen) && off(kSellToday) && off(kSellClose))
            return 0;
        return -1;
    }
    if (!XPButton1032->Enabled())
        return 1;
    if (!XPButton1033->Enabled())
        return 0;
    return -1;
}

void TOrderEntry::XPButton128Click()
{
    const bool keyboard = Mode() == 1;
    if (keyboard && !ComboBox1)
        return;
    TComboBox* contract = keyboard ? static_cast<TComboBox*>(ComboBox1) : ComboBox1001;
    TEdit* volume = keyboard ? static_cast<TEdit*>(XPEdit1) : XPEdit1001;
    TEdit* price = keyboard ? static_cast<TEdit*>(XPEdit2) : XPEdit1002;
    TPanel* pane = keyboard ? Panel12 : Panel1012;
    using E = TTradePanel::ConditionEntry;
    const E result = panel.NewConditionOrder(contract->Text(), ConditionDirectionChoice(), ConditionOffsetChoice(),
                                             price->Text(), std::atoi(volume->Text().c_str()));
    if (result == E::Instrument || result == E::Price) {
        FocusPanelControl(pane, result == E::Instrument ? static_cast<TWinControl*>(contract) : price);
        return;
    }
    if (result != E::Saved)
        return;
    ResetAfterConditionOrder();
}

// As after a manual order, but the price word goes back to DefaultPrice's.
void TOrderEntry::ResetAfterConditionOrder()
{
    const TradeSettings& s = engine.settings;
    const std::string& word = PriceKeywordText(s.DefaultPrice == 0 ? kKeyCounterparty : kKeyQueue);
    if (Mode() == 1) {
        for (TXPButton* b : orderKeys)
            if (b)
                b->SetEnabled(true);
        if (s.ResetToNow && ComboBox5 && ComboBox5->ItemIndex() == 0) {
            changing_ = true;
            XPEdit2->SetText(word);
            changing_ = false;
            KbdPriceKeyword = s.DefaultPrice;
            UpdateOrderQuote(InvalidOrderInstrument(), nullptr);
        }
        return;
    }
    XPButton1032->SetEnabled(true);
    XPButton1033->SetEnabled(true);
    if (s.ResetToOpen)
        ResetOffsetToOpen();
    if (s.ResetToNow && ComboBox1005->ItemIndex() == 0) {
        changing_ = true;
        XPEdit1002->SetText(word);
        changing_ = false;
        StdPriceKeyword = s.DefaultPrice;
        UpdateOrderQuote(InvalidOrderInstrument(), nullptr);
    }
}
