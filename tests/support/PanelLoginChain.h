// The trading panel against trade-sim over loopback: the broker started and
// the stand-in trading library bound to it, the engine on a hidden window,
// the panel on a form, and the login as the trader makes it (an account, a
// password and a dynamic password typed, login pressed, and every notice page
// of the chain confirmed until the trading page shows or the tries run out).
#pragma once

#include "foundation/LogLibrary.h"
#include "marketdata/MarketFixture.h"
#include "marketdata/MarketLookup.h"
#include "platform/MessageBox.h"
#include "platform/Module.h"
#include "support/GuiTest.h"
#include "trade-sim/TradeBroker.h"
#include "trading/records/TradeLists.h"
#include "tradingui/panel/TTradePanel.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

inline std::string TradeSimLibrary() { return std::string(KT_BUILD_DIR) + "/tests/SfitTrader.dll"; }

// Starts the broker and points the library at it through bin/tradesim.ini
// (serverKeys: further "Key=value\r\n" lines of [Server]). Call through
// ASSERT_NO_FATAL_FAILURE.
inline void StartTradeSimBroker(TempFolder& dir, tradesim::TradeBroker& broker, const std::string& serverKeys = "")
{
    ASSERT_TRUE(broker.Start());
    dir.Write("bin/tradesim.ini", "[Server]\r\n" + serverKeys + "Count=1\r\nName1=sim\r\nAddress1=127.0.0.1\r\nPort1=" +
                                      std::to_string(broker.Port()) + "\r\n");
    setenv("TRADESIM_INI", dir.Path("bin/tradesim.ini").c_str(), 1);
}

inline void BindTradeSimLibrary()
{
    ASSERT_TRUE(BindTradeDll(TradeSimLibrary().c_str()));
    ASSERT_TRUE(BindLoggerDll());
}

// The library's counts of the buffers it handed out, got back, and got back
// wrongly, taken when the test bound it: earlier tests may have used it.
class TradeSimBufferCounts {
public:
    // Call through ASSERT_NO_FATAL_FAILURE once the library is bound.
    void Take()
    {
        counts_ = reinterpret_cast<Proc>(GetProcAddress(GetModuleHandle(TradeSimLibrary().c_str()), "TradeSimBufferCounts"));
        ASSERT_NE(counts_, nullptr);
        counts_(&handedOut_, &freed_, &wrongly_);
    }

    // Finalises the library; every buffer handed out since Take() came back once.
    void ExpectEveryBufferBackOnce() const
    {
        TradeDll.TradeFinalize();
        int handedOut = 0, freed = 0, wrongly = 0;
        GuiTest::PumpUntil([&] {
            counts_(&handedOut, &freed, &wrongly);
            return freed - freed_ >= handedOut - handedOut_;
        }, 5000);
        // What the last frees left queued runs too: a buffer given back twice shows.
        ProcessMessages();
        counts_(&handedOut, &freed, &wrongly);
        EXPECT_GT(handedOut - handedOut_, 0);
        EXPECT_EQ(freed - freed_, handedOut - handedOut_);
        EXPECT_EQ(wrongly, wrongly_);
    }

private:
    using Proc = void (*)(int*, int*, int*);
    Proc counts_ = nullptr;
    int handedOut_ = 0, freed_ = 0, wrongly_ = 0;
};

// The trading library the program is bound to, wherever it was loaded from.
inline void* BoundTradeLibrary()
{
    Dl_info info{};
    if (!TradeDll.TradeInitialize || !dladdr(reinterpret_cast<void*>(TradeDll.TradeInitialize), &info) ||
        !info.dli_fname)
        return nullptr;
    // Without a reference of its own: the binding holds the library.
    void* library = dlopen(info.dli_fname, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (library)
        dlclose(library);
    return library;
}

// The library's links tried since the last login began, and whether that
// login's thread is over; -1 for both when the library has no such count.
struct TradeSimLink {
    int connectTries = -1;
    int ended = -1;
};

inline TradeSimLink TradeSimLinkNow()
{
    using Proc = void (*)(int*, int*);
    const auto proc = reinterpret_cast<Proc>(GetProcAddress(BoundTradeLibrary(), "TradeSimLinkState"));
    TradeSimLink link;
    if (proc)
        proc(&link.connectTries, &link.ended);
    return link;
}

// The engine on a hidden window that hands it the library's events.
inline void CreateTradeEngine(TestWindow& window, std::unique_ptr<CTradeEngine>& engine)
{
    window.handler = [&engine](HWND, UINT msg, WPARAM w, LPARAM l, LRESULT*) {
        if (msg == WM_TRADE_EVENT)
            engine->OnTradeEvent(w, l);
        return false;
    };
    ASSERT_NE(window.Create(WS_POPUP), nullptr);
    engine = std::make_unique<CTradeEngine>(window.hwnd);
}

// Waits until the broker has taken every request the program sent, and every
// event it sent back has been handled with whatever that handling posted: the
// broker answers a link in order and the library posts what it reads in order,
// so the answer to a question put once nothing posted is left comes after all
// of them. The library keeps that answer to itself. False when it never came.
inline bool WaitBrokerCaughtUp()
{
    using Sync = int (*)();
    void* const library = BoundTradeLibrary();
    const auto sync = reinterpret_cast<Sync>(GetProcAddress(library, "TradeSimSync"));
    const auto synced = reinterpret_cast<Sync>(GetProcAddress(library, "TradeSimSynced"));
    if (!sync || !synced)
        return false;
    GuiTest::PumpPosted();
    const int n = sync();
    if (n == 0 || !GuiTest::PumpUntil([&] { return synced() >= n; }, 10000))
        return false;
    GuiTest::PumpPosted();
    return true;
}

// The library finalised and the process-wide trading state cleared, so that
// the next test starts from nothing.
inline void ResetTradingState()
{
    Positions.RemoveAll();
    // The contract groups come with the contract table of the login.
    ReplaceContractTable(nullptr, 0);
    ContractGroups.RemoveAll();
    TradeDll = {};
    unsetenv("TRADESIM_INI");
    ClearContractMapList();
}

// pump runs the event loop for the given milliseconds; onPage sees each page
// before it is confirmed and ends the walk by returning false.
inline void LogInToTradingPage(TTradePanel& panel, const std::string& account, const std::string& password,
                               const std::function<void(int)>& pump,
                               const std::function<bool(int)>& onPage = nullptr)
{
    panel.XPComboBox1->SetText(account);
    panel.XPEdit5->SetText(password);
    panel.XPComboBoxSecurityType->SetItemIndex(1);
    panel.XPEditSK1->SetText("135790");
    panel.LoginClick();
    // Ends as soon as the page is reached; a loaded machine's sanitized build took over ten seconds.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (panel.Page() != kPanelTrading && std::chrono::steady_clock::now() < end) {
        pump(10);
        const int p = panel.Page();
        if (onPage && !onPage(p))
            break;
        if (p == kPanelLoginNotice || p == kPanelBrokerNotice || p == kPanelSystemNotice || p == kPanelStatement)
            panel.ConfirmClick();
        else if (p == kPanelLocalOrders)
            panel.LocalOrdersConfirmClick();
    }
}

// The trading panel of a form, its engine and the broker it logs in to, on
// the offline market table; the derived fixture writes its tables and hooks
// the boxes in SetUp.
class TradeSimPanelFixture : public OfflineMarketTest {
protected:
    static void SetUpTestSuite() { GuiTest::SetUpTestSuite(); }

    void TearDown() override
    {
        if (TradeDll.TradeFinalize)
            TradeDll.TradeFinalize();
        GuiTest::PumpPosted();
        panel.reset();
        engine.reset();
        frame.reset();
        broker.reset();
        ResetTradingState();
        if (hooked_)
            SetMessageBoxHook(previousHook_);
        OfflineMarketTest::TearDown();
    }

    void HookBoxes(MessageBoxHook hook)
    {
        previousHook_ = SetMessageBoxHook(std::move(hook));
        hooked_ = true;
    }

    // The broker with options, the library bound to it, and the panel on a
    // form with its lists listHeight high.
    void StartPanel(const std::string& serverKeys, int listHeight)
    {
        broker = std::make_unique<tradesim::TradeBroker>(market, options);
        ASSERT_NO_FATAL_FAILURE(StartTradeSimBroker(dir, *broker, serverKeys));
        ASSERT_NO_FATAL_FAILURE(BindTradeSimLibrary());
        ASSERT_NO_FATAL_FAILURE(CreateTradeEngine(window, engine));
        frame = std::make_unique<TForm>(nullptr);
        frame->SetBounds(0, 0, 1000, 700);
        frame->Show();
        panel.reset(CreateTradePanel(frame.get(), *engine));
        panel->Panel7->SetHeight(listHeight);
    }

    sim::SimMarket market;
    tradesim::BrokerOptions options;
    std::unique_ptr<tradesim::TradeBroker> broker;
    TestWindow window;
    std::unique_ptr<CTradeEngine> engine;
    std::unique_ptr<TForm> frame;
    std::unique_ptr<TTradePanel> panel;

private:
    MessageBoxHook previousHook_;
    bool hooked_ = false;
};
