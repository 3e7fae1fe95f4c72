// The simulator as a program: it starts, reports its port, serves a login and
// stops on SIGTERM.
#include "client/WireServices.h"
#include "client/WireTestSupport.h"
#include "SimProgram.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

TEST(QuoteSimProgram, ServesALoginAndStopsOnRequest)
{
    SimProgram program;
    ASSERT_TRUE(program.Start({"--port", "0", "--plain"}));
    std::string line;
    unsigned port = 0;
    ASSERT_TRUE(program.ReadLine(line));
    ASSERT_EQ(std::sscanf(line.c_str(), "quote-sim: listening on 127.0.0.1:%u", &port), 1) << line;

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

    int status = 0;
    ASSERT_TRUE(program.Stop(&status));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
