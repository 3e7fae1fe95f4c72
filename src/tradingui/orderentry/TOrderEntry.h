// The order entry of the trading panel: one state shared by the standard,
// keyboard and fast layouts and the quick-deal bar (the instrument, the price
// keywords, the hedge flag), the controls of each layout, and the one road by
// which a typed order reaches the trading library. The panel owns it; the
// layouts are built on the panel's panes Panel1012, Panel12 and PanelF22.
#pragma once

#include "controls/OwnerDrawPanel.h"
#include "controls/XPButton.h"
#include "controls/XPComboBox.h"
#include "controls/XPEdit.h"
#include "controls/XPListBox.h"
#include "controls/XPPriceEdit.h"
#include "controls/XPUpDown.h"
#include "trading/engine/TradingPanel.h"
#include "tradingui/orderentry/OrderEntryRules.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TTradePanel;
class CTradeEngine;
struct CContractInfo;
struct RealQuoteRecord;
struct NameTableEntry;
struct OrderEntryLayouts;
struct OrderEntryLink;

// What SyncQuickDealPanel copies to the quick-deal bar.
enum QuickDealPart : int { kSyncContract = 1, kSyncVolume = 2, kSyncPrice = 4, kSyncAll = 7 };

// Causes of SetDefaultVolume.
enum VolumeCause : int {
    kVolumeContract = 1, kVolumeOffset = 2, kVolumePositionRow = 3, kVolumeOrderRow = 4,
};

class TOrderEntry {
public:
    TOrderEntry(TTradePanel& panel, CTradeEngine& engine);
    ~TOrderEntry();
    TOrderEntry(const TOrderEntry&) = delete;
    TOrderEntry& operator=(const TOrderEntry&) = delete;

    // Builds every layout on the panel's panes; (name, control) of each
    // control for the panel's key routing.
    std::vector<std::pair<const char*, TControl*>> Build();

    // ---- state ----
    STKPTR OrderInstrument = InvalidOrderInstrument();
    int StdPriceKeyword = 0; // of the standard layout
    int KbdPriceKeyword = 0; // of the keyboard layout
    char OrderHedgeFlag = '1';
    // [Trade] OnlySpeculation at the investor's set-up: the hedge boxes are hidden.
    bool OnlySpeculation = false;
    // The fast price follows the quote until the trader types or steps it;
    // a new contract, a new direction or a sent order make it follow again.
    bool fastPriceFollows = true;
    // Repeat guard of the maximum-volume query.
    uint32_t LastMaxVolumeQueryTick = 0;
    std::string LastMaxVolumeQueryCode;
    bool QueryAwaitsQuote = false;
    // TradeUIMode: 0 standard, 1 keyboard, 2 fast, 3 arbitrage.
    int Mode() const;
    // KeyboardOrderMode.
    bool KeyboardMode() const { return Mode() == 1; }

    // ---- the order entry's operations ----
    // An instrument from a view: true when it is a tradable contract.
    bool SelectOrderInstrument(STKPTR instrument, bool linkRecord);
    // A price picked on a chart (in the instrument's units).
    bool SelectOrderPrice(STKPTR instrument, double price, uint8_t linkFlag);
    // A chart double-click: presses 买入 or 卖出 when exactly one is enabled.
    void ClickEnabledOrderButton();
    // A row of the order or position list chosen.
    void SelectHedgeOfRecord(char hedge, const char* code);
    // The item of ComboBox1002 whose text equals text exactly, or -1.
    int FindOffsetItem(const std::string& text) const;
    // The investor set-up: hedge '1', both hedge combos on their first item,
    // no maximum-volume query yet.
    void SetupInvestor();

    // ---- quotes and volumes ----
    // quote null: looked up. Returns at once for other instruments.
    void UpdateOrderQuote(STKPTR instrument, const RealQuoteRecord* quote);
    void ComboBox5Change();
    void SetDefaultVolume(int cause);
    // -1 when no position matches; part 0 or 1: not today's, 2: today's.
    int GetClosableVolume(const char* code, char direction, char hedge, int part, bool matchDirection) const;
    void ShowClosableVolume();
    void UpdateOffsetChoice();
    // button: the pressed button, null from the trading engine.
    // newContract: run because a contract was taken, not by a press; without
    // a price yet it waits for the contract's quote instead of complaining.
    void QueryMaxVolume(TControl* button, char direction, bool newContract = false);
    void XPButton39Click();
    // Whether a maximum-volume answer is for what the entry shows.
    bool ShowsMaxVolumeOf(const char* code, char offset, char hedge) const;
    // The engine's texts of the order entry (Label1005, Label9, XPEdit6, LabelF65, LabelF66).
    bool ShowEngineText(PanelText control, const std::string& text, COLORREF color);
    bool ShowEngineTextVisible(PanelText control, bool visible);

    // ---- submission ----
    // direction true = buy; offset '0' '1' '3' '6'; volume 0 takes the field.
    // True when the library took the order or it was kept for the opening.
    bool SubmitManualOrder(bool buy, char offset, int volumeOverride);
    // A submission waits in a message box: no second one starts.
    bool Submitting() const { return submitting_; }

    // ---- the standard layout's handlers ----
    void Panel1012Click();
    void Panel1012MouseMove();
    void ComboBox1001DropDown();
    void ComboBox1001Change();
    // sender null: called by another part.
    void ComboBox1001Exit(TObject* sender);
    void ComboBoxHedge2Change();
    void ComboBox1002Change();
    void XPButton1026Click();
    void XPEdit1001Change();
    void XPEdit1001Click();
    void QuickPickClick(TXPButton* pick);
    void ComboBox1005Change();
    void XPEdit1002Change();
    void XPEdit1002Click();
    void XPEdit1002Exit();
    void XPListBox1012Click();
    // +1 up, -1 down.
    void XPUpDown1003ChangingEx(int direction);
    void XPButton1002Click();
    void XPButton1032Click(TXPButton* sender);
    // "条件单" of the standard and keyboard panes (ConditionOrderButton.cpp).
    void XPButton128Click();
    // Handlers by name from the frame's key routing; false when unknown.
    bool RunHandler(const std::string& handler, const char* sender, int value);

    // ---- what the other layouts provide (keyboard, fast, quick-deal bar) ----
    void SyncQuickDealPanel(int parts);
    // A handler of the keyboard layout, fast panel or bar by name; false when none.
    bool RunLayoutHandler(const std::string& handler, const char* sender, int value);
    // Keys of the keyboard layout, fast panel and bar; true when taken.
    bool LayoutKey(WORD key, bool repeated);
    // The panes' inner layout after the panel placed them.
    void ArrangeLayouts();

    // After the trade options dialog (ok: it stored), with the mode before it.
    void AfterOptionDialog(bool ok, int oldMode);
    // The fast panel's keys and tick values of the option shortcuts, after the login.
    void LoadFastPanelShortcuts();
    // The keyboard layout, fast panel and quick-deal bar (their own files).
    std::shared_ptr<OrderEntryLayouts> layouts;

    // The selected row of the position list and the order index of the
    // order list's selected row, from the lists; unset or -1: none.
    std::function<int()> selectedPositionRow, selectedOrderIndex;

    // The active quote view follows a contract switched to in the standard
    // pane ([Script] SyncContract); the frame installs it.
    std::function<void(STKPTR)> followViews;
    // The instrument of the page's active pane (the fast panel's one-click mode); false when none.
    std::function<bool(STKPTR&)> activePaneInstrument;

    // The contract of a code (case ignored, at most 32 characters), or null.
    static CContractInfo* FindContractOf(const std::string& code);
    // The entry's contract: the active layout's contract text.
    CContractInfo* EntryContract() const;
    // The instrument's quote record and name-table entry, null when missing.
    static RealQuoteRecord* QuoteOf(STKPTR p);
    static const NameTableEntry* EntryOf(STKPTR p);
    // The hedge char of a hedge combo's item: 0 '1', 1 '3', else '2'.
    static char HedgeOfItem(int item);

    // ---- helpers the layouts share ----
    // The trading link hears of an instrument (with a chart's flag and price).
    void SendLinkRecord(STKPTR instrument, uint8_t flag, double price);
    // "套利" added to both hedge combos, or removed (then item 0 chosen).
    void RebuildHedgeItems(bool arbitrage);
    void ApplyDefaultHedge(const CContractInfo& contract);
    // The red line "警告: 按下买入或卖出将直接下单" in Label1005.
    void ShowExpressWarning();
    void ShowMessageLine(const std::string& text, COLORREF color);
    // A refused order: a box "下单出错", then the focus to the active layout's
    // price field. Always false.
    bool Refuse(const std::string& text);
    // The layout's button panel clicked, as after the confirmation.
    void ClickButtonPanel();
    // Stands for a click into pane with target in its Tag: the target gets
    // the focus (nothing while Panel7 is hidden).
    void FocusPanelControl(TPanel* pane, TWinControl* target);
    // The same click into an order pane, which lands on the navigation
    // while no order page is shown or the pane is folded away; a target
    // then waits in Panel12's Tag for the keyboard pane's next click.
    void RefocusOrderPane(TPanel* pane, TWinControl* target);

    // ---- controls of the standard layout (Panel1012; arbitrage too) ----
    TPanel* Panel1012 = nullptr;
    TXPComboBox* ComboBox1001 = nullptr;
    TXPComboBox* ComboBoxHedge2 = nullptr;
    TXPComboBox* ComboBox1002 = nullptr;
    TXPButton* XPButton1026 = nullptr;
    TXPEdit* XPEdit1001 = nullptr;
    TXPUpDown* UpDown1001 = nullptr;
    TXPComboBox* ComboBox1005 = nullptr;
    TXPPriceEdit* XPEdit1002 = nullptr;
    TXPUpDown* XPUpDown1003 = nullptr;
    TLabel *Label1003 = nullptr, *Label11 = nullptr, *LabelHedge = nullptr, *LabelContract = nullptr,
           *LabelOffset = nullptr, *LabelPriceType = nullptr;
    TLabel* Label1005 = nullptr;
    TXPButton* XPButton1002 = nullptr;
    TXPButton *XPButton1032 = nullptr, *XPButton1033 = nullptr;
    TXPButton* XPButton128 = nullptr;
    TPanel* Panel22 = nullptr;
    std::vector<TXPButton*> quickPicks; // XPButton80, XPButton84 .. XPButton91
    TXPListBox* XPListBox1012 = nullptr;

    // ---- controls of the keyboard layout (Panel12), built by that layout ----
    TPanel* Panel12 = nullptr;
    TOwnerDrawPanel* OwnerDrawPanel1 = nullptr;
    TXPComboBox* ComboBox1 = nullptr;
    TXPComboBox* ComboBox5 = nullptr;   // "1.限价" "3.市价"
    TXPPriceEdit* XPEdit2 = nullptr;
    TXPEdit* XPEdit1 = nullptr;
    TXPUpDown* UpDown1 = nullptr;
    TXPComboBox* ComboBoxHedge = nullptr;
    TLabel *Label9 = nullptr, *Label20 = nullptr, *Label36 = nullptr;
    TXPEdit* XPEdit6 = nullptr;
    // XPButton32, XPButton33, XPButton34, XPButton2, XPButton37, XPButton35
    TXPButton* orderKeys[6] = {};
    TXPButton* XPButton39 = nullptr; // "查可开"

    // ---- controls of the fast panel (PanelF22), built by that panel ----
    TPanel* PanelF22 = nullptr;
    TPanel* PanelF24 = nullptr;
    TXPComboBox* XPComboBoxF1 = nullptr;
    TXPPriceEdit* XPPriceEditF7 = nullptr;
    TXPEdit* XPEditF19 = nullptr;
    TXPUpDown* XPUpDownF13 = nullptr;
    TXPComboBox* XPComboBoxF9 = nullptr;  // direction
    TXPComboBox* XPComboBoxF10 = nullptr; // offset
    TLabel *LabelF65 = nullptr, *LabelF66 = nullptr;

    TTradePanel& panel;
    CTradeEngine& engine;

private:
    void BuildStandardLayout();
    // Built by their own files.
    void BuildKeyboardLayout();
    void BuildFastPanel();
    void BuildQuickDealBar();
    void AppendLayoutNames(std::vector<std::pair<const char*, TControl*>>& names) const;
    void FillLayoutLink(OrderEntryLink& link);

    void DrawOrderButtonCaption(TXPButton* button, HDC dc, const RECT& r);
    void DrawOffsetItem(int index, RECT rect, TOwnerDrawState state);
    void UpdateStandardQuote(STKPTR instrument, const RealQuoteRecord* quote);
    void UpdateKeyboardQuote(STKPTR instrument, const RealQuoteRecord* quote);
    void UpdateFastQuote(STKPTR instrument, const RealQuoteRecord* quote);
    void SetStandardHints(const std::string& buy, const std::string& sell);
    // The buttons' prices of the price text: typed, a keyword's, or none.
    void ShowStandardPriceHints(const RealQuoteRecord* quote);
    void WireStandardHandlers();
    void ApplyOffsetFlagList();
    void ApplySiteSwitches();
    // The first opening item of ComboBox1002, or -1.
    int OpenOffsetItem() const;
    void ResetOffsetToOpen();
    // Whether the keyboard focus is in the order, trade or position list.
    bool FocusInLists() const;
    // The position list: scrolled to an instrument; switched to "持仓".
    void ShowPositionOf(STKPTR instrument);
    void ShowHeldPositions();
    int ConditionOffsetChoice() const;
    int ConditionDirectionChoice() const;
    void ResetAfterConditionOrder();

    // ContractPickerState is the Tag of ComboBox1001, the control to focus at
    // the next click the Tag of Panel1012, "keep the hedge" the Tag of ComboBoxHedge2.
    bool submitting_ = false;
    bool changing_ = false; // a handler is writing controls: their change events wait
};
