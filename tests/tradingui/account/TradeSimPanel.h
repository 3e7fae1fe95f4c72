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
#include "support/PanelLoginChain.h"
#include "trade-sim/TradeBroker.h"
#include "trading/library/TradeDll.h"
#include "trading/records/TradeLists.h"
#include "tradingui/panel/TTradePanel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class TradeSimPanelTest : public TradeSimPanelFixture {
protected:
    void SetUp() override
    {
        TradeSimPanelFixture::SetUp();
        // trade-sim's IF2612, so that the broker's contracts map to a market.
        dir.Write(fixture::CacheFile("cffex", "nametbl"),
                  fixture::Bytes<NameTableEntry>({fixture::Instrument(0, "IF2612", u8"沪深2612"_gbk.c_str())}));
        dir.Write(fixture::CacheFile("cffex", "nametble"), fixture::TradeCodes({"IF2612"}));
        dir.Write("user/8001/.keep", "");
        Load();
        ClearContractMapList();
        AddContractMapMarket(fixture::kFinancial);
        HookBoxes([this](const MessageBoxCall& c) {
            boxes.push_back(GbkToUtf8(c.caption) + ": " + GbkToUtf8(c.text));
            return IDOK;
        });
    }

    // Starts the broker with options and logs account 8001 in to the
    // trading page; ends the test when the page is not reached.
    void StartAndLogIn()
    {
        ASSERT_NO_FATAL_FAILURE(StartPanel("ShortName=" + shortName + "\r\n", 300));
        LogInToTradingPage(*panel, "8001", "pw", [](int ms) { GuiTest::PumpFor(ms); });
        ASSERT_EQ(panel->Page(), kPanelTrading) << GbkToUtf8(panel->Label10->Caption());
        boxes.clear();
    }

    std::string shortName = "SIM"; // the trading system's short name
    std::vector<std::string> boxes; // "caption: text", UTF-8
};
