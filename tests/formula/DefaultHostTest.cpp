// The engine without a stand-in: references and instrument functions reach
// the process-wide market table.
#include "formula/KtIndex.h"
#include "marketdata/DataAgent.h"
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
    EXPECT_NE(ref->dataHandle, -1);           // a series of no bars: nothing at or before the bar
    EXPECT_EQ(k.GetLine(0)->GetValue(0), 1);
    EXPECT_EQ(k.GetLine(1)->GetValue(0), 1234);   // a futures market gives the open interest

    const NameTableEntry* stock = GetFormulaHost().FindCodeInMarket("600000", fixture::kStocks);
    ASSERT_NE(stock, nullptr);
    k.Calculate(nullptr, "600000", 7, 1, stock, &bar, 1, false, false);
    EXPECT_FLOAT_EQ(float(k.GetLine(1)->GetValue(0)), 5.5f);
}

// A reference reads the other instrument's bars from the shared series the
// charts read, at the bar at or before each of the indicator's own, and lets
// the series go with the indicator.
TEST_F(DefaultHostTest, AReferenceReadsTheOtherInstrumentsSharedSeries)
{
    Load();
    SetFormulaHost(nullptr);
    auto day = [](int d, int32_t close) {
        KLineBar b{};
        b.time = MakeBarTime(2024, 3, d);
        b.open = b.high = b.low = b.close = close;
        b.volume = 100;
        return b;
    };
    const std::vector<KLineBar> other = {day(1, 1000), day(4, 1010), day(5, 1025)};
    dir.Write("user/data/sh/day/600036.da2",
              std::string(reinterpret_cast<const char*>(other.data()), other.size() * sizeof(KLineBar)));
    const std::vector<KLineBar> own = {day(1, 500), day(2, 501), day(4, 502), day(6, 503)};
    const NameTableEntry* self = GetFormulaHost().FindCodeInMarket("600000", fixture::kStocks);
    ASSERT_NE(self, nullptr);
    const HWND chart = reinterpret_cast<HWND>(intptr_t(0x10001));
    int handle = -1;
    {
        CKtIndex k;
        ASSERT_TRUE(k.Compile("X:\"SH600036$CLOSE\";", false)) << GbkToUtf8(k.errorText);
        k.Calculate(chart, "600000", AGENT_DAY_BARS, 1, self, own.data(), uint32_t(own.size()), false, false);
        // The first bar's own time finds that bar; a day between two finds the one before.
        const double expected[] = {10.00, 10.00, 10.10, 10.25};
        for (uint32_t t = 0; t < own.size(); ++t)
            EXPECT_DOUBLE_EQ(k.GetLine(0)->GetValue(t), expected[t]) << "bar " << t;
        handle = k.lines->expression->GetReference(0)->dataHandle;
        ASSERT_NE(GetDataAgent(handle), nullptr);
        const CDataAgent& series = *GetDataAgent(handle);
        EXPECT_EQ(series.kind, AGENT_DAY_BARS);
        ASSERT_EQ(series.windowCount, 1u);
        EXPECT_EQ(series.windows[0], chart);   // told of the series' changes

        // Bound again at the next full calculation: still the one series, held once.
        k.Calculate(chart, "600000", AGENT_DAY_BARS, 1, self, own.data(), uint32_t(own.size()), false, false);
        EXPECT_EQ(k.lines->expression->GetReference(0)->dataHandle, handle);
        EXPECT_EQ(GetDataAgent(handle)->windowCount, 1u);
    }
    EXPECT_FALSE(GetDataAgent(handle)->IsActive());
}

} // namespace
