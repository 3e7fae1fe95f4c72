// The simulator as a program: it starts, reports its port, serves a login and
// stops on SIGTERM.
#include "client/WireServices.h"
#include "client/WireTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

TEST(QuoteSimProgram, ServesALoginAndStopsOnRequest)
{
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string program = std::string(KT_BUILD_DIR) + "/bin/quote-sim";
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--port"), const_cast<char*>("0"),
                    const_cast<char*>("--plain"), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);

    FILE* lines = ::fdopen(out[0], "r");
    char line[128] = {};
    unsigned port = 0;
    ASSERT_TRUE(std::fgets(line, sizeof(line), lines));
    ASSERT_EQ(std::sscanf(line, "quote-sim: listening on 127.0.0.1:%u", &port), 1) << line;

    SocketLink link;
    ASSERT_TRUE(link.Connect(static_cast<uint16_t>(port)));
    ServerRequest login{};
    login.kind = REQ_LOGIN;
    ASSERT_GT(link.BuildRequestFrame(login), 0);
    std::string answer;
    std::vector<FrameHeader> headers;
    ASSERT_TRUE(link.ReadAnswer(answer, headers));
    EXPECT_EQ(+headers[0].command, CMD_LOGIN);
    EXPECT_EQ(headers[0].flags & kFrameCompressed, 0);

    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::fclose(lines);
}
