// Refusals, funds and maximum volumes, hostile records, the deal sound and
// the chart's marks.
#include "trading/TradeEngineFixture.h"

#include <gtest/gtest.h>

using namespace tradefake;

namespace {

class Answers : public TradeEngineTest {
protected:
    void SendText(TradeEvent kind, int status, const std::string& text)
    {
        engine->OnTradeEvent(MakeTradeEventWord(int(kind), status), reinterpret_cast<LPARAM>(library.Text(text)));
    }
    void SendBytes(TradeEvent kind, const void* bytes, size_t size)
    {
        engine->OnTradeEvent(MakeTradeEventWord(int(kind), 0), reinterpret_cast<LPARAM>(library.Buffer(bytes, size)));
    }
    static std::vector<std::string> played;
};

std::vector<std::string> Answers::played;

TEST_F(Answers, RefusedOrdersShowTheTextWithTheHintForOverClosesAndCancelsTheirOwn)
{
    LoginToTrading();
    SendText(TradeEvent::InsertError, 1, u8"未处于开盘状态Server message: 42"_gbk);
    SendText(TradeEvent::InsertError, 1, u8"超过可平数量"_gbk);
    engine->OnTradeEvent(MakeTradeEventWord(int(TradeEvent::InsertError), 1), 0);
    SendText(TradeEvent::CancelError, 1, "           12" + u8"订单已全部成交"_gbk);
    engine->OnTradeEvent(MakeTradeEventWord(int(TradeEvent::CancelError), 1), 0);
    ASSERT_EQ(boxes.size(), 5u);
    EXPECT_EQ(boxes[0].text, u8"未处于开盘状态"_gbk);
    EXPECT_EQ(boxes[0].caption, u8"错误"_gbk);
    EXPECT_EQ(boxes[1].text.rfind(u8"超过可平数量\r\n\r\n\r\n解决方法：\r\n1. "_gbk, 0), 0u);
    EXPECT_NE(boxes[1].text.find(u8"联通站点。"_gbk), std::string::npos);
    EXPECT_EQ(boxes[2].text, u8"系统内存不足。"_gbk);
    EXPECT_EQ(boxes[3].text, u8"订单已全部成交"_gbk);
    EXPECT_EQ(boxes[4].text, u8"撤单出错，系统内存不足。"_gbk);
    EXPECT_TRUE(library.handedOut.empty());
}

TEST_F(Answers, HostileRecordsAreDroppedLoggedAndFreed)
{
    LoginToTrading();
    CKestPositionField p = Position("IF1405", 'x', 3, 3900, 3900);
    SendBytes(TradeEvent::PositionRecord, &p, sizeof p);
    CKestTradeField t = Trade("IF1405", "1", "1", '0', '0', 3900, 1);
    t.Price = std::numeric_limits<double>::quiet_NaN();
    SendBytes(TradeEvent::TradeReturn, &t, sizeof t);
    EXPECT_EQ(Positions.GetSize(), 0);
    EXPECT_EQ(engine->trades.GetSize(), 0);
    EXPECT_TRUE(library.handedOut.empty());
    int refused = 0;
    for (const std::string& r : LogRecords())
        refused += r.rfind("0\t2|" + u8"交易接口返回无效记录"_gbk, 0) == 0;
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
    EXPECT_EQ(panel->maxVolumeQueries, std::vector<char>{'1'});
    CKestMaxVolumeField sell = buy;
    sell.Direction = '1';
    sell.Volume = 5;
    SendBytes(TradeEvent::MaxVolume, &sell, sizeof sell);
    EXPECT_EQ(panel->Text(PanelText::MaxVolumeStd), u8"可买开: 7 可卖开: 5"_gbk);
    EXPECT_EQ(library.calls.back(), "QueryTradingAccount");

    dir.Write("user/8001/funds.txt", "funds");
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
    EXPECT_FALSE(dir.Exists("user/8001/funds.txt"));
    EXPECT_TRUE(library.handedOut.empty());
}

TEST_F(Answers, AFillPlaysTheDealSoundWhenAsked)
{
    dir.Write("user/8001/Consign.ini", "[Script]\nPlayDealSound=1\n");
    CTradeEngine::SetSoundPlayer([](const char* path) { played.push_back(path); });
    played.clear();
    LoginToTrading();
    const CKestTradeField t = Trade("IF1405", "1", "1", '0', '0', 3900, 1);
    SendBytes(TradeEvent::TradeReturn, &t, sizeof t);
    CTradeEngine::SetSoundPlayer(nullptr);
    EXPECT_EQ(played, std::vector<std::string>{u8".\\成交.wav"_gbk});
}

TEST_F(Answers, ChartMarksCarryThePositionsAndWorkingOrdersOfTheInstrument)
{
    library.positions = {Position("IF1405", '3', 2, 3900.5, 3900.5), Position("IF1406", '2', 1, 3950, 3950)};
    library.orders = {Order("IF1405", "12", '1', '0', 3910, 3, 1, '1'), Order("IF1405", "13", '0', '1', 3890, 1, 1, '0')};
    LoginToTrading();
    const CContractInfo* k = FindContract("IF1405");
    ASSERT_NE(k, nullptr);
    LinkPositionRecord positions[4];
    LinkOrderRecord orders[4];
    int np = 0, no = 0;
    EXPECT_EQ(engine->GetInstrumentTradeMarks("IF1405", "", positions, 4, np, orders, 4, no, k->Stock), 2);
    ASSERT_EQ(np, 1);
    EXPECT_EQ(positions[0].side, '1');
    EXPECT_EQ(positions[0].volume, 2);
    EXPECT_EQ(positions[0].price, 3900500);
    EXPECT_EQ(positions[0].multiplier, 300);
    ASSERT_EQ(no, 1);
    EXPECT_EQ(orders[0].reference, 12);
    EXPECT_EQ(orders[0].price, 3910000);
    EXPECT_EQ(engine->GetInstrumentTradeMarks("IF1405", "", positions, 4, np, orders, 4, no,
                                              FindContract("IF1406")->Stock),
              0);
}

} // namespace
