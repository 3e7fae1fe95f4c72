// The trading panel's controls as the trading engine reaches them. The panel
// (src/tradingui) installs its implementation; tests install a recording
// fake. The engine sits below the panel, so the interface lives here.
#pragma once

#include "platform/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

// Text-bearing controls the engine writes.
enum class PanelText {
    LoginStatus,    // Label10, the login page's status
    InvestorName,   // Label14
    InvestorId,     // Label28
    TradeNotice,    // Label15, above the trade list
    QueryStatus,    // Label22, the query page
    MaxVolumeStd,   // Label1005, standard layout
    MaxVolumeKey,   // Label9, keyboard layout
    FundsKey,       // XPEdit6
    FundsFast,      // LabelF65
    MaxVolumeFast,  // LabelF66
    BankNotice,     // LabelBankNotice
    InOutNotice,    // Label30
    InOutWithdrawable, // Panel20
    InOutBalance,   // Panel23
    BankWithdrawable,  // PanelBank2
    BankBalance,    // PanelBank3
    BankMemo,       // XPMemoBank
    QueryMemo,      // XPMemo3
    AmountIn,       // XPEdit7
    AmountOut,      // XPPriceEdit1
    AmountBank,     // XPPriceEditBank2
    AppTitle,       // the application's title
};

enum class PanelList { Orders, Trades, Positions, InOut };

// Columns of a position row the engine rewrites.
enum class PositionColumn { Volume, Available, OpenAvg, PositionAvg, FloatProfit, PositionProfit };

constexpr COLORREF kPanelDefaultColor = 0xFF000000;
constexpr COLORREF kPanelRed = 0x0000FF;
constexpr COLORREF kPanelBlue = 0xFF0000;

struct PanelRow {
    std::vector<std::string> texts; // caption first
    intptr_t data = 0;
};

class TradingPanel {
public:
    virtual ~TradingPanel() = default;

    virtual void SetText(PanelText control, const std::string& text, COLORREF color = kPanelDefaultColor) = 0;
    virtual std::string GetText(PanelText control) const = 0;
    virtual void SetVisible(PanelText control, bool visible) = 0;

    // The login chain's page (the Tag of Panel11), laid out at once.
    virtual void ShowPage(int page) = 0;
    // The logout of the panel, without its question.
    virtual void Logout() = 0;
    // Mode 0: the login page; mode 1: the investor's settings.
    virtual void Reset(int mode) = 0;
    // The red title and splitter height of a lost link.
    virtual void ShowLinkState(int state) = 0;
    virtual void SelectServer(int index) = 0;
    virtual int ServerCount() const = 0;
    // Puts the stored account into the login page and presses login.
    virtual void LoginAgain(const std::string& account, const std::string& password) = 0;

    // The notice text XPRichEdit1 and the memos: false when unreadable.
    virtual bool LoadNoticeFile(const std::string& path) = 0;
    virtual void SetNoticeText(const std::string& text) = 0;
    virtual bool LoadMemoFile(PanelText memo, const std::string& path) = 0;
    // The look of the notice text: the statement's type size; the system
    // notice's centred, wrapped lines with live links; once the notice is
    // confirmed, emptied, unwrapped and left-aligned for the statement's
    // table; once the statement is confirmed, emptied in the usual size.
    enum class NoticeLook { Statement, SystemNotice, NoticeConfirmed, StatementConfirmed };
    virtual void FormatNotice(NoticeLook look) {}
    // A statement came into the query memo: the day/month choice is offered afresh.
    virtual void StatementShown() {}

    // The pickers of the contract (ComboBox1, ComboBox1001, XPComboBoxF1,
    // XPComboBox8): emptied at a contract request, two filled at its end.
    virtual void ClearContractPickers() = 0;
    virtual void FillContractPickers(const std::vector<std::string>& codes) = 0;

    // Lists: rows by index (0 at the top).
    virtual void RefillList(PanelList list) = 0;
    virtual int RowCount(PanelList list) const = 0;
    virtual PanelRow Row(PanelList list, int row) const = 0;
    virtual void SetRow(PanelList list, int row, const PanelRow& texts) = 0;
    virtual void InsertRow(PanelList list, int row, const PanelRow& texts) = 0;
    virtual void DeleteRow(PanelList list, int row) = 0;
    virtual void SetPositionCell(int row, PositionColumn column, const std::string& text) = 0;
    virtual void RefreshPositionStops(int row) = 0;
    // A new trade of the trade array listed, or merged into its row by the
    // list's mode (ListTradeInto).
    virtual void AddTradeRow(int index) = 0;

    // The bank picker XPComboBoxBank.
    virtual void ClearBanks() = 0;
    virtual void AddBank(const std::string& text) = 0;
    virtual void SetBank(int index, const std::string& text) = 0;
    virtual void RemoveBank(int index) = 0;
    virtual int BankCount() const = 0;
    virtual int SelectedBank() const = 0;
    virtual void SelectBank(int index) = 0;

    // The query page (page 16): the tab it shows (XPTabControl2), and whether
    // a start or end date is asked for there.
    virtual int QueryTab() const = 0;
    virtual bool QueryDatesShown() const = 0;

    // The account report dialog: open, and what a statement query brings it.
    virtual bool ReportDialogOpen() const = 0;
    virtual void ReportSettlement(const std::string& pathOrText, bool failed) = 0;
    virtual void ShowCfmmc(const uint8_t (&info)[52]) = 0;

    // The order entry: whether a maximum-volume answer is for what it shows,
    // and its next question.
    virtual bool ShowsMaxVolumeOf(const char* code, char offset, char hedge) const = 0;
    virtual void QueryMaxVolume(char direction) = 0;
    // The closable volume the order entry shows, after frozen volumes changed.
    virtual void ShowClosableVolume() = 0;

    // What the user chose.
    virtual bool CancellableOrdersOnly() const = 0; // XPPushRadioButton3
    // "持仓" (XPPushRadioButton1) is down: the position list shows every
    // position row, row i for position i.
    virtual bool PositionsShown() const = 0;
    virtual int TradeListMode() const = 0;          // 0 each trade, 1 per order, 2 per instrument
    virtual int UIMode() const = 0;                 // 0 standard .. 3 arbitrage
    // The order entry's hedge choice: '1' 投机, '3' 保值, '2' 套利.
    virtual char OrderHedgeFlag() const = 0;
    virtual bool Visible() const = 0;
    virtual void Activate() = 0;                    // the trading panel takes the focus
    virtual void ActivateOrderEntry() = 0;          // the order entry of the layout shown takes it
};
