// A mouse move over a K-line pane with the cross-hair on (title values, label
// boxes, the XOR cross-hair and the bar panel, no render) against a full
// render and composition of the same pane in the same run: 500 day bars with
// K+MA, VOL and MACD at 1280 x 800. Run with QT_QPA_PLATFORM=offscreen.
#include "charts/kline/TechForm.h"
#include "formula/KtIndexManager.h"
#include "formula/KtIndexSource.h"
#include "foundation/DisplaySettings.h"
#include "foundation/UserFolder.h"
#include "marketdata/MarketData.h"
#include "pages/MultiViewMain.h"
#include "pages/PaneData.h"
#include "pages/ViewFactory.h"
#include "platform/App.h"
#include "platform/Path.h"
#include "platform/Time.h"
#include "platform/Win.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace {

constexpr int kBars = 500;

struct Pane {
    std::unique_ptr<TForm> host;
    std::unique_ptr<TMultiViewMain> page;
    TTechForm* chart = nullptr;

    Pane()
    {
        PlatformInit(0, nullptr);
        UserFolder = GetTempFolder() + "kt_bench_kline\\";
        static MarketInfoRecord info{};
        info.id = 2300;
        info.type = 1;
        std::strcpy(info.folder, "bench");
        std::strcpy(info.extension, "kt");
        info.capacity = 1;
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
        MarketCount = 1;
        TMarketData* m = Markets[0] = new TMarketData(0, &info);
        m->UpdateGroupPoints();
        NameTableEntry& e = m->names[0];
        std::strcpy(e.code, "IF2612");
        e.priceDivisor = 100;
        e.decimals = 2;
        e.multiplier = 300;
        e.volumeUnit = 1;
        m->count = 1;
        for (int i = 0; i < kColorCount; ++i)
            ColorTable[i] = uint32_t(0x404040 + i * 0x030201);
        ColorTable[0] = 0;
        std::ifstream in(KT_INDEX_SOURCE, std::ios::binary);
        std::string error;
        ReadIndicatorSource(std::string(std::istreambuf_iterator<char>(in), {}), GetKtIndexManager(), &error);
        RegisterKLineView();
        host = std::make_unique<TForm>(nullptr);
        host->SetBorderStyle(bsNone);
        host->SetBounds(0, 0, 1280, 800);
        host->Show();
        page = std::make_unique<TMultiViewMain>(host.get(), PAGE_NEW, nullptr);
        page->FormCreate();
        page->FormResize();
        TMultiViewChild* pane = page->Panes.GetAt(0);
        MVCDATA_16& d = *pane->Data;
        d.GraphCount = 3;
        std::memset(d.Graphs, 0, sizeof d.Graphs);
        std::strcpy(d.Graphs[0], "K");
        std::strcpy(d.Graphs[1], "VOL");
        std::strcpy(d.Graphs[2], "MACD");
        VIEW_ATTR_15 attr;
        MakeDefaultViewAttr(VIEW_KLINE, &attr);
        attr.Instrument = STKPTR(0, 0, 0);
        attr.Cycle = 8;
        chart = dynamic_cast<TTechForm*>(page->SwitchView(pane->Node, &attr, false, 0, false));
        if (!chart)
            return;
        // The pane lays itself out from the window messages.
        for (int i = 0; i < 30; ++i)
            ProcessMessages();
        // The bars go straight into the pane: no market tables or series here.
        chart->bars = Bars();
        chart->barCount = uint32_t(chart->bars.size());
        chart->BuildTimeAxis();
        chart->EvaluateIndicators(nullptr, false);
        chart->Panel2->SetVisible(true);
        chart->cursorVisible = true;
        chart->RenderChart();
        chart->RefreshChart(true);
    }
    static std::vector<KLineBar> Bars()
    {
        std::vector<KLineBar> bars(kBars);
        BarTime t = MakeBarTime(2023, 1, 2);
        for (int i = 0; i < kBars; ++i) {
            KLineBar& b = bars[size_t(i)];
            b.time = t;
            MinuteTimeAddDay(t);
            const double p = 390000 * (1 + 0.1 * std::sin(i / 17.0) + 0.02 * std::sin(i / 3.1));
            b.open = int32_t(p);
            b.close = int32_t(p * (1 + 0.01 * std::cos(i * 1.3)));
            b.high = std::max(b.open, b.close) + 3000;
            b.low = std::min(b.open, b.close) - 2500;
            b.volume = 1000 + 500 * std::fabs(std::sin(i * 0.7));
        }
        return bars;
    }
};

Pane& Chart()
{
    static Pane pane;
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
