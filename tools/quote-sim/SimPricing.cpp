// The price paths of the simulated market and the snapshots made of them.
// A day's path walks a tick-aligned random walk inside a band around the
// day's base price; the bands are narrow enough that every price of a day
// lies inside the limits set from the day before's settlement. Open interest
// runs from the day's opening figure to the next day's, so that a day ends
// where the next begins. Options follow their underlying through one model,
// Black-Scholes with a volatility smile.
#include "quote-sim/SimMarket.h"

#include "quote-sim/SimCalendar.h"
#include "quote-sim/SimHash.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <tuple>
#include <unordered_map>

namespace sim {

namespace {

constexpr double kRate = 0.02;
// Where an instrument has no limit (indices), its path still keeps to the
// band of a 10% limit.
constexpr double kPathLimit = 0.1;
// Half the band around the day's base, and the reach of the base from day
// to day, as fractions of the limit: together under one limit.
constexpr double kBand = 0.25, kBaseSwing = 0.25, kBaseNoise = 0.1;
// Keys of the live clock's beats, above those of the path.
constexpr int kTradeBeatKey = 900000, kBookBeatKey = 1000000;
constexpr double kStepsPerMinute = 25.5; // the mean of the 1 to 50 steps of activity a minute trades

double Lot(const SimInstrument& in) { return std::max<uint16_t>(1, in.volumeUnit); }

int32_t RoundTo(double v, int32_t tick) { return static_cast<int32_t>(std::llround(v / tick)) * tick; }
int32_t FloorTo(double v, int32_t tick) { return static_cast<int32_t>(std::floor(v / tick)) * tick; }
int32_t CeilTo(double v, int32_t tick) { return static_cast<int32_t>(std::ceil(v / tick)) * tick; }

double NormalCdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }
double NormalPdf(double x) { return std::exp(-0.5 * x * x) / std::sqrt(2.0 * std::numbers::pi); }

bool SettlementGroup(uint8_t type) { return (type >= 100 && type <= 129) || (type >= 131 && type <= 199) || type == 204; }

// The average price of bars' trades, their turnover over their volume, on the tick.
int32_t AveragePrice(const SimInstrument& in, std::span<const SimBar> bars, int32_t none)
{
    double volume = 0, turnover = 0;
    for (const SimBar& b : bars) {
        volume += b.volume;
        turnover += b.turnover;
    }
    return volume > 0 ? RoundTo(SimMarket::AverageOf(in, volume, turnover), std::max<int32_t>(1, in.tick)) : none;
}

// A minute's trades open or close at most their own volume of contracts:
// the minute trades at least its change of open interest.
void CoverInterestChange(SimBar& b, uint32_t before)
{
    const double change = std::fabs(static_cast<double>(b.openInterest) - static_cast<double>(before));
    if (b.volume >= change)
        return;
    b.volume = std::ceil(change / 10) * 10;
}

} // namespace

double SimMarket::Turnover(const SimInstrument& in, double volume, int32_t price)
{
    if (in.sharePrice > 0)
        return in.reference > 0 ? volume * in.sharePrice * price / in.reference : 0;
    return volume * price * in.multiplier / in.divisor;
}

double SimMarket::AverageOf(const SimInstrument& in, double volume, double turnover)
{
    if (volume <= 0)
        return 0;
    if (in.sharePrice > 0)
        return turnover / (volume * in.sharePrice) * in.reference;
    return turnover * in.divisor / (volume * std::max<uint16_t>(1, in.multiplier));
}

// The deeper the market, the larger its orders.
uint32_t SimMarket::BookVolume(const SimInstrument& in, uint32_t lots)
{
    return lots * std::max<uint32_t>(1, in.activity / 10) * static_cast<uint32_t>(Lot(in));
}

uint64_t SimMarket::Hash(int market, int instrument, int day, int k) const
{
    const uint64_t h = codeHashes_[market][instrument];
    // Days counted from the first day, so that a day keeps its path when the
    // days roll and in a market made on a later day.
    const int from = DayNumber(day);
    return Mix(h ^ (static_cast<uint64_t>(static_cast<uint32_t>(from)) << 32) ^ static_cast<uint32_t>(k));
}

int32_t SimMarket::PriceStep(const SimInstrument& in) const
{
    const int32_t tick = std::max<int32_t>(1, in.tick);
    return std::max<int32_t>(tick, RoundTo(in.reference / 1000.0, tick));
}

int32_t SimMarket::DayBase(int market, int instrument, int day) const
{
    const SimInstrument& in = markets_[market].instruments[instrument];
    const double limit = in.limit > 0 ? in.limit : kPathLimit;
    const double noise = (static_cast<int>(Hash(market, instrument, day, -1) % 21) - 10) / 10.0;
    const double swing = limit * (kBaseSwing * std::sin(DayNumber(day) * 0.37) + kBaseNoise * noise);
    return RoundTo(in.reference * (1.0 + swing), std::max<int32_t>(1, in.tick));
}

uint32_t SimMarket::OpeningInterest(int market, int instrument, int day) const
{
    const SimInstrument& in = markets_[market].instruments[instrument];
    if (markets_[market].type == 0 || in.openInterest == 0)
        return 0;
    const double noise = (static_cast<int>(Hash(market, instrument, day, -2) % 21) - 10) / 10.0;
    return static_cast<uint32_t>(
        std::lround(in.openInterest * (1.0 + 0.04 * std::sin(DayNumber(day) * 0.23) + 0.02 * noise)));
}

bool SimMarket::SettlementPriced(int market, int instrument) const
{
    const SimMarketInfo& m = markets_[market];
    return SettlementGroup(m.groups[m.instruments[instrument].group].type);
}

std::vector<SimBar> SimMarket::Day(int market, int instrument, int day) const
{
    const int all = static_cast<int>(TradingMinutes(market, markets_[market].instruments[instrument].group).size());
    return Path(market, instrument, day, day == 0 ? PointsToday(market, instrument) : all);
}

bool SimMarket::FormingMinute(int market, int instrument, SimBar& bar, int clock) const
{
    const int elapsed = clock < 0 ? Elapsed() : ElapsedAt(clock);
    const int group = markets_[market].instruments[instrument].group;
    if (!TradesAt(market, group, elapsed))
        return false;
    bar = Path(market, instrument, 0, PointsAt(market, group, elapsed) + 1).back();
    return true;
}

std::vector<SimBar> SimMarket::Path(int market, int instrument, int day, int count) const
{
    const SimInstrument& in = markets_[market].instruments[instrument];
    if (in.series >= 0)
        return OptionPath(market, instrument, day, count);
    const std::vector<int>& minutes = TradingMinutes(market, in.group);
    count = std::min(count, static_cast<int>(minutes.size()));
    const int32_t tick = std::max<int32_t>(1, in.tick), step = PriceStep(in);
    const double limit = in.limit > 0 ? in.limit : kPathLimit;
    const int32_t base = DayBase(market, instrument, day);
    const int32_t half = std::max(step, FloorTo(kBand * limit * in.reference, tick));
    const int32_t low = base - half, high = base + half;
    const uint32_t firstInterest = OpeningInterest(market, instrument, day),
                   lastInterest = OpeningInterest(market, instrument, day + 1);
    const int n = static_cast<int>(minutes.size());
    std::vector<SimBar> bars;
    bars.reserve(static_cast<size_t>(std::max(0, count)));
    int32_t last = base;
    for (int k = 0; k < count; ++k) {
        const uint64_t h = Hash(market, instrument, day, k);
        SimBar b;
        b.day = day;
        b.minute = minutes[k];
        b.open = last;
        const int32_t move = static_cast<int32_t>(h % 3) * step - step;
        b.close = last + move;
        if (b.close > high || b.close < low)
            b.close = std::clamp(last - move, low, high); // turned back at the band's edge
        b.high = std::min(high, std::max(b.open, b.close) + static_cast<int32_t>(h >> 8 & 1) * step);
        b.low = std::max(low, std::min(b.open, b.close) - static_cast<int32_t>(h >> 9 & 1) * step);
        b.volume = static_cast<double>(1 + (h >> 16) % 50) * in.activity * Lot(in);
        if (firstInterest > 0) {
            const int64_t trend = int64_t(firstInterest) + (int64_t(lastInterest) - firstInterest) * (k + 1) / n;
            const int64_t jitter = k + 1 < n ? static_cast<int64_t>((h >> 24) % 7) - 3 : 0;
            b.openInterest = static_cast<uint32_t>(std::max<int64_t>(0, trend + jitter));
            CoverInterestChange(b, k == 0 ? firstInterest : bars.back().openInterest);
        }
        last = b.close;
        bars.push_back(b);
    }
    if (markets_[market].groups[in.group].type == kExRightsGroupType)
        for (SimBar& b : bars)
            Unadjust(b, day);
    PriceTurnover(market, instrument, bars);
    return bars;
}

// The path walks in today's share structure; before each event of the
// weights answer the traded prices stood higher by the shares given and the
// dividend paid, so the bars jump down on the ex-dates.
void SimMarket::Unadjust(SimBar& b, int day) const
{
    for (const SimRightsEvent& e : RightsEvents()) {
        // The ex-dates stand on the days counted from the first day.
        if (DayNumber(day) >= e.day)
            continue;
        for (int32_t* p : {&b.open, &b.high, &b.low, &b.close})
            *p = static_cast<int32_t>(std::lround(*p * (1.0 + (e.bonusPer10 + e.transferPer10) / 100000.0) +
                                                  e.dividendPer10 / 10.0));
    }
}

const std::vector<SimRightsEvent>& SimMarket::RightsEvents()
{
    // Newest first: a dividend of 5.00 per 10, ten bonus shares per 10, two
    // shares per 10 from the reserve.
    static const std::vector<SimRightsEvent> events = {
        {-60, 0, 500, 0},
        {-120, 100000, 0, 0},
        {-180, 0, 0, 20000},
    };
    return events;
}

// ---- Options ------------------------------------------------------------

bool SimMarket::UnderlyingOf(int market, int instrument, int& underlyingMarket, int& underlyingInstrument) const
{
    if (market < 0 || market >= static_cast<int>(markets_.size()) || instrument < 0 ||
        instrument >= static_cast<int>(markets_[market].instruments.size()))
        return false;
    const int series = markets_[market].instruments[instrument].series;
    if (series < 0)
        return false;
    std::tie(underlyingMarket, underlyingInstrument) = underlyings_[static_cast<size_t>(series)];
    return true;
}

// Calendar years from a trading day to the series' expiry; a series whose
// expiry has passed by the simulated date keeps a week to run.
double SimMarket::YearsToExpiry(const SimOptionSeries& s, int day) const
{
    const int64_t days = DaysFromYyyymmdd(s.expiry) - DaysFromYyyymmdd(TradingDate(day));
    return static_cast<double>(std::max<int64_t>(days, 7)) / 365.0;
}

SimOptionFigures SimMarket::OptionModel(int market, int instrument, int32_t underlyingPrice, int day) const
{
    return Model(markets_[market].instruments[instrument], underlyingPrice, day);
}

// What prices an option on one trading day: the terms of the model apart
// from the underlying's price.
struct SimMarket::OptionTerms {
    double strike = 0, vol = 0, years = 0, root = 0;
    double carryRate = 0, carry = 1, discount = 1;
    double underlyingDivisor = 1;
    bool call = false;

    double D1(double price) const
    {
        return (std::log(price / strike) + (carryRate + vol * vol / 2) * years) / (vol * root);
    }
    // In price units, for the underlying's raw price.
    double Price(int32_t underlyingPrice) const
    {
        const double price = underlyingPrice / underlyingDivisor, d1 = D1(price), d2 = d1 - vol * root;
        return call ? price * carry * NormalCdf(d1) - strike * discount * NormalCdf(d2)
                    : strike * discount * NormalCdf(-d2) - price * carry * NormalCdf(-d1);
    }
};

SimMarket::OptionTerms SimMarket::Terms(const SimInstrument& o, int day) const
{
    const SimOptionSeries& s = series_[static_cast<size_t>(o.series)];
    const auto [um, ui] = underlyings_[static_cast<size_t>(o.series)];
    const SimInstrument& u = markets_[um].instruments[ui];
    OptionTerms t;
    t.strike = o.strike;
    t.call = o.call;
    t.underlyingDivisor = u.divisor;
    t.years = YearsToExpiry(s, day);
    t.root = std::sqrt(t.years);
    // Options on futures carry nothing (Black's form); on an index the carry is the rate.
    t.carryRate = markets_[um].type == 0 ? kRate : 0;
    t.carry = std::exp((t.carryRate - kRate) * t.years);
    t.discount = std::exp(-kRate * t.years);
    // The smile: higher volatility away from the money, more on the low side.
    const double m = std::log(o.strike / (static_cast<double>(u.reference) / u.divisor));
    t.vol = std::max(0.05, s.volatility * (1.0 + 2 * m * m - 0.3 * m));
    return t;
}

SimOptionFigures SimMarket::Model(const SimInstrument& o, int32_t underlyingPrice, int day) const
{
    SimOptionFigures f;
    if (o.series < 0)
        return f;
    const OptionTerms t = Terms(o, day);
    const double price = underlyingPrice / t.underlyingDivisor, k = t.strike;
    const double d1 = t.D1(price), d2 = d1 - t.vol * t.root;
    const double carryCost = (t.carryRate - kRate) * price * t.carry;
    const double decay = -price * t.carry * NormalPdf(d1) * t.vol / (2 * t.root);
    f.price = t.Price(underlyingPrice);
    f.historicalVolatility = series_[static_cast<size_t>(o.series)].volatility;
    f.impliedVolatility = t.vol;
    if (o.call) {
        f.delta = t.carry * NormalCdf(d1);
        f.theta = decay - carryCost * NormalCdf(d1) - kRate * k * t.discount * NormalCdf(d2);
        f.rho = k * t.years * t.discount * NormalCdf(d2);
    } else {
        f.delta = t.carry * (NormalCdf(d1) - 1);
        f.theta = decay + carryCost * NormalCdf(-d1) + kRate * k * t.discount * NormalCdf(-d2);
        f.rho = -k * t.years * t.discount * NormalCdf(-d2);
    }
    if (t.carryRate == 0)
        f.rho = -t.years * f.price; // a future costs nothing to hold: only the discount moves
    f.rho /= 100;
    f.theta /= 365;
    f.gamma = t.carry * NormalPdf(d1) / (price * t.vol * t.root);
    f.vega = price * t.carry * NormalPdf(d1) * t.root / 100;
    return f;
}

int32_t SimMarket::OptionPrice(const SimInstrument& option, int32_t underlyingPrice, int day) const
{
    const int32_t tick = std::max<int32_t>(1, option.tick);
    return std::max(tick, RoundTo(Terms(option, day).Price(underlyingPrice) * option.divisor, tick));
}

// The option market's clock meets minute k of the option's group at some
// elapsed count; the underlying trades (or last traded) a bar then, or -1
// while it waits for its first trade.
int SimMarket::UnderlyingBarOf(int market, int group, int k, int underlyingMarket, int underlyingGroup) const
{
    const std::vector<int>& clock = TradingMinutes(market, 0);
    const std::vector<int>& minutes = TradingMinutes(market, group);
    int elapsed = static_cast<int>(std::lower_bound(clock.begin(), clock.end(), minutes[static_cast<size_t>(k)]) -
                                   clock.begin());
    elapsed = std::clamp(elapsed, 0, static_cast<int>(clock.size()) - 1);
    const int points = PointsAt(underlyingMarket, underlyingGroup, elapsed);
    const int bar = TradesAt(underlyingMarket, underlyingGroup, elapsed) ? points : points - 1;
    return std::min(bar, static_cast<int>(TradingMinutes(underlyingMarket, underlyingGroup).size()) - 1);
}

std::vector<SimBar> SimMarket::OptionPath(int market, int instrument, int day, int count) const
{
    const SimInstrument& in = markets_[market].instruments[instrument];
    const auto [um, ui] = underlyings_[static_cast<size_t>(in.series)];
    const int ug = markets_[um].instruments[ui].group;
    const std::vector<int>& minutes = TradingMinutes(market, in.group);
    count = std::min(count, static_cast<int>(minutes.size()));
    if (count <= 0)
        return {};
    std::vector<int> at(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k)
        at[static_cast<size_t>(k)] = UnderlyingBarOf(market, in.group, k, um, ug);
    const std::vector<SimBar> underlying = Path(um, ui, day, std::max(1, at.back() + 1));
    // Before its first trade the underlying stands at its open.
    SimBar opening = underlying.front();
    opening.high = opening.low = opening.close = opening.open;
    const uint32_t firstInterest = OpeningInterest(market, instrument, day),
                   lastInterest = OpeningInterest(market, instrument, day + 1);
    const int n = static_cast<int>(minutes.size());
    // The underlying walks a few prices over and over: each is priced once.
    const OptionTerms terms = Terms(in, day);
    const int32_t tick = std::max<int32_t>(1, in.tick);
    std::unordered_map<int32_t, int32_t> priced;
    auto price = [&](int32_t u) {
        auto [it, fresh] = priced.try_emplace(u, 0);
        if (fresh)
            it->second = std::max(tick, RoundTo(terms.Price(u) * in.divisor, tick));
        return it->second;
    };
    std::vector<SimBar> bars;
    bars.reserve(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        const int index = at[static_cast<size_t>(k)];
        const SimBar& u = index < 0 ? opening : underlying[static_cast<size_t>(index)];
        const uint64_t h = Hash(market, instrument, day, k);
        SimBar b;
        b.day = day;
        b.minute = minutes[static_cast<size_t>(k)];
        b.open = price(u.open);
        b.close = price(u.close);
        // A call is dearest at the underlying's high, a put at its low.
        b.high = price(in.call ? u.high : u.low);
        b.low = price(in.call ? u.low : u.high);
        b.volume = static_cast<double>(1 + (h >> 16) % 30) * in.activity * Lot(in);
        const int64_t trend = int64_t(firstInterest) + (int64_t(lastInterest) - firstInterest) * (k + 1) / n;
        const int64_t jitter = k + 1 < n ? static_cast<int64_t>((h >> 24) % 5) - 2 : 0;
        b.openInterest = static_cast<uint32_t>(std::max<int64_t>(0, trend + jitter));
        CoverInterestChange(b, k == 0 ? firstInterest : bars.back().openInterest);
        bars.push_back(b);
    }
    PriceTurnover(market, instrument, bars);
    return bars;
}

SimOptionFigures SimMarket::LiveOptionFigures(int market, int instrument) const
{
    int um = -1, ui = -1;
    if (!UnderlyingOf(market, instrument, um, ui))
        return {};
    return OptionModel(market, instrument, CurrentQuote(um, ui).last, 0);
}

// ---- Snapshots ------------------------------------------------------------

SimBreadth SimMarket::Breadth(int market, int instrument, int day, int minute, int32_t price, int32_t reference) const
{
    SimBreadth b;
    if (reference <= 0 || price <= 0)
        return b;
    const double change = (price - reference) * 10000.0 / reference;
    const int wobble = static_cast<int>(Hash(market, instrument, day, minute + 100000) % 41) - 20;
    b.unweightedChange = std::clamp<int32_t>(static_cast<int32_t>(std::lround(change * 1.25)) + wobble, -3000, 3000);
    int shares = 0;
    for (const SimInstrument& in : markets_[market].instruments) {
        const uint8_t type = markets_[market].groups[in.group].type;
        shares += type == 200 || type == 201 || type == kExRightsGroupType;
    }
    // One in twenty stands still.
    const int moving = shares - shares / 20;
    const double up = std::clamp(0.5 + b.unweightedChange / 1000.0, 0.05, 0.95);
    b.advancing = static_cast<uint16_t>(std::lround(moving * up));
    b.declining = static_cast<uint16_t>(moving - b.advancing);
    return b;
}

SimBar SimMarket::MinuteBar(int market, int instrument, int day, int k) const
{
    const std::vector<SimBar> bars = Day(market, instrument, day);
    return k >= 0 && k < static_cast<int>(bars.size()) ? bars[k] : SimBar{};
}

int32_t SimMarket::PreviousClose(int market, int instrument) const
{
    const std::vector<SimBar> yesterday = Day(market, instrument, -1);
    return yesterday.empty() ? markets_[market].instruments[instrument].reference : yesterday.back().close;
}

int32_t SimMarket::Settlement(int market, int instrument, int day) const
{
    const SimInstrument& in = markets_[market].instruments[instrument];
    const std::vector<SimBar> bars = Day(market, instrument, day);
    const int32_t open = bars.empty() ? Path(market, instrument, day, 1).front().open : bars.front().open;
    return AveragePrice(in, bars, open);
}

SimReference SimMarket::Reference(int market, int instrument) const
{
    // A day's references stand all day, and every quote asks for them.
    const int days = DayNumber(0);
    const uint64_t key =
        static_cast<uint64_t>(days) << 40 | static_cast<uint64_t>(market) << 20 | static_cast<uint32_t>(instrument);
    {
        std::lock_guard<std::mutex> lock(referencesMutex_);
        if (const auto kept = references_.find(key); kept != references_.end())
            return kept->second;
    }
    const SimReference r = DrawReference(market, instrument);
    std::lock_guard<std::mutex> lock(referencesMutex_);
    // Only the days in play are kept.
    if (references_.size() > 100000)
        references_.clear();
    references_.emplace(key, r);
    return r;
}

SimReference SimMarket::DrawReference(int market, int instrument) const
{
    const SimInstrument& in = markets_[market].instruments[instrument];
    const int32_t tick = std::max<int32_t>(1, in.tick);
    const std::vector<SimBar> yesterday = Day(market, instrument, -1);
    SimReference r;
    r.prevClose = yesterday.empty() ? in.reference : yesterday.back().close;
    r.prevSettlement = SettlementPriced(market, instrument) ? AveragePrice(in, yesterday, r.prevClose) : r.prevClose;
    r.prevOpenInterest = OpeningInterest(market, instrument, 0);
    r.open = Path(market, instrument, 0, 1).front().open;
    r.referenceVolume = kStepsPerMinute * in.activity * Lot(in) * static_cast<double>(TradingMinutes(market, in.group).size());
    int um = -1, ui = -1;
    if (UnderlyingOf(market, instrument, um, ui)) {
        // An option may move as far as its underlying's limit, and never below a tick.
        const SimInstrument& u = markets_[um].instruments[ui];
        const int32_t underlyingBase = Reference(um, ui).prevSettlement;
        const double width = underlyingBase * (u.limit > 0 ? u.limit : kPathLimit) / u.divisor * in.divisor;
        r.upperLimit = FloorTo(r.prevSettlement + width, tick);
        r.lowerLimit = std::max(tick, CeilTo(r.prevSettlement - width, tick));
    } else if (in.limit > 0) {
        r.upperLimit = FloorTo(r.prevSettlement * (1 + in.limit), tick);
        r.lowerLimit = CeilTo(r.prevSettlement * (1 - in.limit), tick);
    }
    return r;
}

namespace {

void Fold(SimBar& into, const SimBar& b, bool first)
{
    if (first) {
        into = b;
        return;
    }
    into.high = std::max(into.high, b.high);
    into.low = std::min(into.low, b.low);
    into.close = b.close;
    into.volume += b.volume;
    into.turnover += b.turnover;
    into.openInterest = b.openInterest;
    into.minute = b.minute;
}

} // namespace

std::vector<SimBar> SimMarket::Bars(int market, int instrument, int periodMinutes, int count) const
{
    constexpr int kMaxDaysBack = 3000;
    std::vector<SimBar> newestFirst;
    for (int day = 0; day > -kMaxDaysBack && static_cast<int>(newestFirst.size()) < count; --day) {
        const int number = DayNumber(day);
        const uint64_t key = static_cast<uint64_t>(static_cast<uint32_t>(number)) << 40 |
                             static_cast<uint64_t>(market) << 20 | static_cast<uint32_t>(instrument);
        if (periodMinutes <= 0 && day < 0) {
            std::lock_guard<std::mutex> lock(dayBarsMutex_);
            if (const auto kept = dayBars_.find(key); kept != dayBars_.end()) {
                newestFirst.push_back(kept->second);
                newestFirst.back().day = day;
                continue;
            }
        }
        const std::vector<SimBar> minutes = Day(market, instrument, day);
        if (minutes.empty())
            continue;
        std::vector<SimBar> dayBars;
        const size_t width = periodMinutes > 0 ? static_cast<size_t>(periodMinutes) : minutes.size();
        for (size_t k = 0; k < minutes.size(); k += width) {
            const std::span<const SimBar> run(minutes.data() + k, std::min(width, minutes.size() - k));
            SimBar& b = dayBars.emplace_back();
            for (size_t j = 0; j < run.size(); ++j)
                Fold(b, run[j], j == 0);
            b.average = AveragePrice(markets_[market].instruments[instrument], run, b.close);
        }
        for (SimBar& b : dayBars)
            b.minute = periodMinutes > 0 ? b.minute + 1 : 0; // bars are stamped with their end
        // Kept only when the days did not roll meanwhile: then the bar is that day's.
        if (periodMinutes <= 0 && day < 0 && dayBars.size() == 1 && DayNumber(day) == number) {
            std::lock_guard<std::mutex> lock(dayBarsMutex_);
            if (dayBars_.size() > 100000)
                dayBars_.clear();
            dayBars_.emplace(key, dayBars.front());
        }
        for (auto it = dayBars.rbegin(); it != dayBars.rend() && static_cast<int>(newestFirst.size()) < count; ++it)
            newestFirst.push_back(*it);
    }
    return {newestFirst.rbegin(), newestFirst.rend()};
}

SimQuote SimMarket::QuoteAt(int market, int instrument, const SimReference& r, const std::vector<SimBar>& bars,
                            int done, int trades) const
{
    SimQuote q;
    const SimInstrument& in = markets_[market].instruments[instrument];
    q.prevClose = r.prevClose;
    q.prevSettlement = r.prevSettlement;
    q.prevOpenInterest = r.prevOpenInterest;
    q.referenceVolume = r.referenceVolume;
    // The opening auction has set the open before the first trade.
    q.open = q.high = q.low = q.last = q.average = r.open;
    q.openInterest = r.prevOpenInterest;
    q.upperLimit = r.upperLimit;
    q.lowerLimit = r.lowerLimit;
    for (int k = 0; k < done; ++k) {
        const SimBar& b = bars[static_cast<size_t>(k)];
        q.high = std::max(q.high, b.high);
        q.low = std::min(q.low, b.low);
        q.last = b.close;
        q.volume += b.volume;
        q.turnover += b.turnover;
        q.openInterest = b.openInterest;
        q.minute = b.minute;
        q.second = kTradesPerMinute * 60 / kClockSlots;
    }
    const double finishedVolume = q.volume, finishedTurnover = q.turnover;
    const int32_t tick = std::max<int32_t>(1, in.tick);
    SimTick minute[kTradesPerMinute];
    // Between trades the snapshot still shows the last one's volume.
    if (done > 0 && trades == 0) {
        MinuteTrades(market, instrument, bars, done - 1, minute);
        q.lastVolume = minute[kTradesPerMinute - 1].lastVolume;
    }
    SimTick next; // the trade the book waits for
    bool waits = false;
    if (done < static_cast<int>(bars.size())) {
        MinuteTrades(market, instrument, bars, done, minute);
        for (int j = 0; j < trades; ++j) {
            const SimTick& t = minute[j];
            q.high = std::max(q.high, t.price);
            q.low = std::min(q.low, t.price);
            q.last = t.price;
            q.lastVolume = t.lastVolume;
            q.volume = finishedVolume + t.volume;
            q.turnover = finishedTurnover + t.turnover;
            q.openInterest = t.openInterest;
            q.minute = t.minute;
            q.second = t.second;
        }
        if (trades < kTradesPerMinute) {
            next = minute[trades];
            waits = true;
        } else if (done + 1 < static_cast<int>(bars.size())) {
            MinuteTrades(market, instrument, bars, done + 1, minute);
            next = minute[0];
            waits = true;
        }
    }
    if (q.volume > 0)
        q.average = static_cast<int32_t>(std::lround(AverageOf(in, q.volume, q.turnover)));
    // The book: the next trade meets its best level, the offer when it buys,
    // the bid when it sells; the other side stays at the last price or a tick off.
    int32_t bid = q.last - tick, ask = q.last + tick;
    if (waits && next.side == 0) {
        ask = next.price;
        bid = q.last < ask ? q.last : ask - tick;
    } else if (waits) {
        bid = next.price;
        ask = q.last > bid ? q.last : bid + tick;
    }
    const int key = q.minute * kClockSlots + q.second;
    Ladder(q, market, instrument, bid, ask, Hash(market, instrument, 0, 300000 + key));
    return q;
}

void SimMarket::Ladder(SimQuote& q, int market, int instrument, int32_t bid1, int32_t ask1, uint64_t h) const
{
    const SimInstrument& in = markets_[market].instruments[instrument];
    const int32_t tick = std::max<int32_t>(1, in.tick);
    for (int k = 0; k < SimQuote::kLevels; ++k) {
        const int32_t bid = bid1 - k * tick, ask = ask1 + k * tick;
        const bool bidInside = bid > 0 && (q.lowerLimit == 0 || bid >= q.lowerLimit);
        const bool askInside = q.upperLimit == 0 || ask <= q.upperLimit;
        q.bids[k] = bidInside ? bid : 0;
        q.asks[k] = askInside ? ask : 0;
        q.bidVolumes[k] = bidInside ? BookVolume(in, static_cast<uint32_t>(1 + (h >> (k * 6)) % 60)) : 0;
        q.askVolumes[k] = askInside ? BookVolume(in, static_cast<uint32_t>(1 + (h >> (k * 6 + 30)) % 60)) : 0;
    }
}

// Eight trades from the minute's open to its close, one at its high and one
// at its low, the others on the straight way with a step off here and there.
// Volume and turnover are cumulative over the minute, the turnover priced
// trade by trade.
void SimMarket::ShapeTrades(int market, int instrument, const SimBar& b, SimTick (&trades)[kTradesPerMinute]) const
{
    constexpr int kWiggleKey = 200000;
    const SimInstrument& in = markets_[market].instruments[instrument];
    const int32_t tick = std::max<int32_t>(1, in.tick);
    const int32_t unit = in.series >= 0 ? tick : PriceStep(in);
    const uint64_t h = Hash(market, instrument, b.day, kWiggleKey + b.minute);
    // Trades 2 to 7 (1-based) hold the extremes.
    const int atHigh = 1 + static_cast<int>(h % 6), atLow = 1 + static_cast<int>((atHigh + h / 6 % 5) % 6);
    // Each trade at least one lot, the rest shared by weights.
    const double lot = Lot(in);
    const double spare = std::max(0.0, b.volume / lot - kTradesPerMinute);
    int weights[kTradesPerMinute], sum = 0;
    for (int j = 0; j < kTradesPerMinute; ++j)
        sum += weights[j] = 1 + static_cast<int>(h >> (20 + 2 * j) & 3);
    // Turnover grows with volume x raw price: what one of each is worth, found once.
    const double worth = Turnover(in, 1, 1);
    int reached = 0;
    double shared = 0, volume = 0, value = 0;
    for (int j = 0; j < kTradesPerMinute; ++j) {
        SimTick& t = trades[j];
        t.minute = b.minute;
        t.second = (j + 1) * 60 / kClockSlots;
        if (j == 0)
            t.price = b.open;
        else if (j == kTradesPerMinute - 1)
            t.price = b.close;
        else if (j == atHigh)
            t.price = b.high;
        else if (j == atLow)
            t.price = b.low;
        else {
            const int wiggle = static_cast<int>(h >> (40 + 2 * j) & 3) % 3 - 1;
            const double way = b.open + (b.close - b.open) * (j + 1) / double(kTradesPerMinute);
            t.price = std::clamp(RoundTo(way, tick) + wiggle * unit, b.low, b.high);
        }
        reached += weights[j];
        const double upTo = j + 1 == kTradesPerMinute ? spare : std::floor(spare * reached / sum);
        t.lastVolume = (1 + upTo - shared) * lot;
        shared = upTo;
        t.volume = std::min(b.volume, (j + 1 + upTo) * lot);
        value += (t.volume - volume) * t.price;
        t.turnover = value * worth;
        volume = t.volume;
    }
}

void SimMarket::PriceTurnover(int market, int instrument, std::vector<SimBar>& bars) const
{
    SimTick trades[kTradesPerMinute];
    for (SimBar& b : bars) {
        ShapeTrades(market, instrument, b, trades);
        b.turnover = trades[kTradesPerMinute - 1].turnover;
    }
}

// The open interest changes by no more than each trade's volume.
void SimMarket::MinuteTrades(int market, int instrument, const std::vector<SimBar>& bars, int k,
                             SimTick (&trades)[kTradesPerMinute]) const
{
    constexpr int kSideKey = 400000;
    const SimBar& b = bars[static_cast<size_t>(k)];
    ShapeTrades(market, instrument, b, trades);
    const uint32_t before = k == 0 ? (b.openInterest == 0 ? 0 : OpeningInterest(market, instrument, b.day))
                                   : bars[static_cast<size_t>(k - 1)].openInterest;
    const int64_t change = int64_t(b.openInterest) - int64_t(before);
    int32_t previous = k == 0 ? b.open : bars[static_cast<size_t>(k - 1)].close;
    for (int j = 0; j < kTradesPerMinute; ++j) {
        SimTick& t = trades[j];
        t.openInterest = b.volume > 0 ? static_cast<uint32_t>(int64_t(before) + static_cast<int64_t>(change * t.volume / b.volume))
                                      : b.openInterest;
        // Up from the trade before, a buyer met the offer; down, a seller the bid.
        const int key = kSideKey + b.minute * kClockSlots + j;
        t.side = t.price > previous ? 0
                 : t.price < previous ? 1
                                      : static_cast<uint8_t>(Hash(market, instrument, b.day, key) & 1);
        previous = t.price;
    }
    trades[kTradesPerMinute - 1].openInterest = b.openInterest;
}

std::vector<SimQuote> SimMarket::MinuteQuotes(int market, int instrument, int clock) const
{
    const int elapsed = ElapsedAt(clock);
    const int group = markets_[market].instruments[instrument].group;
    const int done = PointsAt(market, group, elapsed);
    const bool open = TradesAt(market, group, elapsed);
    // One bar ahead: the book waits for the next trade.
    const std::vector<SimBar> bars = Path(market, instrument, 0, done + 2);
    const SimReference r = Reference(market, instrument);
    std::vector<SimQuote> quotes;
    for (int j = 0; j <= (open ? kTradesPerMinute : 0); ++j)
        quotes.push_back(QuoteAt(market, instrument, r, bars, done, j));
    return quotes;
}

int SimMarket::TradesOutAt(int market, int instrument, int live) const
{
    const int clock = live / kBeatSpan, beat = live % kBeatSpan;
    const int out = clock % kClockSlots;
    if (beat >= kBeats || out == 0)
        return out;
    // The instrument's own beat of the slot lets its trade out.
    const int own = static_cast<int>(Hash(market, instrument, 0, kTradeBeatKey) % kBeats);
    return beat < own ? out - 1 : out;
}

void SimMarket::BeatBook(int market, int instrument, const SimBar* minute, int live, SimQuote& q) const
{
    const int beat = live % kBeatSpan;
    if (!minute || beat >= kBeats)
        return;
    const SimInstrument& in = markets_[market].instruments[instrument];
    // A minute trades 1 to 50 steps of activity: as many beats in 50 move its book.
    const double steps = minute->volume / (std::max<uint32_t>(1, in.activity) * Lot(in));
    const int slot = live / kBeatSpan;
    int moved = 0;
    for (int b = beat; b >= 1 && !moved; --b)
        if (static_cast<double>(Hash(market, instrument, 0, kBookBeatKey + slot * kBeatSpan + b) % 50) < steps)
            moved = b;
    if (!moved)
        return;
    // The best levels stay where the trades put them; the volumes move.
    const int32_t tick = std::max<int32_t>(1, in.tick);
    const int32_t ask1 = q.asks[0] != 0 ? q.asks[0] : q.upperLimit + tick;
    Ladder(q, market, instrument, q.bids[0], ask1, Hash(market, instrument, 0, kBookBeatKey + slot * kBeatSpan + moved) >> 3);
}

SimQuote SimMarket::CurrentQuote(int market, int instrument) const
{
    const int live = NowLive();
    const int elapsed = ElapsedAt(live / kBeatSpan);
    const int group = markets_[market].instruments[instrument].group;
    const int done = PointsAt(market, group, elapsed);
    const bool open = TradesAt(market, group, elapsed);
    const std::vector<SimBar> bars = Path(market, instrument, 0, done + 2);
    SimQuote q = QuoteAt(market, instrument, Reference(market, instrument), bars, done,
                         open ? TradesOutAt(market, instrument, live) : 0);
    BeatBook(market, instrument, open && done < static_cast<int>(bars.size()) ? &bars[static_cast<size_t>(done)] : nullptr,
             live, q);
    return q;
}

SimToday SimMarket::Today(int market, int instrument) const
{
    const int live = NowLive();
    const int elapsed = ElapsedAt(live / kBeatSpan);
    const int group = markets_[market].instruments[instrument].group;
    const int done = PointsAt(market, group, elapsed);
    const int out = TradesAt(market, group, elapsed) ? TradesOutAt(market, instrument, live) : 0;
    const std::vector<SimBar> bars = Path(market, instrument, 0, done + 1);
    SimToday today;
    today.minutes.assign(bars.begin(), bars.begin() + std::min<size_t>(bars.size(), static_cast<size_t>(done)));
    double volume = 0, turnover = 0;
    SimTick trades[kTradesPerMinute];
    for (int k = 0; k < static_cast<int>(bars.size()); ++k) {
        const int count = k < done ? kTradesPerMinute : out;
        if (count == 0)
            break;
        MinuteTrades(market, instrument, bars, k, trades);
        for (int j = 0; j < count; ++j) {
            SimTick t = trades[j];
            t.volume += volume;
            t.turnover += turnover;
            (t.side == 0 ? today.buyVolume : today.sellVolume) += t.lastVolume;
            today.ticks.push_back(t);
        }
        if (k < done) {
            volume += bars[static_cast<size_t>(k)].volume;
            turnover += bars[static_cast<size_t>(k)].turnover;
        } else {
            // The forming minute so far.
            SimBar b = bars[static_cast<size_t>(k)];
            b.high = b.low = b.close = trades[0].price;
            for (int j = 0; j < count; ++j) {
                b.high = std::max(b.high, trades[j].price);
                b.low = std::min(b.low, trades[j].price);
                b.close = trades[j].price;
            }
            b.volume = trades[count - 1].volume;
            b.turnover = trades[count - 1].turnover;
            b.openInterest = trades[count - 1].openInterest;
            today.minutes.push_back(b);
        }
    }
    return today;
}

} // namespace sim
