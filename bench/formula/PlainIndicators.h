// The shipped indicators at their default parameters, and the nested
// formulas the engine is measured on, written as a good programmer writes
// them: every line of an indicator in one loop over the bars, the price
// worked out where it is read, the smoothing factors worked out once, and the
// same operations in the same order as the engine, so that both give the same
// figures to the bit. They are what the formula engine is measured by.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "formula/KtIndexManager.h"
#include "formula/KtIndexSource.h"
#include "marketdata/DataRecords.h"

namespace plain {

// Room for the columns of one indicator; kept between rounds like the
// engine's own buffers.
struct Work {
    explicit Work(size_t count) : close(count)
    {
        for (auto& line : lines)
            line.resize(count);
    }
    std::vector<double> close;
    std::vector<double> lines[4];
    struct Point {
        size_t bar;
        int32_t price;
    };
    std::vector<Point> points;   // ZIG's turning points
};

using Loop = void (*)(const std::vector<KLineBar>& bars, double divisor, Work& w);

// Y = p X + q Y' with p = a/c and q = b/c for Y = (a X + b Y') / c: EMA(X,N)
// is a=2, b=N-1, c=N+1 and SMA(X,N,M) a=M, b=N-M, c=N.
struct Smoothing {
    double p, q;
    double y = 0;
    void Start(double x) { y = x; }
    double Step(double x) { return y = p * x + q * y; }
};
inline Smoothing Ema(double n) { return {2 / (n + 1), (n - 1) / (n + 1)}; }
inline Smoothing Sma(double n, double m) { return {m / n, (n - m) / n}; }

// The formula language's division: by zero gives the zero.
inline double Divide(double x, double y) { return y == 0 ? y : x / y; }

inline double Close(const std::vector<KLineBar>& bars, size_t t, double divisor) { return bars[t].close / divisor; }

// MA1..MA4: running sums over the closes, the oldest close leaving before the
// newest enters, times the reciprocal of the window's length; the window is
// shorter near the start.
inline void MovingAverages(const std::vector<KLineBar>& bars, double divisor, Work& w)
{
    const size_t n[4] = {5, 10, 20, 60};
    double sum[4] = {};
    double* c = w.close.data();
    for (size_t t = 0; t < bars.size(); ++t) {
        c[t] = Close(bars, t, divisor);
        for (int k = 0; k < 4; ++k) {
            if (t >= n[k])
                sum[k] -= c[t - n[k]];
            sum[k] += c[t];
            w.lines[k][t] = sum[k] * (1 / double(std::min(n[k], t + 1)));
        }
    }
}

inline void ExponentialAverages(const std::vector<KLineBar>& bars, double divisor, Work& w)
{
    Smoothing e[4] = {Ema(5), Ema(10), Ema(20), Ema(60)};
    if (bars.empty())
        return;
    const double c0 = Close(bars, 0, divisor);
    for (int k = 0; k < 4; ++k) {
        e[k].Start(c0);
        w.lines[k][0] = c0;
    }
    for (size_t t = 1; t < bars.size(); ++t) {
        const double c = Close(bars, t, divisor);
        for (int k = 0; k < 4; ++k)
            w.lines[k][t] = e[k].Step(c);
    }
}

inline void Macd(const std::vector<KLineBar>& bars, double divisor, Work& w)
{
    Smoothing fast = Ema(12), slow = Ema(26), signal = Ema(9);
    for (size_t t = 0; t < bars.size(); ++t) {
        const double c = Close(bars, t, divisor);
        double dif, dea;
        if (t == 0) {
            fast.Start(c);
            slow.Start(c);
            dif = c - c;
            signal.Start(dif);
            dea = dif;
        } else {
            dif = fast.Step(c) - slow.Step(c);
            dea = signal.Step(dif);
        }
        w.lines[0][t] = dif;
        w.lines[1][t] = dea;
        w.lines[2][t] = (dif - dea) * 2;
    }
}

// RSV over the last 9 bars' extremes, then K, D and J.
inline void Kdj(const std::vector<KLineBar>& bars, double divisor, Work& w)
{
    const size_t n = 9;
    Smoothing k = Sma(3, 1), d = Sma(3, 1);
    for (size_t t = 0; t < bars.size(); ++t) {
        const size_t first = t + 1 > n ? t + 1 - n : 0;
        int32_t high = bars[first].high, low = bars[first].low;
        for (size_t j = first + 1; j <= t; ++j) {
            high = std::max(high, bars[j].high);
            low = std::min(low, bars[j].low);
        }
        const double ll = low / divisor, hh = high / divisor;
        const double rsv = Divide(Close(bars, t, divisor) - ll, hh - ll) * 100;
        if (t == 0) {
            k.Start(rsv);
            d.Start(rsv);
        } else {
            d.Step(k.Step(rsv));
        }
        w.lines[0][t] = k.y;
        w.lines[1][t] = d.y;
        w.lines[2][t] = 3 * k.y - 2 * d.y;
    }
}

// Bar 0 is its own bar before, so its change is 0.
inline void Rsi(const std::vector<KLineBar>& bars, double divisor, Work& w)
{
    Smoothing up[3] = {Sma(6, 1), Sma(12, 1), Sma(24, 1)};
    Smoothing all[3] = {Sma(6, 1), Sma(12, 1), Sma(24, 1)};
    double before = bars.empty() ? 0 : Close(bars, 0, divisor);
    for (size_t t = 0; t < bars.size(); ++t) {
        const double c = Close(bars, t, divisor), diff = c - before;
        before = c;
        const double rise = diff >= 0 ? diff : 0, move = std::fabs(diff);
        for (int i = 0; i < 3; ++i) {
            if (t == 0) {
                up[i].Start(rise);
                all[i].Start(move);
            } else {
                up[i].Step(rise);
                all[i].Step(move);
            }
            w.lines[i][t] = Divide(up[i].y, all[i].y) * 100;
        }
    }
}

// MID is a running sum; STD sums its window afresh at every bar, as the
// formula language defines it.
inline void Boll(const std::vector<KLineBar>& bars, double divisor, Work& w)
{
    const size_t n = 20;
    double* c = w.close.data();
    double sum = 0;
    for (size_t t = 0; t < bars.size(); ++t) {
        c[t] = Close(bars, t, divisor);
        if (t >= n)
            sum -= c[t - n];
        sum += c[t];
        const size_t k = std::min(t + 1, n), first = t + 1 - k;
        const double mid = sum * (1 / double(k));
        double s = 0, s2 = 0;
        for (size_t i = first; i <= t; ++i) {
            s += c[i];
            s2 += c[i] * c[i];
        }
        const double var = k == 1 ? 0 : (double(k) * s2 - s * s) / (double(k) * double(k - 1));
        const double width = 2 * (var > 0 ? std::sqrt(var) : 0);
        w.lines[0][t] = mid;
        w.lines[1][t] = mid + width;
        w.lines[2][t] = mid - width;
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


// Chains of smoothings, each step reading the one before at the same bar.
template <int K> struct Chain {
    Smoothing s[K];
    void Start(double x)
    {
        for (Smoothing& e : s)
            e.Start(x);
    }
    void Step(double x)
    {
        for (Smoothing& e : s)
            x = e.Step(x);
    }
};

template <int K, class Out> void RunChain(const std::vector<KLineBar>& bars, double divisor, Chain<K> chain, Out out)
{
    for (size_t t = 0; t < bars.size(); ++t) {
        const double c = Close(bars, t, divisor);
        if (t == 0)
            chain.Start(c);
        else
            chain.Step(c);
        out(t, chain);
    }
}

// DEMA:2*EMA(C,12)-EMA(EMA(C,12),12);
inline void Dema(const std::vector<KLineBar>& bars, double divisor, Work& w)
{
    RunChain<2>(bars, divisor, {{Ema(12), Ema(12)}},
                [&](size_t t, const Chain<2>& e) { w.lines[0][t] = 2 * e.s[0].y - e.s[1].y; });
}

// EE:EMA(EMA(C,5),5);
inline void DoubleEma(const std::vector<KLineBar>& bars, double divisor, Work& w)
{
    RunChain<2>(bars, divisor, {{Ema(5), Ema(5)}}, [&](size_t t, const Chain<2>& e) { w.lines[0][t] = e.s[1].y; });
}

// SSS:SMA(SMA(SMA(C,5,1),5,1),5,1);
inline void TripleSma(const std::vector<KLineBar>& bars, double divisor, Work& w)
{
    RunChain<3>(bars, divisor, {{Sma(5, 1), Sma(5, 1), Sma(5, 1)}},
                [&](size_t t, const Chain<3>& e) { w.lines[0][t] = e.s[2].y; });
}

// T2:EMA(EMA(C,9),9);
// TEMA:3*EMA(C,9)-3*EMA(EMA(C,9),9)+EMA(EMA(EMA(C,9),9),9);
inline void Tema(const std::vector<KLineBar>& bars, double divisor, Work& w)
{
    RunChain<3>(bars, divisor, {{Ema(9), Ema(9), Ema(9)}}, [&](size_t t, const Chain<3>& e) {
        w.lines[0][t] = e.s[1].y;
        w.lines[1][t] = 3 * e.s[0].y - 3 * e.s[1].y + e.s[2].y;
    });
}


// A window's running sum as the formula language keeps it (SUM, MA): the
// oldest value leaves before the newest enters; the window is shorter near
// the start.
template <size_t N> struct Window {
    double ring[N] = {};
    size_t at = 0, count = 0;
    double sum = 0;
    double Add(double x)
    {
        if (count == N)
            sum -= ring[at];
        else
            ++count;
        ring[at] = x;
        at = at + 1 == N ? 0 : at + 1;
        return sum += x;
    }
    double Mean() const { return sum * (1 / double(count)); }
};

// The formula language's MAX: the first unless the second is larger.
inline double Max(double a, double b) { return a >= b ? a : b; }

// DMI(14,6): the true range and the directional moves summed over 14 bars,
// their ratios, ADX as their 6-bar mean and ADXR beside the ADX 6 bars
// before. Bar 0 is its own bar before.
inline void Dmi(const std::vector<KLineBar>& bars, double divisor, Work& w)
{
    constexpr size_t n = 14, m = 6;
    Window<n> tr, dmp, dmm;
    Window<m> dx;
    double pc = 0, ph = 0, pl = 0;
    for (size_t t = 0; t < bars.size(); ++t) {
        const double c = bars[t].close / divisor, h = bars[t].high / divisor, l = bars[t].low / divisor;
        if (t == 0) {
            pc = c;
            ph = h;
            pl = l;
        }
        const double hd = h - ph, ld = pl - l;
        tr.Add(Max(Max(h - l, std::fabs(h - pc)), std::fabs(l - pc)));
        dmp.Add(hd > 0 && hd > ld ? hd : 0);
        dmm.Add(ld > 0 && ld > hd ? ld : 0);
        const double pdi = Divide(dmp.sum * 100, tr.sum), mdi = Divide(dmm.sum * 100, tr.sum);
        dx.Add(Divide(std::fabs(mdi - pdi), mdi + pdi) * 100);
        const double adx = dx.Mean();
        w.lines[0][t] = pdi;
        w.lines[1][t] = mdi;
        w.lines[2][t] = adx;
        w.lines[3][t] = (adx + w.lines[2][t >= m ? t - m : 0]) / 2;
        pc = c;
        ph = h;
        pl = l;
    }
}

// DMA(10,50,10): the difference of two means of the close and its mean.
inline void Dma(const std::vector<KLineBar>& bars, double divisor, Work& w)
{
    Window<10> fast;
    Window<50> slow;
    Window<10> dif;
    for (size_t t = 0; t < bars.size(); ++t) {
        const double c = Close(bars, t, divisor);
        fast.Add(c);
        slow.Add(c);
        const double d = fast.Mean() - slow.Mean();
        dif.Add(d);
        w.lines[0][t] = d;
        w.lines[1][t] = dif.Mean();
    }
}

// TRIX(12,9): the change of a triple smoothing against the bar before, in
// hundredths, and its 9-bar mean.
inline void Trix(const std::vector<KLineBar>& bars, double divisor, Work& w)
{
    Chain<3> e{{Ema(12), Ema(12), Ema(12)}};
    Window<9> mean;
    double before = 0;
    for (size_t t = 0; t < bars.size(); ++t) {
        const double c = Close(bars, t, divisor);
        if (t == 0) {
            e.Start(c);
            before = c;
        } else {
            e.Step(c);
        }
        const double tr = e.s[2].y, trix = Divide(tr - before, before) * 100;
        before = tr;
        mean.Add(trix);
        w.lines[0][t] = trix;
        w.lines[1][t] = mean.Mean();
    }
}

// The highest high and lowest low of the last n bars, as integers.
inline void Extremes(const std::vector<KLineBar>& bars, size_t t, size_t n, int32_t* high, int32_t* low)
{
    const size_t first = t + 1 > n ? t + 1 - n : 0;
    int32_t hh = bars[first].high, ll = bars[first].low;
    for (size_t j = first + 1; j <= t; ++j) {
        hh = std::max(hh, bars[j].high);
        ll = std::min(ll, bars[j].low);
    }
    *high = hh;
    *low = ll;
}

// WR(10): where the close lies below the 10 bars' highest high.
inline void Wr(const std::vector<KLineBar>& bars, double divisor, Work& w)
{
    for (size_t t = 0; t < bars.size(); ++t) {
        int32_t high, low;
        Extremes(bars, t, 10, &high, &low);
        const double hh = high / divisor, ll = low / divisor;
        w.lines[0][t] = Divide(100 * (hh - Close(bars, t, divisor)), hh - ll);
    }
}

// CCI(14): the typical price against its mean, over its mean deviation; the
// deviation is summed afresh over each window, as the formula language
// defines it.
inline void Cci(const std::vector<KLineBar>& bars, double divisor, Work& w)
{
    constexpr size_t n = 14;
    double* typ = w.close.data();
    Window<n> mean;
    for (size_t t = 0; t < bars.size(); ++t) {
        typ[t] = (bars[t].high / divisor + bars[t].low / divisor + Close(bars, t, divisor)) / 3;
        mean.Add(typ[t]);
        const size_t k = std::min(t + 1, n), first = t + 1 - k;
        double s = 0;
        for (size_t i = first; i <= t; ++i)
            s += typ[i];
        const double centre = s / double(k);
        double d = 0;
        for (size_t i = first; i <= t; ++i)
            d += std::fabs(typ[i] - centre);
        w.lines[0][t] = Divide(typ[t] - mean.Mean(), 0.015 * (d / double(k)));
    }
}

// BIAS(6,12,24): the close against its means, in hundredths.
inline void Bias(const std::vector<KLineBar>& bars, double divisor, Work& w)
{
    Window<6> a;
    Window<12> b;
    Window<24> c;
    for (size_t t = 0; t < bars.size(); ++t) {
        const double x = Close(bars, t, divisor);
        a.Add(x);
        b.Add(x);
        c.Add(x);
        const double ma[3] = {a.Mean(), b.Mean(), c.Mean()};
        for (int k = 0; k < 3; ++k)
            w.lines[k][t] = Divide(x - ma[k], ma[k]) * 100;
    }
}

// ROC(12,6) and MTM(12,6): the change over 12 bars, relative or as it is,
// and its 6-bar mean. Before bar 0 stands bar 0.
template <bool Relative> void Change(const std::vector<KLineBar>& bars, double divisor, Work& w)
{
    constexpr size_t n = 12;
    double* c = w.close.data();
    Window<6> mean;
    for (size_t t = 0; t < bars.size(); ++t) {
        c[t] = Close(bars, t, divisor);
        const double before = c[t >= n ? t - n : 0];
        const double change = Relative ? Divide(100 * (c[t] - before), before) : c[t] - before;
        mean.Add(change);
        w.lines[0][t] = change;
        w.lines[1][t] = mean.Mean();
    }
}

// PSY(12,6): the share of the last 12 bars that closed higher, in
// hundredths, and its 6-bar mean.
inline void Psy(const std::vector<KLineBar>& bars, double divisor, Work& w)
{
    Window<12> rises;
    Window<6> mean;
    double before = bars.empty() ? 0 : Close(bars, 0, divisor);
    for (size_t t = 0; t < bars.size(); ++t) {
        const double c = Close(bars, t, divisor);
        const double psy = rises.Add(c > before ? 1 : 0) / 12 * 100;
        before = c;
        mean.Add(psy);
        w.lines[0][t] = psy;
        w.lines[1][t] = mean.Mean();
    }
}

// VOL(5,10): the volume and its means.
inline void Volume(const std::vector<KLineBar>& bars, double, Work& w)
{
    Window<5> a;
    Window<10> b;
    for (size_t t = 0; t < bars.size(); ++t) {
        const double v = bars[t].volume;
        a.Add(v);
        b.Add(v);
        w.lines[0][t] = v;
        w.lines[1][t] = a.Mean();
        w.lines[2][t] = b.Mean();
    }
}

// OBV(30): the volume added on a rising close and taken on a falling one,
// from bar 0 on, and its 30-bar mean.
inline void Obv(const std::vector<KLineBar>& bars, double divisor, Work& w)
{
    Window<30> mean;
    double obv = 0, before = bars.empty() ? 0 : Close(bars, 0, divisor);
    for (size_t t = 0; t < bars.size(); ++t) {
        const double c = Close(bars, t, divisor), v = bars[t].volume;
        obv += c > before ? v : c < before ? 0 - v : 0;
        before = c;
        mean.Add(obv);
        w.lines[0][t] = obv;
        w.lines[1][t] = mean.Mean();
    }
}

// ZIG(3,10): the closes' turning points where the close turns by 10% from
// the last extreme, then straight lines between them. Bar 0 and bar 1 start
// the line; the last bar ends it.
inline void ZigZag(const std::vector<KLineBar>& bars, double divisor, Work& w)
{
    const size_t count = bars.size();
    double* out = w.lines[0].data();
    if (count < 3) {
        for (size_t t = 0; t < count; ++t)
            out[t] = bars[t].close / divisor;
        return;
    }
    std::vector<Work::Point>& points = w.points;
    points.assign({{0, bars[0].close}, {1, bars[1].close}});
    size_t a = 0, b = 1;
    for (size_t i = 2; i < count; ++i) {
        const double pb = bars[b].close, price = bars[i].close;
        const bool rising = bars[a].close <= bars[b].close, priced = price != 0;
        if (priced && pb != 0 && (rising ? (pb - price) / pb : (price - pb) / pb) >= 0.1) {
            points.push_back({i, bars[i].close});
            a = b;
            b = i;
        } else if (priced && (pb == 0 || (rising ? price >= pb : price <= pb))) {
            points.back() = {i, bars[i].close};
            b = i;
        } else if (i + 1 == count) {
            points.push_back({i, bars[i].close});
        }
    }
    for (size_t k = 0; k + 1 < points.size(); ++k) {
        const Work::Point p = points[k], q = points[k + 1];
        const double slope = double(q.price) - p.price, length = double(q.bar - p.bar);
        for (size_t t = p.bar; t < q.bar; ++t)
            out[t] = (p.price + double(t - p.bar) * slope / length) / divisor;
    }
    out[points.back().bar] = points.back().price / divisor;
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

// The indicators that the benchmarks time, with their plain loops: shipped
// ones by name, the nested formulas by their text.
struct TimedIndicator {
    const char* name;
    plain::Loop loop;
    const char* formula = nullptr;   // none for a shipped indicator
};
inline constexpr TimedIndicator kTimedIndicators[] = {
    {"MA", plain::MovingAverages},
    {"EMA", plain::ExponentialAverages},
    {"MACD", plain::Macd},
    {"KDJ", plain::Kdj},
    {"RSI", plain::Rsi},
    {"BOLL", plain::Boll},
    {"SAR", plain::Sar},
    {"DEMA", plain::Dema, "DEMA:2*EMA(C,12)-EMA(EMA(C,12),12);"},
    {"EMA2", plain::DoubleEma, "EE:EMA(EMA(C,5),5);"},
    {"SMA3", plain::TripleSma, "SSS:SMA(SMA(SMA(C,5,1),5,1),5,1);"},
    {"DMI", plain::Dmi},
    {"DMA", plain::Dma},
    {"TRIX", plain::Trix},
    {"ZIGZAG", plain::ZigZag},
    {"WR", plain::Wr},
    {"CCI", plain::Cci},
    {"BIAS", plain::Bias},
    {"ROC", plain::Change<true>},
    {"MTM", plain::Change<false>},
    {"PSY", plain::Psy},
    {"VOL", plain::Volume},
    {"OBV", plain::Obv},
    {"TEMA", plain::Tema, "T2:EMA(EMA(C,9),9);TEMA:3*EMA(C,9)-3*EMA(EMA(C,9),9)+EMA(EMA(EMA(C,9),9),9);"},
};

// The indicator a timed row measures: shipped, or compiled from its text.
inline CKtIndex* TimedIndex(const TimedIndicator& timed)
{
    if (!timed.formula)
        return ShippedIndicator(timed.name);
    static std::map<std::string, std::unique_ptr<CKtIndex>> compiled;
    std::unique_ptr<CKtIndex>& index = compiled[timed.formula];
    if (!index) {
        index = std::make_unique<CKtIndex>();
        if (!index->Compile(timed.formula, true))
            index.reset();
    }
    return index.get();
}
