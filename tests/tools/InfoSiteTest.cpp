// info-sim's site: handlers by path prefix with the query decoded, the F10
// answers and their bad forms, the web-news page and its server list.
#include "testpeers/InfoSite.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

// One GET over loopback; the whole answer, head and body.
std::string Get(uint16_t port, const std::string& target)
{
    const int fd = peers::ConnectLoopback(port);
    // A failed connection yields an empty answer, so the caller's comparison fails on it instead
    // of reading from a bad descriptor.
    if (fd < 0)
        return {};
    peers::WriteAll(fd, "GET " + target + " HTTP/1.0\r\nHost: x\r\n\r\n");
    std::string answer;
    char buf[4096];
    // The 3000 ms limit applies to each wait, not the whole answer. Silence, a close by the server
    // or a receive error ends the loop, and whatever arrived so far is returned, so a short answer
    // can still be examined.
    while (peers::WaitReadable(fd, 3000)) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        answer.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return answer;
}

std::string Body(const std::string& answer)
{
    // The first blank line ends the head, and the 4 skips its two CR LF pairs. An answer without
    // one gives an empty body.
    const size_t at = answer.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : answer.substr(at + 4);
}

TEST(HttpServerHandlers, LongestPrefixWinsAndTheQueryIsDecoded)
{
    peers::HttpServer server;
    std::map<std::string, std::string> seen;
    server.Handle("/", [](const peers::HttpServer::Request&) { return peers::HttpServer::Reply{"root"}; });
    server.Handle("/a/", [&](const peers::HttpServer::Request& r) {
        seen = r.query;
        return peers::HttpServer::Reply{"a:" + r.path};
    });
    // This target also falls under the "/a/" handler, so the "exact" reply below shows that a
    // fixed target, query included, goes before a prefix.
    server.Set("/a/exact?x=1", peers::HttpServer::Reply{"exact"});
    ASSERT_TRUE(server.Start());
    // The query must be split at & before decoding: %26 then stays inside the value as "IF&12".
    // The plus becomes a space, and a bare "flag" is kept with an empty value.
    EXPECT_EQ(Body(Get(server.Port(), "/a/b?code=IF%2612&name=%E4%B8%AD+x&flag")), "a:/a/b");
    EXPECT_EQ(seen, (std::map<std::string, std::string>{{"code", "IF&12"}, {"name", "\xE4\xB8\xAD x"}, {"flag", ""}}));
    EXPECT_EQ(Body(Get(server.Port(), "/a/exact?x=1")), "exact");
    EXPECT_EQ(Body(Get(server.Port(), "/other")), "root");
}

TEST(InfoSiteAnswers, TitleListsPagesAndBadForms)
{
    peers::InfoSite site;
    ASSERT_TRUE(site.Start());
    const std::string titles = "/MsgClient//MsgWebClient.aspx?user=xxx&license=80706&type=idx&subtype=0&market=3&code=IF2612";
    const std::string body = Body(Get(site.Port(), titles));
    EXPECT_EQ(body.rfind("<?xml", 0), 0u);
    EXPECT_NE(body.find("<Index ID=\"8\"><Title>最新提示</Title></Index>"), std::string::npos);
    const std::string page = Body(Get(site.Port(), "/MsgClient//MsgWebClient.aspx?type=txt&market=3&code=IF2612&no=2"));
    EXPECT_NE(page.find("<News><Content>【主要指标】 IF2612"), std::string::npos);

    site.SetFault(peers::InfoSite::Fault::FortyTitles);
    EXPECT_NE(Body(Get(site.Port(), titles)).find("ID=\"40\""), std::string::npos);
    site.SetFault(peers::InfoSite::Fault::CutBody);
    // The whole answer is kept because the check needs both parts: the head still announces the
    // full length of the undamaged body, while fewer bytes follow.
    const std::string cut = Get(site.Port(), titles);
    EXPECT_LT(Body(cut).size(), body.size());
    EXPECT_NE(cut.find("Content-Length: " + std::to_string(body.size())), std::string::npos);
    site.SetFault(peers::InfoSite::Fault::NotXml);
    EXPECT_EQ(Body(Get(site.Port(), titles)), "this is not an answer");
    // Two plain requests and three under faults make five, so faulty answers count too.
    EXPECT_EQ(site.F10Requests(), 5);
}

TEST(InfoSiteAnswers, WebNewsAndMessagePages)
{
    peers::InfoSite site;
    ASSERT_TRUE(site.Start());
    const std::string self = "127.0.0.1:" + std::to_string(site.Port());
    EXPECT_EQ(Body(Get(site.Port(), "/webnews.html")), "[Group1]\r\ns1=" + self + "\r\n[Group2]\r\ns1=" + self + "\r\n");
    EXPECT_NE(Body(Get(site.Port(), "/")).find("/news/1.html"), std::string::npos);
    EXPECT_NE(Body(Get(site.Port(), "/msg/rt202.html")).find("202"), std::string::npos);
    // The status stands in the head, so this searches the whole answer.
    EXPECT_NE(Get(site.Port(), "/msg/other.html").find(" 404 "), std::string::npos);
}

} // namespace
