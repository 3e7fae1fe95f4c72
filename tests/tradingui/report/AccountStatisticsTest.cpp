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
    Close("cu2603", "卖", 2147483647, 10);
    Close("cu2603", "卖", 2147483647, -10);
    AccountStatistics::ComputeTradeStatistics(2);
    ASSERT_EQ(PingCangTongJi.GetSize(), 1);
    ExpectGroup(PingCangTongJi.GetAt(0).Total, 2, 4294967294, 0);
    ExpectGroup(PingCangTongJi.GetAt(0).Long, 2, 4294967294, 0);
}

TEST_F(AccountStatisticsTest, ClosingTradesTakeTheirCloseDetailsProfits)
{
    Trade("m2605", "开", 0, "A1");
    Trade("m2605", "平", 30, "A2");  // has its own profit: passed over
    Trade("m2605", "平", 0, "");     // no number: passed over
    Trade("m2605", "平今", 0, "A4"); // completed although earlier ones were passed over
    Close("m2605", "卖", 1, 70, "A4");
    Close("m2605", "卖", 1, 5, "A4");
    Close("m2605", "卖", 1, 1000, "A2");
    AccountStatistics::ComputeTradeStatistics(0);
    EXPECT_DOUBLE_EQ(ChengJiaoJiLu.GetAt(3).CloseProfit, 75);
    EXPECT_DOUBLE_EQ(ChengJiaoJiLu.GetAt(1).CloseProfit, 30);
    ASSERT_EQ(PingCangTongJi.GetSize(), 1);
    ExpectGroup(PingCangTongJi.GetAt(0).Total, 3, 3, 105); // the opening trade never counts
    ExpectGroup(PingCangTongJi.GetAt(0).LongWin, 3, 3, 105);
}

TEST_F(AccountStatisticsTest, MarkToMarketSummary)
{
    AccountStatistics::ComputeMarkToMarketSummary();
    ASSERT_EQ(DingShiYingKuiHuiZong.GetSize(), 1);
    EXPECT_EQ(DingShiYingKuiHuiZong.GetAt(0), 0);

    ShouXuFei.Add(150);
    ShouXuFei.Add(50);
    ChuRuJin.Add(6000);
    ChuRuJin.Add(-1000);
    PingCangYingKui.Add(1000);
    AccountStatistics::ComputeMarkToMarketSummary();
    EXPECT_DOUBLE_EQ(DingShiYingKuiHuiZong.GetAt(0), 200 - 5000 - 1000);

    PriceBegin.Add(EquityRecord{"", 100000});
    PriceEnd.Add(EquityRecord{"20260105", 103000});
    AccountStatistics::ComputeMarkToMarketSummary();
    ASSERT_EQ(DingShiYingKuiHuiZong.GetSize(), 1);
    EXPECT_DOUBLE_EQ(DingShiYingKuiHuiZong.GetAt(0), -2800);
}
