// Drawing into a full-HD window's backing image: thin lines, XOR lines, text
// runs and a whole-screen blit, the work of one chart repaint.
#include "platform/App.h"
#include "platform/Gdi.h"
#include "platform/Text.h"
#include "platform/TextRuns.h"
#include "platform/Win.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

const int kWidth = 1920;
const int kHeight = 1080;

LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

// One hidden full-HD window for all benchmarks.
HWND Screen()
{
    static HWND hwnd = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        PlatformInit(0, nullptr);
        WNDCLASS wc{};
        wc.lpfnWndProc = &Proc;
        wc.lpszClassName = "KtBenchWindow";
        RegisterClass(&wc);
        return CreateWindowEx(0, "KtBenchWindow", "", WS_POPUP, 0, 0, kWidth, kHeight, nullptr, nullptr, nullptr,
                              nullptr);
    }();
    return hwnd;
}

std::vector<POINT> RandomPoints(int count, int maxStep)
{
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> x(0, kWidth - 1), y(0, kHeight - 1), step(-maxStep, maxStep);
    std::vector<POINT> pts;
    for (int i = 0; i < count; ++i) {
        POINT a{x(rng), y(rng)};
        POINT b = maxStep ? POINT{a.x + step(rng), a.y + step(rng)} : POINT{x(rng), y(rng)};
        pts.push_back(a);
        pts.push_back(b);
    }
    return pts;
}

void DrawLines(benchmark::State& state, int maxStep, int rop2)
{
    HDC dc = GetDC(Screen());
    std::vector<POINT> pts = RandomPoints(10000, maxStep);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 64, 0));
    HGDIOBJ old = SelectObject(dc, pen);
    SetROP2(dc, rop2);
    long long pixels = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < pts.size(); i += 2) {
            MoveToEx(dc, pts[i].x, pts[i].y, nullptr);
            LineTo(dc, pts[i + 1].x, pts[i + 1].y);
        }
    }
    for (size_t i = 0; i < pts.size(); i += 2)
        pixels += std::max(std::abs(pts[i + 1].x - pts[i].x), std::abs(pts[i + 1].y - pts[i].y));
    state.counters["pixels/line"] = static_cast<double>(pixels) / 10000.0;
    SelectObject(dc, old);
    DeleteObject(pen);
    ReleaseDC(Screen(), dc);
}

// 10,000 short one-pixel lines, as a chart's candles and curves.
void BM_ShortLines(benchmark::State& state) { DrawLines(state, 40, R2_COPYPEN); }
BENCHMARK(BM_ShortLines)->Unit(benchmark::kMillisecond);

// 10,000 lines between random points across the screen.
void BM_LongLines(benchmark::State& state) { DrawLines(state, 0, R2_COPYPEN); }
BENCHMARK(BM_LongLines)->Unit(benchmark::kMillisecond);

// Cross-hair style XOR lines.
void BM_ShortXorLines(benchmark::State& state) { DrawLines(state, 40, R2_XORPEN); }
BENCHMARK(BM_ShortXorLines)->Unit(benchmark::kMillisecond);

// 1,000 short text runs, as a quote board's prices: five texts over and
// over (every run kept), or a thousand texts never drawn before each
// repaint: prices (every price moved), or captions and headlines of Latin
// and Chinese words as news, F10 and lists bring them. Each new kind's
// reference is the same thousand texts of its kind drawn again every
// repaint: as many, as long and as many distinct ones, only not new.
enum class Texts { Repeated, NewPrices, RepeatedPrices, NewWords, RepeatedWords };

// The number behind text i of a repaint: new every round, or the first
// round's again; of seven digits in either case, so that a new text is as
// long as a repeated one for as many rounds as a run takes.
unsigned TextNumber(bool fresh, int round, int i)
{
    const unsigned n = unsigned(fresh ? round : 1) * 1000u + unsigned(i);
    return 1000000u + n % 9000000u;
}

// Words to make new texts of, GBK.
const std::vector<std::string>& Words()
{
    static const std::vector<std::string> words = [] {
        std::vector<std::string> out;
        for (const char8_t* w : {u8"螺纹钢", u8"沪深300", u8"期货", u8"涨停", u8"成交量", u8"持仓", u8"主力合约", u8"收盘",
                              u8"央行", u8"降准", u8"公告", u8"Copper", u8"Brent", u8"CPI", u8"Fed", u8"rb2605",
                              u8"IF2612", u8"上涨", u8"下跌", u8"（", u8"）", u8"，", u8"：", u8" "})
            out.push_back(Utf8ToGbk(reinterpret_cast<const char*>(w)));
        return out;
    }();
    return words;
}

void TextRuns(benchmark::State& state, Texts kind)
{
    HDC dc = GetDC(Screen());
    HFONT font = CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 0));
    const char* texts[] = {"3125.50", "-12.25", "1.23%", "88765", "4102.0"};
    const std::vector<std::string>& words = Words();
    int round = 0;
    char buf[32];
    std::string text;
    const long laidBefore = RunsLaidFromGlyphs();
    for (auto _ : state) {
        ++round;
        for (int i = 0; i < 1000; ++i) {
            const char* t = texts[i % 5];
            if (kind == Texts::NewPrices || kind == Texts::RepeatedPrices) {
                std::snprintf(buf, sizeof buf, "%u.%02d", TextNumber(kind == Texts::NewPrices, round, i), i % 100);
                t = buf;
            } else if (kind == Texts::NewWords || kind == Texts::RepeatedWords) {
                // Three words and a number: a text not drawn before.
                const unsigned n = TextNumber(kind == Texts::NewWords, round, i);
                text = words[n % words.size()] + words[n / 7 % words.size()] + words[n / 53 % words.size()];
                text += std::to_string(n);
                t = text.c_str();
            }
            TextOut(dc, (i % 20) * 90, (i / 20) * 20, t, static_cast<int>(std::strlen(t)));
        }
    }
    // The share of the new texts laid out from kept glyphs; the rest were shaped.
    if (kind == Texts::NewPrices || kind == Texts::NewWords)
        state.counters["laid_share"] = double(RunsLaidFromGlyphs() - laidBefore) / (double(state.iterations()) * 1000);
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(Screen(), dc);
}

void BM_TextRuns(benchmark::State& state) { TextRuns(state, Texts::Repeated); }
BENCHMARK(BM_TextRuns)->Unit(benchmark::kMillisecond);

void BM_TextRunsAllNew(benchmark::State& state) { TextRuns(state, Texts::NewPrices); }
BENCHMARK(BM_TextRunsAllNew)->Unit(benchmark::kMillisecond);

void BM_TextRunsRepeatedPrices(benchmark::State& state) { TextRuns(state, Texts::RepeatedPrices); }
BENCHMARK(BM_TextRunsRepeatedPrices)->Unit(benchmark::kMillisecond);

void BM_TextRunsAllNewWords(benchmark::State& state) { TextRuns(state, Texts::NewWords); }
BENCHMARK(BM_TextRunsAllNewWords)->Unit(benchmark::kMillisecond);

void BM_TextRunsRepeatedWords(benchmark::State& state) { TextRuns(state, Texts::RepeatedWords); }
BENCHMARK(BM_TextRunsRepeatedWords)->Unit(benchmark::kMillisecond);

// Double buffering: a full-HD memory bitmap copied onto the window.
void BM_FullScreenBlit(benchmark::State& state)
{
    HDC dc = GetDC(Screen());
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bmp = CreateCompatibleBitmap(dc, kWidth, kHeight);
    HGDIOBJ old = SelectObject(mem, bmp);
    for (auto _ : state)
        BitBlt(dc, 0, 0, kWidth, kHeight, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(Screen(), dc);
}
BENCHMARK(BM_FullScreenBlit)->Unit(benchmark::kMillisecond);

}  // namespace
