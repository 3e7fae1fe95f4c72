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

}  // namespace
