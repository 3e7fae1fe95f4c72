// The margin-monitoring centre's page against a loopback HTTP server: one
// encoded form post, its answer shown, links fetched.
#include "foundation/ConfigureMgr.h"
#include "platform/Browser.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "support/GuiTest.h"
#include "support/Screenshot.h"
#include "support/TempFolder.h"
#include "testpeers/HttpServer.h"
#include "tradingui/account/TQueryCFMMCForm.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Message boxes are recorded in boxes rather than shown, so a test can check a warning without
// anyone pressing OK. Each test writes its own cfg/Setting.ini after SetUp and before it shows the
// form.
class CfmmcForm : public ProgramFolderTest {
protected:
    static void SetUpTestSuite() { GuiTest::SetUpTestSuite(); }
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        // Cleared here and again in TearDown, so that settings cached by one test do not answer
        // for the file another test writes.
        ConfigureMgr::Instance()->ClearCaches();
        previous_ = SetMessageBoxHook([this](const MessageBoxCall& c) {
            boxes.push_back(GbkToUtf8(c.text));
            return IDOK;
        });
    }
    void TearDown() override
    {
        // The hook captures this, so the earlier one must be back before the fixture is destroyed;
        // a later box would otherwise call into a dead object.
        SetMessageBoxHook(previous_);
        ConfigureMgr::Instance()->ClearCaches();
        ProgramFolderTest::TearDown();
    }

    // The array reference fixes the record at 52 bytes at compile time, and CFMMCLoginInfo must be
    // at least that long for the memcpy. Zeroing first and copying one byte less than each field
    // keeps the strings terminated; longer input is cut.
    static void Info(uint8_t (&out)[52], const char* company, const char* user, int32_t key, const char* password)
    {
        CFMMCLoginInfo i{};
        std::strncpy(i.companyID, company, sizeof i.companyID - 1);
        std::strncpy(i.userid, user, sizeof i.userid - 1);
        i.keyid = key;
        std::strncpy(i.passwd, password, sizeof i.passwd - 1);
        std::memcpy(out, &i, sizeof out);
    }

    std::vector<std::string> boxes;

private:
    MessageBoxHook previous_;
};

TEST_F(CfmmcForm, TheKeyLoginIsPostedEncodedOnceAndTheAnswerAndItsLinksShow)
{
    peers::HttpServer server;
    server.Set("/loginByKey.do", {"<html><body>结算单查询 欢迎 <a href=\"/next.do\">下一页</a></body></html>"});
    server.Set("/next.do", {"<html><body>第二页</body></html>"});
    // Port 0 lets the system pick a free port, so the address can be built only after Start.
    ASSERT_TRUE(server.Start(0));
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/loginByKey.do";
    dir.Write("cfg/Setting.ini", "[CFMMC]\r\nURL=" + url + "\r\n");

    uint8_t info[52];
    Info(info, "A1", "123", 7, "a&b=c!");
    TQueryCFMMCForm form(nullptr, info);
    form.Show();
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return !server.Bodies().empty(); }, 5000));
    ASSERT_EQ(server.Bodies().size(), 1u);
    const std::string body = server.Bodies()[0];
    // rfind from position 0 is a prefix test, leaving the text after productversion=V open. In the
    // password, & and = would split the form fields if sent raw, so a&b=c! must arrive as
    // a%26b%3Dc%21.
    EXPECT_EQ(body.rfind("companyID=A1&userid=123&keyid=7&passwd=a%26b%3Dc%21&pcompinfo=KT&productinfo=VNR&productversion=V", 0),
              0u)
        << body;
    EXPECT_EQ(body, form.LoginBody());
    const std::string head = server.Requests()[0];
    EXPECT_EQ(head.rfind("POST /loginByKey.do", 0), 0u);
    EXPECT_NE(head.find("application/x-www-form-urlencoded"), std::string::npos);
    EXPECT_NE(GbkToUtf8(form.CppWebBrowser1->DocumentText()).find("结算单查询"), std::string::npos);
    SaveScreenshot(form.Handle(), "cfmmc");

    bool cancel = false;
    form.CppWebBrowser1->OnBeforeNavigate2(nullptr, "/next.do", cancel); // as the page links it
    // A set cancel stops the browser's own navigation. The second page is already in the document
    // when the handler returns, with no pumping in between.
    EXPECT_TRUE(cancel);
    EXPECT_NE(GbkToUtf8(form.CppWebBrowser1->DocumentText()).find("第二页"), std::string::npos);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(CfmmcForm, TheKeyIsNeverPostedToAPlainAddressElsewhere)
{
    struct Case {
        const char* url;
        bool allowed;
    };
    // Plain http passes for the loopback host alone, with or without a port. The host must be
    // compared whole: 127.0.0.1.example.com begins like loopback but is another machine. Loopback
    // does not excuse another scheme such as ftp.
    const Case cases[] = {
        {"https://investorservice.cfmmc.com/loginByKey.do", true}, {"http://127.0.0.1:8080/loginByKey.do", true},
        {"http://investorservice.cfmmc.com/loginByKey.do", false}, {"http://127.0.0.1.example.com/x", false},
        {"ftp://127.0.0.1/x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsCfmmcAddressAllowed(c.url), c.allowed) << c.url;

    dir.Write("cfg/Setting.ini", "[CFMMC]\r\nURL=http://example.com/loginByKey.do\r\n");
    uint8_t info[52];
    Info(info, "A1", "123", 7, "secret");
    TQueryCFMMCForm form(nullptr, info);
    form.Show();
    EXPECT_EQ(boxes, std::vector<std::string>{"监控中心地址不安全，请使用https地址。"});
}

} // namespace
