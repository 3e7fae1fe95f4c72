// The broker clears like an exchange member: each lot keeps its own price,
// closes take lots by the exchange's rule, and its positions, profits, fees
// and funds agree with the tests' own ledger of the fills. The bank moves
// with transfers, and a market order is sized where it would be frozen.
#include "support/ClearingLedger.h"
#include "tools/BrokerClient.h"
#include "trade-sim/BrokerBooks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <limits>

namespace {

using namespace brokertest;
using namespace tradesim;

// Terms as the exchanges and the broker publish them, typed here.
ledger::Terms TermsFor(const std::string& product, int multiplier)
{
    static const std::map<std::string, ledger::Terms> kTerms = {
        {"cu", {"SHFE", 0, 0.10, true, 0.5e-4, 0.5e-4, 1.0e-4}}, {"sc", {"INE", 0, 0.12, false, 20, 20, 0}},
        {"m", {"DCE", 0, 0.10, false, 1.5, 1.5, 1.5}},          {"SR", {"CZCE", 0, 0.10, false, 3, 3, 3}},
        {"FG", {"CZCE", 0, 0.12, false, 6, 6, 6}},
        {"IF", {"CFFEX", 0, 0.12, true, 0.23e-4, 0.23e-4, 2.3e-4}},
    };
    ledger::Terms t = kTerms.at(product);
    t.multiplier = multiplier;
    return t;
}

class BrokerClearingTest : public BrokerRulesTest {
protected:
    // The first contract of a product in the simulator's table.
    std::string CodeOf(const std::string& product) const
    {
        for (uint16_t id : {2100, 2300}) {
            const int m = market.FindMarket(id);
            for (const sim::SimInstrument& in : market.Markets()[m].instruments)
                if (in.code.rfind(product, 0) == 0 && in.code.size() > product.size() &&
                    std::isdigit(static_cast<unsigned char>(in.code[product.size()])))
                    return in.code;
        }
        ADD_FAILURE() << product;
        return "";
    }
    double PrevSettlement(const std::string& code) const
    {
        int m = 0, i = 0;
        const sim::SimInstrument& in = Instrument(code, &m, &i);
        return market.Reference(m, i).prevSettlement / double(in.divisor);
    }
    double TickOf(const std::string& code) const
    {
        const sim::SimInstrument& in = Instrument(code);
        return in.tick / double(in.divisor);
    }
    // A market of its own whose days roll, and the options of a broker over
    // it that writes its fills to a file of their own and holds nothing from
    // the day before.
    struct RollingDays {
        explicit RollingDays(const std::string& name) : fills(::testing::TempDir() + name)
        {
            std::remove(fills.c_str());
            days.RollDays(true);
            options.fillsPath = fills;
            options.yesterdayPositions.clear();
        }
        std::string fills;
        sim::SimMarket days;
        BrokerOptions options;
    };
    // The ledger of one day of a contract: the lots carried into it, then
    // the fills booked on it.
    ::testing::AssertionResult Booked(ledger::ClearingLedger& book, uint32_t day, const std::string& code,
                                      const sim::SimInstrument& in, double prevSettlement,
                                      const std::map<char, std::vector<ledger::Lot>>& carried,
                                      const std::vector<ledger::Fill>& fills) const
    {
        book.AddContract(code, TermsFor(code.substr(0, code.find_first_of("0123456789")), in.multiplier), prevSettlement);
        for (const auto& [side, lots] : carried)
            for (const ledger::Lot& lot : lots)
                book.Hold(code, side, lot.price, lot.volume, lot.day);
        for (const ledger::Fill& f : fills)
            if (f.day == day && !book.Apply(f))
                return ::testing::AssertionFailure() << "the ledger refuses a fill of " << f.day << " at " << f.price;
        return ::testing::AssertionSuccess();
    }
    // Today's statement and the funds answer hold what the ledger works out
    // for a day that began with `opening` and has no working orders.
    void ExpectDayAsLedger(BrokerClient& c, const ledger::ClearingLedger& book, double opening)
    {
        ExpectDayAsLedger(c, book, opening, market);
    }
    void ExpectDayAsLedger(BrokerClient& c, const ledger::ClearingLedger& book, double opening,
                           const sim::SimMarket& on)
    {
        char line[128];
        const std::string statement = GbkToUtf8(c.Statement());
        std::snprintf(line, sizeof line, "转让盈亏 %.2f", book.CloseProfit());
        EXPECT_NE(statement.find(line), std::string::npos) << line << "\n" << statement;
        std::snprintf(line, sizeof line, "盯市平仓盈亏 %.2f", book.CloseMarked());
        EXPECT_NE(statement.find(line), std::string::npos) << line << "\n" << statement;
        std::snprintf(line, sizeof line, "期末结存 %.2f", opening - book.Fees() + book.CloseMarked());
        EXPECT_NE(statement.find(line), std::string::npos) << line << "\n" << statement;

        // available, withdrawable, equity, position profit, risk, margin, frozen margin, frozen fee,
        // closing profit, fees, static balance, opening balance
        const std::vector<double> funds = c.FileFigures(kQueryAccount, {""});
        ASSERT_GE(funds.size(), 12u);
        EXPECT_NEAR(funds[5], book.Margin(), 1e-4);
        EXPECT_NEAR(funds[8], book.CloseMarked(), 1e-4);
        EXPECT_NEAR(funds[9], book.Fees(), 1e-4);
        EXPECT_NEAR(funds[11], opening, 1e-4);
        // 动态权益: the static balance and the lots against the simulator's
        // last prices; 可用 takes a floating loss, never a profit.
        std::map<std::string, double> last;
        for (const std::string& code : book.Codes()) {
            int m = 0, i = 0;
            const sim::SimInstrument& in = Instrument(code, &m, &i);
            const sim::SimQuote q = on.CurrentQuote(m, i);
            if (q.last > 0)
                last[code] = q.last / double(in.divisor);
        }
        const double balance = opening - book.Fees() + book.CloseMarked(), floating = book.PositionProfit(last);
        EXPECT_NEAR(funds[2], balance + floating, 1e-4);
        EXPECT_NEAR(funds[0], balance + std::min(0.0, floating) - book.Margin(), 1e-4);
    }
    // A broker contract made by hand for the clearing alone.
    TradeBroker::Contract ContractOf(const std::string& code) const
    {
        int m = 0, i = 0;
        const sim::SimInstrument& in = Instrument(code, &m, &i);
        TradeBroker::Contract c;
        c.code = code;
        c.exchange = in.exchange;
        c.market = m;
        c.instrument = i;
        c.divisor = in.divisor;
        c.multiplier = in.multiplier;
        c.tick = in.tick;
        c.terms = &TermsOf(code, in.exchange);
        return c;
    }
};

// The worked cases, by hand: on the exchanges that keep today's
// apart, 平今 takes today's lots and 平昨 or 平仓 yesterday's, each at its own
// price; elsewhere the oldest lot goes first, on CFFEX today's first; a lot
// closed at its own price makes nothing.
TEST_F(BrokerClearingTest, ClosingsTakeEachLotAtItsOwnPrice)
{
    const uint32_t today = market.TradingDate(0), yesterday = market.TradingDate(-1);
    struct Step {
        char direction, offset;
        double price;
        int volume;
        double profit; // trade by trade, by hand
    };
    const struct {
        const char* product;
        std::vector<Lot> lots; // of the long position, oldest first
        std::vector<Step> steps;
        std::vector<double> left; // the prices of the lots left, oldest first
    } kCases[] = {
        // 3 yesterday at 72000, 2 today at 72020: -(70 x 5), +(90 x 5), +(100 x 5),
        // today's last at its own price, then a round trip at 72030.
        {"cu", {{72000, 3, yesterday}, {72020, 2, today}},
         {{'1', '3', 71950, 1, -350}, {'1', '4', 72090, 1, 450}, {'1', '1', 72100, 1, 500},
          {'1', '3', 72020, 1, 0}, {'0', '0', 72030, 1, 0}, {'1', '3', 72030, 1, 0}},
         {72000}},
        {"sc", {{560, 1, yesterday}, {570, 1, today}}, {{'1', '1', 575, 1, 15000}}, {570}},
        // Oldest first: 2 at 3000 (yesterday), then today's 2995 and 2998.
        {"m", {{3000, 2, yesterday}, {2995, 3, today}, {2998, 2, today}},
         {{'1', '1', 2991, 3, -180 - 40}, {'1', '3', 2995, 3, 0 - 30}},
         {2998}},
        {"SR", {{6000, 1, yesterday}, {6010, 1, today}}, {{'1', '1', 6020, 1, 200}}, {6010}},
        // Today's first: 3910 then 3920 today, then yesterday's 3900.
        {"IF", {{3900, 1, yesterday}, {3910, 1, today}, {3920, 1, today}},
         {{'1', '1', 3930, 2, 20 * 300 + 10 * 300}}, {3900}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.product);
        const TradeBroker::Contract c = ContractOf(CodeOf(k.product));
        TradeBroker::Account account;
        account.date = today;
        account.positions.push_back(Holding{c.code, '2', '1', k.lots});
        BrokerOptions options;
        Filler filler{account, options, market};
        const double prev = PrevSettlement(c.code);
        double marked = 0;
        for (const Step& s : k.steps) {
            CKestOrderField o{};
            Put(o.Code, c.code);
            o.Direction = s.direction;
            o.OffsetFlag = s.offset;
            o.HedgeFlag = '1';
            const size_t before = account.closings.size();
            filler.Record(o, c, s.volume, s.price, "10:00:00", today);
            EXPECT_NEAR(account.ProfitOf(account.trades.size() - 1), s.profit, 1e-6) << s.offset << " " << s.price;
            for (size_t i = before; i < account.closings.size(); ++i) {
                const Closing& x = account.closings[i];
                marked += (s.price - (x.openedToday ? x.openPrice : prev)) * c.multiplier * x.volume;
            }
        }
        EXPECT_NEAR(account.closeMarked, marked, 1e-6) << "yesterday's lots against the previous settlement";
        std::vector<double> left;
        for (const Lot& lot : account.positions[0].lots)
            for (int n = 0; n < lot.volume; ++n)
                left.push_back(lot.price);
        EXPECT_EQ(left, k.left);
    }
}

// A day of fills on each exchange: lots from yesterday at two prices, lots
// opened today as the market moves, closed today's and yesterday's in a
// mixed order. After every fill the broker's position answer shows what the
// ledger holds; at the end its statement and funds do.
TEST_F(BrokerClearingTest, ADayOfFillsClearsAsTheLedgerDoes)
{
    struct Action {
        char direction, offset;
        int volume;
    };
    const struct {
        const char* product;
        std::vector<Action> actions;
    } kCases[] = {
        {"cu", {{'0', '0', 1}, {'0', '0', 2}, {'1', '3', 1}, {'1', '4', 1}, {'1', '1', 1}, {'1', '3', 1}, {'1', '3', 1}}},
        {"sc", {{'0', '0', 2}, {'1', '1', 1}, {'1', '3', 1}, {'0', '0', 1}, {'1', '4', 1}}},
        {"m", {{'0', '0', 2}, {'0', '0', 1}, {'1', '1', 2}, {'1', '3', 1}, {'1', '1', 2}}},
        {"SR", {{'0', '0', 1}, {'0', '0', 2}, {'1', '1', 3}, {'1', '1', 1}}},
        {"IF", {{'0', '0', 1}, {'0', '0', 1}, {'1', '1', 1}, {'1', '1', 2}}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.product);
        const std::string code = CodeOf(k.product);
        const sim::SimInstrument& in = Instrument(code);
        const double prev = PrevSettlement(code), tick = TickOf(code);
        const std::string fills = ::testing::TempDir() + "broker-day-" + code + ".txt";
        std::remove(fills.c_str());
        BrokerOptions o;
        o.fillsPath = fills;
        o.funds = 1e8;
        // Yesterday's lots at two prices around the previous settlement.
        const double p1 = prev - 10 * tick, p2 = prev + 6 * tick;
        o.yesterdayPositions = {{code, '2', '1', 2, 0, 2 * p1}, {code, '2', '1', 1, 0, p2}};
        Start(o, true);
        BrokerClient c(broker->Port(), market);
        ASSERT_TRUE(c.LogIn());

        ledger::ClearingLedger book(market.TradingDate(0));
        book.AddContract(code, TermsFor(k.product, in.multiplier), prev);
        book.Hold(code, '2', p1, 2, market.TradingDate(-1));
        book.Hold(code, '2', p2, 1, market.TradingDate(-1));
        size_t applied = 0;
        for (const Action& a : k.actions) {
            market.StepTrade(); // each opening at the price of its own moment
            ASSERT_EQ(c.Insert(code, std::to_string(a.volume), a.direction, a.offset), "");
            c.Fill();
            const std::vector<ledger::Fill> all = ledger::ReadFills(fills);
            for (; applied < all.size(); ++applied)
                ASSERT_TRUE(book.Apply(all[applied]));
            // The position answer, and the single-position answer the terminal asks after a close.
            const ledger::Holding want = book.Held(code, '2');
            for (const CKestPositionField& p : c.List<CKestPositionField>(kQueryPositions, tradesim::kPositionRecord)) {
                if (code != p.Code || p.Direction != '2')
                    continue;
                EXPECT_EQ(p.Volume, want.volume);
                EXPECT_NEAR(p.OpenPrice, want.openAverage, 1e-6);
                EXPECT_NEAR(p.PositionPrice, want.positionAverage, 1e-6);
            }
            Frame f;
            if (want.volume > 0 && c.Ask(kQuerySinglePosition, {code, "2", "1"}, kSinglePosition, f)) {
                CKestPositionField p;
                ASSERT_EQ(f.body.size(), sizeof p);
                std::memcpy(&p, f.body.data(), sizeof p);
                EXPECT_NEAR(p.OpenPrice, want.openAverage, 1e-6);
            }
        }
        for (size_t i = 0; i < book.FillFees().size(); ++i)
            EXPECT_NEAR(ledger::ReadFills(fills)[i].fee, book.FillFees()[i], 1e-6) << "fill " << i;
        ExpectDayAsLedger(c, book, 1e8);
        broker.reset();
    }
}

// A night session belongs to the trading day that follows it: lots opened
// in the evening and after midnight are today's in the next morning's day
// session, so on the exchanges that keep today's apart they close by 平今,
// at their own price and the close-today fee, and yesterday's lots by 平昨.
TEST_F(BrokerClearingTest, NightLotsAreTodaysInTheDaySessionThatFollows)
{
    int m = 0, i = 0;
    Instrument("cu2602", &m, &i);
    const std::vector<int>& minutes = market.TradingMinutes(m, market.Markets()[m].instruments[i].group);
    // Minutes of the clock: an evening one, one after midnight, one in the morning.
    auto elapsedAt = [&](int minuteOfDay) {
        return int(std::find(minutes.begin(), minutes.end(), minuteOfDay) - minutes.begin());
    };
    const struct {
        int minuteOfDay;
        const char* time;
    } kMoments[] = {{21 * 60 + 10, "21:10:00"}, {24 * 60 + 20, "00:20:00"}, {24 * 60 + 9 * 60 + 5, "09:05:00"}};
    for (const char* product : {"cu", "sc"}) {
        SCOPED_TRACE(product);
        sim::SimMarket night; // a fresh clock at the night's start
        const std::string code = CodeOf(product);
        const sim::SimInstrument& in = Instrument(code);
        const double prev = PrevSettlement(code), bought = prev - 10 * TickOf(code);
        const std::string fills = ::testing::TempDir() + "broker-night-" + code + ".txt";
        std::remove(fills.c_str());
        BrokerOptions o;
        o.fillsPath = fills;
        o.funds = 1e8;
        o.yesterdayPositions = {{code, '2', '1', 2, 0, 2 * bought}};
        TradeBroker nightBroker(night, o);
        ASSERT_TRUE(nightBroker.Start());
        BrokerClient c(nightBroker.Port(), night);
        ASSERT_TRUE(c.LogIn());
        std::vector<std::string> times;
        auto at = [&](int k) {
            night.Step(elapsedAt(kMoments[k].minuteOfDay) - night.Elapsed());
            times.push_back(kMoments[k].time);
        };
        at(0);
        ASSERT_EQ(c.Insert(code, "2"), "");
        at(1);
        ASSERT_EQ(c.Insert(code, "1"), "");
        at(2);
        ASSERT_EQ(c.Insert(code, "3", '1', '3'), "") << "the night's lots close as today's";
        times.push_back(kMoments[2].time);
        ASSERT_EQ(c.Insert(code, "1", '1', '4'), "");
        EXPECT_NE(c.Insert(code, "2", '1', '4'), "") << "one of yesterday's lots is left";
        EXPECT_EQ(GbkToUtf8(c.Insert(code, "1", '1', '3')), "平今仓位不足，超过可转今数量");

        ledger::ClearingLedger book(night.TradingDate(0));
        book.AddContract(code, TermsFor(product, in.multiplier), prev);
        book.Hold(code, '2', bought, 2, night.TradingDate(-1));
        const std::vector<ledger::Fill> all = ledger::ReadFills(fills);
        for (const ledger::Fill& f : all) {
            EXPECT_EQ(f.day, night.TradingDate(0)) << "the fill carries the trading day";
            ASSERT_TRUE(book.Apply(f));
        }
        const std::vector<CKestTradeField> trades = c.List<CKestTradeField>(kQueryTrades, kTradeRecord);
        ASSERT_EQ(trades.size(), times.size());
        for (size_t k = 0; k < trades.size(); ++k)
            EXPECT_STREQ(trades[k].TradeTime, times[k].c_str()) << k;
        for (size_t k = 0; k < all.size(); ++k)
            EXPECT_NEAR(all[k].fee, book.FillFees()[k], 1e-6) << "fill " << k;
        const ledger::Holding want = book.Held(code, '2');
        EXPECT_EQ(want.volume, 1);
        EXPECT_EQ(c.Held(code, '2'), want.volume);
        ExpectDayAsLedger(c, book, 1e8, night);
    }
}

// The bank balance moves with the transfers, and neither side pays out what
// it does not hold. 入金 and 出金 are kept apart, not netted: on the funds
// page, in the day's statement, and in that statement after the day rolled
// over a restart.
TEST_F(BrokerClearingTest, TransfersMoveTheBankAndRefuseWhatIsNotThere)
{
    const std::string state = ::testing::TempDir() + "broker-transfers.txt";
    std::remove(state.c_str());
    BrokerOptions o;
    o.funds = 200000;
    o.bankBalance = 100000;
    o.statePath = state;
    o.systemKind = 2; // the statement with 入金 and 出金 columns
    Start(o);
    BrokerClient c(broker->Port(), market);
    ASSERT_TRUE(c.LogIn());
    auto bank = [&] {
        Frame f;
        double balance = -1;
        if (c.Ask(kQueryBankBalance, {"1", "acct", "pw", "pw"}, kBankBalance, f) && f.body.size() >= 24)
            std::memcpy(&balance, f.body.data() + 16, 8);
        return balance;
    };
    // status 0 and its text, or the refusal's text
    auto transfer = [&](uint32_t request, uint32_t kind, const char* amount) {
        Frame f;
        EXPECT_TRUE(c.Ask(request, {"1", "acct", "pw", "pw", amount}, kind, f));
        return std::make_pair(int(f.word >> 16), GbkToUtf8(f.body));
    };
    EXPECT_EQ(transfer(kTransferIn, kBankToFuture, "50000").first, 0);
    EXPECT_EQ(transfer(kTransferOut, kFutureToBank, "20000").first, 0);
    EXPECT_DOUBLE_EQ(bank(), 70000);
    const auto over = transfer(kTransferIn, kBankToFuture, "150000");
    EXPECT_NE(over.first, 0);
    EXPECT_NE(over.second.find("银行可用余额不足"), std::string::npos) << over.second;
    // The account holds 230,000: more cannot go out.
    const auto out = transfer(kTransferOut, kFutureToBank, "230000.01");
    EXPECT_NE(out.first, 0);
    EXPECT_NE(out.second.find("可取资金"), std::string::npos) << out.second;
    EXPECT_DOUBLE_EQ(bank(), 70000);
    EXPECT_NEAR(c.FileFigures(kQueryAccount, {""}).at(10), 230000, 1e-6) << "static balance after the transfers";
    const std::string page = GbkToUtf8(c.FileAnswer(kQueryAccount, {""}));
    EXPECT_NE(page.find("入金 50000.00\r\n出金 20000.00\r\n"), std::string::npos) << page;
    const std::string fundsRow = "200000.00 50000.00 20000.00 ";
    const std::string today = GbkToUtf8(c.Statement());
    EXPECT_NE(today.find(fundsRow), std::string::npos) << today;
    broker.reset();

    sim::SimMarket monday(1, 20261214);
    TradeBroker later(monday, o);
    ASSERT_TRUE(later.Start());
    BrokerClient next(later.Port(), monday);
    ASSERT_TRUE(next.LogIn());
    const std::string friday =
        GbkToUtf8(next.FileAnswer(kQuerySettlement, {std::to_string(market.TradingDate(0)), "1", "0"}));
    EXPECT_NE(friday.find(fundsRow), std::string::npos) << friday;
    const std::string mondayPage = GbkToUtf8(next.FileAnswer(kQueryAccount, {""}));
    EXPECT_NE(mondayPage.find("入金 0.00\r\n出金 0.00\r\n"), std::string::npos) << mondayPage;
}

// 查可开 for a market order (price 0) sizes it at the price a market order
// is frozen at: a buy at the day's limit up, a sell at its limit down, on
// every exchange; and within the exchange's largest market order, none where
// it takes no market orders, as the order check refuses more. At a limit
// price the largest limit order bounds it.
TEST_F(BrokerClearingTest, AMarketOrderIsSizedWhereItWouldBeFrozen)
{
    // The exchanges' largest market orders, typed here.
    const struct {
        const char* product;
        int marketMost;
    } kCases[] = {{"cu", 0}, {"sc", 0}, {"m", 1000}, {"SR", 200}, {"FG", 200}, {"IF", 10}};
    for (const double funds : {1e6, 1e8}) {
        BrokerOptions o;
        o.funds = funds;
        Start(o);
        BrokerClient c(broker->Port(), market);
        ASSERT_TRUE(c.LogIn());
        auto ask = [&](const std::string& code, const std::string& price, const char* direction) {
            Frame f;
            CKestMaxVolumeField r{};
            EXPECT_TRUE(c.Ask(kQueryMaxVolume, {code, "", price, direction, "0", "1"}, kMaxVolume, f));
            EXPECT_EQ(f.body.size(), sizeof r);
            std::memcpy(&r, f.body.data(), std::min(f.body.size(), sizeof r));
            return r.Volume;
        };
        for (const auto& k : kCases) {
            for (const char* direction : {"0", "1"}) {
                SCOPED_TRACE(std::string(k.product) + (direction[0] == '0' ? " buy " : " sell ") + std::to_string(funds));
                const std::string code = CodeOf(k.product);
                const sim::SimInstrument& in = Instrument(code);
                const ledger::Terms t = TermsFor(k.product, in.multiplier);
                const double at = Limit(code, direction[0] == '0');
                const double perLot =
                    at * in.multiplier * t.marginRate + (t.perTurnover ? t.open * at * in.multiplier : t.open);
                const int want = std::min<int>(int(std::floor(funds / perLot)), k.marketMost);
                for (const char* price : {"0", "0.000000"})
                    EXPECT_EQ(ask(code, price, direction), want);
                if (want == 0)
                    continue;
                const std::string volume = std::to_string(want + 1);
                if (want == k.marketMost) {
                    EXPECT_EQ(GbkToUtf8(c.Insert(code, volume, direction[0], '0', "market")),
                              "报单数量超过交易所单笔最大下单量");
                    EXPECT_EQ(ask(code, Text(at), direction), std::min<int>(int(std::floor(funds / perLot)), in.maxOrderVolume ? int(in.maxOrderVolume) : 1 << 30))
                        << "a limit order's own maximum";
                }
            }
        }
        broker.reset();
    }
}

// 可用 counts a floating loss and never a floating profit: the account is
// given funds that leave N lots' worth and half the loss free beside what its
// lots bind, so that 查可开 and the broker's own order check allow N lots with
// a profit and one fewer with a loss.
TEST_F(BrokerClearingTest, AFloatingLossBindsTheAvailableFundsAndAProfitDoesNot)
{
    const std::string sc = CodeOf("sc");
    int m = 0, i = 0;
    const sim::SimInstrument& in = Instrument(sc, &m, &i);
    const double prev = PrevSettlement(sc);
    for (int k = 0; k < 50 && market.CurrentQuote(m, i).last == market.Reference(m, i).prevSettlement; ++k)
        market.Step();
    const double last = market.CurrentQuote(m, i).last / double(in.divisor);
    ASSERT_NE(last, prev);
    constexpr int kLots = 5;
    const double price = prev, perLot = price * in.multiplier * 0.12 + 20;
    for (const bool loss : {true, false}) {
        SCOPED_TRACE(loss ? "a floating loss" : "a floating profit");
        const char side = (last < prev) == loss ? '2' : '3';
        ledger::ClearingLedger book(market.TradingDate(0));
        book.AddContract(sc, TermsFor("sc", in.multiplier), prev);
        book.Hold(sc, side, prev, 3, market.TradingDate(-1));
        const double floating = book.PositionProfit({{sc, last}});
        ASSERT_EQ(floating < 0, loss);
        BrokerOptions o;
        o.funds = book.Margin() + kLots * perLot + std::fabs(floating) / 2;
        o.yesterdayPositions = {{sc, side, '1', 3, 0, 3 * prev}};
        Start(o, true);
        BrokerClient c(broker->Port(), market);
        ASSERT_TRUE(c.LogIn());
        const std::vector<double> funds = c.FileFigures(kQueryAccount, {""});
        ASSERT_GE(funds.size(), 12u);
        EXPECT_NEAR(funds[2], o.funds + floating, 1e-4) << "动态权益";
        EXPECT_NEAR(funds[5], book.Margin(), 1e-4);
        EXPECT_NEAR(funds[0], o.funds + std::min(0.0, floating) - book.Margin(), 1e-4) << "可用";
        EXPECT_LE(funds[0] + funds[5], funds[2] + 1e-6) << "可用 and the margin within 动态权益";
        const int allowed = loss ? kLots - 1 : kLots;
        Frame f;
        ASSERT_TRUE(c.Ask(kQueryMaxVolume, {sc, "", Text(price), "0", "0", "1"}, kMaxVolume, f));
        CKestMaxVolumeField r;
        ASSERT_EQ(f.body.size(), sizeof r);
        std::memcpy(&r, f.body.data(), sizeof r);
        EXPECT_EQ(r.Volume, allowed) << "查可开";
        EXPECT_EQ(GbkToUtf8(c.Insert(sc, std::to_string(allowed + 1), '0', '0', Text(price))), "资金不足");
        EXPECT_EQ(c.Insert(sc, std::to_string(allowed), '0', '0', Text(price)), "");
        broker.reset();
    }
}

// Links that never send a frame are closed once the login time is up, so
// that they cannot lock every login out; a logged-in link may stay quiet.
TEST_F(BrokerClearingTest, SilentLinksGiveTheirPlacesBack)
{
    BrokerOptions o;
    o.loginTimeoutMs = 300;
    o.maxLinks = 64;
    Start(o);
    BrokerClient early(broker->Port(), market);
    ASSERT_TRUE(early.LogIn());
    std::vector<int> silent;
    for (int i = 0; i < 70; ++i)
        silent.push_back(peers::ConnectLoopback(broker->Port()));
    bool in = false;
    for (int k = 0; k < 40 && !in; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        BrokerClient late(broker->Port(), market);
        in = late.LogIn();
    }
    EXPECT_TRUE(in) << "a login after the silent links' time";
    EXPECT_LE(broker->SessionThreads(), o.maxLinks);
    EXPECT_FALSE(early.FileAnswer(kQueryNotice, {}).empty()) << "the quiet logged-in link is still served";
    for (int fd : silent)
        if (fd >= 0)
            ::close(fd);
}

// The accounts outlive a restart: the same positions, orders, trades and
// funds after it. A restart on a later trading day settles the day that
// ended: its statement ends at the settlement, the next begins there, and
// yesterday's lots are held at the previous settlement.
TEST_F(BrokerClearingTest, TheAccountOutlivesARestartAndItsDaySettles)
{
    const std::string state = ::testing::TempDir() + "broker-state.txt";
    const std::string fills = ::testing::TempDir() + "broker-state-fills.txt";
    std::remove(state.c_str());
    std::remove((state + ".damaged").c_str());
    std::remove(fills.c_str());
    BrokerOptions o;
    o.statePath = state;
    o.fillsPath = fills;
    const std::string cu = CodeOf("cu");
    o.yesterdayPositions = {{cu, '2', '1', 3, 0, 3 * 72000.0}};
    Start(o, true);
    struct Books {
        std::vector<CKestPositionField> positions;
        std::vector<CKestOrderField> orders;
        std::vector<CKestTradeField> trades;
        std::vector<double> funds;
    };
    auto read = [&](BrokerClient& c) {
        Books b;
        b.positions = c.List<CKestPositionField>(kQueryPositions, tradesim::kPositionRecord);
        b.orders = c.List<CKestOrderField>(kQueryOrders, kOrderRecord);
        b.trades = c.List<CKestTradeField>(kQueryTrades, kTradeRecord);
        b.funds = c.FileFigures(kQueryAccount, {""});
        return b;
    };
    Books before;
    {
        BrokerClient c(broker->Port(), market);
        ASSERT_TRUE(c.LogIn());
        ASSERT_EQ(c.Insert(cu, "2"), "");
        c.Fill();
        ASSERT_EQ(c.Insert(cu, "1", '1', '3'), "");
        c.Fill();
        ASSERT_EQ(c.Insert(cu, "1", '0', '0', Text(Limit(cu, false))), ""); // rests
        Frame f;
        ASSERT_TRUE(c.Ask(kTransferIn, {"1", "acct", "pw", "pw", "50000"}, kBankToFuture, f));
        before = read(c);
    }
    broker.reset();
    Start(o, true);
    {
        BrokerClient c(broker->Port(), market);
        ASSERT_TRUE(c.LogIn());
        const Books after = read(c);
        ASSERT_EQ(after.positions.size(), before.positions.size());
        for (size_t i = 0; i < after.positions.size(); ++i)
            EXPECT_EQ(std::memcmp(&after.positions[i], &before.positions[i], sizeof after.positions[i]), 0) << i;
        ASSERT_EQ(after.orders.size(), before.orders.size());
        EXPECT_EQ(after.orders.back().Status, '3') << "the resting order still works";
        EXPECT_EQ(after.trades.size(), before.trades.size());
        EXPECT_EQ(after.funds, before.funds);
    }
    broker.reset();

    // The next trading day.
    sim::SimMarket next(1, 20261214);
    ASSERT_EQ(next.TradingDate(-1), market.TradingDate(0));
    TradeBroker later(next, o);
    ASSERT_TRUE(later.Start());
    BrokerClient c(later.Port(), next);
    ASSERT_TRUE(c.LogIn());
    int m = 0, i = 0;
    Instrument(cu, &m, &i);
    const double settled = next.Reference(m, i).prevSettlement / double(Instrument(cu).divisor);
    ledger::ClearingLedger book(market.TradingDate(0));
    book.AddContract(cu, TermsFor("cu", 5), PrevSettlement(cu));
    book.Hold(cu, '2', 72000, 3, market.TradingDate(-1));
    for (const ledger::Fill& f : ledger::ReadFills(fills))
        ASSERT_TRUE(book.Apply(f));
    const ledger::Holding held = book.Held(cu, '2');
    const double marked = (settled * held.volume - held.positionAverage * held.volume) * 5;
    const double end = 1000000 + 50000 - book.Fees() + book.CloseMarked() + marked;
    char line[64];
    std::snprintf(line, sizeof line, "期末结存 %.2f", end);
    const std::string last = GbkToUtf8(c.FileAnswer(kQuerySettlement, {std::to_string(market.TradingDate(0)), "1", "0"}));
    EXPECT_NE(last.find(line), std::string::npos) << line << "\n" << last;
    std::snprintf(line, sizeof line, "期初结存 %.2f", end);
    const std::string today = GbkToUtf8(c.Statement());
    EXPECT_NE(today.find(line), std::string::npos) << line << "\n" << today;
    const std::string confirmed = GbkToUtf8(c.FileAnswer(kQuerySettlement, {"", "1", "1"}));
    EXPECT_NE(confirmed.find("日期：" + std::to_string(market.TradingDate(0))), std::string::npos)
        << "the login confirms the last day settled\n" << confirmed;
    const Books now = read(c);
    EXPECT_TRUE(now.orders.empty()) << "day orders end with their day";
    ASSERT_EQ(now.positions.size(), 1u);
    EXPECT_EQ(now.positions[0].Volume, held.volume);
    EXPECT_NEAR(now.positions[0].OpenPrice, held.openAverage, 1e-6);
    EXPECT_NEAR(now.positions[0].PositionPrice, settled, 1e-6);
}

// A broker that runs on past the day's end settles the day then, without a
// restart: the day's statement ends at the settlement and the next begins
// there, day orders end cancelled, the lots are yesterday's (平昨 closes
// them, 平今 finds none) held at the settlement, and the new day's night
// fills carry the new trading day.
TEST_F(BrokerClearingTest, TheDaySettlesWhenTheClockPassesItsEnd)
{
    const std::string fills = ::testing::TempDir() + "broker-roll-fills.txt";
    std::remove(fills.c_str());
    sim::SimMarket days;
    days.RollDays(true);
    const std::string cu = CodeOf("cu");
    int m = 0, i = 0;
    Instrument(cu, &m, &i);
    BrokerOptions o;
    o.fillsPath = fills;
    o.yesterdayPositions = {{cu, '2', '1', 3, 0, 3 * 72000.0}};
    TradeBroker rolling(days, o);
    ASSERT_TRUE(rolling.Start());
    BrokerClient c(rolling.Port(), days);
    ASSERT_TRUE(c.LogIn());
    const uint32_t friday = days.TradingDate(0), monday = 20261214;
    days.Step(30);
    ASSERT_EQ(c.Insert(cu, "2"), "");
    days.Step(300);
    ASSERT_EQ(c.Insert(cu, "1", '1', '3'), "");
    ASSERT_EQ(c.Insert(cu, "1", '1', '4'), "");
    ASSERT_EQ(c.Insert(cu, "1", '0', '0', Text(Limit(cu, false))), ""); // rests to the close

    // The close: the day is done and its settlement known.
    days.Step(240 + 75 + 60 + 90 - days.Elapsed());
    ASSERT_EQ(days.State(m), 0);
    const double settled = days.Settlement(m, i, 0) / double(Instrument(cu).divisor);
    ledger::ClearingLedger fridayBook(friday);
    fridayBook.AddContract(cu, TermsFor("cu", 5), PrevSettlement(cu));
    fridayBook.Hold(cu, '2', 72000, 3, days.TradingDate(-1));
    for (const ledger::Fill& f : ledger::ReadFills(fills))
        ASSERT_TRUE(fridayBook.Apply(f));
    const ledger::Holding held = fridayBook.Held(cu, '2');
    ASSERT_EQ(held.volume, 3);
    const double end = o.funds - fridayBook.Fees() + fridayBook.CloseMarked() +
                       (settled - held.positionAverage) * held.volume * 5;

    while (days.TradingDate(0) == friday)
        days.Step();
    ASSERT_EQ(days.TradingDate(0), monday);
    // The broker settles on its own thread, on the clock's move.
    char line[64];
    std::snprintf(line, sizeof line, "期初结存 %.2f", end);
    std::string today;
    for (int k = 0; k < 100 && today.find(line) == std::string::npos; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        today = GbkToUtf8(c.Statement());
    }
    EXPECT_NE(today.find(line), std::string::npos) << line << "\n" << today;
    std::snprintf(line, sizeof line, "期末结存 %.2f", end);
    const std::string ended = GbkToUtf8(c.FileAnswer(kQuerySettlement, {std::to_string(friday), "1", "0"}));
    EXPECT_NE(ended.find(line), std::string::npos) << line << "\n" << ended;
    EXPECT_TRUE(c.List<CKestOrderField>(kQueryOrders, kOrderRecord).empty()) << "day orders end with their day";
    const std::vector<CKestPositionField> positions = c.List<CKestPositionField>(kQueryPositions, tradesim::kPositionRecord);
    ASSERT_EQ(positions.size(), 1u);
    EXPECT_EQ(positions[0].Volume, held.volume);
    EXPECT_NEAR(positions[0].OpenPrice, held.openAverage, 1e-6);
    EXPECT_NEAR(positions[0].PositionPrice, settled, 1e-6);

    // Monday's night session: Friday's lots close as yesterday's only.
    days.Step(20);
    ASSERT_EQ(days.State(m), 2);
    EXPECT_EQ(GbkToUtf8(c.Insert(cu, "1", '1', '3')), "平今仓位不足，超过可转今数量");
    ASSERT_EQ(c.Insert(cu, "2", '1', '4'), "");
    const std::vector<ledger::Fill> all = ledger::ReadFills(fills);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all.back().day, monday) << "a night fill carries the new trading day";
    // Monday's ledger holds what Friday's left, against Friday's settlement.
    ledger::ClearingLedger mondayBook(monday);
    mondayBook.AddContract(cu, TermsFor("cu", 5), settled);
    for (const ledger::Lot& lot : fridayBook.Lots(cu, '2'))
        mondayBook.Hold(cu, '2', lot.price, lot.volume, lot.day);
    ASSERT_TRUE(mondayBook.Apply(all.back()));
    ExpectDayAsLedger(c, mondayBook, end, days);

    // A limit order resting in the new day's book fills once the market
    // comes to it, at its own price, on the new day.
    const std::string bid = c.Best(cu, '1');
    ASSERT_EQ(c.Insert(cu, "1", '0', '0', bid), "");
    EXPECT_EQ(c.List<CKestOrderField>(kQueryOrders, kOrderRecord).back().Status, '3') << "it rests";
    std::vector<ledger::Fill> after = ledger::ReadFills(fills);
    for (int k = 0; k < 400 && after.size() == all.size(); ++k) {
        days.StepTrade();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        after = ledger::ReadFills(fills);
    }
    ASSERT_EQ(after.size(), all.size() + 1) << "the resting order filled after the roll";
    EXPECT_DOUBLE_EQ(after.back().price, std::atof(bid.c_str()));
    EXPECT_EQ(after.back().day, monday);
    ASSERT_TRUE(mondayBook.Apply(after.back()));
    ExpectDayAsLedger(c, mondayBook, end, days);
}

// One calendar for the market and the broker: a restart after the day rolled
// goes on from the day the state file holds, as quote-sim starts. There a lot
// bought after the restart is today's and 平今 closes it, 平仓 closes one of
// the rolled day's lots, the login asks once to confirm the rolled day's
// statement, and the funds agree with the ledger before and after.
TEST_F(BrokerClearingTest, ARestartAfterTheRollGoesOnFromTheStatesDay)
{
    const std::string state = ::testing::TempDir() + "broker-calendar.txt";
    const std::string fills = ::testing::TempDir() + "broker-calendar-fills.txt";
    std::remove(state.c_str());
    std::remove(fills.c_str());
    const std::string sc = CodeOf("sc");
    int m = 0, i = 0;
    const sim::SimInstrument& in = Instrument(sc, &m, &i);
    BrokerOptions o;
    o.statePath = state;
    o.fillsPath = fills;
    o.yesterdayPositions.clear();
    const uint32_t friday = market.TradingDate(0), monday = 20261214;
    double settled = 0;
    {
        sim::SimMarket days(1, StartingDay(state, sim::SimMarket::kFirstDay));
        days.RollDays(true);
        ASSERT_EQ(days.TradingDate(0), friday);
        TradeBroker first(days, o);
        ASSERT_TRUE(first.Start());
        BrokerClient c(first.Port(), days);
        ASSERT_TRUE(c.LogIn());
        days.Step(30);
        ASSERT_EQ(c.Insert(sc, "2"), "");
        c.Fill();
        while (days.TradingDate(0) == friday)
            days.Step(30);
        settled = days.Reference(m, i).prevSettlement / double(in.divisor);
        for (int k = 0; k < 250 && StateTradingDay(state) != monday; ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(StateTradingDay(state), monday) << "the broker settled Friday on the roll";
    }
    ledger::ClearingLedger fridayBook(friday);
    fridayBook.AddContract(sc, TermsFor("sc", in.multiplier), PrevSettlement(sc));
    for (const ledger::Fill& f : ledger::ReadFills(fills))
        ASSERT_TRUE(fridayBook.Apply(f));
    const ledger::Holding held = fridayBook.Held(sc, '2');
    ASSERT_EQ(held.volume, 2);
    const double end = o.funds - fridayBook.Fees() + fridayBook.CloseMarked() +
                       (settled - held.positionAverage) * held.volume * in.multiplier;

    // quote-sim again on the same state file.
    sim::SimMarket again(1, StartingDay(state, sim::SimMarket::kFirstDay));
    again.RollDays(true);
    ASSERT_EQ(again.TradingDate(0), monday) << "the market goes on from the state's day";
    TradeBroker second(again, o);
    ASSERT_TRUE(second.Start());
    again.Step(20);
    ASSERT_EQ(again.State(m), 2);
    BrokerClient c(second.Port(), again);
    ASSERT_TRUE(c.LogIn());
    EXPECT_EQ(c.loginDate, std::to_string(monday));
    EXPECT_TRUE(c.asksConfirmation) << "Friday's statement waits to be confirmed";
    char line[64];
    std::snprintf(line, sizeof line, "期末结存 %.2f", end);
    const std::string confirming = GbkToUtf8(c.FileAnswer(kQuerySettlement, {"", "1", "1"}));
    EXPECT_NE(confirming.find("日期：" + std::to_string(friday)), std::string::npos) << confirming;
    EXPECT_NE(confirming.find(line), std::string::npos) << line << "\n" << confirming;
    Frame f;
    ASSERT_TRUE(c.Ask(kConfirmSettlement, {}, kSettlementConfirmed, f));

    ledger::ClearingLedger book(monday);
    book.AddContract(sc, TermsFor("sc", in.multiplier), settled);
    for (const ledger::Lot& lot : fridayBook.Lots(sc, '2'))
        book.Hold(sc, '2', lot.price, lot.volume, lot.day);
    ExpectDayAsLedger(c, book, end, again);
    const size_t before = ledger::ReadFills(fills).size();
    ASSERT_EQ(c.Insert(sc, "1"), "");
    c.Fill();
    EXPECT_EQ(c.List<CKestPositionField>(kQueryPositions, tradesim::kPositionRecord).size(), 1u);
    const std::vector<ledger::Fill> bought = ledger::ReadFills(fills);
    ASSERT_EQ(bought.size(), before + 1);
    ASSERT_TRUE(book.Apply(bought.back()));
    ExpectDayAsLedger(c, book, end, again);
    EXPECT_EQ(GbkToUtf8(c.Insert(sc, "1", '1', '3')), "") << "平今 closes the lot bought after the restart";
    EXPECT_EQ(GbkToUtf8(c.Insert(sc, "2", '1', '3')), "平今仓位不足，超过可转今数量");
    EXPECT_EQ(c.Insert(sc, "1", '1', '1'), "");
    EXPECT_EQ(c.Held(sc, '2'), 1) << "平仓 closed one of Friday's lots";
    const std::vector<ledger::Fill> all = ledger::ReadFills(fills);
    ASSERT_EQ(all.size(), before + 3);
    for (size_t k = before + 1; k < all.size(); ++k) {
        EXPECT_EQ(all[k].day, monday);
        ASSERT_TRUE(book.Apply(all[k]));
    }
    EXPECT_EQ(book.Held(sc, '2').volume, 1);
    ExpectDayAsLedger(c, book, end, again);
    BrokerClient next(second.Port(), again);
    ASSERT_TRUE(next.LogIn());
    EXPECT_FALSE(next.asksConfirmation) << "confirmed once a day";
}

// A state file from a later trading day than the market's is refused in
// words and left as it is: the broker does not start on half of it.
TEST_F(BrokerClearingTest, AStateFromALaterDayIsRefused)
{
    const std::string state = ::testing::TempDir() + "broker-later.txt";
    std::remove(state.c_str());
    std::remove((state + ".damaged").c_str());
    BrokerOptions o;
    o.statePath = state;
    {
        sim::SimMarket monday(1, 20261214);
        TradeBroker first(monday, o);
        ASSERT_TRUE(first.Start());
        BrokerClient c(first.Port(), monday);
        ASSERT_TRUE(c.LogIn());
        for (int k = 0; k < 250 && StateTradingDay(state) != 20261214; ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(StateTradingDay(state), 20261214u);
    auto bytes = [&] {
        std::ifstream in(state, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string kept = bytes();
    TradeBroker later(market, o);
    EXPECT_FALSE(later.Start());
    EXPECT_NE(later.Refusal().find("20261214"), std::string::npos) << later.Refusal();
    EXPECT_NE(later.Refusal().find(std::to_string(market.TradingDate(0))), std::string::npos) << later.Refusal();
    EXPECT_EQ(bytes(), kept);
    EXPECT_FALSE(std::ifstream(state + ".damaged").good());
}

// A damaged state file is set aside and the broker starts afresh.
TEST_F(BrokerClearingTest, ADamagedStateFileIsSetAside)
{
    const std::string state = ::testing::TempDir() + "broker-damaged.txt";
    std::remove((state + ".damaged").c_str());
    std::ofstream(state) << "KTBROKER-STATE 1\nACCOUNT 7472 - - 20261211 1 1 0 0 0 0 0 1 1\nTRADE zz 0\n";
    BrokerOptions o;
    o.statePath = state;
    Start(o);
    BrokerClient c(broker->Port(), market);
    ASSERT_TRUE(c.LogIn());
    EXPECT_NEAR(c.FileFigures(kQueryAccount, {""}).at(10), o.funds, 1e-6);
    std::ifstream aside(state + ".damaged");
    EXPECT_TRUE(aside.good());
}

} // namespace

// The day rolls while a login and its orders come at the same moment, day
// after day: whichever way they meet, each fill is priced by the day it is
// booked on (a new day's by its own quote, never by the day it left), and
// each day's statement ends where the ledger of its fills ends it.
TEST_F(BrokerClearingTest, ALoginAndItsOrdersMeetingTheRollKeepToOneDay)
{
    RollingDays r("broker-rollrace-fills.txt");
    sim::SimMarket& days = r.days;
    const std::string& fills = r.fills;
    const BrokerOptions& o = r.options;
    // `probe` walks the same clock a step ahead: the prices to come.
    sim::SimMarket probe;
    probe.RollDays(true);
    const std::string cu = CodeOf("cu");
    int m = 0, i = 0;
    const sim::SimInstrument& in = Instrument(cu, &m, &i);
    TradeBroker rolling(days, o);
    ASSERT_TRUE(rolling.Start());
    auto step = [&](int minutes) {
        days.Step(minutes);
        probe.Step(minutes);
    };
    auto price = [&](int32_t raw) { return raw / double(in.divisor); };
    // The prices a quote's side offers, best first.
    auto levels = [&](const sim::SimQuote& q, char direction) {
        std::vector<double> list;
        for (int k = 0; k < sim::SimQuote::kLevels; ++k)
            list.push_back(price(direction == '0' ? q.asks[k] : q.bids[k]));
        return list;
    };
    auto among = [](double p, const std::vector<double>& list) {
        return std::any_of(list.begin(), list.end(), [&](double x) { return std::fabs(x - p) < 1e-9; });
    };

    step(30);
    auto c = std::make_unique<BrokerClient>(rolling.Port(), days);
    ASSERT_TRUE(c->LogIn());
    double opening = o.funds, prevSettlement = PrevSettlement(cu);
    std::map<char, std::vector<ledger::Lot>> carried;
    size_t seen = 0, newDayFills = 0;
    constexpr int kLateMinute = 454; // the day session's last minutes, cu still trading
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const uint32_t left = days.TradingDate(0);
        step(kLateMinute - days.Elapsed());
        const sim::SimQuote atC0 = days.CurrentQuote(m, i);
        probe.Step();
        ASSERT_EQ(probe.State(m), 2);
        ASSERT_TRUE(probe.TradingNow(m, i));
        const sim::SimQuote atC1 = probe.CurrentQuote(m, i);
        // A jump over the close into the new day's first trading minute.
        int jump = probe.DayLength() - probe.Elapsed();
        probe.Step(jump);
        for (; probe.State(m) != 2 || !probe.TradingNow(m, i); ++jump)
            probe.Step();
        ASSERT_NE(probe.TradingDate(0), left);
        const sim::SimQuote atT = probe.CurrentQuote(m, i);
        // Each meets the last minute's book of the day left, so one of them
        // rests on the new day wherever it opens.
        const double buyAt = price(atC1.asks[0]), sellAt = price(atC1.bids[0]);

        std::atomic<bool> go{false};
        std::thread clock([&] {
            while (!go)
                std::this_thread::yield();
            days.Step();
            days.Step(jump);
        });
        c.reset();
        c = std::make_unique<BrokerClient>(rolling.Port(), days);
        go = true;
        const bool loggedIn = c->LogIn();
        c->Insert(cu, "1", '0', '0', Text(buyAt));
        c->Insert(cu, "1", '1', '0', Text(sellAt));
        clock.join();
        ASSERT_TRUE(loggedIn);
        const uint32_t today = days.TradingDate(0);
        ASSERT_EQ(today, probe.TradingDate(0));
        // What rests is taken off before the new day's prices move on.
        c->Cancel(1);
        c->Cancel(2);

        const std::vector<ledger::Fill> all = ledger::ReadFills(fills);
        for (size_t k = seen; k < all.size(); ++k) {
            const ledger::Fill& f = all[k];
            SCOPED_TRACE(testing::Message() << f.day << " " << f.direction << " " << f.price);
            const double limit = f.direction == '0' ? buyAt : sellAt;
            if (f.day == today) {
                ++newDayFills;
                EXPECT_TRUE(among(f.price, levels(atT, f.direction))) << "a new day's fill at the new day's book";
            } else {
                EXPECT_EQ(f.day, left);
                std::vector<double> before = levels(atC0, f.direction), last = levels(atC1, f.direction);
                before.insert(before.end(), last.begin(), last.end());
                before.push_back(limit);
                EXPECT_TRUE(among(f.price, before)) << "a fill of the day left at that day's prices";
            }
        }
        seen = all.size();

        // The day left, settled once at its settlement, as the ledger of its fills ends it.
        const double settled = price(days.Reference(m, i).prevSettlement);
        ledger::ClearingLedger book(left);
        ASSERT_TRUE(Booked(book, left, cu, in, prevSettlement, carried, all));
        double end = opening - book.Fees() + book.CloseMarked();
        for (char side : {'2', '3'}) {
            const ledger::Holding h = book.Held(cu, side);
            end += (side == '2' ? 1 : -1) * (settled - h.positionAverage) * h.volume * in.multiplier;
            carried[side] = book.Lots(cu, side);
        }
        char line[64];
        std::snprintf(line, sizeof line, "期末结存 %.2f", end);
        const std::string statement = GbkToUtf8(c->FileAnswer(kQuerySettlement, {std::to_string(left), "1", "0"}));
        EXPECT_NE(statement.find(line), std::string::npos) << line << "\n" << statement;
        std::snprintf(line, sizeof line, "期初结存 %.2f", end);
        const std::string now = GbkToUtf8(c->Statement());
        EXPECT_NE(now.find(line), std::string::npos) << line << "\n" << now;
        opening = end;
        prevSettlement = settled;
    }
    EXPECT_GT(newDayFills, 0u) << "orders met the new day's book";

    // Today's funds stand where the ledger puts them.
    ledger::ClearingLedger book(days.TradingDate(0));
    ASSERT_TRUE(Booked(book, days.TradingDate(0), cu, in, prevSettlement, carried, ledger::ReadFills(fills)));
    ExpectDayAsLedger(*c, book, opening, days);
}

// A clock that jumps over the close ends the day whole: an order resting at
// a price the day's last minutes traded through fills on that day at its
// own price before the day settles, rather than ending cancelled.
TEST_F(BrokerClearingTest, AJumpOverTheCloseStillMatchesTheDaysLastMinutes)
{
    RollingDays r("broker-dayend-fills.txt");
    const std::string& fills = r.fills;
    sim::SimMarket& days = r.days;
    const std::string cu = CodeOf("cu");
    int m = 0, i = 0;
    const sim::SimInstrument& in = Instrument(cu, &m, &i);
    TradeBroker rolling(days, r.options);
    ASSERT_TRUE(rolling.Start());
    BrokerClient c(rolling.Port(), days);
    ASSERT_TRUE(c.LogIn());
    const uint32_t friday = days.TradingDate(0);
    days.Step(400);
    const int minutes = int(days.TradingMinutes(m, in.group).size());
    sim::SimMarket probe; // the same day, at its close: the minutes to come
    probe.RollDays(true);
    probe.Step(minutes);
    int32_t low = std::numeric_limits<int32_t>::max();
    for (int k = days.Elapsed() + 1; k < minutes; ++k)
        low = std::min(low, probe.MinuteBar(m, i, 0, k).low);
    const int32_t limit = low + in.tick; // traded through by one of the last minutes
    ASSERT_LT(limit, days.CurrentQuote(m, i).asks[0]) << "the order must rest first";
    const std::string at = Text(limit / double(in.divisor));
    ASSERT_EQ(c.Insert(cu, "1", '0', '0', at), "");
    ASSERT_EQ(c.List<CKestOrderField>(kQueryOrders, kOrderRecord).back().Status, '3') << "it rests";
    ASSERT_TRUE(ledger::ReadFills(fills).empty());

    days.Step(days.DayLength() - days.Elapsed() + 20);
    ASSERT_NE(days.TradingDate(0), friday);
    ASSERT_TRUE(c.LogIn());
    const std::vector<ledger::Fill> all = ledger::ReadFills(fills);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].day, friday);
    EXPECT_DOUBLE_EQ(all[0].price, std::atof(at.c_str()));
    EXPECT_EQ(c.Held(cu, '2'), 1);
}
