// quote-sim under bad input: short and malformed requests, requests before
// the login, silent and half-sent links, and thousands of short connections.
// The simulator must answer or close the one link and serve the next client,
// and a long run must cost no more threads or mappings than a short one.
#include "client/Downloads.h"
#include "client/NormalClnt.h"
#include "client/RealDataClnt.h"
#include "client/WireServices.h"
#include "marketdata/DataIO.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "quote-sim/QuoteSim.h"
#include "quote-sim/RealTimeSim.h"
#include "quote-sim/SimFrame.h"
#include "quote-sim/SimServices.h"
#include "support/MessageRecorder.h"
#include "support/SimServerTest.h"
#include "testpeers/PeerServer.h"
#include "RawLink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <malloc.h>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A tick request of 600000 on the Shanghai stock market, as the terminal builds it.
std::string TickRequest()
{
    std::string p;
    sim::PutU16(p, 1000);
    sim::PutText(p, "600000", 21);
    sim::PutU32(p, 0);
    sim::PutU16(p, 2000);
    sim::PutU32(p, 0);
    return p;
}

struct ProcessFigures {
    long threads = 0;
    long mappings = 0;
    long addressSpaceKb = 0;
};

// The C library gives each thread alive at once a malloc arena of its own,
// each reserving 64 MB of address space, as many as eight per core: how many
// a run makes depends on the machine's load, not on the server. One arena
// keeps the figures below to what the server holds. It is set before any
// thread starts: once more than eight arenas were made (a dozen finished
// sessions waiting for a busy processor to end on), the library fixes its
// limit by the cores and no longer reads the setting.
[[maybe_unused]] const bool kOneMallocArena = mallopt(M_ARENA_MAX, 1) == 1;

// What the kernel says of this process.
ProcessFigures Figures()
{
    ProcessFigures p;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Threads:", 0) == 0)
            p.threads = std::stol(line.substr(8));
        else if (line.rfind("VmSize:", 0) == 0)
            p.addressSpaceKb = std::stol(line.substr(7));
    }
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        ++p.mappings;
    return p;
}

// Waits until every session thread of the server has been joined.
bool AllSessionsJoined(const peers::PeerServer& server, int timeoutMs = 5000)
{
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (server.SessionThreads() > 0) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Room for the threads a step may have running and the stacks the C library
// keeps for reuse (on two loaded processors, a dozen finished sessions may
// wait for a processor to end on, each thread with its stack and guard); a
// thread kept per connection would be hundreds over at each look.
constexpr long kThreadSlack = 24, kMappingSlack = 100, kAddressSlackKb = 512 * 1024;

void ExpectFlat(const ProcessFigures& before, const ProcessFigures& after, const char* when)
{
    SCOPED_TRACE(when);
    EXPECT_LE(after.threads, before.threads + kThreadSlack);
    EXPECT_LE(after.mappings, before.mappings + kMappingSlack);
    EXPECT_LE(after.addressSpaceKb, before.addressSpaceKb + kAddressSlackKb);
}

class SimUnderBadInputTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.Start()); }
    // The server's sessions answer through the services: stop them first.
    void TearDown() override { server.Stop(); }

    bool LogIn(RawLink& link)
    {
        return link.Send(3, LoginPayload()) && link.Answer() == 3;
    }

    sim::SimMarket market;
    sim::QuoteSim server;
    sim::MarketServices services{server, market};
};

} // namespace

TEST_F(SimUnderBadInputTest, ShortAndMalformedRequestsGetAnErrorAnswerAndTheLinkServesOn)
{
    struct Case {
        std::string name;
        uint8_t command;
        std::string payload;
        uint8_t flags = 0;
    };
    std::vector<Case> cases;
    for (uint8_t command : {10, 11, 12, 14, 18, 20, 31, 34, 51, 101, 120, 123, 206})
        cases.push_back({"empty payload of command " + std::to_string(command), command, ""});
    cases.push_back({"tick request cut at 23 bytes", 20, TickRequest().substr(0, 23)});
    cases.push_back({"K-line request cut at 39 bytes", 12, std::string(39, '\0')});
    cases.push_back({"file request cut at 47 bytes", 206, std::string(47, 'a')});
    cases.push_back({"server time cut at 31 bytes", 122, std::string(31, '\0')});
    cases.push_back({"a compressed request", 70, std::string(4, '\0'), sim::kCompressedFlag});

    RawLink link(server.Port());
    ASSERT_TRUE(LogIn(link));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(link.Send(c.command, c.payload, c.flags));
        sim::Frame answer;
        ASSERT_TRUE(link.Read(answer));
        EXPECT_EQ(answer.command, 2);
        EXPECT_EQ(ErrorText(answer), u8"请求格式错误。"_gbk);
    }
    // The same link goes on: a whole tick request is answered with ticks.
    ASSERT_TRUE(link.Send(20, TickRequest()));
    EXPECT_EQ(link.Answer(), 20);
    EXPECT_EQ(server.GetStats().badRequests, static_cast<int>(cases.size()));

    RawLink next(server.Port());
    EXPECT_TRUE(LogIn(next));
}

TEST_F(SimUnderBadInputTest, AFaultInAHandlerEndsOneRequestOrOneLinkNotTheServer)
{
    server.SetHandler(200, [](sim::Session&, const sim::Frame& f) { sim::GetU32(f.payload, 100); });
    server.SetHandler(201, [](sim::Session&, const sim::Frame&) { throw 42; });

    RawLink link(server.Port());
    ASSERT_TRUE(LogIn(link));
    // A reader that runs past the payload: the request gets an error answer.
    ASSERT_TRUE(link.Send(200, "short"));
    sim::Frame answer;
    ASSERT_TRUE(link.Read(answer));
    EXPECT_EQ(answer.command, 2);
    EXPECT_EQ(ErrorText(answer), u8"请求格式错误。"_gbk);
    // Any other fault ends that link alone.
    ASSERT_TRUE(link.Send(201, ""));
    EXPECT_TRUE(link.ClosedByServer(3000));

    RawLink next(server.Port());
    EXPECT_TRUE(LogIn(next));
}

TEST_F(SimUnderBadInputTest, RequestsBeforeASuccessfulLoginAreRefused)
{
    server.MutableOptions().accounts = {{"demo", "pw"}};
    RawLink link(server.Port());
    const std::string version(4, '\0');
    sim::Frame answer;

    ASSERT_TRUE(link.Send(70, version));
    ASSERT_TRUE(link.Read(answer));
    EXPECT_EQ(answer.command, 2);
    EXPECT_EQ(ErrorText(answer), u8"请先登录。"_gbk);
    // The speed test measures without a login; a heartbeat is never answered.
    ASSERT_TRUE(link.Send(1, ""));
    ASSERT_TRUE(link.Send(122, std::string(32, '\x5A')));
    ASSERT_TRUE(link.Read(answer));
    EXPECT_EQ(answer.command, 122);
    // A refused login leaves the link where it was.
    ASSERT_TRUE(link.Send(3, LoginPayload("demo", "wrong")));
    ASSERT_TRUE(link.Read(answer));
    EXPECT_EQ(answer.command, 2);
    ASSERT_TRUE(link.Send(70, version));
    ASSERT_TRUE(link.Read(answer));
    EXPECT_EQ(ErrorText(answer), u8"请先登录。"_gbk);

    ASSERT_TRUE(LogIn(link));
    ASSERT_TRUE(link.Send(70, version));
    EXPECT_EQ(link.Answer(), 70);
    const auto stats = server.GetStats();
    EXPECT_EQ(stats.beforeLogin, 2);
    EXPECT_EQ(stats.heartbeats, 1);
}

TEST_F(SimUnderBadInputTest, SilentAndHalfSentLinksTimeOutWhileLiveOnesStay)
{
    constexpr int kIdleMs = 800;
    server.MutableOptions().idleTimeoutMs = kIdleMs;
    sim::RealTimeOptions rt;
    rt.idleTimeoutMs = kIdleMs;
    sim::RealTimeSim pushes(market, rt);
    ASSERT_TRUE(pushes.Start());
    const auto start = Clock::now();

    RawLink silent(server.Port()), halfHeader(server.Port()), halfPayload(server.Port()), live(server.Port());
    RawLink pushSilent(pushes.Port()), pushHalfLogin(pushes.Port());
    ASSERT_TRUE(halfHeader.Send(std::string("&\x03\x01\x00\x2E", 5)));
    sim::Frame login;
    login.command = 3;
    login.payload = LoginPayload();
    ASSERT_TRUE(halfPayload.Send(sim::EncodeFrame(login).substr(0, 30)));
    ASSERT_TRUE(pushHalfLogin.Send(std::string(50, '\0').replace(0, 6, "&\x67\x01\x00\x56\x00", 6)));

    // The live link sends a heartbeat well inside every idle period.
    while (Clock::now() - start < std::chrono::milliseconds(kIdleMs * 5 / 2)) {
        ASSERT_TRUE(live.Send(1, ""));
        std::this_thread::sleep_for(std::chrono::milliseconds(kIdleMs / 5));
    }
    // Heartbeats go on while the dead links are waited for: a slow close of
    // one of them must not leave the live link idle on a loaded machine.
    std::vector<RawLink*> dead = {&silent, &halfHeader, &halfPayload, &pushSilent, &pushHalfLogin};
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    while (!dead.empty() && Clock::now() < deadline) {
        ASSERT_TRUE(live.Send(1, ""));
        std::erase_if(dead, [](RawLink* link) { return link->ClosedByServer(10); });
    }
    EXPECT_TRUE(dead.empty()) << dead.size() << " idle links stayed open";
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(kIdleMs));
    ASSERT_TRUE(LogIn(live)) << "heartbeats keep a link through several idle periods";

    EXPECT_EQ(server.GetStats().idleClosed, 3);
    EXPECT_EQ(pushes.GetStats().idleClosed, 2);
    live.Close();
    EXPECT_TRUE(AllSessionsJoined(server));
    EXPECT_TRUE(AllSessionsJoined(pushes));
}

TEST_F(SimUnderBadInputTest, ThousandsOfFinishedConnectionsLeaveThreadsAndMappingsFlat)
{
    // Each client waits for one answer, so that it does not outrun the
    // accepting of connections; half of them log in.
    auto client = [this](int i) {
        RawLink link(server.Port());
        if (i % 2 == 0)
            return link.Send(122, std::string(32, '\0')) && link.Answer() == 122;
        return LogIn(link);
    };
    // The first connections fill the C library's cache of thread stacks.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(client(i));
    ASSERT_TRUE(AllSessionsJoined(server));
    const ProcessFigures before = Figures();

    constexpr int kConnections = 3000;
    ProcessFigures worst = before;
    for (int i = 1; i <= kConnections; ++i) {
        ASSERT_TRUE(client(i)) << i;
        if (i % 250 == 0) {
            const ProcessFigures now = Figures();
            worst.threads = std::max(worst.threads, now.threads);
            worst.mappings = std::max(worst.mappings, now.mappings);
            worst.addressSpaceKb = std::max(worst.addressSpaceKb, now.addressSpaceKb);
        }
    }
    ExpectFlat(before, worst, "during the run");
    ASSERT_TRUE(AllSessionsJoined(server));
    ExpectFlat(before, Figures(), "after the run");
    EXPECT_GE(server.GetStats().connections, kConnections);
}

namespace {

// The soak: the simulator as a terminal meets it on a bad day, in seconds.
class SimSoakTest : public SimServerTest {
protected:
    void SetUp() override
    {
        SimServerTest::SetUp();
        dialog = posted.NewWindow();
        options.idleTimeoutMs = kIdleMs;
        ASSERT_NO_FATAL_FAILURE(StartServer());
        sim::RealTimeOptions rt;
        rt.idleTimeoutMs = kIdleMs;
        pushes = std::make_unique<sim::RealTimeSim>(market, rt);
        ASSERT_TRUE(pushes->Start());
        WritePrivateProfileString("Server", "dsAddr", "127.0.0.1", ".\\server.ini");
        WritePrivateProfileString("Server", "Port2", std::to_string(pushes->Port()).c_str(), ".\\server.ini");
    }

    void TearDown() override
    {
        InstallQuoteLinkHooks(nullptr);
        DeleteAllMarkets();
        if (pushes)
            pushes->Stop();
        SimServerTest::TearDown();
    }

    // Long enough for every step of a login and its downloads.
    static constexpr int kIdleMs = 1000;
    MessageRecorder posted;
    HWND dialog = nullptr;
    std::unique_ptr<sim::RealTimeSim> pushes;
};

} // namespace

TEST_F(SimSoakTest, ManyShortAndBadClientsThenAWellFormedLoginAndDownloads)
{
    const uint16_t port = server->Port();
    auto withLogin = [port](const std::function<void(RawLink&)>& then) {
        RawLink link(port);
        ASSERT_TRUE(link.Send(3, LoginPayload()));
        ASSERT_EQ(link.Answer(), 3);
        then(link);
    };
    // Each client does one thing wrong and goes; none may take the server along.
    const std::vector<std::function<void()>> kinds = {
        [port] { RawLink link(port); },
        [port] { EXPECT_TRUE(RawLink(port).Send(std::string("&\x0C\x01\x00\x28", 5))); },
        [port] {
            RawLink link(port);
            ASSERT_TRUE(link.Send(std::string("#\x01\x01\x00\x00\x00\x00\x00\x00\x00", 10)));
            EXPECT_TRUE(link.ClosedByServer(3000));
        },
        [port] {
            RawLink link(port);
            ASSERT_TRUE(link.Send(std::string("&\x0C\x01\x00\xFF\xFF\x00\x00\x00\x00", 10)));
            EXPECT_TRUE(link.ClosedByServer(3000));
        },
        [port] {
            RawLink link(port);
            ASSERT_TRUE(link.Send(12, std::string(40, '\0')));
            EXPECT_EQ(link.Answer(), 2);
        },
        [&] { withLogin([](RawLink& link) {
                  ASSERT_TRUE(link.Send(12, ""));
                  EXPECT_EQ(link.Answer(), 2);
              }); },
        [&] { withLogin([](RawLink& link) {
                  ASSERT_TRUE(link.Send(20, TickRequest().substr(0, 23)));
                  EXPECT_EQ(link.Answer(), 2);
              }); },
        [this] { EXPECT_TRUE(RawLink(pushes->Port()).Send(std::string("&\x0C\x01\x05", 4))); },
        [this] {
            RawLink link(pushes->Port());
            ASSERT_TRUE(link.Send(100, std::string(1028, '\0')));
            EXPECT_TRUE(link.ClosedByServer(3000));
        },
    };
    const auto start = Clock::now();
    const ProcessFigures before = Figures();
    auto halfSent = [&](uint16_t to) {
        auto link = std::make_unique<RawLink>(to);
        EXPECT_TRUE(link->Send(std::string("&\x03\x01\x00\x2E\x00", 6)));
        return link;
    };
    // Links that stop halfway stay open through the run until they time out.
    std::vector<std::unique_ptr<RawLink>> stuck;
    for (uint16_t to : {port, pushes->Port()})
        stuck.push_back(halfSent(to));
    constexpr int kClients = 900;
    for (int i = 0; i < kClients && !::testing::Test::HasFailure(); ++i)
        kinds[i % kinds.size()]();
    for (auto& link : stuck)
        EXPECT_TRUE(link->ClosedByServer(3 * kIdleMs));
    EXPECT_TRUE(AllSessionsJoined(*server));
    EXPECT_TRUE(AllSessionsJoined(*pushes));
    ExpectFlat(before, Figures(), "after the bad clients");
    const auto stats = server->GetStats();
    const int rounds = kClients / static_cast<int>(kinds.size());
    EXPECT_EQ(stats.badRequests, 2 * rounds);
    EXPECT_EQ(stats.beforeLogin, rounds);
    EXPECT_EQ(stats.badFrames, 2 * rounds);
    EXPECT_EQ(stats.idleClosed, 1);

    // A well-formed terminal, with a stuck link beside it on each port.
    stuck.clear();
    for (uint16_t to : {port, pushes->Port()})
        stuck.push_back(halfSent(to));
    TNormalClnt link;
    ASSERT_EQ(link.ConnectAndLogin(dialog), 0) << link.ErrorText();
    ASSERT_EQ(RunStartupDownloads(link, dialog, false), 0) << link.ErrorText();
    InstallQuoteLinkHooks(&link);
    EXPECT_TRUE(ReloadMarkets(1, nullptr)) << MarketLoadError;
    InstallQuoteLinkHooks(nullptr);
    EXPECT_GT(static_cast<int>(server->GetStats().requests.size()), 10);
    TRealDataClnt realtime;
    ASSERT_EQ(realtime.ConnectAndLogin("alice"), 1);
    const auto waitUntil = Clock::now() + std::chrono::seconds(3);
    while (pushes->GetStats().logins == 0 && Clock::now() < waitUntil)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(pushes->GetStats().logins, 1);
    EXPECT_EQ(pushes->GetStats().lastLoginId, g_LoginResults.loginId);
    realtime.OnClose(0);
    link.Close();
    for (auto& half : stuck)
        EXPECT_TRUE(half->ClosedByServer(3 * kIdleMs));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
}
