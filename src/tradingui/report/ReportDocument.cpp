/*
 * Renders the report arrays as a GBK-encoded HTML page and stores it with its chart and
 * stylesheet. Small helpers format values and build complete cells and rows; the section writers
 * append to one string in page order. Save produces the files the page refers to before it writes
 * the page itself. The arrays are only read here, so the statements must be loaded and the
 * statistics computed beforehand.
 */
#include "tradingui/report/ReportDocument.h"

#include "foundation/FileHelpers.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "tradingui/report/EquityChart.h"
#include "tradingui/report/ReportArrays.h"
#include "tradingui/report/StatementText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Row backgrounds handed to Cell and Profit. Grey and white set neighbouring rows apart; the third
// marks the total row of a contract.
const char* const kWhite = "#FFFFFF";
const char* const kGrey = "#f5f5f5";
const char* const kProductRow = "#f7f5be";

// Statement texts come from the broker: never markup.
std::string Escaped(std::string_view s)
{
    // Working byte by byte is sound for GBK: the second byte of a character is 0x40 or higher, and
    // the five characters replaced here all lie below that.
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// Character arrays bind here with N deduced, so TextOf receives the size of the field and callers
// need not pass it.
template <int N>
std::string Escaped(const char (&fixed)[N])
{
    return Escaped(TextOf(fixed, N));
}

// Money: two decimals, never an exponent.
std::string Money(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// Prices: six significant digits with trailing zeros dropped (3500, 987.654,
// 0.1235), and never an exponent: a price of a million keeps its digits.
std::string PriceText(double v)
{
    // Zero and non-finite values leave early because the logarithm below gives no usable digit
    // count for them.
    if (!std::isfinite(v) || v == 0)
        return "0";
    // Digits before the decimal point; what remains of six becomes decimals. 987.654 has 3 and
    // gets 3 decimals, 3500 has 4 and gets 2, and 1234567 has 7, which the clamp turns into none.
    const int before = int(std::floor(std::log10(std::fabs(v)))) + 1;
    // Room for the largest double, which has 309 digits before the point, plus sign, point and 15
    // decimals.
    char buf[384];
    std::snprintf(buf, sizeof buf, "%.*f", std::clamp(6 - before, 0, 15), v);
    std::string text = buf;
    // Zeros are stripped only behind a decimal point; otherwise 1000000 would shrink to 1.
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.')
            text.pop_back();
    }
    // A tiny negative value rounds to zeros with a minus sign, which stripping reduces to "-0".
    return text == "-0" ? "0" : text;
}

void Line(std::string& out, const std::string& s)
{
    out += s;
    out += "\r\n";
}

std::string Cell(const char* colour, const std::string& v)
{
    // The value is inserted as markup, so text from statements must go through Escaped first. An
    // empty value becomes a non-breaking space, so the cell has content.
    return std::string("<td bgcolor=\"") + colour + "\">" + (v.empty() ? "&nbsp;" : v) + "</td>";
}

std::string Heading(const std::string& caption)
{
    return "<td bgcolor=\"#13658c\"><span class=\"write\">" + caption + "</span></td>";
}

std::string Total(const std::string& v)
{
    // Used for the closing row of a table. Like Cell it expects text that is already escaped, and
    // it fills empty cells with a space.
    return v.empty() ? "<td bgcolor=\"#ecf9ff\">&nbsp;</td>" : "<td bgcolor=\"#ecf9ff\"><strong>" + v + "</strong></td>";
}

std::string Profit(const char* colour, double v)
{
    // Gains are red and losses green, as is usual on Chinese markets. A profit of exactly 0 is
    // green.
    return std::string("<td bgcolor=\"") + colour + "\"><span class=\"" + (v > 0 ? "red" : "green") + "\">" +
           Money(v) + "</span></td>";
}

void Row(std::string& out, const std::vector<std::string>& cells)
{
    // Expects each entry to be a complete td element; the row adds only the tr around them.
    Line(out, "<tr>");
    for (const std::string& c : cells)
        Line(out, c);
    Line(out, "</tr>");
}

void HeadingRow(std::string& out, std::initializer_list<const char8_t*> captions)
{
    std::vector<std::string> cells;
    // The captions are UTF-8 literals and are converted to the page's GBK encoding one by one.
    for (const char8_t* c : captions)
        cells.push_back(Heading(GbkLiteral(c)));
    Row(out, cells);
}

void OpenSection(std::string& out, const char8_t* titleUtf8, const char* tableAttributes)
{
    // Leaves a div and a table open. A writer that calls this must reach CloseSection, so the
    // tests for empty data come before it.
    Line(out, "<div class=\"report_contect_nav\">" + GbkLiteral(titleUtf8) + "</div>");
    Line(out, "<div class=\"report_contect_zi report_tab2\">");
    Line(out, std::string("<table ") + tableAttributes + ">");
}

void CloseSection(std::string& out)
{
    Line(out, "</table>");
    Line(out, "</div>");
}

double Sum(const EArray<double>& a)
{
    double s = 0;
    for (int i = 0; i < a.GetSize(); ++i)
        s += a.GetAt(i);
    return s;
}

std::string IntText(int64_t v)
{
    return std::to_string(v);
}

std::string Average(double profit, int64_t divisor)
{
    // Guards the division for groups without closes. A profit of 150 over 4 closes gives "37.50".
    return divisor == 0 ? "0.0" : Money(profit / double(divisor));
}

} // namespace

std::string ReportDocument::Build() const
{
    // The order is part of the markup: the header leaves two divs open around all sections, and
    // the footer closes them.
    std::string out;
    WriteReportHeader(out);
    WriteTradeStatistics(out);
    WriteEndPositions(out);
    WriteCloseRecords(out);
    WriteReportFooter(out);
    return out;
}

void ReportDocument::WriteReportHeader(std::string& out) const
{
    Line(out, "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
              "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">");
    Line(out, "<html xmlns=\"http://www.w3.org/1999/xhtml\">");
    Line(out, "<head>");
    // The declared charset must match the bytes written, which is why the Chinese literals are
    // converted to GBK.
    Line(out, "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=GBK\" />");
    Line(out, "<title>" + u8"交易及账户报告"_gbk + "</title>");
    Line(out, "<link href=\"style.css\" rel=\"stylesheet\" type=\"text/css\" />");
    Line(out, "</head>");
    Line(out, "<body>");
    Line(out, "<div class=\"report_main\">");
    Line(out, "<div class=\"report_bt\">" + u8"交易账户报告"_gbk + "</div>");
    Line(out, "<div class=\"report_contect\">");
    Line(out, "<div class=\"report_contect_title\">");
    Line(out, "<table width=\"100%\" border=\"0\" align=\"center\" cellpadding=\"0\" cellspacing=\"0\">");
    // The first row fixes the column widths at 4, 59 and 37 percent for the row that follows.
    Row(out, {"<td width=\"4%\"><br /></td>", "<td width=\"59%\">" + u8"账号: "_gbk + Escaped(header_.customerNo) + "<br/></td>",
              "<td width=\"37%\">&nbsp;</td>"});
    Row(out, {"<td>&nbsp;</td>", "<td>" + u8"姓名: "_gbk + Escaped(header_.customerName) + "</td>",
              "<td>" + u8"统计区间: "_gbk + Escaped(header_.startDate) + "-" + Escaped(header_.endDate) + "</td>"});
    Line(out, "</table>");
    Line(out, "</div>");

    Line(out, "<div class=\"report_contect_nav\">" + u8"账户概要"_gbk + "</div>");
    Line(out, "<div class=\"report_contect_zi report_tab1\">");
    Line(out, "<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\">");
    Line(out, "<tr>");
    Line(out, "<td width=\"41%\"><table width=\"95%\" border=\"0\" cellspacing=\"1\" cellpadding=\"0\" "
              "style=\"background:#dcdcdc;\">");
    // A figure with no entry shows a plain "0", which differs from a stored zero shown as "0.00".
    auto summary = [&](const std::string& label, bool has, double v, const char* valueTd = "<td bgcolor=\"#FFFFFF\">") {
        Row(out, {label, std::string(valueTd) + (has ? Money(v) : "0") + "</td>"});
    };
    auto label = [](const char8_t* utf8) { return "<td bgcolor=\"#FFFFFF\">" + GbkLiteral(utf8) + "</td>"; };
    // Sets the column widths of 61 and 39 percent for the summary table. The emptiness test is
    // repeated in the value because arguments are evaluated before summary looks at its flag.
    summary("<td width=\"61%\" bgcolor=\"#FFFFFF\">" + u8"最初账户净值"_gbk + "</td>", !PriceBegin.IsEmpty(),
            PriceBegin.IsEmpty() ? 0 : PriceBegin.GetAt(0).Equity, "<td width=\"39%\" bgcolor=\"#FFFFFF\">");
    summary(label(u8"期末账户净值"), !PriceEnd.IsEmpty(), PriceEnd.IsEmpty() ? 0 : PriceEnd.GetAt(0).Equity);
    summary(label(u8"可用资金"), !KeYongZiJin.IsEmpty(), KeYongZiJin.IsEmpty() ? 0 : KeYongZiJin.GetAt(0));
    summary(label(u8"持仓占用保证金"), !BaoZhengJin.IsEmpty(), BaoZhengJin.IsEmpty() ? 0 : BaoZhengJin.GetAt(0));
    summary(label(u8"盯市盈亏汇总"), !DingShiYingKuiHuiZong.IsEmpty(),
            DingShiYingKuiHuiZong.IsEmpty() ? 0 : DingShiYingKuiHuiZong.GetAt(0));
    // Closed profit, fees and deposits are flows and are summed over all entries, while the
    // balances above take a single entry.
    summary(label(u8"转让盈亏"), !PingCangYingKui.IsEmpty(), Sum(PingCangYingKui));
    summary(label(u8"手续费"), !ShouXuFei.IsEmpty(), Sum(ShouXuFei));
    summary(label(u8"出入金"), !ChuRuJin.IsEmpty(), Sum(ChuRuJin));
    const std::string grey = "<font color=\"#AAAAAA\">";
    // Both cells open a grey font element, and each closes its own. Only entry 0 of the floating
    // profit is shown.
    Row(out, {"<td bgcolor=\"#FFFFFF\">" + grey + u8"持仓浮动盈亏"_gbk + "</font></td>",
              (ChiCangYingKui.IsEmpty() ? "<td bgcolor=\"#FFFFFF\">" + grey + "0"
                                        : "<td width=\"39%\" bgcolor=\"#FFFFFF\">" + grey + Money(ChiCangYingKui.GetAt(0))) +
                  "</font></td>"});
    Line(out, "</table>");
    Line(out, "</td>");
    // The relative path must stay the same as the one under which Save stores the chart.
    Line(out, "<td width=\"59%\" align=\"right\" valign=\"middle\"><img src=\"images/Report_05.bmp\"/> </td>");
    Line(out, "</tr>");
    Line(out, "</table>");
    Line(out, "</div>");
}

void ReportDocument::WriteTradeStatistics(std::string& out) const
{
    // The section depends on there being trades, not closes. With opening trades only, it shows
    // the headings and a total row of zeros.
    if (ChengJiaoJiLu.IsEmpty())
        return;
    OpenSection(out, u8"交易统计", "border=\"1\" cellpadding=\"0\" cellspacing=\"0\" width=\"100%\" id=\"table5\"");
    HeadingRow(out, {u8"品种", u8"多空", u8"盈亏", u8"交易次数", u8"手数", u8"净利润", u8"平均每次利润", u8"平均每手利润"});
    // Supplies the last five of the eight columns: count, lots, profit, and the average per close
    // and per lot.
    auto numbers = [](const char* colour, const ProfitGroup& g) {
        return std::vector<std::string>{Cell(colour, IntText(g.Count)), Cell(colour, IntText(g.Volume)),
                                        Cell(colour, Money(g.Profit)), Cell(colour, Average(g.Profit, g.Count)),
                                        Cell(colour, Average(g.Profit, g.Volume))};
    };
    // The first cell stays blank because the contract name stands in the product row above. side
    // and result are finished td elements, and an empty one is replaced by a blank cell.
    auto groupRow = [&](const char* colour, const std::string& side, const std::string& result, const ProfitGroup& g) {
        std::vector<std::string> cells{Cell(colour, ""), side.empty() ? Cell(colour, "") : side,
                                       result.empty() ? Cell(colour, "") : result};
        for (const std::string& c : numbers(colour, g))
            cells.push_back(c);
        Row(out, cells);
    };
    auto span = [](const char* colour, const char* cls, const std::string& text) {
        return std::string("<td bgcolor=\"") + colour + "\"><span class=\"" + cls + "\">" + text + "</span></td>";
    };
    ProfitGroup sum{};
    for (int i = 0; i < PingCangTongJi.GetSize(); ++i) {
        const PingCangTongJiRecord r = PingCangTongJi.GetAt(i);
        auto strong = [](const std::string& v) { return Cell(kProductRow, "<strong>" + v + "</strong>"); };
        Row(out, {strong(Escaped(r.Product)), Cell(kProductRow, ""), Cell(kProductRow, ""), strong(IntText(r.Total.Count)),
                  strong(IntText(r.Total.Volume)), strong(Money(r.Total.Profit)),
                  strong(Average(r.Total.Profit, r.Total.Count)), strong(Average(r.Total.Profit, r.Total.Volume))});
        // Six rows per contract: each side's subtotal is followed by its wins and its losses.
        groupRow(kGrey, span(kGrey, "red", "<strong>" + u8"多头"_gbk + "</strong>"), "", r.Long);
        groupRow(kWhite, "", span(kWhite, "red", u8"盈利"_gbk), r.LongWin);
        groupRow(kGrey, "", span(kGrey, "green", u8"亏损"_gbk), r.LongLoss);
        groupRow(kWhite, span(kWhite, "green", "<strong>" + u8"空头"_gbk + "</strong>"), "", r.Short);
        groupRow(kGrey, "", span(kGrey, "red", u8"盈利"_gbk), r.ShortWin);
        groupRow(kWhite, "", span(kWhite, "green", u8"亏损"_gbk), r.ShortLoss);
        // Only Total is added up. The same close also sits in a side group and a win or loss
        // group, so adding those would count it three times.
        sum.Count += r.Total.Count;
        sum.Volume += r.Total.Volume;
        sum.Profit += r.Total.Profit;
    }
    // The averages are computed from the summed figures, not from the contracts' averages. Two
    // contracts with 100 over 1 close and 200 over 3 give 75.00.
    Row(out, {Total(u8"总计"_gbk), Total(""), Total(""), Total(IntText(sum.Count)), Total(IntText(sum.Volume)),
              Total(Money(sum.Profit)), Total(Money(sum.Count > 0 ? sum.Profit / double(sum.Count) : 0)),
              Total(Money(sum.Volume > 0 ? sum.Profit / double(sum.Volume) : 0))});
    CloseSection(out);
}

void ReportDocument::WriteEndPositions(std::string& out) const
{
    const char* const table = "width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\"";
    double profit = 0;
    double margin = 0;
    // Kind 0 reads ChiCangMingXi and prints one row per position; the other kinds read
    // ChiCangMingXiJsd and print two.
    if (kind_ == 0) {
        if (ChiCangMingXi.IsEmpty())
            return;
        OpenSection(out, u8"期末持仓", table);
        HeadingRow(out, {u8"商品", u8"买持", u8"买均价", u8"卖持", u8"卖均价", u8"持仓盈亏", u8"占用保证金", u8"投保"});
        for (int i = 0; i < ChiCangMingXi.GetSize(); ++i) {
            const ChiCangMingXiRecord r = ChiCangMingXi.GetAt(i);
            const char* c = i % 2 == 0 ? kGrey : kWhite;
            // A side without volume gets blank cells for both volume and price, so no zero price
            // appears.
            const bool buy = r.BuyVolume > 0, sell = r.SellVolume > 0;
            Row(out, {Cell(c, Escaped(r.Contract)), Cell(c, buy ? IntText(r.BuyVolume) : ""),
                      Cell(c, buy ? PriceText(r.BuyAvgPrice) : ""), Cell(c, sell ? IntText(r.SellVolume) : ""),
                      Cell(c, sell ? PriceText(r.SellAvgPrice) : ""), Profit(c, r.PositionProfit), Cell(c, Money(r.Margin)),
                      Cell(c, Escaped(r.HedgeFlag))});
            profit += r.PositionProfit;
            margin += r.Margin;
        }
        // Eight cells, matching the headings, so that the profit and margin totals stand under
        // columns six and seven.
        Row(out, {Total(u8"合计"_gbk), Total(""), Total(""), Total(""), Total(""), Total(Money(profit)),
                  Total(Money(margin)), Total("")});
        CloseSection(out);
        return;
    }
    if (ChiCangMingXiJsd.IsEmpty())
        return;
    OpenSection(out, u8"期末持仓", table);
    HeadingRow(out, {u8"交易所", u8"商品", u8"买持", u8"卖持", u8"日期", u8"买均价", u8"卖均价", u8"持仓盈亏", u8"占用保证金", u8"投保"});
    for (int i = 0; i < ChiCangMingXiJsd.GetSize(); ++i) {
        const ChiCangMingXiJsdRecord r = ChiCangMingXiJsd.GetAt(i);
        const bool buy = r.BuyVolume > 0, sell = r.SellVolume > 0;
        // The first row describes the position: contract, volumes, date and average prices. The
        // second puts the settlement price under the average price of the side held, with the
        // profit beside it.
        Row(out, {Cell(kGrey, Escaped(r.Exchange)), Cell(kGrey, Escaped(r.Contract)),
                  Cell(kGrey, buy ? IntText(r.BuyVolume) : ""), Cell(kGrey, sell ? IntText(r.SellVolume) : ""),
                  Cell(kGrey, Escaped(r.StatementDate)), Cell(kGrey, buy ? PriceText(r.BuyAvgPrice) : ""),
                  Cell(kGrey, sell ? PriceText(r.SellAvgPrice) : ""), Cell(kGrey, ""), Cell(kGrey, Money(r.Margin)),
                  Cell(kGrey, Escaped(r.HedgeFlag))});
        Row(out, {Cell(kWhite, ""), Cell(kWhite, ""), Cell(kWhite, ""), Cell(kWhite, ""), Cell(kWhite, u8"期末结算价"_gbk),
                  Cell(kWhite, buy ? PriceText(r.SettlementPrice) : ""), Cell(kWhite, sell ? PriceText(r.SettlementPrice) : ""),
                  Profit(kWhite, r.PositionProfit), Cell(kWhite, ""), Cell(kWhite, "")});
        profit += r.PositionProfit;
        margin += r.Margin;
    }
    // Ten cells for the ten headings; the profit total is in column eight and the margin total in
    // column nine.
    Row(out, {Total(u8"合计"_gbk), Total(""), Total(""), Total(""), Total(""), Total(""), Total(""), Total(Money(profit)),
              Total(Money(margin)), Total("")});
    CloseSection(out);
}

void ReportDocument::WriteCloseRecords(std::string& out) const
{
    if (PingCangMingXi.IsEmpty())
        return;
    OpenSection(out, u8"转让记录", "width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\"");
    HeadingRow(out, {u8"交易所", u8"商品", u8"手数", u8"日期", u8"买入", u8"昨结", u8"卖出", u8"转让盈亏"});
    double sum = 0;
    // Each close takes two rows, the opening in grey and the close in white, with the profit on
    // the second.
    for (int i = 0; i < PingCangMingXi.GetSize(); ++i) {
        const PingCangMingXiRecord r = PingCangMingXi.GetAt(i);
        // A close that buys ends a short position, so the opening price belongs in the sell column
        // and the closing price in the buy column. A short opened at 3500 and closed at 3450 shows
        // 3500 under "卖出" and 3450 under "买入".
        const bool boughtBack = Contains(TextOf(r.Direction, sizeof r.Direction), u8"买"_gbk);
        const std::string open = PriceText(r.OpenPrice), close = PriceText(r.ClosePrice);
        // For a position opened and closed on the same date the previous settlement price is left
        // blank. The dates are compared as text, each bounded by its field.
        const bool sameDay = TextOf(r.CloseDate, sizeof r.CloseDate) == TextOf(r.OpenDate, sizeof r.OpenDate);
        const std::string pre = Cell(kWhite, sameDay ? "" : PriceText(r.PreSettlementPrice));
        Row(out, {Cell(kGrey, Escaped(r.Exchange)), Cell(kGrey, Escaped(r.Contract)), Cell(kGrey, IntText(r.Volume)),
                  Cell(kGrey, Escaped(r.OpenDate)), Cell(kGrey, boughtBack ? "" : open), Cell(kGrey, ""),
                  Cell(kGrey, boughtBack ? open : ""), Cell(kGrey, "")});
        Row(out, {Cell(kWhite, ""), Cell(kWhite, ""), Cell(kWhite, ""), Cell(kWhite, Escaped(r.CloseDate)),
                  Cell(kWhite, boughtBack ? close : ""), pre, Cell(kWhite, boughtBack ? "" : close),
                  Profit(kWhite, r.CloseProfit)});
        sum += r.CloseProfit;
    }
    Row(out, {Total(u8"合计"_gbk), Total(""), Total(""), Total(""), Total(""), Total(""), Total(""), Total(Money(sum))});
    CloseSection(out);
}

void ReportDocument::WriteReportFooter(std::string& out) const
{
    Line(out, "<div class=\"report_contect_bot\">");
    Line(out, "<p class=\"report_contect_bot_sm\"><strong>" + u8"报告说明:"_gbk + "</strong></p>");
    Line(out, "<p>" + u8"1.本报告仅供参考，所有数据应以结算单为准。 "_gbk + "</p>");
    Line(out, "<p>" +
                  u8"2.【转让记录】及【交易统计】中的转让盈亏指一个持仓从订立起至转让止之间产生的盈亏；【 帐户概要】中的转让盈亏只计算持仓在选定范围内的盈亏。如前者与后者之间不相等也可能为正常情况。"_gbk +
                  "</p>");
    // Closes the footer's own div and the two the header left open. A div added or removed there
    // changes this count.
    for (int i = 0; i < 3; ++i)
        Line(out, "</div>");
    Line(out, "</body>");
    Line(out, "</html>");
}

std::string ReportDocument::Save(const std::string& folder, const std::string& programFolder) const
{
    // The images folder lies inside the report folder, so creating its path provides for both
    // places written to below.
    if (!MakeDirPath((folder + "/images").c_str()))
        return "";
    // A failed chart ends the save before the page is written. A missing background picture is not
    // a failure, since Draw then uses a white one.
    if (!EquityChart::Draw(programFolder + "/images/Sample.bmp", folder + "/images/Report_05.bmp"))
        return "";
    std::string css;
    // The stylesheet is optional: without it the save goes on and only a line on stderr tells of
    // it.
    if (ReadFileWhole(programFolder + "/style.css", css))
        WriteFileAtomic(folder + "/style.css", css);
    else
        std::fprintf(stderr, "report: no %s/style.css to copy\n", programFolder.c_str());
    const std::string page = folder + "/toji.html";
    // The page comes last, after the files it links to. The caller gets its path on success and an
    // empty string on failure.
    return WriteFileAtomic(page, Build()) ? page : "";
}
