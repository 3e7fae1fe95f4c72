// The panel's transfer page ("￥ 银期转帐"): money between a registered bank
// and the futures account, balances and transfer records; for the in/out
// platform its own page with an amount, funds and a table of requests.
#pragma once

#include "platform/Vcl.h"
#include "trading/engine/TradingPanel.h"
#include "tradingui/account/QueryThrottle.h"

#include <string>

class CTradeEngine;
class TXPButton;
class TXPComboBox;
class TXPEdit;
class TXPListView;
class TXPMemo;
class TXPPriceEdit;
class TXPTabControl;

class TBankTransferPage {
public:
    TBankTransferPage(TWinControl* parent, CTradeEngine& engine, QueryThrottle& throttle);

    // The in/out page instead of the bank page (trading system "SSEFC").
    void SetInOut(bool inOut);
    bool InOut() const { return inOut_; }
    // Opened from the navigation: inputs cleared, balances "待查".
    void Open(const std::string& systemName);
    void Layout();

    void XPTabControl3Change(TObject* sender);
    void XPComboBoxBankChange(TObject* sender);
    void XPButtonBank1Click(TObject* sender) { Transfer(true); }  // 入金
    void XPButtonBank2Click(TObject* sender) { Transfer(false); } // 出金
    void XPButtonBank3Click(TObject* sender);
    void XPButtonBank4Click(TObject* sender);
    void XPButton53QueryClick(TObject* sender);
    void XPTabControl6Change(TObject* sender);
    void XPButton55Click(TObject* sender);
    void XPButton54Click(TObject* sender) { Transfer(false); }
    void XPButton56Click(TObject* sender) { Transfer(true); }
    void XPButton53Click(TObject* sender);

    // The engine's texts and rows for these pages: false for others.
    bool ShowText(PanelText control, const std::string& text, COLORREF color);
    bool LoadMemo(PanelText control, const std::string& path);
    void InsertInOutRow(int row, const PanelRow& texts);
    void ClearInOutRows();

    // The bank picker.
    TXPComboBox* XPComboBoxBank = nullptr;

    TXPTabControl* XPTabControl3 = nullptr;
    TPanel* PanelBank = nullptr;
    TLabel* LabelBankNotice = nullptr;
    TXPEdit* XPEditBank1 = nullptr; // fund password
    TXPEdit* XPEditBank2 = nullptr; // bank password
    TXPPriceEdit* XPPriceEditBank2 = nullptr;
    TPanel* PanelBank2 = nullptr; // futures funds
    TPanel* PanelBank3 = nullptr; // bank balance
    TXPButton *XPButtonBank1 = nullptr, *XPButtonBank2 = nullptr, *XPButtonBank3 = nullptr, *XPButtonBank4 = nullptr;
    TXPButton* XPButtonBankQuery = nullptr;
    TXPMemo* XPMemoBank = nullptr;
    TPanel* PanelBank1 = nullptr;
    TLabel* Label18 = nullptr;

    TXPTabControl* XPTabControl6 = nullptr;
    TPanel* Panel18 = nullptr;
    TLabel* Label30 = nullptr;
    TLabel* Label21 = nullptr;
    TXPPriceEdit* XPPriceEdit1 = nullptr;
    TLabel* Label44 = nullptr;
    TPanel* Panel20 = nullptr; // withdrawable funds
    TXPButton *XPButton55 = nullptr, *XPButton54 = nullptr, *XPButton56 = nullptr, *XPButton53 = nullptr;
    TXPListView* XPListViewInOut = nullptr;
    // Only announce a cancelling of pending requests: the button has no action.
    TLabel* LabelTransCancel = nullptr;
    TXPButton* XPButtonBankCancel = nullptr;

private:
    void BuildBankPage(TWinControl* parent);
    void BuildInOutPage(TWinControl* parent);
    void Transfer(bool intoFutures);
    int FundsQuery();
    int RecordsQuery(TLabel* notice);
    // The selected entry's account argument; false when none is selected.
    bool Selected(int& index, std::string& account) const;
    void Tell(TLabel* label, const std::string& text, bool error);
    void TellCode(TLabel* label, const char8_t* format, int code);
    void SetBankControlsVisible(bool transfer);

    CTradeEngine& engine_;
    QueryThrottle& throttle_;
    bool inOut_ = false;
    TControl* transferControls_[14] = {};
};

// A transfer amount: a plain positive decimal with at most two decimals.
bool ParseTransferAmount(const std::string& text, double& amount);
