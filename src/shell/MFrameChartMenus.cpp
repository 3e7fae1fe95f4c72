// The 分析 and 特色功能 menus: commands passed on to the active K-line or
// trend chart, the indicator lists rebuilt as the menus open, and the
// feature items that first switch the pane to the chart they need.
#include "shell/MFrame.h"

#include "charts/kline/TechForm.h"
#include "charts/trend/RendForm.h"
#include "controls/FormLayout.h"
#include "formula/IndexManagerDlg.h"
#include "formula/KtIndex.h"
#include "formula/KtIndexManager.h"
#include "formula/OverlappedStock.h"
#include "foundation/MyThread.h"
#include "marketdata/MarketData.h"
#include "pages/MultiViewMain.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "platform/Win.h"

#include <cstring>

namespace {

constexpr uint32_t kSettleMs = 500;
constexpr size_t kIndicatorNameWidth = 16, kMaxDescription = 111;

// A frame item stands in for the chart's own item of the same tag.
TMenuItem* ChartItemByTag(TMenuItem* first, TMenuItem* second, TMenuItem* third, TObject* sender)
{
    auto* item = dynamic_cast<TMenuItem*>(sender);
    const int tag = item ? static_cast<int>(item->Tag()) : -1;
    return tag == 0 ? first : tag == 1 ? second : tag == 2 ? third : nullptr;
}

}  // namespace

TRendForm* TMFrame::ActiveTrend() const
{
    TMultiViewChild* pane = ActiveView();
    return pane && pane->Attr.ViewKind == VIEW_TREND ? dynamic_cast<TRendForm*>(pane) : nullptr;
}

void TMFrame::BuildChartMenus()
{
    TMenuItem* a = MenuItem117;
    a->OnClick = Bind(this, &TMFrame::MenuItem117Click);
    AddCommand(a, u8"-", nullptr);
    N65 = AddCommand(a, u8"商品叠加      Ctrl+O", Bind(this, &TMFrame::N65Click));
    chartMenus.OverlayAxis = AddCommand(a, u8"叠加坐标(&D)", nullptr);
    chartMenus.OverlayRelative = AddCommand(chartMenus.OverlayAxis, u8"相对坐标(&R)", Bind(this, &TMFrame::R1Click));
    chartMenus.OverlayAbsolute = AddCommand(chartMenus.OverlayAxis, u8"绝对坐标(&A)", Bind(this, &TMFrame::R1Click), 1);
    A1 = AddCommand(a, u8"套利分析      Ctrl+A", Bind(this, &TMFrame::A1Click));
    AddCommand(a, u8"区间统计(&Q)", Bind(this, &TMFrame::Q2Click));
    TMenuItem* axis = AddCommand(a, u8"主图坐标(&X)", nullptr);
    chartMenus.AxisItems[0] = AddCommand(axis, u8"数值坐标(&V)", Bind(this, &TMFrame::V1Click));
    chartMenus.AxisPercent = AddCommand(axis, u8"百分比坐标(&P)", Bind(this, &TMFrame::V1Click), 1);
    chartMenus.AxisItems[1] = chartMenus.AxisPercent;
    chartMenus.AxisItems[2] = AddCommand(axis, u8"对数坐标(&L)", Bind(this, &TMFrame::V1Click), 2);
    chartMenus.G1 = AddCommand(a, u8"坐标反转(&E)", Bind(this, &TMFrame::G1Click));
    chartMenus.CtrlR1 = AddCommand(chartMenus.G1, u8"启用          Ctrl+R", Bind(this, &TMFrame::CtrlR1Click));
    chartMenus.S2 = AddCommand(chartMenus.G1, u8"反转副图(&S)", Bind(this, &TMFrame::S2Click));
    chartMenus.ExRightsMenu = AddCommand(a, u8"除权状态(&W)", nullptr);
    chartMenus.ExRights[0] = AddCommand(chartMenus.ExRightsMenu, u8"不除权(&R)", Bind(this, &TMFrame::N40Click));
    chartMenus.ExRights[1] = AddCommand(chartMenus.ExRightsMenu, u8"前复权      Ctrl+V", Bind(this, &TMFrame::N40Click), 1);
    chartMenus.ExRights[2] = AddCommand(chartMenus.ExRightsMenu, u8"后复权      Ctrl+B", Bind(this, &TMFrame::N40Click), 2);
    for (TMenuItem* item : chartMenus.ExRights) {
        item->RadioItem = true;
        item->GroupIndex = 5;
    }
    for (TMenuItem* item : chartMenus.AxisItems) {
        item->RadioItem = true;
        item->GroupIndex = 6;
    }
    AddCommand(a, u8"-", nullptr);
    chartMenus.IndicatorMenu = AddCommand(a, u8"选择指标(&I)", nullptr);
    AddCommand(a, u8"指标参数(&P)", Bind(this, &TMFrame::MenuItem127Click));
    AddCommand(a, u8"参考线(&R)", Bind(this, &TMFrame::R3Click));
    N81 = AddCommand(a, u8"指标管理      Ctrl+F", Bind(this, &TMFrame::N81Click));

    chartMenus.N70 = MenuSpecial;
    chartMenus.N70->OnClick = Bind(this, &TMFrame::N70Click);
    TMenuItem* recall = AddCommand(chartMenus.N70, u8"历史回忆(&H)", nullptr);
    static const char8_t* const kRecall[] = {u8"当日走势(&1)", u8"最近2日(&2)", u8"最近3日(&3)", u8"最近4日(&4)",
                                          u8"最近5日(&5)", u8"最近6日(&6)", u8"最近7日(&7)", u8"最近8日(&8)",
                                          u8"最近9日(&9)", u8"最近10日(&0)", u8"选择日期(&D)"};
    for (int tag = 0; tag <= 10; ++tag)
        AddCommand(recall, kRecall[tag], Bind(this, &TMFrame::HistoryRecall), tag);
    AddCommand(chartMenus.N70, u8"价量分布(&V)", Bind(this, &TMFrame::N75Click));
    AddCommand(chartMenus.N70, u8"商品叠加      Ctrl+O", Bind(this, &TMFrame::N76Click));
    AddCommand(chartMenus.N70, u8"套利分析      Ctrl+A", Bind(this, &TMFrame::N77Click));
    AddCommand(chartMenus.N70, u8"指标管理      Ctrl+F", Bind(this, &TMFrame::N78Click));
    chartMenus.N82 = AddCommand(chartMenus.N70, u8"选择指标(&I)", nullptr);
}

void TMFrame::MenuItem117Click(TObject*)
{
    chartMenus.ExRightsMenu->Visible = false;
    if (TTechForm* chart = ActiveKLine()) {
        const uint8_t m = chart->Attr.Instrument.market;
        chartMenus.ExRightsMenu->Visible =
            m < MarketCount && reinterpret_cast<const uint8_t*>(&MarketInfoTable[m])[8] == 0;
        const int state = chart->ForwardAdjusted() ? 1 : chart->BackAdjusted() ? 2 : 0;
        chartMenus.ExRights[state]->SetChecked(true);
        chartMenus.OverlayAxis->Visible = chart->HasOverlays();
        if (chart->HasOverlays())
            (chart->overlays->mode == 1 ? chartMenus.OverlayRelative : chartMenus.OverlayAbsolute)->SetChecked(true);
        chartMenus.AxisPercent->Visible = !chart->InArbitrage();
    }
    RebuildIndicatorMenu(chartMenus.IndicatorMenu);
}

void TMFrame::N70Click(TObject*) { RebuildIndicatorMenu(chartMenus.N82); }

void TMFrame::RebuildIndicatorMenu(TMenuItem* menu)
{
    while (menu->Count() > 0)
        delete menu->Items(menu->Count() - 1);
    for (CKtIndexGroup* group = GetKtIndexManager().groups; group; group = group->next) {
        auto* sub = new TMenuItem(this);
        sub->SetCaption(std::string(group->name, strnlen(group->name, sizeof group->name)));
        menu->Add(sub);
        for (CKtIndex* index = group->first; index; index = index->next) {
            std::string caption(index->name, strnlen(index->name, sizeof index->name));
            caption.resize(std::max(caption.size(), kIndicatorNameWidth), ' ');
            caption.append(index->description, strnlen(index->description, kMaxDescription));
            auto* item = new TMenuItem(this);
            item->SetCaption(caption);
            item->OnClick = Bind(this, &TMFrame::RefreshIndex);
            sub->Add(item);
        }
    }
}

void TMFrame::SettleMessages()
{
    const uint32_t start = GetTickCount();
    MSG msg{};
    for (;;) {
        const bool any = PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);
        if (any) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        } else if (GetTickCount() - start >= kSettleMs) {
            return;
        } else {
            Sleep(10);
        }
    }
}

void TMFrame::RefreshIndex(TObject* Sender)
{
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item)
        return;
    if (!ActiveKLine()) {
        ToolButton3Click(nullptr);
        SettleMessages();
    }
    if (TTechForm* chart = ActiveKLine())
        chart->RefreshIndex(item);
}

void TMFrame::HistoryRecall(TObject* Sender)
{
    if (!ActiveTrend()) {
        CycleTrendClick(nullptr);
        SettleMessages();
    }
    if (TRendForm* chart = ActiveTrend())
        chart->HistoryRecall(Sender);
}

void TMFrame::N65Click(TObject*)
{
    if (TTechForm* chart = ActiveKLine())
        chart->N29Click(nullptr);
    else if (TRendForm* trend = ActiveTrend())
        trend->N13Click(nullptr);
}

void TMFrame::R1Click(TObject* Sender)
{
    if (TTechForm* chart = ActiveKLine())
        chart->R1Click(Sender);
}

void TMFrame::A1Click(TObject*)
{
    if (TTechForm* chart = ActiveKLine())
        chart->N20Click(nullptr);
}

void TMFrame::Q2Click(TObject*)
{
    if (TTechForm* chart = ActiveKLine())
        chart->NZoneStatClick(nullptr);
}

void TMFrame::V1Click(TObject* Sender)
{
    if (TTechForm* chart = ActiveKLine())
        chart->V1Click(Sender);
}

void TMFrame::G1Click(TObject*)
{
    if (TTechForm* chart = ActiveKLine()) {
        chartMenus.CtrlR1->SetChecked(chart->N37->Checked());
        chartMenus.S2->SetChecked(TTechForm::ReverseSub);
    }
}

void TMFrame::CtrlR1Click(TObject*)
{
    if (TTechForm* chart = ActiveKLine())
        chart->N37Click(nullptr);
}

void TMFrame::S2Click(TObject*)
{
    if (TTechForm* chart = ActiveKLine())
        chart->N39Click(nullptr);
}

void TMFrame::MenuItem127Click(TObject*)
{
    if (TTechForm* chart = ActiveKLine())
        chart->N3Click(nullptr);
}

void TMFrame::R3Click(TObject*)
{
    if (TTechForm* chart = ActiveKLine())
        chart->R3Click(nullptr);
}

void TMFrame::N40Click(TObject* Sender)
{
    if (TTechForm* chart = ActiveKLine())
        if (TMenuItem* own = ChartItemByTag(chart->N25, chart->N27, chart->N28, Sender))
            chart->N25Click(own);
}

void TMFrame::N81Click(TObject*)
{
    // The store's save thread takes the same section while the user edits.
    MyLock lock(&GetKtIndexManager().lock, 1);
    TIndexManagerDlg dialog(this, false, Handle());
    RunModal(dialog, true);
}

void TMFrame::N75Click(TObject*)
{
    if (TRendForm* chart = ActiveTrend())
        chart->SwitchBottomPage(30);
    else
        CycleTrendClick(nullptr);
}

void TMFrame::N76Click(TObject* Sender)
{
    if (!ActiveKLine() && !ActiveTrend())
        ToolButton3Click(nullptr);
    N65Click(Sender);
}

void TMFrame::N77Click(TObject* Sender)
{
    if (!ActiveKLine())
        ToolButton3Click(nullptr);
    A1Click(Sender);
}

void TMFrame::N78Click(TObject* Sender)
{
    if (!ActiveKLine())
        ToolButton3Click(nullptr);
    N81Click(Sender);
}
