// quote-sim --port N [--plain] [--redirects N] [--refuse TEXT] [--account USER:PASSWORD]...
//           [--version N] [--file-chunk N]
// Serves the request link on 127.0.0.1 until interrupted, with the start-up
// downloads and the data replies of the simulated market.
#include "quote-sim/QuoteSim.h"
#include "quote-sim/SimServices.h"

#include "platform/Text.h"

#include <csignal>
#include <pthread.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: quote-sim [--port N] [--plain] [--redirects N] [--refuse TEXT] [--account USER:PASSWORD]...\n"
                 "                 [--version N] [--file-chunk N]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    sim::SimOptions options;
    options.port = 13792;
    sim::SimMarket market;
    sim::ServiceOptions serviceOptions;
    for (const sim::SimMarketInfo& m : market.Markets())
        options.rights.markets.emplace_back(m.id, 0xFFFFFFFFu);
    options.rights.news = std::vector<uint8_t>(16, 0xFF);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--port" && hasValue)
            options.port = static_cast<uint16_t>(std::atoi(argv[++i]));
        else if (arg == "--version" && hasValue)
            serviceOptions.version = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (arg == "--file-chunk" && hasValue)
            serviceOptions.fileChunk = static_cast<size_t>(std::atoi(argv[++i]));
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
    // Blocked before the server's threads start, so that only sigwait takes them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    sim::QuoteSim server(options);
    sim::MarketServices services(server, market, serviceOptions);
    if (!server.Start()) {
        std::fprintf(stderr, "quote-sim: cannot listen on 127.0.0.1:%u\n", options.port);
        return 1;
    }
    std::printf("quote-sim: listening on 127.0.0.1:%u\n", server.Port());
    std::fflush(stdout);
    int received = 0;
    sigwait(&stopSignals, &received);
    server.Stop();
    return 0;
}
