// The order entry's side of the keyboard layout, the fast panel and the
// quick-deal bar: they are built on the panel's panes, handed the entry's
// state and operations through one link, and reached by the entry's calls.
#include "controls/FormLayout.h"
#include "controls/XPListView.h"
#include "controls/XPPushRadioButton.h"
#include "platform/Time.h"
#include "trading/engine/CTradeEngine.h"
#include "trading/records/TradeLists.h"
#include "tradingui/lists/TTradeLists.h"
#include "tradingui/orderentry/FastOrderPanel.h"
#include "tradingui/orderentry/KeyboardOrderLayout.h"
#include "tradingui/orderentry/OrderEntryControls.h"
#include "tradingui/orderentry/OrderEntryLayouts.h"
#include "tradingui/orderentry/QuickDealBar.h"
#include "tradingui/orderentry/TOrderEntry.h"
#include "tradingui/panel/TTradePanel.h"

#include <cstring>
#include <strings.h>

namespace {

// Maps a key code to 0-9 from either the main row or the number pad, so the caller treats both
// alike: '7' and VK_NUMPAD7 both give 7. Any other key gives -1.
int DigitOf(WORD key)
{
    if (key >= '0' && key <= '9')
        return key - '0';
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9)
        return key - VK_NUMPAD0;
    return -1;
}

// Climbs from the focused window through its parents, so focus on a child, such as the edit within
// a combo box, counts as inside the container. A null container or one without a window gives
// false, and so does a null focus, because the loop then has nothing to climb.
bool Inside(HWND focus, TWinControl* container)
{
    if (!container || !container->HandleAllocated())
        return false;
    for (HWND w = focus; w; w = GetParent(w))
        if (w == container->Handle())
            return true;
    return false;
}

} // namespace

// Fills the link with calls that capture this and read the entry's members when they run, so a
// layout sees the present instrument, mode or flag and not the one at build time. The link must
// not be called once the entry is gone.
void TOrderEntry::FillLayoutLink(OrderEntryLink& l)
{
    l.instrument = [this] { return OrderInstrument; };
    // A plain write: no field or quote is refreshed by it. The caller has to follow with
    // updateQuote when the prices should change too.
    l.setInstrument = [this](STKPTR p) { OrderInstrument = p; };
    l.hedgeFlag = [this] { return OrderHedgeFlag; };
    l.setHedgeFlag = [this](char c) { OrderHedgeFlag = c; };
    l.selectStandardHedge = [this](int row) {
        // The row comes from another layout's list, which may be longer than this combo, so a row
        // outside the items is dropped instead of clearing the choice.
        if (ComboBoxHedge2 && row >= 0 && row < ComboBoxHedge2->Items()->Count())
            ComboBoxHedge2->SetItemIndex(row);
    };
    l.stdPriceKeyword = [this] { return StdPriceKeyword; };
    l.kbdPriceKeyword = [this] { return KbdPriceKeyword; };
    l.setKbdPriceKeyword = [this](int k) { KbdPriceKeyword = k; };
    l.uiMode = [this] { return Mode(); };
    l.page = [this] { return panel.Page(); };
    l.collapsed = [this] { return panel.Settings().HideTradePanel; };
    l.docked = [this] { return panel.Docked(); };
    // Returned by value: a layout that changes its copy does not change the engine's settings.
    l.settings = [this] { return engine.settings; };
    l.orderColor = [this] { return panel.Settings().OrderColor; };
    l.resetUI = [this] { return panel.Settings().ResetUI; };
    l.panelVisible = [this] { return panel.Panel7->Visible(); };
    l.investorFolder = [this] { return engine.InvestorFolder(); };
    l.entryWriting = [this] { return changing_; };
    l.focusInLists = [this] { return FocusInLists(); };
    l.named = [this](const char* name) { return panel.NamedControl(name); };
    l.updateQuote = [this](STKPTR p) { UpdateOrderQuote(p, nullptr); };
    l.setDefaultVolume = [this](int cause) { SetDefaultVolume(cause); };
    l.submit = [this](bool buy, char offset, int volume) { return SubmitManualOrder(buy, offset, volume); };
    // A null button means a contract was just taken, and !button passes this on as newContract.
    // The query then skips the repeat guard and waits quietly for a price.
    l.queryMaxVolume = [this](TWinControl* button, char direction) { QueryMaxVolume(button, direction, !button); };
    l.comboBox5Change = [this] { ComboBox5Change(); };
    l.setFastPriceFollows = [this](bool follows) { fastPriceFollows = follows; };
    l.rebuildHedge = [this](const char* code) {
        const CContractInfo* c = FindContractOf(code);
        // A nonzero tag on the combo skips one rebuild and is cleared here, so the next contract
        // exit rebuilds again. An unknown contract clears it as well.
        if (!c || ComboBoxHedge2->Tag() != 0) {
            ComboBoxHedge2->SetTag(0);
            return;
        }
        // Codes beginning with IF or TF, in capitals or in small letters, get their own form of
        // the list. The items must be in place before ApplyDefaultHedge chooses among them, and
        // the change handler runs last, on the final choice.
        RebuildHedgeItems(!std::strncmp(code, "IF", 2) || !std::strncmp(code, "if", 2) ||
                          !std::strncmp(code, "TF", 2) || !std::strncmp(code, "tf", 2));
        ApplyDefaultHedge(*c);
        ComboBoxHedge2Change();
    };
    l.followViews = [this](STKPTR p) {
        if (followViews)
            followViews(p);
    };
    l.activePaneInstrument = [this](STKPTR& p) { return activePaneInstrument && activePaneInstrument(p); };
    l.refuse = [this](const std::string& text) { return Refuse(text); };
    l.conditionOrder = [this] { XPButton128Click(); };
    l.showExpressWarning = [this] { ShowExpressWarning(); };
    l.standardContractExit = [this] { ComboBox1001Exit(nullptr); };
    l.standardPriceExit = [this] { XPEdit1002Exit(); };
    l.standardPriceStep = [this](int direction) { XPUpDown1003ChangingEx(direction); };
    l.activatePanel = [this] { panel.Activate(); };
    l.activateOrderPanel = [this] { panel.Activate(); };
    l.refocusPane = [this](TPanel* pane) { RefocusOrderPane(pane, nullptr); };
    l.layout = [this] { panel.Layout(); };
    l.setPage = [this](int page) { panel.ShowPage(page); };
    l.lockSystem = [this] { panel.LockPanel(false); };
    // The lists are built after the entry: looked up at each call.
    l.cancelAllOrders = [this] {
        if (panel.tradeLists)
            panel.tradeLists->OnOrderCancelAllClick();
    };
    l.ensurePositionVisible = [this](STKPTR p) { ShowPositionOf(p); };
    l.showTradePanel = [this] {
        // Run only while Panel7 is hidden, so a panel that already shows is left as it is.
        if (panel.host.toggleTradePanel && !panel.Panel7->Visible())
            panel.host.toggleTradePanel(nullptr);
    };
    l.writeTradeLog = [this](int event, const std::string& text) { engine.WriteTradeLog(event, text); };
    l.writeTradeLogPair = [this](int event, const std::string& a, const std::string& b) {
        engine.WriteTradeLogPair(event, a, b);
    };
    l.maxVolumeWait = [this](const std::string& code) -> unsigned {
        const uint32_t now = GetTickCount();
        const uint32_t interval = engine.MaxVolumeQueryInterval;
        // A tick of 0 means that nothing was asked yet. The unsigned subtraction stays right when
        // the tick counter wraps: asked at 0xFFFFFF00 and now 0x100 gives 0x200, or 512 ms. The
        // wait is for the same contract only; another code is free at once.
        const bool held = LastMaxVolumeQueryTick && now - LastMaxVolumeQueryTick < interval &&
                          !strcasecmp(code.c_str(), LastMaxVolumeQueryCode.c_str());
        // The whole interval is reported, not the time left, and at least 1, since 0 tells the
        // caller it may ask: an interval of 500 ms gives 0 by division and is raised to 1.
        return held ? std::max(interval / 1000, 1u) : 0;
    };
    l.noteMaxVolumeQuery = [this](const std::string& code) {
        const uint32_t now = GetTickCount();
        // A true tick of 0 is stored as 1, because 0 is kept for "never asked" in the guard above.
        LastMaxVolumeQueryTick = now ? now : 1;
        LastMaxVolumeQueryCode = code;
    };
}

bool TOrderEntry::FocusInLists() const
{
    // The lists are built after the entry, so until then the focus cannot be in them.
    if (!panel.tradeLists)
        return false;
    const TTradeLists& lists = *panel.tradeLists;
    const HWND focus = GetFocus();
    // Each list is tested for a window before its handle is read. Only the list itself counts
    // here; unlike Inside, focus on a child window of a list gives false.
    for (TWinControl* list : {static_cast<TWinControl*>(lists.XPListView1), static_cast<TWinControl*>(lists.XPListView2),
                              static_cast<TWinControl*>(lists.XPListView3)})
        if (list && list->HandleAllocated() && focus == list->Handle())
            return true;
    return false;
}

void TOrderEntry::ShowPositionOf(STKPTR instrument)
{
    if (panel.tradeLists)
        panel.tradeLists->EnsurePositionVisible(instrument);
}

void TOrderEntry::ShowHeldPositions()
{
    // When the button is already down the list is not refreshed a second time.
    if (!panel.tradeLists || panel.tradeLists->XPPushRadioButton1->Checked())
        return;
    panel.tradeLists->XPPushRadioButton1->SetChecked(true);
    // The click handler is run by hand after the button is set, so that it finds the new state.
    panel.tradeLists->XPPushRadioButton1Click();
}

void TOrderEntry::BuildKeyboardLayout()
{
    // First of the three builds: the fast panel and the bar both use the layouts object made here,
    // and the bar also needs the keyboard layout. The link is filled before any layout is
    // constructed with it. The entry then keeps plain pointers to the controls, for its own quote,
    // volume and text updates.
    layouts = std::make_shared<OrderEntryLayouts>();
    FillLayoutLink(layouts->link);
    auto& k = layouts->keyboard;
    k = std::make_unique<KeyboardOrderLayout>(Panel12, layouts->link);
    OwnerDrawPanel1 = k->OwnerDrawPanel1;
    ComboBox1 = k->ComboBox1;
    ComboBox5 = k->ComboBox5;
    XPEdit2 = k->XPEdit2;
    XPEdit1 = k->XPEdit1;
    UpDown1 = k->UpDown1;
    ComboBoxHedge = k->ComboBoxHedge;
    Label9 = k->Label9;
    Label20 = k->Label20;
    Label36 = k->Label36;
    XPEdit6 = k->XPEdit6;
    // The entry keeps these six in orderKeys, which XPButton39Click walks to enable them again;
    // the array there has to hold at least six.
    TXPButton* keys[6] = {k->XPButton32, k->XPButton33, k->XPButton34, k->XPButton2, k->XPButton37, k->XPButton35};
    std::copy(std::begin(keys), std::end(keys), orderKeys);
    XPButton39 = k->XPButton39;
}

void TOrderEntry::BuildFastPanel()
{
    auto& f = layouts->fast;
    // Needs BuildKeyboardLayout to have run, for layouts and its filled link. LabelF66, copied
    // below, is later handed to the keyboard layout by BuildQuickDealBar, so this build comes
    // before that one.
    f = std::make_unique<FastOrderPanel>(PanelF22, layouts->link);
    PanelF24 = f->PanelF24;
    XPComboBoxF1 = f->XPComboBoxF1;
    XPPriceEditF7 = f->XPPriceEditF7;
    XPEditF19 = f->XPEditF19;
    XPUpDownF13 = f->XPUpDownF13;
    XPComboBoxF9 = f->XPComboBoxF9;
    XPComboBoxF10 = f->XPComboBoxF10;
    LabelF65 = f->LabelF65;
    LabelF66 = f->LabelF66;
}

void TOrderEntry::BuildQuickDealBar()
{
    // The frame's strip across the top of the main window; a frame without
    // one (a test's form) gets its own.
    TWinControl* frame = panel.Panel7->Parent();
    // The strip is looked up by its component name; the cast gives null if a component of that
    // name is no TPanel, and a new panel is then made.
    auto* host = frame ? dynamic_cast<TPanel*>(frame->FindComponent("PanelQuickDeal")) : nullptr;
    if (!host && frame) {
        // The frame is passed as owner and so frees the panel; nothing here deletes it.
        host = new TPanel(frame);
        host->SetParent(frame);
        host->Hide();
    }
    // The help links and the collapse button belong to the panel and not to the bar, so they are
    // set up before the return below and work even without a host.
    panel.BuildHelpLinks();
    panel.XPButton48->OnClick = [this](TObject*) { panel.XPButton48Click(); };
    panel.XPButton48->OnDrawCaption = [this](TObject*, HDC dc, RECT* r) { panel.DrawCollapseArrow(dc, *r); };
    if (!host)
        return;
    auto& b = layouts->bar;
    b = std::make_unique<QuickDealBar>(host, layouts->link, *layouts->keyboard);
    // The keyboard layout was constructed before the bar existed, so it learns of the bar and of
    // the fast panel's label only now.
    layouts->keyboard->SetPartners(b.get(), LabelF66);
}

void TOrderEntry::AppendLayoutNames(std::vector<std::pair<const char*, TControl*>>& names) const
{
    if (!layouts)
        return;
    // The map gives both loops below the same sorted order, and a name that occurs in two layouts
    // appears once.
    std::map<std::string, TControl*> all;
    layouts->keyboard->NameControls(all);
    layouts->fast->NameControls(all);
    if (layouts->bar)
        layouts->bar->NameControls(all);
    // All names are stored before any pointer is taken: a growing vector moves its strings and
    // would leave earlier c_str() pointers dangling. For the same reason layouts->names must not
    // grow again while the panel uses the pairs.
    for (auto& [name, control] : all)
        layouts->names.push_back(name);
    size_t i = 0;
    for (const auto& [name, control] : all)
        names.emplace_back(layouts->names[i++].c_str(), control);
}

void TOrderEntry::SyncQuickDealPanel(int parts)
{
    // parts is a set of bits, so one call can refresh contract, volume and price in any mix; the
    // bar gets each as a yes or no.
    if (layouts && layouts->bar)
        layouts->bar->SyncFromLayout(parts & kSyncContract, parts & kSyncVolume, parts & kSyncPrice);
}

bool TOrderEntry::RunLayoutHandler(const std::string& handler, const char* sender, int value)
{
    if (!layouts)
        return false;
    // The spin takes only a direction, so any value is cut down to one step: 5 and 0 both step up,
    // -3 steps down.
    if (handler == "XPUpDownF12ChangingEx") {
        layouts->fast->XPUpDownF12ChangingEx(value >= 0 ? 1 : -1);
        return true;
    }
    // A program's call: the contract is looked up without telling the trader.
    if (handler == "ComboBox1Exit")
        return layouts->keyboard->ComboBox1Exit(false), true;
    if (handler == "XPComboBoxF1Exit")
        return layouts->fast->XPComboBoxF1Exit(false), true;
    return layouts->keyboard->RunHandler(handler, sender, value);
}

// Keys the order layouts take before the frame's routing: a held key presses
// no order button again, and in one-click mode the quote keys send orders.
bool TOrderEntry::LayoutKey(WORD key, bool repeated)
{
    if (!layouts)
        return false;
    const int mode = Mode();
    // Escape closes an open popup before anything else may take the key. If none was showing, the
    // key goes on through the checks below.
    if (key == VK_ESCAPE && !repeated &&
        HideShownPopups({XPListBox1012, Panel22, layouts->keyboard->XPListBox2, layouts->keyboard->Panel24}))
        return true;
    // Asked before the repeat test, as the fast panel gets the repeated flag and decides about
    // held keys itself.
    if (mode == 2 && layouts->fast->OneClickKey(key, repeated))
        return true;
    // From here on only held keys matter; a first press goes to the frame's normal routing.
    if (!repeated)
        return false;
    const HWND focus = GetFocus();
    const KeyboardOrderLayout& k = *layouts->keyboard;
    if (mode == 1 && Inside(focus, k.OwnerDrawPanel1)) {
        // In the keyboard layout's key pane a held 0-6, 8, point or Enter is swallowed, so that
        // one long press cannot run the command twice. 7 and 9 pass on.
        const int digit = DigitOf(key);
        if ((digit >= 0 && digit <= 6) || digit == 8 || key == VK_DECIMAL || key == VK_OEM_PERIOD || key == VK_RETURN)
            return true;
    }
    // Enter on a focused order button presses it: held, it must not again.
    if (key != VK_RETURN)
        return false;
    const FastOrderPanel& f = *layouts->fast;
    if (mode == 2 && (Inside(focus, f.XPButtonF53) || Inside(focus, f.XPButtonF54)))
        return true;
    // The bar can show beside any layout, so its six buttons are tested whatever the mode is.
    if (layouts->bar && Inside(focus, layouts->bar->PanelQuickDeal)) {
        const QuickDealBar& b = *layouts->bar;
        for (TXPButton* button : {b.XPButton42, b.XPButton45, b.XPButton47, b.XPButton43, b.XPButton44, b.XPButton46})
            if (Inside(focus, button))
                return true;
    }
    // Modes 0 and 3 share the standard pane and its two order buttons. A held Enter anywhere else
    // returns false and is routed as usual.
    return (mode == 0 || mode == 3) && (Inside(focus, XPButton1032) || Inside(focus, XPButton1033));
}

void TOrderEntry::ArrangeLayouts()
{
    if (!layouts)
        return;
    // The fast panel is used without a test, unlike the bar, which a form without a frame does not
    // have. So BuildFastPanel must have run before the first arrange.
    layouts->fast->Arrange();
    // The bar is told whether the panel floats, whether the user wants the bar, and the mode; it
    // works out its own visibility from the three.
    if (layouts->bar)
        layouts->bar->UpdateVisibility(!panel.Docked(), panel.Settings().QuickDeal, Mode());
}

void TOrderEntry::LoadFastPanelShortcuts()
{
    if (layouts)
        layouts->fast->LoadFastPanelShortcuts();
}

// ---- the panel's contract lists ----------------------------------------------------------

void TTradePanel::ClearContractPickers()
{
    // The remembered codes go even when no entry exists yet, so that an old list cannot come back
    // later.
    pickerCodes_.clear();
    if (!orderEntry)
        return;
    // The keyboard and fast combos are null until their layouts are built, hence the test of each.
    for (TComboBox* c : {static_cast<TComboBox*>(orderEntry->ComboBox1), static_cast<TComboBox*>(orderEntry->ComboBox1001),
                         static_cast<TComboBox*>(orderEntry->XPComboBoxF1)})
        if (c)
            c->Items()->Clear();
    if (orderEntry->layouts && orderEntry->layouts->bar)
        orderEntry->layouts->bar->XPComboBox8->Items()->Clear();
}

// The fast panel and the bar list every contract in table order; the two
// panes pick through their groups.
void TTradePanel::FillContractPickers(const std::vector<std::string>& codes)
{
    // Kept before the early return, so the codes are not lost when they arrive ahead of the
    // layouts.
    pickerCodes_ = codes;
    if (!orderEntry || !orderEntry->layouts)
        return;
    std::vector<TComboBox*> lists = {orderEntry->XPComboBoxF1};
    if (orderEntry->layouts->bar)
        lists.push_back(orderEntry->layouts->bar->XPComboBox8);
    for (TComboBox* c : lists) {
        // The guard lives for one pass of the loop and covers the clearing and refilling of this
        // combo, which is no choice of the trader's and should not act as one.
        DetachedChange quiet(c->OnChange);
        c->Items()->BeginUpdate();
        c->Items()->Clear();
        for (const std::string& code : codes)
            c->Items()->Add(code);
        c->Items()->EndUpdate();
    }
}
