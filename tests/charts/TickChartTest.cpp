// The tick chart's data and layout, and the price-volume page's model.
#include "charts/trend/DistributePrice.h"
#include "charts/trend/Tick.h"
#include "marketdata/MarketFixture.h"
#include "marketdata/MarketLookup.h"
#include "pages/ViewAttr.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace fixture;

// Feeds hand-made trades to the tick chart and to the price-volume model and compares the results
// with numbers worked out by hand. A test looks up an instrument in the offline market table,
// writes the previous prices into its live quote, and then calls LoadTicks, SetMargins and Layout
// in that order, because Layout works from the trades and the margins it was given before.
// CDistributePrice needs no margins: LoadTicks is followed by Build. The quotes and code records
// belong to the shared market table, so the model reads what the test wrote there.
class TickChartTest : public OfflineMarketTest {
protected:
    void SetUp() override
    {
        OfflineMarketTest::SetUp();
        Load();
        // Answers a message box with IDOK at once, so that no test waits for a click.
        SetMessageBoxHook([](const MessageBoxCall&) { return IDOK; });
    }
    void TearDown() override
    {
        SetMessageBoxHook({});
        OfflineMarketTest::TearDown();
    }
    // A code that the market lacks gives a default STKPTR, the same value
    // NoNameTableEntryFailsTheLayout passes on purpose.
    STKPTR Find(const char* code, uint16_t marketId)
    {
        NameTableEntry* e = FindCodeInMarket(code, FindMarketIndex(static_cast<int16_t>(marketId)));
        return e ? STKPTR(*e) : STKPTR();
    }
    // Starts from the blank form, so the view kind and the instrument are the two settings a test
    // hands to the chart.
    VIEW_ATTR_15 Attr(STKPTR p)
    {
        VIEW_ATTR_15 a{VIEW_ATTR_15::Blank{}};
        a.ViewKind = VIEW_TREND;
        a.Instrument = p;
        return a;
    }
    // Returns a reference into the live table, so an assignment here is what the next Layout or
    // Build reads. The indices are used unchecked: p must come from a successful Find.
    RealQuoteRecord& Quote(STKPTR p) { return Markets[p.market]->quotes[p.index]; }
    // Side 1 counts as buying, 2 as selling, and 3 is split in halves between them. The interest
    // is the total after the trade, not its change, and travels in the extra field.
    static TickRecord Trade(int32_t price, double volume, uint8_t side = 3, uint32_t interest = 0)
    {
        TickRecord t{};
        t.price = price;
        t.volume = volume;
        t.side = side;
        t.extra = interest;
        return t;
    }
};

TEST_F(TickChartTest, ZoomLevels)
{
    EXPECT_FLOAT_EQ(TickZoomOfLevel(0), 0.25f);
    EXPECT_FLOAT_EQ(TickZoomOfLevel(1), 0.5f);
    EXPECT_FLOAT_EQ(TickZoomOfLevel(2), 1.0f);
    // The level does not keep doubling: after 0.25, 0.5 and 1, level 5 gives 4, not 8.
    EXPECT_FLOAT_EQ(TickZoomOfLevel(5), 4.0f);
    EXPECT_FLOAT_EQ(TickZoomOfLevel(-3), 0.25f); // a negative level counts as 0
    _Tick tick;
    EXPECT_FLOAT_EQ(tick.zoom, 4.0f); // the default level 5
}

TEST_F(TickChartTest, WindowFollowsTheNewestTradesUntilScrolledBack)
{
    const STKPTR p = Find("IF1405", 2300);
    // Both previous prices get the same value, so the reference is 1000 whichever of them the
    // chart takes.
    Quote(p).prevClose = Quote(p).prevSettlement = 1000;
    std::vector<TickRecord> trades;
    for (int i = 0; i < 500; ++i)
        trades.push_back(Trade(1000 + i % 7, 1 + i % 3, 1 + i % 3, 5000 + i));
    _Tick tick;
    tick.zoom = 1;
    ASSERT_TRUE(tick.LoadTicks(trades.data(), 500, Attr(p)));
    // Room for 200 trades: 200 px between the axes.
    tick.SetMargins(RECT{0, 0, 60 + 200 + 60, 400}, 60, 60, 18, 16);
    ASSERT_TRUE(tick.Layout(Attr(p)));
    EXPECT_EQ(tick.capacity, 200);
    // A following window fills nine tenths of the capacity: 180 of 200 places, so it starts at 500
    // - 180 = 320 and leaves 20 places free.
    EXPECT_EQ(tick.firstShown, 320);
    EXPECT_EQ(tick.endShown, 500);
    EXPECT_EQ(tick.GetShownCount(), 180);
    EXPECT_TRUE(tick.following);

    // Scrolled back to 100 trades after trade 100: the window stays there.
    tick.firstShown = 100;
    tick.endShown = 200;
    tick.following = 0;
    ASSERT_TRUE(tick.Layout(Attr(p)));
    EXPECT_EQ(tick.firstShown, 100);
    EXPECT_FALSE(tick.following);
    // A window of 179 to 181 trades goes back to following.
    for (int length : {179, 180, 181}) {
        tick.firstShown = 10;
        tick.endShown = 10 + length;
        tick.following = 0;
        ASSERT_TRUE(tick.Layout(Attr(p)));
        EXPECT_TRUE(tick.following) << length;
        EXPECT_EQ(tick.endShown, 500) << length;
    }
}

// A window that still follows the newest trades takes the open interest of
// every trade it will show, however far back the old window started.
TEST_F(TickChartTest, AFollowingWindowFillsTheOpenInterestOfAllItsTrades)
{
    const STKPTR p = Find("IF1405", 2300);
    Quote(p).prevClose = Quote(p).prevSettlement = 1000;
    std::vector<TickRecord> trades;
    // The last trade alone carries an open interest. Had the fill begun at the old start 350,
    // trades 320 to 349 would stay at 0 and pull the low down to 0.
    for (int i = 0; i < 500; ++i)
        trades.push_back(Trade(1000, 1, 1, i == 499 ? 7000 : 0));
    _Tick tick;
    tick.zoom = 1;
    ASSERT_TRUE(tick.LoadTicks(trades.data(), 500, Attr(p)));
    tick.SetMargins(RECT{0, 0, 60 + 200 + 60, 400}, 60, 60, 18, 16);
    // Left at trade 350 while following: the next layout shows trades 320 to 499.
    tick.firstShown = 350;
    tick.endShown = 400;
    tick.following = 1;
    ASSERT_TRUE(tick.Layout(Attr(p)));
    ASSERT_EQ(tick.firstShown, 320);
    EXPECT_EQ(tick.openInterestLow, 7000u);
}

// A chart too small for both areas: the volume area takes its height from
// below, its legend moves with it, and a volume area no higher than its two
// bands keeps neither. Bands 18 (title) and 16 (time), axes 60.
TEST_F(TickChartTest, SmallChartsMoveTheVolumeAreaAndItsLegend)
{
    const STKPTR p = Find("IF1405", 2300);
    Quote(p).prevClose = Quote(p).prevSettlement = 1000;
    std::vector<TickRecord> trades{Trade(1000, 3, 1, 10), Trade(1001, 5, 2, 12)};
    struct Case {
        int height;
        int firstVolumeRow; // worked out by hand
        bool legendShown;
        int legendY;
    } cases[] = {
        // price 61 (> 37, not > 73): volume area 45..80, no higher than 35: no bands.
        {80, 45, false, -16},
        // price 97 (> 73): volume area 67..120 with its title band.
        {120, 67 + 18, true, 67 + 4},
    };
    for (const Case& c : cases) {
        _Tick tick;
        // The price area gets 0.9 of the height left after two title bands and the time band, plus
        // those two title bands: 0.9 x (80 - 52) + 36 = 61 of 80 rows.
        tick.share = 0.9f;
        ASSERT_TRUE(tick.LoadTicks(trades.data(), 2, Attr(p)));
        tick.SetMargins(RECT{0, 0, 600, c.height}, 60, 60, 18, 16);
        ASSERT_TRUE(tick.Layout(Attr(p))) << c.height;
        ASSERT_GT(tick.GetVolumeRowCount(), 0) << c.height;
        EXPECT_EQ(tick.GetVolumeRows()[0].y1, c.firstVolumeRow) << c.height;
        const ChartCaption& legend = tick.GetCaptions()[2];
        // A caption without room is parked at -16, outside the chart, so its x tells whether it is
        // shown.
        EXPECT_EQ(legend.x != -16, c.legendShown) << c.height;
        EXPECT_EQ(legend.y, c.legendY) << c.height;
    }
}

TEST_F(TickChartTest, OnePriceWithoutReferenceSpansFourSteps)
{
    const STKPTR p = Find("IF1405", 2300);
    // Clears the quote, so there is no previous price to centre on and the range must come from
    // the trades.
    Quote(p) = RealQuoteRecord{};
    std::vector<TickRecord> trades(10, Trade(1000, 0));
    _Tick tick;
    // Switched on so that the null average line below comes from the zero volume and not from the
    // setting.
    tick.averageOn = 1;
    ASSERT_TRUE(tick.LoadTicks(trades.data(), 10, Attr(p)));
    tick.SetMargins(RECT{0, 0, 600, 400}, 60, 60, 18, 16);
    ASSERT_TRUE(tick.Layout(Attr(p)));
    // A single price is widened by two steps on both sides: 998 to 1002, which makes five rows one
    // step apart.
    EXPECT_EQ(tick.priceHigh, 1002);
    EXPECT_EQ(tick.priceLow, 998);
    EXPECT_EQ(tick.GetPriceRowCount(), 5);
    EXPECT_EQ(tick.GetAverageLine(), nullptr); // no volume at all: no average
}

TEST_F(TickChartTest, VolumeRowsAndOpenInterestScale)
{
    const STKPTR p = Find("IF1405", 2300);
    Quote(p).prevClose = Quote(p).prevSettlement = 1000;
    std::vector<TickRecord> trades{Trade(1000, 3, 1, 0), Trade(1001, 5, 2, 0)};
    _Tick tick;
    ASSERT_TRUE(tick.LoadTicks(trades.data(), 2, Attr(p)));
    // A volume area of 6 intervals: inner height 200.
    tick.share = 0.5f;
    tick.SetMargins(RECT{0, 0, 600, 488}, 60, 60, 18, 16);
    ASSERT_TRUE(tick.Layout(Attr(p)));
    ASSERT_EQ(tick.GetVolumeRowCount(), 7);
    // Six intervals get whole percentages: 100 / 6 is cut to 16, so the rows fall by 16 and the
    // last stays at 100 - 6 x 16 = 4.
    const float want[] = {100, 84, 68, 52, 36, 20, 4};
    for (int i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ(tick.GetVolumeRows()[i].percent, want[i]) << i;
    // Open interest constant at 0: the scale becomes 0..(interval pairs).
    EXPECT_EQ(tick.openInterestLow, 0u);
    // A constant open interest would leave a scale of no height. Six intervals make three pairs,
    // hence 0 to 3.
    EXPECT_EQ(tick.openInterestHigh, 3u);
    EXPECT_EQ(tick.GetVolumeBars()[1].spare, 2u);
}

TEST_F(TickChartTest, CursorStaysAtTheEndsOfTheWindow)
{
    const STKPTR p = Find("IF1405", 2300);
    Quote(p).prevClose = Quote(p).prevSettlement = 1000;
    std::vector<TickRecord> trades{Trade(1000, 1), Trade(1002, 1), Trade(999, 1)};
    _Tick tick;
    ASSERT_TRUE(tick.LoadTicks(trades.data(), 3, Attr(p)));
    tick.SetMargins(RECT{0, 0, 600, 400}, 60, 60, 18, 16);
    ASSERT_TRUE(tick.Layout(Attr(p)));
    int x = 0, y = 0;
    ASSERT_NE(tick.SetCursorX(tick.GetPlotPoints()[2].x), nullptr);
    EXPECT_EQ(tick.cursorTrade, 2);
    // At the last trade the step forward still returns a trade and leaves the cursor in place. A
    // caller cannot take null as the sign of the end.
    ASSERT_NE(tick.CursorNext(x, y), nullptr);
    EXPECT_EQ(tick.cursorTrade, 2);
    ASSERT_NE(tick.SetCursorX(tick.GetPlotPoints()[0].x), nullptr);
    ASSERT_NE(tick.CursorPrev(x, y), nullptr);
    EXPECT_EQ(tick.cursorTrade, 0);
    EXPECT_EQ(x, tick.GetPlotPoints()[0].x);
    // Row 0 lies in the title band above the grid, yet the answer is 1000, the price of trade 0
    // where the cursor stands.
    EXPECT_EQ(tick.YToPrice(0, true), 1000);
}

TEST_F(TickChartTest, ADayEmptiedOfTradesShowsNone)
{
    const STKPTR p = Find("IF1405", 2300);
    Quote(p).prevClose = Quote(p).prevSettlement = 1000;
    std::vector<TickRecord> trades{Trade(1000, 1), Trade(1002, 2)};
    _Tick tick;
    ASSERT_TRUE(tick.LoadTicks(trades.data(), 2, Attr(p)));
    tick.SetMargins(RECT{0, 0, 600, 400}, 60, 60, 18, 16);
    ASSERT_TRUE(tick.Layout(Attr(p)));
    ASSERT_EQ(tick.GetShownCount(), 2);
    // A new day keeps the buffer but has no trades yet.
    ASSERT_TRUE(tick.LoadTicks(trades.data(), 0, Attr(p)));
    ASSERT_TRUE(tick.Layout(Attr(p)));
    EXPECT_EQ(tick.GetShownCount(), 0);
    // The grid still stands around the previous price.
    EXPECT_LT(tick.priceLow, 1000);
    EXPECT_GT(tick.priceHigh, 1000);
}

TEST_F(TickChartTest, NoNameTableEntryFailsTheLayout)
{
    _Tick tick;
    VIEW_ATTR_15 a = Attr(STKPTR());
    // Null with a count of 0 is accepted by the load; the unknown instrument is reported later, by
    // Layout.
    ASSERT_TRUE(tick.LoadTicks(nullptr, 0, a));
    tick.SetMargins(RECT{0, 0, 600, 400}, 60, 60, 18, 16);
    EXPECT_FALSE(tick.Layout(a));
}

TEST_F(TickChartTest, PriceBarsAscendWithTheirSides)
{
    const STKPTR p = Find("IF1405", 2300);
    Quote(p).prevClose = Quote(p).prevSettlement = 3500;
    // The trades arrive out of price order and two share a price. They become two bars in
    // ascending order, with the trades at 3501 added up.
    std::vector<TickRecord> trades{Trade(3501, 10, 1), Trade(3500, 4, 2), Trade(3501, 6, 3)};
    CDistributePrice d;
    ASSERT_TRUE(d.LoadTicks(trades.data(), 3, Attr(p)));
    d.Build(Attr(p));
    ASSERT_EQ(d.bars.size(), 2u);
    EXPECT_EQ(d.bars[0].price, 3500);
    EXPECT_EQ(d.bars[0].sell, 4u);
    EXPECT_EQ(d.bars[0].relation, 2);
    EXPECT_EQ(d.bars[1].price, 3501);
    // All 10 of the buying trade plus half of the undecided 6 make 13; the other 3 count as sold.
    // Together they give the largest bar, 16.
    EXPECT_EQ(d.bars[1].buy, 13u);
    EXPECT_EQ(d.bars[1].sell, 3u);
    EXPECT_EQ(d.bars[1].relation, 1);
    EXPECT_EQ(d.largestBar, 16u);
    EXPECT_EQ(d.totalVolume, 20u);
}

TEST_F(TickChartTest, TradesClassedByWhatTheyDidToTheOpenInterest)
{
    // The change is the open interest after the trade less the previous day's 1000. The rest is
    // the volume the change does not explain, 10 - 4 = 6 in the second case, and it stops at 0
    // when the change exceeds the volume, as -12 does against 10. NATURE_COUNT stands for no rest
    // to check.
    struct Case {
        uint16_t unit;
        double volume;
        int change;
        uint8_t side;
        NatureTotal total;
        uint64_t amount;
        NatureTotal rest;
        uint64_t restAmount;
    } cases[] = {
        {1, 10, +10, 1, NATURE_BOTH_OPEN, 10, NATURE_COUNT, 0},
        {1, 10, +4, 1, NATURE_LONG_OPEN, 10, NATURE_LONG_OPEN_REST, 6},
        {1, 10, -12, 1, NATURE_SHORT_CLOSE, 10, NATURE_SHORT_CLOSE_REST, 0},
        {1, 10, -10, 1, NATURE_BOTH_CLOSE, 10, NATURE_COUNT, 0},
        {1, 10, 0, 3, NATURE_LONG_SWAP, 5, NATURE_SHORT_SWAP, 5},
        {10, 50, -20, 2, NATURE_LONG_CLOSE, 50, NATURE_LONG_CLOSE_REST, 30},
    };
    const STKPTR p = Find("IF1405", 2300);
    for (const Case& c : cases) {
        // Written into the shared code record, so it must be set before Build and put back after
        // the loop.
        GetCodeRecord(p)->volumeUnit = c.unit;
        Quote(p).prevOpenInterest = 1000;
        std::vector<TickRecord> trades{Trade(3500, c.volume, c.side, static_cast<uint32_t>(1000 + c.change))};
        CDistributePrice d;
        ASSERT_TRUE(d.LoadTicks(trades.data(), 1, Attr(p)));
        d.Build(Attr(p));
        EXPECT_EQ(d.natures[c.total], c.amount) << c.change;
        if (c.rest != NATURE_COUNT)
            EXPECT_EQ(d.natures[c.rest], c.restAmount) << c.change;
    }
    GetCodeRecord(p)->volumeUnit = 1;
}

}  // namespace
