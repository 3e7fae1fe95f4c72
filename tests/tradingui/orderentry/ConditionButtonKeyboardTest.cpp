// The keyboard layout's "条件单" (button and key 8): the dialog takes the
// layout's contract, volume and price, and the side and offset its enabled
// order buttons leave.
#include "tradingui/orderentry2/OrderLayoutsFixture.h"

#include "controls/XPListView.h"
#include "controls/XPRadioButton.h"
#include "trading/auto/TConditionOrderPage.h"
#include "trading/auto/TSetConditionOrderDlg.h"
#include "tradingui/orderentry/KeyboardOrderLayout.h"

namespace {

using KeyboardCondition = OrderLayoutsTest;

TEST_F(KeyboardCondition, TheButtonOpensTheDialogWithTheLayoutsFields)
{
    ASSERT_NO_FATAL_FAILURE(Start("0"));
    KeyboardOrderLayout& keys = *layouts->keyboard;
    ASSERT_EQ(entry->Mode(), 1);
    keys.ComboBox1->SetText("IF2612");
    keys.ComboBox1Exit(false);
    keys.XPEdit1->SetText("4");
    keys.XPEdit2->SetText("3900.2");
    // Only the closing sells are left: a sell that closes.
    for (TXPButton* b : {keys.XPButton32, keys.XPButton33, keys.XPButton34, keys.XPButton2, keys.XPButton37})
        b->SetEnabled(false);
    std::vector<std::string> prefilled;
    panel->ConditionOrderPage()->runDialog = [&](TForm& form) {
        auto& dialog = static_cast<TSetConditionOrderDlg&>(form);
        prefilled = {dialog.XPComboBox4->Text(), dialog.XPRadioButton2->Checked() ? "sell" : "buy",
                     dialog.XPRadioButton5->Checked() ? "close" : "other", dialog.XPEdit3->Text(),
                     dialog.XPPriceEdit1->Text()};
        dialog.XPPriceEdit2->SetText("3950");
        dialog.XPButton1->Click();
        return int(dialog.ModalResult());
    };
    keys.XPButton58->Click();
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(prefilled, (std::vector<std::string>{"IF2612", "sell", "close", "4", "3900.2"}));
    EXPECT_EQ(panel->Page(), kPanelConditions);
    EXPECT_EQ(panel->ConditionOrderPage()->XPListViewConditionOrder->Items()->Count(), 1);
    EXPECT_TRUE(keys.XPButton32->Enabled()) << "the order buttons are back";
}

// The order entry's hedge choice of the moment goes into the condition
// order, and the order it fires carries it to the broker.
TEST_F(KeyboardCondition, AConditionOrderTradesWithTheHedgeChosenInTheEntry)
{
    ASSERT_NO_FATAL_FAILURE(Start("0"));
    KeyboardOrderLayout& keys = *layouts->keyboard;
    keys.ComboBox1->SetText("IF2612");
    keys.ComboBox1Exit(false);
    keys.XPEdit1->SetText("1");
    keys.XPEdit2->SetText("3900.2");
    panel->ConditionOrderPage()->runDialog = [&](TForm& form) {
        auto& dialog = static_cast<TSetConditionOrderDlg&>(form);
        dialog.XPRadioButton9->SetChecked(true); // 预埋，手动发出
        dialog.XPButton1->Click();
        return int(dialog.ModalResult());
    };
    const struct {
        int row;
        char hedge;
    } cases[] = {{1, '3'}, {2, '2'}, {0, '1'}}; // 保值, 套利 (IF only), 投机
    for (const auto& c : cases) {
        ASSERT_GT(keys.ComboBoxHedge->Items()->Count(), c.row);
        keys.ComboBoxHedge->SetItemIndex(c.row);
        keys.ComboBoxHedgeChange();
        keys.XPButton58->Click();
        ASSERT_EQ(ConditionOrders.GetSize(), 1) << c.hedge;
        EXPECT_EQ(ConditionOrders.GetData()[0].HedgeFlag, c.hedge);
        const size_t before = Inserts().size();
        const int journal = int(broker->Journal().size());
        ASSERT_TRUE(engine->FireConditionOrder(0, contract));
        engine->tasks.Start();
        const std::vector<std::string> inserts = Inserts(journal + 1);
        ASSERT_EQ(inserts.size(), before + 1) << c.hedge;
        // code|direction|offset|hedge|price|volume
        EXPECT_EQ(inserts.back().substr(0, 13), std::string("IF2612|0|0|") + c.hedge + "|") << inserts.back();
        const std::vector<std::string> logged = TradeLogOf(3011); // the journal's insert record says the same
        ASSERT_FALSE(logged.empty());
        EXPECT_EQ(logged.back().substr(0, 13), std::string("IF2612|0|0|") + c.hedge + "|") << logged.back();
    }
}

}  // namespace
