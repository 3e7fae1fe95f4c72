// A mouse move over a K-line pane with the cross-hair on (title values, label
// boxes, the XOR cross-hair and the bar panel, no render) against a full
// render and composition of the same pane in the same run: 500 day bars with
// K+MA, VOL and MACD at 1280 x 800. Run with QT_QPA_PLATFORM=offscreen.
#include "KLinePane.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

KLinePane& Chart()
{
    static KLinePane pane(500, 1280, 800);
    return pane;
}

double MicrosPerRender(TTechForm* chart, int n)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
        chart->RenderChart();
        chart->RefreshChart(true);
    }
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / n;
}

void BM_CrossHairMove(benchmark::State& state)
{
    TTechForm* chart = Chart().chart;
    if (!chart || chart->barCount == 0) {
        state.SkipWithError("no chart");
        return;
    }
    const double render = MicrosPerRender(chart, 20);
    const RECT plot = chart->PlotRect(0);
    int x = plot.left + 10;
    const int y = (plot.top + plot.bottom) / 2;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        x = x + 7 < plot.right - 10 ? x + 7 : plot.left + 10;
        chart->FormMouseMove(chart, TShiftState(), x, y);
    }
    const double move =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
        double(std::max<int64_t>(1, state.iterations()));
    state.counters["us_per_move"] = move;
    state.counters["us_per_render"] = render;
    state.counters["move_to_render"] = move / render;
}
BENCHMARK(BM_CrossHairMove)->Unit(benchmark::kMicrosecond);

void BM_FullRender(benchmark::State& state)
{
    TTechForm* chart = Chart().chart;
    if (!chart) {
        state.SkipWithError("no chart");
        return;
    }
    for (auto _ : state) {
        chart->RenderChart();
        chart->RefreshChart(true);
    }
}
BENCHMARK(BM_FullRender)->Unit(benchmark::kMicrosecond);

}  // namespace
