// A market table with options of every exchange form: index options on the
// stock exchange's indices, options on futures written dashed, with the type
// letter between digits and with the type letter first, and a market of
// stock options that the option data centre leaves alone.
#pragma once

#include "marketdata/MarketFixture.h"
#include "marketdata/MarketLookup.h"
#include "options/CalcCenter.h"
#include "options/CommonCalculator.h"
#include "options/DataCenter.h"
#include "options/OptionsCalculator.h"
#include "options/OptionsDataCenter.h"

namespace options_fixture {

using fixture::Group;
using fixture::Instrument;
using fixture::Market;

enum : uint8_t { kSh = 0, kSz = 1, kDce = 2, kCzce = 3, kShfe = 4, kCffex = 5, kStockOptions = 6 };

inline std::vector<MarketInfoRecord> MarketTable()
{
    const fixture::Period day[] = {{930, 1130}, {1300, 1500}};
    auto G = [&](uint8_t type, const char* name) { return Group(type, name, {day[0], day[1]}); };
    return {
        Market(1000, 0, "sh", 8, 16, 915, 1500, {G(10, "INDEX"), G(200, "A")}),
        Market(1001, 0, "sz", 8, 16, 915, 1500, {G(10, "INDEX")}),
        Market(2100, 1, "dce", 8, 32, 900, 1500, {G(100, "FUT"), G(110, "OPT"), G(102, "SPREAD")}),
        Market(2200, 1, "czce", 8, 16, 900, 1500, {G(100, "FUT"), G(110, "OPT")}),
        Market(2000, 1, "shfe", 8, 16, 900, 1500, {G(100, "FUT"), G(110, "OPT")}),
        Market(2300, 1, "cffex", 8, 16, 915, 1515, {G(101, "IF"), G(112, "IO")}),
        Market(2600, 5, "sopt", 8, 16, 915, 1500, {G(111, "SO"), G(204, "ETF")}),
    };
}

// Instruments of one market: (group, code, name, divisor, trade code); the
// trade code is the code unless given.
struct Listing {
    uint8_t group;
    const char* code;
    const char* name;
    uint32_t divisor;
    const char* tradeCode = nullptr;
};

inline void WriteMarket(const TempFolder& dir, const char* folder, std::initializer_list<Listing> listings,
                        bool tradeCodes = true)
{
    std::vector<NameTableEntry> names;
    std::vector<TradeCodeEntry> codes;
    for (const Listing& l : listings) {
        names.push_back(Instrument(l.group, l.code, l.name, l.divisor));
        TradeCodeEntry t{};
        std::strncpy(t.code, l.tradeCode ? l.tradeCode : l.code, sizeof t.code - 1);
        codes.push_back(t);
    }
    dir.Write(fixture::CacheFile(folder, "nametbl"), fixture::Bytes(names));
    if (tradeCodes)
        dir.Write(fixture::CacheFile(folder, "nametble"), fixture::Bytes(codes));
}

inline void WriteTables(const TempFolder& dir)
{
    dir.Write("cfg/mkinfo.cfg", fixture::MarketInfoFileBytes(MarketTable()));
    WriteMarket(dir, "sh", {{0, "000001", "SH", 100}, {0, "000300", "HS300", 100}, {0, "000016", "SZ50", 100},
                            {1, "600000", "PF", 100}}, false);
    WriteMarket(dir, "sz", {{0, "399001", "SZ", 100}}, false);
    WriteMarket(dir, "dce", {
        {0, "m1409", "m1409", 1},         // 0
        {0, "ab1409", "ab1409", 1},       // 1
        {0, "zz1409", "9zz", 1},          // 2: a name that begins with a digit
        {2, "sp1409", "sp1409", 1},       // 3: a spread, no series for its options
        {1, "m1409-C-2800", "mC", 1},     // 4
        {1, "m1409-P-2800", "mP", 1},     // 5
        {1, "ab1409-C-100", "abC", 1},    // 6
        {1, "ab1409-P-100", "abP", 1},    // 7
        {1, "zz1409-C-5", "zzC", 1},      // 8
        {1, "m1409-x-2800", "mX", 1},     // 9: neither call nor put
        {1, "m1412-C-2800", "none", 1},   // 10: no such underlying
        {1, "sp1409-C-20", "spC", 1},     // 11
        {1, "m1409-C", "short", 1},       // 12: two parts only
    });
    WriteMarket(dir, "czce", {
        {0, "SR409", "SR409", 1, "SR1409"}, // 0: the trading system writes the year whole
        {1, "SR409C5000", "SRC", 1},      // 1
        {1, "SR409p5100", "SRp", 1},      // 2: the letter keeps its case
        {1, "SR409C5", "SRshort", 1},     // 3: one character after the letter
        {1, "C409SR", "noletter", 1},     // 4
    });
    WriteMarket(dir, "shfe", {
        {0, "cu1409", "cu1409", 10},      // 0
        {1, "C2800cu1409", "cuC", 10},    // 1
        {1, "p2900cu1409", "cup", 10},    // 2
        {1, "X2800cu1409", "cuX", 10},    // 3: no type letter first
        {1, "C2800cu1412", "cuNone", 10}, // 4: no such underlying
    });
    WriteMarket(dir, "cffex", {
        {0, "IF1409", "IF1409", 10},      // 0
        {1, "IO1409-C-2200", "IOC", 10},  // 1
        {1, "IO1409-P-2200", "IOP", 10},  // 2
        {1, "HO1409-C-2500", "HOC", 10},  // 3
        {1, "IX1409-C-3800", "IXC", 10},  // 4
        {1, "io1409-c-2300", "ioc", 10},  // 5: lower case is an index option too
    });
    WriteMarket(dir, "sopt", {{0, "10000001", "SO", 10000}, {1, "510050", "ETF", 1000}}, false);
}

inline STKPTR At(uint8_t market, uint16_t index) { return STKPTR(market, 0, index); }

// The option.xml of a market folder.
inline void WriteOptionXml(const TempFolder& dir, const std::string& folder, const std::string& text)
{
    dir.Write("user/data/" + folder + "/option.xml", text);
}

// The tables loaded offline in a program folder, with the registries and
// prices read from the tables, and everything dropped again at the end.
class OptionMarketTest : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        UserFolder = "..\\user\\";
        WriteTables(dir);
    }
    void TearDown() override
    {
        DataCenter::DestroyInstance();
        CalcCenter::DestroyInstance();
        io.reset();
        ProgramFolderTest::TearDown();
    }
    void Load()
    {
        io.reset();
        CurrentBarTime = MakeBarTime(2014, 8, 1, 2, 0);
        io = std::make_unique<TDataIO>(nullptr);
    }
    // Tables loaded and the data centres built.
    OptionsDataCenter& Built()
    {
        Load();
        DataCenter::Instance()->UpdateAll(nullptr);
        return *GetOptionsDataCenter();
    }
    OptionsCalculator& Calc() { return *GetOptionsCalculator(); }
    const OptionsData& Record(STKPTR p)
    {
        const OptionsData* r = GetOptionsDataCenter()->GetOptionsData(p);
        EXPECT_NE(r, nullptr);
        static const OptionsData none;
        return r ? *r : none;
    }
    // Scaled last and previous prices of an instrument.
    void SetPrices(STKPTR p, int32_t last, int32_t prevClose = 0, int32_t prevSettlement = 0)
    {
        RealQuoteRecord& q = ::Markets[p.market]->quotes[p.index];
        q.last = last;
        q.prevClose = prevClose;
        q.prevSettlement = prevSettlement;
    }

    std::unique_ptr<TDataIO> io;
};

} // namespace options_fixture
