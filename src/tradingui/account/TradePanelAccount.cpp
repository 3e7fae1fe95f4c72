// The panel's account side: the queries page, the report dialog and the
// margin-monitoring centre's page it opens, and the statement answers the
// trading engine routes to it.
#include "controls/FormLayout.h"
#include "tradingui/account/TQueryCFMMCForm.h"
#include "tradingui/panel/TTradePanel.h"
#include "tradingui/report/TTongJiDlg.h"

#include <memory>

bool TTradePanel::ReportDialogOpen() const
{
    return ReportDialog != nullptr;
}

void TTradePanel::ReportSettlement(const std::string& pathOrText, bool failed)
{
    if (ReportDialog)
        ReportDialog->OnStatementAnswer(pathOrText, failed);
}

void TTradePanel::OpenReportDialog()
{
    auto dialog = std::make_unique<TTongJiDlg>(nullptr);
    ReportDialog = dialog.get();
    RunModal(*dialog);
    ReportDialog = nullptr;
}

void TTradePanel::BuildAccountPages()
{
    queryPage_ = std::make_unique<TAccountQueryPage>(XPTabControl2);
}

void TTradePanel::LayoutAccountPages()
{
    if (page_ == kPanelQuery)
        queryPage_->Layout();
}

bool TTradePanel::ShowAccountText(PanelText control, const std::string& text, COLORREF color)
{
    return queryPage_ && queryPage_->ShowText(control, text, color);
}

bool TTradePanel::LoadAccountMemo(PanelText memo, const std::string& path)
{
    return queryPage_ && queryPage_->LoadMemo(memo, path);
}

void TTradePanel::ShowCfmmc(const uint8_t (&info)[52])
{
    TQueryCFMMCForm form(nullptr, info);
    RunModal(form, true);
}
