// The quote-sim program as a test runs it: started with its arguments, its
// output read line by line, stopped with SIGTERM, and never left running.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

class SimProgram {
public:
    SimProgram() = default;
    SimProgram(const SimProgram&) = delete;
    SimProgram& operator=(const SimProgram&) = delete;
    ~SimProgram()
    {
        int status;
        Stop(&status);
        if (out_)
            std::fclose(out_);
    }

    bool Start(std::vector<std::string> args)
    {
        int out[2];
        if (::pipe(out) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        args.insert(args.begin(), std::string(KT_BUILD_DIR) + "/bin/quote-sim");
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const bool started = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (!started) {
            pid_ = 0;
            ::close(out[0]);
            return false;
        }
        out_ = ::fdopen(out[0], "r");
        return out_ != nullptr;
    }

    // The next line the program printed; false at its end.
    bool ReadLine(std::string& line)
    {
        char buffer[256];
        if (!out_ || !std::fgets(buffer, sizeof buffer, out_))
            return false;
        line = buffer;
        return true;
    }

    // Sends the running program a signal; false when it is not running.
    bool Signal(int signal) { return pid_ > 0 && ::kill(pid_, signal) == 0; }

    // Asks the program to stop and waits for it; false when it was not running.
    bool Stop(int* status)
    {
        if (pid_ <= 0)
            return false;
        ::kill(pid_, SIGTERM);
        const bool waited = ::waitpid(pid_, status, 0) == pid_;
        pid_ = 0;
        return waited;
    }

private:
    pid_t pid_ = 0;
    FILE* out_ = nullptr;
};
