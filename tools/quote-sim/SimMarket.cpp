#include "quote-sim/SimMarket.h"

#include "quote-sim/SimFrame.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace sim {

namespace {

constexpr size_t kHeadSize = 54, kGroupWire = 54, kGroupKept = 53, kRecordSize = 1743, kMaxMarkets = 128;
constexpr size_t kFirstGroupAt = 43, kExtensionAt = 1739, kMaxGroups = 32;

int HhmmToMinutes(int v) { return v / 100 * 60 + v % 100; }

// Days since 1970-01-01 of a civil date, and back.
int64_t DaysFromCivil(int y, int m, int d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

uint32_t CivilFromDays(int64_t z)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp + (mp < 10 ? 3 : -9);
    const int64_t y = yoe + era * 400 + (m <= 2);
    return static_cast<uint32_t>(y * 10000 + m * 100 + d);
}

uint64_t Mix(uint64_t x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

SimInstrument Instrument(const char* code, const std::string& name, uint8_t group, uint8_t decimals,
                         uint32_t divisor, uint16_t multiplier, int32_t reference, uint32_t openInterest = 0)
{
    SimInstrument i;
    i.code = code;
    i.name = name;
    i.group = group;
    i.decimals = decimals;
    i.divisor = divisor;
    i.multiplier = multiplier;
    i.reference = reference;
    i.openInterest = openInterest;
    return i;
}

void PutBytes(std::string& s, const std::string& bytes, size_t width)
{
    std::string field = bytes.substr(0, width);
    field.resize(width, '\0');
    s += field;
}

std::string GroupRecord(const SimGroup& g)
{
    std::string s(1, static_cast<char>(g.type));
    s.append(21, '\0');
    PutText(s, g.name, 9);
    s.push_back(static_cast<char>(g.periods.size()));
    for (size_t i = 0; i < 4; ++i)
        PutU16(s, i < g.periods.size() ? g.periods[i].begin : 0);
    for (size_t i = 0; i < 4; ++i)
        PutU16(s, i < g.periods.size() ? g.periods[i].end : 0);
    s.append(5, '\0'); // carried byte, current point, points per day
    return s;         // 53 bytes: the record's part
}

std::string MarketHead(const SimMarketInfo& m)
{
    std::string s;
    PutU16(s, m.id);
    s.push_back(static_cast<char>(m.type));
    PutText(s, m.name, 21);
    PutText(s, m.folder, 9);
    PutU16(s, static_cast<uint16_t>(m.timeZone));
    PutU16(s, m.capacity);
    PutU16(s, static_cast<uint32_t>(m.groups.size()));
    PutU16(s, m.dayStart);
    PutU16(s, m.dayEnd);
    return s; // 43 bytes
}

} // namespace

SimMarket::SimMarket(uint32_t seed, uint32_t date) : seed_(seed), date_(date)
{
    const std::vector<SimPeriod> stockDay = {{930, 1130}, {1300, 1500}};
    const std::vector<SimPeriod> futuresDay = {{3300, 3415}, {3430, 3530}, {3730, 3900}};

    SimMarketInfo commodity;
    commodity.id = 2100;
    commodity.type = 1;
    commodity.name = u8"商品期货"_gbk;
    commodity.folder = "cmx";
    commodity.dayStart = 2100;
    commodity.dayEnd = 3900;
    commodity.groups = {{100, u8"沪铜"_gbk, {{2100, 2500}, {3300, 3415}, {3430, 3530}}},
                        {100, u8"豆粕"_gbk, {{2100, 2300}, {3300, 3415}, {3430, 3530}, {3730, 3900}}}};
    commodity.instruments = {Instrument("cu2602", u8"沪铜2602"_gbk, 0, 0, 1, 5, 72000, 180000),
                             Instrument("cu2603", u8"沪铜2603"_gbk, 0, 0, 1, 5, 72150, 90000),
                             Instrument("m2605", u8"豆粕2605"_gbk, 1, 0, 1, 10, 3000, 1500000)};

    SimMarketInfo stocks;
    stocks.id = 1000;
    stocks.type = 0;
    stocks.name = u8"上海证券"_gbk;
    stocks.folder = "sh";
    stocks.dayStart = 915;
    stocks.dayEnd = 1500;
    stocks.groups = {{10, u8"指数"_gbk, stockDay},
                     {200, u8"A股"_gbk, stockDay},
                     {202, u8"国债"_gbk, stockDay},
                     {kExRightsGroupType, u8"除权A股"_gbk, stockDay}};
    stocks.instruments = {Instrument("000001", u8"上证指数"_gbk, 0, 2, 100, 1, 330000),
                          Instrument("000300", u8"沪深300"_gbk, 0, 2, 100, 1, 390000),
                          Instrument("600000", u8"浦发银行"_gbk, 1, 2, 100, 1, 1050),
                          Instrument("600519", u8"贵州茅台"_gbk, 1, 2, 100, 1, 168000),
                          Instrument("019547", u8"国债1547"_gbk, 2, 3, 1000, 1, 101250),
                          Instrument("019666", u8"国债1666"_gbk, 2, 3, 1000, 1, 99870),
                          Instrument("600036", u8"招商银行"_gbk, 3, 2, 100, 1, 3500)};

    SimMarketInfo financial;
    financial.id = 2300;
    financial.type = 1;
    financial.name = u8"金融期货"_gbk;
    financial.folder = "cfx";
    financial.dayStart = 915;
    financial.dayEnd = 1515;
    financial.groups = {{101, u8"股指期货"_gbk, stockDay}, {102, u8"国债期货"_gbk, {{915, 1130}, {1300, 1515}}}};
    financial.instruments = {Instrument("IF2612", u8"沪深300指数2612"_gbk, 0, 1, 10, 300, 39000, 200000),
                             Instrument("IH2612", u8"上证50指数2612"_gbk, 0, 1, 10, 300, 27000, 80000),
                             Instrument("T2603", u8"十年国债2603"_gbk, 1, 3, 1000, 10000, 108500, 150000),
                             Instrument("TF2603", u8"五年国债2603"_gbk, 1, 3, 1000, 10000, 105800, 90000)};

    SimMarketInfo options;
    options.id = 2400;
    options.type = 1; // listed as a futures exchange: only such markets carry trade codes, which options are read by
    options.name = u8"期权"_gbk;
    options.folder = "opt";
    options.dayStart = 915;
    options.dayEnd = 1500;
    options.groups = {{112, u8"股指期权"_gbk, stockDay}, {110, u8"商品期权"_gbk, {{930, 1015}, {1030, 1130}, {1330, 1500}}}};
    // Index options of three expiries on index 000300; options on futures
    // written dashed, as the exchange of the futures market writes them.
    series_ = {{1000, "000300", "IO2612", 0, 1, 100},
               {1000, "000300", "IO2701", 0, 1, 100},
               {1000, "000300", "IO2703", 0, 1, 100},
               {2100, "m2605", "m2605", 1, 10, 10},
               {2100, "cu2602", "cu2602", 0, 5, 5},
               {2100, "cu2603", "cu2603", 0, 5, 5}};
    // Index series list 21 strikes, the others 11. The three middle strikes of
    // every series come first, so that the options listed before the longer
    // series keep their indexes.
    options.capacity = 256;
    AddRankedStockGroup(stocks);

    // Quoted in dollars; forfur.ini and forex.ini (SimServices) convert its prices.
    SimMarketInfo foreign;
    foreign.id = 2600;
    foreign.type = 4;
    foreign.name = u8"外盘期货"_gbk;
    foreign.folder = "fgn";
    foreign.dayStart = 915;
    foreign.dayEnd = 1500;
    foreign.groups = {{100, u8"外盘金属"_gbk, stockDay}};
    foreign.instruments = {Instrument("GC2702", u8"纽约黄金2702"_gbk, 0, 1, 10, 100, 26500, 40000)};

    markets_ = {commodity, stocks, financial, options, foreign};
    for (const SimOptionSeries& s : series_)
        ListOptions(s, {0, -1, 1});
    for (const SimOptionSeries& s : series_) {
        const int reach = markets_[FindMarket(s.underlyingMarket)].type == 0 ? 10 : 5;
        std::vector<int> further;
        for (int k = -reach; k <= reach; ++k)
            if (k < -1 || k > 1)
                further.push_back(k);
        ListOptions(s, further);
    }
}

// The integrated ranking finds its stock groups by the exchange's group codes;
// one such group follows the named ones, its stocks after all the others.
void SimMarket::AddRankedStockGroup(SimMarketInfo& stocks)
{
    const uint8_t group = static_cast<uint8_t>(stocks.groups.size());
    stocks.groups.push_back({200, "SHSE2", {{930, 1130}, {1300, 1500}}});
    const struct {
        const char* code;
        const char* name;
        int32_t reference;
    } listed[] = {{"601398", "工商银行", 560},  {"601318", "中国平安", 4800}, {"600028", "中国石化", 620},
                  {"600030", "中信证券", 2650}, {"600276", "恒瑞医药", 4500}, {"600900", "长江电力", 2900},
                  {"601012", "隆基绿能", 1800}, {"600887", "伊利股份", 2800}};
    for (const auto& s : listed)
        stocks.instruments.push_back(Instrument(s.code, Utf8ToGbk(s.name), group, 2, 100, 1, s.reference));
}

void SimMarket::ListOptions(const SimOptionSeries& series, const std::vector<int>& steps)
{
    const int um = FindMarket(series.underlyingMarket);
    const SimInstrument& u = markets_[um].instruments[FindInstrument(um, series.underlying)];
    const bool index = markets_[um].type == 0;
    const double price = static_cast<double>(u.reference) / u.divisor;
    // Strikes step by a round number near a thirtieth of the price: 1, 2 or 5 times a power of ten.
    const double wanted = price / 30;
    double step = std::pow(10.0, std::floor(std::log10(wanted)));
    step *= wanted >= 5 * step ? 5 : wanted >= 2 * step ? 2 : 1;
    const double middle = std::round(price / step) * step;
    // Months left to the contract month (the code ends with yymm), the current one counting.
    const std::string yymm = series.contract.substr(series.contract.size() - 4);
    const int monthCode = (2000 + std::stoi(yymm.substr(0, 2))) * 12 + std::stoi(yymm.substr(2));
    const int months = std::max(1, monthCode - static_cast<int>(date_ / 10000 * 12 + date_ / 100 % 100) + 1);
    std::string product = u.name;
    if (!index)
        product.erase(product.find_last_not_of("0123456789") + 1);

    SimMarketInfo& options = markets_[FindMarket(2400)];
    const uint8_t group = index ? 0 : 1;
    constexpr uint32_t kDivisor = 10;
    for (int k : steps)
        for (bool call : {true, false}) {
            const double strike = middle + k * step;
            const std::string strikeText = std::to_string(std::lround(strike));
            const double intrinsic = std::max(0.0, call ? price - strike : strike - price);
            const double premium = intrinsic + price * (0.015 + 0.01 * std::sqrt(months));
            const std::string code = series.contract + (call ? "-C-" : "-P-") + strikeText;
            const std::string name = product + (call ? u8"购"_gbk : u8"沽"_gbk) + yymm + "-" + strikeText;
            options.instruments.push_back(Instrument(code.c_str(), name, group, 1, kDivisor, series.multiplier,
                                                     static_cast<int32_t>(std::lround(premium * kDivisor)),
                                                     static_cast<uint32_t>(std::max(100, 3000 - 800 * std::abs(k)))));
        }
}

std::string SimMarket::OptionFile(uint16_t underlyingMarket) const
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root>\n";
    const uint32_t d = date_;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u 08:00:00", d / 10000, d / 100 % 100, d % 100);
    xml += std::string("  <Class Market=\"") + GbkToUtf8(markets_[FindMarket(underlyingMarket)].name) + "\" DateTime=\"" +
           stamp + "\"/>\n  <List>\n";
    for (const SimOptionSeries& s : series_)
        if (s.underlyingMarket == underlyingMarket)
            xml += "    <Item Code=\"" + s.underlying + "\" T3003=\"" + std::to_string(s.exerciseStyle) +
                   "\" T3006=\"" + std::to_string(s.exerciseRatio) + "\"/>\n";
    return xml + "  </List>\n</Root>\n";
}

int SimMarket::FindMarket(uint16_t id) const
{
    for (size_t i = 0; i < markets_.size(); ++i)
        if (markets_[i].id == id)
            return static_cast<int>(i);
    return -1;
}

int SimMarket::FindInstrument(int market, const std::string& code) const
{
    if (market < 0 || market >= static_cast<int>(markets_.size()))
        return -1;
    const auto& list = markets_[market].instruments;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].code == code)
            return static_cast<int>(i);
    return -1;
}

std::vector<int> SimMarket::TradingMinutes(int market, int group) const
{
    std::vector<int> minutes;
    for (const SimPeriod& p : markets_[market].groups[group].periods)
        for (int m = HhmmToMinutes(p.begin); m < HhmmToMinutes(p.end); ++m)
            minutes.push_back(m);
    return minutes;
}

int SimMarket::PointsToday(int market, int instrument) const
{
    const int all = static_cast<int>(TradingMinutes(market, markets_[market].instruments[instrument].group).size());
    return std::clamp(elapsed_.load(), 0, all);
}

uint8_t SimMarket::State(int market) const
{
    return elapsed_ < static_cast<int>(TradingMinutes(market, 0).size()) ? 2 : 0;
}

uint32_t SimMarket::ClockTime(int market) const
{
    const std::vector<int> minutes = TradingMinutes(market, 0);
    const int now = elapsed_;
    const int m = now < static_cast<int>(minutes.size()) ? minutes[now] : HhmmToMinutes(markets_[market].dayEnd);
    return static_cast<uint32_t>(m / 60 * 10000 + m % 60 * 100);
}

uint32_t SimMarket::TradingDate(int day) const
{
    int64_t z = DaysFromCivil(static_cast<int>(date_ / 10000), static_cast<int>(date_ / 100 % 100),
                              static_cast<int>(date_ % 100));
    for (int left = -day; left > 0;) {
        --z;
        const int64_t weekday = (z + 4) % 7; // 0 Sunday
        if (weekday != 0 && weekday != 6)
            --left;
    }
    return CivilFromDays(z);
}

uint64_t SimMarket::Hash(int market, int instrument, int day, int k) const
{
    uint64_t h = seed_;
    for (unsigned char c : markets_[market].instruments[instrument].code)
        h = Mix(h * 131 + c);
    return Mix(h ^ (static_cast<uint64_t>(static_cast<uint32_t>(day)) << 32) ^ static_cast<uint32_t>(k));
}

int32_t SimMarket::DayBase(int market, int instrument, int day) const
{
    const int32_t ref = markets_[market].instruments[instrument].reference;
    const double swing = 0.03 * std::sin(day * 0.37) + 0.01 * (static_cast<int>(Hash(market, instrument, day, -1) % 21) - 10) / 10.0;
    return static_cast<int32_t>(std::lround(ref * (1.0 + swing)));
}

std::vector<SimBar> SimMarket::Day(int market, int instrument, int day) const
{
    const int all = static_cast<int>(TradingMinutes(market, markets_[market].instruments[instrument].group).size());
    return Path(market, instrument, day, day == 0 ? PointsToday(market, instrument) : all);
}

bool SimMarket::FormingMinute(int market, int instrument, SimBar& bar) const
{
    const int all = static_cast<int>(TradingMinutes(market, markets_[market].instruments[instrument].group).size());
    const int done = PointsToday(market, instrument);
    if (done >= all)
        return false;
    bar = Path(market, instrument, 0, done + 1).back();
    return true;
}

std::vector<SimBar> SimMarket::Path(int market, int instrument, int day, int count) const
{
    const SimInstrument& in = markets_[market].instruments[instrument];
    const std::vector<int> minutes = TradingMinutes(market, in.group);
    const int32_t step = std::max<int32_t>(1, in.reference / 1000);
    const bool hasInterest = markets_[market].type != 0;
    std::vector<SimBar> bars;
    int32_t last = DayBase(market, instrument, day);
    uint32_t interest = in.openInterest;
    for (int k = 0; k < count; ++k) {
        const uint64_t h = Hash(market, instrument, day, k);
        SimBar b;
        b.day = day;
        b.minute = minutes[k];
        b.open = last;
        b.close = last + static_cast<int32_t>(h % 3) * step - step;
        b.high = std::max(b.open, b.close) + static_cast<int32_t>(h >> 8 & 1) * step;
        b.low = std::min(b.open, b.close) - static_cast<int32_t>(h >> 9 & 1) * step;
        b.volume = static_cast<double>(1 + (h >> 16) % 50) * 10;
        b.turnover = b.volume * b.close * in.multiplier / in.divisor;
        if (hasInterest)
            interest = static_cast<uint32_t>(std::max<int64_t>(0, int64_t(interest) + int64_t((h >> 24) % 7) - 3));
        b.openInterest = interest;
        last = b.close;
        bars.push_back(b);
    }
    if (markets_[market].groups[in.group].type == kExRightsGroupType)
        for (SimBar& b : bars)
            Unadjust(b, day, in);
    return bars;
}

// The path walks in today's share structure; before each event of the
// weights answer the traded prices stood higher by the shares given and the
// dividend paid, so the bars jump down on the ex-dates.
void SimMarket::Unadjust(SimBar& b, int day, const SimInstrument& in) const
{
    for (const SimRightsEvent& e : RightsEvents()) {
        if (day >= e.day)
            continue;
        for (int32_t* p : {&b.open, &b.high, &b.low, &b.close})
            *p = static_cast<int32_t>(std::lround(*p * (1.0 + (e.bonusPer10 + e.transferPer10) / 100000.0) +
                                                  e.dividendPer10 / 10.0));
    }
    b.turnover = b.volume * b.close * in.multiplier / in.divisor;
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
        const std::vector<SimBar> minutes = Day(market, instrument, day);
        if (minutes.empty())
            continue;
        std::vector<SimBar> dayBars;
        const size_t width = periodMinutes > 0 ? static_cast<size_t>(periodMinutes) : minutes.size();
        for (size_t k = 0; k < minutes.size(); ++k) {
            if (k % width == 0)
                dayBars.emplace_back();
            Fold(dayBars.back(), minutes[k], k % width == 0);
        }
        for (SimBar& b : dayBars)
            b.minute = periodMinutes > 0 ? b.minute + 1 : 0; // bars are stamped with their end
        for (auto it = dayBars.rbegin(); it != dayBars.rend() && static_cast<int>(newestFirst.size()) < count; ++it)
            newestFirst.push_back(*it);
    }
    return {newestFirst.rbegin(), newestFirst.rend()};
}

SimQuote SimMarket::Quote(int market, int instrument) const
{
    SimQuote q;
    const SimInstrument& in = markets_[market].instruments[instrument];
    q.prevClose = PreviousClose(market, instrument);
    q.open = q.high = q.low = q.last = q.prevClose;
    q.openInterest = in.openInterest;
    const std::vector<SimBar> day = Day(market, instrument, 0);
    for (size_t k = 0; k < day.size(); ++k) {
        const SimBar& b = day[k];
        if (k == 0) {
            q.open = q.high = q.low = b.open;
        }
        q.high = std::max(q.high, b.high);
        q.low = std::min(q.low, b.low);
        q.last = b.close;
        q.volume += b.volume;
        q.turnover += b.turnover;
        q.openInterest = b.openInterest;
        q.minute = b.minute;
    }
    Ladder(q, market, instrument, Hash(market, instrument, 0, static_cast<int>(day.size()) + 100000));
    return q;
}

void SimMarket::Ladder(SimQuote& q, int market, int instrument, uint64_t h) const
{
    const int32_t step = std::max<int32_t>(1, markets_[market].instruments[instrument].reference / 1000);
    for (int k = 0; k < SimQuote::kLevels; ++k) {
        q.bids[k] = q.last - (k + 1) * step;
        q.asks[k] = q.last + (k + 1) * step;
        q.bidVolumes[k] = static_cast<uint32_t>(1 + (h >> (k * 6)) % 60);
        q.askVolumes[k] = static_cast<uint32_t>(1 + (h >> (k * 6 + 30)) % 60);
    }
}

SimQuote SimMarket::TradeInMinute(int market, int instrument, const SimQuote& served, const SimBar& b, int j) const
{
    constexpr int kParts = kTradesPerMinute + 1;
    // Hash keys apart from the path's minutes and the served ladder's.
    constexpr int kWiggleKey = 200000, kLadderKey = 300000;
    j = std::clamp(j, 0, kTradesPerMinute);
    SimQuote q = served;
    if (j == 0)
        return q;
    const int32_t unit = std::max<int32_t>(1, markets_[market].instruments[instrument].reference / 1000);
    // Before the first trade the range is the previous close; the first trade starts it afresh.
    if (served.minute < 0)
        q.open = q.high = q.low = b.open;
    for (int k = 1; k <= j; ++k) {
        // A straight walk from open to close, a tick off here and there, inside the bar.
        const int32_t wiggle = k == kTradesPerMinute
                                   ? 0
                                   : static_cast<int32_t>(Hash(market, instrument, 0, kWiggleKey + b.minute * kParts + k) % 3) - 1;
        q.last = std::clamp(b.open + (b.close - b.open) * k / kTradesPerMinute + wiggle * unit, b.low, b.high);
        q.high = std::max(q.high, q.last);
        q.low = std::min(q.low, q.last);
    }
    const double before = std::floor(b.volume * (j - 1) / kParts);
    const double part = std::floor(b.volume * j / kParts);
    q.lastVolume = part - before;
    q.volume = served.volume + part;
    q.turnover = served.turnover + (b.volume > 0 ? b.turnover * part / b.volume : 0);
    q.openInterest = static_cast<uint32_t>(served.openInterest +
                                           (static_cast<int64_t>(b.openInterest) - served.openInterest) * j / kParts);
    q.minute = b.minute;
    q.second = j * 60 / kParts;
    Ladder(q, market, instrument, Hash(market, instrument, 0, kLadderKey + b.minute * kParts + j));
    return q;
}

SimQuote SimMarket::CurrentQuote(int market, int instrument) const
{
    for (;;) {
        const int now = elapsed_;
        const SimQuote served = Quote(market, instrument);
        SimBar forming;
        const bool open = FormingMinute(market, instrument, forming);
        // The clock may move while the day is computed: compute again then.
        if (now != elapsed_)
            continue;
        return open ? TradeInMinute(market, instrument, served, forming, kTradesPerMinute) : served;
    }
}

std::vector<SimTick> SimMarket::Ticks(int market, int instrument) const
{
    std::vector<SimTick> ticks;
    double volume = 0, turnover = 0;
    for (const SimBar& b : Day(market, instrument, 0)) {
        const int32_t prices[2] = {(b.open + b.close) / 2, b.close};
        for (int half = 0; half < 2; ++half) {
            volume += b.volume / 2;
            turnover += b.turnover / 2;
            SimTick t;
            t.minute = b.minute;
            t.second = half == 0 ? 15 : 45;
            t.price = prices[half];
            t.volume = volume;
            t.turnover = turnover;
            t.openInterest = b.openInterest;
            t.side = static_cast<uint8_t>(b.close < b.open);
            ticks.push_back(t);
        }
    }
    return ticks;
}

uint32_t SimMarket::CodeTableStamp(int market) const { return date_ + static_cast<uint32_t>(market); }

std::string SimMarket::DescriptorAnswer() const
{
    std::string s;
    PutU32(s, date_);
    PutU32(s, seed_);
    PutU16(s, static_cast<uint32_t>(markets_.size()));
    for (const SimMarketInfo& m : markets_) {
        PutBytes(s, MarketHead(m), kHeadSize);
        for (const SimGroup& g : m.groups)
            PutBytes(s, GroupRecord(g), kGroupWire);
    }
    return s;
}

std::string SimMarket::DescriptorFile() const
{
    std::string file;
    PutU32(file, date_);
    PutU32(file, seed_);
    PutU16(file, static_cast<uint32_t>(markets_.size()));
    for (size_t i = 0; i < kMaxMarkets; ++i) {
        std::string record(kRecordSize, '\0');
        if (i < markets_.size()) {
            const SimMarketInfo& m = markets_[i];
            record.replace(0, 43, MarketHead(m));
            for (size_t g = 0; g < m.groups.size() && g < kMaxGroups; ++g)
                record.replace(kFirstGroupAt + kGroupKept * g, kGroupKept, GroupRecord(m.groups[g]));
            record.replace(kExtensionAt, 3, std::string("kt\0", 3));
        }
        file += record;
    }
    return file;
}

std::string SimMarket::CodeTableEntries(int market) const
{
    std::string s;
    for (const SimInstrument& in : markets_[market].instruments) {
        s.push_back(static_cast<char>(in.group));
        s.push_back(static_cast<char>(in.decimals));
        PutText(s, in.code, 21);
        PutText(s, in.name, 21);
        PutU32(s, in.divisor);
        PutU16(s, in.multiplier);
        PutU16(s, in.volumeUnit);
    }
    return s;
}

std::string SimMarket::MarketDateRecords() const
{
    std::string s;
    for (size_t i = 0; i < markets_.size(); ++i) {
        const int m = static_cast<int>(i);
        PutU16(s, markets_[i].id);
        s.push_back(static_cast<char>(State(m)));
        PutU32(s, ClockDate(m));
        PutU32(s, ClockTime(m));
        PutU32(s, CodeTableStamp(m));
        PutU16(s, m + 1);
        PutU16(s, static_cast<uint32_t>(markets_[i].instruments.size()));
    }
    return s;
}

} // namespace sim
