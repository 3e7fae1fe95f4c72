// A full-screen K-line pane of 5,000 day bars with K+MA, VOL and MACD: the
// repaint (render and composition) at the default zoom and at the narrowest,
// and a mouse move with the cross-hair on; a pane wide enough for all 5,000
// bars at the narrowest zoom, repainted, and after a new bar its indicators
// worked out again and repainted; against copying the same frame's bytes
// once, in the same run. Run with QT_QPA_PLATFORM=offscreen.
#include "KLinePane.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

KLinePane& Chart()
{
    static KLinePane pane(5000, kWidth, kHeight);
    return pane;
}

// The pane's chart at the zoom, drawn once; null (the run skipped) when it has no bars.
TTechForm* ChartAt(benchmark::State& state, KLinePane& pane, int zoom)
{
    TTechForm* chart = pane.chart;
    if (!chart || chart->barCount == 0) {
        state.SkipWithError("no chart");
        return nullptr;
    }
    chart->SetZoomLevel(uint32_t(zoom));
    chart->RenderChart();
    return chart;
}

void Repaint(benchmark::State& state, int zoom)
{
    TTechForm* chart = ChartAt(state, Chart(), zoom);
    if (!chart)
        return;
    for (auto _ : state) {
        chart->RenderChart();
        chart->RefreshChart(true);
    }
    state.counters["bars_shown"] = double(chart->VisibleCount());
    chart->SetZoomLevel(kDefaultZoomLevel);
}

void BM_KLineRepaint5000(benchmark::State& state) { Repaint(state, kDefaultZoomLevel); }
BENCHMARK(BM_KLineRepaint5000)->Unit(benchmark::kMillisecond);

void BM_KLineRepaint5000Narrowest(benchmark::State& state) { Repaint(state, 0); }
BENCHMARK(BM_KLineRepaint5000Narrowest)->Unit(benchmark::kMillisecond);

// A move that draws: title values, label boxes, the cross-hair and the bar panel.
void BM_KLineCrossHairMove5000(benchmark::State& state)
{
    TTechForm* chart = ChartAt(state, Chart(), kDefaultZoomLevel);
    if (!chart)
        return;
    chart->RefreshChart(true);
    const RECT plot = chart->PlotRect(0);
    int x = plot.left + 10;
    const int y = (plot.top + plot.bottom) / 2;
    for (auto _ : state) {
        x = x + 7 < plot.right - 10 ? x + 7 : plot.left + 10;
        chart->FormMouseMove(chart, TShiftState(), x, y);
    }
}
BENCHMARK(BM_KLineCrossHairMove5000)->Unit(benchmark::kMicrosecond);

// Half a pixel a bar at the narrowest zoom: 5,000 bars need 2,500 columns
// of plot beside the value axis and the side panel.
constexpr int kAllBarsWidth = 3000;

KLinePane& WideChart()
{
    static KLinePane pane(5000, kAllBarsWidth, kHeight);
    return pane;
}

void BM_KLineRepaintAll5000Bars(benchmark::State& state)
{
    TTechForm* chart = ChartAt(state, WideChart(), 0);
    if (!chart)
        return;
    if (chart->VisibleCount() < 5000)
        state.SkipWithError("not every bar shows");
    for (auto _ : state) {
        chart->RenderChart();
        chart->RefreshChart(true);
    }
    state.counters["bars_shown"] = double(chart->VisibleCount());
}
BENCHMARK(BM_KLineRepaintAll5000Bars)->Unit(benchmark::kMillisecond);

// A new day's bar: the time axis, every indicator worked out again over the
// 5,001 bars and the repaint; the bar then goes again, untimed.
void BM_KLineNewBarRecalcRepaint(benchmark::State& state)
{
    TTechForm* chart = ChartAt(state, WideChart(), 0);
    if (!chart)
        return;
    chart->bars.resize(size_t(chart->barCount));
    for (auto _ : state) {
        KLineBar next = chart->bars.back();
        MinuteTimeAddDay(next.time);
        next.close += 3;
        next.high = std::max(next.high, next.close);
        chart->bars.push_back(next);
        chart->barCount = uint32_t(chart->bars.size());
        chart->BuildTimeAxis();
        chart->EvaluateIndicators(nullptr, false);
        chart->RenderChart();
        chart->RefreshChart(true);
        state.PauseTiming();
        chart->bars.pop_back();
        chart->barCount = uint32_t(chart->bars.size());
        chart->BuildTimeAxis();
        state.ResumeTiming();
    }
    state.counters["bars_shown"] = double(chart->VisibleCount());
}
BENCHMARK(BM_KLineNewBarRecalcRepaint)->Unit(benchmark::kMillisecond);

// The references: one copy of a frame's 32-bit pixels, full screen and
// the wide pane's.
void FrameBytesCopy(benchmark::State& state, int width)
{
    std::vector<uint32_t> from(size_t(width) * kHeight, 0xFF102030u), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

void BM_FrameBytesCopy(benchmark::State& state) { FrameBytesCopy(state, kWidth); }
BENCHMARK(BM_FrameBytesCopy)->Unit(benchmark::kMillisecond);

void BM_WideFrameBytesCopy(benchmark::State& state) { FrameBytesCopy(state, kAllBarsWidth); }
BENCHMARK(BM_WideFrameBytesCopy)->Unit(benchmark::kMillisecond);

}  // namespace
