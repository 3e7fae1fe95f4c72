// Drawn lines on the K-line pane through its mouse handlers: placing a line
// anchor by anchor, a cancelled text line, the delete tool, anchor and body
// drags, snapping, the line menu and the property dialog.
#include "KLineFixture.h"
#include "formula/KtIndexPane.h"
#include "ModalDriver.h"
#include "charts/kline/LineStores.h"
#include "charts/lines/Line.h"
#include "charts/lines/LinePropertyDlg.h"
#include "charts/lines/LineToolBox.h"
#include "charts/lines/LineToolHost.h"
#include "charts/lines/TextLineDlg.h"
#include "controls/XPButton.h"
#include "foundation/EToolTip.h"
#include "platform/File.h"
#include "platform/VclMenus.h"
#include "support/Screenshot.h"

#include <cstdlib>

namespace {

// Drives an open pane by calling its mouse and menu handlers directly, without real input.
// PendingLineTool holds the chosen tool: presses then place the anchors, and once the line is
// whole the pane releases the tool and writes the store, which the tests read back to see when and
// what was saved. With no tool chosen, a press on a line starts a drag, moves carry it, and a
// second press drops it. The tool, the tool box and the menu hook are global, so every test begins
// and ends by resetting them.
class KLineLinesTest : public KLineChartTest {
protected:
    void SetUp() override
    {
        KLineChartTest::SetUp();
        // Set to -1, no tool, because the variable is global and would carry a choice over from
        // elsewhere.
        PendingLineTool = -1;
        WriteDays("cffex", "IF1405", 260, 390000);
        chart = Open(Find("IF1405", 2300));
        ASSERT_NE(chart, nullptr);
        box = std::make_unique<TLineToolBox>(nullptr);
        // The global merely points at the box; the fixture owns it through the unique_ptr and has
        // to outlive each use.
        LineToolBox = box.get();
    }
    void TearDown() override
    {
        // A test's hook captures that test's local variables by reference, so it must not stay
        // installed after them.
        SetMenuChoiceHook({});
        box.reset();
        LineToolBox = nullptr;
        PendingLineTool = -1;
        KLineChartTest::TearDown();
    }
    // Sends no mouse-up: in these tests both placing and dragging go on from press to press.
    void Press(POINT p) { chart->FormMouseDown(chart, mbLeft, TShiftState(), p.x, p.y); }
    void Move(POINT p) { chart->FormMouseMove(chart, TShiftState(), p.x, p.y); }
    // The pixel of a bar's close in the main chart.
    POINT BarPoint(int slot, int32_t price) const
    {
        LinePoint p;
        p.Time = chart->slotTimes[size_t(slot)];
        // Bars hold prices as integers in hundredths and lines hold them as floats in price units,
        // so 390000 becomes 3900.0.
        p.Price = float(price / 100.0);
        PointToPixel(p, chart->LineContextFor(0));
        return POINT{p.x, p.y};
    }
    // Tells a missing store from an empty one: -1 when the file cannot be read, 0 when it holds
    // just the 8-byte header, otherwise the bytes after the header divided by the record size.
    int StoredLines() const
    {
        std::string bytes;
        return ReadFileWhole(DrawnLineStorePath(), bytes) ? int((bytes.size() - 8) / 368) : -1;
    }
    // A placed segment between two bars' closes.
    TLine* Segment(int from, int to)
    {
        // Goes through the real press path, so the line is also saved. The newest line is the last
        // one in the array.
        PendingLineTool = LK_SEGMENT;
        Press(BarPoint(from, chart->bars[size_t(from)].close));
        Press(BarPoint(to, chart->bars[size_t(to)].close));
        return chart->lines[chart->lineCount - 1];
    }

    TTechForm* chart = nullptr;
    std::unique_ptr<TLineToolBox> box;
};

// Two mappings have to agree: the one the candles use, built here as a PaneValueMap, and the one
// the lines use, reached through PointToPixel and PixelToPoint.
TEST_F(KLineLinesTest, LinesPutPricesOnTheRowsWhereTheCandlesShowThem)
{
    const int slot = 240;
    // Upright, then with the price axis turned upside down (坐标反转).
    for (bool inverted : {false, true}) {
        SCOPED_TRACE(inverted ? "inverted" : "upright");
        if (inverted)
            chart->N37Click(nullptr);
        const RECT plot = chart->PlotRect(0);
        const PaneValueMap candles(plot, inverted, chart->areaMin[0], chart->areaMax[0]);
        for (int32_t price : {chart->bars[slot].high, chart->bars[slot].low, chart->bars[slot].close}) {
            int row = 0;
            ASSERT_TRUE(candles.Y(price / 100.0, row));
            const POINT at = BarPoint(slot, price);
            // One row of difference is allowed for rounding to whole pixels.
            EXPECT_NEAR(at.y, row, 1) << price;
            // A click on that row reads the price back.
            LinePoint click;
            click.x = at.x;
            click.y = row;
            ASSERT_TRUE(PixelToPoint(click, chart->LineContextFor(0), false));
            // What one pixel row is worth in price. A range of 100 over 400 rows gives 0.25, so
            // the price read back may be off by 0.5; without this scale the tolerance would depend
            // on the window's size.
            const double pixel = (chart->areaMax[0] - chart->areaMin[0]) / (plot.bottom - plot.top);
            EXPECT_NEAR(click.Price, price / 100.0, 2 * pixel) << price;
        }
    }
}

TEST_F(KLineLinesTest, ATwoPointLineIsSavedOnceAfterItsSecondPress)
{
    const int first = 220, last = 250;
    PendingLineTool = LK_SEGMENT;
    const POINT a = BarPoint(first, chart->bars[first].close), b = BarPoint(last, chart->bars[last].close);
    Press(a);
    EXPECT_EQ(chart->lineCount, 1);
    // Edit state 1 means a line is being placed, 2 that one is being dragged, and 0 that neither
    // is going on.
    EXPECT_EQ(chart->lineEditState, 1);
    EXPECT_EQ(chart->cursorShape, 1);
    EXPECT_EQ(StoredLines(), -1) << "nothing is written before the line is whole";
    // Moves between the presses let the loose end follow the mouse; they must not fix it, and the
    // anchor times checked below come from the presses.
    Move(POINT{(a.x + b.x) / 2, (a.y + b.y) / 2});
    Move(b);
    Press(b);
    EXPECT_EQ(chart->lineEditState, 0);
    EXPECT_EQ(chart->selectedLine, 1);
    EXPECT_EQ(PendingLineTool, -1) << "the tool is released";
    EXPECT_EQ(StoredLines(), 1);
    const TLine* line = chart->lines[0];
    EXPECT_EQ(line->State, 1);
    EXPECT_EQ(line->Anchors[0].Time, chart->slotTimes[first]);
    EXPECT_EQ(line->Anchors[1].Time, chart->slotTimes[last]);
    // The line is painted over the candles.
    const POINT mid{(line->Anchors[0].x + line->Anchors[1].x) / 2, (line->Anchors[0].y + line->Anchors[1].y) / 2};
    HDC dc = GetDC(chart->Handle());
    bool painted = false;
    // Looks at five rows around the middle, since rounding may shift the line by a pixel or so,
    // and takes a pixel of the same column near the area's top as background.
    for (int dy = -2; dy <= 2 && !painted; ++dy)
        painted = GetPixel(dc, mid.x, mid.y + dy) != GetPixel(dc, mid.x, chart->areaRect[0].top + 30);
    ReleaseDC(chart->Handle(), dc);
    EXPECT_TRUE(painted);
    SaveScreenshot(page->Handle(), "kline-lines");
}

TEST_F(KLineLinesTest, ACancelledTextLineLeavesNothingAndReleasesTheTool)
{
    PendingLineTool = LK_TEXT;
    // Has to exist before the press, because the dialog opens inside the handler and Press does
    // not return until it is closed.
    ModalDriver<TTextLineDlg> cancel([](TTextLineDlg* d) { d->Button2->Click(); });
    Press(BarPoint(200, chart->bars[200].close));
    EXPECT_EQ(cancel.Seen(), 1);
    EXPECT_EQ(chart->lineCount, 0);
    // The array entry is cleared along with the count, so no pointer to the abandoned line stays
    // behind.
    EXPECT_EQ(chart->lines[0], nullptr);
    EXPECT_EQ(PendingLineTool, -1);
    EXPECT_EQ(chart->cursorShape, 0);
    EXPECT_EQ(StoredLines(), -1);
}

TEST_F(KLineLinesTest, RegressionFiguresStayOnAPlainMainChart)
{
    std::vector<std::string> told;
    SetMessageBoxHook([&](const MessageBoxCall& c) {
        told.push_back(c.text);
        return IDOK;
    });
    PendingLineTool = LK_REGZONE;
    const RECT vol = chart->PlotRect(1);
    // The middle of the second area, which is a valid place to press but not on the main chart.
    Press(POINT{(vol.left + vol.right) / 2, (vol.top + vol.bottom) / 2});
    ASSERT_EQ(told.size(), 1u);
    // Compared as GBK bytes, the encoding in which the box receives its text.
    EXPECT_EQ(told[0], u8"线性回归带和回归通道只能在主图上绘制。  "_gbk);
    EXPECT_EQ(chart->lineCount, 0);
}

TEST_F(KLineLinesTest, APressOutsideThePlotLeavesNoLineOfAnAnchoredKind)
{
    // The title strip above the candles is in the area but outside the plot.
    const RECT plot = chart->PlotRect(0);
    PendingLineTool = LK_BOX;
    Press(POINT{(plot.left + plot.right) / 2, plot.top + 2});
    // The refused press must undo everything: a line left in the array would be taken up by the
    // next press and keep the box's kind.
    EXPECT_EQ(chart->lineCount, 0);
    EXPECT_EQ(chart->lines[0], nullptr);
    EXPECT_EQ(chart->lineEditState, 0);
    // The trader picks the straight line instead: it is that kind which is drawn.
    PendingLineTool = LK_LINE;
    Press(BarPoint(210, chart->bars[210].close));
    Press(BarPoint(240, chart->bars[240].close));
    ASSERT_EQ(chart->lineCount, 1);
    EXPECT_EQ(chart->lines[0]->Kind, LK_LINE);
    EXPECT_EQ(chart->lines[0]->State, 1);
    EXPECT_EQ(chart->lines[1], nullptr);
    EXPECT_EQ(StoredLines(), 1) << "no empty line in the store";
}

TEST_F(KLineLinesTest, TheDeleteToolRemovesTheLineUnderIt)
{
    TLine* line = Segment(200, 240);
    ASSERT_EQ(chart->lineCount, 1);
    PendingLineTool = kLineToolDeleteOne;
    // Beside every line: only the ordinary selection.
    const RECT plot = chart->PlotRect(0);
    // The lower left corner, far from a segment that starts at slot 200.
    Press(POINT{plot.left + 5, plot.bottom - 5});
    chart->FormMouseUp(chart, mbLeft, TShiftState(), plot.left + 5, plot.bottom - 5);
    EXPECT_EQ(chart->lineCount, 1);
    // A miss keeps the tool ready for another try; a hit, below, releases it.
    EXPECT_EQ(PendingLineTool, kLineToolDeleteOne);
    Press(POINT{line->Anchors[0].x, line->Anchors[0].y});
    EXPECT_EQ(chart->lineCount, 0);
    EXPECT_EQ(PendingLineTool, -1);
    // Zero and not -1: the file remains, with a header and no records.
    EXPECT_EQ(StoredLines(), 0);
}

TEST_F(KLineLinesTest, AnchorAndBodyDragsMoveWhatWasPressed)
{
    TLine* line = Segment(200, 240);
    // A copy, so that it keeps the old time whatever the drag does to the line.
    const LinePoint keep = line->Anchors[0];
    const POINT from{line->Anchors[1].x, line->Anchors[1].y};
    // The second anchor, moved ten bars back and dropped near a bar's high.
    Press(from);
    // The cursor tells what was caught: shape 6 for an anchor, shape 3 for the body further down.
    EXPECT_EQ(chart->cursorShape, 6);
    EXPECT_EQ(chart->lineEditState, 2);
    const int target = 230;
    const POINT high = BarPoint(target, chart->bars[target].high);
    // Screen rows grow downwards, so this is six pixels below the high, near enough to be pulled
    // onto it.
    const POINT near{high.x, high.y + 6};
    Move(near);
    // The second press ends the drag, and the snapped price is the bar's exact high, not the price
    // of the row under the mouse.
    Press(near);
    EXPECT_EQ(chart->lineEditState, 0);
    EXPECT_EQ(line->Anchors[0].Time, keep.Time) << "only the pressed anchor moves";
    EXPECT_EQ(line->Anchors[1].Time, chart->slotTimes[target]);
    EXPECT_FLOAT_EQ(line->Anchors[1].Price, float(chart->bars[target].high / 100.0)) << "snapped to the high";
    // Still one record: the save replaces the line's old entry instead of adding a second.
    EXPECT_EQ(StoredLines(), 1);

    // The body: pressed in its middle and dragged far above the chart, it
    // stops with its highest anchor on the plot's top edge.
    const POINT mid{(line->Anchors[0].x + line->Anchors[1].x) / 2, (line->Anchors[0].y + line->Anchors[1].y) / 2};
    // Uses the middle worked out after the anchor moved; the old one would no longer lie on the
    // line.
    Press(mid);
    ASSERT_EQ(chart->cursorShape, 3);
    Move(POINT{mid.x, chart->areaRect[0].top - 200});
    const RECT plot = chart->PlotRect(0);
    // The smaller y is the higher anchor on the screen, the first to meet the top edge.
    EXPECT_GE(std::min(line->Anchors[0].y, line->Anchors[1].y), int(plot.top));
    // The pointer is held inside the plot: the drop lands where the line is.
    Press(POINT{line->GrabX, line->GrabY});
    EXPECT_EQ(line->State, 1);
    EXPECT_GE(std::min(line->Anchors[0].y, line->Anchors[1].y), int(plot.top));
}

TEST_F(KLineLinesTest, TheLineMenuAndItsPropertiesMoveAnAnchorToATradingDay)
{
    TLine* line = Segment(200, 240);
    std::vector<std::string> offered;
    // Stands in for the popup menu: it notes the captions and returns no item, so nothing is
    // chosen. Clearing first leaves the captions of the latest menu alone.
    SetMenuChoiceHook([&](TMenuItem* root) -> TMenuItem* {
        offered.clear();
        for (int i = 0; i < root->Count(); ++i)
            offered.push_back(root->Items(i)->Caption());
        return nullptr;
    });
    bool handled = false;
    chart->FormContextPopup(chart, POINT{line->Anchors[0].x, line->Anchors[0].y}, handled);
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_EQ(offered[0], u8"删除画线(&E)"_gbk);
    EXPECT_EQ(offered[2], u8"画线属性(&P)"_gbk);
    // The tag carries the index of the line the menu was opened on, and the menu's handlers take
    // their line from it.
    EXPECT_EQ(chart->DelLine->Tag(), 0);
    const RECT plot = chart->PlotRect(0);
    chart->FormContextPopup(chart, POINT{plot.left + 3, plot.bottom - 3}, handled);
    EXPECT_GT(offered.size(), 3u) << "elsewhere the chart's own menu";

    // A Saturday in the dialog becomes the Monday bar.
    ModalDriver<TLinePropertyDlg> edit([](TLinePropertyDlg* d) {
        // 7 January 2023 is a Saturday without a bar, so the anchor has to move on to the 9th.
        d->DateTimePicker1->SetDate(EncodeDate(2023, 1, 7));
        d->XPButton2->Click();
    });
    // Set by hand, as the popup opened elsewhere in between was not for this line.
    chart->DelLine->SetTag(0);
    chart->N35Click(nullptr);
    EXPECT_EQ(edit.Seen(), 1);
    EXPECT_EQ(line->Anchors[0].Time, MakeBarTime(2023, 1, 9));
    std::string bytes;
    ASSERT_TRUE(ReadFileWhole(DrawnLineStorePath(), bytes));
    BarTime stored;
    // The first record begins after the 8-byte header and its first anchor time is at offset 52,
    // so this reads bytes 60 to 63 of the file.
    std::memcpy(&stored, bytes.data() + 8 + 52, 4);
    EXPECT_EQ(stored, MakeBarTime(2023, 1, 9));

    // "删除画线" removes it.
    chart->DelLine->SetTag(0);
    chart->DelLineClick(nullptr);
    EXPECT_EQ(chart->lineCount, 0);
    EXPECT_EQ(StoredLines(), 0);
}

}  // namespace

namespace {

TEST_F(KLineLinesTest, HoveringALineNamesItAndItsPriceAndTheTipStaysOnTheScreen)
{
    // With a single area the main chart reaches down to the bottom of the pane, which the last
    // check needs to force the tip upwards.
    chart->SetAreaCount(1);
    // An upright line on the newest bar, by the chart's right edge.
    const int slot = int(chart->slotCount) - 1;
    // An upright line is whole after one press.
    PendingLineTool = LK_VERTICAL;
    Press(BarPoint(slot, chart->bars[size_t(slot)].close));
    ASSERT_EQ(chart->lineCount, 1);
    const int x = chart->lines[0]->Anchors[0].x;
    auto hover = [&](int y) {
        chart->FormMouseMove(chart, TShiftState(), x, y);
        // The hover message is sent by hand instead of waiting for the system's timer. SendMessage
        // returns after the handler has run, so the tip's rectangle can be read at once; without a
        // tip it stays empty.
        SendMessage(chart->Handle(), WM_MOUSEHOVER, 0, MAKELPARAM(x, y));
        RECT r{};
        if (EToolTip* tip = TTechForm::SharedToolTip())
            GetWindowRect(tip->m_hWnd, &r);
        return r;
    };
    const int high = chart->areaRect[0].top + 60;
    const RECT below = hover(high);
    ASSERT_EQ(chart->tipPoint.x, x) << "the line's tip is shown";
    const std::string text = TTechForm::SharedToolTip()->m_text;
    // rfind with position 0 tests whether the text starts with this heading.
    EXPECT_EQ(text.rfind(u8"竖线（点击右键修改属性）\r\n"_gbk, 0), 0u) << text;
    // Pixels per unit of price: the values span the area from three pixels above its bottom to
    // just under the title strip.
    const double perPrice = (chart->areaRect[0].bottom - 3 - chart->areaRect[0].top - KLINE_AREA_TITLE) /
                            (chart->areaMax[0] - chart->areaMin[0]);
    // Rows count from the top and prices from the bottom, so the distance to the lower edge is
    // divided by the scale and added to the lowest price.
    const double price = (chart->areaRect[0].bottom - 3 - high) / perPrice + chart->areaMin[0];
    EXPECT_NEAR(std::atof(text.substr(text.find('\n') + 1).c_str()), price, 0.01);
    // The tip's rectangle is in screen coordinates, so the mouse position has to be converted
    // before the two are compared.
    const POINT mouse = chart->ClientToScreen(POINT{x, high});
    EXPECT_GT(below.top, mouse.y) << "under the mouse";
    EXPECT_LE(below.right, mouse.x) << "left of the mouse at the right edge";
    const int low = chart->areaRect[0].bottom - 6;
    const RECT above = hover(low);
    ASSERT_EQ(chart->tipPoint.x, x);
    EXPECT_LT(above.bottom, chart->ClientToScreen(POINT{x, low}).y) << "above the mouse at the bottom edge";
}

}  // namespace

namespace {

// A body dragged in several steps and dropped lands where the mouse took it,
// whatever the kind and whatever the chart repaints on the way.
TEST_F(KLineLinesTest, ABodyDraggedInStepsLandsWhereItWasDropped)
{
    // Two kinds with two anchors and one with a single anchor, which is why the second press is
    // left out for the arrow.
    for (int kind : {int(LK_SEGMENT), int(LK_GOLDEN), int(LK_UPARROW)}) {
        SCOPED_TRACE(kind);
        PendingLineTool = kind;
        Press(BarPoint(200, chart->bars[200].close));
        if (kind != LK_UPARROW)
            Press(BarPoint(220, chart->bars[220].high));
        TLine* line = chart->lines[chart->lineCount - 1];
        ASSERT_EQ(line->State, 1);
        // Kept by value, because the drag changes the anchor it is read from.
        const BarTime from = line->Anchors[0].Time;
        POINT at{line->Anchors[0].x, line->Anchors[0].y};
        if (kind == LK_SEGMENT || kind == LK_GOLDEN) {
            // The body between the anchors.
            at = POINT{(line->Anchors[0].x + line->Anchors[1].x) / 2, (line->Anchors[0].y + line->Anchors[1].y) / 2};
            // This kind is taken on the row of its first derived point, not halfway between the
            // anchors.
            if (kind == LK_GOLDEN)
                at = POINT{at.x, line->Derived[0].y};
        } else {
            // With one anchor there is no middle to press, so the arrow is taken four pixels above
            // its anchor.
            at.y -= 4;
        }
        Move(at);
        Press(at);
        ASSERT_EQ(chart->lineEditState, 2);
        // The width of one bar in pixels, so that each move below is exactly one bar.
        const int step = chart->SlotCentre(1) - chart->SlotCentre(0);
        // Three moves tell a correct drag from one that adds up wrongly: if each step added the
        // whole distance from the first press to a line already moved, it would end 1 + 2 + 3 = 6
        // bars back instead of 3.
        for (int i = 1; i <= 3; ++i)
            Move(POINT{at.x - i * step, at.y});
        Press(POINT{at.x - 3 * step, at.y});
        EXPECT_EQ(line->State, 1);
        // Finds the slot of the time noted before the drag, from which the three bars are counted.
        const int start = FindTimeIndex(chart->slotTimes.data(), int(chart->slotCount), from);
        EXPECT_EQ(line->Anchors[0].Time, chart->slotTimes[size_t(start) - 3]) << "three bars back";
        // Clears the line away so that the next kind's presses cannot catch it.
        chart->DeleteLine(chart->lineCount - 1);
    }
}

}  // namespace
