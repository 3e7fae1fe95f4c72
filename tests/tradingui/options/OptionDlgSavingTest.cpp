// Loading and saving the settings pages: every field round-trips through OK,
// the rules between the controls, the modes, the layouts, Cancel.
#include "OptionDlgFixture.h"

namespace {

TEST_F(OptionDlgTest, OkWithNothingChangedWritesBackEveryLoadedValue)
{
    trade.StopLPrice = 0;
    trade.StopPPrice = 3;
    trade.StopExpiredDefault = 0;
    trade.StopTriggerMethodL = 1;
    trade.StopTriggerMethodP = 0;
    trade.StopTrigger = 3;
    trade.StopTriggerP = 4;
    trade.PriceOffset = -3;
    trade.PriceOffsetS = 2;
    trade.PriceOffsetSSell = 5;
    trade.TimeOut = 7;
    trade.ReInputOrder = 0;
    trade.TimeOutS = 9;
    trade.ReInputOrderS = 1;
    trade.ActionOnLimit = 1;
    trade.DirectCancelOrder = false;
    trade.ResetToNow = true;
    trade.ResetToOpen = false;
    trade.Autopending1 = 2;
    trade.DefaultPrice = 1;
    trade.AutoAdjustPrice = 4;
    trade.SyncContract = false;
    trade.PlayDealSound = true;
    trade.DealSound = ".\\ding.wav";
    trade.ExpressOrder = true;
    trade.FloatUI = false; // docked: the float keys still come back as they were
    trade.FloatUIAutoHide = true;
    trade.QuickDeal = false;
    trade.Alpha = 30;
    trade.ClickOrderToClose = false;
    trade.FastClosePosition = true;
    trade.ResetUI = false;
    trade.UseLastClose = true;
    trade.AutoCancleOrder = true;
    trade.RefreshPrice = true;
    trade.ManualOffset = 6;
    trade.AutoLockSystem = 15;
    trade.OrderColor = 2;
    mode = 2;

    TOptionDlg& d = Open();
    EXPECT_TRUE(boxes.empty()) << "loading 一键下单 warns nobody";
    // What the trader sees.
    const struct {
        const char* name;
        bool shown;
        bool expected;
    } boxesShown[] = {
        {"XPCheckBox14 一键下单", d.XPCheckBox14->Checked(), true},
        {"XPCheckBox3 双击撤单", d.XPCheckBox3->Checked(), false},
        {"XPCheckBox16 自动隐藏", d.XPCheckBox16->Checked(), true},
        {"XPCheckBox17 下单工具栏", d.XPCheckBox17->Checked(), false},
        {"XPCheckBox4 撤单", d.XPCheckBox4->Checked(), true},
        {"XPCheckBox27 撤单并重新委托", d.XPCheckBox27->Checked(), false},
        {"XPCheckBox22 止损撤单", d.XPCheckBox22->Checked(), false},
        {"XPCheckBox29 止损撤单并重新委托", d.XPCheckBox29->Checked(), true},
        {"XPCheckBoxLock", d.XPCheckBoxLock->Checked(), true},
        {"XPCheckBox30 键盘下单", d.XPCheckBox30->Checked(), false},
        {"XPCheckBox25 (fast mode)", d.XPCheckBox25->Visible(), true},
    };
    for (const auto& b : boxesShown)
        EXPECT_EQ(b.shown, b.expected) << b.name;
    const struct {
        const char* name;
        std::string text;
        const char* expected;
    } fields[] = {
        {"XPEdit7 TimeOut", d.XPEdit7->Text(), "7"},     {"XPEdit9 re-order", d.XPEdit9->Text(), "5"},
        {"XPEdit3 TimeOutS", d.XPEdit3->Text(), "5"},    {"XPEdit13 re-order S", d.XPEdit13->Text(), "9"},
        {"XPEdit6 PriceOffset", d.XPEdit6->Text(), "-3"}, {"XPEdit15 AutoAdjustPrice", d.XPEdit15->Text(), "4"},
        {"XPEdit5 AutoLockSystem", d.XPEdit5->Text(), "15"}, {"XPEdit12 StopTrigger", d.XPEdit12->Text(), "3"},
    };
    for (const auto& f : fields)
        EXPECT_EQ(f.text, f.expected) << f.name;
    EXPECT_EQ(d.XPComboBoxAutopending->ItemIndex(), 2);
    EXPECT_EQ(d.XPComboBox7->ItemIndex(), 3);

    d.XPButton1Click();
    EXPECT_EQ(d.ModalResult(), mrOk);
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } written[] = {
        {"Script", "FloatUI", "0"},           {"Script", "FloatUIAutoHide", "1"},  {"Script", "QuickDeal", "0"},
        {"Script", "Alpha", "30"},            {"Config", "ExpressOrder", "1"},     {"Script", "DirectCancelOrder", "0"},
        {"Script", "ClickOrderToClose", "0"}, {"Script", "FastClosePosition", "1"}, {"Script", "ResetUI", "0"},
        {"Script", "ResetToNow", "1"},        {"Script", "ResetToOpen", "0"},      {"Script", "UseLastClose", "1"},
        {"Script", "StopLPrice", "0"},        {"Script", "StopPPrice", "3"},       {"Script", "ReInputOrder", "0"},
        {"Script", "ReInputOrderS", "1"},     {"Script", "ActionOnLimit", "1"},    {"Script", "ActionOnLimitS", "0"},
        {"Script", "StopExpiredDefault", "0"}, {"Script", "StopTriggerMethodL", "1"},
        {"Script", "StopTriggerMethodP", "0"}, {"Script", "SyncContract", "0"},    {"Script", "PlayDealSound", "1"},
        {"Script", "DealSound", ".\\ding.wav"}, {"Script", "Autopending1", "2"},   {"Script", "ManualOffset", "6"},
        {"Script", "FocusInputOrder", "<none>"}, {"Script", "PriceOffset", "-3"},  {"Script", "PriceOffsetReInOrder", "0"},
        {"Script", "PriceOffsetS", "2"},      {"Script", "PriceOffsetSSell", "5"}, {"Script", "PriceOffsetReInOrderS", "0"},
        {"Script", "TimeOut", "7"},           {"Script", "TimeOutS", "9"},         {"Script", "StopTrigger", "3"},
        {"Script", "StopTriggerP", "4"},      {"Script", "DefaultPrice", "1"},     {"Script", "RefreshPrice", "1"},
        {"Script", "AutoLockSystem", "15"},   {"Script", "AutoAdjustPrice", "4"},  {"Script", "AutoCancleOrder", "1"},
        {"Script", "OrderColor", "2"},
    };
    for (const auto& w : written)
        EXPECT_EQ(Investor(w.section, w.key), w.value) << w.section << " " << w.key;
    EXPECT_EQ(mode, 2) << "the fast mode survives an OK";
    EXPECT_EQ(GetPrivateProfileString("Script", "SimpleUI", "", "..\\cfg\\Consign.ini"), "2");
    EXPECT_EQ(trade.TimeOutS, 9);
    EXPECT_EQ(trade.QuickDeal, false);
}

TEST_F(OptionDlgTest, NumbersAreClampedAndTextThatIsNoNumberReadsZero)
{
    TOptionDlg& d = Open();
    const struct {
        const char* name;
        TXPCheckBox* box; // checked first when set
        TXPEdit* edit;
        const char* typed;
        const char* key;
        const char* stored;
    } cases[] = {
        {"lock entered 0", d.XPCheckBoxLock, d.XPEdit5, "0", "AutoLockSystem", "1"},
        {"adjust entered 50", d.XPCheckBoxAutoAdjustPrice, d.XPEdit15, "50", "AutoAdjustPrice", "20"},
        {"trigger entered 9", nullptr, d.XPEdit12, "9", "StopTrigger", "6"},
        {"trigger entered 0", nullptr, d.XPEdit4, "0", "StopTriggerP", "1"},
        {"time-out not a number", d.XPCheckBox4, d.XPEdit7, "abc", "TimeOut", "1"},
        {"offset not a number", d.XPCheckBox1, d.XPEdit6, "x1", "PriceOffset", "0"},
        {"empty stop offset", d.XPCheckBox21, d.XPEdit2, "", "PriceOffsetS", "0"},
    };
    for (const auto& c : cases) {
        if (c.box && !c.box->Checked())
            Toggle(c.box);
        c.edit->SetText(c.typed);
    }
    d.XPCheckBox27->SetChecked(false);
    d.XPButton1Click();
    for (const auto& c : cases)
        EXPECT_EQ(Investor("Script", c.key), c.stored) << c.name;
}

TEST_F(OptionDlgTest, UncheckedFieldsShowTheirRestingValueAndStoreZero)
{
    trade.AutoAdjustPrice = 0;
    trade.AutoLockSystem = 0;
    trade.TimeOut = 0;
    trade.ReInputOrder = 0;
    TOptionDlg& d = Open();
    EXPECT_FALSE(d.XPCheckBoxLock->Checked());
    EXPECT_EQ(d.XPEdit5->Text(), "5");
    EXPECT_FALSE(d.XPEdit5->Enabled());
    EXPECT_EQ(d.XPEdit15->Text(), "1");
    EXPECT_FALSE(d.XPEdit15->Enabled());
    EXPECT_EQ(d.XPEdit7->Text(), "5");
    EXPECT_EQ(d.XPEdit9->Text(), "5");
    d.XPButton1Click();
    EXPECT_EQ(Investor("Script", "AutoLockSystem"), "0");
    EXPECT_EQ(Investor("Script", "AutoAdjustPrice"), "0");
    EXPECT_EQ(Investor("Script", "TimeOut"), "0");
    EXPECT_EQ(Investor("Script", "ReInputOrder"), "0");
}

TEST_F(OptionDlgTest, KeyboardBoxSwitchesOnlyBetweenStandardAndKeyboardModes)
{
    const struct {
        int loaded;
        bool check;
        int mode;
        const char* simpleUI;
    } cases[] = {
        {1, false, 0, "1"}, {0, true, 1, "0"}, {0, false, 0, "1"}, {2, false, 2, "2"}, {3, false, 3, "3"}, {2, true, 1, "0"},
    };
    for (const auto& c : cases) {
        mode = c.loaded;
        TOptionDlg& d = Open();
        d.XPCheckBox30->SetChecked(c.check);
        d.XPButton1Click();
        EXPECT_EQ(mode, c.mode) << "loaded " << c.loaded;
        EXPECT_EQ(GetPrivateProfileString("Script", "SimpleUI", "", "..\\cfg\\Consign.ini"), c.simpleUI)
            << "loaded " << c.loaded;
    }
}

TEST_F(OptionDlgTest, HiddenTradingSystemChoiceKeepsItsValueAndExpressOrderWarnsOnlyWhenChecked)
{
    systemKind = 0;
    trade.Autopending1 = 1;
    TOptionDlg& d = Open();
    EXPECT_FALSE(d.XPComboBoxAutopending->Visible());
    EXPECT_FALSE(d.LabelAutopending->Visible());
    Toggle(d.XPCheckBox14);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "启用“一键下单”后，按下“买入”或“卖出”按钮时委托将直接发出，不再需要确认。  ");
    EXPECT_EQ(boxes[0].caption, "警告");
    Toggle(d.XPCheckBox14);
    EXPECT_EQ(boxes.size(), 1u);
    d.XPButton1Click();
    EXPECT_EQ(Investor("Script", "Autopending1"), "1");
}

TEST_F(OptionDlgTest, StopPricesAtTheirOwnLevelDisableTheAdjustments)
{
    trade.PriceOffsetS = 2;
    trade.PriceOffsetSSell = 3;
    TOptionDlg& d = Open();
    ShowTab(kPageStops);
    EXPECT_TRUE(d.XPCheckBox21->Checked());
    Pick(d.XPComboBox7, 1);
    EXPECT_TRUE(d.XPCheckBox21->Enabled()) << "one price still 对手价";
    Pick(d.XPComboBox8, 1);
    for (TControl* c : std::initializer_list<TControl*>{d.XPCheckBox21, d.XPCheckBox28, d.XPEdit2, d.XPEdit11})
        EXPECT_FALSE(c->Enabled());
    EXPECT_FALSE(d.XPCheckBox21->Checked());
    EXPECT_FALSE(d.XPCheckBox28->Checked());
    Pick(d.XPComboBox8, 0);
    EXPECT_TRUE(d.XPCheckBox21->Enabled());
    EXPECT_FALSE(d.XPCheckBox21->Checked());
    // Both edits come back with their boxes; an up-down waits for its box's tick.
    EXPECT_TRUE(d.XPEdit2->Enabled());
    EXPECT_TRUE(d.XPEdit11->Enabled());
    EXPECT_FALSE(d.XPUpDown3->Enabled());
    d.XPCheckBox21->SetChecked(true);
    EXPECT_TRUE(d.XPUpDown3->Enabled());
    d.XPCheckBox21->SetChecked(false);
    Pick(d.XPComboBox8, 1);
    d.XPButton1Click();
    EXPECT_EQ(Investor("Script", "PriceOffsetS"), "0");
    EXPECT_EQ(Investor("Script", "PriceOffsetSSell"), "0");
}

TEST_F(OptionDlgTest, TimeOutBoxesExcludeEachOther)
{
    trade.TimeOut = 8;
    trade.ReInputOrder = 0;
    TOptionDlg& d = Open();
    EXPECT_TRUE(d.XPCheckBox4->Checked());
    d.XPCheckBox27->SetChecked(true);
    EXPECT_FALSE(d.XPCheckBox4->Checked());
    EXPECT_EQ(d.XPEdit7->Text(), "5");
    d.XPEdit9->SetText("12");
    d.XPButton1Click();
    EXPECT_EQ(Investor("Script", "TimeOut"), "12");
    EXPECT_EQ(Investor("Script", "ReInputOrder"), "1");
}

TEST_F(OptionDlgTest, StoredReorderWithoutTimeShowsZeroAndStoresOne)
{
    trade.TimeOut = 0;
    trade.ReInputOrder = 1;
    TOptionDlg& d = Open();
    EXPECT_TRUE(d.XPCheckBox27->Checked());
    EXPECT_EQ(d.XPEdit9->Text(), "0");
    d.XPButton1Click();
    EXPECT_EQ(Investor("Script", "TimeOut"), "1");
}

TEST_F(OptionDlgTest, EqualLayoutsAreRefusedAndEveryLayoutChoiceIsWrittenAtOnce)
{
    trade.LayOut1 = 0;
    trade.LayOut2 = 1;
    TOptionDlg& d = Open();
    d.LayoutDropDown(d.XPComboBox4);
    d.XPComboBox4->SetItemIndex(2);
    d.LayoutChange(d.XPComboBox4);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Investor("UI", "LayOut1"), "2");
    d.LayoutDropDown(d.XPComboBox6);
    d.XPComboBox6->SetItemIndex(2);
    d.LayoutChange(d.XPComboBox6);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "请选择不同的版面!");
    EXPECT_EQ(boxes[0].caption, "提示");
    EXPECT_EQ(d.XPComboBox6->ItemIndex(), 1);
    EXPECT_EQ(Investor("UI", "LayOut2"), "1");
    d.XPRadioButton2->SetChecked(true);
    EXPECT_EQ(Investor("UI", "Left"), "1");
    EXPECT_FALSE(d.XPRadioButton1->Checked());
    d.XPRadioButton1->SetChecked(true);
    EXPECT_EQ(Investor("UI", "Left"), "0");
}

TEST_F(OptionDlgTest, CancelStoresNothingButKeepsWhatThePagesWrote)
{
    trade.DirectCancelOrder = true;
    TOptionDlg& d = Open();
    Toggle(d.XPCheckBox3);
    d.XPRadioButton2->SetChecked(true);
    ShowTab(kPageOpenLots);
    Select(d.XPListBox1, 0);
    d.XPListBox1Click();
    d.XPEdit16->SetText("4");
    d.XPButton34Click();
    ShowTab(kPageShortcuts);
    d.XPEdit17->SetText("1");
    d.XPEdit18->SetText("IF1506");
    d.XPButton34Click();
    dialog.reset(); // closed without OK

    EXPECT_TRUE(trade.DirectCancelOrder);
    EXPECT_EQ(Investor("Script", "DirectCancelOrder"), "<none>");
    EXPECT_EQ(Investor("UI", "Left"), "1");
    EXPECT_EQ(Investor("DefVol", "IF"), "4");
    EXPECT_EQ(ContractTable[2].DefVol, 4);
    EXPECT_EQ(Investor("ShortCut", "sc1"), "1,IF1506");
    EXPECT_EQ(ShortcutContracts.GetSize(), 1);
}

TEST_F(OptionDlgTest, HelpOpensTheWebPageOfTheShownPage)
{
    TOptionDlg& d = Open();
    const struct {
        int tab;
        const char* anchor;
    } cases[] = {{0, "#option1"}, {1, ""}, {2, "#option2"}, {4, "#defvol"}, {5, "#shortcut"}, {7, "#autostop"}};
    for (const auto& c : cases) {
        ShowTab(c.tab);
        opened.clear();
        d.Label55Click();
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].rfind("https://", 0), 0u) << opened[0];
        EXPECT_EQ(opened[0].substr(opened[0].find("option.htm") + 10), c.anchor);
    }
    EXPECT_TRUE(boxes.empty());
    openWorks = false;
    d.Label55Click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "无法启动浏览器。  ");
    EXPECT_EQ(boxes[0].caption, "错误");
    EXPECT_EQ(boxes[0].type & MB_ICONMASK, UINT(MB_ICONERROR));
}

TEST_F(OptionDlgTest, SoundButtonPlaysAnExistingFileThroughThePlayer)
{
    TOptionDlg& d = Open();
    d.XPEdit1->SetText("missing.wav");
    d.XPButton3Click();
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{"指定的声音文件不存在。  "});
    EXPECT_TRUE(sounds.empty());
    dir.Write("bin/deal.wav", MakeToneWave(440, 20));
    d.XPEdit1->SetText("deal.wav");
    d.XPButton3Click();
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_TRUE(sounds[0].async);
    EXPECT_EQ(boxes.size(), 1u);
}

} // namespace
