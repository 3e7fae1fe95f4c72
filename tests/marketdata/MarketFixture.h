// Builders of a small but real market table in a temporary program folder:
// the descriptor file, name tables, snapshots and the calendar, zone and
// trading settings. Other suites can include this header.
#pragma once

#include "foundation/ConfigureMgr.h"
#include "foundation/DateTime.h"
#include "foundation/UserFolder.h"
#include "marketdata/Bonds.h"
#include "marketdata/DataAccess.h"
#include "marketdata/DataIO.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketRecords.h"
#include "platform/Text.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace fixture {

struct Period {
    uint16_t begin; // HHMM, 2400 added after midnight of a night session
    uint16_t end;
};

inline MarketGroup Group(uint8_t type, const char* name, std::initializer_list<Period> periods)
{
    MarketGroup g{};
    g.type = type;
    std::strncpy(g.name, name, sizeof g.name - 1);
    for (const Period& p : periods) {
        g.periodBegin[g.periodCount] = p.begin;
        g.periodEnd[g.periodCount] = p.end;
        ++g.periodCount;
    }
    return g;
}

inline MarketInfoRecord Market(uint16_t id, uint8_t type, const char* folder, int16_t zone, uint16_t capacity,
                               uint16_t dayStart, uint16_t dayEnd, std::initializer_list<MarketGroup> groups)
{
    MarketInfoRecord r{};
    r.id = id;
    r.type = type;
    std::strncpy(r.name, folder, sizeof r.name - 1);
    std::strncpy(r.folder, folder, sizeof r.folder - 1);
    r.timeZone = zone;
    r.capacity = capacity;
    r.dayStart = dayStart;
    r.dayEnd = dayEnd;
    for (const MarketGroup& g : groups)
        r.groups[r.groupCount++] = g;
    std::strcpy(r.extension, "kt");
    return r;
}

// Market indexes of the standard table.
enum : uint8_t { kFutures = 0, kStocks = 1, kFinancial = 2, kOptions = 3, kAbroad = 4 };

// A futures exchange with night sessions (one to 23:30, one past midnight),
// a stock exchange with indices, a financial futures exchange, an option
// market and an exchange five hours west of UTC.
inline std::vector<MarketInfoRecord> StandardMarkets()
{
    return {
        Market(2200, 1, "fut1", 8, 16, 2100, 3900,
               {Group(100, "SR", {{2100, 2330}, {3300, 3415}, {3430, 3530}, {3730, 3900}}),
                Group(100, "CU", {{2100, 2630}, {3300, 3415}, {3430, 3530}, {3730, 3900}})}),
        Market(1000, 0, "sh", 8, 16, 915, 1500,
               {Group(200, "A", {{930, 1130}, {1300, 1500}}), Group(10, "INDEX", {{930, 1130}, {1300, 1500}})}),
        Market(2300, 1, "cffex", 8, 16, 915, 1515, {Group(101, "IF", {{930, 1130}, {1300, 1500}})}),
        Market(2400, 5, "opt", 8, 16, 915, 1500,
               {Group(110, "OPT", {{930, 1130}, {1300, 1500}}), Group(204, "ETF", {{930, 1130}, {1300, 1500}})}),
        Market(3000, 4, "cme", -5, 8, 800, 1700, {Group(120, "GC", {{830, 1500}})}),
    };
}

inline std::string MarketInfoFileBytes(const std::vector<MarketInfoRecord>& markets, int declaredCount = -1)
{
    MarketInfoFile file{};
    std::memcpy(file.version, "20240101", 8);
    file.count = static_cast<uint16_t>(declaredCount >= 0 ? declaredCount : static_cast<int>(markets.size()));
    for (size_t i = 0; i < markets.size() && i < kMaxMarkets; ++i)
        file.records[i] = markets[i];
    return std::string(reinterpret_cast<const char*>(&file), sizeof file);
}

inline NameTableEntry Instrument(uint8_t group, const char* code, const char* name, uint32_t divisor = 100)
{
    NameTableEntry e{};
    e.group = group;
    e.decimals = 2;
    std::memcpy(e.code, code, std::min(std::strlen(code), sizeof e.code - 1));
    std::memcpy(e.name, name, std::min(std::strlen(name), sizeof e.name - 1));
    e.priceDivisor = divisor;
    e.multiplier = 10;
    e.volumeUnit = 1;
    e.market = 0xEE; // the loader sets market and index
    e.index = 0xEEEE;
    return e;
}

template <class T>
std::string Bytes(const std::vector<T>& records)
{
    return std::string(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(T));
}

inline std::string TradeCodes(std::initializer_list<const char*> codes)
{
    std::vector<TradeCodeEntry> entries;
    for (const char* c : codes) {
        TradeCodeEntry e{};
        std::strncpy(e.code, c, sizeof e.code - 1);
        entries.push_back(e);
    }
    return Bytes(entries);
}

// Files of one market's cache folder under the user folder "user\".
inline std::string CacheFile(const std::string& folder, const std::string& name)
{
    return "user/data/" + folder + "/" + name + ".kt";
}

inline void WriteStandardNameTables(const TempFolder& dir)
{
    dir.Write(CacheFile("fut1", "nametbl"),
              Bytes<NameTableEntry>({Instrument(0, "SR405", u8"白糖405"_gbk.c_str()), Instrument(0, "SR409", u8"白糖409"_gbk.c_str()),
                                     Instrument(1, "cu2405", u8"沪铜2405"_gbk.c_str())}));
    dir.Write(CacheFile("fut1", "nametble"), TradeCodes({"SR1405", "SR1409", "cu2405"}));
    dir.Write(CacheFile("sh", "nametbl"),
              Bytes<NameTableEntry>({Instrument(1, "000001", u8"上证指数"_gbk.c_str()), Instrument(0, "600000", u8"浦发银行"_gbk.c_str()),
                                     Instrument(0, "600036", u8"招商银行"_gbk.c_str())}));
    dir.Write(CacheFile("cffex", "nametbl"),
              Bytes<NameTableEntry>({Instrument(0, "IF1405", u8"沪深1405"_gbk.c_str()), Instrument(0, "IF1406", u8"沪深1406"_gbk.c_str())}));
    dir.Write(CacheFile("cffex", "nametble"), TradeCodes({"IF1405", "IF1406"}));
    dir.Write(CacheFile("opt", "nametbl"),
              Bytes<NameTableEntry>({Instrument(0, "10000001", u8"50ETF购6月2500"_gbk.c_str()), Instrument(1, "510050", "50ETF")}));
    dir.Write(CacheFile("cme", "nametbl"), Bytes<NameTableEntry>({Instrument(0, "GCM4", "Gold")}));
}

// Holidays around the Spring Festival of 2024 (9-16 February), one extra
// working Sunday (4 February) and the futures exchange's Friday night rule
// ending at 02:30.
inline void WriteStandardCalendar(const TempFolder& dir)
{
    dir.Write("cfg/holiday.ini", "[fut1-2024]\n01=1\n02=9,12,13,14,15,16\n10=1,2,3\n"
                                 "[sh-2024]\n01=01\n02=9,12,13,14,15,16\n");
    dir.Write("cfg/exwkday.ini", "[fut1-2024]\n02=4,18\n[sh-2024]\n02=4,18\n");
    dir.Write("cfg/FridayEx.ini", "[fut1]\nFlag=1\nValue=230\n[sh]\nFlag=0\nValue=230\n");
}

inline void WriteStandardZones(const TempFolder& dir)
{
    dir.Write("cfg/TimeZone.ini", "[Parameter]\nTotalNum=3\n"
                                  "[Refer1]\nTimeZone=8\nName=Beijing\n"
                                  "[Refer2]\nTimeZone=9\n"
                                  "[Refer3]\nTimeZone=0\nName=UTC\n"
                                  "[cme]\nName=Chicago\n");
    dir.Write("cfg/daylight.ini", "[CME]\nbegin=20240310\nend=20241103\nbias=60\n");
}

// One record of "..\cfg\BondsInfo.dat": the stored part of fields under the
// given market and code.
inline std::string BondInfoFileRecord(uint16_t marketId, const char* code, const BondInfoRecord& fields)
{
    BondInfoRecord r = fields;
    r.marketId = marketId;
    std::memset(r.code, 0, sizeof r.code);
    std::strncpy(r.code, code, sizeof r.code - 1);
    return std::string(reinterpret_cast<const char*>(&r), kBondInfoFileRecord);
}

// One record of "..\cfg\BondValue.dat".
inline std::string BondValueFileRecord(uint16_t marketId, const char* code, const BondValueRecord& fields)
{
    BondValueRecord r = fields;
    r.marketId = marketId;
    std::memset(r.code, 0, sizeof r.code);
    std::strncpy(r.code, code, sizeof r.code - 1);
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

// Forgets what earlier tests of the process left behind: the markets, the
// link hooks and the cached settings of another program folder.
inline void ResetMarketState()
{
    ConfigureMgr::Instance()->ClearCaches();
    DeleteAllMarkets();
    MarketCount = 0;
    std::memset(MarketInfoTable, 0, sizeof MarketInfoTable);
    ClearContractMapList();
    std::memset(BondFuturesCodes, 0, sizeof BondFuturesCodes);
    QuoteLink = nullptr;
    DataRequests = nullptr;
    CurrentBarTime = 0;
}

// The whole table with its settings, ready for an offline reload.
inline void WriteStandardTable(const TempFolder& dir)
{
    dir.Write("cfg/mkinfo.cfg", MarketInfoFileBytes(StandardMarkets()));
    WriteStandardNameTables(dir);
    WriteStandardCalendar(dir);
    WriteStandardZones(dir);
}

} // namespace fixture



// A program folder holding the standard table, rebuilt offline (no quote
// server) at a chosen UTC time.
class OfflineMarketTest : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        fixture::ResetMarketState();
        UserFolder = "..\\user\\";
        fixture::WriteStandardTable(dir);
    }
    void TearDown() override
    {
        io.reset();
        fixture::ResetMarketState();
        ProgramFolderTest::TearDown();
    }
    // Builds the table as the main frame does in offline browsing.
    void Load(BarTime utcNow = MakeBarTime(2024, 3, 6, 2, 0))
    {
        io.reset();
        CurrentBarTime = utcNow;
        io = std::make_unique<TDataIO>(nullptr);
    }
    TMarketData& M(uint8_t market) { return *Markets[market]; }

    std::unique_ptr<TDataIO> io;
};
