// A program served by forks as the test programs are, for StartTestTest: it does what its
// first argument names.
#include "start/TestForks.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include <unistd.h>

int main(int argc, char** argv)
{
    ServeTestsFromForks(argc, argv);
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "exit" && argc > 2)
        return std::atoi(argv[2]);
    if (what == "signal" && argc > 2) {
        std::raise(std::atoi(argv[2]));
        return 0;
    }
    if (what == "report") {
        // Its folder, its parent, its other arguments, the first line of its input.
        char folder[PATH_MAX];
        std::printf("%s\n%d\n", getcwd(folder, sizeof folder) ? folder : "?", static_cast<int>(getppid()));
        for (int i = 2; i < argc; ++i)
            std::printf("[%s]\n", argv[i]);
        std::string line;
        std::getline(std::cin, line);
        std::printf("<%s>\n", line.c_str());
        std::fprintf(stderr, "on the error stream\n");
        return 0;
    }
    if (what == "wait") {
        // Starts a process of its own, tells both ids, and waits to be ended.
        const pid_t child = fork();
        if (child == 0) {
            pause();
            _exit(0);
        }
        std::printf("%d %d\n", static_cast<int>(getpid()), static_cast<int>(child));
        std::fflush(stdout);
        pause();
        return 0;
    }
    return 2;
}
