// Order and trade returns after login: stored orders never move back, each
// fill is one trade and moves its position once; positions, averages,
// frozen volumes and the stops of opening fills follow.
#include "trading/TradeEngineFixture.h"

#include "platform/Ini.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace tradefake;

namespace {

class Returns : public TradeEngineTest {
protected:
    // Passes the record by address and byte size, so T has to be a plain record without pointers
    // or owned memory. The buffer from library.Buffer belongs to the engine after the call;
    // ExpectBuffersBackOnce checks that it came back.
    template <class T>
    void Send(TradeEvent kind, const T& record)
    {
        engine->OnTradeEvent(MakeTradeEventWord(int(kind), 0),
                             reinterpret_cast<LPARAM>(library.Buffer(&record, sizeof record)));
    }
    void SendOrder(const CKestOrderField& o) { Send(TradeEvent::OrderReturn, o); }
    void SendTrade(const CKestTradeField& t) { Send(TradeEvent::TradeReturn, t); }

    // Builds the order return that reports a fill: it carries a trade number, filled counts the
    // lots of this fill and not the order's running total, and the order's own volume is left at
    // 0. Status follows from remain: 1 filled with 2 left gives '1', 2 filled with 0 left gives
    // '0'.
    static CKestOrderField Notice(const char* code, const char* ref, const char* tradeNumber, char direction,
                                  char offset, double price, int filled, int remain)
    {
        CKestOrderField n = Order(code, ref, direction, offset, price, 0, filled, remain ? '1' : '0');
        n.RemainVolume = remain;
        std::strcpy(n.TradeNumber, tradeNumber);
        return n;
    }

    // Finds the first row of a code, side and part, or null. Part 0 is the single row of an
    // exchange that does not split, 1 the older lots and 2 today's; direction '2' is the long side
    // and '3' the short. The pointer leads into the list's own storage, so look the row up again
    // after rows were added or removed.
    const InvestorPosition_Lite* Row(const char* code, char direction, int part) const
    {
        for (int i = 0; i < Positions.GetSize(); ++i) {
            const InvestorPosition_Lite& r = Positions.GetData()[i];
            if (EqualsNoCase(r.Code, code) && r.Direction == direction && r.Part == part)
                return &r;
        }
        return nullptr;
    }

    // Pumps first, so that a buffer released by a message still in the queue counts as returned
    // before the two checks.
    void ExpectBuffersBackOnce()
    {
        Pump();
        EXPECT_TRUE(library.handedOut.empty());
        EXPECT_EQ(library.freedWrongly, 0);
    }
};

// A fill can arrive inside an order return or as a trade return, and the trade number tells a
// repeat from a new fill on both ways. The doubled notice 77 leaves 2 lots, not 4.
TEST_F(Returns, FillNoticesAndRepeatedTradeReturnsBecomeOneTradeEach)
{
    LoginToTrading();
    SendOrder(Order("IF1405", "1", '0', '0', 3900, 2, 0, '3'));
    const CKestOrderField notice = Notice("IF1405", "1", "77", '0', '0', 3900, 2, 0);
    SendOrder(notice);
    SendOrder(notice);
    ASSERT_EQ(engine->trades.GetSize(), 1);
    EXPECT_EQ(int(engine->trades.GetData()[0].Volume), 2);
    EXPECT_STREQ(engine->trades.GetData()[0].TradeId, "77");
    ASSERT_EQ(engine->orders.GetSize(), 1);
    EXPECT_EQ(engine->orders.GetData()[0].TradedVolume, 2);
    // A buy that opens (direction '0', offset '0') lands in the long row '2'; this instrument's
    // exchange does not split, hence part 0.
    const InvestorPosition_Lite* row = Row("IF1405", '2', 0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Volume, 2);

    const CKestTradeField fill = Trade("IF1405", "2", "78", '0', '0', 3910, 1);
    SendTrade(fill);
    SendTrade(fill);
    // Trades 77 and 78 make two entries, and the row goes from 2 to 3 lots; counting the repeat of
    // 78 would show 4.
    EXPECT_EQ(engine->trades.GetSize(), 2);
    EXPECT_EQ(Row("IF1405", '2', 0)->Volume, 3);
    EXPECT_EQ(panel->RowCount(PanelList::Trades), 2);
    ExpectBuffersBackOnce();
}

// Reference 9 was in no list or earlier return, so both the order and its trade have to come from
// the one notice. A sell that opens goes to the short row '3'.
TEST_F(Returns, AFillNoticeOfAnUnlistedOrderStillMakesATradeAndAddsTheOrder)
{
    LoginToTrading();
    SendOrder(Notice("IF1405", "9", "80", '1', '0', 3900, 1, 1));
    EXPECT_EQ(engine->trades.GetSize(), 1);
    ASSERT_NE(Row("IF1405", '3', 0), nullptr);
    ASSERT_EQ(engine->orders.GetSize(), 1);
    EXPECT_EQ(panel->RowCount(PanelList::Orders), 1);
}

// Orders the library lists without a time get the one their first return
// carried, from this login or an earlier one of the same trade date.
TEST_F(Returns, InsertTimesOfReturnsReachLaterOrderListsAndTheFile)
{
    // Blanks the time of an otherwise normal order, so a time seen later on it can only have come
    // from the stored ones.
    auto untimed = [](const char* ref, char status) {
        CKestOrderField o = Order("IF1405", ref, '0', '0', 3900, 1, 0, status);
        o.InsertTime[0] = '\0';
        return o;
    };
    // Written before the login and dated with its trade date, the entry plays the part of an
    // earlier session: order 12 comes untimed in the login's list and gets 09:01:02 from here.
    dir.Write("user/8001/ordrtime.ini", "[General]\nDate=20240306\n[Insert]\n12=09:01:02\n");
    library.orders = {untimed("12", '3')};
    LoginToTrading();
    ASSERT_EQ(engine->orders.GetSize(), 1);
    EXPECT_STREQ(engine->orders.GetData()[0].InsertTime, "09:01:02");

    CKestOrderField o = Order("IF1405", "13", '0', '0', 3900, 1, 0, '3');
    std::strcpy(o.InsertTime, "09:30:01");
    SendOrder(o);
    o.InsertTime[0] = '\0';
    o.Status = '0';
    SendOrder(o); // a later return without a time keeps the first one's
    const int at = engine->orders.FindByRef("13");
    ASSERT_GE(at, 0);
    EXPECT_STREQ(engine->orders.GetData()[at].InsertTime, "09:30:01");
    EXPECT_EQ(GetPrivateProfileString("Insert", "13", "", dir.Path("user/8001/ordrtime.ini")), "09:30:01");

    // The new answer replaces the list, and both of its orders are untimed. 12 must take its time
    // from the file's first entry and 13 from the one its return stored. Pump is needed because
    // the answer reaches the engine through the queue.
    library.orders = {untimed("12", '3'), untimed("13", '0')};
    ASSERT_EQ(engine->RefreshOrders(), 0);
    Pump();
    ASSERT_EQ(engine->orders.GetSize(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_STREQ(engine->orders.GetData()[i].InsertTime, i == 0 ? "09:01:02" : "09:30:01");
}

// The path of ordrtime.ini is kept between returns: another investor named by
// the library stores into its own file, and the first one's file again after.
TEST_F(Returns, InsertTimesGoToTheFileOfTheInvestorTheLibraryNamesNow)
{
    LoginToTrading();
    // An empty file puts the folder of the second investor in place before an insert time is
    // stored there.
    dir.Write("user/8002/.keep", "");
    // Being static, the name can be read by the lambda below without a capture, and assigning to
    // it later changes what the library answers from then on.
    static const char* investor = "8001";
    TradeDll.GetInvestor = [](char*, char* id, char*) {
        // Fills in the investor id when the caller asks for it and leaves the other two outputs
        // untouched.
        if (id)
            std::strcpy(id, investor);
        return 0;
    };
    auto send = [&](const char* ref, const char* time) {
        CKestOrderField o = Order("IF1405", ref, '0', '0', 3900, 1, 0, '3');
        std::strcpy(o.InsertTime, time);
        SendOrder(o);
    };
    send("21", "09:30:01");
    investor = "8002";
    send("22", "09:30:02");
    investor = "8001";
    send("23", "09:30:03");
    const std::string first = dir.Path("user/8001/ordrtime.ini"), second = dir.Path("user/8002/ordrtime.ini");
    // The key of each return must sit in the file of the investor named at that moment and be
    // absent from the other. Key 23 shows that the path follows the switch back to 8001 as well as
    // the one to 8002.
    EXPECT_EQ(GetPrivateProfileString("Insert", "21", "", first), "09:30:01");
    EXPECT_EQ(GetPrivateProfileString("Insert", "22", "", first), "");
    EXPECT_EQ(GetPrivateProfileString("Insert", "23", "", first), "09:30:03");
    EXPECT_EQ(GetPrivateProfileString("Insert", "22", "", second), "09:30:02");
    EXPECT_EQ(GetPrivateProfileString("Insert", "21", "", second), "");
}

// The returns the library posted together are all stored in ordrtime.ini
// before the first of them is acted on; a return without a time, which
// reads the stored ones, is where that stops. The file ends as one return
// at a time leaves it.
TEST_F(Returns, AQueuedBurstOfReturnsIsStoredBeforeItsFirstIsActedOn)
{
    const std::string file = "[General]\nDate=20240306\n[Insert]\n12=09:01:02\n";
    dir.Write("user/8001/ordrtime.ini", file);
    LoginToTrading();
    Pump();
    auto timed = [](const char* ref, const char* time) {
        CKestOrderField o = Order("IF1405", ref, '0', '0', 3900, 1, 0, '3');
        std::strcpy(o.InsertTime, time);
        return o;
    };
    // Queues six events in a fixed order: two timed orders, a fill, order 12 with the time already
    // in the file, an order without a time, and one more timed order. The repeat of 12 adds no
    // line, and the blank one marks where storing ahead ends, so the last order lies beyond it.
    auto postBurst = [&](const char* a, const char* b, const char* untimed, const char* c) {
        const CKestOrderField first = timed(a, "09:30:01"), second = timed(b, "09:30:02"), known = timed("12", "09:01:02"),
                              blank = timed(untimed, ""), after = timed(c, "09:30:04");
        const CKestTradeField fill = Trade("IF1405", a, "7001", '0', '0', 3900, 1);
        for (const CKestOrderField* o : {&first, &second})
            library.Post(TradeEvent::OrderReturn, 0, library.Buffer(o, sizeof *o));
        library.Post(TradeEvent::TradeReturn, 0, library.Buffer(&fill, sizeof fill));
        for (const CKestOrderField* o : {&known, &blank, &after})
            library.Post(TradeEvent::OrderReturn, 0, library.Buffer(o, sizeof *o));
    };

    // The child gets its own copy of the engine and the queue but writes to the same files.
    // Killing it midway shows what had reached the disk by then, while the parent's engine stays
    // unaware of orders 21 to 24.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        postBurst("21", "22", "23", "24");
        MSG msg;
        // Dispatches one message at a time, since Pump would run the whole burst. Messages of
        // other kinds may come first and do not end the loop. SIGKILL cannot be caught, so no
        // destructor or exit handler gets to write anything more.
        while (GetMessage(&msg, nullptr, 0, 0) > 0) {
            DispatchMessage(&msg);
            if (msg.message == WM_TRADE_EVENT)
                raise(SIGKILL); // the first return acted on, the rest not yet
        }
        // Reached when the queue ends without a trade event. An ordinary exit is not a signal, so
        // the parent's WIFSIGNALED check then fails; _exit also keeps the child from running the
        // parent's exit handlers.
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    // The room a killed program leaves at the end is a blank line, cut at the next login.
    auto lines = [&] {
        // Copies the lines that hold something besides spaces. A last line without a newline ends
        // at the text's size, where append shortens the length by itself.
        std::string text = dir.Read("user/8001/ordrtime.ini"), kept;
        for (size_t at = 0, end; at < text.size(); at = end + 1) {
            end = std::min(text.find('\n', at), text.size());
            if (text.find_first_not_of(' ', at) < end)
                kept.append(text, at, end + 1 - at);
        }
        return kept;
    };
    // Both returns ahead of the blank one are on disk although one event was handled; 24 behind it
    // is not there yet.
    const std::string burst = "21=09:30:01\n22=09:30:02\n";
    EXPECT_EQ(lines(), file + burst);

    postBurst("31", "32", "33", "34");
    // A second time for reference 31 in the same queue. The newer one must win in the file and in
    // the list, and its line stays in place instead of being added at the end.
    CKestOrderField changed = timed("31", "10:00:00");
    library.Post(TradeEvent::OrderReturn, 0, library.Buffer(&changed, sizeof changed));
    Pump();
    EXPECT_EQ(lines(), file + burst + "31=10:00:00\n32=09:30:02\n34=09:30:04\n");
    for (const char* ref : {"31", "32", "34"})
        ASSERT_GE(engine->orders.FindByRef(ref), 0) << ref;
    EXPECT_STREQ(engine->orders.GetData()[engine->orders.FindByRef("31")].InsertTime, "10:00:00");
    EXPECT_STREQ(engine->orders.GetData()[engine->orders.FindByRef("34")].InsertTime, "09:30:04");
}

// A finished state holds against a working one that arrives later: order 3 stays filled ('0') with
// 2 lots when a partly filled report of 1 lot follows, and order 4 stays cancelled ('5') when a
// working '3' follows.
TEST_F(Returns, ALateReturnNeverMovesAStoredOrderBack)
{
    LoginToTrading();
    SendOrder(Order("IF1405", "3", '0', '0', 3900, 2, 2, '0'));
    SendOrder(Order("IF1405", "3", '0', '0', 3900, 2, 1, '1'));
    SendOrder(Order("IF1406", "4", '0', '0', 3950, 1, 0, '5'));
    SendOrder(Order("IF1406", "4", '0', '0', 3950, 1, 0, '3'));
    ASSERT_EQ(engine->orders.GetSize(), 2);
    const int filled = engine->orders.FindByRef("3"), cancelled = engine->orders.FindByRef("4");
    EXPECT_EQ(engine->orders.GetData()[filled].Status, '0');
    EXPECT_EQ(engine->orders.GetData()[filled].TradedVolume, 2);
    EXPECT_EQ(engine->orders.GetData()[cancelled].Status, '5');
    // Each order keeps one row, rewritten in place.
    EXPECT_EQ(panel->RowCount(PanelList::Orders), 2);
    ExpectBuffersBackOnce();
}

TEST_F(Returns, ALimitOrderWithoutPriceIsStoredAsAMarketOrder)
{
    LoginToTrading();
    // The price of 0 decides it: the stored PriceType becomes '1', and the price column shows the
    // word for market price in place of a number.
    SendOrder(Order("IF1405", "5", '0', '0', 0, 1, 0, '3'));
    ASSERT_EQ(engine->orders.GetSize(), 1);
    EXPECT_EQ(engine->orders.GetData()[0].PriceType, '1');
    EXPECT_EQ(panel->Row(PanelList::Orders, 0).texts[4], u8"市价"_gbk);
}

TEST_F(Returns, ATradeOfNoVolumeChangesNothingButIsFreedAndTold)
{
    LoginToTrading();
    // Counted after the login, whose own notifications would otherwise be mixed in with the one
    // expected from the trade.
    const int told = window.Count(WM_TRADE_LISTS_CHANGED);
    SendTrade(Trade("IF1405", "6", "90", '0', '0', 3900, 0));
    Pump();
    EXPECT_EQ(engine->trades.GetSize(), 0);
    EXPECT_EQ(Positions.GetSize(), 0);
    EXPECT_EQ(window.Count(WM_TRADE_LISTS_CHANGED), told + 1);
    ExpectBuffersBackOnce();
}

TEST_F(Returns, TradesMergePerOrderAndPerInstrumentInTheList)
{
    LoginToTrading();
    // Mode 1 joins the trades of one order into one row: 1 lot at 3900 and 3 at 3910 give 4 lots
    // at 15630 / 4 = 3907.5, with the time of the later trade.
    panel->tradeListMode = 1;
    SendTrade(Trade("IF1405", "7", "91", '0', '0', 3900, 1));
    SendTrade(Trade("IF1405", "7", "92", '0', '0', 3910, 3, "09:32:00"));
    ASSERT_EQ(panel->RowCount(PanelList::Trades), 1);
    PanelRow row = panel->Row(PanelList::Trades, 0);
    EXPECT_EQ(row.texts[5], "4");
    EXPECT_EQ(row.texts[4], "3907.5");
    EXPECT_EQ(row.texts[0], "09:32:00");
    // Mode 2 joins across orders of one instrument, so order 8 falls into the existing row. The
    // sell that closes differs in side and offset and gets a row of its own.
    panel->tradeListMode = 2;
    SendTrade(Trade("IF1405", "8", "93", '0', '0', 3920, 1));
    EXPECT_EQ(panel->RowCount(PanelList::Trades), 1);
    SendTrade(Trade("IF1405", "8", "94", '1', '1', 3920, 1));
    EXPECT_EQ(panel->RowCount(PanelList::Trades), 2);

    // A merged price is the trades' own average, never one of shown texts.
    panel->tradeListMode = 1;
    SendTrade(Trade("cu2405", "9", "95", '0', '0', 70010, 1));
    SendTrade(Trade("cu2405", "9", "96", '0', '0', 70020, 2)); // shows 70016.667
    // From the trades, (70010 + 2 * 70020 + 3 * 70000) / 6 is 70008.3333. Starting from the shown
    // 70016.667 would give 70008.3335, which can round to another last digit.
    SendTrade(Trade("cu2405", "9", "97", '0', '0', 70000, 3));
    EXPECT_EQ(panel->Row(PanelList::Trades, 0).texts[4], "70008.333");
}

// The lots are chosen to show which fills landed in the row: 1 + 2 - 1 = 2. Had the code IF140
// matched as a prefix of IF1405, its 4 lots would be in the sum too.
TEST_F(Returns, AFillFindsItsPositionWhateverTheCaseOfItsCode)
{
    LoginToTrading();
    SendTrade(Trade("IF1405", "1", "1", '0', '0', 3900, 1));
    SendTrade(Trade("if1405", "2", "2", '0', '0', 3900, 2));
    SendTrade(Trade("IF140", "3", "3", '0', '0', 3900, 4));
    SendTrade(Trade("iF1405", "4", "4", '1', '1', 3900, 1));
    ASSERT_NE(Row("IF1405", '2', 0), nullptr);
    EXPECT_EQ(Row("IF1405", '2', 0)->Volume, 2);
    EXPECT_EQ(Row("IF140", '2', 0), nullptr); // no contract: no row of its own, and none other moved
}

// A row opened by a fill names the instrument a position record of its code
// would: the exchange's code mapped onto the market's own, whatever its case.
TEST_F(Returns, ARowOpenedByAFillNamesTheInstrumentOfItsCode)
{
    LoginToTrading();
    for (const char* code : {"sr1409", "IF1405", "cu2405"}) {
        SendTrade(Trade(code, code, code, '0', '0', 100, 1));
        // Depending on the exchange the opened row is the unsplit part 0 or today's part 2, so
        // both are tried.
        const InvestorPosition_Lite* row = Row(code, '2', 0) ? Row(code, '2', 0) : Row(code, '2', 2);
        ASSERT_NE(row, nullptr) << code;
        CKestPositionField record{};
        std::strcpy(record.Code, code);
        // The expected instrument comes from building a row out of a position record of the same
        // code. The check against group 255, the value for no instrument, keeps two unmapped rows
        // from passing as equal.
        const STKPTR mapped = InvestorPosition_Lite(record).Stock;
        EXPECT_NE(mapped.group, 255) << code;
        EXPECT_TRUE(row->Stock == mapped) << code;
    }
}

// The library reports one position per side; today's opening trades decide how it splits. Of 5
// lots at 70000, 2 opened today at 70100, which leaves 3 older ones at (350000 - 140200) / 3 =
// 69933.33, so both parts together keep the reported total.
TEST_F(Returns, PositionsSplitIntoOlderAndTodayPartsOnTheCloseTodayExchange)
{
    library.trades = {Trade("cu2405", "1", "1", '0', '0', 70100, 2)};
    library.positions = {Position("cu2405", '2', 5, 70000, 70000), Position("IF1405", '2', 0, 3900, 3900),
                         Position("IF1406", '2', 4, 3900, 3900)};
    LoginToTrading();
    ASSERT_EQ(Positions.GetSize(), 3); // the empty one makes no row
    const InvestorPosition_Lite* older = Row("cu2405", '2', 1);
    const InvestorPosition_Lite* today = Row("cu2405", '2', 2);
    ASSERT_TRUE(older && today);
    EXPECT_EQ(older->Volume, 3);
    EXPECT_EQ(today->Volume, 2);
    EXPECT_DOUBLE_EQ(today->OpenAvgPrice, 70100);
    EXPECT_NEAR(older->OpenAvgPrice, (5 * 70000.0 - 2 * 70100.0) / 3, 1e-9);
    ASSERT_NE(Row("IF1406", '2', 0), nullptr);
}

// With 5 of 5 lots opened today nothing is left for the older part, and an empty part gets no row.
TEST_F(Returns, AllLotsOpenedTodayMakeOnlyTheTodayRow)
{
    library.trades = {Trade("cu2405", "1", "1", '0', '0', 70100, 5)};
    library.positions = {Position("cu2405", '2', 5, 70100, 70100)};
    LoginToTrading();
    ASSERT_EQ(Positions.GetSize(), 1);
    EXPECT_EQ(Positions.GetData()[0].Part, 2);
}

TEST_F(Returns, PricesGivenAsTotalsBecomeAverages)
{
    // The last argument marks the prices as totals over lots and contract multiple: 2 * 300 * 3900
    // = 2340000, which divided by 600 gives 3900 again.
    library.positions = {Position("IF1405", '3', 2, 2 * 300 * 3900.0, 2 * 300 * 3910.0, 1)};
    LoginToTrading();
    ASSERT_EQ(Positions.GetSize(), 1);
    EXPECT_DOUBLE_EQ(Positions.GetData()[0].OpenAvgPrice, 3900);
    EXPECT_DOUBLE_EQ(Positions.GetData()[0].PositionAvgPrice, 3910);
}

// 5 lots at 4000 and 5 at 4010 average to 4005, and the prior average keeps the 4000 from before
// the fill.
TEST_F(Returns, AnOpeningFillMovesTheAveragesAndKeepsThePriorOnes)
{
    library.positions = {Position("IF1405", '2', 5, 4000, 4000)};
    LoginToTrading();
    SendTrade(Trade("IF1405", "1", "1", '0', '0', 4010, 5));
    const InvestorPosition_Lite* row = Row("IF1405", '2', 0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Volume, 10);
    EXPECT_DOUBLE_EQ(row->OpenAvgPrice, 4005);
    EXPECT_DOUBLE_EQ(row->PositionAvgPrice, 4005);
    EXPECT_DOUBLE_EQ(row->PriorOpenAvgPrice, 4000);
    EXPECT_EQ(panel->Cell(0, PositionColumn::Volume), "10");
    EXPECT_EQ(panel->Cell(0, PositionColumn::OpenAvg), "4005");

    // This exchange closes today's lots first: yesterday's 5 stay with 2 of
    // today's; the row still asks again.
    SendTrade(Trade("IF1405", "2", "2", '1', '1', 4020, 3));
    // Of the 5 lots opened today 3 are closed, so (5 * 4000 + 2 * 4010) / 7 = 4002.857. The row
    // pointer is still good because neither fill added or removed a row.
    EXPECT_EQ(row->Volume, 7);
    EXPECT_NEAR(row->OpenAvgPrice, (5 * 4000.0 + 2 * 4010.0) / 7, 1e-9);
    EXPECT_TRUE(row->Changed);
    // A changed row is asked for again from the timer and not at the fill itself; within three
    // ticks after the login the query has to be the last library call.
    engine->page = kPageTrading;
    for (int i = 0; i < 3; ++i)
        engine->TradeTimerTick();
    EXPECT_EQ(library.calls.back(), "QuerySinglePosition IF1405");
}

TEST_F(Returns, TheTimerRunsTimeOutsThenQueriesThenTimedOrdersCountingSecondsFromTheLogin)
{
    for (int i = 0; i < 5; ++i) // seconds before the login do not count
        engine->TradeTimerTick();
    library.positions = {Position("IF1405", '2', 5, 4000, 4000)};
    LoginToTrading();
    // The replaced entries note their names in the shared call list and report success with 0, so
    // the order of the calls can be compared at the end.
    TradeDll.OrderAction = [](const CKestOrderField*, char*) {
        g->calls.push_back("OrderAction");
        return 0;
    };
    TradeDll.OrderInsert = [](const char*, const char*, double, int, char, char, char, char, char* ref, char*) {
        g->calls.push_back("OrderInsert");
        std::strcpy(ref, "900");
        return 0;
    };
    // With these two, the tick at the end of the test is the third since the login, the one on
    // which all three jobs are expected.
    engine->TradeTimerTick();
    engine->TradeTimerTick();

    // A task late for its fill, a row whose older part changed, a timed order due now.
    Positions.GetData()[0].Changed = 1;
    CKestOrderField late = Order("IF1405", "31", '0', '0', 3900, 1, 0, '3');
    std::strcpy(late.OrderNumber, "8");
    // Put straight into the list, without a return, so that the task below finds the working order
    // it is linked to by reference 31.
    engine->orders.AddOrder(late);
    OrderScript task{};
    std::strcpy(task.Code, "IF1405");
    std::strcpy(task.OrderRef, "31");
    task.Linked = 1;
    // Sent at tick 1 and looked at when the clock says 100000, the task is far past its wait of
    // one second.
    task.SendTick = 1;
    task.CancelSeconds = 1;
    task.Direction = '0';
    task.OffsetFlag = '0';
    task.Volume = 1;
    engine->tasks.queue.Add(task);
    engine->tasks.tickCount = [] { return uint32_t(100000); };
    engine->tasks.localTime = [] {
        SYSTEMTIME t{};
        t.wYear = 2024, t.wMonth = 3, t.wDay = 6, t.wHour = 10;
        return t;
    };
    ConditionOrder timed{};
    std::strcpy(timed.Code, "IF1406");
    timed.Direction = '0';
    timed.OffsetFlag = '0';
    timed.HedgeFlag = '1';
    timed.TriggerKind = 3;
    timed.PriceKind = 2;
    timed.OrderPrice = 3950;
    timed.Volume = 1;
    // The trigger time equals the faked local time to the second, so the order is due on the very
    // next tick. TriggerValue is raw storage, which is why the time's bytes are copied into it.
    CTime32 at;
    at.Set(2024, 3, 6, 10, 0, 0);
    std::memcpy(timed.TriggerValue, &at.value, sizeof at.value);
    ConditionOrders.Add(timed);
    engine->conditionOrderRight = true;
    // Drops the calls of the login and the first two ticks, so that the comparison covers one
    // tick.
    library.calls.clear();
    engine->TradeTimerTick();
    // Emptied before the comparison because the list is not part of the engine, and its order
    // would stay behind for a later test.
    ConditionOrders.RemoveAll();
    EXPECT_EQ(library.calls, (std::vector<std::string>{"OrderAction", "QuerySinglePosition IF1405", "OrderInsert"}));
}

// At the login there are 3 older lots and no row for today. A close-today fill (offset '3') then
// finds no row and must not take a lot from the older one; the opening fill makes the today row
// with 2 lots.
TEST_F(Returns, OnTheCloseTodayExchangeOpeningMakesATodayRowAndCloseTodayNeedsOne)
{
    library.positions = {Position("cu2405", '2', 3, 70000, 70000)};
    std::vector<int> subscriptions;
    engine->subscribeQuotes = [&](int how) { subscriptions.push_back(how); };
    LoginToTrading();
    EXPECT_EQ(subscriptions, std::vector<int>{1});
    SendTrade(Trade("cu2405", "1", "1", '1', '3', 70100, 1)); // no today row to close
    EXPECT_EQ(Row("cu2405", '2', 1)->Volume, 3);
    SendTrade(Trade("cu2405", "2", "2", '0', '0', 70200, 2));
    ASSERT_NE(Row("cu2405", '2', 2), nullptr);
    EXPECT_EQ(Row("cu2405", '2', 2)->Volume, 2);
    EXPECT_EQ(Row("cu2405", '2', 1)->Volume, 3);
    EXPECT_EQ(Positions.GetSize(), 2);
    // One request from the login and one from the new row; the close that matched nothing asked
    // for none.
    EXPECT_EQ(subscriptions.size(), 2u); // a new row asks for its quotes
}

TEST_F(Returns, WorkingClosesFreezeVolumeAndAnyPartOrderSpreadsOverBothRows)
{
    library.trades = {Trade("cu2405", "1", "1", '0', '0', 70100, 5)};
    library.positions = {Position("cu2405", '2', 9, 70000, 70000)};
    // Offset '5' closes lots of either part. The 9 lots are 4 older and 5 from today, so an order
    // of 6 freezes the 4 older ones first and then 2 of today's.
    library.orders = {Order("cu2405", "10", '1', '5', 70300, 6, 0, '3')};
    LoginToTrading();
    ASSERT_NE(Row("cu2405", '2', 1), nullptr);
    EXPECT_EQ(Row("cu2405", '2', 1)->FrozenVolume, 4);
    EXPECT_EQ(Row("cu2405", '2', 2)->FrozenVolume, 2);

    // A close-today order on its own freezes today's row, and the order
    // entry shows what is left to close.
    const int shown = panel->closableShown;
    SendOrder(Order("cu2405", "11", '1', '3', 70300, 1, 0, '3'));
    EXPECT_EQ(Row("cu2405", '2', 2)->FrozenVolume, 1);
    EXPECT_EQ(Row("cu2405", '2', 1)->FrozenVolume, 0);
    EXPECT_GT(panel->closableShown, shown);
}

// The list keeps a count of open-trigger orders and an index of each code's
// working orders instead of scanning the day's orders on every return: after
// every kind of change both must agree with a scan, and the frozen volumes
// that the index feeds must be what the working closes hold.
TEST_F(Returns, KeptOrderCountWorkingIndexAndFrozenVolumesFollowEveryChange)
{
    library.trades = {Trade("cu2405", "1", "1", '0', '0', 70100, 5)};
    library.positions = {Position("cu2405", '2', 9, 70000, 70000)};
    LoginToTrading();
    ASSERT_NE(Row("cu2405", '2', 2), nullptr);
    // SYSTEMTIME holds the weekday before the day: Wednesday, 6 March 2024, 9:00.
    const SYSTEMTIME now{2024, 3, 3, 6, 9, 0, 0, 0};
    // Replaces the broker's answer and lets the engine fetch it; the list is rebuilt during Pump,
    // so steps may look at it after that.
    auto refill = [&](std::vector<CKestOrderField> answer) {
        library.orders = std::move(answer);
        ASSERT_EQ(engine->RefreshOrders(), 0);
        Pump();
    };
    // The steps build on one another and cannot be reordered. Each gives the frozen lots expected
    // in the older and the today row once it has run.
    struct Step {
        const char* what;
        std::function<void()> act;
        int yesterdayFrozen, todayFrozen;
    };
    // Offset '4' freezes older lots and '3' today's. The row starts with 4 older and 5 today;
    // fills t1 and t2 take 3 of the older ones, so one lot remains for the steps after the refill
    // to freeze.
    const Step steps[] = {
        {"a close of yesterday's", [&] { SendOrder(Order("cu2405", "21", '1', '4', 70300, 3, 0, '3')); }, 3, 0},
        {"a close of today's", [&] { SendOrder(Order("cu2405", "22", '1', '3', 70300, 2, 0, '3')); }, 3, 2},
        {"an opening, which freezes nothing", [&] { SendOrder(Order("cu2405", "23", '0', '0', 70300, 1, 0, '3')); }, 3, 2},
        {"another code's close", [&] { SendOrder(Order("IF1405", "24", '1', '1', 3900, 1, 0, '3')); }, 3, 2},
        {"partly filled", [&] { SendOrder(Notice("CU2405", "21", "t1", '1', '4', 70300, 1, 2)); }, 2, 2},
        {"cancelled", [&] { SendOrder(Order("cu2405", "22", '1', '3', 70300, 2, 0, '5')); }, 2, 0},
        {"refused", [&] {
             // A new order that arrives already refused, with status '5' and its own submit
             // status. It must not enter the index even for a moment, so the frozen lots stay as
             // they were.
             CKestOrderField o = Order("cu2405", "25", '1', '3', 70300, 1, 0, '5');
             o.SubmitStatus = '4';
             SendOrder(o);
         }, 2, 0},
        {"kept for the opening", [&] {
             // A non-empty result is expected once the order is kept. It waits in the list with
             // status 'p', which counts as pending but not as working, and so freezes nothing.
             EXPECT_NE(engine->KeepOrderForOpening("SHFE", "cu2405", '1', '3', '1', 70300, 1, now, false), "");
             engine->SavePendingOrders(); // a refill takes it back from the file
         }, 2, 0},
        {"filled", [&] { SendOrder(Notice("cu2405", "21", "t2", '1', '4', 70300, 2, 0)); }, 0, 0},
        {"refilled from the broker's answer", [&] {
             // The filled order 21 no longer freezes, 26 holds 4 of today's lots and 27 holds the
             // last older one.
             refill({Order("cu2405", "21", '1', '4', 70300, 3, 3, '0'), Order("cu2405", "26", '1', '3', 70300, 4, 0, '3'),
                     Order("cu2405", "27", '1', '4', 70300, 1, 0, '1')});
             // A return on top of the answer has to extend the rebuilt index: today's frozen lots
             // become 4 + 1 = 5.
             SendOrder(Order("cu2405", "28", '1', '3', 70300, 1, 0, '3'));
         }, 1, 5},
        {"the kept order cancelled", [&] {
             // The kept order is not in the broker's answer, so it being pending here shows that
             // the refill restored it.
             EXPECT_TRUE(engine->HasPendingOrders());
             engine->DeleteAllLocalOrders();
         }, 1, 5},
        {"a new day's answer", [&] {
             refill({});
             // The empty answer dropped the earlier orders, and this single lot must be the sole
             // frozen one; anything left over in the index would show up in the sum.
             SendOrder(Order("cu2405", "1", '1', '3', 70300, 1, 0, '3'));
         }, 0, 1},
    };
    for (const Step& step : steps) {
        step.act();
        const OrderList& orders = engine->orders;
        int kept = 0;
        for (int i = 0; i < orders.GetSize(); ++i)
            kept += orders.GetData()[i].Status == 'p';
        EXPECT_EQ(orders.PendingCount(), kept) << step.what;
        EXPECT_EQ(engine->HasPendingOrders(), kept > 0) << step.what;
        // Covers the same code in both cases, a second code, and one without orders, for which the
        // index has to give an empty list.
        for (const char* code : {"cu2405", "CU2405", "IF1405", "zz9999"}) {
            std::vector<int> scanned;
            for (int i = 0; i < orders.GetSize(); ++i)
                if (OrderList::IsWorking(orders.GetData()[i]) && EqualsNoCase(orders.GetData()[i].Code, code))
                    scanned.push_back(i);
            std::vector<int> indexed = orders.WorkingOrdersOf(code);
            // The scan yields positions in rising order while the index may hold them in another,
            // so sorting compares the members alone.
            std::sort(indexed.begin(), indexed.end());
            EXPECT_EQ(indexed, scanned) << step.what << ": " << code;
        }
        EXPECT_EQ(Row("cu2405", '2', 1)->FrozenVolume, step.yesterdayFrozen) << step.what;
        EXPECT_EQ(Row("cu2405", '2', 2)->FrozenVolume, step.todayFrozen) << step.what;
    }
}

// A close order partly filled freezes only what is left of it, whether the
// count comes from its own return or from an answer of the whole order list
// that arrives while it works; 可用 follows each step.
TEST_F(Returns, APartlyFilledCloseFreezesItsRestAfterEachReturnAndAListAnswer)
{
    library.positions = {Position("cu2405", '2', 6, 70000, 70000)};
    LoginToTrading();
    ASSERT_EQ(Positions.GetSize(), 1);
    // The traded count passed here is the running total of the 4-lot order, unlike the filled
    // argument of Notice.
    auto order = [](int traded, char status) { return Order("cu2405", "41", '1', '4', 70300, 4, traded, status); };
    struct Step {
        const char* what;
        std::function<void()> act;
        int volume, frozen; // worked out from the lots: 4 to close of 6 held
        bool rebuilt = false;
    };
    // While the order works, a fill lowers held and frozen lots together, so 2 stay available: 6 -
    // 4, 5 - 3, 3 - 1. Cancelling the last lot frees it and makes 3 available.
    const Step steps[] = {
        {"the close works", [&] { SendOrder(order(0, '3')); }, 6, 4},
        {"one lot filled", [&] {
             // The order return lowers the frozen lots and the trade return the held ones, so a
             // step needs both to reach its numbers.
             SendOrder(order(1, '1'));
             SendTrade(Trade("cu2405", "41", "t1", '1', '4', 70300, 1));
         }, 5, 3},
        {"the lists answered meanwhile, as the broker holds them", [&] {
             // The broker's position of 5 already includes fill t1. The trade listed with it must
             // not be taken off a second time, or the row would show 4.
             library.orders = {order(1, '1')};
             library.trades = {Trade("cu2405", "41", "t1", '1', '4', 70300, 1)};
             library.positions = {Position("cu2405", '2', 5, 70000, 70000)};
             ASSERT_EQ(engine->RefreshOrders(), 0);
             Pump();
         }, 5, 3, true},
        {"two more filled", [&] {
             SendOrder(order(3, '1'));
             SendTrade(Trade("cu2405", "41", "t2", '1', '4', 70300, 2));
         }, 3, 1},
        {"the rest cancelled", [&] { SendOrder(order(3, '5')); }, 3, 0},
    };
    for (const Step& step : steps) {
        step.act();
        ASSERT_EQ(Positions.GetSize(), 1) << step.what;
        const InvestorPosition_Lite& row = Positions.GetData()[0];
        EXPECT_EQ(row.Volume, step.volume) << step.what;
        EXPECT_EQ(row.FrozenVolume, step.frozen) << step.what;
        // A positions answer rebuilds the list, whose rows show 可用 from the
        // row itself; a return writes the cell.
        if (!step.rebuilt)
            EXPECT_EQ(panel->Cell(0, PositionColumn::Available), std::to_string(step.volume - step.frozen))
                << step.what;
    }
}

TEST_F(Returns, APositionWithoutItsContractKeepsTheAveragesItCameWith)
{
    // zz9999 maps to no instrument: there is no multiple to turn totals into averages.
    library.positions = {Position("zz9999", '2', 1, 3900, 3901), Position("zz9999", '3', 2, 7800, 7802, 1)};
    LoginToTrading();
    const InvestorPosition_Lite* averages = Row("zz9999", '2', 0);
    const InvestorPosition_Lite* totals = Row("zz9999", '3', 0);
    ASSERT_NE(averages, nullptr);
    ASSERT_NE(totals, nullptr);
    // Prices that came as averages pass through unchanged; the totals become 0, so that 7800 is
    // not shown as if it were a price.
    EXPECT_EQ(averages->OpenAvgPrice, 3900);
    EXPECT_EQ(averages->PositionAvgPrice, 3901);
    EXPECT_EQ(totals->OpenAvgPrice, 0);
    EXPECT_EQ(totals->PositionAvgPrice, 0);
}

// Today's fills add up to 5 lots but 4 are held, so the oldest fill is cut: 3 lots at 3910 and 1
// of the 2 at 3900 average to 3907.5.
TEST_F(Returns, TodaysOpeningFillsCountFromTheNewestWhenTheExchangeDoesNotSplit)
{
    library.trades = {Trade("IF1405", "1", "1", '0', '0', 3900, 2), Trade("IF1405", "2", "2", '0', '0', 3910, 3)};
    library.positions = {Position("IF1405", '2', 4, 3905, 3905)};
    LoginToTrading();
    int volume = 0;
    double price = 0;
    engine->ComputeTodayOpen("IF1405", '2', '1', false, &Positions.GetData()[0], volume, price);
    EXPECT_EQ(volume, 4);
    EXPECT_DOUBLE_EQ(price, (1 * 3900.0 + 3 * 3910.0) / 4);
}

TEST_F(Returns, OneProfitFormulaForBothSides)
{
    InvestorPosition_Lite longRow{}, shortRow{};
    longRow.Direction = '2';
    shortRow.Direction = '3';
    longRow.Volume = shortRow.Volume = 2;
    longRow.OpenAvgPrice = shortRow.OpenAvgPrice = 100;
    longRow.PositionAvgPrice = shortRow.PositionAvgPrice = 104;
    double lf, lp, sf, sp;
    // Floating profit runs from the opening average and position profit from the position average,
    // times 2 lots and multiple 10: long (110 - 100) * 20 = 200 and (110 - 104) * 20 = 120, short
    // (100 - 90) * 20 = 200 and (104 - 90) * 20 = 280.
    PositionProfits(longRow, 110, 10, 0, lf, lp);
    PositionProfits(shortRow, 90, 10, 0, sf, sp);
    EXPECT_DOUBLE_EQ(lf, 200);
    EXPECT_DOUBLE_EQ(sf, 200);
    EXPECT_DOUBLE_EQ(lp, 120);
    EXPECT_DOUBLE_EQ(sp, 280);
    // The tax of 10 is per lot: 2 lots take 20 off the floating profit, on either side.
    PositionProfits(longRow, 110, 10, 10, lf, lp);
    PositionProfits(shortRow, 90, 10, 10, sf, sp);
    EXPECT_DOUBLE_EQ(lf, 180);
    EXPECT_DOUBLE_EQ(sf, 180);
    EXPECT_DOUBLE_EQ(lp, 120); // the position profit carries no tax
}

TEST_F(Returns, OpeningFillsGetAutomaticOrAttachedStops)
{
    // The automatic stop counts in price steps of 10 from the fill at 70000: 5 steps below is the
    // stop 69950, 10 above the profit 70100, and 2 make the float distance 20. The attached line
    // for reference 21 holds prices themselves, stop first and profit last.
    dir.Write("user/8001/Consign.ini", "[AutoBuyStop]\ncu=5,10,2\n[Script]\nStopExpiredDefault=0\n");
    dir.Write("user/8001/scriptorder.ini", "[General]\nDate=20240306\n[Order]\n21=69000,0,71000\n");
    LoginToTrading();
    engine->stopOrderRight = true;
    SendTrade(Trade("cu2405", "20", "1", '0', '0', 70000, 1));
    const InvestorPosition_Lite* row = Row("cu2405", '2', 2);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->Stops, nullptr);
    const StopOrder* e = row->Stops->First;
    ASSERT_NE(e, nullptr);
    EXPECT_DOUBLE_EQ(e->StopPrice, 69950);
    EXPECT_DOUBLE_EQ(e->ProfitPrice, 70100);
    EXPECT_EQ(e->ExpiryDate, 0);
    EXPECT_DOUBLE_EQ(e->FloatDistance, 20);
    EXPECT_DOUBLE_EQ(e->FloatReference, 70000);
    EXPECT_TRUE(dir.Exists("user/8001/stoporder/cu240521.sto"));

    // The stop dialog open on the position takes the next fill's entry too, and says so.
    engine->stopDialog = std::make_unique<StopDialogModel>(*engine, *row, 10, 0);
    std::vector<int> notices;
    engine->stopDialogNotice = [&](int n) { notices.push_back(n); };
    SendTrade(Trade("cu2405", "21", "2", '0', '0', 70000, 2));
    EXPECT_EQ(notices, std::vector<int>{8});
    bool inDialog = false;
    // Looks for the entry of 2 lots whose stop text begins with 69000; rfind from position 0 tests
    // the beginning alone.
    for (const auto& r : engine->stopDialog->Rows())
        inDialog |= r[1] == "2" && r[2].rfind("69000", 0) == 0;
    EXPECT_TRUE(inDialog);
    engine->stopDialog.reset();
    // The callback refers to the local notices vector and has to go before the test body ends, as
    // the engine lives on in the fixture.
    engine->stopDialogNotice = nullptr;
    ASSERT_EQ(row->Stops->Count(), 2);
    EXPECT_DOUBLE_EQ(row->Stops->First->StopPrice, 69950); // nearest first
    EXPECT_DOUBLE_EQ(row->Stops->First->Next->StopPrice, 69000);
    EXPECT_EQ(row->Stops->First->Next->Volume, 2);
    const std::vector<std::string> log = LogRecords();
    int auto_ = 0, attached = 0;
    for (const std::string& r : log) {
        // One record of each kind shows that the second fill got its attached stops in place of
        // the automatic ones, not in addition.
        auto_ += r == "3009\t0|" + u8"自动"_gbk;
        attached += r == "3009\t0|" + u8"条件单"_gbk;
    }
    EXPECT_EQ(auto_, 1);
    EXPECT_EQ(attached, 1);
}

// Stops attached after the login are written for the next login and reach
// the fill at once; a reference is one key whatever its padding.
TEST_F(Returns, StopsAttachedAfterTheLoginReachTheFillAndTheFile)
{
    dir.Write("user/8001/scriptorder.ini", "[General]\nDate=20240306\n[Order]\n21=69000,0,71000\n");
    LoginToTrading();
    // The padded reference is stored under the key 31 with three decimals, and the fill that names
    // plain 31 still finds it.
    ASSERT_TRUE(engine->AttachStops("          31", {68000, 0, 72000}));
    EXPECT_NE(dir.Read("user/8001/scriptorder.ini").find("31=68000.000,0.000,72000.000"), std::string::npos);
    SendTrade(Trade("cu2405", "31", "40", '0', '0', 70000, 1));
    const InvestorPosition_Lite* row = Row("cu2405", '2', 2);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->Stops, nullptr);
    EXPECT_DOUBLE_EQ(row->Stops->First->StopPrice, 68000);
    EXPECT_DOUBLE_EQ(row->Stops->First->ProfitPrice, 72000);

    // Written again, the newer stops count.
    ASSERT_TRUE(engine->AttachStops("21", {69500, 0, 0}));
    // Reference 21 had 69000 in the file at the login. The stop used is the later 69500, which
    // also comes first in the list because it is nearer than 68000.
    SendTrade(Trade("cu2405", "21", "41", '0', '0', 70000, 1));
    ASSERT_EQ(row->Stops->Count(), 2);
    EXPECT_DOUBLE_EQ(row->Stops->First->StopPrice, 69500);
}

// Both rows of one side share a single stop list, and its entry may not cover more lots than the
// two hold together. Of 10 lots, closing 3 older ones trims it to 7 and closing today's 2 trims it
// to 5.
TEST_F(Returns, ClosingFillsTrimTheStopsAndTheLastLotLeavesASharedListToTheOtherRow)
{
    library.trades = {Trade("cu2405", "1", "1", '0', '0', 70100, 2)};
    library.positions = {Position("cu2405", '2', 10, 70000, 70000)};
    dir.Write("user/8001/stoporder/cu240521.sto", "");
    LoginToTrading();
    // Row returns a const pointer, while adding a stop changes the row; the list element itself is
    // not const.
    InvestorPosition_Lite* older = const_cast<InvestorPosition_Lite*>(Row("cu2405", '2', 1));
    ASSERT_NE(older, nullptr);
    ASSERT_TRUE(engine->AddPositionStop(*older, 10, 69000, 0, 0, 0, false, 20240306));
    ASSERT_EQ(older->Stops, Row("cu2405", '2', 2)->Stops);
    EXPECT_EQ(older->Stops->RefCount, 2);
    EXPECT_EQ(older->Stops->First->Volume, 10);

    SendTrade(Trade("cu2405", "2", "2", '1', '1', 70000, 3));
    // Looked up again after each fill, because a removed row can shift the others in the list.
    older = const_cast<InvestorPosition_Lite*>(Row("cu2405", '2', 1));
    EXPECT_EQ(older->Volume, 5);
    EXPECT_EQ(older->Stops->First->Volume, 7);

    SendTrade(Trade("cu2405", "3", "3", '1', '3', 70000, 2));
    ASSERT_EQ(Row("cu2405", '2', 2), nullptr);
    older = const_cast<InvestorPosition_Lite*>(Row("cu2405", '2', 1));
    ASSERT_NE(older->Stops, nullptr);
    // The emptied today row gives up its share and must not delete the list, which the older row
    // still uses.
    EXPECT_EQ(older->Stops->RefCount, 1);
    EXPECT_EQ(older->Stops->First->Volume, 5);
    const std::string file = dir.Read("user/8001/stoporder/cu240521.sto");
    // An 8-byte head and one 56-byte entry, so the file was rewritten and not added to. The lots
    // are a 32-bit number 8 bytes into the entry and match the trimmed 5.
    ASSERT_EQ(file.size(), 8u + 56u);
    int32_t volume = 0;
    std::memcpy(&volume, file.data() + 8 + 8, 4);
    EXPECT_EQ(volume, 5);
}

} // namespace
