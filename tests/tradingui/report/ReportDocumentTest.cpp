/*
 * Checks the report page as HTML text and the files written with it. The tests put records into
 * the global report arrays, have ReportDocument build the page from them and a header, and search
 * the result for exact cells. Per-contract statistics come from an array that AccountStatistics
 * fills, so a test that needs them calls it before building. Save is tested in a temporary folder
 * tree, including a second save and a failing one.
 */
#include "platform/Text.h"
#include "support/TempFolder.h"
#include "tradingui/report/AccountStatistics.h"
#include "tradingui/report/ReportArrays.h"
#include "tradingui/report/ReportDocument.h"
#include "tradingui/report/StatementText.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class ReportDocumentTest : public ::testing::Test {
protected:
    void SetUp() override { ClearReportArrays(); }
    void TearDown() override { ClearReportArrays(); }

    // Build returns GBK; converting it to UTF-8 lets the page be searched with this file's
    // literals.
    static std::string Page(int kind, const ReportHeader& h = {"8001", "A", "20260101", "20260131"})
    {
        return GbkToUtf8(ReportDocument(kind, h).Build());
    }
    static bool Has(const std::string& page, const std::string& text) { return page.find(text) != std::string::npos; }

    static void Close(const char* dir, const char* open, const char* close, double profit)
    {
        PingCangMingXiRecord c{};
        PutText(c.Contract, "rb2605");
        PutText(c.Direction, Utf8ToGbk(dir));
        PutText(c.OpenDate, open);
        PutText(c.CloseDate, close);
        c.Volume = 1;
        c.OpenPrice = 3500;
        c.ClosePrice = 3520;
        c.PreSettlementPrice = 3510;
        c.CloseProfit = profit;
        PingCangMingXi.Add(c);
    }
};

} // namespace

TEST_F(ReportDocumentTest, AnEmptyRunShowsZerosAndNoSections)
{
    const std::string page = Page(0);
    EXPECT_TRUE(Has(page, "charset=GBK"));
    // With no opening equity this cell is a bare 0; with one it has two decimals, as the next test
    // shows.
    EXPECT_TRUE(Has(page, "<td width=\"39%\" bgcolor=\"#FFFFFF\">0</td>"));
    EXPECT_TRUE(Has(page, "<img src=\"images/Report_05.bmp\"/>"));
    EXPECT_TRUE(Has(page, "统计区间: 20260101-20260131"));
    for (const char* section : {"交易统计", "期末持仓", "转让记录"})
        EXPECT_FALSE(Has(page, std::string("<div class=\"report_contect_nav\">") + section)) << section;
    EXPECT_TRUE(Has(page, "</body>\r\n</html>\r\n"));
}

TEST_F(ReportDocumentTest, StatementTextsAreEscapedMoneyHasTwoDecimalsAndPricesSixDigits)
{
    PriceBegin.Add(EquityRecord{"", 12345678.5});
    ShouXuFei.Add(0.00001);
    ChiCangMingXiRecord p{};
    PutText(p.Contract, "<script>");
    p.SellVolume = 2;
    // Six significant digits turn 987.6543 into 987.654. A larger price keeps its whole part, so
    // 1234567.5 is rounded to 1234568 and not shown as 1.23457e+06.
    p.SellAvgPrice = 987.6543;
    ChiCangMingXi.Add(p);
    // A second row with long lots only; rows alternate their background, so this one is searched
    // for with #FFFFFF and the first with #f5f5f5.
    ChiCangMingXiRecord big{};
    big.BuyVolume = 1;
    big.BuyAvgPrice = 1234567.5;
    ChiCangMingXi.Add(big);
    const std::string page = Page(0, {"8001&", Utf8ToGbk("<b>王五</b>"), "20260101", "20260131"});
    EXPECT_TRUE(Has(page, "姓名: &lt;b&gt;王五&lt;/b&gt;"));
    EXPECT_TRUE(Has(page, "账号: 8001&amp;"));
    EXPECT_TRUE(Has(page, "&lt;script&gt;"));
    EXPECT_FALSE(Has(page, "<script>"));
    EXPECT_TRUE(Has(page, "<td width=\"39%\" bgcolor=\"#FFFFFF\">12345678.50</td>"));
    EXPECT_TRUE(Has(page, "<td bgcolor=\"#FFFFFF\">0.00</td>"));
    EXPECT_FALSE(Has(page, "e+")) << "no exponent form";
    // Short lots only: the buy cells are empty, the sell cells filled.
    EXPECT_TRUE(Has(page, "<td bgcolor=\"#f5f5f5\">&nbsp;</td>\r\n<td bgcolor=\"#f5f5f5\">&nbsp;</td>\r\n"
                          "<td bgcolor=\"#f5f5f5\">2</td>\r\n<td bgcolor=\"#f5f5f5\">987.654</td>"));
    EXPECT_TRUE(Has(page, "<td bgcolor=\"#FFFFFF\">1</td>\r\n<td bgcolor=\"#FFFFFF\">1234568</td>"));
}

TEST_F(ReportDocumentTest, TradeStatisticsAndCloseRecords)
{
    // An opening trade is enough to make the section appear, but gives no close to count.
    ChengJiaoJiLuRecord t{};
    PutText(t.OffsetFlag, u8"开"_gbk);
    ChengJiaoJiLu.Add(t);
    std::string page = Page(1);
    // Trades but no closes: the heading and the total only.
    EXPECT_TRUE(Has(page, "交易统计"));
    EXPECT_TRUE(Has(page, "<td bgcolor=\"#ecf9ff\"><strong>0.00</strong></td>"));

    Close("卖", "20260105", "20260105", 0);   // same day: no previous settlement, zero is green
    Close("买", "20260104", "20260106", 200); // held overnight
    AccountStatistics::ComputeTradeStatistics(2);
    page = Page(2);
    // The closing price moves with the kind of close: for a position opened the same day it is in
    // the fourth cell, with the two before it empty; for an older one it is in the second,
    // followed by the previous settlement price 3510.
    EXPECT_TRUE(Has(page, "<td bgcolor=\"#FFFFFF\">20260105</td>\r\n<td bgcolor=\"#FFFFFF\">&nbsp;</td>\r\n"
                          "<td bgcolor=\"#FFFFFF\">&nbsp;</td>\r\n<td bgcolor=\"#FFFFFF\">3520</td>\r\n"
                          "<td bgcolor=\"#FFFFFF\"><span class=\"green\">0.00</span></td>"));
    EXPECT_TRUE(Has(page, "<td bgcolor=\"#FFFFFF\">20260106</td>\r\n<td bgcolor=\"#FFFFFF\">3520</td>\r\n"
                          "<td bgcolor=\"#FFFFFF\">3510</td>\r\n<td bgcolor=\"#FFFFFF\">&nbsp;</td>\r\n"
                          "<td bgcolor=\"#FFFFFF\"><span class=\"red\">200.00</span></td>"));
    // The long side has one close; the short side's win row has one too.
    EXPECT_TRUE(Has(page, "<td bgcolor=\"#f7f5be\"><strong>rb2605</strong></td>"));
    // Both closes are counted in the total: the sell for the long side and the buy for the short.
    EXPECT_TRUE(Has(page, "<td bgcolor=\"#ecf9ff\"><strong>2</strong></td>"));
    EXPECT_TRUE(Has(page, "<td bgcolor=\"#ecf9ff\"><strong>100.00</strong></td>"));
    EXPECT_TRUE(Has(page, "<td bgcolor=\"#f5f5f5\">0.0</td>")); // long losses: no close to divide by
}

TEST_F(ReportDocumentTest, SaveWritesIntoTheReportFolderOnly)
{
    TempFolder dir;
    // The style sheet is expected to be copied from the program folder into the report folder.
    dir.Write("bin/style.css", ".red { color: red; }\n");
    PriceBegin.Add(EquityRecord{"", 100000});
    PriceBegin.Add(EquityRecord{"20260105", 101000});
    const std::string page = ReportDocument(0, {"8001", "A", "20260101", "20260105"}).Save(dir.User() + "/8001/report", dir.Bin());
    ASSERT_EQ(page, dir.User() + "/8001/report/toji.html");
    EXPECT_TRUE(dir.Exists("user/8001/report/images/Report_05.bmp"));
    EXPECT_EQ(dir.Read("user/8001/report/style.css"), ".red { color: red; }\n");
    EXPECT_TRUE(Has(dir.Read("user/8001/report/toji.html"), "</html>"));
    // The count takes in the page and the style sheet; images is a folder, and the chart inside it
    // is not reached, since this iterator does not descend.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.User() + "/8001/report"))
        files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2) << "no working files left behind";
    EXPECT_FALSE(dir.Exists("bin/toji.html"));
    EXPECT_FALSE(dir.Exists("bin/images/Report_05.bmp"));

    // Saved again over the old page; an unwritable folder fails.
    EXPECT_EQ(ReportDocument(0, {}).Save(dir.User() + "/8001/report", dir.Bin()), page);
    // The parent of the wanted folder is a plain file, so the folder cannot be created and Save
    // reports that with an empty path.
    dir.Write("user/file", "x");
    EXPECT_EQ(ReportDocument(0, {}).Save(dir.User() + "/file/report", dir.Bin()), "");
}
