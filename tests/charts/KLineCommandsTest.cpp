// The K-line pane's commands and display options: periods from the menu, the
// command box and the N-minute dialog, reloading a period's cache file,
// indicators by placement, area counts, the parameter and formula commands,
// the data window, context menus and the property word.
#include "KLineFixture.h"
#include "ModalDriver.h"
#include "charts/kline/LineStores.h"
#include "charts/lines/Line.h"
#include "client/NormalClnt.h"
#include "client/ServerLinks.h"
#include "controls/InputTextDlg.h"
#include "controls/XPButton.h"
#include "controls/XPEdit.h"
#include "controls/XPMemo.h"
#include "formula/IndexEditorDlg.h"
#include "formula/IndexParamDlg.h"
#include "foundation/ConfigureMgr.h"
#include "marketdata/DataAgent.h"
#include "foundation/UserMessages.h"
#include "pages/FrameServices.h"
#include "platform/File.h"
#include "platform/VclMenus.h"
#include "support/MessageRecorder.h"
#include "support/Screenshot.h"

namespace {

class RecordingFrame : public FrameServices {
public:
    HWND FrameWindow() override { return window; }
    void ReleasePeriodTools() override { ++released; }
    void PressPeriodTool(int cycle) override { pressed.push_back(cycle); }
    void CheckAxisMode(int mode) override { axisMode = mode; }
    HWND window = nullptr;
    int released = 0;
    std::vector<int> pressed;
    int axisMode = -1;
};

class KLineCommandsTest : public KLineChartTest {
protected:
    void SetUp() override
    {
        KLineChartTest::SetUp();
        frame.window = recorder.NewWindow();
        old_ = SetFrameServices(&frame);
        WriteDays("cffex", "IF1405", 200, 390000);
        chart = Open(Find("IF1405", 2300));
        ASSERT_NE(chart, nullptr);
    }
    void TearDown() override
    {
        SetMenuChoiceHook({});
        g_pNormalClnt = nullptr;
        KLineChartTest::TearDown();
        SetFrameServices(old_);
    }
    int Posted(UINT message, WPARAM* w = nullptr, LPARAM* l = nullptr)
    {
        int n = 0;
        for (const ReceivedMessage& m : recorder.Log())
            if (m.window == frame.window && m.message == message) {
                ++n;
                if (w)
                    *w = m.wParam;
                if (l)
                    *l = m.lParam;
            }
        return n;
    }
    // Answers the next period dialog with text, or cancels it.
    std::unique_ptr<ModalDriver<TInputTextDlg>> Type(const char* text)
    {
        return std::make_unique<ModalDriver<TInputTextDlg>>([text](TInputTextDlg* d) {
            if (!text) {
                d->Button2->Click();
                return;
            }
            d->Edit1->SetText(text);
            d->Button1->Click();
        });
    }

    RecordingFrame frame;
    MessageRecorder recorder;
    TTechForm* chart = nullptr;

private:
    FrameServices* old_ = nullptr;
};

TEST_F(KLineCommandsTest, PeriodsFromTheMenuTheCommandBoxAndTheNMinuteDialog)
{
    // The same period again does nothing.
    const int activation = frame.released;
    frame.pressed.clear();
    chart->N12Click(chart->CycleItems[8]);
    EXPECT_EQ(frame.released, activation);
    chart->N12Click(chart->CycleItems[9]);
    EXPECT_EQ(chart->cycle, 9);
    EXPECT_EQ(chart->Attr.Cycle, 9);
    EXPECT_EQ(frame.pressed, std::vector<int>{9});
    EXPECT_TRUE(chart->CycleItems[9]->Checked());

    // 任意分 7, then 15: two reloads, the last N remembered.
    {
        auto typing = Type("7");
        chart->SetCycle(3);
        EXPECT_EQ(typing->Seen(), 1);
    }
    EXPECT_EQ(chart->cycleCount, 7);
    EXPECT_EQ(GetDataAgent(chart->barAgent)->multiplier, 7u);
    {
        auto typing = Type("15");
        chart->SetCycle(3);
    }
    EXPECT_EQ(chart->cycle, 3);
    EXPECT_EQ(GetDataAgent(chart->barAgent)->multiplier, 15u);
    // The side panel's outer and inner volumes: the trend series the bars are
    // built from, which every trend answer of the server reaches.
    EXPECT_EQ(chart->trendAgent, GetDataAgent(chart->barAgent)->parent);
    EXPECT_EQ(ConfigureMgr::Instance()->GetInt(3, "Parameter", "LastAnyMin", 1), 15);
    // Cancelled: the period stays and the buttons are set back.
    const int released = frame.released;
    {
        auto cancel = Type(nullptr);
        chart->SetCycle(12);
    }
    EXPECT_EQ(chart->cycle, 3);
    EXPECT_EQ(frame.released, released + 1);
    EXPECT_EQ(frame.pressed.back(), 3);

    // The command box's period button: 5 minutes from its menu.
    SetMenuChoiceHook([](TMenuItem* root) -> TMenuItem* {
        for (int i = 0; i < root->Count(); ++i)
            if (root->Items(i)->Tag() == 4 + 1)
                return root->Items(i);
        return nullptr;
    });
    SendMessage(chart->Handle(), WM_PANE_PERIOD_MENU, 0, 0);
    EXPECT_EQ(chart->cycle, 4);
}

TEST_F(KLineCommandsTest, ReloadDeletesThePeriodsCacheFileOnceInTwoSeconds)
{
    TNormalClnt link;
    g_pNormalClnt = &link;
    struct Case {
        const char* code;
        uint16_t market;
        int n;
        const char* file;
    } cases[] = {
        {"IF1405", 2300, 120, "user/data/cffex/min60/IF1405.hr2"},
        {"IF1406", 2300, 10, "user/data/cffex/min5/IF1406.mi2"},
        {"600000", 1000, 7, "user/data/sh/min1/600000.m12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        chart->Notify(NOTIFY_SHOW, Find(c.code, c.market), 0, 0);
        chart->cycle = 3;
        chart->cycleCount = c.n;
        dir.Write(c.file, "old bars");
        chart->ReloadData();
        EXPECT_FALSE(dir.Exists(c.file));
        dir.Write(c.file, "old bars");
        chart->ReloadData();
        EXPECT_TRUE(dir.Exists(c.file)) << "a second reload within 2 s does nothing";
    }
    WPARAM full = 0;
    EXPECT_GE(Posted(WM_FRAME_RESUBSCRIBE, &full), 1);
    EXPECT_EQ(full, 1u);
}

TEST_F(KLineCommandsTest, IndicatorsByPlacementAndAreaCounts)
{
    // MA on K switches the moving average on.
    chart->areaIndex[0]->next->selected = 1;
    WORD del = VK_DELETE;
    chart->FormKeyDown(chart, del, TShiftState());
    ASSERT_EQ(TTechForm::MaOnK, 0);
    EXPECT_TRUE(chart->SelectIndicator("MA", true));
    EXPECT_EQ(TTechForm::MaOnK, 1);
    EXPECT_EQ(ConfigureMgr::Instance()->GetInt(5, "Parameter", "MaOnK", 0), 1);
    EXPECT_FALSE(chart->SelectIndicator("NOSUCH", true)) << "an unknown name changes nothing";

    // One area, then a sub-chart indicator: two areas of 0.6 and 0.4.
    chart->SetAreaCount(1);
    ASSERT_EQ(chart->areaCount, 1);
    EXPECT_TRUE(chart->SelectIndicator("KDJ", true));
    ASSERT_EQ(chart->areaCount, 2);
    EXPECT_STREQ(chart->areaIndex[1]->name, "KDJ");
    EXPECT_DOUBLE_EQ(chart->areaRatio[0], 0.6);
    EXPECT_DOUBLE_EQ(chart->areaRatio[1], 0.4);
    EXPECT_EQ(chart->activeArea, 1);

    // Next and previous step through sub-chart indicators and come back.
    chart->SwitchBottomPage(79);
    const std::string next = chart->areaIndex[1]->name;
    EXPECT_NE(next, "KDJ");
    EXPECT_EQ(GetKtIndexManager().FindIndex(next.c_str())->flags & INDEX_PLACEMENT_MASK, 0u);
    chart->SwitchBottomPage(77);
    EXPECT_STREQ(chart->areaIndex[1]->name, "KDJ");

    // Six areas with their default indicators, then two: the lines of the
    // dropped areas go, the others stay and are saved.
    chart->SetAreaCount(6);
    const char* const names[] = {"K", "VOL", "MACD", "AMOUNT", "RSI", "DMA"};
    for (int i = 2; i < 6; ++i)
        EXPECT_STREQ(chart->Attr.Graphs[i], names[i]);
    // The shipped store has no AMOUNT: that area stays empty.
    for (int i : {2, 4, 5})
        EXPECT_STREQ(chart->areaIndex[i]->name, names[i]);
    EXPECT_DOUBLE_EQ(chart->areaRatio[0], 0.4);
    for (int area : {1, 3}) {
        TLine* line = CreateLineObject(LK_HORIZONTAL);
        line->SetContext(chart->LineContextFor(area));
        line->State = 1;
        line->Anchors[0] = LinePoint{0, 0, chart->slotTimes[150], 1.0f, 1};
        chart->lines[chart->lineCount++] = line;
    }
    chart->SetAreaCount(2);
    EXPECT_EQ(chart->areaCount, 2);
    ASSERT_EQ(chart->lineCount, 1);
    EXPECT_EQ(chart->lines[0]->Context.AreaIndex, 1);
    std::string store;
    ASSERT_TRUE(ReadFileWhole(DrawnLineStorePath(), store));
    EXPECT_EQ(store.size(), 8u + 368u);
}

TEST_F(KLineCommandsTest, ParametersAreCheckedAndAnnouncedToTheOtherPanes)
{
    std::vector<std::string> told;
    SetMessageBoxHook([&](const MessageBoxCall& c) {
        told.push_back(c.text);
        return IDNO;
    });
    chart->N3Click(nullptr);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], u8"请先选中要修改参数的指标。  "_gbk);
    CKtIndex* macd = chart->areaIndex[2];
    macd->selected = 1;
    const double second = macd->GetParam(1)->value;
    ModalDriver<TIndexParamDlg> edit([](TIndexParamDlg* d) {
        d->Edits[0]->SetText("7");
        d->Edits[1]->SetText("99999"); // beyond its range
        d->Button1->Click();
    });
    chart->N3Click(nullptr);
    EXPECT_EQ(edit.Seen(), 1);
    EXPECT_EQ(double(macd->GetParam(0)->value), 7);
    EXPECT_LE(double(macd->GetParam(1)->value), double(macd->GetParam(1)->max)) << "never beyond the range";
    (void)second;
    WPARAM sender = 0;
    LPARAM period = -1;
    ASSERT_EQ(Posted(WM_USER_INDEX_PARAMS_CHANGED, &sender, &period), 1);
    EXPECT_EQ(sender, reinterpret_cast<WPARAM>(chart));
    EXPECT_EQ(period, 8);
}

TEST_F(KLineCommandsTest, FormulaEditingRefusesMainGraphsAndAsksBeforeASystemIndicator)
{
    std::vector<std::string> told;
    int answer = IDNO;
    SetMessageBoxHook([&](const MessageBoxCall& c) {
        told.push_back(c.text);
        return answer;
    });
    chart->areaIndex[0]->selected = 1;
    chart->F1Click(nullptr);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], u8"指标 K 不可修改。  "_gbk);
    chart->areaIndex[0]->selected = 0;
    chart->areaIndex[2]->selected = 1;
    CKtIndex* stored = GetKtIndexManager().FindIndex("MACD");
    stored->flags |= INDEX_SYSTEM | INDEX_PASSWORD;
    std::strcpy(stored->password, "Secret");
    chart->F1Click(nullptr);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_NE(told[1].find(u8"确定要修改系统指标吗"_gbk), std::string::npos);
    EXPECT_EQ(Posted(WM_USER_INDEX_CHANGED), 0);

    // Yes, a wrong password asked again, the right one in another case, and
    // an edited formula announced to the other panes.
    answer = IDYES;
    int asked = 0;
    TTimer typing(nullptr);
    typing.SetInterval(5);
    typing.OnTimer = [&](TObject*) {
        for (int i = Screen->FormCount() - 1; i >= 0; --i) {
            if (auto* d = dynamic_cast<TInputTextDlg*>(Screen->Forms(i)); d && d->Modal() && d->Visible()) {
                d->Edit1->SetText(++asked == 1 ? "wrong" : "SECRET");
                d->Button1->Click();
                return;
            }
            if (auto* e = dynamic_cast<TIndexEditorDlg*>(Screen->Forms(i)); e && e->Modal() && e->Visible()) {
                typing.SetEnabled(false);
                e->RichEdit1->SetText("DIF:EMA(CLOSE,SHORT)-EMA(CLOSE,LONG);");
                e->Button1->Click();
                if (e->ModalResult() != mrOk)
                    e->SetModalResult(mrCancel); // refused: the test fails below, without hanging
                return;
            }
        }
    };
    chart->F1Click(nullptr);
    EXPECT_EQ(asked, 2);
    WPARAM name = 0;
    ASSERT_EQ(Posted(WM_USER_INDEX_CHANGED, &name), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(name), "MACD");
    GetKtIndexManager().WaitForSaves();
}

TEST_F(KLineCommandsTest, TheDataWindowListsTheBars)
{
    chart->SwitchBottomPage(28);
    ASSERT_TRUE(chart->DataWindowShown());
    EXPECT_EQ(chart->Attr.Flags & 2u, 2u);
    EXPECT_EQ(chart->DrawGrid1->RowCount(), int(chart->barCount) + 1);
    COLORREF color;
    EXPECT_EQ(chart->DataCellText(6, 0, color), u8"持仓量"_gbk);
    EXPECT_EQ(chart->DataCellText(0, 1, color), "2023-01-02");
    EXPECT_EQ(chart->DataCellText(0, 2, color).size(), 10u);
    // Keys other than Esc stay with the grid.
    WORD key = VK_LEFT;
    chart->FormKeyDown(chart, key, TShiftState());
    EXPECT_EQ(key, VK_LEFT);
    GuiTest::DrawPending(page->Handle());
    SaveScreenshot(page->Handle(), "kline-data");
    key = VK_ESCAPE;
    chart->FormKeyDown(chart, key, TShiftState());
    EXPECT_FALSE(chart->DataWindowShown());
    EXPECT_EQ(chart->Attr.Flags & 2u, 0u);

    // A stock market lists the amount in ten thousands.
    WriteDays("sh", "600000", 50, 1050);
    chart->Notify(NOTIFY_SHOW, Find("600000", 1000), 0, 0);
    EXPECT_EQ(chart->DataCellText(6, 0, color), u8"成交额(万)"_gbk);
}

TEST_F(KLineCommandsTest, DataWindowCellsKeepThreePixelsAndShowStarsWhenTight)
{
    chart->SwitchBottomPage(28);
    ASSERT_TRUE(chart->DataWindowShown());
    TDrawGrid* grid = chart->DrawGrid1;
    COLORREF color;
    const std::string open = chart->DataCellText(1, 1, color);
    HDC measure = CreateCompatibleDC(nullptr);
    SelectObject(measure, grid->Font()->Handle());
    SIZE size{}, stars{};
    GetTextExtentPoint32(measure, open.c_str(), int(open.size()), &size);
    GetTextExtentPoint32(measure, "***", 3, &stars);
    DeleteDC(measure);
    ASSERT_GT(size.cx, stars.cx + 8);
    // The open column 4 pixels wider than its figure: too tight for the margins.
    grid->SetColWidths(1, size.cx + 4);
    grid->SetRow(grid->RowCount() - 1);
    grid->SetTopRow(1);
    grid->Invalidate();
    GuiTest::PumpUntil([&] { return !GetUpdateRect(grid->Handle(), nullptr, FALSE); }, 5000);

    HDC dc = GetDC(grid->Handle());
    // Columns of a cell painted in another colour than its top left corner.
    auto inked = [&](int col, int row) {
        const RECT r = grid->CellRect(col, row);
        const COLORREF back = GetPixel(dc, r.left, r.top);
        std::vector<int> xs;
        for (int x = r.left; x < r.right; ++x)
            for (int y = r.top; y < r.bottom; ++y)
                if ((GetPixel(dc, x, y) & 0xFFFFFF) != (back & 0xFFFFFF)) {
                    xs.push_back(x - r.left);
                    break;
                }
        return xs;
    };

    // A heading of a figure column sits at the right edge, 3 pixels in.
    const int width = grid->ColWidths(2);
    std::vector<int> xs = inked(2, 0);
    ASSERT_FALSE(xs.empty());
    EXPECT_GT(xs.front(), width / 2) << "right-aligned, not centred";
    EXPECT_LE(xs.back(), width - 3);

    xs = inked(1, 1);
    ASSERT_FALSE(xs.empty());
    EXPECT_LE(xs.back(), 2 + stars.cx) << "\"***\" at the left, not the figure";
    ReleaseDC(grid->Handle(), dc);

    // Without bars only the backgrounds are filled, the headings included.
    const uint32_t bars = chart->barCount;
    chart->barCount = 0;
    grid->Invalidate();
    GuiTest::PumpUntil([&] { return !GetUpdateRect(grid->Handle(), nullptr, FALSE); }, 5000);
    dc = GetDC(grid->Handle());
    EXPECT_TRUE(inked(2, 0).empty());
    ReleaseDC(grid->Handle(), dc);
    chart->barCount = bars;
}

TEST_F(KLineCommandsTest, ContextMenusAxisModesAndInversion)
{
    std::vector<std::string> offered;
    SetMenuChoiceHook([&](TMenuItem* root) -> TMenuItem* {
        offered.clear();
        for (int i = 0; i < root->Count(); ++i)
            if (root->Items(i)->Visible)
                offered.push_back(root->Items(i)->Caption());
        return nullptr;
    });
    chart->areaIndex[2]->selected = 1;
    chart->ShowContextMenu(10, 10);
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_EQ(offered[0], u8"删除指标(&D)"_gbk);
    // The first selected indicator, area by area, decides: the main chart's head stays.
    chart->PopupMenu1Popup(chart->PopupMenu1);
    EXPECT_TRUE(chart->EraseIdx->Visible);
    chart->areaIndex[0]->selected = 1;
    chart->PopupMenu1Popup(chart->PopupMenu1);
    EXPECT_FALSE(chart->EraseIdx->Visible);
    chart->areaIndex[0]->selected = 0;
    chart->areaIndex[2]->selected = 0;
    chart->ShowContextMenu(10, 10);
    EXPECT_GT(offered.size(), 3u) << "the chart menu";
    EXPECT_FALSE(chart->EraseIdx->Visible);

    // Captions carry the hotkeys of the main frame's commands.
    chart->UpdateMenuHotkeys();
    EXPECT_EQ(chart->CycleItems[8]->Caption().rfind(u8"日线      "_gbk, 0), 0u);
    EXPECT_EQ(chart->N29->Caption().rfind(u8"商品叠加      "_gbk, 0), 0u);

    chart->V1Click(chart->P1);
    EXPECT_TRUE(chart->P1->Checked());
    EXPECT_EQ(frame.axisMode, 1);

    // Sub-chart inversion while the axis is upright: asked, No keeps it upright.
    std::vector<std::string> told;
    SetMessageBoxHook([&](const MessageBoxCall& c) {
        told.push_back(c.text);
        return IDNO;
    });
    TTechForm::ReverseSub = false;
    chart->N39Click(nullptr);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], u8"坐标反转尚未启用。是否现在启用？  "_gbk);
    EXPECT_FALSE(chart->N37->Checked());
    EXPECT_EQ(ConfigureMgr::Instance()->GetInt(5, "Parameter", "ReverseSub", 0), 1);

    // Zoom from the settings: out of range or unchanged, nothing.
    chart->SetZoomLevel(29);
    EXPECT_EQ(chart->zoomLevel, 16);
    chart->SetZoomLevel(20);
    EXPECT_EQ(chart->zoomLevel, 20);

    // A padded indicator item selects its indicator in the active area.
    TMenuItem item(nullptr);
    item.SetCaption("MACD            moving averages");
    chart->activeArea = 1;
    chart->RefreshIndex(&item);
    EXPECT_STREQ(chart->areaIndex[1]->name, "MACD");
}

TEST_F(KLineCommandsTest, ThePropertyWordIsAppliedByBit)
{
    const int axisLeft = chart->AxisLeftWidth();
    ASSERT_GT(axisLeft, 0);
    WritePrivateProfileString("UI", "Property", "64", "..\\cfg\\defui.ini");
    ConfigureMgr::Instance()->ClearCaches();
    chart->ReloadProperties();
    EXPECT_EQ(chart->AxisLeftWidth(), 0);
    EXPECT_GT(chart->AxisRightWidth(), 0);
    EXPECT_EQ(chart->PlotRect(0).left, chart->areaRect[0].left) << "laid out again";
}

}  // namespace

TEST_F(KLineCommandsTest, ThePaneRecordKeepsParametersReferenceLinesAndTheOverlayBytes)
{
    WriteDays("cffex", "IF1406", 200, 390000, 0, 2000);
    chart = Open(Find("IF1405", 2300), [](MVCDATA_16& d) {
        std::strcpy(d.Graphs[2], "KDJ");
        d.ArbitrageKind = 7; // left from an earlier spread chart
        d.OverlayMode = 0;
    });
    ASSERT_NE(chart, nullptr);
    ASSERT_STREQ(chart->Data->Graphs[2], "KDJ");
    page->PrepareViewRecord(chart);
    const MVCDATA_16& d = *chart->Data;
    EXPECT_EQ(d.IsArbitrage, 0);
    EXPECT_EQ(d.OverlayMode, 1) << "no overlay";
    EXPECT_EQ(d.ArbitrageKind, 0) << "no overlay";
    // KDJ of the shipped store: N 9, M1 3, M2 3; reference lines 20, 50, 80.
    EXPECT_EQ(std::vector<double>(d.Params[2], d.Params[2] + 3), (std::vector<double>{9, 3, 3}));
    for (int j = 0; j < 3; ++j) {
        double value;
        std::memcpy(&value, d.RefLines[2][j].bytes + 8, 8);
        EXPECT_EQ(value, 20.0 + 30 * j) << j;
    }
    EXPECT_EQ(std::vector<uint8_t>(d.RefLines[2][3].bytes + 8, d.RefLines[2][3].bytes + 16),
              std::vector<uint8_t>(8, 0xFF))
        << "three lines end the area's list";
    // MA over the main chart: 5, 10, 20, 60.
    ASSERT_STREQ(d.MainIndicators[0], "MA");
    EXPECT_EQ(std::vector<double>(d.MainParams[0], d.MainParams[0] + 4), (std::vector<double>{5, 10, 20, 60}));

    // A spread chart on the low prices: its price item and type go into the record.
    chart->V1Click(chart->P1);
    chart->StartArbitrage(Find("IF1406", 2300), 2, 1, true);
    EXPECT_EQ(frame.axisMode, 0) << "the frame's 数值坐标 is checked with the view's";
    page->PrepareViewRecord(chart);
    EXPECT_EQ(d.IsArbitrage, 1);
    EXPECT_EQ(d.ArbitrageKind, 2);
    EXPECT_EQ(d.OverlayMode, 1);
}
