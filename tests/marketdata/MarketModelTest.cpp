/*
 * Checks the market table from its files to its use: descriptor checks, name tables, trend points,
 * snapshots, day clearing, instrument handles and the version of the data folder. The offline
 * tests write files, call Load() and read the result through the global Markets array. Load()
 * destroys the previous TDataIO before it builds the next, and the old table stores its snapshots
 * as it goes, so two calls in a row make a round trip through the files. The DescriptorTest cases
 * call LoadMarketInfo() directly, without building any markets.
 */
#include "marketdata/MarketFixture.h"

#include "foundation/DisplaySettings.h"
#include "foundation/LatencyRecorder.h"
#include "marketdata/MarketLookup.h"
#include "marketdata/TradingPeriods.h"
#include "platform/Text.h"

#include <cstring>

using namespace fixture;

TEST_F(OfflineMarketTest, RebuildsEveryMarketFromTheCacheFiles)
{
    Load();
    ASSERT_EQ(MarketDataStatus, 0);
    ASSERT_EQ(MarketCount, 5);
    for (int m = 0; m < MarketCount; ++m) {
        ASSERT_NE(Markets[m], nullptr) << m;
        EXPECT_EQ(M(m).marketIndex, m);
        EXPECT_EQ(M(m).status, 0);
        EXPECT_EQ(M(m).nameTableStale, 0);
    }
    EXPECT_EQ(M(kFutures).count, 3);
    EXPECT_EQ(M(kStocks).count, 3);
    EXPECT_EQ(M(kOptions).count, 2);

    // Descriptor times are minutes; night minutes count on from 1440.
    const MarketInfoRecord& fut = M(kFutures).info;
    // The descriptor's 2100 becomes 21 * 60 = 1260, and 3900 (15:00 of the next day) becomes 39 *
    // 60 = 2340. The unary plus hands the macro a value instead of a reference to the record's
    // field.
    EXPECT_EQ(+fut.dayStart, 1260);
    EXPECT_EQ(+fut.dayEnd, 2340);
    EXPECT_EQ(+fut.groups[1].periodEnd[0], 1590);
    // One point per trading minute: 21:00-23:30 gives 150, 9:00-10:15 gives 75, 10:30-11:30 gives
    // 60 and 13:30-15:00 gives 90, 375 in all.
    EXPECT_EQ(+fut.groups[0].pointsPerDay, 150 + 75 + 60 + 90);
    EXPECT_EQ(+fut.groups[1].pointsPerDay, 330 + 75 + 60 + 90);
    // The largest group decides: 555 points for CU against 375 for SR.
    EXPECT_EQ(M(kFutures).maxPoints, 555);
    EXPECT_EQ(M(kStocks).PointsPerDay(0), 240);
    EXPECT_TRUE(M(kFutures).HasNightSession());
    EXPECT_FALSE(M(kStocks).HasNightSession());

    // Entries know their place; trade codes only where the mapping needs them.
    const NameTableEntry& e = M(kStocks).names[2];
    EXPECT_STREQ(e.code, "600036");
    // Instrument() stored 0xEE and 0xEEEE in these fields, so the right values can only come from
    // the loader.
    EXPECT_EQ(+e.market, kStocks);
    EXPECT_EQ(+e.index, 2);
    EXPECT_NE(M(kFutures).tradeCodes, nullptr);
    EXPECT_NE(M(kFinancial).tradeCodes, nullptr);
    EXPECT_EQ(M(kStocks).tradeCodes, nullptr);
    EXPECT_EQ(M(kOptions).tradeCodes, nullptr);
    EXPECT_NE(M(kStocks).finance, nullptr);
    EXPECT_EQ(M(kFutures).finance, nullptr);
}

// One row serves both directions: the first table below feeds the minute and expects the point,
// the second feeds the point and expects the minute.
struct PointCase {
    uint8_t market;
    int group;
    uint16_t minute;
    uint16_t point;
};

TEST_F(OfflineMarketTest, MinutesMapToTrendPointsOverBreaksAndNightSessions)
{
    Load();
    // A minute inside a break goes to the nearer side. The stock lunch break runs from 690 to 780
    // with its middle at 735, so 700 gives 119 and 760 gives 120. The SR break from 1410 to 1980
    // has its middle at 1695, so 1500 stays on the night's last point and 1800 moves on to the
    // morning.
    const PointCase minuteToPoint[] = {
        {kStocks, 0, 500, 0},    // before the open
        {kStocks, 0, 570, 0},    {kStocks, 0, 571, 1},   {kStocks, 0, 689, 119},
        {kStocks, 0, 700, 119},  // first half of the lunch break: last point before it
        {kStocks, 0, 760, 120},  // second half: first point after it
        {kStocks, 0, 780, 120},  {kStocks, 0, 900, 239}, {kStocks, 0, 1000, 239},
        {kFutures, 0, 1260, 0},  // 21:00
        {kFutures, 0, 1409, 149}, {kFutures, 0, 1500, 149}, // 01:00, the night closed at 23:30
        {kFutures, 0, 1800, 150}, {kFutures, 0, 1980, 150}, // 09:00 of the next day
        {kFutures, 0, 2339, 374},
        {kFutures, 1, 1500, 240}, // 01:00 inside the night that runs to 02:30
        {kFutures, 1, 1589, 329},
    };
    for (const PointCase& c : minuteToPoint)
        EXPECT_EQ(M(c.market).MinuteToPoint(c.minute, c.group), c.point) << int(c.market) << " minute " << c.minute;

    // Not an exact inverse: the closing minute 900 maps to point 239, but point 239 maps back to
    // 899. Point 225 is the first after 150 night and 75 morning points, hence 34:30, or 2070.
    const PointCase pointToMinute[] = {
        {kStocks, 0, 570, 0},    {kStocks, 0, 780, 120}, {kStocks, 0, 899, 239},
        {kStocks, 0, 899, 500},  // past the day: the last minute
        {kFutures, 0, 1980, 150}, {kFutures, 0, 2070, 225}, {kFutures, 1, 1500, 240},
    };
    for (const PointCase& c : pointToMinute)
        EXPECT_EQ(M(c.market).PointToMinute(c.point, c.group), c.minute) << int(c.market) << " point " << c.point;
}

TEST_F(OfflineMarketTest, NameTableLoadTrimsBlanksAndKeepsToTheCapacity)
{
    NameTableEntry padded = Instrument(0, "SR405   ", "sugar  ");
    // One whole record and one stray byte: the incomplete tail must not count as an instrument.
    std::string oneAndABit = Bytes<NameTableEntry>({padded}) + "x";
    dir.Write(CacheFile("fut1", "nametbl"), oneAndABit);
    std::vector<NameTableEntry> many;
    // Twenty codes, 601000 to 601019, for a market whose descriptor gives a capacity of 16.
    for (int i = 0; i < 20; ++i)
        many.push_back(Instrument(0, ("60" + std::to_string(1000 + i)).c_str(), "s"));
    dir.Write(CacheFile("sh", "nametbl"), Bytes(many));
    Load();

    ASSERT_EQ(M(kFutures).count, 1);
    EXPECT_STREQ(M(kFutures).names[0].code, "SR405");
    EXPECT_STREQ(M(kFutures).names[0].name, "sugar");
    EXPECT_EQ(M(kStocks).count, M(kStocks).capacity);
}

TEST_F(OfflineMarketTest, SnapshotsSurviveARebuildAndBadSizesAreIgnored)
{
    Load();
    M(kFutures).quotes[1].last = 512300;
    M(kFutures).quotes[1].volume = 42.5;
    M(kStocks).finance[2].earningsPerShare = 1.25f;
    Load(); // the old table writes its files when it goes
    EXPECT_EQ(+M(kFutures).quotes[1].last, 512300);
    EXPECT_EQ(+M(kFutures).quotes[1].volume, 42.5);
    EXPECT_EQ(+M(kStocks).finance[2].earningsPerShare, 1.25f);
    // The file holds one record for each of the three instruments, not for the whole capacity of
    // 16.
    EXPECT_EQ(dir.Read(CacheFile("fut1", "real")).size(), 3 * sizeof(RealQuoteRecord));

    // The table has to go before the files are planted; otherwise the next Load() would destroy it
    // and overwrite them with its own snapshots.
    io.reset();
    RealQuoteRecord q{};
    q.last = 777;
    dir.Write(CacheFile("fut1", "real"), Bytes<RealQuoteRecord>({q, q}).substr(0, 300));
    // A file with fewer records than instruments is accepted: the first two quotes are filled and
    // the third stays zero.
    dir.Write(CacheFile("sh", "real"), Bytes<RealQuoteRecord>({q, q}));
    Load();
    EXPECT_EQ(+M(kFutures).quotes[0].last, 0);
    EXPECT_EQ(+M(kStocks).quotes[0].last, 777);
    EXPECT_EQ(+M(kStocks).quotes[1].last, 777);
    EXPECT_EQ(+M(kStocks).quotes[2].last, 0);
}

TEST_F(OfflineMarketTest, AMarketWithoutItsNameTableKeepsTheLastSnapshotFiles)
{
    Load();
    M(kFutures).quotes[1].last = 512300;
    M(kStocks).finance[2].earningsPerShare = 1.25f;
    // This second Load() makes the first table write the files that the rest of the test relies
    // on.
    Load();

    // A session whose name tables came back empty has no records to store.
    dir.Write(CacheFile("fut1", "nametbl"), "");
    dir.Write(CacheFile("sh", "nametbl"), "");
    Load();
    EXPECT_EQ(M(kFutures).count, 0);
    // Clearing a day also stores the snapshot, so this path too must leave the old file alone when
    // the market has no instruments.
    M(kFutures).ClearDayData(false);
    io.reset();
    EXPECT_EQ(dir.Read(CacheFile("fut1", "real")).size(), 3 * sizeof(RealQuoteRecord));
    EXPECT_EQ(dir.Read(CacheFile("sh", "Finance")).size(), 3 * sizeof(FinanceRecord));

    // With the name tables back, the untouched files fill the same positions again. A file emptied
    // in between would have lost both values.
    fixture::WriteStandardNameTables(dir);
    Load();
    EXPECT_EQ(+M(kFutures).quotes[1].last, 512300);
    EXPECT_EQ(+M(kStocks).finance[2].earningsPerShare, 1.25f);
}

TEST_F(OfflineMarketTest, DayClearKeepsFuturesOpenInterestAndDropsTicks)
{
    Load();
    dir.Write(CacheFile("fut1", "tick/SR405"), "t");
    dir.Write(CacheFile("fut1", "trend/SR405"), "t");
    for (uint8_t m : {kFutures, kStocks}) {
        M(m).quotes[0].last = 100;
        M(m).quotes[0].openInterest = 900;
        M(m).recent[0].trades[0] = 99;
    }
    M(kFutures).ClearDayData(false);
    M(kStocks).ClearAllDayData();
    EXPECT_EQ(+M(kFutures).quotes[0].last, 0);
    EXPECT_EQ(+M(kFutures).quotes[0].openInterest, 900u);
    EXPECT_EQ(+M(kStocks).quotes[0].openInterest, 0u);
    EXPECT_EQ(+M(kFutures).recent[0].trades[0], 0);
    // The whole tick folder goes, while the trend folder beside it stays.
    EXPECT_FALSE(dir.Exists("user/data/fut1/tick"));
    EXPECT_TRUE(dir.Exists("user/data/fut1/trend"));
    // The table is still loaded here, so the cleared snapshot reaches the disk without waiting for
    // the table to be destroyed.
    EXPECT_EQ(dir.Read(CacheFile("fut1", "real")).size(), 3 * sizeof(RealQuoteRecord));
}

TEST_F(OfflineMarketTest, HandlesDeriveTheirGroupFromTheTable)
{
    Load();
    // Index 2 is cu2405, which the name table puts in group 1; the 0 passed in is replaced.
    EXPECT_EQ(STKPTR(kFutures, 0, 2).group, 1);
    EXPECT_EQ(STKPTR(kStocks, 7, 0).group, 1); // the given group does not count
    EXPECT_EQ(STKPTR(kStocks, 0, 3).group, 255);   // past the instrument count
    EXPECT_EQ(STKPTR(5, 0, 0).group, 255);         // past the market count
    const STKPTR p(kFutures, 0, 2);
    EXPECT_EQ(STKPTR(p.ToInt()), p);
    // The instrument index sits in the upper 16 bits, the group in the next byte and the market in
    // the lowest: index 2, group 1, market 0.
    EXPECT_EQ(p.ToInt(), 0x00020100);
    EXPECT_EQ(STKPTR(M(kStocks).names[1]), STKPTR(kStocks, 0, 1));

    // Ordered as signed 32-bit values: a high instrument index sorts first.
    EXPECT_LT(STKPTR(0, 0, 0x8000), STKPTR(0, 0, 1));
    // With equal index and group the market in the lowest byte decides: 0x00010000 sorts before
    // 0x00010001.
    EXPECT_LT(STKPTR(kFutures, 0, 1), STKPTR(kStocks, 0, 1));
    EXPECT_EQ(STKMS(STKPTR(kStocks, 0, 2)), STKMS(kStocks, 2));

    // Stepping wraps round at both ends of the market's three instruments, and a handle of another
    // market comes back unchanged.
    EXPECT_EQ(M(kStocks).NextInstrument(STKPTR(kStocks, 0, 2)), STKPTR(kStocks, 0, 0));
    EXPECT_EQ(M(kStocks).PrevInstrument(STKPTR(kStocks, 0, 0)), STKPTR(kStocks, 0, 2));
    EXPECT_EQ(M(kStocks).NextInstrument(STKPTR(kFutures, 0, 0)), STKPTR(kFutures, 0, 0));
    EXPECT_EQ(M(kStocks).GroupOfInstrument(99), 1); // the last group
}

TEST_F(OfflineMarketTest, GroupTypesDecideTheTreatmentOfInstruments)
{
    Load();
    // The answers follow the type codes in StandardMarkets(): 200 and 10 for stocks, 100 and 101
    // for the futures markets, 110 and 204 for the option market.
    EXPECT_TRUE(M(kStocks).IsGroupType10_40_120(1));
    EXPECT_TRUE(M(kStocks).IsPriceTickGroup(0));
    EXPECT_TRUE(M(kFutures).IsTradeCodeGroup(0));
    EXPECT_TRUE(M(kFinancial).IsTradeCodeGroup(0));
    EXPECT_TRUE(M(kOptions).IsTradeCodeGroup(1));
    EXPECT_FALSE(M(kOptions).IsTradeCodeGroup(0));
    EXPECT_TRUE(M(kOptions).IsOptionGroup(0));
    EXPECT_FALSE(M(kOptions).IsOptionGroup(5)); // no such group
    EXPECT_TRUE(M(kStocks).IsStockExchange());
    EXPECT_FALSE(M(kFutures).HasBondGroups());
}

TEST_F(OfflineMarketTest, LoadedMarketsTellTheSettingsAndTheRecorderAboutInstruments)
{
    Load();
    // The detail-item kind follows the market type and the group type code.
    const struct {
        // These handles have to be built after Load(), because the constructor takes the group
        // from the loaded table.
        STKPTR instrument;
        int kind;
    } cases[] = {
        {STKPTR(kStocks, 0, 1), 1},   // a stock
        {STKPTR(kOptions, 0, 1), 6},  // group type 204
        {STKPTR(kAbroad, 0, 0), 5},   // market type 4
        {STKPTR(kAbroad, 0, 1), 0},   // no such instrument
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetDetailItemKind(c.instrument.ToInt()), c.kind) << c.instrument.ToInt();

    // The latency rows name the instrument by its code.
    TimeRecorder* rec = TimeRecorder::Instance();
    rec->Start();
    rec->Stamp(0, 1, 0);
    rec->SetStampInstrument(0, &M(kStocks).names[1]);
    rec->Stop();
    rec->SaveCsv("speed");
    // The recorder is one instance for the process, so its rows are removed before other tests use
    // it.
    rec->Clear();
    EXPECT_NE(dir.Read("bin/speed/Data_0.csv").find("(S)600000, (0)"), std::string::npos);
}

// ---- damaged descriptor files ----

class DescriptorTest : public ProgramFolderTest {
protected:
    // Writes the bytes as the descriptor, expects the load to fail and returns its message. It
    // uses EXPECT_FALSE because the ASSERT macros return without a value and do not compile in a
    // function that returns a string.
    std::string Refusal(const std::string& bytes)
    {
        dir.Write("cfg/mkinfo.cfg", bytes);
        std::string error;
        EXPECT_FALSE(LoadMarketInfo(&error));
        return error;
    }
};

TEST_F(DescriptorTest, DamagedFilesAreRefusedAndTheTableIsKept)
{
    // A good table is loaded first, so that each refusal below has something to leave intact.
    dir.Write("cfg/mkinfo.cfg", MarketInfoFileBytes(StandardMarkets()));
    ASSERT_TRUE(LoadMarketInfo());
    ASSERT_EQ(MarketCount, 5);

    auto markets = StandardMarkets();
    std::vector<MarketInfoRecord> tooLong = markets;
    // The sum of 2310 minutes exceeds the 1440 of a day, although the periods themselves are in
    // order.
    tooLong[1].groups[0] = Group(200, "A", {{0, 2330}, {2400, 3900}}); // 1410 + 900 minutes
    std::vector<MarketInfoRecord> backwards = markets;
    backwards[2].groups[0] = Group(101, "IF", {{1300, 1500}, {930, 1130}});
    std::vector<MarketInfoRecord> escaping = markets;
    // The folder name becomes "..", which would lead cache paths out of the market's own folder;
    // the slash in the extension below is refused with the same message.
    escaping.at(0).folder[0] = escaping.at(0).folder[1] = '.';
    escaping.at(0).folder[2] = 0;
    std::vector<MarketInfoRecord> slashed = markets;
    slashed.at(3).extension[1] = '/';

    const struct {
        std::string bytes;
        const char* says; // UTF-8
    } cases[] = {
        {MarketInfoFileBytes(markets).substr(0, 100000), "长度错误"},
        {MarketInfoFileBytes(tooLong), "交易分钟数超过一天"},
        {MarketInfoFileBytes(backwards), "交易时段顺序错误"},
        {MarketInfoFileBytes(escaping), "目录名"},
        {MarketInfoFileBytes(slashed), "目录名"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(Refusal(c.bytes).find(Utf8ToGbk(c.says)), std::string::npos) << c.says;
        EXPECT_EQ(MarketCount, 5);
        // Still 9:30 in minutes: neither the reversed periods, which begin at 13:00, nor
        // unconverted HHMM values reached the table.
        EXPECT_EQ(+MarketInfoTable[2].groups[0].periodBegin[0], 570);
    }
    EXPECT_NE(Refusal("").find(Utf8ToGbk("长度错误")), std::string::npos);
}

TEST_F(DescriptorTest, CountsAreClampedToTheTables)
{
    auto markets = StandardMarkets();
    // Counts that are too large are cut to the array sizes and do not make the load fail, unlike
    // the damage tested above.
    markets[0].groupCount = 200;
    markets[0].groups[0].periodCount = 9;
    dir.Write("cfg/mkinfo.cfg", MarketInfoFileBytes(markets));
    ASSERT_TRUE(LoadMarketInfo());
    EXPECT_EQ(+MarketInfoTable[0].groupCount, kMaxGroups);
    EXPECT_EQ(MarketInfoTable[0].groups[0].periodCount, kMaxPeriods);

    // The declared count is one byte wide; the table holds 128.
    std::vector<MarketInfoRecord> full(kMaxMarkets, markets[1]);
    // The declared 0x1FF is more than the 128 records, and so is its low byte alone, 255.
    dir.Write("cfg/mkinfo.cfg", MarketInfoFileBytes(full, 0x1FF));
    ASSERT_TRUE(LoadMarketInfo());
    EXPECT_EQ(MarketCount, kMaxMarkets);
}

TEST_F(OfflineMarketTest, AMissingDescriptorFailsTheBuild)
{
    std::remove("../cfg/mkinfo.cfg");
    Load();
    EXPECT_EQ(MarketDataStatus, -1);
    EXPECT_NE(MarketLoadError.find("mkinfo.cfg"), std::string::npos);
}

TEST_F(OfflineMarketTest, AnOutdatedDataFolderIsSetAside)
{
    const int32_t old = 1;
    dir.Write("data/ver.id", std::string(reinterpret_cast<const char*>(&old), 4));
    dir.Write("data/keep.txt", "x");
    // data_0 is already taken, so the outdated folder has to move to the next free name, data_1.
    dir.Write("data_0/other.txt", "y");
    Load();
    EXPECT_TRUE(dir.Exists("data_1/keep.txt"));
    // The new folder is stamped with version 2 as four little-endian bytes; the explicit length
    // keeps the zero bytes in the string.
    EXPECT_EQ(dir.Read("data/ver.id"), std::string("\x02\0\0\0", 4));

    Load(); // current now: nothing moves
    EXPECT_FALSE(dir.Exists("data_2"));
}

TEST_F(OfflineMarketTest, AReloadWithoutDeleteFirstReplacesEachMarket)
{
    Load();
    TMarketData* old = Markets[kStocks];
    // Written through the old pointer before the reload, which deletes that object; afterwards the
    // market has to be fetched from Markets again.
    old->quotes[0].last = 4242;
    ASSERT_TRUE(ReloadMarkets(0, nullptr));
    // The old market was deleted, and wrote its snapshot for the new one.
    EXPECT_EQ(+M(kStocks).quotes[0].last, 4242);
}
