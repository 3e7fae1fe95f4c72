// The engine without a stand-in: references and instrument functions reach
// the process-wide market table.
#include "formula/KtIndex.h"
#include "marketdata/MarketFixture.h"

namespace {

class DefaultHostTest : public OfflineMarketTest {};

TEST_F(DefaultHostTest, ReferencesAreCheckedAgainstTheMarketTable)
{
    Load();
    SetFormulaHost(nullptr);
    CKtIndex k;
    ASSERT_TRUE(k.Compile("X:\"SH600036$CLOSE\"+\"cu2405$VOL\"", false)) << GbkToUtf8(k.errorText);
    EXPECT_EQ(k.lines->expression->GetReference(0)->market, fixture::kStocks);   // the market whose id is 1000

    EXPECT_FALSE(k.Compile("X:\"SZ600036$CLOSE\"", false));   // no market has the id 1001
    EXPECT_EQ(GbkToUtf8(k.errorText), "错误，指定的品种不存在。");
    EXPECT_FALSE(k.Compile("X:\"SH600037$CLOSE\"", false));
    EXPECT_EQ(k.errorPos, 3);
    EXPECT_EQ(k.errorLen, 8);
}

TEST_F(DefaultHostTest, BindingFindsTheInstrumentAndAmountFollowsTheMarketType)
{
    Load();
    SetFormulaHost(nullptr);
    KLineBar bar{};
    bar.time = MakeBarTime(2024, 3, 5);
    bar.close = 700000;
    bar.openInterest = 1234;
    bar.amount = 5.5f;
    CKtIndex k;
    ASSERT_TRUE(k.Compile("X:\"CU2405$CLOSE\"+1;Y:AMOUNT", true));
    const NameTableEntry* copper = GetFormulaHost().FindCodeInMarket("CU2405", fixture::kFutures);
    ASSERT_NE(copper, nullptr);
    k.Calculate(nullptr, "cu2405", 7, 1, copper, &bar, 1, false, false);
    CKtIndexRefother* ref = k.lines->expression->GetReference(0);
    EXPECT_EQ(ref->market, fixture::kFutures);
    EXPECT_EQ(int(ref->stock.index), int(copper->index));   // packed fields: compared as values
    EXPECT_EQ(ref->dataHandle, -1);           // no data series behind the default host
    EXPECT_EQ(k.GetLine(0)->GetValue(0), 1);
    EXPECT_EQ(k.GetLine(1)->GetValue(0), 1234);   // a futures market gives the open interest

    const NameTableEntry* stock = GetFormulaHost().FindCodeInMarket("600000", fixture::kStocks);
    ASSERT_NE(stock, nullptr);
    k.Calculate(nullptr, "600000", 7, 1, stock, &bar, 1, false, false);
    EXPECT_FLOAT_EQ(float(k.GetLine(1)->GetValue(0)), 5.5f);
}

} // namespace
