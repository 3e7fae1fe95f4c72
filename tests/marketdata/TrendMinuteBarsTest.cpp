#include "marketdata/TrendMinuteBars.h"

#include "MarketFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using fixture::kFutures;
using fixture::kStocks;

TrendPoint Point(int32_t price, double volume, int32_t open = 0, int32_t high = 0, int32_t low = 0)
{
    TrendPoint p{};
    p.price = price;
    p.volume = volume;
    p.amount = volume * 10;
    p.openInterest = int32_t(volume) + 1;
    p.open = open;
    p.high = high;
    p.low = low;
    return p;
}

class TrendMinuteBarsTest : public OfflineMarketTest {
protected:
    void SetUp() override
    {
        OfflineMarketTest::SetUp();
        Load();
        M(kStocks).clock = CTimeFields(2024, 3, 6, 10, 0, 0);
        M(kStocks).state = MARKET_NOT_OPEN; // the whole group's minutes
    }
    std::vector<KLineBar> Build(uint8_t market, int group, const std::vector<TrendPoint>& points)
    {
        std::vector<KLineBar> bars(1444);
        int n = BuildMinuteBarsFromTrend(uint16_t(market | group << 8), points.data(), int(points.size()),
                                         bars.data());
        bars.resize(size_t(n));
        return bars;
    }
};

TEST_F(TrendMinuteBarsTest, PreOpeningPointOpensTheFirstBar)
{
    auto bars = Build(kStocks, 0, {Point(3500, 100, 3500, 3500, 3500), Point(3510, 150, 3505, 3512, 3498),
                                   Point(3520, 180, 0, 0, 0)});
    ASSERT_EQ(240u, bars.size());
    EXPECT_EQ(3500, +bars[0].open);
    EXPECT_EQ(3510, +bars[0].close);
    EXPECT_EQ(3512, +bars[0].high);
    EXPECT_EQ(3498, +bars[0].low);
    EXPECT_DOUBLE_EQ(150, +bars[0].volume);
    // A point without open, high or low takes its price for them.
    EXPECT_EQ(3520, +bars[1].open);
    EXPECT_EQ(3520, +bars[1].high);
    EXPECT_DOUBLE_EQ(30, +bars[1].volume); // per minute
    EXPECT_FLOAT_EQ(300, +bars[1].amount);
    EXPECT_EQ(181u, +bars[1].openInterest);
    // Minutes after the last point repeat its close without volume.
    EXPECT_EQ(3520, +bars[239].close);
    EXPECT_EQ(3520, +bars[239].open);
    EXPECT_DOUBLE_EQ(0, +bars[239].volume);
    EXPECT_EQ(181u, +bars[239].openInterest);
}

TEST_F(TrendMinuteBarsTest, WithoutAPreOpeningOpenTheFirstMinuteStandsAlone)
{
    auto bars = Build(kStocks, 0, {Point(3400, 5), Point(3510, 150, 3505, 3512, 3498)});
    EXPECT_EQ(3505, +bars[0].open);
    EXPECT_EQ(3510, +bars[0].close);
    EXPECT_DOUBLE_EQ(150, +bars[0].volume);

    auto only = Build(kStocks, 0, {Point(3400, 5)});
    EXPECT_EQ(0, +only[0].open);
    EXPECT_EQ(3400, +only[0].close);
    EXPECT_EQ(0u, Build(kStocks, 0, {}).size());
}

TEST_F(TrendMinuteBarsTest, BarsCarryTheEndOfTheirMinute)
{
    auto bars = Build(kStocks, 0, {Point(1, 1)});
    EXPECT_EQ(MakeBarTime(2024, 3, 6, 9, 31), +bars[0].time);
    EXPECT_EQ(MakeBarTime(2024, 3, 6, 10, 0), +bars[29].time); // the 09:59 minute
    EXPECT_EQ(MakeBarTime(2024, 3, 6, 11, 30), +bars[119].time);
    EXPECT_EQ(MakeBarTime(2024, 3, 6, 13, 1), +bars[120].time);
    EXPECT_EQ(MakeBarTime(2024, 3, 6, 15, 0), +bars[239].time);

    // The copper group trades 21:00 to 02:30 on the evening's date.
    M(kFutures).clock = CTimeFields(2024, 3, 5, 22, 0, 0);
    M(kFutures).state = MARKET_NOT_OPEN;
    auto night = Build(kFutures, 1, {Point(1, 1)});
    EXPECT_EQ(MakeBarTime(2024, 3, 5, 21, 1), +night[0].time);
    EXPECT_EQ(MakeBarTime(2024, 3, 6, 0, 0), +night[179].time); // the 23:59 minute
    EXPECT_EQ(MakeBarTime(2024, 3, 6, 0, 1), +night[180].time);
}

TEST_F(TrendMinuteBarsTest, BarTimesFollowTheDayAndTheTradingPeriodsFromBuildToBuild)
{
    EXPECT_EQ(MakeBarTime(2024, 3, 6, 9, 31), +Build(kStocks, 0, {Point(1, 1)})[0].time);
    M(kStocks).clock = CTimeFields(2024, 3, 7, 10, 0, 0);
    auto nextDay = Build(kStocks, 0, {Point(1, 1)});
    EXPECT_EQ(MakeBarTime(2024, 3, 7, 9, 31), +nextDay[0].time);
    EXPECT_EQ(MakeBarTime(2024, 3, 7, 15, 0), +nextDay[239].time);

    // A market table loaded again may move a period.
    MarketGroup& g = M(kStocks).info.groups[0];
    g.periodBegin[0] = static_cast<uint16_t>(g.periodBegin[0] + 5);
    g.periodEnd[0] = static_cast<uint16_t>(g.periodEnd[0] + 5);
    auto moved = Build(kStocks, 0, {Point(1, 1)});
    EXPECT_EQ(MakeBarTime(2024, 3, 7, 9, 36), +moved[0].time);
    EXPECT_EQ(MakeBarTime(2024, 3, 7, 11, 35), +moved[119].time);
    EXPECT_EQ(MakeBarTime(2024, 3, 7, 13, 1), +moved[120].time);
}

TEST_F(TrendMinuteBarsTest, AnOpenMarketHasBarsUpToItsCurrentMinute)
{
    M(kStocks).state = MARKET_OPEN;
    M(kStocks).info.groups[0].currentPoint = 10;
    auto bars = Build(kStocks, 0, {Point(3500, 100, 3500), Point(3510, 150), Point(3515, 160)});
    ASSERT_EQ(11u, bars.size());
    EXPECT_EQ(3515, +bars[10].close);
    EXPECT_DOUBLE_EQ(0, +bars[10].volume);
    EXPECT_DOUBLE_EQ(10, +bars[1].volume);
}

} // namespace
