// Refusals, funds and maximum volumes, hostile records, the deal sound and
// the chart's marks.
#include "trading/TradeEngineFixture.h"

#include "platform/Sound.h"

#include <gtest/gtest.h>

using namespace tradefake;

namespace {

// Each test logs in through the fixture, feeds the engine trade events by calling OnTradeEvent
// directly, and reads the outcome from the recorded message boxes, panel texts, lists and library
// calls. What the fake library holds must be set before the login, since the login's own queries
// bring it in. Event payloads are buffers of the fake library, which keeps them in handedOut until
// they are freed, so an empty handedOut at the end of a test shows that the engine released what
// it was given.
class Answers : public TradeEngineTest {
protected:
    void SendText(TradeEvent kind, int status, const std::string& text)
    {
        engine->OnTradeEvent(MakeTradeEventWord(int(kind), status), reinterpret_cast<LPARAM>(library.Text(text)));
    }
    void SendBytes(TradeEvent kind, const void* bytes, size_t size)
    {
        // The status is fixed at 0, so the engine takes the bytes as a record or a result, while
        // SendText lets a test pass 1 and have the payload read as an error text.
        engine->OnTradeEvent(MakeTradeEventWord(int(kind), 0), reinterpret_cast<LPARAM>(library.Buffer(bytes, size)));
    }
    // Static, so that the sound hook's lambda reaches it without a capture. It outlives each test
    // object, which is why it is cleared before every case.
    static std::vector<std::string> played;
};

std::vector<std::string> Answers::played;

TEST_F(Answers, RefusedOrdersShowTheTextWithTheHintForOverClosesAndCancelsTheirOwn)
{
    LoginToTrading();
    // Only the Chinese part of this text is expected in the box; the English tail after it is cut
    // off.
    SendText(TradeEvent::InsertError, 1, u8"未处于开盘状态Server message: 42"_gbk);
    SendText(TradeEvent::InsertError, 1, u8"超过可平数量"_gbk);
    // A failure with a null lParam has no text to show, so the engine supplies its own
    // out-of-memory message. The cancel below gets a different wording for the same situation.
    engine->OnTradeEvent(MakeTradeEventWord(int(TradeEvent::InsertError), 1), 0);
    // The padded number in front of the message must not reach the user: boxes[3] holds the text
    // alone.
    SendText(TradeEvent::CancelError, 1, "           12" + u8"订单已全部成交"_gbk);
    engine->OnTradeEvent(MakeTradeEventWord(int(TradeEvent::CancelError), 1), 0);
    ASSERT_EQ(boxes.size(), 5u);
    EXPECT_EQ(boxes[0].text, u8"未处于开盘状态"_gbk);
    EXPECT_EQ(boxes[0].caption, u8"错误"_gbk);
    // rfind with position 0 is a prefix test. The hint is long, so only its beginning and one
    // later phrase are pinned down.
    EXPECT_EQ(boxes[1].text.rfind(u8"超过可平数量\r\n\r\n\r\n解决方法：\r\n1. "_gbk, 0), 0u);
    EXPECT_NE(boxes[1].text.find(u8"联通站点。"_gbk), std::string::npos);
    EXPECT_EQ(boxes[2].text, u8"系统内存不足。"_gbk);
    EXPECT_EQ(boxes[3].text, u8"订单已全部成交"_gbk);
    EXPECT_EQ(boxes[4].text, u8"撤单出错，系统内存不足。"_gbk);
    EXPECT_TRUE(library.handedOut.empty());
}

TEST_F(Answers, ListsChangeOnlyWhenTheirWholeAnswerIsIn)
{
    // One order, trade and position are in place from the login, so that later answers have
    // something they could wrongly overwrite.
    library.orders = {Order("IF1405", "12", '0', '0', 3900, 1, 0, '3')};
    library.trades = {Trade("IF1405", "11", "1", '0', '0', 3900, 1)};
    library.positions = {Position("IF1405", '2', 1, 3900, 3900)};
    LoginToTrading();
    ASSERT_EQ(Positions.GetSize(), 1);
    // The stop belongs to the position row and is not part of any record from the library. If a
    // failed answer rebuilt the row, the stop would be lost, which the checks on row.Stops would
    // reveal.
    ASSERT_TRUE(engine->AddPositionStop(Positions.GetData()[0], 1, 3880, 0, 0, 0, false, 0));

    // Each answer brings a record, then fails: everything stays as it was.
    const CKestOrderField o = Order("cu2405", "13", '1', '0', 70000, 2, 0, '3');
    SendBytes(TradeEvent::OrderRecord, &o, sizeof o);
    // The record is held apart until the answer ends, so the visible list still counts 1 here.
    EXPECT_EQ(engine->orders.GetSize(), 1);
    SendText(TradeEvent::OrderRecord, 1, u8"查询太频繁"_gbk);
    const CKestTradeField t = Trade("cu2405", "13", "2", '1', '0', 70000, 2);
    SendBytes(TradeEvent::TradeRecord, &t, sizeof t);
    SendText(TradeEvent::TradeRecord, 1, u8"查询太频繁"_gbk);
    const CKestPositionField p = Position("cu2405", '3', 2, 70000, 70000);
    SendBytes(TradeEvent::PositionRecord, &p, sizeof p);
    EXPECT_EQ(Positions.GetSize(), 1);
    SendText(TradeEvent::PositionRecord, 1, u8"查询太频繁"_gbk);

    // Size alone would not prove that nothing changed, since the new record could have taken the
    // old one's place. The ids tell them apart: order 12 is the old one, 13 the one from the
    // failed answer.
    ASSERT_EQ(engine->orders.GetSize(), 1);
    EXPECT_STREQ(engine->orders.GetData()[0].OrderRef, "12");
    ASSERT_EQ(engine->trades.GetSize(), 1);
    EXPECT_STREQ(engine->trades.GetData()[0].TradeId, "1");
    ASSERT_EQ(Positions.GetSize(), 1);
    const InvestorPosition_Lite& row = Positions.GetData()[0];
    EXPECT_STREQ(row.Code, "IF1405");
    ASSERT_TRUE(row.Stops && row.Stops->First);
    EXPECT_EQ(row.Stops->First->StopPrice, 3880);

    // A whole answer replaces its list at its end.
    SendBytes(TradeEvent::OrderRecord, &o, sizeof o);
    EXPECT_STREQ(engine->orders.GetData()[0].OrderRef, "12");
    // Status 0 with a null lParam marks the end of an answer. Only now does order 13 replace order
    // 12, and the size of 1 shows that no second 13 is left over from the failed answer.
    engine->OnTradeEvent(MakeTradeEventWord(int(TradeEvent::OrderRecord), 0), 0);
    ASSERT_EQ(engine->orders.GetSize(), 1);
    EXPECT_STREQ(engine->orders.GetData()[0].OrderRef, "13");
    EXPECT_TRUE(library.handedOut.empty());
}

TEST_F(Answers, AFailedListAnswerAfterLoginGivesTheOrderEntryTheFocusExceptOnItsOwnPage)
{
    LoginToTrading();
    struct Case {
        TradeEvent kind;
        int ownPage;
    };
    // Each list kind is paired with the page that displays it, and both halves of the rule run for
    // each pair: first from the trading page, then from the list's own page.
    for (const Case c : {Case{TradeEvent::OrderRecord, kPageOrderList}, Case{TradeEvent::TradeRecord, kPageTradeList},
                         Case{TradeEvent::PositionRecord, kPagePositionList}}) {
        boxes.clear();
        // The counters and boxes carry over between cases, so they are reset to let each case
        // expect exactly one activation and one box.
        panel->activations = panel->orderEntryActivations = 0;
        engine->page = kPageTrading;
        SendText(c.kind, 1, u8"查询太频繁"_gbk);
        ASSERT_EQ(boxes.size(), 1u) << int(c.kind);
        EXPECT_EQ(boxes[0].caption, u8"提示"_gbk);
        EXPECT_EQ(panel->orderEntryActivations, 1) << int(c.kind);
        EXPECT_EQ(panel->activations, 0) << int(c.kind);
        engine->page = c.ownPage; // the list shown says it itself
        SendText(c.kind, 1, u8"查询太频繁"_gbk);
        // Still the one box and one activation from the first half: on its own page the failure
        // adds neither.
        EXPECT_EQ(boxes.size(), 1u) << int(c.kind);
        EXPECT_EQ(panel->orderEntryActivations, 1) << int(c.kind);
    }
}

TEST_F(Answers, HostileRecordsAreDroppedLoggedAndFreed)
{
    LoginToTrading();
    // The direction 'x' is neither '2' nor '3', the two values used for valid positions in these
    // tests.
    CKestPositionField p = Position("IF1405", 'x', 3, 3900, 3900);
    SendBytes(TradeEvent::PositionRecord, &p, sizeof p);
    CKestTradeField t = Trade("IF1405", "1", "1", '0', '0', 3900, 1);
    t.Price = std::numeric_limits<double>::quiet_NaN();
    SendBytes(TradeEvent::TradeReturn, &t, sizeof t);
    // 12345 is not a buffer of the library. Freeing it would show in freedWrongly.
    engine->OnTradeEvent(MakeTradeEventWord(17, 0), 12345); // an unused kind: its lParam is left alone
    EXPECT_EQ(library.freedWrongly, 0);
    EXPECT_EQ(Positions.GetSize(), 0);
    EXPECT_EQ(engine->trades.GetSize(), 0);
    EXPECT_TRUE(library.handedOut.empty());
    int refused = 0;
    for (const std::string& r : LogRecords())
        refused += r.rfind("0\t2|" + u8"交易接口返回无效记录"_gbk, 0) == 0;
    // One refusal for the position and one for the trade; the unused kind logs no such line.
    EXPECT_EQ(refused, 2);
}

TEST_F(Answers, MaximumVolumesAndFundsFillTheOrderEntry)
{
    LoginToTrading();
    CKestMaxVolumeField buy{};
    std::strcpy(buy.Code, "IF1405");
    buy.Direction = '0';
    buy.OffsetFlag = '0';
    buy.HedgeFlag = '1';
    buy.Volume = 7;
    SendBytes(TradeEvent::MaxVolume, &buy, sizeof buy);
    EXPECT_EQ(panel->Text(PanelText::MaxVolumeStd), u8"可买开: 7"_gbk);
    // The answers form a chain: one query with '1' has been made once the buy volume is in, and
    // the sell volume then leads to QueryTradingAccount. The text grows a part at each step.
    EXPECT_EQ(panel->maxVolumeQueries, std::vector<char>{'1'});
    CKestMaxVolumeField sell = buy;
    sell.Direction = '1';
    sell.Volume = 5;
    SendBytes(TradeEvent::MaxVolume, &sell, sizeof sell);
    EXPECT_EQ(panel->Text(PanelText::MaxVolumeStd), u8"可买开: 7 可卖开: 5"_gbk);
    EXPECT_EQ(library.calls.back(), "QueryTradingAccount");

    dir.Write("user/8001/funds.txt", "funds");
    // The payload is a path, its terminating zero and two raw doubles. The path has 22 characters,
    // so the zero is at offset 22 and the doubles start at 23 and 31, not aligned to 8 bytes. The
    // zero is pushed explicitly because the doubles must follow it within the string's size.
    std::string funds = "..\\user\\8001\\funds.txt";
    funds.push_back('\0');
    const double available = 1234.5, withdrawable = 1000;
    funds.append(reinterpret_cast<const char*>(&available), 8);
    funds.append(reinterpret_cast<const char*>(&withdrawable), 8);
    engine->withdrawalFloor = 200;
    SendBytes(TradeEvent::FundsFile, funds.data(), funds.size());
    EXPECT_EQ(panel->Text(PanelText::MaxVolumeStd), u8"可买开: 7 可卖开: 5 资金: 1234.50"_gbk);
    EXPECT_EQ(panel->Text(PanelText::BankWithdrawable), "1000.00");
    EXPECT_EQ(panel->Text(PanelText::BankNotice), u8"交易期间，出金下限为200元。"_gbk);
    // The engine removes the file once it has handled the answer.
    EXPECT_FALSE(dir.Exists("user/8001/funds.txt"));
    EXPECT_EQ(panel->Text(PanelText::QueryStatus), "");
    // Asked from the query page's dated queries: how to write a date.
    panel->queryDates = true;
    // The file is already gone by this second answer, yet the date hint must still appear and the
    // buffer must still be freed.
    SendBytes(TradeEvent::FundsFile, funds.data(), funds.size());
    EXPECT_EQ(panel->Text(PanelText::QueryStatus), u8"日期格式为YYYYMMDD，如20070801。"_gbk);
    EXPECT_EQ(panel->Color(PanelText::QueryStatus), kPanelBlue);
    EXPECT_TRUE(library.handedOut.empty());
}

TEST_F(Answers, TheMarginCentresFailureShowsOnItsOwnTabOnly)
{
    LoginToTrading();
    engine->page = kPageQuery;
    SendText(TradeEvent::CfmmcLogin, 1, u8"未开通"_gbk);
    EXPECT_EQ(panel->Text(PanelText::QueryStatus), "");
    // The same failure is sent twice with only the tab changed, so the tab alone decides whether
    // the text shows.
    panel->queryTab = 1;
    SendText(TradeEvent::CfmmcLogin, 1, u8"未开通"_gbk);
    EXPECT_EQ(panel->Text(PanelText::QueryStatus), u8"未开通"_gbk);
    uint8_t info[52] = {'x'};
    SendBytes(TradeEvent::CfmmcLogin, info, sizeof info);
    EXPECT_EQ(panel->cfmmcShown, 1);
    EXPECT_TRUE(library.handedOut.empty());
}

TEST_F(Answers, AFillPlaysTheDealSoundWhenAskedAndAPathIsSet)
{
    // Without a DealSound key the setting names the shipped sound; a path the
    // user cleared plays nothing.
    dir.Write("user/8001/Consign.ini", "[Script]\nPlayDealSound=1\n");
    // Nothing waits for the sound.
    const SoundHook before =
        SetSoundHook([](const SoundCall& call) { played.push_back(call.async ? call.file : "waited: " + call.file); });
    LoginToTrading();
    const struct {
        bool play;
        // The null case has to come first, because later cases overwrite DealSound and the value
        // read at login is then gone.
        const char* path; // null: as read at login
        std::vector<std::string> played;
    } cases[] = {
        {true, nullptr, {u8".\\成交.wav"_gbk}},
        {true, ".\\ding.wav", {".\\ding.wav"}},
        {true, "", {}},
        {false, ".\\ding.wav", {}},
    };
    int trade = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path ? c.path : "(default)");
        engine->settings.PlayDealSound = c.play;
        if (c.path)
            engine->settings.DealSound = c.path;
        played.clear();
        // A new id for each case keeps a fill from repeating one that the engine already holds.
        const std::string id = std::to_string(++trade);
        const CKestTradeField t = Trade("IF1405", id.c_str(), id.c_str(), '0', '0', 3900, 1);
        SendBytes(TradeEvent::TradeReturn, &t, sizeof t);
        EXPECT_EQ(played, c.played);
    }
    SetSoundHook(before);
}

TEST_F(Answers, ChartMarksCarryThePositionsAndWorkingOrdersOfTheInstrument)
{
    library.positions = {Position("IF1405", '3', 2, 3900.5, 3900.5), Position("IF1406", '2', 1, 3950, 3950)};
    // Order 12 is expected among the marks, order 13 with status '0' is not.
    library.orders = {Order("IF1405", "12", '1', '0', 3910, 3, 1, '1'), Order("IF1405", "13", '0', '1', 3890, 1, 1, '0')};
    LoginToTrading();
    const CContractInfo* k = FindContract("IF1405");
    ASSERT_NE(k, nullptr);
    LinkPositionRecord positions[4];
    LinkOrderRecord orders[4];
    int np = 0, no = 0;
    // The return value is the sum of both kinds, here one position and one order. The 4s give the
    // room in the arrays; np and no receive the counts.
    EXPECT_EQ(engine->GetInstrumentTradeMarks("IF1405", "", positions, 4, np, orders, 4, no, k->Stock), 2);
    ASSERT_EQ(np, 1);
    EXPECT_EQ(positions[0].side, '1');
    EXPECT_EQ(positions[0].volume, 2);
    // Mark prices are whole thousandths: 3900.5 becomes 3900500.
    EXPECT_EQ(positions[0].price, 3900500);
    EXPECT_EQ(positions[0].multiplier, 300);
    ASSERT_EQ(no, 1);
    EXPECT_EQ(orders[0].reference, 12);
    EXPECT_EQ(orders[0].price, 3910000);
    // The code still matches, but the Stock belongs to another contract, so no marks are returned.
    EXPECT_EQ(engine->GetInstrumentTradeMarks("IF1405", "", positions, 4, np, orders, 4, no,
                                              FindContract("IF1406")->Stock),
              0);
}

} // namespace
