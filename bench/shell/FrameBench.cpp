// Repainting the whole main frame at full HD (menu bar, tool bar, page bar,
// status bar, the shipped default page with the simulated market's quotes),
// against one blit of a frame-sized image; a page of sixteen panes with
// their data; one step of the news ticker; one quote-board card against the
// whole board.
#include "../WalkedPrice.h"
#include "SimProgram.h"
#include "marketdata/Blocks.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "shell/QuoteBoard.h"
#include "platform/Gdi.h"
#include "shell/FrameBars.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <set>

namespace {

using simprogram::kHeight;
using simprogram::kWidth;

// The logged-in frame showing the page at path, with its data. What it
// shows is saved once as build/screenshots/<shot>.png to be looked at.
TMFrame* Frame(const std::string& page = "..\\cfg\\Default.ppg", const char* shot = "bench-main-frame")
{
    simprogram::Program& program = simprogram::TheProgram();
    program.ShowPage(page);
    static std::set<std::string> saved;
    if (saved.insert(shot).second) {
        std::filesystem::create_directories(std::string(KT_BUILD_DIR) + "/screenshots");
        SaveWindowImage(program.Frame()->Handle(), (std::string(KT_BUILD_DIR) + "/screenshots/" + shot + ".png").c_str());
    }
    return program.Frame();
}

void CountPageData(benchmark::State& state)
{
    const simprogram::PageData d = simprogram::TheProgram().Data();
    state.counters["panes"] = d.panes;
    state.counters["table_rows"] = d.tableRows;
    state.counters["trend_points"] = d.trendPoints;
    state.counters["bars"] = d.bars;
    if (!d.Complete())
        state.SkipWithError("the page's panes did not get their data");
}

// What a whole-window invalidate of the frame paints: every visible window
// of it, then the compose of the children into the frame's screen image.
void BM_FrameRepaint(benchmark::State& state)
{
    TMFrame* f = Frame();
    for (auto _ : state) {
        RedrawWindow(f->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        ProcessMessages();
    }
    CountPageData(state);
    state.SetLabel("whole frame, 1920x1080, default page");
}
BENCHMARK(BM_FrameRepaint)->Unit(benchmark::kMillisecond);

// The same invalidate of a page of sixteen panes (quote tables, trends and
// K-lines over the market) filling the frame's page area.
void BM_RepaintSixteenPanes(benchmark::State& state)
{
    TMultiViewMain* page = Frame("..\\cfg\\sixteen.ppg", "bench-sixteen-panes")->Page();
    for (auto _ : state) {
        RedrawWindow(page->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        ProcessMessages();
    }
    CountPageData(state);
    state.SetLabel(std::to_string(page->Width()) + "x" + std::to_string(page->Height()));
}
BENCHMARK(BM_RepaintSixteenPanes)->Unit(benchmark::kMillisecond);

void BM_FrameSizedBlit(benchmark::State& state)
{
    TMFrame* f = Frame();
    HDC screen = GetDC(f->Handle());
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, kWidth, kHeight);
    HGDIOBJ old = SelectObject(mem, bmp);
    for (auto _ : state)
        BitBlt(screen, 0, 0, kWidth, kHeight, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(f->Handle(), screen);
    state.SetLabel("one BitBlt, 1920x1080");
}
BENCHMARK(BM_FrameSizedBlit)->Unit(benchmark::kMillisecond);

// One 30 ms step of the news ticker on a 1920-pixel frame: the offset moves
// and the ticker panel repaints through its memory bitmap.
void BM_NewsTickerStep(benchmark::State& state)
{
    TMFrame* f = Frame();
    f->Timer2->SetEnabled(false);
    f->newsTicker = NewsTicker();
    for (int i = 0; i < 12; ++i)
        f->newsTicker.Append(420, "\xD1\xEB\xD0\xD0\xCF\xC2\xB5\xF7\xB4\xE6\xBF\xEE\xD7\xBC\xB1\xB8"
                                      "\xBD\xF0\xC2\xCA 0.25 \xB8\xF6\xB0\xD9\xB7\xD6\xB5\xE3");
    for (auto _ : state) {
        f->StepNewsTicker();
        if (f->newsTicker.Size() < 2)
            f->newsTicker.Append(f->newsTicker[0].width, f->newsTicker[0].text);
    }
    state.SetLabel("ticker " + std::to_string(f->Panel1->Width()) + " px wide");
}
BENCHMARK(BM_NewsTickerStep)->Unit(benchmark::kMillisecond);

// The board beside the page: three columns of cards of one user block.
TMFrame* BoardFrame()
{
    static TMFrame* frame = [] {
        TMFrame* f = Frame();
        constexpr int kInstruments = 48;
        TMarketData* m = Markets[0];
        if (!f->blockGroup)
            f->blockGroup = new TBlockGroup();
        BlockRecord* board = TBlockGroup::NewUserBlock("bench");
        for (int i = 0; board && i < std::min<int>(kInstruments, m->count); ++i)
            TBlockGroup::AddUserBlockMember(board->id, STKPTR(m->names[i]));
        f->board.blockId = board ? board->id : -1;
        f->Q1->SetChecked(false);
        f->Q1Click(nullptr);
        f->DrawGrid1->SetWidth(3 * 100 + 10);
        f->MeasureQuoteBoard();
        f->LayoutQuoteBoard(false);
        ProcessMessages();
        return f;
    }();
    return frame;
}

void BM_BoardCardRepaint(benchmark::State& state)
{
    TMFrame* f = BoardFrame();
    std::vector<STKPTR> shown;
    ForEachQuoteBoardMember([&](STKPTR p) { shown.push_back(p); });
    size_t i = 0;
    int tick = 0;
    for (auto _ : state) {
        const STKPTR p = shown.empty() ? STKPTR() : shown[i++ % shown.size()];
        // A card is refreshed for a quote: its price walks and the day's
        // volume grows, as a live market's do.
        if (const NameTableEntry* entry = shown.empty() ? nullptr : GetCodeRecord(p)) {
            RealQuoteRecord& q = Markets[p.market]->quotes[entry->index];
            q.last = WalkedPrice(q.last, ++tick);
            q.volume += 1 + tick % 7;
        }
        f->RefreshQuoteBoardCell(p);
    }
    state.SetLabel("one card of " + std::to_string(shown.size()));
}
BENCHMARK(BM_BoardCardRepaint)->Unit(benchmark::kMicrosecond);

void BM_BoardFullRepaint(benchmark::State& state)
{
    TMFrame* f = BoardFrame();
    for (auto _ : state)
        f->DrawGrid1->Repaint();
    state.SetLabel("the whole board, " + std::to_string(f->DrawGrid1->Height()) + " px high");
}
BENCHMARK(BM_BoardFullRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace
