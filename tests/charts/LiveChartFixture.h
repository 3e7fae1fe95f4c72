// A program folder logged in to quote-sim over loopback: the start-up
// downloads, the market tables, the data requests and a page container in a
// host form on which chart panes are opened. Answer notices to the main frame
// reach the data series as the main frame will pass them.
#pragma once

#include "client/Downloads.h"
#include "client/ServerLinks.h"
#include "foundation/ConfigureMgr.h"
#include "platform/File.h"
#include "client/NormalClnt.h"
#include "client/RequestRing.h"
#include "client/ResponseDispatch.h"
#include "client/WireServices.h"
#include "foundation/DisplaySettings.h"
#include "foundation/UserFolder.h"
#include "marketdata/DataAccess.h"
#include "marketdata/DataAgent.h"
#include "marketdata/DataIO.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "marketdata/LinkRecords.h"
#include "pages/FrameServices.h"
#include "pages/MultiViewMain.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Time.h"
#include "quote-sim/QuoteSim.h"
#include "quote-sim/SimServices.h"
#include "support/GuiTest.h"
#include "support/MessageRecorder.h"
#include "support/Screenshot.h"
#include "support/TempFolder.h"
#include "support/SimLogin.h"
#include "support/DataAgentReset.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace livechart {

struct Notice {
    uintptr_t wParam;
    intptr_t lParam;
};
inline std::deque<Notice>& Notices()
{
    static std::deque<Notice> notices;
    return notices;
}
inline HWND& MainFrame()
{
    static HWND frame = nullptr;
    return frame;
}

// What the main frame does with the answer notice of a data reply.
inline void HandleAnswerNotice(uintptr_t wParam, intptr_t lParam)
{
    const STKPTR p(static_cast<int32_t>(lParam));
    const int low = static_cast<int>(wParam & 0xFFFF);
    switch (wParam >> 16) {
    case CMD_TREND: DispatchDataToAgents(p, AGENT_TREND, 0, low, false); break;
    case CMD_SECOND_TICKS: DispatchDataToAgents(p, AGENT_SECOND_TICKS, 0, low, false); break;
    case CMD_TICKS: DispatchDataToAgents(p, AGENT_TICKS, 0, low & 0xFF, (low >> 8) != 0); break;
    case CMD_KLINES: {
        const int period = low & 0xFF;
        const bool minutes = period == 1 || period == 4 || period == 7;
        DispatchDataToAgents(p, minutes ? AGENT_MINUTE_BARS : AGENT_DAY_BARS,
                             period == 4 ? 5 : period == 7 ? 60 : 1, low >> 8, false);
        break;
    }
    default: break;
    }
}

// The frame as the charts see it: a window that records what they send.
class RecordingFrame : public FrameServices {
public:
    HWND FrameWindow() override { return MainFrame(); }
    void SelectOrderInstrument(STKPTR p, int) override { orders.push_back(p); }
    void SelectOrderPrice(STKPTR, double price, int) override { prices.push_back(price); }
    // Answers one long position of 3 lots at 4000 for whatever it is asked.
    void GetTradeMarks(const char* code, const char* second, LinkPositionRecord* positions, int, LinkOrderRecord*,
                       int, STKPTR) override
    {
        markCodes.push_back(std::string(code) + "|" + second);
        positions[0].side = '0';
        positions[0].volume = 3;
        positions[0].price = 4000 * 1000;
    }
    std::vector<STKPTR> orders;
    std::vector<double> prices;
    std::vector<std::string> markCodes;
};

}  // namespace livechart

class LiveChartTest : public ProgramFolderTest {
protected:
    static void SetUpTestSuite()
    {
        GuiTest::SetUpTestSuite();
        ASSERT_TRUE(CreateSocketWindow());
    }

    void SetUp() override
    {
        using namespace livechart;
        ProgramFolderTest::SetUp();
        oldRights_ = g_LoginResults;
        UserFolder = "..\\user\\";
        Notices().clear();
        MainFrame() = frame.NewWindow();
        frame.onMessage = [](const ReceivedMessage& m) {
            if (m.window == MainFrame() && m.message == WM_USER_ANSWER_NOTICE)
                Notices().push_back({m.wParam, m.lParam});
        };
        LinkServices links{};
        links.mainFrame = []() -> void* { return MainFrame(); };
        SetLinkServices(links);
        SetWireServices(WireServices{});
        RequestRingClock = GetTickCount;
        dir.Write("user/Server.ini", "[Server]\r\nUserName=alice\r\nPassword=pw1\r\n");
        for (const sim::SimMarketInfo& m : market.Markets())
            options.rights.markets.emplace_back(m.id, 0xFFFFFFFFu);
        market.Step(90);
        server = std::make_unique<sim::QuoteSim>(options);
        services = std::make_unique<sim::MarketServices>(*server, market);
        ASSERT_TRUE(server->Start());
        WritePrivateProfileString("Server", "Address", "127.0.0.1", ".\\server.ini");
        WritePrivateProfileString("Server", "Port", std::to_string(server->Port()).c_str(), ".\\server.ini");
        ASSERT_NO_FATAL_FAILURE(LogInWithDownloads(link));
        dir.Write("cfg/FridayEx.ini", "[cmx]\r\nFlag=1\r\nValue=230\r\n");
        ASSERT_NO_FATAL_FAILURE(LoadMarketsAndGoAsync(link));
        InstallDataRequestHooks(&link);
        MaxDataRecords = 5000;
        for (int m = 0; m < MarketCount; ++m)
            FollowSimClock(m);
        // The shipped colours and fonts, as the program loads them at start.
        for (const char* file : {"clrfont.ini", "defui.ini", "Setting.ini"}) {
            std::string bytes;
            if (ReadFileWhole(std::string(KT_BUILD_DIR) + "/cfg/" + file, bytes))
                dir.Write(std::string("cfg/") + file, bytes);
        }
        ConfigureMgr::Instance()->ClearCaches();
        LoadDisplaySettings();
        g_pNormalClnt = &link;
        oldFrame_ = SetFrameServices(&frameServices);
        oldBox_ = SetMessageBoxHook([this](const MessageBoxCall& c) {
            boxes.push_back(c.text);
            return IDOK;
        });
        host = std::make_unique<TForm>(nullptr);
        host->SetBorderStyle(bsNone);
        host->SetBounds(0, 0, 1280, 800);
        host->Show();
        page = std::make_unique<TMultiViewMain>(host.get(), PAGE_NEW, nullptr);
        page->FormCreate();
        page->FormResize();
    }

    void TearDown() override
    {
        page.reset();
        host.reset();
        SetMessageBoxHook(oldBox_);
        SetFrameServices(oldFrame_);
        ReleaseDataAgents();
        InstallDataRequestHooks(nullptr);
        g_pNormalClnt = nullptr;
        CurrentRequestLink = nullptr;
        link.OnClose(0);
        // The login's rights are the process's: a later offline test has none.
        g_LoginResults = oldRights_;
        DeleteAllMarkets();
        server->Stop();
        SetLinkServices(LinkServices{});
        EnableSocketLock();
        ProgramFolderTest::TearDown();
    }

    void FollowSimClock(int m) { ::FollowSimClock(market, m); }
    STKPTR Find(const char* code, uint16_t marketId)
    {
        const uint8_t m = FindMarketIndex(static_cast<int16_t>(marketId));
        NameTableEntry* e = m == 255 ? nullptr : FindCodeInMarket(code, m);
        return e ? STKPTR(*e) : STKPTR();
    }
    // Runs messages, passing answer notices on to the series, until done.
    bool Pump(const std::function<bool()>& done, int timeoutMs = 5000)
    {
        return GuiTest::PumpUntil([&] {
            while (!livechart::Notices().empty()) {
                const livechart::Notice n = livechart::Notices().front();
                livechart::Notices().pop_front();
                livechart::HandleAnswerNotice(n.wParam, n.lParam);
            }
            return done();
        }, timeoutMs);
    }
    void PumpFor(int ms) { Pump([] { return false; }, ms); }
    // Pumps until done() holds and nothing asked of quote-sim is still on its
    // way, over two turns in a row: an answer's notice is posted behind the
    // request's completion.
    bool PumpAnswered(const std::function<bool()>& done = [] { return true; }, int timeoutMs = 5000)
    {
        int quiet = 0;
        return Pump([&] {
            quiet = RequestRing.count == 0 ? quiet + 1 : 0;
            return quiet >= 2 && done();
        }, timeoutMs);
    }
    // Minutes of the simulated market pushed one after another, faster than
    // any frame; returns how many of them traded.
    int PushMinutes(STKPTR p, int minutes)
    {
        int traded = 0;
        for (int i = 0; i < minutes; ++i) {
            market.Step(1);
            FollowSimClock(p.market);
            const double held = Markets[p.market]->quotes[p.index].volume;
            PushQuote(p);
            traded += Markets[p.market]->quotes[p.index].volume > held;
        }
        return traded;
    }
    // The push dispatch's work for one trade of the simulated market.
    void PushQuote(STKPTR p, int32_t flags = CHG_TRADE)
    {
        const sim::SimQuote q = market.Quote(p.market, p.index);
        RealQuoteRecord& r = Markets[p.market]->quotes[p.index];
        r.lastVolume = static_cast<float>(q.volume - r.volume);
        r.open = q.open;
        r.high = q.high;
        r.low = q.low;
        r.last = q.last;
        r.volume = q.volume;
        r.turnover = q.turnover;
        r.openInterest = q.openInterest;
        DispatchQuoteToAgents(p, r, flags);
    }
    int Sent(UINT message)
    {
        int n = 0;
        for (const ReceivedMessage& m : frame.Log())
            n += m.window == livechart::MainFrame() && m.message == message;
        return n;
    }

    MessageRecorder frame;
    livechart::RecordingFrame frameServices;
    sim::SimMarket market;
    sim::SimOptions options;
    std::unique_ptr<sim::QuoteSim> server;
    std::unique_ptr<sim::MarketServices> services;
    TNormalClnt link;
    std::unique_ptr<TForm> host;
    std::unique_ptr<TMultiViewMain> page;
    std::vector<std::string> boxes;

private:
    FrameServices* oldFrame_ = nullptr;
    LoginResults oldRights_;
    MessageBoxHook oldBox_;
};
