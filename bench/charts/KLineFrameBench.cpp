// A full-screen K-line pane of 5,000 day bars with K+MA, VOL and MACD: the
// repaint (render and composition) at the default zoom and at the narrowest,
// where every bar shows, and a mouse move with the cross-hair on; against
// copying the same frame's bytes once, in the same run. Run with
// QT_QPA_PLATFORM=offscreen.
#include "KLinePane.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

KLinePane& Chart()
{
    static KLinePane pane(5000, kWidth, kHeight);
    return pane;
}

void Repaint(benchmark::State& state, int zoom)
{
    TTechForm* chart = Chart().chart;
    if (!chart || chart->barCount == 0) {
        state.SkipWithError("no chart");
        return;
    }
    chart->SetZoomLevel(uint32_t(zoom));
    chart->RenderChart();
    for (auto _ : state) {
        chart->RenderChart();
        chart->RefreshChart(true);
    }
    state.counters["bars_shown"] = double(chart->slotCount);
    chart->SetZoomLevel(kDefaultZoomLevel);
}

void BM_KLineRepaint5000(benchmark::State& state) { Repaint(state, kDefaultZoomLevel); }
BENCHMARK(BM_KLineRepaint5000)->Unit(benchmark::kMillisecond);

void BM_KLineRepaint5000Narrowest(benchmark::State& state) { Repaint(state, 0); }
BENCHMARK(BM_KLineRepaint5000Narrowest)->Unit(benchmark::kMillisecond);

// A move that draws: title values, label boxes, the cross-hair and the bar panel.
void BM_KLineCrossHairMove5000(benchmark::State& state)
{
    TTechForm* chart = Chart().chart;
    if (!chart || chart->barCount == 0) {
        state.SkipWithError("no chart");
        return;
    }
    chart->RenderChart();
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

// The reference: one copy of a frame's 32-bit pixels.
void BM_FrameBytesCopy(benchmark::State& state)
{
    std::vector<uint32_t> from(size_t(kWidth) * kHeight, 0xFF102030u), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameBytesCopy)->Unit(benchmark::kMillisecond);

}  // namespace
