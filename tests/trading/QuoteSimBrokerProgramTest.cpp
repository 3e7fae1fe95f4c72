// quote-sim started as the run script starts it, with its broker: the
// switches reach the broker and the broker answers on its own port.
#include "trade-sim/TradeWire.h"
#include "testpeers/PeerServer.h"
#include "tools/SimProgram.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(QuoteSimBroker, SwitchesReachTheBrokerOnItsOwnPort)
{
    SimProgram program;
    ASSERT_TRUE(program.Start({"--port", "0", "--trade-port", "0", "--trade-account", "8001:pw", "--trade-fault",
                               "closed", "--clock-step", "30"}));
    std::string line, brokerLine;
    ASSERT_TRUE(program.ReadLine(line));
    ASSERT_TRUE(program.ReadLine(brokerLine));
    ASSERT_EQ(brokerLine.rfind("quote-sim: broker on ", 0), 0u) << brokerLine;
    const int port = std::atoi(brokerLine.c_str() + 21);
    ASSERT_GT(port, 0);

    struct Case {
        const char* password;
        std::vector<uint32_t> words; // what the broker answers, in order
    } cases[] = {
        {"bad", {9u | 1u << 16}},
        // Every exchange reports closed: index in the high word, 2 in the low word.
        {"pw", {tradesim::kLoginInfo, 9u, 30u, 30u, 30u}},
    };
    for (const Case& c : cases) {
        const int fd = peers::ConnectLoopback(static_cast<uint16_t>(port));
        ASSERT_GE(fd, 0);
        // A silent broker ends the read instead of hanging the test.
        const timeval limit{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        const std::string login = tradesim::JoinFields({"8001", c.password, ""});
        ASSERT_TRUE(tradesim::WriteFrame(fd, tradesim::kLogin, &login));
        std::vector<uint32_t> words;
        std::vector<std::string> states;
        tradesim::Frame frame;
        while (words.size() < c.words.size() && tradesim::ReadFrame(fd, frame)) {
            words.push_back(frame.word);
            if (frame.word == 30)
                states.push_back(frame.body);
        }
        ::close(fd);
        EXPECT_EQ(words, c.words) << c.password;
        if (!states.empty()) {
            EXPECT_EQ(states, (std::vector<std::string>{"2", "65538", "131074"}));
        }
    }
    int status = 0;
    EXPECT_TRUE(program.Stop(&status));
}

} // namespace
