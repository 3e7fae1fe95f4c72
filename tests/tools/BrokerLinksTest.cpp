// The broker's links: a peer that holds every place with links that never
// finish a frame, or opens them again as fast as they close, cannot keep a
// real login out, and a link that logged in keeps its place.
#include "tools/BrokerClient.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>

namespace {

using namespace brokertest;
using namespace tradesim;

class BrokerLinksTest : public BrokerRulesTest {
protected:
    void SetUp() override
    {
        BrokerRulesTest::SetUp();
        // Without room made for it, a login would wait minutes for these.
        options.frameTimeoutMs = 120000;
        options.loginTimeoutMs = 120000;
        Start(options);
    }
    void TearDown() override
    {
        for (int fd : held)
            if (fd >= 0)
                ::close(fd);
    }
    // A login, tried again while refused, for at most half a minute.
    std::unique_ptr<BrokerClient> LogInWithin()
    {
        const auto until = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < until) {
            auto c = std::make_unique<BrokerClient>(broker->Port(), market);
            if (c->LogIn())
                return c;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return nullptr;
    }
    // Waits until the peer holds every place.
    bool Full()
    {
        const auto until = Clock::now() + std::chrono::seconds(30);
        while (broker->SessionThreads() < options.maxLinks)
            if (Clock::now() > until)
                return false;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return true;
    }

    BrokerOptions options;
    std::vector<int> held;
};

// 300 links, each holding the first two bytes of a frame head.
TEST_F(BrokerLinksTest, LinksHoldingAFrameHeadDoNotKeepALoginOut)
{
    for (int i = 0; i < 300; ++i) {
        const int fd = peers::ConnectLoopback(broker->Port());
        ASSERT_GE(fd, 0);
        peers::WriteAll(fd, std::string("\x10\x00", 2));
        held.push_back(fd);
    }
    ASSERT_TRUE(Full());
    const auto c = LogInWithin();
    ASSERT_TRUE(c) << "a real login while every place is held";
    EXPECT_EQ(c->Insert("cu2602", "1"), "");
    EXPECT_LE(broker->SessionThreads(), options.maxLinks);
}

// A peer opens its silent links again as soon as the broker closes them.
TEST_F(BrokerLinksTest, ReopenedSilentLinksDoNotKeepALoginOut)
{
    std::atomic<bool> stop{false};
    std::atomic<int> reopened{0};
    std::thread peer([&] {
        std::vector<int> links;
        for (size_t i = 0; i < options.maxLinks; ++i)
            links.push_back(peers::ConnectLoopback(broker->Port()));
        // Bounded in time and in links opened.
        const auto until = Clock::now() + std::chrono::seconds(60);
        while (!stop && Clock::now() < until && reopened < 1000000) {
            std::vector<pollfd> p;
            for (int& fd : links) {
                if (fd < 0)
                    fd = peers::ConnectLoopback(broker->Port());
                p.push_back({fd, POLLIN, 0});
            }
            if (::poll(p.data(), p.size(), 50) <= 0)
                continue;
            for (size_t i = 0; i < links.size(); ++i) {
                char c;
                if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR)) || ::recv(links[i], &c, 1, MSG_DONTWAIT) > 0)
                    continue;
                ::close(links[i]);
                links[i] = peers::ConnectLoopback(broker->Port());
                ++reopened;
            }
        }
        for (int fd : links)
            if (fd >= 0)
                ::close(fd);
    });
    ASSERT_TRUE(Full());
    const auto c = LogInWithin();
    EXPECT_TRUE(c) << "a real login while the peer opens its links again; reopened " << reopened;
    // The logged-in link keeps its place while the peer goes on.
    if (c)
        EXPECT_EQ(c->Insert("cu2602", "1"), "");
    stop = true;
    peer.join();
}

} // namespace
