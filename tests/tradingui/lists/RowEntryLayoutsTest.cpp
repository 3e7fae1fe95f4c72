// List rows into the keyboard pane, the fast panel and the quick-deal bar:
// the contract, side, offset and volume each takes, the one order button
// left, where the focus and the pointer go.
#include "tradingui/orderentry2/OrderLayoutsFixture.h"

#include "controls/XPListView.h"
#include "support/Screenshot.h"
#include "support/StartupOptions.h"
#include "controls/XPPushRadioButton.h"
#include "controls/XPTreeView.h"
#include "trading/records/OrderStatus.h"
#include "tradingui/lists/TRowEntry.h"

#include <cstring>

namespace {

class RowEntryLayouts : public OrderLayoutsTest {
protected:
    void StartIn(const char* simpleUI)
    {
        ASSERT_NO_FATAL_FAILURE(Start(simpleUI));
        panel->Panel7->Show();
        rows = panel->rowEntry.get();
        ASSERT_NE(rows, nullptr);
    }

    static InvestorPosition_Lite Position(const char* code, char direction, int part, int volume)
    {
        InvestorPosition_Lite p{};
        std::strcpy(p.Code, code);
        p.Direction = direction;
        p.HedgeFlag = '1';
        p.Part = uint8_t(part);
        p.Volume = volume;
        p.Stock = FindContract(code)->Stock;
        return p;
    }

    static CKestOrderField Order(const char* code, char direction, char offset, int volume, int traded)
    {
        CKestOrderField o{};
        std::strcpy(o.Code, code);
        o.Direction = direction;
        o.OffsetFlag = offset;
        o.HedgeFlag = '1';
        o.Volume = volume;
        o.TradedVolume = traded;
        return o;
    }

    // The one order key of the keyboard pane left enabled, or null.
    TXPButton* OnlyEnabledKey() const
    {
        TXPButton* only = nullptr;
        for (TXPButton* b : entry->orderKeys)
            if (b->Enabled()) {
                if (only)
                    return nullptr;
                only = b;
            }
        return only;
    }

    TRowEntry* rows = nullptr;
};

// A selected position row in the fast panel: the contract, the closing side
// and offset by the row's part, the contract's default lots.
TEST_F(RowEntryLayouts, APositionRowSetsTheFastPanelsSideAndOffset)
{
    ASSERT_NO_FATAL_FAILURE(StartIn("2"));
    const struct {
        const char* code;
        char direction;
        int part;
        int side, offset; // XPComboBoxF9, XPComboBoxF10 items
    } cases[] = {
        {"cu2602", '2', 2, 1, 1}, // long today's: "3.卖出", "2.转今"
        {"IF2612", '3', 1, 0, 2}, // short yesterday's: "1.买入", "3.转让"
        {"cu2602", '2', 0, 1, 2},
    };
    for (const auto& c : cases) {
        engine->ReleaseAllPositionStops(); // the login's rows carry stop holders
        Positions.RemoveAll();
        Positions.Add(Position(c.code, c.direction, c.part, 4));
        rows->PositionRowSelected(0);
        EXPECT_EQ(entry->XPComboBoxF1->Text(), c.code);
        EXPECT_EQ(entry->OrderInstrument, FindContract(c.code)->Stock) << c.code;
        EXPECT_EQ(entry->XPComboBoxF9->ItemIndex(), c.side) << c.code << c.part;
        EXPECT_EQ(entry->XPComboBoxF10->ItemIndex(), c.offset) << c.code << c.part;
        EXPECT_EQ(entry->XPEditF19->Text(), std::to_string(FindContract(c.code)->DefVol));
    }
    // "改单" in the fast panel fills nothing.
    entry->XPComboBoxF1->SetText("");
    rows->PrepareModifiedOrder(Order("cu2602", '0', '0', 5, 0));
    EXPECT_EQ(entry->XPComboBoxF1->Text(), "");
}

// Closing a position, closing a filled order and "改单" in the keyboard
// pane: the contract, an empty price at 限价, the volume, and the one
// button the trader presses next.
TEST_F(RowEntryLayouts, TheKeyboardPaneLeavesOneOrderKeyForTheClose)
{
    ASSERT_NO_FATAL_FAILURE(StartIn("0"));
    const bool shfeToday = NeedsCloseToday(FindContract("cu2602")->ExchangeId);
    const KeyboardOrderLayout& k = *layouts->keyboard;

    const struct {
        const char* code;
        char direction;
        int part;
        TXPButton* key;
    } positions[] = {
        {"cu2602", '2', 2, k.XPButton2},  // 卖转今
        {"cu2602", '2', 1, k.XPButton35}, // 卖转让
        {"IF2612", '3', 2, k.XPButton34}, // 买转今
        {"IF2612", '3', 0, k.XPButton37}, // 买转让
    };
    for (const auto& c : positions) {
        entry->XPEdit2->SetText("123");
        entry->ComboBox5->SetItemIndex(1);
        rows->ClosePosition(Position(c.code, c.direction, c.part, 2));
        EXPECT_EQ(entry->ComboBox1->Text(), c.code);
        EXPECT_EQ(OnlyEnabledKey(), c.key) << c.code << c.part;
        // The typed price gone, a limit order: empty, or the keyword the pane shows for empty.
        const std::string price = GbkToUtf8(entry->XPEdit2->Text());
        EXPECT_TRUE(price.empty() || price == "对手价") << c.code << " " << price;
        EXPECT_EQ(entry->ComboBox5->ItemIndex(), 0);
        EXPECT_TRUE(entry->XPEdit2->Enabled());
        EXPECT_TRUE(entry->XPEdit2->Focused());
    }

    GuiTest::DrawPending(entry->Panel12->Handle());
    SaveScreenshot(entry->Panel12->Handle(), "order-keyboard-close");

    const struct {
        CKestOrderField order;
        TXPButton* pointed;
    } filled[] = {
        {Order("cu2602", '0', '0', 2, 2), shfeToday ? k.XPButton2 : k.XPButton35},
        {Order("IF2612", '0', '0', 2, 2), k.XPButton35},
        {Order("cu2602", '1', '0', 2, 2), shfeToday ? k.XPButton34 : k.XPButton37},
    };
    for (const auto& c : filled) {
        rows->pointedAt = nullptr;
        rows->CloseFilledOrder(c.order);
        EXPECT_EQ(entry->ComboBox1->Text(), c.order.Code);
        EXPECT_EQ(rows->pointedAt, c.pointed) << c.order.Code << c.order.Direction;
    }

    // "改单" of a partly traded order: the rest, the order's own key.
    const struct {
        CKestOrderField order;
        const char* volume;
        TXPButton* pointed;
    } modified[] = {
        {Order("IF2612", '1', '0', 5, 2), "3", k.XPButton33}, // 卖订立
        {Order("cu2602", '0', '3', 4, 0), "4", k.XPButton34}, // 买转今
        {Order("cu2602", '1', '1', 2, 2), "1", k.XPButton35}, // all traded: the default lots
    };
    for (const auto& c : modified) {
        rows->PrepareModifiedOrder(c.order);
        EXPECT_EQ(entry->ComboBox1->Text(), c.order.Code);
        EXPECT_EQ(entry->XPEdit1->Text(),
                  c.order.Volume > c.order.TradedVolume ? c.volume : std::to_string(FindContract(c.order.Code)->DefVol))
            << c.order.Code;
        EXPECT_EQ(rows->pointedAt, c.pointed) << c.order.Code << c.order.OffsetFlag;
        EXPECT_TRUE(entry->XPEdit2->Focused());
    }

    // Off the trading pages the navigation holds the focus; the pane
    // focuses its price when it is next clicked.
    panel->Navigate(4);
    ASSERT_GT(panel->Page(), kPanelPositions);
    rows->PrepareModifiedOrder(Order("IF2612", '1', '0', 5, 2));
    EXPECT_FALSE(entry->XPEdit2->Focused());
    EXPECT_EQ(entry->Panel12->Tag(), reinterpret_cast<intptr_t>(static_cast<TWinControl*>(entry->XPEdit2)));
}

// With the order pane folded away and the bar shown, a closing order waits
// on the bar: its price focused, the pointer on its closing button.
TEST_F(RowEntryLayouts, AFoldedPaneSendsTheTraderToTheQuickDealBar)
{
    ASSERT_NO_FATAL_FAILURE(StartIn("1"));
    const QuickDealBar& bar = *layouts->bar;
    const_cast<TradeSettings&>(panel->Settings()).HideTradePanel = true;
    bar.PanelQuickDeal->Show();
    const struct {
        const char* what;
        std::function<void()> act;
        TXPButton* pointed;
    } cases[] = {
        {"long today's", [&] { rows->ClosePosition(Position("cu2602", '2', 2, 2)); }, bar.XPButton45},
        {"short", [&] { rows->ClosePosition(Position("IF2612", '3', 0, 1)); }, bar.XPButton46},
        {"filled sell", [&] { rows->CloseFilledOrder(Order("IF2612", '1', '0', 1, 1)); }, bar.XPButton46},
        {"modified sell open", [&] { rows->PrepareModifiedOrder(Order("IF2612", '1', '0', 3, 0)); }, bar.XPButton43},
    };
    for (const auto& c : cases) {
        rows->pointedAt = nullptr;
        panel->XPTreeView1->SetFocus();
        c.act();
        EXPECT_EQ(rows->pointedAt, c.pointed) << c.what;
        EXPECT_TRUE(bar.XPPriceEdit2->Focused()) << c.what;
    }
    // Shown in the pane, the bar is left alone.
    const_cast<TradeSettings&>(panel->Settings()).HideTradePanel = false;
    rows->pointedAt = nullptr;
    rows->ClosePosition(Position("cu2602", '2', 2, 2));
    EXPECT_EQ(rows->pointedAt, nullptr);
}

} // namespace

namespace {

// In the chart-price mode a position closed from the list leaves the pointer
// on the chart's quote that closes it: the best bid for a long position, the
// best ask for a short one; in the other mode the chart is not asked. The
// mode is the one the program started with.
TEST_F(RowEntryLayouts, TheChartPriceModePointsAtTheClosingQuote)
{
    ASSERT_NO_FATAL_FAILURE(StartIn("1"));
    const ScopedGrapPriceMode startMode;
    std::vector<int> asked;
    rows->chartQuoteRow = [&](STKPTR instrument, int row, POINT& at) {
        asked.push_back(row);
        at = POINT{100 + row, 200};
        return instrument == FindContract("cu2602")->Stock; // the chart shows copper
    };
    const struct {
        int grapPriceMode;
        const char* code;
        char direction;
        std::vector<int> rows;
        LONG x; // 0: not moved there
    } cases[] = {
        {1, "cu2602", '2', {5}, 105},
        {1, "cu2602", '3', {4}, 104},
        {1, "IF2612", '2', {5}, 0}, // another instrument's chart
        {0, "cu2602", '2', {}, 0},
    };
    for (const auto& c : cases) {
        dir.Write("cfg/Trading.ini", "[Option]\r\nGrapPriceMode=" + std::to_string(c.grapPriceMode) + "\r\n");
        LoadGrapPriceMode(); // the next start
        asked.clear();
        rows->pointedAtScreen = POINT{};
        rows->ClosePosition(Position(c.code, c.direction, 0, 1));
        EXPECT_EQ(asked, c.rows) << c.code << c.direction;
        if (c.x)
            EXPECT_EQ(rows->pointedAtScreen.x, c.x) << c.code << c.direction;
        else
            EXPECT_NE(rows->pointedAtScreen.x, 105);
    }
    // Set in the file while the program runs: not before the next start.
    dir.Write("cfg/Trading.ini", "[Option]\r\nGrapPriceMode=1\r\n");
    asked.clear();
    rows->ClosePosition(Position("cu2602", '2', 0, 1));
    EXPECT_TRUE(asked.empty());
}

} // namespace

namespace {

// The lists' selected rows are what the proposed volume closes: a position
// row in either view, an order row by its order.
TEST_F(RowEntryLayouts, TheSelectedListRowsGiveTheClosingVolume)
{
    ASSERT_NO_FATAL_FAILURE(StartIn("1"));
    ASSERT_TRUE(GuiTest::PumpUntil([] { return Positions.GetSize() >= 2; }, 3000));
    TTradeLists& lists = *panel->tradeLists;
    CContractInfo& copper = *FindContract("cu2602");
    copper.DefVol = 1;
    copper.DefCloseVol = 0;
    int held = -1;
    for (int i = 0; i < Positions.GetSize(); ++i)
        if (std::string(Positions.GetData()[i].Code) == "cu2602")
            held = i;
    ASSERT_GE(held, 0);
    const int lots = Positions.GetData()[held].Volume - Positions.GetData()[held].FrozenVolume;
    ASSERT_GT(lots, 1);
    Positions.GetData()[held].HedgeFlag = '2';
    for (TXPPushRadioButton* view : {lists.XPPushRadioButton1, lists.XPPushRadioButton2}) {
        view->SetChecked(true);
        lists.XPListView3->ClearSelection();
        for (int r = 0; r < lists.XPListView3->Items()->Count(); ++r)
            if (reinterpret_cast<intptr_t>(lists.XPListView3->Items()->Item(r)->Data) == held)
                lists.XPListView3->Items()->Item(r)->SetSelected(true);
        entry->ComboBox1001->SetText("cu2602");
        entry->ComboBox1001Exit(nullptr);
        entry->ComboBox1002->SetItemIndex(2); // "3.转让"
        entry->SelectHedgeOfRecord('2', "cu2602");
        entry->SetDefaultVolume(kVolumePositionRow);
        EXPECT_EQ(entry->XPEdit1001->Text(), std::to_string(lots)) << GbkToUtf8(view->Caption());
    }
}

} // namespace
