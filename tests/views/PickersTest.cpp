/*
 * Checks the dialogs that pick an instrument or a market, and the keyboard wizard that can answer
 * for an open instrument picker. Some tests build a dialog as a local object and call its handlers
 * directly. Others call a function that blocks while its window is up, so a timer set beforehand
 * waits for the window, makes the choice and closes it. The instrument picker is reached from
 * outside through the global ActiveSelStockDlg, which must not outlive the dialog it points to.
 * Most checks come down to one rule: without a valid choice, OK neither closes a dialog nor
 * changes the caller's value.
 */
#include "views/MarketSelectDlg.h"
#include "views/SelStockDlg.h"
#include "views/SmartKB.h"

#include "controls/XPButton.h"
#include "controls/XPEdit.h"
#include "controls/XPListBox.h"
#include "controls/XPListView.h"
#include "controls/XPRadioButton.h"
#include "controls/XPTreeView.h"
#include "support/Screenshot.h"
#include "views/ViewServices.h"
#include "views/ViewsFixture.h"

namespace {

class PickersTest : public ViewsMarketTest {
protected:
    // Puts one space per tree level before the text, so " Mine" in the checks means a block below
    // a top node.
    std::vector<std::string> TreeTexts(TSelStockDlg& d)
    {
        std::vector<std::string> out;
        TTreeNodes* items = d.XPTreeView1->Items();
        for (int i = 0; i < items->Count(); ++i)
            out.push_back(std::string(items->Item(i)->Level(), ' ') + GbkToUtf8(items->Item(i)->Text()));
        return out;
    }
    // Finds the first node whose record has this id, or null. Nodes without a record carry null in
    // Data and have to be passed over before the cast is used.
    TTreeNode* NodeOf(TSelStockDlg& d, int blockId)
    {
        TTreeNodes* items = d.XPTreeView1->Items();
        for (int i = 0; i < items->Count(); ++i)
            if (items->Item(i)->Data && static_cast<BlockRecord*>(items->Item(i)->Data)->id == blockId)
                return items->Item(i);
        return nullptr;
    }
};

TEST_F(PickersTest, TreeListsCustomMarketsThenCategoriesAndPreselects)
{
    const int mine = BlockId("Mine");
    ASSERT_GE(mine, 0);
    TSelStockDlg d(nullptr, mine, slPlain);
    const std::vector<std::string> texts = TreeTexts(d);
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(texts[0], "期货");
    EXPECT_EQ(texts[1], " 白糖");
    EXPECT_EQ(texts[2], "上证A股");
    EXPECT_NE(std::find(texts.begin(), texts.end(), " Mine"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), " 自选1"), texts.end());
    // The preselected block's first member is chosen at once.
    ASSERT_EQ(d.ListBox1->Count(), 2);
    EXPECT_EQ(d.ListBox1->Items()->Strings(0), u8"招商银行"_gbk);
    EXPECT_EQ(d.chosen, Code(fixture::kStocks, "600036"));
    EXPECT_TRUE(d.Button1->Enabled());
    // The instruments stand in four columns: the chosen one is a quarter of the list wide.
    RunShown(d, [&] {
        HDC dc = GetDC(d.ListBox1->Handle());
        // With a width of 400 the probes are at x = 50, inside the first column, and x = 250,
        // inside the third. The block has two members, so the third column is blank and stays
        // white.
        const int y = d.ListBox1->ItemRect(0).top + 3, w = d.ListBox1->Width();
        EXPECT_NE(GetPixel(dc, w / 8, y), RGB(255, 255, 255));
        EXPECT_EQ(GetPixel(dc, w * 5 / 8, y), RGB(255, 255, 255));
        ReleaseDC(d.ListBox1->Handle(), dc);
    }, "views_selstock_columns");
    // A click on the second member chooses it.
    d.ListBox1->SetItemIndex(1);
    // The selection is set from code, so the test calls the click handler itself to have the
    // choice taken over.
    d.ListBox1->OnClick(d.ListBox1);
    EXPECT_EQ(d.chosen, Code(fixture::kFinancial, "IF1405"));
    // SelectInstrument keeps a node that holds it, else finds the first that does.
    d.SelectInstrument(Code(fixture::kFinancial, "IF1405"));
    // The block Mine holds this instrument too, so the selection stays there; SR409 below is not
    // in it and moves the selection to 白糖.
    EXPECT_EQ(d.XPTreeView1->Selected(), NodeOf(d, mine));
    d.SelectInstrument(Code(fixture::kFutures, "SR409"));
    ASSERT_NE(d.XPTreeView1->Selected(), nullptr);
    EXPECT_EQ(GbkToUtf8(d.XPTreeView1->Selected()->Text()), "白糖");
}

TEST_F(PickersTest, NothingChosenKeepsOkDisabledAndReturnsNoInstrument)
{
    // No block has the id -1, so nothing is preselected.
    TSelStockDlg d(nullptr, -1, slPlain);
    EXPECT_FALSE(d.chosen.IsValid());
    EXPECT_FALSE(d.Button1->Enabled());
    // The handler is called although the button is disabled, which shows that it checks the choice
    // itself.
    d.Button1Click(nullptr);
    EXPECT_EQ(d.ModalResult(), mrNone);
    // An empty block leaves the choice as it was.
    d.XPTreeView1->SetSelected(NodeOf(d, BlockId("Empty")));
    EXPECT_EQ(d.ListBox1->Count(), 0);
    EXPECT_FALSE(d.chosen.IsValid());

    // Even a forced OK hands out nothing without a choice.
    TTimer timer(nullptr);
    timer.SetInterval(30);
    timer.OnTimer = [&](TObject*) {
        if (!ActiveSelStockDlg || !ActiveSelStockDlg->Visible())
            return;
        // Switched off before the dialog closes, so that the timer acts once.
        timer.SetEnabled(false);
        ActiveSelStockDlg->SetModalResult(mrOk);
    };
    timer.SetEnabled(true);
    // Starts with a valid instrument, so the check below can tell that a failed pick leaves the
    // caller's value alone.
    STKPTR out = Code(fixture::kStocks, "600000");
    EXPECT_FALSE(PickInstrument(nullptr, out));
    EXPECT_EQ(out, Code(fixture::kStocks, "600000"));
    EXPECT_EQ(ActiveSelStockDlg, nullptr);
}

TEST_F(PickersTest, LayoutsPlaceTheirPanelsAndHint)
{
    struct Case {
        int layout;
        // The three flags are the visibility expected of Panel3, Panel2 and Panel1 in that layout.
        bool axis, item, kind;
        const char* shot;
    } cases[] = {
        {slPlain, false, false, false, "views_selstock_plain"},
        {slKLineOverlay, true, false, false, "views_selstock_overlay"},
        {slArbitrage, false, true, true, "views_selstock_arbitrage"},
        {slTrendOverlay, false, false, false, "views_selstock_trend"},
    };
    for (const Case& c : cases) {
        TSelStockDlg d(nullptr, BlockId("自选1"), c.layout);
        EXPECT_EQ(d.Panel3->Visible(), c.axis) << c.layout;
        EXPECT_EQ(d.Panel2->Visible(), c.item) << c.layout;
        EXPECT_EQ(d.Panel1->Visible(), c.kind) << c.layout;
        EXPECT_EQ(d.Button1->Top(), d.Label1->Top() - 4);
        EXPECT_GT(d.Label1->Top(), d.XPTreeView1->Top() + d.XPTreeView1->Height());
        if (c.kind)
            EXPECT_EQ(d.Panel1->Top(), d.Panel2->Top() + d.Panel2->Height() + 5);
        RunShown(d, [] {}, c.shot);
    }
}

TEST_F(PickersTest, WizardInstrumentClosesTheOpenPickerWithOk)
{
    TSelStockDlg d(nullptr, -1, slPlain);
    // This dialog is not opened by a pick function, so the test enters it as the open picker
    // itself.
    ActiveSelStockDlg = &d;
    CreateSmartKB(nullptr);
    TTimer timer(nullptr);
    timer.SetInterval(30);
    timer.OnTimer = [&](TObject*) {
        if (!SmartKB->Visible())
            return;
        timer.SetEnabled(false);
        SmartKB->Edit1->SetText("601318");
        // The key handler takes the key by reference, so it needs a variable and not the constant.
        WORD enter = VK_RETURN;
        SmartKB->Edit1->OnKeyDown(SmartKB->Edit1, enter, TShiftState());
    };
    timer.SetEnabled(true);
    _op_rlt_ result;
    EXPECT_TRUE(ShowSmartKB(nullptr, '6', 0x2001, result));
    EXPECT_EQ(d.chosen, Code(fixture::kStocks, "601318"));
    EXPECT_EQ(d.ModalResult(), mrOk);
    // The dialog is a local object; the global pointer has to be cleared before it goes.
    ActiveSelStockDlg = nullptr;
    DeleteSmartKB();
}

TEST_F(PickersTest, ChartPickersReadTheirPanels)
{
    TTimer timer(nullptr);
    timer.SetInterval(30);
    // The timer is shared by both pickers below. Each sets its own steps here before it opens, and
    // the timer then presses OK.
    std::function<void(TSelStockDlg&)> act;
    timer.OnTimer = [&](TObject*) {
        if (!ActiveSelStockDlg || !ActiveSelStockDlg->Visible())
            return;
        act(*ActiveSelStockDlg);
        ActiveSelStockDlg->Button1Click(nullptr);
    };
    timer.SetEnabled(true);
    const STKPTR current = Code(fixture::kStocks, "600036");
    act = [&](TSelStockDlg& d) {
        // Opened on the block that holds the chart's instrument.
        ASSERT_NE(d.XPTreeView1->Selected(), nullptr);
        d.RadioButton1->SetChecked(true);
    };
    // Starts as true, so the false below shows that the radio button was read.
    bool relative = true;
    const STKPTR picked = PickOverlayInstrument(nullptr, current, &relative);
    EXPECT_TRUE(picked.IsValid());
    EXPECT_FALSE(relative);

    act = [](TSelStockDlg& d) {
        d.RadioButton9->SetChecked(true);
        d.XPRadioButton1->SetChecked(true);
    };
    STKPTR second;
    // Both start at -1, which differs from the expected 2 and 1, so values left unwritten would be
    // noticed.
    int pairType = -1, priceItem = -1;
    EXPECT_TRUE(PickArbitragePair(nullptr, current, second, pairType, priceItem));
    EXPECT_TRUE(second.IsValid());
    EXPECT_EQ(pairType, 2);
    EXPECT_EQ(priceItem, 1);
}

TEST_F(PickersTest, MarketPickerListsMarketsAndNeedsASelection)
{
    TMarketSelectDlg d(nullptr);
    TListItems* items = d.XPListView1->Items();
    ASSERT_EQ(items->Count(), MarketCount);
    EXPECT_EQ(items->Item(1)->Caption(), "1");
    EXPECT_EQ(items->Item(1)->SubItems()->Strings(0), "sh");
    EXPECT_EQ(items->Item(1)->SubItems()->Strings(1), u8"国内股票"_gbk);
    EXPECT_EQ(items->Item(3)->SubItems()->Strings(1), u8"现货电子交易"_gbk);
    // Numbers outside the known types and states get the text for unknown instead of a read past a
    // table.
    EXPECT_EQ(MarketTypeText(9), u8"未知"_gbk);
    EXPECT_EQ(MarketStateText(2), u8"转码"_gbk);
    EXPECT_EQ(MarketStateText(7), u8"未知"_gbk);

    // Without a selected row OK has to leave the dialog open.
    d.OkClick(nullptr);
    EXPECT_EQ(d.ModalResult(), mrNone);
    const int r = RunShown(d, [&] {
        d.XPListView1->SetSelected(items->Item(2));
        d.OkClick(nullptr);
    }, "views_market_select");
    EXPECT_EQ(r, mrOk);
    // The row's position is the market number, as the captions show, so choosing row 2 gives
    // market 2.
    EXPECT_EQ(d.chosenMarket, 2);
}

} // namespace
