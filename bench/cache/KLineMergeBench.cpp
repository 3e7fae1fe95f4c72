// One year of one-minute bars of a night-trading market aggregated into
// every period, next to a plain copy of the same bars.
#include "foundation/UserFolder.h"
#include "marketdata/KLineMerge.h"
#include "marketdata/MarketData.h"
#include "platform/Path.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

struct Year {
    std::vector<KLineBar> bars;
    std::vector<KLineBar> out;

    Year()
    {
        // A futures market whose day runs from 21:00 to 15:00 the next day.
        static MarketInfoRecord info{};
        info.id = 2200;
        info.type = 1;
        std::strcpy(info.folder, "bench");
        std::strcpy(info.extension, "kt");
        info.capacity = 1;
        info.groupCount = 1;
        info.dayStart = 21 * 60;
        info.dayEnd = 39 * 60;
        UserFolder = GetTempFolder() + "kt_bench_cache\\";
        MarketCount = 1;
        Markets[0] = new TMarketData(0, &info);

        static const int sessions[][2] = {
            {21 * 60, 23 * 60 + 30}, {9 * 60, 10 * 60 + 15}, {10 * 60 + 30, 11 * 60 + 30}, {13 * 60 + 30, 15 * 60}};
        CTimeFields day(2023, 1, 2);
        int seed = 0;
        for (int d = 0; d < 365; ++d, day.NextDay()) {
            if (day.IsWeekend())
                continue;
            for (const auto& s : sessions)
                for (int m = s[0]; m < s[1]; ++m) {
                    KLineBar b{};
                    b.time = MakeBarTime(day.year, day.month, day.day, (m + 1) / 60 % 24, (m + 1) % 60);
                    b.open = 3000 + seed % 37;
                    b.close = 3000 + seed % 41;
                    b.high = 3050;
                    b.low = 2950;
                    b.volume = 10 + seed % 13;
                    b.amount = float(seed % 17);
                    b.openInterest = uint32_t(seed++);
                    bars.push_back(b);
                }
        }
        out.resize(bars.size());
    }
};

Year& Data()
{
    static Year year;
    return year;
}

void BM_PlainCopy(benchmark::State& state)
{
    Year& y = Data();
    for (auto _ : state) {
        std::memcpy(y.out.data(), y.bars.data(), y.bars.size() * sizeof(KLineBar));
        benchmark::DoNotOptimize(y.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(y.bars.size()));
}
BENCHMARK(BM_PlainCopy);

// Minute periods through the one-minute path of today's bars.
void BM_MinutePeriod(benchmark::State& state)
{
    Year& y = Data();
    const int period = int(state.range(0));
    const int n = int(state.range(1));
    int count = 0;
    for (auto _ : state) {
        MergeMinuteBars(period, n, y.bars.data(), int(y.bars.size()), y.out.data(), &count, 0);
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(y.bars.size()));
}
BENCHMARK(BM_MinutePeriod)
    ->ArgNames({"period", "n"})
    ->Args({KPERIOD_MIN1, 0})
    ->Args({KPERIOD_MIN3, 0})
    ->Args({KPERIOD_MIN5, 0})
    ->Args({KPERIOD_MIN15, 0})
    ->Args({KPERIOD_MIN30, 0})
    ->Args({KPERIOD_MIN60, 0})
    ->Args({KPERIOD_MIN120, 0})
    ->Args({KPERIOD_MIN240, 0})
    ->Args({KPERIOD_NMIN, 7});

// Every period code of the K-line path over the same bars.
void BM_KLinePeriod(benchmark::State& state)
{
    Year& y = Data();
    const int period = int(state.range(0));
    const int n = int(state.range(1));
    int count = 0, complete = 0;
    for (auto _ : state) {
        MergeKLines(period, n, y.bars.data(), int(y.bars.size()), y.out.data(), &count, 0, &complete);
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(y.bars.size()));
}
BENCHMARK(BM_KLinePeriod)
    ->ArgNames({"period", "n"})
    ->Args({KPERIOD_MIN1, 0})
    ->Args({KPERIOD_MIN3, 0})
    ->Args({KPERIOD_NMIN, 90})
    ->Args({KPERIOD_MIN15, 0})
    ->Args({KPERIOD_MIN30, 0})
    ->Args({KPERIOD_MIN120, 0})
    ->Args({KPERIOD_MIN240, 0})
    ->Args({KPERIOD_DAY, 0})
    ->Args({KPERIOD_WEEK, 0})
    ->Args({KPERIOD_MONTH, 0})
    ->Args({KPERIOD_QUARTER, 0})
    ->Args({KPERIOD_NDAY, 5});

} // namespace
