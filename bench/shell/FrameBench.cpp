// Repainting the whole main frame at full HD (menu bar, tool bar, page bar,
// status bar, the page), against one blit of a frame-sized image; one step
// of the news ticker; one quote-board card against the whole board.
#include "controls/EMenuBar.h"
#include "foundation/UserFolder.h"
#include "marketdata/Blocks.h"
#include "marketdata/MarketData.h"
#include "shell/QuoteBoard.h"
#include "platform/App.h"
#include "platform/Gdi.h"
#include "platform/MessageBox.h"
#include "platform/Vcl.h"
#include "shell/FrameBars.h"
#include "shell/MFrame.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

const int kWidth = 1920;
const int kHeight = 1080;

// A program folder of its own with the generated skins, and the frame in it.
TMFrame* Frame()
{
    static TMFrame* frame = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        PlatformInit(0, nullptr);
        SetMessageBoxHook([](const MessageBoxCall&) { return IDOK; });
        namespace fs = std::filesystem;
        static const fs::path root = fs::temp_directory_path() / ("kt-frame-bench-" + std::to_string(getpid()));
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(root, ec);
        });
        fs::create_directories(root / "bin");
        fs::create_directories(root / "cfg");
        fs::create_directories(root / "user");
        UserFolder = "..\\user\\";
        fs::copy(fs::path(KT_BUILD_DIR) / "bin" / "skin", root / "bin" / "skin",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        fs::current_path(root / "bin");
        auto* f = new TMFrame(nullptr);
        f->OnCreate = nullptr;  // no login: the frame as it paints
        f->SetBounds(0, 0, kWidth, kHeight);
        f->Show();
        f->MenuBar().Create(0, WS_CHILD | WS_VISIBLE, 0, 0, f->Panel9->Width(), f->Panel9->Height(),
                            f->Panel9->Handle());
        f->MenuBar().RecalcItemRects();
        ProcessMessages();
        return f;
    }();
    return frame;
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
    state.SetLabel("whole frame, 1920x1080");
}
BENCHMARK(BM_FrameRepaint)->Unit(benchmark::kMillisecond);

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
        static MarketInfoRecord info{};
        info.id = 2200;
        info.type = 1;
        std::strcpy(info.folder, "bench");
        std::strcpy(info.extension, "kt");
        info.capacity = kInstruments;
        info.groupCount = 1;
        info.groups[0].type = 100;
        MarketCount = 1;
        TMarketData* m = Markets[0] = new TMarketData(0, &info);
        for (int i = 0; i < kInstruments; ++i) {
            std::snprintf(m->names[i].code, sizeof m->names[i].code, "RB%04d", 2600 + i);
            std::snprintf(m->names[i].name, sizeof m->names[i].name, "RB%04d", 2600 + i);
            m->names[i].priceDivisor = 1;
            m->names[i].market = 0;
            m->names[i].index = static_cast<uint16_t>(i);
            m->quotes[i].last = 3500 + i;
            m->quotes[i].prevClose = 3490;
            m->quotes[i].high = 3520 + i;
            m->quotes[i].low = 3480;
        }
        m->count = kInstruments;
        f->blockGroup = new TBlockGroup();
        BlockRecord* board = TBlockGroup::NewUserBlock("bench");
        for (int i = 0; board && i < kInstruments; ++i)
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
    for (auto _ : state)
        f->RefreshQuoteBoardCell(shown.empty() ? STKPTR() : shown[i++ % shown.size()]);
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
