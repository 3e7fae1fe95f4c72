// The panel's side of the order entry: built with the panel, answering the
// engine's and the frame's questions about it.
#include "tradingui/orderentry/TOrderEntry.h"
#include "tradingui/panel/TTradePanel.h"
#include "tradingui/panel/TradePanelFrameAccess.h"

#include <algorithm>
#include <cstdlib>

// Called from BuildControls. The entry is created before its Build runs, and Build hands back
// pairs of name and control. These go into named_, so that NamedControl, and through it
// SelectedItem, SelectItem and StepSpin, can find them by name.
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

void TTradePanel::ShowClosableVolume()
{
    if (orderEntry)
        orderEntry->ShowClosableVolume();
}

// ---- the frame's view ----------------------------------------------------------------------

STKPTR TradePanelFrameAccess::OrderInstrument()
{
    // Without an order entry the frame gets the InvalidOrderInstrument value instead of a
    // dereferenced null pointer.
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
    // In mode 1 the method returns even when the button panel cannot take the focus, so the combo
    // boxes below are never tried for that layout.
    TOrderEntry& e = *panel_.orderEntry;
    // The keyboard layout's area is clicked: its 查可开 takes the keys, so that
    // the arrows walk the buttons and the area's colour follows the focus.
    if (e.Mode() == 1) {
        if (e.OwnerDrawPanel1 && e.OwnerDrawPanel1->CanFocus())
            e.ClickButtonPanel();
        return;
    }
    // Mode 2 has its own instrument box; every other mode that gets here uses ComboBox1001. The
    // casts give both branches of the conditional one pointer type.
    TWinControl* target = e.Mode() == 2 ? static_cast<TWinControl*>(e.XPComboBoxF1)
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
    // Modes 1 and 2 are left out on purpose: for them the call does nothing.
    if (panel_.orderEntry && panel_.orderEntry->Mode() != 1 && panel_.orderEntry->Mode() != 2)
        panel_.orderEntry->ClickEnabledOrderButton();
}

int TradePanelFrameAccess::SelectedItem(const char* comboBox)
{
    // dynamic_cast passes a null pointer through, so an unknown name and a control that is no
    // combo box both end as -1.
    const auto* combo = dynamic_cast<const TComboBox*>(panel_.NamedControl(comboBox));
    return combo ? combo->ItemIndex() : -1;
}

void TradePanelFrameAccess::SelectItem(const char* comboBox, int index)
{
    auto* combo = dynamic_cast<TComboBox*>(panel_.NamedControl(comboBox));
    // An index outside the list leaves the current selection as it was.
    if (combo && index >= 0 && index < combo->Items()->Count())
        combo->SetItemIndex(index);
}

void TradePanelFrameAccess::StepSpin(const char* edit, const char* spin, int direction)
{
    auto* e = dynamic_cast<TEdit*>(panel_.NamedControl(edit));
    auto* s = dynamic_cast<TUpDown*>(panel_.NamedControl(spin));
    if (!e || !s)
        return;
    // Text that is not a number counts as 0. With "5", an Increment of 1 and direction -1 the
    // result is 4; with "1" and a Min of 1 the sum 0 is lifted back to 1. std::clamp needs Min to
    // be no greater than Max.
    const long v = std::clamp<long>(std::strtol(e->Text().c_str(), nullptr, 10) + long(direction) * s->Increment,
                                    s->Min, s->Max);
    // Edit and spin are both set, so that they hold the same value after the step.
    e->SetText(std::to_string(v));
    s->SetPosition(int(v));
}
