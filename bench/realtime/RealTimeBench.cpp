// The quote road: a recorded burst of push frames, as quote-sim
// sends them, through the real-time link's frame reader, decompression and
// push dispatch into the market records; beside it a plain copy of the same
// bytes. Every operator new is counted: the road must make none.
#include "client/ExpandThreads.h"
#include "client/NormalClnt.h"
#include "client/PushDispatch.h"
#include "client/RealDataClnt.h"
#include "foundation/UserFolder.h"
#include "marketdata/DataIO.h"
#include "marketdata/MarketData.h"
#include "quote-sim/RealTimeSim.h"
#include "platform/Socket.h"

#include <benchmark/benchmark.h>

// The replaced operators below pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace {
std::atomic<long long> g_news{0};
}

void* operator new(size_t size)
{
    g_news.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    g_news.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;

// Sub-records in the burst: whole steps over every instrument of the
// simulator's market until at least this many are recorded.
constexpr long long kBurstSubRecords = 2'000'000;

void WriteFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The simulator's market table in a throw-away program folder, loaded as
// the terminal loads it after the start-up downloads.
struct Market {
    sim::SimMarket sim;
    std::unique_ptr<TDataIO> io;
    fs::path root;

    Market()
    {
        root = fs::temp_directory_path() / ("kt-rtbench-" + std::to_string(::getpid()));
        WriteFile(root / "cfg/mkinfo.cfg", sim.DescriptorFile());
        for (size_t m = 0; m < sim.Markets().size(); ++m) {
            const std::string wire = sim.CodeTableEntries(static_cast<int>(m));
            std::string table;
            for (size_t at = 0; at + 52 <= wire.size(); at += 52)
                table += wire.substr(at, 52) + std::string(3, '\0');
            WriteFile(root / "user/data" / sim.Markets()[m].folder / "nametbl.kt", table);
        }
        fs::create_directories(root / "bin");
        fs::current_path(root / "bin");
        UserFolder = "..\\user\\";
        CurrentBarTime = MakeBarTime(2026, 12, 11, 1, 0);
        io = std::make_unique<TDataIO>(nullptr);
        for (int m = 0; m < MarketCount; ++m)
            Markets[m]->state = MARKET_OPEN;
    }
    ~Market()
    {
        io.reset();
        std::error_code ignored;
        fs::current_path(root.parent_path(), ignored);
        fs::remove_all(root, ignored);
    }
};

Market& GetMarket()
{
    static Market market;
    return market;
}

struct Burst {
    std::string bytes;
    long long subRecords = 0;
    long long instruments = 0;
    int steps = 0;
};

// Every instrument of every market, step after step, cut into frames.
Burst RecordOnce(sim::PushCompression compression)
{
    const sim::SimMarket& market = GetMarket().sim;
    sim::RealTimeSim source(market);
    Burst b;
    std::string records;
    for (const auto& m : market.Markets())
        b.instruments += static_cast<long long>(m.instruments.size());
    for (int step = 1; b.subRecords < kBurstSubRecords; b.steps = step++)
        for (size_t m = 0; m < market.Markets().size(); ++m)
            for (size_t i = 0; i < market.Markets()[m].instruments.size(); ++i) {
                const std::string one = source.InstrumentPushes(static_cast<int>(m), static_cast<int>(i), step);
                if (records.size() + one.size() > 8000) {
                    b.bytes += sim::PushFrame(records, compression, false);
                    records.clear();
                }
                records += one;
                for (size_t at = 0; at + 2 <= one.size(); ++b.subRecords)
                    at += 2 + ((static_cast<uint8_t>(one[at]) | static_cast<uint8_t>(one[at + 1]) << 8) >> 6);
            }
    b.bytes += sim::PushFrame(records, compression, false);
    return b;
}

// The benchmark library calls a benchmark more than once; record each form once.
const Burst& Record(sim::PushCompression compression)
{
    static std::map<sim::PushCompression, Burst> bursts;
    auto found = bursts.find(compression);
    if (found == bursts.end())
        found = bursts.emplace(compression, RecordOnce(compression)).first;
    return found->second;
}

// The link reads the burst as a socket would hand it out.
class ReplayLink : public TRealDataClnt {
public:
    const std::string* stream = nullptr;
    size_t at = 0;
    int Receive(void* buffer, int size, int) override
    {
        if (at >= stream->size()) {
            WSASetLastError(WSAEWOULDBLOCK);
            return -1;
        }
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(std::min(size, 65536)), stream->size() - at));
        std::memcpy(buffer, stream->data() + at, n);
        at += static_cast<size_t>(n);
        return n;
    }
};

// The burst's payloads expanded alone, one after another, by the decoder
// the link settles on: the bytes they expand to.
long long ExpandPass(const Burst& burst, sim::PushCompression compression, PayloadExpander& expander,
                     std::vector<uint8_t>& output, bool& failed)
{
    const int choice = compression == sim::PushCompression::Zlib ? DECODER_ZLIB : DECODER_LZW;
    const auto* bytes = reinterpret_cast<const uint8_t*>(burst.bytes.data());
    long long expanded = 0;
    for (size_t at = 0; at + kFrameHeaderSize <= burst.bytes.size();) {
        FrameHeader header;
        std::memcpy(&header, bytes + at, sizeof header);
        at += kFrameHeaderSize;
        int size = 0;
        if ((header.flags & kFrameCompressed)
            && expander.Expand(choice, bytes + at, header.length, output.data(), int(output.size()), size) != choice)
            failed = true;
        expanded += size;
        at += header.length;
    }
    benchmark::DoNotOptimize(output.data());
    return expanded;
}

// The processor time of this thread, in seconds: what a pass costs,
// whatever else shares the processor.
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_PushRoad(benchmark::State& state)
{
    GetMarket();
    const auto compression = static_cast<sim::PushCompression>(state.range(0));
    const Burst& burst = Record(compression);
    // No main frame: the road ends at the ring.
    ReplayLink link;
    link.stream = &burst.bytes;
    // One pass to settle the code index, the decoder choice and the caches.
    link.OnReceive(0);

    // A compressed road's same-run reference, taken between its passes so
    // that both meet the same load: the burst expanded alone, untimed here,
    // its thread time beside the road's. Only on one processor, where the
    // road's thread expands every payload itself.
    const bool compressed = compression != sim::PushCompression::Plain && DefaultExpandThreads() == 0;
    PayloadExpander expander;
    std::vector<uint8_t> output(compressed ? kDecodeBufferSize : 0);
    bool failed = false;
    double roadSeconds = 0, aloneSeconds = 0;
    long long news = 0;
    for (auto _ : state) {
        link.at = 0;
        const long long before = g_news.load();
        const double roadStart = ThreadSeconds();
        link.OnReceive(0);
        roadSeconds += ThreadSeconds() - roadStart;
        news += g_news.load() - before;
        if (compressed) {
            state.PauseTiming();
            const double aloneStart = ThreadSeconds();
            ExpandPass(burst, compression, expander, output, failed);
            aloneSeconds += ThreadSeconds() - aloneStart;
            state.ResumeTiming();
        }
    }
    if (compressed) {
        state.counters["expand_alone_ms"] = 1e3 * aloneSeconds / double(state.iterations());
        state.counters["road_over_expand"] = roadSeconds / aloneSeconds;
    }
    if (failed)
        state.SkipWithError("a payload did not expand");
    state.SetItemsProcessed(state.iterations() * burst.subRecords);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(burst.bytes.size()));
    state.counters["allocations"] = static_cast<double>(news);
    state.counters["sub-records/pass"] = static_cast<double>(burst.subRecords);
    state.counters["instruments"] = static_cast<double>(burst.instruments);
    state.counters["steps"] = burst.steps;
    state.counters["expand_threads"] = DefaultExpandThreads();
    if (news != 0)
        state.SkipWithError("the push road allocated");
}
// The link expands compressed payloads on threads of its own while it
// dispatches, as many as the processors it may run on leave (none when
// pinned to one with taskset): the rate is over wall time, the processor
// time that of all threads.
BENCHMARK(BM_PushRoad)->Arg(static_cast<int>(sim::PushCompression::Lzw))->Arg(static_cast<int>(sim::PushCompression::Zlib))
    ->Arg(static_cast<int>(sim::PushCompression::Plain))->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The same-run reference of the compressed roads: the burst's payloads
// expanded alone, one after another, by the decoder the link settles on.
void BM_ExpandAlone(benchmark::State& state)
{
    GetMarket();
    const auto compression = static_cast<sim::PushCompression>(state.range(0));
    const Burst& burst = Record(compression);
    PayloadExpander expander;
    std::vector<uint8_t> output(kDecodeBufferSize);
    bool failed = false;
    long long expanded = 0;
    for (auto _ : state)
        expanded += ExpandPass(burst, compression, expander, output, failed);
    if (failed)
        state.SkipWithError("a payload did not expand");
    state.SetItemsProcessed(state.iterations() * burst.subRecords);
    state.counters["expanded_bytes/pass"] = double(expanded) / double(state.iterations());
}
BENCHMARK(BM_ExpandAlone)->Arg(static_cast<int>(sim::PushCompression::Lzw))->Arg(static_cast<int>(sim::PushCompression::Zlib))
    ->Unit(benchmark::kMillisecond);

// The floor: the same compressed bytes copied through a receive-sized buffer.
void BM_CopySameBytes(benchmark::State& state)
{
    const Burst& burst = Record(sim::PushCompression::Lzw);
    std::vector<char> buffer(65536);
    for (auto _ : state) {
        for (size_t at = 0; at < burst.bytes.size(); at += buffer.size()) {
            const size_t n = std::min(buffer.size(), burst.bytes.size() - at);
            std::memcpy(buffer.data(), burst.bytes.data() + at, n);
            benchmark::DoNotOptimize(buffer.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * burst.subRecords);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(burst.bytes.size()));
}
BENCHMARK(BM_CopySameBytes)->Unit(benchmark::kMillisecond);

} // namespace
