// Drawn lines: the factory, the coordinate conversions and the pen colour.
#include "LineFrame.h"
#include "support/SourceText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

TEST(LineModel, FactoryMakesEveryKindAndNothingForToolsOrUnknownCodes)
{
    struct Row {
        int kind, anchors, derived;
    };
    const Row rows[] = {{1, 2, 3},  {2, 2, 3},  {3, 2, 6},  {4, 2, 0},  {5, 2, 14}, {6, 2, 10}, {7, 2, 0},
                        {8, 2, 4},  {9, 2, 18}, {10, 1, 0}, {11, 2, 0}, {12, 2, 6}, {13, 2, 6}, {14, 2, 9},
                        {15, 1, 0}, {16, 1, 0}, {17, 1, 0}, {20, 1, 0}, {21, 1, 0}, {22, 1, 0}, {23, 1, 0},
                        {24, 1, 0}, {25, 1, 0}, {26, 1, 0}, {27, 1, 0}, {29, 2, 22}};
    LineFrame frame;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        std::unique_ptr<TLine> line(CreateLineObject(r.kind));
        ASSERT_TRUE(line);
        EXPECT_EQ(line->Kind, r.kind);
        EXPECT_EQ(line->AnchorCount, r.anchors);
        EXPECT_EQ(line->DerivedCount, r.derived);
        EXPECT_EQ(line->State, 0);
        EXPECT_EQ(line->FontSize, 15);
        EXPECT_STREQ(line->FontFace, "Tahoma");
        EXPECT_EQ(line->FontStyle, 0u);
        EXPECT_EQ(line->Color, LineFrame::kLine ^ LineFrame::kBack);
        for (int i = 0; i < r.anchors; ++i)
            EXPECT_EQ(line->Anchors[i].Set, 0);
        EXPECT_EQ(line->Derived == nullptr, r.derived == 0);
    }
    for (int code : {0, 18, 19, 28, 30, 31, -1, 1000})
        EXPECT_EQ(CreateLineObject(code), nullptr) << code;
    EXPECT_EQ(Utf8(LineDisplayName(8)), "股票箱");
    EXPECT_EQ(Utf8(LineToolHint(8)), "矩形");
    EXPECT_EQ(Utf8(LineDisplayName(29)), "") << "kind 29 shows no tooltip";
}

TEST(LineModel, PointsMapToBarCentresAndPriceRows)
{
    LineFrame frame(100, 10, 75);
    LinePoint p;
    p.Time = frame.times[12];
    p.Price = 25;
    ASSERT_TRUE(PointToPixel(p, frame.context));
    EXPECT_EQ(p.x, LineFrame::Centre(2));
    EXPECT_EQ(p.y, 320);

    // Before the first bar: bar index -1, left of the area.
    p.Time = MakeBarTime(2023, 6, 1);
    ASSERT_TRUE(PointToPixel(p, frame.context));
    EXPECT_EQ(p.x, LineFrame::Centre(-11));
    EXPECT_LT(p.x, LineFrame::kArea.left);
    // After the last bar: the next bar position.
    p.Time = MakeBarTime(2030, 1, 1);
    ASSERT_TRUE(PointToPixel(p, frame.context));
    EXPECT_EQ(p.x, LineFrame::Centre(90));
    // Between two bars: the later one.
    p.Time = frame.times[12] + 1;
    ASSERT_TRUE(PointToPixel(p, frame.context));
    EXPECT_EQ(p.x, LineFrame::Centre(3));
}

TEST(LineModel, PricesFarOffTheRangeStayFarOffAndNonNumbersConvertNothing)
{
    LineFrame frame;
    CLineContext narrow = frame.context;
    narrow.MinPrice = 100;
    narrow.MaxPrice = 100.0001;
    const RECT& a = LineFrame::kArea;
    struct Case {
        const char* what;
        const CLineContext* context;
        float price;
        bool above;
    } cases[] = {{"1e12", &frame.context, 1e12f, true},
                 {"-1e12", &frame.context, -1e12f, false},
                 {"a normal price on a very narrow range", &narrow, 72072.f, true},
                 {"the largest float", &frame.context, 3.4e38f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LinePoint p;
        p.Time = frame.times[12];
        p.Price = c.price;
        ASSERT_TRUE(PointToPixel(p, *c.context));
        if (c.above) {
            EXPECT_LT(p.y, a.top);
            EXPECT_GT(p.y, a.top - 2000000);
        } else {
            EXPECT_GT(p.y, a.bottom);
            EXPECT_LT(p.y, a.bottom + 2000000);
        }
    }
    LinePoint p;
    p.Time = frame.times[12];
    p.Price = std::nanf("");
    EXPECT_FALSE(PointToPixel(p, frame.context));
}

TEST(LineModel, FramesWithoutBarsOrPriceRangeConvertNothing)
{
    LineFrame frame;
    CLineContext empty = frame.context;
    empty.BarTimeCount = 0;
    CLineContext flat = frame.context;
    flat.MaxPrice = flat.MinPrice;
    CLineContext thin = frame.context;
    thin.Area.bottom = thin.Area.top;
    for (const CLineContext* c : {&empty, &flat, &thin}) {
        LinePoint p;
        p.Time = frame.times[3];
        p.Price = 10;
        EXPECT_FALSE(PointToPixel(p, *c));
        EXPECT_EQ(p.x, -1);
        EXPECT_EQ(p.y, -1);
        p.x = 100;
        p.y = 100;
        EXPECT_FALSE(PixelToPoint(p, *c, true));
    }
}

TEST(LineModel, ClicksSnapToTheHighFirstWithinTenPixels)
{
    LineFrame frame;
    const KLineBar& bar = frame.bars[5];
    const int highRow = 420 - int(bar.high * 4.0);
    const int lowRow = 420 - int(bar.low * 4.0);
    struct Case {
        int y;
        bool snap;
        double price;
    };
    const Case cases[] = {
        {highRow + 9, true, double(bar.high)},
        {highRow - 9, true, double(bar.high)},
        {highRow - 10, true, (420.0 - (highRow - 10)) / 4},
        {lowRow + 9, true, double(bar.low)},
        {highRow + 9, false, (420.0 - (highRow + 9)) / 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        LinePoint p;
        p.x = LineFrame::Centre(5) + 2;
        p.y = c.y;
        ASSERT_TRUE(PixelToPoint(p, frame.context, c.snap));
        EXPECT_EQ(p.Time, frame.times[5]);
        EXPECT_FLOAT_EQ(p.Price, float(c.price));
        EXPECT_EQ(p.y, c.y) << "a snapped point keeps its pixel y";
    }
    // A bar whose high and low rows are both within reach: the high wins.
    frame.bars[6].high = 51;
    frame.bars[6].low = 50;
    LinePoint p;
    p.x = LineFrame::Centre(6);
    p.y = 420 - 202;
    ASSERT_TRUE(PixelToPoint(p, frame.context, true));
    EXPECT_FLOAT_EQ(p.Price, 51.0f);
}

TEST(LineModel, ClicksBesideTheShownBarsTakeTheEdgeBarUnsnapped)
{
    LineFrame frame(100, 10, 75);
    const int highRow = 420 - frame.bars[10].high * 4;
    LinePoint p;
    p.x = LineFrame::kArea.left - 20;
    p.y = highRow + 2;
    ASSERT_TRUE(PixelToPoint(p, frame.context, true));
    EXPECT_EQ(p.Time, frame.times[10]);
    EXPECT_FLOAT_EQ(p.Price, (420.0f - p.y) / 4);
    p.x = LineFrame::kArea.right + 30;
    ASSERT_TRUE(PixelToPoint(p, frame.context, true));
    EXPECT_EQ(p.Time, frame.times[84]);
}

TEST(LineModel, TheSecondPointReadsItsPriceOnTheLineAtItsBarCentre)
{
    LineFrame frame;
    LinePoint first;
    first.x = LineFrame::Centre(0);
    first.y = 400;
    LinePoint second;
    second.x = LineFrame::Centre(10) + 2; // 82 pixels right of the first
    second.y = 400 - 82;
    ASSERT_TRUE(PixelToPointOnLine(second, frame.context, first, false));
    EXPECT_EQ(second.Time, frame.times[10]);
    // The line rises one pixel a pixel: at the centre (80 right) it is 80 up.
    EXPECT_FLOAT_EQ(second.Price, (420.0f - 320) / 4);
    // Both on one column: the click's own row.
    second.x = first.x;
    second.y = 100;
    ASSERT_TRUE(PixelToPointOnLine(second, frame.context, first, false));
    EXPECT_FLOAT_EQ(second.Price, 80.0f);
}

TEST(LineModel, ClampToAreaReportsAndMovesPointsInside)
{
    LineFrame frame;
    std::unique_ptr<TLine> line(CreateLineObject(1));
    line->SetContext(frame.context);
    POINT inside{100, 100};
    EXPECT_FALSE(ClampToArea(*line, inside, true));
    POINT right{LineFrame::Centre(74) + 1, 500};
    EXPECT_TRUE(ClampToArea(*line, right, false));
    EXPECT_EQ(right.x, LineFrame::Centre(74) + 1) << "without apply nothing moves";
    EXPECT_TRUE(ClampToArea(*line, right, true));
    EXPECT_EQ(right.x, LineFrame::Centre(74));
    EXPECT_EQ(right.y, 420);
}

TEST(LineModel, PenColourTooCloseToTheBackgroundTurnsWhiteOrBlack)
{
    LineFrame frame;
    TLine* raw = CreateLineObject(1);
    std::unique_ptr<TLine> line(raw);
    struct Case {
        COLORREF back, color, plain;
    };
    const Case cases[] = {
        {0x000000, 0x101010, 0xFFFFFF}, // dark background
        {0xFFFFFF, 0xF0F0F0, 0x000000}, // light background
        {0x000000, 0x00FFFF, 0x00FFFF}, // far enough apart: kept
    };
    for (const Case& c : cases) {
        ColorTable[0] = c.back;
        line->Color = c.color;
        EXPECT_EQ(line->GetPenColor(false), c.plain);
        EXPECT_EQ(line->GetPenColor(true), c.plain ^ c.back);
    }
    ColorTable[0] = LineFrame::kBack;
}

} // namespace
