// The simulator as a program: it starts, reports its port, serves a login,
// halts its market on SIGUSR1 and stops on SIGTERM.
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
#include <thread>

namespace {

uint16_t StartedPort(SimProgram& program)
{
    std::string line;
    unsigned port = 0;
    if (!program.ReadLine(line) || std::sscanf(line.c_str(), "quote-sim: listening on 127.0.0.1:%u", &port) != 1)
        ADD_FAILURE() << line;
    return static_cast<uint16_t>(port);
}

// The ticks of cu2602 the request link answers with: today's so far.
size_t TicksOfToday(RawLink& link)
{
    std::string request;
    sim::PutU16(request, 2100);
    sim::PutText(request, "cu2602", 21);
    request.resize(33, '\0');
    request[27] = static_cast<char>(0xFF); // as many as it has
    request[28] = static_cast<char>(0xFF);
    if (!link.Send(20, request))
        return 0;
    size_t bytes = 0;
    sim::Frame f;
    do {
        if (!link.Read(f))
            return 0;
        bytes += f.payload.size() - std::min<size_t>(33, f.payload.size());
    } while (f.partIndex + 1 < f.partCount);
    return bytes / 21;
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

// SIGUSR1 halts the market's trading: a clock that ran a minute every
// twentieth of a second stands, while the links go on answering, and SIGTERM
// still ends the program.
TEST(QuoteSimProgram, AHaltStandsTheClockAndAStopStillEndsIt)
{
    SimProgram program;
    ASSERT_TRUE(program.Start({"--port", "0", "--plain", "--clock-step", "0.05"}));
    const uint16_t port = StartedPort(program);
    ASSERT_NE(port, 0);
    RawLink link(port);
    ASSERT_TRUE(link.Send(3, LoginPayload()));
    ASSERT_EQ(link.Answer(), 3);

    const size_t first = TicksOfToday(link);
    size_t now = first;
    for (int k = 0; k < 500 && now == first; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        now = TicksOfToday(link);
    }
    ASSERT_NE(now, first) << "the market trades";

    ASSERT_TRUE(program.Signal(SIGUSR1));
    // A beat under way may still let a trade out: the count settles, then
    // stays over many minutes of the running clock.
    size_t settled = TicksOfToday(link);
    for (int k = 0; k < 500; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const size_t next = TicksOfToday(link);
        if (next == settled)
            break;
        settled = next;
    }
    for (int k = 0; k < 20; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(TicksOfToday(link), settled) << k;
    }

    int status = 0;
    ASSERT_TRUE(program.Stop(&status));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
