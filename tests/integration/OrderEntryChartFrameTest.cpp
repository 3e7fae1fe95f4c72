// The quote views and the charts into the order entry of the real frame,
// against quote-sim and trade-sim: a contract from a quote table and a price
// picked on a chart fill each layout; in the chart-price mode a double-click
// presses the one order button left enabled.
#include "integration/OrderEntryFrameFixture.h"

#include "pages/FrameServices.h"
#include "support/StartupOptions.h"
#include "tradingui/orderentry/OrderEntryLayouts.h"

#include <cmath>
#include <cstdlib>

namespace {

class ChartPicks : public OrderEntryFrame, public ::testing::WithParamInterface<const char*> {};

// "1" standard, "0" keyboard, "2" fast.
TEST_P(ChartPicks, AQuoteTablesContractAndAChartsPriceFillTheLayout)
{
    dir.Write("cfg/Consign.ini", std::string("[Script]\r\nSimpleUI=") + GetParam() + "\r\n");
    dir.Write("cfg/Trading.ini", "[Option]\r\nGrapPriceMode=0\r\n");
    const ScopedGrapPriceMode startMode;
    LoadGrapPriceMode();
    ASSERT_NO_FATAL_FAILURE(LogInToBoth(0x10));
    TOrderEntry& entry = *panel->orderEntry;
    const int mode = entry.Mode();
    const CContractInfo& contract = *FindContract("IF2612");
    TComboBox* field = mode == 1   ? static_cast<TComboBox*>(entry.ComboBox1)
                       : mode == 2 ? static_cast<TComboBox*>(entry.XPComboBoxF1)
                                   : static_cast<TComboBox*>(entry.ComboBox1001);
    TEdit* price = mode == 1   ? static_cast<TEdit*>(entry.XPEdit2)
                   : mode == 2 ? static_cast<TEdit*>(entry.XPPriceEditF7)
                               : static_cast<TEdit*>(entry.XPEdit1002);

    Frame()->SelectOrderInstrument(contract.Stock, true);
    EXPECT_EQ(field->Text(), "IF2612");
    EXPECT_EQ(entry.OrderInstrument, contract.Stock);
    // IF/TF may be held as arbitrage.
    EXPECT_EQ(entry.ComboBoxHedge2->Items()->Count(), 3);

    const double picked = 1234.4; // far from the market: no quote writes it
    Frame()->SelectOrderPrice(contract.Stock, picked, 0);
    if (mode == 2)
        EXPECT_GT(std::fabs(std::atof(price->Text().c_str()) - picked), 0.01) << "the fast price is the quote's";
    else
        EXPECT_NEAR(std::atof(price->Text().c_str()), picked, 1e-6) << price->Text();

    // Not a contract of the trading account: the entry empties.
    CContractInfo* other = FindContract("cu2602");
    ASSERT_NE(other, nullptr);
    STKPTR none = other->Stock;
    none.index = 0x7FF0;
    Frame()->SelectOrderInstrument(none, false);
    EXPECT_EQ(field->Text(), "");
}

INSTANTIATE_TEST_SUITE_P(Layouts, ChartPicks, ::testing::Values("1", "0", "2"));

// In the chart-price mode the standard offsets stay the pane's own, a picked
// price keeps a chosen close, and a double-click presses the one enabled button.
TEST_F(OrderEntryFrame, TheChartPriceModeKeepsACloseAndPressesTheOnlyEnabledButton)
{
    dir.Write("cfg/Consign.ini", "[Script]\r\nSimpleUI=1\r\n[UI]\r\nOffsetFlagList=" + u8"订立,转昨"_gbk + "\r\n");
    dir.Write("cfg/Trading.ini", "[Option]\r\nGrapPriceMode=1\r\n");
    const ScopedGrapPriceMode startMode;
    LoadGrapPriceMode();
    ASSERT_NO_FATAL_FAILURE(LogInToBoth());
    TOrderEntry& entry = *panel->orderEntry;
    ASSERT_EQ(entry.ComboBox1002->Items()->Count(), 3);
    EXPECT_EQ(GbkToUtf8(entry.ComboBox1002->Items()->Strings(2)), "3.转让");

    const CContractInfo& contract = *FindContract("IF2612");
    Frame()->SelectOrderInstrument(contract.Stock, false);
    entry.ComboBox1002->SetItemIndex(2);
    entry.UpdateOffsetChoice();
    entry.XPButton1032->SetEnabled(false);
    entry.XPButton1033->SetEnabled(true);
    Frame()->SelectOrderPrice(contract.Stock, 3900.2, 0);
    EXPECT_EQ(GbkToUtf8(entry.ComboBox1002->Text()), "3.转让");
    EXPECT_NEAR(std::atof(entry.XPEdit1002->Text().c_str()), 3900.2, 1e-6);

    boxes.clear();
    boxAnswer = IDNO;
    Frame()->ClickEnabledOrderButton();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(GbkToUtf8(boxes[0].text).find("卖出"), std::string::npos) << GbkToUtf8(boxes[0].text);
    ASSERT_TRUE(WaitBrokerCaughtUp());
    EXPECT_TRUE(broker->Journal().empty());
}

} // namespace
