// The standard pane by mouse and keys: the picker, shortcut names, the price
// spin, the offset colours, the volumes it proposes and what it paints.
#include "tradingui/orderentry/OrderEntryFixture.h"

#include "foundation/ConfigureMgr.h"

#include "support/Screenshot.h"
#include "controls/XPListView.h"
#include "controls/XPPushRadioButton.h"
#include "controls/XPRadioButton.h"
#include "controls/XPTreeView.h"
#include "support/ShownImage.h"
#include "trading/auto/TConditionOrderPage.h"
#include "trading/auto/TSetConditionOrderDlg.h"
#include "tradingui/FrameTradePanel.h"

#include <algorithm>

namespace {

using Standard = OrderEntryLoopback;

int CountNear(TWinControl* control, RECT r, COLORREF colour)
{
    return CountShownNear(control, r, colour);
}

void WaitForPositions()
{
    ASSERT_TRUE(GuiTest::PumpUntil([] { return Positions.GetSize() >= 2; }, 3000));
}

// A speculation-only account sees no hedge box in any layout, and a
// contract whose default is 保值 still trades as 投机.
TEST_F(Standard, ASpeculationOnlyAccountHasNoHedgeToPick)
{
    dir.Write("cfg/usersetting.ini", "[Trade]\nOnlySpeculation=1\n");
    ConfigureMgr::Instance()->ClearCaches();
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    EXPECT_FALSE(entry->ComboBoxHedge2->Visible());
    ASSERT_NE(entry->ComboBoxHedge, nullptr);
    EXPECT_FALSE(entry->ComboBoxHedge->Visible());
    FindContract("cu2602")->DefaultHeage = 1; // 保值 by default
    entry->ComboBox1001->SetText("cu2602");
    entry->ComboBox1001Exit(nullptr);
    ASSERT_EQ(entry->OrderInstrument, Stock("cu2602"));
    EXPECT_EQ(entry->OrderHedgeFlag, '1');
    EXPECT_EQ(entry->ComboBoxHedge2->ItemIndex(), 0);
    GuiTest::DrawPending(entry->Panel1012->Handle());
    SaveScreenshot(entry->Panel1012->Handle(), "order-standard-speculation-only");
    dir.Write("cfg/usersetting.ini", "");
    ConfigureMgr::Instance()->ClearCaches();
}

// Leaving an IF contract for one without 套利: a 保值 choice stays in both
// hedge boxes, a 套利 choice, whose row goes away, falls back to 投机.
TEST_F(Standard, LeavingAnIFContractKeepsTheHedgeUnlessItsRowGoes)
{
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    ASSERT_NE(entry->ComboBoxHedge, nullptr);
    FindContract("IF2612")->DefaultHeage = -1;
    FindContract("cu2602")->DefaultHeage = -1;
    const struct {
        int row;
        char flagAfter;
        int rowAfter;
    } cases[] = {{1, '3', 1}, {2, '1', 0}, {0, '1', 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        entry->ComboBox1001->SetText("IF2612");
        entry->ComboBox1001Exit(nullptr);
        ASSERT_EQ(entry->OrderInstrument, Stock("IF2612"));
        ASSERT_EQ(entry->ComboBoxHedge2->Items()->Count(), 3);
        entry->ComboBoxHedge2->SetItemIndex(c.row);
        entry->ComboBoxHedge2Change();
        ASSERT_EQ(entry->ComboBoxHedge->ItemIndex(), c.row);

        entry->ComboBox1001->SetText("cu2602");
        entry->ComboBox1001Exit(nullptr);
        ASSERT_EQ(entry->OrderInstrument, Stock("cu2602"));
        EXPECT_EQ(entry->ComboBoxHedge2->Items()->Count(), 2);
        EXPECT_EQ(entry->ComboBoxHedge2->ItemIndex(), c.rowAfter);
        EXPECT_EQ(entry->ComboBoxHedge->ItemIndex(), c.rowAfter);
        EXPECT_EQ(entry->OrderHedgeFlag, c.flagAfter);
    }
}

// A contract taken before its first quote asks nothing and says nothing; its
// quote then brings the query. A query that was not sent starts no wait.
TEST_F(Standard, ANewContractAsksItsOpeningVolumeOnceItsQuoteIsIn)
{
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    SetQuote("cu2602", 0, 0, 0);
    entry->ComboBox1001->SetText("cu2602");
    entry->ComboBox1001Exit(entry->ComboBox1001);
    ASSERT_EQ(entry->OrderInstrument, Stock("cu2602"));
    ASSERT_TRUE(WaitBrokerCaughtUp());
    EXPECT_EQ(GbkToUtf8(entry->Label1005->Caption()), "");
    EXPECT_EQ(entry->LastMaxVolumeQueryTick, 0u);

    SetQuote("cu2602", 70000, 70010, 70005);
    entry->UpdateOrderQuote(Stock("cu2602"), nullptr);
    EXPECT_TRUE(GuiTest::PumpUntil([&] { return GbkToUtf8(entry->Label1005->Caption()).rfind("可买开", 0) == 0; }))
        << GbkToUtf8(entry->Label1005->Caption());
    EXPECT_NE(entry->LastMaxVolumeQueryTick, 0u);

    // Pressed without a price, the trader is told, and nothing waits.
    entry->LastMaxVolumeQueryTick = 0;
    SetQuote("cu2602", 0, 0, 0);
    entry->XPButton1026Click();
    EXPECT_EQ(GbkToUtf8(entry->Label1005->Caption()), "请填入正确的价格。");
    EXPECT_EQ(entry->LastMaxVolumeQueryTick, 0u);
    SetQuote("cu2602", 70000, 70010, 70005);
    entry->XPButton1026Click();
    EXPECT_TRUE(GuiTest::PumpUntil([&] { return GbkToUtf8(entry->Label1005->Caption()).rfind("可买开", 0) == 0; }))
        << GbkToUtf8(entry->Label1005->Caption());
}

TEST_F(Standard, ThePaneShowsThePricesOnItsButtonsAndTheMaxVolumeAnswer)
{
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    SetQuote("IF2612", 3900.0, 3900.4, 3900.2);
    ASSERT_TRUE(entry->SelectOrderInstrument(Stock("IF2612"), false));
    entry->XPButton1026->Click();
    EXPECT_TRUE(GuiTest::PumpUntil(
        [&] { return GbkToUtf8(entry->Label1005->Caption()).find("可卖开") != std::string::npos; }, 3000))
        << GbkToUtf8(entry->Label1005->Caption());
    GuiTest::DrawPending(panel->Panel7->Handle());
    SaveScreenshot(panel->Panel7->Handle(), "order-standard");

    // The hint's price in the upper band of each button, in its caption colour.
    const int band = entry->XPButton1032->Height() * 5 / 14;
    EXPECT_GT(CountNear(entry->XPButton1032, RECT{4, 2, 130, band}, RGB(255, 0, 0)), 20);
    EXPECT_GT(CountNear(entry->XPButton1033, RECT{4, 2, 130, band}, RGB(0, 128, 0)), 20);
    // The caption below the grey line.
    EXPECT_GT(CountNear(entry->XPButton1032, RECT{30, band + 7, 104, 58}, RGB(255, 0, 0)), 40);

    // A sell-only close: the hint goes grey with the button.
    entry->XPButton1032->SetEnabled(false);
    GuiTest::DrawPending(entry->XPButton1032->Handle());
    EXPECT_EQ(CountNear(entry->XPButton1032, RECT{4, 2, 130, band}, RGB(255, 0, 0)), 0);
}

TEST_F(Standard, AnEmptyContractShowsTheGreyPlaceholder)
{
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    // Unfocused: the caret of the focused box is black too.
    panel->XPTreeView1->SetFocus();
    GuiTest::DrawPending(entry->Panel1012->Handle());
    SaveScreenshot(entry->Panel1012->Handle(), "order-standard-empty");
    const RECT text{2, 2, 80, 20};
    const int grey = CountNear(entry->ComboBox1001, text, RGB(128, 128, 128));
    EXPECT_GT(grey, 30);
    EXPECT_EQ(CountNear(entry->ComboBox1001, text, RGB(0, 0, 0)), 0);
    // A code in black takes its place.
    entry->ComboBox1001->SetText("IF2612");
    GuiTest::DrawPending(entry->ComboBox1001->Handle());
    EXPECT_GT(CountNear(entry->ComboBox1001, text, RGB(0, 0, 0)), 30);
    EXPECT_LT(CountNear(entry->ComboBox1001, text, RGB(128, 128, 128)), grey / 2);
}

TEST_F(Standard, ThePickerListsGroupsThenTakesTheFirstContractOfTheChosenOne)
{
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    ASSERT_GT(ContractGroups.GetSize(), 0);
    // Logged in, the entry has the keys.
    ASSERT_TRUE(entry->ComboBox1001->Focused());
    entry->ComboBox1001DropDown();
    EXPECT_EQ(entry->ComboBox1001->Tag(), 1);
    ASSERT_EQ(entry->ComboBox1001->Items()->Count(), ContractGroups.GetSize());
    const ContractNameList g = ContractGroups.GetData()[0];
    entry->ComboBox1001->SetItemIndex(0);
    entry->ComboBox1001Change();
    EXPECT_EQ(entry->ComboBox1001->Text(), std::string(ContractTable[g.First].Code));
    EXPECT_EQ(entry->ComboBox1001->Items()->Count(), g.Last - g.First + 1);
    EXPECT_EQ(entry->ComboBox1001->Tag(), 0);
    // The choice moves on to the volume: the entry is left and the instrument switches.
    EXPECT_TRUE(entry->XPEdit1001->Focused());
    EXPECT_TRUE(SameOrderInstrument(entry->OrderInstrument, ContractTable[g.First].Stock));
}

TEST_F(Standard, ShortcutNamesAreReplacedInListOrderAndUnknownCodesAreReported)
{
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    ShortcutContracts.RemoveAll();
    ShortContractName a{}, b{};
    std::strcpy(a.Code, "gz");
    std::strcpy(a.Name, "if");
    std::strcpy(b.Code, "IF");
    std::strcpy(b.Name, "IF2612");
    ShortcutContracts.Add(a);
    ShortcutContracts.Add(b);
    entry->ComboBox1001->SetText("GZ"); // both apply: the scan goes on with the replaced text
    EXPECT_EQ(entry->ComboBox1001->Text(), "IF2612");
    entry->ComboBox1001Exit(entry->ComboBox1001);
    EXPECT_TRUE(SameOrderInstrument(entry->OrderInstrument, Stock("IF2612")));

    entry->ComboBox1001->SetText("zz9999");
    EXPECT_FALSE(IsOrderInstrumentValid(entry->OrderInstrument));
    entry->ComboBox1001Exit(entry->ComboBox1001);
    EXPECT_EQ(GbkToUtf8(entry->Label1005->Caption()), "指定的商品不存在或不可交易。");
    EXPECT_EQ(entry->Label1005->Font()->Color(), TColor(RGB(255, 0, 0)));
    ShortcutContracts.RemoveAll();
}

TEST_F(Standard, ThePriceSpinStartsAtTheCounterpartyPriceAndStepsAlongTheTickGrid)
{
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    SetQuote("IF2612", 3900.0, 3900.4, 3900.2);
    ASSERT_TRUE(entry->SelectOrderInstrument(Stock("IF2612"), false));
    entry->XPUpDown1003ChangingEx(1);
    EXPECT_EQ(entry->XPEdit1002->Text(), "3900.40");
    entry->XPUpDown1003ChangingEx(1);
    EXPECT_EQ(entry->XPEdit1002->Text(), "3900.60"); // the contract's tick: 0.2
    entry->XPEdit1002->SetText(GbkLiteral(u8"对手价"));
    entry->XPUpDown1003ChangingEx(-1);
    EXPECT_EQ(entry->XPEdit1002->Text(), "3900.00");
    entry->XPEdit1002->SetText("0.1");
    entry->XPUpDown1003ChangingEx(-1);
    EXPECT_EQ(entry->XPEdit1002->Text(), "0.20"); // never below one tick
    // The market price type steps nothing.
    entry->ComboBox1005->SetItemIndex(1);
    entry->ComboBox1005Change();
    EXPECT_EQ(GbkToUtf8(entry->XPEdit1002->Text()), "市价");
    entry->XPUpDown1003ChangingEx(1);
    EXPECT_EQ(GbkToUtf8(entry->XPEdit1002->Text()), "市价");
    EXPECT_EQ(entry->XPButton1032->Hint(), "");
}

struct OffsetCase {
    const char* contract;
    int item;
    COLORREF pane;
    const char* line;
    bool queryButton;
};

TEST_F(Standard, TheOffsetColoursThePaneAndShowsWhatCanBeClosed)
{
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    ASSERT_NO_FATAL_FAILURE(WaitForPositions());
    // Yesterday's positions: IF2612 short 1 (CFFEX), cu2602 long 3 (SHFE closes today's apart).
    const OffsetCase cases[] = {
        {"IF2612", 0, RGB(255, 255, 255), "", true},
        {"IF2612", 1, RGB(223, 236, 252), "可买平: 1  可卖平: 0", false},
        {"IF2612", 2, RGB(236, 233, 216), "可买平: 1  可卖平: 0", false},
        {"cu2602", 1, RGB(223, 236, 252), "可买转今: 0  可卖转今: 0", false},
        {"cu2602", 2, RGB(236, 233, 216), "可买平: 0  可卖平: 3", false},
    };
    for (const OffsetCase& c : cases) {
        SCOPED_TRACE(std::string(c.contract) + " " + std::to_string(c.item));
        ASSERT_TRUE(entry->SelectOrderInstrument(Stock(c.contract), false));
        entry->Label1005->SetCaption("");
        entry->ComboBox1002->SetItemIndex(c.item);
        entry->ComboBox1002Change();
        EXPECT_EQ(entry->Panel1012->Color(), TColor(c.pane));
        EXPECT_EQ(GbkToUtf8(entry->Label1005->Caption()), c.line);
        EXPECT_EQ(entry->XPButton1026->Visible(), c.queryButton);
    }
}

// A position closed meanwhile: the new position list updates the line.
TEST_F(Standard, TheClosableLineFollowsANewPositionList)
{
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    ASSERT_NO_FATAL_FAILURE(WaitForPositions());
    ASSERT_TRUE(entry->SelectOrderInstrument(Stock("IF2612"), false));
    entry->ComboBox1002->SetItemIndex(1);
    entry->ComboBox1002Change();
    ASSERT_EQ(GbkToUtf8(entry->Label1005->Caption()), "可买平: 1  可卖平: 0");
    for (int i = 0; i < Positions.GetSize(); ++i)
        if (std::string(Positions.GetData()[i].Code) == "IF2612")
            Positions.GetData()[i].Volume = 0;
    panel->RefillList(PanelList::Positions);
    EXPECT_EQ(GbkToUtf8(entry->Label1005->Caption()), "可买平: 0  可卖平: 0");
}

TEST_F(Standard, TheProposedVolumeFollowsTheClosablePositionAndTheDefaultCloseLots)
{
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    ASSERT_NO_FATAL_FAILURE(WaitForPositions());
    ASSERT_TRUE(entry->SelectOrderInstrument(Stock("cu2602"), false));
    CContractInfo* cu = FindContract("cu2602");
    struct {
        int defCloseVol;
        int expected;
    } cases[] = {{0, 3}, {2, 2}, {5, 3}};
    for (const auto& c : cases) {
        cu->DefCloseVol = c.defCloseVol;
        entry->ComboBox1002->SetItemIndex(2); // 3.转让
        entry->ComboBox1002Change();
        EXPECT_EQ(entry->XPEdit1001->Text(), std::to_string(c.expected)) << c.defCloseVol;
    }
    // No position today: the default close lots, or 1.
    entry->ComboBox1002->SetItemIndex(1); // 2.转今
    cu->DefCloseVol = 4;
    entry->ComboBox1002Change();
    EXPECT_EQ(entry->XPEdit1001->Text(), "4");
    cu->DefCloseVol = 0;
    entry->ComboBox1002Change();
    EXPECT_EQ(entry->XPEdit1001->Text(), "1");
}

TEST_F(Standard, TodaysFrozenLotsAreNotClosableAndListRowsProposeTheirVolume)
{
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    ASSERT_NO_FATAL_FAILURE(WaitForPositions());
    InvestorPosition_Lite today{};
    std::strcpy(today.Code, "cu2602");
    today.Direction = '3';
    today.HedgeFlag = '1';
    today.Part = 2;
    today.Volume = 5;
    today.FrozenVolume = 2;
    const int row = Positions.Add(today);
    ASSERT_GE(row, 0);
    ASSERT_TRUE(entry->SelectOrderInstrument(Stock("cu2602"), false));
    entry->ComboBox1002->SetItemIndex(1); // 2.转今 on an exchange that keeps today's apart
    entry->ComboBox1002Change();
    EXPECT_EQ(GbkToUtf8(entry->Label1005->Caption()), "可买转今: 3  可卖转今: 0");
    EXPECT_EQ(entry->XPEdit1001->Text(), "3");

    // A chosen position row proposes what it can close; an open offset the default lots.
    int selectedRow = row;
    entry->selectedPositionRow = [&] { return selectedRow; };
    FindContract("cu2602")->DefVol = 4;
    entry->ComboBox1002->SetItemIndex(2);
    entry->SetDefaultVolume(3);
    EXPECT_EQ(entry->XPEdit1001->Text(), "3");
    entry->ComboBox1002->SetItemIndex(0);
    entry->SetDefaultVolume(3);
    EXPECT_EQ(entry->XPEdit1001->Text(), "4");
    selectedRow = 999; // out of range: none
    entry->ComboBox1002->SetItemIndex(2);
    entry->SetDefaultVolume(3);
    EXPECT_EQ(entry->XPEdit1001->Text(), "1"); // DefCloseVol 0, then 1

    // A filled opening order row: the closable lots of its position, today's first.
    CKestOrderField order{};
    std::strcpy(order.Code, "cu2602");
    order.Direction = '1'; // a sell opened the short
    order.OffsetFlag = '0';
    order.HedgeFlag = '1';
    order.Status = '0';
    const int index = engine->orders.AddOrder(order);
    entry->selectedOrderIndex = [&] { return index; };
    entry->SetDefaultVolume(4);
    EXPECT_EQ(entry->XPEdit1001->Text(), "3");
    entry->selectedPositionRow = nullptr;
    entry->selectedOrderIndex = nullptr;
}

TEST_F(Standard, AChartDoubleClickPressesTheOnlyEnabledOrderButton)
{
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    SetQuote("IF2612", 3900.0, 3900.4, 3900.2);
    ASSERT_TRUE(entry->SelectOrderInstrument(Stock("IF2612"), false));
    boxAnswer = IDNO;
    entry->ClickEnabledOrderButton(); // 订立: nothing
    entry->ComboBox1002->SetItemIndex(2);
    entry->ComboBox1002Change();
    entry->ClickEnabledOrderButton(); // both enabled: nothing
    entry->XPButton1032->SetEnabled(false);
    entry->XPButton1033->SetEnabled(false);
    entry->ClickEnabledOrderButton(); // neither: nothing
    EXPECT_TRUE(boxes.empty());
    entry->XPButton1033->SetEnabled(true);
    entry->ClickEnabledOrderButton();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].substr(0, 13), "IF2612 卖出");
}

TEST_F(Standard, TheFramesKeyRoutingPicksOffsetsStepsVolumeAndPriceByName)
{
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    SetQuote("IF2612", 3900.0, 3900.4, 3900.2);
    ASSERT_TRUE(entry->SelectOrderInstrument(Stock("IF2612"), false));
    FrameTradePanel& keys = *panel->FrameAccess();
    // "3" in the offset list, as the routing does it.
    keys.SelectItem("ComboBox1002", 2);
    keys.Run("UpdateOffsetChoice", "ComboBox1002");
    EXPECT_EQ(keys.SelectedItem("ComboBox1002"), 2);
    EXPECT_EQ(entry->Panel1012->Color(), TColor(RGB(236, 233, 216)));
    keys.SelectItem("ComboBox1002", 7); // no such row
    EXPECT_EQ(keys.SelectedItem("ComboBox1002"), 2);
    // Right in the volume, kept within the spin.
    entry->XPEdit1001->SetText("32766");
    keys.StepSpin("XPEdit1001", "UpDown1001", 1);
    keys.StepSpin("XPEdit1001", "UpDown1001", 1);
    EXPECT_EQ(entry->XPEdit1001->Text(), "32767");
    EXPECT_EQ(entry->UpDown1001->Position(), 32767);
    // Up in the price: one tick from the counterparty price.
    keys.Run("XPUpDown1003ChangingEx", "XPEdit1002", 1);
    EXPECT_EQ(entry->XPEdit1002->Text(), "3900.40");
    // "1" in the price type: 限价 again after 市价.
    keys.SelectItem("ComboBox1005", 1);
    keys.Run("ComboBox1005Change", "ComboBox1005");
    EXPECT_FALSE(entry->XPEdit1002->Enabled());
    keys.SelectItem("ComboBox1005", 0);
    keys.Run("ComboBox1005Change", "ComboBox1005");
    EXPECT_TRUE(entry->XPEdit1002->Enabled());
}

TEST_F(Standard, QuickPicksAndTheKeywordListFillTheirFieldsAndHide)
{
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    SetQuote("IF2612", 3900.0, 3900.4, 3900.2);
    ASSERT_TRUE(entry->SelectOrderInstrument(Stock("IF2612"), false));
    entry->XPEdit1001Click();
    ASSERT_TRUE(entry->Panel22->Visible());
    entry->quickPicks[4]->Click();
    EXPECT_EQ(entry->XPEdit1001->Text(), "10");
    EXPECT_FALSE(entry->Panel22->Visible());

    entry->XPEdit1002Click();
    ASSERT_TRUE(entry->XPListBox1012->Visible());
    entry->XPListBox1012->SetItemIndex(2);
    entry->XPListBox1012Click();
    EXPECT_EQ(entry->StdPriceKeyword, 2);
    EXPECT_EQ(GbkToUtf8(entry->XPEdit1002->Text()), "最新价");
    EXPECT_EQ(entry->XPButton1032->Hint(), "^3900.20");
    EXPECT_FALSE(entry->XPListBox1012->Visible());
    // A part of a keyword prices nothing; leaving the field restores the keyword.
    entry->XPEdit1002->SetText(u8"对手"_gbk);
    EXPECT_EQ(entry->XPButton1032->Hint(), "");
    entry->XPEdit1002Exit();
    EXPECT_EQ(GbkToUtf8(entry->XPEdit1002->Text()), "最新价");

    entry->XPEdit1001Click();
    entry->XPEdit1002Click();
    entry->Panel1012MouseMove();
    EXPECT_FALSE(entry->Panel22->Visible());
    EXPECT_FALSE(entry->XPListBox1012->Visible());
}

TEST_F(Standard, PopupsCloseWithEscOrTheFocusAndADigitReplacesAPriceKeyword)
{
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    SetQuote("IF2612", 3900.0, 3900.4, 3900.2);
    ASSERT_TRUE(entry->SelectOrderInstrument(Stock("IF2612"), false));
    entry->XPEdit1002->SetFocus();
    entry->XPEdit1002Click();
    ASSERT_TRUE(entry->XPListBox1012->Visible());
    EXPECT_TRUE(entry->LayoutKey(VK_ESCAPE, false));
    EXPECT_FALSE(entry->XPListBox1012->Visible());
    EXPECT_FALSE(entry->LayoutKey(VK_ESCAPE, false)); // nothing left to close: Esc goes on
    entry->XPEdit1002Click();
    ASSERT_TRUE(entry->XPListBox1012->Visible());
    keybd_event(VK_ESCAPE, 0, 0, 0); // in the price field itself
    keybd_event(VK_ESCAPE, 0, KEYEVENTF_KEYUP, 0);
    EXPECT_FALSE(entry->XPListBox1012->Visible());

    // Tab or a click elsewhere: the list closes with the focus; a click in the
    // list keeps it open.
    entry->XPEdit1002Click();
    entry->XPListBox1012->SetFocus();
    EXPECT_TRUE(entry->XPListBox1012->Visible());
    entry->XPEdit1001->SetFocus();
    EXPECT_FALSE(entry->XPListBox1012->Visible());
    entry->XPEdit1001Click();
    ASSERT_TRUE(entry->Panel22->Visible());
    entry->XPButton1032->SetFocus();
    EXPECT_FALSE(entry->Panel22->Visible());

    entry->XPEdit1002Click();
    entry->XPListBox1012->SetItemIndex(1);
    entry->XPListBox1012Click();
    ASSERT_EQ(GbkToUtf8(entry->XPEdit1002->Text()), "挂单价");
    entry->XPEdit1002->SetFocus();
    entry->XPEdit1002Click();
    ASSERT_TRUE(entry->XPListBox1012->Visible());
    for (BYTE vk : {BYTE('6'), BYTE('5')}) {
        keybd_event(vk, 0, 0, 0);
        keybd_event(vk, 0, KEYEVENTF_KEYUP, 0);
    }
    EXPECT_EQ(entry->XPEdit1002->Text(), "65");
    // The typed price closes the list that lies over 买入: the next click there
    // is the order, not a keyword replacing the price.
    EXPECT_FALSE(entry->XPListBox1012->Visible());
}

TEST_F(Standard, OffsetItemsAreDrawnInTheirColours)
{
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    TComboBox* offsets = entry->ComboBox1002;
    // What the owner draw puts on the item's canvas, unselected and selected.
    auto count = [&](int item, TOwnerDrawState state, COLORREF colour) {
        const RECT r{0, 0, 100, 18};
        TBitmap item_;
        item_.SetSize(r.right, r.bottom);
        offsets->Canvas()->SetHandle(item_.Canvas()->Handle());
        offsets->OnDrawItem(offsets, item, r, state);
        offsets->Canvas()->SetHandle(nullptr);
        HDC dc = item_.Canvas()->Handle();
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += GetPixel(dc, x, y) == colour;
        return n;
    };
    const COLORREF colours[] = {RGB(0, 0, 0), RGB(0, 0, 255), RGB(210, 0, 210)};
    for (int item = 0; item < 3; ++item)
        EXPECT_GT(count(item, TOwnerDrawState(), colours[item]), 10) << item;
    EXPECT_EQ(count(2, TOwnerDrawState(odSelected), RGB(210, 0, 210)), 0);
    EXPECT_GT(count(2, TOwnerDrawState(odSelected), GetSysColor(COLOR_HIGHLIGHTTEXT)), 10);
}

TEST_F(Standard, TheMaxVolumeQueryOfTheSameContractWaitsItsInterval)
{
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    SetQuote("IF2612", 3900.0, 3900.4, 3900.2);
    ASSERT_TRUE(entry->SelectOrderInstrument(Stock("IF2612"), false));
    entry->XPButton1026->Click();
    EXPECT_EQ(GbkToUtf8(entry->Label1005->Caption()), "正在查询可开数量...");
    entry->XPButton1026->Click();
    EXPECT_EQ(GbkToUtf8(entry->Label1005->Caption()), "两次查询之间应间隔 10 秒。");
    // The engine's follow-up for the sell side is never held back.
    entry->QueryMaxVolume(nullptr, '1');
    EXPECT_EQ(GbkToUtf8(entry->Label1005->Caption()), "两次查询之间应间隔 10 秒。");
    EXPECT_EQ(entry->LastMaxVolumeQueryCode, "IF2612");
    // Another contract is asked at once.
    SetQuote("cu2602", 70000, 70010, 70005);
    ASSERT_TRUE(entry->SelectOrderInstrument(Stock("cu2602"), false));
    entry->XPButton1026->Click();
    EXPECT_EQ(entry->LastMaxVolumeQueryCode, "cu2602");
    // A keyword with no quote behind it is no price.
    SetQuote("cu2602", 0, 0, 0);
    entry->LastMaxVolumeQueryTick = 0;
    entry->XPButton1026->Click();
    EXPECT_EQ(GbkToUtf8(entry->Label1005->Caption()), "请填入正确的价格。");

    // The button turned off while the library took the query (its call
    // runs the GUI's events): no wait message is left behind.
    SetQuote("cu2602", 70000, 70010, 70005);
    entry->LastMaxVolumeQueryTick = 0;
    static TOrderEntry* pane;
    static int asked;
    pane = entry;
    asked = 0;
    const auto real = TradeDll.QueryMaxOrderVolume;
    TradeDll.QueryMaxOrderVolume = [](const char*, const char*, double, char, char, char) {
        ++asked;
        pane->XPButton1026->SetEnabled(false);
        return 0;
    };
    entry->XPButton1026->Click();
    TradeDll.QueryMaxOrderVolume = real;
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(GbkToUtf8(entry->Label1005->Caption()), "");
    EXPECT_FALSE(entry->Label1005->Visible());
}

// Leaving the contract entry into a list leaves the entry to that list's row;
// leaving it anywhere else switches, and either way the position list shows
// the contract's row.
TEST_F(Standard, LeavingTheContractIntoAListChangesNothingElseItSwitchesAndShowsThePosition)
{
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    ASSERT_NO_FATAL_FAILURE(WaitForPositions());
    TXPListView* positions = panel->tradeLists->XPListView3;
    InvestorPosition_Lite filler{};
    std::strcpy(filler.Code, "IF2612");
    filler.Stock = Stock("IF2612");
    filler.Direction = '2';
    filler.HedgeFlag = '3';
    filler.Volume = 1;
    // The cu2602 rows move to the end, below forty rows of IF2612.
    std::vector<InvestorPosition_Lite> cu;
    for (int i = 0; i < Positions.GetSize(); ++i)
        if (std::string(Positions.GetData()[i].Code) == "cu2602") {
            cu.push_back(Positions.GetData()[i]);
            Positions.GetData()[i] = filler;
        }
    ASSERT_FALSE(cu.empty());
    for (int i = 0; i < 40; ++i)
        Positions.Add(filler);
    for (const InvestorPosition_Lite& p : cu)
        Positions.Add(p);
    panel->RefillList(PanelList::Positions);
    GuiTest::PumpPosted();
    ASSERT_TRUE(entry->SelectOrderInstrument(Stock("IF2612"), false));
    positions->EnsureVisible(0);
    int cuRow = -1;
    for (int r = 0; r < positions->Items()->Count(); ++r)
        if (positions->Items()->Item(r)->Caption().find("cu2602") != std::string::npos)
            cuRow = r;
    ASSERT_GT(cuRow, 20) << "the fixture's cu2602 row must lie below the first page";

    // Typed while the entry was not focused: it has not been left yet.
    positions->SetFocus();
    entry->ComboBox1001->SetText("cu2602");
    positions->SetFocus();
    GuiTest::PumpPosted();
    entry->ComboBox1001Exit(entry->ComboBox1001);
    EXPECT_TRUE(SameOrderInstrument(entry->OrderInstrument, Stock("IF2612")));

    entry->XPEdit1001->SetFocus();
    entry->ComboBox1001Exit(entry->ComboBox1001);
    EXPECT_TRUE(SameOrderInstrument(entry->OrderInstrument, Stock("cu2602")));
    ASSERT_NE(positions->TopItem(), nullptr);
    EXPECT_GT(positions->TopItem()->Index(), 0);
}

// The arbitrage mode orders from the standard controls, and an order shows
// the held positions.
TEST_F(Standard, AnOrderInTheArbitrageModeSwitchesTheListToTheHeldPositions)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    panel->rights |= 0x20;
    panel->ChooseMode(3);
    LogInToTradingPage(*panel, "8001", "pw", [](int ms) { GuiTest::PumpFor(ms); });
    ASSERT_EQ(panel->Mode(), 3);
    ASSERT_TRUE(GuiTest::PumpUntil([] { return FindContract("IF2612") != nullptr; }, 5000));
    SetQuote("IF2612", 3900.0, 3900.4);
    ASSERT_TRUE(entry->SelectOrderInstrument(Stock("IF2612"), false));
    panel->tradeLists->XPPushRadioButton2->SetChecked(true);
    panel->tradeLists->XPPushRadioButton1->SetChecked(false);
    entry->XPButton1032->Click();
    EXPECT_EQ(Inserts(1).size(), 1u);
    EXPECT_TRUE(panel->tradeLists->XPPushRadioButton1->Checked());
}

} // namespace

namespace {

// The pane's "条件单" button: a refusal puts the focus where the trader must
// correct; an accepted order opens the dialog with the entry's fields and
// leaves the entry as after a manual order.
TEST_F(Standard, TheConditionButtonOpensTheDialogWithTheEntrysFields)
{
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    panel->SetRights(0x08);
    frame->Show();
    SetQuote("IF2612", 3900.0, 3900.4, 3900.2);
    std::vector<std::string> prefilled;
    panel->ConditionOrderPage()->runDialog = [&](TForm& form) {
        auto& dialog = static_cast<TSetConditionOrderDlg&>(form);
        prefilled = {dialog.XPComboBox4->Text(), dialog.XPRadioButton2->Checked() ? "sell" : "buy",
                     dialog.XPRadioButton5->Checked() ? "close" : "other", dialog.XPEdit3->Text(),
                     GbkToUtf8(dialog.XPPriceEdit1->Text())};
        dialog.XPPriceEdit2->SetText("3950");
        dialog.XPButton1->Click();
        return int(dialog.ModalResult());
    };

    entry->ComboBox1001->SetText("");
    entry->XPButton128->Click();
    EXPECT_EQ(boxes, std::vector<std::string>{"请先选择商品。  "});
    EXPECT_TRUE(entry->ComboBox1001->Focused());
    EXPECT_TRUE(prefilled.empty());

    ASSERT_TRUE(entry->SelectOrderInstrument(Stock("IF2612"), false));
    entry->ComboBox1002->SetItemIndex(2);
    entry->ComboBox1002Change();
    entry->XPEdit1001->SetText("3");
    entry->XPButton1032->SetEnabled(false); // only selling closes here
    boxes.clear();
    entry->XPEdit1002->SetText("abc");
    entry->XPButton128->Click();
    EXPECT_EQ(boxes, std::vector<std::string>{"请填入正确的下单价格。  "});
    EXPECT_TRUE(entry->XPEdit1002->Focused());

    boxes.clear();
    entry->XPEdit1002->SetText("3900.2");
    panel->FrameAccess()->Run("XPButton128Click", "XPButton128");
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(prefilled, (std::vector<std::string>{"IF2612", "sell", "close", "3", "3900.2"}));
    EXPECT_EQ(panel->Page(), kPanelConditions);
    EXPECT_EQ(panel->ConditionOrderPage()->XPListViewConditionOrder->Items()->Count(), 1);
    EXPECT_TRUE(entry->XPButton1032->Enabled());
    EXPECT_TRUE(entry->XPButton1033->Enabled());
}

}  // namespace
