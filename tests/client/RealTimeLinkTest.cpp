// The real-time link against quote-sim's real-time port: login, subscription,
// live pushes into the market records and on to a main-frame window, the
// slow-network marker, a second login of the same user and a dropped link.
#include "RealTimeTestSupport.h"

#include "foundation/ESock.h"
#include "foundation/LatencyRecorder.h"
#include "foundation/UserFolder.h"
#include "marketdata/DataIO.h"
#include "marketdata/MarketFixture.h"
#include "marketdata/MarketLookup.h"
#include "platform/Ini.h"
#include "support/GuiTest.h"
#include "testpeers/TestProxy.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// A state the link reaches late on a loaded machine under the sanitizers; each wait ends as soon
// as it is reached.
constexpr int kStateMs = 30000;

constexpr uint32_t kLoginId = 0x5001;

class RealTimeLinkTest : public ProgramFolderTest {
protected:
    static void SetUpTestSuite()
    {
        GuiTest::SetUpTestSuite();
        ASSERT_TRUE(CreateSocketWindow());
    }
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        UserFolder = "..\\user\\";
        WriteSimTable(dir, market);
        CurrentBarTime = MakeBarTime(2026, 12, 11, 1, 0);
        io = std::make_unique<TDataIO>(nullptr);
        ASSERT_EQ(MarketCount, market.Markets().size());
        ResetPushCodeIndex();
        g_LoginResults.loginId = kLoginId;

        window.handler = [this](HWND, UINT msg, WPARAM w, LPARAM l, LRESULT*) {
            if (msg == WM_USER_PUSH && (w == PUSH_QUOTE || w == PUSH_INSTRUMENT))
                packages.push_back(*reinterpret_cast<KTMSGPKG*>(l));
            if (msg == WM_USER_LINK_EVENT && w == LINK_EVENT_LOGOUT && l) {
                notice.assign(reinterpret_cast<char*>(l), kLogoutNoticeSize);
                delete[] reinterpret_cast<char*>(l);
            }
            return false;
        };
        ASSERT_TRUE(window.Create());
        g_window = window.hwnd;
        LinkServices links{};
        links.mainFrame = []() -> void* { return g_window; };
        SetLinkServices(links);
    }
    void TearDown() override
    {
        SetLinkServices(LinkServices{});
        EnableSocketLock();
        io.reset();
        ProgramFolderTest::TearDown();
    }
    bool Start(sim::RealTimeOptions options)
    {
        server = std::make_unique<sim::RealTimeSim>(market, options);
        if (!server->Start())
            return false;
        dir.Write("bin/server.ini", "[Server]\ndsAddr=127.0.0.1\nPort2=" + std::to_string(server->Port()) + "\n");
        return true;
    }
    int Count(UINT msg, WPARAM w) const
    {
        int n = 0;
        for (const TestWindow::Entry& e : window.log)
            n += e.msg == msg && e.wParam == w;
        return n;
    }
    EArray<STKMS>* List(std::initializer_list<std::pair<int, int>> entries)
    {
        auto* list = new EArray<STKMS>;
        for (auto [m, i] : entries)
            list->Add(STKMS(static_cast<int16_t>(m), static_cast<int16_t>(i)));
        return list;
    }

    inline static HWND g_window = nullptr;
    sim::SimMarket market;
    std::unique_ptr<sim::RealTimeSim> server;
    std::unique_ptr<TDataIO> io;
    TestWindow window;
    std::vector<KTMSGPKG> packages;
    std::string notice;
};

TEST_F(RealTimeLinkTest, LiveQuotesReachTheRecordsAndTheMainFrameInOrder)
{
    sim::RealTimeOptions options;
    options.pushRate = 3000;
    ASSERT_TRUE(Start(options));
    TimeRecorder::Instance()->Start();

    TRealDataClnt link;
    ASSERT_EQ(link.ConnectAndLogin("alice"), 1);
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return server->GetStats().logins == 1; }, kStateMs));
    EXPECT_EQ(server->GetStats().lastLoginId, kLoginId);
    EXPECT_EQ(server->GetStats().lastUser, "alice");

    // Every quote layout of the simulated market: index, shares, futures
    // with settlement, 10-, 1- and 3-level futures, options.
    const int futures = 0, stocks = 1, financial = 2, options_ = 3;
    ASSERT_EQ(link.Subscribe(List({{stocks, 0}, {stocks, 2}, {futures, 0}, {financial, 0}, {financial, 1},
                                   {financial, 2}, {options_, 0}}),
                             7),
              0);
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return packages.size() >= 200; }, kStateMs));
    EXPECT_EQ(server->GetStats().subscribed.size(), 7u);
    EXPECT_EQ(server->GetStats().subscribed[0].first, 1000);
    EXPECT_EQ(link.SendHeartbeat(), 1);
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return server->GetStats().heartbeats == 1; }, kStateMs));

    // The trading date and state of each market arrived first.
    for (int m = 0; m < MarketCount; ++m) {
        EXPECT_EQ(Markets[m]->state, MARKET_OPEN) << m;
        EXPECT_EQ(Markets[m]->clock.year, 2026) << m;
        // A night market's clock stands on the evening its trading day began.
        const int sim = market.FindMarket(Markets[m]->marketId);
        EXPECT_EQ(Markets[m]->clock.day, static_cast<int>(market.ClockDate(sim) % 100)) << m;
    }
    EXPECT_GE(Count(WM_USER_PUSH, PUSH_MINUTE), 1);

    // Each subscribed instrument has its reference data and live prices.
    for (auto [m, i] : {std::pair{stocks, 0}, {stocks, 2}, {futures, 0}, {financial, 0}, {financial, 1},
                        {financial, 2}, {options_, 0}}) {
        const RealQuoteRecord& q = Markets[m]->quotes[i];
        const int32_t reference = market.Markets()[m].instruments[i].reference;
        EXPECT_NEAR(+q.last, market.Quote(m, i).last, reference / 50 + 20) << m << "/" << i;
        EXPECT_GT(+q.volume, 0) << m << "/" << i;
        EXPECT_NE(+q.prevClose, 0) << m << "/" << i;
        // Limits are set from the day before's settlement (none for an index).
        EXPECT_EQ(+q.upperLimit, market.Reference(m, i).upperLimit) << m << "/" << i;
    }
    EXPECT_NE(+Markets[financial]->quotes[0].asks[9].price, 0);   // ten levels
    EXPECT_EQ(+Markets[financial]->quotes[1].asks[1].price, 0);   // one level
    EXPECT_NE(+Markets[futures]->quotes[0].settlement, 0);
    EXPECT_NE(Markets[stocks]->quotes[0].counts[2], 0);

    // The packages came in ring order, one per changed instrument.
    std::vector<uintptr_t> entries;
    for (const TestWindow::Entry& e : window.log)
        if (e.msg == WM_USER_PUSH && (e.wParam == PUSH_QUOTE || e.wParam == PUSH_INSTRUMENT)) {
            EXPECT_TRUE(e.onGuiThread);
            entries.push_back(static_cast<uintptr_t>(e.lParam));
        }
    for (size_t k = 1; k < entries.size(); ++k) {
        const auto* a = reinterpret_cast<const KTMSGPKG*>(entries[k - 1]);
        const auto* b = reinterpret_cast<const KTMSGPKG*>(entries[k]);
        ASSERT_EQ((a - g_QuotePackages + 1) % kQuotePackageRing, b - g_QuotePackages) << k;
    }
    // The first package of each instrument is its reference data.
    ASSERT_FALSE(packages.empty());
    EXPECT_EQ(+packages[0].flags, CHG_REFERENCE);
    EXPECT_EQ(packages[0].stock, STKPTR(stocks, 0, 0));

    // What the server sends from here on must not queue behind a stream that
    // a slower build (the sanitizers') cannot keep up with.
    server->SetPushRate(50);

    // The quote path's stamps are written as CSV.
    TimeRecorder::Instance()->Stop();
    TimeRecorder::Instance()->SaveCsv(".\\SpeedTest");
    const std::string csv = dir.Read("bin/SpeedTest/Data_0.csv");
    EXPECT_NE(csv.find("(S)600000, (0)"), std::string::npos);

    // '#' frames set the slow-network flag, '&' frames clear it.
    server->SetSlowNetwork(true);
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return link.SlowNetwork() == 1; }, kStateMs));
    server->SetSlowNetwork(false);
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return link.SlowNetwork() == 0; }, kStateMs));

    // Orders and states the server injects.
    server->Broadcast(sim::SubRecord(40, sim::ServerCodeBody(12230)) +
                      sim::SubRecord(32, sim::MarketStateBody(2300, MARKET_CLOSED, 20261211, 151500)));
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return Count(WM_USER_PUSH, PUSH_SERVER_RESTART) == 1; }, kStateMs));
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return Markets[financial]->state == MARKET_CLOSED; }, kStateMs));

    // A dropped link tells the main frame once.
    server->DropSessions();
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return Count(WM_USER_LINK_EVENT, 0) == 1; }, kStateMs));
    EXPECT_FALSE(link.IsOpen());
    GuiTest::PumpFor(50);
    EXPECT_EQ(Count(WM_USER_LINK_EVENT, 0), 1);
    server->Stop();
}

TEST_F(RealTimeLinkTest, ASecondLoginOfTheUserLogsThisOneOut)
{
    sim::RealTimeOptions options;
    options.compression = sim::PushCompression::Zlib;
    ASSERT_TRUE(Start(options));
    TRealDataClnt link;
    ASSERT_EQ(link.ConnectAndLogin("alice"), 1);
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return server->GetStats().logins == 1; }, kStateMs));
    ASSERT_EQ(link.Subscribe(List({{1, 2}}), 1), 0);
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return packages.size() >= 3; }, kStateMs));

    // The same user logs in from elsewhere.
    SOCKET other = ws::socket(ws::SockType::Stream);
    ASSERT_EQ(ws::connect(other, {ws::Loopback(), server->Port()}, 2000), 0);
    std::string login = RawFrame(CMD_REALTIME_LOGIN, std::string(86, '\0'));
    login[10] = 1;
    login[12] = 0x02;
    login[13] = 0x50;
    login.replace(16, 5, "alice");
    ASSERT_EQ(ws::send(other, login.data(), static_cast<int>(login.size())), 96);

    ASSERT_TRUE(GuiTest::PumpUntil([&] { return Count(WM_USER_LINK_EVENT, 0) == 1; }, kStateMs));
    EXPECT_EQ(Count(WM_USER_LINK_EVENT, LINK_EVENT_LOGOUT), 1);
    ASSERT_EQ(notice.size(), static_cast<size_t>(kLogoutNoticeSize));
    EXPECT_EQ(GbkToUtf8(notice.c_str() + kLogoutTextOffset), "您的账号已在其他地方登录，本连接将断开。");
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(server->GetStats().logouts, 1);
    ws::closesocket(other);
    server->Stop();
}

TEST_F(RealTimeLinkTest, ConnectsThroughTheRequestLinksProxyAndKeepsItsLogin)
{
    ASSERT_TRUE(Start(sim::RealTimeOptions{}));
    g_LoginResults.marketRights[0] = {2100, 0x80000000u};
    const char* ini = "..\\user\\Server.ini";
    WritePrivateProfileString("ProxyServer", "UseProxy", "1", ini);
    WritePrivateProfileString("ProxyServer", "Address", "127.0.0.1", ini);
    DisableSocketLock(); // as while the request link is asynchronous

    // An unreachable proxy: no link, its text, and no report of a loss.
    uint16_t closedPort = 0;
    {
        peers::TestProxy gone(peers::ProxyOptions{});
        ASSERT_TRUE(gone.Start());
        closedPort = gone.Port();
    }
    WritePrivateProfileString("ProxyServer", "Port", std::to_string(closedPort).c_str(), ini);
    TRealDataClnt failed;
    EXPECT_EQ(failed.ConnectAndLogin("dave"), 0);
    EXPECT_EQ(std::string(failed.ErrorText()), u8"无法连接代理服务器。"_gbk);
    EXPECT_FALSE(failed.IsOpen());
    GuiTest::PumpFor(50);
    EXPECT_EQ(Count(WM_USER_LINK_EVENT, 0), 0);

    peers::TestProxy proxy(peers::ProxyOptions{});
    ASSERT_TRUE(proxy.Start());
    WritePrivateProfileString("ProxyServer", "Port", std::to_string(proxy.Port()).c_str(), ini);
    TRealDataClnt link;
    ASSERT_EQ(link.ConnectAndLogin("dave"), 1);
    EXPECT_EQ(proxy.LastSeen().targetPort, server->Port());
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return server->GetStats().logins == 1; }));
    EXPECT_EQ(server->GetStats().lastUser, "dave");
    // The borrowed connect procedure leaves the request link's state alone.
    EXPECT_EQ(+g_LoginResults.marketRights[0].marketId, 2100);
    EXPECT_FALSE(IsSocketLockEnabled());
    server->Stop();
}

} // namespace
