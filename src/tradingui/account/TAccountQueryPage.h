// The panel's queries page ("F6 查询"): funds, statements, position details,
// historical trades, statistics and money history asked of the trading
// library, the answers shown in XPMemo3; and the password change.
#pragma once

#include "platform/Vcl.h"
#include "trading/engine/TradingPanel.h"
#include "tradingui/account/QueryThrottle.h"

#include <cstdint>
#include <string>

class TXPButton;
class TXPComboBox;
class TXPEdit;
class TXPMemo;
class TXPRadioButton;
class TXPTabControl;

class TAccountQueryPage {
public:
    enum Item { kNone = 0, kFunds = 1, kStatement, kPositionDetails, kHistory, kStatistics, kMoneyHistory, kPassword };

    // Builds the page on parent (the panel's XPTabControl2).
    TAccountQueryPage(TWinControl* parent, QueryThrottle& throttle);

    void XPTabControl2Change(TObject* sender);
    // The page is chosen in the navigation: its tab is set up afresh, or with
    // no tab at all only the hint is left.
    void TabShown();
    void XPRadioButton6Click(TObject* sender);
    void XPButton27Click(TObject* sender);
    void XPButtonCFMMCClick(TObject* sender);
    void XPButton25Click(TObject* sender);
    // Prints XPMemo3 after the print dialog.
    void XPButton36Click(TObject* sender);
    // Places the controls in the parent's current size.
    void Layout();
    // The site's query tabs and password kinds, from usersetting.ini.
    void LoadTabs();

    // The engine's texts for this page: false for a control it does not hold.
    bool ShowText(PanelText control, const std::string& text, COLORREF color);
    bool LoadMemo(PanelText control, const std::string& path);

    // The item of the selected tab (kNone when its caption is no item).
    int SelectedItem() const;

    TXPTabControl* XPTabControl2 = nullptr;
    TPanel* Panel17 = nullptr;
    TLabel* Label6 = nullptr;
    TXPEdit* XPEdit3 = nullptr;
    TLabel* Label16 = nullptr;
    TXPEdit* XPEdit11 = nullptr;
    TXPRadioButton* XPRadioButton6 = nullptr;
    TXPRadioButton* XPRadioButton7 = nullptr;
    TLabel* Label22 = nullptr;
    TXPButton* XPButton27 = nullptr;
    TXPButton* XPButton36 = nullptr;
    TXPButton* XPButtonCFMMC = nullptr;
    TXPMemo* XPMemo3 = nullptr;
    TPanel* Panel15 = nullptr;
    TXPComboBox* XPComboBox2 = nullptr;
    TXPEdit* XPEdit8 = nullptr;
    TXPEdit* XPEdit9 = nullptr;
    TXPEdit* XPEdit10 = nullptr;
    TXPButton* XPButton25 = nullptr;

private:
    void BuildControls(TWinControl* parent);
    void ShowHint(const std::string& text, bool error);
    // Refuses (in red) a date that is not 8 digits (6 for a month), or
    // empty where the query allows it.
    bool DateOk(const std::string& date, bool month, bool emptyAllowed, const std::string& hint);
    bool DatesOk(int item);
    int SendQuery(int item);
    void PasswordError(const char8_t* text);

    QueryThrottle& throttle_;
};

// Whether a futures market (type 1) is trading now.
bool IsFuturesMarketOpen();
