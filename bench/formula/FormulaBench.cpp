// Indicators written in the formula language over 100,000 bars, next to the
// same computations written as plain loops. Each formula benchmark reports
// both sides' processor time and their ratio as counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

#include "BenchBars.h"
#include "formula/KtIndex.h"

namespace {

constexpr uint32_t kBars = 100000;

const std::vector<KLineBar>& Bars()
{
    static const std::vector<KLineBar> bars = MakeBenchBars(kBars);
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

// Highest high and lowest low of the n bars up to t, scanned afresh.
void Extremes(const std::vector<KLineBar>& bars, size_t t, size_t n, double divisor, double* high, double* low)
{
    size_t first = t + 1 >= n ? t + 1 - n : 0;
    int32_t h = bars[first].high, l = bars[first].low;
    for (size_t j = first + 1; j <= t; ++j) {
        h = std::max(h, bars[j].high);
        l = std::min(l, bars[j].low);
    }
    *high = h / divisor;
    *low = l / divisor;
}

void PlainKdj(const std::vector<KLineBar>& bars, double divisor, std::vector<double>* out)
{
    double k = 0, d = 0;
    for (size_t t = 0; t < bars.size(); ++t) {
        double high, low;
        Extremes(bars, t, 9, divisor, &high, &low);
        double range = high - low;
        double rsv = range == 0 ? 0 : (bars[t].close / divisor - low) / range * 100;
        k = t == 0 ? rsv : (rsv + 2 * k) / 3;
        d = t == 0 ? k : (k + 2 * d) / 3;
        out[0][t] = k;
        out[1][t] = d;
        out[2][t] = 3 * k - 2 * d;
    }
}

void PlainRsi(const std::vector<KLineBar>& bars, double divisor, std::vector<double>* out)
{
    const double n[3] = {6, 12, 24};
    double up[3] = {}, all[3] = {};
    for (size_t t = 0; t < bars.size(); ++t) {
        double diff = t == 0 ? 0 : (bars[t].close - bars[t - 1].close) / divisor;
        for (int i = 0; i < 3; ++i) {
            up[i] = t == 0 ? std::max(diff, 0.0) : (std::max(diff, 0.0) + (n[i] - 1) * up[i]) / n[i];
            all[i] = t == 0 ? std::abs(diff) : (std::abs(diff) + (n[i] - 1) * all[i]) / n[i];
            out[i][t] = all[i] == 0 ? 0 : up[i] / all[i] * 100;
        }
    }
}

void PlainBoll(const std::vector<KLineBar>& bars, double divisor, std::vector<double>* out)
{
    double sum = 0, squares = 0;
    for (size_t t = 0; t < bars.size(); ++t) {
        double c = bars[t].close / divisor;
        sum += c;
        squares += c * c;
        if (t >= 20) {
            double old = bars[t - 20].close / divisor;
            sum -= old;
            squares -= old * old;
        }
        double k = double(std::min<size_t>(t + 1, 20));
        double var = k > 1 ? (k * squares - sum * sum) / (k * (k - 1)) : 0;
        double mid = sum / k, width = 2 * (var > 0 ? std::sqrt(var) : 0);
        out[0][t] = mid;
        out[1][t] = mid + width;
        out[2][t] = mid - width;
    }
}

// The parabolic stop over a 10-bar window, steps of 2 % up to 20 %.
void PlainSar(const std::vector<KLineBar>& bars, double divisor, std::vector<double>* out)
{
    const size_t n = 10;
    const double step = 0.02, limit = 0.2;
    int state = 0;
    double ep = 0, af = 0, sar = 0;
    for (size_t t = 0; t < bars.size(); ++t) {
        size_t w = t > n ? t - n : 0, p = t > 0 ? t - 1 : 0;
        double high = bars[t].high / divisor, low = bars[t].low / divisor;
        double wHigh, wLow, recentHigh, recentLow;
        Extremes(bars, p, p - w + 1, divisor, &wHigh, &wLow);
        Extremes(bars, t, t - std::min(w + 1, t) + 1, divisor, &recentHigh, &recentLow);
        if (state == 0)
            state = bars[w].open > bars[p].close ? -1 : 1;
        if (state == 1 || state == -1) {
            bool rising = state == 1;
            sar = rising ? wLow : wHigh;
            if (rising ? low >= sar : high <= sar) {
                state = rising ? 2 : -2;
                af = step;
                ep = rising ? recentHigh : recentLow;
            } else {
                state = rising ? -1 : 1;
            }
        } else {
            bool rising = state == 2;
            sar += (ep - sar) * af;
            if (rising ? sar <= low : high <= sar) {
                if (rising ? high > ep : low < ep)
                    af = std::min(af + step, limit);
                ep = rising ? recentHigh : recentLow;
            } else {
                state = rising ? -1 : 1;
            }
        }
        out[0][t] = sar;
    }
}

// Processor time of this process: other programs on a busy machine slow the
// wall clock of both sides unevenly, not the work each side does.
double CpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

// The largest difference between the formula's lines and the plain loop's
// columns, relative to the value; the two must compute the same figures.
double LargestDifference(const CKtIndex& index, const std::vector<double>* out, int columns)
{
    double worst = 0;
    int column = 0;
    for (const CKtIndexVariable* line = index.lines; line && column < columns; line = line->next) {
        if (!(line->flags & LINE_DRAWN))
            continue;
        for (uint32_t t = 0; t < kBars; ++t) {
            const double a = line->GetValue(t), b = out[column][t];
            worst = std::max(worst, std::abs(a - b) / std::max(1.0, std::abs(b)));
        }
        ++column;
    }
    return worst;
}

// The formula and the plain loop run in turns, so that both meet the same
// load; each side's time is its best round.
void RunFormula(benchmark::State& state, const char* formula, PlainLoop plain, int columns)
{
    CKtIndex index;
    if (!index.Compile(formula, true)) {
        state.SkipWithError("compile failed");
        return;
    }
    NameTableEntry instrument = Instrument();
    const std::vector<KLineBar>& bars = Bars();
    std::vector<double> out[3] = {std::vector<double>(kBars), std::vector<double>(kBars), std::vector<double>(kBars)};
    // First rounds pay for the pages of both outputs.
    index.Calculate(nullptr, "CU1009", 7, 1, &instrument, bars.data(), kBars, false, false);
    plain(bars, 100, out);
    double bestFormula = 1e9, bestPlain = 1e9;
    for (auto _ : state) {
        double t0 = CpuSeconds();
        index.Calculate(nullptr, "CU1009", 7, 1, &instrument, bars.data(), kBars, false, false);
        benchmark::DoNotOptimize(index.lines->values.Data());
        double t1 = CpuSeconds();
        plain(bars, 100, out);
        benchmark::DoNotOptimize(out[0].data());
        benchmark::ClobberMemory();
        double t2 = CpuSeconds();
        bestFormula = std::min(bestFormula, t1 - t0);
        bestPlain = std::min(bestPlain, t2 - t1);
    }
    if (LargestDifference(index, out, columns) > 1e-9) {
        state.SkipWithError("the plain loop gives other figures than the formula");
        return;
    }
    state.counters["plain_ms"] = bestPlain * 1e3;
    state.counters["formula_ms"] = bestFormula * 1e3;
    state.counters["ratio"] = bestPlain > 0 ? bestFormula / bestPlain : 0;
}

void BM_FormulaMa5(benchmark::State& state) { RunFormula(state, "X:MA(CLOSE,5);", PlainMa5, 1); }
void BM_FormulaEma12(benchmark::State& state) { RunFormula(state, "X:EMA(CLOSE,12);", PlainEma12, 1); }
void BM_FormulaMacd(benchmark::State& state)
{
    RunFormula(state, "DIF:EMA(CLOSE,12)-EMA(CLOSE,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2,COLORSTICK;", PlainMacd, 3);
}

void BM_FormulaKdj(benchmark::State& state)
{
    RunFormula(state,
               "RSV:=(CLOSE-LLV(LOW,9))/(HHV(HIGH,9)-LLV(LOW,9))*100;K:SMA(RSV,3,1);D:SMA(K,3,1);J:3*K-2*D;",
               PlainKdj, 3);
}
void BM_FormulaRsi(benchmark::State& state)
{
    RunFormula(state,
               "LC:=REF(CLOSE,1);RSI1:SMA(MAX(CLOSE-LC,0),6,1)/SMA(ABS(CLOSE-LC),6,1)*100;"
               "RSI2:SMA(MAX(CLOSE-LC,0),12,1)/SMA(ABS(CLOSE-LC),12,1)*100;"
               "RSI3:SMA(MAX(CLOSE-LC,0),24,1)/SMA(ABS(CLOSE-LC),24,1)*100;",
               PlainRsi, 3);
}
void BM_FormulaBoll(benchmark::State& state)
{
    RunFormula(state, "MID:MA(CLOSE,20);UPPER:MID+2*STD(CLOSE,20);LOWER:MID-2*STD(CLOSE,20);", PlainBoll, 3);
}
void BM_FormulaSar(benchmark::State& state) { RunFormula(state, "SAR:SAR(10,2,20),CIRCLEDOT;", PlainSar, 1); }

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
void BM_PlainKdj(benchmark::State& state) { RunPlain(state, PlainKdj); }
void BM_PlainRsi(benchmark::State& state) { RunPlain(state, PlainRsi); }
void BM_PlainBoll(benchmark::State& state) { RunPlain(state, PlainBoll); }
void BM_PlainSar(benchmark::State& state) { RunPlain(state, PlainSar); }

} // namespace

BENCHMARK(BM_FormulaMa5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainMa5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormulaEma12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainEma12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormulaMacd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainMacd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormulaKdj)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainKdj)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormulaRsi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRsi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormulaBoll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainBoll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormulaSar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSar)->Unit(benchmark::kMillisecond);
