// Pushes per second through the main frame's quote road (WM_USER+1002 into
// OnQuoteUpdate) to 0, 1, 4 and 16 panes whose Notify reads 16 quote
// columns, against the same pushes into DispatchQuoteToAgents alone. Counts
// every operator new made while pushing: the road must allocate nothing.
#include "client/PushDispatch.h"
#include "foundation/UserFolder.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketData.h"
#include "pages/MultiViewMain.h"
#include "pages/ViewFactory.h"
#include "platform/App.h"
#include "platform/MessageBox.h"
#include "platform/Path.h"
#include "shell/MFrame.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>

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
#pragma GCC diagnostic pop

namespace {

constexpr int kInstruments = 64;

// A pane that reads what a quote table row shows of the instrument.
class ColumnPane : public TChildView {
public:
    using TChildView::TChildView;
    int Notify(int kind, STKPTR p, int, intptr_t) override
    {
        if (kind != NOTIFY_QUOTE || p.market >= MarketCount)
            return 0;
        const RealQuoteRecord& q = Markets[p.market]->quotes[p.index];
        const int64_t columns[16] = {q.last,   q.high,          q.low,          q.open,         q.prevClose,
                                     q.prevSettlement, q.settlement, q.upperLimit, q.lowerLimit,
                                     static_cast<int64_t>(q.volume), static_cast<int64_t>(q.turnover),
                                     q.openInterest, q.bids[0].price, q.asks[0].price, q.averagePrice,
                                     static_cast<int64_t>(q.lastVolume)};
        for (int64_t c : columns)
            sum += c;
        return 0;
    }
    int64_t sum = 0;
};

struct Setup {
    TMFrame* frame = nullptr;

    Setup()
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        PlatformInit(0, nullptr);
        SetMessageBoxHook([](const MessageBoxCall&) { return IDOK; });
        namespace fs = std::filesystem;
        static const fs::path root = fs::temp_directory_path() / ("kt-road-bench-" + std::to_string(getpid()));
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(root, ec);
        });
        fs::create_directories(root / "bin");
        fs::create_directories(root / "cfg");
        fs::create_directories(root / "user");
        fs::current_path(root / "bin");
        UserFolder = "..\\user\\";

        static MarketInfoRecord info{};
        info.id = 2200;
        info.type = 1;
        std::strcpy(info.folder, "bench");
        std::strcpy(info.extension, "kt");
        info.capacity = kInstruments;
        info.groupCount = 1;
        info.dayStart = 9 * 60;
        info.dayEnd = 15 * 60;
        info.groups[0].type = 100;
        info.groups[0].periodCount = 1;
        info.groups[0].periodBegin[0] = 9 * 60;
        info.groups[0].periodEnd[0] = 15 * 60;
        MarketCount = 1;
        TMarketData* m = Markets[0] = new TMarketData(0, &info);
        for (int i = 0; i < kInstruments; ++i) {
            std::snprintf(m->names[i].code, sizeof m->names[i].code, "RB%04d", 2600 + i);
            m->names[i].priceDivisor = 1;
            m->names[i].multiplier = 10;
            m->quotes[i].last = 3500 + i;
        }
        m->count = kInstruments;
        m->state = MARKET_OPEN;

        frame = new TMFrame(nullptr);
        frame->OnCreate = nullptr;
        frame->SetBounds(0, 0, 1600, 1000);
        frame->Show();
        ProcessMessages();
        SetViewFactory(0x2001, [](TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* data, ViewHistory* history,
                                  PaneNode* node, int) -> TChildView* {
            return new ColumnPane(page, attr, data, history, node);
        });
    }

    // Brings the page to n ready column panes (the first, empty pane stays).
    void Panes(int n)
    {
        TMultiViewMain* page = frame->Page();
        for (int i = page->Panes.GetSize() - 1; i >= 0; --i)
            if (page->Panes.GetAt(i)->Attr.ViewKind == 0x2001)
                page->ClosePane(page->Panes.GetAt(i));
        ProcessMessages();
        for (int i = 0; i < n; ++i) {
            VIEW_ATTR_15 attr;
            MakeDefaultViewAttr(0x2001, &attr);
            TMultiViewChild* at = page->Panes.GetAt(page->Panes.GetSize() - 1);
            if (TMultiViewChild* pane = page->SplitPane(at->Node, &attr, 0.5f, i % 2 + 1))
                pane->Initialized = true;
        }
        ProcessMessages();
    }
};

Setup& Bench()
{
    static Setup setup;
    return setup;
}

void BM_QuoteRoad(benchmark::State& state)
{
    Setup& s = Bench();
    s.Panes(static_cast<int>(state.range(0)));
    int i = 0;
    const long before = g_news.load();
    for (auto _ : state) {
        KTMSGPKG& pkg = g_QuotePackages[g_QuotePackageIndex];
        g_QuotePackageIndex = (g_QuotePackageIndex + 1) & (kQuotePackageRing - 1);
        pkg.stock = STKPTR(0, 0, static_cast<uint16_t>(i++ % kInstruments));
        pkg.flags = CHG_LAST | CHG_VOLUME;
        SendMessage(s.frame->Handle(), WM_USER_PUSH, PUSH_QUOTE, reinterpret_cast<LPARAM>(&pkg));
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["news_per_push"] =
        benchmark::Counter(double(g_news.load() - before) / double(state.iterations() ? state.iterations() : 1));
    state.SetLabel(std::to_string(state.range(0)) + " panes");
}
BENCHMARK(BM_QuoteRoad)->Arg(0)->Arg(1)->Arg(4)->Arg(16);

void BM_DataSeriesOnly(benchmark::State& state)
{
    Bench();
    int i = 0;
    const long before = g_news.load();
    for (auto _ : state) {
        const STKPTR p(0, 0, static_cast<uint16_t>(i++ % kInstruments));
        DispatchQuoteToAgents(p, Markets[0]->quotes[p.index], CHG_LAST | CHG_VOLUME);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["news_per_push"] =
        benchmark::Counter(double(g_news.load() - before) / double(state.iterations() ? state.iterations() : 1));
    state.SetLabel("DispatchQuoteToAgents alone");
}
BENCHMARK(BM_DataSeriesOnly);

}  // namespace
