// The shipped indicators at their default parameters written as the plainest
// loops that give the formulas' figures to the bit: the same operations in
// the same order, no call through a pointer, no check at a bar that the
// arithmetic does not need. They are what the formula engine is measured by.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "formula/KtIndexManager.h"
#include "formula/KtIndexSource.h"
#include "marketdata/DataRecords.h"

namespace plain {

// Room for the columns of one indicator; kept between rounds like the
// engine's own buffers.
struct Work {
    explicit Work(size_t count) : close(count), up(count), all(count)
    {
        for (auto& line : lines)
            line.resize(count);
    }
    std::vector<double> close, up, all;
    std::vector<double> lines[4];
};

using Loop = void (*)(const std::vector<KLineBar>& bars, double divisor, Work& w);

inline void Closes(const std::vector<KLineBar>& bars, double divisor, double* out)
{
    for (size_t t = 0; t < bars.size(); ++t)
        out[t] = bars[t].close / divisor;
}

// MA(X,N): a running sum, the oldest value leaving before the newest enters.
inline void Ma(const double* x, size_t count, size_t n, double* out)
{
    double sum = 0;
    size_t t = 0;
    for (; t < n && t < count; ++t) {
        sum += x[t];
        out[t] = sum / double(t + 1);
    }
    for (; t < count; ++t) {
        sum -= x[t - n];
        sum += x[t];
        out[t] = sum / double(n);
    }
}

// Y = (A*X + B*Y') / C from Y(0) = X(0): EMA(X,N) is A=2, B=N-1, C=N+1 and
// SMA(X,N,M) A=M, B=N-M, C=N.
inline void Recursion(const double* x, size_t count, double a, double b, double c, double* out)
{
    double y = x[0];
    out[0] = y;
    for (size_t t = 1; t < count; ++t) {
        y = (a * x[t] + b * y) / c;
        out[t] = y;
    }
}

inline void Ema(const double* x, size_t count, double n, double* out) { Recursion(x, count, 2, n - 1, n + 1, out); }
inline void Sma(const double* x, size_t count, double n, double m, double* out)
{
    Recursion(x, count, m, n - m, n, out);
}

// The formula language's division: by zero gives the zero.
inline double Divide(double x, double y) { return y == 0 ? y : x / y; }

inline void MovingAverages(const std::vector<KLineBar>& bars, double divisor, Work& w)
{
    Closes(bars, divisor, w.close.data());
    const size_t periods[4] = {5, 10, 20, 60};
    for (int i = 0; i < 4; ++i)
        Ma(w.close.data(), bars.size(), periods[i], w.lines[i].data());
}

inline void ExponentialAverages(const std::vector<KLineBar>& bars, double divisor, Work& w)
{
    Closes(bars, divisor, w.close.data());
    const double periods[4] = {5, 10, 20, 60};
    for (int i = 0; i < 4; ++i)
        Ema(w.close.data(), bars.size(), periods[i], w.lines[i].data());
}

inline void Macd(const std::vector<KLineBar>& bars, double divisor, Work& w)
{
    const size_t count = bars.size();
    double *dif = w.lines[0].data(), *dea = w.lines[1].data(), *macd = w.lines[2].data(), *slow = w.up.data();
    Closes(bars, divisor, w.close.data());
    Ema(w.close.data(), count, 12, dif);
    Ema(w.close.data(), count, 26, slow);
    for (size_t t = 0; t < count; ++t)
        dif[t] -= slow[t];
    Ema(dif, count, 9, dea);
    for (size_t t = 0; t < count; ++t)
        macd[t] = (dif[t] - dea[t]) * 2;
}

inline void Kdj(const std::vector<KLineBar>& bars, double divisor, Work& w)
{
    const size_t count = bars.size(), n = 9;
    double* rsv = w.up.data();
    for (size_t t = 0; t < count; ++t) {
        const size_t first = t + 1 > n ? t + 1 - n : 0;
        int32_t high = bars[first].high, low = bars[first].low;
        for (size_t j = first + 1; j <= t; ++j) {
            high = std::max(high, bars[j].high);
            low = std::min(low, bars[j].low);
        }
        const double ll = low / divisor, hh = high / divisor;
        rsv[t] = Divide(bars[t].close / divisor - ll, hh - ll) * 100;
    }
    double *k = w.lines[0].data(), *d = w.lines[1].data(), *j = w.lines[2].data();
    Sma(rsv, count, 3, 1, k);
    Sma(k, count, 3, 1, d);
    for (size_t t = 0; t < count; ++t)
        j[t] = 3 * k[t] - 2 * d[t];
}

inline void Rsi(const std::vector<KLineBar>& bars, double divisor, Work& w)
{
    const size_t count = bars.size();
    double *close = w.close.data(), *up = w.up.data(), *all = w.all.data();
    Closes(bars, divisor, close);
    up[0] = all[0] = 0;   // bar 0 is its own bar before
    for (size_t t = 1; t < count; ++t) {
        const double diff = close[t] - close[t - 1];
        up[t] = diff >= 0 ? diff : 0;
        all[t] = std::fabs(diff);
    }
    const double periods[3] = {6, 12, 24};
    double* smoothed = w.lines[3].data();
    for (int i = 0; i < 3; ++i) {
        double* rsi = w.lines[i].data();
        Sma(up, count, periods[i], 1, rsi);
        Sma(all, count, periods[i], 1, smoothed);
        for (size_t t = 0; t < count; ++t)
            rsi[t] = Divide(rsi[t], smoothed[t]) * 100;
    }
}

inline void Boll(const std::vector<KLineBar>& bars, double divisor, Work& w)
{
    const size_t count = bars.size(), n = 20;
    const double* close = w.close.data();
    double *mid = w.lines[0].data(), *upper = w.lines[1].data(), *lower = w.lines[2].data();
    Closes(bars, divisor, w.close.data());
    Ma(close, count, n, mid);
    for (size_t t = 0; t < count; ++t) {
        // STD over the window afresh: the sums of a window start from zero.
        const size_t k = std::min(t + 1, n), first = t + 1 - k;
        double s = 0, s2 = 0;
        for (size_t i = first; i <= t; ++i) {
            s += close[i];
            s2 += close[i] * close[i];
        }
        const double var = k == 1 ? 0 : (double(k) * s2 - s * s) / (double(k) * double(k - 1));
        const double width = 2 * (var > 0 ? std::sqrt(var) : 0);
        upper[t] = mid[t] + width;
        lower[t] = mid[t] - width;
    }
}

// SAR(10,2,20): the stop starts at the extreme of the 10 bars before, and
// the extreme it moves toward is that of the last 10 bars after bar 0.
inline void Sar(const std::vector<KLineBar>& bars, double divisor, Work& w)
{
    const size_t count = bars.size(), n = 10;
    const double step = 2 * 0.01, limit = 20 * 0.01;
    auto hh = [&](size_t a, size_t b) {
        int32_t m = bars[a].high;
        for (size_t j = a + 1; j <= b; ++j)
            m = std::max(m, bars[j].high);
        return m / divisor;
    };
    auto ll = [&](size_t a, size_t b) {
        int32_t m = bars[a].low;
        for (size_t j = a + 1; j <= b; ++j)
            m = std::min(m, bars[j].low);
        return m / divisor;
    };
    double* out = w.lines[0].data();
    // Bar 0 is its own window and bar before: the stop starts at its
    // extreme and moves toward the other one.
    const bool falling = bars[0].open > bars[0].close;
    double sar = (falling ? bars[0].high : bars[0].low) / divisor;
    double ep = (falling ? bars[0].low : bars[0].high) / divisor;
    double af = std::min(step, limit);
    int state = falling ? -2 : 2;
    out[0] = sar;
    for (size_t t = 1; t < count; ++t) {
        const size_t first = t > n ? t - n : 0;
        const double high = bars[t].high / divisor, low = bars[t].low / divisor;
        switch (state) {
        case 1:
            sar = ll(first, t - 1);
            if (low >= sar) {
                state = 2;
                af = std::min(step, limit);
                ep = hh(first + 1, t);
            } else {
                state = -1;
            }
            break;
        case -1:
            sar = hh(first, t - 1);
            if (high > sar) {
                state = 1;
            } else {
                state = -2;
                af = std::min(step, limit);
                ep = ll(first + 1, t);
            }
            break;
        case 2:
            sar += (ep - sar) * af;
            if (sar <= low) {
                if (high > ep)
                    af = std::min(af + step, limit);
                ep = hh(first + 1, t);
            } else {
                state = -1;
            }
            break;
        default:
            sar += (ep - sar) * af;
            if (high > sar) {
                state = 1;
            } else {
                if (low < ep)
                    af = std::min(af + step, limit);
                ep = ll(first + 1, t);
            }
            break;
        }
        out[t] = sar;
    }
}

} // namespace plain

// The shipped indicator of that name as the program reads it from the
// source of the system store, or none.
inline CKtIndex* ShippedIndicator(const char* name)
{
    static CKtIndexManager* const manager = [] {
        auto* m = new CKtIndexManager;
        std::ifstream in(KT_INDEX_SOURCE, std::ios::binary);
        std::string error;
        ReadIndicatorSource(std::string(std::istreambuf_iterator<char>(in), {}), *m, &error);
        return m;
    }();
    return manager->FindIndex(name);
}

// The shipped indicators that the benchmarks time, with their plain loops.
struct TimedIndicator {
    const char* name;
    plain::Loop loop;
};
inline constexpr TimedIndicator kTimedIndicators[] = {
    {"MA", plain::MovingAverages}, {"EMA", plain::ExponentialAverages}, {"MACD", plain::Macd}, {"KDJ", plain::Kdj},
    {"RSI", plain::Rsi},           {"BOLL", plain::Boll},               {"SAR", plain::Sar},
};
