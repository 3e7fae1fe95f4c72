// Pages 3 to 7: per-product stops, lots and hedge flags written at once;
// contract shortcuts and option keys; the tab strip with speculation only.
#include "OptionDlgFixture.h"

#include "support/Screenshot.h"

namespace {

TEST_F(OptionDlgTest, AutoStopPageListsFourLinesPerProduct)
{
    SetContracts({"IF1506", "IF1509", "IF1512", "cu1507", "SR609", "ABCDEFG1", "ABCDEFG2"});
    ContractTable[3].SellStopLossTicks = 7;
    TOptionDlg& d = Open();
    const std::vector<std::string> lines = Lines(d.XPListBox2);
    ASSERT_EQ(lines.size(), 5u * 4u) << "IF, cu, SR and each long code on its own";
    EXPECT_EQ(lines[0], " IF    买  : 损   0     盈   0     浮   0");
    EXPECT_EQ(lines[5], " cu      卖: 损   7     盈   0     浮   0");
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(lines[12].substr(0, 10), " ABCDEFG1 ");
    EXPECT_EQ(lines[16].substr(0, 10), " ABCDEFG2 ");
    EXPECT_EQ(GbkToUtf8(d.Label52->Caption()), "------");
}

TEST_F(OptionDlgTest, ChangingAProductsStopWritesItAndCopiesItToEveryContract)
{
    TOptionDlg& d = Open();
    ShowTab(kPageAutoStops);
    d.XPButton37Click();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"请先选择商品。  "});
    boxes.clear();

    Select(d.XPListBox2, 1); // IF, sell
    d.XPListBox2Click();
    EXPECT_EQ(GbkToUtf8(d.Label52->Caption()), "IF");
    EXPECT_EQ(GbkToUtf8(d.Label53->Caption()), "卖");
    d.XPEdit20->SetText("0");
    d.XPEdit23->SetText("5");
    d.XPButton37Click();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"浮动止损必须与止损配合使用，请填写止损数值。  "});
    EXPECT_EQ(Investor("AutoSellStop", "IF"), "<none>");

    d.XPEdit20->SetText("10");
    d.XPEdit22->SetText("0");
    d.XPButton37Click();
    EXPECT_EQ(Investor("AutoSellStop", "IF"), "10,0,5");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ContractTable[i].SellStopLossTicks, 10u);
        EXPECT_EQ(ContractTable[i].SellFloatTicks, 5u);
        EXPECT_EQ(ContractTable[i].BuyStopLossTicks, 0u);
    }
    EXPECT_EQ(ContractTable[3].SellStopLossTicks, 0u) << "cu is another product";
    EXPECT_EQ(GbkToUtf8(d.XPListBox2->Items()->Strings(1)), " IF      卖: 损  10     盈   0     浮   5");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].key, "IF");
    EXPECT_EQ(logged[0].side, '3');

    // The same values again write nothing.
    WritePrivateProfileString("AutoSellStop", "IF", nullptr, kInvestorFile);
    d.XPButton37Click();
    EXPECT_EQ(Investor("AutoSellStop", "IF"), "<none>");

    // A product of one contract is logged as well; OK on this tab applies silently.
    Select(d.XPListBox2, 8); // SR, buy
    d.XPListBox2Click();
    d.XPEdit20->SetText("3");
    d.XPEdit22->SetText("99999");
    boxes.clear();
    d.XPButton1Click();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Investor("AutoBuyStop", "SR"), "3,32767,0");
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[1].key, "SR");
    EXPECT_EQ(logged[1].side, '2');
}

TEST_F(OptionDlgTest, ResetAsksFirstAndKeepsSidesInLineAfterwards)
{
    ContractTable[3].BuyStopLossTicks = 4;
    TOptionDlg& d = Open();
    ShowTab(kPageAutoStops);
    EXPECT_TRUE(d.XPButton5->Visible());
    answer = IDNO;
    d.XPButton5Click();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"删除所有品种的自动止损止盈设置，是否确认？  "});
    EXPECT_EQ(ContractTable[3].BuyStopLossTicks, 4u);
    answer = IDYES;
    d.XPButton5Click();
    EXPECT_EQ(ContractTable[3].BuyStopLossTicks, 0u);
    EXPECT_EQ(Investor("AutoBuyStop", "cu"), "0,0,0");
    EXPECT_EQ(Investor("AutoSellStop", "IF"), "0,0,0");
    EXPECT_EQ(d.XPListBox2->Count(), 12);

    Select(d.XPListBox2, 5); // the sell line of the second product
    d.XPListBox2Click();
    d.XPEdit20->SetText("8");
    d.XPButton37Click();
    EXPECT_EQ(Investor("AutoSellStop", "cu"), "8,0,0");
    EXPECT_EQ(ContractTable[3].SellStopLossTicks, 8u);
    EXPECT_EQ(ContractTable[3].BuyStopLossTicks, 0u);
}

TEST_F(OptionDlgTest, ContractTableReloadedWhileOpenLeavesLinesOfGoneContractsInert)
{
    TOptionDlg& d = Open();
    ShowTab(kPageAutoStops);
    SetContracts({"IF1506"}); // the engine's answer to a new contract query
    Select(d.XPListBox2, 5);
    d.XPListBox2Click();
    d.XPEdit20->SetText("4");
    d.XPButton37Click();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"请先选择商品。  "});
    EXPECT_EQ(Investor("AutoSellStop", "cu"), "<none>");
    ShowTab(kPageOpenLots);
    EXPECT_EQ(Lines(d.XPListBox1), std::vector<std::string>{"IF : 1"});
}

TEST_F(OptionDlgTest, LotsPagesShowOneLinePerProductAndChangeTheWholeProduct)
{
    ContractTable[3].DefCloseVol = 2;
    TOptionDlg& d = Open();
    ShowTab(kPageOpenLots);
    EXPECT_EQ(Lines(d.XPListBox1), (std::vector<std::string>{"IF : 1", "cu : 1", "SR : 1"}));
    EXPECT_EQ(d.XPUpDown8->Min, 1);
    EXPECT_EQ(d.XPButton34->Left(), 192);
    Select(d.XPListBox1, 0);
    d.XPListBox1Click();
    // Four columns of products: a chosen line is a quarter of the list wide.
    d.Show();
    ProcessMessages();
    HDC dc = GetDC(d.XPListBox1->Handle());
    const int y = d.XPListBox1->ItemRect(0).top + 3, w = d.XPListBox1->Width();
    EXPECT_NE(GetPixel(dc, w / 8, y), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, w * 5 / 8, y), RGB(255, 255, 255));
    ReleaseDC(d.XPListBox1->Handle(), dc);
    d.XPEdit16->SetText("3");
    d.XPButton34Click();
    EXPECT_EQ(Investor("DefVol", "IF"), "3");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ContractTable[i].DefVol, 3);
    EXPECT_EQ(ContractTable[3].DefVol, 1);
    EXPECT_EQ(GbkToUtf8(d.XPListBox1->Items()->Strings(0)), "IF : 3");

    ShowTab(kPageCloseLots);
    EXPECT_EQ(d.XPUpDown8->Min, 0);
    Select(d.XPListBox1, 1);
    d.XPListBox1Click();
    EXPECT_EQ(d.XPEdit16->Text(), "2");
    d.XPEdit16->SetText("0");
    d.XPButton34Click();
    EXPECT_EQ(Investor("DefCloseVol", "cu"), "0");

    answer = IDYES;
    ShowTab(kPageOpenLots);
    d.XPButton5Click();
    EXPECT_EQ(BoxTexts().back(), "将所有品种的默认开仓手数恢复为 1，是否确认？  ");
    EXPECT_EQ(ContractTable[1].DefVol, 1);
    EXPECT_EQ(Investor("DefVol", "IF"), "1");
    EXPECT_EQ(Lines(d.XPListBox1)[0], "IF : 1");
}

TEST_F(OptionDlgTest, HedgePageOffersArbitrageOnlyWhereTradedAndReplacesAStrayValue)
{
    ContractTable[3].DefaultHeage = 2; // cu with 套利, which cu does not offer
    TOptionDlg& d = Open();
    ShowTab(kPageHedge);
    EXPECT_EQ(Lines(d.XPListBox1), (std::vector<std::string>{"IF : 投机", "cu : 套利", "SR : 投机"}));
    EXPECT_FALSE(d.XPEdit16->Visible());
    EXPECT_EQ(d.XPComboBox9->Left(), d.Label36->Left() + d.Label36->Width() + 6);
    Select(d.XPListBox1, 0);
    d.XPListBox1Click();
    EXPECT_EQ(d.XPComboBox9->Items()->Count(), 3);
    Select(d.XPListBox1, 1);
    d.XPListBox1Click();
    EXPECT_EQ(d.XPComboBox9->Items()->Count(), 2);
    EXPECT_EQ(d.XPComboBox9->ItemIndex(), 0);
    d.XPButton34Click();
    EXPECT_EQ(Investor("DefaultHeage", "cu"), "0");
    EXPECT_EQ(ContractTable[3].DefaultHeage, 0);
    EXPECT_EQ(Lines(d.XPListBox1)[1], "cu : 投机");
}

TEST_F(OptionDlgTest, SpeculationOnlyLeavesSevenTabsWithShortcutsOnTheSeventh)
{
    TOptionDlg& eight = Open();
    EXPECT_EQ(eight.XPTabControl1->Tabs()->Count(), 8);
    dialog.reset();
    dir.Write("cfg/usersetting.ini", "[Trade]\nOnlySpeculation=1\n");
    ConfigureMgr::Instance()->ClearCaches();
    TOptionDlg& d = Open();
    ASSERT_EQ(d.XPTabControl1->Tabs()->Count(), 7);
    EXPECT_EQ(GbkToUtf8(d.XPTabControl1->Tabs()->Strings(6)), "快捷键");
    ShowTab(6);
    EXPECT_EQ(d.CurrentPage(), kPageShortcuts);
    EXPECT_TRUE(d.XPEdit17->Visible());
    EXPECT_FALSE(d.XPButton5->Visible());
    d.XPEdit17->SetText("a");
    d.XPEdit18->SetText("cu1507");
    d.XPButton34Click();
    EXPECT_EQ(Lines(d.XPListBox1), std::vector<std::string>{"a = cu1507"});
    Select(d.XPListBox1, 0);
    d.XPListBox1Click();
    EXPECT_EQ(d.XPEdit18->Text(), "cu1507");
    d.XPButton35Click();
    EXPECT_EQ(ShortcutContracts.GetSize(), 0);
}

TEST_F(OptionDlgTest, ShortcutsAreAddedChangedAndDeletedAndSavedAtOnce)
{
    TOptionDlg& d = Open();
    ShowTab(kPageShortcuts);
    EXPECT_EQ(GbkToUtf8(d.XPButton34->Caption()), "添加");
    d.XPButton34Click();
    d.XPEdit17->SetText("IF1");
    d.XPButton34Click();
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"请输入快捷键。  ", "请输入被代表的字符串。  "}));

    d.XPEdit18->SetText("IF1506");
    d.XPButton34Click();
    EXPECT_EQ(d.XPEdit17->Text(), "");
    EXPECT_EQ(d.XPEdit18->Text(), "");
    d.XPEdit17->SetText("9");
    d.XPEdit18->SetText("SR609");
    d.XPButton34Click();
    EXPECT_EQ(Investor("ShortCut", "sc2"), "9,SR609");

    d.XPEdit17->SetText("if1");
    EXPECT_EQ(GbkToUtf8(d.XPButton34->Caption()), "修改");
    d.XPEdit18->SetText("IF1509");
    d.XPButton34Click();
    EXPECT_EQ(Lines(d.XPListBox1), (std::vector<std::string>{"IF1 = IF1509", "9 = SR609"}));
    EXPECT_EQ(Investor("ShortCut", "sc1"), "IF1,IF1509");
    EXPECT_EQ(d.XPEdit17->Text(), "if1") << "a change keeps the fields";

    Select(d.XPListBox1, 0);
    answer = IDNO;
    d.XPButton35Click();
    EXPECT_EQ(ShortcutContracts.GetSize(), 2);
    answer = IDYES;
    d.XPButton35Click();
    EXPECT_EQ(d.XPEdit17->Text(), "");
    EXPECT_EQ(GbkToUtf8(d.XPButton34->Caption()), "添加");
    EXPECT_EQ(Lines(d.XPListBox1), std::vector<std::string>{"9 = SR609"});
    EXPECT_EQ(Investor("ShortCut", "sc1"), "9,SR609");
    EXPECT_EQ(Investor("ShortCut", "sc2"), "<none>");

    // The engine's list is the one the order entry reads at once.
    LoadShortcutContracts("..\\user\\8001\\");
    ASSERT_EQ(ShortcutContracts.GetSize(), 1);
    EXPECT_STREQ(ShortcutContracts.GetData()[0].Name, "SR609");
}

TEST_F(OptionDlgTest, OptionKeysLoadUpperCaseRefuseConflictsAndStoreTheirValues)
{
    const struct {
        uint8_t action;
        char key;
        int32_t value;
    } stored[] = {{0, 'b', 7}, {1, 'S', 7}, {5, 'Q', 3}, {6, 'Q', 4}, {9, 'X', 0}, {12, 'Z', 9}};
    for (const auto& s : stored)
        OptionShortcuts.Add(OptionShortcut{s.action, s.key, s.value});
    TOptionDlg& d = Open();
    EXPECT_EQ(d.XPEditF[0]->Text(), "B");
    EXPECT_EQ(d.XPEditF[5]->Text(), "Q");
    EXPECT_EQ(d.XPEditF[6]->Text(), "") << "the second Q conflicts";
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"指定的快捷键与其它快捷键冲突，请重新指定。  "});

    const struct {
        int action;
        const char* typed;
        const char* shown;
        const char* message;
    } typing[] = {
        {1, "SB", "", "买入、卖出快捷键冲突。  "}, // the remembered S first: B is new
        {2, "O", "O", nullptr},
        {3, "o", "", "指定的快捷键与开仓快捷键有冲突。  "},
        {4, "#", "", "快捷键只能为字母或数字。  "},
        {7, "b", "B", nullptr}, // the first group's keys may repeat in the others
        {11, "q", "", "指定的快捷键与其它快捷键冲突，请重新指定。  "},
    };
    for (const auto& t : typing) {
        boxes.clear();
        d.XPEditF[size_t(t.action)]->SetText(t.typed);
        EXPECT_EQ(d.XPEditF[size_t(t.action)]->Text(), t.shown) << t.typed;
        EXPECT_EQ(BoxTexts(), t.message ? std::vector<std::string>{t.message} : std::vector<std::string>{}) << t.typed;
    }

    d.XPButton1Click();
    ASSERT_TRUE(dir.Exists("user/8001/OptionShortcut.dat"));
    const std::string bytes = dir.Read("user/8001/OptionShortcut.dat");
    ASSERT_EQ(bytes.size(), 15u * 8u);
    auto record = [&](int action) {
        for (size_t at = 0; at < bytes.size(); at += 8)
            if (uint8_t(bytes[at]) == action) {
                int32_t value;
                std::memcpy(&value, bytes.data() + at + 4, 4);
                return std::make_pair(bytes[at + 1], value);
            }
        return std::make_pair(char(-1), -1);
    };
    EXPECT_EQ(record(0), std::make_pair('B', 0));
    EXPECT_EQ(record(1), std::make_pair(char(0), 0));
    EXPECT_EQ(record(2), std::make_pair('O', 0));
    EXPECT_EQ(record(5), std::make_pair('Q', 3));
    EXPECT_EQ(record(6), std::make_pair(char(0), 4)) << "the value of 5 to 8 is kept";
    EXPECT_EQ(record(7), std::make_pair('B', 0));
    EXPECT_EQ(record(9), std::make_pair('X', 1));
    EXPECT_EQ(record(10), std::make_pair(char(0), 1));
    EXPECT_EQ(record(12), std::make_pair('Z', 0));
}

TEST_F(OptionDlgTest, EveryPageAsATraderSeesIt)
{
    ContractTable[0].BuyStopLossTicks = 12;
    ContractTable[0].BuyTakeProfitTicks = 30;
    ShortcutContracts.Add(ShortContractName{"1", "IF1506"});
    mode = 2;
    TOptionDlg& d = Open();
    d.Show();
    for (int tab = 0; tab < 8; ++tab) {
        ShowTab(tab);
        if (tab == kPageAutoStops) {
            Select(d.XPListBox2, 0);
            d.XPListBox2Click();
        }
        if (tab == kPageOpenLots)
            Select(d.XPListBox1, 1);
        ProcessMessages();
        EXPECT_FALSE(SaveScreenshot(d.Handle(), "trade-options-" + std::to_string(tab)).empty());
    }
}

TEST_F(OptionDlgTest, StopLinesInUseAreTintedAndThePlayButtonShowsItsTriangle)
{
    ContractTable[0].BuyTakeProfitTicks = 30; // IF buy in use, IF sell not
    TOptionDlg& d = Open();
    d.Show();
    ShowTab(kPageAutoStops);
    ProcessMessages();
    HDC list = GetDC(d.XPListBox2->Handle());
    const int x = d.XPListBox2->Width() - 12;
    EXPECT_EQ(GetPixel(list, x, 10), RGB(185, 218, 255));
    EXPECT_EQ(GetPixel(list, x, 30), RGB(255, 255, 255));
    ReleaseDC(d.XPListBox2->Handle(), list);

    ShowTab(kPageTradeUI);
    ProcessMessages();
    HDC play = GetDC(d.XPButton3->Handle());
    const struct {
        int x, y;
        bool black;
    } dots[] = {{6, 6, true}, {6, 16, true}, {8, 7, true}, {9, 7, false}, {15, 11, true}, {16, 11, false},
                {8, 15, true}, {9, 15, false}, {6, 17, false}};
    for (const auto& p : dots)
        EXPECT_EQ(GetPixel(play, p.x, p.y) == RGB(0, 0, 0), p.black) << p.x << "," << p.y;
    ReleaseDC(d.XPButton3->Handle(), play);
}

} // namespace
