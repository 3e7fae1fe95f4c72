// The trend chart's model: a layout of one day with seven overlays and of ten
// days, each against loading the same points, and counts of operator new
// after the first layout (a layout must allocate nothing once its buffers
// exist).
#include "charts/trend/MultiTrend.h"
#include "foundation/UserFolder.h"
#include "marketdata/MarketData.h"
#include "pages/ViewAttr.h"
#include "platform/Path.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {
std::atomic<long> g_news{0};
}

void* operator new(size_t n)
{
    g_news.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

constexpr int kInstruments = 8;

// One futures market trading 09:30-11:30 and 13:00-15:00 with eight contracts.
struct Market {
    std::vector<TrendPoint> points;
    Market()
    {
        static MarketInfoRecord info{};
        info.id = 2300;
        info.type = 1;
        std::strcpy(info.folder, "bench");
        std::strcpy(info.extension, "kt");
        info.capacity = kInstruments;
        info.groupCount = 1;
        info.dayStart = 9 * 60 + 15;
        info.dayEnd = 15 * 60 + 15;
        MarketGroup& g = info.groups[0];
        g.type = 101;
        g.periodCount = 2;
        g.periodBegin[0] = 9 * 60 + 30;
        g.periodEnd[0] = 11 * 60 + 30;
        g.periodBegin[1] = 13 * 60;
        g.periodEnd[1] = 15 * 60;
        UserFolder = GetTempFolder() + "kt_bench_charts\\";
        MarketCount = 1;
        TMarketData* m = Markets[0] = new TMarketData(0, &info);
        m->UpdateGroupPoints();
        for (int i = 0; i < kInstruments; ++i) {
            NameTableEntry& e = m->names[i];
            std::snprintf(e.code, sizeof e.code, "IF26%02d", i + 1);
            e.priceDivisor = 100;
            e.decimals = 2;
            e.multiplier = 300;
            e.volumeUnit = 1;
            e.market = 0;
            e.index = static_cast<uint16_t>(i);
            m->quotes[i].prevClose = m->quotes[i].prevSettlement = 400000;
            m->quotes[i].last = 400000;
        }
        m->count = kInstruments;
        double volume = 0;
        int seed = 7;
        for (int q = 0; q < 241; ++q) {
            seed = seed * 1103515245 + 12345;
            TrendPoint p{};
            p.price = 400000 + (seed >> 18 & 2047) - 1024;
            volume += 1 + (seed >> 16 & 31);
            p.volume = volume;
            p.amount = volume * p.price * 3;
            p.openInterest = 100000 + (seed >> 20 & 255);
            p.averagePrice = 400000;
            points.push_back(p);
        }
    }
    VIEW_ATTR_15 Attr() const
    {
        VIEW_ATTR_15 a{VIEW_ATTR_15::Blank{}};
        a.ViewKind = VIEW_TREND;
        a.Instrument = STKPTR(Markets[0]->names[0]);
        return a;
    }
};

Market& Data()
{
    static Market market;
    return market;
}

void BM_LoadDayWithSevenOverlays(benchmark::State& state)
{
    Market& m = Data();
    const VIEW_ATTR_15 attr = m.Attr();
    CMultiTrend trend;
    for (auto _ : state) {
        trend.LoadLiveDay(m.points.data(), static_cast<int>(m.points.size()), attr);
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
    trend.Layout(attr, 60, 60, TREND_TITLE_STRIP, 40, TREND_TIME_STRIP);
    const long before = g_news.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(trend.Layout(attr, 60, 60, TREND_TITLE_STRIP, 40, TREND_TIME_STRIP));
    state.counters["news_per_layout"] =
        benchmark::Counter(double(g_news.load() - before) / double(state.iterations()));
}
BENCHMARK(BM_LayoutDayWithSevenOverlays);

void BM_LoadTenDays(benchmark::State& state)
{
    Market& m = Data();
    const VIEW_ATTR_15 attr = m.Attr();
    for (auto _ : state) {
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

class BenchChart : public TDrawView {
public:
    using TDrawView::TDrawView;
};

void BM_NotifyOtherInstrument(benchmark::State& state)
{
    Data();
    PlatformInit(0, nullptr);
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

struct PaneBench {
    TForm host{nullptr};
    std::unique_ptr<TMultiViewMain> page;
    TRendForm* view = nullptr;
    PaneBench()
    {
        Data();
        PlatformInit(0, nullptr);
        // A readable theme without files: light lines on black.
        for (int i = 0; i < kColorCount; ++i)
            ColorTable[i] = i == 0 ? RGB(0, 0, 0) : RGB(200, 60 + i, 60);
        for (FontEntry& f : FontTable) {
            std::strcpy(f.face, "Tahoma");
            f.height = 12;
        }
        host.SetBounds(0, 0, 1280 + 200, 800);
        page = std::make_unique<TMultiViewMain>(&host, PAGE_NEW, nullptr);
        VIEW_ATTR_15 attr = Data().Attr();
        attr.Flags = 0;
        view = new TRendForm(page.get(), &attr, nullptr, nullptr, nullptr);
        view->SetBounds(0, 0, 1280, 800);
        view->InitView();
        view->chartRect = RECT{0, 0, 1280, 800};
        HDC dc = GetDC(view->Handle());
        view->chartBitmap = CreateCompatibleBitmap(dc, 1280, 800);
        ReleaseDC(view->Handle(), dc);
    }
};

PaneBench& Pane()
{
    static PaneBench pane;
    return pane;
}

void BM_PaintTrendWithThreeOverlays(benchmark::State& state)
{
    PaneBench& p = Pane();
    Market& m = Data();
    const VIEW_ATTR_15 attr = m.Attr();
    p.view->trend.LoadLiveDay(m.points.data(), static_cast<int>(m.points.size()), attr);
    for (int s = 0; s < 3; ++s)
        p.view->trend.LoadOverlay(m.points.data(), static_cast<int>(m.points.size()), STKPTR(Markets[0]->names[s + 1]), s);
    p.view->overlaysActive = true;
    p.view->LayoutTrendChart();
    for (auto _ : state)
        p.view->PaintTrendChart();
}
BENCHMARK(BM_PaintTrendWithThreeOverlays)->Unit(benchmark::kMillisecond);

void BM_PaintTickChartOf5000Trades(benchmark::State& state)
{
    PaneBench& p = Pane();
    std::vector<TickRecord> trades(5000);
    for (int i = 0; i < 5000; ++i) {
        trades[i].price = 400000 + (i * 37 % 200) - 100;
        trades[i].volume = 1 + i % 9;
        trades[i].side = static_cast<uint8_t>(1 + i % 3);
        trades[i].extra = 100000 + i % 50;
    }
    const VIEW_ATTR_15 attr = Data().Attr();
    p.view->tick.zoom = 0.25f;
    p.view->tick.LoadTicks(trades.data(), 5000, attr);
    p.view->tick.SetMargins(p.view->chartRect, 60, 60, TREND_TITLE_STRIP, TREND_TIME_STRIP);
    for (auto _ : state) {
        p.view->tick.Layout(attr);
        p.view->PaintTickChart();
    }
}
BENCHMARK(BM_PaintTickChartOf5000Trades)->Unit(benchmark::kMillisecond);

void BM_PlainFill(benchmark::State& state)
{
    PaneBench& p = Pane();
    HDC window = GetDC(p.view->Handle());
    HDC dc = CreateCompatibleDC(window);
    ReleaseDC(p.view->Handle(), window);
    HGDIOBJ old = SelectObject(dc, p.view->chartBitmap);
    const RECT r{0, 0, 1280, 800};
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 0));
    for (auto _ : state)
        FillRect(dc, &r, brush);
    DeleteObject(brush);
    SelectObject(dc, old);
    DeleteDC(dc);
}
BENCHMARK(BM_PlainFill)->Unit(benchmark::kMillisecond);

}  // namespace
