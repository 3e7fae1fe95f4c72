/*
 * Builds the trading panel, leads it through the login, notice and trading pages, and passes the
 * engine's texts and list rows to the part that shows them. The constructor makes the controls,
 * names them, wires their handlers and fills the login page, in that order. LoginClick starts the
 * trading library, and ShowPage later moves page_ on and calls Layout to arrange the new page. The
 * handlers share page_, uiMode_, locked_ and navigating_; the last one mutes the navigation's
 * events while code changes the tree or the tabs.
 */
#include "tradingui/panel/TTradePanel.h"

#include "foundation/ConfigureMgr.h"
#include "controls/FormLayout.h"
#include "controls/XPPushRadioButton.h"
#include "foundation/UserFolder.h"
#include "platform/File.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Crash.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "tradingui/panel/LoginAccounts.h"
#include "trading/auto/TLocalOrdersPage.h"
#include "tradingui/panel/PanelGeometry.h"
#include "tradingui/panel/TradePanelFrameAccess.h"
#include "tradingui/orderentry/TOrderEntry.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

constexpr int kTreeWidth = 110, kCmdWidth = 24, kCollapseWidth = 10, kTabHeight = 24;
constexpr int kPasswordMax = 31; // the edits' room: what is typed is sent whole
constexpr COLORREF kRed = 0x0000FF, kBlue = 0xFF0000;
const char8_t* const kNavCaptions[] = {u8"交易", u8"当日委托", u8"当日成交", u8"持仓", u8"条件单", u8"查询", u8"参数设置", u8"帮助及说明"};
const char8_t* const kTabCaptions[] = {u8"F1 交易", u8"F2 当日委托", u8"F3 当日成交", u8"F4 持仓", u8"F5 条件单",
                                    u8"F6 查询", u8"F8 参数设置", u8"F9 帮助及说明"};

// The page starts hidden with nominal bounds, so nothing of it appears while the rest of the panel
// is still being built.
TPanel* PagePanel(TWinControl* parent)
{
    auto* p = Make<TPanel>(parent, 0, 0, 10, 10);
    p->BevelOuter = bvNone;
    p->SetColor(clWhite);
    p->Hide();
    return p;
}

// The bytes are overwritten first, because clear only resets the length and would leave the text
// in the buffer. Copies held in other strings are not reached.
void Wipe(std::string& s)
{
    std::fill(s.begin(), s.end(), '\0');
    s.clear();
}

} // namespace

// The engine learns of the panel only when the constructor has finished, so it cannot reach a
// half-built one through Panel().
TTradePanel* CreateTradePanel(TWinControl* frame, CTradeEngine& engine)
{
    auto* panel = new TTradePanel(frame, engine);
    engine.SetPanel(panel);
    return panel;
}

// NameControls copies pointer values and WireHandlers dereferences them, so both have to follow
// BuildControls. The frame's access object is published last, when every control it may ask for
// exists. The random generator is seeded from the time and the tick count together, so that two
// starts within one second can still differ.
TTradePanel::TTradePanel(TWinControl* frame, CTradeEngine& engine)
    : engine_(engine), frame_(frame), rng_(unsigned(std::time(nullptr)) ^ GetTickCount()), settings_(engine.settings),
      queryThrottle_(engine.lastOrderQuery, engine.MaxVolumeQueryInterval)
{
    BuildControls(frame);
    NameControls();
    WireHandlers();
    SetupLoginPage();
    access_ = std::make_unique<TradePanelFrameAccess>(*this);
    g_FrameTradePanel = access_.get();
}

TTradePanel::~TTradePanel()
{
    WipeSecrets();
    // The global is cleared only while it still points to this panel's object; one that a later
    // panel has put there stays.
    if (g_FrameTradePanel == access_.get())
        g_FrameTradePanel = nullptr;
    if (engine_.Panel() == this) {
        // The same rule holds for the engine: its callbacks are dropped only if this panel is
        // still the registered one. Left in place, they could be called after the panel is gone.
        engine_.SetPanel(nullptr);
        engine_.tasks.onLogLine = nullptr;
        engine_.showStopDialog = nullptr;
        engine_.conditionListChanged = nullptr;
    }
    // Panel7 is the root of the control tree and goes last, after the engine and the frame have
    // lost their way to the panel.
    delete Panel7;
}

// ---- building ----------------------------------------------------------------------------

void TTradePanel::BuildControls(TWinControl* frame)
{
    Panel7 = new TOwnerDrawPanel(frame);
    Panel7->SetParent(frame);
    Panel7->SetColor(clWhite);
    Panel7->SetBounds(0, 0, frame->ClientWidth(), splitterMin);
    Panel7->SetAlign(alBottom);
    // BuildTradingPages has to come before BuildOrderEntry and BuildLists, because it creates the
    // panes that those two fill.
    BuildNavigation();
    BuildLoginPage();
    BuildNoticePages();
    BuildTradingPages();
    BuildAutoOrderPages();
    BuildOrderEntry();
    BuildLists();
    BuildAccountPages();
}

void TTradePanel::BuildLoginPage()
{
    Panel11 = PagePanel(Panel7);
    // Design offsets of the groups; Panel11Resize moves them as one.
    Label26 = Make<TLabel>(Panel11, 0, 8, 120, 14, u8"交易站点:");
    XPListBox1 = Make<TXPListBox>(Panel11, 0, 26, 150, 120);
    Label7 = Make<TLabel>(Panel11, 160, 29, 60, 14, u8"客 户 号:");
    Label8 = Make<TLabel>(Panel11, 160, 59, 60, 14, u8"交易密码:");
    LabelSK1 = Make<TLabel>(Panel11, 160, 89, 60, 14, u8"安全方式:");
    XPComboBox1 = Make<TXPComboBox>(Panel11, 222, 26, 150, 22);
    XPEdit5 = Make<TXPEdit>(Panel11, 222, 56, 150, 22);
    XPEdit5->SetPasswordChar('*');
    XPEdit5->SetMaxLength(kPasswordMax);
    XPComboBoxSecurityType = Make<TXPComboBox>(Panel11, 222, 86, 82, 22);
    XPComboBoxSecurityType->Items()->Add(u8"验证码"_gbk);
    XPComboBoxSecurityType->Items()->Add(u8"动态密码"_gbk);
    XPEditSK1 = Make<TXPEdit>(Panel11, 308, 86, 64, 22);
    XPEditSK1->SetMaxLength(kPasswordMax);
    Label27 = Make<TLabel>(Panel11, 316, 116, 56, 14, u8"免责条款");
    Label27->Hide();
    XPCheckBox1 = Make<TXPCheckBox>(Panel11, 381, 8, 84, 16, u8"保存客户号");
    Label1 = Make<TLabel>(Panel11, 470, 9, 30, 14, u8"清空");
    Label1->SetLinkStyle(true);
    PanelVerify = Make<TOwnerDrawPanel>(Panel11, 382, 86, 84, 24);
    PanelSoftKey = Make<TPanel>(Panel11, 382, 26, 154, 56);
    PanelSoftKey->BevelOuter = bvNone;
    PanelSoftKey->SetColor(clWhite);
    // Six keys fit in a row. Key 7 is column 1 of row 1, at x = 22, y = 28. The wide key 10 starts
    // at x = 88 and ends at 152, just inside the 154 of the panel.
    for (int i = 0; i < 11; ++i) {
        const int col = i % 6, row = i / 6;
        padKeys[size_t(i)] = Make<TXPButton>(PanelSoftKey, col * 22, row * 28, i == 10 ? 64 : 20, 24);
    }
    // ShufflePadKeys rewrites the first ten captions only, so this one lasts. Its first byte is no
    // digit, which TypeOnPad takes as a request to delete.
    padKeys[10]->SetCaption(u8"←退格"_gbk);
    XPButton5 = Make<TXPButton>(Panel11, 382, 116, 64, 24, u8"登录");
    XPButton6 = Make<TXPButton>(Panel11, 450, 116, 64, 24, u8"退出");
    XPButton28 = Make<TXPButton>(Panel11, 450, 146, 64, 24, u8"网上开户");
    XPButton28->Hide();
    Label10 = Make<TLabel>(Panel11, 0, 152, 514, 16);
    Label10->SetAutoSize(false);
    // The order-entry mode the login takes; the form keeps these hidden and
    // the set-up ticks the stored mode.
    LabelTradeUI = Make<TLabel>(Panel11, 160, 176, 60, 14, u8"下单方式:");
    LabelTradeUI->Hide();
    static const struct { const char8_t* caption; int width; } modes[] = {
        {u8"普通", 50}, {u8"键盘下单", 76}, {u8"快单手", 62}, {u8"套利", 50}};
    // Each button starts 4 pixels after the one before it, which gives the positions 222, 276, 356
    // and 422.
    int x = 222;
    for (size_t i = 0; i < XPRadioButtonUI.size(); ++i) {
        XPRadioButtonUI[i] = Make<TXPRadioButton>(Panel11, x, 174, modes[i].width, 18, modes[i].caption);
        XPRadioButtonUI[i]->OnClick = [this, i](TObject*) { ChooseModeClick(int(i)); };
        XPRadioButtonUI[i]->Hide();
        x += modes[i].width + 4;
    }
}

// The position of a radio button is the mode number itself, so the order of the captions in
// BuildLoginPage must match the values of uiMode_. Every button is set here, which leaves exactly
// one ticked for a mode from 0 to 3.
void TTradePanel::ChooseModeClick(int mode)
{
    uiMode_ = mode;
    for (size_t i = 0; i < XPRadioButtonUI.size(); ++i)
        XPRadioButtonUI[i]->SetChecked(int(i) == mode);
    ShowLoginStatus(u8"电信、联通用户请分别登录电信、联通站点。"_gbk, kBlue, 9);
}

void TTradePanel::BuildNoticePages()
{
    Panel13 = PagePanel(Panel7);
    XPRichEdit1 = Make<TXPRichEdit>(Panel13, 0, 0, 100, 100);
    XPRichEdit1->SetReadOnly(true);
    XPRichEdit1->SetAutoURLDetect(true);
    XPButton19 = Make<TXPButton>(Panel13, 0, 0, 70, 24, u8"确认");
    XPButton18 = Make<TXPButton>(Panel13, 0, 0, 70, 24, u8"退出");
    Panel21 = PagePanel(Panel7);
    Label47 = Make<TLabel>(Panel21, 8, 6, 100, 12, u8"以下条件单、预埋单保存在本地，确认后将被启用。");
    XPButton50 = Make<TXPButton>(Panel21, 0, 0, 70, 24, u8"确认");
    XPButton52 = Make<TXPButton>(Panel21, 0, 0, 70, 24, u8"退出");
}

// The tree and the tabs get their entries in the same order, so that an index from either can go
// to Navigate. A change to one caption table needs the same change in the other.
void TTradePanel::BuildNavigation()
{
    XPTreeView1 = Make<TXPTreeView>(Panel7, 0, 0, kTreeWidth, 100);
    for (const char8_t* caption : kNavCaptions)
        XPTreeView1->Items()->Add(nullptr, GbkLiteral(caption));
    XPTreeView1->Hide();
    XPTabControl1 = Make<TXPTabControl>(Panel7, 3, 24, 400, kTabHeight);
    for (const char8_t* caption : kTabCaptions)
        XPTabControl1->Tabs()->Add(GbkLiteral(caption));
    XPTabControl1->Hide();
    PanelCmdBtn = Make<TOwnerDrawPanel>(Panel7, 0, 0, kCmdWidth, 100);
    XPButtonCmdClose = Make<TXPButton>(PanelCmdBtn, 1, 2, 22, 22, u8"×");
    XPButtonCmdFloat = Make<TXPButton>(PanelCmdBtn, 1, 26, 22, 22, u8"□");
    XPButtonCmdMinimize = Make<TXPButton>(PanelCmdBtn, 1, 50, 22, 22, u8"－");
    XPButtonCmdLock = Make<TXPButton>(PanelCmdBtn, 1, 74, 22, 22, u8"锁");
    XPButtonCmdClose->SetHint(u8"关闭"_gbk);
    XPButtonCmdFloat->SetHint(u8"浮动"_gbk);
    XPButtonCmdMinimize->SetHint(u8"隐藏"_gbk);
    XPButtonCmdLock->SetHint(u8"锁定"_gbk);
    PanelCmdBtn->Hide();
}

void TTradePanel::BuildTradingPages()
{
    // The order panes and list interiors are filled by the order-entry and list parts.
    Panel1012 = PagePanel(Panel7);
    Panel12 = PagePanel(Panel7);
    PanelF22 = PagePanel(Panel7);
    PanelF22->SetHeight(60);
    XPButton48 = Make<TXPButton>(Panel7, 0, 0, kCollapseWidth, 100, "<");
    XPButton48->Hide();
    Panel4 = PagePanel(Panel7);
    OwnerDrawPanel3 = Make<TOwnerDrawPanel>(Panel4, 0, 0, 10, 10);
    OwnerDrawPanel2 = Make<TOwnerDrawPanel>(Panel4, 0, 0, 10, 10);
    OwnerDrawPanel3->OnDraw = [this](TObject*, HDC dc, RECT* r) { DrawListPane(dc, *r, u8"持仓"_gbk); };
    OwnerDrawPanel2->OnDraw = [this](TObject*, HDC dc, RECT* r) { DrawListPane(dc, *r, u8"委托"_gbk); };
    Panel14 = PagePanel(Panel4);
    XPTabControl4 = PagePanel(Panel4);
    Splitter3 = PagePanel(Panel4);
    Splitter3->SetColor(TColor(0xE0E0E0));
    Label14 = Make<TLabel>(Panel7, 0, 0, 10, 10);
    Label14->Hide();
    XPTabControl2 = PagePanel(Panel7);
    XPTabControl3 = PagePanel(Panel7);
    Panel25 = PagePanel(Panel7);
}

void TTradePanel::WireHandlers()
{
    Panel7->OnResize = [this](TObject*) { Layout(); };
    Panel7->OnDraw = [this](TObject*, HDC dc, RECT* r) { DrawPanel7(dc, *r); };
    // The point arrives in screen coordinates and has to be converted before FloatingHitTest can
    // compare it with the panel's size. A docked panel reports its whole area as client, so its
    // edges and top cannot be dragged.
    Panel7->OnNcHittest = [this](TObject*, int x, int y, LRESULT* result) {
        const POINT p = Panel7->ScreenToClient(POINT{x, y});
        *result = Docked() ? HTCLIENT : FloatingHitTest(Panel7->Width(), Panel7->Height(), p.x, p.y);
    };
    Panel7->OnGetMinMaxInfo = [this](TObject*, MINMAXINFO* m) {
        // The minimum size applies only while floating; a docked panel keeps the values that came
        // with the message.
        if (!Docked()) {
            m->ptMinTrackSize.x = kFloatMinWidth;
            m->ptMinTrackSize.y = kFloatMinHeight;
        }
    };
    PanelCmdBtn->OnDraw = [this](TObject*, HDC dc, RECT* r) { DrawCmdStrip(dc, *r); };
    PanelVerify->OnDraw = [this](TObject*, HDC dc, RECT* r) { DrawVerifyCode(dc, *r); };
    PanelVerify->OnLButtonUp = [this](TObject*, int, int) { NewVerifyCode(); };
    // The picture of the verify code belongs to entry 0 only and disappears for the dynamic
    // password.
    XPComboBoxSecurityType->OnChange = [this](TObject*) {
        PanelVerify->SetVisible(XPComboBoxSecurityType->ItemIndex() == 0);
    };
    // The caption is read at the click and not at wiring time, so the handler follows each new
    // shuffle. An empty caption is passed as 0, which deletes a character.
    for (TXPButton* key : padKeys)
        key->OnClick = [this, key](TObject*) { PadKeyClick(key->Caption().empty() ? 0 : key->Caption()[0]); };
    Label1->OnClick = [this](TObject*) { ClearAccountsClick(); };
    XPButton5->OnClick = [this](TObject*) { LoginClick(); };
    XPButton6->OnClick = [this](TObject*) { CloseClick(true); };
    XPButton18->OnClick = [this](TObject*) { CloseClick(true); };
    XPButton52->OnClick = [this](TObject*) { CloseClick(true); };
    XPButton19->OnClick = [this](TObject*) { ConfirmClick(); };
    XPButton50->OnClick = [this](TObject*) { LocalOrdersConfirmClick(); };
    XPButton28->OnClick = [this](TObject*) {
        OpenLink(GetPrivateProfileString("OpenAccountOnNet", "web", "", "..\\cfg\\usersetting.ini").substr(0, 1023));
    };
    XPRichEdit1->OnURLClick = [this](TObject*, const AnsiString& url) { OpenLink(url); };
    XPButtonCmdClose->OnClick = [this](TObject*) { CloseClick(true); };
    XPButtonCmdFloat->OnClick = [this](TObject*) { FloatClick(true); };
    XPButtonCmdMinimize->OnClick = [this](TObject*) { HideClick(); };
    XPButtonCmdLock->OnClick = [this](TObject*) { LockClick(); };
    // The capture keeps the mouse moves coming when the pointer leaves the narrow splitter during
    // a drag. OnMouseUp has to release it again.
    Splitter3->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) {
        splitterDragging_ = true;
        SetCapture(Splitter3->Handle());
    };
    Splitter3->OnMouseMove = [this](TObject*, TShiftState, int x, int y) {
        // x and y are relative to the splitter, so its own position is added to get a position
        // within the lists block. settings_.Left decides which axis counts.
        if (splitterDragging_)
            DragListSplitter(settings_.Left ? Splitter3->Left() + x : Splitter3->Top() + y);
    };
    Splitter3->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) {
        splitterDragging_ = false;
        ReleaseCapture();
    };
    // Only top-level nodes navigate, and changes made by code are ignored. The permission check
    // gets the canonical index, while Navigate in OnChange gets the raw one.
    XPTreeView1->OnChanging = [this](TObject*, TTreeNode* node, bool& allow) {
        if (!navigating_ && node && !node->Parent())
            allow = AllowNavigation(CanonicalIndex(node->Index(), TemplateFlag("ShowTransfer", true),
                                                   TemplateFlag("ShowStatistics", true)));
    };
    XPTreeView1->OnChange = [this](TObject*, TTreeNode* node) {
        if (!navigating_ && node && !node->Parent())
            Navigate(node->Index());
    };
    XPTabControl1->OnChanging = [](TObject*, bool& allow) {
        (void)allow; // the change itself asks again with the new index
    };
    XPTabControl1->OnChange = [this](TObject*) {
        if (!navigating_)
            Navigate(XPTabControl1->TabIndex());
    };
}

// This runs after BuildOrderEntry, so a name that appears in both places ends up pointing to the
// control listed here.
void TTradePanel::NameControls()
{
    const std::pair<const char*, TControl*> names[] = {
        {"Panel7", Panel7}, {"Panel11", Panel11}, {"XPListBox1", XPListBox1}, {"XPComboBox1", XPComboBox1},
        {"XPEdit5", XPEdit5}, {"XPComboBoxSecurityType", XPComboBoxSecurityType}, {"XPEditSK1", XPEditSK1},
        {"PanelVerify", PanelVerify}, {"PanelSoftKey", PanelSoftKey}, {"XPCheckBox1", XPCheckBox1},
        {"XPButton5", XPButton5}, {"XPButton6", XPButton6}, {"XPButton28", XPButton28}, {"Label10", Label10},
        {"Panel13", Panel13}, {"XPRichEdit1", XPRichEdit1}, {"XPButton19", XPButton19}, {"XPButton18", XPButton18},
        {"Panel21", Panel21}, {"XPButton50", XPButton50}, {"XPButton52", XPButton52},
        {"XPTreeView1", XPTreeView1}, {"XPTabControl1", XPTabControl1}, {"PanelCmdBtn", PanelCmdBtn},
        {"XPButtonCmdClose", XPButtonCmdClose}, {"XPButtonCmdFloat", XPButtonCmdFloat},
        {"XPButtonCmdMinimize", XPButtonCmdMinimize}, {"XPButtonCmdLock", XPButtonCmdLock},
        {"Panel1012", Panel1012}, {"Panel12", Panel12}, {"PanelF22", PanelF22}, {"XPButton48", XPButton48},
        {"Panel4", Panel4}, {"XPTabControl2", XPTabControl2}, {"XPTabControl3", XPTabControl3}, {"Panel25", Panel25},
        {"Label32", Label32}, {"Label34", Label34}, {"Label35", Label35}, {"Label38", Label38}, {"Label41", Label41},
    };
    for (const auto& [name, control] : names)
        named_[name] = control;
    // The pad keys are registered as XPButton7 to XPButton17, the last being the wide delete key.
    for (int i = 0; i < 11; ++i)
        named_["XPButton" + std::to_string(7 + i)] = padKeys[size_t(i)];
}

TControl* TTradePanel::NamedControl(const char* name) const
{
    // A null name is looked up as the empty string. An unknown name gives a null pointer, which
    // callers have to expect.
    const auto it = named_.find(name ? name : "");
    return it == named_.end() ? nullptr : it->second;
}

FrameTradePanel* TTradePanel::FrameAccess() const
{
    return access_.get();
}

// ---- set-up ------------------------------------------------------------------------------

std::string TTradePanel::UserConsignFile() const
{
    return UserFolder + "Consign.ini";
}

std::string TTradePanel::InvestorConsignFile() const
{
    // The remembered path wins, so the file stays reachable when the engine can no longer name the
    // investor's folder. With neither, the result is empty instead of a bare file name in the
    // current folder.
    if (!investorFile_.empty())
        return investorFile_;
    const std::string folder = engine_.InvestorFolder();
    return folder.empty() ? std::string() : folder + "Consign.ini";
}

// Mode 0 returns to the login page and mode 1 prepares for an investor; any other value is
// ignored.
void TTradePanel::Reset(int mode)
{
    if (mode == 0)
        SetupLoginPage();
    else if (mode == 1)
        SetupInvestor();
}

// Runs in the constructor and again from Reset(0) and LoginAgain, so it has to bring back
// everything an earlier session left behind: the investor's file, the link state, the lock, the
// typed texts and the disabled controls. It ends on the login page and calls Layout itself.
void TTradePanel::SetupLoginPage()
{
    investorFile_.clear();
    // A link lost in the last login is no news on the next one.
    engine_.linkState = 0;
    ShowLinkState(0);
    XPListBox1->Items()->Clear();
    XPListBox1->SetEnabled(true);
    // The library's functions are pointers that may be null, and the list of servers then stays
    // empty.
    if (TradeDll.GetServerCount && TradeDll.GetServerName) {
        const int count = TradeDll.GetServerCount();
        for (int i = 0; i < count; ++i) {
            // The buffer is zeroed on each pass, so a call that writes nothing reads as an empty
            // name. The first empty name ends the list, even if the count promises more.
            char name[256] = {};
            TradeDll.GetServerName(i, name, sizeof name);
            if (!name[0])
                break;
            XPListBox1->Items()->Add(name);
        }
    }
    ReadShortName();
    const std::string user = UserConsignFile();
    // The stored index may come from a time with more servers, so one outside the present list
    // falls back to the first.
    const int server = GetPrivateProfileInt(shortName_, "server", 0, user);
    XPListBox1->SetItemIndex(server >= 0 && server < XPListBox1->Items()->Count() ? server : 0);

    XPComboBox1->SetText("");
    XPEdit5->SetText("");
    XPEditSK1->SetText("");
    SetLoginControlsEnabled(true);
    LabelSK1->Show();
    XPEditSK1->Show();
    XPComboBoxSecurityType->Show();
    XPButton5->SetCaption(u8"登录"_gbk);
    locked_ = false;

    const std::string web = GetPrivateProfileString("OpenAccountOnNet", "web", "", "..\\cfg\\usersetting.ini");
    XPButton28->SetVisible(!web.empty());
    ShowLoginStatus(u8"电信、联通用户请分别登录电信、联通站点。"_gbk, kBlue, 9);
    const std::string ad = GetPrivateProfileString("UserInfo", "TradeAD", "", "..\\cfg\\usersetting.ini");
    if (!ad.empty())
        Label27->SetCaption(ad.substr(0, 255));

    // Both are drawn again on each visit, so neither the pad nor the code of an earlier login
    // carries over.
    ShufflePadKeys();
    NewVerifyCode();
    // The site's pause between queries holds for the whole session.
    engine_.MaxVolumeQueryInterval = ReadQueryIntervalMs();
    // With NoSK 1 the entries after the first are removed, leaving the verify code alone. With
    // NoSK 2 the dynamic password becomes the default, but only while the user's file has no
    // SecType of its own.
    const int noSK = TemplateInt("NoSK", 0);
    while (XPComboBoxSecurityType->Items()->Count() > 1 && noSK == 1)
        XPComboBoxSecurityType->Items()->Delete(1);
    const int types = XPComboBoxSecurityType->Items()->Count();
    // The index is checked after the removal above: a stored 1 becomes 0 when only one entry is
    // left.
    const int sec = GetPrivateProfileInt("UI", "SecType", noSK == 2 ? 1 : 0, user);
    XPComboBoxSecurityType->SetItemIndex(sec >= 0 && sec < types ? sec : 0);
    PanelVerify->SetVisible(XPComboBoxSecurityType->ItemIndex() == 0);

    XPCheckBox1->SetChecked(GetPrivateProfileInt(shortName_, "SaveAccount", 1, user) != 0);
    XPComboBox1->Items()->Clear();
    for (const std::string& a : LoadSavedAccounts(user, shortName_))
        XPComboBox1->Items()->Add(a);
    // The list comes with the latest account first, so entry 0 is the one to offer.
    if (XPComboBox1->Items()->Count() > 0) {
        XPComboBox1->SetItemIndex(0);
        XPComboBox1->SetText(XPComboBox1->Items()->Strings(0));
    }
    // An arbitrage mode saved as 3 comes back as mode 0, so the user has to choose it anew at each
    // visit to the login page.
    uiMode_ = TradeUIModeFromSimpleUI(GetPrivateProfileInt("Script", "SimpleUI", 1, kConsignTemplate));
    for (size_t i = 0; i < XPRadioButtonUI.size(); ++i)
        XPRadioButtonUI[i]->SetChecked(int(i) == uiMode_);

    // This has to come before the extra entries are added, because it places the bank and
    // statistics entries by fixed index.
    SetupNavigation();
    // The extra entries are added once, as the tree survives a logout and a second pass would
    // double them. The numbering must have no gap, for the first missing item ends the loop. Only
    // the text before the colon is shown: "News:abc" gives "News", and an item without a colon is
    // used whole.
    if (firstRun_) {
        for (int i = 1;; ++i) {
            const std::string item = GetPrivateProfileString("treeView", "treeItem" + std::to_string(i), "",
                                                             "..\\cfg\\usersetting.ini").substr(0, 127);
            if (item.empty())
                break;
            XPTreeView1->Items()->Add(nullptr, item.substr(0, item.find(':')));
        }
        firstRun_ = false;
    }
    PanelCmdBtn->Hide();
    page_ = kPanelLogin;
    Layout();
}

// Can be repeated at each login: an entry is recognised by its image number, added only when
// absent and deleted when its switch is off. navigating_ stays set throughout, so that the tree's
// and tabs' events do not navigate while entries come and go.
void TTradePanel::SetupNavigation()
{
    // The bank (image 9) and statistics (image 10) entries follow the template.
    navigating_ = true;
    TTreeNodes* nodes = XPTreeView1->Items();
    // The search is repeated for each use and its result not kept, because insertAt clears the
    // tree and thereby ends the life of every node found earlier.
    auto find = [&](int image) -> TTreeNode* {
        for (TTreeNode* n = nodes->GetFirstNode(); n; n = n->GetNextSibling())
            if (n->ImageIndex() == image)
                return n;
        return nullptr;
    };
    auto insertAt = [&](int index, const std::string& text, int image) {
        // Top-level nodes are rebuilt in order: the platform's tree adds at the end only.
        std::vector<std::pair<std::string, int>> all;
        for (TTreeNode* n = nodes->GetFirstNode(); n; n = n->GetNextSibling())
            all.emplace_back(n->Text(), n->ImageIndex());
        // The index is limited to the present number of nodes, so a tree shorter than expected
        // gets the entry at its end.
        all.insert(all.begin() + std::clamp(index, 0, int(all.size())), {text, image});
        nodes->Clear();
        for (const auto& [caption, img] : all)
            nodes->Add(nullptr, caption)->SetImageIndex(img);
    };
    const bool transfer = TemplateFlag("ShowTransfer", true), statistics = TemplateFlag("ShowStatistics", true);
    if (transfer && !find(9))
        insertAt(8, u8"银期转帐"_gbk, 9); // after 帮助及说明, where the canonical entries expect it
    // Statistics goes behind the bank entry if there is one, at 9, and otherwise takes its place
    // at 8. If the bank entry is removed further down, statistics moves up to 8 by itself.
    if (statistics && !find(10))
        insertAt(find(9) ? 9 : 8, u8"交易统计"_gbk, 10);
    if (!transfer)
        if (TTreeNode* n = find(9))
            n->Delete();
    if (!statistics)
        if (TTreeNode* n = find(10))
            n->Delete();
    const std::string bankName = ConfigureMgr::Instance()->GetString(8, "Option", "BankSecuName", "");
    TStrings* tabs = XPTabControl1->Tabs();
    // The tabs start with eight captions, 0 to 7, so a tab at index 8 is the bank's. The count
    // alone tells whether it is already there, which keeps repeated calls from adding a second
    // one.
    if (!transfer && tabs->Count() > 8)
        tabs->Delete(8);
    if (transfer && tabs->Count() == 8)
        tabs->Add(bankName.empty() ? u8"￥ 银期转帐"_gbk : bankName);
    if (transfer && !bankName.empty()) {
        // The tree shows only what follows the first blank, the tab the whole name: "F7 Bank"
        // appears as "Bank" in the tree.
        const size_t blank = bankName.find(' ');
        if (TTreeNode* n = find(9))
            n->SetText(blank == std::string::npos ? bankName : bankName.substr(blank + 1));
        tabs->SetStrings(8, bankName);
    }
    navigating_ = false;
}

void TTradePanel::SetupInvestor()
{
    // Kept until the logout: a finalised library names no investor.
    investorFile_.clear();
    // The field is emptied first because InvestorConsignFile would otherwise return the previous
    // investor's path.
    investorFile_ = InvestorConsignFile();
    if (uiMode_ == 2)
        settings_.OrderTag = 10;
    if (tradeLists) {
        tradeLists->XPPushRadioButton4->SetVisible(uiMode_ != 2);
        // Arbitrage positions have their own tab in the arbitrage mode only.
        tradeLists->XPPushRadioButton2->SetVisible(uiMode_ == 3);
        // Outside mode 3 the second tab is hidden, so the first is selected to keep the choice
        // from resting on a tab that cannot be seen.
        if (uiMode_ != 3)
            tradeLists->XPPushRadioButton1->SetChecked(true);
    }
    if (TradeDll.GetShortNameOfTradeSystem && TradeDll.GetShortNameOfTradeSystem(nullptr) >= 2)
        settings_.Autopending1 = 2;
    PanelF22->SetColor(TColor(OrderPanelColor(settings_.OrderColor)));
    // There is no null check: this step counts on the entry that the constructor has built.
    orderEntry->SetupInvestor();
    orderEntry->LoadFastPanelShortcuts();
    XPRichEdit1->Clear();
    XPButton19->SetCaption(u8"确认"_gbk);
    XPButton18->SetCaption(u8"退出"_gbk);
    // Rows and picker codes of the investor before must not show up for the new one.
    lists_.clear();
    pickerCodes_.clear();
}

void TTradePanel::ReadShortName()
{
    // Twelve bytes are reserved and the last is forced to zero, so the text ends within the
    // buffer. Without the library function the name is empty.
    char shortName[12] = {};
    if (TradeDll.GetShortNameOfTradeSystem)
        TradeDll.GetShortNameOfTradeSystem(shortName);
    shortName[sizeof shortName - 1] = 0;
    shortName_ = shortName;
}

void TTradePanel::ShufflePadKeys()
{
    // pad[i] is the digit for key i. The generator moves on with each call, so each shuffle starts
    // from a different draw.
    const std::array<int, 10> pad = ShufflePad(unsigned(rng_()));
    for (size_t i = 0; i < pad.size(); ++i)
        padKeys[i]->SetCaption(std::string(1, char('0' + pad[i])));
}

void TTradePanel::NewVerifyCode()
{
    verifySeed_ = unsigned(rng_());
    verifyCode_ = MakeVerifyCode(verifySeed_);
    // The code is painted by the panel's OnDraw handler, so the old one stays visible until a
    // repaint is requested.
    PanelVerify->Invalidate();
}

// The exit button XPButton6 is not in the list and keeps working while a login is under way. The
// pad keys are not listed either; PadKeyClick ignores them while the password edit is disabled.
void TTradePanel::SetLoginControlsEnabled(bool enabled)
{
    for (TControl* c : std::initializer_list<TControl*>{XPListBox1, XPComboBox1, XPEdit5, XPComboBoxSecurityType,
                                                        XPEditSK1, XPCheckBox1, Label1, XPButton5})
        c->SetEnabled(enabled);
    for (TXPRadioButton* b : XPRadioButtonUI)
        b->SetEnabled(enabled);
}

void TTradePanel::ShowLoginStatus(const std::string& text, COLORREF color, int size)
{
    Label10->Font()->SetColor(TColor(color));
    Label10->Font()->SetSize(size);
    Label10->SetCaption(text);
    // The text is also recorded in texts_, so that GetText returns what the page shows although
    // the label was not set through SetText.
    texts_[PanelText::LoginStatus] = text;
}

void TTradePanel::WipeSecrets()
{
    Wipe(tradePassword_);
    Wipe(lockPassword_);
    Wipe(tradeAccount_);
}

// ---- the login page ----------------------------------------------------------------------

void TTradePanel::PadKeyClick(char key)
{
    if (!XPEdit5->Enabled())
        return;
    XPEdit5->SetText(TypeOnPad(XPEdit5->Text(), key, size_t(kPasswordMax)));
}

// Serves two cases with one button. On a locked panel it only compares the password and returns to
// the trading page, without calling the library. Otherwise it checks the input, opens the log,
// stores the choices and starts the library; the user then waits for the engine to change the
// page.
void TTradePanel::LoginClick()
{
    ShowLoginStatus("", kRed, 11);
    // Read before anything can fail, because fail resets the engine's flag and the verify code
    // step below still needs the old value.
    const bool autoRelogin = engine_.reLogin;
    auto fail = [&](const std::string& text) {
        ShowLoginStatus(text, kRed, 11);
        engine_.reLogin = false;
    };
    const std::string account = XPComboBox1->Text();
    const std::string password = XPEdit5->Text();
    const std::string security = XPEditSK1->Text();
    // These two checks also stand in CheckLoginInput, but the unlock branch returns before that
    // call and needs them as well. For the same reason serverChosen can simply be set to true
    // further down.
    if (XPListBox1->ItemIndex() < 0)
        return fail(u8"请先选择交易服务器。"_gbk);
    if (account.empty() || password.empty())
        return fail(u8"登录失败。请填写用户号及交易密码。"_gbk);
    if (locked_) {
        // A wrong password leaves the panel locked and, unlike fail, does not touch the engine's
        // reLogin flag.
        if (password != lockPassword_)
            return ShowLoginStatus(u8"交易密码错误。"_gbk, kRed, 11);
        ShowLoginStatus("", kBlue, 9);
        XPEdit5->SetText("");
        locked_ = false;
        engine_.tasks.panelLocked = false;
        page_ = kPanelTrading;
        Layout();
        return;
    }
    // A later unlock compares with this copy, so it has to be taken before the edit is emptied.
    lockPassword_ = password;
    LoginInput in;
    in.serverChosen = true;
    in.account = account;
    in.password = password;
    in.security = security;
    in.securityType = XPComboBoxSecurityType->ItemIndex();
    in.verifyCode = verifyCode_;
    in.uiMode = uiMode_;
    in.rights = rights;
    if (autoRelogin)
        in.verifyCode = security; // the engine's own re-login has no code to type
    const std::string refused = CheckLoginInput(in);
    if (!refused.empty()) {
        fail(refused);
        // A new code is drawn only when the typed one did not match. After a refusal for another
        // reason, such as a missing right, a correctly typed code can be used again.
        if (in.securityType == 0 && security != verifyCode_)
            NewVerifyCode();
        return;
    }
    if (!TradeDll.TradeInitialize)
        return fail(u8"登录失败，请重新安装本软件。"_gbk);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char date[16];
    // The zero padding keeps the date at eight digits, so that March is written as 03.
    std::snprintf(date, sizeof date, "%04u%02u%02u", unsigned(now.wYear), unsigned(now.wMonth), unsigned(now.wDay));
    // The account name is checked before it is handed to OpenTradeLog. If either step fails the
    // library is not started, and the controls are still enabled because they are disabled only
    // after this point.
    if (!IsSafeFolderName(account) || !engine_.OpenTradeLog(account, date)) {
        engine_.reLogin = false;
        return;
    }
    SetLoginControlsEnabled(false);
    // A library may name its system only once it has read its own set-up.
    if (shortName_.empty())
        ReadShortName();
    const std::string user = UserConsignFile();
    // Server and security type are stored before the library is called, so the choice is kept even
    // if the call is refused.
    WritePrivateProfileString(shortName_.c_str(), "server", std::to_string(XPListBox1->ItemIndex()).c_str(),
                              user.c_str());
    WritePrivateProfileString("UI", "SecType", std::to_string(in.securityType).c_str(), user.c_str());
    tradeServer_ = XPListBox1->ItemIndex();
    tradeAccount_ = account;
    tradePassword_ = password;
    // The security text is sent only for the dynamic password. The verify code is compared on this
    // side alone, and the library gets an empty string for it. The frame window and a message
    // number go along with the call.
    const int result = TradeDll.TradeInitialize(engine_.Frame(), WM_USER + 1542, tradeServer_, account.c_str(),
                                                password.c_str(), in.securityType == 1 ? security.c_str() : "",
                                                user.c_str());
    // Zero means only that the call was taken, as the connecting text below shows. A refusal gives
    // the controls back, so the user can correct the input and try again; after success they stay
    // disabled.
    if (result != 0) {
        fail(InitializeFailureText(result));
        SetLoginControlsEnabled(true);
        LabelSK1->Show();
        XPComboBoxSecurityType->Show();
        XPEditSK1->Show();
        XPEdit5->SetFocus();
        return;
    }
    // The password stays only in the wiped buffers from here on.
    XPEdit5->SetText("");
    ShowLoginStatus(u8"正在连接服务器..."_gbk, kBlue, 9);
    // The order-entry mode is stored only after the library has taken the call, so a refused login
    // leaves the old one in the template.
    WritePrivateProfileString("Script", "SimpleUI", SimpleUIOfMode(uiMode_), kConsignTemplate);
    // The entries are copied in the order of the box, which is the order they were loaded in.
    // RememberAccount relies on this to find the keys to move.
    std::vector<std::string> items;
    for (int i = 0; i < XPComboBox1->Items()->Count(); ++i)
        items.push_back(XPComboBox1->Items()->Strings(i));
    RememberAccount(user, shortName_, items, account, XPCheckBox1->Checked());
}

void TTradePanel::ClearAccountsClick()
{
    // Only a clear yes goes on; no, cancel and closing the box all keep the accounts.
    if (ShowBox(Panel7->Handle(), u8"确认清空记录的所有ruv账号？"_gbk, u8"提示", MB_YESNOCANCEL) != IDYES)
        return;
    ClearSavedAccounts(UserConsignFile(), shortName_);
    XPComboBox1->Items()->Clear();
    XPComboBox1->SetText("");
}

void TTradePanel::LoginAgain(const std::string& account, const std::string& password)
{
    // The set-up comes first because it empties the edits and would wipe the account and password
    // given here. It also ends a lock, so that LoginClick takes the login branch and not the
    // unlock one. With the engine's reLogin set, the empty security field passes as the verify
    // code.
    SetupLoginPage();
    XPComboBox1->SetText(account);
    XPEdit5->SetText(password);
    // Through the F12 entry, so that its tick, its tool button and a docked panel's splitter follow.
    if (host.showTradePanel)
        host.showTradePanel();
    else
        Panel7->Show();
    LoginClick();
}

void TTradePanel::SelectServer(int index)
{
    XPListBox1->SetItemIndex(index);
}

int TTradePanel::ServerCount() const
{
    return XPListBox1->Items()->Count();
}

// ---- notice pages ------------------------------------------------------------------------

bool TTradePanel::LoadNoticeFile(const std::string& path)
{
    std::string text;
    if (!ReadFileWhole(path, text))
        return false;
    XPRichEdit1->Lines()->SetText(text);
    // The flag is set only after a successful read and compares the path literally. ShowPage later
    // uses it to choose the captions of the two buttons on the broker's notice.
    noticeIsBrokerNote_ = path == "..\\cfg\\brokernote.txt";
    return true;
}

// The two confirmed looks empty the text and put back what the notice changed: wrapping and
// alignment in one case, the font size in the other. Only SystemNotice leaves the switch and runs
// the steps below it.
void TTradePanel::FormatNotice(NoticeLook look)
{
    switch (look) {
    case NoticeLook::Statement:
        XPRichEdit1->Font()->SetSize(12);
        return;
    case NoticeLook::NoticeConfirmed:
        XPRichEdit1->Clear();
        XPRichEdit1->WordWrap = false;
        XPRichEdit1->Paragraph()->SetAlignment(taLeftJustify);
        return;
    case NoticeLook::StatementConfirmed:
        XPRichEdit1->Clear();
        XPRichEdit1->Font()->SetSize(11);
        return;
    case NoticeLook::SystemNotice:
        break;
    }
    XPRichEdit1->WordWrap = true;
    XPRichEdit1->SetAutoURLDetect(true);
    XPRichEdit1->Lines()->SetText(XPRichEdit1->Lines()->Text()); // set again: wrapped, links live
    XPRichEdit1->SelectAll();
    XPRichEdit1->Paragraph()->SetAlignment(taCenter);
    // Alignment works on the selection, so all the text was selected for it; this drops the
    // selection and returns to the start.
    XPRichEdit1->SetSelStart(0);
}

void TTradePanel::SetNoticeText(const std::string& text)
{
    XPRichEdit1->Lines()->SetText(text);
    noticeIsBrokerNote_ = false;
}

bool TTradePanel::LoadMemoFile(PanelText memo, const std::string& path)
{
    return LoadAccountMemo(memo, path);
}

// The task page borrows the same button, so it is sorted out first. The captions are put back
// because ShowPage may have changed them for the broker's notice. The statement is cleared before
// the engine is told, so that a text the engine loads next is not erased.
void TTradePanel::ConfirmClick()
{
    if (page_ == kPanelTasks)
        return TaskPageConfirm();
    XPButton19->SetCaption(u8"确认"_gbk);
    XPButton18->SetCaption(u8"退出"_gbk);
    if (page_ == kPanelStatement)
        XPRichEdit1->Clear();
    engine_.ConfirmPage();
}

void TTradePanel::LocalOrdersConfirmClick()
{
    engine_.EnterTrading(); // shows page 12 through ShowPage
}

char TTradePanel::OrderHedgeFlag() const
{
    return orderEntry ? orderEntry->OrderHedgeFlag : '1';
}

bool TTradePanel::PositionsShown() const
{
    return tradeLists && tradeLists->XPPushRadioButton1 && tradeLists->XPPushRadioButton1->Checked();
}

// Moves the panel to another page in a fixed order: the task page's detour is settled, page_ is
// changed, floating is restored, Layout runs, and only then does the focus move and the lists hear
// of it. A negative page means the login page.
void TTradePanel::ShowPage(int page)
{
    if (page == kPanelTasks) {
        // A locked panel stays locked; the task page returns to where it was.
        if (locked_)
            return;
        // The return page is noted only when coming from a different page. A second task on top of
        // the first would otherwise make the task page return to itself.
        if (page_ != kPanelTasks)
            taskReturnPage_ = page_;
        XPButton19->SetCaption(engine_.tasks.buttonCaption.empty() ? u8"确认"_gbk : engine_.tasks.buttonCaption);
    } else if (page_ == kPanelTasks) {
        // Leaving the task page goes through TaskPageLeft, which may replace the page asked for.
        page = TaskPageLeft(page);
    }
    // The list of local orders is filled before the page appears.
    if (page == kPanelLocalOrders)
        localOrdersPage_->Fill();
    // Worked out before page_ is overwritten, since it compares old and new. It relies on the
    // numbering: the pages up to kPanelLocalOrders are those before trading, so a return from a
    // page with a higher number does not count as entering.
    const bool entering = page_ <= kPanelLocalOrders && page == kPanelTrading;
    page_ = page < 0 ? kPanelLogin : page;
    if (page_ == kPanelBrokerNotice && noticeIsBrokerNote_) {
        XPButton19->SetCaption(u8"认可"_gbk);
        XPButton18->SetCaption(u8"不认可"_gbk);
    }
    if (entering && settings_.FloatUI && Docked()) {
        // The investor's panel floats again where it was left.
        settings_.FloatUI = false;
        FloatClick(true);
    }
    Layout();
    // A notice is read before it is confirmed: the text takes the keys, so
    // that Enter does not press 确认 on a statement nobody has looked at.
    const bool notice = page_ == kPanelStatement || page_ == kPanelLoginNotice || page_ == kPanelBrokerNotice ||
                        page_ == kPanelSystemNotice;
    if (notice && XPRichEdit1->CanFocus())
        XPRichEdit1->SetFocus();
    if (tradeLists)
        tradeLists->PageShown(page_);
    if (entering) {
        Activate();
        // The message is posted and not sent, so the frame handles it after this method has
        // returned.
        PostMessage(engine_.Frame(), WM_TRADE_LISTS_CHANGED, 0, 0);
    }
}

void TTradePanel::OpenLink(const std::string& url)
{
    if (url.size() >= 512) {
        ShowBox(Panel7->Handle(), u8"链接地址太长。  "_gbk, u8"错误", MB_ICONWARNING);
        return;
    }
    // rfind with position 0 tests the start of the text only. An address with another scheme is
    // not passed to the shell and ends in the same message as a failed start.
    const bool web = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
    if (!web || !ShellOpenUrl(url))
        ShowBox(Panel7->Handle(), u8"无法启动浏览器。  "_gbk, u8"错误", MB_ICONERROR);
}

// ---- texts the engine writes -------------------------------------------------------------

void TTradePanel::SetText(PanelText control, const std::string& text, COLORREF color)
{
    // The text is stored before it is known who shows it, so GetText can return it even if no
    // control takes it. The account pages are asked first; what they do not claim goes through the
    // switch, and the rest goes to the order entry.
    texts_[control] = text;
    if (ShowAccountText(control, text, color))
        return;
    switch (control) {
    case PanelText::LoginStatus:
        Label10->SetCaption(text);
        // kPanelDefaultColor means no wish for a colour, so the label keeps the one it has.
        if (color != kPanelDefaultColor)
            Label10->Font()->SetColor(TColor(color));
        break;
    case PanelText::InvestorName:
        // The strip has to be repainted by hand, because it draws itself and does not notice a new
        // caption.
        Label14->SetCaption(text);
        PanelCmdBtn->Invalidate();
        break;
    case PanelText::AppTitle:
        appTitle_ = text.substr(0, 63);
        Panel7->Invalidate();
        break;
    case PanelText::TradeNotice:
        tradeLists->ShowTradeNotice(text, color);
        break;
    default:
        if (orderEntry)
            orderEntry->ShowEngineText(control, text, color);
        break;
    }
}

std::string TTradePanel::GetText(PanelText control) const
{
    const auto it = texts_.find(control);
    return it == texts_.end() ? std::string() : it->second;
}

void TTradePanel::SetVisible(PanelText control, bool visible)
{
    if (control == PanelText::TradeNotice)
        return tradeLists->ShowTradeNotice(visible);
    if (orderEntry)
        orderEntry->ShowEngineTextVisible(control, visible);
}

void TTradePanel::ShowLinkState(int state)
{
    // The state is kept here for the panel's own drawing, while the host is told only if it has
    // set a callback.
    linkState_ = state;
    if (host.linkStateShown)
        host.linkStateShown(state);
    Panel7->Invalidate();
}

// ---- lists (rows kept until the list pages show them) ------------------------------------

// The InOut list is kept here until its page shows it; the others are the
// lists' own.
void TTradePanel::RefillList(PanelList list)
{
    // The three lists with pages of their own are refilled by the same methods that a click on
    // their radio button uses. For positions the order matters: the closable volume is shown after
    // the rows are new.
    if (list == PanelList::Orders)
        tradeLists->OnOrderRadioClick();
    else if (list == PanelList::Trades)
        tradeLists->OnTradeRadioClick();
    else if (list == PanelList::Positions) {
        tradeLists->XPPushRadioButton1Click();
        ShowClosableVolume(); // the entry's closable lots follow the new positions
    } else
        lists_[list].clear();
}

int TTradePanel::RowCount(PanelList list) const
{
    if (list != PanelList::InOut)
        return tradeLists->RowCount(list);
    // find is used and not the index operator, which would add an empty list and is not allowed in
    // a const method.
    const auto it = lists_.find(list);
    return it == lists_.end() ? 0 : int(it->second.size());
}

PanelRow TTradePanel::Row(PanelList list, int row) const
{
    if (list != PanelList::InOut)
        return tradeLists->Row(list, row);
    const auto it = lists_.find(list);
    // A row that does not exist gives an empty PanelRow, so a caller cannot tell it from a stored
    // row without texts.
    if (it == lists_.end() || row < 0 || row >= int(it->second.size()))
        return {};
    return it->second[size_t(row)];
}

void TTradePanel::SetRow(PanelList list, int row, const PanelRow& texts)
{
    if (list != PanelList::InOut)
        return tradeLists->SetRow(list, row, texts);
    auto& rows = lists_[list];
    // SetRow only replaces rows: an index past the end is ignored and does not extend the list.
    if (row >= 0 && row < int(rows.size()))
        rows[size_t(row)] = texts;
}

void TTradePanel::InsertRow(PanelList list, int row, const PanelRow& texts)
{
    if (list != PanelList::InOut)
        return tradeLists->InsertRow(list, row, texts);
    auto& rows = lists_[list];
    // The position is limited to the list: with three rows, 10 appends and -1 inserts at the
    // front. SetRow and DeleteRow ignore such an index instead.
    rows.insert(rows.begin() + std::clamp(row, 0, int(rows.size())), texts);
    if (list == PanelList::InOut)
        ShowInOutRow(row, texts);
}

void TTradePanel::DeleteRow(PanelList list, int row)
{
    if (list != PanelList::InOut)
        return tradeLists->DeleteRow(list, row);
    auto& rows = lists_[list];
    if (row >= 0 && row < int(rows.size()))
        rows.erase(rows.begin() + row);
}

void TTradePanel::SetPositionCell(int row, PositionColumn column, const std::string& text)
{
    tradeLists->SetPositionCell(row, column, text);
}

void TTradePanel::RefreshPositionStops(int row)
{
    tradeLists->UpdatePositionStopColumns(row, -1);
}

void TTradePanel::ActivateOrderEntry()
{
    // Goes through the frame's access object, so that the choice of control for each mode is made
    // in one place.
    access_->FocusOrderEntry();
}

// The standard and keyboard layouts take the keys back in their order pane;
// the other layouts, and every page without the pane, in the navigation.
void TTradePanel::Activate()
{
    // A hidden panel must not take the focus from the window the user is working in.
    if (!Panel7->Visible())
        return;
    if (orderEntry && (uiMode_ == 0 || uiMode_ == 1)) {
        TOrderEntry& e = *orderEntry;
        // Mode 0 uses Panel1012. Mode 1 prefers the button panel and falls back to Panel12 when
        // that does not exist.
        TPanel* pane = uiMode_ == 0 ? e.Panel1012 : e.OwnerDrawPanel1 ? e.OwnerDrawPanel1 : e.Panel12;
        e.RefocusOrderPane(pane, nullptr);
        return;
    }
    FocusNavigation();
}

void TTradePanel::FocusNavigation()
{
    if (!Panel7->Visible())
        return;
    // The tree is the navigation of the docked panel and the tabs that of the floating one, so the
    // focus goes to the one in use.
    if (Docked())
        XPTreeView1->SetFocus();
    else
        XPTabControl1->SetFocus();
}
