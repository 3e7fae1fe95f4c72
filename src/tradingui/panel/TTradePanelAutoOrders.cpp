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
#include "trading/auto/TSetStopOrderDlg.h"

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

void TTradePanel::ShowConditionOrders()
{
    conditionPage_->XPTabControl4->SetTabIndex(0);
    conditionPage_->Fill();
}

void TTradePanel::TaskPageConfirm()
{
    if (!engine_.tasks.queue.IsEmpty()) {
        if (ShowBox(Panel7->Handle(), "中止所有的任务吗？  "_gbk, "确认", MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        engine_.tasks.Abort();
    }
    engine_.tasks.log.clear();
    engine_.tasks.buttonCaption.clear();
    ShowPage(taskReturnPage_);
}

// Back to the positions when the run started there, else to F1; the task
// log goes with the page.
int TTradePanel::TaskPageLeft(int page)
{
    XPRichEdit1->Clear();
    XPButton19->SetCaption("确认"_gbk);
    if (page != kPanelLogin)
        page = taskReturnPage_ == kPanelPositions ? kPanelPositions : kPanelTrading;
    taskReturnPage_ = 0;
    engine_.page = page;
    return page;
}
