// Indicators written in the formula language over 100,000 bars, next to the
// same computations written as plain loops. Each formula benchmark reports
// the plain loop's time and the ratio of the two as counters.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "formula/KtIndex.h"

namespace {

constexpr uint32_t kBars = 100000;

const std::vector<KLineBar>& Bars()
{
    static const std::vector<KLineBar> bars = [] {
        std::mt19937 rng(1);
        std::vector<KLineBar> v(kBars);
        int32_t price = 500000;
        for (uint32_t i = 0; i < kBars; ++i) {
            price += int32_t(rng() % 2001) - 1000;
            v[i].time = (2000u + i / 400) << 20 | (1u + i / 28 % 12) << 16 | (1u + i % 28) << 11;
            v[i].close = price;
            v[i].open = price - 300;
            v[i].high = price + 800;
            v[i].low = price - 900;
            v[i].volume = 1000 + i % 97;
        }
        return v;
    }();
    return bars;
}

NameTableEntry Instrument()
{
    NameTableEntry e{};
    std::strcpy(e.code, "CU1009");
    e.priceDivisor = 100;
    return e;
}

using PlainLoop = void (*)(const std::vector<KLineBar>&, double divisor, std::vector<double>* out);

void PlainMa5(const std::vector<KLineBar>& bars, double divisor, std::vector<double>* out)
{
    double sum = 0;
    for (size_t t = 0; t < bars.size(); ++t) {
        sum += bars[t].close / divisor;
        if (t >= 5)
            sum -= bars[t - 5].close / divisor;
        out[0][t] = sum / double(t < 5 ? t + 1 : 5);
    }
}

void PlainEma12(const std::vector<KLineBar>& bars, double divisor, std::vector<double>* out)
{
    double y = bars[0].close / divisor;
    out[0][0] = y;
    for (size_t t = 1; t < bars.size(); ++t) {
        y = (2 * (bars[t].close / divisor) + 11 * y) / 13;
        out[0][t] = y;
    }
}

void PlainMacd(const std::vector<KLineBar>& bars, double divisor, std::vector<double>* out)
{
    double fast = bars[0].close / divisor, slow = fast, dea = 0;
    for (size_t t = 0; t < bars.size(); ++t) {
        double c = bars[t].close / divisor;
        if (t > 0) {
            fast = (2 * c + 11 * fast) / 13;
            slow = (2 * c + 25 * slow) / 27;
        }
        double dif = fast - slow;
        dea = t == 0 ? dif : (2 * dif + 8 * dea) / 10;
        out[0][t] = dif;
        out[1][t] = dea;
        out[2][t] = (dif - dea) * 2;
    }
}

double PlainSeconds(PlainLoop loop)
{
    std::vector<double> out[3] = {std::vector<double>(kBars), std::vector<double>(kBars), std::vector<double>(kBars)};
    constexpr int rounds = 50;
    loop(Bars(), 100, out);   // the first round pays for the pages of the output
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        loop(Bars(), 100, out);
        benchmark::DoNotOptimize(out[0].data());
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void RunFormula(benchmark::State& state, const char* formula, PlainLoop plain)
{
    CKtIndex index;
    if (!index.Compile(formula, true)) {
        state.SkipWithError("compile failed");
        return;
    }
    NameTableEntry instrument = Instrument();
    const std::vector<KLineBar>& bars = Bars();
    auto start = std::chrono::steady_clock::now();
    int64_t rounds = 0;
    for (auto _ : state) {
        index.Calculate(nullptr, "CU1009", 7, 1, &instrument, bars.data(), kBars, false, false);
        benchmark::DoNotOptimize(index.lines->values.Data());
        ++rounds;
    }
    double formulaSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(rounds);
    double plainSeconds = PlainSeconds(plain);
    state.counters["plain_ms"] = plainSeconds * 1e3;
    state.counters["formula_ms"] = formulaSeconds * 1e3;
    state.counters["ratio"] = formulaSeconds / plainSeconds;
}

void BM_FormulaMa5(benchmark::State& state) { RunFormula(state, "X:MA(CLOSE,5);", PlainMa5); }
void BM_FormulaEma12(benchmark::State& state) { RunFormula(state, "X:EMA(CLOSE,12);", PlainEma12); }
void BM_FormulaMacd(benchmark::State& state)
{
    RunFormula(state, "DIF:EMA(CLOSE,12)-EMA(CLOSE,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2,COLORSTICK;", PlainMacd);
}

void RunPlain(benchmark::State& state, PlainLoop loop)
{
    std::vector<double> out[3] = {std::vector<double>(kBars), std::vector<double>(kBars), std::vector<double>(kBars)};
    for (auto _ : state) {
        loop(Bars(), 100, out);
        benchmark::DoNotOptimize(out[0].data());
        benchmark::ClobberMemory();
    }
}

void BM_PlainMa5(benchmark::State& state) { RunPlain(state, PlainMa5); }
void BM_PlainEma12(benchmark::State& state) { RunPlain(state, PlainEma12); }
void BM_PlainMacd(benchmark::State& state) { RunPlain(state, PlainMacd); }

} // namespace

BENCHMARK(BM_FormulaMa5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainMa5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormulaEma12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainEma12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormulaMacd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainMacd)->Unit(benchmark::kMillisecond);
