// An order's road to its fill, as a trader's order takes it: the engine
// inserts it through the stand-in trading library, the broker of quote-sim
// fills it at the offer, and the trade return comes back through the
// library's thread and the program's message loop to the engine. Timed from
// the insert to the engine having the trade: one order at a time (p50, p99)
// and many outstanding (orders a second), beside a TCP round trip on the same
// loopback.
#include "foundation/LogLibrary.h"
#include "marketdata/MarketFixture.h"
#include "marketdata/MarketLookup.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/Module.h"
#include "support/GuiTest.h"
#include "trade-sim/TradeBroker.h"
#include "trading/engine/CTradeEngine.h"

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// p50 and p99 of the times as counters, in microseconds.
void ReportPercentiles(benchmark::State& state, std::vector<double>& times)
{
    if (times.empty())
        return;
    std::sort(times.begin(), times.end());
    state.counters["p50_us"] = times[times.size() / 2];
    state.counters["p99_us"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
}

// The engine logged in to quote-sim's broker through the stand-in library, on
// a program folder with the market's tables; one for the whole run, as the
// login takes a while.
class LinkedEngine : public OfflineMarketTest {
public:
    void TestBody() override {}

    bool Open()
    {
        PlatformInit(0, nullptr);
        SetUp();
        using namespace fixture;
        // The settings files an installation ships, as the program reads them.
        for (const auto& f : std::filesystem::directory_iterator(std::string(KT_BUILD_DIR) + "/cfg"))
            if (f.is_regular_file() && EqualsNoCase(f.path().extension().string(), ".ini"))
                std::filesystem::copy_file(f.path(), dir.Cfg() + "/" + f.path().filename().string(),
                                           std::filesystem::copy_options::overwrite_existing);
        dir.Write(CacheFile("cffex", "nametbl"), Bytes<NameTableEntry>({Instrument(0, "IF2612", "IF2612")}));
        dir.Write(CacheFile("cffex", "nametble"), TradeCodes({"IF2612"}));
        dir.Write("user/8001/.keep", "");
        Load();
        ClearContractMapList();
        AddContractMapMarket(kFutures);
        AddContractMapMarket(kFinancial);
        SetMessageBoxHook([](const MessageBoxCall&) { return 1; });
        // Each round trip pays fees (a close of today's lots dearly on this exchange): an
        // account that can pay for the day's 20,000 orders and more, as a busy trader's can.
        tradesim::BrokerOptions options;
        options.funds = 1e10;
        broker = std::make_unique<tradesim::TradeBroker>(market, options);
        if (!broker->Start())
            return false;
        dir.Write("bin/tradesim.ini",
                  "[Server]\r\nCount=1\r\nName1=sim\r\nAddress1=127.0.0.1\r\nPort1=" + std::to_string(broker->Port()) + "\r\n");
        setenv("TRADESIM_INI", dir.Path("bin/tradesim.ini").c_str(), 1);
        if (!BindTradeDll((std::string(KT_BUILD_DIR) + "/tests/SfitTrader.dll").c_str()) || !BindLoggerDll())
            return false;
        window.handler = [this](HWND, UINT msg, WPARAM w, LPARAM l, LRESULT*) {
            if (msg == WM_TRADE_EVENT) {
                const Clock::time_point start = Clock::now();
                engine->OnTradeEvent(w, l);
                inEvents += Clock::now() - start;
            }
            return false;
        };
        if (!window.Create(WS_POPUP))
            return false;
        engine = std::make_unique<CTradeEngine>(window.hwnd);
        if (TradeDll.TradeInitialize(window.hwnd, kTradeEventMessageId, 0, "8001", "pw", "", "..\\user\\8001\\Consign.ini") != 0)
            return false;
        for (int i = 0; i < 500 && engine->page != kPageTrading; ++i) {
            GuiTest::PumpFor(10);
            const int p = engine->page;
            if (p == kPageLoginNotice || p == kPageBrokerNotice || p == kPageSystemNotice || p == kPageStatement)
                engine->ConfirmPage();
        }
        if (engine->page != kPageTrading)
            return false;
        engine->EnterTrading();
        GuiTest::PumpFor(200); // the lists the trading page asks for
        return true;
    }

    // The program's own loop until done() holds; false after the time ran out.
    bool RunUntil(const std::function<bool()>& done, int timeoutMs = 20000)
    {
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        // Wakes the loop now and then, should an answer never come.
        SetTimer(window.hwnd, 1, 200, nullptr);
        MSG msg;
        bool ok = true;
        while (!done()) {
            if (Clock::now() > end) {
                ok = false;
                break;
            }
            if (GetMessage(&msg, nullptr, 0, 0) <= 0)
                break;
            DispatchMessage(&msg);
        }
        KillTimer(window.hwnd, 1);
        return ok;
    }

    // A market order for one lot; opening and closing in turn, so that the
    // position stays small however many orders the run sends.
    bool Insert(bool open)
    {
        std::string ref;
        const Clock::time_point start = Clock::now();
        const bool sent =
            engine->InsertOrder({"IF2612", "CFFEX", 0, 1, open ? '0' : '1', open ? '0' : '1', '1', '1', ""}, ref);
        inInsert += Clock::now() - start;
        return sent;
    }

    // The engine's own share of the road, per order: the insert call and the
    // handling of the returns on the program's thread.
    void ReportEngineTimes(benchmark::State& state, int64_t orders)
    {
        if (orders > 0) {
            state.counters["insert_us"] = Micros(inInsert) / double(orders);
            state.counters["events_us"] = Micros(inEvents) / double(orders);
        }
        inInsert = inEvents = {};
    }

    int Trades() const { return engine->trades.GetSize(); }

    sim::SimMarket market;
    std::unique_ptr<tradesim::TradeBroker> broker;
    TestWindow window;
    Clock::duration inInsert{}, inEvents{};
    std::unique_ptr<CTradeEngine> engine;
};

LinkedEngine* Linked()
{
    static LinkedEngine* linked = [] {
        auto* l = new LinkedEngine; // lives for the run: the library's thread posts to it to the end
        if (!l->Open()) {
            std::fprintf(stderr, "could not log in to the broker\n");
            std::exit(1);
        }
        // The library's thread ends before the process does.
        std::atexit([] { TradeDll.TradeFinalize(); });
        return l;
    }();
    return linked;
}

void OrderToFill(benchmark::State& state)
{
    LinkedEngine& l = *Linked();
    l.inInsert = l.inEvents = {};
    std::vector<double> times;
    bool open = true;
    for (auto _ : state) {
        l.window.log.clear();
        const int before = l.Trades();
        const Clock::time_point start = Clock::now();
        if (!l.Insert(open) || !l.RunUntil([&] { return l.Trades() > before; })) {
            state.SkipWithError("the order did not fill");
            break;
        }
        times.push_back(Micros(Clock::now() - start));
        open = !open;
    }
    ReportPercentiles(state, times);
    l.ReportEngineTimes(state, int64_t(times.size()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(OrderToFill)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A burst of orders sent at once, all outstanding, then every fill awaited;
// false when one was not sent or did not fill in time.
bool SendBurst(LinkedEngine& l, int burst)
{
    l.window.log.clear();
    const int before = l.Trades();
    for (int i = 0; i < burst; ++i)
        if (!l.Insert(i % 2 == 0))
            return false;
    return l.RunUntil([&] { return l.Trades() >= before + burst; });
}

// Bursts of outstanding orders, once the day holds at least `day` orders:
// the engine's work per order must not grow with the orders of the day.
void OrdersOutstanding(benchmark::State& state)
{
    LinkedEngine& l = *Linked();
    const int burst = int(state.range(0)), day = int(state.range(1));
    while (l.engine->orders.GetSize() < day)
        if (!SendBurst(l, burst)) {
            state.SkipWithError("the day's orders did not fill");
            return;
        }
    l.inInsert = l.inEvents = {};
    for (auto _ : state)
        if (!SendBurst(l, burst)) {
            state.SkipWithError("the orders did not fill");
            break;
        }
    l.ReportEngineTimes(state, int64_t(state.iterations()) * burst);
    state.counters["day_orders"] = l.engine->orders.GetSize();
    state.SetItemsProcessed(state.iterations() * burst);
}
BENCHMARK(OrdersOutstanding)
    ->ArgNames({"burst", "day"})
    ->Args({200, 0})
    ->Args({200, 6000})
    ->Args({200, 20000})
    ->Iterations(10)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The reference: a 12-byte frame to a thread that answers it with three
// frames of an order record's size (a head and 240 bytes) over loopback TCP,
// without Nagle's delay.
void LoopbackRoundTrip(benchmark::State& state)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
        state.SkipWithError("no loopback socket");
        return;
    }
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        state.SkipWithError("no loopback link");
        return;
    }
    const int server = ::accept(listener, nullptr, nullptr);
    const int on = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    constexpr size_t kAnswer = 3 * (12 + 240);
    std::thread echo([server] {
        char in[64];
        std::vector<char> out(kAnswer / 3);
        while (::recv(server, in, 12, MSG_WAITALL) == 12)
            for (int i = 0; i < 3; ++i)
                ::send(server, out.data(), out.size(), 0);
    });
    std::vector<double> times;
    std::vector<char> answer(kAnswer);
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        char frame[12] = {};
        ::send(client, frame, sizeof frame, 0);
        ::recv(client, answer.data(), answer.size(), MSG_WAITALL);
        times.push_back(Micros(Clock::now() - start));
    }
    ::shutdown(client, SHUT_RDWR);
    echo.join();
    ::close(client);
    ::close(server);
    ::close(listener);
    ReportPercentiles(state, times);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LoopbackRoundTrip)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
