// Trading records that name instruments of the loaded markets.
#include "marketdata/MarketFixture.h"
#include "marketdata/MarketLookup.h"
#include "trading/events/EventTexts.h"
#include "trading/records/RecordTexts.h"
#include "trading/records/TradeLists.h"
#include "trading/records/TradeRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace fixture;

namespace {

class RecordsOnMarkets : public OfflineMarketTest {
protected:
    void SetUp() override
    {
        OfflineMarketTest::SetUp();
        // The futures exchange with a one-letter product besides the standard ones.
        // Two with finer prices than three decimals.
        NameTableEntry fine = Instrument(1, "fx2406", "fx2406"), finest = Instrument(1, "fy2406", "fy2406");
        fine.decimals = 4;
        finest.decimals = 9;
        dir.Write(CacheFile("fut1", "nametbl"),
                  Bytes<NameTableEntry>({Instrument(0, "SR405", u8"白糖405"_gbk.c_str()),
                                         Instrument(0, "SR409", u8"白糖409"_gbk.c_str()),
                                         Instrument(1, "cu2405", u8"沪铜2405"_gbk.c_str()),
                                         Instrument(1, "m2409", u8"豆粕 2409"_gbk.c_str()), fine, finest}));
        dir.Write(CacheFile("fut1", "nametble"),
                  TradeCodes({"SR1405", "SR1409", "cu2405", "m2409", "fx2406", "fy2406"}));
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

// The texts as snprintf wrote them before the figures went through to_chars.
std::string PriceTextAsPrintf(double price, int decimals)
{
    char text[64];
    if (decimals == 3) {
        char three[48];
        std::snprintf(three, sizeof three, "%.3f", price);
        TrimPriceText(three);
        return three;
    }
    std::snprintf(text, sizeof text, "%.*f", decimals, price);
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == '0')
        text[--n] = '\0';
    if (n > 0 && text[n - 1] == '.')
        text[--n] = '\0';
    return std::strcmp(text, "-0") == 0 ? "0" : text;
}

std::string MoneyTextAsPrintf(double value)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.2f", value);
    TrimPriceText(text);
    return text;
}

TEST_F(RecordsOnMarkets, PriceTextsReadAsPrintfWroteThem)
{
    CContractInfo* table = new CContractInfo[3]();
    table[0] = Contract("cu2405", 2);
    table[1] = Contract("fx2406", 4);
    table[2] = Contract("fy2406", 5);
    ReplaceContractTable(table, 3);
    constexpr double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> values = {
        0, -0.0, 1, -1, 3900.5, 3900.25, 0.1, 0.2, 0.3, 2.675, 1.005, 1.0005, -1.0005,
        0.0625, 0.0125, 0.00625, 0.0005, -0.0005, 0.0004, -0.0004, 0.004, -0.004, 0.00005, 5e-9, -5e-9, 1e-300,
        5e-324, 123456789.0125, 1e15 + 0.5, 9007199254740993.0, 1e20, -1e20, 1e40, 1e300, -1e300, 1.7976931348623157e308,
        inf, -inf, nan, -nan};
    // Prices on ticks and between them, at every size a market quotes.
    std::mt19937_64 random(20260612);
    for (int i = 0; i < 20000; ++i) {
        const double scale = std::pow(10.0, double(random() % 14) - 6);
        const double value = double(int64_t(random() % 2000000) - 1000000) * scale;
        values.push_back(value);
        values.push_back(value + scale / 2);
        values.push_back(std::nextafter(value, inf));
    }
    for (const double v : values) {
        EXPECT_EQ(PriceText(v), PriceTextAsPrintf(v, 3)) << v;
        EXPECT_EQ(MoneyText(v), MoneyTextAsPrintf(v)) << v;
        EXPECT_EQ(PriceTextOf(v, "cu2405"), PriceTextAsPrintf(v, 3)) << v;
        EXPECT_EQ(PriceTextOf(v, "fx2406"), PriceTextAsPrintf(v, 4)) << v;
        EXPECT_EQ(PriceTextOf(v, "fy2406"), PriceTextAsPrintf(v, 8)) << v;
    }
    EXPECT_EQ(PriceText(3900.5), "3900.5");
    EXPECT_EQ(PriceTextOf(0.00015, "fx2406"), "0.0001"); // below the tie: 0.000149999...
    EXPECT_EQ(PriceText(1e300).size(), 47u);            // cut as the 48-byte text cut it
    ReplaceContractTable(nullptr, 0);
}

} // namespace
