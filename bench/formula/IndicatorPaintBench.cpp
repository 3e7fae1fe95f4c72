// One repaint of a K-line chart's indicator panes on a 1280 x 800 off-screen
// surface: the main pane (candles and four moving averages), VOL and MACD
// over 500 visible bars, each pane through its range, backgrounds, axis and
// lines. Reports the time of a plain fill of the whole surface and the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "formula/KtIndex.h"
#include "formula/KtIndexPane.h"
#include "foundation/DisplaySettings.h"
#include "foundation/EDibBitmap.h"
#include "platform/App.h"

namespace {

// The axis strip takes the right 72 pixels, which leaves the panes 1208 wide.
constexpr int kWidth = 1280, kHeight = 800, kAxis = 72;
constexpr uint32_t kBars = 2000, kVisible = 500;

struct Chart {
    std::vector<KLineBar> bars;
    std::vector<uint32_t> times;
    NameTableEntry instrument{};
    CKtIndex k, ma, vol, macd;
    HDC dc = nullptr;
    EDibBitmap surface;
    HBRUSH background = nullptr;

    Chart()
    {
        // Must come before PlatformInit, because Qt reads this variable when the application
        // object is created. The final 0 keeps a value already set in the environment.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        PlatformInit(0, nullptr);
        const uint32_t scheme[] = {0x000000, 0x00E600, 0x3C3CFF, 0x808080, 0xA04040, 0xFFFFFF, 0x00FFFF,
                                   0xFF00FF, 0x00FF00, 0xFFC000, 0x0080FF, 0x000080, 0xC0C0C0};
        // Fills entries 0 to 12; entry 0 also becomes the background brush below.
        std::memcpy(ColorTable, scheme, sizeof scheme);
        ColorTable[28] = 0x808080;
        ColorTable[42] = 0x00FFFF;
        FontTable[5] = FontEntry{0, "Arial", 12};
        KLineMode = 1;
        AntiAlias = 1;
        // The fixed seed gives the same bars in each run, so timings of different runs can be
        // compared.
        std::mt19937 rng(7);
        int32_t price = 350000;
        for (uint32_t i = 0; i < kBars; ++i) {
            KLineBar b{};
            // Packs year, month and day with 28 days to a month and 336 bars to a year, so times
            // always rise. Bar 400 gets year 2001, month 3, day 9.
            b.time = (2000u + i / 336) << 20 | (1u + i / 28 % 12) << 16 | (1u + i % 28) << 11;
            b.open = price + int32_t(rng() % 801) - 400;
            b.close = b.open + int32_t(rng() % 2401) - 1200;
            // High and low start from the outer ends of the body, so no candle has a wick inside
            // it.
            b.high = std::max(b.open, b.close) + int32_t(rng() % 600);
            b.low = std::min(b.open, b.close) - int32_t(rng() % 600);
            b.volume = 20000 + rng() % 60000;
            price = b.close;
            bars.push_back(b);
            times.push_back(b.time);
        }
        std::strcpy(instrument.code, "CU1009");
        instrument.priceDivisor = 100;
        instrument.decimals = 2;
        // Load calculates at once, so the bars and the instrument must be complete by now.
        Load(k, "K:CLOSE,KSTICK;");
        k.flags = 2;
        Load(ma, "MA5:MA(CLOSE,5);MA10:MA(CLOSE,10);MA20:MA(CLOSE,20);MA60:MA(CLOSE,60);");
        ma.flags = 1;
        // Frame never names ma; the averages reach the main pane through this link from k.
        k.next = &ma;
        Load(vol, "VOLUME:VOL,VOLSTICK;MA1:MA(VOL,5);MA2:MA(VOL,10);");
        Load(macd, "DIF:EMA(CLOSE,12)-EMA(CLOSE,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2,COLORSTICK;");
        dc = CreateCompatibleDC(nullptr);
        surface.Create(dc, kWidth, kHeight);
        surface.Select(dc);
        background = CreateSolidBrush(ColorTable[0]);
    }
    ~Chart()
    {
        // Members are destroyed in reverse order, so ma is gone before k; the link is cut first so
        // that k does not point to a dead object.
        k.next = nullptr;
        DeleteObject(background);
    }
    void Load(CKtIndex& index, const char* formula)
    {
        index.Compile(formula, true);
        index.AssignDefaultColors(3);
        index.Calculate(nullptr, "CU1009", 7, 1, &instrument, bars.data(), kBars, false, false);
    }
    void Fill()
    {
        const RECT all{0, 0, kWidth, kHeight};
        FillRect(dc, &all, background);
    }
    void PaintPane(CKtIndex& index, RECT rect, bool main)
    {
        KtIndexPane pane;
        pane.rect = rect;
        // Shows the newest bars, 1500 to 1999.
        pane.first = kBars - kVisible;
        pane.visibleCount = kVisible;
        pane.barTimes = times.data();
        pane.chartBarCount = kBars;
        pane.bars = bars.data();
        pane.barCount = kBars;
        // Each bar takes 1.6 + 0.8 = 2.4 pixels, so 500 bars need 1200 of the 1208 available.
        pane.barWidth = 1.6;
        pane.barGap = 0.8;
        // Writes the range into the pane, which the axis and the lines then share; without a range
        // the pane stays as Fill left it.
        if (!index.GetValueRange(pane, pane.minimum, pane.maximum, main))
            return;
        index.DrawBackgrounds(dc, "CU1009", 7, 1, &instrument, pane, main);
        const RECT strip{rect.right, rect.top, kWidth, rect.bottom};
        index.DrawValueAxis(surface, rect, strip, pane.minimum, pane.maximum, pane.minimum, 0, false, false, 1.0);
        index.Draw(surface, pane, 1.0, main, true);
    }
    void Frame()
    {
        Fill();
        PaintPane(k, RECT{0, 0, kWidth - kAxis, 480}, true);
        PaintPane(vol, RECT{0, 480, kWidth - kAxis, 640}, false);
        PaintPane(macd, RECT{0, 640, kWidth - kAxis, kHeight}, false);
    }
};

// Built on first use and then shared, so the set-up is paid once.
Chart& TheChart()
{
    static Chart chart;
    return chart;
}

double MillisecondsOf(void (Chart::*step)(), int repeats)
{
    // Fetched before the clock starts, so building the chart can't count as part of a step.
    Chart& c = TheChart();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i)
        (c.*step)();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / repeats;
}

void BM_IndicatorPanesFrame(benchmark::State& state)
{
    Chart& c = TheChart();
    for (auto _ : state) {
        c.Frame();
        benchmark::DoNotOptimize(c.surface.m_bits[0]);
    }
    // Frame and fill are timed again by the same wall-clock helper, so that their ratio compares
    // like with like; the fill gets more repeats, 200 against 20.
    const double frame = MillisecondsOf(&Chart::Frame, 20);
    const double fill = MillisecondsOf(&Chart::Fill, 200);
    state.counters["frame_ms"] = frame;
    state.counters["fill_ms"] = fill;
    state.counters["ratio_to_fill"] = fill > 0 ? frame / fill : 0;
}
BENCHMARK(BM_IndicatorPanesFrame)->Unit(benchmark::kMillisecond);

} // namespace
