#include "client/WebNews.h"
#include "platform/Ini.h"
#include "support/TempFolder.h"
#include "testpeers/HttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using peers::HttpServer;
namespace fs = std::filesystem;

class WebNews : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        unsetenv("http_proxy");
        unsetenv("HTTP_PROXY");
        ASSERT_TRUE(server.Start());
        local = "127.0.0.1:" + std::to_string(server.Port());
    }
    void TearDown() override
    {
        unsetenv("http_proxy");
        server.Stop();
        ProgramFolderTest::TearDown();
    }
    // A port where nothing listens: connections are refused at once.
    static std::string DeadHost()
    {
        HttpServer gone;
        EXPECT_TRUE(gone.Start());
        const uint16_t port = gone.Port();
        gone.Stop();
        return "127.0.0.1:" + std::to_string(port);
    }
    std::vector<std::string> UserFiles() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.User()))
            names.push_back(e.path().filename().string());
        return names;
    }

    HttpServer server;
    std::string local;
};

TEST_F(WebNews, DownloadReplacesTheTargetWithTheWholeBody)
{
    std::string body;
    for (int i = 0; body.size() < 20000; ++i)
        body += "line " + std::to_string(i) + "\r\n";
    server.Set("/f10/600000.html", {body, 200, true, std::string::npos, 0, 3000, 5});
    dir.Write("user/f10.html", "old");

    ASSERT_EQ(HttpGetToFile(local.c_str(), "f10/600000.html", "..\\user\\f10.html", 3000), 1);
    EXPECT_EQ(dir.Read("user/f10.html"), body);
    EXPECT_EQ(UserFiles(), std::vector<std::string>{"f10.html"});
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("GET /f10/600000.html HTTP/1.0\r\n", 0), 0u) << requests[0];
    EXPECT_NE(requests[0].find("\r\nHost: " + local + "\r\n"), std::string::npos);
}

TEST_F(WebNews, FailedDownloadsLeaveTheTargetAndNoTemporaryFile)
{
    const std::string body(5000, 'x');
    server.Set("/missing.html", {"gone", 404});
    server.Set("/error.html", {body, 500});
    server.Set("/nolength.html", {body, 200, false});
    server.Set("/empty.html", {"", 200});
    server.Set("/truncated.html", {body, 200, true, 2500});
    server.Set("/headonly.html", {body, 200, true, 0});
    server.Set("/slow.html", {body, 200, true, std::string::npos, 1500});
    struct Case {
        std::string host;
        const char* path;
    } cases[] = {{local, "missing.html"},   {local, "error.html"},    {local, "nolength.html"},
                 {local, "empty.html"},     {local, "truncated.html"}, {local, "headonly.html"},
                 {local, "slow.html"},      {DeadHost(), "x.html"},    {"127.0.0.1:0", "x.html"}};
    dir.Write("user/page.html", "old");
    for (const Case& c : cases) {
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(HttpGetToFile(c.host.c_str(), c.path, "..\\user\\page.html", 300), 0) << c.path;
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2)) << c.path;
        EXPECT_EQ(dir.Read("user/page.html"), "old") << c.path;
        EXPECT_EQ(UserFiles(), std::vector<std::string>{"page.html"}) << c.path;
    }
}

TEST_F(WebNews, OverlappingDownloadsDoNotShareATemporaryFile)
{
    const std::string a(8000, 'a'), b(8000, 'b'), c(8000, 'c');
    server.Set("/a", {a, 200, true, std::string::npos, 0, 1000, 10});
    server.Set("/b", {b, 200, true, std::string::npos, 0, 1000, 10});
    server.Set("/c", {c, 200, true, std::string::npos, 0, 1000, 10});
    int results[4] = {};
    std::thread t[] = {
        std::thread([&] { results[0] = HttpGetToFile(local.c_str(), "a", "..\\user\\a.txt", 3000); }),
        std::thread([&] { results[1] = HttpGetToFile(local.c_str(), "b", "..\\user\\b.txt", 3000); }),
        std::thread([&] { results[2] = HttpGetToFile(local.c_str(), "b", "..\\user\\same.txt", 3000); }),
        std::thread([&] { results[3] = HttpGetToFile(local.c_str(), "c", "..\\user\\same.txt", 3000); }),
    };
    for (auto& x : t)
        x.join();
    for (int r : results)
        EXPECT_EQ(r, 1);
    EXPECT_EQ(dir.Read("user/a.txt"), a);
    EXPECT_EQ(dir.Read("user/b.txt"), b);
    const std::string same = dir.Read("user/same.txt");
    EXPECT_TRUE(same == b || same == c); // one whole body, never a mix
    EXPECT_EQ(UserFiles().size(), 3u);
}

TEST_F(WebNews, BrowserProxyCarriesEveryDownloadUnlessItLacksAPort)
{
    server.Set("/webnews.html", {"[Group1]\r\ns1=a\r\n"});
    setenv("http_proxy", ("http://" + local + "/").c_str(), 1);
    ASSERT_EQ(HttpGetToFile("news.example", "webnews.html", "..\\user\\w.ini", 2000), 1);
    EXPECT_EQ(dir.Read("user/w.ini"), "[Group1]\r\ns1=a\r\n");
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("GET http://news.example/webnews.html HTTP/1.0\r\nHost: news.example\r\n", 0), 0u);
    EXPECT_NE(requests[0].find("Proxy-Connection: Keep-Alive\r\n"), std::string::npos);

    setenv("http_proxy", "127.0.0.1", 1); // no port: no proxy
    ASSERT_EQ(HttpGetToFile(local.c_str(), "webnews.html", "..\\user\\w2.ini", 2000), 1);
    requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].rfind("GET /webnews.html HTTP/1.0\r\n", 0), 0u);

    struct Case {
        const char* value;
        bool used;
        const char* host;
        uint16_t port;
    } cases[] = {
        {"proxy.lan:8080", true, "proxy.lan", 8080},
        {"HTTP://user:secret@proxy.lan:3128/", true, "proxy.lan", 3128},
        {"proxy.lan", false, "", 0},
        {"proxy.lan:http", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case& c : cases) {
        setenv("http_proxy", c.value, 1);
        std::string host;
        uint16_t port = 0;
        EXPECT_EQ(GetBrowserProxy(host, port), c.used) << c.value;
        if (c.used) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        }
    }
}

class WebNewsProbe : public WebNews {
protected:
    std::string Url() const { return GetPrivateProfileString("News", "URL", "<none>", "..\\cfg\\Setting.ini"); }
};

TEST_F(WebNewsProbe, PicksAnAnsweringServerOfTheUsersNetworkFromItsRoot)
{
    dir.Write("bin/server.ini", "[RIGHT]\nlastindex=2\nNetwork2=2\n");
    const std::string list = "[Group1]\ns1=" + local + "\n[Group2]\ns1=http://" + DeadHost() +
                             "/\ns2=HTTP://" + local + "/News/Index.html\ns3=" + DeadHost() + "\n";
    server.Set("/webnews.html", {list});
    // Every random start must end at the one live server of the group.
    for (int round = 0; round < 6; ++round) {
        dir.Write("cfg/Setting.ini", "[News]\nURL=stale\n");
        dir.Write("cfg/webnews.ini", list);
        EXPECT_EQ(PickWebNewsServer(nullptr), 0);
        EXPECT_EQ(Url(), local);
        EXPECT_EQ(dir.Read("cfg/webnews.ini"), list);
    }
    for (const std::string& r : server.Requests())
        EXPECT_EQ(r.rfind("GET /webnews.html HTTP/1.0\r\n", 0), 0u) << r;
    EXPECT_EQ(server.Requests().size(), 6u);
}

TEST_F(WebNewsProbe, GroupOutcomes)
{
    server.Set("/webnews.html", {"[Group1]\ns1=x\n"});
    const std::string dead = DeadHost();
    struct Case {
        const char* what;
        std::string serverIni;
        std::string webnews;
        std::string url;
        size_t requests;
    } cases[] = {
        // No keys in the user's group: ends at once, the other group is not tried.
        {"empty group", "[RIGHT]\nlastindex=0\nNetwork0=2\n", "[Group1]\ns1=" + local + "\n[Group2]\n", "", 0},
        // The list ends at the first empty key.
        {"gap", "", "[Group1]\ns1=" + dead + "\ns2=\ns3=" + local + "\n", "", 0},
        // Nobody in the user's group answers: the other group is tried.
        {"fallback", "", "[Group1]\ns1=" + dead + "\n[Group2]\ns1=" + local + "\n", local, 1},
        {"nobody", "[RIGHT]\nlastindex=1\nNetwork1=2\n", "[Group1]\ns1=" + dead + "\n[Group2]\ns1=" + dead + "\n",
         "", 0},
    };
    size_t before = 0;
    for (const Case& c : cases) {
        dir.Write("bin/server.ini", c.serverIni);
        dir.Write("cfg/webnews.ini", c.webnews);
        dir.Write("cfg/Setting.ini", "[News]\nURL=stale\n");
        PickWebNewsServer(nullptr);
        EXPECT_EQ(Url(), c.url) << c.what;
        EXPECT_EQ(server.Requests().size() - before, c.requests) << c.what;
        before = server.Requests().size();
        if (c.requests == 0) {
            EXPECT_EQ(dir.Read("cfg/webnews.ini"), c.webnews) << c.what;
        }
    }
}

} // namespace
