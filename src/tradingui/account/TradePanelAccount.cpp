// The panel's account side: the queries page, the report dialog and the
// margin-monitoring centre's page it opens, and the statement answers the
// trading engine routes to it.
#include "controls/FormLayout.h"
#include "controls/XPTabControl.h"
#include "trading/library/TradeDll.h"
#include "tradingui/account/TQueryCFMMCForm.h"
#include "tradingui/panel/TTradePanel.h"
#include "tradingui/report/TTongJiDlg.h"

#include <memory>

int TTradePanel::QueryTab() const
{
    return queryPage_ && queryPage_->XPTabControl2 ? queryPage_->XPTabControl2->TabIndex() : 0;
}

bool TTradePanel::QueryDatesShown() const
{
    return queryPage_ && ((queryPage_->Label6 && queryPage_->Label6->Visible()) ||
                          (queryPage_->Label16 && queryPage_->Label16->Visible()));
}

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
    queryPage_ = std::make_unique<TAccountQueryPage>(XPTabControl2, queryThrottle_);
    bankPage_ = std::make_unique<TBankTransferPage>(XPTabControl3, engine_, queryThrottle_);
}

void TTradePanel::StatementShown()
{
    if (queryPage_)
        queryPage_->XPRadioButton6Click(nullptr);
}

void TTradePanel::LayoutAccountPages()
{
    // The engine sends the answers of these pages' queries to the page shown.
    const bool account = page_ == kPanelQuery || page_ == kPanelBank;
    if (account || engine_.page == kPanelQuery || engine_.page == kPanelBank)
        engine_.page = page_;
    if (page_ == kPanelQuery)
        queryPage_->Layout();
    const bool bank = page_ == kPanelBank;
    if (bank && !bankPageShown_) {
        // The logged-in system, as the library names it now: the short name picks the page, the
        // display name goes into the hint.
        char shortName[12] = {};
        if (TradeDll.GetShortNameOfTradeSystem)
            TradeDll.GetShortNameOfTradeSystem(shortName);
        shortName[sizeof shortName - 1] = '\0';
        char name[256] = {};
        if (TradeDll.GetNameOfTradeSystem)
            TradeDll.GetNameOfTradeSystem(name);
        name[sizeof name - 1] = '\0';
        bankPage_->SetInOut(std::string(shortName) == "SSEFC");
        bankPage_->Open(name);
    } else if (bank) {
        bankPage_->Layout();
    }
    bankPageShown_ = bank;
}

bool TTradePanel::ShowAccountText(PanelText control, const std::string& text, COLORREF color)
{
    return (queryPage_ && queryPage_->ShowText(control, text, color)) ||
           (bankPage_ && bankPage_->ShowText(control, text, color));
}

bool TTradePanel::LoadAccountMemo(PanelText memo, const std::string& path)
{
    return (queryPage_ && queryPage_->LoadMemo(memo, path)) || (bankPage_ && bankPage_->LoadMemo(memo, path));
}

void TTradePanel::ShowInOutRow(int row, const PanelRow& texts)
{
    if (bankPage_)
        bankPage_->InsertInOutRow(row, texts);
}

// The bank picker is the transfer page's list box: one item per bank entry.
void TTradePanel::ClearBanks()
{
    bankPage_->XPComboBoxBank->Items()->Clear();
    bankPage_->XPComboBoxBank->SetItemIndex(-1);
}

void TTradePanel::AddBank(const std::string& text)
{
    bankPage_->XPComboBoxBank->Items()->Add(text);
}

void TTradePanel::SetBank(int index, const std::string& text)
{
    if (index >= 0 && index < BankCount())
        bankPage_->XPComboBoxBank->Items()->SetStrings(index, text);
}

void TTradePanel::RemoveBank(int index)
{
    if (index >= 0 && index < BankCount())
        bankPage_->XPComboBoxBank->Items()->Delete(index);
}

int TTradePanel::BankCount() const
{
    return bankPage_->XPComboBoxBank->Items()->Count();
}

int TTradePanel::SelectedBank() const
{
    return bankPage_->XPComboBoxBank->ItemIndex();
}

void TTradePanel::SelectBank(int index)
{
    bankPage_->XPComboBoxBank->SetItemIndex(index);
}

void TTradePanel::ShowCfmmc(const uint8_t (&info)[52])
{
    TQueryCFMMCForm form(nullptr, info);
    RunModal(form, true);
}
