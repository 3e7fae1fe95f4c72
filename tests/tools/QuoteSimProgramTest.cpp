// The simulator as a program: it starts, reports its port, serves a login and
// stops on SIGTERM.
#include "client/WireServices.h"
#include "client/WireTestSupport.h"
#include "platform/Text.h"
#include "RawLink.h"
#include "SimProgram.h"
#include "tools/BrokerClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

uint16_t StartedPort(SimProgram& program)
{
    std::string line;
    unsigned port = 0;
    if (!program.ReadLine(line) || std::sscanf(line.c_str(), "quote-sim: listening on 127.0.0.1:%u", &port) != 1)
        ADD_FAILURE() << line;
    return static_cast<uint16_t>(port);
}

} // namespace

TEST(QuoteSimProgram, ServesALoginAndStopsOnRequest)
{
    SimProgram program;
    ASSERT_TRUE(program.Start({"--port", "0", "--plain"}));
    const uint16_t port = StartedPort(program);
    ASSERT_NE(port, 0);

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

TEST(QuoteSimProgram, OutlivesShortRequestsAndClosesIdleLinks)
{
    SimProgram program;
    ASSERT_TRUE(program.Start({"--port", "0", "--idle-timeout", "1"}));
    const uint16_t port = StartedPort(program);
    ASSERT_NE(port, 0);

    RawLink idle(port);
    const auto start = std::chrono::steady_clock::now();
    RawLink shortOne(port);
    ASSERT_TRUE(shortOne.Send(3, LoginPayload()));
    ASSERT_EQ(shortOne.Answer(), 3);
    ASSERT_TRUE(shortOne.Send(12, ""));
    sim::Frame answer;
    ASSERT_TRUE(shortOne.Read(answer));
    EXPECT_EQ(answer.command, 2);
    EXPECT_EQ(ErrorText(answer), u8"请求格式错误。"_gbk);

    RawLink next(port);
    ASSERT_TRUE(next.Send(3, LoginPayload()));
    EXPECT_EQ(next.Answer(), 3);
    EXPECT_TRUE(idle.ClosedByServer(5000));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));

    int status = 0;
    ASSERT_TRUE(program.Stop(&status));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// quote-sim goes on from the trading day its broker's state file holds, so a
// restart after the day rolled is not put back on the market's first day.
TEST(QuoteSimProgram, GoesOnFromTheDayTheBrokersStateHolds)
{
    const std::string state = ::testing::TempDir() + "quote-sim-calendar.txt";
    std::remove(state.c_str());
    sim::SimMarket monday(1, 20261214);
    {
        tradesim::BrokerOptions o;
        o.statePath = state;
        tradesim::TradeBroker broker(monday, o);
        ASSERT_TRUE(broker.Start());
        brokertest::BrokerClient c(broker.Port(), monday);
        ASSERT_TRUE(c.LogIn());
        for (int k = 0; k < 250 && tradesim::StateTradingDay(state) != 20261214; ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(tradesim::StateTradingDay(state), 20261214u);
    }
    SimProgram program;
    ASSERT_TRUE(program.Start({"--port", "0", "--trade-port", "0", "--trade-state", state}));
    ASSERT_NE(StartedPort(program), 0);
    std::string line;
    unsigned port = 0;
    ASSERT_TRUE(program.ReadLine(line));
    ASSERT_EQ(std::sscanf(line.c_str(), "quote-sim: broker on %u", &port), 1) << line;
    brokertest::BrokerClient c(static_cast<uint16_t>(port), monday);
    ASSERT_TRUE(c.LogIn());
    EXPECT_EQ(c.loginDate, "20261214");
    int status = 0;
    ASSERT_TRUE(program.Stop(&status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
