/*
 * Checks how the closing statistics and the mark-to-market figure are worked out from records held
 * in global report arrays. A test adds trades, close details or amounts, calls one
 * AccountStatistics method, then reads the result from PingCangTongJi or DingShiYingKuiHuiZong.
 * One test also checks that completed profits are written back into the trades themselves. Because
 * the arrays outlive a test, the fixture empties them before and after it.
 */
#include "platform/Text.h"
#include "tradingui/report/AccountStatistics.h"
#include "tradingui/report/ReportArrays.h"
#include "tradingui/report/StatementText.h"

#include <gtest/gtest.h>

namespace {

class AccountStatisticsTest : public ::testing::Test {
protected:
    void SetUp() override { ClearReportArrays(); }
    void TearDown() override { ClearReportArrays(); }

    static void Close(const char* contract, const char* dirUtf8, int lots, double profit, const char* no = "")
    {
        PingCangMingXiRecord c{};
        PutText(c.Contract, contract);
        // Source literals are UTF-8 but the record fields hold GBK, so the text is converted
        // before it is stored.
        PutText(c.Direction, Utf8ToGbk(dirUtf8));
        PutText(c.TradeNo, no);
        c.Volume = lots;
        c.CloseProfit = profit;
        PingCangMingXi.Add(c);
    }
    static void Trade(const char* contract, const char* offsetUtf8, double profit, const char* no)
    {
        ChengJiaoJiLuRecord t{};
        PutText(t.Contract, contract);
        PutText(t.Direction, Utf8ToGbk("卖"));
        PutText(t.OffsetFlag, Utf8ToGbk(offsetUtf8));
        PutText(t.TradeNo, no);
        t.Volume = 1;
        t.CloseProfit = profit;
        ChengJiaoJiLu.Add(t);
    }
    static void ExpectGroup(const ProfitGroup& g, int64_t count, int64_t lots, double profit)
    {
        EXPECT_EQ(g.Count, count);
        EXPECT_EQ(g.Volume, lots);
        EXPECT_DOUBLE_EQ(g.Profit, profit);
    }
};

} // namespace

TEST_F(AccountStatisticsTest, CloseDetailsCountPerContractAndSide)
{
    // A sell closes a long position: these 2 lots are expected under Long, and the buy's 1 lot
    // under Short.
    Close("cu2603", "卖", 2, 100);
    Close("cu2603", "买", 1, -50);
    Close("CU2603", "买", 1, 0); // another contract; zero is a win
    AccountStatistics::ComputeTradeStatistics(2);
    ASSERT_EQ(PingCangTongJi.GetSize(), 2);
    const PingCangTongJiRecord r = PingCangTongJi.GetAt(0);
    EXPECT_STREQ(r.Product, "cu2603");
    ExpectGroup(r.Total, 2, 3, 50);
    ExpectGroup(r.Long, 1, 2, 100);
    ExpectGroup(r.LongWin, 1, 2, 100);
    ExpectGroup(r.LongLoss, 0, 0, 0);
    ExpectGroup(r.Short, 1, 1, -50);
    ExpectGroup(r.ShortWin, 0, 0, 0);
    ExpectGroup(r.ShortLoss, 1, 1, -50);
    ExpectGroup(PingCangTongJi.GetAt(1).ShortWin, 1, 1, 0);
}

TEST_F(AccountStatisticsTest, LotSumsDoNotWrap)
{
    // 2147483647 is the largest 32-bit signed int, so two such closes add up to 4294967294, which
    // a signed 32-bit sum cannot hold.
    Close("cu2603", "卖", 2147483647, 10);
    Close("cu2603", "卖", 2147483647, -10);
    AccountStatistics::ComputeTradeStatistics(2);
    ASSERT_EQ(PingCangTongJi.GetSize(), 1);
    ExpectGroup(PingCangTongJi.GetAt(0).Total, 2, 4294967294, 0);
    ExpectGroup(PingCangTongJi.GetAt(0).Long, 2, 4294967294, 0);
}

// A closing trade without a profit of its own takes its close details'
// profits; the first closing trade that has one, or has no number, ends the
// completing, and the trades after it count as they stand.
TEST_F(AccountStatisticsTest, ClosingTradesTakeTheirCloseDetailsProfitsUntilOneHasItsOwn)
{
    struct Case {
        const char* stopper; // the second closing trade's number
        double stopperProfit;
    } cases[] = {{"A2", 30}, {"A2", -0.01}, {"", 0}};
    for (const Case& c : cases) {
        // Each case must start empty, as completing the trades changes the records in place.
        ClearReportArrays();
        Trade("m2605", "开", 0, "A0");
        Trade("m2605", "平今", 0.005, "A1"); // under a cent: completed
        Trade("m2605", "平", c.stopperProfit, c.stopper);
        Trade("m2605", "平", 0, "A3");        // after the end: left at 0
        Close("m2605", "卖", 1, 70, "A1");
        Close("m2605", "卖", 1, 5, "A1");
        Close("m2605", "卖", 1, 1000, "A2");
        Close("m2605", "卖", 1, 40, "A3");
        // Here the trades are the source, while 2 in the other tests takes the close details. A1
        // becomes 0.005 + 70 + 5 = 75.005; the details of 1000 and 40 must reach no trade.
        AccountStatistics::ComputeTradeStatistics(0);
        EXPECT_DOUBLE_EQ(ChengJiaoJiLu.GetAt(1).CloseProfit, 75.005) << c.stopper;
        EXPECT_DOUBLE_EQ(ChengJiaoJiLu.GetAt(2).CloseProfit, c.stopperProfit) << c.stopper;
        EXPECT_DOUBLE_EQ(ChengJiaoJiLu.GetAt(3).CloseProfit, 0) << c.stopper;
        ASSERT_EQ(PingCangTongJi.GetSize(), 1);
        // The opening trade never counts; the zero after the end is a win.
        ExpectGroup(PingCangTongJi.GetAt(0).Total, 3, 3, 75.005 + c.stopperProfit);
        // With -0.01 the second trade is a loss, leaving two wins worth 75.005 and 0; with 30 or 0
        // three closes win.
        const int losses = c.stopperProfit < 0 ? 1 : 0;
        ExpectGroup(PingCangTongJi.GetAt(0).LongWin, 3 - losses, 3 - losses, 75.005 + (losses ? 0 : c.stopperProfit));
    }
}

TEST_F(AccountStatisticsTest, MarkToMarketSummary)
{
    // Even with empty source arrays the result holds one entry, 0.
    AccountStatistics::ComputeMarkToMarketSummary();
    ASSERT_EQ(DingShiYingKuiHuiZong.GetSize(), 1);
    EXPECT_EQ(DingShiYingKuiHuiZong.GetAt(0), 0);

    ShouXuFei.Add(150);
    ShouXuFei.Add(50);
    ChuRuJin.Add(6000);
    ChuRuJin.Add(-1000);
    PingCangYingKui.Add(1000);
    AccountStatistics::ComputeMarkToMarketSummary();
    // 200 of ShouXuFei less the net 5000 of ChuRuJin and 1000 of PingCangYingKui gives -5800.
    EXPECT_DOUBLE_EQ(DingShiYingKuiHuiZong.GetAt(0), 200 - 5000 - 1000);

    PriceBegin.Add(EquityRecord{"", 100000});
    PriceEnd.Add(EquityRecord{"20260105", 103000});
    // The equity change of 3000 lifts the earlier -5800 to -2800, and the new result replaces the
    // old entry instead of adding a second.
    AccountStatistics::ComputeMarkToMarketSummary();
    ASSERT_EQ(DingShiYingKuiHuiZong.GetSize(), 1);
    EXPECT_DOUBLE_EQ(DingShiYingKuiHuiZong.GetAt(0), -2800);
}
