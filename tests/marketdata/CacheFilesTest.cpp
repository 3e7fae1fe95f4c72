/*
 * Checks the cache-file readers of CacheFiles.h against small binary files written into a test
 * folder: tick and trend day files, the per-contract store of history days, and K-line files.
 * Fixtures set a market clock and state first, because the verdict on a day file depends on both.
 * Each test then writes raw record bytes under user/data, calls a reader, and compares the count,
 * the records and often the state of the file afterwards, since several readers remove, empty or
 * shorten a file they refuse. HistoryStoreTest and KLineFileTest build on CacheFilesTest and add
 * writers for their own formats.
 */
#include "marketdata/CacheFiles.h"

#include "MarketFixture.h"
#include "foundation/EMem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using fixture::kFutures;
using fixture::kStocks;

// Gives the bytes of one record exactly as it lies in memory, so it suits only plain records
// without pointers.
template <class T>
std::string Raw(const T& v)
{
    return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

// A vector argument picks this overload because it is the more specialised one; the general one
// would copy the bytes of the vector object itself instead of its elements.
template <class T>
std::string Raw(const std::vector<T>& v)
{
    return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
}

TEST(CachePaths, NamesFromTheServerStayInsideTheirFolder)
{
    struct Case {
        const char* name;
        bool safe;
    };
    // Hyphens are fine, as option codes need them. Two dots are refused even inside a name such as
    // a..b, and so are both slashes, a colon, a tab, the empty name and null.
    const Case cases[] = {{"600000", true}, {"cu2405", true}, {"IF1406-C-3500", true}, {"", false},
                          {"..", false},    {"a..b", false},  {"../x", false},        {"a\\b", false},
                          {"a/b", false},   {"C:x", false},   {"a\tb", false},        {nullptr, false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.safe, IsSafePathName(c.name)) << (c.name ? c.name : "null");
}

// Loads the offline markets and sets both clocks to 6 March 2024 with the markets open, so a day
// file begun that morning counts as today's unless a test changes the clock or state.
class CacheFilesTest : public OfflineMarketTest {
protected:
    void SetUp() override
    {
        OfflineMarketTest::SetUp();
        Load();
        M(kStocks).clock = CTimeFields(2024, 3, 6, 10, 0, 0);
        M(kStocks).state = MARKET_OPEN;
        // Hour 34 is ten in the morning counted on past midnight, 24 + 10. Night-trading markets
        // use such hours, so a begin time of 33:10 is still earlier than this clock.
        M(kFutures).clock = CTimeFields(2024, 3, 6, 34, 0, 0);
        M(kFutures).state = MARKET_OPEN;
    }
    std::string Path(const char* folder, const std::string& rel) { return "user/data/" + std::string(folder) + "/" + rel; }

    // Builds a tick day file: the header, then records whose price is 100 + i, so a price tells
    // which record was read.
    static std::string TickFile(const CTimeFields& begun, int ticks)
    {
        // The second header field stays 1000 whatever the number of ticks written. The tests still
        // expect 2, 3 or 5 ticks, so the count has to come from the records in the file.
        TickFileHeader h{begun, 1000};
        std::string bytes = Raw(h);
        for (int i = 0; i < ticks; ++i) {
            TickRecord t{};
            t.time = uint32_t(i);
            t.price = 100 + i;
            t.volume = i;
            bytes += Raw(t);
        }
        return bytes;
    }
};

TEST_F(CacheFilesTest, DayFilesOfAnotherDayOrBegunBeforeTheOpeningAreThrownAway)
{
    // The clock hour defaults to 10 and its minute stays 0 from SetUp, so a file begun at 10:01
    // lies one minute ahead of the clock. Only the night row needs another hour.
    struct Case {
        CTimeFields begun;
        uint8_t state;
        bool kept;
        int clockHour = 10;
    };
    const Case cases[] = {
        {CTimeFields(2024, 3, 6, 9, 20, 0), MARKET_OPEN, true},
        {CTimeFields(2024, 3, 6, 10, 1, 0), MARKET_OPEN, false},    // after the clock: another run's
        {CTimeFields(2024, 3, 6, 10, 1, 0), MARKET_NOT_OPEN, false},
        {CTimeFields(2024, 3, 5, 9, 20, 0), MARKET_OPEN, false},    // yesterday
        {CTimeFields(2024, 3, 6, 8, 55, 0), MARKET_OPEN, false},    // before 09:15
        {CTimeFields(2024, 3, 6, 8, 55, 0), MARKET_CLOSED, false},
        {CTimeFields(2024, 3, 6, 8, 55, 0), MARKET_NOT_OPEN, true}, // not yet open: kept
        {CTimeFields(2024, 3, 6, 33, 10, 0), MARKET_OPEN, true, 34}, // a night hour
        // Damaged headers, whatever the state: the products would overflow.
        {CTimeFields(2024, 3, 6, 48, 0, 0), MARKET_NOT_OPEN, false},
        {CTimeFields(2024, 3, 6, -1, 0, 0), MARKET_NOT_OPEN, false},
        {CTimeFields(2024, 3, 6, 9, 60, 0), MARKET_NOT_OPEN, false},
        {CTimeFields(2024, 3, 6, 9, -5, 0), MARKET_OPEN, false},
        {CTimeFields(2024, 3, 6, 0x7FFFFFFF, 0x7FFFFFFF, 0), MARKET_OPEN, false},
        {CTimeFields(2024, 3, 6, 35791394, 0, 0), MARKET_OPEN, false}, // wraps to a small minute
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.begun.day) + " " + std::to_string(c.begun.hour) + ":" +
                     std::to_string(c.begun.minute) + " " + std::to_string(c.state));
        // State and clock have to be in place before the counts are read, because the readers
        // judge the header against them.
        M(kStocks).state = c.state;
        M(kStocks).clock.hour = c.clockHour;
        // Both files are written anew for each row, since a refused one is deleted. Three ticks in
        // one and two in the other show which file a count came from.
        dir.Write(Path("sh", "tick/600000.tk1"), TickFile(c.begun, 3));
        dir.Write(Path("sh", "tick/600000.nt2"), TickFile(c.begun, 2));
        EXPECT_EQ(c.kept ? 3 : 0, GetTickFileCount(M(kStocks), 1));
        EXPECT_EQ(c.kept ? 2 : 0, GetLastTickFileCount(M(kStocks), 1));
        // Checked after the counts: a refused header not only yields 0, the file is gone once the
        // readers have looked at it.
        EXPECT_EQ(c.kept, dir.Exists(Path("sh", "tick/600000.tk1")));
    }
}

TEST_F(CacheFilesTest, TicksAndTrendAreReadUpToTheRoomGiven)
{
    dir.Write(Path("sh", "tick/600000.tk1"), TickFile(CTimeFields(2024, 3, 6, 9, 30, 0), 5));
    std::vector<TickRecord> ticks(8);
    // The count goes in as the room in the buffer and comes out as the number read. With room for
    // 3 of the 5 ticks the first three arrive, so the last one has price 102.
    int count = 3;
    ASSERT_TRUE(ReadTickFile(M(kStocks), 1, ticks.data(), count));
    ASSERT_EQ(3, count);
    EXPECT_EQ(102, +ticks[2].price);
    // Set again before each call, because the call before has overwritten it with its result.
    count = 8;
    ASSERT_TRUE(ReadTickFile(M(kStocks), 1, ticks.data(), count));
    EXPECT_EQ(5, count);
    count = 8;
    EXPECT_FALSE(ReadTickFile(M(kStocks), 2, ticks.data(), count)); // no file
    // A failed read sets the count to 0 rather than leaving the room of 8 in it, so a caller
    // cannot mistake stale buffer contents for ticks.
    EXPECT_EQ(0, count);

    TrendFileHeader h{};
    h.time = CTimeFields(2024, 3, 6, 9, 31, 0);
    h.prevClose = 1234;
    std::vector<TrendPoint> points(4);
    for (int i = 0; i < 4; ++i)
        points[size_t(i)].price = 1000 + i;
    // The three extra bytes are less than a whole point. The count is rounded down to whole
    // records, so four points are found and the tail is ignored.
    dir.Write(Path("sh", "trend/600000.tr4"), Raw(h) + Raw(points) + "xyz");
    EXPECT_EQ(4, GetTrendFileCount(M(kStocks), 1));
    std::vector<TrendPoint> out(10);
    TrendFileHeader got{};
    count = 10;
    ASSERT_TRUE(ReadTrendFile(M(kStocks), 1, out.data(), count, &got));
    EXPECT_EQ(4, count);
    EXPECT_EQ(1003, +out[3].price);
    EXPECT_EQ(1234, +got.prevClose);

    TrendFileHeader ofDate{};
    // Looks the header up by code and date instead of by instrument index; the date asked for is
    // the day in the trend file just written.
    ASSERT_TRUE(ReadTrendHeaderOfDateFromFiles(M(kStocks), "600000", MakeBarTime(2024, 3, 6), &ofDate));
    EXPECT_EQ(1234, +ofDate.prevClose);
}

// Works on the history store of SR405: a 4-byte number of points per day, then the days in date
// order, each a header and a fixed number of points. Days enter through single-day files that
// MergeHistoryTrendDay reads from disk.
class HistoryStoreTest : public CacheFilesTest {
protected:
    // SR405: 375 trading minutes a day.
    static constexpr int kP = 376;
    // A day takes 49 bytes of header and 52 bytes a point, here 49 + 52 * 376 = 19601. As each day
    // has the same length, the size of the store tells how many days it holds: two give 4 + 39202
    // bytes.
    static constexpr size_t kDaySize = 49 + 52 * kP;

    // The previous close and settlement differ, 500 and 600, so the reference price a reader
    // returns shows which of the two it took.
    std::string DayFile(BarTime date, std::vector<HistTrendPoint> points, int32_t prevClose = 500,
                        int32_t prevSettle = 600)
    {
        TrendFileHeader h{};
        h.time.FromBarTime(date);
        h.prevClose = prevClose;
        h.prevSettlement = prevSettle;
        return Raw(h) + Raw(points);
    }
    // Points with rising prices, of which the first zeroFirst have neither price nor volume but
    // still carry open interest. Point i has volume 10 * (i + 1) where it traded.
    static std::vector<HistTrendPoint> Points(int n, int firstPrice, int zeroFirst = 0)
    {
        std::vector<HistTrendPoint> v(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            v[size_t(i)].price = i < zeroFirst ? 0 : firstPrice + i;
            v[size_t(i)].openInterest = 7000 + i;
            v[size_t(i)].volume = i < zeroFirst ? 0 : 10.0 * (i + 1);
            v[size_t(i)].amount = 3.0;
            v[size_t(i)].sideVolume = 1.0;
        }
        return v;
    }
    // Plays the arrival of one day: its file is written under the code followed by the packed date
    // as a decimal number, then merged into the store.
    bool Merge(BarTime date, const std::vector<HistTrendPoint>& points)
    {
        dir.Write(Path("fut1", "htrend/SR405" + std::to_string(date) + ".ot4"), DayFile(date, points));
        return MergeHistoryTrendDay(M(kFutures), 0, date);
    }
    std::string Store() { return dir.Read(Path("fut1", "htrend/SR405.ot4")); }
};

TEST_F(HistoryStoreTest, DaysAreKeptInDateOrderAndReplacedInPlace)
{
    // The days are merged in the order 5, 6, 6 again, 1, so the store has to append, replace and
    // insert at the front.
    const BarTime d5 = MakeBarTime(2024, 3, 5), d6 = MakeBarTime(2024, 3, 6), d1 = MakeBarTime(2024, 3, 1);
    ASSERT_TRUE(Merge(d5, Points(kP, 100)));
    ASSERT_TRUE(Merge(d6, Points(kP, 200)));
    EXPECT_EQ(4 + 2 * kDaySize, Store().size());
    ASSERT_TRUE(Merge(d6, Points(kP, 300))); // same day again: replaced
    EXPECT_EQ(4 + 2 * kDaySize, Store().size());
    ASSERT_TRUE(Merge(d1, Points(kP, 50))); // earlier than all: first
    EXPECT_EQ(4 + 3 * kDaySize, Store().size());

    struct Case {
        BarTime date;
        int firstPrice;
    };
    // After the insertion at the front the other days must still be found whole. The price 300 for
    // the 6th proves that the second merge of that day won over the first.
    for (const Case& c : {Case{d1, 50}, Case{d5, 100}, Case{d6, 300}}) {
        std::vector<HistTrendPoint> out(kP);
        int count = 0;
        int32_t reference = 0;
        TrendFileHeader h{};
        ASSERT_TRUE(ReadHistoryTrendDay(M(kFutures), 0, c.date, out.data(), count, reference, &h));
        EXPECT_EQ(kP, count);
        EXPECT_EQ(c.firstPrice, +out[0].price);
        EXPECT_EQ(600, reference); // futures are settlement-priced
        EXPECT_EQ(BarTimeDay(c.date), +h.time.day);
    }
    std::vector<HistTrendPoint> out(kP);
    int count = 0;
    int32_t reference = 0;
    // Dates that are not stored fail wherever they fall: between two days, before the first and
    // after the last.
    EXPECT_FALSE(ReadHistoryTrendDay(M(kFutures), 0, MakeBarTime(2024, 3, 4), out.data(), count, reference, nullptr));
    EXPECT_FALSE(ReadHistoryTrendDay(M(kFutures), 0, MakeBarTime(2024, 2, 1), out.data(), count, reference, nullptr));
    EXPECT_FALSE(ReadHistoryTrendDay(M(kFutures), 0, MakeBarTime(2024, 4, 1), out.data(), count, reference, nullptr));
}

TEST_F(HistoryStoreTest, EmptyAndMissingMinutesAreFilledWithoutVolume)
{
    const BarTime d = MakeBarTime(2024, 3, 5);
    // 100 of the 376 minutes arrive. Points 0 to 29 have no price, point 30 is the first with one
    // at 430, and point 99 ends at 499.
    std::vector<HistTrendPoint> points = Points(100, 400, 30);
    // Only the price is cleared; the point keeps its volume of 510. The reader still returns
    // volume 0 for it, so a price of 0 is what marks a minute as empty.
    points[50].price = 0;
    ASSERT_TRUE(Merge(d, points));
    std::vector<HistTrendPoint> out(kP);
    int count = 0;
    int32_t reference = 0;
    ASSERT_TRUE(ReadHistoryTrendDay(M(kFutures), 0, d, out.data(), count, reference, nullptr));
    // The first 30 minutes take the first traded minute with no volume.
    EXPECT_EQ(430, +out[0].price);
    EXPECT_EQ(0.0, +out[0].volume);
    EXPECT_EQ(0.0, +out[29].sideVolume);
    // Open interest is copied along with the price: point 29 held 7029 itself and now shows the
    // 7030 of point 30.
    EXPECT_EQ(7030, +out[29].openInterest);
    EXPECT_EQ(430, +out[30].price);
    EXPECT_EQ(310.0, +out[30].volume);
    // A gap takes the minute before it.
    EXPECT_EQ(449, +out[50].price);
    EXPECT_EQ(0.0, +out[50].volume);
    // Minutes after the received ones repeat the last one.
    EXPECT_EQ(499, +out[kP - 1].price);
    EXPECT_EQ(0.0, +out[kP - 1].amount);
}

TEST_F(HistoryStoreTest, AnUnreadableDayOrAStoreOfAnotherLengthLosesNothingStored)
{
    const BarTime d5 = MakeBarTime(2024, 3, 5), d6 = MakeBarTime(2024, 3, 6);
    ASSERT_TRUE(Merge(d5, Points(kP, 100)));
    // The whole store is kept as bytes, so the comparisons below would show any change, not just a
    // lost day.
    const std::string before = Store();

    // A received day without a whole point.
    dir.Write(Path("fut1", "htrend/SR405" + std::to_string(d6) + ".ot4"), DayFile(d6, {}) + std::string(40, '\0'));
    // The 40 bytes after the header are fewer than the 52 of one point, so the day counts as
    // having no points and the merge stops before it touches the store.
    EXPECT_FALSE(MergeHistoryTrendDay(M(kFutures), 0, d6));
    EXPECT_TRUE(before == Store());
    // No day file at all.
    EXPECT_FALSE(MergeHistoryTrendDay(M(kFutures), 0, MakeBarTime(2024, 3, 7)));
    EXPECT_TRUE(before == Store());

    // The group's minutes changed: the reader empties the store, the next merge begins it anew.
    std::string other = before;
    // The first four bytes hold the points per day. With 386 in place of 376 the day offsets no
    // longer fit the market, so nothing in the store can be located.
    uint32_t p = kP + 10;
    std::memcpy(other.data(), &p, 4);
    dir.Write(Path("fut1", "htrend/SR405.ot4"), other);
    int count = 0;
    int32_t reference = 0;
    // The output buffer may be null here because the read fails on the length before any point
    // would be copied.
    EXPECT_FALSE(ReadHistoryTrendDay(M(kFutures), 0, d5, nullptr, count, reference, nullptr));
    EXPECT_EQ(0u, Store().size());
    ASSERT_TRUE(Merge(d6, Points(kP, 200)));
    // Just the newly merged day is there, 4 + 19601 bytes; the 5th went when the store was
    // emptied.
    EXPECT_EQ(4 + kDaySize, Store().size());
}

TEST_F(HistoryStoreTest, LeadingMinutesWithoutTradesTakeTheFirstOpenInterest)
{
    std::vector<HistTrendPoint> points = Points(5, 100);
    points[0].volume = points[1].volume = 0;
    // Points 0 and 1 have no volume, so both take 7002 from point 2, the first that traded.
    FillLeadingOpenInterest(M(kFutures), points.data(), 5);
    EXPECT_EQ(7002u, uint32_t(+points[0].openInterest));
    EXPECT_EQ(7002u, uint32_t(+points[1].openInterest));

    std::vector<HistTrendPoint> stock = Points(5, 100);
    stock[0].volume = 0;
    // The same call on a stock leaves its first point at 7000, since the fill is for futures.
    FillLeadingOpenInterest(M(kStocks), stock.data(), 5);
    EXPECT_EQ(7000, +stock[0].openInterest);
}

class KLineFileTest : public CacheFilesTest {
protected:
    // Writes n bars without a file header. The close equals the position in the file, so it shows
    // which bars a read returned, and the packed times rise by one to keep them in order.
    void WriteBars(const char* rel, int n)
    {
        std::vector<KLineBar> bars(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            bars[size_t(i)].time = MakeBarTime(2020, 1, 1) + uint32_t(i);
            bars[size_t(i)].close = i;
            bars[size_t(i)].open = 1000 + i;
        }
        dir.Write(Path("sh", rel), Raw(bars));
    }
};

TEST_F(KLineFileTest, NewestBarsWithRoomForTheDay)
{
    WriteBars("min1/600000.m12", 1000);
    M(kStocks).maxPoints = 270;
    // A null buffer with size 0 makes the reader allocate one, which the caller then frees with
    // EMemFree.
    KLineBar* buffer = nullptr;
    int count = -1;
    ASSERT_TRUE(ReadKLineFile(M(kStocks), 1, buffer, 0, "600000", count, 500));
    // Of the 500 records allowed, 286 stay free for today, which is maxPoints of 270 plus 16. That
    // leaves 214 for the file, so the bars run from 1000 - 214 = 786 to 999.
    ASSERT_EQ(214, count);
    EXPECT_GE(EMemSize(buffer), 500 * sizeof(KLineBar));
    EXPECT_EQ(786, +buffer[0].close);
    EXPECT_EQ(999, +buffer[213].close);
    EMemFree(buffer);

    buffer = nullptr;
    // A limit of 0 means no limit, so all 1000 bars come back.
    ASSERT_TRUE(ReadKLineFile(M(kStocks), 1, buffer, 0, "600000", count, 0));
    EXPECT_EQ(1000, count);
    EMemFree(buffer);
}

TEST_F(KLineFileTest, NeverMoreThanTheCallersBufferHolds)
{
    WriteBars("day/600000.da2", 300);
    std::vector<KLineBar> small(50);
    KLineBar* buffer = small.data();
    int count = -1;
    // The limit is 0 but the caller's buffer holds 50, and that bound wins: the newest 50 bars
    // arrive, closes 250 to 299, and the buffer is not replaced by another.
    ASSERT_TRUE(ReadKLineFile(M(kStocks), 8, buffer, 50, "600000", count, 0));
    EXPECT_EQ(50, count);
    EXPECT_EQ(299, +small[49].close);
    EXPECT_EQ(small.data(), buffer);
}

// A damaged day file shows only the bars before the damage, and the file
// keeps no more than those, so that the rest is fetched again.
TEST_F(KLineFileTest, DamagedBarsAreNeitherShownNorKept)
{
    // A sane day bar: the close lies inside a range of 50 either way. The rows below break one
    // such property at a time.
    auto day = [](int i, int32_t price) {
        KLineBar b{};
        b.time = MakeBarTime(2024, 3, 1 + i);
        b.open = b.close = price;
        b.high = price + 50;
        b.low = price - 50;
        b.volume = 100;
        return b;
    };
    std::vector<KLineBar> good;
    for (int i = 0; i < 6; ++i)
        good.push_back(day(i, 1000 + 10 * i));
    M(kStocks).quotes[M(kStocks).FindCodeIndex("600000")].prevClose = 1060;
    const struct {
        const char* name;
        // Takes the bars by value, so each row damages its own copy and the good ones stay whole
        // for the comparison.
        std::function<std::string(std::vector<KLineBar>)> damage;
        int kept;
    } cases[] = {
        {"whole and sane", [](std::vector<KLineBar> b) { return Raw(b); }, 6},
        {"cut inside the last record", [](std::vector<KLineBar> b) { return Raw(b).substr(0, 5 * 48 + 20); }, 5},
        {"a price of 1.4e9", [](std::vector<KLineBar> b) { b[3].high = b[3].close = 1400000000; return Raw(b); }, 3},
        {"a close outside its range", [](std::vector<KLineBar> b) { b[4].close = b[4].high + 1; return Raw(b); }, 4},
        {"a date before the bar before", [](std::vector<KLineBar> b) { b[2].time = b[0].time; return Raw(b); }, 2},
        {"a year that is no year", [](std::vector<KLineBar> b) { b[0].time = 0x7F; return Raw(b); }, 0},
    };
    for (const auto& c : cases) {
        // Written again for each row, because the read before may have shortened or removed the
        // file.
        dir.Write(Path("sh", "day/600000.da2"), c.damage(good));
        KLineBar* buffer = nullptr;
        int count = -1;
        ASSERT_TRUE(ReadKLineFile(M(kStocks), 8, buffer, 0, "600000", count, 0)) << c.name;
        EXPECT_EQ(count, c.kept) << c.name;
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(buffer[i].close, good[size_t(i)].close) << c.name;
        EMemFree(buffer);
        const std::string path = dir.Path(Path("sh", "day/600000.da2"));
        // A record is 48 bytes, so a file cut to 5 * 48 + 20 bytes shrinks to 240. With nothing
        // kept the file is gone and file_size would throw, hence the condition.
        EXPECT_EQ(c.kept ? std::filesystem::file_size(path) : 0u, size_t(c.kept) * 48) << c.name;
        EXPECT_EQ(std::filesystem::exists(path), c.kept > 0) << c.name;
    }
}

TEST_F(KLineFileTest, MissingFileBadPeriodAndUnsafeCode)
{
    M(kStocks).maxPoints = 240;
    KLineBar* buffer = nullptr;
    int count = -1;
    // An absent file is no failure: the result is an empty series with a buffer ready for today.
    // Although the limit is 100, there is room for 240 + 16 = 256 bars.
    ASSERT_TRUE(ReadKLineFile(M(kStocks), 4, buffer, 0, "600000", count, 100));
    EXPECT_EQ(0, count);
    ASSERT_NE(nullptr, buffer);
    EXPECT_GE(EMemSize(buffer), 256 * sizeof(KLineBar));
    EMemFree(buffer);

    buffer = nullptr;
    EXPECT_FALSE(ReadKLineFile(M(kStocks), 2, buffer, 0, "600000", count, 100));
    EXPECT_FALSE(ReadKLineFile(M(kStocks), 8, buffer, 0, "..\\..\\cfg\\x", count, 100));
    // An unknown period and an unsafe code are both refused before anything is allocated, so there
    // is nothing to free.
    EXPECT_EQ(nullptr, buffer);
}

TEST_F(KLineFileTest, DayBarAndItsPredecessor)
{
    std::vector<KLineBar> bars(3);
    for (int i = 0; i < 3; ++i) {
        bars[size_t(i)].time = MakeBarTime(2024, 3, 4 + i);
        bars[size_t(i)].open = 100 + i;
        bars[size_t(i)].close = 200 + i;
    }
    dir.Write(Path("sh", "day/600000.da2"), Raw(bars));
    KLineBar pair[2];
    // The pair comes as predecessor first, then the day asked for: closes 200 and 201 for 4 and 5
    // March.
    ASSERT_TRUE(ReadDayBarPair(M(kStocks), "600000", MakeBarTime(2024, 3, 5), pair));
    EXPECT_EQ(200, +pair[0].close);
    EXPECT_EQ(201, +pair[1].close);
    ASSERT_TRUE(ReadDayBarPair(M(kStocks), "600000", MakeBarTime(2024, 3, 4), pair));
    // The first bar of the file has no predecessor. Its own open of 100 then stands in as previous
    // close and settlement, so a change can still be worked out.
    EXPECT_EQ(100, +pair[0].close);
    EXPECT_EQ(100, +pair[0].settle);
    EXPECT_EQ(200, +pair[1].close);
    EXPECT_FALSE(ReadDayBarPair(M(kStocks), "600000", MakeBarTime(2024, 3, 9), pair));
    EXPECT_FALSE(ReadDayBarPair(M(kStocks), "600036", MakeBarTime(2024, 3, 4), pair));
}

} // namespace
