// The option table's row sort (gap passes, then a two-way bubble sort) over
// the largest series against std::stable_sort on the same values.
#include "optionviews/ReportTStl.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace {

std::vector<double> Values(int n)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> d(0, 1000);
    std::vector<double> v(static_cast<size_t>(n));
    for (double& x : v)
        x = d(rng);
    return v;
}

void BM_SortByValue(benchmark::State& state)
{
    const int n = kTStlMaxRows;
    const std::vector<double> source = Values(n);
    for (auto _ : state) {
        std::vector<double> values = source;
        std::vector<int> keys(static_cast<size_t>(n));
        std::iota(keys.begin(), keys.end(), 0);
        TReportTStl::SortByValue(keys.data(), values.data(), n, true);
        benchmark::DoNotOptimize(keys.data());
    }
}
BENCHMARK(BM_SortByValue)->Unit(benchmark::kMillisecond);

void BM_StableSort(benchmark::State& state)
{
    const int n = kTStlMaxRows;
    const std::vector<double> source = Values(n);
    for (auto _ : state) {
        std::vector<std::pair<double, int>> rows(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            rows[static_cast<size_t>(i)] = {source[static_cast<size_t>(i)], i};
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_StableSort)->Unit(benchmark::kMillisecond);

} // namespace
