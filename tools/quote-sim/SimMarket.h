// A deterministic simulated market for quote-sim: five exchanges (commodity
// futures with night sessions, a stock exchange with indices, financial
// futures with bond futures, options, foreign futures quoted in dollars),
// their instruments and a price path drawn from a random walk seeded by
// instrument and minute, so that every tick, trend point and bar can be
// generated again at any time. Its encoders are its own: they follow the wire
// layouts and share no code with the terminal.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct SimPeriod {
    uint16_t begin; // HHMM; hours after midnight of a night session count on from 24
    uint16_t end;
};

struct SimGroup {
    uint8_t type;
    std::string name; // GBK
    std::vector<SimPeriod> periods;
};

struct SimInstrument {
    std::string code;
    std::string name;       // GBK
    uint8_t group = 0;
    uint8_t decimals = 2;
    uint32_t divisor = 100; // prices are integers divided by it
    uint16_t multiplier = 1;
    uint16_t volumeUnit = 1;
    int32_t reference = 0;  // price level around which the path walks
    uint32_t openInterest = 0;
};

// Stocks of groups of this type are adjusted for rights by the terminal.
constexpr uint8_t kExRightsGroupType = 20;

// One event of the weights answer, on the trading day `day` (0 today).
struct SimRightsEvent {
    int day;
    uint32_t bonusPer10;    // shares per 10 x 10000
    uint32_t dividendPer10; // price units per 10 shares
    uint32_t transferPer10; // shares per 10 x 10000
};

struct SimMarketInfo {
    uint16_t id = 0;
    uint8_t type = 0;
    std::string name;   // GBK
    std::string folder; // cache folder
    int16_t timeZone = 8;
    uint16_t capacity = 64;
    uint16_t dayStart = 0; // HHMM
    uint16_t dayEnd = 0;
    std::vector<SimGroup> groups;
    std::vector<SimInstrument> instruments;
};

// Options on one underlying contract: calls and puts at strikes around the
// underlying's price, with the terms the exchange publishes in option.xml.
struct SimOptionSeries {
    uint16_t underlyingMarket = 0; // market id
    std::string underlying;        // its code (also its trade code)
    std::string contract;          // first part of the option codes: the underlying's code or IOyymm
    uint8_t exerciseStyle = 0;     // 0 European, 1 American
    uint32_t exerciseRatio = 1;
    uint16_t multiplier = 1;       // of the options
};

// One minute (or a longer bar) of the path. Prices are raw integers.
struct SimBar {
    int day = 0;         // 0 the current trading day, -1 the one before, ...
    int minute = 0;      // minute of day (HHMM form turned to minutes) at the bar's end; 0 for day bars
    int32_t open = 0, high = 0, low = 0, close = 0;
    double volume = 0;
    double turnover = 0;
    uint32_t openInterest = 0;
};

struct SimTick {
    int minute = 0;      // minute of day
    int second = 0;
    int32_t price = 0;
    double volume = 0;   // cumulative of the day
    double turnover = 0; // cumulative of the day
    uint32_t openInterest = 0;
    uint8_t side = 0;    // 0 buy, 1 sell
};

// The live snapshot of an instrument at the simulated clock.
struct SimQuote {
    int32_t prevClose = 0;
    int32_t open = 0, high = 0, low = 0, last = 0; // prevClose while nothing traded
    double volume = 0, turnover = 0;
    uint32_t openInterest = 0;
    int minute = -1; // minute of day of the last trade, -1 before the first
    int second = 0;  // of the last trade within its minute
    double lastVolume = 0; // of the last trade; 0 in a served snapshot
    static constexpr int kLevels = 5;
    int32_t bids[kLevels] = {}, asks[kLevels] = {}; // best first
    uint32_t bidVolumes[kLevels] = {}, askVolumes[kLevels] = {};
};

class SimMarket {
public:
    // date: the current trading day as yyyymmdd (a weekday).
    explicit SimMarket(uint32_t seed = 1, uint32_t date = 20261211);

    const std::vector<SimMarketInfo>& Markets() const { return markets_; }
    // The series listed in the option market (id 2400).
    const std::vector<SimOptionSeries>& OptionSeries() const { return series_; }
    int FindMarket(uint16_t id) const;
    int FindInstrument(int market, const std::string& code) const;

    // Advances the live clock by some trading minutes; the markets open at
    // step 0 and close once their day's minutes are used up.
    void Step(int minutes = 1) { elapsed_ += minutes; }
    int Elapsed() const { return elapsed_; }

    // Trading minutes of a group as minutes of day, in order.
    std::vector<int> TradingMinutes(int market, int group) const;
    // Points of the instrument's group traded so far today (0 .. all).
    int PointsToday(int market, int instrument) const;
    // 0 closed, 1 not open, 2 open.
    uint8_t State(int market) const;
    // The market's clock as yyyymmdd and hhmmss (night hours on from 24).
    uint32_t ClockDate(int market) const { (void)market; return date_; }
    uint32_t ClockTime(int market) const;
    // yyyymmdd of a trading day (0 today, negative before; weekends skipped).
    uint32_t TradingDate(int day) const;

    int32_t PreviousClose(int market, int instrument) const;
    // The minute bar k (index into the trading minutes) of a day.
    SimBar MinuteBar(int market, int instrument, int day, int k) const;
    // Whole minute path of a day (today: up to the live clock).
    std::vector<SimBar> Day(int market, int instrument, int day) const;
    // The newest count bars of periodMinutes (0: daily), ending with today's
    // live minute, oldest first.
    std::vector<SimBar> Bars(int market, int instrument, int periodMinutes, int count) const;
    // The snapshot of the finished minutes: what the request link serves.
    SimQuote Quote(int market, int instrument) const;
    // The minute bar the live clock is in: what Day serves for it once the
    // clock has moved past it. False when the instrument's day is over.
    bool FormingMinute(int market, int instrument, SimBar& bar) const;
    // Trades the minute the clock is in shows before the clock moves on.
    static constexpr int kTradesPerMinute = 8;
    // The served snapshot after trade j (0 .. kTradesPerMinute) of the
    // forming minute: what the live pushes show. Trade 0 is served itself;
    // the trades walk from the bar's open to its close and take j of
    // kTradesPerMinute + 1 parts of its volume, so that they stay below what
    // the next minute serves.
    SimQuote TradeInMinute(int market, int instrument, const SimQuote& served, const SimBar& forming, int j) const;
    // The quote the terminal is shown now, which orders meet: the forming
    // minute once its trades are out; the served snapshot after the close.
    SimQuote CurrentQuote(int market, int instrument) const;
    // Today's ticks, two a minute.
    std::vector<SimTick> Ticks(int market, int instrument) const;

    // Encoders of the download answers.
    std::string DescriptorAnswer() const;   // command 60 payload, joined
    std::string DescriptorFile() const;     // "mkinfo.cfg" as the terminal keeps it
    std::string CodeTableEntries(int market) const; // 52-byte wire entries
    std::string MarketDateRecords() const;  // command 61: 19-byte records
    uint32_t CodeTableStamp(int market) const;
    // "option.xml" of a market: the terms of the series on its instruments.
    std::string OptionFile(uint16_t underlyingMarket) const;

    // Newest first; every instrument's weights answer lists them oldest first.
    static const std::vector<SimRightsEvent>& RightsEvents();

private:
    void Unadjust(SimBar& b, int day, const SimInstrument& in) const;
    // The levels a tick apart either side of the last price.
    void Ladder(SimQuote& q, int market, int instrument, uint64_t h) const;
    uint64_t Hash(int market, int instrument, int day, int k) const;
    int32_t DayBase(int market, int instrument, int day) const;
    // The first count minutes of a day's path.
    std::vector<SimBar> Path(int market, int instrument, int day, int count) const;
    // Appends the calls and puts of a series to the option market.
    void ListOptions(const SimOptionSeries& series, const std::vector<int>& steps);
    void AddRankedStockGroup(SimMarketInfo& stocks);

    uint32_t seed_;
    uint32_t date_;
    std::atomic<int> elapsed_{0}; // stepped by tests while the servers read it
    std::vector<SimMarketInfo> markets_;
    std::vector<SimOptionSeries> series_;
};

} // namespace sim
