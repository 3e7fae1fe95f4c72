// The per-quote check of stops and condition orders when nothing is hit,
// against a bare loop that only compares each row's and order's instrument
// with the quote's.
#include "marketdata/FuturesMarketFolder.h"
#include "marketdata/MarketFixture.h"
#include "foundation/UserFolder.h"
#include "marketdata/MarketLookup.h"
#include "trading/engine/CTradeEngine.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kInstruments = 100;

std::string Code(int i)
{
    char code[16];
    std::snprintf(code, sizeof code, "cu%04d", i);
    return code;
}

// One futures market of 100 instruments, a contract for each, n long
// positions with stops far below and n condition orders far above.
struct WatchedBook {
    FuturesMarketFolder folder{kInstruments, Code, [](int) { return uint8_t(1); }, true};
    std::unique_ptr<CTradeEngine> engine;

    explicit WatchedBook(int n)
    {
        using namespace fixture;
        folder.Load();

        auto* table = new CContractInfo[kInstruments]{};
        for (int i = 0; i < kInstruments; ++i) {
            std::strcpy(table[i].Code, Code(i).c_str());
            std::strcpy(table[i].ExchangeId, "SHFE");
            table[i].VolumeMultiple = 5;
            table[i].PriceTick = 1;
            table[i].Stock = STKPTR(Markets[kFutures]->names[i]);
        }
        ReplaceContractTable(table, kInstruments);
        engine = std::make_unique<CTradeEngine>();
        engine->tradingReady = engine->stopOrderRight = engine->conditionOrderRight = true;
        for (int k = 0; k < n; ++k) {
            const int i = k % kInstruments;
            InvestorPosition_Lite row{};
            std::strcpy(row.Code, Code(i).c_str());
            row.Direction = '2';
            row.HedgeFlag = '1';
            row.Volume = 1;
            row.Stock = table[i].Stock;
            row.Stops = new StopOrderPointer;
            row.Stops->Add(row.Stock, 1, 10, 0, 100000, 0, false, 0);
            Positions.Add(row);
            ConditionOrder c{};
            std::strcpy(c.Code, row.Code);
            c.Direction = '0';
            c.OffsetFlag = '0';
            c.HedgeFlag = '1';
            c.Volume = 1;
            c.PriceKind = 2;
            const double trigger = 100000;
            std::memcpy(c.TriggerValue, &trigger, sizeof trigger);
            c.Stock = row.Stock;
            ConditionOrders.Add(c);
        }
        for (int i = 0; i < kInstruments; ++i) {
            RealQuoteRecord& q = Markets[kFutures]->quotes[i];
            q.last = 500000;
            q.bids[0].price = 499900;
            q.asks[0].price = 500100;
        }
    }
    ~WatchedBook()
    {
        engine.reset();
        Positions.RemoveAll();
        ConditionOrders.RemoveAll();
        ReplaceContractTable(nullptr, 0);
    }
};

void QuoteCheckNoneHit(benchmark::State& state)
{
    WatchedBook book(int(state.range(0)));
    TMarketData& m = *Markets[fixture::kFutures];
    int i = 0;
    for (auto _ : state) {
        const STKPTR s(m.names[i]);
        book.engine->CheckAutoOrdersOnQuote(s, m.quotes[i], &m.names[i]);
        i = (i + 1) % kInstruments;
    }
    if (!book.engine->tasks.queue.IsEmpty())
        state.SkipWithError("a stop or condition fired");
    state.SetComplexityN(state.range(0));
}
BENCHMARK(QuoteCheckNoneHit)->Arg(50)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMicrosecond)->Complexity();

void InstrumentCompareOnly(benchmark::State& state)
{
    WatchedBook book(int(state.range(0)));
    TMarketData& m = *Markets[fixture::kFutures];
    int i = 0;
    for (auto _ : state) {
        const STKPTR s(m.names[i]);
        int matches = 0;
        for (int r = 0; r < Positions.GetSize(); ++r)
            matches += Positions.GetData()[r].Stock.index == s.index && Positions.GetData()[r].Stock.market == s.market;
        for (int c = 0; c < ConditionOrders.GetSize(); ++c)
            matches += ConditionOrders.GetData()[c].Stock.index == s.index &&
                       ConditionOrders.GetData()[c].Stock.market == s.market;
        benchmark::DoNotOptimize(matches);
        i = (i + 1) % kInstruments;
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(InstrumentCompareOnly)->Arg(50)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMicrosecond)->Complexity();

} // namespace
