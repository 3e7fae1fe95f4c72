#include "platform/VclGraphics.h"
#include "support/Screenshot.h"
#include "support/TempFolder.h"
#include "tradingui/report/EquityChart.h"
#include "tradingui/report/ReportArrays.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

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
        const int r = c & 0xff, g = (c >> 8) & 0xff, b = (c >> 16) & 0xff;
        if (r > 200 && g > 90 && g < 170 && b < 110)
            return true;
    }
    return false;
}

} // namespace

TEST(EquityChart, ValueAxis)
{
    struct Case {
        std::vector<double> values;
        double min, max;
    } cases[] = {
        {{98765, 123456}, 98000, 130000},
        {{0.001, 0.005}, 0.001, 10000},
        {{50000, 50000}, 50000, 50001},
        {{-11500, 2000}, -12000, 2000},
        {{-11500, -300}, -12000, 10000},
    };
    for (const Case& c : cases) {
        Series(c.values);
        const EquityScale s = EquityChart::Scale();
        EXPECT_DOUBLE_EQ(s.min, c.min) << c.values[0];
        EXPECT_DOUBLE_EQ(s.max, c.max) << c.values[0];
    }
    Series({50000});
    EXPECT_EQ(EquityChart::YOf(50000, EquityChart::Scale()), EquityChart::kBottom);
    ClearReportArrays();
}

TEST(EquityChart, DrawsTheLineOnAWhiteBackgroundWhenThePictureIsMissing)
{
    TempFolder dir;
    Series({98765, 110000, 123456, 105000});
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

TEST(EquityChart, OnePointIsDrawnAloneAtTheRightEdge)
{
    TempFolder dir;
    Series({55555});
    ASSERT_TRUE(EquityChart::Draw(dir.Path("none.bmp"), dir.Path("one.bmp")));
    TBitmap chart;
    ASSERT_TRUE(chart.LoadFromFile(dir.Path("one.bmp")));
    const int y = EquityChart::YOf(55555, EquityChart::Scale());
    EXPECT_TRUE(LineNear(chart, EquityChart::kRight - 1, y));
    EXPECT_FALSE(LineNear(chart, EquityChart::kLeft + 1, y));
    ClearReportArrays();
}
