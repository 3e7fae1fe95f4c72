// A deterministic simulated market for quote-sim, at a real market's size:
// the commodity futures of five exchanges with their night sessions, two
// stock exchanges with their indices, A and B shares and bonds, financial
// futures with bond futures, options on indices and futures, and foreign
// futures quoted in dollars. Prices walk from a random walk seeded by
// instrument and minute inside the day's price limits, so that every tick,
// trend point and bar can be generated again at any time; options are priced
// from their underlying by one model. Its encoders are its own: they follow
// the wire layouts and share no code with the terminal.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace sim {

struct SimPeriod {
    uint16_t begin; // HHMM; hours after midnight of a night session count on from 24
    uint16_t end;
};

struct SimGroup {
    uint8_t type;
    std::string name; // GBK, at most 8 bytes
    std::vector<SimPeriod> periods;
    std::vector<int> minutes; // trading minutes of day, in order; filled from periods
};

struct SimInstrument {
    std::string code;
    std::string name;       // GBK
    uint8_t group = 0;
    uint8_t decimals = 2;
    uint32_t divisor = 100; // prices are integers divided by it
    // Turnover is volume x price x multiplier in the price's currency, summed
    // over the trades.
    uint16_t multiplier = 1;
    // The lot that volumes count in units of, and that the terminal shows
    // volumes in: 100 for shares counted in shares, 1 where a volume counts lots.
    uint16_t volumeUnit = 1;
    // A minute trades 1 to 50 (an option 30) times this many lots.
    uint32_t activity = 10;
    // Indices: the price of a share of the market when the index stands at
    // its reference; their turnover is the shares' worth, not volume x index.
    double sharePrice = 0;
    int32_t reference = 0;  // price level around which the path walks
    uint32_t openInterest = 0;
    int32_t tick = 1;       // the price step, in raw units
    double limit = 0;       // daily price limit as a fraction of the reference price; 0 none
    uint32_t maxOrderVolume = 0; // the exchange's largest single order; 0 none
    // The trading system's exchange (the broker's exchange id); empty for
    // what is not traded through the broker.
    std::string exchange;
    // Options: the series (index into OptionSeries), the strike in the
    // underlying's price units and the kind.
    int series = -1;
    double strike = 0;
    bool call = false;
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

// Options on one underlying contract: calls and puts on a ladder of strikes
// around the underlying's price, with the terms the exchange publishes in
// option.xml.
struct SimOptionSeries {
    uint16_t underlyingMarket = 0; // market id
    std::string underlying;        // its code (also its trade code)
    std::string contract;          // first part of the option codes: the underlying's code or IOyymm
    uint8_t exerciseStyle = 0;     // 0 European, 1 American
    uint32_t exerciseRatio = 1;
    uint16_t multiplier = 1;       // of the options
    double volatility = 0.2;       // at the money; the smile rises on either side
    uint32_t expiry = 0;           // last trading day, yyyymmdd
};

// One minute (or a longer bar) of the path. Prices are raw integers.
struct SimBar {
    int day = 0;         // 0 the current trading day, -1 the one before, ...
    int minute = 0;      // minute of day (HHMM form turned to minutes) at the bar's end; 0 for day bars
    int32_t open = 0, high = 0, low = 0, close = 0;
    double volume = 0;
    double turnover = 0;
    uint32_t openInterest = 0;
    // Bars(): the average price of the bar's trades, on the tick; of a day,
    // what the exchange settles it at.
    int32_t average = 0;
};

// One trade of the day, as the pushes show it and the tick answer lists it.
struct SimTick {
    int minute = 0;      // minute of day
    int second = 0;
    int32_t price = 0;
    double lastVolume = 0; // of this trade
    double volume = 0;   // cumulative of the day
    double turnover = 0; // cumulative of the day
    uint32_t openInterest = 0; // after the trade
    uint8_t side = 0;    // 0 buy (met the offer), 1 sell (met the bid)
};

// Today up to the live clock: what every answer about the day is made of.
struct SimToday {
    std::vector<SimBar> minutes; // the finished minutes, then the forming one so far once it has traded
    std::vector<SimTick> ticks;  // every trade out, oldest first
    double buyVolume = 0, sellVolume = 0; // of those trades
};

// The live snapshot of an instrument at the simulated clock.
struct SimQuote {
    int32_t prevClose = 0, prevSettlement = 0;
    uint32_t prevOpenInterest = 0;
    double referenceVolume = 0; // a usual day's volume
    // Set by the opening auction, before the first trade: open, high, low
    // and last all stand at the open then.
    int32_t open = 0, high = 0, low = 0, last = 0;
    int32_t average = 0; // of the day's trades; the settlement so far
    double volume = 0, turnover = 0;
    uint32_t openInterest = 0;
    int minute = -1; // minute of day of the last trade, -1 before the first
    int second = 0;  // of the last trade within its minute
    double lastVolume = 0; // of the last trade; 0 in a served snapshot
    static constexpr int kLevels = 5;
    int32_t bids[kLevels] = {}, asks[kLevels] = {}; // best first; 0 where the limits leave no level
    uint32_t bidVolumes[kLevels] = {}, askVolumes[kLevels] = {};
    int32_t upperLimit = 0, lowerLimit = 0; // of the day; 0 without limits

    bool operator==(const SimQuote&) const = default;
};

// What an instrument's day is measured against.
struct SimReference {
    int32_t prevClose = 0, prevSettlement = 0;
    uint32_t prevOpenInterest = 0;
    int32_t open = 0;
    int32_t upperLimit = 0, lowerLimit = 0; // 0 for instruments without limits
    double referenceVolume = 0;             // a usual day's volume
};

// What the index form of an index's trend carries beside the price: the
// change of the equal-weighted index of the market's shares (1/10,000 of the
// previous close) and how many shares are up and down.
struct SimBreadth {
    int32_t unweightedChange = 0;
    uint16_t advancing = 0, declining = 0;
};

// The figures of the option model at a price of the underlying.
struct SimOptionFigures {
    double price = 0; // in price units
    double historicalVolatility = 0, impliedVolatility = 0;
    double delta = 0, gamma = 0;
    double rho = 0;   // per percentage point of the rate
    double theta = 0; // per calendar day
    double vega = 0;  // per percentage point of volatility
};

class SimMarket {
public:
    // date: the current trading day as yyyymmdd (a day off begins on the
    // trading day after it).
    static constexpr uint32_t kFirstDay = 20261211; // of a market with no earlier day to go on from
    explicit SimMarket(uint32_t seed = 1, uint32_t date = kFirstDay);

    const std::vector<SimMarketInfo>& Markets() const { return markets_; }
    // The series listed in the option market (id 2400).
    const std::vector<SimOptionSeries>& OptionSeries() const { return series_; }
    int FindMarket(uint16_t id) const;
    int FindInstrument(int market, const std::string& code) const;

    // What a volume of the instrument traded at a raw price is worth, in the
    // price's currency.
    static double Turnover(const SimInstrument& in, double volume, int32_t price);
    // The raw average price of trades of that volume and turnover.
    static double AverageOf(const SimInstrument& in, double volume, double turnover);
    // A level of the book holding `lots` of the instrument's usual orders.
    static uint32_t BookVolume(const SimInstrument& in, uint32_t lots);

    // Trades of a minute; the clock counts them within its minute.
    static constexpr int kTradesPerMinute = 8;
    static constexpr int kClockSlots = kTradesPerMinute + 1;
    // A clock that runs in real time beats kBeats times a trade slot (about
    // twice a second when a minute lasts a minute): each instrument's trade
    // of the slot comes out at a beat of its own, and its book moves on some
    // beats, the more the busier its minute. A clock moved by Step or
    // StepTrade stands settled: every trade of the slot out, the books at rest.
    static constexpr int kBeats = 13;
    static constexpr int kSettled = kBeats;
    // Advances the live clock by some trading minutes, with every trade of
    // the minute it lands in out at once; the markets open at step 0 and
    // close once their day's minutes are used up.
    void Step(int minutes = 1)
    {
        SetClock(std::max(0, Clock() / kClockSlots + minutes) * kClockSlots + kTradesPerMinute, kSettled);
    }
    // From now on a clock that passes the day's end (the longest market's
    // last minute, then a short close) begins the next trading day, its
    // night session first; otherwise the markets stay closed once the day is
    // done. Set before the clock first moves.
    void RollDays(bool on) { rollDays_ = on; }
    // Minutes from one trading day's start to the next's, when the days roll.
    int DayLength() const { return dayMinutes_ + kClosedMinutes; }
    // Trading days begun since the market was made (0 unless the days roll).
    int DaysRolled() const { return DayOf(Now()); }
    // A trading day (0 today, negative before) counted from kFirstDay: what
    // its paths are drawn from, so that a market made on a later day shows
    // every day as one that rolled there did.
    int DayNumber(int day) const { return day + DaysRolled() + sinceFirst_; }
    // While it lives, what this thread reads of the market stands at `clock`
    // (Elapsed, TradesOut, the trading day, quotes and paths), so that a long
    // piece of work over a step of the clock sees one trading day throughout,
    // even when the clock rolls into the next meanwhile.
    class ClockPin {
    public:
        ClockPin(const SimMarket& market, int clock);
        ~ClockPin();
        ClockPin(const ClockPin&) = delete;
        ClockPin& operator=(const ClockPin&) = delete;

    private:
        const SimMarket* outerMarket_;
        int outerClock_;
    };
    // Lets the next trade of the minute out; after the minute's last trade,
    // moves on to the next minute, before its first trade.
    void StepTrade() { SetClock(Clock() + 1, kSettled); }
    // The real-time clock's beat: kBeats of them make a trade slot, and the
    // first beat begins the next slot.
    void StepBeat()
    {
        const int live = clock_;
        const int beat = live % kBeatSpan;
        if (beat + 1 >= kBeats)
            SetClock(live / kBeatSpan + 1, 0);
        else
            SetClock(live / kBeatSpan, beat + 1);
    }
    // Blocks until the clock stands elsewhere than `clock`, `running` turns
    // false (its owner then calls WakeClockWaiters) or `timeout` has passed;
    // returns the clock.
    int WaitClock(int clock, const std::atomic<bool>& running, std::chrono::milliseconds timeout) const
    {
        std::unique_lock<std::mutex> lock(clockMutex_);
        clockMoved_.wait_for(lock, timeout, [&] { return Clock() != clock || !running; });
        return Clock();
    }
    void WakeClockWaiters() const { ClockMoved(); }
    // Minutes of today's trading day run so far.
    int Elapsed() const { return InDay(Now()) / kClockSlots; }
    // Trades of the clock's minute out so far (0 .. kTradesPerMinute).
    int TradesOut() const { return Now() % kClockSlots; }
    // Minutes run and trades out in one figure, read at once; it only grows
    // (from one trading day to the next too). The live clock, pinned or not;
    // the beat is below it.
    int Clock() const { return clock_ / kBeatSpan; }
    // The minutes of its trading day a figure of Clock() stands at.
    int ElapsedAt(int clock) const { return InDay(clock) / kClockSlots; }
    // The clock and its beat in one figure, read at once: clock x kBeatSpan + beat.
    static constexpr int kBeatSpan = kBeats + 1;
    int LiveClock() const { return clock_; }
    // Trades of the clock's slot out for one instrument at a live clock.
    int TradesOutAt(int market, int instrument, int live) const;
    // The book of a snapshot `q` of the live clock: moved on the instrument's
    // beats of the slot so far; `minute` the forming minute, none when not trading.
    void BeatBook(int market, int instrument, const SimBar* minute, int live, SimQuote& q) const;

    // Trading minutes of a group as minutes of day, in order.
    const std::vector<int>& TradingMinutes(int market, int group) const;
    // A market's clock runs through the trading minutes of its first group;
    // the other groups trade when the clock stands in one of their periods.
    // Points of the instrument's group traded so far today (0 .. all).
    int PointsToday(int market, int instrument) const;
    // Whether the instrument's group trades in the clock's minute.
    bool TradingNow(int market, int instrument) const;
    // 0 closed, 1 not open, 2 open.
    uint8_t State(int market) const;
    // The market's clock as yyyymmdd and hhmmss. A market whose trading day
    // begins the evening before keeps it on the date the night began, with
    // the hours after midnight counting on from 24.
    uint32_t ClockDate(int market) const { return markets_[market].dayEnd >= 2400 ? TradingDate(-1) : TradingDate(0); }
    uint32_t ClockTime(int market) const;
    // yyyymmdd of a trading day (0 today, negative before; weekends skipped).
    uint32_t TradingDate(int day) const;

    int32_t PreviousClose(int market, int instrument) const;
    // The day's average price of its trades, a tick step: what the exchange settles at.
    int32_t Settlement(int market, int instrument, int day) const;
    // Open interest at the start of a day: the end of the day before.
    uint32_t OpeningInterest(int market, int instrument, int day) const;
    SimReference Reference(int market, int instrument) const;
    // True for groups whose reference price is the previous settlement.
    bool SettlementPriced(int market, int instrument) const;
    // The minute bar k (index into the trading minutes) of a day.
    SimBar MinuteBar(int market, int instrument, int day, int k) const;
    // Whole minute path of a day (today: up to the live clock).
    std::vector<SimBar> Day(int market, int instrument, int day) const;
    // The newest count bars of periodMinutes (0: daily), ending with today's
    // live minute, oldest first.
    std::vector<SimBar> Bars(int market, int instrument, int periodMinutes, int count) const;
    // The snapshot after the last trade out: what every link shows now.
    SimQuote Quote(int market, int instrument) const { return CurrentQuote(market, instrument); }
    // The minute bar the live clock is in, as it ends. False when the
    // instrument's group does not trade now.
    bool FormingMinute(int market, int instrument, SimBar& bar, int clock = -1) const;
    // The snapshots of the minute the clock `clock` is in: after trade 0
    // (none of the minute yet) to kTradesPerMinute. One snapshot when the
    // instrument's group does not trade in that minute.
    std::vector<SimQuote> MinuteQuotes(int market, int instrument, int clock) const;
    SimQuote CurrentQuote(int market, int instrument) const;
    // Today's trades out, eight a minute.
    std::vector<SimTick> Ticks(int market, int instrument) const { return Today(market, instrument).ticks; }
    SimToday Today(int market, int instrument) const;

    // The breadth beside an index standing at `price` against `reference` in
    // the minute of day `minute` of a trading day: the equal-weighted index
    // runs ahead of the weighted one by a quarter, give or take 20 points.
    SimBreadth Breadth(int market, int instrument, int day, int minute, int32_t price, int32_t reference) const;

    // Options: the model's figures at an underlying price (raw units of the
    // underlying) on a trading day, and at the live price.
    SimOptionFigures OptionModel(int market, int instrument, int32_t underlyingPrice, int day) const;
    SimOptionFigures LiveOptionFigures(int market, int instrument) const;
    // The underlying (market and instrument index) of an option; false for others.
    bool UnderlyingOf(int market, int instrument, int& underlyingMarket, int& underlyingInstrument) const;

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
    // Catalogue (SimCatalogue.cpp).
    void BuildMarkets();
    void ListOptions(size_t series);
    // Clock.
    int WallMinute(int market) const; // -1 once the day is over
    int PointsAt(int market, int group, int elapsed) const;
    bool TradesAt(int market, int group, int elapsed) const;
    // Paths (SimPricing.cpp).
    // The prices, volumes and turnover of the trades of a minute bar.
    void ShapeTrades(int market, int instrument, const SimBar& b, SimTick (&trades)[kTradesPerMinute]) const;
    // Every bar's turnover: the sum of its trades'.
    void PriceTurnover(int market, int instrument, std::vector<SimBar>& bars) const;
    // The trades of today's minute k of a path, given the bars before it.
    void MinuteTrades(int market, int instrument, const std::vector<SimBar>& bars, int k,
                      SimTick (&trades)[kTradesPerMinute]) const;
    // The snapshot once `done` bars of today's path are finished and `trades`
    // trades of the next are out; bars holds at least done + 1 bars where the
    // day has them.
    SimQuote QuoteAt(int market, int instrument, const SimReference& reference, const std::vector<SimBar>& bars,
                     int done, int trades) const;
    void Unadjust(SimBar& b, int day) const;
    // Five levels a tick apart from the best bid and offer, inside the limits.
    void Ladder(SimQuote& q, int market, int instrument, int32_t bid1, int32_t ask1, uint64_t h) const;
    uint64_t Hash(int market, int instrument, int day, int k) const;
    SimReference DrawReference(int market, int instrument) const;
    int32_t DayBase(int market, int instrument, int day) const;
    int32_t PriceStep(const SimInstrument& in) const;
    // The first count minutes of a day's path.
    std::vector<SimBar> Path(int market, int instrument, int day, int count) const;
    std::vector<SimBar> OptionPath(int market, int instrument, int day, int count) const;
    // The underlying's bar that is current when the option trades its minute k.
    int UnderlyingBarOf(int market, int group, int k, int underlyingMarket, int underlyingGroup) const;
    double YearsToExpiry(const SimOptionSeries& s, int day) const;
    struct OptionTerms;
    OptionTerms Terms(const SimInstrument& option, int day) const;
    SimOptionFigures Model(const SimInstrument& option, int32_t underlyingPrice, int day) const;
    // On the tick, at least one tick.
    int32_t OptionPrice(const SimInstrument& option, int32_t underlyingPrice, int day) const;

    // The days' clock: which trading day a Clock() figure is in, and where in it.
    static constexpr int kClosedMinutes = 10;
    int DayOf(int clock) const { return rollDays_ ? clock / (DayLength() * kClockSlots) : 0; }
    int InDay(int clock) const { return rollDays_ ? clock % (DayLength() * kClockSlots) : clock; }
    // The clock as this thread reads it: pinned, or the live one.
    int Now() const;
    // The same with its beat: the live beat while the live clock still stands
    // at the pinned one, else the pinned clock settled.
    int NowLive() const;

    uint32_t seed_;
    uint32_t date_; // the trading day the market was made on
    int sinceFirst_ = 0; // trading days from kFirstDay to date_
    bool rollDays_ = false;
    int dayMinutes_ = 0; // the longest market's trading minutes
    // (Minutes run x kClockSlots + trades out) x kBeatSpan + beat; stepped
    // by tests and the clock thread while the servers read it.
    std::atomic<int> clock_{kTradesPerMinute * kBeatSpan + kSettled};
    void SetClock(int clock, int beat)
    {
        clock_ = clock * kBeatSpan + beat;
        ClockMoved();
    }
    mutable std::mutex clockMutex_;
    mutable std::condition_variable clockMoved_;
    // The lock orders the change before a waiter's check: no wake-up is lost.
    void ClockMoved() const
    {
        { std::lock_guard<std::mutex> lock(clockMutex_); }
        clockMoved_.notify_all();
    }
    std::vector<SimMarketInfo> markets_;
    std::vector<SimOptionSeries> series_;
    std::vector<std::vector<uint64_t>> codeHashes_; // by market and instrument
    // Reference() by trading day, market and instrument.
    mutable std::mutex referencesMutex_;
    mutable std::unordered_map<uint64_t, SimReference> references_;
    // A finished day's bar as Bars() folds it, by the day counted from the
    // first day, market and instrument: a history of years is asked for
    // again and again, and each day is made of its every minute's trades.
    mutable std::mutex dayBarsMutex_;
    mutable std::unordered_map<uint64_t, SimBar> dayBars_;
    // Per series: the underlying's market and instrument index.
    std::vector<std::pair<int, int>> underlyings_;
};

} // namespace sim
