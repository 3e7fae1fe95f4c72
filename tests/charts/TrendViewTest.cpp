// The trend pane against quote-sim: it shows the day, redraws at most four
// times a second however fast quotes come, switches to the tick chart and
// the pages, takes overlays and reloads its data.
#include "charts/trend/RendForm.h"
#include "charts/trend/TrendPaintSupport.h"
#include "support/CoveredPaint.h"
#include "LiveChartFixture.h"
#include "NewYorkReference.h"
#include "controls/OwnerDrawPanel.h"
#include "formula/OverlappedStock.h"
#include "foundation/DisplaySettings.h"
#include "foundation/FileHelpers.h"
#include "foundation/TimeZoneMgr.h"
#include "foundation/UserMessages.h"
#include "pages/FrameServices.h"
#include "pages/Paging.h"
#include "pages/ViewFactory.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "platform/TextCapture.h"
#include "support/SourceText.h"
#include "support/StartupOptions.h"
#include "platform/VclMenus.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

class TrendViewTest : public LiveChartTest {
protected:
    void SetUp() override
    {
        LiveChartTest::SetUp();
        RegisterTrendView();
    }
    void TearDown() override
    {
        SetViewFactory(VIEW_TREND, {});
        LiveChartTest::TearDown();
    }
    TRendForm* Open(STKPTR p, uint32_t flags = 0)
    {
        VIEW_ATTR_15 attr;
        MakeDefaultViewAttr(VIEW_TREND, &attr);
        attr.Instrument = p;
        attr.Flags = flags;
        auto* view = dynamic_cast<TRendForm*>(page->SwitchView(page->Panes.GetAt(0)->Node, &attr, false, 0, false));
        if (!view)
            return nullptr;
        // The series fill from quote-sim's answers.
        Pump([&] {
            return (view->Attr.Flags & TREND_TICK && view->tick.GetTickCount() > 10) ||
                   (view->trend.Day(0) && view->trend.Day(0)->GetPointCount() > 10);
        }, 5000);
        // Drawn from all that quote-sim answered.
        PumpAnswered([&] { return !view->dataPending && !view->frameDraw.Asked(); });
        return view;
    }
};

TEST_F(TrendViewTest, ShowsTheDayOfAnIndexFuture)
{
    const STKPTR p = Find("IF2612", 2300);
    ASSERT_TRUE(p.IsValid());
    TRendForm* view = Open(p);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->trendAgent, -1);
    _TickData* day = view->trend.Day(0);
    ASSERT_NE(day, nullptr);
    ASSERT_GT(day->GetPointCount(), 10);
    EXPECT_GT(day->GetPriceRowCount(), 2);
    EXPECT_GT(day->GetTimeGridCount(), 2);
    // The price line's last point is painted in its colour.
    const TrendPlotPoint& last = day->GetPlotPoints()[day->GetPointCount() - 1];
    HDC dc = GetDC(view->Handle());
    bool found = false;
    for (int dx = -1; dx <= 1 && !found; ++dx)
        for (int dy = -1; dy <= 1 && !found; ++dy)
            found = GetPixel(dc, last.x + dx, last.y + dy) == ColorTable[43];
    ReleaseDC(view->Handle(), dc);
    EXPECT_TRUE(found);
    // A few live trades fill the quote page and the detail grid.
    for (int i = 0; i < 8; ++i) {
        market.Step(1);
        PushQuote(p);
        ProcessMessages();
    }
    PumpAnswered([&] { return !view->dataPending; });
    view->PaintQuotePage();
    view->FillDetailGrid(true);
    GuiTest::DrawPending(page->Handle());
    SaveScreenshot(page->Handle(), "trend-day");
}

// A price label's top lies 5 pixels above its grid line, in the trend and in
// the tick chart: no ink of it shows higher up.
TEST_F(TrendViewTest, PriceLabelsHangFivePixelsAboveTheirLines)
{
    const STKPTR p = Find("IF2612", 2300);
    ASSERT_TRUE(p.IsValid());
    for (const uint32_t flags : {0u, uint32_t(TREND_TICK)}) {
        SCOPED_TRACE(flags ? "tick chart" : "trend");
        TRendForm* view = Open(p, flags);
        ASSERT_NE(view, nullptr);
        const bool tick = flags != 0;
        ASSERT_TRUE(tick || view->trend.Day(0));
        const GridRow* rows = tick ? view->tick.GetPriceRows() : view->trend.Day(0)->GetPriceRows();
        const int count = tick ? view->tick.GetPriceRowCount() : view->trend.Day(0)->GetPriceRowCount();
        HDC dc = GetDC(view->Handle());
        auto inkIn = [&](int left, int right, int top, int bottom) {
            int n = 0;
            for (int y = top; y <= bottom; ++y)
                for (int x = left; x < right; ++x)
                    n += GetPixel(dc, x, y) != ColorTable[0];
            return n;
        };
        int checked = 0;
        for (int i = 1; i + 1 < count; ++i) {
            const GridRow& r = rows[i];
            if (!r.labelled || r.y1 - rows[i - 1].y1 < 18)
                continue;
            const int left = std::max(0, r.x1 - 60), right = r.x1 - 1;
            EXPECT_GT(inkIn(left, right, r.y1 - 5, r.y1 + 12), 0) << "row " << i;
            EXPECT_EQ(inkIn(left, right, r.y1 - 9, r.y1 - 6), 0) << "row " << i;
            ++checked;
        }
        ReleaseDC(view->Handle(), dc);
        EXPECT_GT(checked, 0);
    }
}

TEST_F(TrendViewTest, AFastStreamRedrawsAtMostFourTimesASecond)
{
    const STKPTR p = Find("IF2612", 2300);
    TRendForm* view = Open(p);
    ASSERT_NE(view, nullptr);
    const int before = view->refreshCount;
    const uint32_t start = GetTickCount();
    int pushes = 0;
    uint32_t elapsed = 0;
    // A second at least, and pushes enough to be a fast stream however
    // slowly a loaded machine pumps.
    while (elapsed < 1000 || pushes < 25) {
        market.Step(1);
        PushQuote(p);
        ++pushes;
        PumpFor(5);
        elapsed = GetTickCount() - start;
    }
    const int redraws = view->refreshCount - before;
    EXPECT_GE(redraws, 1);
    // Four a second, one more at the edges.
    EXPECT_LE(redraws * 1000, int(4 * elapsed + 1000)) << redraws << " redraws in " << elapsed << " ms";
}

// With the detail page shown every merge used to redraw at once; a burst
// between two frames now costs its records, and the frame after it shows
// every trade in the page and in the side panel's list.
TEST_F(TrendViewTest, ABurstBetweenTwoFramesIsDrawnOnceWithEveryTrade)
{
    const STKPTR p = Find("IF2612", 2300);
    TRendForm* view = Open(p);
    ASSERT_NE(view, nullptr);
    view->Panel1->SetVisible(true);
    view->SwitchBottomPage(28);
    ASSERT_TRUE(view->Attr.Flags & TREND_DETAIL);
    const CDataAgent* ticks = GetDataAgent(view->tickAgent);
    ASSERT_NE(ticks, nullptr);
    int shown = 0;
    auto listed = [&] {
        view->DetailTicks(shown);
        return shown > 0 && view->StringGrid1->RowCount() == shown + 1;
    };
    ASSERT_TRUE(Pump(listed, 5000));
    RunFrameDraws();
    const int redraws = view->refreshCount, rows = view->StringGrid1->RowCount();
    const uint32_t ticksBefore = ticks->count;
    const int traded = PushMinutes(p, 30);
    ASSERT_GT(traded, 5);
    EXPECT_EQ(view->refreshCount, redraws) << "the pushes drew nothing";
    EXPECT_EQ(view->StringGrid1->RowCount(), rows);
    RunFrameDraws();
    EXPECT_EQ(view->refreshCount, redraws + 1);
    EXPECT_EQ(ticks->count, ticksBefore + uint32_t(traded));
    EXPECT_TRUE(listed());
    EXPECT_EQ(shown, int(ticks->count));
    const int32_t newest = ticks->Ticks()[ticks->count - 1].price;  // by value: the record is packed
    EXPECT_EQ(newest, market.Quote(p.market, p.index).last);
}

TEST_F(TrendViewTest, TheRedrawTimerRestsWhileTheSeriesIsQuietAndATradeWakesIt)
{
    const STKPTR p = Find("IF2612", 2300);
    TRendForm* view = Open(p);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(Pump([&] { return view->Timer1->Resting(); }, 30000));
    const int before = view->refreshCount;
    GuiTest::PumpTimerTurns(250, 2);  // the redraw timer's interval: a running one fired meanwhile
    EXPECT_EQ(view->refreshCount, before);
    market.Step(1);
    PushQuote(p);
    EXPECT_TRUE(Pump([&] { return view->refreshCount > before; }, 3000)) << "the trade is drawn";
    EXPECT_TRUE(Pump([&] { return view->Timer1->Resting(); }, 30000)) << "and the timer rests again";
}

TEST_F(TrendViewTest, AClosedPaneGivesItsSeriesBack)
{
    const STKPTR p = Find("IF2612", 2300);
    ASSERT_TRUE(p.IsValid());
    TRendForm* view = Open(p, TREND_TICK);
    ASSERT_NE(view, nullptr);
    const HWND self = view->Handle();
    const int agents[] = {view->trendAgent, view->recentTickAgent, view->tickAgent};
    for (int agent : agents)
        ASSERT_NE(GetDataAgent(agent), nullptr);
    page.reset();
    for (int agent : agents) {
        const CDataAgent* a = GetDataAgent(agent);
        ASSERT_NE(a, nullptr);
        EXPECT_FALSE(a->IsActive()) << agent;
        EXPECT_EQ(a->records, nullptr) << agent;
        for (uint32_t i = 0; i < a->windowCount; ++i)
            EXPECT_NE(a->windows[i], self);
    }
}

TEST_F(TrendViewTest, TickModeRecordStartsAsTrendAndAsksForTheTickChart)
{
    const STKPTR p = Find("IF2612", 2300);
    TRendForm* view = Open(p, TREND_TICK);
    ASSERT_NE(view, nullptr);
    // The page switched it after the first paint.
    Pump([&] { return (view->Attr.Flags & TREND_TICK) != 0; }, 30000);
    EXPECT_TRUE(view->Attr.Flags & TREND_TICK);
    EXPECT_NE(view->tickAgent, -1);
    // The frame shows the tick chart's button pressed, not the trend's.
    struct Tools : FrameServices {
        void PressPeriodTool(int cycle) override { pressed.push_back(cycle); }
        void PressViewTool(int kind) override { pressed.push_back(kind); }
        std::vector<int> pressed;
    } tools;
    FrameServices* old = SetFrameServices(&tools);
    view->UpdateFrameTools();
    SetFrameServices(old);
    EXPECT_EQ(tools.pressed, std::vector<int>{0});
    PumpAnswered([&] { return !view->dataPending; });
    view->RefreshChart(true);
    SaveScreenshot(page->Handle(), "tick-chart");
}

TEST_F(TrendViewTest, IndexGroupsIgnoreTheTickChartAndThePages)
{
    const STKPTR p = Find("000300", 1000);
    ASSERT_TRUE(p.IsValid());
    TRendForm* view = Open(p, TREND_TICK);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Attr.Flags, 0u);
    view->N16Click(nullptr);
    view->SwitchBottomPage(28);
    view->SwitchBottomPage(30);
    EXPECT_EQ(view->Attr.Flags, 0u);
}

TEST_F(TrendViewTest, PagesAndBackToTheTrend)
{
    const STKPTR p = Find("cu2602", 2100);
    TRendForm* view = Open(p);
    ASSERT_NE(view, nullptr);
    view->SwitchBottomPage(30);
    Pump([&] { return view->distribution.bars.size() > 0; }, 3000);
    view->RefreshChart(true);
    Pump([&] { return view->Panel3->Visible(); }, 5000);
    EXPECT_TRUE(view->Panel3->Visible());
    EXPECT_FALSE(view->distribution.bars.empty());
    // The page's header is written in bold Tahoma of 11 pixels.
    EXPECT_EQ(view->Panel4->Font()->Name(), "Tahoma");
    EXPECT_EQ(view->Panel4->Font()->Height(), -11);
    EXPECT_TRUE(view->Panel4->Font()->Style().Contains(fsBold));
    SaveScreenshot(page->Handle(), "price-volume-page");
    view->SwitchBottomPage(28);
    EXPECT_TRUE(view->Panel2->Visible());
    EXPECT_FALSE(view->Panel3->Visible());
    view->N16Click(view->Minfm);
    EXPECT_EQ(view->Attr.Flags & TREND_FLAGS_MODE, 0u);
}

// The volume columns of the price-volume page write their share in the colour
// of the row's number, not in the buy-ratio column's colour.
TEST_F(TrendViewTest, VolumeColumnsWriteTheShareInTheNumbersColour)
{
    const STKPTR p = Find("cu2602", 2100);
    TRendForm* view = Open(p);
    ASSERT_NE(view, nullptr);
    view->SwitchBottomPage(30);
    Pump([&] { return view->distribution.bars.size() > 0; }, 3000);
    const COLORREF saved[3] = {ColorTable[30], ColorTable[37], ColorTable[47]};
    ColorTable[30] = RGB(0, 255, 255);  // COLOR31, the buy ratio
    ColorTable[37] = RGB(255, 255, 0);  // COLOR38, the busiest level
    ColorTable[47] = RGB(255, 0, 255);  // COLOR48, numbers
    view->RefreshChart(true);
    GuiTest::DrawPending(page->Handle());
    auto near = [](COLORREF a, COLORREF b) {
        return std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) +
                   std::abs(GetBValue(a) - GetBValue(b)) < 90;
    };
    struct Case {
        TDrawGrid* grid;
        int lastRow;
    } cases[] = {{view->DrawGrid2, int(view->distribution.bars.size())}, {view->DrawGrid3, 8}};
    for (const Case& c : cases) {
        ASSERT_TRUE(c.grid->Visible());
        c.grid->Repaint();
        HDC dc = GetDC(c.grid->Handle());
        const int first = std::max(1, c.grid->TopRow());
        const int last = std::min(c.lastRow, c.grid->TopRow() + c.grid->VisibleRowCount() - 1);
        ASSERT_LE(first, last);
        for (int row = first; row <= last; ++row) {
            const RECT r = c.grid->CellRect(1, row);
            int ratio = 0, number = 0;
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x) {
                    const COLORREF px = GetPixel(dc, x, y);
                    ratio += near(px, ColorTable[30]);
                    number += near(px, ColorTable[37]) || near(px, ColorTable[47]);
                }
            EXPECT_EQ(ratio, 0) << "row " << row;
            EXPECT_GT(number, 0) << "row " << row;
        }
        ReleaseDC(c.grid->Handle(), dc);
    }
    ColorTable[30] = saved[0];
    ColorTable[37] = saved[1];
    ColorTable[47] = saved[2];
}

TEST_F(TrendViewTest, OverlaysRefuseSelfDuplicatesAndAnEighth)
{
    const STKPTR p = Find("IF2612", 2300);
    TRendForm* view = Open(p);
    ASSERT_NE(view, nullptr);
    view->AddOverlay(p, 0, true);
    EXPECT_EQ(view->overlays, nullptr);
    const STKPTR index = Find("000300", 1000);
    view->AddOverlay(index, 0, true);
    view->AddOverlay(index, 0, true);
    ASSERT_NE(view->overlays, nullptr);
    EXPECT_EQ(view->overlays->next, nullptr);
    PumpAnswered([&] { return !view->addingOverlay && !view->dataPending; });
    view->RefreshChart(true);
    SaveScreenshot(page->Handle(), "trend-overlays");
    // Up to seven: the other instruments of the simulated markets.
    int added = 1;
    for (int m = 0; m < MarketCount && added < 10; ++m)
        for (int i = 0; i < Markets[m]->count && added < 10; ++i) {
            view->AddOverlay(STKPTR(Markets[m]->names[i]), 0, false);
            ++added;
        }
    int count = 0;
    for (auto* o = view->overlays; o; o = o->next)
        ++count;
    EXPECT_EQ(count, 7);
    // 删除叠加商品 drops them all and has the quote subscription follow.
    frame.Clear();
    view->N15Click(view->N15);
    EXPECT_EQ(view->overlays, nullptr);
    EXPECT_FALSE(view->overlaysActive);
    EXPECT_EQ(Sent(WM_FRAME_RESUBSCRIBE), 1);
    EXPECT_EQ(view->trend.Day(0)->GetOverlayCount(), 0);
    view->AddOverlay(index, 0, true);
    ASSERT_NE(view->overlays, nullptr);
    // Trend to tick drops the overlays.
    view->N16Click(view->Tickfm);
    EXPECT_EQ(view->overlays, nullptr);
    EXPECT_FALSE(view->overlaysActive);
}

TEST_F(TrendViewTest, InstrumentChangeResubscribesAndTellsTheFrame)
{
    const STKPTR p = Find("IF2612", 2300);
    TRendForm* view = Open(p);
    ASSERT_NE(view, nullptr);
    frame.Clear();
    const STKPTR other = Find("T2603", 2300);
    view->Notify(NOTIFY_SHOW, other, 0, 0);
    EXPECT_EQ(Sent(WM_USER_SHOW_IN_LINKED), 1);
    EXPECT_EQ(Sent(WM_FRAME_RESUBSCRIBE), 1);
    EXPECT_TRUE(view->Attr.Instrument == other);
    pagingFlag = 1;
    view->Notify(NOTIFY_SHOW, p, 0, 0);
    pagingFlag = 0;
    EXPECT_EQ(Sent(WM_FRAME_RESUBSCRIBE), 1);
}

// A linked trend pane takes the list the page holds for it: once the sender
// lets go of its record and the pane closes, the list is gone.
TEST_F(TrendViewTest, AListHandedWithAnInstrumentIsFreedWithThePane)
{
    const STKPTR a = Find("IF2612", 2300), b = Find("T2603", 2300), c = Find("TF2603", 2300);
    TRendForm* view = Open(a);
    ASSERT_NE(view, nullptr);
    const int before = LiveStkLists();
    STKPTR items[] = {a, b, c};
    VIEW_ATTR_15 record;
    MakeDefaultViewAttr(VIEW_TREND, &record);
    record.Instrument = b;
    // The record is packed: its list is read through a copy.
    STKLIST* list = NewStkList(items, 3);
    record.List = list;
    record.ListIndex = 1;
    HoldStkList(list);  // the sender's own hold
    if (!view->Linked)
        view->ToggleLinked();
    page->ShowInLinkedPanes(&record, false);
    ASSERT_TRUE(view->Attr.Instrument == b);
    int position = -1;
    ASSERT_EQ(view->HeldList(position), list);
    EXPECT_EQ(position, 1);
    ReleaseStkList(list);
    EXPECT_EQ(view->HeldList(position)->holders, 1) << "the pane's hold only";
    VIEW_ATTR_15 empty;
    MakeDefaultViewAttr(VIEW_REPORT, &empty);
    page->SwitchView(page->Panes.GetAt(0)->Node, &empty, false, 0, false);
    EXPECT_EQ(LiveStkLists(), before);
}

TEST_F(TrendViewTest, ReloadDeletesTheCacheFilesOnceInTwoSeconds)
{
    const STKPTR p = Find("IF2612", 2300);
    TRendForm* view = Open(p);
    ASSERT_NE(view, nullptr);
    const std::string folder = "user/data/" + std::string(Markets[p.market]->info.folder);
    const std::string files[] = {folder + "/tick/IF2612.tk1", folder + "/htrend/IF2612.ot4",
                                 folder + "/trend/IF2612.tr4", folder + "/tick/IF2612.nt2"};
    for (const std::string& f : files)
        dir.Write(f, "x");
    view->ReloadData();
    for (const std::string& f : files)
        EXPECT_FALSE(dir.Exists(f)) << f;
    // Again within 2 s: nothing.
    for (const std::string& f : files)
        dir.Write(f, "x");
    view->ReloadData();
    for (const std::string& f : files)
        EXPECT_TRUE(dir.Exists(f)) << f;
    // A code that could leave the market's folder deletes nothing.
    const STKPTR other = Find("T2603", 2300);
    view->Notify(NOTIFY_SHOW, other, 0, 0);
    std::strcpy(GetCodeRecord(other)->code, "..");
    dir.Write(folder + "/trend/...tr4", "x");
    view->ReloadData();
    EXPECT_TRUE(dir.Exists(folder + "/trend/...tr4"));
    std::strcpy(GetCodeRecord(other)->code, "T2603");
}

TEST_F(TrendViewTest, WithoutTheSidePanelTheQuoteLineLeavesTheLinksWhereThereIsRoom)
{
    const STKPTR p = Find("IF2612", 2300);
    TRendForm* view = Open(p);
    ASSERT_NE(view, nullptr);
    view->TrendN5Click(view->N5); // the side panel goes, the quote line takes the top strip
    ASSERT_FALSE(view->Panel1->Visible());
    ASSERT_TRUE(view->RefreshChart(false));
    const RECT link = view->overlayLinkRect;
    ASSERT_GT(link.right, link.left) << "a wide chart has room for the link";
    EXPECT_GT(link.left, view->chartRect.left + view->linkMinOffset + 143);
    // The link's text is on the screen, not painted over by the quote line.
    int lit = 0;
    HDC dc = GetDC(view->Handle());
    for (int y = link.top; y < link.bottom; ++y)
        for (int x = link.left; x < link.right; ++x)
            lit += GetPixel(dc, x, y) != trendpaint::TableColor(1);
    ReleaseDC(view->Handle(), dc);
    EXPECT_GT(lit, 10);
    SaveScreenshot(page->Handle(), "trend-quote-line");

    // On a narrow pane the quote line reaches past the link's place: no link, nothing to click.
    host->SetBounds(0, 0, 520, 800);
    page->FormResize();
    Pump([&] { return view->Width() <= 520; }, 5000);
    ASSERT_TRUE(view->RefreshChart(false));
    EXPECT_EQ(view->overlayLinkRect.right, 0);
}

// In the top strip's quote line each label runs straight into its value.
TEST_F(TrendViewTest, TheQuoteLinesLabelsRunIntoTheirValues)
{
    const STKPTR p = Find("IF2612", 2300);
    TRendForm* view = Open(p);
    ASSERT_NE(view, nullptr);
    view->TrendN5Click(view->N5);
    ASSERT_FALSE(view->Panel1->Visible());
    const COLORREF saved[4] = {ColorTable[18], ColorTable[19], ColorTable[20], ColorTable[29]};
    ColorTable[18] = ColorTable[19] = ColorTable[20] = RGB(255, 0, 255); // values
    ColorTable[29] = RGB(0, 255, 255);                                    // COLOR30, labels
    ASSERT_TRUE(view->RefreshChart(false));
    auto near = [](COLORREF a, COLORREF b) {
        return std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) +
                   std::abs(GetBValue(a) - GetBValue(b)) < 120;
    };
    // Each column of the strip: 1 label ink, 2 value ink, 0 neither.
    HDC dc = GetDC(view->Handle());
    const int right = view->overlayLinkRect.left ? view->overlayLinkRect.left : view->chartRect.right;
    std::vector<int> kind;
    for (int x = view->titleEnd; x < right; ++x) {
        int k = 0;
        for (int y = 3; y < 18 && !k; ++y) {
            const COLORREF c = GetPixel(dc, x, y);
            k = near(c, RGB(0, 255, 255)) ? 1 : near(c, RGB(255, 0, 255)) ? 2 : 0;
        }
        kind.push_back(k);
    }
    ReleaseDC(view->Handle(), dc);
    ColorTable[18] = saved[0];
    ColorTable[19] = saved[1];
    ColorTable[20] = saved[2];
    ColorTable[29] = saved[3];
    int pairs = 0, lastLabel = -100;
    for (int i = 0; i < int(kind.size()); ++i) {
        if (kind[i] == 1)
            lastLabel = i;
        else if (kind[i] == 2 && lastLabel >= 0) {
            EXPECT_LT(i - lastLabel, 5) << "a value " << i - lastLabel << " pixels after its label";
            lastLabel = -100;
            ++pairs;
        }
    }
    EXPECT_EQ(pairs, 5);
}

TEST_F(TrendViewTest, TheSidePanelListsTheTicksAsTheyArrive)
{
    const STKPTR p = Find("IF2612", 2300);
    TRendForm* view = Open(p);
    ASSERT_NE(view, nullptr);
    view->Panel1->SetVisible(true);
    view->N16Click(view->Tickfm); // the tick chart holds the day's whole tick series
    ASSERT_NE(view->tickAgent, -1);
    int count = 0;
    auto listed = [&] {
        count = 0;
        view->DetailTicks(count);
        return count > 0 && view->StringGrid1->RowCount() == count + 1;
    };
    ASSERT_TRUE(Pump(listed, 5000));
    const int before = count;
    market.Step(1);
    PushQuote(p);
    EXPECT_TRUE(Pump([&] { return listed() && count > before; }, 3000)) << "a row for the new trade";
}

TEST_F(TrendViewTest, ARightClickOnTheChartPopsItsMenuUp)
{
    TRendForm* view = Open(Find("IF2612", 2300));
    ASSERT_NE(view, nullptr);
    std::vector<std::string> captions;
    SetMenuChoiceHook([&](TMenuItem* root) -> TMenuItem* {
        for (int i = 0; i < root->Count(); ++i)
            if (root->Items(i)->Visible)
                captions.push_back(root->Items(i)->Caption());
        return nullptr;
    });
    const int x = (view->chartRect.left + view->chartRect.right) / 2, y = (view->chartRect.top + view->chartRect.bottom) / 2;
    SendMessage(view->Handle(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(x, y));
    SendMessage(view->Handle(), WM_RBUTTONUP, 0, MAKELPARAM(x, y));
    SetMenuChoiceHook({});
    EXPECT_NE(std::find(captions.begin(), captions.end(), u8"历史回忆(&H)"_gbk), captions.end());
    EXPECT_NE(std::find(captions.begin(), captions.end(), u8"删除叠加商品(&D)"_gbk), captions.end());
}

TEST_F(TrendViewTest, TheChartMenuHoldsTheBaseItemsInTheirPlaces)
{
    TRendForm* view = Open(Find("IF2612", 2300));
    ASSERT_NE(view, nullptr);
    TMenuItem* root = view->PopupMenu1->Items();
    std::vector<std::string> captions;
    for (int i = 0; i < root->Count(); ++i)
        captions.push_back(root->Items(i)->Caption());
    auto at = [&](const std::string& caption) {
        return int(std::find(captions.begin(), captions.end(), caption) - captions.begin());
    };
    const int alarm = at(u8"加入预警(&A)"_gbk);
    ASSERT_LT(alarm + 4, int(captions.size()));
    EXPECT_EQ(std::vector<std::string>(captions.begin() + alarm + 1, captions.begin() + alarm + 5),
              (std::vector<std::string>{std::string("-"), u8"技术分析(&R)"_gbk, u8"视图组合(&N)"_gbk, "-"}));
    EXPECT_EQ(at(u8"属性(&O)"_gbk), at(u8"打印(&P)"_gbk) + 1) << "属性 follows 打印";
    EXPECT_EQ(at(u8"打印(&P)"_gbk), at(u8"联动(&S)"_gbk) + 1);
    // The trend has no indicator commands: 变更参数 stays greyed.
    TMenuItem* analysis = root->Items(alarm + 2);
    ASSERT_EQ(analysis->Count(), 1);
    EXPECT_EQ(analysis->Items(0)->Caption(), u8"变更参数(&P)"_gbk);
    EXPECT_FALSE(analysis->Items(0)->Enabled);
    TMenuItem* combos = root->Items(alarm + 3);
    std::vector<std::string> shown;
    for (int i = 0; i < combos->Count(); ++i)
        if (combos->Items(i)->Visible)
            shown.push_back(combos->Items(i)->Caption());
    EXPECT_EQ(shown, (std::vector<std::string>{u8"一图组合(&1)"_gbk, u8"二图组合(&2)"_gbk}));
}

TEST_F(TrendViewTest, TradeMarksAreAskedOnlyForInstrumentsTradedByCode)
{
    TRendForm* future = Open(Find("IF2612", 2300));
    ASSERT_NE(future, nullptr);
    ASSERT_FALSE(frameServices.markCodes.empty());
    EXPECT_EQ(frameServices.markCodes.back(), "IF2612|");
    EXPECT_EQ(future->positionMarks[0].volume, 3);
    EXPECT_EQ(future->positionMarks[1].volume, 0);

    frameServices.markCodes.clear();
    TRendForm* index = Open(Find("000300", 1000));
    ASSERT_NE(index, nullptr);
    EXPECT_TRUE(frameServices.markCodes.empty());
    EXPECT_EQ(index->positionMarks[0].volume, 0);
}

TEST_F(TrendViewTest, TradeMarksShowProfitAndLoss)
{
    const STKPTR p = Find("IF2612", 2300);
    TRendForm* view = Open(p);
    ASSERT_NE(view, nullptr);
    RealQuoteRecord& q = Markets[p.market]->quotes[p.index];
    const double last = double(q.last) / GetCodeRecord(p)->priceDivisor;
    PositionMark& mark = view->positionMarks[0];
    mark.side = '1'; // short, below the last price: a loss
    mark.volume = 2;
    mark.multiplier = 300;
    mark.price = static_cast<int32_t>((last - 1) * 1000 + 0.1);
    OrderMark& order = view->orderMarks[0];
    order.side = '0';
    order.offsetFlag = '0';
    order.volume = 1;
    order.price = static_cast<int32_t>((last - 2) * 1000 + 0.1);
    ASSERT_TRUE(view->RefreshChart(false));
    SaveScreenshot(page->Handle(), "trend-marks");
}


// With several days the mark lines start after the price labels' column,
// which the first day carries, not at the chart's left edge.
TEST_F(TrendViewTest, MarkLinesOfSeveralDaysLeaveThePriceLabelsFree)
{
    const STKPTR p = Find("IF2612", 2300);
    TRendForm* view = Open(p);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->trend.InsertHistoryDay(nullptr, 0, view->Attr));
    RealQuoteRecord& q = Markets[p.market]->quotes[p.index];
    const double last = double(q.last) / GetCodeRecord(p)->priceDivisor;
    PositionMark& mark = view->positionMarks[0];
    mark.side = '0';
    mark.volume = 1;
    mark.multiplier = 300;
    mark.price = static_cast<int32_t>(last * 1000 + 0.1);
    ASSERT_TRUE(view->RefreshChart(false));
    ASSERT_EQ(view->trend.DayCount(), 2);
    const int labels = view->trend.Day(0)->GetLeftAxis();
    ASSERT_GT(labels, 10);
    // The mark's row: the one with the most mark-coloured pixels.
    HDC dc = GetDC(view->Handle());
    const COLORREF ink = ColorTable[44]; // COLOR45
    int bestRow = -1, bestCount = 0;
    for (int y = view->chartRect.top + 2 * TREND_TITLE_STRIP; y < view->chartRect.bottom; ++y) {
        int count = 0;
        for (int x = view->chartRect.left; x < view->chartRect.right; x += 2)
            count += GetPixel(dc, x, y) == ink;
        if (count > bestCount)
            bestRow = y, bestCount = count;
    }
    ASSERT_GE(bestRow, 0);
    int first = view->chartRect.left;
    while (first < view->chartRect.right && GetPixel(dc, first, bestRow) != ink)
        ++first;
    ReleaseDC(view->Handle(), dc);
    // The 2-pixel pen reaches one pixel before the line's start.
    EXPECT_GE(first, view->chartRect.left + labels);
    EXPECT_LE(first, view->chartRect.left + labels + 1);
    std::memset(view->positionMarks, 0, sizeof view->positionMarks);
}
}  // namespace

namespace {

// The picture's pixels inside the chart rectangle.
std::vector<COLORREF> ChartPixels(TRendForm* view, int skipTop = 0)
{
    std::vector<COLORREF> out;
    HDC dc = GetDC(view->Handle());
    for (int y = view->chartRect.top + skipTop; y < view->chartRect.bottom; y += 3)
        for (int x = view->chartRect.left; x < view->chartRect.right; x += 3)
            out.push_back(GetPixel(dc, x, y));
    ReleaseDC(view->Handle(), dc);
    return out;
}

TEST_F(TrendViewTest, APositionMarkCountsNothingAgainstAnInvalidLastPrice)
{
    const STKPTR p = Find("IF2612", 2300);
    TRendForm* view = Open(p);
    ASSERT_NE(view, nullptr);
    RealQuoteRecord& q = Markets[p.market]->quotes[p.index];
    const double divisor = GetCodeRecord(p)->priceDivisor;
    const int32_t saved = q.last;
    PositionMark& mark = view->positionMarks[0];
    mark.side = '0';
    mark.volume = 2;
    mark.multiplier = 300;
    mark.price = static_cast<int32_t>(double(saved) / divisor * 1000 + 0.1);
    // At the mark's own price the box reads a profit of 0; an invalid last
    // price must read the same, not a loss of billions.
    q.last = static_cast<int32_t>(int64_t(mark.price) * int64_t(divisor) / 1000);
    ASSERT_TRUE(view->RefreshChart(false));
    const std::vector<COLORREF> even = ChartPixels(view, TREND_TITLE_STRIP + 2);
    q.last = kInvalidPrice;
    ASSERT_TRUE(view->RefreshChart(false));
    const std::vector<COLORREF> invalid = ChartPixels(view, TREND_TITLE_STRIP + 2);
    q.last = saved;
    EXPECT_EQ(invalid, even);
}

TEST_F(TrendViewTest, CrossHairIsDrawnOverThePictureAndErasedWithoutATrace)
{
    const STKPTR p = Find("IF2612", 2300);
    TRendForm* view = Open(p);
    ASSERT_NE(view, nullptr);
    const std::vector<COLORREF> before = ChartPixels(view);
    const TrendPlotPoint& point = view->trend.Day(0)->GetPlotPoints()[5];
    // The pointer is over the chart that it moves on: elsewhere the chart
    // hears at once that it left, and the cross-hair goes with it.
    const POINT over = view->ClientToScreen(POINT{point.x, 200});
    SetCursorPos(over.x, over.y);
    ProcessMessages();
    view->FormDblClick(view); // the cross-hair on
    ASSERT_TRUE(view->cursorVisible);
    view->FormMouseMove(view, TShiftState(), point.x, 200);
    view->FormMouseMove(view, TShiftState(), point.x + 3, 210); // moving erases the old one
    EXPECT_EQ(view->crossPoint.x, point.x + 3);
    EXPECT_TRUE(view->WatchPage->Visible());
    EXPECT_NE(ChartPixels(view), before);
    GuiTest::DrawPending(page->Handle());
    SaveScreenshot(page->Handle(), "trend-crosshair");
    view->FormMouseMove(view, TShiftState(), point.x + 3, 210);
    view->EraseCrossHair();
    EXPECT_EQ(ChartPixels(view), before);
    EXPECT_EQ(view->crossPoint.x, 0);

    // The mouse leaving the chart takes the cross-hair and the readout with it.
    view->FormMouseMove(view, TShiftState(), point.x, 200);
    ASSERT_TRUE(view->mouseTracking);
    SendMessage(view->Handle(), WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(view->cursorVisible);
    EXPECT_FALSE(view->WatchPage->Visible());
    EXPECT_EQ(ChartPixels(view), before);
}

// The readout gives a point's time in the selected reference zone, as the
// time tag does (New York here, 13 hours behind the exchange at +8), under
// the session's trading day.
TEST_F(TrendViewTest, TheReadoutShowsThePointsTimeInTheReferenceZone)
{
    TRendForm* view = Open(Find("IF2612", 2300));
    ASSERT_NE(view, nullptr);
    const uint8_t market = view->Attr.Instrument.market;
    const NewYorkReference newYork(dir, market);

    const _TickData& day = *view->trend.Day(0);
    const TrendPlotPoint& point = day.GetPlotPoints()[5];
    std::tm at{};
    at.tm_year = day.date.year - 1900;
    at.tm_mon = day.date.month - 1;
    at.tm_mday = day.date.day;
    at.tm_hour = point.hour - 13;
    at.tm_min = point.minute;
    timegm(&at); // normalises a negative hour into the day before
    char date[16], time[8];
    std::snprintf(date, sizeof date, "%d%02d%02d", day.date.year, day.date.month, day.date.day);
    std::snprintf(time, sizeof time, "%02d:%02d", at.tm_hour, at.tm_min);

    view->cursorVisible = true;
    view->FormMouseMove(view, TShiftState(), point.x, 200);
    EXPECT_EQ(view->Label6->Caption(), date);
    EXPECT_EQ(view->Label13->Caption(), time);

}

// Home puts the cross-hair on the first point; the Right that follows moves
// it on, read-out and all, though no pointer move was reported in between.
TEST_F(TrendViewTest, TheFirstArrowAfterHomeMovesTheReadoutOn)
{
    TRendForm* view = Open(Find("IF2612", 2300));
    ASSERT_NE(view, nullptr);
    const _TickData& day = *view->trend.Day(0);
    ASSERT_GT(day.GetPointCount(), 3);
    WORD key = VK_HOME;
    view->FormKeyDown(view, key, TShiftState());
    key = VK_RIGHT;
    view->FormKeyDown(view, key, TShiftState());
    const int at = view->trend.CursorPoint();
    ASSERT_GT(at, 0);
    const TrendPlotPoint& point = day.GetPlotPoints()[at];
    char time[8];
    std::snprintf(time, sizeof time, "%02d:%02d", point.hour % 24, point.minute);
    EXPECT_EQ(view->Label13->Caption(), time);
}

// The read-out under a cross-hair put on a minute by the keys stays on that
// minute while the day goes on: a new minute after it leaves its figures as
// they were, a trade in it shows the minute's new price. The figures are the
// simulator's own minute closes and last price.
TEST_F(TrendViewTest, TheReadOutKeepsItsMinuteWhileMinutesAndTradesCome)
{
    const STKPTR p = Find("IF2612", 2300);
    TRendForm* view = Open(p);
    ASSERT_NE(view, nullptr);
    const NameTableEntry* e = InstrumentEntry(p);
    ASSERT_NE(e, nullptr);
    auto price = [&](int32_t raw) {
        char text[32];
        std::snprintf(text, sizeof text, "%.*f", int(e->decimals), raw / double(std::max<uint32_t>(1, e->priceDivisor)));
        return std::string(text);
    };
    auto shownPrice = [&] {
        std::string t = view->Label7->Caption();
        t.erase(t.find_last_not_of(' ') + 1);
        return t;
    };
    auto arrive = [&] {
        const int before = view->refreshCount;
        PushQuote(p);
        Pump([&] { return view->refreshCount > before; }, 3000);
    };
    struct Case {
        const char* what;
        WORD key; int rights; // the cursor: Home and Rights, or End
        bool newMinute;       // else a trade in the cursor's minute
    } cases[] = {
        {"a new minute after the cursor's", VK_HOME, 3, true},
        {"a trade in the cursor's minute, the newest", VK_END, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The newest minute holds one trade of eight, so that more can come in it.
        market.StepTrade();
        market.StepTrade();
        arrive();
        WORD key = c.key;
        view->FormKeyDown(view, key, TShiftState());
        for (int k = 0; k < c.rights; ++k) {
            key = VK_RIGHT;
            view->FormKeyDown(view, key, TShiftState());
        }
        ASSERT_TRUE(view->cursorVisible);
        // Point k + 1 is the records' minute k.
        const int point = view->trend.CursorPoint();
        ASSERT_GE(point, 1);
        const size_t minute = size_t(point - 1);
        const std::vector<sim::SimBar> day = market.Day(p.market, p.index, 0);
        ASSERT_LT(minute, day.size());
        ASSERT_EQ(shownPrice(), price(day[minute].close)) << "the read-out of the minute the keys chose";
        const std::string time = view->Label13->Caption();

        if (c.newMinute)
            market.Step(1);
        else
            market.StepTrade();
        arrive();
        const std::vector<sim::SimBar> now = market.Day(p.market, p.index, 0);
        ASSERT_LT(minute, now.size());
        EXPECT_EQ(view->trend.CursorPoint(), point);
        EXPECT_EQ(view->Label13->Caption(), time);
        // A finished minute's close; the newest minute's price is the last trade's.
        EXPECT_EQ(shownPrice(), price(c.newMinute ? now[minute].close : market.Quote(p.market, p.index).last));
    }
}

// The tick chart follows the newest trades: a trade coming in slides the
// window, and a cross-hair put on a trade by the keys or the mouse moves with
// its trade, read-out and all, checked against the simulator's own trade.
TEST_F(TrendViewTest, TheTickChartsReadOutKeepsItsTradeWhileTradesCome)
{
    const STKPTR p = Find("IF2612", 2300);
    TRendForm* view = Open(p, TREND_TICK);
    ASSERT_NE(view, nullptr);
    const NameTableEntry* e = InstrumentEntry(p);
    ASSERT_NE(e, nullptr);
    auto readout = [&] {
        std::string price = view->Label7->Caption();
        price.erase(price.find_last_not_of(' ') + 1);
        return std::vector<std::string>{view->Label13->Caption(), price, view->Label9->Caption()};
    };
    auto expected = [&](const sim::SimTick& t) {
        char time[16], price[32], volume[32];
        std::snprintf(time, sizeof time, "%02d:%02d", t.minute / 60, t.minute % 60);
        std::snprintf(price, sizeof price, "%.*f", int(e->decimals), t.price / double(std::max<uint32_t>(1, e->priceDivisor)));
        std::snprintf(volume, sizeof volume, "%.0f", t.lastVolume / std::max<uint16_t>(1, e->volumeUnit));
        return std::vector<std::string>{time, price, volume};
    };
    for (const bool keys : {true, false}) {
        SCOPED_TRACE(keys ? "the keys" : "the mouse");
        ASSERT_LT(view->tick.firstShown + 3, view->tick.endShown) << "the window follows the newest trades";
        const int trade = view->tick.endShown - 4;
        if (keys) {
            WORD key = VK_END;
            view->FormKeyDown(view, key, TShiftState());
            for (int k = 0; k < 3; ++k) {
                key = VK_LEFT;
                view->FormKeyDown(view, key, TShiftState());
            }
        } else {
            view->cursorVisible = true;
            view->cursorMode = false;
            const TrendPlotPoint& at = view->tick.GetPlotPoints()[trade - view->tick.firstShown];
            const POINT screen = view->ClientToScreen(POINT{at.x, at.y});
            SetCursorPos(screen.x, screen.y);
            view->FormMouseMove(view, TShiftState(), at.x, at.y);
        }
        ASSERT_EQ(view->tick.cursorTrade, trade);
        const std::vector<sim::SimTick> ticks = market.Ticks(p.market, p.index);
        ASSERT_LT(size_t(trade), ticks.size());
        ASSERT_EQ(readout(), expected(ticks[size_t(trade)])) << "the read-out of the trade the cross-hair is on";

        const int end = view->tick.endShown;
        for (int k = 0; k < 3; ++k) {
            market.StepTrade();
            const int before = view->refreshCount;
            PushQuote(p);
            Pump([&] { return view->refreshCount > before; }, 3000);
        }
        ASSERT_GT(view->tick.endShown, end) << "the window slid on";
        EXPECT_EQ(view->tick.cursorTrade, trade);
        EXPECT_EQ(readout(), expected(ticks[size_t(trade)]));
        const TrendPlotPoint& at = view->tick.GetPlotPoints()[trade - view->tick.firstShown];
        EXPECT_EQ(view->crossPoint.x, at.x) << "the cross-hair drawn on it";
    }
}

// In the volume area the value tag is the volume at the pointer: in volume
// units under the cross-hair, and as it stands without it (futures).
TEST_F(TrendViewTest, TheVolumeTagCountsVolumeUnitsOnlyUnderTheCrossHair)
{
    TRendForm* view = Open(Find("IF2612", 2300));
    ASSERT_NE(view, nullptr);
    NameTableEntry* e = GetCodeRecord(view->Attr.Instrument);
    const uint16_t keptUnit = e->volumeUnit;
    const RECT volume = view->trend.Day(0)->GetVolumeRect();
    const int x = view->trend.Day(0)->GetPlotPoints()[5].x, y = (volume.top + volume.bottom) / 2;
    auto tag = [&](bool crossHair, uint16_t unit) {
        e->volumeUnit = unit;
        view->cursorVisible = crossHair;
        TextCapture capture;
        view->FormMouseMove(view, TShiftState(), x, y);
        // The value tag is the first text drawn; the time tag follows.
        const std::vector<DrawnText>& texts = capture.Texts();
        const bool number = !texts.empty() && texts[0].text.find_first_not_of("0123456789") == std::string::npos;
        return number ? texts[0].text : std::string();
    };
    const std::string raw = tag(false, 1);
    ASSERT_FALSE(raw.empty());
    ASSERT_GE(std::stoul(raw), 10u);
    EXPECT_EQ(tag(false, 10), raw);
    EXPECT_EQ(tag(true, 10), std::to_string(std::stoul(raw) / 10));
    EXPECT_EQ(tag(true, 1), raw);
    view->EraseCrossHair();
    view->cursorVisible = false;
    e->volumeUnit = keptUnit;
}

// The overlay readout's spread, main minus overlay: from the last prices, or
// under the cross-hair from the two closes of the pointer's minute; "---"
// while neither instrument has a last price, also under the cross-hair.
TEST_F(TrendViewTest, TheOverlaySpreadNeedsALastPriceAlsoUnderTheCrossHair)
{
    const STKPTR p = Find("IF2612", 2300), other = Find("IH2612", 2300);
    TRendForm* view = Open(p);
    ASSERT_NE(view, nullptr);
    view->AddOverlay(other, 0, true);
    PumpAnswered([&] { return !view->addingOverlay && !view->dataPending; });
    PushQuote(p);
    PushQuote(other);
    view->RefreshChart(true);
    ASSERT_GT(view->overlayLinkRect.left, 0) << "the spreads need the link's room";
    const NameTableEntry* e = GetCodeRecord(p);
    const double divisor = e->priceDivisor, otherDivisor = GetCodeRecord(other)->priceDivisor;
    auto spreadText = [&] {
        TextCapture capture;
        view->DrawOverlaySpreads(nullptr, view->titleEnd, view->titleTop);
        const std::vector<DrawnText>& texts = capture.Texts();
        for (size_t i = 0; i + 1 < texts.size(); ++i)
            if (texts[i].text.find("价差:") != std::string::npos)
                return texts[i + 1].text;
        return std::string("(none)");
    };
    auto format = [&](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.*f", int(e->decimals), v);
        return std::string(text);
    };

    const sim::SimQuote a = market.Quote(p.market, p.index), b = market.Quote(other.market, other.index);
    ASSERT_NE(a.last, 0);
    EXPECT_EQ(spreadText(), format(a.last / divisor - b.last / otherDivisor));

    // Under the cross-hair: the closes of the minute under the pointer.
    const _TickData& day = *view->trend.Day(0);
    const TrendPlotPoint& point = day.GetPlotPoints()[day.GetPointCount() / 2];
    // A point carries the end of its minute; the simulator's day path the minute itself.
    const int minute = point.hour * 60 + point.minute - 1;
    auto closeAt = [&](STKPTR s) {
        for (const sim::SimBar& bar : market.Day(s.market, s.index, 0))
            if (bar.minute == minute)
                return bar.close;
        return int32_t(0);
    };
    const int32_t mainClose = closeAt(p), otherClose = closeAt(other);
    ASSERT_NE(mainClose, 0);
    ASSERT_NE(otherClose, 0);
    view->cursorVisible = true;
    view->mousePoint = POINT{point.x, 200};
    EXPECT_EQ(spreadText(), format(mainClose / divisor - otherClose / otherDivisor));

    RealQuoteRecord& mainQuote = Markets[p.market]->quotes[p.index];
    RealQuoteRecord& otherQuote = Markets[other.market]->quotes[other.index];
    const int32_t keptMain = mainQuote.last, keptOther = otherQuote.last;
    mainQuote.last = otherQuote.last = 0;
    EXPECT_EQ(spreadText(), "---");
    view->cursorVisible = false;
    EXPECT_EQ(spreadText(), "---");
    mainQuote.last = keptMain;
    otherQuote.last = keptOther;
}

// An instrument whose code begins 0401 shows its settlement as the
// estimated delivery price, boxed in the right label column, unless it is a
// whole multiple of 100.
TEST_F(TrendViewTest, TheDeliveryEstimateIsBoxedInTheRightColumn)
{
    const STKPTR p = Find("IF2612", 2300);
    TRendForm* view = Open(p);
    ASSERT_NE(view, nullptr);
    NameTableEntry* e = GetCodeRecord(p);
    char keptCode[sizeof e->code];
    std::memcpy(keptCode, e->code, sizeof keptCode);
    std::strcpy(e->code, "040112");
    RealQuoteRecord& q = Markets[p.market]->quotes[p.index];
    const int32_t keptSettlement = q.settlement;
    const int32_t reference = q.last ? q.last : q.prevSettlement;
    struct Case {
        int32_t settlement;
        bool shown;
    } cases[] = {{reference / 100 * 100 + 37, true}, {reference / 100 * 100, false}};
    for (const Case& c : cases) {
        q.settlement = c.settlement;
        TextCapture capture;
        view->RefreshChart(false);
        char value[32];
        std::snprintf(value, sizeof value, "%.2f", double(c.settlement) / e->priceDivisor);
        int labels = 0, values = 0;
        for (const DrawnText& t : capture.Texts()) {
            const bool inColumn = t.run.left == view->chartRect.right - view->rightLabelWidth + 4;
            labels += t.text == "交割(估)" && inColumn;
            values += t.text == value && inColumn;
        }
        EXPECT_EQ(labels, c.shown ? 1 : 0) << c.settlement;
        EXPECT_EQ(values, c.shown ? 1 : 0) << c.settlement;
    }
    q.settlement = keptSettlement;
    std::memcpy(e->code, keptCode, sizeof keptCode);
}

// Flagged time lines alternate solid and dotted; on the financial futures'
// market the first of them is dotted whatever the instrument's group.
TEST_F(TrendViewTest, TimeLinesOfTheFinancialFuturesMarketStartDotted)
{
    TRendForm* view = Open(Find("T2603", 2300));
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->Attr.Instrument.group, 0);
    view->RefreshChart(false);
    const _TickData& day = *view->trend.Day(0);
    ASSERT_GE(day.GetTimeGridCount(), 4);
    const GridRow* rows = day.GetPriceRows();
    // The share of grid-pen ink down a time line's column, away from the price rows.
    auto solidity = [&](const TimeGridLine& line) {
        HDC dc = GetDC(view->Handle());
        int ink = 0, seen = 0;
        for (int y = line.yTop + 2; y < line.yBottom - 2; ++y) {
            bool nearRow = false;
            for (int i = 0; i < day.GetPriceRowCount(); ++i)
                nearRow = nearRow || std::abs(y - rows[i].y1) <= 2;
            if (nearRow)
                continue;
            ++seen;
            ink += GetPixel(dc, line.x1, y) == ColorTable[11];
        }
        ReleaseDC(view->Handle(), dc);
        return seen ? double(ink) / seen : 0.0;
    };
    const TimeGridLine* lines = day.GetTimeGrid();
    // Line 0 is redrawn solid; lines 1 and 2 show the phase.
    EXPECT_GT(solidity(lines[1]), 0.85);
    EXPECT_LT(solidity(lines[2]), 0.7);
}

TEST_F(TrendViewTest, KeysOfTheTickChart)
{
    const STKPTR p = Find("IF2612", 2300);
    TRendForm* view = Open(p, TREND_TICK);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->Attr.Flags & TREND_TICK);
    view->tick.zoom = 0.25f;
    const float zoomIn[] = {0.5f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 5.0f};
    for (float want : zoomIn) {
        WORD key = VK_UP;
        view->FormKeyDown(view, key, TShiftState());
        EXPECT_FLOAT_EQ(view->tick.zoom, want);
    }
    // Zooming out stops once every trade fits.
    const float zoomOut[] = {4.0f, 3.0f, 2.0f, 1.0f};
    for (float want : zoomOut) {
        WORD key = VK_DOWN;
        view->FormKeyDown(view, key, TShiftState());
        EXPECT_FLOAT_EQ(view->tick.zoom, want);
    }
    // Escape on a page of the tick chart goes back to the tick chart.
    view->SwitchBottomPage(30);
    WORD escape = VK_ESCAPE;
    view->FormKeyDown(view, escape, TShiftState());
    EXPECT_EQ(view->Attr.Flags & (TREND_DETAIL | TREND_PRICE_VOLUME), 0u);
    EXPECT_TRUE(view->Attr.Flags & TREND_TICK);
}

// Any button pans the tick chart from strictly inside its time band; the
// band's edges neither start panning nor show the panning cursor.
TEST_F(TrendViewTest, PanningStartsStrictlyInsideTheTickTimeBand)
{
    const STKPTR p = Find("IF2612", 2300);
    TRendForm* view = Open(p, TREND_TICK);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->Attr.Flags & TREND_TICK);
    const RECT band = view->tick.GetTimeBandRect();
    ASSERT_GT(band.right - band.left, 10);
    ASSERT_GT(band.bottom - band.top, 4);
    const int midX = (band.left + band.right) / 2, midY = (band.top + band.bottom) / 2;
    struct Case {
        int x, y;
        bool inside;
    } cases[] = {{midX, midY, true},
                 {band.left + 1, band.top + 1, true},
                 {band.right - 1, band.bottom - 1, true},
                 {band.left, midY, false},
                 {band.right, midY, false},
                 {midX, band.top, false},
                 {midX, band.bottom, false}};
    for (const Case& c : cases) {
        view->FormMouseMove(view, TShiftState(), c.x, c.y);
        EXPECT_EQ(view->cursorShape, c.inside ? 2 : 0) << c.x << "," << c.y;
        view->FormMouseDown(view, mbRight, TShiftState(), c.x, c.y);
        EXPECT_EQ(view->tickPanning, c.inside) << c.x << "," << c.y;
        EXPECT_EQ(view->panX, c.inside ? c.x : 0);
        view->FormMouseUp(view, mbRight, TShiftState(), c.x, c.y);
        EXPECT_FALSE(view->tickPanning);
    }
}

// Under the cross-hair the drag line shows only in the two label columns;
// the plot between them keeps the cross-hair's own line.
TEST_F(TrendViewTest, UnderTheCrossHairTheDragLineMarksBothLabelColumns)
{
    TRendForm* view = Open(Find("IF2612", 2300));
    ASSERT_NE(view, nullptr);
    const _TickData& day = *view->trend.Day(0);
    const int x = day.GetPlotPoints()[5].x, split = view->trend.GetBoundaryRow(), y = split - 40;
    const int leftEnd = view->chartRect.left + day.GetLeftAxis(), rightStart = view->chartRect.right - day.GetRightAxis();
    auto row = [&](int from, int to) {
        std::vector<COLORREF> out;
        HDC dc = GetDC(view->Handle());
        for (int i = from; i < to; ++i)
            out.push_back(GetPixel(dc, i, y));
        ReleaseDC(view->Handle(), dc);
        return out;
    };
    view->FormDblClick(view);
    ASSERT_TRUE(view->cursorVisible);
    view->FormMouseMove(view, TShiftState(), x, y);
    const auto left = row(view->chartRect.left, leftEnd), right = row(rightStart, view->chartRect.right),
               plot = row(x + 20, x + 60);
    view->EraseCrossHair();

    view->FormMouseDown(view, mbLeft, TShiftState(), x, split);
    ASSERT_TRUE(view->trend.IsSplitDragging());
    view->FormMouseMove(view, TShiftState(), x, y);
    EXPECT_NE(row(view->chartRect.left, leftEnd), left);
    EXPECT_NE(row(rightStart, view->chartRect.right), right);
    EXPECT_EQ(row(x + 20, x + 60), plot);
    view->FormMouseUp(view, mbLeft, TShiftState(), x, split);
    view->EraseCrossHair();
    view->cursorVisible = false;
}

// The tick chart's value tag reads like its price axis: converted, with the
// conversion's decimals.
TEST_F(TrendViewTest, TheTickValueTagFollowsThePriceConversion)
{
    TRendForm* view = Open(Find("IF2612", 2300), TREND_TICK);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->Attr.Flags & TREND_TICK);
    const double divisor = GetCodeRecord(view->Attr.Instrument)->priceDivisor;
    view->conversionOn = true;
    view->conversionFactor = 7.0;
    view->conversionDecimals = 3;
    TextCapture capture;
    WORD key = VK_HOME;
    view->FormKeyDown(view, key, TShiftState());
    ASSERT_GE(view->tick.cursorTrade, 0);
    const TickRecord& shown = view->tick.GetTicks()[view->tick.cursorTrade];
    char want[32];
    std::snprintf(want, sizeof want, "%.3f", shown.price * 7.0 / divisor);
    // The value tag is the first text drawn.
    ASSERT_FALSE(capture.Texts().empty());
    EXPECT_EQ(capture.Texts()[0].text, want);
    view->EraseCrossHair();
    view->cursorVisible = false;
    view->conversionOn = false;
}

// A press on the detail page's header is a press on the pane.
TEST_F(TrendViewTest, TheDetailPagesHeaderActivatesThePane)
{
    TRendForm* view = Open(Find("cu2602", 2100));
    ASSERT_NE(view, nullptr);
    view->SwitchBottomPage(28);
    Pump([&] { return view->Panel5->Visible() && view->Active; }, 5000);
    ASSERT_TRUE(view->Panel5->Visible());
    ASSERT_TRUE(view->Active);
    frameServices.orders.clear();
    SendMessage(view->Panel5->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessage(view->Panel5->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    // An active chart pane pressed again hands its instrument to the order entry.
    ASSERT_EQ(frameServices.orders.size(), 1u);
    EXPECT_TRUE(frameServices.orders[0] == view->Attr.Instrument);
}

TEST_F(TrendViewTest, SplitDragIsClampedToATenthAndNineTenths)
{
    const STKPTR p = Find("IF2612", 2300);
    TRendForm* view = Open(p);
    ASSERT_NE(view, nullptr);
    const int split = view->trend.GetBoundaryRow();
    view->FormMouseDown(view, mbLeft, TShiftState(), 300, split + 2);
    ASSERT_TRUE(view->trend.IsSplitDragging());
    view->FormMouseMove(view, TShiftState(), 300, 790);
    view->FormMouseUp(view, mbLeft, TShiftState(), 300, 790);
    EXPECT_FLOAT_EQ(view->trend.GetShare(), 0.9f);
    const int split2 = view->trend.GetBoundaryRow();
    view->FormMouseDown(view, mbLeft, TShiftState(), 300, split2);
    view->FormMouseUp(view, mbLeft, TShiftState(), 300, 0);
    EXPECT_FLOAT_EQ(view->trend.GetShare(), 0.1f);
}

TEST_F(TrendViewTest, PagingThroughAListPostsOneResubscriptionOnRelease)
{
    const STKPTR a = Find("IF2612", 2300), b = Find("T2603", 2300), c = Find("TF2603", 2300);
    TRendForm* view = Open(a);
    ASSERT_NE(view, nullptr);
    STKPTR items[] = {a, b, c};
    STKLIST* list = NewStkList(items, 3);
    HoldStkList(list);
    view->AdoptList(list, 0);
    frame.Clear();
    WORD up = VK_PRIOR;
    view->FormKeyDown(view, up, TShiftState());
    EXPECT_TRUE(view->Attr.Instrument == c); // position 0 back to 2
    EXPECT_TRUE(pagingFlag);
    view->FormKeyDown(view, up, TShiftState());
    EXPECT_TRUE(view->Attr.Instrument == b);
    EXPECT_EQ(Sent(WM_FRAME_RESUBSCRIBE), 0);
    view->FormKeyUp(view, up, TShiftState());
    EXPECT_FALSE(pagingFlag);
    EXPECT_EQ(Sent(WM_FRAME_RESUBSCRIBE), 1);
}

// The detail page pages in browse mode too (only the chart's own paging
// waits for the grid), and Home and End stay with the page.
TEST_F(TrendViewTest, DetailPagePagingEndsOnTheNewestTicks)
{
    const STKPTR p = Find("cu2602", 2100);
    TRendForm* view = Open(p);
    ASSERT_NE(view, nullptr);
    view->SwitchBottomPage(28);
    Pump([&] { return GetDataAgent(view->tickAgent) && GetDataAgent(view->tickAgent)->count > 0; }, 3000);
    view->browseMode = true;
    view->OwnerDrawPanel1->SetTag(5);
    WORD key = VK_HOME;
    view->FormKeyDown(view, key, TShiftState());
    EXPECT_EQ(key, 0) << "Home is consumed";
    const int first = static_cast<int>(view->OwnerDrawPanel1->Tag());
    EXPECT_TRUE(first == 0 || first == -1) << first;
    view->OwnerDrawPanel1->SetTag(5);
    key = VK_END;
    view->FormKeyDown(view, key, TShiftState());
    EXPECT_EQ(key, 0) << "End is consumed";
    EXPECT_EQ(view->OwnerDrawPanel1->Tag(), -1);
    view->OwnerDrawPanel1->SetTag(0);
    for (int i = 0; i < 50; ++i) {
        key = VK_NEXT;
        view->FormKeyDown(view, key, TShiftState());
    }
    EXPECT_EQ(view->OwnerDrawPanel1->Tag(), -1);
}

}  // namespace

namespace {

TEST_F(TrendViewTest, QuotePageTextsAndPriceLinks)
{
    const STKPTR p = Find("IF2612", 2300);
    // The chart-price mode is the start's: a later edit of the file waits.
    const ScopedGrapPriceMode startMode(0);
    dir.Write("cfg/Trading.ini", "[Option]\r\nGrapPriceMode=1\r\n");
    TRendForm* view = Open(p);
    ASSERT_NE(view, nullptr);
    RealQuoteRecord& q = Markets[p.market]->quotes[p.index];
    // Prices in tenths: IF2612's divisor is 10.
    q.prevSettlement = q.prevClose = 38900;
    q.last = 39000;
    q.high = 39100;
    q.asks[0].price = 39002;
    char text[64];
    int colour = 0;
    view->FormatQuoteItem(text, sizeof text, colour, 0);
    EXPECT_STREQ(text, "3900.0");
    EXPECT_EQ(colour, 21);
    view->FormatQuoteItem(text, sizeof text, colour, 4);
    EXPECT_STREQ(text, "0.26%");
    // Amounts in the shares of a stock market.
    const STKPTR stock = Find("600000", 1000);
    if (stock.IsValid()) {
        view->Attr.Instrument = stock;
        RealQuoteRecord& s = Markets[stock.market]->quotes[stock.index];
        struct Case {
            double amount;
            const char* text;
        } cases[] = {{123456789, "1.23亿"}, {12345, "1.23万"}, {9999, "9999.00"}, {0, "---"}};
        for (const Case& c : cases) {
            s.turnover = c.amount;
            view->FormatQuoteItem(text, sizeof text, colour, 51);
            EXPECT_EQ(GbkToUtf8(text), c.text);
        }
        view->Attr.Instrument = p;
    }
    // A double click on the high hands its price to the order entry.
    view->ActivatePane();
    view->Panel1->SetVisible(true);
    view->PaintQuotePage();
    const RECT high = view->quoteHotRects[13];
    ASSERT_GT(high.right, high.left);
    const POINT screen = view->Panel1->ClientToScreen(POINT{(high.left + high.right) / 2, (high.top + high.bottom) / 2});
    SetCursorPos(screen.x, screen.y);
    frameServices.prices.clear();
    view->MsgPageDblClick(nullptr);
    ASSERT_EQ(frameServices.prices.size(), 1u);
    EXPECT_DOUBLE_EQ(frameServices.prices[0], 3910.0);

    // The centres the trading lists point at: row 5 picks the best bid, row 4 the best ask.
    q.bids[0].price = 38998;
    view->PaintQuotePage();
    std::vector<double> picked;
    for (int row : {5, 4}) {
        POINT at{};
        ASSERT_TRUE(view->QuoteRowCentre(row, at)) << row;
        SetCursorPos(at.x, at.y);
        frameServices.prices.clear();
        view->MsgPageDblClick(nullptr);
        ASSERT_EQ(frameServices.prices.size(), 1u) << row;
        picked.push_back(frameServices.prices[0]);
    }
    EXPECT_DOUBLE_EQ(picked[0], 3899.8);
    EXPECT_DOUBLE_EQ(picked[1], 3900.2);
    view->Panel1->SetVisible(false);
    POINT hidden{};
    EXPECT_FALSE(view->QuoteRowCentre(5, hidden));
}

// A futures' second item is the day's settlement, else the average price; a
// delivery code whose settlement is off the hundred reads as an estimate.
TEST_F(TrendViewTest, SettlementItemOfAFutureAndItsDeliveryEstimate)
{
    const STKPTR p = Find("IF2612", 2300);
    TRendForm* view = Open(p);
    ASSERT_NE(view, nullptr);
    RealQuoteRecord& q = Markets[p.market]->quotes[p.index];
    // The name table is the fixture's own: the code is changed here and put back.
    auto* e = const_cast<NameTableEntry*>(InstrumentEntry(p));
    ASSERT_NE(e, nullptr);
    char code[sizeof e->code];
    std::memcpy(code, e->code, sizeof code);
    q.last = 39000;
    q.prevSettlement = q.prevClose = 38900;
    // Prices in tenths (divisor 10); the delivery estimate in two decimals.
    struct Case {
        const char* code;
        int32_t settlement, average;
        const char* text;
        const char* label;
    } cases[] = {{nullptr, 39050, 39010, "3905.0", "结算"},
                 {nullptr, 0, 39010, "3901.0", "结算"},
                 {nullptr, kInvalidPrice, 39010, "3901.0", "结算"},
                 {nullptr, 0, 0, "---", "结算"},
                 {"040112", 39050, 0, "3905.00", "交割(估)"},
                 {"040112", 39000, 0, "3900.0", "结算"},
                 {"040112", kInvalidPrice, 39010, "3901.0", "结算"}};
    for (const Case& c : cases) {
        std::memcpy(e->code, code, sizeof code);
        if (c.code)
            std::snprintf(e->code, sizeof e->code, "%s", c.code);
        q.settlement = c.settlement;
        q.averagePrice = c.average;
        char text[64];
        int colour = 0;
        view->FormatQuoteItem(text, sizeof text, colour, 1);
        EXPECT_STREQ(text, c.text) << c.settlement;
        EXPECT_EQ(GbkToUtf8(view->QuoteItemLabel(1)), c.label) << c.settlement;
    }
    std::memcpy(e->code, code, sizeof code);
}

}  // namespace

namespace {

TEST_F(TrendViewTest, DetailPageShowsTheNewestTradesInWholePages)
{
    const STKPTR p = Find("cu2602", 2100);
    TRendForm* view = Open(p);
    ASSERT_NE(view, nullptr);
    view->SwitchBottomPage(28);
    Pump([&] { return GetDataAgent(view->tickAgent) && GetDataAgent(view->tickAgent)->count > 0; }, 3000);
    view->RefreshChart(true);
    view->OwnerDrawPanel1->Invalidate();
    GuiTest::DrawPending(page->Handle());
    SaveScreenshot(page->Handle(), "detail-page");

    // 100 trades, 20 rows, 3 groups: the last three pages, trades 40 to 99.
    TRendForm::DetailLayout l;
    l.rows = 20;
    l.groups = 3;
    view->OwnerDrawPanel1->SetTag(-1);
    EXPECT_EQ(view->FirstDetailTrade(l, 100), 40);
    EXPECT_EQ(view->FirstDetailTrade(l, 50), 0);
    view->OwnerDrawPanel1->SetTag(7);
    EXPECT_EQ(view->FirstDetailTrade(l, 100), 7);
    // The page's measures follow the market's kind.
    const TRendForm::DetailLayout kind1 = view->MeasureDetailPage();
    EXPECT_EQ(kind1.groupWidth, 35 * kind1.digit + kind1.natureWidth);
    EXPECT_EQ(kind1.groups, std::max(1, view->OwnerDrawPanel1->Width() / kind1.groupWidth));
}

TEST(TradeNature, NamesWhatATradeDidToTheOpenInterest)
{
    struct Case {
        int64_t change, volume;
        int side;
        bool orders;
        const char* text;
    } cases[] = {
        {4, 10, 1, false, "多开"}, {4, 10, 2, false, "空开"}, {-4, 10, 1, false, "空平"}, {-4, 10, 2, false, "多平"},
        {0, 10, 1, false, "多换"}, {0, 10, 2, false, "空换"}, {10, 10, 1, false, "双开"}, {-10, 10, 2, false, "双平"},
        {4, 10, 1, true, "多订"},  {-4, 10, 2, true, "多转"},  {10, 10, 1, true, "双订"},  {-10, 10, 1, true, "双转"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8(TDrawView::TradeNature(c.change, c.volume, c.side, c.orders)), c.text) << c.change << " " << c.side;
}

}  // namespace

namespace {

TEST_F(TrendViewTest, ChangedPropertiesMoveThePanelAndZoomTheTicks)
{
    const STKPTR p = Find("IF2612", 2300);
    TRendForm* view = Open(p);
    ASSERT_NE(view, nullptr);
    view->Panel1->SetVisible(true);
    ConfigureMgr::Instance()->WriteInt(6, "UI", "Property", 0x4 | 0x400);
    view->ReloadProperties();
    EXPECT_EQ(view->Panel1->Align(), alLeft);
    EXPECT_EQ(view->chartRect.left, view->Panel1->Width());
    EXPECT_EQ(view->tick.averageOn, 0);
    ConfigureMgr::Instance()->WriteInt(6, "UI", "Property", 0);
    view->ReloadProperties();
    EXPECT_EQ(view->Panel1->Align(), alRight);
    EXPECT_EQ(view->chartRect.left, 0);
    EXPECT_EQ(view->tick.averageOn, 1);
    struct Case {
        int level;
        float zoom;
    } cases[] = {{0, 0.25f}, {1, 0.5f}, {2, 1.0f}, {6, 5.0f}};
    for (const Case& c : cases) {
        view->SetTickZoomLevel(c.level);
        EXPECT_FLOAT_EQ(view->tick.zoom, c.zoom);
    }
}

}  // namespace

namespace {

// A right click on the trend chart pops its menu up once; one on the side
// panel's quote page pops it up once too, not a second time when the click
// reaches the chart.
TEST_F(TrendViewTest, ARightClickOnTheChartOrItsQuotePagePopsTheMenuUpOnce)
{
    TRendForm* view = Open(Find("IF2612", 2300));
    ASSERT_NE(view, nullptr);
    int popups = 0;
    const MenuChoiceHook old = SetMenuChoiceHook([&](TMenuItem* root) -> TMenuItem* {
        popups += root->Count() > 0;
        return nullptr;
    });
    SendMessage(view->Handle(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(100, 100));
    SendMessage(view->Handle(), WM_RBUTTONUP, 0, MAKELPARAM(100, 100));
    EXPECT_EQ(popups, 1) << "the chart";

    popups = 0;
    HWND panel = view->Panel1->Handle();
    const LPARAM at = MAKELPARAM(view->MsgPage->Left() + 20, view->MsgPage->Top() + 20);
    SendMessage(panel, WM_RBUTTONDOWN, MK_RBUTTON, at);
    SendMessage(panel, WM_RBUTTONUP, 0, at);
    EXPECT_EQ(popups, 1) << "the quote page";
    SetMenuChoiceHook(old);
}

// The form's background erase is left out under the chart, which the repaint
// copies whole: whatever the window held, the repaint shows what a full
// erase and repaint would, before the day arrives and after, as the tick
// chart, without the side panel, and at any size.
TEST_F(TrendViewTest, ARepaintShowsTheSamePixelsWhateverTheWindowHeldBefore)
{
    const STKPTR p = Find("IF2612", 2300);
    ASSERT_TRUE(p.IsValid());
    struct Case {
        const char* name;
        uint32_t flags;
        bool panel;
    } cases[] = {
        {"trend", 0, true},
        {"tick chart", TREND_TICK, true},
        {"no side panel", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VIEW_ATTR_15 attr;
        MakeDefaultViewAttr(VIEW_TREND, &attr);
        attr.Instrument = p;
        attr.Flags = c.flags;
        auto* view = dynamic_cast<TRendForm*>(page->SwitchView(page->Panes.GetAt(0)->Node, &attr, false, 0, false));
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(PaintsTheSameOverAnyBackground(view)) << "before the data";
        view = Open(p, c.flags);
        ASSERT_NE(view, nullptr);
        if (!c.panel)
            view->TrendN5Click(view->N5);
        ASSERT_EQ(view->Panel1->Visible(), c.panel);
        EXPECT_TRUE(PaintsTheSameOverAnyBackground(view)) << "with the data";
        // Narrower than the side panel, a point, nothing, and back.
        for (const SIZE size : {SIZE{300, 200}, SIZE{90, 400}, SIZE{2, 2}, SIZE{0, 0}, SIZE{640, 480}}) {
            view->SetBounds(0, 0, size.cx, size.cy);
            GuiTest::DrawPending(view->Handle());
            EXPECT_TRUE(PaintsTheSameOverAnyBackground(view)) << size.cx << "x" << size.cy;
        }
    }
}

}  // namespace
