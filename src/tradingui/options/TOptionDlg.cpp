/*
 * Sets up the trade settings dialog, switches its pages and writes its common settings to the
 * investor's profile file. The constructor builds the controls, wires them, loads the pages and
 * then shows the first one. Pages are overlapping panels, so a tab change hides them and shows the
 * one CurrentPage names, and that number also selects the help anchor. On OK the values travel
 * from the controls into host_.settings and from there to the file, so the store steps must come
 * before the write.
 */
#include "tradingui/options/TOptionDlg.h"

#include "controls/FormLayout.h"
#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPComboBox.h"
#include "controls/XPEdit.h"
#include "controls/XPListBox.h"
#include "controls/XPTabControl.h"
#include "controls/XPUpDown.h"
#include "foundation/ConfigureMgr.h"
#include "platform/Crash.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "trading/auto/TSetStopOrderDlg.h"
#include "trading/records/TradeSettings.h"
#include "tradingui/options/OptionDlgRows.h"

namespace {

// The tab control ends at 4 + 400 = 404, so the footer at 412 starts 8 pixels below it, and its
// 24-pixel buttons end at 436, inside the 443-pixel client height.
constexpr int kClientWidth = 648, kClientHeight = 443;
constexpr int kTabLeft = 2, kTabTop = 4, kTabWidth = 644, kTabHeight = 400;
constexpr int kFooterTop = 412;
constexpr uint8_t kUserSettingsKind = 7;

bool IsWebAddress(const std::string& url)
{
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

const char* HelpAnchor(int page)
{
    // A page without a case adds nothing to the address, so its help link opens option.htm at the
    // top.
    switch (page) {
    case kPageTradeUI: return "#option1";
    case kPageStops: return "#option2";
    case kPageOpenLots: return "#defvol";
    case kPageCloseLots: return "#shortcut";
    case kPageShortcuts: return "#autostop";
    default: return "";
    }
}

} // namespace

// The controls must exist before wiring and loading touch them. The settings and the layout mode
// inside host_ are references, so what the dialog changes there reaches the caller's own
// variables.
TOptionDlg::TOptionDlg(TComponent* owner, OptionDlgHost host) : TForm(owner), host_(std::move(host))
{
    BuildControls();
    WireTradePage();
    WireStopPages();
    OnCreate = [this](TObject*) { FormCreate(); };

    // Keeps the mode the dialog opened with. tradeUIMode refers to the caller's variable and can
    // change while the dialog is open, so it can't serve as the old value later.
    loadedMode_ = host_.tradeUIMode;
    onlySpeculation_ = false;
    if (host_.tradeSystemKind != 1) {
        LabelAutopending->SetVisible(false);
        XPComboBoxAutopending->SetVisible(false);
    }
    LoadTradePage();
    // The fast layout's own settings show only in that mode.
    for (TControl* c : std::initializer_list<TControl*>{XPCheckBox25, LabelF33, XPComboBox5, XPCheckBoxF25})
        c->SetVisible(host_.tradeUIMode == 2);
    LoadStopPages();
    // A missing entry reads as 0, which keeps the hedge page. The flag has to be final before the
    // tab is deleted and the first page shown, because CurrentPage depends on it.
    onlySpeculation_ = ConfigureMgr::Instance()->GetInt(kUserSettingsKind, "Trade", "OnlySpeculation", 0) != 0;
    LoadAutoStopPage();
    // Checked for mode 1 alone; modes 0 and 2 both leave the box clear.
    XPCheckBox30->SetChecked(host_.tradeUIMode == 1);
    LoadOptionKeys();

    XPTabControl1->SetTabIndex(0);
    if (onlySpeculation_)
        XPTabControl1->Tabs()->Delete(kPageHedge);
    // Runs after the deletion so that page visibility is settled against the final set of tabs.
    XPTabControl1Change();
}

void TOptionDlg::BuildControls()
{
    SetCaption(u8"交易参数设置"_gbk);
    SetBorderStyle(bsDialog);
    SetBorderIcons(biSystemMenu);
    SetPosition(poScreenCenter);
    SetClientWidth(kClientWidth);
    SetClientHeight(kClientHeight);

    // Eight tabs fit the dialog's width only in a slightly smaller face.
    XPTabControl1 = new TXPTabControl(this);
    XPTabControl1->Font()->SetHeight(-11);
    XPTabControl1->SetParent(this);
    XPTabControl1->SetBounds(kTabLeft, kTabTop, kTabWidth, kTabHeight);
    for (const char8_t* tab : {u8"交易界面", u8"快捷操作", u8"止损止盈", u8"自动止损止盈", u8"默认开仓手数", u8"默认平仓手数",
                            u8"默认投保标记", u8"快捷键"})
        XPTabControl1->Tabs()->Add(GbkLiteral(tab));
    XPTabControl1->OnChange = Bind(this, &TOptionDlg::XPTabControl1Change);

    // The pages lie over the tab control's area, each a panel of the form.
    const RECT area = XPTabControl1->DisplayRect();
    // DisplayRect is relative to the tab control while the panels sit on the form, hence the added
    // tab origin. The 4-pixel margin on each side takes 8 off width and height: an area from 4 to
    // 640 gives left 2 + 4 + 4 = 10 and width 628.
    const int left = kTabLeft + area.left + 4, top = kTabTop + area.top + 4;
    const int width = area.right - area.left - 8, height = area.bottom - area.top - 8;
    auto page = [&](TWinControl* parent, int x, int y) {
        TPanel* p = Make<TPanel>(parent, x, y, width, height);
        p->BevelOuter = bvNone;
        return p;
    };
    Panel10 = page(this, left, top);
    Panel4 = page(this, left, top);
    // The quick and stops pages are children of Panel4 and cover each other at its origin, so
    // showing either one takes two steps: choose the child, then show Panel4.
    Panel1 = page(Panel4, 0, 0);
    Panel2 = page(Panel4, 0, 0);
    Panel20 = page(this, left, top);
    Panel19 = page(this, left, top);
    PanelF1 = page(this, left, top);

    BuildTradePage();
    BuildQuickPage();
    BuildStopsPage();
    BuildAutoStopPage();
    BuildListPage();
    BuildOptionKeys();
    BuildFooter();
}

// The footer's controls belong to the form and not to a page panel, so hiding the pages leaves
// them in place.
void TOptionDlg::BuildFooter()
{
    Make<TLabel>(this, 12, kFooterTop + 6, 0, 14, u8"修改参数前，请先");
    Label55 = Make<TLabel>(this, 108, kFooterTop + 6, 0, 14, u8"查看帮助");
    Label55->SetLinkStyle(true);
    Label55->OnClick = Bind(this, &TOptionDlg::Label55Click);
    XPButton5 = Make<TXPButton>(this, 470, kFooterTop, 80, 24, u8"全部复位");
    XPButton5->OnClick = Bind(this, &TOptionDlg::XPButton5Click);
    XPButton1 = Make<TXPButton>(this, 560, kFooterTop, 80, 24, u8"确定");
    XPButton1->Default = true;
    XPButton1->OnClick = Bind(this, &TOptionDlg::XPButton1Click);
    // Outside the client area: no visible cancel button, yet Esc and the
    // close box end the dialog with the cancel result.
    XPButton2 = Make<TXPButton>(this, kClientWidth + 20, kFooterTop, 80, 24, u8"取消");
    XPButton2->Cancel = true;
    XPButton2->ModalResult = mrCancel;
}

void TOptionDlg::FormCreate()
{
    for (TXPEdit* e : {XPEdit19, XPEdit6, XPEdit7, XPEdit12, XPEdit4, XPEdit20, XPEdit22, XPEdit23, XPEdit16, XPEdit5,
                       XPEdit15, XPEdit2, XPEdit11, XPEdit3, XPEdit13, XPEdit9})
        e->SetNumbersOnly(true);
    if (XPEditFocusInputOrder->Visible())
        XPEditFocusInputOrder->SetNumbersOnly(true);
}

// Turns a tab position into a page number. With the hedge tab deleted, the shortcuts tab moves
// from position 6 to 6 - 0 of the shorter row, so position 6 must be read as page 7; lower
// positions are unaffected. No selection (-1) counts as page 0.
int TOptionDlg::CurrentPage() const
{
    const int tab = XPTabControl1->TabIndex();
    if (onlySpeculation_ && tab == kPageHedge)
        return kPageShortcuts;
    return tab < 0 ? 0 : tab;
}

void TOptionDlg::XPTabControl1Change(TObject*)
{
    for (TPanel* p : {Panel10, Panel4, Panel20, Panel19, PanelF1})
        p->SetVisible(false);
    XPTabControl1->Invalidate(); // a tab chosen by code shows as chosen too
    const int page = CurrentPage();
    // The reset button shows on pages 3 to 6, the automatic stops and the three per-product
    // default pages.
    XPButton5->SetVisible(page >= kPageAutoStops && page <= kPageHedge);
    switch (page) {
    case kPageTradeUI:
        Panel10->SetVisible(true);
        // Focus comes after SetVisible, since a hidden control can't take it.
        Panel10->SetFocus();
        break;
    case kPageQuick:
    case kPageStops:
        Panel1->SetVisible(page == kPageQuick);
        Panel2->SetVisible(page == kPageStops);
        Panel2->SetBounds(0, 0, Panel4->Width(), Panel4->Height());
        Panel4->SetVisible(true);
        if (page == kPageStops)
            StopPriceRule();
        else
            Panel4->SetFocus();
        break;
    case kPageAutoStops:
        Panel20->SetVisible(true);
        break;
    case kPageShortcuts:
        ShowShortcutMode();
        Panel19->SetVisible(true);
        break;
    // Pages 4, 5 and 6 share Panel19 with the shortcuts page, so its controls must be set for the
    // page number before the panel is shown.
    default:
        ShowLotsMode(page);
        Panel19->SetVisible(true);
        break;
    }
}

void TOptionDlg::Label55Click(TObject*)
{
    const std::string url = std::string(kTradeHelpHost) + "option.htm" + HelpAnchor(CurrentPage());
    // The address check comes first, so the shell is never handed anything but a web address. A
    // rejected address and a failed launch end in the same message.
    if (IsWebAddress(url) && ShellOpenUrl(url))
        return;
    ShowBox(Handle(), u8"无法启动浏览器。  "_gbk, u8"错误", MB_ICONERROR | MB_TOPMOST);
}

void TOptionDlg::XPButton1Click(TObject*)
{
    // Edits on the automatic stop page are applied here only if that page is in front. The raw tab
    // index is enough, because position 3 lies before the removable hedge tab.
    if (XPTabControl1->TabIndex() == kPageAutoStops)
        ApplyAutoStop(true);
    StoreStopPages();
    StoreTradePage();
    WriteInvestorFile();
    // WriteInvestorFile does not cover OrderColor, so it is stored and written separately here.
    host_.settings.OrderColor = ChoiceOf(XPComboBox5);
    StoreOptionKeys();
    WritePrivateProfileString("Script", "OrderColor", std::to_string(host_.settings.OrderColor), InvestorFile());
    SetModalResult(mrOk);
}

// Takes its values from host_.settings and not from the controls, so an edit not yet stored would
// be missed.
void TOptionDlg::WriteInvestorFile() const
{
    const TradeSettings& t = host_.settings;
    const std::string file = InvestorFile();
    auto put = [&](const char* section, const char* key, int value) {
        WritePrivateProfileString(section, key, std::to_string(value), file);
    };
    auto script = [&](const char* key, int value) { put("Script", key, value); };
    script("FloatUI", t.FloatUI);
    script("FloatUIAutoHide", t.FloatUIAutoHide);
    script("QuickDeal", t.QuickDeal);
    script("Alpha", t.Alpha);
    // This key goes to the "Config" section, unlike the others here, and therefore calls put
    // directly.
    put("Config", "ExpressOrder", t.ExpressOrder);
    script("DirectCancelOrder", t.DirectCancelOrder);
    script("ClickOrderToClose", t.ClickOrderToClose);
    script("FastClosePosition", t.FastClosePosition);
    script("ResetUI", t.ResetUI);
    script("ResetToNow", t.ResetToNow);
    script("ResetToOpen", t.ResetToOpen);
    script("UseLastClose", t.UseLastClose);
    script("StopLPrice", t.StopLPrice);
    script("StopPPrice", t.StopPPrice);
    script("ReInputOrder", t.ReInputOrder);
    script("ReInputOrderS", t.ReInputOrderS);
    script("ActionOnLimit", t.ActionOnLimit);
    script("ActionOnLimitS", t.ActionOnLimitS);
    script("StopExpiredDefault", t.StopExpiredDefault);
    script("StopTriggerMethodL", t.StopTriggerMethodL);
    script("StopTriggerMethodP", t.StopTriggerMethodP);
    script("SyncContract", t.SyncContract);
    script("PlayDealSound", t.PlayDealSound);
    // DealSound is text, so it bypasses the integer helper.
    WritePrivateProfileString("Script", "DealSound", t.DealSound, file);
    script("Autopending1", t.Autopending1);
    script("ManualOffset", t.ManualOffset);
    // While the field is hidden the key is not written, and an entry already in the file stays as
    // it was.
    if (XPEditFocusInputOrder->Visible())
        script("FocusInputOrder", t.FocusInputOrder);
    script("PriceOffset", t.PriceOffset);
    script("PriceOffsetReInOrder", 0);
    script("PriceOffsetS", t.PriceOffsetS);
    script("PriceOffsetSSell", t.PriceOffsetSSell);
    script("PriceOffsetReInOrderS", 0);
    script("TimeOut", t.TimeOut);
    script("TimeOutS", t.TimeOutS);
    script("StopTrigger", t.StopTrigger);
    script("StopTriggerP", t.StopTriggerP);
    script("DefaultPrice", t.DefaultPrice);
    script("RefreshPrice", t.RefreshPrice);
    script("AutoLockSystem", t.AutoLockSystem);
    script("AutoAdjustPrice", t.AutoAdjustPrice);
    script("AutoCancleOrder", t.AutoCancleOrder);
}

// Writes one product's entry at once, without waiting for OK. The value arrives as finished text,
// so its format is the caller's responsibility.
void TOptionDlg::WriteProductValue(const char* section, const char* productKey, const std::string& value) const
{
    WritePrivateProfileString(section, productKey, value, InvestorFile());
}
