// The order entry in the real main frame over quote-sim and trade-sim: a
// view's instrument reaches it through the frame's services, the quote road
// keeps its prices, and a confirmed order reaches the broker once.
#include "integration/OrderEntryFrameFixture.h"

#include "marketdata/MarketLookup.h"
#include "pages/FrameServices.h"
#include "pages/MultiViewMain.h"
#include "platform/Text.h"
#include "shell/FrameTrading.h"
#include "support/PanelLoginChain.h"
#include "trade-sim/TradeBroker.h"
#include "trading/library/TradeDll.h"
#include "trading/records/TradeLists.h"
#include "tradingui/orderentry/TOrderEntry.h"
#include "tradingui/panel/TTradePanel.h"

namespace {

TEST_F(OrderEntryFrame, AViewsInstrumentIsTradedFromTheStandardPaneOnce)
{
    ASSERT_NO_FATAL_FAILURE(LogInToBoth());
    TOrderEntry& entry = *panel->orderEntry;
    const STKPTR stock = FindContract("IF2612")->Stock;
    Frame()->SelectOrderInstrument(stock, 1);
    EXPECT_EQ(entry.ComboBox1001->Text(), "IF2612");
    ASSERT_TRUE(SameOrderInstrument(entry.OrderInstrument, stock));

    // The frame's quote road keeps the buttons' prices once the quote is there.
    ASSERT_TRUE(GuiPump([&] { return std::atof(entry.XPButton1032->Hint().c_str() + 1) > 0; }, 5000))
        << "no quote reached the entry";
    EXPECT_EQ(entry.XPButton1032->Hint()[0], '^');

    // A chart's price, then a confirmed buy.
    const double ask = std::atof(entry.XPButton1032->Hint().c_str() + 1);
    Frame()->SelectOrderPrice(stock, ask, 0);
    EXPECT_EQ(std::atof(entry.XPEdit1002->Text().c_str()), ask);
    entry.XPEdit1001->SetText("2");
    entry.XPButton1032->Click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(GbkToUtf8(boxes[0].caption), "确认") << GbkToUtf8(boxes[0].text);
    ASSERT_TRUE(GuiPump([&] { return !broker->Journal().empty(); }, 3000));
    ASSERT_TRUE(WaitBrokerCaughtUp());
    const std::vector<std::string> journal = broker->Journal();
    ASSERT_EQ(journal.size(), 1u);
    char tail[64];
    std::snprintf(tail, sizeof tail, "|IF2612|0|0|1|%.3f|2", ask);
    EXPECT_NE(journal[0].find(tail), std::string::npos) << journal[0];
}

TEST_F(OrderEntryFrame, TheActiveQuoteTableFindsAContractTypedIntoThePane)
{
    ASSERT_NO_FATAL_FAILURE(LogInToBoth());
    TMultiViewChild* pane = frame->Page() ? frame->Page()->ActivePane : nullptr;
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(pane->Attr.ViewKind, 0x2001);
    TOrderEntry& entry = *panel->orderEntry;
    entry.ComboBox1001->SetText("cu2602");
    entry.ComboBox1001Exit(entry.ComboBox1001);
    const STKPTR cu = FindContract("cu2602")->Stock;
    ASSERT_TRUE(SameOrderInstrument(entry.OrderInstrument, cu));
    // The table selects the contract's row.
    EXPECT_TRUE(SameOrderInstrument(pane->Attr.Instrument, cu));

    // The same table as an exchange information page (kind 0x2005) keeps its rows.
    pane->Attr.ViewKind = 0x2005;
    entry.ComboBox1001->SetText("IF2612");
    entry.ComboBox1001Exit(entry.ComboBox1001);
    ASSERT_TRUE(SameOrderInstrument(entry.OrderInstrument, FindContract("IF2612")->Stock));
    EXPECT_TRUE(SameOrderInstrument(pane->Attr.Instrument, cu));
    pane->Attr.ViewKind = 0x2001;
}

} // namespace

namespace {

// Keys typed as the window system delivers them, to the focused edit's own
// widget: Enter walks the standard pane down to 买入 and presses it, also
// out of the price field, which takes digits only.
TEST_F(OrderEntryFrame, EnterWalksTheStandardPaneToTheBuyButtonAndPressesIt)
{
    ASSERT_NO_FATAL_FAILURE(LogInToBoth());
    TOrderEntry& entry = *panel->orderEntry;
    Frame()->SelectOrderInstrument(FindContract("cu2602")->Stock, 1);
    ASSERT_TRUE(GuiPump([&] { return std::atof(entry.XPButton1032->Hint().c_str() + 1) > 0; }, 5000))
        << "no quote reached the entry";
    entry.XPEdit1001->SetText("2");
    entry.XPEdit1001->SetFocus();
    GuiPump([&] { return entry.XPEdit1001->Focused(); }, 5000);
    const std::vector<TWinControl*> walk = {entry.ComboBox1005, entry.XPEdit1002, entry.XPButton1032};
    for (TWinControl* next : walk) {
        keybd_event(VK_RETURN, 0, 0, 0);
        keybd_event(VK_RETURN, 0, KEYEVENTF_KEYUP, 0);
        GuiPump([&] { return next->Focused(); }, 5000);
        ASSERT_TRUE(next->Focused()) << next->Name();
    }
    keybd_event(VK_RETURN, 0, 0, 0);
    keybd_event(VK_RETURN, 0, KEYEVENTF_KEYUP, 0);
    ASSERT_TRUE(GuiPump([&] { return !broker->Journal().empty(); }, 3000));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(GbkToUtf8(boxes[0].caption), "确认");
    EXPECT_NE(broker->Journal()[0].find("|cu2602|0|0|"), std::string::npos) << broker->Journal()[0];
}

// The pane's keys come before the control's own: Right steps the volume
// rather than the caret, Down leaves the offset list rather than choosing
// its next row, and 2 there picks its second row.
TEST_F(OrderEntryFrame, ThePanesKeysComeBeforeTheFocusedControlsOwn)
{
    ASSERT_NO_FATAL_FAILURE(LogInToBoth());
    TOrderEntry& entry = *panel->orderEntry;
    Frame()->SelectOrderInstrument(FindContract("cu2602")->Stock, 1);
    // A key, and what the pane shows once it has taken it.
    auto press = [](BYTE vk, const std::function<bool()>& taken) {
        keybd_event(vk, 0, 0, 0);
        keybd_event(vk, 0, KEYEVENTF_KEYUP, 0);
        GuiPump(taken, 5000);
    };
    entry.XPEdit1001->SetText("2");
    entry.XPEdit1001->SetFocus();
    GuiPump([&] { return entry.XPEdit1001->Focused(); }, 5000);
    press(VK_RIGHT, [&] { return entry.XPEdit1001->Text() == "3"; });
    EXPECT_EQ(entry.XPEdit1001->Text(), "3");
    press(VK_LEFT, [&] { return entry.XPEdit1001->Text() == "2"; });
    press(VK_LEFT, [&] { return entry.XPEdit1001->Text() == "1"; });
    EXPECT_EQ(entry.XPEdit1001->Text(), "1");

    press(VK_UP, [&] { return entry.ComboBox1002->Focused(); });
    ASSERT_TRUE(entry.ComboBox1002->Focused());
    press('2', [&] { return entry.ComboBox1002->ItemIndex() == 1; });
    EXPECT_EQ(entry.ComboBox1002->ItemIndex(), 1);
    press(VK_DOWN, [&] { return entry.XPEdit1001->Focused(); });
    EXPECT_EQ(entry.ComboBox1002->ItemIndex(), 1);
    EXPECT_TRUE(entry.XPEdit1001->Focused());
}

}  // namespace
