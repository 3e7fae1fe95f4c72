// The order entry after the trade options dialog: the price words of the
// default price, and the contract carried over when the keyboard mode was
// switched on or off.
#include "trading/engine/CTradeEngine.h"
#include "trading/records/TradeLists.h"
#include "tradingui/orderentry/OrderEntryLayouts.h"
#include "tradingui/orderentry/TOrderEntry.h"
#include "tradingui/panel/TTradePanel.h"

void TOrderEntry::AfterOptionDialog(bool ok, int oldMode)
{
    const int mode = Mode();
    if (ok) {
        const int keyword = engine.settings.DefaultPrice;
        StdPriceKeyword = KbdPriceKeyword = keyword;
        const std::string& word = PriceKeywordText(keyword == 0 ? kKeyCounterparty : kKeyQueue);
        changing_ = true;
        XPEdit1002->SetText(word);
        if (XPEdit2)
            XPEdit2->SetText(word);
        changing_ = false;
    }
    if (oldMode == 1 && mode == 0 && ComboBox1) {
        ComboBox1001->SetText(ComboBox1->Text());
        XPButton1002Click();
    } else if (oldMode == 0 && mode == 1 && ComboBox1) {
        // Looked up first: emptying the field lets go of the instrument.
        std::string code;
        if (IsOrderInstrumentValid(OrderInstrument))
            for (int i = 0; i < ContractCount && code.empty(); ++i)
                if (SameOrderInstrument(ContractTable[i].Stock, OrderInstrument))
                    code.assign(ContractTable[i].Code, strnlen(ContractTable[i].Code, 32));
        ComboBox1->SetText("");
        ComboBox1->SetText(code);
        SetDefaultVolume(kVolumeContract);
        XPEdit2->SetText("");
        ComboBox5->SetItemIndex(0);
        ComboBox5Change();
    }
    if ((oldMode == 1 && mode == 0) || (oldMode == 0 && mode == 1)) {
        SyncQuickDealPanel(kSyncAll);
        panel.Layout();
    }
    // The keys show their digits only in the keyboard mode.
    if ((oldMode == 1) != (mode == 1) && layouts && layouts->keyboard) {
        const KeyboardOrderLayout& k = *layouts->keyboard;
        for (TXPButton* b : {k.XPButton33, k.XPButton34, k.XPButton37, k.XPButton32, k.XPButton2, k.XPButton35,
                             k.XPButton38, k.XPButton39})
            b->Invalidate();
    }
    Label1005->SetCaption("");
}
