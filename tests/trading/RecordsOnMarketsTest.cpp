// Trading records that name instruments of the loaded markets.
#include "marketdata/MarketFixture.h"
#include "marketdata/MarketLookup.h"
#include "trading/records/RecordTexts.h"
#include "trading/records/TradeRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace fixture;

namespace {

class RecordsOnMarkets : public OfflineMarketTest {
protected:
    void SetUp() override
    {
        OfflineMarketTest::SetUp();
        // The futures exchange with a one-letter product besides the standard ones.
        dir.Write(CacheFile("fut1", "nametbl"),
                  Bytes<NameTableEntry>({Instrument(0, "SR405", u8"白糖405"_gbk.c_str()),
                                         Instrument(0, "SR409", u8"白糖409"_gbk.c_str()),
                                         Instrument(1, "cu2405", u8"沪铜2405"_gbk.c_str()),
                                         Instrument(1, "m2409", u8"豆粕 2409"_gbk.c_str())}));
        dir.Write(CacheFile("fut1", "nametble"), TradeCodes({"SR1405", "SR1409", "cu2405", "m2409"}));
        Load();
    }

    CContractInfo Contract(const char* code, uint16_t index)
    {
        CContractInfo c{};
        std::strcpy(c.Code, code);
        c.Stock = STKPTR(M(kFutures).names[index]);
        return c;
    }
};

TEST_F(RecordsOnMarkets, PositionRowsFindTheirInstrumentOrTheInvalidHandle)
{
    CKestPositionField record{};
    std::memset(record.Code, 'S', sizeof record.Code); // no terminator within the field
    std::memcpy(record.Code, "SR1409", 7);
    record.Direction = '3';
    record.HedgeFlag = '1';
    record.Volume = 4;
    record.OpenPrice = 5100;
    record.PositionPrice = 5120;
    const InvestorPosition_Lite row(record);
    EXPECT_STREQ(row.Code, "SR1409");
    EXPECT_EQ(row.Stock, STKPTR(M(kFutures).names[1]));
    EXPECT_EQ(row.OpenAvgPrice, 5100);
    EXPECT_EQ(row.PriorOpenAvgPrice, 5100);
    EXPECT_EQ(row.PositionAvgPrice, 5120);
    EXPECT_EQ(row.PriorPositionAvgPrice, 5120);
    EXPECT_EQ(row.Stops, nullptr);
    EXPECT_EQ(row.FrozenVolume + row.PendingCloseVolume + row.Part + row.Changed, 0);

    std::strcpy(record.Code, "ZZ9999");
    const InvestorPosition_Lite unknown(record);
    EXPECT_FALSE(unknown.Stock.IsValid());
    EXPECT_EQ(unknown.Stock.market, 255);
    EXPECT_EQ(unknown.Stock.index, 0xFFFF);
}

TEST_F(RecordsOnMarkets, PickerTextsJoinCodeAndNameOrProductAndNameWhenPickedTwice)
{
    struct Case {
        const char* code;
        uint16_t index;
        bool twice;
        const char* text;
    } cases[] = {
        {"cu2405", 2, false, "cu2405 沪铜2405"},
        {"SR1409", 1, false, "SR1409 白糖409"},
        {"SR1409", 1, true, "SR 白糖"},
        {"m2409", 3, true, "m  豆粕"}, // one letter: two blanks; the name ends at its blank
        {"m2409", 3, false, "m2409 豆粕 2409"},
    };
    for (const Case& c : cases) {
        dir.Write("cfg/usersetting.ini", c.twice ? "[Parameter]\nSelectContractTwice=1\n" : "");
        char text[32];
        FormatContractDisplayName(Contract(c.code, c.index), text);
        EXPECT_EQ(GbkToUtf8(text), c.text) << c.code << c.twice;
    }
}

} // namespace
