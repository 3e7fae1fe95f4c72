// The fast order panel against the broker: the shortcut keys it shows and
// the tick values it saves, the checks of its direct order, the one-click
// quote keys, and a typed price that quotes do not overwrite.
#include "tradingui/orderentry2/OrderLayoutsFixture.h"

#include "controls/XPPushRadioButton.h"
#include "support/Screenshot.h"
#include "trading/records/Shortcuts.h"

namespace {

class FastPanel : public OrderLayoutsTest {
protected:
    void StartFast()
    {
        ASSERT_NO_FATAL_FAILURE(Start("2"));
        fast = layouts->fast.get();
        fast->XPComboBoxF1->SetText("IF2612");
        fast->XPComboBoxF1Exit(false);
    }

    int32_t SavedValue(uint8_t id)
    {
        LoadOptionShortcuts(engine->InvestorFolder()); // as the next login reads the file
        char key = 0;
        int32_t value = -1;
        GetOptionShortcut(id, &key, &value);
        return value;
    }

    std::vector<std::string> Items(TComboBox* combo)
    {
        std::vector<std::string> items;
        for (int i = 0; i < combo->Items()->Count(); ++i)
            items.push_back(GbkToUtf8(combo->Items()->Strings(i)));
        return items;
    }

    FastOrderPanel* fast = nullptr;
};

TEST_F(FastPanel, ShowsTheShortcutKeysAndSavesTheTickValuesToTheInvestorsFile)
{
    dir.Write("user/8001/Consign.ini", "[UI]\r\nOrderTag=20\r\n");
    ASSERT_NO_FATAL_FAILURE(StartFast());
    EXPECT_EQ(panel->Settings().OrderTag, 10); // the fast panel lists every order
    // The contract list holds the table in its order: a view's instrument selects its row.
    const int row = int(contract - ContractTable);
    ASSERT_EQ(fast->XPComboBoxF1->Items()->Count(), ContractCount);
    EXPECT_EQ(fast->XPComboBoxF1->Items()->Strings(row), "IF2612");
    ASSERT_TRUE(entry->SelectOrderInstrument(contract->Stock, false));
    EXPECT_EQ(fast->XPComboBoxF1->ItemIndex(), row);
    EXPECT_EQ(layouts->bar->XPComboBox8->Items()->Count(), ContractCount);

    EXPECT_EQ(Items(fast->XPComboBoxF9), (std::vector<std::string>{"1.买入", "3.卖出"}));
    EXPECT_EQ(Items(fast->XPComboBoxF10), (std::vector<std::string>{"1.订立", "2.转今", "3.转让"}));
    EXPECT_EQ(fast->LabelF57->Caption() + fast->LabelF58->Caption() + fast->LabelF60->Caption() +
                  fast->LabelF59->Caption(),
              "1234");

    fast->StepSpin(fast->XPUpDownF14, 1);
    fast->StepSpin(fast->XPUpDownF14, 1);
    EXPECT_EQ(fast->XPEditF20->Text(), "2");
    EXPECT_EQ(SavedValue(5), 2);
    EXPECT_EQ(SavedValue(7), 2);
    fast->XPEditF21->SetText("3");
    EXPECT_EQ(SavedValue(6), 3);
    EXPECT_EQ(SavedValue(8), 3);
    fast->ClearTicks(1);
    EXPECT_EQ(fast->XPEditF20->Text(), "0");
    EXPECT_EQ(SavedValue(5), 0);
    EXPECT_EQ(SavedValue(6), 3);

    // Typed ticks are digits only, however they come; a value the spin took
    // below zero keeps its sign and takes digits after it.
    fast->StepSpin(fast->XPUpDownF14, -1);
    ASSERT_EQ(fast->XPEditF20->Text(), "-1");
    const HWND ticks = fast->XPEditF20->Handle();
    for (char c : {'x', '2', '.'})
        SendMessage(ticks, WM_CHAR, WPARAM(c), 0);
    const std::string fullWidthFive = u8"５"_gbk;
    SendMessage(ticks, WM_IME_CHAR, WPARAM(uint8_t(fullWidthFive[0]) << 8 | uint8_t(fullWidthFive[1])), 0);
    Clipboard()->SetAsText("3a");
    SendMessage(ticks, WM_PASTE, 0, 0);
    EXPECT_EQ(fast->XPEditF20->Text(), "-12");
    EXPECT_EQ(SavedValue(5), -12);

    // The volume spin never goes below one lot.
    fast->XPEditF19->SetText("1");
    fast->StepSpin(fast->XPUpDownF13, -1);
    EXPECT_EQ(fast->XPEditF19->Text(), "1");

    frame->Show();
    panel->Panel7->SetBounds(0, 300, 1000, 260);
    GuiTest::DrawPending(fast->PanelF22->Handle());
    SaveScreenshot(fast->PanelF22->Handle(), "order-fast");
}

// The fast mode's order filter: F1 lists only cancellable orders without the
// choice of "全部"; F2 offers it again.
TEST_F(FastPanel, TheAllOrdersFilterIsHiddenOnF1AndShownOnF2)
{
    ASSERT_NO_FATAL_FAILURE(StartFast());
    TXPPushRadioButton* all = panel->tradeLists->XPPushRadioButton4;
    EXPECT_FALSE(all->Visible());
    ASSERT_TRUE(panel->Navigate(1));
    EXPECT_TRUE(all->Visible());
    ASSERT_TRUE(panel->Navigate(0));
    EXPECT_FALSE(all->Visible());
    EXPECT_TRUE(panel->tradeLists->XPPushRadioButton3->Checked());
}

TEST_F(FastPanel, DirectOrderSendsOnlyACheckedOrderWithTheShownSideAndOffset)
{
    ASSERT_NO_FATAL_FAILURE(StartFast());
    struct Case {
        const char* price;
        const char* volume;
        int direction, offset;
        const char* box; // "" when the order goes
    } cases[] = {
        {"3900.2", "2", 1, 1, ""},
        {"3900.25", "1", 0, 0, "下单价格应为 0.20 的倍数。  "},
        {"", "1", 0, 0, "请填入正确的下单价格。  "},
        {"3900.2", "0", 0, 0, "请填入正确的下单数量。  "},
        {"3900.2", "4x", 0, 0, "请填入正确的下单数量。  "},
        {"3900.2", "40000", 0, 0, "请填入正确的下单数量。  "},
        {"3900.4", "1", 0, 2, ""},
    };
    int sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.price) + " x " + c.volume);
        boxes.clear();
        fast->XPComboBoxF9->SetItemIndex(c.direction);
        fast->XPComboBoxF10->SetItemIndex(c.offset);
        fast->XPPriceEditF7->SetText(c.price);
        fast->XPEditF19->SetText(c.volume);
        const bool went = fast->XPButtonF53Click();
        EXPECT_EQ(went, c.box[0] == '\0');
        if (c.box[0]) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], c.box);
            // A refused order keeps what the trader typed.
            EXPECT_EQ(fast->XPPriceEditF7->Text(), c.price);
        } else {
            ++sent;
        }
    }
    const std::vector<std::string> orders = Inserts(sent);
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[0], "IF2612|1|3|1|3900.200|2");
    EXPECT_EQ(orders[1], "IF2612|0|1|1|3900.400|1");
    // ResetToOpen (on by default) puts the offset back on 订立 after an order.
    EXPECT_EQ(fast->XPComboBoxF10->ItemIndex(), 0);
    // Each order sent is logged before and after; refused ones not at all.
    EXPECT_EQ(TradeLogOf(3011), (std::vector<std::string>{"IF2612|1|3|1|3900.200|2|手动", "IF2612|0|1|1|3900.400|1|手动"}));
    // (The broker's later answers are logged under 3012 too.)
    std::vector<std::string> taken;
    for (const std::string& r : TradeLogOf(3012))
        if (r.find("下单完毕，委托号-") != std::string::npos)
            taken.push_back(r);
    EXPECT_EQ(taken.size(), 2u);
}

TEST_F(FastPanel, OneClickKeysSendOneOrderPerPressAtTheirRowsPriceMovedAgainstTheTrader)
{
    ASSERT_NO_FATAL_FAILURE(StartFast());
    // Switched on, the mode takes the contract of the active quote view.
    entry->activePaneInstrument = [this](STKPTR& p) {
        p = contract->Stock;
        return true;
    };
    fast->XPComboBoxF1->SetText("");
    fast->XPCheckBoxF5->SetChecked(true);
    EXPECT_EQ(fast->XPComboBoxF1->Text(), "IF2612");
    EXPECT_EQ(fast->XPPriceEditF7->Text(), "3900.40"); // the buy price by DefaultPrice 0: ask 1
    EXPECT_EQ(fast->XPEditF19->Text(), std::to_string(contract->DefVol));
    fast->XPEditF19->SetText("3");
    fast->XPEditF20->SetText("2");
    fast->XPEditF21->SetText("1");
    EXPECT_TRUE(fast->PanelF25->Visible());
    EXPECT_FALSE(fast->XPPriceEditF7->Visible());
    EXPECT_FALSE(fast->XPButtonF53->Visible());
    EXPECT_TRUE(fast->XPComboBoxF10->Visible()); // the offset sent stays in view
    EXPECT_FALSE(fast->XPEditF19->Enabled());
    EXPECT_LT(fast->PanelF24->Width(), 681);
    GuiTest::DrawPending(fast->PanelF22->Handle());
    SaveScreenshot(fast->PanelF22->Handle(), "order-fast-one-click");

    // id 5 ("1"): buy at ask 1 plus two ticks; held down, it sends nothing more.
    EXPECT_TRUE(entry->LayoutKey('1', false));
    EXPECT_TRUE(entry->LayoutKey('1', true));
    EXPECT_TRUE(entry->LayoutKey('1', true));
    // id 8 ("4" on the keypad): sell at ask 1 less one tick.
    EXPECT_TRUE(entry->LayoutKey(VK_NUMPAD4, false));
    // Not a quote key.
    EXPECT_FALSE(entry->LayoutKey('9', false));
    const std::vector<std::string> orders = Inserts(2);
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[0], "IF2612|0|0|1|3900.800|3");
    EXPECT_EQ(orders[1], "IF2612|1|0|1|3900.200|3");

    // Without a quote the key is refused with the manual order's words.
    SetQuote(3900.0, 0, 3900.2);
    boxes.clear();
    EXPECT_TRUE(entry->LayoutKey('1', false));
    EXPECT_EQ(boxes, (std::vector<std::string>{"卖一价为 0 ，请手工设定下单价格。"}));

    // Leaving one-click mode enables everything it disabled.
    fast->XPCheckBoxF5->SetChecked(false);
    for (TControl* c : std::initializer_list<TControl*>{fast->XPComboBoxF1, fast->XPComboBoxF9, fast->XPComboBoxF10,
                                                        fast->XPPriceEditF7, fast->XPEditF19, fast->XPEditF20,
                                                        fast->XPEditF21, fast->XPCheckBoxF4})
        EXPECT_TRUE(c->Enabled());
    EXPECT_TRUE(fast->XPPriceEditF7->Visible());
    EXPECT_FALSE(fast->PanelF25->Visible());
    EXPECT_EQ(fast->PanelF24->Width(), 681);
    EXPECT_FALSE(entry->LayoutKey('1', false));
}

TEST_F(FastPanel, ATypedOrSteppedPriceStaysUntilTheDirectionChanges)
{
    ASSERT_NO_FATAL_FAILURE(StartFast());
    auto tick = [&] { entry->UpdateOrderQuote(contract->Stock, nullptr); };
    ASSERT_TRUE(entry->SelectOrderInstrument(contract->Stock, false));
    tick();
    EXPECT_EQ(fast->XPPriceEditF7->Text(), "3900.40");
    SetQuote(3900.2, 3900.6, 3900.4);
    tick();
    EXPECT_EQ(fast->XPPriceEditF7->Text(), "3900.60"); // an untouched price follows every tick
    fast->XPPriceEditF7->SetText("3899.0");
    SetQuote(3900.8, 3901.0, 3900.9);
    tick();
    EXPECT_EQ(fast->XPPriceEditF7->Text(), "3899.0");

    // A new direction follows the quote again: the sell side's bid.
    fast->XPComboBoxF9->SetItemIndex(1);
    fast->XPComboBoxF9Change();
    EXPECT_EQ(fast->XPPriceEditF7->Text(), "3900.80");

    // A stepped price is the trader's too.
    fast->XPUpDownF12ChangingEx(-1);
    EXPECT_EQ(fast->XPPriceEditF7->Text(), "3900.60");
    SetQuote(3902.0, 3902.4, 3902.2);
    tick();
    EXPECT_EQ(fast->XPPriceEditF7->Text(), "3900.60");

    // Stepping down from one tick stays on one tick; an empty field starts from the last price.
    fast->XPPriceEditF7->SetText("0.1");
    fast->XPUpDownF12ChangingEx(-1);
    EXPECT_EQ(fast->XPPriceEditF7->Text(), "0.20");
    fast->XPPriceEditF7->SetText("");
    fast->XPUpDownF12ChangingEx(1);
    EXPECT_EQ(fast->XPPriceEditF7->Text(), "3902.40");
}

} // namespace

namespace {

TEST_F(FastPanel, TheQueryButtonIsHeldBackWithinTheIntervalAndTheContractExitQueriesSilently)
{
    ASSERT_NO_FATAL_FAILURE(StartFast());
    fast->XPPriceEditF7->SetText("3900.2");
    fast->XPButtonF54Click(true);
    EXPECT_TRUE(boxes.empty());
    fast->XPButtonF54Click(true);
    EXPECT_EQ(boxes, (std::vector<std::string>{"两次查询之间应间隔 10 秒。"}));

    // From the contract entry the guard and its box stay out.
    boxes.clear();
    entry->OrderInstrument = InvalidOrderInstrument();
    fast->XPComboBoxF1Exit(true);
    fast->XPButtonF54Click(false);
    EXPECT_TRUE(boxes.empty());
    // Only the open offset asks.
    fast->XPComboBoxF10->SetItemIndex(2);
    entry->LastMaxVolumeQueryTick = 0;
    fast->XPButtonF54Click(true);
    fast->XPButtonF54Click(true);
    EXPECT_TRUE(boxes.empty());
}

// "锁系统" locks as the panel's lock command does, but quietly: no notice, the login
// button keeps its caption.
TEST_F(FastPanel, ItsLockButtonLocksThePanelWithoutTheLockNotice)
{
    ASSERT_NO_FATAL_FAILURE(StartFast());
    const std::string caption = panel->XPButton5->Caption();
    panel->XPEdit5->SetText("typed");
    fast->XPButtonF55->Click();
    EXPECT_TRUE(panel->Locked());
    EXPECT_EQ(panel->Page(), kPanelLogin);
    EXPECT_EQ(panel->Label10->Caption(), "");
    EXPECT_EQ(panel->XPButton5->Caption(), caption);
    EXPECT_TRUE(panel->XPButton5->Enabled());
    EXPECT_TRUE(panel->XPEdit5->Enabled());
    EXPECT_TRUE(panel->XPEdit5->Text().empty());
}

} // namespace
