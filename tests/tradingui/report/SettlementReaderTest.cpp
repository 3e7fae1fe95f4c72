// Synthetic statements of the four layouts, written as GBK files.
#include "platform/Text.h"
#include "support/TempFolder.h"
#include "tradingui/report/ReportArrays.h"
#include "tradingui/report/SettlementReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reads synthetic statements into the shared report arrays. The arrays are globals that outlive a
// reader and grow from one Parse to the next, so they are emptied around a test, and a test that
// reads several files sees them add up.
class SettlementReaderTest : public ::testing::Test {
protected:
    void SetUp() override { ClearReportArrays(); }
    void TearDown() override { ClearReportArrays(); }

    // Writes the UTF-8 text as GBK and reads it with the layout's reader.
    void Read(int kind, const std::string& utf8, const std::string& name = "s.txt")
    {
        // The samples are UTF-8 in the source, while the reader works on GBK bytes. A second file
        // under the same name overwrites the first, which does no harm once that one is parsed.
        dir.Write(name, Utf8ToGbk(utf8));
        reader.Parse(kind, dir.Path(name).c_str());
    }

    static std::vector<double> Values(const EArray<double>& a)
    {
        std::vector<double> v;
        for (int i = 0; i < a.GetSize(); ++i)
            v.push_back(a.GetAt(i));
        return v;
    }
    static std::vector<double> Equities(const EArray<EquityRecord>& a)
    {
        std::vector<double> v;
        for (int i = 0; i < a.GetSize(); ++i)
            v.push_back(a.GetAt(i).Equity);
        return v;
    }
    static std::string U(const char* gbk) { return GbkToUtf8(gbk); }

    TempFolder dir;
    SettlementReader reader;
};

// Sample for kind 0, with columns between bars. The totals below the tables do not match the rows:
// the fees are 12.50 there but 12.00 and 6.00 in the trades, and the margin is 3000.00 there but
// 35000.00 in the position. A test can therefore tell which of the two a value was taken from.
const char* kTable = R"(                    交易结算单
客户号：8001    客户名称：张三
日期：20260105

期初结存 100000.00
成交记录
|成交日期|交易所|品种|合约|买/卖|投/保|成交价|手数|成交额|开/平|手续费|平仓盈亏|成交序号|
|20260105|SHFE|cu|2603|买|投|70000.000|2|700000.00|开|12.00|0.00|T1|
|20260105|SHFE|abcdefghijklmnopqrstuvwxyz0123456789|2603|卖|投|70100.000|1|350500.00|平|6.00|500.00|T2|
|共 2 条|
转让明细
|转让日期|交易所|品种|合约|开仓日期|买/卖|手数|开仓价|昨结算|成交价|转让盈亏|
|20260105|SHFE|cu|2603|20260104|卖|1|69900|69950.5|70100|1000|
|共 1 条|
持仓汇总
|品种|合约|买持|买均价|卖持|卖均价|昨结算|今结算|持仓盯市盈亏|保证金占用|投/保|
|cu|2603|1|70000.000|0|0.000|69950|70050|250.00|35000.00|投|
|共 1 条|
出 入 金 0.00  期末结存 100482.00  可用资金 65482.00
手 续 费 12.50  保证金占用 3000.00  基础保证金
转让盈亏 1000.00 质押金 0
持仓盯市盈亏 250.00
)";

} // namespace

TEST_F(SettlementReaderTest, TableLayoutFillsTheArrays)
{
    Read(0, kTable);
    EXPECT_EQ(U(reader.CustomerName), "张三");
    EXPECT_STREQ(reader.CustomerNo, "8001");
    ASSERT_EQ(TongJiRiQi.GetSize(), 1);
    EXPECT_STREQ(TongJiRiQi.GetAt(0).Date, "20260105");

    ASSERT_EQ(ChengJiaoJiLu.GetSize(), 2);
    const ChengJiaoJiLuRecord t = ChengJiaoJiLu.GetAt(0);
    // Product and month stand in two columns and are joined: cu and 2603 give cu2603.
    EXPECT_STREQ(t.Contract, "cu2603");
    EXPECT_EQ(U(t.Direction), "买");
    EXPECT_EQ(t.Volume, 2);
    EXPECT_EQ(t.Turnover, 700000.0);
    EXPECT_EQ(U(t.OffsetFlag), "开");
    EXPECT_EQ(t.Commission, 12.0);
    EXPECT_STREQ(t.TradeNo, "T1");
    EXPECT_STREQ(t.StatementDate, "20260105");
    // An over-long column is cut to its field; the columns after it stay.
    const ChengJiaoJiLuRecord cut = ChengJiaoJiLu.GetAt(1);
    // The product alone is 36 characters, 26 letters and 10 digits. 31 of them are kept, so the
    // month 2603 no longer fits behind it.
    EXPECT_STREQ(cut.Contract, "abcdefghijklmnopqrstuvwxyz01234");
    EXPECT_EQ(cut.Price, 70100.0);
    EXPECT_EQ(cut.CloseProfit, 500.0);
    EXPECT_STREQ(cut.TradeNo, "T2");

    ASSERT_EQ(PingCangMingXi.GetSize(), 1);
    const PingCangMingXiRecord c = PingCangMingXi.GetAt(0);
    EXPECT_STREQ(c.OpenDate, "20260104");
    EXPECT_EQ(c.PreSettlementPrice, 69950.5);
    EXPECT_EQ(c.ClosePrice, 70100.0);
    EXPECT_EQ(c.CloseProfit, 1000.0);

    ASSERT_EQ(ChiCangMingXi.GetSize(), 1);
    EXPECT_STREQ(ChiCangMingXi.GetAt(0).Contract, "cu2603");
    EXPECT_EQ(ChiCangMingXi.GetAt(0).PositionProfit, 250.0);
    EXPECT_EQ(ChiCangMingXi.GetAt(0).Margin, 35000.0);
    EXPECT_EQ(U(ChiCangMingXi.GetAt(0).HedgeFlag), "投");

    EXPECT_EQ(Values(ChuRuJin), std::vector<double>{}); // 0.00 is below the threshold
    // The first statement read gives PriceBegin its opening equity and its closing one; PriceEnd
    // gets the closing one.
    EXPECT_EQ(Equities(PriceBegin), (std::vector<double>{100000, 100482}));
    EXPECT_EQ(Equities(PriceEnd), std::vector<double>{100482});
    EXPECT_EQ(Values(KeYongZiJin), std::vector<double>{65482});
    EXPECT_EQ(Values(ShouXuFei), std::vector<double>{12.5});
    EXPECT_EQ(Values(BaoZhengJin), std::vector<double>{3000});
    EXPECT_EQ(Values(PingCangYingKui), std::vector<double>{1000});
    EXPECT_EQ(Values(ChiCangYingKui), std::vector<double>{250});
}

TEST_F(SettlementReaderTest, TableLayoutStopsAtADateReadBefore)
{
    Read(0, kTable, "a.txt");
    std::string again = kTable;
    // Six bytes are the two characters of the name, three each in UTF-8; a different count would
    // split a character.
    again.replace(again.find("张三"), 6, "李四");
    Read(0, again, "b.txt");
    EXPECT_EQ(U(reader.CustomerName), "李四"); // the lines before the date line count
    // The date 20260105 is known already, so the rest of the file is skipped. Read in full, it
    // would double the trades to 4 and the fees to 2.
    EXPECT_EQ(TongJiRiQi.GetSize(), 1);
    EXPECT_EQ(ChengJiaoJiLu.GetSize(), 2);
    EXPECT_EQ(ShouXuFei.GetSize(), 1);

    std::string next = kTable;
    // The first match is the date line; the dates in the table rows stay at 20260105.
    next.replace(next.find("20260105"), 8, "20260106");
    Read(0, next, "c.txt");
    EXPECT_EQ(TongJiRiQi.GetSize(), 2);
    // A later day adds just its closing equity, so the curve is one opening value followed by a
    // close a day.
    EXPECT_EQ(Equities(PriceBegin), (std::vector<double>{100000, 100482, 100482}));
}

TEST_F(SettlementReaderTest, TableLayoutKeepsTheLastStatementsPositionsOnly)
{
    // Builds the table statement of one day. The month is changed in the position row alone, since
    // |cu|2603|1| does not occur in the trade or transfer rows, and the profit is changed in the
    // totals line, where a blank and not a bar follows the label.
    auto day = [](const char* date, const char* month, const char* profit) {
        std::string t = kTable;
        t.replace(t.find("20260105"), 8, date);
        t.replace(t.find("|cu|2603|1|"), 11, std::string("|cu|") + month + "|1|");
        t.replace(t.find("持仓盯市盈亏 250.00"), std::string("持仓盯市盈亏 250.00").size(),
                  std::string("持仓盯市盈亏 ") + profit);
        return t;
    };
    Read(0, day("20260105", "2603", "250.00"), "a.txt");
    Read(0, day("20260106", "2604", "300.00"), "b.txt");
    ASSERT_EQ(ChiCangMingXi.GetSize(), 1);
    EXPECT_STREQ(ChiCangMingXi.GetAt(0).Contract, "cu2604");
    // The row still says 250.00, so the 300 comes from the totals line.
    EXPECT_EQ(Values(ChiCangYingKui), std::vector<double>{300});

    // A statement read before stops at its date line and leaves them alone.
    Read(0, day("20260105", "2603", "250.00"), "c.txt");
    ASSERT_EQ(ChiCangMingXi.GetSize(), 1);
    EXPECT_STREQ(ChiCangMingXi.GetAt(0).Contract, "cu2604");

    // A last day without positions and with no position profit shows none.
    std::string flat = day("20260107", "2604", "0.00");
    flat.erase(flat.find("持仓汇总"), flat.find("出 入 金") - flat.find("持仓汇总"));
    Read(0, flat, "d.txt");
    // The flat day clears the row and the profit left by 20260106, although it brings nothing to
    // put in their place.
    EXPECT_EQ(ChiCangMingXi.GetSize(), 0);
    EXPECT_EQ(Values(ChiCangYingKui), std::vector<double>{});
    EXPECT_EQ(TongJiRiQi.GetSize(), 3);
}

namespace {

// Sample for kind 1, with blanks between columns. The date goes into the header line alone and the
// contract into the first position row, so two calls give statements of different days that are
// otherwise alike.
std::string KeyValue(const char* date, const char* contract)
{
    return std::string("客户号:8001 客户名称:李四\n日  期:") + date + R"(
上日结存 100000.00 当日结存: 100600.00 可用资金: 90000.00
出入金:0.00 客户权益:100600.00 风险度:10.00
手续费:10.00 保证金占用:10600.00 追加保证金:0.00
转让盈亏:600.00 交割保证金:0.00 追加保证金:0.00
成交记录
成交日期 交易所 品种 合约 买卖 成交价 手数 开平 成交额 手续费 投保 平仓盈亏
20260106 DCE m 2605 卖 3010.00 2 平 60200.00 10.00 投 600.00
20260106 DCE m
共 2 条
转让明细
20260106 DCE m 2605 x 卖 3010.00 20260105 2980.00 2 2995.50 600.00
共 1 条
持仓汇总
交易所 品种 合约 买持 买均价 卖持 卖均价 昨结算 今结算 盯市盈亏 浮动盈亏 保证金 投保
---------
DCE m )" + contract + R"( 1 3100.00 0 0.00 3090 3105 50.00 0.00 3100.00 投
DCE y 2609 0 0 1 8000.00 0 8010 -20.00 0.00 4000.00 投
共 2 条
)";
}

} // namespace

TEST_F(SettlementReaderTest, KeyValueLayoutFillsTheArrays)
{
    Read(1, KeyValue("20260106", "2609"));
    EXPECT_EQ(U(reader.CustomerName), "李四");
    EXPECT_STREQ(reader.CustomerNo, "8001");
    ASSERT_EQ(TongJiRiQi.GetSize(), 1);
    EXPECT_STREQ(TongJiRiQi.GetAt(0).Date, "20260106");

    ASSERT_EQ(ChengJiaoJiLu.GetSize(), 2);
    const ChengJiaoJiLuRecord t = ChengJiaoJiLu.GetAt(0);
    EXPECT_STREQ(t.Contract, "m2605");
    EXPECT_EQ(t.Price, 3010.0);
    EXPECT_EQ(t.Volume, 2);
    EXPECT_EQ(U(t.OffsetFlag), "平");
    EXPECT_EQ(t.Turnover, 60200.0);
    EXPECT_EQ(t.CloseProfit, 600.0);
    EXPECT_EQ(ChengJiaoJiLu.GetAt(1).Volume, 0); // a short row is still added

    ASSERT_EQ(PingCangMingXi.GetSize(), 1);
    const PingCangMingXiRecord c = PingCangMingXi.GetAt(0);
    // A column the reader does not keep, x in the sample, stands between month and direction;
    // failing to skip it would shift the direction and the values behind it.
    EXPECT_EQ(U(c.Direction), "卖");
    EXPECT_STREQ(c.OpenDate, "20260105");
    EXPECT_EQ(c.Volume, 2);
    EXPECT_EQ(c.PreSettlementPrice, 2995.5);
    EXPECT_EQ(c.CloseProfit, 600.0);

    ASSERT_EQ(ChiCangMingXiJsd.GetSize(), 2);
    EXPECT_STREQ(ChiCangMingXiJsd.GetAt(0).Contract, "m2609");
    EXPECT_EQ(ChiCangMingXiJsd.GetAt(0).SettlementPrice, 3105.0);
    EXPECT_EQ(ChiCangMingXiJsd.GetAt(1).Margin, 4000.0);
    // 50.00 and -20.00 from the two rows add to 30; the totals of this layout carry no position
    // profit.
    EXPECT_EQ(Values(ChiCangYingKui), std::vector<double>{30});

    EXPECT_EQ(Values(ChuRuJin), std::vector<double>{0}); // a key-value 0 still counts
    EXPECT_EQ(Values(ShouXuFei), std::vector<double>{10});
    EXPECT_EQ(Values(BaoZhengJin), std::vector<double>{10600});
    EXPECT_EQ(Values(PingCangYingKui), std::vector<double>{600});
    EXPECT_EQ(Equities(PriceBegin), (std::vector<double>{100000, 100600}));
    // The opening equity has no date here; the closing one carries the statement's.
    EXPECT_STREQ(PriceBegin.GetAt(0).Date, "");
    EXPECT_STREQ(PriceEnd.GetAt(0).Date, "20260106");
    EXPECT_EQ(Values(KeYongZiJin), std::vector<double>{90000});

    Read(1, KeyValue("20260107", "2701"));
    ASSERT_EQ(ChiCangMingXiJsd.GetSize(), 2); // the last statement's rows only
    EXPECT_STREQ(ChiCangMingXiJsd.GetAt(0).Contract, "m2701");
    EXPECT_EQ(TongJiRiQi.GetSize(), 2);
    EXPECT_EQ(Equities(PriceBegin).size(), 3u);
}

TEST_F(SettlementReaderTest, NumbersThatAreNoFiniteNumberReadAsZero)
{
    std::string text = KeyValue("20260106", "2609");
    // Swaps the first occurrence. If a sample no longer holds the text, find gives npos and
    // std::string::replace throws, so a case cannot pass without its bad number.
    auto replace = [&](const std::string& from, const std::string& to) { text.replace(text.find(from), from.size(), to); };
    replace("上日结存 100000.00", "上日结存 nan");
    replace("当日结存: 100600.00", "当日结存: inf");
    replace("转让盈亏:600.00", "转让盈亏:1e999");
    replace("卖 3010.00 2 平", "卖 -nan 2 平");
    Read(1, text);
    EXPECT_EQ(Equities(PriceBegin), (std::vector<double>{0, 0}));
    // 1e999 overflows and reads as 0, and a transfer profit of 0 adds no entry. The transfer row
    // still says 600.00, so the totals line alone decides.
    EXPECT_EQ(Values(PingCangYingKui), std::vector<double>{});
    ASSERT_EQ(ChengJiaoJiLu.GetSize(), 2);
    EXPECT_EQ(ChengJiaoJiLu.GetAt(0).Price, 0.0);
}

namespace {

// Sample for kind 2: tables in titled sections, with x and y in columns that are skipped. The
// funds row holds 22.7%, and the position code has a leading dot that must not reach the contract.
const char* kCustomer = R"(客户帐单_交易编码
资产帐号 交易所 交易编码
------
8001 SHFE 0099
资产帐号 客户名称 日期 币种
------------
8001 王五 20260107 CNY
客户帐单_资金清单
期初权益 入金 出金 手续费 x 期末权益 可用资金 风险度 保证金 y
━━━━━━━━
100000.00 5000.00 2000.00 15.00 0 103500.00 80000.00 22.7% 23500.00 0
成交记录
成交日期 交易所 品种 成交编号 买卖 成交价 手数 成交金额 开平 手续费
----
20260107 SHFE rb2605 T9 买 3500 2 70000 开 5.00
合计 1
转让盈亏单
转让日期 交易所 品种 转让编号 买卖 成交价 开仓价 手数 昨结算 转让盈亏 x 开仓日期
20260107 SHFE rb2601 C1 卖 3520 3500 1 3510.5 200 x 20260102
合计
持仓盈亏单
商品 买持 买均价 卖持 卖均价 结算价 x 持仓盈亏 保证金
.rb2605 2 3500 0 0 3510 0 200 7000
合计
)";

} // namespace

TEST_F(SettlementReaderTest, CustomerLayoutFillsTheArrays)
{
    Read(2, kCustomer);
    EXPECT_EQ(U(reader.CustomerName), "王五");
    EXPECT_STREQ(reader.CustomerNo, "8001");
    // Deposit and withdrawal both; the '%' column keeps the count.
    EXPECT_EQ(Values(ChuRuJin), (std::vector<double>{5000, -2000}));
    EXPECT_EQ(Values(ShouXuFei), std::vector<double>{15});
    EXPECT_EQ(Values(BaoZhengJin), std::vector<double>{23500});
    EXPECT_EQ(Values(KeYongZiJin), std::vector<double>{80000});
    EXPECT_EQ(Equities(PriceBegin), (std::vector<double>{100000, 103500}));
    EXPECT_STREQ(PriceEnd.GetAt(0).Date, "20260107");

    ASSERT_EQ(ChengJiaoJiLu.GetSize(), 1);
    const ChengJiaoJiLuRecord t = ChengJiaoJiLu.GetAt(0);
    EXPECT_STREQ(t.Contract, "rb2605");
    EXPECT_STREQ(t.TradeNo, "T9");
    EXPECT_EQ(t.Turnover, 70000.0);
    EXPECT_EQ(U(t.OffsetFlag), "开");
    EXPECT_EQ(t.Commission, 5.0);

    ASSERT_EQ(PingCangMingXi.GetSize(), 1);
    const PingCangMingXiRecord c = PingCangMingXi.GetAt(0);
    EXPECT_STREQ(c.TradeNo, "C1");
    EXPECT_EQ(c.PreSettlementPrice, 3510.5);
    EXPECT_EQ(c.CloseProfit, 200.0);
    EXPECT_STREQ(c.OpenDate, "20260102");

    ASSERT_EQ(ChiCangMingXiJsd.GetSize(), 1);
    EXPECT_STREQ(ChiCangMingXiJsd.GetAt(0).Contract, "rb2605");
    EXPECT_EQ(ChiCangMingXiJsd.GetAt(0).Margin, 7000.0);
    EXPECT_EQ(Values(ChiCangYingKui), std::vector<double>{200});
    // The funds table has no transfer profit, so 200 comes from the transfer row.
    EXPECT_EQ(Values(PingCangYingKui), std::vector<double>{200});
}

TEST_F(SettlementReaderTest, CustomerTradesWithoutAmountAndNoPositions)
{
    // This trade table has nine columns instead of ten, as the amount is missing. The flag and fee
    // must move up one place and not be read from the positions of the longer form.
    Read(2, R"(成交记录
成交日期 交易所 品种 成交编号 买卖 成交价 手数 开平 手续费
20260107 SHFE rb2605 T9 卖 3500 2 平 5.00
合计
)");
    ASSERT_EQ(ChengJiaoJiLu.GetSize(), 1);
    EXPECT_EQ(ChengJiaoJiLu.GetAt(0).Turnover, 0.0);
    EXPECT_EQ(U(ChengJiaoJiLu.GetAt(0).OffsetFlag), "平");
    EXPECT_EQ(ChengJiaoJiLu.GetAt(0).Commission, 5.0);
    // Without a position or transfer section both profits still get an entry of 0, unlike the flat
    // day of the table layout.
    EXPECT_EQ(Values(ChiCangYingKui), std::vector<double>{0});
    EXPECT_EQ(Values(PingCangYingKui), std::vector<double>{0});
}

TEST_F(SettlementReaderTest, ATruncatedStatementLeavesNoSectionOpenForTheNext)
{
    // Cut inside the trade section, mid-row.
    Read(2, "成交记录\n20260107 SHFE rb2605 T9 买 3500 2 70000 开 5.00\n20260107 SH", "a.txt");
    ASSERT_EQ(ChengJiaoJiLu.GetSize(), 2);
    Read(2, R"(持仓盈亏单
商品 买持 买均价 卖持 卖均价 结算价 x 持仓盈亏 保证金
rb2605 2 3500 0 0 3510 0 200 7000
合计
)",
         "b.txt");
    // A trade section left open by a.txt would take the lines of b.txt as further trades and raise
    // this above 2.
    EXPECT_EQ(ChengJiaoJiLu.GetSize(), 2);
    ASSERT_EQ(ChiCangMingXiJsd.GetSize(), 1);
    EXPECT_EQ(ChiCangMingXiJsd.GetAt(0).PositionProfit, 200.0);
}

TEST_F(SettlementReaderTest, FloatingLayoutIsHandedOverAndFillsTheArrays)
{
    // Parsed as kind 2 like the plain customer statement; the text decides that the floating
    // layout's reader takes over. Its funds are labelled pairs and not one row of columns.
    Read(2, R"(交易结算单（浮动）
期货客户帐单_交易编码
资产帐号
8001 赵六 20260108
资产帐号 客户名称 日期
----
8001 赵六 20260108
期货客户帐单_资金清单
━━━━
上日帐面资金: 50000.00 期末权益: 50300.00
期间入金: 1000.00 期间出金: 0.00
期间手续费: 0.00 持仓保证金: 8000.00
浮动转让盈亏: 300.00 可用资金: 42300.00
-------
成交记录单
成交日期 交易所 品种 成交编号 买卖 x 成交价 手数 成交额 开平 手续费
20260108 CZCE SR605 F1 卖 x 5600 1 56000 平 0
0 合计
20260108 CZCE SR605 F2 卖 x 5600 1 56000 平 0
转让盈亏单
转让日期 交易所 品种 转让编号 买卖 成交价 开仓价 手数 昨结算 转让盈亏
20260108 CZCE SR605 F1 卖 5600 5570 1 5580.5 300
0
持仓盈亏单
成交编号 品种 买持 买均价 卖持 卖均价 结算价 x 持仓盈亏 保证金
X1 SR609 1 5500 0 0 5510 0 100 5500
合计
)");
    EXPECT_EQ(U(reader.CustomerName), "赵六");
    EXPECT_EQ(Equities(PriceBegin), (std::vector<double>{50000, 50300}));
    EXPECT_STREQ(PriceBegin.GetAt(0).Date, "20260108");
    EXPECT_EQ(Values(ChuRuJin), std::vector<double>{1000}); // a withdrawal of 0 adds nothing
    EXPECT_EQ(Values(ShouXuFei), std::vector<double>{0}); // a fee of 0 does
    EXPECT_EQ(Values(BaoZhengJin), std::vector<double>{8000});
    EXPECT_EQ(Values(PingCangYingKui), std::vector<double>{300});
    EXPECT_EQ(Values(KeYongZiJin), std::vector<double>{42300});

    ASSERT_EQ(ChengJiaoJiLu.GetSize(), 1); // the section ends at the line starting with 0
    EXPECT_EQ(ChengJiaoJiLu.GetAt(0).Price, 5600.0);
    EXPECT_EQ(ChengJiaoJiLu.GetAt(0).Turnover, 56000.0);
    ASSERT_EQ(PingCangMingXi.GetSize(), 1);
    EXPECT_STREQ(PingCangMingXi.GetAt(0).TradeNo, "F1");
    EXPECT_EQ(PingCangMingXi.GetAt(0).PreSettlementPrice, 5580.5);
    // This transfer table has no open date column, so the field stays empty.
    EXPECT_STREQ(PingCangMingXi.GetAt(0).OpenDate, "");
    ASSERT_EQ(ChiCangMingXiJsd.GetSize(), 1);
    EXPECT_STREQ(ChiCangMingXiJsd.GetAt(0).Contract, "SR609");
    EXPECT_EQ(Values(ChiCangYingKui), std::vector<double>{100});
}

TEST_F(SettlementReaderTest, AMissingFileTouchesNothing)
{
    // An entry made beforehand shows that a file that cannot be opened does not clear the arrays.
    ChuRuJin.Add(1);
    for (int kind : {0, 1, 2})
        reader.Parse(kind, dir.Path("none.txt").c_str());
    EXPECT_EQ(Values(ChuRuJin), std::vector<double>{1});
    // A statement of kind 2 that is read but has no positions adds 0 here; a missing one adds
    // nothing.
    EXPECT_EQ(ChiCangYingKui.GetSize(), 0);
}
