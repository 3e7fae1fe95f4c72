// The trend chart's day model and multi-day container on a small market
// table: scales, rows, time axes, conversions and the cursor.
#include "charts/trend/MultiTrend.h"
#include "marketdata/MarketFixture.h"
#include "marketdata/MarketLookup.h"
#include "pages/ViewAttr.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace fixture;

// The standard table plus an index future's market with the CSI 300 index,
// a market trading round the clock and one with a price divisor of 1,000.
std::vector<MarketInfoRecord> ChartMarkets()
{
    // The one trading group runs from 0 to 2400 without a break, which gives
    // AnAxisLongerThanADayFailsTheLayoutOnce a session that fills the whole day.
    auto markets = StandardMarkets();
    markets.push_back(Market(5000, 1, "allday", 8, 8, 0, 2400, {Group(100, "X", {{0, 2400}})}));
    return markets;
}

// Lays out days of minute points and checks the scales, grid rows, time axes and cursor against
// values worked out by hand. The test's own market files are written to the temporary folder and
// then loaded. Most tests go through CMultiTrend: load the live day, history days or overlays, set
// the rectangle, call Layout, and read the results from the container or from Day(). Some drive a
// single _TickData and must then supply the margins, the reference price and the price range
// themselves. Quotes come from the shared market table, so they have to be set before Layout.
class TrendDayTest : public OfflineMarketTest {
protected:
    void SetUp() override
    {
        OfflineMarketTest::SetUp();
        // The base SetUp has to come first and Load() after the last file is written, because
        // Load() reads these files.
        dir.Write("cfg/mkinfo.cfg", MarketInfoFileBytes(ChartMarkets()));
        // Divisor 1,000 with the usual two decimals makes a display step of 10, which the step and
        // rounding tests rely on.
        auto fine = Instrument(0, "IF1407", "沪深1407", 1000);
        dir.Write(CacheFile("cffex", "nametbl"), Bytes<NameTableEntry>({Instrument(0, "IF1405", "沪深1405"),
                                                                         Instrument(0, "IF1406", "沪深1406"), fine}));
        dir.Write(CacheFile("sh", "nametbl"),
                  Bytes<NameTableEntry>({Instrument(1, "000001", "上证指数"), Instrument(0, "600000", "浦发银行"),
                                         Instrument(1, "000300", "沪深300"), Instrument(1, "000010", "上证180")}));
        dir.Write(CacheFile("allday", "nametbl"), Bytes<NameTableEntry>({Instrument(0, "X1", "全天")}));
        Load();
        // Keeps the text of a message box and answers IDOK, so a test can demand that a failed
        // layout raised none.
        SetMessageBoxHook([this](const MessageBoxCall& c) {
            boxes.push_back(c.text);
            return IDOK;
        });
    }
    void TearDown() override
    {
        // The hook holds this and writes to boxes, so it is removed before the test object goes
        // away.
        SetMessageBoxHook({});
        OfflineMarketTest::TearDown();
    }

    // Gives a default STKPTR for an unknown code. Tests that depend on an added index check
    // IsValid() first.
    STKPTR Find(const char* code, uint16_t marketId)
    {
        const uint8_t m = FindMarketIndex(static_cast<int16_t>(marketId));
        NameTableEntry* e = FindCodeInMarket(code, m);
        return e ? STKPTR(*e) : STKPTR();
    }
    // The remaining settings keep their blank values, so results depend on the instrument and its
    // quote.
    VIEW_ATTR_15 Attr(STKPTR p)
    {
        VIEW_ATTR_15 a{VIEW_ATTR_15::Blank{}};
        a.ViewKind = VIEW_TREND;
        a.Instrument = p;
        return a;
    }
    // A reference into the live table: p must be valid, and what is written here is seen by the
    // next Layout.
    RealQuoteRecord& Quote(STKPTR p) { return Markets[p.market]->quotes[p.index]; }
    // Cumulative points: prices as given, one lot a minute.
    static std::vector<TrendPoint> Points(std::initializer_list<int32_t> prices)
    {
        std::vector<TrendPoint> v;
        double volume = 0;
        for (int32_t price : prices) {
            TrendPoint p{};
            p.price = price;
            volume += 1;
            p.volume = volume;
            // The running volume times this minute's price, not a running sum of turnover: prices
            // 1000 and 1010 give 1000 and 2020. A test that needs the true turnover sets the
            // amounts itself.
            p.amount = volume * price;
            p.averagePrice = price;
            v.push_back(p);
        }
        return v;
    }

    std::vector<std::string> boxes;
};

TEST_F(TrendDayTest, DisplayStepFollowsDivisorAndDecimals)
{
    // The step is the divisor over ten to the power of the decimals: 100 / 100 = 1 and 1,000 / 100
    // = 10. An unknown instrument gives 0, so a caller has to check before dividing by it.
    EXPECT_EQ(GetDisplayStep(Find("IF1405", 2300)), 1);    // divisor 100, 2 decimals
    EXPECT_EQ(GetDisplayStep(Find("IF1407", 2300)), 10);   // divisor 1,000, 2 decimals
    EXPECT_EQ(GetDisplayStep(STKPTR()), 0);
}

TEST_F(TrendDayTest, PerMinuteDeltasNeverGoNegative)
{
    auto points = Points({100, 101, 102, 103});
    // The running volumes are now 1, 2, 1, 4. The fall from 2 to 1 counts as 0, and the next
    // minute is measured from the new value: 4 - 1 = 3. The first minute keeps its own volume.
    points[2].volume = 1; // a reset of the cumulative volume
    std::vector<TrendPoint> out(points.size());
    ASSERT_EQ(ToPerMinuteDeltas(points.data(), 4, out.data()), 4);
    EXPECT_EQ(double(out[0].volume), 1);
    EXPECT_EQ(double(out[1].volume), 1);
    EXPECT_EQ(double(out[2].volume), 0);
    EXPECT_EQ(double(out[3].volume), 3);
    EXPECT_EQ(ToPerMinuteDeltas(points.data(), 0, out.data()), 0);
}

TEST_F(TrendDayTest, TimeKeySearches)
{
    // Minute comes before hour in a key, so these are 9:00, 9:30, 9:31 and 21:00, in ascending
    // order.
    const TimeKey keys[] = {{0, 9}, {30, 9}, {31, 9}, {0, 21}};
    EXPECT_EQ(FindTimeKey(keys, 4, 31, 9), 2);
    EXPECT_EQ(FindTimeKey(keys, 4, 15, 9), -1);
    EXPECT_EQ(FindTimeKey(keys, 4, 0, 8), -1);
    EXPECT_EQ(FindTimeKey(keys, 0, 0, 9), -1);
    // Where FindTimeKey reports -1, the slot search gives the place at which the time would be
    // inserted: 9:15 goes before 9:30 at 1, and 22:00 goes behind the last key at 4, one past the
    // end.
    EXPECT_EQ(FindTimeKeySlot(keys, 4, 0, 8), 0);
    EXPECT_EQ(FindTimeKeySlot(keys, 4, 15, 9), 1);
    EXPECT_EQ(FindTimeKeySlot(keys, 4, 0, 22), 4);
    EXPECT_EQ(FindTimeKeySlot(keys, 0, 0, 22), 0);
}

TEST_F(TrendDayTest, EmptyDayCentresOnThePreviousPriceWithinTenPercent)
{
    const STKPTR p = Find("IF1405", 2300);
    Quote(p).prevSettlement = Quote(p).prevClose = 350000;
    const VIEW_ATTR_15 a = Attr(p);
    CMultiTrend trend;
    // No points at all: the scale has to come from the quote's previous price.
    trend.LoadLiveDay(nullptr, 0, a);
    trend.SetRect(RECT{0, 0, 800, 600});
    ASSERT_TRUE(trend.Layout(a, 60, 60, TREND_TITLE_STRIP, 40, TREND_TIME_STRIP));
    EXPECT_EQ(trend.GetReference(), 350000);
    // Ten percent of 350000 is 35000, added above and taken off below.
    EXPECT_EQ(trend.GetPriceHigh(), 385000);
    EXPECT_EQ(trend.GetPriceLow(), 315000);
    const _TickData& day = *trend.Day(0);
    EXPECT_EQ(day.rowStep, 0); // placed by proportion
    EXPECT_GT(day.GetPriceRowCount(), 1);
    // The maxima are 0 and the optional lines null for a day without points, so a drawer has to
    // test the pointers.
    EXPECT_EQ(day.GetMaxPrice(0), 0);
    EXPECT_EQ(day.GetMaxVolume(), 0);
    EXPECT_EQ(day.GetAverageLine(), nullptr);
    EXPECT_EQ(day.GetBreadthLine(), nullptr);
}

TEST_F(TrendDayTest, ReferenceAndRangeRules)
{
    const STKPTR p = Find("IF1405", 2300);
    struct Case {
        // The wider side sets both: with 3480 to 3560 around 3500 the high side is 60, so the low
        // becomes 3440. The floor for a narrow range is 0.01 % of the reference, 35 for 350000.
        // Without a previous price, divisor 100 x 100 gives 10000, and the range is ten percent of
        // that.
        int32_t prev, low, high;
        int32_t reference, wantLow, wantHigh;
    } cases[] = {
        {3500, 3480, 3560, 3500, 3440, 3560},  // the high side is wider: low mirrors it
        {3500, 3470, 3510, 3500, 3470, 3530},  // the low side is wider
        {3500, 3500, 3500, 3500, 3150, 3850},  // flat at the reference: +-10 %
        {0, 0, 0, 10000, 9000, 11000},         // nothing known: divisor x 100
        {350000, 350001, 350002, 350000, 349965, 350035}, // narrower than 0.01 %
    };
    for (const Case& c : cases) {
        Quote(p).prevSettlement = Quote(p).prevClose = c.prev;
        auto pts = Points({c.low, c.high});
        // The quote's last, low and high count towards the range too, so they are kept inside the
        // case's own limits.
        Quote(p).last = c.high;
        Quote(p).low = c.low;
        Quote(p).high = c.high;
        // A live day whose points and quote span exactly the case's range.
        CMultiTrend withPoints;
        // A low of 0 marks the case without data: null and a count of 0 instead of two points at
        // price 0.
        withPoints.LoadLiveDay(c.low ? pts.data() : nullptr, c.low ? 2 : 0, Attr(p));
        withPoints.SetRect(RECT{0, 0, 800, 600});
        ASSERT_TRUE(withPoints.Layout(Attr(p), 60, 60, 18, 40, 16));
        EXPECT_EQ(withPoints.GetReference(), c.reference) << c.prev << " " << c.low << " " << c.high;
        EXPECT_EQ(withPoints.GetPriceLow(), c.wantLow) << c.prev << " " << c.low << " " << c.high;
        EXPECT_EQ(withPoints.GetPriceHigh(), c.wantHigh) << c.prev << " " << c.low << " " << c.high;
        Quote(p) = RealQuoteRecord{};
    }
}

TEST_F(TrendDayTest, RowsOnWholeStepsWhenADivisorFits)
{
    // Price area 390 px: between 4 and 6 half rows; 30 steps below the
    // reference: 5 half rows of 6 steps.
    const STKPTR p = Find("IF1405", 2300);
    Quote(p).prevSettlement = Quote(p).prevClose = 3500;
    Quote(p).last = 3510;
    // The low side is 30 and the high side 10, so the range becomes 3470 to 3530.
    auto pts = Points({3470, 3510});
    CMultiTrend trend;
    trend.LoadLiveDay(pts.data(), 2, Attr(p));
    trend.SetRect(RECT{0, 0, 800, 610});
    ASSERT_TRUE(trend.Layout(Attr(p), 60, 60, 18, 40, 16));
    const _TickData& day = *trend.Day(0);
    EXPECT_EQ(day.rowStep, 6);
    // Five half rows above, five below and the reference row between them: 2 x 5 + 1 = 11.
    ASSERT_EQ(day.GetPriceRowCount(), 11);
    EXPECT_FLOAT_EQ(day.GetPriceRows()[5].value, 3500);
    // The kind tells the side of the reference: 1 above, 2 on it, 3 below. Rows run from the
    // highest price down, so the reference is the middle one.
    EXPECT_EQ(day.GetPriceRows()[5].kind, 2);
    EXPECT_FLOAT_EQ(day.GetPriceRows()[0].value, 3530);
    EXPECT_FLOAT_EQ(day.GetPriceRows()[10].value, 3470);
    EXPECT_EQ(day.GetPriceRows()[0].kind, 1);
    EXPECT_EQ(day.GetPriceRows()[10].kind, 3);
}

TEST_F(TrendDayTest, RowCountFollowsTheAreaHeight)
{
    const STKPTR p = Find("IF1405", 2300);
    Quote(p).prevSettlement = Quote(p).prevClose = 350000;
    struct Case {
        int priceHeight, rows;
    } cases[] = {{100, 3}, {130, 5}};
    for (const Case& c : cases) {
        _TickData day;
        VIEW_ATTR_15 a = Attr(p);
        day.SetPoints(nullptr, 0, a);
        day.SetMargins(60, 60, 18, 40, 16);
        // share 1: the whole chart is the price area (plus its two title bands).
        day.SetChartRect(RECT{0, 0, 600, c.priceHeight + 2 * 18 + 16});
        // No container works out the scale here, so the reference and a range of ten percent
        // around it are set by hand before Layout.
        day.referencePrice = 350000;
        day.priceHigh = 385000;
        day.priceLow = 315000;
        ASSERT_TRUE(day.Layout(a, 0.95f, 0));
        // The count is odd in both cases, since the rows lie in pairs around the reference row.
        EXPECT_EQ(day.GetPriceRowCount(), c.rows) << c.priceHeight;
    }
}

// A chart too small for both areas with their bands: the volume area takes
// what it needs from below, or the price area keeps three bands' height, and
// a band without room goes with its caption. Bands 18 (title) and 16 (time).
TEST_F(TrendDayTest, SmallChartsGiveUpBandsAndCaptions)
{
    const STKPTR p = Find("IF1405", 2300);
    struct Case {
        int height;
        // The price area is share x (height - 52) + 36, cut to whole rows, where 52 is two title
        // bands and the time band, and 36 the two title bands. So 0.9 x (120 - 52) + 36 gives 97,
        // and a share of 0 still leaves 36.
        float share;
        int bandTop, bandBottom; // the volume bars' band, worked out by hand
        bool titleShown, volumeLegendShown;
    } cases[] = {
        // price 61 of 80 (> 37, not > 73), volume 19: the volume area becomes 80 - 35 = 45..80,
        // no higher than 35, so neither band is left in it.
        {80, 0.9f, 45, 80, true, false},
        // price 97 of 120 (> 73): the volume area is 120 - 53 = 67..120 with both bands.
        {120, 0.9f, 67 + 18, 120 - 16, true, true},
        // price 36 (not > 37), volume 24: no bands at all.
        {60, 0.1f, 36, 60, false, false},
        // price 36, volume 164 (> 71): the price area ends at row 55 and keeps its title band.
        {200, 0.0f, 55 + 18, 200 - 16, true, true},
    };
    for (const Case& c : cases) {
        _TickData day;
        VIEW_ATTR_15 a = Attr(p);
        day.SetPoints(nullptr, 0, a);
        day.SetMargins(60, 60, 18, 40, 16);
        day.SetChartRect(RECT{0, 0, 600, c.height});
        day.referencePrice = 350000;
        day.priceHigh = 385000;
        day.priceLow = 315000;
        ASSERT_TRUE(day.Layout(a, c.share, 0)) << c.height;
        int top = 0, bottom = 0;
        // Returns the rows between the volume area's title and time bands. Without those bands it
        // is the whole area, as in 45 to 80.
        day.GetVolumeBand(top, bottom);
        EXPECT_EQ(top, c.bandTop) << c.height;
        EXPECT_EQ(bottom, c.bandBottom) << c.height;
        const ChartCaption* captions = day.GetCaptions();
        // A hidden caption is parked at x = -16. Caption 0 is the title and caption 2 the volume
        // legend.
        EXPECT_EQ(captions[0].x != -16, c.titleShown) << c.height;
        EXPECT_EQ(captions[2].x != -16, c.volumeLegendShown) << c.height;
    }
}

TEST_F(TrendDayTest, PricesAlwaysLandInsideTheGrid)
{
    const STKPTR p = Find("IF1405", 2300);
    _TickData day;
    VIEW_ATTR_15 a = Attr(p);
    day.SetPoints(nullptr, 0, a);
    day.SetMargins(60, 60, 18, 40, 16);
    day.SetChartRect(RECT{0, 0, 600, 400});
    day.referencePrice = 1000;
    day.priceHigh = 1100;
    day.priceLow = 900;
    ASSERT_TRUE(day.Layout(a, 0.7f, 2));
    const GridRow* rows = day.GetPriceRows();
    const int last = day.GetPriceRowCount() - 1;
    // A price beyond the range is held just inside the grid: one pixel under the top row, or two
    // above the bottom row, so that lines do not run into the neighbouring bands.
    EXPECT_EQ(day.PriceToY(5000), rows[0].y1 + 1);
    EXPECT_EQ(day.PriceToY(-5), rows[last].y1 - 2);
    // NaN compares false with both limits, so it needs a place of its own; it lands where a price
    // that is too low does.
    EXPECT_EQ(day.PriceToY(std::nan("")), rows[last].y1 - 2);
    // The way back does not clamp: a pixel above the top row gives -1, while the bottom row itself
    // still counts as inside.
    EXPECT_EQ(day.YToPrice(rows[0].y1 - 1), -1);
    EXPECT_EQ(day.YToPrice(rows[last].y1), static_cast<int>(rows[last].value));
    EXPECT_EQ(day.YToVolume(-100), -1);
}

TEST_F(TrendDayTest, VolumeAndOpenInterestScales)
{
    // Four volume intervals: (bottom - P - 16 - 54) / 60 = 2.
    struct Case {
        const char* code;
        uint16_t market;
        double volume;
        double wantTop;
    } cases[] = {
        {"IF1405", 2300, 7, 8},     // raised to a multiple of the intervals
        {"IF1405", 2300, 3, 4},     // below the intervals: the interval count (kind 1)
        {"600000", 1000, 3, 400},   // stocks count in hundreds
    };
    for (const Case& c : cases) {
        const STKPTR p = Find(c.code, c.market);
        Quote(p).prevSettlement = Quote(p).prevClose = 1000;
        Quote(p).last = 1000;
        std::vector<TrendPoint> pts = Points({1000, 1001});
        // The first minute's running volume is 1, so the difference taken for the second is
        // exactly c.volume.
        pts[1].volume = c.volume + 1; // the second minute trades c.volume
        pts[0].openInterest = pts[1].openInterest = 5000;
        CMultiTrend trend;
        trend.LoadLiveDay(pts.data(), 2, Attr(p));
        trend.SetShare(0.5f);
        trend.SetRect(RECT{0, 0, 800, 430});
        ASSERT_TRUE(trend.Layout(Attr(p), 60, 60, 18, 40, 16));
        // With four intervals 7 is raised to 8 and 3 to 4, so that the labels are whole numbers. A
        // stock's interval is at least one hundred, hence 4 x 100.
        EXPECT_EQ(trend.GetVolumeTop(), c.wantTop) << c.code << " " << c.volume;
        if (c.market == 2300) {
            EXPECT_EQ(trend.GetOpenInterestLow(), 5000u);
            // A constant open interest is spread over one unit for each pair of intervals: four
            // intervals make 5000 + 2.
            EXPECT_EQ(trend.GetOpenInterestHigh(), 5002u);
        }
    }
}

TEST_F(TrendDayTest, TenDaysShareTheGridAndOnlyTheEndsHaveAxes)
{
    const STKPTR p = Find("IF1405", 2300);
    Quote(p).prevSettlement = Quote(p).prevClose = 1000;
    auto pts = Points({1000, 1010, 990});
    CMultiTrend trend;
    const VIEW_ATTR_15 a = Attr(p);
    trend.LoadLiveDay(nullptr, 0, a);
    // The live day was loaded first, yet the history days go in before it, so it ends up as day 9.
    for (int i = 0; i < 9; ++i)
        ASSERT_TRUE(trend.InsertHistoryDay(pts.data(), 3, a));
    // The live day after recalled days follows them.
    ASSERT_EQ(trend.DayCount(), 10);
    trend.SetRect(RECT{0, 0, 1000 + 60 + 60, 600});
    ASSERT_TRUE(trend.Layout(a, 60, 60, 18, 40, 16));
    const auto& rects = trend.DayRects();
    ASSERT_EQ(rects.size(), 10u);
    // The 1000 pixels between the axes give ten days of 100. The first day adds the left axis and
    // the last the right one, 60 each; a rectangle is one pixel short of its share.
    EXPECT_EQ(rects[0].right - rects[0].left, 60 + 100 - 1);
    EXPECT_EQ(rects[4].right - rects[4].left, 100 - 1);
    EXPECT_EQ(rects[9].right - rects[9].left, 60 + 100 - 1);
    for (int d = 0; d < 10; ++d) {
        const _TickData& day = *trend.Day(d);
        const int n = day.GetTimeGridCount();
        ASSERT_GT(n, 2);
        // Solid lines mark the first and last line of a day; those between are not solid, so the
        // days stay apart on the shared grid.
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(day.GetTimeGrid()[i].solid, i == 0 || i == n - 1) << d << " " << i;
    }
    // The position tells a day which axes to carry: 2 for the first of several, 4 for one in the
    // middle, 3 for the last.
    EXPECT_EQ(trend.Day(0)->dayPosition, 2);
    EXPECT_EQ(trend.Day(5)->dayPosition, 4);
    EXPECT_EQ(trend.Day(9)->dayPosition, 3);
}

TEST_F(TrendDayTest, CursorStaysAtBothEnds)
{
    const STKPTR p = Find("IF1405", 2300);
    Quote(p).prevSettlement = Quote(p).prevClose = 1000;
    Quote(p).last = 1000;
    auto pts = Points({1000, 1010, 990, 1005});
    CMultiTrend trend;
    const VIEW_ATTR_15 a = Attr(p);
    // A recalled day without a live one is enough for a layout, and it becomes day 0.
    ASSERT_TRUE(trend.InsertHistoryDay(pts.data(), 4, a));
    trend.SetRect(RECT{0, 0, 800, 600});
    ASSERT_TRUE(trend.Layout(a, 60, 60, 18, 40, 16));
    const _TickData& day = *trend.Day(0);
    int x = 0;
    trend.SetCursorX(day.GetPlotPoints()[3].x);
    EXPECT_EQ(trend.CursorPoint(), 3);
    // Stepping past the end returns the last point again instead of null and still fills in x, so
    // the cursor can be redrawn without a special case.
    ASSERT_NE(trend.CursorNext(x), nullptr);
    EXPECT_EQ(trend.CursorPoint(), 3);
    EXPECT_EQ(x, day.GetPlotPoints()[3].x);
    trend.SetCursorX(day.GetPlotPoints()[0].x);
    EXPECT_EQ(trend.CursorPoint(), 0);
    ASSERT_NE(trend.CursorPrev(x), nullptr);
    EXPECT_EQ(trend.CursorPoint(), 0);
    // Starts as false, so the true below can come from GetPointAtX alone.
    bool history = false;
    ASSERT_NE(trend.GetPointAtX(day.GetPlotPoints()[2].x, history), nullptr);
    EXPECT_TRUE(history);
}

TEST_F(TrendDayTest, StepTenPricesRoundToTheNearestStep)
{
    const STKPTR p = Find("IF1407", 2300); // divisor 1,000: step 10
    Quote(p).prevSettlement = Quote(p).prevClose = 3500000;
    Quote(p).last = 3500004;
    auto pts = Points({3500004, 3500006});
    CMultiTrend trend;
    trend.LoadLiveDay(pts.data(), 2, Attr(p));
    trend.SetRect(RECT{0, 0, 800, 600});
    ASSERT_TRUE(trend.Layout(Attr(p), 60, 60, 18, 40, 16));
    const _TickData& day = *trend.Day(0);
    // PriceToY takes prices in display steps: 3500004 / 10 is 350000.4 and rounds down, 3500006 /
    // 10 is 350000.6 and rounds up to 350001.
    EXPECT_EQ(day.GetPlotPoints()[0].y, day.PriceToY(350000));
    EXPECT_EQ(day.GetPlotPoints()[1].y, day.PriceToY(350001));
    // Rounding affects the position alone; the value keeps the third decimal, 3500006 / 1,000.
    EXPECT_FLOAT_EQ(day.GetPlotPoints()[1].value, 3500.006f);
}

TEST_F(TrendDayTest, ANightOverlayShiftsADayOnlyInstrument)
{
    const STKPTR main = Find("IF1405", 2300);
    const STKPTR night = Find("cu2405", 2200);
    Quote(main).prevSettlement = Quote(main).prevClose = 1000;
    Quote(main).last = 1000;
    Quote(night).prevSettlement = Quote(night).prevClose = 1000;
    Quote(night).last = 1000;
    auto pts = Points({1000, 1001, 1002});
    CMultiTrend trend;
    const VIEW_ATTR_15 a = Attr(main);
    trend.LoadLiveDay(pts.data(), 3, a);
    // The overlay goes into slot 0 with an instrument of its own, whose night session the shared
    // axis has to cover as well.
    trend.LoadOverlay(pts.data(), 3, night, 0);
    trend.SetRect(RECT{0, 0, 1200, 600});
    ASSERT_TRUE(trend.Layout(a, 60, 60, 18, 40, 16));
    const _TickData& day = *trend.Day(0);
    EXPECT_EQ(day.nightFromOverlay, -1);
    // The night overlay's first minute (21:00) lies before the day session,
    // which moved to hours 33-39.
    EXPECT_EQ(day.GetPlotPoints()[0].hour, 33);
    // The overlay keeps 21 while the main instrument's hour 9 became 9 + 24 = 33. Plain comparison
    // of hours then puts the evening before the following day.
    EXPECT_EQ(day.GetOverlayPlotPoints(0)[0].hour, 21);
    EXPECT_LT(day.GetOverlayPlotPoints(0)[0].x, day.GetPlotPoints()[0].x);
}

TEST_F(TrendDayTest, AnAxisLongerThanADayFailsTheLayoutOnce)
{
    const STKPTR main = Find("IF1405", 2300);
    const STKPTR allDay = Find("X1", 5000);
    Quote(main).prevSettlement = Quote(main).prevClose = 1000;
    Quote(main).last = 1000;
    Quote(allDay).prevClose = Quote(allDay).last = 1000;
    auto pts = Points({1000, 1001});
    CMultiTrend trend;
    const VIEW_ATTR_15 a = Attr(main);
    trend.LoadLiveDay(pts.data(), 2, a);
    trend.LoadOverlay(pts.data(), 2, allDay, 0);
    trend.SetRect(RECT{0, 0, 1200, 600});
    EXPECT_FALSE(trend.Layout(a, 60, 60, 18, 40, 16));
    EXPECT_TRUE(trend.AxisOverflow());
    // The overflow is reported by the return value and AxisOverflow(), without a message box that
    // would come back at each repaint.
    EXPECT_TRUE(boxes.empty());
    // Without the overlay the day lays out again.
    trend.ClearOverlays();
    trend.LoadLiveDay(pts.data(), 2, a);
    EXPECT_TRUE(trend.Layout(a, 60, 60, 18, 40, 16));
    // The flag describes the latest layout: a layout that succeeds clears it.
    EXPECT_FALSE(trend.AxisOverflow());
}

TEST_F(TrendDayTest, NoNameTableEntryOrDivisorZeroFailsCleanly)
{
    CMultiTrend trend;
    VIEW_ATTR_15 a = Attr(STKPTR());
    trend.LoadLiveDay(nullptr, 0, a);
    trend.SetRect(RECT{0, 0, 800, 600});
    EXPECT_FALSE(trend.Layout(a, 60, 60, 18, 40, 16));
    const STKPTR p = Find("IF1405", 2300);
    // Prices are divided by this to be shown, so Layout has to refuse a 0 before it works out a
    // scale.
    GetCodeRecord(p)->priceDivisor = 0;
    // Layout takes the instrument from the attributes it is given, so the same container now meets
    // the second kind of failure.
    a = Attr(p);
    EXPECT_FALSE(trend.Layout(a, 60, 60, 18, 40, 16));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(TrendDayTest, LoadsKeepAtMostOneDayOfPoints)
{
    const STKPTR p = Find("IF1405", 2300);
    std::vector<TrendPoint> many(2000);
    _TickData day;
    // Both ways of loading a day cut 2000 points to kTrendMaxPoints and still report success, so a
    // caller must read the count back.
    ASSERT_TRUE(day.LoadMain(many.data(), 2000, Attr(p)));
    EXPECT_EQ(day.GetPointCount(), kTrendMaxPoints);
    ASSERT_TRUE(day.SetPoints(many.data(), 2000, Attr(p)));
    EXPECT_EQ(day.GetPointCount(), kTrendMaxPoints);
    ASSERT_TRUE(day.LoadOverlay(many.data(), 2000, p, 6));
    // The count is the highest slot in use plus one, so loading slot 6 alone makes it 7, with
    // slots 0 to 5 counted though nothing was loaded there. Slot 7 is refused.
    EXPECT_EQ(day.GetOverlayCount(), 7);
    EXPECT_FALSE(day.LoadOverlay(many.data(), 2, p, 7));
}

}  // namespace

namespace {

TEST_F(TrendDayTest, ShownTimeLabelsKeepTheirDistance)
{
    const STKPTR p = Find("cu2405", 2200); // night session from 21:00
    Quote(p).prevSettlement = Quote(p).prevClose = 1000;
    // A narrow chart, with 180 pixels between its axes, must hide labels; the wide one has room
    // for more. The distance rule holds for both.
    for (int width : {300, 1280}) {
        CMultiTrend trend;
        trend.LoadLiveDay(nullptr, 0, Attr(p));
        trend.SetRect(RECT{0, 0, width, 600});
        ASSERT_TRUE(trend.Layout(Attr(p), 60, 60, 18, 40, 16));
        const _TickData& day = *trend.Day(0);
        const TimeLabel* labels = day.GetTimeLabels();
        ASSERT_GT(day.GetTimeLabelCount(), 2);
        EXPECT_STREQ(labels[0].text, "21:00");
        EXPECT_TRUE(labels[0].shown);
        // The distance is measured from the last label shown, not from the neighbour, since hidden
        // labels may lie in between. It is the 40 given to Layout plus a gap of 5.
        int previous = -1;
        for (int i = 0; i < day.GetTimeLabelCount(); ++i) {
            if (!labels[i].shown)
                continue;
            if (previous >= 0)
                EXPECT_GE(labels[i].x - labels[previous].x, 40 + 5) << width;
            previous = i;
        }
    }
}

TEST_F(TrendDayTest, AverageLineFromTheServerOrFromTheTurnover)
{
    const STKPTR p = Find("IF1405", 2300);
    Quote(p).prevSettlement = Quote(p).prevClose = 1000;
    Quote(p).last = 1000;
    auto pts = Points({1000, 1010, 1020});
    // The server's average is set to 1005, away from the 1010 that the turnover gives, so the
    // result shows which source was used.
    for (auto& pt : pts)
        pt.averagePrice = 1005;
    // Cumulative turnover = shown price x volume x multiplier.
    pts[0].amount = 10.00 * 10;
    pts[1].amount = pts[0].amount + 10.10 * 10;
    // The running turnover is 100, 201 and 303. Over 3 lots and a multiplier of 10 that is 10.10,
    // or 1010 in the points' own unit.
    pts[2].amount = pts[1].amount + 10.20 * 10;
    for (bool serverFirst : {true, false}) {
        // A process-wide setting that Layout reads, so it is set before the layout and reset after
        // the loop for the tests that follow.
        TrendAverage = TrendAverageSettings{serverFirst, 1};
        CMultiTrend trend;
        trend.LoadLiveDay(pts.data(), 3, Attr(p));
        trend.SetRect(RECT{0, 0, 800, 600});
        ASSERT_TRUE(trend.Layout(Attr(p), 60, 60, 18, 40, 16));
        const TrendPlotPoint* avg = trend.Day(0)->GetAverageLine();
        ASSERT_NE(avg, nullptr);
        if (serverFirst)
            EXPECT_FLOAT_EQ(avg[2].value, 1005);
        else
            EXPECT_NEAR(avg[2].value, 1010, 0.01); // (1000 + 1010 + 1020) / 3 by turnover
    }
    TrendAverage = TrendAverageSettings{};
}

}  // namespace

namespace {

TEST_F(TrendDayTest, IndexFutureWithTheCsiOverlayGetsAdvanceDeclineBars)
{
    const STKPTR future = Find("IF1405", 2300);
    const STKPTR csi = Find("000300", 1000);
    ASSERT_TRUE(csi.IsValid());
    // Both instruments start from the same previous price, so the index points lie on the same
    // scale as the future's.
    for (STKPTR p : {future, csi}) {
        Quote(p).prevSettlement = Quote(p).prevClose = 1000;
        Quote(p).last = 1000;
    }
    auto pts = Points({1000, 1004, 1008});
    auto index = Points({1000, 1002, 1001});
    index[1].counts[0] = 300; // advancing
    index[1].counts[1] = 100; // declining
    CMultiTrend trend;
    trend.LoadLiveDay(pts.data(), 3, Attr(future));
    trend.LoadOverlay(index.data(), 3, csi, 0);
    trend.SetRect(RECT{0, 0, 1000, 600});
    ASSERT_TRUE(trend.Layout(Attr(future), 60, 60, 18, 40, 16));
    const _TickData& day = *trend.Day(0);
    // The result is the slot of the overlay that supplies the advance and decline counts, here the
    // one loaded into slot 0.
    EXPECT_EQ(day.FindIndexOverlay(Attr(future)), 0);
    const TrendPlotPoint* bars = day.GetBreadthLine();
    ASSERT_NE(bars, nullptr);
    const double spread = double(trend.GetPriceHigh()) - trend.GetPriceLow();
    // A net count of 300 is worth the whole price range: 300 advancing less 100 declining is 200,
    // so the bar reaches two thirds of it. Minute 1 is found at index 2, because the bars begin
    // with an extra point on the reference row.
    EXPECT_NEAR(bars[2].value, trend.GetReference() + spread / 300 * 200, 0.01);
    EXPECT_EQ(bars[0].y, day.PriceToY(trend.GetReference()));
    EXPECT_LT(bars[2].y, bars[0].y); // more advancing: above the reference row
}

}  // namespace

namespace {

// A main index draws its equal-weighted index where others draw the average
// price, with advance-decline bars from the reference row; an index that is
// not a main one draws neither.
TEST_F(TrendDayTest, MainIndexDrawsItsEqualWeightedLineAndBreadthBars)
{
    const STKPTR main = Find("000001", 1000);
    const STKPTR other = Find("000010", 1000);
    ASSERT_TRUE(main.IsValid() && other.IsValid());
    auto pts = Points({1000, 1004, 996});
    pts[1].secondValue = 100; // equal-weighted index 1% up
    pts[2].secondValue = -50; // 0.5% down
    pts[1].counts[0] = 500;   // advancing
    pts[1].counts[1] = 200;   // declining
    pts[2].counts[0] = 100;
    pts[2].counts[1] = 400;
    // Both indices get identical points and quotes, so the instrument alone decides whether the
    // line and the bars exist.
    for (STKPTR p : {main, other}) {
        Quote(p).prevClose = 1000;
        Quote(p).last = 996;
        CMultiTrend trend;
        trend.LoadLiveDay(pts.data(), 3, Attr(p));
        trend.SetRect(RECT{0, 0, 1000, 600});
        ASSERT_TRUE(trend.Layout(Attr(p), 60, 60, 18, 40, 16));
        const _TickData& day = *trend.Day(0);
        if (p == other) {
            EXPECT_EQ(day.GetAverageLine(), nullptr);
            EXPECT_EQ(day.GetBreadthLine(), nullptr);
            continue;
        }
        const TrendPlotPoint* line = day.GetAverageLine();
        const TrendPlotPoint* bars = day.GetBreadthLine();
        ASSERT_NE(line, nullptr);
        ASSERT_NE(bars, nullptr);
        // The second value is in hundredths of a percent of the previous close: 1000 x (1 + 100 /
        // 10000) = 1010, and -50 gives 995.
        EXPECT_NEAR(line[1].value, 1010, 0.01);
        EXPECT_NEAR(line[2].value, 995, 0.01);
        EXPECT_EQ(line[1].x, day.GetPlotPoints()[1].x);
        const double spread = double(trend.GetPriceHigh()) - trend.GetPriceLow();
        const double R = trend.GetReference();
        // Minute 1 has 500 - 200 = +300 and minute 2 has 100 - 400 = -300, which reach one full
        // price range up and down. They stand at indices 2 and 3, behind the extra first point.
        EXPECT_NEAR(bars[2].value, R + spread / 300 * 300, 0.01);
        EXPECT_NEAR(bars[3].value, R - spread / 300 * 300, 0.01);
        EXPECT_EQ(bars[0].y, day.PriceToY(R));
        // Pixel rows grow downwards, so a smaller y means the bar lies above the reference row.
        EXPECT_LT(bars[2].y, bars[0].y);
        EXPECT_GT(bars[3].y, bars[0].y);
    }
}

}  // namespace
