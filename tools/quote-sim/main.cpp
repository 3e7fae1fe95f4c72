// quote-sim --port N [--plain] [--redirects N] [--refuse TEXT] [--account USER:PASSWORD]...
//           [--version N] [--file-chunk N] [--idle-timeout SECONDS]
//           [--rt-port N] [--push-rate N|burst] [--push-period MS] [--push-compress lzw|zlib|plain] [--slow]
//           [--answer-delay MS] [--push-record CODE:FILE]
//           [--trade-port N ...] [--clock-step SECONDS] (see BrokerUsage)
// Serves the request link on 127.0.0.1 until interrupted, with the start-up
// downloads and the data replies of the simulated market, and the real-time
// link that streams the same market. SIGUSR1 halts the market's trading: the
// clock stands where it is, while the links go on serving and pushing what
// is due.
#include "quote-sim/QuoteSim.h"
#include "quote-sim/RealTimeSim.h"
#include "quote-sim/SimServices.h"
#include "trade-sim/TradeBroker.h"

#include "platform/Text.h"

#include <csignal>
#include <pthread.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: quote-sim [--port N] [--plain] [--redirects N] [--refuse TEXT] [--account USER:PASSWORD]...\n"
                 "                 [--version N] [--file-chunk N] [--idle-timeout SECONDS]\n"
                 "                 [--rt-port N] [--push-rate N|burst] [--push-period MS]\n"
                 "                 [--push-compress lzw|zlib|plain] [--slow] [--answer-delay MS]\n"
                 "                 [--push-record CODE:FILE]\n"
                 "%s", tradesim::BrokerUsage());
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    sim::SimOptions options;
    options.port = 13792;
    sim::ServiceOptions serviceOptions;
    sim::RealTimeOptions realTime;
    int realTimePort = -1; // beside the request port unless given
    tradesim::BrokerOptions broker;
    bool withBroker = false;
    double clockStepSeconds = 0; // a simulated minute in seconds; 0: the clock stands still
    options.rights.news = std::vector<uint8_t>(16, 0xFF);
    // Trading rights of the demo account: stops, condition orders, fast and arbitrage modes.
    options.rights.functions = {0x3C};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--port" && hasValue)
            options.port = static_cast<uint16_t>(std::atoi(argv[++i]));
        else if (arg == "--version" && hasValue)
            serviceOptions.version = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (arg == "--file-chunk" && hasValue)
            serviceOptions.fileChunk = static_cast<size_t>(std::atoi(argv[++i]));
        else if (arg == "--idle-timeout" && hasValue)
            options.idleTimeoutMs = realTime.idleTimeoutMs = std::max(1, std::atoi(argv[++i])) * 1000;
        else if (arg == "--rt-port" && hasValue)
            realTimePort = std::atoi(argv[++i]);
        else if (arg == "--push-rate" && hasValue) {
            const std::string rate = argv[++i];
            realTime.pushRate = rate == "burst" ? 0 : std::max(1, std::atoi(rate.c_str()));
        } else if (arg == "--push-record" && hasValue && std::strchr(argv[i + 1], ':')) {
            const std::string pair = argv[++i];
            realTime.recordCode = pair.substr(0, pair.find(':'));
            realTime.recordPath = pair.substr(pair.find(':') + 1);
        } else if (arg == "--push-period" && hasValue) {
            realTime.pushPeriodMs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--push-compress" && hasValue) {
            const std::string how = argv[++i];
            realTime.compression = how == "zlib"    ? sim::PushCompression::Zlib
                                   : how == "plain" ? sim::PushCompression::Plain
                                                    : sim::PushCompression::Lzw;
        } else if (tradesim::ParseBrokerArgument(i, argc, argv, broker))
            withBroker = true;
        else if (arg == "--clock-step" && hasValue)
            // Fractions run the days faster than the wall clock: a day's roll in a test.
            clockStepSeconds = std::clamp(std::atof(argv[++i]), 0.01, 3600.0);
        else if (arg == "--slow")
            realTime.slowNetwork = true;
        else if (arg == "--answer-delay" && hasValue)
            options.answerDelayMs = std::max(0, std::atoi(argv[++i]));
        else if (arg == "--plain")
            options.compress = false;
        else if (arg == "--redirects" && hasValue)
            options.redirects = std::atoi(argv[++i]);
        else if (arg == "--refuse" && hasValue)
            options.refuseText = Utf8ToGbk(argv[++i]);
        else if (arg == "--account" && hasValue && std::strchr(argv[i + 1], ':')) {
            const std::string pair = argv[++i];
            options.accounts[pair.substr(0, pair.find(':'))] = pair.substr(pair.find(':') + 1);
        } else
            return Usage();
    }
    // One calendar: the market goes on from the trading day the broker's
    // accounts stand on, so that a restart does not put it back on its first day.
    sim::SimMarket market(1, tradesim::StartingDay(broker.statePath, sim::SimMarket::kFirstDay));
    // A clock that runs past the day's end begins the next trading day.
    market.RollDays(true);
    for (const sim::SimMarketInfo& m : market.Markets())
        options.rights.markets.emplace_back(m.id, 0xFFFFFFFFu);
    // Blocked before the server's threads start, so that only sigwait takes them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    sim::QuoteSim server(options);
    sim::MarketServices services(server, market, serviceOptions);
    if (!server.Start()) {
        std::fprintf(stderr, "quote-sim: cannot listen on 127.0.0.1:%u\n", options.port);
        return 1;
    }
    if (realTimePort < 0)
        realTimePort = options.port == 0 ? 0 : options.port + 1;
    realTime.port = static_cast<uint16_t>(realTimePort);
    sim::RealTimeSim pushes(market, realTime);
    if (!pushes.Start()) {
        std::fprintf(stderr, "quote-sim: cannot listen on 127.0.0.1:%u\n", realTime.port);
        return 1;
    }
    tradesim::TradeBroker trades(market, broker);
    if (withBroker && !trades.Start()) {
        // The broker has told why it does not start.
        if (trades.Refusal().empty())
            std::fprintf(stderr, "quote-sim: cannot listen on 127.0.0.1:%u\n", broker.port);
        return 1;
    }
    std::printf("quote-sim: listening on 127.0.0.1:%u, pushes on %u\n", server.Port(), pushes.Port());
    if (withBroker)
        std::printf("quote-sim: broker on %u\n", trades.Port());
    std::fflush(stdout);
    std::atomic<bool> stopping{false};
    std::atomic<bool> halted{false};
    std::thread clock;
    if (clockStepSeconds > 0)
        // The trades of a minute come out one by one through it, at the
        // seconds they are stamped with, each instrument's on a beat of its own.
        clock = std::thread([&market, &stopping, &halted, clockStepSeconds] {
            const auto beat = std::chrono::microseconds(int64_t(clockStepSeconds * 1000000) /
                                                        (sim::SimMarket::kClockSlots * sim::SimMarket::kBeats));
            for (auto next = std::chrono::steady_clock::now() + beat; !stopping.load(); next += beat) {
                std::this_thread::sleep_until(next);
                if (!halted.load())
                    market.StepBeat();
            }
        });
    int received = 0;
    while (sigwait(&stopSignals, &received) == 0 && received == SIGUSR1)
        halted = true;
    // The clock stops before the market it steps goes.
    stopping = true;
    if (clock.joinable())
        clock.join();
    pushes.Stop();
    server.Stop();
    return 0;
}
