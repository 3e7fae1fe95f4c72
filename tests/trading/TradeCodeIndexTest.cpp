// The contract load's code index answers as asking every market in turn.
#include "marketdata/MarketFixture.h"
#include "marketdata/MarketLookup.h"
#include "trading/records/TradeCodeIndex.h"

#include <gtest/gtest.h>

using namespace fixture;

namespace {

class CodeIndex : public OfflineMarketTest {};

TEST_F(CodeIndex, FindsWhatMapTradeCodeFindsMarketByMarket)
{
    // The two tables are matched by position: SR405 in the first belongs to SR1405 in the second.
    // The last two codes differ only in case, which tests the choice between duplicates.
    dir.Write(CacheFile("fut1", "nametbl"),
              Bytes<NameTableEntry>({Instrument(0, "SR405", u8"白糖405"_gbk.c_str()), Instrument(0, "SR409", u8"白糖409"_gbk.c_str()),
                                     Instrument(1, "cu2405", u8"沪铜2405"_gbk.c_str()), Instrument(1, "CU2405", u8"重复"_gbk.c_str())}));
    dir.Write(CacheFile("fut1", "nametble"), TradeCodes({"SR1405", "SR409", "cu2405", "CU2405"}));
    dir.Write(CacheFile("cffex", "nametble"), TradeCodes({"IF1405", "IF1406"}));
    dir.Write("cfg/codemap.ini", "");
    Load();
    ClearContractMapList();
    // The search stops at the first market that knows the code, so this order is part of the
    // expected answer.
    AddContractMapMarket(kFinancial);
    AddContractMapMarket(kFutures);
    TradeCodeIndex index;
    index.Build();
    for (const char* code : {"SR1405", "sr405", "SR1409", "SR409", "cu2405", "Cu2405", "IF1405", "if1406", "IF05",
                             "SR14051", "zz9999", "", "405"}) {
        NameTableEntry* expected = nullptr;
        for (int m = 0; m < GetContractMapMarketCount() && !expected; ++m)
            expected = MapTradeCode(code, GetContractMapMarket(m));
        // Compares pointers, so the index must return the very same table row, or null for an
        // unknown code.
        EXPECT_EQ(index.Find(code), expected) << code;
    }
    // Guards against both lookups agreeing only because they find nothing.
    EXPECT_NE(index.Find("sr405"), nullptr);
    ClearContractMapList();
}

} // namespace
