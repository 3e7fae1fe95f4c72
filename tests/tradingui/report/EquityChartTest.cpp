/*
 * Checks the equity chart's value axis, its labels and the bitmap it writes. Points go into the
 * global PriceBegin array, from which EquityChart takes both its scale and its picture, so a test
 * must fill that array before asking for either. Drawing tests save a bitmap to a temporary
 * folder, load it again and probe its pixels, finding the line with the chart's own constants and
 * YOf.
 */
#include "platform/VclGraphics.h"
#include "support/Screenshot.h"
#include "support/TempFolder.h"
#include "tradingui/report/EquityChart.h"
#include "tradingui/report/ReportArrays.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Replaces the whole series. The first point, the opening one, gets an empty date; later ones
// count up from 20260111, which gives valid days for up to 21 further points.
void Series(const std::vector<double>& values)
{
    ClearReportArrays();
    for (size_t i = 0; i < values.size(); ++i) {
        EquityRecord e{};
        std::snprintf(e.Date, sizeof e.Date, "%s", i == 0 ? "" : ("202601" + std::to_string(10 + i)).c_str());
        e.Equity = values[i];
        PriceBegin.Add(e);
    }
}

// The equity line's orange near (x, y); the line may be smoothed.
bool LineNear(TBitmap& chart, int x, int y)
{
    for (int dy = -2; dy <= 2; ++dy) {
        const COLORREF c = COLORREF(chart.Canvas()->Pixels(x, y + dy));
        // A COLORREF keeps red in its low byte, then green, then blue.
        const int r = c & 0xff, g = (c >> 8) & 0xff, b = (c >> 16) & 0xff;
        if (r > 200 && g > 90 && g < 170 && b < 110)
            return true;
    }
    return false;
}

// Dark text in the date-label row under x.
bool DateLabelAt(TBitmap& chart, int x)
{
    // The probe covers 51 by 20 pixels around the tick and looks at red alone, enough to tell dark
    // text from a white ground.
    for (int dx = -25; dx <= 25; ++dx)
        for (int y = 192; y < 212; ++y)
            if ((COLORREF(chart.Canvas()->Pixels(x + dx, y)) & 0xff) < 128)
                return true;
    return false;
}

} // namespace

TEST(EquityChart, ValueAxis)
{
    // The bounds are rounded outwards to two leading digits: 98765 goes down to 98000, 123456 up
    // to 130000 and -11500 down to -12000. A top of 0.005 or -300 becomes 10000.
    struct Case {
        std::vector<double> values;
        double min, max;
    } cases[] = {
        {{98765, 123456}, 98000, 130000},
        {{0.001, 0.005}, 0.001, 10000},
        {{50000, 50000}, 50000, 50001}, // flat: one unit above the value
        {{200, 200}, 200, 201},
        {{9900, 10000}, 9900, 10000},
        {{-11500, 2000}, -12000, 2000},
        {{-11500, -300}, -12000, 10000},
    };
    for (const Case& c : cases) {
        Series(c.values);
        const EquityScale s = EquityChart::Scale();
        EXPECT_DOUBLE_EQ(s.min, c.min) << c.values[0];
        EXPECT_DOUBLE_EQ(s.max, c.max) << c.values[0];
    }
    // A single value is the flat case too: the scale starts at 50000, so the point lies on the
    // bottom line. A NaN is placed there as well.
    Series({50000});
    EXPECT_EQ(EquityChart::YOf(50000, EquityChart::Scale()), EquityChart::kBottom);
    EXPECT_EQ(EquityChart::YOf(std::nan(""), EquityChart::Scale()), EquityChart::kBottom);
    ClearReportArrays();
}

TEST(EquityChart, ValueLabelsAreInTenThousands)
{
    struct Case {
        std::vector<double> values;
        std::vector<std::string> labels; // lowest first
    } cases[] = {
        {{98765, 123456}, {"10.44", "11.08", "11.72", "12.36", "13.00"}},
        {{1000000, 1000000, 1000000}, {"100.00", "100.00", "100.00", "100.00", "100.00"}},
        {{9900, 10000}, {"0.99", "0.99", "1.00", "1.00", "1.00"}},
    };
    for (const Case& c : cases) {
        Series(c.values);
        const EquityScale s = EquityChart::Scale();
        std::vector<std::string> labels;
        // The five labels sit at fifths of the range above its lower end, which has none itself:
        // for 98000 to 130000 the step is 6400, so the lowest is 104400, shown as 10.44.
        for (int j = 0; j < 5; ++j)
            labels.push_back(EquityChart::ValueLabel(s, j));
        EXPECT_EQ(labels, c.labels) << c.values[0];
    }
    ClearReportArrays();
}

TEST(EquityChart, DrawsTheLineOnAWhiteBackgroundWhenThePictureIsMissing)
{
    TempFolder dir;
    Series({98765, 110000, 123456, 105000});
    // No none.bmp exists in the folder, so the background picture cannot load and drawing must
    // still succeed.
    ASSERT_TRUE(EquityChart::Draw(dir.Path("none.bmp"), dir.Path("Report_05.bmp")));
    TBitmap chart;
    ASSERT_TRUE(chart.LoadFromFile(dir.Path("Report_05.bmp")));
    SaveScreenshot(chart.Handle(), "account-report-chart");
    EXPECT_EQ(chart.Canvas()->Pixels(200, 5), clWhite);
    const EquityScale s = EquityChart::Scale();
    // The last point at the right edge, the first at the left.
    EXPECT_TRUE(LineNear(chart, EquityChart::kRight - 1, EquityChart::YOf(105000, s)));
    EXPECT_TRUE(LineNear(chart, EquityChart::kLeft + 1, EquityChart::YOf(98765, s)));
    ClearReportArrays();
}

// Dates are labelled from the right, each at least a label's width and 10
// pixels left of the one before; an empty date leaves its tick unlabelled,
// while the opening point's date beside the same first statement's shows.
TEST(EquityChart, DatesAreLabelledFromTheRightWithRoomBetween)
{
    struct Case {
        std::vector<const char*> dates;
        bool leftLabel;
    } cases[] = {
        {{"20240225", "20240226", "20240227"}, true},
        {{"20240226", "20240226", "20240227"}, true},
        {{"", "20240226", "20240227"}, false},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        ClearReportArrays();
        for (const char* d : c.dates) {
            EquityRecord e{};
            std::snprintf(e.Date, sizeof e.Date, "%s", d);
            e.Equity = 1000000;
            PriceBegin.Add(e);
        }
        ASSERT_TRUE(EquityChart::Draw(dir.Path("none.bmp"), dir.Path("dates.bmp")));
        TBitmap chart;
        ASSERT_TRUE(chart.LoadFromFile(dir.Path("dates.bmp")));
        EXPECT_EQ(DateLabelAt(chart, EquityChart::kLeft), c.leftLabel) << c.dates[0];
        // Three points put the middle tick halfway between the edges; its date shows in every
        // case.
        EXPECT_TRUE(DateLabelAt(chart, (EquityChart::kLeft + EquityChart::kRight) / 2)) << c.dates[0];
    }
    ClearReportArrays();
}

TEST(EquityChart, OnePointIsDrawnAloneAtTheRightEdge)
{
    TempFolder dir;
    Series({55555});
    ASSERT_TRUE(EquityChart::Draw(dir.Path("none.bmp"), dir.Path("one.bmp")));
    TBitmap chart;
    ASSERT_TRUE(chart.LoadFromFile(dir.Path("one.bmp")));
    const int y = EquityChart::YOf(55555, EquityChart::Scale());
    EXPECT_TRUE(LineNear(chart, EquityChart::kRight - 1, y));
    // With no second point to join, no line may reach the left edge.
    EXPECT_FALSE(LineNear(chart, EquityChart::kLeft + 1, y));
    ClearReportArrays();
}
