// The keyboard wizard's search of two letters over 20,000 instruments (ms
// per keystroke, aim below 5), and CheckAlarms with 100 alarms against an
// empty list, both per quote in one run (ns per quote and their ratio).
#include "marketdata/MarketFixture.h"
#include "support/TempFolder.h"

#include "foundation/ConfigureMgr.h"
#include "foundation/UserFolder.h"
#include "marketdata/DataIO.h"
#include "marketdata/MarketLookup.h"
#include "platform/App.h"
#include "platform/Path.h"
#include "platform/Sound.h"
#include "platform/Text.h"
#include "views/Alarm.h"
#include "views/SmartKB.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

constexpr int kInstruments = 20000;

// One stock market of 20,000 shares with Chinese names, loaded offline.
struct World {
    // Destroyed after the destructor's body has run, so the folder still exists while io writes
    // its files into it.
    TempFolder dir;
    std::string oldCwd;
    std::unique_ptr<TDataIO> io;

    World()
    {
        // Static, so the argument block outlives this constructor whatever the platform layer
        // keeps of it.
        static int argc = 1;
        static char arg0[] = "bench";
        static char* argv[] = {arg0, nullptr};
        PlatformInit(argc, argv);
        oldCwd = GetWorkingFolder();
        SetWorkingFolder(dir.Bin());
        UserFolder = "..\\user\\";
        ConfigureMgr::Instance()->ClearCaches();
        using fixture::Group;
        // The configuration and the name table have to be on disk, under the working folder set
        // above, before TDataIO is constructed at the end.
        dir.Write("cfg/mkinfo.cfg",
                  fixture::MarketInfoFileBytes({fixture::Market(1000, 0, "sh", 8, kInstruments + 16, 915, 1500,
                                                                {Group(200, "A", {{930, 1130}, {1300, 1500}})})}));
        const std::string gbk = GbkLiteral(u8"中国平安招商银行浦发工商建设农业交通科技能源电力");
        std::vector<NameTableEntry> names;
        for (int i = 0; i < kInstruments; ++i) {
            std::string name;
            for (int k = 0; k < 4; ++k) {
                // Picks a character, not a byte: each takes two bytes in GBK, hence the halved
                // size and the doubled offset. With 24 characters, i = 0 gives 0, 13, 2 and 15,
                // the name 中设平业. Since 7 and 24 share no factor, names repeat every 24
                // instruments, so each one is carried by some 833 of them.
                const size_t c = static_cast<size_t>((i * 7 + k * 13) % (gbk.size() / 2));
                name += gbk.substr(c * 2, 2);
            }
            names.push_back(fixture::Instrument(0, std::to_string(100000 + i).c_str(), name.c_str()));
        }
        dir.Write(fixture::CacheFile("sh", "nametbl"), fixture::Bytes(names));
        CurrentBarTime = MakeBarTime(2026, 12, 11, 2, 0);
        io = std::make_unique<TDataIO>(nullptr);
    }
    ~World()
    {
        io.reset(); // writes its cache files into the temporary folder, not beside the caller
        SetWorkingFolder(oldCwd);
    }
};

World& TheWorld()
{
    // Built on the first call and shared by the benchmarks, because it changes process-wide state
    // such as the working folder and UserFolder.
    static World w;
    return w;
}

// "zs" stops at 512 hits; "zg" matches nothing and scans every instrument.
void WizardSearch(benchmark::State& state, const char* text)
{
    // Loads the market before the timed loop, so that no keystroke pays for it.
    TheWorld();
    TSmartKB kb(nullptr);
    for (auto _ : state) {
        kb.Search(text);
        benchmark::DoNotOptimize(kb.rowCount);
    }
    // The rate is thousands of iterations per second, and inverting it gives milliseconds per
    // search: 500 searches in 2 s make 0.5 / 2 = 0.25, inverted 4 ms.
    state.counters["ms_per_keystroke"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 1000.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["rows"] = kb.rowCount;
}
BENCHMARK_CAPTURE(WizardSearch, many_hits, "zs")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WizardSearch, full_scan, "zg")->Unit(benchmark::kMillisecond);

void BM_CheckAlarms(benchmark::State& state)
{
    TheWorld();
    // The hook outlives this function's objects, so it is cleared again at the end.
    SetSoundHook([](const SoundCall&) {});
    TAlarm full;
    TAlarm empty;
    // 1000 is the id World writes into the market file, so TheWorld() must come before this
    // lookup.
    TMarketData* m = FindMarketById(1000);
    for (int i = 0; i < TAlarm::kMaxAlarms; ++i) {
        AlarmData a{};
        // Spreads the alarms over distinct instruments; the hundredth lands on 99 * 150 = 14850,
        // inside the 20,000. The first sits on names[0], the instrument quoted below, so one alarm
        // matches the quote and the rest are passed over.
        a.instrument = STKPTR(m->names[i * 150]);
        a.priceUp = a.priceDown = a.curVolume = a.volume = a.amount = UnsetLimit();
        a.priceUp = 1e9f; // armed and never reached
        full.AddAlarm(a);
    }
    RealQuoteRecord q{};
    q.last = 1234;
    const STKPTR p = STKPTR(m->names[0]);
    // Two clock readings enclose 1,000 calls, which keeps the cost of reading the clock out of the
    // figure for a single quote.
    constexpr int kBatch = 1000;
    double fullNs = 0, emptyNs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i)
            full.CheckAlarms(p, &q);
        auto t1 = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i)
            empty.CheckAlarms(p, &q);
        auto t2 = std::chrono::steady_clock::now();
        fullNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        emptyNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    // Both lists see the same number of quotes, so one divisor serves both and cancels out of the
    // ratio.
    const double n = static_cast<double>(state.iterations()) * kBatch;
    state.counters["ns_per_quote_100"] = fullNs / n;
    state.counters["ns_per_quote_empty"] = emptyNs / n;
    state.counters["ratio"] = emptyNs > 0 ? fullNs / emptyNs : 0;
    SetSoundHook({});
}
// The library's own time per iteration covers both batches, 2,000 calls; the counters hold the
// figures per quote.
BENCHMARK(BM_CheckAlarms);

} // namespace
