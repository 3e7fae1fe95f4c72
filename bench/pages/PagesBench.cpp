// The shared quote functions on every visible cell, and sort.
#include "foundation/EMem.h"
#include "marketdata/MarketData.h"
#include "pages/QuoteFunctions.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <numeric>
#include <random>
#include <vector>

namespace {

// Raised by the replaced operator new at the end of this file, so it counts for the whole program;
// atomic because allocations may come from more than one thread.
std::atomic<long> allocations{0};

constexpr int kInstruments = 2000;

// One stock market held in memory, with quotes for every instrument.
void MakeMarket()
{
    // The static's initializer runs once, so repeated calls keep the same market.
    static const bool made = [] {
        // Static, since the market is handed its address and outlives this call.
        static MarketInfoRecord info{};
        info.id = 1000;
        info.type = 0;
        info.groupCount = 1;
        info.groups[0].type = 200;
        info.groups[0].pointsPerDay = 240;
        info.groups[0].currentPoint = 100;
        // Every per-instrument table is sized by the capacity: a count beyond
        // it reads past the bond and price tables.
        info.capacity = kInstruments;
        auto* m = new TMarketData(0, &info);
        m->count = kInstruments;
        // Allocated only if the constructor left it null; the loop below writes one record per
        // instrument.
        if (!m->finance)
            m->finance = static_cast<FinanceRecord*>(EMemAlloc(sizeof(FinanceRecord) * kInstruments));
        std::mt19937 rng(1);
        for (int i = 0; i < kInstruments; ++i) {
            NameTableEntry& e = m->names[i];
            e.priceDivisor = 100;
            e.market = 0;
            e.index = static_cast<uint16_t>(i);
            RealQuoteRecord& q = m->quotes[i];
            q.prevClose = 1000 + static_cast<int32_t>(rng() % 500);
            // The last price lies from 50 below to 49 above the previous close, so rises, falls
            // and unchanged prices all occur.
            q.last = q.prevClose + static_cast<int32_t>(rng() % 100) - 50;
            q.high = q.last + 10, q.low = q.last - 10, q.open = q.prevClose;
            q.volume = rng() % 100000, q.referenceVolume = 500;
            // Five levels step away from the last price: with last at 1200, bids run 1200 to 1196
            // and asks 1200 to 1204.
            for (int k = 0; k < 5; ++k)
                q.bids[k] = {q.last - k, 100u + k}, q.asks[k] = {q.last + k, 90u + k};
            m->finance[i] = FinanceRecord{5, 0.4f, 0.5f, 2, 2000, 1000, 9, 3, 0.01f};
        }
        // Slot 0 matches the market number 0 in the names above and in the lookups of the
        // benchmark. The market stays there until the process ends.
        Markets[0] = m;
        MarketCount = 1;
        return true;
    }();
    (void)made;
}

void BM_GetQuoteColumnValue(benchmark::State& state)
{
    MakeMarket();
    const int columns[] = {6, 7, 10, 11, 12, 13, 20, 22, 23, 25, 28, 54, 56, 59, 60};
    long before = 0;
    size_t cells = 0;
    for (auto _ : state) {
        // The baseline is taken anew in each pass and the counter overwritten, so the reported
        // figure is that of the last pass, not a sum.
        before = allocations.load();
        for (int i = 0; i < kInstruments; ++i)
            for (int c : columns) {
                double v = 0;
                STKPTR p;
                p.market = 0, p.group = 0, p.index = static_cast<uint16_t>(i);
                // Both the return value and the output are kept alive, so the compiler can't drop
                // the call.
                benchmark::DoNotOptimize(GetQuoteColumnValue(p, c, v));
                benchmark::DoNotOptimize(v);
                ++cells;
            }
        state.counters["allocations"] = static_cast<double>(allocations.load() - before);
    }
    // The rate is cells per second and the inversion turns it into seconds per cell: 30,000 cells
    // in 3 ms give 1e-7, which is 100 ns.
    state.counters["ns_per_cell"] =
        benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GetQuoteColumnValue)->Unit(benchmark::kMicrosecond);

// Must fit in 16 bits, as each row's order is stored as a uint16_t.
constexpr int kRows = 7168;

std::vector<double> RandomValues()
{
    // A fixed seed, so both sorts get the same values. Numbers come from 0 to 99999, so ties are
    // possible among the rows.
    std::mt19937 rng(3);
    std::vector<double> v(kRows);
    for (double& x : v)
        x = static_cast<double>(rng() % 100000) / 7.0;
    return v;
}

void BM_ShellSortValuesAndRows(benchmark::State& state)
{
    const std::vector<double> source = RandomValues();
    std::vector<BLKSTKPTR> rows(kRows);
    for (auto _ : state) {
        // The sort changes both arrays in place, so values and order are reset before each pass,
        // with the clock stopped.
        state.PauseTiming();
        std::vector<double> values = source;
        for (int i = 0; i < kRows; ++i)
            rows[size_t(i)].order = static_cast<uint16_t>(i);
        state.ResumeTiming();
        ShellSortValuesAndRows(rows.data(), values.data(), kRows, true);
        benchmark::DoNotOptimize(values.data());
    }
}
BENCHMARK(BM_ShellSortValuesAndRows)->Unit(benchmark::kMicrosecond);

// The same work with the standard library: values and rows sorted as pairs.
void BM_StdStableSort(benchmark::State& state)
{
    const std::vector<double> source = RandomValues();
    // Each pair carries the whole row record, so the sort moves rows along with their values.
    std::vector<std::pair<double, BLKSTKPTR>> pairs(kRows);
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kRows; ++i) {
            pairs[size_t(i)].first = source[size_t(i)];
            pairs[size_t(i)].second.order = static_cast<uint16_t>(i);
        }
        state.ResumeTiming();
        std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        benchmark::DoNotOptimize(pairs.data());
    }
}
BENCHMARK(BM_StdStableSort)->Unit(benchmark::kMicrosecond);

} // namespace

// Counts the allocations of the measured loops.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n)
{
    ++allocations;
    // A request for zero bytes becomes one byte: malloc(0) may return null, which would be taken
    // for a failure here.
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

// Memory comes from malloc above, so both forms of delete must hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
