// info-sim [--port N]
// Serves the F10 pages, the web-news site and the message pages on
// 127.0.0.1 until interrupted, and says where on its first line.
#include "testpeers/InfoSite.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>

int main(int argc, char** argv)
{
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: info-sim [--port N]\n");
            return 2;
        }
    }
    if (port < 0 || port > 65535) {
        std::fprintf(stderr, "info-sim: bad port\n");
        return 2;
    }
    // The server's threads must not take the signals: sigwait below does.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    peers::InfoSite site;
    if (!site.Start(static_cast<uint16_t>(port))) {
        std::fprintf(stderr, "info-sim: cannot listen on port %d\n", port);
        return 1;
    }
    std::printf("info-sim: listening on 127.0.0.1:%u\n", site.Port());
    std::fflush(stdout);
    int got = 0;
    sigwait(&signals, &got);
    site.Stop();
    return 0;
}
