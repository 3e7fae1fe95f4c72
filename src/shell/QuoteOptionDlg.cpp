/*
 * Runs the settings dialog, whose four pages share one area and are switched through a list. The
 * loaders fill the controls from ConfigureMgr, with stored values or with defaults. The quote
 * page's row settings and the chart zoom are stored and applied from their change handlers, while
 * layout, skin, status bar rows and the rest of the chart page are saved by the OK handler. That
 * handler keeps the dialog open when an input is refused or a write fails.
 */
#include "shell/QuoteOptionDlg.h"

#include "controls/FormLayout.h"
#include "controls/ModalFlags.h"
#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPComboBox.h"
#include "controls/XPEdit.h"
#include "controls/XPListBox.h"
#include "controls/XPTabControl.h"
#include "controls/XPUpDown.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/UserMessages.h"
#include "pages/FrameServices.h"
#include "pages/MultiViewChild.h"
#include "pages/ViewAttr.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Module.h"
#include "shell/MFrame.h"
#include "views/ViewServices.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kDefUi = 6;

// Geometry: the page list at the left, the four pages stacked beside it,
// the buttons under them.
constexpr int kListLeft = 8;
constexpr int kTop = 8;
constexpr int kListWidth = 110;
// Comes to 8 + 110 + 8 = 126; the button row below likewise starts at 8 + 476 + 8 = 492.
constexpr int kPanelLeft = kListLeft + kListWidth + 8;
constexpr int kPanelWidth = 520;
constexpr int kPanelHeight = 476;
constexpr int kButtonTop = kTop + kPanelHeight + 8;
// Both offsets count from the left edge of the pages, not of the dialog, so SetLayout can move the
// buttons along with the pages.
constexpr int kOkOffset = 286;
constexpr int kCancelOffset = 365;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;

constexpr const char8_t* kPageNames[] = {u8"界面", u8"报价窗口", u8"走势图和K线图", u8"状态栏和工具栏"};

TPanel* MakePage(TWinControl* parent)
{
    auto* p = Make<TPanel>(parent, kPanelLeft, kTop, kPanelWidth, kPanelHeight);
    p->BevelOuter = bvNone;
    return p;
}

void AddItems(TComboBox* box, std::initializer_list<const char8_t*> items)
{
    for (const char8_t* item : items)
        box->Items()->Add(GbkLiteral(item));
}

// The number an edit holds, clamped to its up-down's range and shown so.
int ClampedNumber(TEdit* edit, const TUpDown* range)
{
    // atol gives 0 for empty or non-numeric text, which is then clamped like other numbers: with a
    // range of 0 to 100, "250" becomes 100 and an empty edit 0.
    const int value = std::clamp(static_cast<int>(std::atol(edit->Text().c_str())), range->Min, range->Max);
    edit->SetText(std::to_string(value));
    return value;
}

}  // namespace

TQuoteOptionDlg::TQuoteOptionDlg(TComponent* owner) : TForm(owner)
{
    BuildControls();
    WireEvents();
    // The rows copy control pointers, so they can be filled only after BuildControls has created
    // the controls.
    rows[0] = {StatusBarStock1Name, StatusBarStock1, StatusBarStock1Vol, StatusBarStock1Select};
    rows[1] = {StatusBarStock2Name, StatusBarStock2, StatusBarStock2Vol, StatusBarStock2Select};
    rows[2] = {StatusBarStock3Name, StatusBarStock3, StatusBarStock3Vol, StatusBarStock3Select};
}

void TQuoteOptionDlg::BuildControls()
{
    SetCaption(u8"参数设置"_gbk);
    SetBorderStyle(bsDialog);
    SetPosition(poOwnerFormCenter);
    // Leaves a margin of 10 right of the pages and below the buttons: 126 + 520 + 10 = 656 wide
    // and 492 + 25 + 10 = 527 high.
    SetClientWidth(kPanelLeft + kPanelWidth + 10);
    SetClientHeight(kButtonTop + kButtonHeight + 10);

    XPListBox1 = Make<TXPListBox>(this, kListLeft, kTop, kListWidth, kPanelHeight);
    XPListBox1->SetItemHeight(22);
    for (const char8_t* name : kPageNames)
        XPListBox1->Items()->Add(GbkLiteral(name));

    InterfacePanel = MakePage(this);
    QuotePanel = MakePage(this);
    ChartPanel = MakePage(this);
    StatusBarPanel = MakePage(this);
    BuildInterfacePanel();
    BuildQuotePanel();
    BuildChartPanel();
    BuildStatusBarPanel();

    XPButton5 = Make<TXPButton>(this, kPanelLeft, kButtonTop, 100, kButtonHeight, u8"恢复为初始值");
    XPButton1 = Make<TXPButton>(this, kPanelLeft + kOkOffset, kButtonTop, kButtonWidth, kButtonHeight, u8"确定");
    XPButton1->Default = true;
    // XPButton1Click can set the form's result back to mrNone, which keeps the dialog open.
    XPButton1->ModalResult = mrOk;
    XPButton2 = Make<TXPButton>(this, kPanelLeft + kCancelOffset, kButtonTop, kButtonWidth, kButtonHeight, u8"取消");
    XPButton2->Cancel = true;
    XPButton2->ModalResult = mrCancel;
}

void TQuoteOptionDlg::BuildInterfacePanel()
{
    TPanel* p = InterfacePanel;
    Make<TLabel>(p, 16, 24, 70, 16, u8"界面布局:");
    XPComboBox4 = Make<TXPComboBox>(p, 90, 20, 160, 22);
    XPComboBox4->SetStyle(csDropDownList);
    // The position in this list is the stored layout number and also the first folder number in
    // the skin path, so the order must stay.
    AddItems(XPComboBox4, {u8"工具栏靠左", u8"工具栏靠上"});
    Make<TLabel>(p, 16, 58, 70, 16, u8"视觉效果:");
    // Gets no items here: they depend on the layout, and XPComboBox4Change fills them in.
    XPComboBox5 = Make<TXPComboBox>(p, 90, 54, 160, 22);
    XPComboBox5->SetStyle(csDropDownList);
    XPButton6 = Make<TXPButton>(p, 90, 96, 100, kButtonHeight, u8"颜色和字体");
}

void TQuoteOptionDlg::BuildQuotePanel()
{
    TPanel* p = QuotePanel;
    Make<TLabel>(p, 16, 24, 110, 16, u8"滚动鼠标滚轮时:");
    XPComboBox2 = Make<TXPComboBox>(p, 130, 20, 150, 22);
    XPComboBox2->SetStyle(csDropDownList);
    // The order matches the indices 0, 1 and 2 that LoadQuotePage derives from the property bits.
    AddItems(XPComboBox2, {u8"滚动一行", u8"滚动一页", u8"滚动至下一品种"});
    Make<TLabel>(p, 16, 60, 160, 16, u8"选中行买一卖一字体放大");
    XPEditF3 = Make<TXPEdit>(p, 180, 56, 40, 22);
    XPUpDownF2 = MakeZoomUpDown(p, XPEditF3);
    Make<TLabel>(p, 242, 60, 20, 16, u8"号");
    XPCheckBoxF13 = Make<TXPCheckBox>(p, 16, 92, 200, 20, u8"选中行带底色");
    XPCheckBoxF14 = Make<TXPCheckBox>(p, 16, 118, 200, 20, u8"选中行带边框");
    XPCheckBoxHighLightLimit = Make<TXPCheckBox>(p, 16, 144, 200, 20, u8"涨跌停时高亮显示");
}

TXPUpDown* TQuoteOptionDlg::MakeZoomUpDown(TWinControl* parent, TXPEdit* edit)
{
    auto* upDown = new TXPUpDown(parent);
    upDown->SetParent(parent);
    upDown->SetWidth(16);
    // ClampedNumber takes its limits from this range, so typed numbers and the arrows obey the
    // same one.
    upDown->Min = 0;
    upDown->Max = 100;
    upDown->SetAssociate(edit);
    edit->SetNumbersOnly(true);
    return upDown;
}

void TQuoteOptionDlg::WireEvents()
{
    XPListBox1->OnClick = Bind(this, &TQuoteOptionDlg::XPListBox1Click);
    XPButton1->OnClick = Bind(this, &TQuoteOptionDlg::XPButton1Click);
    XPButton5->OnClick = Bind(this, &TQuoteOptionDlg::XPButton5Click);
    XPButton6->OnClick = Bind(this, &TQuoteOptionDlg::XPButton6Click);
    XPComboBox4->OnChange = Bind(this, &TQuoteOptionDlg::XPComboBox4Change);
    XPEditF3->OnChange = Bind(this, &TQuoteOptionDlg::RowZoomChange);
    for (TXPCheckBox* box : {XPCheckBoxF13, XPCheckBoxF14, XPCheckBoxHighLightLimit})
        box->OnClick = Bind(this, &TQuoteOptionDlg::SelectedRowClick);
    XPEditF4->OnChange = Bind(this, &TQuoteOptionDlg::ChartZoomChange);
    XPTabControl1->OnChange = Bind(this, &TQuoteOptionDlg::XPTabControl1Change);
    XPTabControl1->OnChanging = [this](TObject* s, bool& allow) { XPTabControl1Changing(s, allow); };
    XPButton3->OnClick = Bind(this, &TQuoteOptionDlg::MoveUpClick);
    XPButton4->OnClick = Bind(this, &TQuoteOptionDlg::MoveDownClick);
    for (TXPButton* b : {StatusBarStock1Select, StatusBarStock2Select, StatusBarStock3Select})
        b->OnClick = Bind(this, &TQuoteOptionDlg::SelectInstrumentClick);
}

// --- pages and layout ------------------------------------------------------------

void TQuoteOptionDlg::SelectPage(int page)
{
    XPListBox1->SetItemIndex(page);
    // Called directly, so that the pages switch without relying on the list to report an index set
    // from code.
    XPListBox1Click(XPListBox1);
}

void TQuoteOptionDlg::XPListBox1Click(TObject*)
{
    const int page = XPListBox1->ItemIndex();
    if (page < 0)
        return;
    // The order must match kPageNames, because the list's index picks the panel.
    TPanel* panels[] = {InterfacePanel, QuotePanel, ChartPanel, StatusBarPanel};
    for (int i = 0; i < 4; ++i)
        panels[i]->SetVisible(i == page);
}

// Without the page list, the pages and buttons move into its place and the dialog shrinks, from
// 656 to 8 + 520 + 10 = 538 wide. A page must have been selected before, as the button arrangement
// depends on it.
void TQuoteOptionDlg::SetLayout(bool pageList, int viewKind)
{
    XPListBox1->SetVisible(pageList);
    if (!pageList) {
        const int left = XPListBox1->Left();
        for (TPanel* p : {InterfacePanel, QuotePanel, ChartPanel, StatusBarPanel})
            p->SetLeft(left);
        XPButton1->SetLeft(left + kOkOffset);
        XPButton2->SetLeft(left + kCancelOffset);
        XPButton5->SetLeft(left);
        SetClientWidth(left + kPanelWidth + 10);
        // A trend view has no use for the K-line group, nor a K-line view for the trend group;
        // other kinds keep both.
        if (viewKind == VIEW_TREND)
            KLineGroup->SetVisible(false);
        if (viewKind == VIEW_KLINE)
            TrendGroup->SetVisible(false);
    }
    // The quote page's settings take effect as they change: nothing to cancel.
    if (XPListBox1->ItemIndex() == qopQuote) {
        // OK takes over the place of the hidden Cancel button, so this has to follow the moves
        // above.
        XPButton1->SetLeft(XPButton2->Left());
        XPButton2->SetVisible(false);
    } else {
        XPButton2->SetVisible(true);
    }
}

// With defaultsOnly the pages show the defaults in place of the stored values; the restore button
// uses this for all four pages at once.
void TQuoteOptionDlg::LoadSettings(bool defaultsOnly)
{
    LoadInterfacePage(defaultsOnly);
    LoadQuotePage(defaultsOnly);
    LoadChartPage(XPListBox1->Visible(), defaultsOnly);
    LoadStatusBarPage(defaultsOnly);
}

void TQuoteOptionDlg::XPButton5Click(TObject*) { LoadSettings(true); }

// --- 界面 ------------------------------------------------------------------------------

void TQuoteOptionDlg::LoadInterfacePage(bool defaultsOnly)
{
    ConfigureMgr& config = *ConfigureMgr::Instance();
    XPComboBox4->SetItemIndex(config.GetInt(kDefUi, "UI", "Layout", 1, defaultsOnly));
    // The skin list has to be rebuilt for the loaded layout before the stored skin can be checked
    // against its count.
    XPComboBox4Change(XPComboBox4);
    // A skin that is no longer there shows the first, so that OK never stores none.
    const int skin = config.GetInt(kDefUi, "UI", "Skin", 1, defaultsOnly);
    XPComboBox5->SetItemIndex(skin >= 0 && skin < XPComboBox5->Items()->Count() ? skin : 0);
}

void TQuoteOptionDlg::XPComboBox4Change(TObject*)
{
    // Read before Clear, which would lose the selection. A skin at index 4 falls back to 0 when
    // the new layout has only 3.
    const int remembered = XPComboBox5->ItemIndex();
    const int layout = XPComboBox4->ItemIndex();
    XPComboBox5->Clear();
    // Skin folders count up from 0 without gaps: the first one whose skin.ini is absent or has no
    // name ends the list, and later numbers aren't looked at.
    for (int n = 0;; ++n) {
        char path[64];
        std::snprintf(path, sizeof path, ".\\skin\\%i\\%i\\skin.ini", layout, n);
        char name[32] = {};
        GetPrivateProfileString("GENERAL", "NAME", "", name, sizeof name, path);
        if (!name[0])
            break;
        XPComboBox5->Items()->Add(name);
    }
    XPComboBox5->SetItemIndex(remembered < XPComboBox5->Items()->Count() ? remembered : 0);
}

void TQuoteOptionDlg::XPButton6Click(TObject*)
{
    char command[128];
    // The casts to int lose nothing of the window handle, as Windows keeps its significant part
    // within 32 bits.
    std::snprintf(command, sizeof command, ".\\usertool.exe HWND:%d MSG:%d THEME:%d",
                  static_cast<int>(reinterpret_cast<intptr_t>(Frame()->FrameWindow())),
                  static_cast<int>(WM_USER_DISPLAY_CHANGED), static_cast<int>(LastTheme));
    ProcessHandle* tool = CreateProcess(nullptr, command, nullptr);
    if (!tool) {
        ShowBox(Handle(), u8"启动配置程序失败。  "_gbk, u8"错误", MB_OK | MB_ICONERROR);
        return;
    }
    CloseProcess(tool);
}

// --- 报价窗口 -------------------------------------------------------------------------

void TQuoteOptionDlg::LoadQuotePage(bool defaultsOnly)
{
    ConfigureMgr& config = *ConfigureMgr::Instance();
    const int property = config.GetInt(kDefUi, "UI", "Property", 0, defaultsOnly);
    // Bit 0x100 wins over 0x80, so a value with both set selects the third entry.
    XPComboBox2->SetItemIndex((property & 0x100) ? 2 : (property & 0x80) ? 1 : 0);
    XPEditF3->SetText(std::to_string(config.GetInt(kDefUi, "UI", "BSZoom2", 0, defaultsOnly)));
    const int selected = config.GetInt(kDefUi, "UI", "SelectedRowParam", 1, defaultsOnly);
    // Each box shows one bit: a value of 5 ticks the first and the third and leaves the border box
    // clear.
    XPCheckBoxF13->SetChecked(selected & 1);
    XPCheckBoxF14->SetChecked(selected & 2);
    XPCheckBoxHighLightLimit->SetChecked(selected & 4);
}

void TQuoteOptionDlg::RowZoomChange(TObject*)
{
    const int zoom = ClampedNumber(XPEditF3, XPUpDownF2);
    if (!ConfigureMgr::Instance()->WriteInt(kDefUi, "UI", "BSZoom2", zoom))
        TellNotSaved();
    // The new zoom takes effect even if it could not be stored, so it then lasts only for this
    // run.
    SelectedRowZoom = zoom;
    // Any zoom above 0 doubles the row height, whatever its size.
    SelectedRowHeightFactor = zoom <= 0 ? 1.0 : 2.0;
    if (MFrame)
        MFrame->ReapplyTableSettings();
}

void TQuoteOptionDlg::SelectedRowClick(TObject*)
{
    // Clears only the three bits the boxes stand for and keeps the higher ones: 13 with just the
    // first box ticked becomes 8 + 1 = 9.
    int flags = SelectedRowParam & ~7;
    flags |= XPCheckBoxF13->Checked() ? 1 : 0;
    flags |= XPCheckBoxF14->Checked() ? 2 : 0;
    flags |= XPCheckBoxHighLightLimit->Checked() ? 4 : 0;
    SelectedRowParam = flags;
    if (!ConfigureMgr::Instance()->WriteInt(kDefUi, "UI", "SelectedRowParam", flags))
        TellNotSaved();
    if (MFrame)
        MFrame->ReapplyTableSettings();
}

void TQuoteOptionDlg::ChartZoomChange(TObject*)
{
    const int zoom = ClampedNumber(XPEditF4, XPUpDownF1);
    if (!ConfigureMgr::Instance()->WriteInt(kDefUi, "UI", "BSZoom1", zoom))
        TellNotSaved();
    // The shared view fonts take the enlarged bid/ask font from the setting.
    CreateViewFonts();
    // Comes after the fonts are rebuilt, so that the refreshed pages draw with the new ones.
    if (MFrame)
        MFrame->RefreshChartInfoPages();
}

// --- OK --------------------------------------------------------------------------------

void TQuoteOptionDlg::TellNotSaved()
{
    ShowBox(Handle(), u8"写文件失败，参数设置无法保存。  "_gbk, u8"错误", MB_ICONWARNING | MB_TOPMOST);
}

void TQuoteOptionDlg::XPButton1Click(TObject*)
{
    // Remembers the failure count, so that one comparison at the end covers the writes of all the
    // steps between, without testing each.
    const uint32_t failures = ConfigureMgr::WriteFailures();
    // Checked before anything is written, so a refused input leaves the stored settings as they
    // were.
    if (!CheckIndicators()) {
        SetModalResult(mrNone);
        return;
    }
    SaveChartPage();
    ConfigureMgr& config = *ConfigureMgr::Instance();
    // A layout without skins has none to store.
    if (XPComboBox5->ItemIndex() >= 0) {
        // Skin and layout are stored together, because a skin number means something only within
        // its layout.
        config.WriteInt(kDefUi, "UI", "Skin", XPComboBox5->ItemIndex());
        config.WriteInt(kDefUi, "UI", "Layout", XPComboBox4->ItemIndex());
    }
    for (int row = 0; row < 3; ++row)
        SaveStatusBarRow(row);
    // Open with what was typed, for another OK once there is room.
    if (ConfigureMgr::WriteFailures() != failures) {
        TellNotSaved();
        SetModalResult(mrNone);
    }
}

int RunQuoteOptionDlg(STKPTR instrument, int page, bool pageList, int viewKind)
{
    TQuoteOptionDlg dialog(nullptr);
    dialog.instrument = instrument;
    // The order matters: SetLayout looks at the selected page, and LoadSettings at whether
    // SetLayout left the page list visible.
    dialog.SelectPage(page);
    dialog.SetLayout(pageList, viewKind);
    dialog.LoadSettings(false);
    // The dialog takes text: the frame's keys stay out of it.
    ModalScope modal(true);
    return dialog.ShowModal();
}
