// The local trading-client link against a stand-in client over loopback UDP.
#include "testpeers/LinkClient.h"
#include "trading/link/LinkPort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class Link : public ::testing::Test {
protected:
    void SetUp() override
    {
        port.notify = [this](int notice, const LinkCodeRecord* code) {
            std::lock_guard<std::mutex> guard(lock);
            notices.push_back(notice);
            if (code)
                codes.push_back(*code);
        };
        ASSERT_TRUE(port.Start(nullptr, 0));
        ASSERT_TRUE(client.Start(port.Port()));
    }
    void TearDown() override
    {
        port.Stop();
        client.Stop();
    }
    void LoggedIn()
    {
        client.Login(7);
        ASSERT_TRUE(client.WaitFor("ACP|", 1, 2000));
    }
    // Waits until the notices count n (bounded).
    bool Notices(size_t n)
    {
        for (int i = 0; i < 200; ++i) {
            {
                std::lock_guard<std::mutex> guard(lock);
                if (notices.size() >= n)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    static LinkPositionRecord Position(uint16_t count, uint16_t index, const char* code)
    {
        LinkPositionRecord r{};
        r.setCount = count;
        r.setIndex = index;
        std::strcpy(r.code, code);
        r.side = '0';
        r.volume = 2;
        r.price = 3500000;
        return r;
    }
    static LinkOrderRecord Order(uint16_t count, uint16_t index, int32_t reference)
    {
        LinkOrderRecord r{};
        r.setCount = count;
        r.setIndex = index;
        std::strcpy(r.code, "IF1209");
        r.reference = reference;
        r.volume = 1;
        return r;
    }

    LinkPort port;
    peers::LinkClient client;
    std::mutex lock;
    std::vector<int> notices;
    std::vector<LinkCodeRecord> codes;
};

TEST_F(Link, OneClientAtATime)
{
    LoggedIn();
    const std::string accept = client.Received()[0];
    ASSERT_EQ(accept.size(), 8u);
    uint32_t id;
    std::memcpy(&id, accept.data() + 4, 4);
    EXPECT_EQ(id, uint32_t(getpid()));

    peers::LinkClient second;
    ASSERT_TRUE(second.Start(port.Port()));
    second.Login(8);
    EXPECT_TRUE(second.WaitFor("ERR|", 1, 2000));
    EXPECT_EQ(second.Count("ACP|"), 0);
    // The newcomer's sets are not taken.
    const LinkPositionRecord p = Position(1, 0, "IF1209");
    second.SendTagged("POS|", &p, sizeof p);
    client.Login(7); // the registered client is still welcome
    EXPECT_TRUE(client.WaitFor("ACP|", 2, 2000));
    const uint32_t longer[2] = {7, 0}; // a login may carry more than its id
    client.SendTagged("LOG|", longer, sizeof longer);
    EXPECT_TRUE(client.WaitFor("ACP|", 3, 2000));
    LinkPositionRecord out[4] = {};
    LinkOrderRecord orders[4] = {};
    port.PositionsAndOrders("IF1209", "", out, 4, orders, 4);
    EXPECT_EQ(out[0].volume, 0);
}

// Only the linked client may say goodbye: a refused newcomer's "ERR|" (or any
// other local sender's) would otherwise drop the client that is linked.
TEST_F(Link, AGoodbyeFromAnotherSenderLeavesTheLinkedClient)
{
    LoggedIn();
    const LinkPositionRecord p = Position(1, 0, "IF1209");
    client.SendTagged("POS|", &p, sizeof p);
    ASSERT_TRUE(Notices(1));
    peers::LinkClient second;
    ASSERT_TRUE(second.Start(port.Port()));
    second.Login(8);
    ASSERT_TRUE(second.WaitFor("ERR|", 1, 2000));
    second.Send("ERR|");
    client.Login(7); // a round trip: the goodbye has been read
    ASSERT_TRUE(client.WaitFor("ACP|", 2, 2000));
    LinkPositionRecord out[4] = {};
    LinkOrderRecord orders[4] = {};
    port.PositionsAndOrders("IF1209", "", out, 4, orders, 4);
    EXPECT_EQ(out[0].volume, p.volume);
}

TEST_F(Link, SetsBecomeVisibleWhenCompleteAndOrdersSortByReference)
{
    LoggedIn();
    for (uint16_t i = 0; i < 3; ++i) {
        const LinkPositionRecord p = Position(3, i, i == 1 ? "if1209" : "IF1209");
        client.SendTagged("POS|", &p, sizeof p);
        if (i == 1) {
            client.Login(7); // a round trip: both records are in
            ASSERT_TRUE(client.WaitFor("ACP|", 2, 2000));
            LinkPositionRecord early[4] = {};
            LinkOrderRecord none[4] = {};
            port.PositionsAndOrders("IF1209", "", early, 4, none, 4);
            EXPECT_EQ(early[0].volume, 0);
        }
    }
    uint16_t index = 0;
    for (int32_t ref : {30, 10, 20}) {
        const LinkOrderRecord o = Order(3, index++, ref);
        client.SendTagged("ODR|", &o, sizeof o);
    }
    ASSERT_TRUE(Notices(2));
    LinkPositionRecord positions[4] = {};
    LinkOrderRecord orders[4] = {};
    port.PositionsAndOrders("IF1209", "", positions, 4, orders, 4);
    EXPECT_EQ(positions[2].volume, 2); // all three, whatever their letter case
    EXPECT_EQ(orders[0].reference, 10);
    EXPECT_EQ(orders[1].reference, 20);
    EXPECT_EQ(orders[2].reference, 30);

    const LinkPositionRecord clear = Position(0, 0, "");
    client.SendTagged("POS|", &clear, sizeof clear);
    ASSERT_TRUE(Notices(3));
    LinkPositionRecord after[4] = {};
    port.PositionsAndOrders("IF1209", "", after, 4, orders, 4);
    EXPECT_EQ(after[0].volume, 0);
}

// A new set empties what the readers see until its last record; a record
// that comes after the last one still lands in its place.
TEST_F(Link, ANewSetHidesThePreviousOneAndALateRecordStillLands)
{
    LoggedIn();
    int acks = 1;
    auto roundTrip = [&] {
        client.Login(7);
        ASSERT_TRUE(client.WaitFor("ACP|", ++acks, 2000));
    };
    auto volumes = [&] {
        LinkPositionRecord out[4] = {};
        LinkOrderRecord none[4] = {};
        port.PositionsAndOrders("IF1209", "", out, 4, none, 4);
        std::vector<int32_t> v;
        for (const LinkPositionRecord& r : out)
            v.push_back(r.volume);
        return v;
    };
    LinkPositionRecord first = Position(1, 0, "IF1209");
    first.volume = 9;
    client.SendTagged("POS|", &first, sizeof first);
    roundTrip();
    EXPECT_EQ(volumes(), (std::vector<int32_t>{9, 0, 0, 0}));

    for (uint16_t index : {0, 2, 1}) {
        LinkPositionRecord p = Position(3, index, "IF1209");
        p.volume = 10 + index;
        client.SendTagged("POS|", &p, sizeof p);
        roundTrip();
        if (index == 0)
            EXPECT_EQ(volumes(), (std::vector<int32_t>{0, 0, 0, 0})) << "while the set fills";
    }
    EXPECT_EQ(volumes(), (std::vector<int32_t>{10, 11, 12, 0}));
}

TEST_F(Link, MalformedDatagramsAndStraySetRecordsAreIgnored)
{
    LoggedIn();
    const LinkPositionRecord stray = Position(2, 1, "IF1209"); // no index 0 before it
    client.SendTagged("POS|", &stray, sizeof stray);
    const LinkPositionRecord beyond = Position(1, 0, "IF1209");
    client.SendTagged("POS|", &beyond, sizeof beyond - 1); // short
    client.Send("POS|");
    client.Send("COD|x");
    client.Send("XY");
    client.Login(7);
    ASSERT_TRUE(client.WaitFor("ACP|", 2, 2000));
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_TRUE(notices.empty());
}

TEST_F(Link, InstrumentListsKeepSixtyFourAndCodesTravelBothWays)
{
    LoggedIn();
    std::vector<LinkListRecord> list(100);
    for (int i = 0; i < 100; ++i)
        std::snprintf(list[size_t(i)].code, sizeof list[0].code, "cu%04d", i);
    client.SendTagged("SSB|", list.data(), list.size() * sizeof(LinkListRecord));
    LinkCodeRecord pick{};
    std::memset(pick.code, 'A', sizeof pick.code); // unterminated
    pick.price = 3501.5;
    pick.flag = 1;
    client.SendTagged("COD|", &pick, sizeof pick);
    ASSERT_TRUE(Notices(2));
    EXPECT_EQ(port.InstrumentList().size(), 64u);
    {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(notices[0], kLinkListChanged);
        EXPECT_EQ(notices[1], kLinkCodePicked);
        ASSERT_EQ(codes.size(), 1u);
        EXPECT_EQ(std::strlen(codes[0].code), 31u);
        EXPECT_EQ(double(codes[0].price), 3501.5);
    }
    port.SendCode("IF1209", "IF209", 1, 0, 3500.2);
    ASSERT_TRUE(client.WaitFor("COD|", 1, 2000));
    const std::string d = client.Received().back();
    ASSERT_EQ(d.size(), 66u);
    EXPECT_STREQ(d.data() + 4 + 12, "IF1209");
    double price;
    std::memcpy(&price, d.data() + 4 + 54, 8);
    EXPECT_EQ(price, 3500.2);

    // A torn record at the end is not read: two whole ones, then nothing.
    std::string torn(reinterpret_cast<const char*>(list.data()), 2 * sizeof(LinkListRecord));
    client.SendTagged("SSB|", (torn + "12345").data(), torn.size() + 5);
    ASSERT_TRUE(Notices(3));
    EXPECT_EQ(port.InstrumentList().size(), 2u);
    client.Send("SSB|12345");
    ASSERT_TRUE(Notices(4));
    EXPECT_TRUE(port.InstrumentList().empty());
}

TEST_F(Link, TheClientsGoodbyeDropsItWhateverFollowsTheTag)
{
    LoggedIn();
    client.Send("ERR|bye");
    ASSERT_TRUE(Notices(1));
    EXPECT_FALSE(port.Linked());
}

TEST_F(Link, SilentClientsAreProbedThenDroppedAndStopSaysGoodbye)
{
    port.checkAfterMs = 100;
    port.dropAfterMs = 800;
    client.SetAnswerChecks(true);
    LoggedIn();
    ASSERT_TRUE(client.WaitFor("CHK|", 2, 3000));
    // Ten probes more, each after 100 ms of silence: longer than the drop's 800 ms.
    ASSERT_TRUE(client.WaitFor("CHK|", 12, 20000));
    EXPECT_TRUE(port.Linked()); // its answers keep it

    client.SetAnswerChecks(false);
    for (int i = 0; i < 300 && port.Linked(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(port.Linked());
    ASSERT_TRUE(Notices(1));

    client.Login(7); // welcome again once dropped
    ASSERT_TRUE(client.WaitFor("ACP|", 2, 2000));
    port.Stop();
    EXPECT_TRUE(client.WaitFor("ERR|", 1, 2000));
}

} // namespace
