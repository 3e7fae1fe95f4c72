// K-lines from quote-sim: a program folder logged in to a simulator on this
// machine, its markets loaded, and a data series of one instrument filled
// from the server's answers, as a chart would get it.
#pragma once

#include "client/Downloads.h"
#include "client/NormalClnt.h"
#include "client/RequestRing.h"
#include "client/WireProtocol.h"
#include "client/WireServices.h"
#include "foundation/DisplaySettings.h"
#include "foundation/ESock.h"
#include "foundation/UserFolder.h"
#include "foundation/UserMessages.h"
#include "marketdata/DataAgent.h"
#include "marketdata/DataIO.h"
#include "marketdata/MarketData.h"
#include "platform/Ini.h"
#include "platform/Time.h"
#include "quote-sim/QuoteSim.h"
#include "quote-sim/SimServices.h"
#include "support/GuiTest.h"
#include "support/MessageRecorder.h"
#include "support/SimServerTest.h"
#include "support/TempFolder.h"
#include "support/SimLogin.h"
#include "support/DataAgentReset.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

class SimKLineTest : public SimServerTest {
protected:
    void SetUp() override
    {
        SimServerTest::SetUp();
        oldRights_ = g_LoginResults;
        notices().clear();
        mainFrame() = frame.NewWindow();
        frame.onMessage = [](const ReceivedMessage& m) {
            if (m.window == mainFrame() && m.message == WM_USER_ANSWER_NOTICE)
                notices().push_back({m.wParam, m.lParam});
        };
        LinkServices links{};
        links.mainFrame = []() -> void* { return mainFrame(); };
        SetLinkServices(links);
        RequestRingClock = GetTickCount;
        market.Step(300);
        StartServer();
        ASSERT_NO_FATAL_FAILURE(LogInWithDownloads(link));
        ASSERT_NO_FATAL_FAILURE(LoadMarketsAndGoAsync(link));
        InstallDataRequestHooks(&link);
        MaxDataRecords = 5000;
    }

    void TearDown() override
    {
        ReleaseDataAgents();
        InstallDataRequestHooks(nullptr);
        CurrentRequestLink = nullptr;
        link.OnClose(0);
        // The login's rights are the process's: a later offline test has none.
        g_LoginResults = oldRights_;
        DeleteAllMarkets();
        SetLinkServices(LinkServices{});
        EnableSocketLock();
        SimServerTest::TearDown();
    }

    // The K-lines of one instrument through a data series: false when the
    // series did not fill within a few seconds.
    bool LoadBars(STKPTR p, int kind, uint32_t multiplier, std::vector<KLineBar>& bars)
    {
        if (!owner.hwnd)
            owner.Create();
        owner.log.clear();
        const int index = SubscribeDataAgent(p, kind, multiplier, reinterpret_cast<intptr_t>(owner.hwnd), 0);
        if (index < 0)
            return false;
        const bool loaded = GuiTest::PumpUntil([&] {
            while (!notices().empty()) {
                const auto n = notices().front();
                notices().pop_front();
                HandleAnswerNotice(n.first, n.second);
            }
            for (const auto& e : owner.log)
                if (e.msg == WM_USER_DATA_AGENT && e.wParam == AGENT_RELOADED)
                    return true;
            return false;
        }, 5000);
        const CDataAgent* a = GetDataAgent(index);
        bars.assign(a->Bars(), a->Bars() + a->count);
        return loaded && !bars.empty();
    }

    TNormalClnt link;
    MessageRecorder frame;
    TestWindow owner;

private:
    LoginResults oldRights_;
    static std::deque<std::pair<uintptr_t, intptr_t>>& notices()
    {
        static std::deque<std::pair<uintptr_t, intptr_t>> queue;
        return queue;
    }
    static HWND& mainFrame()
    {
        static HWND window = nullptr;
        return window;
    }
    // What the main frame does with the answer notice of a K-line reply.
    static void HandleAnswerNotice(uintptr_t wParam, intptr_t lParam)
    {
        if ((wParam >> 16) != CMD_KLINES)
            return;
        const STKPTR p(static_cast<int32_t>(lParam));
        const int low = static_cast<int>(wParam & 0xFFFF);
        const int period = low & 0xFF;
        const int kind = period == 1 || period == 4 || period == 7 ? 6 : 7;
        const int minutes = period == 1 ? 1 : period == 4 ? 5 : period == 7 ? 60 : 1;
        DispatchDataToAgents(p, kind, minutes, low >> 8, false);
    }
};
