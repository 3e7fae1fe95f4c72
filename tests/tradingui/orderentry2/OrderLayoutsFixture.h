// The order-entry loopback in a chosen layout (the template's SimpleUI read
// at the panel's set-up), logged in with the rights of every layout, IF2612
// quoted at bid 3900.0, ask 3900.4, last 3900.2.
#pragma once

#include "tradingui/orderentry/OrderEntryLayouts.h"
#include "tradingui/orderentry/OrderEntryFixture.h"

class OrderLayoutsTest : public OrderEntryLoopback {
protected:
    // simpleUI: "1" standard, "0" keyboard, "2" fast.
    void Start(const char* simpleUI)
    {
        dir.Write("cfg/Consign.ini", Template() + "[Script]\r\nSimpleUI=" + simpleUI + "\r\n");
        ASSERT_NO_FATAL_FAILURE(OrderEntryLoopback::Start());
        panel->rights = 0x38; // conditions, the fast and the arbitrage layouts
        LogInToTradingPage(*panel, "8001", "pw", [](int ms) { GuiTest::PumpFor(ms); });
        ASSERT_EQ(panel->Page(), kPanelTrading) << GbkToUtf8(panel->Label10->Caption());
        ASSERT_TRUE(GuiTest::PumpUntil([] { return FindContract("IF2612") != nullptr; }, 5000));
        boxes.clear();
        layouts = entry->layouts.get();
        contract = FindContract("IF2612");
        SetQuote(3900.0, 3900.4, 3900.2);
    }

    void TearDown() override
    {
        ShortcutContracts.RemoveAll();
        OrderEntryLoopback::TearDown();
    }

    void SetQuote(double bid, double ask, double last) { OrderEntryLoopback::SetQuote("IF2612", bid, ask, last, last); }

    OrderEntryLayouts* layouts = nullptr;
    CContractInfo* contract = nullptr;
};
