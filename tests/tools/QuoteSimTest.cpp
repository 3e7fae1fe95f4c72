// The simulator checked through the terminal's own framing: the two sides
// were written apart, so each checks the other.
#include "client/WireServices.h"
#include "client/WireTestSupport.h"
#include "platform/Text.h"
#include "quote-sim/QuoteSim.h"

#include <gtest/gtest.h>

namespace {

// The fixed head of a login answer, taken apart by Parse, and behind it the rights blocks as raw
// bytes. The order of the members matters, because Parse fills them by position.
struct LoginAnswer {
    bool redirect;
    std::string redirectIp;
    uint32_t accountValue, loginId, kept, expiry;
    uint8_t flags;
    std::string blocks;
};

uint32_t U32(const std::string& s, size_t at)
{
    // Lowest byte first: 39 30 00 00 gives 0x3039, 12345. The casts to uint8_t keep a negative
    // char from spreading its sign over the higher bytes, and the last byte is widened before its
    // shift because a value of 128 or more would not fit an int at bit 24.
    return uint8_t(s[at]) | uint8_t(s[at + 1]) << 8 | uint8_t(s[at + 2]) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

// Needs the 31 bytes of the head. Bytes 20 to 30 are passed over, and the blocks start at 31.
LoginAnswer Parse(const std::string& p)
{
    EXPECT_GE(p.size(), 31u);
    // The value at 13 is two bytes wide. The mask drops the upper half of the four read, which is
    // already the start of the expiry at 15.
    return {p[0] != 0, ws::inet_ntoa(U32(p, 1)), U32(p, 5), U32(p, 9), U32(p, 13) & 0xFFFF, U32(p, 15),
            uint8_t(p[19]), p.substr(31)};
}

class QuoteSimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WireServices s{};
        // Both buffers are cleared to their full size before the short texts go in, so no stray
        // bytes can travel in the login. The texts and their closing zeros must fit 16 and 12
        // bytes.
        s.loginCredentials = [](char user[16], char password[12]) {
            std::memset(user, 0, 16);
            std::memset(password, 0, 12);
            std::strcpy(user, "demo");
            std::strcpy(password, "pw123");
        };
        s.programVersion = []() -> uint32_t { return 30040123; };
        SetWireServices(s);
    }
    // Puts an empty set of services back, so a later test in the same program does not log in with
    // these credentials.
    void TearDown() override { SetWireServices(WireServices{}); }

    static ServerRequest Kind(uint8_t kind)
    {
        ServerRequest r{};
        r.kind = kind;
        return r;
    }
    // One request and its whole answer on a fresh connection.
    static bool Ask(uint16_t port, uint8_t kind, std::string& answer, std::vector<FrameHeader>& headers)
    {
        SocketLink link;
        // The chain stops at the first step that fails. If that is the connect or the request,
        // answer and headers still hold the previous call's contents, so callers assert the result
        // before looking at them.
        return link.Connect(port) && link.BuildRequestFrame(Kind(kind)) > 0 && link.ReadAnswer(answer, headers);
    }
};

} // namespace

TEST_F(QuoteSimTest, LoginAnswerCarriesTheRightsBlocks)
{
    sim::SimOptions o;
    // Has to match what SetUp's loginCredentials supplies, or the login is refused as in the next
    // test.
    o.accounts = {{"demo", "pw123"}};
    o.rights.markets = {{1000, 0x80000001u}, {2000, 0xFFFFFFFFu}};
    o.rights.news = {0x80, 0x01};
    o.rights.block2 = {7, 8, 9};
    o.rights.functions = std::vector<uint8_t>(100, 1);
    sim::QuoteSim server(o);
    ASSERT_TRUE(server.Start());

    std::string answer;
    std::vector<FrameHeader> headers;
    ASSERT_TRUE(Ask(server.Port(), REQ_LOGIN, answer, headers));
    ASSERT_EQ(+headers[0].command, CMD_LOGIN);
    const LoginAnswer a = Parse(answer);
    EXPECT_FALSE(a.redirect);
    EXPECT_EQ(+a.loginId, o.rights.loginIdBase);
    EXPECT_EQ(+a.expiry, 20301231u);
    EXPECT_EQ(a.flags, 1 | 2 | 8 | 16);
    // Each block is a count followed by its entries: 4 + 2 * 6 bytes of markets, 4 + 2 of news, 4
    // + 3 * 2 of block2 and 4 + 100 of functions, 136 bytes in all.
    const std::string expectedBlocks = Bytes()
        .u32(2).u16(1000).u32(0x80000001u).u16(2000).u32(0xFFFFFFFFu)
        .u32(2).u8(0x80).u8(0x01)
        .u32(3).u16(7).u16(8).u16(9)
        .u32(100).raw(std::string(100, '\1'));
    EXPECT_EQ(a.blocks, expectedBlocks);

    // The other direction: what the simulator read out of the terminal's login frame.
    const auto stats = server.GetStats();
    EXPECT_EQ(stats.lastUser, "demo");
    EXPECT_EQ(stats.lastPassword, "pw123");
    EXPECT_EQ(stats.lastVersion, 30040123u);
    EXPECT_EQ(stats.lastClientTag, "KestClient");
}

TEST_F(QuoteSimTest, RefusedLoginAndRedirects)
{
    sim::SimOptions refusing;
    refusing.accounts = {{"someone", "else"}};
    sim::QuoteSim strict(refusing);
    ASSERT_TRUE(strict.Start());
    std::string answer;
    std::vector<FrameHeader> headers;
    ASSERT_TRUE(Ask(strict.Port(), REQ_LOGIN, answer, headers));
    EXPECT_EQ(+headers[0].command, CMD_ERROR);
    // The text starts after three bytes, and its closing zero is part of the comparison.
    EXPECT_EQ(answer.substr(3), u8"用户名或密码错误。"_gbk + '\0');

    sim::SimOptions redirecting;
    // The count belongs to the server, not to a connection: each Ask below connects anew to the
    // same port, three are sent on and the fourth is served.
    redirecting.redirects = 3;
    sim::QuoteSim hops(redirecting);
    ASSERT_TRUE(hops.Start());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Ask(hops.Port(), REQ_LOGIN, answer, headers));
        const LoginAnswer a = Parse(answer);
        EXPECT_TRUE(a.redirect);
        EXPECT_EQ(a.redirectIp, "127.0.0.1");
    }
    ASSERT_TRUE(Ask(hops.Port(), REQ_LOGIN, answer, headers));
    EXPECT_FALSE(Parse(answer).redirect);
    EXPECT_EQ(hops.GetStats().redirectsSent, 3);
}

TEST_F(QuoteSimTest, HeartbeatsAreCountedNotAnsweredAndSequencesArrive)
{
    sim::QuoteSim server;
    ASSERT_TRUE(server.Start());
    SocketLink link;
    ASSERT_TRUE(link.Connect(server.Port()));
    ASSERT_EQ(link.SendHeartbeat(), 1);
    ASSERT_GT(link.BuildRequestFrame(Kind(REQ_LOGIN)), 0);
    ASSERT_EQ(link.SendHeartbeat(), 1);
    ASSERT_GT(link.BuildRequestFrame(Kind(REQ_LOGIN)), 0);
    std::string answer;
    std::vector<FrameHeader> headers;
    // The first thing to arrive is the first login's answer: no heartbeat answer.
    ASSERT_TRUE(link.ReadAnswer(answer, headers));
    EXPECT_EQ(+headers[0].command, CMD_LOGIN);
    // Frames of one connection arrive in order, so once the second login is answered the server
    // has read both heartbeats and the counts can be checked.
    ASSERT_TRUE(link.ReadAnswer(answer, headers));
    const auto stats = server.GetStats();
    EXPECT_EQ(stats.heartbeats, 2);
    // Command and sequence number of each frame. Heartbeats carry 0 and use up no number, so the
    // logins on either side of the second one are 0 and 1.
    const std::vector<std::pair<uint8_t, uint16_t>> expected = {{1, 0}, {3, 0}, {1, 0}, {3, 1}};
    EXPECT_EQ(stats.requests, expected);
}

TEST_F(QuoteSimTest, LongAnswersArriveInPartsPlainOrCompressed)
{
    std::string big;
    // Each turn adds 14 bytes, so it stops after 2143 turns at 30002 bytes, which the test expects
    // in four parts.
    for (int i = 0; big.size() < 30000; ++i)
        big += "IF2412 3500." + std::to_string(i % 10) + " ";
    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "compressed" : "plain");
        sim::SimOptions o;
        o.compress = compress;
        // Ask sends the version request as the first thing on its connection, with no login before
        // it.
        o.loginFirst = false;
        sim::QuoteSim server(o);
        // The handler holds big by reference, which works because big is declared before the
        // server and outlives it.
        server.SetHandler(CMD_VERSION, [&](sim::Session& s, const sim::Frame&) { s.Answer(CMD_VERSION, big); });
        ASSERT_TRUE(server.Start());
        std::string answer;
        std::vector<FrameHeader> headers;
        ASSERT_TRUE(Ask(server.Port(), REQ_VERSION, answer, headers));
        // A plain comparison, so that a failure does not print both 30000-byte texts.
        EXPECT_TRUE(answer == big);
        ASSERT_EQ(headers.size(), 4u);
        for (size_t i = 0; i < headers.size(); ++i) {
            EXPECT_EQ(size_t{headers[i].partIndex}, i);
            EXPECT_EQ(+headers[i].partCount, 4);
            EXPECT_EQ((headers[i].flags & kFrameCompressed) != 0, compress);
        }
    }
}

TEST_F(QuoteSimTest, UnknownRequestsGetAnErrorAnswerAndBadFramesEndTheConnection)
{
    sim::QuoteSim server;
    ASSERT_TRUE(server.Start());
    std::string answer;
    std::vector<FrameHeader> headers;
    ASSERT_TRUE(Ask(server.Port(), REQ_MARKET_LIST, answer, headers));
    EXPECT_EQ(+headers[0].command, CMD_ERROR);

    SOCKET s = ws::socket(ws::SockType::Stream);
    ASSERT_EQ(ws::connect(s, {ws::Loopback(), server.Port()}, 2000), 0);
    ws::setsockopt(s, ws::SockOpt::RecvTimeout, 5000);
    // Apart from its first byte this is a heartbeat's header: command 1, one part, no payload. The
    // length is given because the literal is full of zero bytes.
    ASSERT_EQ(ws::send(s, "#\x01\x01\x00\x00\x00\x00\x00\x00\x00", 10), 10);
    char c;
    // 0 means the server closed the connection in order. A timeout would come back as an error, so
    // it cannot pass for a close.
    EXPECT_EQ(ws::recv(s, &c, 1), 0);
    ws::closesocket(s);
    EXPECT_EQ(server.GetStats().badFrames, 1);
}
