// "交易参数设置": the investor's trade settings in eight pages. OK stores the
// pages' fields into the settings and writes the investor's Consign.ini;
// the per-product pages, the contract shortcuts and the layout choice are
// written the moment they change, so Cancel keeps them.
#pragma once

#include "platform/Vcl.h"
#include "tradingui/panel/PanelSettings.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

struct TradeSettings;
class TXPButton;
class TXPCheckBox;
class TXPComboBox;
class TXPEdit;
class TXPListBox;
class TXPRadioButton;
class TXPTabControl;
class TXPUpDown;

// What the dialog edits and whom it tells.
struct OptionDlgHost {
    TradeSettings& settings;
    int& tradeUIMode;
    std::string investorFolder; // "<user folder><investor>\"
    int tradeSystemKind = 0;    // GetShortNameOfTradeSystem(nullptr)
    // The trade-log record of a changed automatic stop; side '2' buy, '3' sell.
    std::function<void(const char* productKey, char side, unsigned loss, unsigned profit, unsigned floatTicks)>
        logAutoStop;
    std::string templateFile = kConsignTemplate;
};

// Pages of the dialog: tab n shows page n unless a tab is missing.
enum OptionPage : int {
    kPageTradeUI = 0, kPageQuick = 1, kPageStops = 2, kPageAutoStops = 3, kPageOpenLots = 4,
    kPageCloseLots = 5, kPageHedge = 6, kPageShortcuts = 7,
};

// The fifteen order actions of the fast layout that take a key.
constexpr int kOptionActions = 15;

class TOptionDlg : public TForm {
public:
    TOptionDlg(TComponent* owner, OptionDlgHost host);

    // The page the current tab shows.
    int CurrentPage() const;

    // ---- the user's actions (named as the form's handlers) ----
    void XPTabControl1Change(TObject* = nullptr);
    void XPButton1Click(TObject* = nullptr);  // 确定
    void Label55Click(TObject* = nullptr);    // 查看帮助
    void XPButton5Click(TObject* = nullptr);  // 全部复位
    void XPButton3Click(TObject* = nullptr);  // plays the sound file
    void XPButton4Click(TObject* = nullptr);  // 浏览...
    void LayoutDropDown(TObject* sender);
    void LayoutChange(TObject* sender);
    void XPListBox2Click(TObject* = nullptr);
    // 修改 of page 3; silent: OK applies the edited values without messages.
    void XPButton37Click(TObject* = nullptr) { ApplyAutoStop(false); }
    void ApplyAutoStop(bool silent);
    void XPListBox1Click(TObject* = nullptr);
    void XPButton34Click(TObject* = nullptr); // 修改 / 添加
    void XPButton35Click(TObject* = nullptr); // 删除
    void XPEdit17Change(TObject* = nullptr);
    void OptionKeyChange(int action);

    // ---- controls under their form names ----
    TXPTabControl* XPTabControl1 = nullptr;
    TPanel *Panel10 = nullptr, *Panel4 = nullptr, *Panel1 = nullptr, *Panel2 = nullptr, *Panel20 = nullptr,
           *Panel19 = nullptr, *PanelF1 = nullptr;
    TLabel* Label55 = nullptr;
    TXPButton *XPButton5 = nullptr, *XPButton1 = nullptr, *XPButton2 = nullptr;

    // Page 0.
    TLabel *Label50 = nullptr, *LabelAutopending = nullptr, *LabelF33 = nullptr;
    TXPCheckBox *XPCheckBox30 = nullptr, *XPCheckBox16 = nullptr, *XPCheckBox17 = nullptr,
                *XPCheckBoxAutoAdjustPrice = nullptr, *XPCheckBox6 = nullptr, *XPCheckBox3 = nullptr,
                *XPCheckBox11 = nullptr, *XPCheckBox18 = nullptr, *XPCheckBox13 = nullptr, *XPCheckBox14 = nullptr,
                *XPCheckBox12 = nullptr, *XPCheckBoxLock = nullptr, *XPCheckBox15 = nullptr, *XPCheckBox2 = nullptr,
                *XPCheckBox7 = nullptr, *XPCheckBox9 = nullptr, *XPCheckBox10 = nullptr, *XPCheckBox25 = nullptr,
                *XPCheckBoxF25 = nullptr, *XPCheckBox19 = nullptr, *XPCheckBox24 = nullptr;
    TXPComboBox *XPComboBoxF5 = nullptr, *XPComboBoxAutopending = nullptr, *XPComboBox4 = nullptr,
                *XPComboBox6 = nullptr, *XPComboBox5 = nullptr;
    TXPEdit *XPEdit15 = nullptr, *XPEdit1 = nullptr, *XPEdit5 = nullptr, *XPEdit19 = nullptr,
            *XPEditFocusInputOrder = nullptr;
    TXPUpDown *XPUpDown19 = nullptr, *XPUpDown7 = nullptr, *XPUpDown9 = nullptr, *XPUpDownFocusInputOrder = nullptr;
    TXPButton *XPButton3 = nullptr, *XPButton4 = nullptr;
    TXPRadioButton *XPRadioButton1 = nullptr, *XPRadioButton2 = nullptr;
    TTrackBar* TrackBar1 = nullptr;

    // Page 1.
    TXPCheckBox *XPCheckBox1 = nullptr, *XPCheckBox4 = nullptr, *XPCheckBox27 = nullptr;
    TXPEdit *XPEdit6 = nullptr, *XPEdit7 = nullptr, *XPEdit9 = nullptr;
    TXPUpDown *XPUpDown1 = nullptr, *XPUpDown2 = nullptr, *XPUpDown14 = nullptr;

    // Page 2.
    TXPEdit *XPEdit12 = nullptr, *XPEdit4 = nullptr, *XPEdit2 = nullptr, *XPEdit11 = nullptr, *XPEdit3 = nullptr,
            *XPEdit13 = nullptr;
    TXPUpDown *XPUpDown4 = nullptr, *XPUpDown6 = nullptr, *XPUpDown3 = nullptr, *XPUpDown16 = nullptr,
              *XPUpDown5 = nullptr, *XPUpDown17 = nullptr;
    TXPComboBox *XPComboBox2 = nullptr, *XPComboBox3 = nullptr, *XPComboBox8 = nullptr, *XPComboBox7 = nullptr,
                *XPComboBox1 = nullptr;
    TXPCheckBox *XPCheckBox21 = nullptr, *XPCheckBox28 = nullptr, *XPCheckBox22 = nullptr, *XPCheckBox29 = nullptr;

    // Page 3.
    TXPEdit *XPEdit20 = nullptr, *XPEdit22 = nullptr, *XPEdit23 = nullptr;
    TXPUpDown *XPUpDown10 = nullptr, *XPUpDown11 = nullptr, *XPUpDown12 = nullptr;
    TLabel *Label52 = nullptr, *Label53 = nullptr;
    TXPButton* XPButton37 = nullptr;
    TXPListBox* XPListBox2 = nullptr;

    // Pages 4 to 7.
    TXPListBox* XPListBox1 = nullptr;
    TLabel *Label36 = nullptr, *Label44 = nullptr, *Label45 = nullptr;
    TXPEdit *XPEdit16 = nullptr, *XPEdit17 = nullptr, *XPEdit18 = nullptr;
    TXPUpDown* XPUpDown8 = nullptr;
    TXPComboBox* XPComboBox9 = nullptr;
    TXPButton *XPButton34 = nullptr, *XPButton35 = nullptr;

    // The option keys by action: XPEditF24..F28, F5, F8, F9, F10, F14, F15,
    // F29, F20, F21, F22.
    std::array<TXPEdit*, kOptionActions> XPEditF{};

private:
    void BuildControls();
    void BuildFooter();
    void BuildTradePage();
    void BuildQuickPage();
    void BuildStopsPage();
    void BuildAutoStopPage();
    void BuildListPage();
    void BuildOptionKeys();
    void WireTradePage();
    void WireStopPages();
    void FormCreate();

    void LoadTradePage();
    void LoadStopPages();
    void LoadAutoStopPage();
    void LoadOptionKeys();
    void StoreStopPages();
    void StoreTradePage();
    void WriteInvestorFile() const;
    void StoreOptionKeys();

    // Enabling rules.
    void AdjustBoxClick(TXPCheckBox* box, TXPEdit* edit, TXPUpDown* upDown, int offValue);
    void TimeOutClick(TXPCheckBox* box, TXPCheckBox* other);
    void StopPriceRule();

    void ShowLotsMode(int page);
    void ShowShortcutMode();
    void FillProductList(int page);
    void FillShortcutList();
    void FillAutoStopList();
    std::string AutoStopLine(int contract, int side) const;
    void DrawAutoStopLine(TObject*, HDC dc, int index, const RECT& rect, TOwnerDrawState state);
    void DrawProductLine(TObject*, HDC dc, int index, const RECT& rect, TOwnerDrawState state);
    // The contract of a list line; -1 for a blank line or one the contract
    // table no longer holds (a reload may come while the dialog is open).
    int StopLineContract(int index) const;
    int ProductLineContract(int index) const;
    void ApplyLots(int page);
    void ApplyHedge();
    void ResetPage(int page);
    void ShortcutCaptionRule();
    void AddOrChangeShortcut();
    int ShortcutIndex(const std::string& alias) const;
    bool OptionKeyConflict(int action);

    std::string InvestorFile() const { return host_.investorFolder + "Consign.ini"; }
    void WriteProductValue(const char* section, const char* productKey, const std::string& value) const;

    OptionDlgHost host_;
    bool onlySpeculation_ = false;
    // The layout value a combo had when it was opened.
    int layoutBefore_[2] = {0, 1};
    // Index + 1 of a line's product's first contract (0 for blank lines).
    std::vector<int> stopLines_;
    // Index of each product line's first contract, pages 4 to 6.
    std::vector<int> productLines_;
    std::array<char, kOptionActions> optionKeys_{}; // the key each field remembers
    bool keyGuard_ = false; // a key field's own rewrite of its text
    int loadedMode_ = 0;
};
