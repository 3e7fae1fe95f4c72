// The day's order and trade lists as a busy account sees them: the list
// answer appends and sorts every order, each order return looks its order up.
#include "platform/Memory.h"
#include "trading/records/OrderStatus.h"
#include "trading/records/TradeLists.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The program's heap bounds decide which blocks get fresh pages from the
// system, so the lists are measured under them.
const bool programHeap = (SetProgramHeapBounds(), true);

std::vector<CKestOrderField> DayOfOrders(int n)
{
    std::vector<CKestOrderField> orders(n);
    for (int i = 0; i < n; ++i) {
        CKestOrderField& o = orders[i];
        std::memset(&o, 0, sizeof o);
        // References out of order, as the library lists them.
        std::snprintf(o.OrderRef, sizeof o.OrderRef, "%12d", (i * 7919) % n + 1);
        std::strcpy(o.Code, "IF2612");
        o.Direction = '0';
        o.OffsetFlag = '0';
        o.HedgeFlag = '1';
        o.Status = '3';
        o.Price = 3900 + i % 50;
        o.PriceType = '2';
        o.Volume = 1;
    }
    return orders;
}

void OrderListAnswer(benchmark::State& state)
{
    const std::vector<CKestOrderField> day = DayOfOrders(int(state.range(0)));
    for (auto _ : state) {
        OrderList list;
        for (const CKestOrderField& o : day)
            list.AddOrder(o);
        list.SortByRef();
        benchmark::DoNotOptimize(list.GetData());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(OrderListAnswer)->Arg(1000)->Arg(10000);

// The engine's steps for a list answer: collected, taken by the order list
// in reference order.
void TakeAnswer(const std::vector<CKestOrderField>& day, OrderAnswer& answer, OrderList& orders)
{
    for (const CKestOrderField& o : day)
        answer.AddOrder(o);
    orders.TakeSorted(answer);
    benchmark::DoNotOptimize(orders.GetData());
}

// As the engine takes the first answer of a login: into fresh lists.
void OrderListFirstAnswer(benchmark::State& state)
{
    const std::vector<CKestOrderField> day = DayOfOrders(int(state.range(0)));
    for (auto _ : state) {
        OrderAnswer answer;
        OrderList orders;
        TakeAnswer(day, answer, orders);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(OrderListFirstAnswer)->Arg(1000)->Arg(3000)->Arg(10000)->Arg(30000)->Arg(100000);

// As the engine takes a later answer: the answer and the order list keep
// their storage (the answer is left empty by the take).
void OrderListAnswerAgain(benchmark::State& state)
{
    const std::vector<CKestOrderField> day = DayOfOrders(int(state.range(0)));
    OrderAnswer answer;
    OrderList orders;
    for (auto _ : state)
        TakeAnswer(day, answer, orders);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(OrderListAnswerAgain)->Arg(1000)->Arg(3000)->Arg(10000)->Arg(30000)->Arg(100000);

// Reference for the two above: the day's records copied into a block kept
// between iterations, the memory traffic of an answer without its sorting,
// bookkeeping or fresh pages.
void DayCopiedIntoKeptBlock(benchmark::State& state)
{
    const std::vector<CKestOrderField> day = DayOfOrders(int(state.range(0)));
    std::vector<CKestOrderField> kept(day.size());
    for (auto _ : state) {
        std::memcpy(static_cast<void*>(kept.data()), day.data(), day.size() * sizeof(CKestOrderField));
        benchmark::DoNotOptimize(kept.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(DayCopiedIntoKeptBlock)->Arg(1000)->Arg(3000)->Arg(10000)->Arg(30000)->Arg(100000);

void OrderReturnLookup(benchmark::State& state)
{
    const int n = int(state.range(0));
    OrderList list;
    for (const CKestOrderField& o : DayOfOrders(n))
        list.AddOrder(o);
    char ref[16];
    int k = 0;
    for (auto _ : state) {
        std::snprintf(ref, sizeof ref, "%12d", k++ % n + 1);
        benchmark::DoNotOptimize(list.FindByRef(ref));
    }
}
BENCHMARK(OrderReturnLookup)->Arg(1000)->Arg(10000);

void TradeListNightSort(benchmark::State& state)
{
    const int n = int(state.range(0));
    std::vector<Trade_Lite> day(n);
    for (int i = 0; i < n; ++i) {
        std::memset(&day[i], 0, sizeof(Trade_Lite));
        const int minute = (21 * 60 + i * 13) % (24 * 60);
        std::snprintf(day[i].TradeTime, sizeof day[i].TradeTime, "%02d:%02d:%02d", minute / 60, minute % 60, i % 60);
        std::snprintf(day[i].TradeId, sizeof day[i].TradeId, "%d", i + 1);
    }
    for (auto _ : state) {
        std::vector<Trade_Lite> list = day;
        std::qsort(list.data(), list.size(), sizeof(Trade_Lite), CompareTradeByTime);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(TradeListNightSort)->Arg(1000)->Arg(10000);

} // namespace
