// The timed indicators (shipped ones and nested formulas) over 100,000 bars,
// next to the same computations written as plain loops. Each formula benchmark reports both sides'
// processor time and their ratio as counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "BenchBars.h"
#include "PlainIndicators.h"
#include "formula/KtBarStamp.h"
#include "formula/KtIndex.h"

namespace {

constexpr uint32_t kBars = 100000;

const std::vector<KLineBar>& Bars()
{
    static const std::vector<KLineBar> bars = MakeBenchBars(kBars);
    // A chart's store, which stamps its writes, and these bars are never written again.
    static KtBarStamp stamp;
    static const bool stamped = (stamp.Written(bars.data()), true);
    (void)stamped;
    return bars;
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
uint32_t Mismatches(const CKtIndex& index, const plain::Work& work)
{
    uint32_t bad = 0;
    int column = 0;
    for (const CKtIndexVariable* line = index.lines; line && column < 4; line = line->next) {
        if (!(line->flags & LINE_DRAWN))
            continue;
        for (uint32_t t = 0; t < kBars; ++t) {
            const double a = line->GetValue(t), b = work.lines[column][t];
            bad += std::memcmp(&a, &b, sizeof a) != 0;
        }
        ++column;
    }
    return bad;
}

// The shipped indicator and its plain loop run in turns, so that both meet
// the same load; each side's time is its best round.
void RunIndicator(benchmark::State& state, const TimedIndicator& timed)
{
    CKtIndex* index = TimedIndex(timed);
    if (!index) {
        state.SkipWithError("not among the shipped indicators, or it does not compile");
        return;
    }
    NameTableEntry instrument = Instrument();
    const std::vector<KLineBar>& bars = Bars();
    plain::Work work(kBars);
    // First rounds pay for the pages of both outputs.
    index->Calculate(nullptr, "CU1009", 7, 1, &instrument, bars.data(), kBars, false, false);
    timed.loop(bars, 100, work);
    double bestFormula = 1e9, bestPlain = 1e9;
    for (auto _ : state) {
        double t0 = CpuSeconds();
        index->Calculate(nullptr, "CU1009", 7, 1, &instrument, bars.data(), kBars, false, false);
        benchmark::DoNotOptimize(index->lines->values.Data());
        double t1 = CpuSeconds();
        timed.loop(bars, 100, work);
        benchmark::DoNotOptimize(work.lines[0].data());
        benchmark::ClobberMemory();
        double t2 = CpuSeconds();
        bestFormula = std::min(bestFormula, t1 - t0);
        bestPlain = std::min(bestPlain, t2 - t1);
    }
    if (Mismatches(*index, work) > 0) {
        state.SkipWithError("the plain loop gives other figures than the formula");
        return;
    }
    state.counters["plain_ms"] = bestPlain * 1e3;
    state.counters["formula_ms"] = bestFormula * 1e3;
    state.counters["ratio"] = bestPlain > 0 ? bestFormula / bestPlain : 0;
}

void RunPlain(benchmark::State& state, plain::Loop loop)
{
    plain::Work work(kBars);
    for (auto _ : state) {
        loop(Bars(), 100, work);
        benchmark::DoNotOptimize(work.lines[0].data());
        benchmark::ClobberMemory();
    }
}

} // namespace

// Each shipped indicator against its plain loop, then the plain loop alone.
const int registered = [] {
    for (const TimedIndicator& timed : kTimedIndicators) {
        benchmark::RegisterBenchmark((std::string("Formula") + timed.name).c_str(),
                                     [&timed](benchmark::State& state) { RunIndicator(state, timed); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("Plain") + timed.name).c_str(),
                                     [&timed](benchmark::State& state) { RunPlain(state, timed.loop); })
            ->Unit(benchmark::kMillisecond);
    }
    return 0;
}();
