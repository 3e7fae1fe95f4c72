// The trading panel logged in to the broker over loopback, with IF2612 in the
// market tables and its quote under the test's control: what the keyboard
// layout, the fast panel and the quick-deal bar send shows in the journal.
#pragma once

#include "foundation/LogLibrary.h"
#include "marketdata/MarketFixture.h"
#include "marketdata/MarketLookup.h"
#include "marketdata/SeriesSupport.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Module.h"
#include "support/GuiTest.h"
#include "trade-sim/TradeBroker.h"
#include "trading/records/TradeLists.h"
#include "tradingui/orderentry/OrderEntryLayouts.h"
#include "tradingui/orderentry/TOrderEntry.h"
#include "tradingui/panel/TTradePanel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class OrderLayoutsTest : public OfflineMarketTest {
protected:
    static void SetUpTestSuite() { PlatformInit(0, nullptr); }

    void SetUp() override
    {
        using namespace fixture;
        OfflineMarketTest::SetUp();
        WriteStandardNameTables(dir);
        dir.Write(CacheFile("cffex", "nametbl"), Bytes<NameTableEntry>({Instrument(0, "IF2612", "沪深2612"_gbk.c_str())}));
        dir.Write(CacheFile("cffex", "nametble"), TradeCodes({"IF2612"}));
        dir.Write("user/8001/.keep", "");
        Load();
        ClearContractMapList();
        AddContractMapMarket(kFinancial);
        previousHook_ = SetMessageBoxHook([this](const MessageBoxCall& c) {
            boxes.push_back(GbkToUtf8(c.text));
            return answer;
        });
    }

    // mode: the template's SimpleUI ("1" standard, "0" keyboard, "2" fast).
    void Start(const char* simpleUI, const std::string& investorConsign = "")
    {
        dir.Write("cfg/Consign.ini", std::string("[Script]\r\nSimpleUI=") + simpleUI + "\r\n");
        if (!investorConsign.empty())
            dir.Write("user/8001/Consign.ini", investorConsign);
        broker = std::make_unique<tradesim::TradeBroker>(market, options);
        ASSERT_TRUE(broker->Start());
        dir.Write("bin/tradesim.ini", "[Server]\r\nShortName=SIM\r\nCount=1\r\nName1=sim\r\nAddress1=127.0.0.1\r\nPort1=" +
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
        panel->Panel7->SetHeight(260);
        ASSERT_NO_FATAL_FAILURE(Login());
        entry = panel->orderEntry.get();
        layouts = entry->layouts.get();
        contract = FindContract("IF2612");
        ASSERT_NE(contract, nullptr);
        SetQuote(3900.0, 3900.4, 3900.2);
    }

    void Login()
    {
        panel->rights = 0x38; // conditions, the fast and the arbitrage layouts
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

    void TearDown() override
    {
        if (TradeDll.TradeFinalize)
            TradeDll.TradeFinalize();
        GuiTest::PumpFor(20);
        panel.reset();
        engine.reset();
        frame.reset();
        Positions.RemoveAll();
        ShortcutContracts.RemoveAll();
        ReplaceContractTable(nullptr, 0);
        TradeDll = {};
        broker.reset();
        unsetenv("TRADESIM_INI");
        SetMessageBoxHook(previousHook_);
        ClearContractMapList();
        OfflineMarketTest::TearDown();
    }

    // Bid 1, ask 1 and last of IF2612, in yuan.
    void SetQuote(double bid, double ask, double last)
    {
        RealQuoteRecord& q = *SeriesQuote(contract->Stock);
        const uint32_t d = SeriesEntry(contract->Stock)->priceDivisor;
        q.bids[0].price = int32_t(bid * d + 0.5);
        q.asks[0].price = int32_t(ask * d + 0.5);
        q.last = int32_t(last * d + 0.5);
        q.prevClose = q.last;
    }

    // The journal lines of orders, "code|direction|offset|hedge|price|volume", after a short wait.
    std::vector<std::string> Orders(size_t expected)
    {
        GuiTest::PumpUntil([&] { return broker->Journal().size() >= expected; }, expected ? 3000 : 200);
        std::vector<std::string> lines;
        for (const std::string& line : broker->Journal())
            if (line.rfind("INSERT|", 0) == 0)
                lines.push_back(line.substr(line.find('|', 7) + 1));
        return lines;
    }

    sim::SimMarket market;
    tradesim::BrokerOptions options;
    std::unique_ptr<tradesim::TradeBroker> broker;
    TestWindow window;
    std::unique_ptr<CTradeEngine> engine;
    std::unique_ptr<TForm> frame;
    std::unique_ptr<TTradePanel> panel;
    TOrderEntry* entry = nullptr;
    OrderEntryLayouts* layouts = nullptr;
    CContractInfo* contract = nullptr;
    std::vector<std::string> boxes;
    int answer = IDYES;

private:
    MessageBoxHook previousHook_;
};
