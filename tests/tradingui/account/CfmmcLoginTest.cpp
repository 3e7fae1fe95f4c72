// The daily key login after the trading login: trade-sim hands out the key
// (event 35) and the panel opens the centre's page, which posts it once.
#include "platform/Win.h"
#include "testpeers/HttpServer.h"
#include "tradingui/account/TradeSimPanel.h"

#include <gtest/gtest.h>

namespace {

using CfmmcLogin = TradeSimPanelTest;

TEST_F(CfmmcLogin, TheFirstLoginOfTheDayOpensTheCentresPageWithTheKey)
{
    peers::HttpServer server;
    server.Set("/loginByKey.do", {"<html><body>ok</body></html>"});
    ASSERT_TRUE(server.Start(0));
    dir.Write("cfg/Setting.ini",
              "[CFMMC]\r\nURL=http://127.0.0.1:" + std::to_string(server.Port()) + "/loginByKey.do\r\n");
    options.cfmmcKey = "k&y=1";

    // The page is modal: close it as soon as it shows.
    int closed = 0;
    TestWindow closer;
    closer.handler = [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT*) {
        if (msg == WM_TIMER)
            if (HWND page = FindWindow(nullptr, u8"保证金监控中心"_gbk.c_str())) {
                PostMessage(page, WM_CLOSE, 0, 0);
                ++closed;
            }
        return false;
    };
    ASSERT_NE(closer.Create(WS_POPUP), nullptr);
    SetTimer(closer.hwnd, 1, 20, nullptr);
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    KillTimer(closer.hwnd, 1);

    EXPECT_GE(closed, 1);
    ASSERT_EQ(server.Bodies().size(), 1u);
    EXPECT_EQ(server.Bodies()[0].rfind("companyID=0001&userid=8001&keyid=1&passwd=k%26y%3D1&pcompinfo=KT", 0), 0u)
        << server.Bodies()[0];
    EXPECT_NE(server.Requests()[0].find("Content-Type: application/x-www-form-urlencoded"), std::string::npos);
}

} // namespace
