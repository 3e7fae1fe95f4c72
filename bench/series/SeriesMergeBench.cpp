// A day of live quotes of one futures contract merged into its tick, trend
// and one-minute K-line series, as the main frame feeds them, with 60 earlier
// days of one-minute bars in the K-line file. Reports the time per quote and counts every operator new made while merging: the
// merge must allocate nothing.
#include "foundation/UserFolder.h"
#include "marketdata/CacheFiles.h"
#include "marketdata/DataAgent.h"
#include "marketdata/KLineMerge.h"
#include "marketdata/MarketData.h"
#include "platform/File.h"
#include "platform/Path.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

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
// The replaced operator new takes its memory from malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

constexpr int kQuotesPerMinute = 20;
constexpr int kFileDays = 60;

struct Quote {
    CTimeFields clock;
    RealQuoteRecord snapshot;
    int32_t flags;
};

struct Day {
    std::vector<Quote> quotes;
    int ticks = -1, trend = -1, minutes = -1;

    Day()
    {
        // One group trading 09:00-11:30 and 13:30-15:00.
        static MarketInfoRecord info{};
        info.id = 2200;
        info.type = 1;
        std::strcpy(info.folder, "bench");
        std::strcpy(info.extension, "kt");
        info.capacity = 1;
        info.groupCount = 1;
        info.dayStart = 8 * 60 + 55;
        info.dayEnd = 15 * 60 + 15;
        MarketGroup& g = info.groups[0];
        g.type = 100;
        g.periodCount = 2;
        g.periodBegin[0] = 9 * 60;
        g.periodEnd[0] = 11 * 60 + 30;
        g.periodBegin[1] = 13 * 60 + 30;
        g.periodEnd[1] = 15 * 60;
        UserFolder = GetTempFolder() + "kt_bench_series\\";
        MarketCount = 1;
        TMarketData* m = Markets[0] = new TMarketData(0, &info);
        NameTableEntry& e = m->names[0];
        std::strcpy(e.code, "RB2610");
        e.priceDivisor = 1;
        e.multiplier = 10;
        e.volumeUnit = 1;
        m->count = 1;
        m->state = MARKET_OPEN;
        m->quotes[0].prevClose = 3500;
        m->quotes[0].prevSettlement = 3500;

        // The file's days: the 60 weekdays before the bench's day, every minute traded.
        std::string file;
        CTimeFields fileDay(2026, 12, 10);
        std::vector<CTimeFields> days;
        while (int(days.size()) < kFileDays) {
            fileDay.PrevDay();
            if (!fileDay.IsWeekend())
                days.insert(days.begin(), fileDay);
        }
        for (const CTimeFields& d : days)
            for (int p = 0; p < 2; ++p)
                for (int minute = g.periodBegin[p] + 1; minute <= g.periodEnd[p]; ++minute) {
                    KLineBar b{};
                    b.time = MakeBarTime(d.year, d.month, d.day, minute / 60, minute % 60);
                    b.open = b.high = b.low = b.close = 3500 + minute % 40;
                    b.volume = 100;
                    b.amount = 3.5e6f;
                    b.openInterest = 100000;
                    file.append(reinterpret_cast<const char*>(&b), sizeof b);
                }
        for (const std::string& folder : {UserFolder + "data", m->DataFolder(), m->DataFolder() + "\\min1"})
            CreateDirectory(folder);
        if (!WriteFileAtomic(KLineFilePath(*m, KPERIOD_MIN1, e.code), file))
            std::fprintf(stderr, "the K-line file was not written\n");

        double volume = 0, turnover = 0;
        uint32_t interest = 100000;
        int seed = 1;
        for (int p = 0; p < 2; ++p)
            for (int minute = g.periodBegin[p]; minute < g.periodEnd[p]; ++minute)
                for (int q = 0; q < kQuotesPerMinute; ++q) {
                    seed = seed * 1103515245 + 12345;
                    const int trade = 1 + (seed >> 16 & 15);
                    Quote quote{};
                    quote.clock = CTimeFields(2026, 12, 10, minute / 60, minute % 60, q * 60 / kQuotesPerMinute);
                    RealQuoteRecord& s = quote.snapshot;
                    s.prevClose = s.prevSettlement = 3500;
                    s.prevOpenInterest = 100000;
                    s.last = 3500 + (seed >> 20 & 63) - 32;
                    volume += trade;
                    turnover += double(trade) * s.last * 10;
                    interest += (seed >> 24 & 1) ? trade : -trade;
                    s.volume = volume;
                    s.lastVolume = static_cast<float>(trade);
                    s.turnover = turnover;
                    s.openInterest = interest;
                    s.open = 3500;
                    quote.flags = CHG_TRADE | ((seed >> 25 & 1) ? CHG_BUY : CHG_SELL);
                    quotes.push_back(quote);
                }
        const STKPTR p(0, 0, 0);
        // Owners that are not windows keep the bench free of window messages.
        ticks = SubscribeDataAgent(p, AGENT_TICKS, 0, 9999, 1);
        minutes = SubscribeDataAgent(p, AGENT_MINUTE_BARS, 1, 9998, 1);
        trend = GetDataAgent(minutes)->parent;
    }

    void Reset()
    {
        TMarketData& m = *Markets[0];
        m.SetMarketTime(quotes.front().clock);
        m.openingDate = CTimeFields(2026, 12, 10);
        // Before the first trade: the series start empty.
        m.quotes[0] = RealQuoteRecord{};
        m.quotes[0].prevClose = m.quotes[0].prevSettlement = 3500;
        for (int i : {ticks, trend, minutes})
            GetDataAgent(i)->Reload();
    }
};

Day& Data()
{
    static Day day;
    return day;
}

void BM_DayOfQuotes(benchmark::State& state)
{
    Day& d = Data();
    TMarketData& m = *Markets[0];
    long news = 0;
    bool moved = false;
    const STKPTR p(0, 0, 0);
    for (auto _ : state) {
        state.PauseTiming();
        d.Reset();
        const long before = g_news.load();
        // EMemAlloc is no operator new: a buffer that moved was allocated too.
        const void* buffers[] = {GetDataAgent(d.ticks)->records, GetDataAgent(d.trend)->records,
                                 GetDataAgent(d.minutes)->records, GetDataAgent(d.minutes)->scratch};
        state.ResumeTiming();
        for (const Quote& q : d.quotes) {
            if (m.clock.minute != q.clock.minute)
                m.SetMarketTime(q.clock);
            m.quotes[0] = q.snapshot;
            DispatchQuoteToAgents(p, m.quotes[0], q.flags);
        }
        news += g_news.load() - before;
        const void* after[] = {GetDataAgent(d.ticks)->records, GetDataAgent(d.trend)->records,
                               GetDataAgent(d.minutes)->records, GetDataAgent(d.minutes)->scratch};
        if (std::memcmp(buffers, after, sizeof buffers) != 0)
            moved = true;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(d.quotes.size()));
    state.counters["ns_per_quote"] =
        benchmark::Counter(double(d.quotes.size()) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["news_while_merging"] = double(news);
    state.counters["ticks"] = GetDataAgent(d.ticks)->count;
    state.counters["trend_points"] = GetDataAgent(d.trend)->count;
    state.counters["minute_bars"] = GetDataAgent(d.minutes)->count;
    state.counters["file_bars"] = GetDataAgent(d.minutes)->fileBars;
    if (news != 0 || moved)
        state.SkipWithError("the merge allocated");
}
BENCHMARK(BM_DayOfQuotes)->Unit(benchmark::kMillisecond);

} // namespace
