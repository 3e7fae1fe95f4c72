// The K-line chart's frame and its live quote: 500 day bars with K+MA, VOL
// and MACD painted into a 1280 x 800 off-screen bitmap in the chart's order
// (range, axis, lines) against a plain fill of that bitmap; and a live quote
// on the last bar (the merge, the chart's copy of the bars with its ex-rights
// pass, the incremental main graph) at 500 and 15,000 bars against the merge
// alone. Run with QT_QPA_PLATFORM=offscreen.
#include "DayBars.h"

#include "charts/kline/ExRights.h"
#include "charts/kline/KLineGeometry.h"
#include "formula/KtIndex.h"
#include "formula/KtIndexPane.h"
#include "foundation/DisplaySettings.h"
#include "foundation/EDibBitmap.h"
#include "platform/App.h"
#include "platform/Gdi.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 800, kAxis = 61;

std::vector<KLineBar> Bars(int n) { return DayBars(n, MakeBarTime(1990, 1, 2)); }

struct Setup {
    Setup()
    {
        static bool once = [] {
            PlatformInit(0, nullptr);
            for (int i = 0; i < kColorCount; ++i)
                ColorTable[i] = uint32_t(0x404040 + i * 0x030201);
            ColorTable[0] = 0;
            return true;
        }();
        (void)once;
        instrument.priceDivisor = 100;
        instrument.decimals = 2;
    }
    NameTableEntry instrument{};
};

void Compile(CKtIndex& k, const char* name, const char* formula)
{
    std::strcpy(k.name, name);
    k.Compile(formula, true);
    k.AssignDefaultColors(3);
}

struct Chart {
    Setup setup;
    std::vector<KLineBar> bars;
    std::vector<uint32_t> times;
    CKtIndex main, ma, vol, macd;
    EDibBitmap dib;
    HDC dc = nullptr;
    HGDIOBJ old = nullptr;

    explicit Chart(int n) : bars(Bars(n))
    {
        for (const KLineBar& b : bars)
            times.push_back(b.time);
        Compile(main, "K", "K:CLOSE,KSTICK;");
        Compile(ma, "MA", "MA1:MA(CLOSE,5);MA2:MA(CLOSE,10);MA3:MA(CLOSE,20);MA4:MA(CLOSE,60);");
        main.next = &ma;
        Compile(vol, "VOL", "VOLUME:VOL,VOLSTICK;MA1:MA(VOL,5);MA2:MA(VOL,10);");
        Compile(macd, "MACD", "DIF:EMA(CLOSE,12)-EMA(CLOSE,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2,COLORSTICK;");
        for (CKtIndex* k : {&main, &vol, &macd})
            k->Calculate(nullptr, "IF", 7, 1, &setup.instrument, bars.data(), uint32_t(bars.size()), true, false);
        dc = CreateCompatibleDC(nullptr);
        dib.Create(dc, kWidth, kHeight);
        old = dib.Select(dc);
    }
    ~Chart()
    {
        main.next = nullptr;
        dib.Unselect(old);
        DeleteDC(dc);
    }
    KtIndexPane Pane(int top, int bottom) const
    {
        KtIndexPane p;
        p.rect = RECT{kAxis, top, kWidth, bottom};
        const double slot = SlotWidth(kDefaultZoomLevel);
        p.visibleCount = std::min<uint32_t>(uint32_t(bars.size()), uint32_t((kWidth - kAxis) / slot));
        p.first = uint32_t(bars.size()) - p.visibleCount;
        p.barTimes = times.data();
        p.chartBarCount = uint32_t(times.size());
        p.bars = bars.data();
        p.barCount = uint32_t(bars.size());
        p.barWidth = ZoomTable[kDefaultZoomLevel].width;
        p.barGap = ZoomTable[kDefaultZoomLevel].spacing;
        return p;
    }
    void Frame()
    {
        HBRUSH back = CreateSolidBrush(0);
        RECT all{0, 0, kWidth, kHeight};
        FillRect(dc, &all, back);
        DeleteObject(back);
        const int t0 = 18, t1 = t0 + int((kHeight - 34) * 0.6), t2 = t1 + int((kHeight - 34) * 0.16),
                  t3 = kHeight - 16;
        const int tops[] = {t0, t1, t2}, bottoms[] = {t1, t2, t3};
        CKtIndex* areas[] = {&main, &vol, &macd};
        for (int i = 0; i < 3; ++i) {
            KtIndexPane p = Pane(tops[i], bottoms[i] - 3);
            double lo = 0, hi = 1;
            areas[i]->GetValueRange(p, lo, hi, true);
            p.minimum = lo;
            p.maximum = hi;
            areas[i]->DrawValueAxis(dib, p.rect, RECT{0, tops[i], kAxis, bottoms[i] - 3}, lo, hi, 0, 0, true, false, 1);
            areas[i]->Draw(dib, p, 1.0, true, true);
        }
    }
};

void BM_KLineFrame500(benchmark::State& state)
{
    Chart chart(500);
    for (auto _ : state) {
        chart.Frame();
        benchmark::DoNotOptimize(chart.dib.m_bits[0]);
    }
}
BENCHMARK(BM_KLineFrame500)->Unit(benchmark::kMillisecond);

void BM_PlainFill(benchmark::State& state)
{
    Chart chart(10);
    for (auto _ : state) {
        HBRUSH back = CreateSolidBrush(0x102030);
        RECT all{0, 0, kWidth, kHeight};
        FillRect(chart.dc, &all, back);
        DeleteObject(back);
        benchmark::DoNotOptimize(chart.dib.m_bits[0]);
    }
}
BENCHMARK(BM_PlainFill)->Unit(benchmark::kMillisecond);

// The series' own merge of a quote into the last bar.
void Merge(std::vector<KLineBar>& series, int32_t price)
{
    KLineBar& b = series.back();
    b.close = price;
    b.high = std::max(b.high, price);
    b.low = std::min(b.low, price);
    b.volume += 1;
}

void BM_QuoteMergeOnly(benchmark::State& state)
{
    std::vector<KLineBar> series = Bars(int(state.range(0)));
    int32_t price = series.back().close;
    for (auto _ : state) {
        Merge(series, ++price);
        benchmark::DoNotOptimize(series.back());
    }
}
BENCHMARK(BM_QuoteMergeOnly)->Arg(500)->Arg(15000)->Unit(benchmark::kMicrosecond);

void BM_QuoteOnLastBar(benchmark::State& state)
{
    const int n = int(state.range(0));
    Chart chart(n);
    std::vector<KLineBar> series = chart.bars;
    const WeightList weights{};
    int32_t price = series.back().close;
    for (auto _ : state) {
        Merge(series, ++price);
        std::memcpy(chart.bars.data(), series.data(), series.size() * sizeof(KLineBar));
        ApplyForwardAdjust(chart.bars.data(), uint32_t(n), weights);
        chart.main.Calculate(nullptr, "IF", 7, 1, &chart.setup.instrument, chart.bars.data(), uint32_t(n), false, true);
        benchmark::DoNotOptimize(chart.main.calcCount);
    }
}
BENCHMARK(BM_QuoteOnLastBar)->Arg(500)->Arg(15000)->Unit(benchmark::kMicrosecond);

} // namespace
