/*
 * Checks how markets, instruments and trade codes are looked up in the table that the fixture
 * rebuilds offline. Apart from the code rule cases, which compare plain strings, each test calls
 * Load() first, because the lookups read the tables it builds. Settings that steer the mapping of
 * trade codes are therefore written before Load(). Found entries are compared by address, so a
 * lookup has to return the record in the table, not an equal copy.
 */
#include "marketdata/MarketFixture.h"

#include "foundation/ConfigureMgr.h"
#include "marketdata/MarketLookup.h"

using namespace fixture;

TEST_F(OfflineMarketTest, MarketsAreFoundByIndexIdAndFolder)
{
    Load();
    EXPECT_EQ(GetMarket(kStocks), Markets[kStocks]);
    // Index 200 is past the five markets: GetMarket falls back to the first one, while GetMarketId
    // answers 0.
    EXPECT_EQ(GetMarket(200), Markets[0]);
    EXPECT_EQ(GetMarketId(kFinancial), 2300);
    EXPECT_EQ(GetMarketId(200), 0);
    EXPECT_EQ(FindMarketIndex(2400), kOptions);
    EXPECT_EQ(FindMarketIndex(9999), 255);
    EXPECT_EQ(FindMarketById(1000), Markets[kStocks]);
    EXPECT_EQ(FindMarketById(9999), nullptr);
    EXPECT_EQ(FindMarketByName("CFFEX"), Markets[kFinancial]);
    EXPECT_EQ(FindMarketByName(""), nullptr);
    EXPECT_EQ(FindGroupByName(kStocks, "index"), 1);
    EXPECT_EQ(FindGroupByName(kStocks, "IF"), -1);
    EXPECT_EQ(FindGroupByName(99, "A"), -1);
}

TEST_F(OfflineMarketTest, CodesAreFoundIgnoringCaseInMarketOrder)
{
    Load();
    EXPECT_EQ(FindCodeInMarket("CU2405", kFutures), &M(kFutures).names[2]);
    EXPECT_EQ(FindCodeInMarket("600000", kFutures), nullptr);
    EXPECT_EQ(FindCodeInMarket("600000", 99), nullptr);
    EXPECT_EQ(FindCodeInMarketData("", Markets[kStocks]), nullptr);

    uint8_t market = kFutures;
    // The market argument goes in as a starting point and comes back as the place of the hit;
    // 510050 is listed under the option market alone.
    EXPECT_EQ(FindCodeFromMarket("510050", market), &M(kOptions).names[1]);
    EXPECT_EQ(market, kOptions);

    // Searched first where the caller looks, then everywhere else.
    market = kOptions;
    STKPTR p;
    ASSERT_TRUE(FindCodeAsStkptr("if1406", market, p, true));
    EXPECT_EQ(market, kFinancial);
    EXPECT_EQ(p, STKPTR(kFinancial, 0, 1));
    EXPECT_EQ(p.group, 0);
    market = kOptions;
    // With false as the last argument the search stays in the given market, and a miss leaves the
    // variable unchanged.
    EXPECT_FALSE(FindCodeAsStkptr("IF1406", market, p, false));
    EXPECT_EQ(market, kOptions);
    market = kStocks;
    EXPECT_EQ(FindCodeRecord("GCM4", market, true), &M(kAbroad).names[0]);

    EXPECT_EQ(GetCodeRecord(STKPTR(kStocks, 0, 1)), &M(kStocks).names[1]);
    EXPECT_EQ(GetCodeRecord(STKPTR(kStocks, 0, 3)), nullptr);
    EXPECT_EQ(GetCodeRecord(STKPTR(77, 0, 0)), nullptr);
    EXPECT_STREQ(GetTradeCode(STKPTR(kFutures, 0, 0))->code, "SR1405");
    EXPECT_EQ(GetTradeCode(STKPTR(kStocks, 0, 0)), nullptr);
}

TEST(CodeRules, YearDigitsAreDroppedByRule)
{
    // Rule 1 matches when one side lacks the first year digit (SR405 and SR1405), rule 2 when one
    // side lacks both (IF05 and IF1405). The order of the two codes does not matter, but equal
    // codes fail rule 1.
    const struct {
        const char* a;
        const char* b;
        int rule;
        bool match;
    } cases[] = {
        {"sr1405", "SR1405", 0, true},  {"SR405", "SR1405", 0, false},
        {"SR405", "SR1405", 1, true},   {"SR1405", "SR405", 1, true},   {"SR1405", "SR1405", 1, false},
        {"SR1405", "SR145", 1, false},  // the first of the last four is dropped, not another
        {"IF05", "IF1405", 2, true},    {"IF1405", "if05", 2, true},    {"IF405", "IF1405", 2, false},
        {"IF405", "IF05", 2, false},    {"IF1405", "IF1405", 7, false},
        {"405", "1405", 1, true},       {"05", "405", 1, false},        // too short to hold a year-month
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareCodeByRule(c.a, c.b, c.rule), c.match) << c.a << " " << c.b << " rule " << c.rule;
}

TEST_F(OfflineMarketTest, TradeCodesMapByMarketRulesAndOverrides)
{
    dir.Write("cfg/Trading.ini", "[CodeMapping]\nBROKERSR=SR409\n"
                                 "[MarketCodeMapRule]\n2300=2\n"
                                 "[Option]\nContractMapPriority=2300,9999,2200\n");
    Load();
    // Priority first, then the type-1 markets; only those get trade codes.
    ASSERT_EQ(GetContractMapMarketCount(), 2);
    EXPECT_EQ(GetContractMapMarket(0), kFinancial);
    EXPECT_EQ(GetContractMapMarket(1), kFutures);
    // Position 5 is past the list and gives 0, which is also the index of the futures market, so
    // the count has to be checked first.
    EXPECT_EQ(GetContractMapMarket(5), 0);

    // Market 2200 tries rules 0 and 1 by default.
    EXPECT_EQ(MapTradeCode("SR405", kFutures), &M(kFutures).names[0]);
    EXPECT_EQ(MapTradeCode("sr1409", kFutures), &M(kFutures).names[1]);
    EXPECT_EQ(MapTradeCode("BROKERSR", kFutures), &M(kFutures).names[1]);
    EXPECT_EQ(MapTradeCode("", kFutures), nullptr);
    // Market 2300 is set to rule 2 alone.
    EXPECT_EQ(MapTradeCode("IF05", kFinancial), &M(kFinancial).names[0]);
    // A full code has no year digits missing, so rule 2 alone rejects it even though the trade
    // code is identical.
    EXPECT_EQ(MapTradeCode("IF1405", kFinancial), nullptr);
    EXPECT_EQ(MapTradeCode("IF405", kFinancial), nullptr);
    // Markets outside the contract-map list map nothing.
    EXPECT_EQ(MapTradeCode("510050", kOptions), nullptr);
    EXPECT_EQ(MapTradeCodeAnyMarket("IF06"), &M(kFinancial).names[1]);
    EXPECT_EQ(MapTradeCodeAnyMarket(""), nullptr);
}

TEST_F(OfflineMarketTest, OwnCodesAreComparedWhereTheSettingsSaySo)
{
    dir.Write("cfg/Trading.ini", "[MarketCodeMapRule]\n2200=0\n[Option]\nContractMapByKTCode=1000,2200\n");
    Load();
    // Rule 0 cannot match sr405 to the trade code SR1405; the hit comes from the market's own code
    // SR405.
    EXPECT_EQ(MapTradeCode("sr405", kFutures), &M(kFutures).names[0]);
    EXPECT_EQ(MapTradeCode("SR1405", kFutures), &M(kFutures).names[0]);
    // Market 2300 has no rule set here, so the equal code matches again and the two-digit form
    // does not.
    EXPECT_EQ(MapTradeCode("IF1406", kFinancial), &M(kFinancial).names[1]);
    EXPECT_EQ(MapTradeCode("IF06", kFinancial), nullptr);
}
