// The HTTP client against a loopback server: what a post carries, answers
// that are not 200, and a server that answers too late.
#include "platform/HttpClient.h"
#include "support/GuiTest.h"
#include "testpeers/HttpServer.h"

#include <gtest/gtest.h>

namespace {

class HttpClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { GuiTest::SetUpTestSuite(); }
    void SetUp() override
    {
        server.Set("/form", {"<html>ok</html>"});
        server.Set("/slow", {"late", 200, true, std::string::npos, 2000});
        ASSERT_TRUE(server.Start(0));
    }
    std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(server.Port()) + path; }

    peers::HttpServer server;
};

TEST_F(HttpClientTest, APostCarriesItsBodyAndContentTypeAndBringsTheAnswer)
{
    HttpClient client;
    HttpResponse answer;
    ASSERT_TRUE(client.Post(Url("/form"), "a=1&b=%26", "application/x-www-form-urlencoded", answer));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "<html>ok</html>");
    ASSERT_EQ(server.Bodies(), std::vector<std::string>{"a=1&b=%26"});
    const std::string head = server.Requests().at(0);
    EXPECT_EQ(head.rfind("POST /form HTTP/1.1", 0), 0u) << head;
    EXPECT_NE(head.find("Content-Type: application/x-www-form-urlencoded"), std::string::npos);
}

TEST_F(HttpClientTest, MissingPagesAndSlowServersEndWithoutAPage)
{
    HttpClient client;
    HttpResponse answer;
    EXPECT_TRUE(client.Get(Url("/missing"), answer)); // an answer, if not the page
    EXPECT_EQ(answer.status, 404);

    EXPECT_FALSE(client.Get(Url("/slow"), answer, 200));
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.error, "time-out");

    // Nobody listens on a port just freed.
    const std::string closed = Url("/form");
    server.Stop();
    EXPECT_FALSE(client.Get(closed, answer, 2000));
    EXPECT_FALSE(answer.error.empty());
}

} // namespace
