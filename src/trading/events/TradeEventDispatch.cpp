// The common frame of the trading library's events: which kind goes where,
// and every library buffer given back once after its last use.
#include "trading/engine/CTradeEngine.h"

#include "platform/Win.h"

namespace {

// Stands in until the panel installs itself: the engine runs without one.
class NullTradingPanel final : public TradingPanel {
public:
    void SetText(PanelText, const std::string&, COLORREF) override {}
    std::string GetText(PanelText) const override { return {}; }
    void SetVisible(PanelText, bool) override {}
    void ShowPage(int) override {}
    void Logout() override {}
    void Reset(int) override {}
    void ShowLinkState(int) override {}
    void SelectServer(int) override {}
    int ServerCount() const override { return 0; }
    void LoginAgain(const std::string&, const std::string&) override {}
    bool LoadNoticeFile(const std::string&) override { return false; }
    void SetNoticeText(const std::string&) override {}
    bool LoadMemoFile(PanelText, const std::string&) override { return false; }
    void ClearContractPickers() override {}
    void FillContractPickers(const std::vector<std::string>&) override {}
    void RefillList(PanelList) override {}
    int RowCount(PanelList) const override { return 0; }
    PanelRow Row(PanelList, int) const override { return {}; }
    void SetRow(PanelList, int, const PanelRow&) override {}
    void InsertRow(PanelList, int, const PanelRow&) override {}
    void DeleteRow(PanelList, int) override {}
    void SetPositionCell(int, PositionColumn, const std::string&) override {}
    void RefreshPositionStops(int) override {}
    void AddTradeRow(int) override {}
    void ClearBanks() override {}
    void AddBank(const std::string&) override {}
    void SetBank(int, const std::string&) override {}
    void RemoveBank(int) override {}
    int BankCount() const override { return 0; }
    int SelectedBank() const override { return -1; }
    void SelectBank(int) override {}
    int QueryTab() const override { return 0; }
    bool QueryDatesShown() const override { return false; }
    bool ReportDialogOpen() const override { return false; }
    void ReportSettlement(const std::string&, bool) override {}
    void ShowCfmmc(const uint8_t (&)[52]) override {}
    bool ShowsMaxVolumeOf(const char*, char, char) const override { return false; }
    void QueryMaxVolume(char) override {}
    void ShowClosableVolume() override {}
    bool CancellableOrdersOnly() const override { return false; }
    bool PositionsShown() const override { return false; }
    int TradeListMode() const override { return 0; }
    int UIMode() const override { return 0; }
    char OrderHedgeFlag() const override { return '1'; }
    bool Visible() const override { return false; }
    void Activate() override {}
    void ActivateOrderEntry() override {}
};

// Kinds whose lParam is a number, not a buffer.
bool CarriesNumber(int kind, int status)
{
    return kind == int(TradeEvent::LinkState) || kind == int(TradeEvent::ServerIndex) ||
           kind == int(TradeEvent::ExchangeState) || (kind == int(TradeEvent::PasswordChanged) && status == 0) ||
           (kind == int(TradeEvent::BrokerNotice) && status == 0);
}

bool IsRecordKind(int kind)
{
    switch (static_cast<TradeEvent>(kind)) {
    case TradeEvent::OrderRecord: case TradeEvent::OrderReturn: case TradeEvent::TradeRecord:
    case TradeEvent::TradeReturn: case TradeEvent::PositionRecord: case TradeEvent::SinglePosition:
    case TradeEvent::ContractRecord: case TradeEvent::MaxVolume:
        return true;
    default:
        return false;
    }
}

} // namespace

TradingPanel& CTradeEngine::Ui()
{
    static NullTradingPanel none;
    return panel_ ? *panel_ : none;
}

void CTradeEngine::PostSelf(TradeEvent kind, int status)
{
    PostMessage(frame_, WM_TRADE_EVENT, MakeTradeEventWord(int(kind), status), 0);
}

void CTradeEngine::PostListsChanged()
{
    PostMessage(frame_, WM_TRADE_LISTS_CHANGED, 0, 0);
}

std::string CTradeEngine::InvestorFile(const char* name) const
{
    const std::string folder = InvestorFolder();
    return folder.empty() ? std::string() : folder + name;
}

LRESULT CTradeEngine::OnTradeEvent(WPARAM wParam, LPARAM lParam)
{
    if (!TradeDll.GetTraderDllVersion)
        return 0;
    const int kind = TradeEventKind(wParam), status = TradeEventStatus(wParam);
    if (CarriesNumber(kind, status)) {
        switch (static_cast<TradeEvent>(kind)) {
        case TradeEvent::LinkState: OnLinkState(static_cast<int32_t>(lParam)); break;
        case TradeEvent::ServerIndex: OnServerIndex(status); break;
        case TradeEvent::ExchangeState: OnExchangeState(lParam); break;
        case TradeEvent::PasswordChanged: OnPasswordChanged(status, lParam); break;
        case TradeEvent::BrokerNotice: OnBrokerNotice(status, nullptr); break;
        default: break;
        }
        return 0;
    }
    char* buffer = reinterpret_cast<char*>(lParam);
    // A record that fails its checks is dropped as if it never came.
    if (status == 0 && buffer && IsRecordKind(kind) && !AcceptEventRecord(kind, buffer)) {
        TradeFreeBuffer(buffer);
        return 0;
    }
    switch (static_cast<TradeEvent>(kind)) {
    case TradeEvent::SettlementFile: OnSettlementFile(status, buffer); break;
    case TradeEvent::SettlementConfirmed: OnSettlementConfirmed(status, buffer); break;
    case TradeEvent::InsertError: OnInsertError(status, buffer); break;
    case TradeEvent::CancelError: OnCancelError(status, buffer); break;
    case TradeEvent::ContractRecord: OnContractRecord(status, reinterpret_cast<CKestInstrumentField*>(buffer)); break;
    case TradeEvent::LoginDone: OnLoginDone(status, buffer); break;
    case TradeEvent::FundsFile: OnFundsFile(status, buffer); break;
    case TradeEvent::PositionRecord: OnPositionRecord(status, reinterpret_cast<CKestPositionField*>(buffer)); break;
    case TradeEvent::TradeRecord: OnTradeRecord(status, reinterpret_cast<CKestTradeField*>(buffer)); break;
    case TradeEvent::OrderRecord: OnOrderRecord(status, reinterpret_cast<CKestOrderField*>(buffer)); break;
    case TradeEvent::PasswordChanged: OnPasswordChanged(status, lParam); break;
    case TradeEvent::MaxVolume: OnMaxVolume(status, reinterpret_cast<CKestMaxVolumeField*>(buffer)); break;
    case TradeEvent::SinglePosition:
        if (status == 0 && buffer && reinterpret_cast<CKestPositionField*>(buffer)->Volume > 0)
            OnSinglePosition(*reinterpret_cast<CKestPositionField*>(buffer));
        break;
    case TradeEvent::OrderReturn:
        if (status == 0)
            OnOrderReturn(reinterpret_cast<CKestOrderField*>(buffer));
        break;
    case TradeEvent::TradeReturn:
        if (status == 0)
            OnTradeReturn(0, reinterpret_cast<CKestTradeField*>(buffer));
        break;
    case TradeEvent::BankRecord: OnBankRecord(status, buffer); break;
    case TradeEvent::BankBalance: OnBankBalance(status, buffer); break;
    case TradeEvent::BankTransferRecord: OnBankTransferRecord(status, buffer); break;
    case TradeEvent::BankToFuture: OnTransfer(true, status, buffer); break;
    case TradeEvent::FutureToBank: OnTransfer(false, status, buffer); break;
    case TradeEvent::BrokerNotice: OnBrokerNotice(status, buffer); break;
    case TradeEvent::SystemMessage: OnSystemMessage(status, buffer); break;
    case TradeEvent::CfmmcLogin: OnCfmmcLogin(status, buffer); break;
    case TradeEvent::TransferLimit: OnTransferLimit(status, buffer); break;
    case TradeEvent::BankAccount: OnBankAccount(status, buffer); break;
    case TradeEvent::BankAccountNotice: OnBankAccountNotice(status, buffer); break;
    default:
        // An unused kind: what lParam holds is not known, so it is left alone.
        return 0;
    }
    TradeFreeBuffer(buffer);
    return 0;
}
