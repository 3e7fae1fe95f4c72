// The order, trade and position lists on the trading page, logged in to the
// stand-in trading library and the broker over loopback: fills stream in,
// cancels and quick actions reach the broker's journal.
#include "../orderentry/OrderEntryFixture.h"
#include "controls/XPButton.h"
#include "controls/XPListView.h"
#include "controls/XPPushRadioButton.h"
#include "controls/XPRadioButton.h"
#include "marketdata/SeriesSupport.h"
#include "platform/VclMenus.h"
#include "support/Screenshot.h"

#include <algorithm>
#include <functional>

namespace {

// The panel logged in on page F1 with its lists, order tasks priced from
// the broker's own market.
class ListsLoopback : public OrderEntryLoopback {
protected:
    void TearDown() override
    {
        SetMenuChoiceHook(nullptr);
        OrderEntryLoopback::TearDown();
    }

    void LogIn()
    {
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
        panel->Panel7->SetHeight(330);
        panel->Panel7->Show();
        frame->SetBounds(0, 0, 1100, 700);
        lists = panel->tradeLists.get();
        engine->tasks.quoteOf = [this](const CContractInfo& k, TaskQuote& q) {
            const int m = market.FindMarket(EqualsNoCase(k.Code, "IF2612") ? 2300 : 2100);
            const int i = market.FindInstrument(m, k.Code);
            if (m < 0 || i < 0)
                return false;
            const double d = market.Markets()[m].instruments[i].divisor;
            const sim::SimQuote quote = market.CurrentQuote(m, i);
            q.bid = quote.bids[0] / d;
            q.ask = quote.asks[0] / d;
            q.last = q.bid;
            return true;
        };
        ASSERT_TRUE(WaitBrokerCaughtUp());
    }

    double Ask(const char* code)
    {
        const int m = market.FindMarket(std::string(code) == "IF2612" ? 2300 : 2100);
        const int i = market.FindInstrument(m, code);
        return market.CurrentQuote(m, i).asks[0] / double(market.Markets()[m].instruments[i].divisor);
    }

    // An order sent as the order entry would, followed until the broker told it.
    std::string Send(const char* code, const char* exchange, double price, int volume, char direction, char offset)
    {
        std::string ref;
        EXPECT_TRUE(engine->InsertOrder({code, exchange, price, volume, direction, offset, '1', '2', ""}, ref));
        EXPECT_TRUE(GuiTest::PumpUntil([&] {
            const int k = engine->orders.FindByRef(ref.c_str());
            return k >= 0 && engine->orders.GetData()[k].Status != 'a';
        }, 5000));
        return ref;
    }

    // A journal insert without its price, which is the market's of the moment.
    static std::string WithoutPrice(std::string line)
    {
        const size_t volume = line.rfind('|'), price = line.rfind('|', volume - 1);
        return line.erase(price, volume - price);
    }

    // A reference as the broker's journal spells it.
    static std::string Ref(const std::string& ref) { return ref.substr(std::min(ref.find_first_not_of(' '), ref.size())); }

    // The journal lines after the first `from`, once the broker has taken
    // everything the program sent.
    std::vector<std::string> JournalFrom(size_t from)
    {
        EXPECT_TRUE(WaitBrokerCaughtUp());
        const std::vector<std::string> all = broker->Journal();
        return {all.begin() + std::min(from, all.size()), all.end()};
    }

    void SelectOnly(TXPListView* view, std::initializer_list<int> rows)
    {
        view->ClearSelection();
        for (int r : rows)
            view->Items()->Item(r)->SetSelected(true);
    }

    int RowOfOrder(const std::string& ref)
    {
        const int k = engine->orders.FindByRef(ref.c_str());
        for (int r = 0; r < lists->XPListView1->Items()->Count(); ++r)
            if (reinterpret_cast<intptr_t>(lists->XPListView1->Items()->Item(r)->Data) == k)
                return r;
        return -1;
    }

    int RowOfPosition(const char* code, char part)
    {
        for (int r = 0; r < Positions.GetSize(); ++r)
            if (EqualsNoCase(Positions.GetData()[r].Code, code) && (part < 0 || Positions.GetData()[r].Part == part))
                return r;
        return -1;
    }

    std::string Cell(TXPListView* view, int row, int column)
    {
        TListItem* item = view->Items()->Item(row);
        return GbkToUtf8(column == 0 ? item->Caption() : item->SubItems()->Strings(column - 1));
    }

    TTradeLists* lists = nullptr;
};

TEST_F(ListsLoopback, FillsStreamIntoTheListsInEveryFilterAndMode)
{
    ASSERT_NO_FATAL_FAILURE(LogIn());
    // Yesterday's positions of the broker, in array order.
    ASSERT_EQ(lists->XPListView3->Items()->Count(), 2);
    EXPECT_EQ(Cell(lists->XPListView3, 0, kPosCode), "cu2602");
    EXPECT_EQ(Cell(lists->XPListView3, 0, kPosSide), "买　");
    EXPECT_EQ(Cell(lists->XPListView3, 0, kPosPart), "昨仓");
    EXPECT_EQ(Cell(lists->XPListView3, 0, kPosVolume), "3");
    EXPECT_EQ(Cell(lists->XPListView3, 1, kPosSide), "　卖");

    const double ask = Ask("IF2612");
    const std::string resting = Send("IF2612", "CFFEX", ask - 200, 1, '0', '0');
    const std::string filled = Send("IF2612", "CFFEX", ask + 10, 2, '0', '0');
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return lists->XPListView2->Items()->Count() >= 1; }, 5000));

    // Orders, newest first; the cancellable filter keeps only the resting one.
    lists->XPPushRadioButton4->SetChecked(true);
    GuiTest::PumpUntil([&] { return lists->XPListView1->Items()->Count() >= 2; }, 5000);
    ASSERT_EQ(lists->XPListView1->Items()->Count(), 2);
    EXPECT_EQ(Cell(lists->XPListView1, 0, kOrderRef), filled);
    EXPECT_EQ(Cell(lists->XPListView1, 0, kOrderSide), "买　");
    EXPECT_EQ(Cell(lists->XPListView1, 0, kOrderOffset), "订立");
    EXPECT_EQ(Cell(lists->XPListView1, 0, kOrderTraded), "2");
    lists->XPPushRadioButton3->SetChecked(true);
    ASSERT_EQ(lists->XPListView1->Items()->Count(), 1);
    EXPECT_EQ(Cell(lists->XPListView1, 0, kOrderRef), resting);
    // The filter is kept for page F1 (tens digit).
    EXPECT_EQ(panel->Settings().OrderTag / 10, 1);

    // The fill is one trade and a new long row with its floating profit.
    const int trades = engine->trades.GetSize();
    EXPECT_EQ(lists->XPListView2->Items()->Count(), trades);
    EXPECT_EQ(Cell(lists->XPListView2, 0, kTradeCode), "IF2612");
    const int longRow = [&] {
        for (int r = 0; r < Positions.GetSize(); ++r)
            if (EqualsNoCase(Positions.GetData()[r].Code, "IF2612") && Positions.GetData()[r].Direction == '2')
                return r;
        return -1;
    }();
    ASSERT_GE(longRow, 0);
    EXPECT_EQ(Cell(lists->XPListView3, longRow, kPosVolume), "2");

    // Per instrument, every trade of the buy-open side merges into one row.
    lists->XPRadioButton5->SetChecked(true);
    EXPECT_EQ(lists->XPListView2->Items()->Count(), 1);
    EXPECT_EQ(Cell(lists->XPListView2, 0, kTradeVolume), "2");
    lists->XPRadioButton3->SetChecked(true);

    // "套利" lists the arbitrage positions only, and the commands of held
    // positions go.
    Positions.GetData()[1].HedgeFlag = '2';
    lists->XPPushRadioButton2->SetChecked(true);
    ASSERT_EQ(lists->XPListView3->Items()->Count(), 1);
    EXPECT_EQ(Cell(lists->XPListView3, 0, kPosHedge), "套利");
    EXPECT_EQ(lists->Row(PanelList::Positions, 0).data, 1);
    EXPECT_FALSE(lists->XPButton23->Visible());
    // A quote's profit reaches the row of its position, and only that one.
    panel->SetPositionCell(1, PositionColumn::FloatProfit, "12.00");
    panel->SetPositionCell(0, PositionColumn::FloatProfit, "99.00");
    EXPECT_EQ(Cell(lists->XPListView3, 0, kPosFloat), "12.00");
    Positions.GetData()[1].HedgeFlag = '1';
    lists->XPPushRadioButton1->SetChecked(true);
    EXPECT_EQ(lists->XPListView3->Items()->Count(), Positions.GetSize());

    lists->XPPushRadioButton4->SetChecked(true);
    lists->XPListView1->Items()->Item(1)->SetSelected(true);
    GuiTest::PumpUntil([&] {
        return !GetUpdateRect(lists->XPListView3->Handle(), nullptr, FALSE) &&
               !GetUpdateRect(lists->XPListView1->Handle(), nullptr, FALSE);
    }, 5000);
    SaveScreenshot(panel->Panel7->Handle(), "trading-lists");
    // Rows alternate white and light grey behind their text; buy is red.
    HDC dc = GetDC(lists->XPListView3->Handle());
    const RECT second = lists->XPListView3->SubItemRect(1, kPosHedge + 0);
    EXPECT_EQ(GetPixel(dc, second.right - 2, second.top + 2), RGB(245, 245, 245));
    const RECT first = lists->XPListView3->SubItemRect(0, kPosHedge);
    EXPECT_EQ(GetPixel(dc, first.right - 2, first.top + 2), RGB(255, 255, 255));
    bool red = false;
    const RECT side = lists->XPListView3->SubItemRect(0, kPosSide);
    for (int x = side.left; x < side.right; ++x)
        for (int y = side.top; y < side.bottom; ++y)
            if (const COLORREF c = GetPixel(dc, x, y); GetRValue(c) > 200 && GetGValue(c) < 90 && GetBValue(c) < 90)
                red = true;
    EXPECT_TRUE(red);
    ReleaseDC(lists->XPListView3->Handle(), dc);

    // The trade page gives its list the whole block; a failed trade query
    // is said above the list, which moves down for it.
    ASSERT_TRUE(panel->Navigate(2));
    const int top = lists->XPListView2->Top();
    panel->SetText(PanelText::TradeNotice, u8"查询当日成交失败 (3) "_gbk, kPanelRed);
    panel->SetVisible(PanelText::TradeNotice, true);
    GuiTest::PumpUntil([&] { return lists->XPListView2->Top() == top + 19; }, 5000);
    EXPECT_EQ(lists->XPListView2->Top(), top + 19);
    SaveScreenshot(panel->Panel7->Handle(), "trading-lists-trades");
    panel->SetVisible(PanelText::TradeNotice, false);
    EXPECT_EQ(lists->XPListView2->Top(), top);
}

TEST_F(ListsLoopback, ProfitsFollowTheTaxRateAndStopsShowTheirVolumes)
{
    ASSERT_NO_FATAL_FAILURE(LogIn());
    InvestorPosition_Lite& copper = Positions.GetData()[0];
    ASSERT_STREQ(copper.Code, "cu2602");
    const CContractInfo* k = FindContract("cu2602");
    ASSERT_NE(k, nullptr);
    RealQuoteRecord& quote = *SeriesQuote(copper.Stock);
    const NameTableEntry* entry = SeriesEntry(copper.Stock);
    quote.last = int32_t((copper.OpenAvgPrice + 10) * entry->priceDivisor);
    const double full = 10.0 * copper.Volume * k->VolumeMultiple;
    struct Case {
        const char* tax;
        double expected;
    } cases[] = {{"0", full}, {"1", full * 0.99}};
    for (const Case& c : cases) {
        dir.Write("cfg/usersetting.ini", std::string("[Parameter]\r\nTaxRate=") + c.tax + "\r\n");
        panel->RefillList(PanelList::Positions);
        EXPECT_DOUBLE_EQ(std::atof(Cell(lists->XPListView3, 0, kPosFloat).c_str()), c.expected) << c.tax;
    }

    if (!copper.Stops)
        copper.Stops = new StopOrderPointer;
    copper.Stops->Add(copper.Stock, 2, 69000, 0, 0, 0, false, 0);
    copper.Stops->Add(copper.Stock, 1, 0, 0, 76000, 0, false, 0);
    panel->RefreshPositionStops(0);
    const std::string decimals = std::string(entry->decimals ? "." : "") + std::string(entry->decimals, '0');
    EXPECT_EQ(Cell(lists->XPListView3, 0, kPosStop), "69000" + decimals + "/2");
    EXPECT_EQ(Cell(lists->XPListView3, 0, kPosTake), "76000" + decimals + "/1");

    // Without the stop right a click on a stop cell is refused.
    engine->stopOrderRight = false;
    const RECT cell = lists->XPListView3->SubItemRect(0, kPosStop);
    lists->PositionListMouseDown(cell.left + 3, cell.top + 3);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "您没有使用止损止盈的权限。  ");
}

TEST_F(ListsLoopback, RefreshWaitsForTheIntervalAndARefusedQueryKeepsTheRows)
{
    ASSERT_NO_FATAL_FAILURE(LogIn());
    const int positions = lists->XPListView3->Items()->Count();
    const int orders = engine->orders.GetSize();
    static int refusal = 0;
    const auto realQuery = TradeDll.QueryOrder;
    TradeDll.QueryOrder = [](int) { return refusal; };

    refusal = 7;
    lists->RefreshClick();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "查询当日委托失败 (7) ");
    EXPECT_EQ(lists->XPListView3->Items()->Count(), positions);
    EXPECT_EQ(engine->orders.GetSize(), orders);
    EXPECT_FALSE(engine->chainedRefresh);

    // A second press within the interval is refused with it in seconds.
    lists->RefreshClick();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].rfind("为减轻对交易服务器的压力，两次查询之间应间隔 10 秒。", 0), 0u) << boxes[1];

    // After the interval the whole chain runs and replaces the rows.
    TradeDll.QueryOrder = realQuery;
    engine->lastOrderQuery = 0; // as when the link comes back
    lists->RefreshClick();
    EXPECT_EQ(boxes.size(), 2u);
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return !engine->chainedRefresh; }, 5000));
    EXPECT_EQ(lists->XPListView3->Items()->Count(), positions);
}

TEST_F(ListsLoopback, CancelsReachTheBrokerAndARefusalStopsTheRest)
{
    ASSERT_NO_FATAL_FAILURE(LogIn());
    const double ask = Ask("IF2612");
    const std::string a = Send("IF2612", "CFFEX", ask - 200, 1, '0', '0');
    const std::string b = Send("IF2612", "CFFEX", ask - 210, 1, '0', '0');
    const std::string filled = Send("IF2612", "CFFEX", ask + 10, 1, '0', '0');
    ASSERT_TRUE(GuiTest::PumpUntil([&] {
        const int k = engine->orders.FindByRef(filled.c_str());
        return engine->orders.GetData()[k].Status == '0';
    }, 5000));
    lists->XPPushRadioButton4->SetChecked(true);

    // A mixed selection: one cancel goes, the fully traded one is reported.
    size_t journal = broker->Journal().size();
    SelectOnly(lists->XPListView1, {RowOfOrder(a), RowOfOrder(filled)});
    lists->OnOrderCancelClick();
    EXPECT_EQ(JournalFrom(journal), std::vector<std::string>{"CANCEL|" + Ref(a)});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "部分委托撤单失败，委托号为空或处于不可撤状态。  ");
    ASSERT_TRUE(GuiTest::PumpUntil([&] {
        return engine->orders.GetData()[engine->orders.FindByRef(a.c_str())].Status == '5';
    }, 5000));

    // A refused cancel stops "全部撤单" at that order and says so.
    static int refused;
    refused = 0;
    const auto realAction = TradeDll.OrderAction;
    TradeDll.OrderAction = [](const CKestOrderField*, char*) { return ++refused, 5; };
    boxes.clear();
    CKestOrderField second = engine->orders.GetData()[engine->orders.FindByRef(b.c_str())];
    std::snprintf(second.OrderRef, sizeof second.OrderRef, "%s", "99");
    ASSERT_GE(engine->orders.AddOrder(second), 0);
    lists->OnOrderCancelAllClick();
    EXPECT_EQ(refused, 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "撤单出错 (5) \r\n其余委托未发送撤单请求。  ");
    EXPECT_EQ(TradeLogOf(3013).front(), a + "|手动");
    EXPECT_EQ(TradeLogOf(3014), std::vector<std::string>{"1|5"});
    TradeDll.OrderAction = realAction;
    engine->orders.RemoveAt(engine->orders.GetSize() - 1);

    // A pending order goes without a request; the working one is cancelled.
    CKestOrderField pending{};
    std::snprintf(pending.Code, sizeof pending.Code, "IF2612");
    pending.Status = 'p';
    pending.Direction = '0';
    pending.OffsetFlag = '0';
    pending.Volume = 1;
    ASSERT_GE(engine->orders.AddOrder(pending), 0);
    journal = broker->Journal().size();
    boxes.clear();
    lists->OnOrderCancelAllClick();
    EXPECT_EQ(JournalFrom(journal), std::vector<std::string>{"CANCEL|" + Ref(b)});
    EXPECT_TRUE(boxes.empty());
    for (int i = 0; i < engine->orders.GetSize(); ++i)
        EXPECT_NE(engine->orders.GetData()[i].Status, 'p');
}

TEST_F(ListsLoopback, DoubleClickAsksUnlessDirectAndFilledOpeningOrdersAreNotCancelled)
{
    ASSERT_NO_FATAL_FAILURE(LogIn());
    const std::string resting = Send("IF2612", "CFFEX", Ask("IF2612") - 200, 1, '0', '0');
    const std::string filled = Send("IF2612", "CFFEX", Ask("IF2612") + 10, 1, '0', '0');
    ASSERT_TRUE(GuiTest::PumpUntil([&] {
        return engine->orders.GetData()[engine->orders.FindByRef(filled.c_str())].Status == '0';
    }, 5000));
    lists->XPPushRadioButton4->SetChecked(true);
    auto doubleClick = [&](const std::string& ref) {
        const RECT r = lists->XPListView1->SubItemRect(RowOfOrder(ref), 1);
        lists->OrderListDblClick(r.left + 2, r.top + 2);
    };
    size_t journal = broker->Journal().size();

    engine->settings.DirectCancelOrder = false;
    boxAnswer = IDNO;
    doubleClick(resting);
    EXPECT_EQ(boxes, std::vector<std::string>{"撤销选中的委托吗？  "});
    EXPECT_TRUE(JournalFrom(journal).empty());

    // A filled opening order goes to the order entry when that is asked for...
    const CKestOrderField* closed = nullptr;
    lists->closeOrderInEntry = [&](const CKestOrderField& o) { closed = &o; };
    boxes.clear();
    doubleClick(filled);
    EXPECT_NE(closed, nullptr);
    EXPECT_TRUE(boxes.empty());
    // ...and is refused as not cancellable otherwise.
    const_cast<TradeSettings&>(panel->Settings()).ClickOrderToClose = false;
    doubleClick(filled);
    EXPECT_EQ(boxes, std::vector<std::string>{"撤单失败，委托处于不可撤状态。  "});

    engine->settings.DirectCancelOrder = true;
    boxes.clear();
    doubleClick(resting);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(JournalFrom(journal), std::vector<std::string>{"CANCEL|" + Ref(resting)});
}

TEST_F(ListsLoopback, ModifyCancelsAWorkingOrderAndHandsItToTheEntry)
{
    ASSERT_NO_FATAL_FAILURE(LogIn());
    const std::string resting = Send("IF2612", "CFFEX", Ask("IF2612") + 200, 3, '1', '0'); // a sell above the market rests
    lists->XPPushRadioButton4->SetChecked(true);
    std::string handed;
    lists->reenterOrder = [&](const CKestOrderField& o) { handed = o.OrderRef; };
    const size_t journal = broker->Journal().size();
    SelectOnly(lists->XPListView1, {RowOfOrder(resting)});
    lists->XPButton30Click();
    EXPECT_EQ(JournalFrom(journal), std::vector<std::string>{"CANCEL|" + Ref(resting)});
    EXPECT_EQ(handed, resting);
    EXPECT_TRUE(boxes.empty());

    // Nothing selected: said, nothing sent.
    lists->XPListView1->ClearSelection();
    lists->XPButton30Click();
    EXPECT_EQ(boxes, std::vector<std::string>{"请先选择需要修改的委托。  "});
    EXPECT_EQ(JournalFrom(journal).size(), 1u);
}

// Quick actions on yesterday's long copper (3 lots, part 1) and short index
// future (1 lot): the orders that reach the broker, in order.
struct QuickCase {
    const char* name;
    const char* code;
    int frozen;
    void (TTradeLists::*command)();
    std::vector<std::string> inserts; // "code|direction|offset|hedge|price|volume" without the price
    const char* box;
};

class QuickActions : public ListsLoopback, public ::testing::WithParamInterface<QuickCase> {};

TEST_P(QuickActions, SendTheirSidesOffsetsAndVolumes)
{
    const QuickCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(LogIn());
    const int row = RowOfPosition(c.code, -1);
    ASSERT_GE(row, 0);
    Positions.GetData()[row].FrozenVolume = c.frozen;
    SelectOnly(lists->XPListView3, {row});
    std::invoke(c.command, *lists);
    std::vector<std::string> sent = Inserts(int(c.inserts.size()));
    for (std::string& line : sent)
        line = WithoutPrice(line);
    EXPECT_EQ(sent, c.inserts);
    EXPECT_EQ(boxes, c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Positions, QuickActions,
    ::testing::Values(
        QuickCase{"CloseLeavesFrozenLots", "cu2602", 1, &TTradeLists::OnPositionCloseClick, {"cu2602|1|1|1|2"}, nullptr},
        QuickCase{"LockTakesFrozenLotsToo", "cu2602", 1, &TTradeLists::OnPositionLockClick, {"cu2602|1|0|1|3"}, nullptr},
        QuickCase{"CloseOfAFrozenPositionSaysSo", "cu2602", 3, &TTradeLists::OnPositionCloseClick, {},
                  "现有的转让委托还未成交，持仓被冻结，不可转让。"},
        QuickCase{"ReverseOpensAfterItsCloseFilled", "IF2612", 0, &TTradeLists::OnPositionReverseClick,
                  {"IF2612|0|1|1|1", "IF2612|0|0|1|1"}, nullptr}),
    [](const ::testing::TestParamInfo<QuickCase>& info) { return std::string(info.param.name); });

TEST_F(ListsLoopback, ContextMenusRunTheirCommands)
{
    ASSERT_NO_FATAL_FAILURE(LogIn());
    std::vector<std::string> captions;
    int choose = 0;
    SetMenuChoiceHook([&](TMenuItem* root) -> TMenuItem* {
        captions.clear();
        TMenuItem* chosen = nullptr;
        for (int i = 0; i < root->Count(); ++i) {
            captions.push_back(GbkToUtf8(root->Items(i)->Caption()));
            if (root->Items(i)->Tag() == choose)
                chosen = root->Items(i);
        }
        return chosen;
    });
    // The position menu without a selection: "快捷转让" says what to do.
    choose = 2;
    lists->XPListView3->ClearSelection();
    lists->PositionListMenu(10, 10);
    EXPECT_EQ(captions, (std::vector<std::string>{"刷新(&R)", "-", "快捷转让(&C)", "快捷反手(&O)", "快捷锁仓(&L)", "-",
                                                  "止损止盈(&S)"}));
    EXPECT_EQ(boxes, std::vector<std::string>{"请先选中需要转让的商品。按住 Ctrl 键可进行多选。  "});

    // The order pane's menu switches the filter.
    choose = 2;
    lists->OrderPaneMenu(10, 10);
    EXPECT_TRUE(lists->XPPushRadioButton3->Checked());
    choose = 1;
    lists->OrderPaneMenu(10, 10);
    EXPECT_TRUE(lists->XPPushRadioButton4->Checked());

    // The order list's quick close with no filled opening order selected.
    boxes.clear();
    choose = 5;
    lists->OrderListMenu(10, 10);
    EXPECT_EQ(captions.size(), 9u);
    EXPECT_EQ(boxes, std::vector<std::string>{"请先选中需要转让的“已成交订立委托”。按住 Ctrl 键可进行多选。  "});
}

} // namespace

namespace {

// Rows into the standard order entry: what each prepares, and where the
// focus and the pointer go.
TEST_F(ListsLoopback, RowsFillTheStandardEntry)
{
    ASSERT_NO_FATAL_FAILURE(LogIn());
    TOrderEntry& entry = *panel->orderEntry;
    TRowEntry& rows = *panel->rowEntry;
    const std::string filled = Send("IF2612", "CFFEX", Ask("IF2612") + 10, 2, '0', '0');
    ASSERT_TRUE(GuiTest::PumpUntil([&] {
        return engine->orders.GetData()[engine->orders.FindByRef(filled.c_str())].Status == '0';
    }, 5000));
    lists->XPPushRadioButton4->SetChecked(true);
    auto offset = [&] {
        return entry.ComboBox1002->ItemIndex() < 0 ? std::string("(none)") : GbkToUtf8(entry.ComboBox1002->Text());
    };

    // Selecting a position row puts its contract into the entry.
    SelectOnly(lists->XPListView3, {RowOfPosition("cu2602", -1)});
    EXPECT_EQ(entry.ComboBox1001->Text(), "cu2602");

    // Closing yesterday's long copper: "转昨" or the item sending the same
    // flag, the price emptied, only "卖出" left enabled.
    entry.XPEdit1002->SetText("70000");
    const RECT copper = lists->XPListView3->SubItemRect(RowOfPosition("cu2602", -1), 1);
    lists->PositionListDblClick(copper.left + 2, copper.top + 2);
    EXPECT_EQ(offset(), "3.转让"); // no "转昨" item: the one sending the same flag
    EXPECT_NE(entry.XPEdit1002->Text(), "70000");
    EXPECT_EQ(entry.ComboBox1005->ItemIndex(), 0);
    EXPECT_FALSE(entry.XPButton1032->Enabled());
    EXPECT_TRUE(entry.XPButton1033->Enabled());

    // A filled buy opening order double-clicked: a close, the pointer on "卖出".
    const RECT order = lists->XPListView1->SubItemRect(RowOfOrder(filled), 1);
    lists->OrderListDblClick(order.left + 2, order.top + 2);
    EXPECT_EQ(offset(), "3.转让");
    EXPECT_EQ(entry.ComboBox1001->Text(), "IF2612");
    EXPECT_EQ(rows.pointedAt, entry.XPButton1033);

    // With "转昨" in the offset list, a close sent with flag '1' is shown by
    // that name, as the lists name it.
    dir.Write("cfg/Consign.ini", "[UI]\r\nOffsetFlagList=" + u8"订立,转今,转让,转昨"_gbk + "\r\n");
    entry.ComboBox1002->Items()->Add(u8"转昨"_gbk);
    lists->OrderListDblClick(order.left + 2, order.top + 2);
    EXPECT_EQ(offset(), "转昨");
    dir.Write("cfg/Consign.ini", Template());

    // Without any closing item nothing is chosen and the line says why:
    // never an opening offset.
    while (entry.ComboBox1002->Items()->Count() > 1)
        entry.ComboBox1002->Items()->Delete(1); // "1.订立" alone
    lists->PositionListDblClick(copper.left + 2, copper.top + 2);
    EXPECT_EQ(offset(), "(none)");
    EXPECT_EQ(GbkToUtf8(entry.Label1005->Caption()), "订转中没有“转昨”，请选择订转。")
        << GbkToUtf8(entry.Label1005->Caption());
}

} // namespace

namespace {

// A filled opening order closed from the order list's menu command, and a
// position closed by a double-click when FastClosePosition is on.
TEST_F(ListsLoopback, FilledOrdersAndDoubleClickedPositionsCloseInOneStep)
{
    ASSERT_NO_FATAL_FAILURE(LogIn());
    const std::string filled = Send("IF2612", "CFFEX", Ask("IF2612") + 10, 2, '0', '0');
    ASSERT_TRUE(GuiTest::PumpUntil([&] {
        return engine->orders.GetData()[engine->orders.FindByRef(filled.c_str())].Status == '0';
    }, 5000));
    lists->XPPushRadioButton4->SetChecked(true);
    const size_t before = Inserts().size();
    SelectOnly(lists->XPListView1, {RowOfOrder(filled)});
    lists->FilledOrderAction(TTradeLists::OrderAction::Close);
    std::vector<std::string> sent = Inserts(int(before) + 1);
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(WithoutPrice(sent.back()), "IF2612|1|1|1|2"); // sell, close, speculation

    const_cast<TradeSettings&>(panel->Settings()).FastClosePosition = true;
    const int copper = RowOfPosition("cu2602", -1);
    const RECT r = lists->XPListView3->SubItemRect(copper, 1);
    lists->PositionListDblClick(r.left + 2, r.top + 2);
    sent = Inserts(int(before) + 2);
    ASSERT_EQ(sent.size(), before + 2);
    EXPECT_EQ(WithoutPrice(sent.back()), "cu2602|1|1|1|3");
}

} // namespace
