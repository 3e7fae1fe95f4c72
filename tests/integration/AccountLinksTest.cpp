// The password change and its local relay, the re-login thread and the
// clock check, each against local peers.
#include "integration/LoginFixture.h"

#include "client/ClockCheck.h"
#include "client/LocalRelay.h"
#include "client/ReLoginThread.h"
#include "shell/ChangeDiag.h"
#include "testpeers/AccountServer.h"
#include "testpeers/SntpServer.h"
#include "testpeers/TestProxy.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// What the account library does with the server it is given: one line.
void SendLine(const char* host, int port, const std::string& line)
{
    (void)host;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
        (void)!::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    ::close(fd);
}

class AccountLinksTest : public LoginFixture {};

TEST_F(AccountLinksTest, PasswordChangeGoesThroughTheRelayToTheAccountServer)
{
    peers::AccountServer accounts(std::map<std::string, std::string>{{"alice", "old111"}});
    ASSERT_TRUE(accounts.Start());
    peers::ProxyOptions po;
    po.kind = peers::ProxyKind::Relay;
    po.relayTargetPort = accounts.Port();
    peers::TestProxy relay(po);
    ASSERT_TRUE(relay.Start());
    WritePrivateProfileString("Server", "GC", "127.0.0.1", kSharedServerIni);
    WritePrivateProfileString("Server", "GCPort", std::to_string(relay.Port()).c_str(), kSharedServerIni);
    WritePrivateProfileString("ProxyServer", "VorezUze", "1", UserServerIniPath().c_str());

    // Port 800 taken: the listener goes on to the next free one.
    const SOCKET taken = ws::socket(ws::SockType::Stream);
    const bool held = ws::bind(taken, ws::SockAddr{ws::Loopback(), 800}) == 0 && ws::listen(taken, 1) == 0;
    int usedPort = 0;
    RelayAnswer answer;
    ASSERT_TRUE(RelayAccountRequest([&](const char* host, int port) {
        usedPort = port;
        SendLine(host, port, "M|alice|old111|new222\n");
    }, RelayPurpose::PasswordChange, nullptr, answer)) << (boxes.empty() ? "" : boxes[0].text);
    ws::closesocket(taken);
    if (held) {
        EXPECT_GT(usedPort, 800);
    }
    EXPECT_EQ(answer.code, 0);
    EXPECT_EQ(accounts.PasswordOf("alice"), "new222");
    EXPECT_TRUE(boxes.empty());
}

// The relay switch alone does not make a relay: without a relay host the
// line goes through the proxy to the account server.
TEST_F(AccountLinksTest, WithoutARelayHostTheLineGoesThroughTheProxyToTheAccountServer)
{
    peers::AccountServer accounts(std::map<std::string, std::string>{{"alice", "old111"}});
    ASSERT_TRUE(accounts.Start());
    peers::TestProxy proxy(peers::ProxyOptions{});
    ASSERT_TRUE(proxy.Start());
    const std::string user = UserServerIniPath();
    WritePrivateProfileString("ProxyServer", "VorezUze", "1", user.c_str());
    WritePrivateProfileString("ProxyServer", "UseProxy", "1", user.c_str());
    WritePrivateProfileString("ProxyServer", "Address", "127.0.0.1", user.c_str());
    WritePrivateProfileString("ProxyServer", "Port", std::to_string(proxy.Port()).c_str(), user.c_str());
    WritePrivateProfileString("Server", "GC", "", kSharedServerIni);
    WritePrivateProfileString("Server", "LoginServer", "127.0.0.1", kSharedServerIni);
    WritePrivateProfileString("Server", "LoginPort", std::to_string(accounts.Port()).c_str(), kSharedServerIni);
    RelayAnswer answer;
    ASSERT_TRUE(RelayAccountRequest([](const char* host, int port) { SendLine(host, port, "M|alice|old111|new333\n"); },
                                    RelayPurpose::PasswordChange, nullptr, answer))
        << (boxes.empty() ? "" : boxes[0].text);
    EXPECT_EQ(accounts.PasswordOf("alice"), "new333");
}

TEST_F(AccountLinksTest, RelayFailuresShowTheirNumberedMessagesWithinTheTimeLimit)
{
    WritePrivateProfileString("Option", "RelayTimeout", "300", kSharedServerIni);
    struct Case {
        std::function<void(const char*, int)> library;
        RelayPurpose purpose;
        std::string message;
    };
    const Case cases[] = {
        // A line longer than 127 bytes, or none before the close: failure 6.
        {[](const char* h, int p) { SendLine(h, p, std::string(200, 'x') + "\n"); }, RelayPurpose::Login,
         u8"网络初始化失败(5)，无法登录服务器。  "_gbk},
        {[](const char* h, int p) { SendLine(h, p, "V|alice|pw"); }, RelayPurpose::PasswordChange,
         u8"网络初始化失败(5)，无法修改密码。  "_gbk},
        // A library that never connects: the accept gives up (failure 5).
        {[](const char*, int) {}, RelayPurpose::Login, u8"网络初始化失败(4)，无法登录服务器。  "_gbk},
        // The line arrives but the account server cannot be reached (7).
        {[](const char* h, int p) { SendLine(h, p, "V|alice|pw\n"); }, RelayPurpose::Login,
         u8"网络初始化失败(7)，无法登录服务器。  "_gbk},
    };
    WritePrivateProfileString("Server", "LoginServer", "127.0.0.1", kSharedServerIni);
    WritePrivateProfileString("Server", "LoginPort", std::to_string(DeadPort()).c_str(), kSharedServerIni);
    for (const Case& c : cases) {
        boxes.clear();
        RelayAnswer answer;
        const auto began = std::chrono::steady_clock::now();
        EXPECT_FALSE(RelayAccountRequest(c.library, c.purpose, nullptr, answer));
        // The default wait of 10 s would pass this; the set 300 ms leaves room for a busy machine.
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(8));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.message);
        EXPECT_EQ(boxes[0].caption, u8"错误"_gbk);
    }
}

// A server that answers with more than the 511 bytes of an answer line and
// no line end is no account server: the exchange fails with (9) and nothing
// of the cut answer is taken as a result.
TEST_F(AccountLinksTest, AnAnswerWithoutALineEndThatFillsTheBufferFailsWithNine)
{
    WritePrivateProfileString("Option", "RelayTimeout", "2000", kSharedServerIni);
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(server, 1), 0);
    socklen_t size = sizeof at;
    ::getsockname(server, reinterpret_cast<sockaddr*>(&at), &size);
    std::thread answering([server] {
        const int peer = ::accept(server, nullptr, nullptr);
        char c = 0;
        while (c != '\n' && ::recv(peer, &c, 1, 0) == 1) {
        }
        const std::string reply = "A|2|" + std::string(596, 'x');
        (void)!::send(peer, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::usleep(300 * 1000);  // open long enough for the reader to see the full buffer
        ::close(peer);
    });
    WritePrivateProfileString("Server", "LoginServer", "127.0.0.1", kSharedServerIni);
    WritePrivateProfileString("Server", "LoginPort", std::to_string(ntohs(at.sin_port)).c_str(), kSharedServerIni);
    RelayAnswer answer;
    EXPECT_FALSE(RelayAccountRequest([](const char* h, int p) { SendLine(h, p, "M|alice|old111|new222\n"); },
                                     RelayPurpose::PasswordChange, nullptr, answer));
    answering.join();
    ::close(server);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u8"网络初始化失败(9)，无法修改密码。  "_gbk);
}

TEST_F(AccountLinksTest, RelayAnswersSplitAtThePipes)
{
    EXPECT_EQ(ParseRelayAnswer(u8"A|-3|密码错误"_gbk).code, -3);
    EXPECT_EQ(ParseRelayAnswer(u8"A|-3|密码错误"_gbk).text, u8"密码错误"_gbk);
    EXPECT_EQ(ParseRelayAnswer("A|2").text, "");
    EXPECT_EQ(ParseRelayAnswer("A|x|t").code, 0);
}

TEST_F(AccountLinksTest, ChangeDialogChecksThePasswordsBeforeClosing)
{
    struct Case {
        const char* current;
        const char* fresh;
        const char* confirm;
        const char* message;  // null: accepted
    };
    const Case cases[] = {
        {"wrong", "abcdef", "abcdef", "输入的“当前密码”不正确，请重新输入。  "},
        {"cur123", "abcdef", "abcdeg", "两次输入的“新密码”不相同，请重新输入。  "},
        {"cur123", "abcde", "abcde", "输入的“新密码”太短，请重新输入。  "},
        {"cur123", "abcdef", "abcdef", nullptr},
    };
    for (const Case& c : cases) {
        boxes.clear();
        TChangeDiag d(nullptr);
        std::strcpy(d.userName, "alice");
        std::strcpy(d.password, "cur123");
        const int result = RunDialog(d, [&] {
            EXPECT_EQ(d.EditUser->Text(), "alice");
            d.EditCurrent->SetText(c.current);
            d.EditNew->SetText(c.fresh);
            d.EditConfirm->SetText(c.confirm);
            d.ButtonOk->Click();
        }, [&] { return !boxes.empty(); });
        if (!c.message) {
            EXPECT_EQ(result, mrOk);
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        EXPECT_EQ(result, 2);
        ASSERT_EQ(boxes.size(), 1u) << c.message;
        EXPECT_EQ(boxes[0].text, Utf8ToGbk(c.message));
        EXPECT_EQ(d.EditNew->Text().empty(), std::string(c.message).find("新密码") != std::string::npos);
    }
    // Twelve characters cannot be typed.
    TChangeDiag d(nullptr);
    EXPECT_EQ(d.EditNew->MaxLength(), 11);
}

TEST_F(AccountLinksTest, DroppedLinkIsRebuiltByTheReLoginAndTakenOnTheGuiThread)
{
    StartServer();
    WriteServers({{"Sim", server->Port(), 0}});
    TMFrame frame(nullptr);
    {
        RecordingDialog d;
        ASSERT_EQ(RunDialog(d, [&] { Login(d); }, [] { return false; }), mrOk);
    }
    ASSERT_NE(g_pNormalClnt, nullptr);
    ASSERT_NE(g_pRealDataClnt, nullptr);
    ASSERT_TRUE(GetRealLinkOps().connectAndLogin(g_pRealDataClnt, frame.UserName()));

    // The real-time link was made on the login thread: its loss still
    // reaches the frame, which lets both links go.
    ASSERT_TRUE(GuiPump([&] { return pushes->GetStats().logins == 1; }));
    pushes->DropSessions();
    ASSERT_TRUE(GuiPump([] { return g_pNormalClnt == nullptr && g_pRealDataClnt == nullptr; }));

    frame.StartReLogin();
    // The thread posts; the frame takes the links while handling that.
    EXPECT_EQ(g_pNormalClnt, nullptr);
    ASSERT_TRUE(GuiPump([&] { return g_pNormalClnt != nullptr; }));
    EXPECT_NE(g_pRealDataClnt, nullptr);
    EXPECT_TRUE(g_pNormalClnt->IsAsynchronous());
    EXPECT_EQ(frame.ReLogin(), nullptr);
    // The servers count a login after they answered it.
    EXPECT_TRUE(GuiPump([&] { return server->GetStats().logins == 2 && pushes->GetStats().logins == 2; }));
    EXPECT_EQ(server->GetStats().logins, 2);
    EXPECT_EQ(pushes->GetStats().logins, 2);
}

// An attempt has four seconds from its start; when they are up the attempt
// is cancelled, freed and leaves no link behind.
TEST_F(AccountLinksTest, AReLoginAttemptStillWaitingWhenItsTimeIsUpIsCancelledAndTouchesNoLink)
{
    StartServer();
    server->SetHandler(3, [](sim::Session&, const sim::Frame&) {});  // the login is never answered
    WritePrivateProfileString("Server", "Address", "127.0.0.1", kSharedServerIni);
    WritePrivateProfileString("Server", "Port", std::to_string(server->Port()).c_str(), kSharedServerIni);
    TMFrame frame(nullptr);
    frame.StartReLogin();
    ASSERT_NE(frame.ReLogin(), nullptr);
    EXPECT_TRUE(frame.Timer3->Enabled());
    EXPECT_EQ(frame.Timer3->Interval(), 4000u);
    // Still waiting for the server's answer well within its time.
    ASSERT_TRUE(GuiPump([&] { return server->GetStats().connections >= 1; }, 2000));
    EXPECT_TRUE(frame.ReLogin()->IsRunning());
    frame.Timer3->OnTimer(frame.Timer3);
    EXPECT_EQ(frame.ReLogin(), nullptr);
    EXPECT_FALSE(frame.Timer3->Enabled());
    GuiPump([] { return !g_pNormalClnt && !g_pRealDataClnt; }, 5000);
    EXPECT_EQ(g_pNormalClnt, nullptr);
    EXPECT_EQ(g_pRealDataClnt, nullptr);
}

TEST_F(AccountLinksTest, ClockCheckReportsASkewedClockAgainstALocalTimeServer)
{
    peers::SntpServer sntp;
    sntp.SetSkew(600);
    ASSERT_TRUE(sntp.Start());
    dir.Write("cfg/Setting.ini", "[Parameter]\r\nTimeServer=127.0.0.1\r\nTimeServerPort=" +
                                     std::to_string(sntp.Port()) + "\r\n");
    ConfigureMgr::Instance()->ClearCaches();
    static bool clockSet;
    clockSet = false;
    ClockCheckHost host = DefaultClockCheckHost();
    host.zoneBiasMinutes = [] { return -480; };
    host.setSystemTime = [](const SYSTEMTIME&) { return clockSet = true; };
    SetClockCheckHost(host);
    boxAnswer = IDYES;
    CheckClockAtStartup();
    SetClockCheckHost(DefaultClockCheckHost());
    ASSERT_GE(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u8"系统时间误差大于5分钟，衡远可能无法正常运行。是否自动调整？  "_gbk);
    EXPECT_TRUE(clockSet);
    EXPECT_EQ(sntp.Requests(), 1);
}

} // namespace
