// The exchange's and the broker's rules for an order: ticks, limits, closable
// lots, position limits, and what a working order binds.
#include "trade-sim/BrokerBooks.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace tradesim {

// strchr also finds the terminator that ends the set, so '\0' is ruled out first. A field missing
// from a request is stored as 0 and fails here.
bool InSet(char c, const char* set)
{
    return c != '\0' && std::strchr(set, c) != nullptr;
}

std::string Trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(' ') - a + 1);
}

void PutU32(std::string& s, uint32_t v)
{
    // Low byte first whatever the host's order: 0x01020304 goes out as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>(v >> (8 * i)));
}

// Returns a pointer the list still owns, or null for an unknown code, which callers must test
// before use.
const TradeBroker::Contract* FindContractOf(const std::vector<std::unique_ptr<TradeBroker::Contract>>& list,
                                            const std::string& code)
{
    for (const auto& c : list)
        if (c->code == code)
            return c.get();
    return nullptr;
}

std::string ClockText(const sim::SimMarket& market, int m)
{
    const uint32_t t = market.ClockTime(m);
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", t / 10000 % 24, t / 100 % 100, t % 100);
    return text;
}

bool IsClose(char offset)
{
    return offset != '0';
}

bool IsMarketOrder(const CKestOrderField& o)
{
    // Everything but '2' counts as a market order, an unset type too, so Insert checks the type's
    // range separately.
    return o.PriceType != '2';
}

// The position an order opens or closes: buy opens long and closes short.
char PositionSide(const CKestOrderField& o)
{
    const bool buy = o.Direction == '0';
    // Selling with a closing offset gives '2', the long side; buying with one gives '3'.
    return IsClose(o.OffsetFlag) ? (buy ? '3' : '2') : (buy ? '2' : '3');
}

Holding* FindPosition(std::vector<Holding>& list, const std::string& code, char side, char hedge)
{
    for (Holding& p : list)
        if (p.code == code && p.direction == side && p.hedge == hedge)
            return &p;
    return nullptr;
}


// A limit order binds funds at its own price. A market order has none, so it is taken at the worst
// price the day allows, the upper limit for a buy and the lower for a sell, or at the best
// opposite quote where no limit is set.
double FreezePrice(const CKestOrderField& o, const TradeBroker::Contract& c, const sim::SimMarket& market)
{
    if (!IsMarketOrder(o))
        return o.Price;
    const sim::SimReference r = market.Reference(c.market, c.instrument);
    const bool buy = o.Direction == '0';
    const int32_t limit = buy ? r.upperLimit : r.lowerLimit;
    const sim::SimQuote q = market.CurrentQuote(c.market, c.instrument);
    const int32_t raw = limit > 0 ? limit : buy ? q.asks[0] : q.bids[0];
    return raw / c.divisor;
}

FeeKind CloseFeeKind(const CKestOrderField& o)
{
    return o.OffsetFlag == '3' ? FeeKind::kCloseToday : FeeKind::kClose;
}

Frozen FrozenOf(const TradeBroker::Account& a, const std::vector<std::unique_ptr<TradeBroker::Contract>>& contracts)
{
    Frozen frozen;
    // Worked out anew from the working orders, at the price stored when each was accepted. An
    // order for 5 lots with 2 traded still binds 3; a closing order binds its fee but no margin.
    for (const TradeBroker::Account::Working& w : a.working) {
        const CKestOrderField& o = a.orders[size_t(w.index)];
        const TradeBroker::Contract* c = FindContractOf(contracts, o.Code);
        if (!c || (o.Status != '3' && o.Status != '1'))
            continue;
        const int64_t left = int64_t(o.Volume) - o.TradedVolume;
        if (!IsClose(o.OffsetFlag))
            frozen.margin += c->Margin(w.frozenPrice, left);
        frozen.fee += c->Fee(IsClose(o.OffsetFlag) ? CloseFeeKind(o) : FeeKind::kOpen, w.frozenPrice, left);
    }
    return frozen;
}

// Lots held less those that working closes of the same side already claim: 10 held and a working
// close of 4 with 1 traded leave 7. Where the exchange closes today's lots apart, today's and
// older lots are counted separately. Insert must call this before it lists the new order, or the
// order would count against itself.
int Closable(TradeBroker::Account& a, const CKestOrderField& o, const std::string& exchange)
{
    const Holding* p = FindPosition(a.positions, o.Code, PositionSide(o), o.HedgeFlag);
    if (!p)
        return 0;
    const bool apart = ClosesTodayApart(exchange);
    const bool today = o.OffsetFlag == '3';
    int64_t held = apart ? p->VolumeOf(a.date, today) : p->Volume();
    ForEachWorking(a, [&](const CKestOrderField& w, int) {
        if (IsClose(w.OffsetFlag) && std::strcmp(w.Code, o.Code) == 0 && PositionSide(w) == PositionSide(o) &&
            (!apart || (w.OffsetFlag == '3') == today))
            held -= w.Volume - w.TradedVolume;
    });
    return int(std::clamp<int64_t>(held, 0, std::numeric_limits<int>::max()));
}

// What a new opening order would bring the side's position to, with the
// opening orders still working.
int64_t PositionAfter(TradeBroker::Account& a, const CKestOrderField& o)
{
    // Working closes are not deducted, as they may never trade. With 6 held, a working opening of
    // 5 with 2 traded and a new order for 4, the result is 6 + 3 + 4 = 13.
    const Holding* p = FindPosition(a.positions, o.Code, PositionSide(o), o.HedgeFlag);
    int64_t held = p ? p->Volume() : 0;
    ForEachWorking(a, [&](const CKestOrderField& w, int) {
        if (!IsClose(w.OffsetFlag) && std::strcmp(w.Code, o.Code) == 0 && PositionSide(w) == PositionSide(o))
            held += w.Volume - w.TradedVolume;
    });
    return held + o.Volume;
}

int64_t MostLots(const TradeBroker::Contract& c, bool marketOrder)
{
    // -1 means no bound is known, while 0 for a market order means that the contract takes none.
    if (marketOrder)
        return c.terms->maxMarketVolume;
    return c.maxVolume > 0 ? int64_t(c.maxVolume) : -1;
}

bool OnTick(double price, const TradeBroker::Contract& c)
{
    const double raw = price * c.divisor;
    // Compares with the nearest whole number of ticks, with slack for binary fractions. At divisor
    // 10 and tick 2, 3500.2 becomes 35002 and passes; 3500.1 becomes 35001, one away from 35002,
    // and fails.
    return std::fabs(raw - double(std::llround(raw / c.tick)) * c.tick) < 1e-6 * std::max(1.0, std::fabs(raw));
}

bool WithinLimits(double price, const TradeBroker::Contract& c, const sim::SimMarket& market)
{
    const sim::SimReference r = market.Reference(c.market, c.instrument);
    const double raw = price * c.divisor, slack = 1e-6 * std::max(1.0, std::fabs(raw));
    // A limit of 0 or less is not set and does not bind. A price of 0 passes Insert's field check
    // and is refused here.
    return raw > 0 && (r.upperLimit <= 0 || raw <= r.upperLimit + slack) && (r.lowerLimit <= 0 || raw >= r.lowerLimit - slack);
}

} // namespace tradesim
