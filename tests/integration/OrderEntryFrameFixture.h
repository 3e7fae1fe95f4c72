// The main frame over quote-sim with the trading panel logged in to
// trade-sim: the order entry as the trader reaches it, orders in the journal.
#pragma once

#include "integration/FrameFixture.h"

#include "platform/Text.h"
#include "shell/FrameTrading.h"
#include "support/PanelLoginChain.h"
#include "trade-sim/TradeBroker.h"
#include "trading/library/TradeDll.h"
#include "trading/records/TradeLists.h"
#include "tradingui/orderentry/TOrderEntry.h"
#include "tradingui/panel/TTradePanel.h"

class OrderEntryFrame : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        CopyShipped({"ktindexs.dat"});
        CopyTradingLibraries();
    }
    void TearDown() override
    {
        if (TradeDll.TradeFinalize)
            TradeDll.TradeFinalize();
        GuiTest::PumpPosted();
        FrameFixture::TearDown();
        TradeDll = {};
        broker.reset();
        unsetenv("TRADESIM_INI");
    }

    // extraRights: layouts the quote login does not grant (0x10 the fast one).
    void LogInToBoth(unsigned extraRights = 0)
    {
        broker = std::make_unique<tradesim::TradeBroker>(market);
        ASSERT_NO_FATAL_FAILURE(ShowPanelOverBroker(*broker, panel));
        ASSERT_NO_FATAL_FAILURE(LogInTradePanel(*panel, extraRights));
        ASSERT_TRUE(GuiPump([] { return FindContract("IF2612") != nullptr; }, 5000));
        boxes.clear();
    }

    std::unique_ptr<tradesim::TradeBroker> broker;
    TTradePanel* panel = nullptr;
};
