// A report over 250 cached statements: each day expanded from the cache,
// read into the report arrays, then the statistics and the page; against
// expanding the same days alone.
#include "platform/Text.h"
#include "support/TempFolder.h"
#include "tradingui/report/AccountStatistics.h"
#include "tradingui/report/ReportArrays.h"
#include "tradingui/report/ReportDocument.h"
#include "tradingui/report/SettleCache.h"
#include "tradingui/report/SettlementReader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kDays = 250;

// A bordered-table statement of one day: ten trades, two closes, three positions.
std::string Statement(int day)
{
    char date[16];
    std::snprintf(date, sizeof date, "2024%02d%02d", 1 + day / 28 % 12, 1 + day % 28);
    std::string t = u8"客户号：8001    客户名称：张三\r\n日期："_gbk + date + u8"\r\n\r\n期初结存 "_gbk +
                    std::to_string(1000000 + day * 100) + u8".00\r\n成交记录\r\n"_gbk;
    t += u8"|成交日期|交易所|品种|合约|买/卖|投/保|成交价|手数|成交额|开/平|手续费|平仓盈亏|成交序号|\r\n"_gbk;
    char line[256];
    for (int i = 0; i < 10; ++i) {
        std::snprintf(line, sizeof line, "|%s|SHFE|cu|2605|%s|%s|72%03d.000|%d|%d.00|%s|5.00|%s|%d|\r\n", date,
                      (i % 2 ? u8"卖"_gbk : u8"买"_gbk).c_str(), u8"投"_gbk.c_str(), i, 1 + i % 3, 360000 + i,
                      (i % 2 ? u8"平"_gbk : u8"开"_gbk).c_str(), i % 2 ? "150.00" : "0.00", day * 100 + i);
        t += line;
    }
    t += u8"|共 10 条|\r\n\r\n转让明细\r\n"_gbk;
    for (int i = 0; i < 2; ++i) {
        std::snprintf(line, sizeof line, "|%s|SHFE|cu2605|%s|20240101|%d|72000.000|72100.000|71900.000|%d.00|\r\n",
                      date, u8"卖"_gbk.c_str(), 1 + i, 100 * (i + 1));
        t += line;
    }
    t += u8"|共 2 条|\r\n\r\n持仓汇总\r\n"_gbk;
    for (int i = 0; i < 3; ++i) {
        std::snprintf(line, sizeof line, "|cu|26%02d|%d|72000.000|0|0.000|72000.000|72100.000|300.00|108000.00|%s|\r\n",
                      5 + i, 1 + i, u8"投"_gbk.c_str());
        t += line;
    }
    t += u8"|共 3 条|\r\n\r\n出 入 金 0.00  期末结存 "_gbk + std::to_string(1000100 + day * 100) +
         u8".00  可用资金 800000.00\r\n"_gbk;
    t += u8"手 续 费 50.00  保证金占用 324000.00  基础保证金\r\n"_gbk;
    return t;
}

struct CachedYear {
    TempFolder dir;
    std::vector<std::string> caches;
    std::string work = dir.Path("user/work.txt");

    CachedYear()
    {
        for (int d = 0; d < kDays; ++d) {
            const std::string statement = dir.Path("user/s.txt"), cache = dir.Path("user/settle/" + std::to_string(d));
            dir.Write("user/s.txt", Statement(d));
            dir.Write("user/settle/" + std::to_string(d), "");
            if (!SettleCache::Store(statement, cache))
                std::abort();
            caches.push_back(cache);
        }
    }
};

void ExpandOnly(benchmark::State& state)
{
    CachedYear year;
    for (auto _ : state)
        for (const std::string& cache : year.caches)
            benchmark::DoNotOptimize(SettleCache::Expand(cache, year.work));
}
BENCHMARK(ExpandOnly)->Unit(benchmark::kMillisecond);

void ExpandReadAndReport(benchmark::State& state)
{
    CachedYear year;
    for (auto _ : state) {
        ClearReportArrays();
        SettlementReader reader;
        for (const std::string& cache : year.caches) {
            SettleCache::Expand(cache, year.work);
            reader.Parse(0, year.work.c_str());
        }
        AccountStatistics::ComputeTradeStatistics(0);
        AccountStatistics::ComputeMarkToMarketSummary();
        benchmark::DoNotOptimize(ReportDocument(0, {"8001", "A", "20240101", "20241231"}).Build());
    }
    ClearReportArrays();
}
BENCHMARK(ExpandReadAndReport)->Unit(benchmark::kMillisecond);

} // namespace
