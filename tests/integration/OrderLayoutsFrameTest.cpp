// The keyboard layout and the quick-deal bar in the real main frame: digit
// keys reach the order buttons through the frame's key routing, a held key
// sends once, and the bar is built on the frame's own strip.
#include "integration/OrderEntryFrameFixture.h"

#include "foundation/ConfigureMgr.h"
#include "marketdata/SeriesSupport.h"
#include "pages/MultiViewMain.h"
#include "tradingui/FrameTradePanel.h"
#include "tradingui/orderentry/OrderEntryLayouts.h"

namespace {

// The keyboard layout logged in, IF2612 in its entry.
class KeyboardFrame : public OrderEntryFrame {
protected:
    void StartKeyboard()
    {
        dir.Write("cfg/Consign.ini", "[Script]\r\nSimpleUI=0\r\n");
        ASSERT_NO_FATAL_FAILURE(LogInToBoth());
        ASSERT_EQ(panel->orderEntry->Mode(), 1);
        keys = panel->orderEntry->layouts->keyboard.get();
        Frame()->SelectOrderInstrument(FindContract("IF2612")->Stock, 1);
        ASSERT_EQ(keys->ComboBox1->Text(), "IF2612");
    }

    KeyboardOrderLayout* keys = nullptr;
};

TEST_F(KeyboardFrame, KeyboardDigitsSendOneOrderPerPressAndTheBarSitsOnTheFramesStrip)
{
    ASSERT_NO_FATAL_FAILURE(StartKeyboard());
    TOrderEntry& entry = *panel->orderEntry;
    KeyboardOrderLayout& keys = *this->keys;
    ASSERT_TRUE(GuiPump([&] { return std::atof(keys.Label36->Caption().c_str()) > 0; }, 5000)) << "no quote";

    keys.XPEdit1->SetText("1");
    keys.XPButton32->SetFocus();
    auto press = [&](bool held) {
        MSG m{frame->Handle(), WM_KEYDOWN, '4', held ? LPARAM(1) | (LPARAM(1) << 30) : LPARAM(1), 0, {}};
        bool handled = false;
        frame->AppMessage(m, handled);
        return handled;
    };
    EXPECT_TRUE(press(false));
    EXPECT_TRUE(press(true));
    EXPECT_TRUE(press(true));
    ASSERT_TRUE(GuiPump([&] { return !broker->Journal().empty(); }, 3000));
    ASSERT_TRUE(WaitBrokerCaughtUp());
    ASSERT_EQ(broker->Journal().size(), 1u);
    EXPECT_NE(broker->Journal()[0].find("|IF2612|1|0|1|"), std::string::npos) << broker->Journal()[0];
    EXPECT_EQ(boxes.size(), 1u); // one confirmation

    // The bar is the frame's strip; it shows while the panel floats.
    ASSERT_NE(entry.layouts->bar, nullptr);
    EXPECT_EQ(entry.layouts->bar->PanelQuickDeal, frame->PanelQuickDeal);
    panel->FloatClick(true);
    EXPECT_TRUE(frame->PanelQuickDeal->Visible());
    EXPECT_EQ(entry.layouts->bar->XPComboBox8->Text(), "IF2612");
}

// After an idle pause the frame hands the keyboard layout's order area the
// keys as a click on its bare area does: 查可开 takes the focus, the arrows
// walk the buttons from there, and the area goes white once the focus leaves.
TEST_F(KeyboardFrame, TheIdleOrderAreaTakesTheKeysOnItsQueryButton)
{
    ASSERT_NO_FATAL_FAILURE(StartKeyboard());
    KeyboardOrderLayout& keys = *this->keys;
    keys.XPEdit1->SetFocus();
    GuiTest::PumpPosted();
    ASSERT_FALSE(keys.ButtonAreaLit());

    panel->FrameAccess()->FocusOrderEntry();
    EXPECT_TRUE(keys.XPButton39->Focused());
    EXPECT_TRUE(keys.ButtonAreaLit());
    keybd_event(VK_UP, 0, 0, 0);
    keybd_event(VK_UP, 0, KEYEVENTF_KEYUP, 0);
    GuiTest::PumpPosted();
    EXPECT_TRUE(keys.XPButton2->Focused());

    keys.XPEdit1->SetFocus();
    GuiTest::PumpPosted();
    EXPECT_FALSE(keys.ButtonAreaLit());
}

// Hidden by its menu item, the panel leaves the quick-deal bar trading on the
// frame's strip; the next start brings the panel back with it.
TEST_F(OrderEntryFrame, TheQuickDealBarOnATradingPageBringsThePanelBackAtTheNextStart)
{
    ASSERT_NO_FATAL_FAILURE(LogInToBoth());
    panel->FloatClick(true);
    ASSERT_TRUE(frame->PanelQuickDeal->Visible());
    frame->ToolButton17Click();
    ASSERT_FALSE(frame->N37->Checked());
    ASSERT_TRUE(frame->PanelQuickDeal->Visible());
    frame->Page()->PagePath = "..\\user\\ktpage3.ppg";  // the exit question, not the default page's
    boxAnswer = IDYES;
    frame->Close();
    EXPECT_EQ(ConfigureMgr::Instance()->GetInt(4, "Parameter", "Directbysell", -1), 1);
}

TEST_F(OrderEntryFrame, AOneClickKeyInTheFrameSendsOneOrderAtTheQuoteMovedByItsTicks)
{
    dir.Write("cfg/Consign.ini", "[Script]\r\nSimpleUI=2\r\n");
    ASSERT_NO_FATAL_FAILURE(LogInToBoth(0x10));
    TOrderEntry& entry = *panel->orderEntry;
    ASSERT_EQ(entry.Mode(), 2);
    FastOrderPanel& fast = *entry.layouts->fast;
    // Switched on, one-click mode takes the active quote view's contract.
    fast.XPCheckBoxF5->SetChecked(true);
    const CContractInfo* chosen = FindContract(fast.XPComboBoxF1->Text().c_str());
    ASSERT_NE(chosen, nullptr) << fast.XPComboBoxF1->Text();
    const CContractInfo& contract = *chosen;
    const std::string code(contract.Code);
    const RealQuoteRecord* quote = SeriesQuote(contract.Stock);
    ASSERT_TRUE(GuiPump([&] { return quote && quote->asks[0].price > 0; }, 5000)) << "no quote";
    fast.XPEditF19->SetText("2");
    fast.XPEditF20->SetText("3");

    // The quote road may move the ask until the key goes: read it at the press.
    double ask = 0;
    auto press = [&](bool held) {
        ask = double(quote->asks[0].price) / SeriesEntry(contract.Stock)->priceDivisor;
        MSG m{frame->Handle(), WM_KEYDOWN, '1', held ? LPARAM(1) | (LPARAM(1) << 30) : LPARAM(1), 0, {}};
        bool handled = false;
        frame->AppMessage(m, handled);
        return handled;
    };
    EXPECT_TRUE(press(false));
    const double sent = ask + 3 * contract.PriceTick;
    EXPECT_TRUE(press(true));
    ASSERT_TRUE(GuiPump([&] { return !broker->Journal().empty(); }, 3000));
    ASSERT_TRUE(WaitBrokerCaughtUp());
    ASSERT_EQ(broker->Journal().size(), 1u);
    char tail[64];
    std::snprintf(tail, sizeof tail, "|%s|0|0|1|%.3f|2", code.c_str(), sent);
    EXPECT_NE(broker->Journal()[0].find(tail), std::string::npos) << broker->Journal()[0];
    EXPECT_TRUE(boxes.empty()); // a direct order asks nothing
}

// A click into an edit of the pane gives it the keys: digits typed into 数量
// right after 查可开 make the volume, and none of them presses an order
// button, even when a key reaches the edit while the button area still
// counts as focused.
TEST_F(KeyboardFrame, DigitsTypedIntoTheVolumeAfterTheQueryAreTheVolume)
{
    ASSERT_NO_FATAL_FAILURE(StartKeyboard());
    KeyboardOrderLayout& keys = *this->keys;
    keys.ComboBox5->SetItemIndex(1);
    panel->orderEntry->ComboBox5Change();
    keys.XPEdit1->SetText("1");
    GuiTest::PointerClick(keys.XPButton39->Handle(), keys.XPButton39->Width() / 2, keys.XPButton39->Height() / 2);
    ASSERT_TRUE(GuiPump([&] { return keys.Label9->Caption().find(u8"可卖开"_gbk) != std::string::npos; }, 5000))
        << GbkToUtf8(keys.Label9->Caption());
    GuiTest::PointerClick(keys.XPEdit1->Handle(), keys.XPEdit1->Width() - 4, keys.XPEdit1->Height() / 2);
    EXPECT_TRUE(keys.XPEdit1->Focused());
    for (BYTE digit : {BYTE('2'), BYTE('0'), BYTE('7')}) {
        keybd_event(digit, 0, 0, 0);
        keybd_event(digit, 0, KEYEVENTF_KEYUP, 0);
    }
    GuiTest::PumpPosted();
    EXPECT_EQ(keys.XPEdit1->Text(), "1207");
    EXPECT_TRUE(boxes.empty()) << GbkToUtf8(boxes.empty() ? "" : boxes[0].text);

    // A key that reaches the edit is the edit's, whatever the focus record says.
    keys.XPButton39->SetFocus();
    MSG m{keys.XPEdit1->Handle(), WM_KEYDOWN, '5', 1, 0, {}};
    bool handled = false;
    frame->AppMessage(m, handled);
    EXPECT_FALSE(handled);
    ASSERT_TRUE(WaitBrokerCaughtUp());
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(broker->Journal().empty());
}

// A digit typed over a keyword, or over what a key left of one, replaces it:
// the order goes at the typed price.
TEST_F(KeyboardFrame, ADigitTypedOverAKeywordReplacesIt)
{
    ASSERT_NO_FATAL_FAILURE(StartKeyboard());
    KeyboardOrderLayout& keys = *this->keys;
    ASSERT_EQ(keys.ComboBox5->ItemIndex(), 0);
    keys.XPEdit1->SetText("1");
    keys.XPEdit2->SetText(u8"对手价"_gbk);
    GuiTest::PointerClick(keys.XPEdit2->Handle(), keys.XPEdit2->Width() - 4, keys.XPEdit2->Height() / 2);
    ASSERT_TRUE(keys.XPEdit2->Focused());
    for (BYTE key : {BYTE(VK_BACK), BYTE('3'), BYTE('9'), BYTE('0'), BYTE('1')}) {
        keybd_event(key, 0, 0, 0);
        keybd_event(key, 0, KEYEVENTF_KEYUP, 0);
    }
    GuiTest::PumpPosted();
    EXPECT_EQ(keys.XPEdit2->Text(), "3901");
    boxAnswer = IDYES;
    GuiTest::PointerClick(keys.XPButton32->Handle(), keys.XPButton32->Width() / 2, keys.XPButton32->Height() / 2);
    ASSERT_TRUE(GuiPump([&] { return !broker->Journal().empty(); }, 3000));
    EXPECT_NE(broker->Journal()[0].find("|IF2612|0|0|1|3901.000|"), std::string::npos) << broker->Journal()[0];
}

} // namespace
