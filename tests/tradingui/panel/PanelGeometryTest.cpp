// The layout's arithmetic: navigation indices, the order pane, the floating
// frame and the lists block's split.
#include "platform/Win.h"
#include "tradingui/panel/PanelGeometry.h"

#include <gtest/gtest.h>

namespace {

// Checks the panel's layout functions as plain arithmetic, with no window created. Numbers go in
// and positions, sizes or hit codes come out, mostly from tables of cases. The last test chains
// two functions, turning a dragged pane size into a ratio and that ratio back into a size.
TEST(PanelNavigation, IndicesShiftAsIfBothOptionalEntriesWerePresent)
{
    // Index 8 means 10 with both entries absent, 9 with s alone and 8 with t alone; 7 lies before
    // the optional entries and stays.
    const struct {
        bool t, s;
        int index, canonical;
    } cases[] = {
        {false, false, 7, 7}, {false, false, 8, 10}, {false, true, 8, 9}, {true, false, 8, 8},
        {true, false, 9, 10}, {true, true, 9, 9},     {true, true, 10, 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CanonicalIndex(c.index, c.t, c.s), c.canonical) << c.t << c.s << c.index;
}

TEST(PanelLayout, OrderPaneIsNeverNegativeNorWiderThan287)
{
    // 100 - 110 is already below zero, so the width is held at 0.
    EXPECT_EQ(OrderPaneWidth(100, false, 110, 24, 10), 0);
    EXPECT_EQ(OrderPaneWidth(2000, false, 110, 24, 10), 287);
    EXPECT_EQ(OrderPaneWidth(400, true, 110, 24, 10), 287);
    // With the flag set the 110 is not taken off: 300 - 24 - 10 - 6 = 260, below the cap of 287.
    EXPECT_EQ(OrderPaneWidth(300, true, 110, 24, 10), 260);
    EXPECT_EQ(OrderPaneHeight(150, false, 24, 218), 150);
    EXPECT_EQ(OrderPaneHeight(400, false, 24, 218), 218);
    EXPECT_EQ(OrderPaneHeight(40, true, 24, 218), 0);
}

TEST(PanelLayout, FloatingFrameAnswersBorderCornersAndCaption)
{
    // The last pixels of a 400 x 300 panel are 399 and 299. Row 24 is the first below the caption.
    const struct {
        int x, y;
        LRESULT hit;
    } cases[] = {
        {0, 0, HTTOPLEFT}, {399, 0, HTTOPRIGHT}, {200, 1, HTTOP}, {0, 299, HTBOTTOMLEFT}, {399, 299, HTBOTTOMRIGHT},
        {200, 297, HTBOTTOM}, {1, 100, HTLEFT}, {397, 100, HTRIGHT}, {200, 10, HTCAPTION}, {200, 24, HTCLIENT},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatingHitTest(400, 300, c.x, c.y), c.hit) << c.x << "," << c.y;
}

TEST(PanelLists, SplitFollowsTheRatioWithItsLimits)
{
    ListSplit s = SplitLists(false, 800, 400, 0, 1, 500000, 500000);
    // Half of 400 is 200, less 3 gives 197; two pixels remain between the panes.
    EXPECT_EQ(s.second, 197);
    EXPECT_EQ(s.first, 400 - 197 - 2);
    s = SplitLists(false, 800, 3, 0, 1, 0, 500000);
    EXPECT_EQ(s.second, 86);
    s = SplitLists(true, 800, 400, 0, 1, 500000, 465000);
    EXPECT_EQ(s.first, 460);
    EXPECT_EQ(s.second, 338);
    EXPECT_FALSE(SplitLists(true, 800, 400, 1, 1, 500000, 465000).secondShown);
}

TEST(PanelLists, ADraggedSplitSurvivesTheNextLayout)
{
    for (const bool side : {false, true}) {
        const int block = side ? 900 : 400;
        const int pane = side ? 520 : 180;
        const int ratio = RatioAfterDrag(side, pane, block);
        const ListSplit s = SplitLists(side, 900, 400, 1, 0, ratio, ratio);
        // The ratio is a whole number of millionths, so the round trip may be one pixel off.
        EXPECT_NEAR(side ? s.first : s.second, pane, 1) << side;
    }
}

} // namespace
