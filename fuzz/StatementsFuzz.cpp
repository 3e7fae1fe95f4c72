// Settlement statements: a statement of any bytes read in one of the four
// layouts into the report arrays, straight or through the settle cache (or
// the bytes taken for a damaged cache file), then the statistics, the equity
// chart and the report page over what was read. Every number read must be
// finite, a cached statement must come back byte for byte, and the chart's
// points must lie where a bitmap can hold them.
//
// The first byte picks the way: bits 0-1 the layout (0 table, 1 key-value,
// 2 customer, 3 floating, which the customer reader hands over), bit 2 a
// second day read after the first, bit 3 through the cache, bit 4 the rest is
// a cache file.
#include "FuzzSupport.h"

#include "platform/Text.h"
#include "tradingui/report/AccountStatistics.h"
#include "tradingui/report/EquityChart.h"
#include "tradingui/report/ReportArrays.h"
#include "tradingui/report/ReportDocument.h"
#include "tradingui/report/SettleCache.h"
#include "tradingui/report/SettlementReader.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The selector byte sends the rest of the input either to a statement file or to a cache file that
// has to be expanded first. SettlementReader fills the global report arrays from it, and the
// statistics, chart and page then work on those arrays. The order matters: arrays are cleared
// before reading, numbers are checked before anything computes with them, and closed positions are
// sorted before the statistics. These paths are relative to bin/, the working folder, while
// FuzzWrite takes paths from the installation's root, so both spellings name the same files.
constexpr const char* kStatement = "statement.txt";
constexpr const char* kCache = "../user/8001/settle/20260106";
constexpr const char* kExpanded = "expanded.txt";

// A broken rule ends the process, which is how the fuzzer learns of a wrong result that does not
// crash by itself.
void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// Rejects infinities as well as NaN. Text such as 1e999 overflows a double to infinity, so a plain
// number in a statement can fail here too.
void Finite(double v)
{
    Check(std::isfinite(v));
}

// The values a record gives (copied out of its packed fields) are all finite.
template <class Record, class Values>
void AllFinite(const EArray<Record>& records, Values values)
{
    for (int i = 0; i < records.GetSize(); ++i)
        for (double v : values(records.GetAt(i)))
            Finite(v);
}

// Goes over every row now in the arrays, so one call after the last Parse covers both days. An
// empty array passes.
void CheckNumbersFinite()
{
    for (const EArray<EquityRecord>* a : {&PriceBegin, &PriceEnd})
        for (int i = 0; i < a->GetSize(); ++i)
            Finite(a->GetAt(i).Equity);
    for (const EArray<double>* a : {&KeYongZiJin, &ChuRuJin, &ShouXuFei, &PingCangYingKui, &BaoZhengJin,
                                    &ChiCangYingKui})
        for (int i = 0; i < a->GetSize(); ++i)
            Finite(a->GetAt(i));
    AllFinite(ChengJiaoJiLu, [](const auto& r) { return std::array{r.Price, r.CloseProfit, r.Turnover, r.Commission}; });
    AllFinite(PingCangMingXi,
              [](const auto& r) { return std::array{r.OpenPrice, r.ClosePrice, r.CloseProfit, r.PreSettlementPrice}; });
    AllFinite(ChiCangMingXi,
              [](const auto& r) { return std::array{r.BuyAvgPrice, r.SellAvgPrice, r.PositionProfit, r.Margin}; });
    AllFinite(ChiCangMingXiJsd, [](const auto& r) {
        return std::array{r.BuyAvgPrice, r.SellAvgPrice, r.SettlementPrice, r.PositionProfit, r.Margin};
    });
}

std::string Gbk(const char* utf8)
{
    return Utf8ToGbk(utf8);
}

} // namespace

std::vector<std::string> FuzzSeeds()
{
    const std::string table = Gbk("                    交易结算单\r\n客户号：8001    客户名称：张三\r\n日期：20260106\r\n\r\n"
                                  "期初结存 100000.00\r\n成交记录\r\n"
                                  "|成交日期|交易所|品种|合约|买/卖|投/保|成交价|手数|成交额|开/平|手续费|平仓盈亏|成交序号|\r\n"
                                  "|20260106|SHFE|cu|2603|买|投|72149.000|1|360745.00|开|2.00|0.00|T1|\r\n"
                                  "|20260106|SHFE|cu|2603|卖|投|72077.000|1|360385.00|平|2.00|-360.00|T2|\r\n"
                                  "| 共 2 条|\r\n\r\n持仓汇总\r\n"
                                  "|品种|合约|买持|买均价|卖持|卖均价|昨结算|今结算|持仓盯市盈亏|保证金占用|投/保|\r\n"
                                  "|IF|2612|1|3900.200|0|0.000|3900.000|3901.000|240.00|117000.00|投|\r\n"
                                  "| 共 1 条|\r\n\r\n出 入 金 0.00  期末结存 99636.00  可用资金 80000.00\r\n"
                                  "手 续 费 4.00  保证金占用 117000.00  基础保证金\r\n");
    const std::string keyValue = Gbk("客户号:8001 客户名称:李四\r\n日  期:20260106\r\n"
                                     "上日结存 100000.00 当日结存: 100600.00 可用资金: 90000.00\r\n"
                                     "出入金:0.00 客户权益:100600.00 风险度:10.00\r\n"
                                     "手续费:10.00 保证金占用:10600.00 追加保证金:0.00\r\n"
                                     "转让盈亏:600.00 交割保证金:0.00 追加保证金:0.00\r\n成交记录\r\n"
                                     "成交日期 交易所 品种 合约 买卖 成交价 手数 开平 成交额 手续费 投保 平仓盈亏\r\n"
                                     "20260106 DCE m 2605 卖 3010.00 2 平 60200.00 10.00 投 600.00\r\n共 1 条\r\n"
                                     "转让明细\r\n20260106 DCE m 2605 x 卖 3010.00 20260105 2980.00 2 2995.50 600.00\r\n"
                                     "共 1 条\r\n持仓汇总\r\n"
                                     "交易所 品种 合约 买持 买均价 卖持 卖均价 昨结算 今结算 盯市盈亏 浮动盈亏 保证金 投保\r\n"
                                     "---------\r\nDCE m 2609 1 3100.00 0 0.00 3090 3105 50.00 0.00 3100.00 投\r\n"
                                     "共 1 条\r\n");
    const std::string customer = Gbk("客户帐单_交易编码\r\n资产帐号 交易所 交易编码\r\n------\r\n8001 SHFE 0099\r\n"
                                     "资产帐号 客户名称 日期 币种\r\n------------\r\n8001 王五 20260107 CNY\r\n"
                                     "客户帐单_资金清单\r\n期初权益 入金 出金 手续费 x 期末权益 可用资金 风险度 保证金 y\r\n"
                                     "━━━━━━━━\r\n"
                                     "100000.00 5000.00 2000.00 15.00 0 103500.00 80000.00 22.7% 23500.00 0\r\n"
                                     "成交记录\r\n成交日期 交易所 品种 成交编号 买卖 成交价 手数 成交金额 开平 手续费\r\n----\r\n"
                                     "20260107 SHFE rb2605 T9 卖 3520 1 35200 平 5.00\r\n合计 1\r\n转让盈亏单\r\n"
                                     "转让日期 交易所 品种 转让编号 买卖 成交价 开仓价 手数 昨结算 转让盈亏 x 开仓日期\r\n"
                                     "20260107 SHFE rb2601 T9 卖 3520 3500 1 3510.5 200 x 20260102\r\n合计\r\n"
                                     "持仓盈亏单\r\n商品 买持 买均价 卖持 卖均价 结算价 x 持仓盈亏 保证金\r\n"
                                     ".rb2605 2 3500 0 0 3510 0 200 7000\r\n合计\r\n");
    const std::string floating = Gbk("━━━━━━━━━━━━━━━━━━\r\n客户号:8001 客户名称:赵六\r\n"
                                     "上日帐面资金: 100000.00 期末权益: 101000.00 期间入金: 500.00 期间出金: 0.00\r\n"
                                     "成交明细\r\n20260108|SHFE|cu2603|T3|卖|72077|1|360385|平|2.00|-360.00\r\n");
    // Besides the four plain layouts, 0x0C is the table layout with bits 2 and 3, two days through
    // the cache, and 0x05 is the key-value layout with a second day. The last seed offers number
    // texts that are not finite.
    return {std::string(1, '\0') + table, std::string(1, '\1') + keyValue, std::string(1, '\2') + customer,
            std::string(1, '\3') + floating, std::string(1, '\x0C') + table, std::string(1, '\x05') + keyValue,
            std::string(1, '\x01') + Gbk("上日结存 nan 当日结存: inf 可用资金: 1e999\r\n转让盈亏:-nan\r\n")};
}

void FuzzSetUp()
{
    // Writing an empty file makes the settle folder, so it is there before the first input stores
    // a cache file.
    FuzzWrite("user/8001/settle/.keep", "");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // For 0x0C this gives kind 0 with twoDays and cached set; bits 5 to 7 are ignored.
    const int kind = data[0] & 3;
    const bool twoDays = data[0] & 4, cached = data[0] & 8, cacheFile = data[0] & 16;
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);

    // The arrays are global and would still hold the rows of the previous input.
    ClearReportArrays();
    SettlementReader reader;
    if (cacheFile) {
        FuzzWrite("user/8001/settle/20260106", body);
        std::string text;
        const bool hit = SettleCache::Load(kCache, text);
        // Load and Expand must agree on whether a cache file is good: damaged bytes may be
        // refused, but not by one and accepted by the other.
        Check(hit == SettleCache::Expand(kCache, kExpanded));
        if (hit)
            reader.Parse(kind, kExpanded);
    } else {
        FuzzWrite("bin/statement.txt", body);
        if (cached) {
            std::string back;
            const bool stored = SettleCache::Store(kStatement, kCache);
            // Storing has to succeed for any statement except an empty one, which has to be
            // refused.
            Check(stored == !body.empty());
            // A refused statement passes here without a Load; a stored one must come back with the
            // same length and bytes, nulls included.
            Check(!stored || (SettleCache::Load(kCache, back) && back == body));
        }
        // The original file is parsed even when the cache was used; the cached way adds only the
        // round trip above.
        reader.Parse(kind, kStatement);
    }
    if (twoDays)
        reader.Parse(kind, cacheFile ? kExpanded : kStatement);
    // Checked before the sort and the sums, so a bad number is caught as it was read and not after
    // it has spread into totals.
    CheckNumbersFinite();

    // Sorts in place, moving the records as raw bytes in steps of their size.
    std::qsort(PingCangMingXi.GetData(), size_t(PingCangMingXi.GetSize()), sizeof(PingCangMingXiRecord),
               ComparePingCangMingXi);
    AccountStatistics::ComputeTradeStatistics(kind);
    AccountStatistics::ComputeMarkToMarketSummary();
    // One scale, taken once from the arrays, serves all points and labels, so the arrays must not
    // change between here and the labels.
    const EquityScale scale = EquityChart::Scale();
    for (int i = 0; i < PriceBegin.GetSize(); ++i) {
        const int y = EquityChart::YOf(PriceBegin.GetAt(i).Equity, scale);
        // Both ends are allowed: 10000 passes and 10001 aborts. This holds for equities of any
        // finite size, however far apart they lie.
        Check(y >= -10000 && y <= 10000);
    }
    // The labels 0 to 4 are built and dropped; only a crash while formatting them would show.
    for (int j = 0; j < 5; ++j)
        EquityChart::ValueLabel(scale, j);
    // The customer's number and name come from the statement, so text of any bytes reaches the
    // page, while the two dates are fixed.
    const std::string page =
        ReportDocument(kind, {reader.CustomerNo, reader.CustomerName, "20260101", "20260131"}).Build();
    // The closing tag comes at the end of a page, so finding it shows that Build did not stop
    // halfway.
    Check(page.find("</html>") != std::string::npos);
    return 0;
}
