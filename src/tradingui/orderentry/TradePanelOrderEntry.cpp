// The panel's side of the order entry: built with the panel, answering the
// engine's and the frame's questions about it.
#include "tradingui/orderentry/TOrderEntry.h"
#include "tradingui/panel/TTradePanel.h"
#include "tradingui/panel/TradePanelFrameAccess.h"

void TTradePanel::BuildOrderEntry()
{
    orderEntry = std::make_unique<TOrderEntry>(*this, engine_);
    for (const auto& [name, control] : orderEntry->Build())
        named_[name] = control;
}

bool TTradePanel::ShowsMaxVolumeOf(const char* code, char offset, char hedge) const
{
    return orderEntry && orderEntry->ShowsMaxVolumeOf(code, offset, hedge);
}

void TTradePanel::QueryMaxVolume(char direction)
{
    if (orderEntry)
        orderEntry->QueryMaxVolume(nullptr, direction);
}

// ---- the frame's view ----------------------------------------------------------------------

STKPTR TradePanelFrameAccess::OrderInstrument()
{
    return panel_.orderEntry ? panel_.orderEntry->OrderInstrument : InvalidOrderInstrument();
}

std::string TradePanelFrameAccess::OrderPriceText()
{
    return panel_.orderEntry ? panel_.orderEntry->XPEdit1002->Text() : std::string();
}

void TradePanelFrameAccess::UpdateOrderQuote(STKPTR instrument, const RealQuoteRecord& quote)
{
    if (panel_.orderEntry)
        panel_.orderEntry->UpdateOrderQuote(instrument, &quote);
}

void TradePanelFrameAccess::FocusOrderEntry()
{
    if (!panel_.orderEntry)
        return;
    TOrderEntry& e = *panel_.orderEntry;
    TWinControl* target = e.Mode() == 1 ? static_cast<TWinControl*>(e.OwnerDrawPanel1)
                          : e.Mode() == 2 ? static_cast<TWinControl*>(e.XPComboBoxF1)
                                          : static_cast<TWinControl*>(e.ComboBox1001);
    if (target && target->CanFocus())
        target->SetFocus();
}

bool TradePanelFrameAccess::SelectOrderInstrument(STKPTR instrument, bool linkRecord)
{
    return panel_.orderEntry && panel_.orderEntry->SelectOrderInstrument(instrument, linkRecord);
}

bool TradePanelFrameAccess::SelectOrderPrice(STKPTR instrument, double price, uint8_t linkFlag)
{
    return panel_.orderEntry && panel_.orderEntry->SelectOrderPrice(instrument, price, linkFlag);
}

void TradePanelFrameAccess::ClickEnabledOrderButton()
{
    if (panel_.orderEntry && panel_.orderEntry->Mode() != 1 && panel_.orderEntry->Mode() != 2)
        panel_.orderEntry->ClickEnabledOrderButton();
}
