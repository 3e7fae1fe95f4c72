// The day, K-line and history cache files of one instrument: the first byte
// picks the file that the rest of the input becomes, then its readers run.
// The seeds are files of every kind as the program keeps them; the history
// store's are written by its own merge.
#include "FuzzSupport.h"

#include "foundation/EMem.h"
#include "foundation/FileHelpers.h"
#include "marketdata/CacheFiles.h"
#include "marketdata/MarketFixture.h"
#include "platform/File.h"

#include <cstring>
#include <vector>

namespace {

constexpr int kInstrument = 1; // 600000 of the stock exchange
constexpr int kPeriods[] = {1, 4, 7, 8};
enum Kind { kTicks, kLastTicks, kTrend, kKLines, kHistoryStore, kHistoryDay, kKinds };

TMarketData& Stocks() { return *Markets[fixture::kStocks]; }
const char* Code() { return Stocks().names[kInstrument].code; }

template <class T> std::string Bytes(const T& v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }

std::string TickFile(int hour, int ticks)
{
    TickFileHeader h{};
    h.begun = CTimeFields(2024, 3, 6, hour, 30, 0);
    h.total = ticks;
    std::string file = Bytes(h);
    for (int i = 0; i < ticks; ++i) {
        TickRecord t{};
        CTimeFields(2024, 3, 6, hour, 30 + i, 5).ToTickTime(t.time);
        t.side = uint8_t(1 + i % 2);
        t.price = 1000 + i;
        t.volume = 100.0 * (i + 1);
        t.extra = 7;
        file += Bytes(t);
    }
    return file;
}

std::string TrendFile(int points)
{
    TrendFileHeader h{};
    h.time = CTimeFields(2024, 3, 6, 9, 30, 0);
    h.prevClose = 990;
    h.prevSettlement = 995;
    h.averagingCount = 2;
    std::string file = Bytes(h);
    for (int i = 0; i < points; ++i) {
        TrendPoint p{};
        p.price = p.open = p.high = p.low = 1000 + i;
        p.volume = 10.0 * (i + 1);
        p.amount = p.volume * p.price;
        p.averagePrice = 1000;
        file += Bytes(p);
    }
    return file;
}

std::string KLineFile(int bars)
{
    std::string file;
    for (int i = 0; i < bars; ++i) {
        KLineBar b{};
        b.time = MakeBarTime(2024, 3, 1 + i);
        b.open = b.low = 990 + i;
        b.close = 1000 + i;
        b.high = 1010 + i;
        b.volume = 5000;
        file += Bytes(b);
    }
    return file;
}

// A received day of the history trend: its header and a few points.
std::string HistoryDay(int day, int points)
{
    TrendFileHeader h{};
    h.time = CTimeFields(2024, 3, day, 0, 0, 0);
    h.prevClose = 990;
    std::string file = Bytes(h);
    for (int i = 0; i < points; ++i) {
        HistTrendPoint p{};
        p.price = 1000 + i;
        p.volume = 10.0 * (i + 1);
        p.amount = p.volume * p.price;
        file += Bytes(p);
    }
    return file;
}

BarTime DayOf(int day) { return MakeBarTime(2024, 3, day); }

std::string Seed(Kind kind, const std::string& file, uint8_t extra = 0)
{
    return std::string(1, char(kind)) + std::string(1, char(extra)) + file;
}

// The history store as the merge writes it, of two days: a seed, and the
// store each received day is merged into, so that an input does not depend
// on those before it.
std::string g_store;

void MakeStore()
{
    TMarketData& m = Stocks();
    MakeDirPath((m.DataFolder() + "\\htrend").c_str());
    WriteFileAtomic(HistoryDayPath(m, Code(), DayOf(4)), HistoryDay(4, 6));
    WriteFileAtomic(HistoryDayPath(m, Code(), DayOf(5)), HistoryDay(5, 3));
    MergeHistoryTrendDay(m, kInstrument, DayOf(5));
    MergeHistoryTrendDay(m, kInstrument, DayOf(4));
    ReadFileWhole(HistoryStorePath(m, Code()), g_store);
}

} // namespace

std::vector<std::string> FuzzSeeds()
{
    const std::string& store = g_store;
    std::vector<std::string> seeds = {
        Seed(kTicks, TickFile(9, 2)),
        Seed(kTicks, TickFile(35791394, 1)),
        Seed(kLastTicks, TickFile(14, 3)),
        Seed(kTrend, TrendFile(3)),
        Seed(kHistoryStore, store, 4),
        Seed(kHistoryStore, store, 5),
        Seed(kHistoryDay, HistoryDay(6, 4), 6),
        Seed(kHistoryDay, HistoryDay(4, 2), 4),
    };
    for (int p = 0; p < 4; ++p)
        seeds.push_back(Seed(kKLines, KLineFile(3), uint8_t(p)));
    return seeds;
}

void FuzzSetUp()
{
    LoadStandardMarkets();
    MakeStore();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    TMarketData& m = Stocks();
    const char* code = Code();
    const uint8_t extra = data[1];
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    static std::vector<TickRecord> ticks(4096);
    static std::vector<TrendPoint> points(4096);
    static std::vector<KLineBar> bars(4096);
    static std::vector<HistTrendPoint> history(4096);
    int count = 4096;
    // The day of the history files, among and around the seeds' days.
    const BarTime day = DayOf(1 + extra % 28);
    switch (data[0] % kKinds) {
    case kTicks:
        WriteFileAtomic(CacheFilePath(m, "tick", code, ".tk1"), text);
        GetTickFileCount(m, kInstrument);
        ReadTickFile(m, kInstrument, ticks.data(), count);
        break;
    case kLastTicks:
        WriteFileAtomic(CacheFilePath(m, "tick", code, ".nt2"), text);
        GetLastTickFileCount(m, kInstrument);
        ReadLastTickFile(m, kInstrument, ticks.data(), count);
        break;
    case kTrend: {
        WriteFileAtomic(CacheFilePath(m, "trend", code, ".tr4"), text);
        GetTrendFileCount(m, kInstrument);
        TrendFileHeader header{};
        ReadTrendFile(m, kInstrument, points.data(), count, &header);
        ReadTrendHeaderOfDateFromFiles(m, code, MakeBarTime(2024, 3, 6), &header);
        break;
    }
    case kKLines: {
        const int period = kPeriods[extra % 4];
        WriteFileAtomic(KLineFilePath(m, period, code), text);
        KLineBar* buffer = bars.data();
        ReadKLineFile(m, period, buffer, int(bars.size()), code, count, extra / 4);
        KLineBar* allocated = nullptr;
        ReadKLineFile(m, period, allocated, 0, code, count, 0);
        EMemFree(allocated);
        KLineBar pair[2];
        ReadDayBarPair(m, code, MakeBarTime(2024, 3, 2), pair);
        break;
    }
    case kHistoryStore: {
        WriteFileAtomic(HistoryStorePath(m, code), text);
        int32_t reference = 0;
        TrendFileHeader header{};
        ReadHistoryTrendDay(m, kInstrument, day, history.data(), count, reference, &header);
        break;
    }
    default: {
        WriteFileAtomic(HistoryStorePath(m, code), g_store);
        WriteFileAtomic(HistoryDayPath(m, code, day), text);
        if (MergeHistoryTrendDay(m, kInstrument, day)) {
            int32_t reference = 0;
            ReadHistoryTrendDay(m, kInstrument, day, history.data(), count, reference, nullptr);
        }
        break;
    }
    }
    return 0;
}
