// The test proxies and the relay, driven by hand over the terminal's sockets,
// each carrying a login to the simulator once its handshake is done.
#include "client/WireServices.h"
#include "client/WireTestSupport.h"
#include "quote-sim/QuoteSim.h"
#include "testpeers/TestProxy.h"

#include <gtest/gtest.h>

namespace {

// A stream socket may hand over fewer bytes than asked, so this loops until n have come. A close,
// an error or a timeout ends it early and the caller gets the shorter string, which is how a test
// sees a connection end.
std::string Recv(SOCKET s, int n)
{
    std::string got(n, '\0');
    int have = 0;
    while (have < n) {
        const int r = ws::recv(s, got.data() + have, n - have);
        if (r <= 0)
            break;
        have += r;
    }
    got.resize(have);
    return got;
}

// Reads an HTTP reply head up to its blank line.
std::string RecvHead(SOCKET s)
{
    std::string head;
    // The size test must come first: with fewer than four bytes head.size() - 4 would wrap round
    // and compare would throw.
    while (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0) {
        // One byte at a time, so nothing past the blank line is taken. Whatever follows already
        // belongs to the tunnel, and ExpectLoginThrough has to find it still on the socket.
        const std::string c = Recv(s, 1);
        if (c.empty())
            break;
        head += c;
    }
    return head;
}

// A failed ASSERT returns only from this helper: the test is marked failed but runs on to its next
// line.
void Send(SOCKET s, const std::string& bytes) { ASSERT_EQ(ws::send(s, bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size())); }

// High byte first, as both SOCKS versions want it: port 8080 is 0x1F90 and becomes 1F 90.
std::string PortBytes(uint16_t port) { return std::string{char(port >> 8), char(port & 0xFF)}; }

class ProxyTest : public ::testing::Test {
protected:
    // The tests build their requests from server.Port(), so the simulator has to be up first. A
    // fatal failure here makes gtest skip the test body.
    void SetUp() override { ASSERT_TRUE(server.Start()); }

    // After the handshake the link must reach the simulator.
    void ExpectLoginThrough(SocketLink& link)
    {
        ServerRequest login{};
        login.kind = REQ_LOGIN;
        ASSERT_GT(link.BuildRequestFrame(login), 0);
        std::string answer;
        std::vector<FrameHeader> headers;
        ASSERT_TRUE(link.ReadAnswer(answer, headers));
        // The unary plus passes a promoted copy, so gtest binds no reference to the header field
        // itself.
        EXPECT_EQ(+headers[0].command, CMD_LOGIN);
    }

    sim::QuoteSim server;
};

} // namespace

TEST_F(ProxyTest, Socks5WithoutAndWithCredentials)
{
    peers::TestProxy open({peers::ProxyKind::Socks5});
    ASSERT_TRUE(open.Start());
    SocketLink a;
    ASSERT_TRUE(a.Connect(open.Port()));
    // Version 5, one method offered, method 0 for no authentication. The length is spelled out
    // because a string made from the bare literal would stop at its zero byte.
    Send(a.Handle(), std::string("\x05\x01\x00", 3));
    EXPECT_EQ(Recv(a.Handle(), 2), std::string("\x05\x00", 2));
    Send(a.Handle(), std::string("\x05\x01\x00\x01\x7F\x00\x00\x01", 8) + PortBytes(server.Port()));
    // Only the version and status are compared, but all ten bytes have to be read: four of head,
    // four of address, two of port. Any left behind would be taken for the start of the login's
    // answer.
    EXPECT_EQ(Recv(a.Handle(), 10).substr(0, 2), std::string("\x05\x00", 2));
    ExpectLoginThrough(a);

    peers::ProxyOptions o{peers::ProxyKind::Socks5};
    o.user = "puser";
    o.password = "ppass";
    peers::TestProxy guarded(o);
    ASSERT_TRUE(guarded.Start());
    SocketLink b;
    ASSERT_TRUE(b.Connect(guarded.Port()));
    // This client offers only method 2, user name and password, so the proxy's choice of 2 leads
    // to one more exchange before the connect request.
    Send(b.Handle(), std::string("\x05\x01\x02", 3));
    EXPECT_EQ(Recv(b.Handle(), 2), std::string("\x05\x02", 2));
    // The exchange has its own version, 1, then each text behind its length. There is no zero byte
    // in it, so the bare literal is enough.
    Send(b.Handle(), std::string("\x01\x05puser\x05ppass"));
    EXPECT_EQ(Recv(b.Handle(), 2), std::string("\x01\x00", 2));
    // Address type 3 is a host name behind its length: 4 bytes of head, 1 of length and 9 of name
    // make the 14.
    Send(b.Handle(), std::string("\x05\x01\x00\x03\x09localhost", 14) + PortBytes(server.Port()));
    EXPECT_EQ(Recv(b.Handle(), 10).substr(0, 2), std::string("\x05\x00", 2));
    ExpectLoginThrough(b);
    // The proxy must have seen the name as sent, not an address it was resolved to.
    EXPECT_EQ(guarded.LastSeen().targetHost, "localhost");
    EXPECT_EQ(guarded.LastSeen().targetPort, server.Port());

    // A client that offers no authentication is still asked for it.
    SocketLink c;
    ASSERT_TRUE(c.Connect(guarded.Port()));
    Send(c.Handle(), std::string("\x05\x01\x00", 3));
    EXPECT_EQ(Recv(c.Handle(), 2), std::string("\x05\x02", 2));

    // A wrong password is refused and the connection ends.
    SocketLink d;
    ASSERT_TRUE(d.Connect(guarded.Port()));
    Send(d.Handle(), std::string("\x05\x01\x02", 3));
    // The method choice is taken off the stream unchecked, so that the next two bytes read are the
    // verdict on the password.
    Recv(d.Handle(), 2);
    Send(d.Handle(), std::string("\x01\x05puser\x05wrong"));
    EXPECT_EQ(Recv(d.Handle(), 2), std::string("\x01\x01", 2));
    // Asking for one more byte and getting none shows that nothing follows the refusal.
    EXPECT_EQ(Recv(d.Handle(), 1), "");
}

TEST_F(ProxyTest, Socks4)
{
    peers::TestProxy proxy({peers::ProxyKind::Socks4});
    ASSERT_TRUE(proxy.Start());
    SocketLink link;
    ASSERT_TRUE(link.Connect(proxy.Port()));
    // SOCKS4 puts the port before the address, and the last zero byte ends an empty user id.
    Send(link.Handle(), std::string("\x04\x01", 2) + PortBytes(server.Port()) + std::string("\x7F\x00\x00\x01\x00", 5));
    // 0x5A grants the request. The whole eight-byte reply is read for the same reason as in
    // SOCKS5: the login's answer comes right behind it.
    EXPECT_EQ(Recv(link.Handle(), 8).substr(0, 2), std::string("\x00\x5A", 2));
    ExpectLoginThrough(link);
}

TEST_F(ProxyTest, HttpConnectAnswers200Or407)
{
    peers::ProxyOptions o{peers::ProxyKind::HttpConnect};
    o.user = "puser";
    o.password = "ppass";
    peers::TestProxy proxy(o);
    ASSERT_TRUE(proxy.Start());
    // Only the request line. Each client below adds its own headers and the blank line that ends
    // the head.
    const std::string target = "CONNECT 127.0.0.1:" + std::to_string(server.Port()) + " HTTP/1.0\r\n";

    SocketLink good;
    ASSERT_TRUE(good.Connect(proxy.Port()));
    Send(good.Handle(), target + "Proxy-Authorization:Basic cHVzZXI6cHBhc3M=\r\n\r\n");
    EXPECT_EQ(RecvHead(good.Handle()).substr(0, 12), "HTTP/1.1 200");
    ExpectLoginThrough(good);

    SocketLink anonymous;
    ASSERT_TRUE(anonymous.Connect(proxy.Port()));
    Send(anonymous.Handle(), target + "\r\n");
    EXPECT_EQ(RecvHead(anonymous.Handle()).substr(0, 12), "HTTP/1.1 407");

    peers::ProxyOptions refusing{peers::ProxyKind::HttpConnect};
    // No user or password is set on this proxy, unlike the one above, so the 407 is asked for by
    // this flag alone.
    refusing.always407 = true;
    peers::TestProxy strict(refusing);
    ASSERT_TRUE(strict.Start());
    SocketLink any;
    ASSERT_TRUE(any.Connect(strict.Port()));
    Send(any.Handle(), target + "\r\n");
    EXPECT_EQ(RecvHead(any.Handle()).substr(0, 12), "HTTP/1.1 407");
}

TEST_F(ProxyTest, RefusedTunnelsAnswerWithTheProtocolsFailure)
{
    // One refused request and the opening of its reply. replyBytes limits what is read to the part
    // compared, since no login follows on these connections.
    struct Case {
        peers::ProxyKind kind;
        std::string request;
        size_t replyBytes;
        std::string replyStart;
    };
    const std::string port = PortBytes(server.Port());
    const Case cases[] = {
        {peers::ProxyKind::Socks4, std::string("\x04\x01", 2) + port + std::string("\x7F\x00\x00\x01\x00", 5), 2,
         std::string("\x00\x5B", 2)},
        {peers::ProxyKind::HttpConnect, "CONNECT 127.0.0.1:1 HTTP/1.0\r\n\r\n", 12, "HTTP/1.1 502"},
    };
    for (const Case& c : cases) {
        peers::ProxyOptions o{c.kind};
        o.refuseTarget = true;
        peers::TestProxy proxy(o);
        ASSERT_TRUE(proxy.Start());
        SOCKET s = ws::socket(ws::SockType::Stream);
        // Bounds the wait, so a proxy that never answers gives a short string and a failed
        // comparison instead of a hanging test.
        ws::setsockopt(s, ws::SockOpt::RecvTimeout, 5000);
        ASSERT_EQ(ws::connect(s, {ws::Loopback(), proxy.Port()}, 2000), 0);
        Send(s, c.request);
        EXPECT_EQ(Recv(s, static_cast<int>(c.replyBytes)), c.replyStart);
        ws::closesocket(s);
    }

    // SOCKS5 stands outside the table because its method exchange must be finished before the
    // request can be sent, while the table's cases send one request and read one reply.
    peers::ProxyOptions o{peers::ProxyKind::Socks5};
    o.refuseTarget = true;
    peers::TestProxy socks5(o);
    ASSERT_TRUE(socks5.Start());
    SocketLink link;
    ASSERT_TRUE(link.Connect(socks5.Port()));
    Send(link.Handle(), std::string("\x05\x01\x00", 3));
    Recv(link.Handle(), 2);
    Send(link.Handle(), std::string("\x05\x01\x00\x01\x7F\x00\x00\x01", 8) + port);
    // Status 5 is the protocol's code for a refused connection.
    EXPECT_EQ(Recv(link.Handle(), 2), std::string("\x05\x05", 2));
}

TEST_F(ProxyTest, RelayTunnelsToItsServer)
{
    peers::ProxyOptions o{peers::ProxyKind::Relay};
    o.relayTargetPort = server.Port();
    peers::TestProxy relay(o);
    ASSERT_TRUE(relay.Start());
    SocketLink link;
    ASSERT_TRUE(link.Connect(relay.Port()));
    // The request names port 80, yet the login below reaches the simulator: the relay goes by
    // relayTargetPort, not by the target it is asked for.
    Send(link.Handle(), "CONNECT 127.0.0.1:80 HTTP/1.0\r\nUser-Agent: Kest/1.0\r\n\r\n");
    EXPECT_EQ(RecvHead(link.Handle()).substr(0, 13), "HTTP/1.0 200 ");
    ExpectLoginThrough(link);

    // o keeps its relayTargetPort, so the reply text is the only difference from the relay above.
    o.relayReply = "HTTP/1.0 403 Forbidden\r\n\r\n";
    peers::TestProxy closed(o);
    ASSERT_TRUE(closed.Start());
    SocketLink refused;
    ASSERT_TRUE(refused.Connect(closed.Port()));
    Send(refused.Handle(), "CONNECT 127.0.0.1:80 HTTP/1.0\r\nUser-Agent: Kest/1.0\r\n\r\n");
    EXPECT_EQ(RecvHead(refused.Handle()).substr(0, 13), "HTTP/1.0 403 ");
}
