// The timed indicators (shipped ones and nested formulas) over 10,000,
// 100,000 and 1,000,000 bars, beside their plain loops and beside the same
// indicators from two compiled C libraries, TA-Lib's core and Tulip
// Indicators, in one run on the same bars: rounds in turns, processor time,
// each side's best round; three runs, and the median of each ratio. A library
// counts for a row only where it gives the engine's figures (after its
// warm-up bars); it is timed handed ready price columns, and beside that the
// making of those columns from the bars is timed too; then both sides again
// on bars unchanged since the engine made its own columns. Built and run only
// by bench/compare-library, which compiles the libraries; it is no part of
// the program.
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "BenchBars.h"
#include "PlainIndicators.h"
#include "formula/KtBarStamp.h"
#include "formula/KtIndex.h"

// The libraries' C interfaces, as far as these indicators call them. TA-Lib's
// enums (return codes, average kinds) are ints.
extern "C" {
int TA_Initialize(void);
int TA_MA(int startIdx, int endIdx, const double inReal[], int period, int maType, int* outBegIdx, int* outCount,
          double out[]);
int TA_EMA(int startIdx, int endIdx, const double inReal[], int period, int* outBegIdx, int* outCount, double out[]);
int TA_DEMA(int startIdx, int endIdx, const double inReal[], int period, int* outBegIdx, int* outCount, double out[]);
int TA_TEMA(int startIdx, int endIdx, const double inReal[], int period, int* outBegIdx, int* outCount, double out[]);
int TA_MACD(int startIdx, int endIdx, const double inReal[], int fast, int slow, int signal, int* outBegIdx,
            int* outCount, double outMacd[], double outSignal[], double outHist[]);
int TA_RSI(int startIdx, int endIdx, const double inReal[], int period, int* outBegIdx, int* outCount, double out[]);
int TA_BBANDS(int startIdx, int endIdx, const double inReal[], int period, double devUp, double devDown, int maType,
              int* outBegIdx, int* outCount, double outUpper[], double outMiddle[], double outLower[]);
int TA_STOCH(int startIdx, int endIdx, const double inHigh[], const double inLow[], const double inClose[],
             int fastKPeriod, int slowKPeriod, int slowKMaType, int slowDPeriod, int slowDMaType, int* outBegIdx,
             int* outCount, double outSlowK[], double outSlowD[]);
int TA_SAR(int startIdx, int endIdx, const double inHigh[], const double inLow[], double acceleration,
           double maximum, int* outBegIdx, int* outCount, double out[]);
int TA_TRIX(int startIdx, int endIdx, const double inReal[], int period, int* outBegIdx, int* outCount, double out[]);
int TA_WILLR(int startIdx, int endIdx, const double inHigh[], const double inLow[], const double inClose[], int period,
             int* outBegIdx, int* outCount, double out[]);
int TA_CCI(int startIdx, int endIdx, const double inHigh[], const double inLow[], const double inClose[], int period,
           int* outBegIdx, int* outCount, double out[]);
int TA_ROC(int startIdx, int endIdx, const double inReal[], int period, int* outBegIdx, int* outCount, double out[]);
int TA_MOM(int startIdx, int endIdx, const double inReal[], int period, int* outBegIdx, int* outCount, double out[]);
int TA_OBV(int startIdx, int endIdx, const double inReal[], const double inVolume[], int* outBegIdx, int* outCount,
           double out[]);

using TulipFn = int (*)(int size, const double* const* inputs, const double* options, double* const* outputs);
int ti_sma(int, const double* const*, const double*, double* const*);
int ti_ema(int, const double* const*, const double*, double* const*);
int ti_dema(int, const double* const*, const double*, double* const*);
int ti_tema(int, const double* const*, const double*, double* const*);
int ti_macd(int, const double* const*, const double*, double* const*);
int ti_rsi(int, const double* const*, const double*, double* const*);
int ti_bbands(int, const double* const*, const double*, double* const*);
int ti_stoch(int, const double* const*, const double*, double* const*);
int ti_psar(int, const double* const*, const double*, double* const*);
int ti_trix(int, const double* const*, const double*, double* const*);
int ti_willr(int, const double* const*, const double*, double* const*);
int ti_cci(int, const double* const*, const double*, double* const*);
int ti_roc(int, const double* const*, const double*, double* const*);
int ti_mom(int, const double* const*, const double*, double* const*);
int ti_obv(int, const double* const*, const double*, double* const*);
}

namespace {

constexpr int kRuns = 3;
constexpr int kSma = 0, kEma = 1;

double CpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

// The libraries' inputs, columns of prices made once from the bars.
struct Prices {
    explicit Prices(const std::vector<KLineBar>& bars)
        : close(bars.size()), high(bars.size()), low(bars.size()), volume(bars.size())
    {
        for (size_t t = 0; t < bars.size(); ++t) {
            close[t] = bars[t].close / 100.0;
            high[t] = bars[t].high / 100.0;
            low[t] = bars[t].low / 100.0;
            volume[t] = bars[t].volume;
        }
    }
    std::vector<double> close, high, low, volume;
};

// The prices a row's libraries read, made again from the bars: what a
// program that keeps bars pays before it can call a library.
enum : unsigned { kClose = 1, kHigh = 2, kLow = 4, kVolume = 8 };
void MakePrices(const std::vector<KLineBar>& bars, unsigned which, Prices& p)
{
    for (size_t t = 0; t < bars.size(); ++t) {
        if (which & kClose)
            p.close[t] = bars[t].close / 100.0;
        if (which & kHigh)
            p.high[t] = bars[t].high / 100.0;
        if (which & kLow)
            p.low[t] = bars[t].low / 100.0;
        if (which & kVolume)
            p.volume[t] = bars[t].volume;
    }
}

// A library's view of one row: its prices and its own outputs (as each
// indicator of the engine and each plain loop has its own): out[k] is
// compared with the engine's line line[k] from bar begin[k] on, times
// scale[k] where the library counts in other units or with the other sign.
struct Columns {
    Columns(const Prices& prices, size_t count)
        : close(prices.close.data()), high(prices.high.data()), low(prices.low.data()),
          volume(prices.volume.data())
    {
        for (auto& o : out)
            o.resize(count);
    }
    const double *close, *high, *low, *volume;
    std::vector<double> out[4];
    int begin[4] = {};
    int line[4] = {-1, -1, -1, -1};
    double scale[4] = {1, 1, 1, 1};
};

using LibraryCalls = std::function<void(Columns&)>;

struct Library {
    const char* name;
    LibraryCalls calls;
};

// Each output compared with a line of the engine.
void Maps(Columns& c, std::initializer_list<int> lines)
{
    int k = 0;
    for (int line : lines)
        c.line[k++] = line;
    for (; k < 4; ++k)
        c.line[k] = -1;
}

std::vector<Library> TaLibFor(const std::string& n, int bars)
{
    const int last = bars - 1;
    auto ema = [last](const double* in, int from, int period, double* out, int* begin) {
        int b, count;
        TA_EMA(0, last - from, in, period, &b, &count, out);
        *begin = from + b;
    };
    // A mean of an output, as the formula's second line takes it.
    auto ma = [last](const double* in, int from, int period, double* out, int* begin) {
        int b, count;
        TA_MA(0, last - from, in, period, kSma, &b, &count, out);
        *begin = from + b;
    };
    // An indicator's line and its mean: out[0] from begin[0], out[1] its mean.
    auto withMean = [ma](Columns& c, int period) {
        ma(c.out[0].data(), c.begin[0], period, c.out[1].data(), &c.begin[1]);
        Maps(c, {0, 1});
    };
    if (n == "MA" || n == "EMA")
        return {{"TA-Lib", [last, isEma = n == "EMA"](Columns& c) {
                     const int periods[4] = {5, 10, 20, 60};
                     for (int i = 0; i < 4; ++i) {
                         int count;
                         if (isEma)
                             TA_EMA(0, last, c.close, periods[i], &c.begin[i], &count, c.out[i].data());
                         else
                             TA_MA(0, last, c.close, periods[i], kSma, &c.begin[i], &count, c.out[i].data());
                     }
                     Maps(c, {0, 1, 2, 3});
                 }}};
    if (n == "MACD")
        return {{"TA-Lib", [last](Columns& c) {
                     int count;
                     TA_MACD(0, last, c.close, 12, 26, 9, &c.begin[0], &count, c.out[0].data(), c.out[1].data(),
                             c.out[2].data());
                     c.begin[1] = c.begin[0];
                     Maps(c, {0, 1});
                 }}};
    if (n == "KDJ")   // K and D are averages of weight 1/3: the library's EMA of 5; J is left out
        return {{"TA-Lib", [last](Columns& c) {
                     int count;
                     TA_STOCH(0, last, c.high, c.low, c.close, 9, 5, kEma, 5, kEma, &c.begin[0],
                              &count, c.out[0].data(), c.out[1].data());
                     c.begin[1] = c.begin[0];
                     Maps(c, {1, 2});   // line 0 is RSV
                 }}};
    if (n == "RSI")
        return {{"TA-Lib", [last](Columns& c) {
                     const int periods[3] = {6, 12, 24};
                     for (int i = 0; i < 3; ++i) {
                         int count;
                         TA_RSI(0, last, c.close, periods[i], &c.begin[i], &count, c.out[i].data());
                     }
                     Maps(c, {1, 2, 3});   // line 0 is LC
                 }}};
    if (n == "BOLL")   // the library's deviation is over N, the engine's over N-1
        return {{"TA-Lib", [last](Columns& c) {
                     int count;
                     const double k = 2 * std::sqrt(20.0 / 19.0);
                     TA_BBANDS(0, last, c.close, 20, k, k, kSma, &c.begin[0], &count, c.out[1].data(),
                               c.out[0].data(), c.out[2].data());
                     c.begin[1] = c.begin[2] = c.begin[0];
                     Maps(c, {0, 1, 2});
                 }}};
    if (n == "SAR")
        return {{"TA-Lib", [last](Columns& c) {
                     int count;
                     TA_SAR(0, last, c.high, c.low, 0.02, 0.2, &c.begin[0], &count, c.out[0].data());
                     Maps(c, {0});
                 }}};
    if (n == "DEMA")
        return {{"TA-Lib", [last](Columns& c) {
                     int count;
                     TA_DEMA(0, last, c.close, 12, &c.begin[0], &count, c.out[0].data());
                     Maps(c, {0});
                 }}};
    if (n == "DMA")
        return {{"TA-Lib", [last, ma](Columns& c) {
                     int fast, slow;
                     ma(c.close, 0, 10, c.out[2].data(), &fast);
                     ma(c.close, 0, 50, c.out[3].data(), &slow);
                     for (int t = slow; t <= last; ++t)
                         c.out[0][size_t(t - slow)] = c.out[2][size_t(t - fast)] - c.out[3][size_t(t - slow)];
                     c.begin[0] = slow;
                     ma(c.out[0].data(), slow, 10, c.out[1].data(), &c.begin[1]);
                     Maps(c, {0, 1});
                 }}};
    if (n == "TRIX")
        return {{"TA-Lib", [last, withMean](Columns& c) {
                     int count;
                     TA_TRIX(0, last, c.close, 12, &c.begin[0], &count, c.out[0].data());
                     withMean(c, 9);
                     Maps(c, {1, 2});   // line 0 is TR
                 }}};
    if (n == "WR")   // the library's is below 0
        return {{"TA-Lib", [last](Columns& c) {
                     int count;
                     TA_WILLR(0, last, c.high, c.low, c.close, 10, &c.begin[0], &count, c.out[0].data());
                     c.scale[0] = -1;
                     Maps(c, {0});
                 }}};
    if (n == "CCI")
        return {{"TA-Lib", [last](Columns& c) {
                     int count;
                     TA_CCI(0, last, c.high, c.low, c.close, 14, &c.begin[0], &count, c.out[0].data());
                     Maps(c, {1});   // line 0 is TYP
                 }}};
    if (n == "ROC" || n == "MTM")
        return {{"TA-Lib", [last, withMean, roc = n == "ROC"](Columns& c) {
                     int count;
                     if (roc)
                         TA_ROC(0, last, c.close, 12, &c.begin[0], &count, c.out[0].data());
                     else
                         TA_MOM(0, last, c.close, 12, &c.begin[0], &count, c.out[0].data());
                     withMean(c, 6);
                 }}};
    if (n == "VOL")
        return {{"TA-Lib", [ma](Columns& c) {
                     ma(c.volume, 0, 5, c.out[0].data(), &c.begin[0]);
                     ma(c.volume, 0, 10, c.out[1].data(), &c.begin[1]);
                     Maps(c, {1, 2});
                 }}};
    if (n == "OBV")   // the library starts from the first bar's volume, the engine from 0
        return {{"TA-Lib", [last, withMean](Columns& c) {
                     int count;
                     TA_OBV(0, last, c.close, c.volume, &c.begin[0], &count, c.out[0].data());
                     withMean(c, 30);
                 }}};
    if (n == "EMA2" || n == "SMA3")
        return {{"TA-Lib", [ema, depth = n == "EMA2" ? 2 : 3, period = n == "EMA2" ? 5 : 9](Columns& c) {
                     const double* in = c.close;
                     int from = 0;
                     for (int i = 0; i < depth; ++i) {
                         ema(in, from, period, c.out[i].data(), &from);
                         in = c.out[i].data();
                     }
                     c.out[0].swap(c.out[depth - 1]);
                     c.begin[0] = from;
                     Maps(c, {0});
                 }}};
    if (n == "TEMA")
        return {{"TA-Lib", [last, ema](Columns& c) {
                     int count, from;
                     ema(c.close, 0, 9, c.out[2].data(), &from);
                     ema(c.out[2].data(), from, 9, c.out[0].data(), &c.begin[0]);
                     TA_TEMA(0, last, c.close, 9, &c.begin[1], &count, c.out[1].data());
                     Maps(c, {0, 1});
                 }}};
    return {};
}

std::vector<Library> TulipFor(const std::string& n, int bars)
{
    auto runOn = [](int size, TulipFn f, std::initializer_list<const double*> in, std::initializer_list<double> options,
                    std::initializer_list<double*> out) { f(size, std::data(in), std::data(options), std::data(out)); };
    auto run = [bars, runOn](TulipFn f, std::initializer_list<const double*> in, std::initializer_list<double> options,
                             std::initializer_list<double*> out) { runOn(bars, f, in, options, out); };
    if (n == "MA" || n == "EMA")
        return {{"Tulip", [run, isEma = n == "EMA"](Columns& c) {
                     const int periods[4] = {5, 10, 20, 60};
                     for (int i = 0; i < 4; ++i) {
                         run(isEma ? ti_ema : ti_sma, {c.close}, {double(periods[i])}, {c.out[i].data()});
                         c.begin[i] = isEma ? 0 : periods[i] - 1;
                     }
                     Maps(c, {0, 1, 2, 3});
                 }}};
    if (n == "MACD")
        return {{"Tulip", [run](Columns& c) {
                     run(ti_macd, {c.close}, {12, 26, 9}, {c.out[0].data(), c.out[1].data(), c.out[2].data()});
                     c.begin[0] = c.begin[1] = 25;
                     Maps(c, {0, 1});
                 }}};
    if (n == "KDJ")
        return {{"Tulip", [run](Columns& c) {
                     run(ti_stoch, {c.high, c.low, c.close}, {9, 3, 3},
                         {c.out[0].data(), c.out[1].data()});
                     c.begin[0] = c.begin[1] = 12;
                     Maps(c, {1, 2});
                 }}};
    if (n == "RSI")
        return {{"Tulip", [run](Columns& c) {
                     const int periods[3] = {6, 12, 24};
                     for (int i = 0; i < 3; ++i) {
                         run(ti_rsi, {c.close}, {double(periods[i])}, {c.out[i].data()});
                         c.begin[i] = periods[i];
                     }
                     Maps(c, {1, 2, 3});
                 }}};
    if (n == "BOLL")
        return {{"Tulip", [run](Columns& c) {
                     run(ti_bbands, {c.close}, {20, 2 * std::sqrt(20.0 / 19.0)},
                         {c.out[2].data(), c.out[0].data(), c.out[1].data()});
                     c.begin[0] = c.begin[1] = c.begin[2] = 19;
                     Maps(c, {0, 1, 2});
                 }}};
    if (n == "SAR")
        return {{"Tulip", [run](Columns& c) {
                     run(ti_psar, {c.high, c.low}, {0.02, 0.2}, {c.out[0].data()});
                     c.begin[0] = 1;
                     Maps(c, {0});
                 }}};
    if (n == "DEMA")
        return {{"Tulip", [run](Columns& c) {
                     run(ti_dema, {c.close}, {12}, {c.out[0].data()});
                     c.begin[0] = 22;
                     Maps(c, {0});
                 }}};
    // An indicator's line from bar `begin` and its mean.
    auto withMean = [runOn, bars](Columns& c, int begin, int period) {
        c.begin[0] = begin;
        runOn(bars - begin, ti_sma, {c.out[0].data()}, {double(period)}, {c.out[1].data()});
        c.begin[1] = begin + period - 1;
        Maps(c, {0, 1});
    };
    if (n == "DMA")
        return {{"Tulip", [run, withMean, bars](Columns& c) {
                     run(ti_sma, {c.close}, {10}, {c.out[2].data()});
                     run(ti_sma, {c.close}, {50}, {c.out[3].data()});
                     // the fast mean starts 40 bars before the slow one
                     for (int t = 49; t < bars; ++t)
                         c.out[0][size_t(t - 49)] = c.out[2][size_t(t - 9)] - c.out[3][size_t(t - 49)];
                     withMean(c, 49, 10);
                 }}};
    if (n == "TRIX")
        return {{"Tulip", [run, withMean](Columns& c) {
                     run(ti_trix, {c.close}, {12}, {c.out[0].data()});
                     withMean(c, 3 * 11 + 1, 9);
                     Maps(c, {1, 2});   // line 0 is TR
                 }}};
    if (n == "WR")
        return {{"Tulip", [run](Columns& c) {
                     run(ti_willr, {c.high, c.low, c.close}, {10}, {c.out[0].data()});
                     c.begin[0] = 9;
                     c.scale[0] = -1;
                     Maps(c, {0});
                 }}};
    if (n == "CCI")
        return {{"Tulip", [run](Columns& c) {
                     run(ti_cci, {c.high, c.low, c.close}, {14}, {c.out[0].data()});
                     c.begin[0] = 2 * 13;
                     Maps(c, {1});
                 }}};
    if (n == "ROC" || n == "MTM")   // the library's rate is a fraction
        return {{"Tulip", [run, withMean, roc = n == "ROC"](Columns& c) {
                     run(roc ? ti_roc : ti_mom, {c.close}, {12}, {c.out[0].data()});
                     withMean(c, 12, 6);
                     if (roc)
                         c.scale[0] = c.scale[1] = 100;
                 }}};
    if (n == "VOL")
        return {{"Tulip", [run](Columns& c) {
                     run(ti_sma, {c.volume}, {5}, {c.out[0].data()});
                     run(ti_sma, {c.volume}, {10}, {c.out[1].data()});
                     c.begin[0] = 4;
                     c.begin[1] = 9;
                     Maps(c, {1, 2});
                 }}};
    if (n == "OBV")
        return {{"Tulip", [run, withMean](Columns& c) {
                     run(ti_obv, {c.close, c.volume}, {}, {c.out[0].data()});
                     withMean(c, 0, 30);
                 }}};
    if (n == "EMA2" || n == "SMA3")
        return {{"Tulip", [run, depth = n == "EMA2" ? 2 : 3, period = n == "EMA2" ? 5.0 : 9.0](Columns& c) {
                     const double* in = c.close;
                     for (int i = 0; i < depth; ++i) {
                         run(ti_ema, {in}, {period}, {c.out[i].data()});
                         in = c.out[i].data();
                     }
                     c.out[0].swap(c.out[depth - 1]);
                     c.begin[0] = 0;
                     Maps(c, {0});
                 }}};
    if (n == "TEMA")
        return {{"Tulip", [run](Columns& c) {
                     run(ti_ema, {c.close}, {9}, {c.out[2].data()});
                     run(ti_ema, {c.out[2].data()}, {9}, {c.out[0].data()});
                     run(ti_tema, {c.close}, {9}, {c.out[1].data()});
                     c.begin[0] = 0;
                     c.begin[1] = 24;
                     Maps(c, {0, 1});
                 }}};
    return {};
}

// How far a library's outputs lie from the engine's figures after the first
// tenth of the bars (its warm-up, where it starts its averages otherwise), as
// a part of the line's largest value; negative when it gives no line.
double Deviation(const Columns& c, const CKtIndex& index, uint32_t bars)
{
    double worst = -1;
    for (int k = 0; k < 4; ++k) {
        if (c.line[k] < 0)
            continue;
        const CKtIndexVariable* line = index.GetLine(c.line[k]);
        if (!line)
            return -1;
        double scale = 0, largest = 0;
        for (uint32_t t = 0; t < bars; ++t)
            scale = std::max(scale, std::fabs(line->GetValue(t)));
        // The library's first output may come later than a tenth of a short series.
        for (uint32_t t = std::max(bars / 10, uint32_t(c.begin[k])); t < bars; ++t) {
            const double difference =
                std::fabs(c.scale[k] * c.out[k][t - uint32_t(c.begin[k])] - line->GetValue(t));
            largest = std::isnan(difference) ? HUGE_VAL : std::max(largest, difference);
        }
        worst = std::max(worst, scale > 0 ? largest / scale : largest);
    }
    return worst;
}

// A library computes the same values where it lies as close to them as the
// engine must lie to the formula language's own arithmetic.
constexpr double kSameFigures = 1e-12;

struct Side {
    double best = 1e9;
    void Take(double seconds) { best = std::min(best, seconds); }
};

struct Row {
    const TimedIndicator* timed;
    CKtIndex* index;
    std::vector<Library> libraries;
    std::vector<bool> same;   // per library: gives the engine's figures
    std::vector<double> deviation;
    // Per run: each side's best round.
    Side engine[kRuns], plain[kRuns], prices[kRuns];
    std::vector<Side> library[kRuns];
    std::unique_ptr<plain::Work> work;
    // Per library: its inputs and outputs of its own, so that one library
    // does not find in the caches what the other has just read or written.
    std::vector<std::unique_ptr<Columns>> columns;
    std::unique_ptr<Prices> made;   // the prices made again in a timed round
    unsigned reads = kClose;
    // The engine again at once, its columns still in the caches: what it
    // pays for finding them cold after the other rows.
    Side warm[kRuns];
    // The bars unchanged since the engine made its price columns (a formula
    // or a parameter changed): both sides read columns made before.
    Side unchanged[kRuns];
    std::vector<Side> libraryUnchanged[kRuns];
};

double Median(double a, double b, double c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

template <class F> double MedianOfRuns(F ratio) { return Median(ratio(0), ratio(1), ratio(2)); }

void RunSize(uint32_t count, int rounds, const char* only)
{
    const std::vector<KLineBar> bars = MakeBenchBars(count);
    // Held as a chart holds its bars, whose store stamps every write.
    KtBarStamp stamp;
    stamp.Written(bars.data());
    // Each library's price columns, shared by its rows as the engine's kept
    // columns are by the indicators.
    const Prices taLibPrices(bars), tulipPrices(bars);
    NameTableEntry instrument{};
    std::strcpy(instrument.code, "CU1009");
    instrument.priceDivisor = 100;

    std::vector<Row> rows;
    for (const TimedIndicator& timed : kTimedIndicators) {
        if (only && ("," + std::string(only) + ",").find("," + std::string(timed.name) + ",") == std::string::npos)
            continue;
        CKtIndex* index = TimedIndex(timed);
        if (!index) {
            std::printf("%s: not among the shipped indicators, or it does not compile\n", timed.name);
            std::exit(1);
        }
        Row row{&timed, index, TaLibFor(timed.name, int(count)), {}, {}, {}, {}, {}, {},
                std::make_unique<plain::Work>(count), {}, std::make_unique<Prices>(bars)};
        const std::string name = timed.name;
        row.reads = name == "KDJ" || name == "WR" || name == "CCI" ? kClose | kHigh | kLow
                    : name == "SAR"                              ? kHigh | kLow
                    : name == "VOL"                              ? kVolume
                    : name == "OBV"                              ? kClose | kVolume
                                                                 : kClose;
        for (Library& l : TulipFor(timed.name, int(count)))
            row.libraries.push_back(l);
        for (auto& sides : row.library)
            sides.resize(row.libraries.size());
        for (auto& sides : row.libraryUnchanged)
            sides.resize(row.libraries.size());
        for (const Library& l : row.libraries)
            row.columns.push_back(
                std::make_unique<Columns>(std::strcmp(l.name, "Tulip") == 0 ? tulipPrices : taLibPrices, count));
        rows.push_back(std::move(row));
    }
    // As a chart meets it: the store has just written the bars (a quote, a
    // new bar), so every calculation finds its kept price columns stale.
    auto calculateUnchanged = [&](Row& row) {
        row.index->Calculate(nullptr, "CU1009", 7, 1, &instrument, bars.data(), count, false, false);
    };
    auto calculate = [&](Row& row) {
        stamp.Written(bars.data());
        calculateUnchanged(row);
    };
    // The figures first: the plain loop must give the engine's to the bit.
    for (Row& row : rows) {
        calculate(row);
        row.timed->loop(bars, 100, *row.work);
        int column = 0;
        uint32_t bad = 0;
        for (const CKtIndexVariable* line = row.index->lines; line && column < 4; line = line->next) {
            if (!(line->flags & LINE_DRAWN))
                continue;
            for (uint32_t t = 0; t < count; ++t) {
                const double a = line->GetValue(t), b = row.work->lines[column][t];
                bad += std::memcmp(&a, &b, sizeof a) != 0;
            }
            ++column;
        }
        if (bad)
            std::printf("%s: the plain loop differs from the engine at %u values\n", row.timed->name, bad);
        for (size_t l = 0; l < row.libraries.size(); ++l) {
            row.libraries[l].calls(*row.columns[l]);
            row.deviation.push_back(Deviation(*row.columns[l], *row.index, count));
            row.same.push_back(row.deviation.back() >= 0 && row.deviation.back() <= kSameFigures);
        }
    }
    for (int run = 0; run < kRuns; ++run) {
        for (int round = 0; round < rounds; ++round) {
            for (Row& row : rows) {
                // Each side goes first in turn: the one after another finds
                // the bars in the processor's caches.
                const int sides = 3 + int(row.libraries.size());
                for (int i = 0; i < sides; ++i) {
                    const int side = (i + round) % sides;
                    const double t0 = CpuSeconds();
                    if (side == 0)
                        calculate(row);
                    else if (side == 1)
                        row.timed->loop(bars, 100, *row.work);
                    else if (side == 2)
                        MakePrices(bars, row.reads, *row.made);
                    else
                        row.libraries[size_t(side - 3)].calls(*row.columns[size_t(side - 3)]);
                    const double seconds = CpuSeconds() - t0;
                    (side == 0   ? row.engine[run]
                     : side == 1 ? row.plain[run]
                     : side == 2 ? row.prices[run]
                                 : row.library[run][size_t(side - 3)])
                        .Take(seconds);
                    if (side == 0) {
                        const double again = CpuSeconds();
                        calculate(row);
                        row.warm[run].Take(CpuSeconds() - again);
                    }
                }
            }
        }
        // Then on bars that stay unchanged: the engine's columns made once,
        // untimed, under one stamp.
        stamp.Written(bars.data());
        for (Row& row : rows)
            calculateUnchanged(row);
        for (int round = 0; round < rounds; ++round) {
            for (Row& row : rows) {
                const int sides = 1 + int(row.libraries.size());
                for (int i = 0; i < sides; ++i) {
                    const int side = (i + round) % sides;
                    const double t0 = CpuSeconds();
                    if (side == 0)
                        calculateUnchanged(row);
                    else
                        row.libraries[size_t(side - 1)].calls(*row.columns[size_t(side - 1)]);
                    const double seconds = CpuSeconds() - t0;
                    (side == 0 ? row.unchanged[run] : row.libraryUnchanged[run][size_t(side - 1)]).Take(seconds);
                }
            }
        }
    }

    std::printf("\n%u bars, %d runs of %d rounds; milliseconds are the median run's best round\n", count, kRuns,
                rounds);
    std::printf("%-6s %9s %9s %9s %9s %8s %8s %8s %8s %8s %8s  %-7s %s\n", "", "engine", "plain", "TA-Lib", "Tulip",
                "ns/bar", "/plain", "/library", "/lib+col", "/lib,kept", "warm", "library", "deviation TA-Lib, Tulip");
    for (Row& row : rows) {
        auto ms = [](const Side* sides) { return Median(sides[0].best, sides[1].best, sides[2].best) * 1e3; };
        const double perPlain = MedianOfRuns([&](int r) { return row.engine[r].best / row.plain[r].best; });
        // The faster library of those giving the same figures, run by run;
        // then with its price columns made from the bars.
        double perLibrary = 0, perLibraryColumns = 0, perLibraryUnchanged = 0;
        const char* which = "-";
        for (size_t l = 0; l < row.libraries.size(); ++l) {
            if (!row.same[l])
                continue;
            const double ratio =
                MedianOfRuns([&](int r) { return row.engine[r].best / row.library[r][l].best; });
            if (ratio > perLibrary) {
                perLibrary = ratio;
                which = row.libraries[l].name;
                perLibraryColumns = MedianOfRuns(
                    [&](int r) { return row.engine[r].best / (row.library[r][l].best + row.prices[r].best); });
                perLibraryUnchanged = MedianOfRuns(
                    [&](int r) { return row.unchanged[r].best / row.libraryUnchanged[r][l].best; });
            }
        }
        char libraryMs[2][16];
        for (int l = 0; l < 2; ++l) {
            const char* name = l == 0 ? "TA-Lib" : "Tulip";
            std::snprintf(libraryMs[l], sizeof libraryMs[l], "-");
            for (size_t k = 0; k < row.libraries.size(); ++k) {
                if (std::strcmp(row.libraries[k].name, name) != 0)
                    continue;
                Side sides[kRuns] = {row.library[0][k], row.library[1][k], row.library[2][k]};
                std::snprintf(libraryMs[l], sizeof libraryMs[l], "%.3f%s", ms(sides), row.same[k] ? "" : "*");
            }
        }
        char ratio[16] = "-", ratioColumns[16] = "-", ratioUnchanged[16] = "-";
        if (perLibrary > 0) {
            std::snprintf(ratio, sizeof ratio, "%.2f", perLibrary);
            std::snprintf(ratioColumns, sizeof ratioColumns, "%.2f", perLibraryColumns);
            std::snprintf(ratioUnchanged, sizeof ratioUnchanged, "%.2f", perLibraryUnchanged);
        }
        std::printf("%-6s %9.3f %9.3f %9s %9s %8.2f %8.2f %8s %8s %8s %8.3f  %-7s", row.timed->name, ms(row.engine),
                    ms(row.plain), libraryMs[0], libraryMs[1], ms(row.engine) * 1e6 / count, perPlain, ratio,
                    ratioColumns, ratioUnchanged, ms(row.warm), which);
        for (double d : row.deviation)
            std::printf(" %8.1e", d);
        std::printf("\n");
    }
    std::printf("(* the library lies further than %.0e from the engine's figures, as a part of a line's largest\n"
                "value, and is not compared; /lib+col adds the making of the library's price columns from the\n"
                "bars; /lib,kept times both on bars unchanged since the engine made its price columns, as after\n"
                "a formula or a parameter changed; warm is the engine run again at once, its columns still in\n"
                "the caches; ratios are medians of the runs' ratios)\n",
                kSameFigures);
}

} // namespace

// bench_formula_library [bars [indicator,...]]: one size, some rows.
int main(int argc, char** argv)
{
    // The libraries take their working columns from malloc at every call; a
    // heap that keeps what it is given back spares every side the page
    // faults of fresh memory, as in a program that has run for a while.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    TA_Initialize();
    // Rounds shrink with the bars so that every size takes about as long.
    const struct {
        uint32_t bars;
        int rounds;
    } sizes[] = {{10000, 300}, {100000, 40}, {1000000, 6}};
    if (argc > 1) {
        const uint32_t bars = uint32_t(std::strtoul(argv[1], nullptr, 10));
        RunSize(bars, std::max(6, int(4000000 / std::max(bars, 1u))), argc > 2 ? argv[2] : nullptr);
        return 0;
    }
    for (const auto& size : sizes)
        RunSize(size.bars, size.rounds, nullptr);
    return 0;
}
