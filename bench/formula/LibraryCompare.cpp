// The shipped indicators over the formula benchmark's 100,000 bars, beside
// their plain loops and beside the same indicators from a compiled C library
// (TA-Lib's core), in one run: rounds in turns, processor time, each side's
// best round. Built and run only by bench/compare-library, which compiles
// the library; it is no part of the program.
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "BenchBars.h"
#include "PlainIndicators.h"
#include "formula/KtIndex.h"

// The library's C interface, as far as these indicators call it. Its enums
// (return codes, average kinds) are ints.
extern "C" {
int TA_Initialize(void);
int TA_MA(int startIdx, int endIdx, const double inReal[], int period, int maType, int* outBegIdx, int* outCount,
          double out[]);
int TA_EMA(int startIdx, int endIdx, const double inReal[], int period, int* outBegIdx, int* outCount, double out[]);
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
}

namespace {

constexpr uint32_t kBars = 100000;
constexpr int kRounds = 40;
constexpr int kSma = 0, kEma = 1;

double CpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

// The library's inputs: it takes columns of prices, not bars.
struct Columns {
    std::vector<double> close, high, low;
    std::vector<double> out[4];
};

enum : unsigned { kClose = 1, kHigh = 2, kLow = 4 };

// The price columns the library reads, made from the bars as the engine
// makes its own.
void MakeColumns(const std::vector<KLineBar>& bars, unsigned which, Columns& c)
{
    for (size_t t = 0; t < bars.size(); ++t) {
        if (which & kClose)
            c.close[t] = bars[t].close / 100.0;
        if (which & kHigh)
            c.high[t] = bars[t].high / 100.0;
        if (which & kLow)
            c.low[t] = bars[t].low / 100.0;
    }
}

// The library's calls for each indicator at the shipped defaults. KDJ's K and
// D are averages of weight 1/3, which is the library's EMA of 5; its J line
// is left out, which favours the library.
using LibraryCalls = std::function<void(Columns&)>;

LibraryCalls LibraryFor(const char* name)
{
    const int last = int(kBars) - 1;
    const std::string n = name;
    if (n == "MA" || n == "EMA")
        return [last, ema = n == "EMA"](Columns& c) {
            const int periods[4] = {5, 10, 20, 60};
            for (int i = 0; i < 4; ++i) {
                int begin, count;
                if (ema)
                    TA_EMA(0, last, c.close.data(), periods[i], &begin, &count, c.out[i].data());
                else
                    TA_MA(0, last, c.close.data(), periods[i], kSma, &begin, &count, c.out[i].data());
            }
        };
    if (n == "MACD")
        return [last](Columns& c) {
            int begin, count;
            TA_MACD(0, last, c.close.data(), 12, 26, 9, &begin, &count, c.out[0].data(), c.out[1].data(),
                    c.out[2].data());
        };
    if (n == "KDJ")
        return [last](Columns& c) {
            int begin, count;
            TA_STOCH(0, last, c.high.data(), c.low.data(), c.close.data(), 9, 5, kEma, 5, kEma, &begin, &count,
                     c.out[0].data(), c.out[1].data());
        };
    if (n == "RSI")
        return [last](Columns& c) {
            const int periods[3] = {6, 12, 24};
            for (int i = 0; i < 3; ++i) {
                int begin, count;
                TA_RSI(0, last, c.close.data(), periods[i], &begin, &count, c.out[i].data());
            }
        };
    if (n == "BOLL")
        return [last](Columns& c) {
            int begin, count;
            TA_BBANDS(0, last, c.close.data(), 20, 2, 2, kSma, &begin, &count, c.out[1].data(), c.out[0].data(),
                      c.out[2].data());
        };
    if (n == "SAR")
        return [last](Columns& c) {
            int begin, count;
            TA_SAR(0, last, c.high.data(), c.low.data(), 0.02, 0.2, &begin, &count, c.out[0].data());
        };
    return nullptr;
}

} // namespace

int main()
{
    // The library takes its working columns from malloc at every call; a
    // heap that keeps what it is given back spares both sides the page
    // faults of fresh memory, as in a program that has run for a while.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    TA_Initialize();
    const std::vector<KLineBar> bars = MakeBenchBars(kBars);
    Columns columns;
    for (auto* column : {&columns.close, &columns.high, &columns.low, &columns.out[0], &columns.out[1],
                         &columns.out[2], &columns.out[3]})
        column->resize(kBars);
    MakeColumns(bars, kClose | kHigh | kLow, columns);
    NameTableEntry instrument{};
    std::strcpy(instrument.code, "CU1009");
    instrument.priceDivisor = 100;

    struct Row {
        const TimedIndicator* timed;
        CKtIndex* index;
        LibraryCalls library;
        unsigned reads;
        double engine = 1e9, plain = 1e9, library_ = 1e9, withColumns = 1e9;
    };
    std::vector<Row> rows;
    for (const TimedIndicator& timed : kTimedIndicators) {
        CKtIndex* index = ShippedIndicator(timed.name);
        if (!index) {
            std::printf("%s: not among the shipped indicators\n", timed.name);
            return 1;
        }
        const std::string name = timed.name;
        const unsigned reads = name == "KDJ" ? kClose | kHigh | kLow : name == "SAR" ? kHigh | kLow : kClose;
        rows.push_back({&timed, index, LibraryFor(timed.name), reads});
    }
    plain::Work work(kBars);
    // Round 0 pays for the pages of every output and is not counted.
    for (int round = 0; round <= kRounds; ++round) {
        for (Row& row : rows) {
            const double t0 = CpuSeconds();
            row.index->Calculate(nullptr, "CU1009", 7, 1, &instrument, bars.data(), kBars, false, false);
            const double t1 = CpuSeconds();
            row.timed->loop(bars, 100, work);
            const double t2 = CpuSeconds();
            row.library(columns);
            const double t3 = CpuSeconds();
            MakeColumns(bars, row.reads, columns);
            row.library(columns);
            const double t4 = CpuSeconds();
            if (round > 0) {
                row.engine = std::min(row.engine, t1 - t0);
                row.plain = std::min(row.plain, t2 - t1);
                row.library_ = std::min(row.library_, t3 - t2);
                row.withColumns = std::min(row.withColumns, t4 - t3);
            }
        }
    }
    // "library" is given its price columns; "+columns" also makes them from
    // the bars, as the engine and the plain loops do.
    std::printf("%-6s %9s %9s %9s %9s %7s %9s %9s\n", "", "engine", "plain", "library", "+columns", "/plain",
                "/library", "/+columns");
    for (const Row& row : rows)
        std::printf("%-6s %9.3f %9.3f %9.3f %9.3f %7.2f %9.2f %9.2f\n", row.timed->name, row.engine * 1e3,
                    row.plain * 1e3, row.library_ * 1e3, row.withColumns * 1e3, row.engine / row.plain,
                    row.engine / row.library_, row.engine / row.withColumns);
    std::printf("(milliseconds of processor time, best of %d rounds over %u bars)\n", kRounds, kBars);
    return 0;
}
