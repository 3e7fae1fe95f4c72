// The automatic orders in the panel: the local-orders page (9), the
// condition-order pane (page 22 and F1), the task page (20) with its log,
// the trading rights and the stop dialog's entry.
#include "tradingui/panel/TTradePanel.h"

#include "controls/XPButton.h"
#include "controls/XPListView.h"
#include "controls/XPTabControl.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "trading/auto/TConditionOrderPage.h"
#include "trading/auto/TLocalOrdersPage.h"
#include "trading/auto/AutoOrderTexts.h"
#include "trading/auto/TSetConditionOrderDlg.h"
#include "trading/auto/TSetStopOrderDlg.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

void TTradePanel::BuildAutoOrderPages()
{
    localOrdersPage_ = std::make_unique<TLocalOrdersPage>(Panel21, engine_);
    localOrdersPage_->showInstrument = [this](STKPTR instrument) {
        if (host.showInstrument)
            host.showInstrument(instrument);
    };
    named_["XPListView5"] = localOrdersPage_->XPListView5;
    named_["XPButton51"] = localOrdersPage_->XPButton51;

    conditionPage_ = new TConditionOrderPage(XPTabControl4, engine_);
    conditionPage_->SetParent(XPTabControl4);
    XPTabControl4->OnResize = [this](TObject*) {
        conditionPage_->SetBounds(0, 0, XPTabControl4->Width(), XPTabControl4->Height());
    };
    named_["XPListViewConditionOrder"] = conditionPage_->XPListViewConditionOrder;

    engine_.showStopDialog = [this](StopDialogModel& model) { ShowStopOrderDialog(engine_, model); };
    // Each task-log line shows as it comes; the button says how the run stands.
    engine_.tasks.onLogLine = [this](const std::string& line) {
        XPRichEdit1->Lines()->Add(line);
        if (!engine_.tasks.buttonCaption.empty())
            XPButton19->SetCaption(engine_.tasks.buttonCaption);
    };
    Label27->OnClick = [this](TObject*) {
        if (host.showDisclaimer)
            host.showDisclaimer();
    };
}

void TTradePanel::SetRights(unsigned tradeRights)
{
    rights = tradeRights;
    engine_.stopOrderRight = (tradeRights & 0x04) != 0;
    engine_.conditionOrderRight = (tradeRights & 0x08) != 0;
}

void TTradePanel::OpenStopDialog(int positionRow)
{
    engine_.OnPositionStopsButton(positionRow);
}

TTradePanel::ConditionEntry TTradePanel::NewConditionOrder(const std::string& code, int direction, int offset,
                                                          const std::string& priceText, int volume)
{
    auto refuse = [this](const char8_t* text, ConditionEntry field) {
        ShowBox(Panel7->Handle(), GbkLiteral(text), u8"提示", MB_ICONWARNING | MB_TOPMOST);
        return field;
    };
    if (!(rights & 0x08)) {
        ShowBox(Panel7->Handle(), u8"您没有使用条件单的权限。  "_gbk, u8"警告", MB_ICONWARNING | MB_TOPMOST);
        return ConditionEntry::NoRight;
    }
    if (code.empty())
        return refuse(u8"请先选择商品。  ", ConditionEntry::Instrument);
    bool word = false;
    for (const char8_t* w : {u8"对手价", u8"挂单价", u8"涨停价", u8"跌停价"})
        word |= priceText == GbkLiteral(w);
    const double price = word ? 0 : std::atof(priceText.c_str());
    if (!word && price <= 0.0001)
        return refuse(u8"请填入正确的下单价格。  ", ConditionEntry::Price);
    const CContractInfo* contract = FindContract(code.c_str());
    if (!contract)
        return refuse(u8"指定的商品不存在或不可交易。  ", ConditionEntry::Instrument);
    // Without a price step there is no grid to check against.
    const double tick = contract->PriceTick;
    if (tick > 0 && std::fabs(price - std::floor(price / tick + 1e-7) * tick) > 0.0001) {
        char text[96];
        std::snprintf(text, sizeof text, u8"下单价格应为 %.*f 的倍数。  "_gbk.c_str(), DisplayDecimalsOf(contract->Stock),
                      tick);
        ShowBox(Panel7->Handle(), text, u8"提示", MB_ICONWARNING | MB_TOPMOST);
        return ConditionEntry::Price;
    }
    TSetConditionOrderDlg dialog(Panel7, engine_);
    dialog.PrefillNew(*contract, direction, offset, priceText, volume);
    if (conditionPage_->runDialog(dialog) != mrOk)
        return ConditionEntry::Cancelled;
    engine_.SaveConditionOrders();
    ShowConditionOrders();
    page_ = kPanelConditions;
    Layout();
    conditionPage_->XPListViewConditionOrder->SetFocus();
    return ConditionEntry::Saved;
}

void TTradePanel::ShowConditionOrders()
{
    conditionPage_->XPTabControl4->SetTabIndex(0);
    conditionPage_->Fill();
}

void TTradePanel::TaskPageConfirm()
{
    if (!engine_.tasks.queue.IsEmpty()) {
        if (ShowBox(Panel7->Handle(), u8"中止所有的任务吗？  "_gbk, u8"确认", MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        engine_.tasks.Abort();
    }
    engine_.tasks.log.clear();
    engine_.tasks.buttonCaption.clear();
    ShowPage(taskReturnPage_);
}

// Back to the trading page, or to the positions when the run started there;
// the trading page shows the orders the run sent. The task log goes with the page.
int TTradePanel::TaskPageLeft(int page)
{
    XPRichEdit1->Clear();
    XPButton19->SetCaption(u8"确认"_gbk);
    const int saved = taskReturnPage_;
    const bool stays = saved == kPanelTrading || saved == kPanelPositions;
    if (page != kPanelLogin)
        page = stays ? saved : kPanelTrading;
    taskReturnPage_ = 0;
    engine_.page = page;
    return page;
}
