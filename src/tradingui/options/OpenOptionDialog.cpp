// The navigation's parameter entry: the trade options dialog over the panel,
// and the panel brought in line with what it stored.
#include "controls/FormLayout.h"
#include "controls/XPCheckBox.h"
#include "controls/XPComboBox.h"
#include "controls/XPRadioButton.h"
#include "platform/MessageBox.h"
#include "tradingui/options/OptionDlgRows.h"
#include "tradingui/options/TOptionDlg.h"
#include "tradingui/orderentry/TOrderEntry.h"
#include "tradingui/panel/TTradePanel.h"

void TTradePanel::OpenOptionDialog()
{
    const std::string folder = engine_.InvestorFolder();
    // Without an investor folder there is nowhere to store the options, so the dialog does not
    // open.
    if (folder.empty())
        return;
    // Both values are kept from before the dialog because the steps after it react to a change,
    // not to the new value alone.
    const int oldMode = uiMode_;
    const bool oldFloat = settings_.FloatUI;
    bool ok = false;
    OptionDlgHost host{settings_, uiMode_, folder};
    // The library's function may be absent; the kind is then 0.
    host.tradeSystemKind = TradeDll.GetShortNameOfTradeSystem ? TradeDll.GetShortNameOfTradeSystem(nullptr) : 0;
    host.logAutoStop = [this](const char* key, char side, unsigned loss, unsigned profit, unsigned floatTicks) {
        engine_.LogAutoStopSetting(key, side, loss, profit, floatTicks);
    };
    {
        // The choices have to be read while the dialog still exists, hence inside this scope. With
        // nothing chosen, LayOut1 becomes 0 but LayOut2 becomes 1.
        TOptionDlg dialog(nullptr, host);
        ok = RunModal(dialog, true) == mrOk;
        if (ok) {
            settings_.LayOut1 = ChoiceOf(dialog.XPComboBox4);
            settings_.LayOut2 = ChoiceOf(dialog.XPComboBox6, 1);
            settings_.Left = dialog.XPRadioButton2->Checked();
            page_ = kPanelTrading;
        }
    }
    engine_.LogTradeParameters();
    if (orderEntry)
        orderEntry->AfterOptionDialog(ok, oldMode);
    // Warns only on the switch into mode 1; confirming the dialog with mode 1 already on stays
    // silent.
    if (uiMode_ == 1 && oldMode != 1)
        ShowBox(Panel7->Handle(),
                u8"您已启用“键盘下单”。当下单区域激活时，按下“1”至“6”中任一按键委托将立即发出。  "_gbk, u8"警告",
                MB_ICONWARNING);
    // Going from false to true, for example, the value is first set back to false and FloatClick
    // then makes it true.
    if (settings_.FloatUI != oldFloat) {
        // The float toggle flips the value itself, from the old one.
        settings_.FloatUI = oldFloat;
        FloatClick(true);
    }
    Layout();
    Activate();
}
