// The timed indicators (shipped ones and nested formulas) over 10,000,
// 100,000 and 1,000,000 bars, next to the same computations written as plain
// loops, as a chart meets them: the bar store has just written the bars
// before every calculation, and other work has left the processor's caches
// cold. Each formula benchmark reports both sides' processor time, their
// ratio and the engine's nanoseconds a bar as counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchBars.h"
#include "PlainIndicators.h"
#include "formula/KtBarStamp.h"
#include "formula/KtIndex.h"

namespace {

// The bars of each size, and the stamp of the store that holds them.
struct StampedBars {
    std::vector<KLineBar> bars;
    KtBarStamp stamp;
};

StampedBars& Bars(uint32_t count)
{
    static std::map<uint32_t, std::unique_ptr<StampedBars>> sizes;
    std::unique_ptr<StampedBars>& held = sizes[count];
    if (!held) {
        held = std::make_unique<StampedBars>();
        held->bars = MakeBenchBars(count);
        held->stamp.Written(held->bars.data());
    }
    return *held;
}

// Other work between two calculations: a sweep over more memory than the
// processor's caches hold.
void ColdCaches()
{
    static std::vector<double> other(8u << 20);
    double sum = 0;
    for (double& v : other)
        sum += v += 1;
    benchmark::DoNotOptimize(sum);
}

NameTableEntry Instrument()
{
    NameTableEntry e{};
    std::strcpy(e.code, "CU1009");
    e.priceDivisor = 100;
    return e;
}

// Processor time of this process: other programs on a busy machine slow the
// wall clock of both sides unevenly, not the work each side does.
double CpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

// Bars at which a drawn line of the formula differs from the plain loop's
// column in any bit; the two must compute the same figures.
uint32_t Mismatches(const CKtIndex& index, const plain::Work& work, uint32_t count)
{
    uint32_t bad = 0;
    int column = 0;
    for (const CKtIndexVariable* line = index.lines; line && column < 4; line = line->next) {
        if (!(line->flags & LINE_DRAWN))
            continue;
        for (uint32_t t = 0; t < count; ++t) {
            const double a = line->GetValue(t), b = work.lines[column][t];
            bad += std::memcmp(&a, &b, sizeof a) != 0;
        }
        ++column;
    }
    return bad;
}

// Shipped indicators and their plain loops run in turns, so that both meet
// the same load; each side's time is its best round. Several indicators are
// calculated one after another, as a chart's panes are after a quote, the
// bars' stamp renewed before each.
void RunIndicators(benchmark::State& state, const std::vector<const TimedIndicator*>& timed, uint32_t count)
{
    std::vector<CKtIndex*> indices;
    for (const TimedIndicator* t : timed) {
        indices.push_back(TimedIndex(*t));
        if (!indices.back()) {
            state.SkipWithError("not among the shipped indicators, or it does not compile");
            return;
        }
    }
    NameTableEntry instrument = Instrument();
    StampedBars& held = Bars(count);
    const std::vector<KLineBar>& bars = held.bars;
    std::vector<std::unique_ptr<plain::Work>> works;
    for (size_t k = 0; k < timed.size(); ++k)
        works.push_back(std::make_unique<plain::Work>(count));
    auto calculate = [&] {
        for (CKtIndex* index : indices) {
            held.stamp.Written(bars.data());   // a quote or a new bar, as after every update
            index->Calculate(nullptr, "CU1009", 7, 1, &instrument, bars.data(), count, false, false);
            benchmark::DoNotOptimize(index->lines->values.Data());
        }
    };
    auto loops = [&] {
        for (size_t k = 0; k < timed.size(); ++k) {
            timed[k]->loop(bars, 100, *works[k]);
            benchmark::DoNotOptimize(works[k]->lines[0].data());
        }
        benchmark::ClobberMemory();
    };
    // First rounds pay for the pages of both outputs and of the other work.
    calculate();
    loops();
    ColdCaches();
    double bestFormula = 1e9, bestPlain = 1e9;
    for (auto _ : state) {
        ColdCaches();
        double t0 = CpuSeconds();
        calculate();
        double t1 = CpuSeconds();
        ColdCaches();
        double t2 = CpuSeconds();
        loops();
        double t3 = CpuSeconds();
        bestFormula = std::min(bestFormula, t1 - t0);
        bestPlain = std::min(bestPlain, t3 - t2);
    }
    for (size_t k = 0; k < timed.size(); ++k)
        if (Mismatches(*indices[k], *works[k], count) > 0) {
            state.SkipWithError("the plain loop gives other figures than the formula");
            return;
        }
    state.counters["plain_ms"] = bestPlain * 1e3;
    state.counters["formula_ms"] = bestFormula * 1e3;
    state.counters["ratio"] = bestPlain > 0 ? bestFormula / bestPlain : 0;
    state.counters["ns_bar"] = bestFormula * 1e9 / count;
}

// A chart's indicators with the program's first panes: the price pane's MA,
// then VOL, MACD, RSI and DMA.
std::vector<const TimedIndicator*> ChartPanes()
{
    std::vector<const TimedIndicator*> panes;
    for (const char* name : {"MA", "VOL", "MACD", "RSI", "DMA"})
        for (const TimedIndicator& timed : kTimedIndicators)
            if (std::strcmp(timed.name, name) == 0)
                panes.push_back(&timed);
    return panes;
}

void RunPlain(benchmark::State& state, plain::Loop loop, uint32_t count)
{
    plain::Work work(count);
    for (auto _ : state) {
        loop(Bars(count).bars, 100, work);
        benchmark::DoNotOptimize(work.lines[0].data());
        benchmark::ClobberMemory();
    }
}

} // namespace

// Each shipped indicator against its plain loop, then the plain loop alone,
// at each size; then a chart's panes together.
const int registered = [] {
    for (uint32_t count : {10000u, 100000u, 1000000u}) {
        const std::string size = count == 10000u ? "/10k" : count == 100000u ? "/100k" : "/1M";
        const int iterations = count == 10000u ? 60 : count == 100000u ? 30 : 8;
        for (const TimedIndicator& timed : kTimedIndicators) {
            benchmark::RegisterBenchmark(
                (std::string("Formula") + timed.name + size).c_str(),
                [&timed, count](benchmark::State& state) { RunIndicators(state, {&timed}, count); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(iterations);
            benchmark::RegisterBenchmark(
                (std::string("Plain") + timed.name + size).c_str(),
                [&timed, count](benchmark::State& state) { RunPlain(state, timed.loop, count); })
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark(
            ("FormulaChart" + size).c_str(),
            [count](benchmark::State& state) { RunIndicators(state, ChartPanes(), count); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(iterations);
    }
    return 0;
}();
