// The simulated market's figures hold together as an exchange's do: limits
// from the day before's settlement, every price inside them, settlement,
// average and open inside the day's range, an open that never moves, the
// exchanges' trading hours, and options priced by one model on ascending
// strike ladders.
#include "marketdata/MarketRecords.h"
#include "quote-sim/SimMarket.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <span>

namespace {

using sim::SimMarket;

struct Loc {
    int market, instrument;
};

Loc Find(const SimMarket& m, uint16_t id, const std::string& code)
{
    const int market = m.FindMarket(id);
    return {market, m.FindInstrument(market, code)};
}

// A day's trades in the price's currency, summed by hand from the instrument
// table: an index's volume is shares of its market, worth their share price.
double TradesWorth(const sim::SimInstrument& in, std::span<const sim::SimTick> trades)
{
    double worth = 0;
    for (const sim::SimTick& t : trades)
        worth += in.sharePrice > 0 ? t.lastVolume * in.sharePrice * t.price / in.reference
                                   : t.lastVolume * t.price * in.multiplier / in.divisor;
    return worth;
}

// Raw price units.
double TradesAverage(std::span<const sim::SimTick> trades)
{
    double value = 0, volume = 0;
    for (const sim::SimTick& t : trades) {
        value += double(t.price) * t.lastVolume;
        volume += t.lastVolume;
    }
    return value / volume;
}

// The day before is watched trade by trade as it runs; the next day's limits
// stand on its settlement, the average of those trades, or on its close.
TEST(SimConsistencyTest, LimitsAreSetFromTheDayBeforesSettlementOrClose)
{
    SimMarket m;
    m.RollDays(true);
    struct Case {
        uint16_t market;
        const char* code;
        double limit;  // of the product
        int32_t tick;
        bool settled;  // futures settle; stocks take the close
    };
    const Case cases[] = {
        {2100, "cu2602", 0.07, 10, true}, {2100, "m2605", 0.06, 1, true},   {2100, "au2702", 0.08, 2, true},
        {2100, "SR2705", 0.06, 1, true},  {2300, "IF2612", 0.1, 2, true},   {2300, "T2603", 0.02, 5, true},
        {1000, "600000", 0.1, 1, false},  {1000, "688001", 0.2, 1, false},  {1001, "300001", 0.2, 1, false},
    };
    m.Step(m.DayLength() - 1); // every trade of the day out, the markets closed
    std::map<std::string, std::pair<int32_t, int32_t>> dayBefore; // settlement, close
    for (const Case& c : cases) {
        const Loc at = Find(m, c.market, c.code);
        ASSERT_GE(at.instrument, 0) << c.code;
        const std::vector<sim::SimTick> trades = m.Ticks(at.market, at.instrument);
        ASSERT_FALSE(trades.empty()) << c.code;
        const int32_t settlement = static_cast<int32_t>(std::llround(TradesAverage(trades) / c.tick)) * c.tick;
        dayBefore[c.code] = {settlement, trades.back().price};
    }
    m.Step(5);
    ASSERT_EQ(m.DaysRolled(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const Loc at = Find(m, c.market, c.code);
        const sim::SimReference r = m.Reference(at.market, at.instrument);
        const auto [settlement, close] = dayBefore[c.code];
        EXPECT_EQ(r.prevClose, close);
        EXPECT_EQ(r.prevSettlement, c.settled ? settlement : close);
        const double base = r.prevSettlement;
        EXPECT_EQ(r.upperLimit, static_cast<int32_t>(std::floor(base * (1 + c.limit) / c.tick)) * c.tick);
        EXPECT_EQ(r.lowerLimit, static_cast<int32_t>(std::ceil(base * (1 - c.limit) / c.tick)) * c.tick);
    }
    const Loc index = Find(m, 1000, "000300");
    EXPECT_EQ(m.Reference(index.market, index.instrument).upperLimit, 0) << "an index has no limits";
}

// Every instrument of every market, over a whole day and every bar of it.
TEST(SimConsistencyTest, EveryPriceOfTheDayLiesInsideTheLimitsAndOnTheTick)
{
    SimMarket m;
    m.Step(100000); // the whole day
    for (size_t market = 0; market < m.Markets().size(); ++market)
        for (size_t i = 0; i < m.Markets()[market].instruments.size(); ++i) {
            const int mk = static_cast<int>(market), in = static_cast<int>(i);
            const sim::SimInstrument& instrument = m.Markets()[market].instruments[i];
            SCOPED_TRACE(instrument.code);
            const sim::SimQuote q = m.Quote(mk, in);
            ASSERT_FALSE(m.Day(mk, in, 0).empty());
            if (q.upperLimit != 0) {
                ASSERT_LE(q.high, q.upperLimit);
                ASSERT_GE(q.low, q.lowerLimit);
                ASSERT_GT(q.lowerLimit, 0);
            }
            for (int32_t price : {q.open, q.high, q.low, q.last})
                ASSERT_EQ(price % instrument.tick, 0) << price;
            ASSERT_GE(q.average, q.low);
            ASSERT_LE(q.average, q.high);
            ASSERT_GE(q.open, q.low);
            ASSERT_LE(q.open, q.high);
            for (int k = 0; k < sim::SimQuote::kLevels; ++k) {
                if (q.bids[k] != 0 && q.lowerLimit != 0)
                    ASSERT_GE(q.bids[k], q.lowerLimit);
                if (q.asks[k] != 0 && q.upperLimit != 0)
                    ASSERT_LE(q.asks[k], q.upperLimit);
            }
        }
}

// The snapshots the pushes show minute by minute keep the open where the
// opening auction put it and the average and settlement inside the range.
TEST(SimConsistencyTest, TheOpenStandsAllDayAndTheAverageStaysInsideTheRange)
{
    SimMarket m;
    const std::pair<uint16_t, const char*> instruments[] = {{1000, "000300"}, {2100, "cu2603"}, {2300, "IF2612"},
                                                            {2400, "IO2612-C-3900"}, {2100, "au2702"}};
    std::map<std::string, int32_t> opens;
    for (int elapsed : {0, 1, 2, 30, 120, 239, 400}) {
        m.Step(elapsed - m.Elapsed());
        for (const auto& [id, code] : instruments) {
            SCOPED_TRACE(std::string(code) + " at " + std::to_string(elapsed));
            const Loc at = Find(m, id, code);
            ASSERT_GE(at.instrument, 0);
            const sim::SimQuote served = m.Quote(at.market, at.instrument);
            if (!opens.count(code))
                opens[code] = served.open;
            EXPECT_EQ(served.open, opens[code]);
            EXPECT_EQ(served.open, m.Reference(at.market, at.instrument).open);
            // Every trade of the minute in turn.
            for (const sim::SimQuote& q : m.MinuteQuotes(at.market, at.instrument, m.Clock())) {
                EXPECT_EQ(q.open, opens[code]);
                EXPECT_LE(q.low, q.open);
                EXPECT_GE(q.high, q.open);
                EXPECT_GE(q.average, q.low);
                EXPECT_LE(q.average, q.high);
                EXPECT_GE(q.last, q.low);
                EXPECT_LE(q.last, q.high);
            }
        }
    }
}

// A day's trades make its minutes: a minute opens on its first trade, ends
// on its last, reaches its high and low, trades its volume and turnover and
// leaves its open interest, which no trade moves by more than its own volume;
// buyers and sellers together trade the day's volume.
TEST(SimConsistencyTest, EachMinutesTradesMakeItsBar)
{
    SimMarket m;
    m.Step(100000); // the whole day
    const std::pair<uint16_t, const char*> instruments[] = {{2100, "cu2702"}, {2100, "rb2705"}, {1000, "000300"},
                                                            {1000, "600000"}, {2300, "IF2612"}, {2400, "IO2612-C-3900"}};
    for (const auto& [id, code] : instruments) {
        SCOPED_TRACE(code);
        const Loc at = Find(m, id, code);
        ASSERT_GE(at.instrument, 0);
        const sim::SimToday today = m.Today(at.market, at.instrument);
        const std::vector<sim::SimBar> day = m.Day(at.market, at.instrument, 0);
        ASSERT_EQ(today.minutes.size(), day.size());
        ASSERT_EQ(today.ticks.size(), day.size() * SimMarket::kTradesPerMinute);
        const sim::SimInstrument& in = m.Markets()[at.market].instruments[at.instrument];
        uint32_t interest = m.Reference(at.market, at.instrument).prevOpenInterest;
        double volume = 0, turnover = 0, buy = 0, sell = 0;
        for (size_t k = 0; k < day.size(); ++k) {
            const sim::SimBar& b = day[k];
            int32_t high = 0, low = 0;
            for (int j = 0; j < SimMarket::kTradesPerMinute; ++j) {
                const sim::SimTick& t = today.ticks[k * SimMarket::kTradesPerMinute + static_cast<size_t>(j)];
                ASSERT_EQ(t.minute, b.minute);
                ASSERT_GE(t.lastVolume, 1);
                ASSERT_DOUBLE_EQ(t.volume, volume + t.lastVolume);
                ASSERT_LE(std::abs(double(t.openInterest) - double(interest)), t.lastVolume) << k << "/" << j;
                if (j == 0)
                    ASSERT_EQ(t.price, b.open) << k;
                high = j == 0 ? t.price : std::max(high, t.price);
                low = j == 0 ? t.price : std::min(low, t.price);
                volume = t.volume;
                interest = t.openInterest;
                (t.side == 0 ? buy : sell) += t.lastVolume;
            }
            const sim::SimTick& last = today.ticks[(k + 1) * SimMarket::kTradesPerMinute - 1];
            ASSERT_EQ(last.price, b.close) << k;
            ASSERT_EQ(high, b.high) << k;
            ASSERT_EQ(low, b.low) << k;
            ASSERT_EQ(last.openInterest, b.openInterest) << k;
            const std::span<const sim::SimTick> trades(today.ticks.data() + k * SimMarket::kTradesPerMinute,
                                                      SimMarket::kTradesPerMinute);
            const double worth = TradesWorth(in, trades), before = turnover;
            turnover += worth;
            ASSERT_NEAR(b.turnover, worth, worth * 1e-12) << k;
            ASSERT_NEAR(last.turnover, turnover, turnover * 1e-12) << k;
            ASSERT_NEAR(trades[0].turnover, before + TradesWorth(in, trades.first(1)), turnover * 1e-12) << k;
        }
        const sim::SimQuote q = m.Quote(at.market, at.instrument);
        EXPECT_DOUBLE_EQ(volume, q.volume);
        EXPECT_NEAR(q.turnover, turnover, turnover * 1e-12);
        EXPECT_DOUBLE_EQ(today.buyVolume, buy);
        EXPECT_DOUBLE_EQ(today.sellVolume, sell);
        EXPECT_DOUBLE_EQ(buy + sell, q.volume);
        EXPECT_GT(buy, q.volume / 4) << "both sides trade";
        EXPECT_GT(sell, q.volume / 4);
    }
}

// At every beat of the live clock, in the middle of a minute as at its end,
// the snapshot's volume and turnover are the trades out so far, and its
// average (what a future settles at so far) their volume-weighted price.
TEST(SimConsistencyTest, TheTurnoverIsTheTradesOutAtEveryBeat)
{
    SimMarket m;
    const std::pair<uint16_t, const char*> instruments[] = {{2100, "cu2602"}, {2300, "IF2612"}, {1000, "600000"},
                                                            {1000, "000300"}, {2400, "IO2612-C-3900"}};
    for (int minutes : {1, 44, 120}) {
        m.Step(minutes);
        for (int beat = 0; beat < 2 * SimMarket::kClockSlots * SimMarket::kBeats; beat += 5) {
            for (const auto& [id, code] : instruments) {
                SCOPED_TRACE(std::string(code) + " at " + std::to_string(m.LiveClock()));
                const Loc at = Find(m, id, code);
                const sim::SimInstrument& in = m.Markets()[at.market].instruments[at.instrument];
                const sim::SimToday today = m.Today(at.market, at.instrument);
                const sim::SimQuote q = m.Quote(at.market, at.instrument);
                ASSERT_FALSE(today.ticks.empty());
                double volume = 0;
                for (const sim::SimTick& t : today.ticks)
                    volume += t.lastVolume;
                const double worth = TradesWorth(in, today.ticks);
                ASSERT_DOUBLE_EQ(q.volume, volume);
                ASSERT_NEAR(q.turnover, worth, worth * 1e-12);
                ASSERT_EQ(q.average, std::lround(TradesAverage(today.ticks)));
                // The forming minute so far, as the trend and the bars take it.
                const sim::SimBar& forming = today.minutes.back();
                double minuteWorth = 0;
                for (auto t = today.ticks.rbegin(); t != today.ticks.rend() && t->minute == forming.minute; ++t)
                    minuteWorth += TradesWorth(in, std::span(&*t, 1));
                ASSERT_NEAR(forming.turnover, minuteWorth, minuteWorth * 1e-12);
            }
            for (int k = 0; k < 5; ++k)
                m.StepBeat();
        }
    }
}

// Volumes and turnover as each exchange counts them: shares in shares, traded
// in whole lots of 100 (the volume unit the terminal shows them in); treasury
// bonds per 100 of face value in lots of ten bonds; an index the shares of its
// market, its turnover their worth in yuan; futures in lots. The turnover over
// the volume gives back the day's prices, and a day's volume is what such an
// instrument trades.
TEST(SimConsistencyTest, StockMarketsCountVolumesAndTurnoverAsTheirExchangesDo)
{
    SimMarket m;
    m.Step(100000); // the whole day
    struct Case {
        uint16_t market;
        const char* code;
        uint16_t unit, multiplier;
        double fewestLots, mostLots; // a day's volume in units shown
    };
    const Case cases[] = {
        {1000, "600000", 100, 1, 1e4, 1e6},     {1000, "600519", 100, 1, 1e4, 1e6},
        {1000, "900901", 100, 1, 1e4, 1e6},     {1001, "000001", 100, 1, 1e4, 1e6},
        {1001, "200011", 100, 1, 1e4, 1e6},     {1000, "600036", 100, 1, 1e4, 1e6},
        {1000, "019547", 1, 10, 1e4, 1e6},      {1001, "101901", 1, 10, 1e4, 1e6},
        {1000, "000001", 100, 1, 1e7, 1e8},     {1001, "399001", 100, 1, 1e7, 1e8},
        {2100, "cu2602", 1, 5, 1e4, 1e6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.market) + " " + c.code);
        const Loc at = Find(m, c.market, c.code);
        ASSERT_GE(at.instrument, 0);
        const sim::SimInstrument& in = m.Markets()[at.market].instruments[at.instrument];
        EXPECT_EQ(in.volumeUnit, c.unit);
        EXPECT_EQ(in.multiplier, c.multiplier);
        const sim::SimQuote q = m.Quote(at.market, at.instrument);
        EXPECT_GE(q.volume / c.unit, c.fewestLots);
        EXPECT_LE(q.volume / c.unit, c.mostLots);
        const bool index = m.Markets()[at.market].groups[in.group].type == 10;
        const double low = double(q.low) / in.divisor, high = double(q.high) / in.divisor;
        if (index) {
            // Yuan a share: what the shares of a market cost, not the index's points.
            EXPECT_GT(q.turnover / q.volume, 3);
            EXPECT_LT(q.turnover / q.volume, 120);
        } else {
            // A share's yuan, a bond's price per 100 of face value, a future's price.
            const double average = q.turnover / (q.volume * c.multiplier);
            EXPECT_GE(average, low - 1e-9);
            EXPECT_LE(average, high + 1e-9);
            // The rankings work out a volume ratio only under 100 million a day.
            EXPECT_LT(q.referenceVolume, 1e8);
        }
        // A usual day, in the same count: the volume ratio of a whole day is near 1.
        EXPECT_NEAR(q.volume / q.referenceVolume, 1, 0.3);
        EXPECT_GE(q.average, q.low);
        EXPECT_LE(q.average, q.high);
        for (const sim::SimTick& t : m.Ticks(at.market, at.instrument)) {
            ASSERT_GE(t.lastVolume, c.unit);
            ASSERT_EQ(std::fmod(t.lastVolume, c.unit), 0) << t.lastVolume;
        }
        for (int k = 0; k < sim::SimQuote::kLevels; ++k) {
            EXPECT_EQ(q.bidVolumes[k] % c.unit, 0u) << q.bidVolumes[k];
            EXPECT_EQ(q.askVolumes[k] % c.unit, 0u) << q.askVolumes[k];
        }
    }
}

// What the terminal reads of the descriptors: each product's sessions.
TEST(SimConsistencyTest, TheDescriptorsCarryEachExchangesTradingHours)
{
    const SimMarket m;
    const std::string bytes = m.DescriptorFile();
    ASSERT_EQ(bytes.size(), sizeof(MarketInfoFile));
    auto file = std::make_unique<MarketInfoFile>();
    std::memcpy(file.get(), bytes.data(), bytes.size());

    // The sessions of an instrument's group, "HHMM-HHMM" joined by commas.
    auto sessions = [&](uint16_t id, const std::string& code) {
        const Loc at = Find(m, id, code);
        EXPECT_GE(at.instrument, 0) << code;
        const MarketGroup& g = file->records[at.market].groups[m.Markets()[at.market].instruments[at.instrument].group];
        std::string text;
        for (int p = 0; p < g.periodCount; ++p) {
            char one[16];
            std::snprintf(one, sizeof one, "%s%04d-%04d", p ? "," : "", int(g.periodBegin[p]), int(g.periodEnd[p]));
            text += one;
        }
        return text;
    };
    const std::string day = "3300-3415,3430-3530,3730-3900";
    const struct {
        uint16_t market;
        const char* code;
        std::string hours;
    } cases[] = {
        {2100, "cu2603", "2100-2500," + day}, // copper: the night to 01:00, the day to 15:00
        {2100, "au2702", "2100-2630," + day}, {2100, "rb2705", "2100-2300," + day}, {2100, "m2605", "2100-2300," + day},
        {2100, "SR2705", "2100-2300," + day}, {2100, "wr2701", day},  {2100, "jd2701", day},
        {2100, "AP2701", day},                {2100, "si2705", day},  {2300, "IF2612", "0930-1130,1300-1500"},
        {2300, "T2603", "0915-1130,1300-1515"}, {1000, "600000", "0930-1130,1300-1500"},
        {2400, "IO2612-C-3900", "0930-1130,1300-1500"}, {2400, "cu2701-C-72000", "0900-1015,1030-1130,1330-1500"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sessions(c.market, c.code), c.hours) << c.code;
}

// Trading minutes follow the market's clock: a group outside its sessions
// stands still while the clock runs on.
TEST(SimConsistencyTest, GroupsTradeOnlyInTheirSessionsOfTheMarketsClock)
{
    SimMarket m;
    const Loc cu = Find(m, 2100, "cu2603"), soy = Find(m, 2100, "m2605"), apple = Find(m, 2100, "AP2701");
    m.Step(150); // 23:30: copper trades at night, soybean meal's night is over, apples wait for the day
    EXPECT_EQ(m.ClockTime(cu.market), 233000u);
    EXPECT_TRUE(m.TradingNow(cu.market, cu.instrument));
    EXPECT_EQ(m.PointsToday(cu.market, cu.instrument), 150);
    EXPECT_FALSE(m.TradingNow(soy.market, soy.instrument));
    EXPECT_EQ(m.PointsToday(soy.market, soy.instrument), 120);
    EXPECT_EQ(m.PointsToday(apple.market, apple.instrument), 0);
    m.Step(240 - 150); // 09:00
    EXPECT_EQ(m.ClockTime(cu.market), 330000u);
    EXPECT_TRUE(m.TradingNow(apple.market, apple.instrument));
    EXPECT_EQ(m.PointsToday(soy.market, soy.instrument), 120);
    EXPECT_EQ(m.Day(apple.market, apple.instrument, 0).size(), 0u);
    m.Step(100000);
    EXPECT_EQ(m.PointsToday(apple.market, apple.instrument), 225) << "the close ends every group's day";
}

// For a series: its options by strike, calls and puts.
struct Ladder {
    std::vector<double> strikes;
    std::vector<Loc> calls, puts;
};

std::map<std::string, Ladder> Ladders(const SimMarket& m)
{
    std::map<std::string, Ladder> out;
    const int market = m.FindMarket(2400);
    const auto& list = m.Markets()[market].instruments;
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string& code = list[i].code;
        const size_t dash = code.find('-');
        Ladder& l = out[code.substr(0, dash)];
        const double strike = std::atof(code.substr(code.rfind('-') + 1).c_str());
        if (l.strikes.empty() || l.strikes.back() != strike)
            l.strikes.push_back(strike);
        (code[dash + 1] == 'C' ? l.calls : l.puts).push_back({market, static_cast<int>(i)});
    }
    return out;
}

TEST(SimConsistencyTest, EverySeriesListsItsWholeLadderInAscendingStrikes)
{
    const SimMarket m;
    const std::map<std::string, Ladder> ladders = Ladders(m);
    EXPECT_EQ(ladders.size(), m.OptionSeries().size());
    for (const auto& [contract, l] : ladders) {
        SCOPED_TRACE(contract);
        EXPECT_TRUE(std::is_sorted(l.strikes.begin(), l.strikes.end()));
        EXPECT_EQ(std::adjacent_find(l.strikes.begin(), l.strikes.end()), l.strikes.end()) << "each strike once";
        EXPECT_EQ(l.calls.size(), l.strikes.size());
        EXPECT_EQ(l.puts.size(), l.strikes.size());
        EXPECT_GE(l.strikes.size(), 17u);
    }
    // The order the T-table opens IO2612 in.
    const Ladder& io = ladders.at("IO2612");
    EXPECT_EQ(io.strikes.front(), 2900);
    EXPECT_EQ(io.strikes[1], 3000);
    EXPECT_EQ(io.strikes.back(), 4900);
}

// Calls fall and puts rise with the strike, and put-call parity holds:
// C - P + D x K is one figure across the ladder, the underlying's price for
// index options and D times it for options on futures, with D the discount
// that the ladder's slope shows.
TEST(SimConsistencyTest, OptionPricesFollowOneModelAcrossTheLadder)
{
    SimMarket m;
    m.Step(37);
    for (const auto& [contract, l] : Ladders(m)) {
        SCOPED_TRACE(contract);
        int um = -1, ui = -1;
        ASSERT_TRUE(m.UnderlyingOf(l.calls[0].market, l.calls[0].instrument, um, ui));
        const sim::SimInstrument& u = m.Markets()[um].instruments[ui];
        const double underlying = static_cast<double>(m.Quote(um, ui).last) / u.divisor;
        const bool index = m.Markets()[um].type == 0;
        std::vector<double> calls, puts;
        for (size_t k = 0; k < l.strikes.size(); ++k) {
            calls.push_back(m.Quote(l.calls[k].market, l.calls[k].instrument).last / 10.0);
            puts.push_back(m.Quote(l.puts[k].market, l.puts[k].instrument).last / 10.0);
        }
        for (size_t k = 1; k < l.strikes.size(); ++k) {
            EXPECT_LE(calls[k], calls[k - 1]) << l.strikes[k];
            EXPECT_GE(puts[k], puts[k - 1]) << l.strikes[k];
        }
        for (size_t k = 0; k < l.strikes.size(); ++k) {
            EXPECT_LE(calls[k], underlying) << l.strikes[k];
            EXPECT_LE(puts[k], l.strikes[k]) << l.strikes[k];
        }
        // A straight line through C - P by strike, where neither price sits on
        // the one-tick floor (a price no option goes below breaks parity there).
        auto priced = [&](size_t k) { return calls[k] > 0.15 && puts[k] > 0.15; };
        double n = 0, sk = 0, sy = 0, skk = 0, sky = 0;
        for (size_t k = 0; k < l.strikes.size(); ++k)
            if (priced(k)) {
                const double y = calls[k] - puts[k];
                n += 1;
                sk += l.strikes[k];
                sy += y;
                skk += l.strikes[k] * l.strikes[k];
                sky += l.strikes[k] * y;
            }
        ASSERT_GE(n, 2) << "a ladder around the money";
        const double discount = -(n * sky - sk * sy) / (n * skk - sk * sk);
        const double level = (sy + discount * sk) / n;
        EXPECT_GT(discount, 0.95);
        EXPECT_LE(discount, 1.0005);
        EXPECT_NEAR(level, index ? underlying : discount * underlying, 1.0);
        for (size_t k = 0; k < l.strikes.size(); ++k)
            if (priced(k))
                EXPECT_NEAR(calls[k] - puts[k] + discount * l.strikes[k], level, 0.25) << l.strikes[k];
    }
}

// The figures of the model: deltas by strike, the smile, and the model's price.
TEST(SimConsistencyTest, OptionFiguresComeFromTheSameModel)
{
    SimMarket m;
    m.Step(12);
    const Ladder io = Ladders(m).at("IO2701");
    const size_t middle = io.strikes.size() / 2;
    std::vector<sim::SimOptionFigures> calls, puts;
    for (size_t k = 0; k < io.strikes.size(); ++k) {
        calls.push_back(m.LiveOptionFigures(io.calls[k].market, io.calls[k].instrument));
        puts.push_back(m.LiveOptionFigures(io.puts[k].market, io.puts[k].instrument));
    }
    for (size_t k = 0; k < io.strikes.size(); ++k) {
        SCOPED_TRACE(io.strikes[k]);
        EXPECT_GT(calls[k].delta, 0);
        EXPECT_LE(calls[k].delta, 1);
        EXPECT_LT(puts[k].delta, 0);
        EXPECT_NEAR(calls[k].delta - puts[k].delta, 1, 1e-9) << "an index option carries the rate";
        EXPECT_DOUBLE_EQ(calls[k].impliedVolatility, puts[k].impliedVolatility);
        EXPECT_GT(calls[k].gamma, 0);
        EXPECT_GT(calls[k].vega, 0);
        EXPECT_LT(calls[k].theta, 0);
        if (k > 0)
            EXPECT_LT(calls[k].delta, calls[k - 1].delta);
        // The price the market shows is the model's, on the tick.
        const int32_t shown = m.CurrentQuote(io.calls[k].market, io.calls[k].instrument).last;
        EXPECT_NEAR(shown / 10.0, std::max(0.1, calls[k].price), 0.06);
    }
    EXPECT_GT(calls.front().impliedVolatility, calls[middle].impliedVolatility) << "the smile";
    EXPECT_GT(calls.back().impliedVolatility, calls[middle].impliedVolatility) << "the smile";
    EXPECT_DOUBLE_EQ(calls[middle].historicalVolatility, m.OptionSeries()[1].volatility);
}

} // namespace
