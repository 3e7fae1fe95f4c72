// The quote table's hot paths, on quote-sim's market at a real market's size
// with every instrument quoted as the simulator quotes it mid-morning. A 40 x 20
// table with 4 rows changed per update (the cells a quote changed, painted at
// once) against a full repaint of the same table; 5,000 rows sorted from a
// reply file and by code against std::sort of 5,000 doubles; the table filling
// a full-HD screen against its texts written plainly and its cells filled; one
// quote into tables of 100, 1,000 and 5,000 rows. Ratios are reported as
// counters. KT_BENCH_BARE_MARKET=1 gives the former world: 5,000 made-up
// shares without quotes.
#include "../WalkedPrice.h"
#include "marketdata/MarketFixture.h"
#include "support/GuiTest.h"
#include "support/Screenshot.h"
#include "support/TempFolder.h"

#include "foundation/ConfigureMgr.h"
#include "foundation/DisplaySettings.h"
#include "foundation/UserFolder.h"
#include "marketdata/Blocks.h"
#include "marketdata/DataIO.h"
#include "marketdata/MarketLookup.h"
#include "pages/MultiViewMain.h"
#include "pages/ViewFactory.h"
#include "platform/App.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "quote-sim/QuoteSim.h"
#include "quote-sim/SimMarket.h"
#include "quote-sim/SimServices.h"
#include "views/Report.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <cstdlib>

namespace {

constexpr int kRows = 5000;
constexpr size_t kShMarket = 1; // the sim's stock market, second in its table
constexpr uint8_t kAShareGroupType = 200;

bool BareMarket()
{
    const char* v = std::getenv("KT_BENCH_BARE_MARKET");
    return v && *v == '1';
}

RealQuoteRecord ToRecord(const sim::SimQuote& q)
{
    RealQuoteRecord r{};
    r.prevClose = q.prevClose;
    r.prevSettlement = q.prevSettlement;
    r.prevOpenInterest = q.prevOpenInterest;
    r.open = q.open;
    r.settlement = q.average;
    r.upperLimit = q.upperLimit;
    r.lowerLimit = q.lowerLimit;
    r.high = q.high;
    r.low = q.low;
    r.last = q.last;
    r.volume = q.volume;
    r.openInterest = q.openInterest;
    r.turnover = q.turnover;
    r.lastVolume = static_cast<float>(q.lastVolume);
    for (int k = 0; k < sim::SimQuote::kLevels; ++k) {
        r.bids[k] = {q.bids[k], q.bidVolumes[k]};
        r.asks[k] = {q.asks[k], q.askVolumes[k]};
    }
    r.averagePrice = q.average;
    r.referenceVolume = q.referenceVolume;
    return r;
}

// quote-sim's market loaded offline, its Shanghai market filled up to 5,000
// instruments with shares quoted like its own A shares; one page with one
// quote table on a block of them all, the A shares first.
struct World {
    TempFolder dir;
    std::string oldCwd;
    std::unique_ptr<TDataIO> io;
    std::unique_ptr<TBlockGroup> blocks;
    std::unique_ptr<TForm> host;
    std::unique_ptr<TMultiViewMain> page;
    TReport* table = nullptr;

    World()
    {
        static int argc = 1;
        static char arg0[] = "bench";
        static char* argv[] = {arg0, nullptr};
        PlatformInit(argc, argv);
        oldCwd = GetWorkingFolder();
        SetWorkingFolder(dir.Bin());
        UserFolder = "..\\user\\";
        for (const char* f : {"clrfont.ini", "defui.ini", "Setting.ini"}) {
            std::string bytes;
            ReadFileWhole(std::string(KT_BUILD_DIR) + "/cfg/" + f, bytes);
            dir.Write(std::string("cfg/") + f, bytes);
        }
        ConfigureMgr::Instance()->ClearCaches();
        LoadDisplaySettings();
        sim::SimMarket market;
        std::string descriptor = market.DescriptorFile();
        const uint16_t capacity = kRows + 16;
        std::memcpy(&descriptor[10 + 1743 * kShMarket + 35], &capacity, 2);
        dir.Write("cfg/mkinfo.cfg", descriptor);
        const bool bare = BareMarket();
        const int sh = market.FindMarket(1000);
        // The sim's largest A-share group of its Shanghai market.
        const sim::SimMarketInfo& shInfo = market.Markets()[sh];
        std::vector<int> members(shInfo.groups.size());
        for (const sim::SimInstrument& in : shInfo.instruments)
            members[in.group] += shInfo.groups[in.group].type == kAShareGroupType;
        const auto aShareGroup = static_cast<uint8_t>(std::max_element(members.begin(), members.end()) - members.begin());
        std::vector<int> aShares;
        for (size_t i = 0; i < shInfo.instruments.size(); ++i)
            if (shInfo.instruments[i].group == aShareGroup)
                aShares.push_back(static_cast<int>(i));
        for (size_t m = 0; m < market.Markets().size(); ++m) {
            const sim::SimMarketInfo& info = market.Markets()[m];
            std::vector<NameTableEntry> names;
            if (!bare) {
                const std::string wire = market.CodeTableEntries(static_cast<int>(m));
                for (size_t at = 0; at + 52 <= wire.size(); at += 52) {
                    NameTableEntry e{};
                    std::memcpy(&e, wire.data() + at, 52);
                    names.push_back(e);
                }
            }
            if (info.id == 1000) {
                std::set<std::string> taken;
                for (const sim::SimInstrument& in : info.instruments)
                    taken.insert(in.code);
                for (int i = 0; static_cast<int>(names.size()) < kRows; ++i) {
                    const std::string code = std::to_string(600000 + (i * 7919) % 99991);
                    if (!bare && !taken.insert(code).second)
                        continue;
                    const uint8_t group = bare ? 1 : aShareGroup;
                    names.push_back(fixture::Instrument(group, code.c_str(), (u8"股票"_gbk + std::to_string(i)).c_str()));
                }
            } else if (bare) {
                for (const sim::SimInstrument& in : info.instruments)
                    names.push_back(fixture::Instrument(in.group, in.code.c_str(), in.name.c_str(), in.divisor));
            }
            dir.Write(fixture::CacheFile(info.folder, "nametbl"), fixture::Bytes(names));
        }
        sim::QuoteSim server{sim::SimOptions{}};
        sim::MarketServices services(server, market);
        dir.Write("cfg/usrmkt.dat", services.Files().at("usrmkt.dat").bytes);
        CurrentBarTime = MakeBarTime(2026, 12, 11, 2, 0);
        io = std::make_unique<TDataIO>(nullptr);
        blocks = std::make_unique<TBlockGroup>();
        RegisterQuoteTableViews();
        // Every instrument quoted as the sim quotes it mid-morning; the
        // made-up shares like the sim's A shares in turn.
        market.Step(100);
        if (!bare)
            for (size_t m = 0; m < market.Markets().size(); ++m) {
                TMarketData* md = FindMarketById(market.Markets()[m].id);
                const int simCount = static_cast<int>(market.Markets()[m].instruments.size());
                for (int i = 0; i < md->count; ++i) {
                    const int from = i < simCount ? i : aShares[static_cast<size_t>(i) % aShares.size()];
                    md->quotes[i] = ToRecord(market.CurrentQuote(static_cast<int>(m), from));
                }
            }
        // A user block of all 5,000 instruments of the Shanghai market, its A
        // shares first, built without saving each member.
        BlockRecord* b = TBlockGroup::NewUserBlock(u8"全部"_gbk.c_str());
        TMarketData* shData = FindMarketById(1000);
        for (int pass = 0; pass < (bare ? 1 : 2); ++pass)
            for (int i = 0; i < shData->count; ++i)
                if (bare || (shData->names[i].group == aShareGroup) == (pass == 0))
                    TBlockGroup::AppendMember(*b, STKPTR(shData->names[i]));
        host = std::make_unique<TForm>(nullptr);
        host->SetBorderStyle(bsNone);
        host->SetBounds(0, 0, 1600, 40 * 26 + 60);
        host->Show();
        page = std::make_unique<TMultiViewMain>(host.get(), PAGE_NEW, nullptr);
        page->FormCreate();
        page->FormResize();
        MVCDATA_16& data = *page->Panes.GetAt(0)->Data;
        data.BlockCount = 1;
        data.Blocks[0] = b->id;
        data.CurrentBlock = b->id;
        VIEW_ATTR_15 attr;
        MakeDefaultViewAttr(VIEW_REPORT, &attr);
        attr.Instrument = STKPTR();
        table = dynamic_cast<TReport*>(page->SwitchView(page->Panes.GetAt(0)->Node, &attr, false, 0, false));
        for (int i = 0; i < 50; ++i)
            ProcessMessages();
        table->Timer1->SetEnabled(false);
        // 40 data rows in view.
        const int rowHeight = table->DrawGrid1->DefaultRowHeight();
        host->SetBounds(0, 0, 1600, 41 * rowHeight + 22 + 4);
        page->FormResize();
        for (int i = 0; i < 50; ++i)
            ProcessMessages();
    }
    ~World()
    {
        page.reset();
        host.reset();
        blocks.reset();
        io.reset();
        SetWorkingFolder(oldCwd);
    }
    RealQuoteRecord& Quote(int row)
    {
        const STKPTR p = table->RowInstrument(row);
        return Markets[p.market]->quotes[p.index];
    }
};

World& TheWorld()
{
    static World world;
    return world;
}

double g_fullRepaintMs = 0;
double g_doublesSortMs = 0;

void BM_FullRepaint(benchmark::State& state)
{
    World& w = TheWorld();
    const auto start = std::chrono::steady_clock::now();
    int64_t n = 0;
    for (auto _ : state) {
        w.table->DrawGrid1->Repaint();
        ++n;
    }
    g_fullRepaintMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / n;
    state.counters["visible_rows"] = w.table->VisibleRows();
    state.counters["columns"] = w.table->Attr.ColumnCount;
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond);

void BM_QuoteUpdateFourRows(benchmark::State& state)
{
    World& w = TheWorld();
    int tick = 0;
    const auto start = std::chrono::steady_clock::now();
    int64_t n = 0;
    for (auto _ : state) {
        ++tick;
        for (int k = 0; k < 4; ++k) {
            const int row = (tick * 7 + k * 9) % 40;
            RealQuoteRecord& q = w.Quote(row);
            // As a live market moves: the price walks a few ticks and the day's volume
            // only grows, so most of what the row shows is text not drawn before.
            q.last = WalkedPrice(q.last, tick * 4 + k);
            q.lastVolume = static_cast<float>(1 + tick % 50);
            q.volume += q.lastVolume;
            w.table->Notify(NOTIFY_QUOTE, w.table->RowInstrument(row), 0, 0x03);
        }
        ++n;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / n;
    state.counters["ms_per_update"] = ms;
    if (g_fullRepaintMs > 0)
        state.counters["ratio_to_full_repaint"] = ms / g_fullRepaintMs;
}
BENCHMARK(BM_QuoteUpdateFourRows)->Unit(benchmark::kMillisecond);

// A quote for an instrument another pane shows: every pane hears every
// quote, and a table not holding the instrument checks its rows against its
// index (beside it in the same run: a quote of a row it holds).
void QuoteOf(benchmark::State& state, bool held)
{
    World& w = TheWorld();
    const STKPTR inTable = w.table->RowInstrument(3);
    const STKPTR elsewhere(inTable.market, inTable.group, 65000);
    const STKPTR p = held ? inTable : elsewhere;
    for (auto _ : state)
        w.table->Notify(NOTIFY_QUOTE, p, 0, 0);
    state.counters["rows"] = w.table->RowCount;
}

void BM_QuoteNotInTable(benchmark::State& state) { QuoteOf(state, false); }
BENCHMARK(BM_QuoteNotInTable)->Unit(benchmark::kMicrosecond);

void BM_QuoteOfARowHeld(benchmark::State& state) { QuoteOf(state, true); }
BENCHMARK(BM_QuoteOfARowHeld)->Unit(benchmark::kMicrosecond);

void BM_StdSortDoubles(benchmark::State& state)
{
    std::mt19937 rng(7);
    std::vector<double> base(kRows);
    for (double& d : base)
        d = std::uniform_real_distribution<double>(0, 100)(rng);
    const auto start = std::chrono::steady_clock::now();
    int64_t n = 0;
    for (auto _ : state) {
        std::vector<double> v = base;
        std::sort(v.begin(), v.end());
        benchmark::DoNotOptimize(v.data());
        ++n;
    }
    g_doublesSortMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / n;
}
BENCHMARK(BM_StdSortDoubles)->Unit(benchmark::kMicrosecond);

void BM_SortFiveThousandFromReply(benchmark::State& state)
{
    World& w = TheWorld();
    const BlockRecord& b = *w.table->ShownBlock;
    std::string bytes;
    std::mt19937 rng(11);
    for (int i = 0; i < b.memberCount; ++i) {
        const STKPTR p = b.members[i].Stk();
        const uint16_t id = GetMarketId(p.market), index = p.index;
        const int32_t price = 500 + static_cast<int32_t>(rng() % 10000);
        bytes.append(reinterpret_cast<const char*>(&id), 2);
        bytes.append(reinterpret_cast<const char*>(&index), 2);
        bytes.append(reinterpret_cast<const char*>(&price), 4);
    }
    const std::string path = GetTempFolder() + "bench_views_reply.tmp";
    const int h = FileOpen(path, kFileWrite | kFileCreate);
    FileTruncate(h, 0);
    FileWrite(h, bytes.data(), bytes.size());
    FileClose(h);
    w.table->Attr.SortColumn = 6;
    const auto start = std::chrono::steady_clock::now();
    int64_t n = 0;
    for (auto _ : state) {
        LoadSortDataFile(w.table, path);
        ++n;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / n;
    DeleteFile(path);
    state.counters["rows"] = w.table->RowCount;
    state.counters["ms"] = ms;
    if (g_doublesSortMs > 0)
        state.counters["ratio_to_std_sort"] = ms / g_doublesSortMs;
}
BENCHMARK(BM_SortFiveThousandFromReply)->Unit(benchmark::kMillisecond);

void BM_SortFiveThousandByCode(benchmark::State& state)
{
    World& w = TheWorld();
    w.table->Attr.SortColumn = 9;
    const auto start = std::chrono::steady_clock::now();
    int64_t n = 0;
    for (auto _ : state) {
        w.table->SortDescending = static_cast<uint8_t>(n % 2);
        w.table->SortRowsLocally(9);
        ++n;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / n;
    state.counters["rows"] = w.table->RowCount;
    state.counters["ms"] = ms;
    if (g_doublesSortMs > 0)
        state.counters["ratio_to_std_sort"] = ms / g_doublesSortMs;
}
BENCHMARK(BM_SortFiveThousandByCode)->Unit(benchmark::kMillisecond);

// The table filling a full-HD screen, against the same cells' texts written
// plainly and against filling the cells alone, in the same run.
struct FullHd {
    World& w = TheWorld();
    FullHd() { Resize(1920, 1080); }
    ~FullHd() { Resize(1600, 41 * w.table->DrawGrid1->DefaultRowHeight() + 22 + 4); }
    void Resize(int width, int height)
    {
        w.host->SetBounds(0, 0, width, height);
        w.page->FormResize();
        for (int i = 0; i < 50; ++i)
            ProcessMessages();
    }
    template <class Fn> void EachCell(Fn fn)
    {
        TDrawGrid* g = w.table->DrawGrid1;
        const int last = std::min(g->RowCount() - 1, g->TopRow() + w.table->VisibleRows());
        for (int r = 0; r <= last; ++r) {
            if (r >= g->FixedRows() && r < g->TopRow())
                continue;
            for (int c = 0; c < g->ColCount(); ++c) {
                const RECT rect = g->CellRect(c, r);
                if (rect.right > rect.left && rect.bottom > rect.top)
                    fn(c, r, rect);
            }
        }
    }
};

void BM_FullHdRepaint(benchmark::State& state)
{
    FullHd s;
    for (auto _ : state)
        s.w.table->DrawGrid1->Repaint();
    if (const char* shot = std::getenv("KT_BENCH_SHOT"))
        SaveScreenshot(s.w.table->DrawGrid1->Handle(), shot);
    state.counters["visible_rows"] = s.w.table->VisibleRows();
    int columns = 0;
    s.EachCell([&](int c, int r, const RECT&) { columns = r == 0 ? c + 1 : columns; });
    state.counters["columns"] = columns;
}
BENCHMARK(BM_FullHdRepaint)->Unit(benchmark::kMillisecond);

void BM_FullHdPlainText(benchmark::State& state)
{
    FullHd s;
    struct Cell {
        RECT rect;
        CellPaint look;
    };
    std::vector<Cell> cells;
    s.EachCell([&](int c, int r, const RECT& rect) { cells.push_back(Cell{rect, s.w.table->LookOf(c, r)}); });
    HWND grid = s.w.table->DrawGrid1->Handle();
    for (auto _ : state) {
        HDC dc = GetDC(grid);
        SetBkMode(dc, TRANSPARENT);
        HGDIOBJ old = GetCurrentObject(dc, OBJ_FONT);
        for (const Cell& cell : cells) {
            if (cell.look.font)
                SelectObject(dc, cell.look.font);
            TextOut(dc, cell.rect.left + 2, cell.rect.top + 2, cell.look.text.c_str(), int(cell.look.text.size()));
        }
        SelectObject(dc, old);
        ReleaseDC(grid, dc);
    }
}
BENCHMARK(BM_FullHdPlainText)->Unit(benchmark::kMillisecond);

void BM_FullHdFill(benchmark::State& state)
{
    FullHd s;
    std::vector<RECT> cells;
    s.EachCell([&](int, int, const RECT& rect) { cells.push_back(rect); });
    HWND grid = s.w.table->DrawGrid1->Handle();
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 0));
    for (auto _ : state) {
        HDC dc = GetDC(grid);
        for (const RECT& rect : cells)
            FillRect(dc, &rect, brush);
        ReleaseDC(grid, dc);
    }
    DeleteObject(brush);
}
BENCHMARK(BM_FullHdFill)->Unit(benchmark::kMillisecond);

// One quote that changes the last price of a shown row, in a table of 100,
// 1,000 or 5,000 rows.
void BM_OneQuote(benchmark::State& state)
{
    World& w = TheWorld();
    const int rows = static_cast<int>(state.range(0)), all = w.table->RowCount;
    w.table->RowCount = std::min(rows, all);
    // A sort run before may have scrolled the row out of sight, where a quote paints nothing.
    w.table->DrawGrid1->SetTopRow(w.table->DrawGrid1->FixedRows());
    const int row = 5;
    const STKPTR p = w.table->RowInstrument(row);
    RealQuoteRecord& q = w.Quote(row);
    const int32_t base = q.last;
    const double baseVolume = q.volume;
    int tick = 0;
    for (auto _ : state) {
        q.last = WalkedPrice(q.last, ++tick);
        q.volume += 1 + tick % 7;
        w.table->Notify(NOTIFY_QUOTE, p, 0, 0x01);
    }
    q.last = base;
    q.volume = baseVolume;
    w.table->RowCount = all;
    state.counters["rows"] = rows;
}
BENCHMARK(BM_OneQuote)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

} // namespace
