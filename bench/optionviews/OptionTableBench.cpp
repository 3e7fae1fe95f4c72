// The option table: a full repaint at 1280 x 800 with 30 rows of 16 columns
// per side against writing plain text into the same cells; the row sort (gap
// passes, then a two-way bubble sort) over the largest series against
// std::stable_sort on the same values.
#include "marketdata/MarketFixture.h"
#include "support/TempFolder.h"

#include "foundation/ConfigureMgr.h"
#include "foundation/DisplaySettings.h"
#include "foundation/UserFolder.h"
#include "marketdata/Blocks.h"
#include "marketdata/DataIO.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "optionviews/ReportTStl.h"
#include "pages/MultiViewMain.h"
#include "pages/ViewFactory.h"
#include "platform/App.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "quote-sim/QuoteSim.h"
#include "quote-sim/SimMarket.h"
#include "quote-sim/SimServices.h"

#include <benchmark/benchmark.h>

#include <memory>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace {

// Row keys run from 1000 to 30000 in steps of 1000, one for each of these rows.
constexpr int kRows = 30;

// quote-sim's markets loaded offline and one page with one option table whose
// 30 rows are the sim's options, quoted.
struct World {
    // Members are destroyed in reverse order, so the folder stays in place until the page, its
    // host form, the blocks and the data reader are gone. The page likewise goes before the form
    // it was built on.
    TempFolder dir;
    std::unique_ptr<TDataIO> io;
    std::unique_ptr<TBlockGroup> blocks;
    std::unique_ptr<TForm> host;
    std::unique_ptr<TMultiViewMain> page;
    // Found through the page's SwitchView and not owned here.
    TReportTStl* table = nullptr;

    World()
    {
        // Static storage keeps the argument count and strings alive after the constructor returns,
        // for a platform layer that holds on to the pointers.
        static int argc = 1;
        static char arg0[] = "bench";
        static char* argv[] = {arg0, nullptr};
        PlatformInit(argc, argv);
        SetWorkingFolder(dir.Bin());
        UserFolder = "..\\user\\";
        for (const char* f : {"clrfont.ini", "defui.ini", "Setting.ini"}) {
            std::string bytes;
            ReadFileWhole(std::string(KT_BUILD_DIR) + "/cfg/" + f, bytes);
            dir.Write(std::string("cfg/") + f, bytes);
        }
        // The ini files must be in place by now: the caches are emptied first so that
        // LoadDisplaySettings reads these copies and not values held from before.
        ConfigureMgr::Instance()->ClearCaches();
        LoadDisplaySettings();
        sim::SimMarket market;
        dir.Write("cfg/mkinfo.cfg", market.DescriptorFile());
        // One name table per market, written into that market's own folder before the data reader
        // is built below.
        for (const sim::SimMarketInfo& m : market.Markets()) {
            std::vector<NameTableEntry> names;
            for (const sim::SimInstrument& in : m.instruments)
                names.push_back(fixture::Instrument(in.group, in.code.c_str(), in.name.c_str(), in.divisor));
            dir.Write(fixture::CacheFile(m.folder, "nametbl"), fixture::Bytes(names));
        }
        sim::QuoteSim server{sim::SimOptions{}};
        sim::MarketServices services(server, market);
        dir.Write("cfg/usrmkt.dat", services.Files().at("usrmkt.dat").bytes);
        io = std::make_unique<TDataIO>(nullptr);
        blocks = std::make_unique<TBlockGroup>();
        // The view kind has to be registered before SwitchView is asked for it.
        RegisterOptionTableView();
        host = std::make_unique<TForm>(nullptr);
        host->SetBorderStyle(bsNone);
        host->SetBounds(0, 0, 1280, 800);
        host->Show();
        page = std::make_unique<TMultiViewMain>(host.get(), PAGE_NEW, nullptr);
        page->FormCreate();
        page->FormResize();
        VIEW_ATTR_15 attr;
        MakeDefaultViewAttr(VIEW_TSTYLE, &attr);
        table = dynamic_cast<TReportTStl*>(page->SwitchView(page->Panes.GetAt(0)->Node, &attr, false, 0, false));
        // A fixed number of rounds lets messages queued by the page's creation run before the rows
        // are replaced.
        for (int i = 0; i < 50; ++i)
            ProcessMessages();
        // With the timer off, no tick can add work to the measured repaints.
        table->Timer1->SetEnabled(false);
        // 30 rows of the option market's instruments, every field quoted.
        TMarketData* opt = FindMarketById(2400);
        // StrikeRows holds the rows by key and RowKeys lists those keys, so both are emptied and
        // refilled together.
        table->StrikeRows.clear();
        table->RowKeys.clear();
        for (int r = 0; r < kRows; ++r) {
            TStlStk row;
            for (int side = 0; side < 2; ++side) {
                // Each row takes two neighbouring instruments, one per side: row 0 uses 0 and 1,
                // row 29 uses 58 and 59. With fewer than 60 instruments the index wraps, and a
                // later row overwrites the quote of an instrument it shares.
                const int i = (2 * r + side) % opt->count;
                TStlOpt& o = row.Side(side);
                o.market = opt->marketIndex;
                o.group = opt->names[i].group;
                o.index = static_cast<uint16_t>(i);
                o.present = 1;
                RealQuoteRecord& q = opt->quotes[i];
                // Prices differ by row, so the cells don't all show the same text: row 0 has last
                // equal to the previous close, while row 29 has 1087 against 1029. The low of 990
                // stays under all of them.
                q.prevClose = q.prevSettlement = 1000 + r;
                q.last = q.open = q.high = 1000 + r * 3;
                q.low = 990;
                q.volume = 100.0 * r;
                q.lastVolume = 3;
                q.bids[0] = {q.last - 1, 10};
                q.asks[0] = {q.last + 1, 12};
                q.openInterest = 500;
            }
            table->StrikeRows[1000 * (r + 1)] = row;
            table->RowKeys.push_back(1000 * (r + 1));
        }
        // Laid out only once the rows are filled; the message rounds after it let pending work
        // finish before timing starts.
        table->LayoutGrids();
        for (int i = 0; i < 50; ++i)
            ProcessMessages();
    }
};

World& TheWorld()
{
    // Built at the first call and shared by the repaint and plain-text benchmarks. Both call this
    // before their loops, so the set-up isn't timed.
    static World w;
    return w;
}

void BM_FullRepaint(benchmark::State& state)
{
    // One iteration covers all three grids, so its time is that of the whole table.
    World& w = TheWorld();
    for (auto _ : state)
        for (TMsgDrawGrid* g : {w.table->DrawGrid1, w.table->DrawMidGrid1, w.table->DrawGrid2})
            g->Repaint();
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond);

// The same cells written as plain text without the table's rules.
void BM_PlainTextCells(benchmark::State& state)
{
    World& w = TheWorld();
    for (auto _ : state)
        for (TMsgDrawGrid* g : {w.table->DrawGrid1, w.table->DrawMidGrid1, w.table->DrawGrid2}) {
            // Fetched and released for each grid in every iteration, so that cost is part of the
            // baseline.
            HDC dc = GetDC(g->Handle());
            for (int r = 0; r < g->RowCount(); ++r)
                for (int c = 0; c < g->ColCount(); ++c) {
                    const RECT rect = g->CellRect(c, r);
                    // Columns without width are skipped, as text there would add cost for cells
                    // that show nothing.
                    if (rect.right > rect.left)
                        TextOut(dc, rect.left + 2, rect.top + 2, "1234.5", 6);
                }
            ReleaseDC(g->Handle(), dc);
        }
}
BENCHMARK(BM_PlainTextCells)->Unit(benchmark::kMillisecond);

std::vector<double> Values(int n)
{
    // The fixed seed gives both sorts the same values, in this run and in the next.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> d(0, 1000);
    std::vector<double> v(static_cast<size_t>(n));
    for (double& x : v)
        x = d(rng);
    return v;
}

void BM_SortByValue(benchmark::State& state)
{
    const int n = kTStlMaxRows;
    const std::vector<double> source = Values(n);
    for (auto _ : state) {
        // The values are copied afresh because the sort works in place; without this, later
        // iterations would be handed sorted input. The copy and the key numbering are timed.
        std::vector<double> values = source;
        std::vector<int> keys(static_cast<size_t>(n));
        std::iota(keys.begin(), keys.end(), 0);
        TReportTStl::SortByValue(keys.data(), values.data(), n, true);
        benchmark::DoNotOptimize(keys.data());
    }
}
BENCHMARK(BM_SortByValue)->Unit(benchmark::kMillisecond);

void BM_StableSort(benchmark::State& state)
{
    const int n = kTStlMaxRows;
    const std::vector<double> source = Values(n);
    for (auto _ : state) {
        // Building the pairs is timed too, as the counterpart of the copy and numbering in
        // BM_SortByValue.
        std::vector<std::pair<double, int>> rows(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            rows[static_cast<size_t>(i)] = {source[static_cast<size_t>(i)], i};
        // Largest value first; equal values keep their index order.
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_StableSort)->Unit(benchmark::kMillisecond);

} // namespace
