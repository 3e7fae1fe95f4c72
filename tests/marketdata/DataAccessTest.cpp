/*
 * Checks the access layer above the cache files: day counting, packed times, reference prices,
 * contract expiries, and reads that also ask the data link for fresh records. Plain tests cover
 * the pure functions. DataAccessTest adds offline markets and a set of request hooks that write
 * each request into a list of strings. The hooks take effect only once a test points DataRequests
 * at them, so both reading without a link and reading with one can be shown. A request goes out
 * when the read carries a tag, and the caller gets what the files hold meanwhile.
 */
#include "marketdata/DataAccess.h"

#include "MarketFixture.h"
#include "foundation/EMem.h"
#include "foundation/WorkDayMgr.h"
#include "marketdata/KLineMerge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using fixture::kFinancial;
using fixture::kFutures;
using fixture::kStocks;

// Both counters treat a year as 365 days, so 28 February to 1 March 2024 is one day although 2024
// is a leap year. They part on odd input: a reversed pair gives -1 and 0, month 13 gives -1 and 0,
// and 31 April gives -1 and 1.
TEST(DayCounts, ThreeSixtyFiveDayYears)
{
    struct Case {
        BarTime a, b;
        int days365, days;
    };
    const Case cases[] = {
        {MakeBarTime(2014, 2, 29), MakeBarTime(2014, 3, 1), 1, 1},
        {MakeBarTime(2014, 3, 1), MakeBarTime(2014, 2, 28), -1, 0},
        {MakeBarTime(2013, 1, 31), MakeBarTime(2013, 3, 5), 33, 33},
        {MakeBarTime(2012, 12, 31), MakeBarTime(2013, 1, 1), 1, 1},
        {MakeBarTime(2011, 3, 1), MakeBarTime(2015, 3, 1), 4 * 365, 4 * 365},
        {MakeBarTime(2024, 2, 28), MakeBarTime(2024, 3, 1), 1, 1},
        {MakeBarTime(2014, 4, 31), MakeBarTime(2014, 5, 1), -1, 1},
        {MakeBarTime(2014, 13, 1), MakeBarTime(2015, 1, 1), -1, 0},
        {MakeBarTime(2014, 5, 1), MakeBarTime(2014, 5, 1), 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.days365, DaysBetween365(c.a, c.b)) << std::hex << c.a << " " << c.b;
        EXPECT_EQ(c.days, DaysBetween(c.a, c.b)) << std::hex << c.a << " " << c.b;
    }
    // The variant for decimal dates gives 0 for a reversed or equal pair and -1 for a date that
    // does not exist, so a caller can tell the two apart.
    EXPECT_EQ(365, DaysBetweenYmd(20120301, 20130301));
    EXPECT_EQ(0, DaysBetweenYmd(20130301, 20120301));
    EXPECT_EQ(0, DaysBetweenYmd(20130301, 20130301));
    EXPECT_EQ(-1, DaysBetweenYmd(20131341, 20140301));
}

TEST(PackedTimes, TickTimesAndRequestTimes)
{
    // Hour 24 is the first hour after midnight. Packing it as a tick time wraps it to 0 while the
    // date stays, so 24:15:42 reads back as 00:15 of 6 March, without the seconds.
    CTimeFields night(0, 3, 6, 24, 15, 42);
    TickTime t;
    night.ToTickTime(t);
    EXPECT_EQ(MakeBarTime(0, 3, 6, 0, 15), TickTimeToBarTime(t));

    CTime64 request;
    // Starting with all bits set shows which ones the call writes: the date and time bits are
    // replaced, and the low sixteen have to remain ones.
    request.value = 0xFFFFFFFFFFFFFFFFull;
    RequestTimeFromBarTime(request, MakeBarTime(2024, 3, 6, 9, 31));
    EXPECT_EQ(0xFFFFu, request.value & 0xFFFF);
    CTime64 expected(2024, 3, 6);
    expected.Set(2024, 3, 6, 9, 31, 0);
    // The low bits are forced on in the expected value too, as the request carries them beside the
    // time.
    EXPECT_EQ(expected.value | 0xFFFF, +request.value);
    RequestTimeClear(request);
    EXPECT_EQ(0xFFFFu, +request.value);
}

// Records requests as text such as "ticks 1 7", instrument then tag, so a test can compare the
// whole list at once and see extra or repeated requests.
class DataAccessTest : public OfflineMarketTest {
protected:
    void SetUp() override
    {
        OfflineMarketTest::SetUp();
        Load();
        // The list is static and outlives a test, so it is emptied here.
        calls.clear();
        // The hooks capture nothing and reach the list because it is static. They are filled in
        // here but not installed; a test does that by setting DataRequests.
        hooks.requestTicks = [](STKPTR p, int tag) { calls.push_back("ticks " + std::to_string(p.index) + " " + std::to_string(tag)); };
        hooks.requestTrend = [](STKPTR, int tag) { calls.push_back("trend " + std::to_string(tag)); };
        hooks.requestHistoryTrend = [](STKPTR, BarTime date, int tag) {
            calls.push_back("history " + std::to_string(BarTimeDay(date)) + " " + std::to_string(tag));
        };
        hooks.requestKLines = [](uint8_t market, int instrument, int, int period, int n, uint8_t, int tag) {
            calls.push_back("klines " + std::to_string(market) + " " + std::to_string(instrument) + " " +
                            std::to_string(period) + "/" + std::to_string(n) + " " + std::to_string(tag));
        };
    }
    void TearDown() override
    {
        // DataRequests may point into this fixture object, so it is cleared before the object and
        // its hooks go away.
        DataRequests = nullptr;
        OfflineMarketTest::TearDown();
    }
    // Writes the records as raw bytes, after an optional header given as bytes already.
    template <class T>
    void WriteRecords(const std::string& rel, const std::vector<T>& v, const std::string& head = "")
    {
        dir.Write(rel, head + std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T)));
    }

    static inline std::vector<std::string> calls;
    DataRequestHooks hooks;
};

TEST_F(DataAccessTest, ReferencePricesBySettlementOrClose)
{
    M(kFutures).quotes[0].prevClose = 3000;
    M(kFutures).quotes[0].prevSettlement = 3010;
    M(kFutures).quotes[1].prevClose = 3100;
    M(kStocks).quotes[1].prevClose = 1200;
    M(kStocks).quotes[1].prevSettlement = 1250;
    EXPECT_TRUE(IsSettlementPriced(&M(kFutures).names[0])); // type 100
    EXPECT_FALSE(IsSettlementPriced(&M(kStocks).names[1])); // type 200
    // With both prices set, futures take the settlement of 3010 and not the close of 3000, while
    // the stock below keeps its close of 1200 although a settlement of 1250 is there.
    EXPECT_EQ(3010, GetPrevPrice(&M(kFutures).names[0]));
    EXPECT_EQ(3100, GetPrevPrice(&M(kFutures).names[1])); // no settlement yet
    EXPECT_EQ(1200, GetPrevPrice(&M(kStocks).names[1]));
    EXPECT_EQ(0, GetPrevPrice(nullptr));

    KLineBar bar{};
    bar.close = 10;
    bar.settle = 11;
    EXPECT_EQ(11, SelectPrevPrice(bar, &M(kFutures).names[0]));
    EXPECT_EQ(10, SelectPrevPrice(bar, &M(kStocks).names[1]));
    // A settlement of 0 counts as not known, and the close is used even for a future.
    bar.settle = 0;
    EXPECT_EQ(10, SelectPrevPrice(bar, &M(kFutures).names[0]));

    // The market matters as well as the code: an index code is refused on the futures market.
    EXPECT_TRUE(IsMainStockIndex(kStocks, "000300"));
    EXPECT_FALSE(IsMainStockIndex(kStocks, "399001"));
    EXPECT_FALSE(IsMainStockIndex(kFutures, "000001"));
}

TEST_F(DataAccessTest, ContractExpiryFromCodes)
{
    // A holiday on the third Friday of June 2014 moves that expiry to Monday.
    dir.Write("cfg/holiday.ini", "[cffex-2014]\n06=20\n");
    // Expiries are moved off holidays, so the calendar has to be loaded before the cases run.
    CWorkdayMgr::Instance().LoadAll("..\\cfg\\holiday.ini", "..\\cfg\\exwkday.ini", "..\\cfg\\FridayEx.ini");
    struct Case {
        uint16_t market;
        const char* code;
        bool option;
        BarTime expiry;
    };
    // The rule hangs on market and product. Counting weekdays from Thursday 1 May 2014, the fifth
    // is the 7th and the tenth the 14th. The option row expires on the same day as the future of
    // its month. An unknown market falls back to the first of the month, and a code without a
    // known product or without digits gives 0.
    const Case cases[] = {
        {2300, "IF1406", false, MakeBarTime(2014, 6, 23)},
        {2300, "IF1405", false, MakeBarTime(2014, 5, 16)},
        {2300, "TF1406", false, MakeBarTime(2014, 6, 13)},
        {2300, "IO1405-C-2200", true, MakeBarTime(2014, 5, 16)},
        {2200, "SR1405", false, MakeBarTime(2014, 5, 14)}, // tenth trading day
        {2200, "TC1405", false, MakeBarTime(2014, 5, 7)},  // fifth
        {2000, "cu1405", false, MakeBarTime(2014, 5, 15)},
        {2000, "fu1405", false, MakeBarTime(2014, 4, 30)}, // the trading day before the month
        {9999, "XY1405", false, MakeBarTime(2014, 5, 1)},
        {2300, "ABC1406", false, 0},
        {2300, "IF", false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expiry, CalcExpiryFromCode(c.market, c.code, c.option)) << c.code;
}

TEST_F(DataAccessTest, TicksGrowTheBufferAndAskTheLinkWhenTagged)
{
    M(kStocks).clock = CTimeFields(2024, 3, 6, 10, 0, 0);
    M(kStocks).state = MARKET_OPEN;
    STKPTR p(kStocks, 0, 1);
    TickRecord* buffer = nullptr;
    int count = -1;
    // The tag is 7, but DataRequests is null, so the read succeeds with no ticks and sends no
    // request.
    ASSERT_TRUE(ReadTicks(buffer, p, count, 7));
    EXPECT_EQ(0, count);
    EXPECT_TRUE(calls.empty()); // no link: nothing asked

    DataRequests = &hooks;
    TickFileHeader h{CTimeFields(2024, 3, 6, 9, 30, 0), 3};
    std::vector<TickRecord> ticks(3);
    ticks[2].price = 77;
    WriteRecords("user/data/sh/tick/600000.tk1", ticks, std::string(reinterpret_cast<const char*>(&h), sizeof h));
    // The buffer from the empty read is passed in again and grown as needed, so one EMemFree at
    // the end is enough.
    ASSERT_TRUE(ReadTicks(buffer, p, count, 7));
    ASSERT_EQ(3, count);
    EXPECT_EQ(77, +buffer[2].price);
    EXPECT_EQ(std::vector<std::string>{"ticks 1 7"}, calls);
    EXPECT_EQ(3, GetTickCountOf(p));
    EMemFree(buffer);

    // An instrument index outside the market fails before a buffer is allocated, and the pointer
    // stays null.
    TrendPoint* trend = nullptr;
    EXPECT_FALSE(ReadTrend(trend, STKPTR(kStocks, 0, 99), count, nullptr, 7)); // no such instrument
    EXPECT_EQ(nullptr, trend);
}

TEST_F(DataAccessTest, HistoryDayNotStoredIsAskedFor)
{
    DataRequests = &hooks;
    std::vector<HistTrendPoint> points(300);
    int count = 0;
    int32_t reference = 0;
    // The read fails because the day is not stored, yet the request for day 5 with tag 9 has gone
    // out, so a later read can succeed.
    EXPECT_FALSE(ReadHistoryTrend(STKPTR(kStocks, 0, 1), MakeBarTime(2024, 3, 5), points.data(), count, reference, 9,
                                  nullptr));
    EXPECT_EQ(std::vector<std::string>{"history 5 9"}, calls);
}

TEST_F(DataAccessTest, KLinesOfAnyPeriodFromTheBaseFile)
{
    DataRequests = &hooks;
    std::vector<KLineBar> five;
    // Two days of 24 five-minute bars, 10:00 to 11:55 on 5 and 6 March. The close is 100 + i and
    // each volume is 1, so a merged bar shows which ones went into it.
    for (int i = 0; i < 48; ++i) {
        KLineBar b{};
        b.time = MakeBarTime(2024, 3, 5 + i / 24, 10 + (i % 24) / 12, (i % 12) * 5);
        b.open = b.close = b.high = b.low = 100 + i;
        b.volume = 1;
        five.push_back(b);
    }
    WriteRecords("user/data/sh/min5/600036.mi2", five);

    KLineBar* out = nullptr;
    int count = 0, complete = 0;
    ASSERT_TRUE(GetKLines(&out, kStocks, "600036", count, KPERIOD_MIN15, 0, 1000, 0, 4, complete, 1));
    // Three five-minute bars make one of fifteen minutes: 24 / 3 = 8 a day and 16 for both. The
    // first joins bars 0 to 2, so it closes at 102 with volume 3.
    EXPECT_EQ(16, count);
    // The request names market 1, instrument 2, period 5 with count 0, and tag 4. It asks for the
    // period the caller wanted, not for that of the file read.
    EXPECT_EQ(std::vector<std::string>{"klines 1 2 5/0 4"}, calls);
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(102, +out[0].close);
    EXPECT_DOUBLE_EQ(3, +out[0].volume);

    ASSERT_TRUE(GetKLines(&out, kStocks, "600036", count, KPERIOD_NMIN, 60, 1000, 0, 0, complete, 1));
    // Sixty-minute bars have a base file of their own and are not put together from the
    // five-minute file, so the result is a success with no bars.
    EXPECT_EQ(0, count); // no sixty-minute file yet
    EMemFree(out);

    out = nullptr;
    // No place for the result, an empty code and an unknown market are each refused.
    EXPECT_FALSE(GetKLines(nullptr, kStocks, "600036", count, KPERIOD_MIN15, 0, 1000, 0, 0, complete, 1));
    EXPECT_FALSE(GetKLines(&out, kStocks, "", count, KPERIOD_MIN15, 0, 1000, 0, 0, complete, 1));
    EXPECT_FALSE(GetKLines(&out, 99, "600036", count, KPERIOD_MIN15, 0, 1000, 0, 0, complete, 1));
    KLineBar pair[2];
    EXPECT_FALSE(ReadDayKLineOfDate(99, "600036", MakeBarTime(2024, 3, 5), pair));
    EXPECT_FALSE(ReadDayKLineOfDate(kStocks, "", MakeBarTime(2024, 3, 5), pair));
}

} // namespace
