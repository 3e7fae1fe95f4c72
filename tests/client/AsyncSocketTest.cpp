// Socket events as window messages, the socket objects that receive them,
// and the request link once it is asynchronous.
#include "client/NormalClnt.h"
#include "foundation/ESock.h"
#include "quote-sim/QuoteSim.h"
#include "support/GuiTest.h"
#include "support/MessageRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>


namespace {

// Checks socket notifications at three levels. The first tests call WSAAsyncSelect on raw loopback
// sockets and count the messages that a plain window logs; the next ones follow events into ESock
// objects through the registry, the direct dispatcher, the event queue and the socket window; the
// last runs a TNormalClnt against a simulated server. Events that travel as window messages arrive
// while the test pumps, so it has to run PumpUntil or PumpFor before it looks, and a check that
// nothing more comes needs a pump of fixed length first.
constexpr UINT kSocketMessage = 0x400 + 77;

// Bare handles without an owner: whoever takes a pair closes all three, with ClosePair or one at a
// time.
struct Pair {
    SOCKET listener, client, server;
};

// A connected pair on 127.0.0.1, plus its listener.
Pair ConnectedPair()
{
    Pair p;
    p.listener = ws::socket(ws::SockType::Stream);
    // Port 0 lets the system choose a free port, and getsockname reads it back into the address
    // that the client then connects to.
    ws::SockAddr at{ws::Loopback(), 0};
    EXPECT_EQ(ws::bind(p.listener, at), 0);
    EXPECT_EQ(ws::listen(p.listener, 4), 0);
    ws::getsockname(p.listener, &at);
    p.client = ws::socket(ws::SockType::Stream);
    // One thread can connect first and accept afterwards because the listen backlog completes the
    // connection before accept is called.
    EXPECT_EQ(ws::connect(p.client, at, 2000), 0);
    p.server = ws::accept(p.listener, nullptr);
    return p;
}

void ClosePair(const Pair& p)
{
    ws::closesocket(p.client);
    ws::closesocket(p.server);
    ws::closesocket(p.listener);
}

class AsyncSocketTest : public GuiTest {
protected:
    static void SetUpTestSuite()
    {
        GuiTest::SetUpTestSuite();
        // ESock objects get their events through this window, so it has to exist before a test
        // calls AsyncSelect on one.
        ASSERT_TRUE(CreateSocketWindow());
    }

    // The socket events the window got, as (event, error) pairs.
    std::vector<std::pair<int, int>> Events(const TestWindow& w, SOCKET s)
    {
        // Keeps the order of arrival, so front and back are the first and the last event; messages
        // for other sockets in the same window are left out by the handle in wParam.
        std::vector<std::pair<int, int>> out;
        for (const auto& e : w.log)
            if (e.msg == kSocketMessage && e.wParam == s)
                out.emplace_back(WSAGETSELECTEVENT(e.lParam), WSAGETSELECTERROR(e.lParam));
        return out;
    }
    int Count(const TestWindow& w, SOCKET s, int event)
    {
        int n = 0;
        for (auto [ev, err] : Events(w, s))
            n += ev == event;
        return n;
    }
};

// A socket object that records its handlers' calls.
class RecordingSock : public ESock {
public:
    std::vector<std::pair<char, int>> calls;  // handler letter, error
    std::string received;
    void OnReceive(int error) override
    {
        // Recorded before reading, so a call that carries an error counts even when there is
        // nothing to read.
        calls.emplace_back('r', error);
        char buf[256];
        // Reads until Receive gives zero or an error, which takes in the data of several sends
        // with one call; this relies on Receive returning at once when the socket is empty.
        for (int n; (n = Receive(buf, sizeof(buf))) > 0;)
            received.append(buf, n);
    }
    void OnSend(int error) override { calls.emplace_back('s', error); }
    void OnOOB(int error) override { calls.emplace_back('o', error); }
    void OnAccept(int error) override { calls.emplace_back('a', error); }
    void OnConnect(int error) override { calls.emplace_back('c', error); }
    void OnClose(int error) override
    {
        calls.emplace_back('x', error);
        // Closing here is what makes IsOpen turn false after the peer has left.
        Close();
    }
    int Calls(char which) const
    {
        int n = 0;
        for (auto [c, e] : calls)
            n += c == which;
        return n;
    }
};

} // namespace

TEST_F(AsyncSocketTest, ReadWriteAndCloseEventsComeOncePerRearm)
{
    TestWindow w;
    w.Create(WS_POPUP);
    Pair p = ConnectedPair();
    // The pair is already connected and has nothing waiting to go out, so the first FD_WRITE comes
    // without a send.
    ASSERT_EQ(WSAAsyncSelect(p.client, w.hwnd, kSocketMessage, FD_READ | FD_WRITE | FD_CLOSE), 0);
    ASSERT_TRUE(PumpUntil([&] { return Count(w, p.client, FD_WRITE) == 1; }));

    // Data waiting: one FD_READ, and no more until it is received.
    ASSERT_EQ(ws::send(p.server, "abc", 3), 3);
    ASSERT_TRUE(PumpUntil([&] { return Count(w, p.client, FD_READ) == 1; }));
    ASSERT_EQ(ws::send(p.server, "def", 3), 3);
    // Gives an unwanted second FD_READ time to show up; without the pump the count could not
    // change and the check would prove nothing.
    PumpFor(100);
    EXPECT_EQ(Count(w, p.client, FD_READ), 1);
    char buf[16];
    // Both sends, 3 + 3 bytes, come out of one recv, and receiving is what arms FD_READ again for
    // the "g" below.
    EXPECT_EQ(ws::recv(p.client, buf, sizeof(buf)), 6);
    EXPECT_EQ(ws::recv(p.client, buf, sizeof(buf)), SOCKET_ERROR);  // non-blocking now
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    ASSERT_EQ(ws::send(p.server, "g", 1), 1);
    ASSERT_TRUE(PumpUntil([&] { return Count(w, p.client, FD_READ) == 2; }));
    EXPECT_EQ(ws::recv(p.client, buf, sizeof(buf)), 1);

    // Selecting again re-arms the write event.
    ASSERT_EQ(WSAAsyncSelect(p.client, w.hwnd, kSocketMessage, FD_READ | FD_WRITE | FD_CLOSE), 0);
    ASSERT_TRUE(PumpUntil([&] { return Count(w, p.client, FD_WRITE) == 2; }));

    // The peer leaves: one FD_CLOSE with no error.
    ws::closesocket(p.server);
    ASSERT_TRUE(PumpUntil([&] { return Count(w, p.client, FD_CLOSE) == 1; }));
    EXPECT_EQ(Events(w, p.client).back(), std::make_pair(int(FD_CLOSE), 0));
    // A socket whose peer has left stays readable at the end of the stream, which must not turn
    // into repeated FD_CLOSE messages.
    PumpFor(50);
    EXPECT_EQ(Count(w, p.client, FD_CLOSE), 1);

    // Once closed, nothing more arrives for the handle.
    const size_t before = w.log.size();
    ws::closesocket(p.client);
    PumpFor(50);
    EXPECT_EQ(w.log.size(), before);
    ws::closesocket(p.listener);
}

TEST_F(AsyncSocketTest, AcceptAndConnectEvents)
{
    TestWindow w;
    w.Create(WS_POPUP);
    SOCKET listener = ws::socket(ws::SockType::Stream);
    ws::SockAddr at{ws::Loopback(), 0};
    ASSERT_EQ(ws::bind(listener, at), 0);
    ASSERT_EQ(ws::listen(listener, 4), 0);
    ws::getsockname(listener, &at);
    ASSERT_EQ(WSAAsyncSelect(listener, w.hwnd, kSocketMessage, FD_ACCEPT), 0);

    SOCKET client = ws::socket(ws::SockType::Stream);
    // Selecting comes before connect because it makes the socket non-blocking: connect then
    // returns at once with WSAEWOULDBLOCK and the outcome follows as FD_CONNECT.
    ASSERT_EQ(WSAAsyncSelect(client, w.hwnd, kSocketMessage, FD_CONNECT), 0);
    EXPECT_EQ(ws::connect(client, at), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    // This thread serves both ends, so one pump has to bring the client's event and the
    // listener's.
    ASSERT_TRUE(PumpUntil([&] { return Count(w, client, FD_CONNECT) == 1 && Count(w, listener, FD_ACCEPT) == 1; }));
    EXPECT_EQ(Events(w, client).front(), std::make_pair(int(FD_CONNECT), 0));
    SOCKET accepted = ws::accept(listener, nullptr);
    EXPECT_NE(accepted, INVALID_SOCKET);

    // A refused connect reports its error.
    ws::closesocket(listener);
    // The address still holds the port of the listener just closed, so nothing accepts there.
    SOCKET refused = ws::socket(ws::SockType::Stream);
    ASSERT_EQ(WSAAsyncSelect(refused, w.hwnd, kSocketMessage, FD_CONNECT), 0);
    // The return value is not looked at: the error under test is the one carried in the event.
    ws::connect(refused, at);
    ASSERT_TRUE(PumpUntil([&] { return Count(w, refused, FD_CONNECT) == 1; }));
    EXPECT_EQ(Events(w, refused).front().second, WSAECONNREFUSED);
    for (SOCKET s : {client, accepted, refused})
        ws::closesocket(s);
}

TEST_F(AsyncSocketTest, RegistryHoldsSixtyFourSocketsInOrder)
{
    std::vector<std::unique_ptr<RecordingSock>> socks;
    for (int i = 0; i < kMaxSockets; ++i) {
        socks.push_back(std::make_unique<RecordingSock>());
        // Fills the registry to its limit, which the next Create must run into.
        ASSERT_TRUE(socks.back()->Create()) << i;
    }
    RecordingSock extra;
    EXPECT_FALSE(extra.Create());
    EXPECT_FALSE(extra.IsOpen());

    // Closing one in the middle keeps the others found, and makes room.
    socks[30]->Close();
    EXPECT_EQ(ESock::FromSocket(socks[30]->Handle()), nullptr);
    // Both neighbours of the gap and both ends are looked up, since removing entry 30 must not
    // lose those before or after it.
    for (int i : {0, 29, 31, 63})
        EXPECT_EQ(ESock::FromSocket(socks[i]->Handle()), socks[i].get());
    EXPECT_TRUE(extra.Create());
    extra.Close();
}

// Worker threads open and close sockets while the GUI thread looks them up
// for every event, also with the socket lock switched off after login: a
// socket that stays open is found every time while those before it close.
TEST_F(AsyncSocketTest, ASocketIsFoundWhileOthersOpenAndCloseOnAnotherThread)
{
    // The lock setting outlives this test, so the old state is noted here and put back at the end.
    const bool wasEnabled = IsSocketLockEnabled();
    DisableSocketLock();
    // With the kept socket this takes 41 of the 64 places, so each reopening finds room.
    constexpr int kFront = 40;
    std::vector<std::unique_ptr<RecordingSock>> front;
    for (int i = 0; i < kFront; ++i) {
        front.push_back(std::make_unique<RecordingSock>());
        ASSERT_TRUE(front.back()->Create());
    }
    RecordingSock kept;
    ASSERT_TRUE(kept.Create());
    const SOCKET s = kept.Handle();
    int misses = 0;
    for (int round = 0; round < 100; ++round) {
        // The kept socket goes behind all the others, which then close and
        // open again one by one, each close moving it down the registry.
        ASSERT_EQ(kept.Detach(), s);
        ASSERT_TRUE(kept.Attach(s));
        std::atomic<bool> done{false};
        // In each round the 40 closes move the kept entry from index 40 down to 0 while the GUI
        // thread searches for it, 4000 moves over the 100 rounds.
        std::thread churn([&] {
            for (auto& f : front) {
                f->Close();
                f->Create();
            }
            done = true;
        });
        // The worker touches front and done, and this thread alone writes misses, so the atomic
        // flag is all that the two loops share directly.
        while (!done)
            misses += ESock::FromSocket(s) != &kept;
        // The join comes before the next round detaches the kept socket; otherwise a lookup could
        // miss it for a reason that is not under test.
        churn.join();
    }
    EXPECT_EQ(misses, 0);
    kept.Close();
    if (wasEnabled)
        EnableSocketLock();
}

TEST_F(AsyncSocketTest, EventsReachTheirObjects)
{
    Pair p = ConnectedPair();
    RecordingSock sock;
    ASSERT_TRUE(sock.Create());
    const SOCKET own = sock.Handle();

    // FD_READ with nothing waiting and no error calls nothing; with an error it does.
    ESock::DispatchEvent(own, WSAMAKESELECTREPLY(FD_READ, 0));
    EXPECT_TRUE(sock.calls.empty());
    ESock::DispatchEvent(own, WSAMAKESELECTREPLY(FD_READ, WSAECONNRESET));
    ESock::DispatchEvent(own, WSAMAKESELECTREPLY(FD_WRITE, 0));
    ESock::DispatchEvent(own, WSAMAKESELECTREPLY(FD_OOB, 0));
    ESock::DispatchEvent(own, WSAMAKESELECTREPLY(FD_ACCEPT, 0));
    ESock::DispatchEvent(own, WSAMAKESELECTREPLY(FD_CONNECT, WSAECONNREFUSED));
    ESock::DispatchEvent(own, WSAMAKESELECTREPLY(64, 0));
    // Unknown handles and the empty event go nowhere.
    ESock::DispatchEvent(own + 100000, WSAMAKESELECTREPLY(FD_WRITE, 0));
    ESock::DispatchEvent(0, 0);
    // Nine dispatches, five calls: the plain FD_READ, the event 64, the unknown handle and the
    // empty event leave no entry.
    const std::vector<std::pair<char, int>> expected = {
        {'r', WSAECONNRESET}, {'s', 0}, {'o', 0}, {'a', 0}, {'c', WSAECONNREFUSED}};
    EXPECT_EQ(sock.calls, expected);
    sock.Close();

    // End to end through the socket window: data, then the peer leaving.
    RecordingSock live;
    ASSERT_TRUE(live.Create());
    // The pair's own connection has already been accepted, so the next accept on this listener
    // yields the other end of live.
    ASSERT_TRUE(live.ConnectAddr({ws::Loopback(), [&] {
                                      ws::SockAddr at;
                                      ws::getsockname(p.listener, &at);
                                      return at.port;
                                  }()}));
    SOCKET peer = ws::accept(p.listener, nullptr);
    ASSERT_TRUE(live.AsyncSelect(FD_READ | FD_CLOSE));
    ASSERT_EQ(ws::send(peer, "quote", 5), 5);
    ASSERT_TRUE(PumpUntil([&] { return live.received == "quote"; }));
    ws::closesocket(peer);
    ASSERT_TRUE(PumpUntil([&] { return live.Calls('x') == 1; }));
    EXPECT_FALSE(live.IsOpen());
    ClosePair(p);
}

TEST_F(AsyncSocketTest, EventQueueDropsWhatDoesNotFit)
{
    RecordingSock sock;
    ASSERT_TRUE(sock.Create());
    // Nothing drains the queue inside the loop, so six events more than it can hold are offered.
    for (int i = 0; i < kMaxSocketEvents + 6; ++i)
        QueueSocketEvent(WM_SOCKET_EVENT, sock.Handle(), WSAMAKESELECTREPLY(FD_WRITE, 0));
    QueueSocketEvent(WM_USER, sock.Handle(), WSAMAKESELECTREPLY(FD_WRITE, 0));
    DrainSocketEvents();
    EXPECT_EQ(sock.Calls('s'), kMaxSocketEvents);
    // A second drain finds nothing left: a queued event is delivered once.
    DrainSocketEvents();
    EXPECT_EQ(sock.Calls('s'), kMaxSocketEvents);
}

TEST_F(AsyncSocketTest, NamesThatDoNotResolveAreTriedThreeTimes)
{
    RecordingSock sock;
    ASSERT_TRUE(sock.Create());
    const auto start = std::chrono::steady_clock::now();
    // The retries show in the elapsed time alone: at least 900 ms for one failing call means that
    // it pauses between attempts.
    EXPECT_FALSE(sock.Connect("", 80));
    EXPECT_EQ(ESock::GetLastError(), WSAEINVAL);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::milliseconds(10000)); // room for a busy machine
}

namespace {

// One answer part as handed to the dispatch callback; the payload is copied so that the parts can
// be joined after the callback has returned.
struct Dispatched {
    uint8_t command, partIndex, partCount;
    std::string payload;
};
// The link callbacks below capture nothing, so they reach the test's state through these globals.
std::vector<Dispatched> g_dispatched;
HWND g_mainFrame;

} // namespace

class AsyncLinkTest : public AsyncSocketTest {
protected:
    void SetUp() override
    {
        // A global keeps its content from test to test, so it is emptied before the callbacks are
        // installed.
        g_dispatched.clear();
        g_mainFrame = frame.NewWindow();
        LinkServices links{};
        links.mainFrame = []() -> void* { return g_mainFrame; };
        links.dispatchResponse = [](TNormalClnt*, const FrameHeader& h, const uint8_t* payload, int length) {
            g_dispatched.push_back({h.command, h.partIndex, h.partCount,
                                    std::string(reinterpret_cast<const char*>(payload), length)});
            return 0;
        };
        SetLinkServices(links);
    }
    void TearDown() override
    {
        // Removes the callbacks and switches the lock, which EnterAsyncMode turned off, back on,
        // so that neither change reaches later tests.
        SetLinkServices(LinkServices{});
        EnableSocketLock();
        EXPECT_TRUE(frame.AllOnGuiThread());
    }
    // The test takes a link event of value 0 at the main frame as the notice that the link has
    // closed.
    int ClosedNotices() { return frame.Count(g_mainFrame, WM_USER_LINK_EVENT, 0); }

    MessageRecorder frame;
};

TEST_F(AsyncLinkTest, AnswersArriveThroughTheSocketWindowUntilTheServerLeaves)
{
    std::string big;
    // Each entry is 13 characters long, so the loop stops at 1539 entries or 20007 bytes, which
    // arrive in three parts.
    for (int i = 0; big.size() < 20000; ++i)
        big += "cu2501 " + std::to_string(70000 + i % 50) + ";";
    // Without the login step the requests below are answered on a fresh connection.
    sim::SimOptions framingOnly;
    framingOnly.loginFirst = false;
    sim::QuoteSim server(framingOnly);
    // The handler holds big by reference; declared before the server, big is destroyed after it.
    server.SetHandler(CMD_MARKET_LIST, [&](sim::Session& s, const sim::Frame&) { s.Answer(CMD_MARKET_LIST, big); });
    server.SetHandler(CMD_VERSION, [](sim::Session& s, const sim::Frame&) { s.Close(); });
    ASSERT_TRUE(server.Start());

    TNormalClnt link;
    ASSERT_TRUE(link.Create());
    ASSERT_TRUE(link.ConnectAddr({ws::Loopback(), server.Port()}));
    // Entered once the connection stands; as the next check shows, this also switches the socket
    // lock off.
    ASSERT_TRUE(link.EnterAsyncMode());
    EXPECT_FALSE(IsSocketLockEnabled());

    ServerRequest list{};
    list.kind = REQ_MARKET_LIST;
    ASSERT_GT(link.BuildRequestFrame(list), 0);
    // Parts are numbered from 0, so index 2 in the newest entry means that the third one is in.
    ASSERT_TRUE(PumpUntil([] { return !g_dispatched.empty() && g_dispatched.back().partIndex == 2; }));
    std::string joined;
    for (const Dispatched& d : g_dispatched)
        joined += d.payload;
    EXPECT_TRUE(joined == big);
    EXPECT_EQ(g_dispatched.size(), 3u);
    EXPECT_EQ(link.SendHeartbeat(), 1);

    // The server ends the connection: the link closes and says so once.
    ServerRequest bye{};
    bye.kind = REQ_VERSION;
    ASSERT_GT(link.BuildRequestFrame(bye), 0);
    ASSERT_TRUE(PumpUntil([&] { return ClosedNotices() == 1; }));
    EXPECT_FALSE(link.IsOpen());
    // Gives a second notice time to arrive before the count is checked again.
    PumpFor(50);
    EXPECT_EQ(ClosedNotices(), 1);
    // The heartbeat went out ahead of the version request on the same connection, so the server
    // had read it by the time it closed.
    EXPECT_EQ(server.GetStats().heartbeats, 1);
}
