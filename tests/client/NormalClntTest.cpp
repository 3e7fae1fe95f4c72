/*
 * Logs TNormalClnt in to a local quote simulator, directly, through proxies or through a relay,
 * and checks its result code, error text, window messages, saved settings and stored rights. The
 * fixture builds a program folder, installs the services the link calls and fills in the
 * simulator's options; a test then adjusts options, starts the server and writes further settings
 * before ConnectAndLogin reads them. Login results land in the global g_LoginResults, which
 * HasGroupRight and HasNewsRight are checked against. Across the tests result 0 is success, 2 a
 * failed connection or answer, 3 a refusal, an unreachable proxy or a missing account setting, and
 * 4 a failed proxy or relay authentication.
 */
#include "client/AccountLibrary.h"
#include "client/NormalClnt.h"
#include "client/WireServices.h"
#include "foundation/UserFolder.h"
#include "platform/App.h"
#include "platform/File.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "quote-sim/QuoteSim.h"
#include "support/HeldPort.h"
#include "support/MessageRecorder.h"
#include "support/TempFolder.h"
#include "testpeers/TestProxy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>
#include <iterator>
#include <mutex>

namespace {

// The service lambdas capture nothing, so what they return or count is kept in these globals.
// SetUp resets them for each test.
std::vector<std::string> g_arguments;
int g_queueResets = 0;
HWND g_dialog, g_mainFrame;

std::string Ini(const char* file, const char* section, const char* key)
{
    // The default tells a missing key from one that is present but empty; the checks on DirectIP
    // expect the empty value.
    return GetPrivateProfileString(section, key, "<none>", file);
}

// A program folder with a simulator and the settings pointing at it.
class NormalClntTest : public ProgramFolderTest {
protected:
    // Sockets are made only once the socket window exists.
    static void SetUpTestSuite()
    {
        PlatformInit(0, nullptr);
        ASSERT_TRUE(CreateSocketWindow());
    }

    void SetUp() override
    {
        // The base goes first here and last in TearDown, because the settings files below are
        // written into its folder.
        ProgramFolderTest::SetUp();
        UserFolder = "..\\user\\";
        g_dialog = posted.NewWindow();
        g_mainFrame = posted.NewWindow();
        g_arguments.clear();
        g_queueResets = 0;
        // The rights are global and would otherwise carry over from the test before; the failure
        // cases also rely on loginId starting at 0.
        std::memset(&g_LoginResults, 0, sizeof(g_LoginResults));
        LinkServices links{};
        links.mainFrame = []() -> void* { return g_mainFrame; };
        links.programArguments = [] { return g_arguments; };
        links.resetRequestQueue = [] { ++g_queueResets; };
        SetLinkServices(links);
        WireServices wire{};
        // Index 2 has a market id but no entry in the rights below, and indexes from 3 up give id
        // 0. Both must be refused.
        wire.marketId = [](int index) -> uint16_t { return index == 0 ? 1000 : index == 1 ? 2000 : index == 2 ? 3000 : 0; };
        wire.programVersion = []() -> uint32_t { return 30040123; };
        SetWireServices(wire);

        // The login name is the `fix` value put in front of UserName: pfx and alice make pfxalice.
        options.accounts = {{"pfxalice", "pw1"}};
        // Group n is bit 31 − n, counted from the top. 0x80000001 therefore grants groups 0 and 31
        // of market 1000, and 0x40000000 grants group 1 of market 2000.
        options.rights.markets = {{1000, 0x80000001u}, {2000, 0x40000000u}};
        options.rights.news = std::vector<uint8_t>(16, 0);
        // News numbers start at 1 and also count from the top bit. 0x80 in byte 0 is number 1, and
        // 0x01 in byte 15 is number 15 × 8 + 8 = 128.
        options.rights.news[0] = 0x80;
        options.rights.news[15] = 0x01;
        options.rights.functions = std::vector<uint8_t>(120, 7);
        dir.Write("cfg/usersetting.ini", "[UserInfo]\r\nfix=pfx\r\n");
        dir.Write("user/Server.ini", "[Server]\r\nUserName=alice\r\nPassword=pw1\r\n");
    }
    void TearDown() override
    {
        // Tests that never call StartServer have no server to stop.
        if (server)
            server->Stop();
        SetLinkServices(LinkServices{});
        SetWireServices(WireServices{});
        EXPECT_TRUE(posted.AllOnGuiThread());
        ProgramFolderTest::TearDown();
    }

    uint16_t StartServer()
    {
        // Hands over `options`, so a test changes them before this call. A second call replaces
        // the server and writes the new port to the settings, which links built later will read.
        server = std::make_unique<sim::QuoteSim>(options);
        EXPECT_TRUE(server->Start());
        WritePrivateProfileString("Server", "Address", "127.0.0.1", ".\\server.ini");
        WritePrivateProfileString("Server", "Port", std::to_string(server->Port()).c_str(), ".\\server.ini");
        return server->Port();
    }
    // The types are 1 for SOCKS5, 2 for SOCKS4 and 3 for HTTP CONNECT. Name and password are
    // written in any case; CertUser decides whether the link offers them. Each call overwrites all
    // six keys, so nothing stays from an earlier proxy.
    void SetProxy(int type, uint16_t port, bool certUser)
    {
        const char* ini = "..\\user\\Server.ini";
        WritePrivateProfileString("ProxyServer", "UseProxy", std::to_string(type).c_str(), ini);
        WritePrivateProfileString("ProxyServer", "Address", "127.0.0.1", ini);
        WritePrivateProfileString("ProxyServer", "Port", std::to_string(port).c_str(), ini);
        WritePrivateProfileString("ProxyServer", "CertUser", certUser ? "1" : "0", ini);
        WritePrivateProfileString("ProxyServer", "UserName", "puser", ini);
        WritePrivateProfileString("ProxyServer", "Password", "ppass", ini);
    }
    // Connection notices go to the dialog, the closing notice to the main frame.
    int Posts(uint32_t message, uintptr_t wParam)
    {
        return posted.Count(message == WM_USER_LINK_EVENT ? g_mainFrame : g_dialog, message, wParam);
    }

    MessageRecorder posted;

    sim::SimOptions options;
    std::unique_ptr<sim::QuoteSim> server;
};

} // namespace

TEST_F(NormalClntTest, DirectLoginKeepsTheRightsAndRecordsTheServer)
{
    StartServer();
    // A leftover address that this login must not use. Since Address is already a dotted address,
    // the key is expected to be empty afterwards.
    WritePrivateProfileString("Server", "DirectIP", "10.1.2.3", ".\\server.ini");
    TNormalClnt link;
    ASSERT_EQ(link.ConnectAndLogin(g_dialog), 0) << GbkToUtf8(link.ErrorText());
    EXPECT_STREQ(link.ErrorText(), "");
    EXPECT_TRUE(link.IsOpen());

    const auto stats = server->GetStats();
    EXPECT_EQ(stats.lastUser, "pfxalice");
    EXPECT_EQ(stats.lastPassword, "pw1");
    EXPECT_EQ(stats.lastVersion, 30040123u);
    EXPECT_EQ(Posts(WM_USER_CONNECTING, 0), 1);
    EXPECT_EQ(g_queueResets, 1);

    std::string kept;
    ASSERT_TRUE(ReadFileWhole("..\\cfg\\dsinfo.dat", kept));
    // The file is the LoginReply structure byte for byte, so a change to its layout also changes
    // what is read back from older files.
    ASSERT_EQ(kept.size(), sizeof(LoginReply));
    LoginReply reply;
    std::memcpy(&reply, kept.data(), sizeof(reply));
    // Packed fields are read by value (unary +): they may be misaligned.
    EXPECT_EQ(+reply.loginId, options.rights.loginIdBase);
    EXPECT_EQ(+reply.expiry, 20301231u);
    EXPECT_EQ(+reply.accountValue, 7u);
    EXPECT_EQ(ws::inet_ntoa(reply.address), "127.0.0.1");
    EXPECT_EQ(+reply.marketRights[1].marketId, 2000);
    // 120 function rights were sent, 100 are kept.
    EXPECT_EQ(reply.functionRights[99], 7);
    EXPECT_EQ(+g_LoginResults.loginId, options.rights.loginIdBase);

    EXPECT_EQ(Ini(".\\server.ini", "Server", "dsAddr"), "127.0.0.1");
    EXPECT_EQ(Ini(".\\server.ini", "Server", "dsActual"), "127.0.0.1");
    EXPECT_EQ(Ini(".\\server.ini", "Server", "DirectIP"), "");

    EXPECT_TRUE(HasGroupRight(0, 0));
    EXPECT_TRUE(HasGroupRight(0, 31));
    EXPECT_FALSE(HasGroupRight(0, 1));
    // A mask has 32 bits, so group 32 is out of range and must be refused rather than wrap round
    // to group 0.
    EXPECT_FALSE(HasGroupRight(0, 32));
    EXPECT_TRUE(HasGroupRight(1, 1));
    EXPECT_FALSE(HasGroupRight(2, 0));  // no entry for the market
    EXPECT_FALSE(HasGroupRight(128, 0));
    EXPECT_TRUE(HasNewsRight(1));
    EXPECT_FALSE(HasNewsRight(2));
    EXPECT_TRUE(HasNewsRight(128));
    EXPECT_FALSE(HasNewsRight(129));
    EXPECT_FALSE(HasNewsRight(0));
    // A link built beside the session (a speed test, the password relay)
    // leaves its rights: only a login answer replaces them.
    { TNormalClnt probe; }
    EXPECT_TRUE(HasGroupRight(0, 0));
    EXPECT_TRUE(HasNewsRight(1));

    // Closing tells the main frame once.
    link.OnClose();
    link.OnClose();
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(Posts(WM_USER_LINK_EVENT, 0), 1);
}

TEST_F(NormalClntTest, EmptyRightsRefuseEverything)
{
    options.rights = {};
    StartServer();
    // The rights of an earlier login do not outlive an answer without any.
    g_LoginResults.newsRights[0] = 0xFF;
    TNormalClnt link;
    ASSERT_EQ(link.ConnectAndLogin(nullptr), 0);
    EXPECT_FALSE(HasGroupRight(0, 0));
    EXPECT_FALSE(HasNewsRight(1));
}

TEST_F(NormalClntTest, RedirectsAreFollowedThreeTimes)
{
    options.redirects = 3;
    StartServer();
    TNormalClnt link;
    ASSERT_EQ(link.ConnectAndLogin(g_dialog), 0) << GbkToUtf8(link.ErrorText());
    EXPECT_EQ(Posts(WM_USER_REDIRECTED, 0), 3);
    // The request queue is reset for each connection: the first one and the three it is redirected
    // to.
    EXPECT_EQ(g_queueResets, 4);
    EXPECT_EQ(server->GetStats().connections, 4);

    server->Stop();
    // The limit is three, so the fourth redirect makes the login fail with 2 and leaves the link
    // closed.
    options.redirects = 4;
    StartServer();
    TNormalClnt again;
    EXPECT_EQ(again.ConnectAndLogin(g_dialog), 2);
    EXPECT_FALSE(again.IsOpen());
}

TEST_F(NormalClntTest, ServerRefusalAndDamagedAnswersFailCleanly)
{
    std::string longText(400, 'x');
    struct Case {
        const char* what;
        std::string frame;  // what the server answers to the login
        int result;
        std::string text;
    };
    auto frame = [](uint8_t marker, uint8_t command, const std::string& payload) {
        sim::Frame f;
        f.marker = marker;
        f.command = command;
        f.payload = payload;
        return sim::EncodeFrame(f);
    };
    // Byte 19 of the answer says which blocks follow the fixed head: bit 0 is market rights, bit 1
    // the next block. Each block is a 32-bit count, low byte first, and then its entries; a market
    // entry takes six bytes.
    std::string overrun = sim::BuildLoginAnswer({}, 1);
    overrun[19] = 1;               // market rights follow...
    // E8 03 is 232 + 3 × 256 = 1,000 entries, or 6,000 bytes, while only six are there.
    overrun += std::string("\xE8\x03\x00\x00", 4) + std::string(6, 'm');  // ...1,000 of them, one present
    std::string twoBlocks = sim::BuildLoginAnswer({}, 1);
    twoBlocks[19] = 1 | 2;
    // The first block is complete, so parsing gets as far as the second. Its count is 2^32 − 1,
    // where adding the four count bytes in 32 bits would wrap to 3 and look as if it fitted.
    twoBlocks += std::string("\x01\x00\x00\x00", 4) + std::string(6, 'm') + std::string("\xFF\xFF\xFF\xFF", 4);
    // An answer with command 2 is a refusal: its text starts after three bytes and is kept up to
    // 255 characters, with result 3. Answers that cannot be read, or carry another command, give 2
    // and a fixed text.
    const Case cases[] = {
        {"refused with the server's text", frame('&', 2, std::string(3, '\0') + u8"账户已停用。"_gbk + '\0'), 3,
         u8"账户已停用。"_gbk},
        {"error text without an end is cut", frame('&', 2, std::string(3, '\0') + longText), 3, longText.substr(0, 255)},
        {"short error answer", frame('&', 2, "\0\0"), 3, ""},
        {"a block count past the answer", frame('&', 3, overrun), 2, u8"接收登录请求回应失败。"_gbk},
        {"a huge count in the second block", frame('&', 3, twoBlocks), 2, u8"接收登录请求回应失败。"_gbk},
        {"an answer shorter than its head", frame('&', 3, std::string(20, '\0')), 2, u8"接收登录请求回应失败。"_gbk},
        {"another command", frame('&', 61, "x"), 2, u8"未知错误。"_gbk},
        {"a bad header", frame('#', 3, sim::BuildLoginAnswer({}, 1)), 2, u8"接收登录请求回应失败。"_gbk},
        {"an undecodable payload", [&] {
             sim::Frame f;
             f.command = 3;
             f.flags = sim::kCompressedFlag;
             f.payload = "WMC16xxxx";
             return sim::EncodeFrame(f);
         }(), 2, u8"接收登录请求回应失败。"_gbk},
    };
    StartServer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The handler keeps its own frame: a session may still answer after this test.
        server->SetHandler(3, [frame = c.frame](sim::Session& s, const sim::Frame&) { s.SendRaw(frame); });
        TNormalClnt link;
        EXPECT_EQ(link.ConnectAndLogin(nullptr), c.result);
        EXPECT_EQ(std::string(link.ErrorText()), c.text);
        EXPECT_FALSE(link.IsOpen());
        // A failed login must store nothing, not even the head of an answer whose later block is
        // damaged.
        EXPECT_EQ(+g_LoginResults.loginId, 0u);
    }
}

TEST_F(NormalClntTest, ProxiesCarryTheLoginOrFailWithTheirText)
{
    StartServer();
    struct Case {
        const char* what;
        peers::ProxyOptions proxy;
        int type;
        bool certUser;
        int result;
        std::string text;
    };
    // Each variant is a copy with one thing changed. A refused target gives result 2, while
    // missing or wrong credentials give 4, with a different text for each.
    peers::ProxyOptions socks5{peers::ProxyKind::Socks5};
    peers::ProxyOptions socks5Auth = socks5;
    socks5Auth.user = "puser";
    socks5Auth.password = "ppass";
    peers::ProxyOptions socks5WrongAuth = socks5Auth;
    socks5WrongAuth.password = "other";
    peers::ProxyOptions socks4{peers::ProxyKind::Socks4};
    peers::ProxyOptions http{peers::ProxyKind::HttpConnect};
    http.user = "puser";
    http.password = "ppass";
    peers::ProxyOptions http407 = http;
    // Answers 407 even to the right credentials, which the link must report as a failed
    // authentication, not as a request for one.
    http407.always407 = true;
    peers::ProxyOptions socks5Refusing = socks5;
    socks5Refusing.refuseTarget = true;
    peers::ProxyOptions socks4Refusing = socks4;
    socks4Refusing.refuseTarget = true; // answers 0x5B
    const Case cases[] = {
        {"SOCKS5", socks5, 1, false, 0, ""},
        {"SOCKS5 with credentials", socks5Auth, 1, true, 0, ""},
        {"SOCKS5 asking for credentials", socks5Auth, 1, false, 4, u8"代理服务器需要身份验证。"_gbk},
        {"SOCKS5 refusing the credentials", socks5WrongAuth, 1, true, 4, u8"代理服务器认证失败。"_gbk},
        {"SOCKS5 refusing the server", socks5Refusing, 1, false, 2, u8"通过代理连接服务器失败。"_gbk},
        {"SOCKS4", socks4, 2, false, 0, ""},
        {"SOCKS4 refusing the server", socks4Refusing, 2, false, 2, u8"通过代理连接服务器失败。"_gbk},
        {"HTTP CONNECT", http, 3, true, 0, ""},
        {"HTTP 407 without credentials", http, 3, false, 4, u8"代理服务器需要身份验证。"_gbk},
        {"HTTP 407 with credentials", http407, 3, true, 4, u8"代理服务器认证失败。"_gbk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        peers::TestProxy proxy(c.proxy);
        ASSERT_TRUE(proxy.Start());
        SetProxy(c.type, proxy.Port(), c.certUser);
        TNormalClnt link;
        EXPECT_EQ(link.ConnectAndLogin(nullptr), c.result);
        EXPECT_EQ(std::string(link.ErrorText()), c.text);
        // Only a tunnel that was opened has a target worth checking; it must be the server's port,
        // not the proxy's.
        if (c.result == 0) {
            EXPECT_EQ(proxy.LastSeen().targetPort, server->Port());
        }
    }

    // A host name cannot go through SOCKS4; an unreachable proxy is reported.
    peers::TestProxy proxy(socks4);
    ASSERT_TRUE(proxy.Start());
    SetProxy(2, proxy.Port(), false);
    WritePrivateProfileString("Server", "Address", "localhost", ".\\server.ini");
    TNormalClnt named;
    EXPECT_EQ(named.ConnectAndLogin(nullptr), 2);
    EXPECT_EQ(std::string(named.ErrorText()), u8"SOCKS4 代理不支持域名。"_gbk);
    // The settings still name localhost and SOCKS4, yet the result changes from 2 to 3. The link
    // therefore connects to the proxy before it looks at the host name.
    proxy.Stop();
    TNormalClnt unreachable;
    EXPECT_EQ(unreachable.ConnectAndLogin(nullptr), 3);
    EXPECT_EQ(std::string(unreachable.ErrorText()), u8"无法连接代理服务器。"_gbk);
}

// Longer proxy credentials in the settings reach the proxy cut to 31 characters.
TEST_F(NormalClntTest, ProxyCredentialsAreCutTo31Characters)
{
    StartServer();
    // The first 31 characters of the password are thirty times 'p' and a '0'. Cutting at 30 would
    // drop the '0' and cutting at 32 would add a '1', and the proxy accepts neither.
    const std::string user(40, 'u'), password = std::string(30, 'p') + "0123456789";
    for (peers::ProxyKind kind : {peers::ProxyKind::Socks5, peers::ProxyKind::HttpConnect}) {
        peers::ProxyOptions o{kind};
        o.user = user.substr(0, 31);
        o.password = password.substr(0, 31);
        peers::TestProxy proxy(o);
        ASSERT_TRUE(proxy.Start());
        SetProxy(kind == peers::ProxyKind::Socks5 ? 1 : 3, proxy.Port(), true);
        // These lines must come after SetProxy, which writes its own short name and password to
        // the same keys.
        WritePrivateProfileString("ProxyServer", "UserName", user.c_str(), "..\\user\\Server.ini");
        WritePrivateProfileString("ProxyServer", "Password", password.c_str(), "..\\user\\Server.ini");
        TNormalClnt link;
        EXPECT_EQ(link.ConnectAndLogin(nullptr), 0) << GbkToUtf8(link.ErrorText());
    }
}

TEST_F(NormalClntTest, RelayIsUsedOnlyWhenSwitchedOnAndNamed)
{
    StartServer();
    peers::ProxyOptions o{peers::ProxyKind::Relay};
    // The relay's target is set here, apart from what the link asks for: its request names port
    // 80, but the login has to reach the simulator's port.
    o.relayTargetPort = server->Port();
    peers::TestProxy relay(o);
    ASSERT_TRUE(relay.Start());
    o.relayReply = "HTTP/1.0 403 Forbidden\r\n\r\n";
    peers::TestProxy refusing(o);
    ASSERT_TRUE(refusing.Start());

    // The configured server address is unused through the relay.
    WritePrivateProfileString("Server", "Address", "127.0.0.1", ".\\server.ini");
    WritePrivateProfileString("ProxyServer", "VorezUze", "1", "..\\user\\Server.ini");
    WritePrivateProfileString("Server", "GC", "127.0.0.1", ".\\server.ini");
    WritePrivateProfileString("Server", "GCPort", std::to_string(relay.Port()).c_str(), ".\\server.ini");
    TNormalClnt through;
    ASSERT_EQ(through.ConnectAndLogin(nullptr), 0) << GbkToUtf8(through.ErrorText());
    EXPECT_EQ(relay.LastSeen().request, "CONNECT 127.0.0.1:80 HTTP/1.0\r\nUser-Agent: Kest/1.0\r\n\r\n");

    WritePrivateProfileString("Server", "GCPort", std::to_string(refusing.Port()).c_str(), ".\\server.ini");
    TNormalClnt refused;
    EXPECT_EQ(refused.ConnectAndLogin(nullptr), 4);
    EXPECT_EQ(std::string(refused.ErrorText()), u8"认证失败，无法通过绿色通道中转。"_gbk);

    // Switched on but without a relay host: straight to the server.
    WritePrivateProfileString("Server", "GC", "", ".\\server.ini");
    TNormalClnt direct;
    EXPECT_EQ(direct.ConnectAndLogin(nullptr), 0);
    // Still the one connection made by `through`, which shows that the last login went past the
    // relay.
    EXPECT_EQ(relay.LastSeen().connections, 1);
}

TEST_F(NormalClntTest, CommandLineServerAndAccountLibraryLogin)
{
    StartServer();
    WritePrivateProfileString("Server", "Address", "", ".\\server.ini");
    // "0" after /d does not count as a server, and Address is empty, so nothing is left to connect
    // to. A real address there replaces Address, while the port still comes from the settings.
    g_arguments = {"/d", "0"};
    TNormalClnt configured;
    EXPECT_EQ(configured.ConnectAndLogin(nullptr), 2);
    g_arguments = {"/d", "127.0.0.1"};
    TNormalClnt named;
    EXPECT_EQ(named.ConnectAndLogin(nullptr), 0);

    // With the account library present the server sees the library's login
    // account as the settings name it; without one nothing is sent and the
    // user is told which setting is missing.
    std::ifstream in(std::string(KT_BUILD_DIR) + "/bin/VEVovoverUza.so", std::ios::binary);
    ASSERT_TRUE(in);
    // The library has to be in the program folder before LoadAccountLibrary is called. The links
    // below still get their server from /d, as Address stays empty.
    dir.Write("bin/VEVovoverUza.so", std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_TRUE(LoadAccountLibrary());
    // With no accounts listed, the simulator also accepts the name gateway, which it was never
    // given.
    server->MutableOptions().accounts.clear();
    const size_t requestsBefore = server->GetStats().requests.size();
    TNormalClnt unnamed;
    EXPECT_EQ(unnamed.ConnectAndLogin(nullptr), 3);
    EXPECT_NE(std::string(unnamed.ErrorText()).find("LoginUser"), std::string::npos);
    EXPECT_EQ(server->GetStats().requests.size(), requestsBefore) << "no login was sent";
    WritePrivateProfileString("AccountLibrary", "LoginUser", "gateway", ".\\server.ini");
    WritePrivateProfileString("AccountLibrary", "LoginPassword", "gwpass", ".\\server.ini");
    TNormalClnt configuredAccount;
    ASSERT_EQ(configuredAccount.ConnectAndLogin(nullptr), 0);
    EXPECT_EQ(server->GetStats().lastUser, "gateway");
    EXPECT_EQ(server->GetStats().lastPassword, "gwpass");
}

TEST(LoginHelpers, Base64OfProxyCredentials)
{
    // Three bytes become four characters, and a shorter last group is padded. "a" is 0x61, split
    // into 24 and 16, hence YQ and two pads. The last case has bytes above 0x7F, which go wrong if
    // they are treated as negative numbers.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"a", "YQ=="},
        {"ab", "YWI="},
        {"abc", "YWJj"},
        {"user:pass", "dXNlcjpwYXNz"},      // 9 bytes: no pad
        {"user:passw", "dXNlcjpwYXNzdw=="},  // 10 bytes: two pads
        {"\xFF\xFE\xFD", "//79"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Base64Encode(text), expected) << text;
}

TEST(LoginHelpers, CountedArraysStayInsideTheAnswer)
{
    const uint8_t block[] = {3, 0, 0, 0, 1, 2, 3, 4, 5, 6};
    uint8_t kept[4] = {};
    // The block holds three entries of two bytes and there is room for two. The result is the
    // length of the whole block, 4 + 3 × 2 = 10, so it also covers the entry that was not kept.
    EXPECT_EQ(CopyCountedArray(kept, block, 10, 2, 2), 10);
    EXPECT_EQ(kept[0], 1);
    EXPECT_EQ(kept[3], 4);
    EXPECT_EQ(kept[2], 3);
    uint8_t untouched[4] = {};
    // Nine bytes cannot hold the three entries, and three bytes cannot even hold the count. Both
    // are refused before anything is copied.
    EXPECT_EQ(CopyCountedArray(untouched, block, 9, 2, 2), -1);
    EXPECT_EQ(CopyCountedArray(untouched, block, 3, 2, 2), -1);
    // Twice this count wraps in 32 bits, so the size check has to be done without that overflow.
    const uint8_t huge[] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(CopyCountedArray(untouched, huge, 4, 100, 2), -1);
    EXPECT_EQ(untouched[0], 0);
}

TEST_F(NormalClntTest, UnresolvedNameFallsBackToTheLastResolvedAddress)
{
    StartServer();
    // An empty name never resolves, and asks nothing of the network.
    WritePrivateProfileString("Server", "Address", "", ".\\server.ini");
    WritePrivateProfileString("Server", "DirectIP", "127.0.0.1", ".\\server.ini");
    TNormalClnt link;
    ASSERT_EQ(link.ConnectAndLogin(g_dialog), 0) << GbkToUtf8(link.ErrorText());
    EXPECT_EQ(Posts(WM_USER_CONNECTING, 0), 1);
    // The message carries 0 for the attempt with the configured name and 1 for the one with
    // DirectIP.
    EXPECT_EQ(Posts(WM_USER_CONNECTING, 1), 1);
    EXPECT_EQ(Ini(".\\server.ini", "Server", "dsAddr"), "127.0.0.1");
    EXPECT_EQ(Ini(".\\server.ini", "Server", "DirectIP"), "127.0.0.1");

    // A dotted address that cannot be reached does not try DirectIP.
    const uint16_t port = server->Port();
    server->Stop();
    const HeldPort away(port);
    WritePrivateProfileString("Server", "Address", "127.0.0.1", ".\\server.ini");
    WritePrivateProfileString("Server", "DirectIP", "localhost", ".\\server.ini");
    // Drops the messages of the first login, which did try DirectIP and would be counted below.
    posted.Clear();
    TNormalClnt down;
    EXPECT_EQ(down.ConnectAndLogin(g_dialog), 2);
    EXPECT_EQ(Posts(WM_USER_CONNECTING, 1), 0);
}

TEST_F(NormalClntTest, ClosingFromAnotherThreadEndsANameLookupAtOnce)
{
    // No server is started: the empty name fails at each lookup, which keeps the link in its waits
    // between attempts.
    WritePrivateProfileString("Server", "Address", "", ".\\server.ini");
    TNormalClnt link;
    std::chrono::steady_clock::time_point closed;
    auto closer = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        // Taken just before the close and read in the main thread only after closer.get(), so the
        // two threads do not race for it. `ended` is taken before that wait and measures the login
        // alone.
        closed = std::chrono::steady_clock::now();
        link.Close();
    });
    EXPECT_EQ(link.ConnectAndLogin(nullptr), 2);
    const auto ended = std::chrono::steady_clock::now();
    closer.get();
    // Three lookups with their waits take a second; the close cuts it short.
    // Counted from the close: a busy machine may start the closer late.
    EXPECT_LT(ended - closed, std::chrono::milliseconds(400));
}
