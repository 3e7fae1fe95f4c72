// The day and K-line cache files of one instrument: the first byte picks
// the file that the rest of the input becomes, then its reader runs.
#include "FuzzSupport.h"

#include "marketdata/CacheFiles.h"
#include "marketdata/MarketFixture.h"
#include "platform/File.h"

#include <vector>

namespace {

constexpr int kInstrument = 1; // 600000 of the stock exchange

std::string TickHead(int hour)
{
    TickFileHeader h{};
    h.begun = CTimeFields(2024, 3, 6, hour, 30, 0);
    h.total = 2;
    return std::string(reinterpret_cast<const char*>(&h), sizeof h);
}

} // namespace

std::vector<std::string> FuzzSeeds()
{
    TrendFileHeader trend{};
    trend.time = CTimeFields(2024, 3, 6, 9, 30, 0);
    KLineBar bar{};
    bar.time = MakeBarTime(2024, 3, 5);
    bar.close = 1000;
    return {
        std::string(1, '\0') + TickHead(9) + std::string(2 * sizeof(TickRecord), '\1'),
        std::string(1, '\1') + TickHead(35791394) + std::string(sizeof(TickRecord), '\2'),
        std::string(1, '\2') + std::string(reinterpret_cast<const char*>(&trend), sizeof trend) +
            std::string(3 * sizeof(TrendPoint), '\3'),
        std::string(1, '\3') + std::string(reinterpret_cast<const char*>(&bar), sizeof bar),
    };
}

void FuzzSetUp() { LoadStandardMarkets(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    TMarketData& m = *Markets[fixture::kStocks];
    const char* code = m.names[kInstrument].code;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    static std::vector<TickRecord> ticks(4096);
    static std::vector<TrendPoint> points(4096);
    static std::vector<KLineBar> bars(4096);
    int count = 4096;
    switch (data[0] % 4) {
    case 0:
        WriteFileAtomic(CacheFilePath(m, "tick", code, ".tk1"), text);
        GetTickFileCount(m, kInstrument);
        ReadTickFile(m, kInstrument, ticks.data(), count);
        break;
    case 1:
        WriteFileAtomic(CacheFilePath(m, "tick", code, ".nt2"), text);
        ReadLastTickFile(m, kInstrument, ticks.data(), count);
        break;
    case 2: {
        WriteFileAtomic(CacheFilePath(m, "trend", code, ".tr4"), text);
        TrendFileHeader header{};
        ReadTrendFile(m, kInstrument, points.data(), count, &header);
        break;
    }
    default: {
        WriteFileAtomic(KLineFilePath(m, 8, code), text);
        KLineBar* buffer = bars.data();
        ReadKLineFile(m, 8, buffer, int(bars.size()), code, count, 0);
        KLineBar pair[2];
        ReadDayBarPair(m, code, MakeBarTime(2024, 3, 5), pair);
        break;
    }
    }
    return 0;
}
