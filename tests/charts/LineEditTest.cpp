// Drawn lines under the mouse: hit testing, placing anchor by anchor with a
// rubber band, grabbing by an anchor or the body, moving and dropping.
#include "LineFrame.h"
#include "ModalDriver.h"
#include "charts/lines/TextLineDlg.h"
#include "controls/XPButton.h"
#include "controls/XPEdit.h"
#include "support/GdiCanvas.h"
#include "support/GuiTest.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class LineEditTest : public GuiTest {
protected:
    LineEditTest() : canvas(700, 440) { canvas.Fill(LineFrame::kBack); }
    // What the line alone paints on a blank canvas.
    std::vector<COLORREF> AlonePainted(TLine& line)
    {
        GdiCanvas fresh(700, 440);
        fresh.Fill(LineFrame::kBack);
        line.Draw(fresh.dc, line.Selected != 0);
        return fresh.Pixels();
    }
    LineFrame frame;
    GdiCanvas canvas;
};

TEST_F(LineEditTest, HitTestsFollowTheAnchorsTheBodyAndTheShapeBoxes)
{
    const int x10 = LineFrame::Centre(10), x30 = LineFrame::Centre(30);
    struct Case {
        int kind;
        POINT a, b, mouse;
        int expected;
    };
    const Case cases[] = {
        {2, {x10, 300}, {x30, 140}, {x10 + 3, 303}, 0},
        {2, {x10, 300}, {x30, 140}, {x30 - 3, 137}, 1},
        {2, {x10, 300}, {x30, 140}, {x10 + 4, 296}, kLineBody},
        {2, {x10, 300}, {x30, 140}, {x10 + 80, 220}, kLineBody},
        {2, {x10, 300}, {x30, 140}, {x10 + 80, 230}, kLineMiss},
        {1, {x10, 300}, {x30, 140}, {x30 + 100, 40}, kLineBody},
        {24, {x10, 200}, {}, {300, 198}, kLineBody},
        {24, {x10, 200}, {}, {300, 197}, kLineMiss},
        {24, {x10, 200}, {}, {x10 + 1, 197}, 0},
        {25, {x10, 200}, {}, {x10 + 2, 300}, kLineBody},
        {25, {x10, 200}, {}, {x10, 425}, kLineMiss},
        {16, {x10, 200}, {}, {x10 - 4, 191}, 0},
        {16, {x10, 200}, {}, {x10 + 4, 200}, kLineMiss},
        {16, {x10, 200}, {}, {x10, 203}, kLineMiss},
        {17, {x10, 200}, {}, {x10, 208}, 0},
        {23, {x10, 200}, {}, {x10 + 5, 205}, 0},
        {8, {x10, 300}, {x30, 140}, {200, 141}, kLineBody},
        {8, {x10, 300}, {x30, 140}, {200, 200}, kLineMiss},
        {9, {x30, 300}, {x10, 140}, {x30, 300}, kLineMiss},
        {12, {x30, 300}, {x10, 140}, {x10, 140}, kLineMiss},
        {13, {x30, 300}, {x10, 140}, {x30, 300}, kLineMiss},
        {26, {x10, 300}, {}, {x10 + 100, 200}, kLineBody},
        {27, {x10, 200}, {}, {x10 + 100, 300}, kLineBody},
        {11, {x10, 200}, {LineFrame::Centre(15), 100}, {LineFrame::Centre(20) + 1, 50}, kLineBody},
        {11, {x10, 200}, {LineFrame::Centre(15), 100}, {LineFrame::Centre(17), 50}, kLineMiss},
        {10, {x10, 200}, {}, {LineFrame::Centre(18), 50}, kLineBody},
        {10, {x10, 200}, {}, {LineFrame::Centre(14), 50}, kLineMiss},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " at " << c.mouse.x << "," << c.mouse.y);
        auto line = frame.Placed(c.kind, c.a, c.b);
        line->CalcDerivedPoints(canvas.dc, false);
        EXPECT_EQ(line->HitTest(c.mouse), c.expected);
    }

    // Text: its box only, never an anchor of its own.
    auto text = frame.Placed(15, {LineFrame::Centre(18), 100});
    text->TextSize[0] = 50;
    text->TextSize[1] = 15;
    const int tx = LineFrame::Centre(18);
    EXPECT_EQ(text->HitTest({tx, 100}), 0);
    EXPECT_EQ(text->HitTest({tx + 49, 114}), 0);
    EXPECT_EQ(text->HitTest({tx + 50, 100}), kLineMiss);
    EXPECT_EQ(text->HitTest({tx - 2, 101}), kLineMiss) << "near the anchor but outside the box";

    // A line being placed answers nothing.
    auto placing = frame.Placed(2, {x10, 300}, {x30, 140});
    placing->State = 0;
    EXPECT_EQ(placing->HitTest({x10, 300}), kLineMiss);
}

TEST_F(LineEditTest, PlacingDrawsARubberBandAndLeavesOnlyTheFinishedLine)
{
    std::unique_ptr<TLine> line(CreateLineObject(1));
    line->SetContext(frame.context);
    const int x10 = LineFrame::Centre(10);
    ASSERT_TRUE(line->Click(x10 + 1, 340, canvas.dc));
    EXPECT_EQ(line->State, 0);
    EXPECT_EQ(line->ActiveAnchor, 1u);
    EXPECT_EQ(line->Anchors[0].x, x10) << "the anchor moves to its bar's centre";
    line->Drag(250, 250, canvas.dc);
    line->Drag(260, 240, canvas.dc);
    EXPECT_NE(canvas.Ink(LineFrame::kBack).right, 0) << "the rubber band shows";
    // Near but not on bar 20's centre: lands on the centre, on the line.
    ASSERT_TRUE(line->Click(LineFrame::Centre(20) + 2, 340 - 82, canvas.dc));
    EXPECT_EQ(line->State, 1);
    EXPECT_EQ(line->ActiveAnchor, 0u);
    EXPECT_EQ(line->Anchors[1].Time, frame.times[20]);
    EXPECT_EQ(line->Anchors[1].x, LineFrame::Centre(20));
    EXPECT_EQ(line->Anchors[1].y, 260);
    EXPECT_EQ(canvas.Pixels(), AlonePainted(*line)) << "no trace of the rubber band";
}

TEST_F(LineEditTest, AnchorsSnapToAHighWithinNinePixels)
{
    std::unique_ptr<TLine> line(CreateLineObject(24));
    line->SetContext(frame.context);
    const KLineBar& bar = frame.bars[8];
    ASSERT_TRUE(line->Click(LineFrame::Centre(8), LineFrame::Row(bar.high) + 9, canvas.dc));
    EXPECT_EQ(line->State, 1) << "one click places a one-anchor line";
    EXPECT_FLOAT_EQ(line->Anchors[0].Price, float(bar.high));
    EXPECT_EQ(line->Anchors[0].y, LineFrame::Row(bar.high));
}

TEST_F(LineEditTest, GoldenLinesSwapTheirAnchorsAfterTheSecondClick)
{
    std::unique_ptr<TLine> line(CreateLineObject(5));
    line->SetContext(frame.context);
    ASSERT_TRUE(line->Click(LineFrame::Centre(10), 100, canvas.dc));
    ASSERT_TRUE(line->Click(LineFrame::Centre(30), 300, canvas.dc));
    EXPECT_EQ(line->Anchors[0].Time, frame.times[30]);
    EXPECT_EQ(line->Anchors[0].y, 300);
    EXPECT_EQ(line->Derived[0].y, 300) << "ratio 0 at the second click";
    EXPECT_EQ(line->Derived[2].y, 100);
}

TEST_F(LineEditTest, AGrabbedAnchorFollowsTheMouseAndIsDroppedOnABar)
{
    auto line = frame.Placed(2, {LineFrame::Centre(10), 300}, {LineFrame::Centre(30), 140});
    line->CalcDerivedPoints(canvas.dc, true);
    line->Selected = 1;
    line->ActiveAnchor = uint32_t(line->HitTest({LineFrame::Centre(30), 140}));
    ASSERT_EQ(line->ActiveAnchor, 1u);
    ASSERT_TRUE(line->Click(LineFrame::Centre(30), 140, canvas.dc));
    EXPECT_EQ(line->State, 2);
    EXPECT_EQ(line->MoveMode, 1);
    line->Drag(400, 100, canvas.dc);
    line->Drag(LineFrame::Centre(50) + 1, 60, canvas.dc);
    EXPECT_EQ(line->Anchors[1].Set, 2);
    ASSERT_TRUE(line->Click(LineFrame::Centre(50) + 1, 60, canvas.dc));
    EXPECT_EQ(line->State, 1);
    EXPECT_EQ(line->MoveMode, 0);
    EXPECT_EQ(line->Anchors[0].Time, frame.times[10]) << "the other anchor stays";
    EXPECT_EQ(line->Anchors[1].Time, frame.times[50]);
    EXPECT_EQ(line->Anchors[1].Set, 1);
    EXPECT_EQ(canvas.Pixels(), AlonePainted(*line));
}

TEST_F(LineEditTest, AGrabbedBodyMovesTheWholeLine)
{
    auto line = frame.Placed(8, {LineFrame::Centre(10), 300}, {LineFrame::Centre(30), 140});
    line->CalcDerivedPoints(canvas.dc, false);
    const POINT grab{200, 140};
    line->ActiveAnchor = uint32_t(line->HitTest(grab));
    ASSERT_EQ(line->ActiveAnchor, uint32_t(kLineBody));
    ASSERT_TRUE(line->Click(grab.x, grab.y, canvas.dc));
    EXPECT_EQ(line->MoveMode, 2);
    line->Drag(grab.x + 8, grab.y + 4, canvas.dc);
    line->Drag(grab.x + 16, grab.y + 8, canvas.dc);
    ASSERT_TRUE(line->Click(grab.x + 16, grab.y + 8, canvas.dc));
    EXPECT_EQ(line->Anchors[0].Time, frame.times[12]);
    EXPECT_EQ(line->Anchors[1].Time, frame.times[32]);
    EXPECT_FLOAT_EQ(line->Anchors[0].Price, 28.0f);
    EXPECT_FLOAT_EQ(line->Anchors[1].Price, 68.0f);
    EXPECT_EQ(canvas.Pixels(), AlonePainted(*line));
}

TEST_F(LineEditTest, TextLinesAskForTheirTextAndMoveWhole)
{
    std::unique_ptr<TLine> line(CreateLineObject(15));
    line->SetContext(frame.context);
    {
        ModalDriver<TTextLineDlg> driver([](TTextLineDlg* d) { d->Button2->Click(); });
        EXPECT_FALSE(line->Click(200, 100, canvas.dc)) << "cancelled: the chart drops the line";
        EXPECT_EQ(driver.Seen(), 1);
    }
    std::unique_ptr<TLine> typed(CreateLineObject(15));
    typed->SetContext(frame.context);
    {
        ModalDriver<TTextLineDlg> driver([](TTextLineDlg* d) {
            d->Edit1->SetText("Top");
            d->Button1->Click();
        });
        ASSERT_TRUE(typed->Click(LineFrame::Centre(10), 100, canvas.dc));
    }
    EXPECT_EQ(typed->State, 1);
    EXPECT_STREQ(typed->Text, "Top");
    EXPECT_GT(typed->TextSize[0], 10);
    // Grabbed by its box, it moves by the mouse movement.
    const POINT grab{LineFrame::Centre(10) + 5, 105};
    typed->ActiveAnchor = uint32_t(typed->HitTest(grab));
    ASSERT_EQ(typed->ActiveAnchor, 0u);
    ASSERT_TRUE(typed->Click(grab.x, grab.y, canvas.dc));
    ASSERT_TRUE(typed->Click(grab.x + 24, grab.y + 40, canvas.dc));
    EXPECT_EQ(typed->Anchors[0].Time, frame.times[13]);
    EXPECT_EQ(typed->Anchors[0].y, 140);
}

TEST_F(LineEditTest, ResetActiveAnchorForgetsAPlacingPointOrRestoresADraggedOne)
{
    auto line = frame.Placed(2, {LineFrame::Centre(10), 300}, {LineFrame::Centre(30), 140});
    line->ActiveAnchor = 1;
    line->State = 2;
    line->Anchors[1].x = 500;
    EXPECT_TRUE(line->ResetActiveAnchor());
    EXPECT_EQ(line->Anchors[1].x, LineFrame::Centre(30));
    line->State = 0;
    EXPECT_TRUE(line->ResetActiveAnchor());
    EXPECT_EQ(line->Anchors[1].Set, 0);
}

TEST_F(LineEditTest, ClicksOnAFrameWithoutBarsDoNothing)
{
    std::unique_ptr<TLine> line(CreateLineObject(1));
    CLineContext empty = frame.context;
    empty.BarTimeCount = 0;
    line->SetContext(empty);
    EXPECT_TRUE(line->Click(100, 100, canvas.dc));
    line->Drag(200, 200, canvas.dc);
    EXPECT_EQ(line->ActiveAnchor, 0u);
    EXPECT_EQ(canvas.Ink(LineFrame::kBack).right, 0);
}

} // namespace
