// What joins the order entry to the rest of the panel: the "条件单" button of
// the standard and keyboard panes, the template's offset list, the keyboard
// pane's cancel-all, a condition-order row into the entry.
#include "tradingui/orderentry2/OrderLayoutsFixture.h"

#include "controls/XPListView.h"
#include "foundation/ConfigureMgr.h"
#include "platform/Ini.h"
#include "support/StartupOptions.h"
#include "controls/XPRadioButton.h"
#include "controls/XPTabControl.h"
#include "controls/XPTreeView.h"
#include "trading/auto/TConditionOrderPage.h"
#include "trading/auto/TSetConditionOrderDlg.h"
#include "trading/engine/CTradeEngine.h"
#include "tradingui/FrameTradePanel.h"
#include "tradingui/lists/TTradeLists.h"
#include "tradingui/options/TOptionDlg.h"
#include "controls/XPCheckBox.h"
#include "controls/XPPushRadioButton.h"

namespace {

class EntryConnections : public OrderLayoutsTest {
protected:
    void StartIn(const char* simpleUI)
    {
        ASSERT_NO_FATAL_FAILURE(Start(simpleUI));
        panel->Panel7->Show();
        panel->rights = 0x38;
        ASSERT_TRUE(entry->SelectOrderInstrument(contract->Stock, false));
        boxes.clear();
    }

    // The pane's contract, volume and price fields.
    TComboBox* ContractField() const { return entry->Mode() == 1 ? entry->ComboBox1 : entry->ComboBox1001; }
    TEdit* VolumeField() const { return entry->Mode() == 1 ? static_cast<TEdit*>(entry->XPEdit1) : entry->XPEdit1001; }
    TEdit* PriceField() const { return entry->Mode() == 1 ? static_cast<TEdit*>(entry->XPEdit2) : entry->XPEdit1002; }
    // The contract looked up as when the trader leaves the field.
    void LeaveContractField() { entry->RunHandler(entry->Mode() == 1 ? "ComboBox1Exit" : "ComboBox1001Exit", nullptr, 0); }
    void PressConditionButton()
    {
        if (entry->Mode() == 1)
            layouts->keyboard->XPButton58->Click();
        else
            entry->XPButton128->Click();
    }
};

// A sell close in each pane goes to the dialog as such; a refusal puts the
// focus on the field to correct; a kept order resets the pane's buttons,
// offset and price word and shows the condition page.
class ConditionButton : public EntryConnections, public ::testing::WithParamInterface<const char*> {};

TEST_P(ConditionButton, HandsThePanesOrderToTheDialogAndResetsThePane)
{
    {
        ASSERT_NO_FATAL_FAILURE(StartIn(GetParam()));
        engine->settings.ResetToNow = true;
        engine->settings.DefaultPrice = 1;

        const struct {
            const char* code;
            const char* price;
            const char* box;
            bool contractFocused;
        } refusals[] = {
            {"", "3900.2", "请先选择商品。  ", true},
            {"IF2612", "", "请填入正确的下单价格。  ", false},
            {"xx9999", "3900.2", "指定的商品不存在或不可交易。  ", true},
        };
        panel->ConditionOrderPage()->runDialog = [](TForm&) {
            ADD_FAILURE() << "a refused order reached the dialog";
            return int(mrCancel);
        };
        for (const auto& r : refusals) {
            // The keyboard pane empties the price of a contract it cannot trade.
            if (entry->Mode() == 1 && std::string(r.code) == "xx9999")
                continue;
            panel->XPTreeView1->SetFocus();
            boxes.clear();
            ContractField()->SetText(r.code);
            LeaveContractField();
            PriceField()->SetText(r.price);
            PressConditionButton();
            EXPECT_EQ(boxes, std::vector<std::string>{r.box}) << GbkToUtf8(PriceField()->Text());
            EXPECT_TRUE((r.contractFocused ? static_cast<TWinControl*>(ContractField())
                                           : static_cast<TWinControl*>(PriceField()))
                            ->Focused())
                << r.box;
        }

        // Only "sell close" left: the pane says sell, close.
        ContractField()->SetText("IF2612");
        LeaveContractField();
        PriceField()->SetText("3900.2");
        VolumeField()->SetText("2");
        if (entry->Mode() == 1) {
            for (TXPButton* b : entry->orderKeys)
                b->SetEnabled(b == layouts->keyboard->XPButton35);
        } else {
            entry->ComboBox1002->SetItemIndex(2); // "3.转让"
            entry->XPButton1032->SetEnabled(false);
        }
        boxes.clear();
        int dialogs = 0;
        panel->ConditionOrderPage()->runDialog = [&](TForm& form) {
            ++dialogs;
            auto& d = static_cast<TSetConditionOrderDlg&>(form);
            EXPECT_TRUE(d.XPRadioButton2->Checked()); // 卖出
            EXPECT_TRUE(d.XPRadioButton5->Checked()); // 转让
            EXPECT_EQ(d.XPPriceEdit1->Text(), "3900.2");
            EXPECT_EQ(d.XPEdit3->Text(), "2");
            d.XPPriceEdit2->SetText("3901");
            d.XPButton1->Click();
            return int(d.ModalResult());
        };
        const int before = ConditionOrders.GetSize();
        PressConditionButton();
        EXPECT_EQ(dialogs, 1);
        ASSERT_EQ(ConditionOrders.GetSize(), before + 1) << (boxes.empty() ? "" : boxes.back());
        const ConditionOrder& kept = ConditionOrders.GetData()[before];
        EXPECT_EQ(kept.Direction, '1');
        EXPECT_EQ(kept.OffsetFlag, '1');
        EXPECT_EQ(kept.Volume, 2);
        EXPECT_EQ(panel->Page(), kPanelConditions);

        // Back as after an order: every button, "订立", the default price word.
        if (entry->Mode() == 1) {
            for (TXPButton* b : entry->orderKeys)
                EXPECT_TRUE(b->Enabled());
            EXPECT_EQ(entry->KbdPriceKeyword, 1);
        } else {
            EXPECT_TRUE(entry->XPButton1032->Enabled());
            EXPECT_EQ(GbkToUtf8(entry->ComboBox1002->Text()), "1.订立");
            EXPECT_EQ(entry->StdPriceKeyword, 1);
        }
        EXPECT_EQ(GbkToUtf8(PriceField()->Text()), "挂单价");
        ConditionOrders.RemoveAll();
    }
}

// "1" the standard pane, "0" the keyboard pane.
INSTANTIATE_TEST_SUITE_P(Panes, ConditionButton, ::testing::Values("1", "0"));

// The template's list replaces the standard pane's rows unless the chart
// price mode of the program's start keeps them; a listed "转昨" names the
// close of yesterday's lots.
TEST_F(EntryConnections, TheStandardOffsetsFollowTheTemplatesList)
{
    ASSERT_NO_FATAL_FAILURE(StartIn("1"));
    const ScopedGrapPriceMode startMode;
    const struct {
        const char* list; // null: no key
        int grapPriceMode;
        std::vector<std::string> items;
    } cases[] = {
        {nullptr, 0, {"订立", "转让"}},
        {"订立,转让,转今", 0, {"订立", "转让", "转今"}},
        {"订立,转昨", 0, {"订立", "转昨"}},
        {"转让,,订立", 0, {"转让", "订立"}},
        {"订立,转昨", 1, {"1.订立", "2.转今", "3.转让"}},
    };
    auto setUp = [&] {
        entry->ComboBox1002->Items()->Clear();
        for (const char* form : {"1.订立", "2.转今", "3.转让"})
            entry->ComboBox1002->Items()->Add(Utf8ToGbk(form));
        entry->SetupInvestor();
        std::vector<std::string> items;
        for (int i = 0; i < entry->ComboBox1002->Items()->Count(); ++i)
            items.push_back(GbkToUtf8(entry->ComboBox1002->Items()->Strings(i)));
        return items;
    };
    for (const auto& c : cases) {
        dir.Write("cfg/Consign.ini", c.list ? "[UI]\r\nOffsetFlagList=" + Utf8ToGbk(c.list) + "\r\n" : "");
        dir.Write("cfg/Trading.ini", "[Option]\r\nGrapPriceMode=" + std::to_string(c.grapPriceMode) + "\r\n");
        LoadGrapPriceMode(); // the next start
        EXPECT_EQ(setUp(), c.items) << (c.list ? c.list : "(none)");
        EXPECT_EQ(GetOffsetKind(entry->ComboBox1002->Text()), kOffsetOpen) << (c.list ? c.list : "(none)");
    }
    // The mode changed in the file while the program runs waits for the next start.
    dir.Write("cfg/Consign.ini", "[UI]\r\nOffsetFlagList=" + u8"订立,转昨"_gbk + "\r\n");
    dir.Write("cfg/Trading.ini", "[Option]\r\nGrapPriceMode=0\r\n");
    EXPECT_EQ(setUp(), (std::vector<std::string>{"1.订立", "2.转今", "3.转让"}));
    LoadGrapPriceMode();
    EXPECT_EQ(setUp(), (std::vector<std::string>{"订立", "转昨"}));

    // The condition order takes the chosen item's kind, not its row.
    dir.Write("cfg/Consign.ini", "[UI]\r\nOffsetFlagList=" + u8"订立,转让"_gbk + "\r\n");
    entry->SetupInvestor();
    entry->ComboBox1002->SetItemIndex(1);
    entry->XPEdit1002->SetText("3900.2");
    bool closes = false;
    panel->ConditionOrderPage()->runDialog = [&](TForm& form) {
        closes = static_cast<TSetConditionOrderDlg&>(form).XPRadioButton5->Checked(); // 转让
        return int(mrCancel);
    };
    entry->XPButton128->Click();
    EXPECT_TRUE(closes);

    // "转昨" listed: yesterday's copper closes with it.
    dir.Write("cfg/Consign.ini", "[UI]\r\nOffsetFlagList=" + u8"订立,转今,转昨"_gbk + "\r\n");
    entry->SetupInvestor();
    ASSERT_TRUE(GuiTest::PumpUntil([] { return Positions.GetSize() >= 1; }, 3000));
    int yesterday = -1;
    for (int i = 0; i < Positions.GetSize() && yesterday < 0; ++i)
        if (std::string(Positions.GetData()[i].Code) == "cu2602")
            yesterday = i;
    ASSERT_GE(yesterday, 0);
    panel->tradeLists->XPListView3->SetFocus(); // the row's double-click
    panel->rowEntry->ClosePosition(Positions.GetData()[yesterday]);
    EXPECT_EQ(GbkToUtf8(entry->ComboBox1002->Text()), "转昨");
}

// The site may take market orders and the maximum-volume query away.
TEST_F(EntryConnections, MarketOrdersAndTheVolumeQueryFollowTheSitesSwitches)
{
    ASSERT_NO_FATAL_FAILURE(StartIn("1"));
    struct Case {
        const char *consign, *trading, *userTrading;
        std::vector<std::string> types;
        bool query;
    };
    const Case cases[] = {
        {"", "", "", {"限价", "市价"}, true},
        {"[UI]\r\nAllowMarketPrice=0\r\n", "[Option]\r\nAllowQuaryMaxVol=0\r\n", "", {"限价"}, false},
        {"[UI]\r\nAllowMarketPrice=1\r\n", "[Option]\r\nAllowQuaryMaxVol=1\r\n", "", {"限价", "市价"}, true},
        // The user's copy of Trading.ini wins over the shipped one.
        {"", "[Option]\r\nAllowQuaryMaxVol=1\r\n", "0", {"限价", "市价"}, false},
        {"", "[Option]\r\nAllowQuaryMaxVol=0\r\n", "1", {"限价", "市价"}, true},
    };
    for (const Case& c : cases) {
        dir.Write("cfg/Consign.ini", c.consign);
        dir.Write("cfg/Trading.ini", c.trading);
        ConfigureMgr::DeleteKey("Option", "AllowQuaryMaxVol", ConfigureMgr::UserPath(8));
        if (*c.userTrading)
            WritePrivateProfileString("Option", "AllowQuaryMaxVol", c.userTrading, ConfigureMgr::UserPath(8));
        entry->SetupInvestor();
        std::vector<std::string> types;
        for (int i = 0; i < entry->ComboBox1005->Items()->Count(); ++i)
            types.push_back(GbkToUtf8(entry->ComboBox1005->Items()->Strings(i)));
        EXPECT_EQ(types, c.types) << c.consign;
        EXPECT_EQ(entry->ComboBox1005->ItemIndex(), 0);
        EXPECT_EQ(entry->XPButton1026->Enabled(), c.query) << c.trading;
        EXPECT_EQ(entry->XPButton39->Enabled(), c.query) << c.trading;
    }
    ConfigureMgr::DeleteKey("Option", "AllowQuaryMaxVol", ConfigureMgr::UserPath(8));
}

// The pause between two rate-limited queries is the site's as the login page
// read it: an investor's own [UI] QueryInterval does not shorten it, and an
// edit of the site's file waits for the next login page.
TEST_F(EntryConnections, TheQueryIntervalIsTheSitesAsTheLoginPageReadIt)
{
    ASSERT_NO_FATAL_FAILURE(StartIn("1"));
    WritePrivateProfileString("UI", "QueryInterval", "1", "../user/8001/Consign.ini");
    WritePrivateProfileString("UI", "QueryInterval", "25", "../cfg/Consign.ini");
    entry->SetupInvestor();
    // Still the 10 seconds of the login page, for the volume query and the lists alike.
    entry->XPButton1026->Click();
    entry->XPButton1026->Click();
    EXPECT_EQ(GbkToUtf8(entry->Label1005->Caption()), "两次查询之间应间隔 10 秒。");
    boxes.clear();
    panel->tradeLists->RefreshClick();
    panel->tradeLists->RefreshClick();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().rfind("为减轻对交易服务器的压力，两次查询之间应间隔 10 秒。", 0), 0u);

    panel->Reset(0);
    EXPECT_EQ(entry->engine.MaxVolumeQueryInterval, 25000u);
}

TEST_F(EntryConnections, TheArbitrageTabIsThereInTheArbitrageModeOnly)
{
    ASSERT_NO_FATAL_FAILURE(StartIn("1"));
    TXPPushRadioButton* arbitrage = panel->tradeLists->XPPushRadioButton2;
    for (int mode : {0, 1, 2, 3, 0}) {
        arbitrage->SetChecked(true);
        panel->ChooseMode(mode);
        panel->Reset(1);
        EXPECT_EQ(arbitrage->Visible(), mode == 3) << mode;
        // A hidden tab leaves every position listed.
        EXPECT_EQ(panel->tradeLists->XPPushRadioButton1->Checked(), mode != 3) << mode;
    }
}

// After a box or a dialog the standard and keyboard layouts take the keys
// back in their pane on the four order pages while it is open, docked or
// floating; folded, on the other pages and in the fast and arbitrage
// layouts the tree (docked) or the tab strip (floating) takes them.
TEST_F(EntryConnections, TheTradingPanelHandsTheKeysBackToThePaneOrTheNavigation)
{
    ASSERT_NO_FATAL_FAILURE(StartIn("1"));
    enum Pane { Open, Folded, Floating, FloatingFolded };
    enum Owner { Contract, MaxVolume, Tree, Tabs };
    const struct {
        int mode, page;
        Pane pane;
        Owner owner;
    } cases[] = {
        {0, 12, Open, Contract},     {0, 13, Open, Contract},       {0, 15, Floating, Contract},
        {0, 14, Folded, Tree},       {0, 12, FloatingFolded, Tabs}, {0, 16, Open, Tree},
        {0, 22, Floating, Tabs},     {1, 12, Open, MaxVolume},      {1, 14, Floating, MaxVolume},
        {1, 15, Folded, Tree},       {1, 13, FloatingFolded, Tabs}, {1, 19, Open, Tree},
        {1, 17, Floating, Tabs},     {2, 12, Open, Tree},           {2, 15, Floating, Tabs},
        {2, 13, Folded, Tree},       {3, 12, Open, Tree},           {3, 14, Floating, Tabs},
    };
    for (const auto& c : cases) {
        const bool floating = c.pane == Floating || c.pane == FloatingFolded;
        const bool folded = c.pane == Folded || c.pane == FloatingFolded;
        if (floating != !panel->Docked())
            panel->FloatClick(true);
        if (folded != panel->Settings().HideTradePanel)
            panel->XPButton48Click();
        panel->ChooseMode(c.mode);
        panel->ShowPage(c.page);
        panel->Layout();
        panel->XPButtonCmdLock->SetFocus();
        ASSERT_TRUE(panel->XPButtonCmdLock->Focused());
        panel->Activate();
        TWinControl* const owners[] = {entry->ComboBox1001, layouts->keyboard->XPButton39, panel->XPTreeView1,
                                       panel->XPTabControl1};
        EXPECT_TRUE(owners[c.owner]->Focused()) << c.mode << " " << c.page << " " << c.pane;
    }
}

// 全部撤单 and the key 0 of the keyboard pane cancel every open order; a
// row of the active condition orders puts its contract into the pane.
TEST_F(EntryConnections, TheKeyboardPaneCancelsAllAndTakesAConditionOrdersContract)
{
    ASSERT_NO_FATAL_FAILURE(StartIn("0"));
    for (auto cancelAll : {std::function<void()>([&] { layouts->keyboard->XPButton38->Click(); }),
                           std::function<void()>([&] { panel->FrameAccess()->Run("OnOrderCancelAllClick", nullptr); })}) {
        std::string ref;
        ASSERT_TRUE(engine->InsertOrder({"IF2612", "CFFEX", 3600.0, 1, '0', '0', '1', '2', ""}, ref));
        ASSERT_TRUE(GuiTest::PumpUntil([&] { return engine->orders.FindByRef(ref.c_str()) >= 0; }, 5000));
        ASSERT_TRUE(WaitBrokerCaughtUp());
        const size_t before = broker->Journal().size();
        cancelAll();
        ASSERT_TRUE(GuiTest::PumpUntil([&] { return broker->Journal().size() > before; }, 3000));
        EXPECT_EQ(broker->Journal().back().rfind("CANCEL|", 0), 0u) << broker->Journal().back();
        ASSERT_TRUE(WaitBrokerCaughtUp());
    }

    ConditionOrder order{};
    std::strcpy(order.Code, "cu2602");
    order.Direction = '0';
    order.OffsetFlag = '0';
    order.Volume = 1;
    order.Stock = FindContract("cu2602")->Stock;
    order.StateBits = 1; // only a paused order hands its contract over
    ConditionOrders.Add(order);
    TConditionOrderPage& page = *panel->ConditionOrderPage();
    page.XPTabControl4->SetTabIndex(0);
    page.Fill();
    ASSERT_EQ(page.XPListViewConditionOrder->Items()->Count(), 1);
    page.XPListViewConditionOrder->Items()->Item(0)->SetSelected(true);
    EXPECT_EQ(entry->ComboBox1->Text(), "cu2602");
    EXPECT_EQ(entry->OrderInstrument, FindContract("cu2602")->Stock);
    ConditionOrders.RemoveAll();
}

} // namespace

namespace {

// A shortcut saved in the trade options expands when typed into the active
// pane's contract field and into the quick-deal bar's, which hands the code on.
class ShortcutTyped : public EntryConnections, public ::testing::WithParamInterface<const char*> {};

TEST_P(ShortcutTyped, ExpandsInThePanesAndTheBarsContractField)
{
    ASSERT_NO_FATAL_FAILURE(StartIn(GetParam()));
    ShortContractName s{};
    std::memcpy(s.Code, "hs", 2);
    std::memcpy(s.Name, "IF2612", 6);
    ShortcutContracts.Add(s);
    TComboBox* pane = entry->Mode() == 1 ? static_cast<TComboBox*>(entry->ComboBox1)
                      : entry->Mode() == 2 ? static_cast<TComboBox*>(entry->XPComboBoxF1)
                                           : static_cast<TComboBox*>(entry->ComboBox1001);
    pane->SetText("");
    pane->SetText("HS");
    EXPECT_EQ(pane->Text(), "IF2612");

    ASSERT_NE(layouts->bar, nullptr);
    if (entry->Mode() == 2)
        return; // the bar hides with the fast panel
    pane->SetText("");
    layouts->bar->XPComboBox8->SetText("hs");
    EXPECT_EQ(layouts->bar->XPComboBox8->Text(), "IF2612");
    EXPECT_EQ(pane->Text(), "IF2612");
}

// "1" standard, "0" keyboard, "2" fast.
INSTANTIATE_TEST_SUITE_P(Panes, ShortcutTyped, ::testing::Values("1", "0", "2"));

} // namespace

namespace {

// The options dialog answered by a timer: the keyboard box set, then OK.
void RunOptionDialog(TTradePanel& panel, bool keyboard)
{
    TTimer answer(nullptr);
    answer.SetInterval(5);
    answer.OnTimer = [&](TObject*) {
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (auto* d = dynamic_cast<TOptionDlg*>(Screen->Forms(i)); d && d->Visible() && d->ModalResult() == mrNone) {
                d->XPCheckBox30->SetChecked(keyboard);
                d->XPButton1->Click();
            }
    };
    panel.OpenOptionDialog();
}

// Switching the keyboard mode off in the options carries the typed contract
// to the standard pane; switching it on takes the entry's instrument.
TEST_F(EntryConnections, TheOptionsDialogCarriesTheContractBetweenThePanes)
{
    ASSERT_NO_FATAL_FAILURE(StartIn("0"));
    entry->ComboBox1001->SetText("");
    entry->ComboBox1->SetText("cu2602");
    RunOptionDialog(*panel, false);
    ASSERT_EQ(entry->Mode(), 0);
    EXPECT_EQ(entry->ComboBox1001->Text(), "cu2602");
    EXPECT_EQ(GbkToUtf8(entry->XPEdit1002->Text()), "对手价");
    EXPECT_EQ(GbkToUtf8(entry->ComboBox1002->Text()), "1.订立");

    // The pane has the keys back: another contract typed switches on leaving it.
    ASSERT_TRUE(entry->ComboBox1001->Focused());
    entry->ComboBox1001->SetText("IF2612");
    ASSERT_TRUE(SameOrderInstrument(entry->OrderInstrument, contract->Stock));
    entry->XPEdit2->SetText("3900.2");
    boxes.clear();
    RunOptionDialog(*panel, true);
    ASSERT_EQ(entry->Mode(), 1);
    EXPECT_EQ(entry->ComboBox1->Text(), "IF2612");
    EXPECT_EQ(entry->XPEdit2->Text(), "");
    EXPECT_EQ(entry->ComboBox5->ItemIndex(), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("您已启用“键盘下单”", 0), 0u) << boxes[0];
}

} // namespace
