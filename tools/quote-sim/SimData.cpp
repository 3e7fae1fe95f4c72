// The data replies of quote-sim, generated from the simulated market's path:
// trend, ticks, second ticks, K-lines, weights, history trend, sorted lists
// and messages.
#include "quote-sim/SimServices.h"

#include "platform/Text.h"

#include <algorithm>
#include <cstring>

namespace sim {

namespace {

constexpr uint8_t kTrend = 10, kSecondTicks = 11, kKLines = 12, kWeights = 18, kTicks = 20, kHistoryTrend = 31,
                  kSortedList = 101, kMessages = 120;
constexpr size_t kMessageRecord = 234, kMessagePathAt = 106;

void PutF32(std::string& s, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    PutU32(s, bits);
}

void PutF64(std::string& s, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    PutU32(s, static_cast<uint32_t>(bits));
    PutU32(s, static_cast<uint32_t>(bits >> 32));
}

uint32_t BarTimeOf(int year, int month, int day, int hour, int minute)
{
    return (uint32_t(minute) & 0x3F) | (uint32_t(hour) & 0x1F) << 6 | (uint32_t(day) & 0x1F) << 11 |
           (uint32_t(month) & 0x0F) << 16 | (uint32_t(year) & 0xFFF) << 20;
}

// Trading date plus a minute of day that may run past midnight, as calendar fields.
uint32_t CalendarBarTime(uint32_t yyyymmdd, int minuteOfDay)
{
    int y = static_cast<int>(yyyymmdd / 10000), m = static_cast<int>(yyyymmdd / 100 % 100),
        d = static_cast<int>(yyyymmdd % 100);
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int extra = minuteOfDay / 1440; extra > 0; --extra) {
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        if (++d > kDays[m - 1] + (m == 2 && leap)) {
            d = 1;
            if (++m > 12) {
                m = 1;
                ++y;
            }
        }
    }
    const int inDay = minuteOfDay % 1440;
    return BarTimeOf(y, m, d, inDay / 60, inDay % 60);
}

uint32_t TickTimeOf(uint32_t yyyymmdd, int minuteOfDay, int second)
{
    const uint32_t month = yyyymmdd / 100 % 100, day = yyyymmdd % 100;
    return (uint32_t(second) & 0x3F) | (uint32_t(minuteOfDay % 60) & 0x3F) << 6 |
           (uint32_t(minuteOfDay / 60) & 0x3F) << 12 | (day & 0x1F) << 18 | (month & 0x0F) << 23;
}

std::string CodeField(const std::string& code, size_t width)
{
    std::string s;
    PutText(s, code, width);
    return s;
}

std::string TickRecord(const SimTick& t, uint32_t date, bool turnoverMarket)
{
    std::string s;
    PutU32(s, TickTimeOf(date, t.minute, t.second));
    s.push_back(static_cast<char>(t.side == 0 ? 1 : 2));
    PutU32(s, static_cast<uint32_t>(t.price));
    PutF64(s, t.volume);
    if (turnoverMarket)
        PutF32(s, static_cast<float>(t.turnover));
    else
        PutU32(s, t.openInterest);
    return s;
}

// Minutes of the period code of a K-line request; 0 for daily bars.
int PeriodMinutes(uint8_t period)
{
    switch (period) {
    case 4: return 5;
    case 7: return 60;
    case 8: return 0;
    default: return 1;
    }
}

} // namespace

namespace {

// The fields an index's trend point and history record share: the price, the
// equal-weighted change, the day's volume and turnover so far, and the breadth.
void PutIndexPoint(std::string& out, const SimBreadth& breadth, int32_t close, double volume, double turnover)
{
    PutU32(out, static_cast<uint32_t>(close));
    PutU32(out, static_cast<uint32_t>(breadth.unweightedChange));
    PutF64(out, volume);
    PutF64(out, turnover);
    PutU16(out, breadth.advancing);
    PutU16(out, breadth.declining);
}

} // namespace

void MarketServices::InstallDataReplies()
{
    // Looks up the market and instrument of a request; false when unknown.
    struct Target {
        int market = -1, instrument = -1;
    };
    auto find = [this](const std::string& r, size_t idAt, size_t codeAt) {
        Target t;
        t.market = market_.FindMarket(static_cast<uint16_t>(GetU16(r, idAt)));
        t.instrument = market_.FindInstrument(t.market, GetText(r, codeAt, 21));
        return t;
    };
    auto on = [this](uint8_t command, std::function<Parts(const std::string&)> make) {
        server_.SetHandler(command, [this, command, make](Session& s, const Frame& f) {
            Serve(s, command, [&] { return make(f.payload); });
        });
    };
    // A night market's minutes before its day session fall on the evening
    // before the trading day (and past midnight on the day after it).
    auto BarTimeOfMinute = [this](int m, int day, int minute) {
        constexpr int kDaySession = 33 * 60;
        if (minute == 0 || market_.Markets()[m].dayEnd < 2400)
            return CalendarBarTime(market_.TradingDate(day), minute);
        if (minute >= kDaySession)
            return CalendarBarTime(market_.TradingDate(day), minute - 24 * 60);
        return CalendarBarTime(market_.TradingDate(day - 1), minute);
    };
    auto isIndex = [this](const Target& t) {
        const SimMarketInfo& m = market_.Markets()[t.market];
        return m.groups[m.instruments[t.instrument].group].type == 10;
    };
    auto turnoverMarket = [this](int m) { return market_.Markets()[m].type == 0 || market_.Markets()[m].type == 6; };

    on(kTrend, [=, this](const std::string& r) {
        const Target t = find(r, 0, 2);
        std::string head = r.substr(0, 2) + CodeField(GetText(r, 2, 21), 23);
        if (t.instrument < 0)
            return Parts{head + '\0'};
        const SimInstrument& in = market_.Markets()[t.market].instruments[t.instrument];
        const bool index = isIndex(t);
        head.push_back(index ? '\2' : '\0'); // the index form carries the breadth
        std::string extra;
        const SimReference ref = market_.Reference(t.market, t.instrument);
        const int32_t prevClose = ref.prevClose;
        PutU32(extra, static_cast<uint32_t>(ref.prevClose));
        PutU32(extra, static_cast<uint32_t>(ref.prevSettlement));
        PutU32(extra, ref.prevOpenInterest);
        // The day so far, to the trade the pushes have shown.
        const SimToday today = market_.Today(t.market, t.instrument);
        PutF32(extra, static_cast<float>(today.sellVolume));
        PutF32(extra, static_cast<float>(today.buyVolume));
        PutU32(extra, static_cast<uint32_t>(today.ticks.size())); // the average so far is over its trades
        // Point 0 is the pre-opening point, point k + 1 the minute k. Nothing
        // trades before the open: the pre-opening point has no range, or the
        // terminal would take yesterday's close into today's high or low.
        std::string points;
        double volume = 0, turnover = 0, bought = 0;
        size_t tick = 0;
        const size_t first = GetU16(r, 23);
        for (size_t k = 0; k <= today.minutes.size(); ++k) {
            const SimBar b = k == 0 ? SimBar{0, 0, 0, 0, 0, prevClose, 0, 0, ref.prevOpenInterest}
                                    : today.minutes[k - 1];
            volume += b.volume;
            turnover += b.turnover;
            for (; k > 0 && tick < today.ticks.size() && today.ticks[tick].minute == b.minute; ++tick)
                if (today.ticks[tick].side == 0)
                    bought += today.ticks[tick].lastVolume;
            if (k < first)
                continue;
            if (index) {
                PutIndexPoint(points, market_.Breadth(t.market, t.instrument, 0, b.minute, b.close, prevClose), b.close,
                              volume, turnover);
                PutU32(points, static_cast<uint32_t>(b.open));
                PutU32(points, static_cast<uint32_t>(b.high));
                PutU32(points, static_cast<uint32_t>(b.low));
                PutU32(points, 0);
                continue;
            }
            PutU32(points, static_cast<uint32_t>(b.close));
            PutU32(points, b.openInterest);
            PutF64(points, volume);
            PutF64(points, turnover);
            PutU32(points, static_cast<uint32_t>(b.open));
            PutU32(points, static_cast<uint32_t>(b.high));
            PutU32(points, static_cast<uint32_t>(b.low));
            PutF32(points, static_cast<float>(bought));
            PutU32(points, static_cast<uint32_t>(volume > 0 ? SimMarket::AverageOf(in, volume, turnover) : b.close));
        }
        return PartsWithHead(head, points, 44, extra);
    });

    auto ticks = [=, this](const std::string& r, size_t headSize, bool lastOnly) {
        const Target t = find(r, 0, 2);
        std::string head = r.substr(0, 23);
        head.resize(headSize, '\0');
        if (t.instrument < 0)
            return Parts{head};
        const std::vector<SimTick> all = market_.Ticks(t.market, t.instrument);
        const size_t wanted = GetU32(r, 23);
        const size_t from = lastOnly ? all.size() - std::min(all.size(), wanted) : std::min<size_t>(wanted, all.size());
        if (!lastOnly) {
            std::string total;
            PutU32(total, static_cast<uint32_t>(all.size()));
            head.replace(29, 4, total);
        }
        // At most the number asked for (and the configured batch) per answer.
        size_t limit = lastOnly ? all.size() : GetU16(r, 27);
        if (options_.tickBatch > 0)
            limit = std::min(limit, options_.tickBatch);
        std::string records;
        for (size_t i = from; i < all.size() && i - from < limit; ++i)
            records += TickRecord(all[i], market_.ClockDate(t.market), turnoverMarket(t.market));
        return PartsWithHead(head, records, 21);
    };
    on(kTicks, [=](const std::string& r) { return ticks(r, 33, false); });
    on(kSecondTicks, [=](const std::string& r) { return ticks(r, 27, true); });

    on(kKLines, [=, this](const std::string& r) {
        const Target t = find(r, 1, 3);
        std::string head = r.substr(0, 28);
        head.resize(28, '\0');
        if (t.instrument < 0)
            return Parts{head};
        const uint8_t period = static_cast<uint8_t>(r[0]);
        const uint32_t after = GetU32(r, 30), before = GetU32(r, 36);
        const std::vector<SimBar> bars = market_.Bars(t.market, t.instrument, PeriodMinutes(period), 2000);
        std::vector<std::string> picked;
        for (const SimBar& b : bars) {
            // Finished days only: the terminal builds today's bars from the
            // trend and the quote, and keeps the answer as history.
            if (b.day == 0)
                continue;
            const uint32_t time = BarTimeOfMinute(t.market, b.day, b.minute);
            if ((after != 0 && time < after) || (before != 0 && time > before))
                continue;
            std::string w(2, '\0');
            PutU32(w, time);
            PutU32(w, static_cast<uint32_t>(b.close));
            PutU32(w, static_cast<uint32_t>(b.open));
            PutU32(w, static_cast<uint32_t>(b.high));
            PutU32(w, static_cast<uint32_t>(b.low));
            PutF64(w, b.volume);
            PutU32(w, b.openInterest);
            PutF32(w, static_cast<float>(b.turnover));
            PutU32(w, static_cast<uint32_t>(b.average));
            PutF32(w, static_cast<float>(b.volume / 2));
            picked.push_back(w);
        }
        // The newest bars up to the number asked for, oldest first.
        const size_t asked = GetU32(r, 24);
        std::string records;
        for (size_t i = picked.size() - std::min(picked.size(), asked); i < picked.size(); ++i)
            records += picked[i];
        return PartsWithHead(head, records, 46);
    });

    on(kWeights, [=, this](const std::string& r) {
        const Target t = find(r, 0, 6);
        std::string head = r.substr(0, 27);
        head.resize(27, '\0');
        std::string records;
        // The 36-byte records of the .wgt file: date, bonus, rights, rights
        // price, dividend, transfer (shares per 10 x 10000, prices as integers),
        // total and floating capital, and a word the terminal does not read.
        if (t.instrument >= 0) {
            const std::vector<SimRightsEvent>& events = SimMarket::RightsEvents();
            for (auto e = events.rbegin(); e != events.rend(); ++e) {
                const uint32_t date = market_.TradingDate(e->day - market_.DayNumber(0));
                PutU32(records, BarTimeOf(int(date / 10000), int(date / 100 % 100), int(date % 100), 0, 0));
                PutU32(records, e->bonusPer10);
                PutU32(records, 0);
                PutU32(records, 0);
                PutU32(records, e->dividendPer10);
                PutU32(records, e->transferPer10);
                PutU32(records, 500000);
                PutU32(records, 400000);
                PutU32(records, 0);
            }
        }
        return PartsWithHead(head, records, 36);
    });

    on(kHistoryTrend, [=, this](const std::string& r) {
        const Target t = find(r, 0, 2);
        std::string head = r.substr(0, 27);
        head.resize(28, '\0'); // ordinary form
        if (t.instrument < 0)
            return Parts{head};
        const bool index = isIndex(t);
        if (index)
            head[27] = '\2';
        // A market that trades at night names a trading day by the date its night began on.
        const int nightShift = market_.Markets()[t.market].dayEnd >= 2400 ? 1 : 0;
        auto dateOf = [&](int d) { return CalendarBarTime(market_.TradingDate(d - nightShift), 0); };
        const uint32_t date = GetU32(r, 23);
        int day = 0;
        while (day > -400 && dateOf(day) > date)
            --day;
        if (dateOf(day) != date)
            return Parts{head};
        const SimInstrument& in = market_.Markets()[t.market].instruments[t.instrument];
        const std::vector<SimBar> minutes = market_.Day(t.market, t.instrument, day);
        // The day's references: the day before's close and settlement, its opening interest.
        const std::vector<SimBar> before = market_.Day(t.market, t.instrument, day - 1);
        const int32_t prevClose = before.empty() ? 0 : before.back().close;
        std::string extra;
        PutU32(extra, static_cast<uint32_t>(prevClose));
        PutU32(extra, static_cast<uint32_t>(market_.SettlementPriced(t.market, t.instrument)
                                                ? market_.Settlement(t.market, t.instrument, day - 1)
                                                : prevClose));
        PutU32(extra, market_.OpeningInterest(t.market, t.instrument, day));
        PutF32(extra, 0);
        PutF32(extra, 0);
        // A stored day is laid out as today's trend: the pre-opening point at
        // the previous close and opening interest, then a point a minute.
        std::string records;
        if (index)
            PutIndexPoint(records, market_.Breadth(t.market, t.instrument, day, 0, prevClose, prevClose), prevClose, 0, 0);
        else {
            PutU32(records, static_cast<uint32_t>(prevClose));
            PutU32(records, static_cast<uint32_t>(prevClose));
            PutU32(records, market_.OpeningInterest(t.market, t.instrument, day));
            PutF64(records, 0);
            PutF64(records, 0);
            PutF64(records, 0);
        }
        double volume = 0, turnover = 0;
        for (const SimBar& b : minutes) {
            volume += b.volume;
            turnover += b.turnover;
            if (index) {
                PutIndexPoint(records, market_.Breadth(t.market, t.instrument, day, b.minute, b.close, prevClose), b.close,
                              volume, turnover);
                continue;
            }
            PutU32(records, static_cast<uint32_t>(b.close));
            // The day's average price so far, as the live trend's points carry it.
            PutU32(records, static_cast<uint32_t>(SimMarket::AverageOf(in, volume, turnover)));
            PutU32(records, b.openInterest);
            PutF64(records, volume);
            PutF64(records, turnover);
            PutF64(records, volume / 2);
        }
        return PartsWithHead(head, records, index ? 28 : 36, extra);
    });

    // One record per instrument asked, in the order asked, laid out by the
    // sort code (bytes 0-3 name the instrument), at the quote the pushes show,
    // so that a sort orders what the terminal shows; the relative-strength
    // code starts with the two stock indices' last and previous close.
    on(kSortedList, [this](const std::string& r) {
        const uint8_t code = r.empty() ? 0 : static_cast<uint8_t>(r[0]);
        std::vector<std::pair<int, int>> wanted;
        if (GetU32(r, 1) == 1) {
            const int m = market_.FindMarket(static_cast<uint16_t>(GetU16(r, 5)));
            const uint32_t group = GetU16(r, 7);
            for (size_t i = 0; m >= 0 && i < market_.Markets()[m].instruments.size(); ++i)
                if (group == 0xFFFF || market_.Markets()[m].instruments[i].group == group)
                    wanted.emplace_back(m, static_cast<int>(i));
        } else {
            const size_t count = GetU16(r, 5);
            for (size_t i = 0; i < count && 9 + 4 * i + 4 <= r.size(); ++i) {
                const int m = market_.FindMarket(static_cast<uint16_t>(GetU16(r, 9 + 4 * i)));
                const int index = static_cast<int>(GetU16(r, 11 + 4 * i));
                if (m >= 0 && index < static_cast<int>(market_.Markets()[m].instruments.size()))
                    wanted.emplace_back(m, index);
            }
        }
        if (options_.sortedListShortBy >= wanted.size())
            wanted.clear();
        else
            wanted.resize(wanted.size() - options_.sortedListShortBy);
        std::string records;
        if (code == 17)
            for (uint16_t id : {uint16_t(1000), uint16_t(1001)}) {
                const int m = market_.FindMarket(id);
                PutU32(records, 0);
                PutU32(records, static_cast<uint32_t>(m >= 0 ? market_.CurrentQuote(m, 0).last : 0));
                PutU32(records, static_cast<uint32_t>(m >= 0 ? market_.PreviousClose(m, 0) : 0));
            }
        for (auto [m, i] : wanted)
            records += SortedListRecord(code, m, i);
        return PartsWithHead(std::string(1, static_cast<char>(code)), records, 1);
    });

    on(kMessages, [](const std::string& r) {
        const uint32_t subtype = GetU16(r, 0), after = GetU32(r, 4);
        std::string records;
        uint32_t count = 0;
        for (uint32_t n = 1; n <= 3; ++n) {
            const uint32_t id = subtype * 100 + n;
            if (subtype != 1 && id <= after)
                continue;
            std::string rec;
            PutU32(rec, id);
            PutText(rec, (subtype == 1 ? u8"系统消息 "_gbk : u8"实时消息 "_gbk) + std::to_string(n), kMessagePathAt - 4);
            // The page that info-sim serves for the message.
            PutText(rec, (subtype == 1 ? "msg/sys" : "msg/rt") + std::to_string(id) + ".html",
                    kMessageRecord - kMessagePathAt);
            records += rec;
            ++count;
        }
        std::string head;
        PutU16(head, subtype);
        head.append(6, '\0');
        PutU32(head, count);
        return Parts{head + records};
    });
}

std::string MarketServices::SortedListRecord(uint8_t code, int m, int i) const
{
    const SimQuote q = market_.CurrentQuote(m, i);
    const int32_t reference = market_.SettlementPriced(m, i) ? q.prevSettlement : q.prevClose;
    // The last minute's volume and the close five minutes back.
    auto recent = [&](int back, bool volume) {
        const std::vector<SimBar> day = market_.Day(m, i, 0);
        if (day.empty())
            return volume ? 0.0 : static_cast<double>(q.prevClose);
        const SimBar& b = day[day.size() > static_cast<size_t>(back) ? day.size() - 1 - back : 0];
        return volume ? b.volume : static_cast<double>(b.close);
    };
    // Options answer the figures of their model; other instruments have none.
    auto figures = [&] {
        int um = -1, ui = -1;
        return market_.UnderlyingOf(m, i, um, ui) ? market_.LiveOptionFigures(m, i) : SimOptionFigures{};
    };
    double bidVolume = 0, askVolume = 0;
    for (int k = 0; k < SimQuote::kLevels; ++k) {
        bidVolume += q.bidVolumes[k];
        askVolume += q.askVolumes[k];
    }
    std::string rec;
    PutU16(rec, market_.Markets()[m].id);
    PutU16(rec, static_cast<uint32_t>(i));
    auto i32 = [&](int32_t v) { PutU32(rec, static_cast<uint32_t>(v)); };
    auto f64 = [&](double v) { PutF64(rec, v); };
    switch (code) {
    case 0: i32(q.prevClose); break;
    case 23: i32(q.prevSettlement); break;
    case 1: i32(q.open); break;
    case 2: i32(q.high); break;
    case 3: i32(q.low); break;
    case 4: i32(q.last); break;
    case 21: case 12: i32(q.average); break;       // settlement so far, the day's average
    case 8: i32(q.bids[0]); break;
    case 9: i32(q.asks[0]); break;
    case 22: i32(static_cast<int32_t>(q.openInterest)); break;
    case 24: i32(static_cast<int32_t>(q.prevOpenInterest)); break;
    case 5: f64(q.volume); break;
    case 6: f64(q.turnover); break;
    case 7: f64(recent(0, true)); break;
    case 10: f64(q.bidVolumes[0]); break;
    case 11: f64(q.askVolumes[0]); break;
    case 30: f64(figures().historicalVolatility); break;
    case 31: f64(figures().impliedVolatility); break;
    case 32: f64(figures().delta); break;
    case 13: i32(q.high); i32(q.low); i32(reference); break;
    case 14: case 15: case 17: i32(q.last); i32(reference); break;
    case 25: i32(q.last); i32(static_cast<int32_t>(recent(5, false))); break;
    case 26: i32(static_cast<int32_t>(q.openInterest)); i32(static_cast<int32_t>(q.prevOpenInterest)); break;
    case 16: f64(q.volume); f64(q.referenceVolume); break;
    case 18: f64(bidVolume); f64(askVolume); break;
    case 37: i32(q.last); i32(q.prevSettlement); f64(figures().delta); break;
    default: i32(q.last); i32(reference); break;
    }
    return rec;
}

} // namespace sim
