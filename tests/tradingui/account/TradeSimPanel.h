// The trading panel logged in to trade-sim over loopback through the
// stand-in trading library, on the standard offline market table: the
// starting point of the account pages' and the report's tests.
#pragma once

#include "foundation/LogLibrary.h"
#include "marketdata/MarketFixture.h"
#include "marketdata/MarketLookup.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Module.h"
#include "support/GuiTest.h"
#include "trade-sim/TradeBroker.h"
#include "trading/library/TradeDll.h"
#include "trading/records/TradeLists.h"
#include "tradingui/panel/TTradePanel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class TradeSimPanelTest : public OfflineMarketTest {
protected:
    static void SetUpTestSuite() { PlatformInit(0, nullptr); }

    void SetUp() override
    {
        OfflineMarketTest::SetUp();
        // trade-sim's IF2612, so that the broker's contracts map to a market.
        dir.Write(fixture::CacheFile("cffex", "nametbl"),
                  fixture::Bytes<NameTableEntry>({fixture::Instrument(0, "IF2612", "沪深2612"_gbk.c_str())}));
        dir.Write(fixture::CacheFile("cffex", "nametble"), fixture::TradeCodes({"IF2612"}));
        dir.Write("user/8001/.keep", "");
        Load();
        ClearContractMapList();
        AddContractMapMarket(fixture::kFinancial);
        previousHook_ = SetMessageBoxHook([this](const MessageBoxCall& c) {
            boxes.push_back(GbkToUtf8(c.caption) + ": " + GbkToUtf8(c.text));
            return IDOK;
        });
    }

    void TearDown() override
    {
        if (TradeDll.TradeFinalize)
            TradeDll.TradeFinalize();
        GuiTest::PumpFor(20);
        panel.reset();
        engine.reset();
        frame.reset();
        Positions.RemoveAll();
        ReplaceContractTable(nullptr, 0);
        TradeDll = {};
        broker.reset();
        unsetenv("TRADESIM_INI");
        SetMessageBoxHook(previousHook_);
        ClearContractMapList();
        OfflineMarketTest::TearDown();
    }

    // Starts the broker with options and logs account 8001 in to the
    // trading page; ends the test when the page is not reached.
    void StartAndLogIn()
    {
        broker = std::make_unique<tradesim::TradeBroker>(market, options);
        ASSERT_TRUE(broker->Start());
        dir.Write("bin/tradesim.ini", "[Server]\r\nShortName=" + shortName + "\r\nCount=1\r\nName1=sim\r\nAddress1=127.0.0.1\r\nPort1=" +
                                          std::to_string(broker->Port()) + "\r\n");
        setenv("TRADESIM_INI", dir.Path("bin/tradesim.ini").c_str(), 1);
        ASSERT_TRUE(BindTradeDll((std::string(KT_BUILD_DIR) + "/tests/SfitTrader.dll").c_str()));
        ASSERT_TRUE(BindLoggerDll());
        window.handler = [this](HWND, UINT msg, WPARAM w, LPARAM l, LRESULT*) {
            if (msg == WM_TRADE_EVENT)
                engine->OnTradeEvent(w, l);
            return false;
        };
        ASSERT_NE(window.Create(WS_POPUP), nullptr);
        engine = std::make_unique<CTradeEngine>(window.hwnd);
        frame = std::make_unique<TForm>(nullptr);
        frame->SetBounds(0, 0, 1000, 700);
        frame->Show();
        panel.reset(CreateTradePanel(frame.get(), *engine));
        panel->Panel7->SetHeight(300);
        panel->XPComboBox1->SetText("8001");
        panel->XPEdit5->SetText("pw");
        panel->XPComboBoxSecurityType->SetItemIndex(1);
        panel->XPEditSK1->SetText("135790");
        panel->LoginClick();
        for (int i = 0; i < 500 && panel->Page() != kPanelTrading; ++i) {
            GuiTest::PumpFor(10);
            const int p = panel->Page();
            if (p == kPanelLoginNotice || p == kPanelBrokerNotice || p == kPanelSystemNotice || p == kPanelStatement)
                panel->ConfirmClick();
            else if (p == kPanelLocalOrders)
                panel->LocalOrdersConfirmClick();
        }
        ASSERT_EQ(panel->Page(), kPanelTrading) << GbkToUtf8(panel->Label10->Caption());
        boxes.clear();
    }

    sim::SimMarket market;
    tradesim::BrokerOptions options;
    std::string shortName = "SIM"; // the trading system's short name
    std::unique_ptr<tradesim::TradeBroker> broker;
    TestWindow window;
    std::unique_ptr<CTradeEngine> engine;
    std::unique_ptr<TForm> frame;
    std::unique_ptr<TTradePanel> panel;
    std::vector<std::string> boxes; // "caption: text", UTF-8

private:
    MessageBoxHook previousHook_;
};
