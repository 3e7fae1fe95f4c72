// The trend pane's cross-hair: a mouse move over the day with three overlays
// against a full paint of the same pane in the same run, and the side panel's
// quote page drawn once per quote. Run with QT_QPA_PLATFORM=offscreen.
#include "TrendBenchPane.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

using namespace trendbench;

double MicrosPerPaint(TRendForm* view, int n)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i)
        view->PaintTrendChart();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / n;
}

void BM_TrendCrossHairMove(benchmark::State& state)
{
    PaneBench& p = Pane();
    ShowThreeOverlays(p);
    TRendForm* view = p.view;
    const double paint = MicrosPerPaint(view, 20);
    view->cursorVisible = true;
    RECT plot{};
    view->trend.GetPlotRect(plot);
    int x = plot.left + 10;
    const int y = (plot.top + plot.bottom) / 3;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        x = x + 7 < plot.right - 10 ? x + 7 : plot.left + 10;
        view->FormMouseMove(view, TShiftState(), x, y);
    }
    const double move = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
                        double(std::max<int64_t>(1, state.iterations()));
    const bool drawn = view->crossPoint.x != 0;
    view->EraseCrossHair();
    view->cursorVisible = false;
    if (!drawn) {
        state.SkipWithError("no cross-hair drawn");
        return;
    }
    state.counters["us_per_move"] = move;
    state.counters["us_per_paint"] = paint;
    state.counters["move_to_paint"] = move / paint;
}
BENCHMARK(BM_TrendCrossHairMove)->Unit(benchmark::kMicrosecond);

// Each quote moves the last price, so that values and colours change. The
// paint lays the page out and copies it; a quote in the running program takes
// QuotePageChanged, which redraws only the changed items onto the window.
void QuotePagePerQuote(benchmark::State& state, bool asAQuote)
{
    PaneBench& p = Pane();
    TRendForm* view = p.view;
    view->Panel1->SetVisible(true);
    RealQuoteRecord& q = Markets[0]->quotes[0];
    const int32_t reference = q.prevClose;
    view->PaintQuotePage();
    int step = 0;
    for (auto _ : state) {
        step = (step + 1) % 40;
        q.last = reference + (step - 20) * 20;
        q.high = std::max(q.high, q.last);
        if (asAQuote)
            view->QuotePageChanged();
        else
            view->PaintQuotePage();
    }
    q.last = reference;
    if (view->quotePageHeight <= 0)
        state.SkipWithError("no quote page");
    state.counters["page_height"] = view->quotePageHeight;
}
void BM_QuotePagePerQuote(benchmark::State& state) { QuotePagePerQuote(state, false); }
BENCHMARK(BM_QuotePagePerQuote)->Unit(benchmark::kMicrosecond);

void BM_QuotePageChangedPerQuote(benchmark::State& state) { QuotePagePerQuote(state, true); }
BENCHMARK(BM_QuotePageChangedPerQuote)->Unit(benchmark::kMicrosecond);

}  // namespace
