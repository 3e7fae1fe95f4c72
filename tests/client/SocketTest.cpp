#include "platform/Socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// A TCP listener on 127.0.0.1 at a port the system chooses.
struct Listener {
    explicit Listener(int backlog = 8)
    {
        s = ws::socket(ws::SockType::Stream);
        ws::SockAddr at{ws::Loopback(), 0};
        EXPECT_EQ(ws::bind(s, at), 0);
        EXPECT_EQ(ws::listen(s, backlog), 0);
        EXPECT_EQ(ws::getsockname(s, &at), 0);
        port = at.port;
    }
    ~Listener() { ws::closesocket(s); }
    ws::SockAddr Address() const { return {ws::Loopback(), port}; }
    SOCKET s;
    uint16_t port = 0;
};

SOCKET Connected(const Listener& l)
{
    SOCKET c = ws::socket(ws::SockType::Stream);
    EXPECT_EQ(ws::connect(c, l.Address(), 2000), 0) << WSAGetLastError();
    return c;
}

} // namespace

TEST(Socket, TcpExchangeAndOrderlyEnd)
{
    Listener l;
    auto peer = std::async(std::launch::async, [&] {
        ws::SockAddr from;
        SOCKET a = ws::accept(l.s, &from);
        char buf[64];
        std::string got;
        for (int n; (n = ws::recv(a, buf, sizeof(buf))) > 0;)
            got.append(buf, n);
        ws::send(a, got.data(), static_cast<int>(got.size()));
        ws::closesocket(a);
        return std::make_pair(got, from.ip);
    });
    SOCKET c = Connected(l);
    ASSERT_EQ(ws::send(c, "hello, peer", 11), 11);
    ASSERT_EQ(ws::shutdown(c, SD_SEND), 0);
    char buf[64];
    std::string echoed;
    for (int n; (n = ws::recv(c, buf, sizeof(buf))) > 0;)
        echoed.append(buf, n);
    EXPECT_EQ(echoed, "hello, peer");
    auto [got, fromIp] = peer.get();
    EXPECT_EQ(got, "hello, peer");
    EXPECT_EQ(ws::inet_ntoa(fromIp), "127.0.0.1");
    EXPECT_EQ(ws::closesocket(c), 0);
    // The handle is gone for good.
    EXPECT_EQ(ws::send(c, "x", 1), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    EXPECT_EQ(ws::closesocket(c), SOCKET_ERROR);
}

TEST(Socket, ConnectFailures)
{
    uint16_t closedPort;
    {
        Listener gone;
        closedPort = gone.port;
    }
    SOCKET c = ws::socket(ws::SockType::Stream);
    EXPECT_EQ(ws::connect(c, {ws::Loopback(), closedPort}, 2000), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    ws::closesocket(c);

    // A listener whose queue is full leaves further connects unanswered.
    Listener full(0);
    std::vector<SOCKET> queued;
    for (int i = 0; i < 4; ++i) {
        SOCKET q = ws::socket(ws::SockType::Stream);
        ws::connect(q, full.Address(), 200);
        queued.push_back(q);
    }
    SOCKET late = ws::socket(ws::SockType::Stream);
    auto start = Clock::now();
    const int r = ws::connect(late, full.Address(), 300);
    if (r == SOCKET_ERROR) {
        EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
        EXPECT_GE(MsSince(start), 250);
        EXPECT_LT(MsSince(start), 2000);

        // Closing the socket from another thread ends a waiting connect at once.
        SOCKET waiting = ws::socket(ws::SockType::Stream);
        auto closer = std::async(std::launch::async, [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ws::closesocket(waiting);
        });
        start = Clock::now();
        EXPECT_EQ(ws::connect(waiting, full.Address(), 10000), SOCKET_ERROR);
        EXPECT_LT(MsSince(start), 1000);
        closer.get();
    }
    ws::closesocket(late);
    for (SOCKET q : queued)
        ws::closesocket(q);
}

TEST(Socket, CloseFromAnotherThreadWakesABlockedReceive)
{
    Listener l;
    SOCKET c = Connected(l);
    SOCKET a = ws::accept(l.s, nullptr);
    auto closer = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ws::closesocket(c);
    });
    const auto start = Clock::now();
    char buf[8];
    EXPECT_EQ(ws::recv(c, buf, sizeof(buf)), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    EXPECT_LT(MsSince(start), 1000);
    closer.get();
    ws::closesocket(a);
}

TEST(Socket, NonBlockingModeTimeoutsAndWaiting)
{
    Listener l;
    SOCKET c = Connected(l);
    SOCKET a = ws::accept(l.s, nullptr);
    char buf[16];

    ASSERT_EQ(ws::setsockopt(c, ws::SockOpt::RecvTimeout, 100), 0);
    EXPECT_EQ(ws::recv(c, buf, sizeof(buf)), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);

    uint32_t on = 1;
    ASSERT_EQ(ws::ioctlsocket(c, ws::IoCtl::NonBlocking, &on), 0);
    EXPECT_EQ(ws::recv(c, buf, sizeof(buf)), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    EXPECT_EQ(ws::WaitReadable(c, 50), 0);

    ASSERT_EQ(ws::send(a, "12345", 5), 5);
    EXPECT_EQ(ws::WaitReadable(c, 2000), 1);
    uint32_t waiting = 0;
    ASSERT_EQ(ws::ioctlsocket(c, ws::IoCtl::BytesWaiting, &waiting), 0);
    EXPECT_EQ(waiting, 5u);
    EXPECT_EQ(ws::recv(c, buf, 3, 2 /* peek */), 3);
    EXPECT_EQ(ws::recv(c, buf, sizeof(buf)), 5);
    EXPECT_EQ(ws::WaitWritable(c, 100), 1);

    // The peer going away shows as the end of the stream.
    ws::closesocket(a);
    EXPECT_EQ(ws::WaitReadable(c, 2000), 1);
    EXPECT_EQ(ws::recv(c, buf, sizeof(buf)), 0);
    ws::closesocket(c);
}

TEST(Socket, UdpDatagramsCarryTheirSender)
{
    SOCKET server = ws::socket(ws::SockType::Datagram);
    SOCKET client = ws::socket(ws::SockType::Datagram);
    ws::SockAddr at{ws::Loopback(), 0};
    ASSERT_EQ(ws::bind(server, at), 0);
    ASSERT_EQ(ws::getsockname(server, &at), 0);
    ASSERT_EQ(ws::bind(client, {ws::Loopback(), 0}), 0);
    ws::SockAddr clientAt;
    ASSERT_EQ(ws::getsockname(client, &clientAt), 0);

    ASSERT_EQ(ws::sendto(client, "ping", 4, at), 4);
    char buf[16];
    ws::SockAddr from;
    ASSERT_EQ(ws::WaitReadable(server, 2000), 1);
    ASSERT_EQ(ws::recvfrom(server, buf, sizeof(buf), &from), 4);
    EXPECT_EQ(std::string(buf, 4), "ping");
    EXPECT_EQ(from.port, clientAt.port);
    EXPECT_EQ(from.ip, ws::Loopback());
    ws::closesocket(server);
    ws::closesocket(client);
}

TEST(Socket, AddressTexts)
{
    const uint32_t ip = ws::inet_addr("192.168.10.3");
    const auto* b = reinterpret_cast<const uint8_t*>(&ip);
    EXPECT_EQ(b[0], 192);
    EXPECT_EQ(b[3], 3);
    EXPECT_EQ(ws::inet_ntoa(ip), "192.168.10.3");
    EXPECT_EQ(ws::inet_addr("quotes.example"), ws::kAddrNone);
    EXPECT_EQ(ws::inet_addr("1.2.3"), ws::kAddrNone);
    EXPECT_EQ(ws::inet_addr("256.1.1.1"), ws::kAddrNone);
    uint32_t resolved = 0;
    ASSERT_TRUE(ws::ResolveIPv4("127.0.0.1", &resolved));
    EXPECT_EQ(resolved, ws::Loopback());
    ASSERT_TRUE(ws::ResolveIPv4("localhost", &resolved));
    EXPECT_EQ(resolved & 0xFF, 127u);
    EXPECT_FALSE(ws::ResolveIPv4("", &resolved));
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
}
