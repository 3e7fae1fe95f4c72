// The trading panel's position, order and trade lists and its funds in the
// main frame, logged in to the bundled broker: a few orders placed (one
// filled in two parts, one cancelled, one working, an opening and a closing,
// a per-lot and a per-turnover product), every figure worked out from the
// broker's fills file, its journal and its terms, and quote-sim's instrument
// table and quotes, and compared with what the panel shows.
#include "TradingFixture.h"
#include "support/ClearingLedger.h"

namespace {

using namespace figures;

class TradingViewsTest : public TradingFigures {
protected:
    void PlaceAndCompare(int minutes, int width, int height);
};

void TradingViewsTest::PlaceAndCompare(int minutes, int width, int height)
{
    ASSERT_NO_FATAL_FAILURE(LogIn(minutes, width, height));
    const Instrument cu = Of("cu2701"), al = Of("al2701");
    ASSERT_TRUE(cu && al);
    ASSERT_TRUE(Settled(cu) && Settled(al));
    const sim::SimQuote cq = market.CurrentQuote(cu.m, cu.i), aq = market.CurrentQuote(al.m, al.i);
    ASSERT_GT(aq.askVolumes[0], 0u);
    ASSERT_GT(aq.asks[1], aq.asks[0]);

    // The confirmation of a typed order names its price in the contract's
    // own decimals; No sends nothing.
    TOrderEntry& entry = *panel->orderEntry;
    ASSERT_TRUE(entry.SelectOrderInstrument(cu.stk, false));
    entry.ComboBox1002->SetItemIndex(0);
    entry.ComboBox1002Change();
    entry.XPEdit1001->SetText("1");
    const std::string bid = Price(cq.bids[0], *cu.in);
    entry.XPEdit1002->SetText(bid);
    boxes.clear();
    boxAnswer = IDNO;
    entry.XPButton1032->Click();
    boxAnswer = IDYES;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(GbkToUtf8(boxes[0].text), "cu2701 买入 订立 1手 价格: " + bid + "，确认吗？  ");

    // A close of one of yesterday's lots of copper (fees on the turnover), an
    // opening of aluminium (fees per lot) that takes the best offer and one
    // lot of the next, and a bid far below the market that is cancelled.
    // The broker's records spell a reference without the blanks before it.
    auto bare = [](const std::string& ref) { return ref.substr(std::min(ref.find_first_not_of(' '), ref.size())); };
    const std::string close = Send("cu2701", cq.bids[0] / Divisor(cu), 1, '1', '4');
    const int lots = int(aq.askVolumes[0]) + 1;
    const std::string open = Send("al2701", aq.asks[1] / Divisor(al), lots, '0', '0');
    // A second opening at the best offer brings the lots to a multiple of
    // three: the average runs to three decimals.
    const int more = 3 - lots % 3;
    ASSERT_GE(int(aq.askVolumes[0]), more);
    const std::string added = Send("al2701", aq.asks[0] / Divisor(al), more, '0', '0');
    const std::string resting = Send("al2701", (aq.bids[0] - 20 * al.in->tick) / Divisor(al), 1, '0', '0');
    const int k = engine->orders.FindByRef(resting.c_str());
    ASSERT_GE(k, 0);
    ASSERT_TRUE(engine->CancelOrder(engine->orders.GetData()[k]));
    ASSERT_TRUE(GuiPump([&] { return engine->orders.GetData()[engine->orders.FindByRef(resting.c_str())].Status == '5'; }, 5000));
    // A close of a second lot of copper far above the market works on: the
    // lot is frozen.
    Send("cu2701", (cq.asks[0] + 20 * cu.in->tick) / Divisor(cu), 1, '1', '4');

    // The broker's records: every fill, every insert.
    GuiPump([&] { return Fills().size() >= 4 && Lines(dir.Path("journal.txt"), "INSERT|").size() >= 5; }, 5000);
    const std::vector<Fill> fills = Fills();
    ASSERT_EQ(fills.size(), 4u);
    const auto inserts = Lines(dir.Path("journal.txt"), "INSERT|");
    ASSERT_EQ(inserts.size(), 5u);
    const std::string clock = [&] {
        const uint32_t t = market.ClockTime(cu.m);
        char text[16];
        std::snprintf(text, sizeof text, "%02u:%02u:%02u", t / 10000 % 24, t / 100 % 100, t % 100);
        return std::string(text);
    }();

    // The tests' own ledger of the fills, from terms typed here: copper's fees
    // on the turnover (0.5 of ten thousand to open and to close yesterday's,
    // 1 to close today's), aluminium's 3 a lot, margins at 10 %; yesterday's
    // copper at 72000, marked at the previous settlement of the quotes.
    const double cuPrevSettlement = market.Reference(cu.m, cu.i).prevSettlement / Divisor(cu);
    ledger::ClearingLedger book(market.TradingDate(0));
    book.AddContract("cu2701", {"SHFE", int(cu.in->multiplier), 0.10, true, 0.5e-4, 0.5e-4, 1.0e-4}, cuPrevSettlement);
    book.AddContract("al2701", {"SHFE", int(al.in->multiplier), 0.10, false, 3, 3, 3},
                     market.Reference(al.m, al.i).prevSettlement / Divisor(al));
    book.Hold("cu2701", '2', 72000, 3, market.TradingDate(-1));
    for (const Fill& f : fills)
        ASSERT_TRUE(book.Apply({f.ref, f.code, f.direction, f.offset, f.price, f.volume, f.fee,
                                uint32_t(std::strtoul(f.day.c_str(), nullptr, 10))}));

    // Positions: copper 3 - 1 of yesterday at 72000, one of them frozen, aluminium today at the
    // fills' average, marked at the last price of the quotes.
    const ledger::Holding cuHeld = book.Held("cu2701", '2'), alHeld = book.Held("al2701", '2');
    const int alLots = alHeld.volume;
    ASSERT_EQ(alLots, lots + more);
    const double alAverage = alHeld.openAverage;
    ASSERT_EQ(Trimmed(alAverage).size() - Trimmed(alAverage).find('.'), 4u) << alAverage;
    const double cuLast = market.Quote(cu.m, cu.i).last / Divisor(cu), alLast = market.Quote(al.m, al.i).last / Divisor(al);
    const std::vector<std::string> positions = {
        "cu2701|买　|昨仓|2|1|" + Trimmed(cuHeld.openAverage) + "|" +
            Trimmed((cuLast - cuHeld.openAverage) * 2 * cu.in->multiplier, 2),
        "al2701|买　|今仓|" + std::to_string(alLots) + "|" + std::to_string(alLots) + "|" + Trimmed(alAverage) + "|" +
            Trimmed((alLast - alAverage) * alLots * al.in->multiplier, 2)};

    // Buys on the left of their cell, sells on the right; the scenario opens
    // and closes yesterday's lots. A trade of such a close is a plain close,
    // "转让" where the shipped list of offsets names no "转昨".
    auto side = [](char direction) { return std::string(direction == '0' ? "买　" : "　卖"); };
    auto offset = [](char flag) { return std::string(flag == '0' ? "订立" : "转昨"); };
    auto tradeOffset = [](char flag) { return std::string(flag == '0' ? "订立" : "转让"); };
    std::vector<std::string> trades;
    for (const Fill& f : fills)
        trades.push_back(clock + "|" + f.code + "|" + side(f.direction) + "|" + tradeOffset(f.offset) + "|" + Trimmed(f.price) +
                         "|" + std::to_string(f.volume));
    std::vector<std::string> orders;
    for (const auto& in : inserts) {
        int traded = 0;
        for (const Fill& f : fills)
            traded += f.ref == in[1] ? f.volume : 0;
        const std::string status = traded == std::atoi(in[7].c_str()) ? "已成交" : traded ? "部分成交，已撤单"
                                   : in[1] == bare(resting) ? "未成交，已撤单" : "已申报，未成交";
        orders.push_back(in[2] + "|" + side(in[3][0]) + "|" + offset(in[4][0]) + "|" + Trimmed(std::atof(in[6].c_str())) + "|" + in[7] + "|" + std::to_string(traded) + "|" +
                         status);
    }

    // What the lists paint.
    lists->XPPushRadioButton4->SetChecked(true); // every order
    lists->XPRadioButton3->SetChecked(true);     // every trade
    // The panel as the trader drags it up to see every row.
    panel->Panel7->SetHeight(360);
    ASSERT_TRUE(GuiPump([&] { return lists->XPListView1->Items()->Count() == int(inserts.size()); }, 3000));
    Capture();
    // Read once both lists paint a row for each position and each order.
    auto painted = [&](TXPListView* view, const figures::Painted& shown, size_t columns, size_t rows, int code) {
        const auto r = Rows(view, shown, columns);
        return r.size() == rows &&
               std::all_of(r.begin(), r.end(), [&](const auto& cells) { return !cells[size_t(code)].empty(); });
    };
    figures::Painted p = ScreenWhen(panel->Panel7->Handle(), [&](const figures::Painted& shown) {
        return painted(lists->XPListView3, shown, PositionColumns().size(), positions.size(), kPosCode) &&
               painted(lists->XPListView1, shown, OrderColumns().size(), inserts.size(), kOrderCode);
    });
    std::vector<std::string> shownPositions, shownOrders, shownTrades;
    for (const auto& r : Rows(lists->XPListView3, p, PositionColumns().size()))
        shownPositions.push_back(Join(r, {kPosCode, kPosSide, kPosPart, kPosVolume, kPosAvailable, kPosOpenAvg, kPosFloat}));
    for (const auto& r : Rows(lists->XPListView1, p, OrderColumns().size()))
        shownOrders.push_back(Join(r, {kOrderCode, kOrderSide, kOrderOffset, kOrderPrice, kOrderVolume, kOrderTraded, kOrderStatus}));
    std::string cut = p.Cut();
    const std::string shot = "figures-trading-lists-" + std::string(minutes == figures::kDay ? "day-" : "night-") +
                             std::to_string(width) + "x" + std::to_string(height);
    SaveScreenshot(frame->Handle(), shot);
    ASSERT_TRUE(panel->Navigate(2));
    capture.reset(); // captures do not nest
    Capture();
    // The trades' page shows once it lists every trade.
    p = ScreenWhen(panel->Panel7->Handle(), [&](const figures::Painted& shown) {
        return Rows(lists->XPListView2, shown, TradeColumns().size()).size() == trades.size();
    });
    for (const auto& r : Rows(lists->XPListView2, p, TradeColumns().size()))
        shownTrades.push_back(Join(r, {0, 1, 2, 3, 4, 5}));
    cut += p.Cut();
    SaveScreenshot(frame->Handle(), shot + "-trades");

    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(sorted(shownPositions), sorted(positions));
    // 持仓均价 is kept at width 0: filled, not seen. Yesterday's lots stand
    // at the previous settlement, today's at their own prices.
    std::vector<std::string> averages;
    for (int r = 0; r < lists->XPListView3->Items()->Count(); ++r) {
        TListItem* item = lists->XPListView3->Items()->Item(r);
        averages.push_back(GbkToUtf8(item->Caption()) + "|" + GbkToUtf8(item->SubItems()->Strings(kPosAvg - 1)));
    }
    EXPECT_EQ(sorted(averages), sorted(std::vector<std::string>{"cu2701|" + Trimmed(cuHeld.positionAverage),
                                                                "al2701|" + Trimmed(alHeld.positionAverage)}));
    EXPECT_EQ(sorted(shownOrders), sorted(orders));
    EXPECT_EQ(sorted(shownTrades), sorted(trades));
    EXPECT_EQ(cut, "");

    // The funds from the ledger: fees, the closing profit marked to the
    // market, the margins; the working close holds its fee, and a floating
    // loss of the lots against the last prices binds 可用 too.
    for (size_t i = 0; i < fills.size(); ++i)
        EXPECT_NEAR(fills[i].fee, book.FillFees()[i], 0.006) << fills[i].code << " " << fills[i].price;
    const double frozenFee = (cq.asks[0] + 20 * cu.in->tick) / Divisor(cu) * cu.in->multiplier * 0.5e-4;
    const std::map<std::string, double> funds = {{"手续费", book.Fees()},
                                                 {"平仓盈亏", book.CloseMarked()},
                                                 {"占用保证金", book.Margin()},
                                                 {"冻结保证金", 0},
                                                 {"冻结手续费", frozenFee},
                                                 {"可用资金", 10000000 - book.Fees() + book.CloseMarked() - book.Margin() - frozenFee +
                                                                  std::min(0.0, book.PositionProfit({{"cu2701", cuLast}, {"al2701", alLast}}))}};
    panel->ShowPage(kPanelQuery);
    TAccountQueryPage* query = panel->QueryPage();
    query->XPTabControl2->SetTabIndex(TAccountQueryPage::kFunds - 1);
    query->XPTabControl2Change(nullptr);
    query->XPButton27Click(nullptr);
    ASSERT_TRUE(GuiPump([&] { return GbkToUtf8(query->XPMemo3->Lines()->Text()).find("可用资金") != std::string::npos; }, 5000));
    // The memo is the platform's own edit: its lines are what it shows.
    const std::string memo = GbkToUtf8(query->XPMemo3->Lines()->Text());
    for (const auto& [label, value] : funds) {
        const std::string shown = MemoFigure(memo, label);
        EXPECT_NEAR(std::atof(shown.c_str()), value, 0.006) << label << " shows " << shown;
        EXPECT_EQ(shown.size() - shown.find('.'), 3u) << label << " shows " << shown;
    }
    capture.reset();
    Capture();
    EXPECT_EQ(Screen(panel->Panel7->Handle()).Cut(), "");
}

TEST_F(TradingViewsTest, TheListsOfTheDaySessionAt1920x1080)
{
    PlaceAndCompare(figures::kDay, 1920, 1080);
}

TEST_F(TradingViewsTest, TheListsOfTheDaySessionAt1280x800)
{
    PlaceAndCompare(figures::kDay, 1280, 800);
}

TEST_F(TradingViewsTest, TheListsOfTheNightSessionAt1280x800)
{
    PlaceAndCompare(figures::kNight, 1280, 800);
}

} // namespace
