// The trend chart's model: a layout of one day with seven overlays and of ten
// days, each against loading the same points, and counts of operator new
// after the first layout (a layout must allocate nothing once its buffers
// exist).
#include "charts/trend/MultiTrend.h"
#include "TrendBenchPane.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

using namespace trendbench;

namespace {
// Counts calls from the whole program, start-up included, so only a difference between two
// readings means anything. It is atomic because operator new may be called on any thread.
std::atomic<long> g_news{0};
}

// Replaces the global allocator for the entire executable. The standard operator new[] forwards to
// this one, so array allocations are counted as well.
void* operator new(size_t n)
{
    g_news.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure here, so a request for zero bytes
    // asks for one.
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// Memory from the operator new above comes from malloc, so each form of delete must hand it to
// free; the sized forms have no use for the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

void BM_LoadDayWithSevenOverlays(benchmark::State& state)
{
    Market& m = Data();
    const VIEW_ATTR_15 attr = m.Attr();
    CMultiTrend trend;
    for (auto _ : state) {
        trend.LoadLiveDay(m.points.data(), static_cast<int>(m.points.size()), attr);
        // Overlay slots 0 to 6 take names 1 to 7. The same CMultiTrend is loaded again in each
        // iteration, so later iterations meet an object that already holds a day and its overlays.
        for (int s = 0; s < 7; ++s)
            trend.LoadOverlay(m.points.data(), static_cast<int>(m.points.size()), STKPTR(Markets[0]->names[s + 1]), s);
        benchmark::DoNotOptimize(trend.Day(0));
    }
}
BENCHMARK(BM_LoadDayWithSevenOverlays);

void BM_LayoutDayWithSevenOverlays(benchmark::State& state)
{
    Market& m = Data();
    const VIEW_ATTR_15 attr = m.Attr();
    CMultiTrend trend;
    trend.LoadLiveDay(m.points.data(), static_cast<int>(m.points.size()), attr);
    for (int s = 0; s < 7; ++s)
        trend.LoadOverlay(m.points.data(), static_cast<int>(m.points.size()), STKPTR(Markets[0]->names[s + 1]), s);
    trend.SetRect(RECT{0, 0, 1280, 800});
    // This first layout stays outside both the timing and the count, because it is the one that
    // may create buffers.
    trend.Layout(attr, 60, 60, TREND_TITLE_STRIP, 40, TREND_TIME_STRIP);
    const long before = g_news.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(trend.Layout(attr, 60, 60, TREND_TITLE_STRIP, 40, TREND_TIME_STRIP));
    // An average over the iterations: 3 allocations in 1,000 layouts would show as 0.003, so even
    // a rare allocation keeps the figure from being exactly 0.
    state.counters["news_per_layout"] =
        benchmark::Counter(double(g_news.load() - before) / double(state.iterations()));
}
BENCHMARK(BM_LayoutDayWithSevenOverlays);

void BM_LoadTenDays(benchmark::State& state)
{
    Market& m = Data();
    const VIEW_ATTR_15 attr = m.Attr();
    for (auto _ : state) {
        // Built anew in each iteration, since a trend kept across iterations would go on receiving
        // nine more days each time. The measured time therefore includes its construction and
        // destruction.
        CMultiTrend trend;
        trend.LoadLiveDay(m.points.data(), static_cast<int>(m.points.size()), attr);
        for (int d = 0; d < 9; ++d)
            trend.InsertHistoryDay(m.points.data(), static_cast<int>(m.points.size()), attr);
        benchmark::DoNotOptimize(trend.Day(0));
    }
}
BENCHMARK(BM_LoadTenDays);

void BM_LayoutTenDays(benchmark::State& state)
{
    Market& m = Data();
    const VIEW_ATTR_15 attr = m.Attr();
    CMultiTrend trend;
    trend.LoadLiveDay(m.points.data(), static_cast<int>(m.points.size()), attr);
    for (int d = 0; d < 9; ++d)
        trend.InsertHistoryDay(m.points.data(), static_cast<int>(m.points.size()), attr);
    trend.SetRect(RECT{0, 0, 1280, 800});
    trend.Layout(attr, 60, 60, TREND_TITLE_STRIP, 40, TREND_TIME_STRIP);
    const long before = g_news.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(trend.Layout(attr, 60, 60, TREND_TITLE_STRIP, 40, TREND_TIME_STRIP));
    state.counters["news_per_layout"] =
        benchmark::Counter(double(g_news.load() - before) / double(state.iterations()));
}
BENCHMARK(BM_LayoutTenDays);

}  // namespace

// ---- The chart base's quote notice for an instrument it does not show ----------------

#include "charts/base/DrawView.h"
#include "pages/MultiViewMain.h"
#include "platform/App.h"

namespace {

// Adds nothing to the base but its constructors, so the benchmark measures the base's own Notify.
class BenchChart : public TDrawView {
public:
    using TDrawView::TDrawView;
};

void BM_NotifyOtherInstrument(benchmark::State& state)
{
    Data();
    PlatformInit(0, nullptr);
    // The form, page, attributes and chart are locals in this order, so they are destroyed in
    // reverse: the chart goes while the page and attributes it was given pointers to still exist.
    TForm host(nullptr);
    host.SetBounds(0, 0, 800, 600);
    TMultiViewMain page(&host, PAGE_NEW, nullptr);
    VIEW_ATTR_15 attr = Data().Attr();
    BenchChart chart(&page, &attr, nullptr, nullptr, nullptr);
    const STKPTR other(Markets[0]->names[3]);
    for (auto _ : state)
        benchmark::DoNotOptimize(chart.Notify(NOTIFY_QUOTE, other, 0, 1));
}
BENCHMARK(BM_NotifyOtherInstrument);

}  // namespace

// ---- Painting a trend pane and a tick chart at 1280 x 800 -------------------------------

#include "charts/trend/RendForm.h"
#include "foundation/DisplaySettings.h"
#include "marketdata/DataRecords.h"

namespace {

void BM_PaintTrendWithThreeOverlays(benchmark::State& state)
{
    PaneBench& p = Pane();
    // Set up once before the loop, so that only the painting is timed.
    ShowThreeOverlays(p);
    for (auto _ : state)
        p.view->PaintTrendChart();
}
BENCHMARK(BM_PaintTrendWithThreeOverlays)->Unit(benchmark::kMillisecond);

void BM_PaintTickChartOf5000Trades(benchmark::State& state)
{
    PaneBench& p = Pane();
    std::vector<TickRecord> trades(5000);
    for (int i = 0; i < 5000; ++i) {
        // Prices run from 399900 to 400099: trade 0 gives 399900, trade 1 gives 399937, trade 6
        // wraps round to 399922. As 37 and 200 share no factor, all 200 prices occur before the
        // pattern repeats.
        trades[i].price = 400000 + (i * 37 % 200) - 100;
        trades[i].volume = 1 + i % 9;
        trades[i].side = static_cast<uint8_t>(1 + i % 3);
        trades[i].extra = 100000 + i % 50;
    }
    const VIEW_ATTR_15 attr = Data().Attr();
    p.view->tick.zoom = 0.25f;
    p.view->tick.LoadTicks(trades.data(), 5000, attr);
    p.view->tick.SetMargins(p.view->chartRect, 60, 60, TREND_TITLE_STRIP, TREND_TIME_STRIP);
    // Layout is timed together with the paint here, unlike in the trend benchmark above; loading
    // and margins are left out.
    for (auto _ : state) {
        p.view->tick.Layout(attr);
        p.view->PaintTickChart();
    }
}
BENCHMARK(BM_PaintTickChartOf5000Trades)->Unit(benchmark::kMillisecond);

// The yardstick for the two paints: one solid fill of 1280 x 800 pixels into the pane's own
// bitmap.
void BM_PlainFill(benchmark::State& state)
{
    PaneBench& p = Pane();
    HDC window = GetDC(p.view->Handle());
    HDC dc = CreateCompatibleDC(window);
    // The memory DC needs the window's DC only while it is being created, so that one can go back
    // at once.
    ReleaseDC(p.view->Handle(), window);
    HGDIOBJ old = SelectObject(dc, p.view->chartBitmap);
    const RECT r{0, 0, 1280, 800};
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 0));
    for (auto _ : state)
        FillRect(dc, &r, brush);
    DeleteObject(brush);
    // The bitmap belongs to the pane and can be selected into only one DC at a time, so it is
    // taken out before this DC is deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
}
BENCHMARK(BM_PlainFill)->Unit(benchmark::kMillisecond);

}  // namespace
