// The trading events on the road from a fill to the positions, and a large
// contract answer: a trade return against a busy account (200 positions,
// 2,000 trades) beside appending the trade alone, and contract loads of
// growing size mapped onto a loaded market.
#include "marketdata/FuturesMarketFolder.h"
#include "marketdata/MarketFixture.h"
#include "foundation/UserFolder.h"
#include "marketdata/MarketLookup.h"
#include "platform/File.h"
#include "support/GuiTest.h"
#include "trading/engine/CTradeEngine.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

void NoFree(void*) {}
int Version() { return kTraderDllVersion; }
int Investor(char*, char* id, char*)
{
    if (id)
        std::strcpy(id, "8001");
    return 0;
}

void InstallLibrary()
{
    TradeDll = {};
    TradeDll.GetTraderDllVersion = &Version;
    TradeDll.TraderDllFree = &NoFree;
    TradeDll.GetInvestor = &Investor;
}

std::string Code(int i)
{
    char code[16];
    std::snprintf(code, sizeof code, "c%05d", i);
    return code;
}

// 200 contracts with one long position each and ten trades per position.
struct BusyAccount {
    CTradeEngine engine;

    explicit BusyAccount(HWND frame = nullptr) : engine(frame)
    {
        InstallLibrary();
        auto* table = new CContractInfo[200]();
        for (int i = 0; i < 200; ++i) {
            std::strcpy(table[i].Code, Code(i).c_str());
            std::strcpy(table[i].ExchangeId, "CFFEX");
            table[i].VolumeMultiple = 10;
            table[i].PriceTick = 1;
            table[i].Stock.group = 255;
        }
        ReplaceContractTable(table, 200);
        Positions.RemoveAll();
        for (int i = 0; i < 200; ++i) {
            InvestorPosition_Lite row{};
            std::strcpy(row.Code, Code(i).c_str());
            row.Direction = '2';
            row.HedgeFlag = '1';
            row.Volume = 10;
            row.OpenAvgPrice = row.PositionAvgPrice = row.PriorOpenAvgPrice = row.PriorPositionAvgPrice = 4000;
            row.Stock.group = 255;
            Positions.Add(row);
        }
        for (int i = 0; i < 2000; ++i)
            engine.trades.Add(Lite(i % 200, i));
    }
    ~BusyAccount()
    {
        Positions.RemoveAll();
        ReplaceContractTable(nullptr, 0);
        TradeDll = {};
    }

    // One lot bought to open, as the library reports it.
    static CKestTradeField Fill(int position, int id)
    {
        CKestTradeField t{};
        std::strcpy(t.Code, Code(position).c_str());
        std::snprintf(t.TradeId, sizeof t.TradeId, "%d", id + 1);
        std::snprintf(t.OrderRef, sizeof t.OrderRef, "%12d", id + 1);
        t.Direction = '0';
        t.OffsetFlag = '0';
        t.HedgeFlag = '1';
        t.Price = 4000;
        t.Volume = 1;
        std::strcpy(t.TradeTime, "09:31:00");
        return t;
    }
    static Trade_Lite Lite(int position, int id)
    {
        Trade_Lite t;
        MakeTradeLite(t, Fill(position, id));
        return t;
    }
};

void TradeReturnFill(benchmark::State& state)
{
    BusyAccount account;
    int id = 1000000;
    for (auto _ : state) {
        CKestTradeField t = BusyAccount::Fill(id % 200, id);
        account.engine.OnTradeEvent(MakeTradeEventWord(int(TradeEvent::TradeReturn), 0), reinterpret_cast<LPARAM>(&t));
        account.engine.trades.RemoveLast();
        ++id;
    }
}
BENCHMARK(TradeReturnFill)->Unit(benchmark::kMicrosecond);

// The same-run reference: the trade made and appended to a plain array of 2,000.
void TradeAppendAlone(benchmark::State& state)
{
    EArray<Trade_Lite> trades(256);
    for (int i = 0; i < 2000; ++i)
        trades.Add(BusyAccount::Lite(i % 200, i));
    int id = 1000000;
    for (auto _ : state) {
        const Trade_Lite lite = BusyAccount::Lite(id % 200, id);
        trades.Add(lite);
        trades.RemoveLast();
        ++id;
    }
}
BENCHMARK(TradeAppendAlone)->Unit(benchmark::kMicrosecond);

// Returns of new orders, each carrying its insert time (kept for the day in
// ordrtime.ini), on the busy account with 2,000 orders and times stored; the
// reference is a return of a known order with its time already stored.
struct BusyOrders : BusyAccount {
    FuturesMarketFolder folder{10, Code, [](int) { return uint8_t(0); }, true};

    explicit BusyOrders(HWND frame = nullptr) : BusyAccount(frame)
    {
        folder.dir->Write("user/8001/ordrtime.ini", "[General]\r\nDate=20261213\r\n");
        InstallLibrary();
        for (int i = 0; i < 2000; ++i) {
            CKestOrderField o = Return(i);
            engine.OnTradeEvent(MakeTradeEventWord(int(TradeEvent::OrderReturn), 0), reinterpret_cast<LPARAM>(&o));
        }
    }
    static CKestOrderField Return(int ref)
    {
        CKestOrderField o{};
        std::strcpy(o.Code, Code(ref % 200).c_str());
        std::snprintf(o.OrderRef, sizeof o.OrderRef, "%12d", ref + 1);
        std::snprintf(o.InsertTime, sizeof o.InsertTime, "%02d:%02d:%02d", 9 + ref / 3600 % 6, ref / 60 % 60, ref % 60);
        o.Direction = '0';
        o.OffsetFlag = '0';
        o.HedgeFlag = '1';
        o.Price = 4000;
        o.PriceType = '2';
        o.Volume = 1;
        o.Status = '3';
        o.SubmitStatus = '3';
        return o;
    }
};

// The library's records of n returns from reference first on, made before
// the clock starts: formatting them is the library's work, not the program's.
std::vector<CKestOrderField> Returns(int first, size_t n)
{
    std::vector<CKestOrderField> returns;
    returns.reserve(n);
    for (int ref = first; returns.size() < n; ++ref)
        returns.push_back(BusyOrders::Return(ref));
    return returns;
}

// Each return's own time on the clock, and how often the thread was put off
// its processor for another while the returns ran. On a loaded machine the
// mean over a run is mostly those turns of others: a run put off ten times
// for a time slice each gains a couple of microseconds a return. The median
// return is the return's own cost.
class ReturnClock {
public:
    explicit ReturnClock(size_t n) : took_(n) { preempted_ = Preemptions(); }
    void Start() { start_ = std::chrono::steady_clock::now(); }
    void Stop()
    {
        if (count_ < took_.size())
            took_[count_++] = std::chrono::steady_clock::now() - start_;
    }
    void Report(benchmark::State& state)
    {
        if (count_ == 0)
            return;
        const auto middle = took_.begin() + std::ptrdiff_t(count_ / 2);
        std::nth_element(took_.begin(), middle, took_.begin() + std::ptrdiff_t(count_));
        state.counters["median_us"] = std::chrono::duration<double, std::micro>(*middle).count();
        state.counters["preempted"] = double(Preemptions() - preempted_);
    }

private:
    static long Preemptions()
    {
        rusage use{};
        getrusage(RUSAGE_THREAD, &use);
        return use.ru_nivcsw;
    }
    std::vector<std::chrono::steady_clock::duration> took_;
    size_t count_ = 0;
    std::chrono::steady_clock::time_point start_;
    long preempted_ = 0;
};

void OrderReturnNewOrder(benchmark::State& state)
{
    BusyOrders account;
    const std::vector<CKestOrderField> returns = Returns(1000000, size_t(state.max_iterations));
    ReturnClock clock(returns.size());
    size_t next = 0;
    for (auto _ : state) {
        CKestOrderField o = returns[next++];
        clock.Start();
        account.engine.OnTradeEvent(MakeTradeEventWord(int(TradeEvent::OrderReturn), 0), reinterpret_cast<LPARAM>(&o));
        clock.Stop();
        // Keeps the list at 2,000 orders; timed with the return, as pausing
        // the clock costs more than the removal.
        account.engine.orders.RemoveLast();
    }
    clock.Report(state);
}
// A day's worth of new orders (the times of 22,000 kept), not as many as the
// time allows: the stored times grow with every one.
BENCHMARK(OrderReturnNewOrder)->Iterations(20000)->Unit(benchmark::kMicrosecond);

// A new order's ordrtime.ini line appended with a write of its own, as the
// lines went before they went through a mapped room: the system call saved.
void OrderTimeLineAlone(benchmark::State& state)
{
    BusyOrders account;
    const int file = FileOpen(account.folder.dir->Path("user/8001/ordrtime.ini"), kFileWrite | kFileAppend);
    int ref = 1000000;
    for (auto _ : state) {
        char line[32];
        const int n = std::snprintf(line, sizeof line, "%d=09:31:00\r\n", ref++);
        benchmark::DoNotOptimize(FileWrite(file, line, size_t(n)));
    }
    FileClose(file);
}
BENCHMARK(OrderTimeLineAlone)->Iterations(20000)->Unit(benchmark::kMicrosecond);

void OrderReturnKnownOrder(benchmark::State& state)
{
    BusyOrders account;
    const std::vector<CKestOrderField> returns = Returns(0, 2000);
    size_t next = 0;
    for (auto _ : state) {
        CKestOrderField o = returns[next++ % returns.size()];
        account.engine.OnTradeEvent(MakeTradeEventWord(int(TradeEvent::OrderReturn), 0), reinterpret_cast<LPARAM>(&o));
    }
}
BENCHMARK(OrderReturnKnownOrder)->Unit(benchmark::kMicrosecond);

// Runs after the benches above: once the platform is up, every return's
// notice to the frame is queued.
// The same returns as the library posts them, in bursts of what one read of
// its link brought, each taken from the program's queue and handled by the
// engine; a burst's ordrtime.ini lines go together. The counter is the
// processor time per return, posting included.
void OrderReturnNewOrderBurst(benchmark::State& state)
{
    PlatformInit(0, nullptr);
    TestWindow window;
    CTradeEngine* engine = nullptr;
    window.handler = [&engine](HWND, UINT msg, WPARAM w, LPARAM l, LRESULT*) {
        if (msg == WM_TRADE_EVENT)
            engine->OnTradeEvent(w, l);
        return false;
    };
    window.Create(WS_POPUP);
    BusyOrders account(window.hwnd);
    engine = &account.engine;
    const int burst = int(state.range(0));
    std::vector<CKestOrderField> returns(static_cast<size_t>(burst));
    const WPARAM word = MakeTradeEventWord(int(TradeEvent::OrderReturn), 0);
    int ref = 1000000;
    ReturnClock clock(size_t(state.max_iterations));
    for (auto _ : state) {
        for (CKestOrderField& o : returns)
            o = BusyOrders::Return(ref++);
        clock.Start();
        for (CKestOrderField& o : returns)
            PostMessage(window.hwnd, WM_TRADE_EVENT, word, reinterpret_cast<LPARAM>(&o));
        MSG msg;
        for (int handled = 0; handled < burst && GetMessage(&msg, nullptr, 0, 0) > 0;) {
            DispatchMessage(&msg);
            handled += msg.message == WM_TRADE_EVENT;
        }
        clock.Stop();
        for (int i = 0; i < burst; ++i)
            account.engine.orders.RemoveLast();
        window.log.clear();
    }
    state.counters["per_return"] =
        benchmark::Counter(double(state.iterations()) * burst, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    clock.Report(state);
    window.handler = nullptr;
}
// As many returns as the single ones above: a day's worth.
BENCHMARK(OrderReturnNewOrderBurst)->Arg(1)->Iterations(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(OrderReturnNewOrderBurst)->Arg(20)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// A program folder with one futures market of 6,000 instruments.
struct LoadedMarket {
    FuturesMarketFolder folder{6000, Code, [](int i) { return uint8_t(i % 2); }, true};

    LoadedMarket()
    {
        using namespace fixture;
        folder.dir->Write("user/8001/.keep", "");
        folder.Load();
        ClearContractMapList();
        AddContractMapMarket(kFutures);
    }
};

void ContractLoad(benchmark::State& state)
{
    LoadedMarket market;
    InstallLibrary();
    const int n = int(state.range(0));
    std::vector<CKestInstrumentField> records(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        std::strcpy(records[size_t(i)].Code, Code((i * 7919) % n).c_str());
        std::strcpy(records[size_t(i)].ExchangeId, "SHFE");
        records[size_t(i)].VolumeMultiple = 10;
        records[size_t(i)].PriceTick = 1;
        records[size_t(i)].Tradable = 1;
    }
    CTradeEngine engine;
    // The engine takes contract records only during a load it asked for, and
    // then asks for the day's orders; a refusal there would end the login.
    TradeDll.QueryContract = [] { return 0; };
    TradeDll.QueryOrder = [](int) { return 0; };
    const WPARAM confirmed = MakeTradeEventWord(int(TradeEvent::SettlementConfirmed), 0);
    const WPARAM record = MakeTradeEventWord(int(TradeEvent::ContractRecord), 0);
    for (auto _ : state) {
        engine.OnTradeEvent(confirmed, 0);
        for (CKestInstrumentField& r : records)
            engine.OnTradeEvent(record, reinterpret_cast<LPARAM>(&r));
        engine.OnTradeEvent(record, 0);
        if (ContractCount != n)
            state.SkipWithError("contracts lost");
    }
    state.SetComplexityN(n);
    ReplaceContractTable(nullptr, 0);
    TradeDll = {};
}
BENCHMARK(ContractLoad)->Arg(1250)->Arg(2500)->Arg(5000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace
