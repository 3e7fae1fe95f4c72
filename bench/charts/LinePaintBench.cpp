// Drawn lines on an 800 x 600 chart: 128 placed lines of every kind (sines,
// arcs and regression figures over all 500 bars among them) painted as one
// chart repaint does, against 128 two-point segments.
#include "charts/lines/Line.h"
#include "foundation/DisplaySettings.h"
#include "platform/App.h"
#include "platform/Win.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 800, kHeight = 600, kBars = 500, kLines = 128;
constexpr int kKinds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 20, 21, 22, 23, 24, 25, 26, 27, 29};

LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

HWND Chart()
{
    static HWND hwnd = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        PlatformInit(0, nullptr);
        WNDCLASS wc{};
        wc.lpfnWndProc = &Proc;
        wc.lpszClassName = "KtLineBenchWindow";
        RegisterClass(&wc);
        return CreateWindowEx(0, "KtLineBenchWindow", "", WS_POPUP, 0, 0, kWidth, kHeight, nullptr, nullptr,
                              nullptr, nullptr);
    }();
    return hwnd;
}

// 500 daily bars filling an area of 760 x 560 pixels.
struct Frame {
    std::vector<BarTime> times;
    std::vector<KLineBar> bars;
    CLineContext context;
    Frame()
    {
        ColorTable[0] = 0;
        ColorTable[34] = 0x00FFFF;
        BarTime t = MakeBarTime(2022, 1, 1);
        for (int i = 0; i < kBars; ++i) {
            KLineBar b{};
            b.time = t;
            b.close = 5000 + int(1500 * std::sin(i / 40.0));
            b.high = b.close + 60;
            b.low = b.close - 60;
            bars.push_back(b);
            times.push_back(t);
            t = BarTimeNextDay(t);
        }
        context = CLineContext(0, STKPTR(), times.data(), kBars, bars.data(), kBars, 0, kBars,
                               RECT{20, 20, 780, 580}, 3000, 7000, 1.0, 0.52);
    }
};

std::vector<std::unique_ptr<TLine>> PlaceLines(const Frame& f, int onlyKind)
{
    std::vector<std::unique_ptr<TLine>> lines;
    for (int i = 0; i < kLines; ++i) {
        const int kind = onlyKind ? onlyKind : kKinds[i % std::size(kKinds)];
        std::unique_ptr<TLine> line(CreateLineObject(kind));
        line->SetContext(f.context);
        // Regression figures, sines and arcs span the whole chart; the rest vary.
        const bool wide = kind == 13 || kind == 14 || kind == 4 || kind == 7;
        const int first = wide ? 0 : (i * 37) % 300;
        const int last = wide ? kBars - 1 : first + 40 + (i * 11) % 150;
        line->Anchors[0].Time = f.times[size_t(first)];
        line->Anchors[0].Price = 4000 + float((i * 53) % 1500);
        line->Anchors[0].Set = 1;
        if (line->AnchorCount > 1) {
            line->Anchors[1].Time = f.times[size_t(last)];
            line->Anchors[1].Price = 4200 + float((i * 97) % 2500);
            line->Anchors[1].Set = 1;
        }
        if (kind == LK_TEXT)
            std::strcpy(line->Text, "Support");
        line->State = 1;
        lines.push_back(std::move(line));
    }
    return lines;
}

// A frame: every line's pixels, derived points and painting, as the chart
// repaints; onlyKind 0 mixes every kind.
void PaintLines(benchmark::State& state, int onlyKind)
{
    static const Frame frame;
    auto lines = PlaceLines(frame, onlyKind);
    HDC dc = GetDC(Chart());
    for (auto _ : state) {
        for (auto& line : lines)
            line->CalcDerivedPoints(dc, false);
    }
    ReleaseDC(Chart(), dc);
}

void BM_AllKinds(benchmark::State& state) { PaintLines(state, 0); }
void BM_TwoPointSegments(benchmark::State& state) { PaintLines(state, LK_SEGMENT); }
// The costly kinds alone: sine, arc, regression channel, golden labels, text.
void BM_OneKind(benchmark::State& state) { PaintLines(state, int(state.range(0))); }

} // namespace

BENCHMARK(BM_AllKinds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoPointSegments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneKind)->Arg(4)->Arg(7)->Arg(14)->Arg(5)->Arg(15)->Unit(benchmark::kMillisecond);
