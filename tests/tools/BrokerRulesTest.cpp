// The broker stand-in refuses what an exchange refuses, keeps positions
// exact, bounds the links that a peer holds half-sent, and sends small
// frames at once.
#include "tools/BrokerClient.h"
#include <gtest/gtest.h>

namespace {

using namespace brokertest;
using namespace tradesim;
using Clock = std::chrono::steady_clock;

// Each order meets the exchange's rules (market orders, largest volumes,
// tick, daily limits) and the broker's (closable lots, funds) and is refused
// with the number and text the trading library gives, or accepted.
TEST_F(BrokerRulesTest, OrdersAreRefusedAsTheExchangeAndTheBrokerRuleThem)
{
    BrokerOptions o;
    o.funds = 1e9;
    Start(o);
    BrokerClient c(broker->Port(), market);
    ASSERT_TRUE(c.LogIn());
    const double cuUp = Limit("cu2602", true), cuDown = Limit("cu2602", false);
    ASSERT_GT(cuUp, cuDown);
    // Copper's tick is 10: its limits are on it.
    EXPECT_EQ(std::fmod(cuUp, 10.0), 0.0);
    EXPECT_EQ(std::fmod(cuDown, 10.0), 0.0);
    const std::string up = Text(cuUp), down = Text(cuDown);
    const std::string ifUp = Text(Limit("IF2612", true)), mUp = Text(Limit("m2605", true));
    const struct {
        const char* code;
        std::string volume;
        char direction, offset;
        std::string price; // "" meets the book, "market"
        int refusal;       // 0: accepted
        const char* text;
    } cases[] = {
        {"cu2602", "1", '0', '0', "", 0, ""},
        {"cu2602", "1", '0', '0', "market", kNoMarketOrders, "交易所不接受市价报单"}, // Shanghai takes none
        {"sc2702", "1", '0', '0', "market", kNoMarketOrders, "交易所不接受市价报单"}, // nor its energy centre
        {"cu2602", "1", '0', '0', Text(cuUp + 10), kBeyondLimits, "报单价格超出涨跌停板范围"},
        {"cu2602", "1", '1', '0', Text(cuDown - 10), kBeyondLimits, "报单价格超出涨跌停板范围"},
        {"cu2602", "1", '0', '0', "9999999", kBeyondLimits, "报单价格超出涨跌停板范围"},
        {"cu2602", "1", '0', '0', Text(cuDown + 1), kOffTick, "报单价格不是最小变动价位的整数倍"},
        {"cu2602", "1", '0', '0', down, 0, ""}, // on the limit: rests
        {"cu2602", "501", '0', '0', down, kTooManyLots, "报单数量超过交易所单笔最大下单量"},
        {"m2605", "1", '0', '0', "market", 0, ""},    // Dalian takes market orders
        {"m2605", "1001", '0', '0', "market", kTooManyLots, "报单数量超过交易所单笔最大下单量"},
        {"SR2705", "201", '0', '0', "market", kTooManyLots, "报单数量超过交易所单笔最大下单量"}, // Zhengzhou: 200
        {"IF2612", "10", '0', '0', "market", 0, ""},  // index futures: 10 lots at the market,
        {"IF2612", "11", '0', '0', "market", kTooManyLots, "报单数量超过交易所单笔最大下单量"},
        {"IF2612", "21", '0', '0', ifUp, kTooManyLots, "报单数量超过交易所单笔最大下单量"}, // 20 at a limit
        {"IF2612", "1", '0', '0', Text(Limit("IF2612", true) + 0.1), kOffTick, "报单价格不是最小变动价位的整数倍"},
        {"IO2612-C-3900", "21", '0', '0', "", kTooManyLots, "报单数量超过交易所单笔最大下单量"},
        {"m2605", "1", '0', '0', Text(Limit("m2605", true) + 1), kBeyondLimits, "报单价格超出涨跌停板范围"},
        {"m2605", "1", '0', '0', mUp, 0, ""},
        // Nothing held to close: Shanghai tells today's from yesterday's lots.
        {"al2701", "1", '1', '3', "", kOverCloseToday, "平今仓位不足，超过可转今数量"},
        {"al2701", "1", '1', '1', "", kOverCloseYesterday, "平昨仓位不足，超过可转让数量"},
        {"a2701", "1", '1', '1', "", kOverClose, "超过可平数量"},
        {"xx2701", "1", '0', '0', "", kNoContract, "合约代码错误"},
        {"cu2602", "2147483648", '0', '0', "", kBadField, "报单字段有误"}, // past an int: no number
        {"cu2602", "0", '0', '0', "", kBadField, "报单字段有误"},
        {"cu2602", "-5", '0', '0', "", kBadField, "报单字段有误"},
        {"cu2602", "12abc", '0', '0', "", kBadField, "报单字段有误"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.code) + " x " + k.volume + " at " + k.price);
        EXPECT_EQ(c.Insert(k.code, k.volume, k.direction, k.offset, k.price), Utf8ToGbk(k.text));
        EXPECT_EQ(c.refusal, k.refusal);
    }
}

// Shanghai closes today's lots with close-today and yesterday's with close;
// elsewhere a close takes the oldest lots first, and the fees follow.
TEST_F(BrokerRulesTest, CloseTodayAndYesterdayFollowEachExchange)
{
    BrokerOptions o;
    o.funds = 1e8;
    o.yesterdayPositions = {{"cu2602", '2', '1', 3, 0, 3 * 72000.0}, {"m2605", '2', '1', 2, 0, 2 * 3000.0}};
    Start(o, true);
    BrokerClient c(broker->Port(), market);
    ASSERT_TRUE(c.LogIn());
    ASSERT_EQ(c.Insert("cu2602", "2", '0', '0', Text(Limit("cu2602", true))), "");
    ASSERT_TRUE(WaitHeld(c, "cu2602", '2', 5));
    const std::string down = Text(Limit("cu2602", false));
    EXPECT_EQ(c.Insert("cu2602", "3", '1', '3', down), u8"平今仓位不足，超过可转今数量"_gbk); // 2 of today
    EXPECT_EQ(c.Insert("cu2602", "4", '1', '1', down), u8"平昨仓位不足，超过可转让数量"_gbk); // 3 of yesterday
    EXPECT_EQ(c.Insert("cu2602", "2", '1', '3', down), "");
    EXPECT_EQ(c.Insert("cu2602", "1", '1', '3', down), u8"平今仓位不足，超过可转今数量"_gbk);
    EXPECT_EQ(c.Insert("cu2602", "3", '1', '1', down), "");
    EXPECT_TRUE(WaitHeld(c, "cu2602", '2', 0));
    // Dalian: a close of today's flag is a close; both lots come from yesterday's.
    EXPECT_EQ(c.Insert("m2605", "1", '0', '0', "market"), "");
    EXPECT_EQ(c.Insert("m2605", "4", '1', '3', "market"), u8"超过可平数量"_gbk);
    EXPECT_EQ(c.Insert("m2605", "3", '1', '3', Text(Limit("m2605", false))), "");
    EXPECT_TRUE(WaitHeld(c, "m2605", '2', 0));
}

// The margin and fee of an order are frozen while it works and freed when it
// is cancelled; an opening the available funds cannot cover is refused; the
// maximum-volume answer divides the available funds, not the balance.
TEST_F(BrokerRulesTest, FundsAreFrozenAtAcceptanceAndFreedAtCancel)
{
    Start();
    BrokerClient c(broker->Port(), market);
    ASSERT_TRUE(c.LogIn());
    auto available = [&] {
        const std::string text = GbkToUtf8(c.FileAnswer(kQueryAccount, {""}));
        const size_t at = text.find("可用资金 ");
        return at == std::string::npos ? -1.0 : std::atof(text.c_str() + at + std::strlen("可用资金 "));
    };
    EXPECT_DOUBLE_EQ(available(), 1000000.0);
    const double down = Limit("cu2602", false); // a buy there rests
    // Copper: 5 tonnes a lot, a margin of 10 %, fees of 0.5 per 10,000 of the turnover.
    const double perLot = down * 5 * 0.10 + down * 5 * 0.00005;
    ASSERT_EQ(c.Insert("cu2602", "10", '0', '0', Text(down)), "");
    const int resting = c.LastRef();
    EXPECT_NEAR(available(), 1000000.0 - 10 * perLot, 0.01);
    const int more = int((1000000.0 - 10 * perLot) / perLot); // what is left covers this many
    EXPECT_EQ(c.Insert("cu2602", std::to_string(more + 1), '0', '0', Text(down)), u8"资金不足"_gbk);
    EXPECT_EQ(c.refusal, kNoMoney);
    // The maximum-volume answer agrees.
    const std::string query = JoinFields({"cu2602", "SHFE", Text(down), "0", "0", "1"});
    ASSERT_TRUE(WriteFrame(c.Fd(), kQueryMaxVolume, &query));
    Frame f;
    ASSERT_TRUE(c.Next(f, 15));
    CKestMaxVolumeField answer;
    ASSERT_EQ(f.body.size(), sizeof answer);
    std::memcpy(&answer, f.body.data(), sizeof answer);
    EXPECT_EQ(answer.Volume, more);
    EXPECT_EQ(c.Cancel(resting), "");
    EXPECT_DOUBLE_EQ(available(), 1000000.0);
}

// A trade's fee is its product's: per lot on Dalian's soybean meal, per
// turnover on copper; the day's statement sums the day's trades only.
TEST_F(BrokerRulesTest, FeesArePerLotOrPerTurnoverAndStatementsAreDaily)
{
    Start();
    BrokerClient c(broker->Port(), market);
    ASSERT_TRUE(c.LogIn());
    ASSERT_EQ(c.Insert("m2605", "2", '0', '0', "market"), "");
    ASSERT_GT(c.Fill(), 0);
    ASSERT_EQ(c.Held("m2605", '2'), 2);
    ASSERT_EQ(c.Insert("cu2602", "1"), "");
    const double copper = c.Fill();
    const double fees = 2 * 1.5 + copper * 5 * 0.00005;
    char expected[64];
    std::snprintf(expected, sizeof expected, "手 续 费 %.2f", fees);
    const std::string today = GbkToUtf8(c.Statement());
    EXPECT_NE(today.find(expected), std::string::npos) << expected << "\n" << today;
    const std::string before =
        GbkToUtf8(c.FileAnswer(kQuerySettlement, {std::to_string(market.TradingDate(-1)), "1", "0"}));
    EXPECT_NE(before.find("手 续 费 0.00"), std::string::npos) << before;
    EXPECT_NE(before.find("期末结存 1000000.00"), std::string::npos) << before; // nothing of today's
    EXPECT_EQ(before.find("m2605"), std::string::npos) << before;
}

// With a history the earlier days' statements hold their own trades, fees,
// profits and balances, which chain into today's; the fills log tells each
// fill's trading day, so that a day's fees add up from it alone.
TEST_F(BrokerRulesTest, EarlierDaysKeepTheirOwnTradesFeesAndBalances)
{
    const std::string fills = ::testing::TempDir() + "broker-history-fills.txt";
    std::remove(fills.c_str());
    BrokerOptions o;
    o.historyDays = 2;
    o.fillsPath = fills;
    Start(o, true);
    BrokerClient c(broker->Port(), market);
    ASSERT_TRUE(c.LogIn());
    const std::string day2 = std::to_string(market.TradingDate(-2)), day1 = std::to_string(market.TradingDate(-1));
    auto statement = [&](const std::string& day) { return GbkToUtf8(c.FileAnswer(kQuerySettlement, {day, "1", "0"})); };
    // Day -2: one copper lot bought at 72000, closed today at 72040 (4 ticks):
    // fees 72000*5*0.5e-4 + 72040*5*1e-4 = 18 + 36.02, profit 200.
    // Day -1: two IF lots sold at 3900, bought back at 3898.6 (-7 ticks):
    // fees 3900*300*2*0.23e-4 + 3898.6*300*2*2.3e-4 = 53.82 + 538.0068,
    // profit 840; then yesterday's 3 copper at 72000 (54) and 1 IF at 3900
    // (26.91) opened, and marked at day -1's settlement (the simulator's
    // previous settlement). Balances back from today's 1,000,000.
    auto settled = [&](const std::string& code) {
        int m = 0, i = 0;
        const sim::SimInstrument& in = Instrument(code, &m, &i);
        return market.Reference(m, i).prevSettlement / double(in.divisor);
    };
    const double marked = (settled("cu2602") - 72000) * 5 * 3 + (3900 - settled("IF2612")) * 300;
    const double open1 = 1000000 + 672.74 - 840 - marked, open2 = open1 + 54.02 - 200;
    auto money = [](const char* label, double v) {
        char text[64];
        std::snprintf(text, sizeof text, "%s %.2f", label, v);
        return std::string(text);
    };
    const struct {
        const std::string& day;
        std::vector<std::string> lines;
    } kDays[] = {
        {day2, {money("期初结存", open2), "手 续 费 54.02", "转让盈亏 200.00", money("期末结存", open1), "|cu|2602|", "|共 2 条|"}},
        {day1, {money("期初结存", open1), "手 续 费 672.74", "转让盈亏 840.00", "期末结存 1000000.00", "|IF|2612|",
                money("持仓盯市盈亏", marked)}},
    };
    for (const auto& d : kDays) {
        const std::string text = statement(d.day);
        for (const std::string& line : d.lines)
            EXPECT_NE(text.find(line), std::string::npos) << d.day << ": " << line << "\n" << text;
    }
    const std::string before = statement(std::to_string(market.TradingDate(-3)));
    EXPECT_NE(before.find(money("期末结存", open2)), std::string::npos) << before;
    EXPECT_EQ(before.find("|cu|"), std::string::npos) << "nothing held before the history\n" << before;
    EXPECT_NE(statement(day1).find("|cu|2602|3|72000.000|"), std::string::npos) << "day -1 ends with yesterday's positions";

    ASSERT_EQ(c.Insert("m2605", "1", '0', '0', "market"), "");
    ASSERT_GT(c.Fill(), 0);
    const std::string today = GbkToUtf8(c.Statement());
    EXPECT_NE(today.find("期初结存 1000000.00"), std::string::npos) << today;
    EXPECT_NE(today.find("手 续 费 1.50"), std::string::npos) << today;

    std::map<std::string, double> feesOf;
    std::string lastRef;
    std::ifstream in(fills);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        for (size_t at = 0;; ++at) {
            const size_t bar = line.find('|', at);
            f.push_back(line.substr(at, bar - at));
            if (bar == std::string::npos)
                break;
            at = bar;
        }
        ASSERT_EQ(f.size(), 9u) << line;
        feesOf[f[8]] += std::atof(f[7].c_str());
        lastRef = f[1];
    }
    EXPECT_NEAR(feesOf[day2], 54.02, 1e-6);
    EXPECT_NEAR(feesOf[day1], 672.74, 1e-6);
    EXPECT_NEAR(feesOf[std::to_string(market.TradingDate(0))], 1.5, 1e-6);
    EXPECT_NE(lastRef, "-") << "today's fill names its order";
}

// An order larger than the book's best level fills that level and rests
// with the rest, as an exchange matches it.
TEST_F(BrokerRulesTest, AnOrderFillsWhatTheBookOffersAndTheRestRests)
{
    BrokerOptions o;
    o.funds = 1e9;
    Start(o);
    BrokerClient c(broker->Port(), market);
    ASSERT_TRUE(c.LogIn());
    int m = 0, i = 0;
    Instrument("cu2602", &m, &i);
    const sim::SimQuote q = market.CurrentQuote(m, i);
    const int offered = int(q.askVolumes[0]);
    ASSERT_EQ(c.Insert("cu2602", std::to_string(offered + 5)), ""); // at the offer
    EXPECT_EQ(c.Held("cu2602", '2'), offered);
    const std::string orders;
    ASSERT_TRUE(WriteFrame(c.Fd(), kQueryOrders, &orders));
    Frame f;
    CKestOrderField last{};
    while (c.Next(f, 13) && f.hasBody)
        std::memcpy(&last, f.body.data(), sizeof last);
    EXPECT_EQ(last.Status, '1'); // part traded, still queueing
    EXPECT_EQ(last.TradedVolume, offered);
}

// The statement is confirmed once a trading day: the next login asks for no confirmation.
TEST_F(BrokerRulesTest, TheSettlementIsConfirmedOnceADay)
{
    Start();
    auto confirmationAsked = [&](bool confirm) {
        BrokerClient c(broker->Port(), market);
        const std::string body = JoinFields({"trader", "pw"});
        Frame f;
        if (!WriteFrame(c.Fd(), kLogin, &body) || !c.Next(f, 9) || f.body.empty())
            return std::string("no login");
        const std::string asked = f.body.substr(0, 1);
        const std::string none;
        if (confirm && WriteFrame(c.Fd(), kConfirmSettlement, &none))
            c.Next(f, 5);
        return asked;
    };
    EXPECT_EQ(confirmationAsked(true), "1");
    EXPECT_EQ(confirmationAsked(false), "0");
}

// Two buy-open orders of 2^31-1 lots once made a long position of one lot.
TEST_F(BrokerRulesTest, PositionsStayExactAndWithinTheLimit)
{
    BrokerOptions o;
    o.positionLimit = 12;
    o.funds = 1e9;
    Start(o);
    BrokerClient c(broker->Port(), market);
    ASSERT_TRUE(c.LogIn());
    const std::string up = Text(Limit("cu2602", true)), down = Text(Limit("cu2602", false));
    EXPECT_NE(c.Insert("cu2602", "2147483647"), "");
    EXPECT_NE(c.Insert("cu2602", "2147483647"), "");
    EXPECT_EQ(c.Held("cu2602", '2'), 0);
    EXPECT_EQ(c.Insert("cu2602", "5", '0', '0', up), "");
    EXPECT_EQ(c.Insert("cu2602", "5", '0', '0', up), "");
    EXPECT_EQ(c.Insert("cu2602", "3", '0', '0', up), u8"超过交易所持仓限额"_gbk); // the working ones count
    EXPECT_EQ(c.Insert("cu2602", "2", '0', '0', up), "");
    EXPECT_TRUE(WaitHeld(c, "cu2602", '2', 12));
    // The other side and closing are not bound by the long side's limit.
    EXPECT_EQ(c.Insert("cu2602", "3", '1', '3', down), "");
    EXPECT_TRUE(WaitHeld(c, "cu2602", '2', 9));
    EXPECT_EQ(c.Insert("cu2602", "3", '1', '0', down), "");
    EXPECT_TRUE(WaitHeld(c, "cu2602", '3', 3));
}

// Resting closes bind the lots they would close until they stop working,
// and resting openings count towards the position limit the same way.
TEST_F(BrokerRulesTest, RestingOrdersBindLotsUntilTheyStopWorking)
{
    BrokerOptions o;
    o.positionLimit = 10;
    Start(o);
    BrokerClient c(broker->Port(), market);
    ASSERT_TRUE(c.LogIn());
    const std::string tooMany = u8"平今仓位不足，超过可转今数量"_gbk, overLimit = u8"超过交易所持仓限额"_gbk;
    const std::string up = Text(Limit("cu2602", true)), down = Text(Limit("cu2602", false));
    ASSERT_EQ(c.Insert("cu2602", "5", '0', '0', up), "");
    ASSERT_TRUE(WaitHeld(c, "cu2602", '2', 5));
    const std::string far = up; // a sell that never meets the bid
    EXPECT_EQ(c.Insert("cu2602", "3", '1', '3', far), "");
    const int resting = c.LastRef();
    EXPECT_EQ(c.Insert("cu2602", "3", '1', '3', far), tooMany);
    EXPECT_EQ(c.Insert("cu2602", "2", '1', '3', far), "");
    EXPECT_EQ(c.Insert("cu2602", "1", '1', '3', far), tooMany);
    EXPECT_EQ(c.Cancel(resting), "");
    EXPECT_EQ(c.Insert("cu2602", "3", '1', '3', far), "");
    EXPECT_EQ(c.Insert("cu2602", "1", '1', '3', far), tooMany);

    EXPECT_EQ(c.Insert("cu2602", "4", '0', '0', down), ""); // a buy at the limit down rests
    const int opening = c.LastRef();
    EXPECT_EQ(c.Insert("cu2602", "2", '0', '0', up), overLimit); // 5 held + 4 working + 2
    EXPECT_EQ(c.Cancel(opening), "");
    EXPECT_EQ(c.Insert("cu2602", "2", '0', '0', up), "");
    EXPECT_TRUE(WaitHeld(c, "cu2602", '2', 7));
}

// A buy resting under the offer fills on the first quote whose offer comes
// down to it, at its own price, while the minute is still running; it does
// not wait for the minute's bar.
TEST_F(BrokerRulesTest, ARestingLimitOrderFillsOnTheQuoteThatMeetsIt)
{
    Start();
    BrokerClient c(broker->Port(), market);
    ASSERT_TRUE(c.LogIn());
    const int m = market.FindMarket(2100);
    const int i = market.FindInstrument(m, "cu2602");
    ASSERT_GE(i, 0);
    const double divisor = market.Markets()[m].instruments[i].divisor ? market.Markets()[m].instruments[i].divisor : 1;
    // A later trade of a minute whose offer is lower than the offer now.
    int32_t limit = 0;
    int steps = 0;
    for (int minute = 0; minute < 60 && steps == 0; ++minute) {
        if (market.TradesOut() == sim::SimMarket::kTradesPerMinute)
            market.StepTrade(); // into the next minute, before its first trade
        const std::vector<sim::SimQuote> quotes = market.MinuteQuotes(m, i, market.Clock());
        const int32_t now = market.CurrentQuote(m, i).asks[0];
        for (int k = market.TradesOut() + 1; k < int(quotes.size()) && steps == 0; ++k)
            if (quotes[size_t(k)].asks[0] > 0 && quotes[size_t(k)].asks[0] < now) {
                limit = quotes[size_t(k)].asks[0];
                steps = k - market.TradesOut();
            }
        if (steps == 0)
            market.Step(1);
    }
    ASSERT_GT(steps, 0) << "no offer came down in an hour";
    char price[32];
    std::snprintf(price, sizeof price, "%.6f", limit / divisor);
    ASSERT_EQ(c.Insert("cu2602", "1", '0', '0', price), ""); // rests
    const int minute = market.Elapsed();
    for (int k = 0; k < steps; ++k)
        market.StepTrade();
    ASSERT_EQ(market.Elapsed(), minute);
    EXPECT_DOUBLE_EQ(c.Fill(), limit / divisor);
    EXPECT_EQ(c.Held("cu2602", '2'), 1);
}

// A closing trade's profit is on its statement row, in a close detail and in
// the day's sums, in each layout; a losing round trip shows as a loss.
TEST_F(BrokerRulesTest, StatementsShowWhatEachClosingMade)
{
    for (int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        BrokerOptions o;
        o.systemKind = kind;
        Start(o);
        BrokerClient c(broker->Port(), market);
        ASSERT_TRUE(c.LogIn());
        ASSERT_EQ(c.Insert("cu2602", "1"), "");
        const double bought = c.Fill();
        ASSERT_EQ(c.Insert("cu2602", "1", '1', '3'), "");
        const double sold = c.Fill();
        ASSERT_LT(sold, bought); // across the spread
        char loss[32];
        std::snprintf(loss, sizeof loss, "%.2f", (sold - bought) * 5); // copper: 5 tonnes a lot
        const std::string text = c.Statement();
        ASSERT_FALSE(text.empty());
        size_t seen = 0;
        for (size_t at = text.find(loss); at != std::string::npos; at = text.find(loss, at + 1))
            ++seen;
        // The trade row (the sectioned layout has no such column), the close
        // detail, the day's sums trade by trade and marked to the market
        // (the sectioned layout has the marked one only).
        EXPECT_EQ(seen, kind == 2 ? 2u : 4u) << loss << "\n" << GbkToUtf8(text);
        const char* detail = kind == 2 ? "转让盈亏单" : "转让明细";
        const size_t section = text.find(Utf8ToGbk(detail));
        ASSERT_NE(section, std::string::npos);
        EXPECT_NE(text.find(loss, section), std::string::npos);
        broker.reset();
    }
}

// Hedge trades and positions carry 保 in every layout that marks them, and
// the position list names them 套保; a closing at its lot's own price on a
// short position made nothing and prints 0.00, never "-0.00".
TEST_F(BrokerRulesTest, HedgeRecordsAreMarkedAndNothingMadePrintsUnsigned)
{
    int m = 0, i = 0;
    const sim::SimInstrument& in = Instrument("m2605", &m, &i);
    const double ask = market.CurrentQuote(m, i).asks[0] / double(in.divisor);
    for (int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        BrokerOptions o;
        o.systemKind = kind;
        o.yesterdayPositions = {{"m2605", '3', '3', 2, 0, 2 * ask}};
        Start(o, true);
        BrokerClient c(broker->Port(), market);
        ASSERT_TRUE(c.LogIn());
        ASSERT_EQ(c.Insert("m2605", "1", '1', '0', "", '3'), "");
        c.Fill();
        ASSERT_EQ(c.Insert("m2605", "1", '0', '1', "", '3'), "") << "closes yesterday's lot at its own price";
        ASSERT_DOUBLE_EQ(c.Fill(), ask);
        const std::string text = GbkToUtf8(c.Statement());
        EXPECT_EQ(text.find("-0.0"), std::string::npos) << text;
        // Rows of the contract's records: trades, closings, positions.
        int marked = 0;
        for (size_t at = 0, end; at < text.size(); at = end + 1) {
            end = std::min(text.find('\n', at), text.size());
            const std::string row = text.substr(at, end - at);
            if (row.find("m2605") == std::string::npos && row.find("|m|2605|") == std::string::npos &&
                row.find(" m 2605 ") == std::string::npos)
                continue;
            EXPECT_EQ(row.find("投"), std::string::npos) << row;
            marked += row.find("保") != std::string::npos;
        }
        // Two trades and the position; two trades, the closing and the
        // position; the closing (the sectioned layout marks no other row).
        EXPECT_EQ(marked, kind == 0 ? 3 : kind == 1 ? 4 : 1) << text;
        const std::string positions = GbkToUtf8(c.FileAnswer(kQueryHistory, {"positions", "", ""}));
        EXPECT_NE(positions.find("套保"), std::string::npos) << positions;
        broker.reset();
    }
}

// The history queries answer with the broker's records of its one trading
// day: held positions, the day's trades per contract, the transfers.
TEST_F(BrokerRulesTest, HistoryQueriesAnswerWithTheDaysRecords)
{
    Start(BrokerOptions{});
    BrokerClient c(broker->Port(), market);
    ASSERT_TRUE(c.LogIn());
    ASSERT_EQ(c.Insert("cu2602", "1"), "");
    c.Fill();
    const std::string positions = GbkToUtf8(c.FileAnswer(kQueryHistory, {"positions", "", ""}));
    EXPECT_NE(positions.find("持仓明细"), std::string::npos) << positions;
    EXPECT_NE(positions.find("cu2602"), std::string::npos) << positions;
    EXPECT_EQ(positions.find("无记录"), std::string::npos) << positions;

    const std::string day = std::to_string(market.TradingDate(0));
    const std::string statistics = GbkToUtf8(c.FileAnswer(kQueryHistory, {"statistics", day, day}));
    EXPECT_NE(statistics.find("cu2602"), std::string::npos) << statistics;
    EXPECT_NE(statistics.find("共 1 条"), std::string::npos) << statistics;
    // A range that misses the broker's day holds nothing.
    const std::string before = GbkToUtf8(c.FileAnswer(kQueryHistory, {"statistics", "20000101", "20000107"}));
    EXPECT_NE(before.find("无记录"), std::string::npos) << before;
    EXPECT_NE(GbkToUtf8(c.FileAnswer(kQueryHistory, {"money", day, day})).find("无记录"), std::string::npos);
}

// A peer that sends part of a head and goes quiet: its link ends after the
// frame time-out, and the links it holds meanwhile are bounded.
TEST_F(BrokerRulesTest, HalfSentHeadsTimeOutAndTheirLinksAreBounded)
{
    BrokerOptions o;
    o.frameTimeoutMs = 300;
    o.maxLinks = 8;
    Start(o);
    BrokerClient quiet(broker->Port(), market); // connected, sends nothing: may wait as long as it likes
    std::vector<int> halves;
    for (int i = 0; i < 40; ++i) {
        const int fd = peers::ConnectLoopback(broker->Port());
        ASSERT_GE(fd, 0);
        peers::WriteAll(fd, std::string(5, '\x01'));
        halves.push_back(fd);
        EXPECT_LE(broker->SessionThreads(), o.maxLinks);
    }
    // A login served after them: the broker has taken every link before it.
    BrokerClient after(broker->Port(), market);
    EXPECT_TRUE(after.LogIn());
    EXPECT_LE(broker->SessionThreads(), o.maxLinks);
    // Each half-sent link is closed by the broker once its time is up.
    for (int fd : halves) {
        char c;
        EXPECT_TRUE(peers::WaitReadable(fd, 3000));
        EXPECT_LE(::recv(fd, &c, 1, 0), 0);
        ::close(fd);
    }
    EXPECT_TRUE(quiet.LogIn()) << "a quiet link is not a half-sent frame";
    BrokerClient next(broker->Port(), market);
    EXPECT_TRUE(next.LogIn());
    EXPECT_EQ(next.Insert("cu2602", "1"), "");
}

// A reply of several small frames goes out at once: no frame waits for the
// peer to acknowledge the one before (which it delays up to 40 ms), so an
// order's fill takes a round trip of the link, not 44 ms.
TEST(TradeWireTest, FramesAreWrittenWithoutNagleDelay)
{
    sim::SimMarket market;
    TradeBroker broker(market);
    ASSERT_TRUE(broker.Start());
    const int fd = peers::ConnectLoopback(broker.Port());
    ASSERT_GE(fd, 0);
    int flag = 0;
    socklen_t size = sizeof flag;
    ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &flag, &size), 0);
    EXPECT_EQ(flag, 0) << "a fresh socket has Nagle on";
    const std::string body = JoinFields({"trader", "pw"});
    ASSERT_TRUE(WriteFrame(fd, kLogin, &body));
    ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &flag, &size), 0);
    EXPECT_NE(flag, 0);
    ::close(fd);
}

// A connected loopback pair: [0] the writer's end, [1] the reader's.
std::pair<int, int> LoopbackPair()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size) != 0)
        return {-1, -1};
    const int writer = ::socket(AF_INET, SOCK_STREAM, 0);
    const int connected = ::connect(writer, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const int reader = connected == 0 ? ::accept(listener, nullptr, nullptr) : -1;
    ::close(listener);
    return {writer, reader};
}

// Frame i of a burst: bodies of every size from none to several receives' worth.
std::pair<uint32_t, std::string> BurstFrame(int i)
{
    const size_t size = i % 97 == 0 ? 70000 + size_t(i) : size_t(i * 37 % 300);
    std::string body(size, '\0');
    for (size_t k = 0; k < size; ++k)
        body[k] = char('a' + (i + int(k)) % 26);
    return {uint32_t(i + 1), body};
}

// Thousands of small frames, sent one by one and in batches, arrive whole and
// in order through the buffered reader, however the receives cut them.
TEST(TradeWireTest, ABurstOfFramesArrivesWholeAndInOrder)
{
    const auto [writer, reader] = LoopbackPair();
    ASSERT_GE(writer, 0);
    ASSERT_GE(reader, 0);
    constexpr int kFrames = 3000;
    std::thread sender([fd = writer] {
        for (int i = 0; i < kFrames;) {
            if (i % 500 < 250) {
                const auto [word, body] = BurstFrame(i);
                WriteFrame(fd, word, i % 5 == 0 ? nullptr : &body);
                ++i;
                continue;
            }
            FrameBatch batch; // an answer of several frames
            for (int n = 0; n < 7 && i < kFrames; ++n, ++i) {
                const auto [word, body] = BurstFrame(i);
                WriteFrame(fd, word, i % 5 == 0 ? nullptr : &body);
            }
        }
        ::shutdown(fd, SHUT_WR);
    });
    FrameReader frames(reader, 5000);
    Frame f;
    int got = 0;
    while (frames.Read(f)) {
        const auto [word, body] = BurstFrame(got);
        ASSERT_EQ(f.word, word) << got;
        ASSERT_EQ(f.hasBody, got % 5 != 0) << got;
        ASSERT_EQ(f.body, got % 5 == 0 ? std::string() : body) << got;
        ++got;
    }
    sender.join();
    EXPECT_EQ(got, kFrames);
    ::close(writer);
    ::close(reader);
}

// A frame begun must come whole in time; a quiet link between frames may
// stay quiet; a length beyond the limit ends the link.
TEST(TradeWireTest, TheBufferedReaderKeepsTheFrameTimeAndTheLengthLimit)
{
    {
        const auto [writer, reader] = LoopbackPair();
        ASSERT_GE(reader, 0);
        const std::string whole = EncodeFrame(7, nullptr);
        std::thread sender([fd = writer, whole] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300)); // quiet before the frame: fine
            peers::WriteAll(fd, whole + whole.substr(0, 5));            // then a frame begun and left
        });
        FrameReader frames(reader, 200);
        Frame f;
        ASSERT_TRUE(frames.Read(f));
        EXPECT_EQ(f.word, 7u);
        const Clock::time_point start = Clock::now();
        EXPECT_FALSE(frames.Read(f));
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
        sender.join();
        ::close(writer);
        ::close(reader);
    }
    {
        const auto [writer, reader] = LoopbackPair();
        ASSERT_GE(reader, 0);
        std::string head = EncodeFrame(8, nullptr);
        const uint32_t tooLong = kMaxBody + 1;
        std::memcpy(head.data(), &tooLong, 4);
        ASSERT_TRUE(peers::WriteAll(writer, head));
        FrameReader frames(reader, 1000);
        Frame f;
        EXPECT_FALSE(frames.Read(f));
        ::close(writer);
        ::close(reader);
    }
}

} // namespace
