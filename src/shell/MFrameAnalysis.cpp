// The analysis menu's periods and drawing tools, the period buttons, the
// line palette, the colour schemes and reference time zones, and the help
// menu's options.
#include "shell/MFrame.h"

#include "charts/base/DrawView.h"
#include "charts/dialogs/CycleOrder.h"
#include "charts/kline/TechForm.h"
#include "charts/lines/LineToolBox.h"
#include "charts/lines/LineToolHost.h"
#include "controls/FormLayout.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/DisplaySettings.h"
#include "foundation/TimeZoneMgr.h"
#include "pages/MultiViewMain.h"
#include "platform/Crash.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "shell/FrameBars.h"
#include "tradingui/FrameTradePanel.h"
#include "views/Report.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kUserSettings = 7;  // usersetting.ini
constexpr int kPaletteWidth = 83, kPaletteRightGap = 204, kPaletteTop = 52;
// Inside a K-line's price chart: clear of its axis and of its title line.
constexpr int kPaletteInset = 4, kPaletteTitleRoom = 20;
constexpr const char* kMailUrl = "mailto:support@kesta.example";
constexpr const char8_t* kCompany = u8"岚川公司";

// The period names by cycle code, and the order of the period buttons and items.
constexpr const char8_t* kCycleNames[15] = {u8"闪电图", u8"1分钟",  u8"3分钟",  u8"任意分钟", u8"5分钟",  u8"15分钟", u8"30分钟", u8"60分钟",
                                         u8"日线",   u8"周线",   u8"月线",   u8"季线",     u8"任意天", u8"120分钟", u8"240分钟"};
constexpr int kCycleOrder[14] = {8, 9, 10, 11, 12, 1, 2, 4, 5, 6, 7, 3, 13, 14};

// The line kinds of Line1 to Line29, by tag.
constexpr const char8_t* kLineNames[30] = {
    u8"",         u8"两点直线", u8"两点线段", u8"平行线", u8"正弦线", u8"黄金分割线", u8"百分比线", u8"圆弧",     u8"矩形",     u8"甘氏线",
    u8"费波拉契周期", u8"周期线", u8"速阻线",   u8"线形回归带", u8"回归通道", u8"文字",    u8"上箭头",   u8"下箭头",   u8"删除画线", u8"全部删除",
    u8"右下箭头", u8"左下箭头", u8"右上箭头", u8"左上箭头", u8"水平线",   u8"垂直线",   u8"上45度",   u8"下45度",   u8"螺历",     u8"复杂百分比"};
constexpr int kDeleteAllLines = 19, kSpiralCalendar = 28;

// What the palette asks of the frame and of its active K-line.
class FrameLineTools : public LineToolHost {
public:
    explicit FrameLineTools(TMFrame* frame) : frame_(frame) {}
    bool ActivePaneIsKLine() override { return frame_->ActiveKLine() != nullptr; }
    void DeleteAllLines() override
    {
        if (TTechForm* chart = frame_->ActiveKLine())
            chart->DeleteAllLines();
    }
    void SetSpiralCalendar(bool on) override
    {
        if (TTechForm* chart = frame_->ActiveKLine()) {
            chart->spiralCalendar = on;
            chart->RenderChart();
            chart->RefreshChart(true);
        }
        if (frame_->Line[kSpiralCalendar])
            frame_->Line[kSpiralCalendar]->SetChecked(on);
    }
    void ClearDrawToolMenuItems() override
    {
        frame_->ForEachPane([](TMultiViewChild* pane) {
            if (auto* chart = dynamic_cast<TTechForm*>(pane); chart && chart->NLine)
                chart->NLine->SetChecked(false);
        });
    }
    void SetLineButtonUp() override { frame_->LineBtn->SetDown(false); }
    void ActivateMainFrame() override { SetActiveWindow(frame_->Handle()); }

private:
    TMFrame* frame_;
};

int TagOf(TObject* sender)
{
    if (auto* item = dynamic_cast<TMenuItem*>(sender))
        return static_cast<int>(item->Tag());
    if (auto* button = dynamic_cast<TToolButton*>(sender))
        return static_cast<int>(button->Tag());
    return -1;
}

}  // namespace

TTechForm* TMFrame::ActiveKLine() const
{
    TMultiViewChild* pane = ActiveView();
    return pane && pane->Attr.ViewKind == VIEW_KLINE ? dynamic_cast<TTechForm*>(pane) : nullptr;
}

void TMFrame::BuildAnalysisMenu()
{
    MenuItem117 = MenuAnalysis;
    for (int code : kCycleOrder)
        CycleItems[code] = AddCommand(MenuItem117, kCycleNames[code], Bind(this, &TMFrame::MenuItem119Click), code);
    AddCommand(MenuItem117, u8"-", nullptr);
    MenuItem128 = AddCommand(MenuItem117, u8"画线工具      Alt+F12", Bind(this, &TMFrame::MenuItem128Click));
    for (int kind = 1; kind <= 29; ++kind) {
        auto click = kind == kSpiralCalendar ? &TMFrame::Line28Click : &TMFrame::LineClick;
        Line[kind] = AddCommand(MenuItem128, kLineNames[kind], Bind(this, click), kind);
    }
    N22 = AddCommand(MenuTools, u8"数据刷新(&R)", Bind(this, &TMFrame::N22Click));
    MenuItem145 = AddCommand(MenuTools, u8"报价栏目(&E)", Bind(this, &TMFrame::MenuItem145Click));
    Y1 = AddCommand(MenuTools, u8"周期设置(&Y)", Bind(this, &TMFrame::Y1Click));

    // The period buttons after the tool bar's own, shown only in the top layout.
    ToolButton16 = new TFrameToolButton(this, false);
    ToolButton16->SetParent(ToolBar1);
    ToolButton16->Style = tbsSeparator;
    auto periodButton = [this](const char8_t* caption, int tag) {
        auto* b = new TFrameToolButton(this, false);
        b->SetParent(ToolBar1);
        b->SetCaption(GbkLiteral(caption));
        b->SetHint(GbkLiteral(caption));
        b->SetShowHint(true);
        b->ImageIndex = -1;
        b->SetTag(tag);
        b->Grouped = true;
        b->SetVisible(false);
        return b;
    };
    CycleReport = periodButton(u8"报价", 0);
    CycleReport->OnClick = Bind(this, &TMFrame::CycleReportClick);
    CycleTrend = periodButton(u8"走势图", 0);
    CycleTrend->OnClick = Bind(this, &TMFrame::CycleTrendClick);
    CycleButtons[0] = periodButton(u8"闪电图", 0);
    for (int code : kCycleOrder)
        CycleButtons[code] = periodButton(kCycleNames[code], code);
    for (TFrameToolButton* b : CycleButtons)
        b->OnClick = Bind(this, &TMFrame::CycleClick);
    ToolButton3->OnClick = Bind(this, &TMFrame::ToolButton3Click);
    ToolButton2->OnClick = Bind(this, &TMFrame::CycleTrendClick);
    ToolButton9->OnClick = Bind(this, &TMFrame::ToolButton9Click);
    ToolButton14->OnClick = Bind(this, &TMFrame::ToolButton14Click);
    ToolButton15->OnClick = Bind(this, &TMFrame::ToolButton15Click);
    LineBtn->OnClick = Bind(this, &TMFrame::LineBtnClick);
    LineBtn->Style = tbsCheck;

    lineToolHost = std::make_unique<FrameLineTools>(this);
    SetLineToolHost(lineToolHost.get());
}

void TMFrame::ArrangeToolButtons()
{
    ToolBar1->ArrangeButtons();
    // The period buttons carry text: each takes the width of its caption.
    HDC dc = GetDC(ToolBar1->Handle());
    HGDIOBJ old = SelectObject(dc, ToolBar1->Font()->Handle());
    int shift = 0, row = -1;
    for (int i = 0; i < ToolBar1->ButtonCount(); ++i) {
        TToolButton* b = ToolBar1->Buttons(i);
        if (!b->Visible())
            continue;
        if (b->Top() != row) {
            row = b->Top();
            shift = 0;
        }
        const int before = b->Width();
        int width = before;
        if (b->ImageIndex < 0 && b->Style != tbsSeparator) {
            SIZE text{};
            const std::string& caption = b->Caption();
            GetTextExtentPoint32(dc, caption.c_str(), static_cast<int>(caption.size()), &text);
            width = std::max(width, static_cast<int>(text.cx) + 8);
        }
        b->SetBounds(b->Left() + shift, b->Top(), width, b->Height());
        shift += width - before;
    }
    SelectObject(dc, old);
    ReleaseDC(ToolBar1->Handle(), dc);
    ToolBar1->Invalidate();
}

void TMFrame::ShowToolGroup(bool show, int group)
{
    if (group == 0) {
        LineBtn->SetVisible(CurSkinLayout == 1 || show);
        MenuItem117->Visible = show;
        menuBar_.RecalcItemRects();
        InvalidateRect(menuBar_.m_hWnd, nullptr, TRUE);
    } else if (group == 2) {
        ToolButton16->SetVisible(CurSkinLayout == 1);
        const bool shown = CurSkinLayout == 1 && show;
        CycleReport->SetVisible(shown);
        CycleTrend->SetVisible(shown);
        for (TFrameToolButton* b : CycleButtons)
            b->SetVisible(shown);
        ArrangeToolButtons();
    } else if (group == 3) {
        N2->Visible = show;
        menuBar_.RecalcItemRects();
        InvalidateRect(menuBar_.m_hWnd, nullptr, TRUE);
    }
}

void TMFrame::N22Click(TObject*)
{
    if (auto* chart = dynamic_cast<TDrawView*>(ActiveView()))
        chart->ReloadData();
}

void TMFrame::MenuItem119Click(TObject* Sender)
{
    if (TTechForm* chart = ActiveKLine(); chart && TagOf(Sender) >= 0)
        chart->SetCycle(TagOf(Sender));
}

void TMFrame::CycleClick(TObject* Sender)
{
    if (TagOf(Sender) >= 0)
        SwitchCycle(TagOf(Sender));
}

void TMFrame::LineClick(TObject* Sender)
{
    const int kind = TagOf(Sender);
    TTechForm* chart = ActiveKLine();
    if (!chart || kind < 1 || kind > 29)
        return;
    LineBtnClick(nullptr);
    if (lineToolBox)
        lineToolBox->ReleaseToolButton();
    if (kind == kDeleteAllLines) {
        if (ShowBox(Handle(), u8"删除所有的自画线吗？  "_gbk, u8"确认", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) == IDYES)
            chart->DeleteAllLines();
        return;
    }
    PendingLineTool = kind;
    if (TSpeedButton* button = lineToolBox ? lineToolBox->Button(kind) : nullptr)
        button->SetDown(true);
}

void TMFrame::Line28Click(TObject*)
{
    TTechForm* chart = ActiveKLine();
    if (!chart)
        return;
    LineBtnClick(nullptr);
    TMenuItem* item = Line[kSpiralCalendar];
    item->SetChecked(!item->Checked());
    if (TSpeedButton* button = lineToolBox ? lineToolBox->Button(kSpiralCalendar) : nullptr)
        button->SetDown(item->Checked());
    chart->spiralCalendar = item->Checked();
    chart->RenderChart();
    chart->RefreshChart(true);
}

void TMFrame::MenuItem128Click(TObject*)
{
    if (!ActiveKLine() || !lineToolBox)
        return;
    for (int kind = 1; kind <= 29; ++kind)
        if (TSpeedButton* button = lineToolBox->Button(kind))
            Line[kind]->SetChecked(button->Down());
}

void TMFrame::PlaceLineToolBox()
{
    // Over the oldest bars of the K-line's price chart: at the frame's top
    // right it covered the bid and ask prices of the quote panel beside it.
    POINT at{Width() - kPaletteRightGap, kPaletteTop};
    if (TTechForm* chart = ActiveKLine(); chart && chart->HandleAllocated()) {
        const RECT plot = chart->PlotRect(0);
        if (plot.right - plot.left >= kPaletteWidth + kPaletteInset) {
            at = POINT{plot.left + kPaletteInset, plot.top + kPaletteTitleRoom};
            MapWindowPoints(chart->Handle(), Handle(), &at, 1);
        }
    }
    lineToolBox->SetBounds(at.x, at.y, kPaletteWidth, lineToolBox->Height());
}

void TMFrame::LineBtnClick(TObject*)
{
    const bool wasVisible = lineToolBox && lineToolBox->Visible();
    if (!lineToolBox) {
        lineToolBox = new TLineToolBox(this);
        LineToolBox = lineToolBox;
        // A child of the frame: it moves with it and never takes the activation.
        const LONG_PTR style = GetWindowLong(lineToolBox->Handle(), GWL_STYLE);
        SetWindowLong(lineToolBox->Handle(), GWL_STYLE, (style & ~static_cast<LONG_PTR>(WS_POPUP)) | WS_CHILD);
        ::SetParent(lineToolBox->Handle(), Handle());
        PlaceLineToolBox();
    }
    LineBtn->SetDown(!wasVisible);
    TTechForm* chart = ActiveKLine();
    if (chart && LineBtn->Down()) {
        PlaceLineToolBox();
        lineToolBox->Show();
        if (chart->NLine)
            chart->NLine->SetChecked(true);
        return;
    }
    lineToolBox->Hide();
    lineToolBox->ReleaseToolButton();
    if (chart && chart->NLine)
        chart->NLine->SetChecked(false);
}

void TMFrame::MenuItem145Click(TObject*)
{
    TMultiViewChild* pane = ActiveView();
    if (auto* table = pane && pane->Attr.ViewKind == 0x2001 ? dynamic_cast<TReport*>(pane) : nullptr)
        table->N10Click(nullptr);
}

void TMFrame::Y1Click(TObject*)
{
    TCycleOrder dialog(this);
    RunModal(dialog, true);
}

void TMFrame::ToolButton14Click(TObject*) { ExecuteCommand(46); }

void TMFrame::F1Click(TObject*)
{
    const std::string address =
        ConfigureMgr::Instance()->GetString(kUserSettings, "Help", "MailURL", kMailUrl);
    // Only mail and web addresses open, through the desktop's handler.
    if (!ShellOpenUrl(address))
        ShowBox(Handle(), u8"无法启动邮件编辑程序。  "_gbk, u8"错误", MB_ICONERROR | MB_TOPMOST);
}

void TMFrame::ReferZoneClick(TObject* Sender)
{
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item)
        return;
    CReferMgr& zones = CReferMgr::Instance();
    const int index = static_cast<int>(item->Tag());
    zones.Select(index >= 0 && index < zones.GetCount() ? index : 0);
    item->SetChecked(true);
    ForEachPane([](TMultiViewChild* pane) {
        if (pane->IsChart())
            pane->InitView();
        else if (pane->Attr.ViewKind == 0x2001)
            pane->Invalidate();
    });
}

void TMFrame::ColorClick(TObject* Sender)
{
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item)
        return;
    item->SetChecked(true);
    if (item->Tag() == LastTheme)
        return;
    LastTheme = static_cast<int32_t>(item->Tag());
    RefreshDisplayScheme(false);
}

void TMFrame::ToolButton15Click(TObject*)
{
    if (N33->Count() < 2)
        return;
    const int highest = static_cast<int>(N33->Items(N33->Count() - 1)->Tag());
    LastTheme = LastTheme >= highest ? 0 : LastTheme + 1;
    if (LastTheme < N33->Count())
        N33->Items(LastTheme)->SetChecked(true);
    RefreshDisplayScheme(false);
}

void TMFrame::RefreshDisplayScheme(bool incremental)
{
    LoadColorScheme(LastTheme);
    LoadFontScheme(LastTheme);
    CreateViewFonts();
    ForEachPane([](TMultiViewChild* pane) { pane->ApplySettings(); });
    Panel3->Invalidate();
    if (page_)
        page_->Invalidate();
    DrawGrid1->SetColor(static_cast<TColor>(ColorTable[16]));  // colour 17
    MeasureQuoteBoard();
    LayoutQuoteBoard(true);
    SubscribeQuotes(incremental);
    DrawGrid1->Invalidate();
}

void TMFrame::ApplyHelpMenuOptions()
{
    ConfigureMgr& config = *ConfigureMgr::Instance();
    auto on = [&](const char* section, const char* key, int def) {
        return config.GetInt(kUserSettings, section, key, def) != 0;
    };
    if (on("Parameter", "OlInfoAndQk", 0)) {
        for (TMenuItem* item : {MenuItem167, N66, N63, N68, N64, F1, N72})
            item->Visible = false;
        FillTradeHelpPage();
        return;
    }
    const struct {
        const char* key;
        int def;
        TMenuItem* item;
    } switches[] = {{"ShowManual", 1, MenuItem167},  {"ShowFAQ", 0, N66},         {"ShowHotkey", 1, N47},
                    {"ShowDisclaimer", 1, N63},      {"ShowUserInfo", 1, MenuItem170}, {"ShowOnlineSrv", 1, N64},
                    {"ShowFeedback", 1, F1},         {"ShowAbout", 1, N72}};
    for (const auto& s : switches)
        if (!on("Help", s.key, s.def))
            s.item->Visible = false;
    auto any = [](std::initializer_list<TMenuItem*> items) {
        for (TMenuItem* item : items)
            if (item->Visible)
                return true;
        return false;
    };
    N62->Visible = any({MenuItem167, N66, N47}) && any({N63, MenuItem170});
    N68->Visible = any({N63, MenuItem170}) && any({N64, F1, N72});
    FillTradeHelpPage();
}

void TMFrame::FillTradeHelpPage()
{
    FrameTradePanel* panel = g_FrameTradePanel;
    if (!panel)
        return;
    ConfigureMgr& config = *ConfigureMgr::Instance();
    const struct {
        const char* label;
        const char* section;
        const char* key;
        const char8_t* def;
    } labels[] = {{"Label32", "UserInfo", "company", kCompany},
                  {"Label34", "UserInfo", "Copyright", u8"Copyright (C) 岚川公司"},
                  {"Label35", "UserInfo", "telephone", u8"400-000-0000"},
                  {"Label38", "UserInfo", "WebSite", u8"https://www.kesta.example"},
                  {"Label41", "Trade", "HelpURL", u8"https://www.kesta.example/trade/help.htm"}};
    // The order entry hides its hedge choices itself under [Trade] OnlySpeculation.
    for (const auto& l : labels)
        panel->SetText(l.label, config.GetString(kUserSettings, l.section, l.key, GbkLiteral(l.def)));
}
