// The K-line pane from the keyboard and the mouse: paging and cursor keys,
// zoom, the Delete precedence, Enter and Esc; the time-axis and separator
// drags, zones, maximising and the quick-overlay menu.
#include "KLineFixture.h"
#include "charts/kline/LineStores.h"
#include "charts/lines/Line.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/UserMessages.h"
#include "platform/File.h"
#include "platform/VclMenus.h"

#include <string>
#include <vector>

namespace {

// Runs the chart on one daily series of 1000 bars and drives its handlers directly, so a test
// checks the state a key or mouse event leaves behind. Index 999 is the newest bar, and a
// scrollStart of -1 means the window follows it.
class KLineInputTest : public KLineChartTest {
protected:
    void SetUp() override
    {
        // The order matters: the base loads the market table that Find searches, and the bars must
        // be on disk before Open builds the pane that reads them. A failed assertion here keeps
        // the test body from running, so the tests use chart without checking it again.
        KLineChartTest::SetUp();
        WriteDays("cffex", "IF1405", 1000, 390000);
        chart = Open(Find("IF1405", 2300));
        ASSERT_NE(chart, nullptr);
        ASSERT_EQ(chart->slotCount, 1000u);
    }
    void TearDown() override
    {
        // The menu hooks capture locals of the test body, which are gone by now, so the hook is
        // dropped before the base closes the page.
        SetMenuChoiceHook({});
        KLineChartTest::TearDown();
    }
    // A plot of exactly `plot` pixels beside the 61-pixel axis.
    void PlotOf(int plot) { chart->chartRect.right = chart->chartRect.left + 61 + plot; }
    // FormKeyDown takes the key by reference and sets it to 0 once handled. The copy makes that
    // visible, and it is expected even of keys that change nothing, such as Down at zoom level 0.
    void Key(WORD key, TShiftState shift = TShiftState())
    {
        WORD k = key;
        chart->FormKeyDown(chart, k, shift);
        EXPECT_EQ(k, 0) << "every key is swallowed";
    }
    // Press, Move and Release call the handlers with client coordinates of the chart. The real
    // pointer does not move, and a drag is a Press, some Moves and a Release, in that order.
    void Press(int x, int y) { chart->FormMouseDown(chart, mbLeft, TShiftState(), x, y); }
    void Move(int x, int y) { chart->FormMouseMove(chart, TShiftState(), x, y); }
    void Release(int x, int y) { chart->FormMouseUp(chart, mbLeft, TShiftState(), x, y); }
    // The middle row of the K area, worked out from the current layout at each call, so it stays
    // right after areas are resized.
    int MainRow() const { return (chart->areaRect[0].top + chart->areaRect[0].bottom) / 2; }

    // Belongs to the page, not to the test: once page is reset the pointer must not be used again.
    TTechForm* chart = nullptr;
};

TEST_F(KLineInputTest, PagingKeysMoveByHalfOrAlmostAWindow)
{
    PlotOf(600); // 100 bars of 6 pixels; the newest window starts at 1000 - 93
    ASSERT_EQ(chart->FullWindowStart(), 907u);
    // from and to are scrollStart values. With 100 bars in the window Shift moves by 50 and Ctrl
    // by 95, five bars less than the window. Counted from 907, that gives 907 - 50 = 857 and 907 -
    // 95 = 812. Going right, 857 + 50 reaches 907, which is stored as -1, and 30 - 50 stops at 0.
    struct Case {
        const char* what;
        int from;
        WORD key;
        TShiftStateFlag shift;
        int to;
    } cases[] = {
        {"Shift+Left from the newest bars", -1, VK_LEFT, ssShift, 857},
        {"Ctrl+Left from the newest bars", -1, VK_LEFT, ssCtrl, 812},
        {"Shift+Right reaching the newest window", 857, VK_RIGHT, ssShift, -1},
        {"Ctrl+Right", 0, VK_RIGHT, ssCtrl, 95},
        {"Shift+Left near the start", 30, VK_LEFT, ssShift, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chart->scrollStart = c.from;
        // The width is set by hand, so it is set again for each case: the step depends on it, and
        // a layout made during the previous key must not change the result.
        PlotOf(600);
        Key(c.key, TShiftState(c.shift));
        EXPECT_EQ(chart->scrollStart, c.to);
    }
    // A window of six bars moves by one with Ctrl.
    PlotOf(36);
    // 36 pixels hold six bars of 6 pixels, and six less the five bars of overlap leaves a step of
    // one: 500 becomes 499.
    chart->scrollStart = 500;
    Key(VK_LEFT, TShiftState(ssCtrl));
    EXPECT_EQ(chart->scrollStart, 499);
}

TEST_F(KLineInputTest, ZoomHomeEndAndCursorKeysStopAtTheirEnds)
{
    // Zoom through the window's own key messages.
    chart->zoomLevel = 28;
    // SendMessage returns after the window has handled the key, so the level can be read on the
    // next line. 28 is the highest level, and Up leaves it there.
    SendMessage(chart->Handle(), WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(chart->zoomLevel, 28);
    SendMessage(chart->Handle(), WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(chart->zoomLevel, 27);
    chart->zoomLevel = 0;
    Key(VK_DOWN);
    EXPECT_EQ(chart->zoomLevel, 0);
    chart->zoomLevel = 16;

    // Home and End need the cross-hair.
    chart->scrollStart = 300;
    // Without the cross-hair the key is still swallowed but the window stays at 300. The same key
    // scrolls to 0 further down, once the double click has switched the cross-hair on.
    Key(VK_HOME, TShiftState(ssCtrl));
    EXPECT_EQ(chart->scrollStart, 300);
    // The position is packed as in a mouse message, with x in the low 16 bits and y in the high
    // 16.
    chart->ChartDoubleClick(0, uint32_t(400) | uint32_t(MainRow()) << 16);
    ASSERT_TRUE(chart->cursorVisible);
    EXPECT_TRUE(chart->Panel2->Visible());
    // With Ctrl or Shift, Home and End move the window to the oldest or newest bars. Without a
    // modifier they move the cross-hair to the first visible or the last bar.
    Key(VK_HOME, TShiftState(ssCtrl));
    EXPECT_EQ(chart->scrollStart, 0);
    Key(VK_END, TShiftState(ssShift));
    EXPECT_EQ(chart->scrollStart, -1);
    Key(VK_HOME);
    EXPECT_EQ(chart->cursorIndex, int(chart->FirstVisibleIndex()));
    EXPECT_EQ(chart->cursorShape, 8) << "the keyboard cross-hair";
    Key(VK_END);
    EXPECT_EQ(chart->cursorIndex, 999);

    // Right on the newest bar while following it does nothing; after
    // scrolling back it returns to the newest window.
    Key(VK_RIGHT);
    EXPECT_EQ(chart->cursorIndex, 999);
    EXPECT_EQ(chart->scrollStart, -1);
    // The cross-hair is on the newest bar but the window is pinned at bar 100. Right has no
    // further bar to go to, so it puts the window back to following, which is -1.
    chart->scrollStart = 100;
    chart->cursorIndex = 999;
    Key(VK_RIGHT);
    EXPECT_EQ(chart->scrollStart, -1);
    // Left at the oldest bar does nothing.
    chart->scrollStart = 0;
    chart->cursorIndex = 0;
    Key(VK_LEFT);
    EXPECT_EQ(chart->cursorIndex, 0);
    EXPECT_EQ(chart->scrollStart, 0);
    // One bar left from inside the window.
    chart->cursorIndex = 10;
    Key(VK_LEFT);
    EXPECT_EQ(chart->cursorIndex, 9);
}

TEST_F(KLineInputTest, DeleteTakesLinesThenChainedIndicatorsThenSubCharts)
{
    // Nothing selected: nothing happens.
    Key(VK_DELETE);
    EXPECT_EQ(chart->areaCount, 3);
    ASSERT_NE(chart->areaIndex[0]->next, nullptr);

    // A chained MA on K: gone, and the switch is written off.
    chart->areaIndex[0]->next->selected = 1;
    Key(VK_DELETE);
    EXPECT_EQ(chart->areaIndex[0]->next, nullptr);
    EXPECT_EQ(TTechForm::MaOnK, 0);
    // The default passed here is 1, so a result of 0 shows that the switch was really written to
    // the configuration and not just cleared in MaOnK.
    EXPECT_EQ(ConfigureMgr::Instance()->GetInt(5, "Parameter", "MaOnK", 1), 0);

    // The VOL sub-chart, asked first; No keeps it.
    std::vector<std::string> asked;
    // The hook reads answer by reference, so changing the variable later changes the reply without
    // setting the hook again.
    int answer = IDNO;
    SetMessageBoxHook([&](const MessageBoxCall& c) {
        asked.push_back(c.text);
        return answer;
    });
    // A line drawn on area 2, the MACD. Removing VOL shifts the areas below it up by one, and the
    // line has to follow its own area. The chart's line table takes the pointer, and the test does
    // not free it.
    TLine* line = CreateLineObject(LK_HORIZONTAL);
    line->SetContext(chart->LineContextFor(2));
    line->State = 1;
    line->Anchors[0] = LinePoint{0, 0, chart->slotTimes[990], 1.0f, 1};
    chart->lines[chart->lineCount++] = line;
    chart->areaIndex[1]->selected = 1;
    Key(VK_DELETE);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], u8"删除副图？  "_gbk);
    EXPECT_EQ(chart->areaCount, 3);
    answer = IDYES;
    // Both heights are taken before the deletion because the layout changes with it. The K area is
    // expected to gain exactly the rows VOL had.
    const int mainBottom = chart->areaRect[0].bottom, volHeight = chart->areaRect[1].bottom - chart->areaRect[1].top;
    // The refused Delete left VOL selected, so the key is simply pressed again.
    Key(VK_DELETE);
    ASSERT_EQ(chart->areaCount, 2);
    EXPECT_STREQ(chart->areaIndex[1]->name, "MACD");
    EXPECT_EQ(chart->areaRect[0].bottom, mainBottom + volHeight);
    EXPECT_NEAR(chart->areaRatio[0] + chart->areaRatio[1], 1.0, 1e-9);
    EXPECT_TRUE(chart->AreaItems[1]->Checked());
    EXPECT_EQ(line->Context.AreaIndex, 1) << "the MACD line moved up with its area";
    std::string store;
    ASSERT_TRUE(ReadFileWhole(DrawnLineStorePath(), store));
    // The store is an 8-byte header followed by 368 bytes for each line. One line gives 376 bytes,
    // and its record starts with the name of its area, so the text is read at offset 8.
    ASSERT_EQ(store.size(), 8u + 368u);
    EXPECT_STREQ(store.data() + 8, "MACD");

    // A line under the mouse resting on its anchor goes first.
    chart->UpdateLineFrames();
    // Turns the anchor's time and price into pixels in the line's present area, which moved when
    // VOL went. The mouse is then placed exactly on that pixel.
    PointToPixel(line->Anchors[0], line->Context);
    chart->mousePoint = POINT{line->Anchors[0].x, line->Anchors[0].y};
    chart->cursorShape = 6;
    // MACD is selected as well, so both the line and the sub-chart could be deleted. This is what
    // puts the precedence to the test.
    chart->areaIndex[1]->selected = 1;
    Key(VK_DELETE);
    EXPECT_EQ(chart->lineCount, 0);
    EXPECT_EQ(chart->areaCount, 2) << "the line went, not the sub-chart";
    ASSERT_TRUE(ReadFileWhole(DrawnLineStorePath(), store));
    // Just the header remains, so the deletion of the last line has also reached the store.
    EXPECT_EQ(store.size(), 8u);
}

TEST_F(KLineInputTest, EscapeClosesTheValuePanelThenGoesBack)
{
    chart->ChartDoubleClick(0, uint32_t(400) | uint32_t(MainRow()) << 16);
    ASSERT_TRUE(chart->Panel2->Visible());
    Key(VK_ESCAPE);
    EXPECT_FALSE(chart->cursorVisible);
    EXPECT_FALSE(chart->Panel2->Visible());
    EXPECT_EQ(chart->cursorIndex, -1);
}

TEST_F(KLineInputTest, TimeAxisDragScrollsByWholeBars)
{
    PlotOf(600);
    const int y = chart->chartRect.bottom - 8;
    Press(300, y);
    ASSERT_TRUE(chart->axisDragging);
    Move(305, y);
    EXPECT_EQ(chart->scrollStart, -1) << "less than a bar changes nothing";
    Move(360, y); // ten bars to the right: older bars
    EXPECT_EQ(chart->scrollStart, 907) << "the first move fixes the newest window's start";
    // Another 60 pixels at 6 pixels a bar are ten bars further back: 907 - 10 = 897. Moving back
    // by the same distance returns to 907, which is the newest window again.
    Move(420, y);
    EXPECT_EQ(chart->scrollStart, 897);
    Move(360, y);
    EXPECT_EQ(chart->scrollStart, -1) << "back at the newest window it follows the newest bars again";
    Release(360, y);
    EXPECT_FALSE(chart->axisDragging);
}

TEST_F(KLineInputTest, SeparatorDragLeavesEachArea32Rows)
{
    // A copy, since the drag changes areaRect. The top row of VOL is where the separator to the K
    // area is grabbed.
    const RECT vol = chart->areaRect[1];
    Press(400, vol.top);
    ASSERT_EQ(chart->dragging, 1);
    // Would leave the K area five rows. The drag stops at 32, with VOL starting right where K ends
    // and the ratios still adding up to 1.
    Move(400, chart->areaRect[0].top + 5);
    Release(400, chart->areaRect[0].top + 5);
    EXPECT_EQ(chart->dragging, 0);
    EXPECT_EQ(chart->areaRect[0].bottom - chart->areaRect[0].top, 32);
    EXPECT_EQ(chart->areaRect[1].top, chart->areaRect[0].bottom);
    EXPECT_NEAR(chart->areaRatio[0] + chart->areaRatio[1] + chart->areaRatio[2], 1.0, 1e-9);
}

TEST_F(KLineInputTest, UpAndDownStepThroughTheTickListWhileItIsBrowsed)
{
    chart->Panel1->SetVisible(true);
    chart->StringGrid1->SetRowCount(6);
    chart->StringGrid1->SetRow(3);
    // While browsing, Up and Down move the selected row of the tick list: 3 goes to 2, then twice
    // down to 4. With the flag off the same key zooms in and the row stays at 4.
    chart->browseMode = true;
    const int zoom = chart->zoomLevel;
    Key(VK_UP);
    EXPECT_EQ(chart->StringGrid1->Row(), 2);
    Key(VK_DOWN);
    Key(VK_DOWN);
    EXPECT_EQ(chart->StringGrid1->Row(), 4);
    EXPECT_EQ(chart->zoomLevel, zoom) << "browsing does not zoom";
    chart->browseMode = false;
    Key(VK_UP);
    EXPECT_EQ(chart->zoomLevel, zoom + 1);
    EXPECT_EQ(chart->StringGrid1->Row(), 4);
}

TEST_F(KLineInputTest, ClosingThePaneInTheMiddleOfADragFreesTheMouse)
{
    // The clip rectangle before any press, the measure for whether the mouse is confined and later
    // free again.
    RECT screen;
    GetClipCursor(&screen);
    for (bool zone : {false, true}) {
        SCOPED_TRACE(zone ? "zone press" : "separator drag");
        if (!chart)
            chart = Open(Find("IF1405", 2300));
        ASSERT_NE(chart, nullptr);
        Press(400, zone ? MainRow() : chart->areaRect[1].top);
        ASSERT_TRUE(zone ? chart->rubberBand : chart->dragging != 0);
        RECT clip;
        GetClipCursor(&clip);
        ASSERT_NE(clip.bottom - clip.top, screen.bottom - screen.top) << "the mouse is confined";
        if (zone)
            EXPECT_EQ(clip.top, chart->ClientToScreen(POINT{0, chart->areaRect[0].top + KLINE_AREA_TITLE}).y)
                << "below the title strip";
        // Destroys the page while the button is still down. No Release is sent, so closing the
        // pane itself has to lift the confinement.
        page.reset();
        chart = nullptr;
        GetClipCursor(&clip);
        EXPECT_EQ(clip.top, screen.top);
        EXPECT_EQ(clip.bottom, screen.bottom);
        // Frees the mouse even if the checks above failed, so that a failure in one pass does not
        // confine it in the next.
        ClipCursor(nullptr);
    }
}

TEST_F(KLineInputTest, ZonesZoomFromFiveBarsAndOfferTheirMenu)
{
    std::vector<std::string> offered;
    int pick = 0;
    // Stands in for the user: it records the captions and returns the entry whose Tag equals pick,
    // or null to dismiss the menu.
    SetMenuChoiceHook([&](TMenuItem* root) -> TMenuItem* {
        offered.clear();
        for (int i = 0; i < root->Count(); ++i)
            offered.push_back(root->Items(i)->Caption());
        for (int i = 0; i < root->Count(); ++i)
            if (root->Items(i)->Tag() == pick)
                return root->Items(i);
        return nullptr;
    });
    PlotOf(500);
    const int y = MainRow(), x0 = chart->chartRect.left + 61 + 100;
    // Four bars: erased, no menu, no zoom.
    Press(x0, y);
    ASSERT_TRUE(chart->rubberBand);
    // 24 pixels at 6 pixels a bar are four bars, one short of a zone. The next drag of 30 pixels
    // is five bars and is the shortest that opens the menu.
    Move(x0 + 24, y + 30);
    EXPECT_TRUE(chart->rubberBandDrawn);
    Release(x0 + 24, y + 30);
    EXPECT_TRUE(offered.empty());
    EXPECT_EQ(chart->zoomLevel, 16);
    EXPECT_FALSE(chart->rubberBand);
    // Five bars: the menu, dismissed.
    Press(x0, y);
    Move(x0 + 30, y + 30);
    Release(x0 + 30, y + 30);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0], u8"区间放大 (&Z)"_gbk);
    EXPECT_EQ(offered[1], u8"区间统计 (&S)"_gbk);
    EXPECT_EQ(chart->zoomLevel, 16);
    // Ten bars on 500 pixels zoom to the largest pitch up to 50: level 28.
    pick = 1;
    // Sets the width the new pitch is worked out from: 500 pixels over ten bars allow up to 50
    // pixels a bar.
    PlotOf(500);
    Press(x0, y);
    Move(x0 + 60, y + 30);
    Release(x0 + 60, y + 30);
    EXPECT_EQ(chart->zoomLevel, 28);
}

TEST_F(KLineInputTest, DoubleClicksMaximiseASubChartAndToggleTheCrossHair)
{
    const std::vector<double> before(chart->areaRatio, chart->areaRatio + 3);
    const int y = chart->chartRect.bottom - 8; // the time strip, below the last sub-chart
    chart->ChartDoubleClick(0, uint32_t(400) | uint32_t(y) << 16);
    EXPECT_TRUE(chart->areaMaximised);
    // VOL is folded to nothing while K keeps its share, so the MACD gains all of VOL's room. The
    // second double click must bring back the ratios saved in before.
    EXPECT_DOUBLE_EQ(chart->areaRatio[1], 0);
    EXPECT_DOUBLE_EQ(chart->areaRatio[0], before[0]);
    EXPECT_EQ(chart->areaRect[1].bottom - chart->areaRect[1].top, 0);
    chart->ChartDoubleClick(0, uint32_t(400) | uint32_t(y) << 16);
    EXPECT_FALSE(chart->areaMaximised);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(chart->areaRatio[i], before[size_t(i)]);
    // Inside the main chart: the cross-hair on and off.
    chart->mousePoint = POINT{400, MainRow()};
    chart->ChartDoubleClick(0, uint32_t(400) | uint32_t(MainRow()) << 16);
    EXPECT_TRUE(chart->cursorVisible);
    EXPECT_EQ(chart->cursorIndex, chart->SlotAt(400));
    chart->ChartDoubleClick(0, uint32_t(400) | uint32_t(MainRow()) << 16);
    EXPECT_FALSE(chart->cursorVisible);
    EXPECT_EQ(chart->cursorIndex, -1);
}

TEST_F(KLineInputTest, MaximisingLeavesTheTimeAxisAsItWas)
{
    // Draws the chart and copies the pixels of the time strip row by row, without the strip's top
    // row. Two results are equal only if every pixel of the dates and axis is.
    auto timeStrip = [&] {
        chart->RenderChart();
        std::vector<uint32_t> out;
        const RECT c = chart->chartRect;
        for (int y = c.bottom - KLINE_TIME_STRIP + 1; y < c.bottom; ++y)
            for (int x = c.left; x < c.right; ++x) {
                BYTE r, g, b;
                chart->chartBitmap.GetPixel(x, y, &r, &g, &b);
                out.push_back(uint32_t(RGB(r, g, b)));
            }
        return out;
    };
    const std::vector<uint32_t> before = timeStrip();
    ASSERT_GE(chart->areaCount, 3);
    // The volume chart takes the room of the others; the folded MACD sits on the time axis.
    const RECT vol = chart->areaRect[1];
    chart->ChartDoubleClick(0, uint32_t(400) | uint32_t((vol.top + vol.bottom) / 2) << 16);
    ASSERT_TRUE(chart->areaMaximised);
    // Makes sure the case is the intended one: the folded MACD has less height than a title strip
    // needs, so a title drawn there would run into the dates.
    ASSERT_LT(chart->areaRect[2].bottom - chart->areaRect[2].top, KLINE_AREA_TITLE);
    EXPECT_EQ(timeStrip(), before) << "no title of a folded sub-chart over the dates";
    // Holds left, top, right and bottom in that order, so entries 2 and 0 give the width. A width
    // of 0 leaves no place for a click to hit.
    const int* hit = chart->areaIndex[2]->titleRect;
    EXPECT_EQ(hit[2] - hit[0], 0) << "and nothing there to click";
}

TEST_F(KLineInputTest, TheOverlayLinkTakesTheHoverColourUnderTheMouse)
{
    chart->RefreshChart(true);
    const RECT link = chart->overlayLinkRect;
    ASSERT_GT(link.right, link.left);
    // Looks for one pixel of the hover colour in the window itself. No messages are pumped between
    // the move and this look, so the move has to repaint the link at once.
    auto hovered = [&] {
        HDC dc = GetDC(chart->Handle());
        bool found = false;
        for (int y = link.top; y < link.bottom && !found; ++y)
            for (int x = link.left; x < link.right && !found; ++x)
                found = (GetPixel(dc, x, y) & 0xFFFFFF) == RGB(255, 150, 63);
        ReleaseDC(chart->Handle(), dc);
        return found;
    };
    EXPECT_FALSE(hovered());
    Move(link.left + 3, link.top + 3);
    EXPECT_TRUE(hovered());
}

TEST_F(KLineInputTest, QuickOverlayMenuOfAPlainInstrumentOffersOnlyThePicker)
{
    std::vector<std::pair<std::string, bool>> items;
    SetMenuChoiceHook([&](TMenuItem* root) -> TMenuItem* {
        for (int i = 0; i < root->Count(); ++i)
            items.emplace_back(root->Items(i)->Caption(), root->Items(i)->Enabled);
        return nullptr;
    });
    // A second future with bars on disk as well. It must still not be offered once the chart shows
    // a stock.
    WriteDays("cffex", "IF1406", 100, 391000);
    const STKPTR stock = Find("600000", 1000);
    ASSERT_TRUE(stock.IsValid());
    // Switches the open chart to the stock. The refresh that follows lays out the link again, so
    // its rectangle is read after it.
    chart->Notify(NOTIFY_SHOW, stock, 0, 0);
    chart->RefreshChart(true);
    const RECT link = chart->overlayLinkRect;
    ASSERT_GT(link.right, link.left);
    Press(link.left + 2, link.top + 2);
    // The hook appends without clearing, so two entries also mean that the menu came up once.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].first, u8"选择商品 (&S)"_gbk);
    EXPECT_TRUE(items[0].second);
    EXPECT_EQ(items[1].first, u8"取消叠加 (&C)"_gbk);
    EXPECT_FALSE(items[1].second);
}

// Uses the plain chart fixture because the name table must be replaced and loaded again before a
// chart is opened.
TEST_F(KLineChartTest, QuickOverlayMenuOfAnIndexFutureOffersTheCsi300IndexAndTheIndexFutures)
{
    // The index sits in the stock market (id 1000), which is not the first market of the table.
    using namespace fixture;
    dir.Write(CacheFile("sh", "nametbl"),
              Bytes<NameTableEntry>({Instrument(1, "000001", u8"上证指数"_gbk.c_str()),
                                     Instrument(1, "000300", u8"沪深300"_gbk.c_str()),
                                     Instrument(0, "600000", u8"浦发银行"_gbk.c_str())}));
    Load();
    WriteDays("cffex", "IF1405", 100, 390000);
    TTechForm* chart = Open(Find("IF1405", 2300));
    ASSERT_NE(chart, nullptr);
    std::vector<std::string> items;
    SetMenuChoiceHook([&](TMenuItem* root) -> TMenuItem* {
        for (int i = 0; i < root->Count(); ++i)
            items.push_back(root->Items(i)->Caption());
        return nullptr;
    });
    chart->RefreshChart(true);
    const RECT link = chart->overlayLinkRect;
    ASSERT_GT(link.right, link.left);
    chart->FormMouseDown(chart, mbLeft, TShiftState(), link.left + 2, link.top + 2);
    // This fixture does not clear the menu hook in its TearDown, and the hook refers to items, so
    // it is removed here.
    SetMenuChoiceHook({});
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items[0], u8"沪深300"_gbk);
    EXPECT_EQ(items[1], u8"沪深1405"_gbk);
    EXPECT_EQ(items[2], u8"沪深1406"_gbk);
    EXPECT_EQ(items.back(), u8"取消叠加 (&C)"_gbk);
}

}  // namespace

namespace {

// Covers walking through an instrument list with the paging keys, and who holds that list.
// LiveStkLists is compared before and after to show that a list has gone.
class KLinePagingTest : public KLineChartTest {
protected:
    // Twenty days of two futures and a stock, the chart on the first of them.
    TTechForm* OpenOnThree(std::vector<STKPTR>& items)
    {
        WriteDays("cffex", "IF1405", 20, 390000);
        WriteDays("cffex", "IF1406", 20, 391000);
        WriteDays("sh", "600000", 20, 1050);
        items = {Find("IF1405", 2300), Find("IF1406", 2300), Find("600000", 1000)};
        return Open(items[0]);
    }
};

TEST_F(KLinePagingTest, PagingChangesTheQuotePageAtOnceAndTheChartOnRelease)
{
    // The three lengths differ, so barCount tells whose bars are loaded: 120, 80 or 60.
    WriteDays("cffex", "IF1405", 120, 390000);
    WriteDays("cffex", "IF1406", 80, 391000);
    WriteDays("sh", "600000", 60, 1050);
    TTechForm* chart = Open(Find("IF1405", 2300));
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(chart->barCount, 120u);
    // A list of three at position 0: PageUp goes to the last.
    const STKPTR items[] = {Find("IF1405", 2300), Find("IF1406", 2300), Find("600000", 1000)};
    STKLIST* list = NewStkList(items, 3);
    // This one hold passes to the chart with AdoptList; the test does not release it.
    HoldStkList(list);
    chart->AdoptList(list, 0);
    WORD key = VK_PRIOR;
    chart->FormKeyDown(chart, key, TShiftState());
    EXPECT_EQ(chart->Attr.Instrument.index, items[2].index);
    EXPECT_EQ(chart->Attr.Instrument.market, items[2].market);
    // Held PageDown: the instrument follows every repeat, the bars stay.
    for (int repeat = 0; repeat < 2; ++repeat) {
        // Set afresh for each repeat because the handler clears the key. From the last position,
        // 2, the two repeats go round to 0 and on to 1, which is IF1406.
        key = VK_NEXT;
        chart->FormKeyDown(chart, key, TShiftState());
    }
    EXPECT_EQ(chart->Attr.Instrument.index, items[1].index);
    EXPECT_EQ(chart->barCount, 120u) << "nothing is reloaded while the key is held";
    chart->browseMode = true;
    key = VK_NEXT;
    chart->FormKeyUp(chart, key, TShiftState());
    EXPECT_EQ(chart->barCount, 80u) << "the release reloads once";
    EXPECT_FALSE(chart->browseMode) << "the side panel starts afresh for the new instrument";
}

// An instrument shown from elsewhere without a list ends the walk through the
// old one: paging then follows the instrument's own block or market.
TEST_F(KLinePagingTest, AnInstrumentShownWithoutAListDropsTheListItCameWith)
{
    std::vector<STKPTR> items;
    TTechForm* chart = OpenOnThree(items);
    ASSERT_NE(chart, nullptr);
    // Counted before the list is made, so being back at this number means the list has been freed.
    const int before = LiveStkLists();
    STKLIST* list = NewStkList(items.data(), 3);
    HoldStkList(list);
    chart->AdoptList(list, 0);
    chart->Notify(NOTIFY_SHOW, items[2], 0, 0);
    EXPECT_EQ(LiveStkLists(), before) << "the list is let go";
    // If the old list were still in use, the next entry would be a future, whether the walk went
    // on from position 0 or wrapped from position 2. Staying in the stock's market therefore rules
    // it out.
    WORD key = VK_NEXT;
    chart->FormKeyDown(chart, key, TShiftState());
    EXPECT_EQ(chart->Attr.Instrument.market, items[2].market) << "the next instrument of its own market";
    EXPECT_FALSE(chart->Attr.Instrument.index == items[2].index);
}

// The sender of a record holds its list once for the chart (as the page does
// for linked panes): the chart adds no hold of its own, so the list goes once
// the sender lets go and the chart moves on without a list.
TEST_F(KLinePagingTest, AListHandedInARecordIsHeldOnlyOnceByTheChart)
{
    std::vector<STKPTR> items;
    TTechForm* chart = OpenOnThree(items);
    ASSERT_NE(chart, nullptr);
    const int before = LiveStkLists();
    VIEW_ATTR_15 record;
    MakeDefaultViewAttr(VIEW_KLINE, &record);
    // The record is packed: its list is read through a copy.
    STKLIST* list = NewStkList(items.data(), 3);
    record.List = list;
    record.ListIndex = 1;
    HoldStkList(list);  // the sender's
    HoldStkList(list);  // the chart's
    chart->Notify(NOTIFY_SHOW, items[1], 0, reinterpret_cast<intptr_t>(&record));
    // Two holds less the sender's leave one. Had the chart added its own, holders would be 2 here
    // and the list would outlive the last Notify.
    ReleaseStkList(list);
    int position = -1;
    STKLIST* held = chart->HeldList(position);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(held->holders, 1);
    chart->Notify(NOTIFY_SHOW, items[2], 0, 0);
    EXPECT_EQ(LiveStkLists(), before);
}

}  // namespace

namespace {

class KLineEnterTest : public KLineChartTest {
protected:
    void SetUp() override
    {
        KLineChartTest::SetUp();
        // Enter replaces the chart with another kind of view. Bare child views are enough for
        // that, as the test looks just at the kind of the pane.
        RegisterPlaceholder(VIEW_TREND);
        RegisterPlaceholder(VIEW_REPORT);
        WriteDays("cffex", "IF1405", 120, 390000);
    }
    void TearDown() override
    {
        // The factories are global, so they are cleared to keep the placeholders out of later
        // tests.
        SetViewFactory(VIEW_TREND, {});
        SetViewFactory(VIEW_REPORT, {});
        KLineChartTest::TearDown();
    }
    static void RegisterPlaceholder(int kind)
    {
        SetViewFactory(kind, [](TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* data, ViewHistory* history,
                                PaneNode* node, int) -> TChildView* {
            return new TChildView(page, attr, data, history, node);
        });
    }
    // Looked up through the page at each call, as the switch changes what the pane holds.
    int PaneKind() const { return page->Panes.GetAt(0)->Attr.ViewKind; }
};

TEST_F(KLineEnterTest, EnterOpensTheBarsDayOrTheQuoteTable)
{
    // With the cross-hair on a daily chart: the trend of the bar's day.
    TTechForm* chart = Open(Find("IF1405", 2300), {}, 0x200);
    ASSERT_NE(chart, nullptr);
    const int y = (chart->areaRect[0].top + chart->areaRect[0].bottom) / 2;
    const int x = chart->SlotCentre(100);
    chart->ChartDoubleClick(0, uint32_t(x) | uint32_t(y) << 16);
    ASSERT_TRUE(chart->cursorVisible);
    const POINT screen = chart->ClientToScreen(POINT{x, y});
    // The double click was a direct call and left the real pointer where it was, so the pointer is
    // moved onto the bar too.
    SetCursorPos(screen.x, screen.y);
    WORD key = VK_RETURN;
    chart->FormKeyDown(chart, key, TShiftState());
    // Messages are pumped until the kind changes, so the switch may take place after FormKeyDown
    // has returned.
    GuiTest::PumpUntil([&] { return PaneKind() == VIEW_TREND; }, 30000);
    EXPECT_EQ(PaneKind(), VIEW_TREND);

    // Property 0x200 clear: the quote table.
    chart = Open(Find("IF1405", 2300), {}, 0);
    ASSERT_NE(chart, nullptr);
    key = VK_RETURN;
    chart->FormKeyDown(chart, key, TShiftState());
    GuiTest::PumpUntil([&] { return PaneKind() == VIEW_REPORT; }, 30000);
    EXPECT_EQ(PaneKind(), VIEW_REPORT);
}

}  // namespace
