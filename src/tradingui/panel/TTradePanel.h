// The trading panel Panel7 of the main frame: the login page, the notice and
// confirmation pages, the navigation and the command strip, laid out docked
// under the quote views or floating over them. The trading engine reaches it
// through TradingPanel; the frame creates it and shows, hides and docks it.
#pragma once

#include "controls/OwnerDrawPanel.h"
#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPComboBox.h"
#include "controls/XPEdit.h"
#include "controls/XPListBox.h"
#include "controls/XPRadioButton.h"
#include "controls/XPRichEdit.h"
#include "controls/XPTabControl.h"
#include "controls/XPTreeView.h"
#include "trading/engine/CTradeEngine.h"
#include "tradingui/lists/TRowEntry.h"
#include "tradingui/lists/TTradeLists.h"
#include "tradingui/account/TAccountQueryPage.h"
#include "tradingui/account/TBankTransferPage.h"
#include "tradingui/panel/PanelSettings.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

constexpr UINT WM_TRADE_RESUBSCRIBE = WM_USER + 1602;

// What the panel asks of the main frame that owns it.
struct TradePanelHost {
    // The F12 entry: shows or hides the panel. A hidden panel's keys go to the
    // investor named, or to the one the library names when it is null.
    std::function<void(const char* investorId)> toggleTradePanel;
    std::function<void()> showTradePanel;   // the F12 entry when its item is not ticked
    std::function<void()> focusMainView;
    std::function<void(STKPTR)> showInstrument; // the page container's active pane moves to it
    std::function<void()> showDisclaimer;       // Label27 "免责条款"
    // The link state changed: a docked panel's banner is the frame's splitter.
    std::function<void(int)> linkStateShown;
};

// TradePanelPage values.
enum PanelPage : int {
    kPanelLogin = 0, kPanelStatement = 1, kPanelLoginNotice = 2, kPanelBrokerNotice = 7, kPanelSystemNotice = 8,
    kPanelLocalOrders = 9, kPanelTrading = 12, kPanelOrders = 13, kPanelTrades = 14, kPanelPositions = 15,
    kPanelQuery = 16, kPanelBank = 17, kPanelHelp = 19, kPanelTasks = 20, kPanelConditions = 22,
};

class FrameTradePanel;
class TradePanelFrameAccess;
class TLocalOrdersPage;
class TConditionOrderPage;
class TOrderEntry;

class TTradePanel : public TradingPanel {
public:
    TTradePanel(TWinControl* frame, CTradeEngine& engine);
    ~TTradePanel() override;

    TOwnerDrawPanel* Panel7 = nullptr;
    TradePanelHost host;

    // ---- state ----
    int Page() const { return page_; }
    bool Docked() const { return Panel7->Align() == alBottom; }
    bool Locked() const { return locked_; }
    int Mode() const { return uiMode_; }
    // The mode the login page's hidden mode buttons choose for the next login
    // call; only the arbitrage mode has no stored form to come from.
    void ChooseMode(int mode) { uiMode_ = mode; }
    const std::string& VerifyCode() const { return verifyCode_; }
    unsigned rights = 0;            // from the quote login: 0x08 conditions, 0x10 fast, 0x20 arbitrage
    int splitterMin = 218;          // Splitter2's minimum size
    const TradeSettings& Settings() const { return settings_; }

    // ---- the user's actions ----
    void LoginClick();              // XPButton5: login or unlock
    void NewVerifyCode();           // PanelVerify
    void PadKeyClick(char key);     // XPButton7..17
    void ClearAccountsClick();      // Label1 "清空"
    void ConfirmClick();            // XPButton19
    void LocalOrdersConfirmClick(); // XPButton50
    // Navigation by tree node or tab index; false when the step was refused.
    bool Navigate(int index);
    void FloatClick(bool fromButton); // XPButtonCmdFloat; false: a null Sender
    void HideClick();
    // The investor's place and list keys, written when a shown panel is
    // hidden or the program closes.
    void WriteLayoutKeys(const std::string& investorFile) const;
    void LockClick();
    // The lock without its notice: the status line emptied, the login button's caption kept
    // (the fast panel's "锁系统").
    void LockPanel(bool announce);
    // The frame's one-second timer: locks after AutoLockSystem idle minutes
    // on a trading page. True when it locked.
    bool LockIfIdle(uint32_t idleMs);
    // XPButtonCmdClose and the pages' "退出": asks on trading pages.
    void CloseClick(bool fromButton);
    // Splitter3 dragged to pos (its top stacked, its left side by side, in
    // Panel4): the ratio is kept as the share the next layout sizes with it.
    void DragListSplitter(int pos);
    // The layout of the current page (Panel7Resize).
    void Layout();
    void OpenLink(const std::string& url);
    // Trade options: the navigation's parameter entry (src/tradingui/options).
    void OpenOptionDialog();

    // ---- TradingPanel ----
    void SetText(PanelText control, const std::string& text, COLORREF color = kPanelDefaultColor) override;
    std::string GetText(PanelText control) const override;
    void SetVisible(PanelText control, bool visible) override;
    void ShowPage(int page) override;
    void Logout() override;
    void Reset(int mode) override;
    void ShowLinkState(int state) override;
    // While the link is lost: its text in red across r (the splitter above
    // a docked panel); nothing otherwise.
    void DrawLinkBanner(HDC dc, const RECT& r) const;
    void SelectServer(int index) override;
    int ServerCount() const override;
    void LoginAgain(const std::string& account, const std::string& password) override;
    void FormatNotice(NoticeLook look) override;
    bool LoadNoticeFile(const std::string& path) override;
    void SetNoticeText(const std::string& text) override;
    bool LoadMemoFile(PanelText memo, const std::string& path) override;
    void StatementShown() override;
    // The contract lists of the order layouts (tradingui/orderentry/OrderEntryLayouts.cpp).
    void ClearContractPickers() override;
    void FillContractPickers(const std::vector<std::string>& codes) override;
    void RefillList(PanelList list) override;
    int RowCount(PanelList list) const override;
    PanelRow Row(PanelList list, int row) const override;
    void SetRow(PanelList list, int row, const PanelRow& texts) override;
    void InsertRow(PanelList list, int row, const PanelRow& texts) override;
    void DeleteRow(PanelList list, int row) override;
    void SetPositionCell(int row, PositionColumn column, const std::string& text) override;
    void RefreshPositionStops(int row) override;
    void AddTradeRow(int index) override { tradeLists->AddTradeRow(index); }
    void ClearBanks() override;
    void AddBank(const std::string& text) override;
    void SetBank(int index, const std::string& text) override;
    void RemoveBank(int index) override;
    int BankCount() const override;
    int SelectedBank() const override;
    void SelectBank(int index) override;
    int QueryTab() const override;
    bool QueryDatesShown() const override;
    bool ReportDialogOpen() const override;
    void ReportSettlement(const std::string& pathOrText, bool failed) override;
    void ShowCfmmc(const uint8_t (&info)[52]) override;
    bool ShowsMaxVolumeOf(const char* code, char offset, char hedge) const override;
    void QueryMaxVolume(char direction) override;
    void ShowClosableVolume() override;
    bool CancellableOrdersOnly() const override { return tradeLists->CancellableOrdersOnly(); }
    bool PositionsShown() const override;
    int TradeListMode() const override { return tradeLists->TradeListMode(); }
    int UIMode() const override { return uiMode_; }
    char OrderHedgeFlag() const override;
    bool Visible() const override { return Panel7->Visible(); }
    void Activate() override;
    // The tree while docked, the tab strip while floating.
    void FocusNavigation();
    void ActivateOrderEntry() override;

    // The controls by their form names, for the frame's key routing.
    TControl* NamedControl(const char* name) const;
    const std::map<std::string, TControl*>& NamedControls() const { return named_; }
    // The frame's view of the panel (installed as g_FrameTradePanel).
    FrameTradePanel* FrameAccess() const;

    // ---- controls under their form names ----
    TPanel* Panel11 = nullptr;
    TLabel *Label26 = nullptr, *Label7 = nullptr, *Label8 = nullptr, *LabelSK1 = nullptr, *Label10 = nullptr;
    // 下单方式: the order-entry mode the login takes (普通, 键盘下单, 快单手, 套利).
    TLabel* LabelTradeUI = nullptr;
    std::array<TXPRadioButton*, 4> XPRadioButtonUI{};
    TLabel *Label1 = nullptr, *Label27 = nullptr;
    TXPListBox* XPListBox1 = nullptr;
    TXPComboBox* XPComboBox1 = nullptr;
    TXPEdit* XPEdit5 = nullptr;
    TXPComboBox* XPComboBoxSecurityType = nullptr;
    TXPEdit* XPEditSK1 = nullptr;
    TOwnerDrawPanel* PanelVerify = nullptr;
    TPanel* PanelSoftKey = nullptr;
    std::array<TXPButton*, 11> padKeys{}; // XPButton7..XPButton16, XPButton17 "←退格"
    TXPCheckBox* XPCheckBox1 = nullptr;
    TXPButton *XPButton5 = nullptr, *XPButton6 = nullptr, *XPButton28 = nullptr;

    TPanel* Panel13 = nullptr;
    TXPRichEdit* XPRichEdit1 = nullptr;
    TXPButton *XPButton19 = nullptr, *XPButton18 = nullptr;
    TPanel* Panel21 = nullptr;
    TLabel* Label47 = nullptr;
    TXPButton *XPButton50 = nullptr, *XPButton52 = nullptr;

    TXPTreeView* XPTreeView1 = nullptr;
    TXPTabControl* XPTabControl1 = nullptr;
    TOwnerDrawPanel* PanelCmdBtn = nullptr;
    TXPButton *XPButtonCmdClose = nullptr, *XPButtonCmdFloat = nullptr, *XPButtonCmdMinimize = nullptr,
              *XPButtonCmdLock = nullptr;
    TPanel *Panel1012 = nullptr, *Panel12 = nullptr, *PanelF22 = nullptr;
    TXPButton* XPButton48 = nullptr;
    TPanel* Panel4 = nullptr;
    TOwnerDrawPanel *OwnerDrawPanel3 = nullptr, *OwnerDrawPanel2 = nullptr;
    TPanel *Panel14 = nullptr, *XPTabControl4 = nullptr, *Splitter3 = nullptr;
    TPanel *XPTabControl2 = nullptr, *XPTabControl3 = nullptr, *Panel25 = nullptr;
    TLabel *Label14 = nullptr;

    // Order, trade and position lists with the commands on their rows, and
    // their rows into the order entry.
    std::unique_ptr<TTradeLists> tradeLists;
    std::unique_ptr<TRowEntry> rowEntry;

    // ---- order entry (src/tradingui/orderentry): the layouts on Panel1012, Panel12, PanelF22 ----
    std::unique_ptr<TOrderEntry> orderEntry;
    // The collapse button XPButton48 beside the order pane (tradingui/orderentry/CollapseButton.cpp).
    void XPButton48Click();
    void DrawCollapseArrow(HDC dc, const RECT& r) const;
    // The help page (tradingui/orderentry/HelpLinks.cpp): the company, copyright and
    // telephone lines, Label38 the maker's site and Label41 the online help, all
    // filled by the main frame through their names.
    TLabel *Label32 = nullptr, *Label34 = nullptr, *Label35 = nullptr, *Label38 = nullptr, *Label41 = nullptr;
    void BuildHelpLinks();
    // Opens a link's address (http or https only); a failure is told and the panel takes the focus.
    void HelpLinkClick(const std::string& address);

    // ---- automatic orders: pages 9 and 22, the task page, rights, stop dialog ----
    // The quote login's trading rights: 0x04 stops, 0x08 condition orders,
    // 0x10 fast mode, 0x20 arbitrage.
    void SetRights(unsigned tradeRights);
    // The stop dialog of a position row (the lists' stop cells, the charts):
    // refused with its warning without the stop right.
    void OpenStopDialog(int positionRow);
    // The order entry's "条件单" with what its fields hold (direction 1 sell,
    // 0 buy, -1 open; offset 0 open, 1 close today, 2 close, -1 open): the
    // refusals are shown here, the caller puts the focus on the field named.
    enum class ConditionEntry { Saved, Cancelled, NoRight, Instrument, Price };
    ConditionEntry NewConditionOrder(const std::string& code, int direction, int offset, const std::string& priceText,
                                     int volume);
    TLocalOrdersPage* LocalOrdersPage() const { return localOrdersPage_.get(); }
    TConditionOrderPage* ConditionOrderPage() const { return conditionPage_; }

private:
    void BuildAutoOrderPages();
    void ShowConditionOrders();     // F5: the active orders' tab
    void TaskPageConfirm();         // XPButton19 on page 20: "中止" asks about the tasks left
    int TaskPageLeft(int page);     // where the panel goes back to after the task page
    std::unique_ptr<TLocalOrdersPage> localOrdersPage_;
    TConditionOrderPage* conditionPage_ = nullptr;

private:
    void BuildLists();
    void BuildOrderEntry();
    void BuildControls(TWinControl* frame);
    void BuildLoginPage();
    void BuildNoticePages();
    void BuildNavigation();
    void BuildTradingPages();
    void NameControls();
    void WireHandlers();

    void SetupLoginPage();
    void SetupInvestor();
    void SetupNavigation();
    void ReadShortName();
    void ShufflePadKeys();
    void ChooseModeClick(int mode);
    void SetLoginControlsEnabled(bool enabled);
    void ShowLoginStatus(const std::string& text, COLORREF color, int size);
    void WipeSecrets();
    void ForgetInvestor();

    void LayoutLoginPage();
    void LayoutTradingPage(int L, int T, int Lw, int Hs, bool floating);
    void LayoutLists();
    void LayoutNoticePage();
    void ShowNavigation(int entry, int T, bool floating);
    void HideAllPages();
    void DrawPanel7(HDC dc, const RECT& r);
    void DrawCmdStrip(HDC dc, const RECT& r);
    void DrawVerifyCode(HDC dc, const RECT& r);
    void DrawListPane(HDC dc, const RECT& r, const std::string& caption) const;
    bool AllowNavigation(int canonical);
    void StartVedUdadoz();
    // Account: the queries and transfer pages, the report dialog and the
    // margin-monitoring page (TradePanelAccount.cpp).
    void OpenReportDialog();
    void BuildAccountPages();
    void LayoutAccountPages();
    bool ShowAccountText(PanelText control, const std::string& text, COLORREF color);
    bool LoadAccountMemo(PanelText memo, const std::string& path);
    void ShowInOutRow(int row, const PanelRow& texts);

    std::string UserConsignFile() const;
    std::string InvestorConsignFile() const;

    CTradeEngine& engine_;
    TWinControl* frame_;
    int page_ = kPanelLogin;
    int taskReturnPage_ = 0; // Panel7's Tag while the task page shows
    int uiMode_ = 0;
    bool locked_ = false;
    bool firstRun_ = true;
    bool noticeIsBrokerNote_ = false;
    int linkState_ = 0;
    std::string shortName_;
    std::string investorFile_; // of the investor logged in
    std::string appTitle_;
    std::string verifyCode_;
    unsigned verifySeed_ = 0;
    // One generator for the pad and the codes: reseeding from the clock would
    // repeat a code asked for twice within the same tick.
    std::minstd_rand rng_;
    std::string tradeAccount_, tradePassword_, lockPassword_; // wiped at logout
    int tradeServer_ = 0;
    TradeSettings& settings_; // the engine's record
    std::vector<std::string> pickerCodes_;
    std::map<PanelList, std::vector<PanelRow>> lists_;
    std::map<PanelText, std::string> texts_;
    bool navigating_ = false; // handlers detached during a layout
    bool splitterDragging_ = false;
    std::map<std::string, TControl*> named_;
    std::unique_ptr<TradePanelFrameAccess> access_;
    // Account pages.
    QueryThrottle queryThrottle_;
    std::unique_ptr<TAccountQueryPage> queryPage_;
    std::unique_ptr<TBankTransferPage> bankPage_;
    bool bankPageShown_ = false;

public:
    TAccountQueryPage* QueryPage() const { return queryPage_.get(); }
    TBankTransferPage* BankPage() const { return bankPage_.get(); }
};

// The frame's entry point: the panel built on frame, the engine told of it
// and the frame's key routing pointed at it. The frame deletes the panel
// before itself (the panel deletes Panel7).
TTradePanel* CreateTradePanel(TWinControl* frame, CTradeEngine& engine);
