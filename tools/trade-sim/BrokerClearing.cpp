// Clearing: fills, what they open and close in an account's positions, their
// fees and closing profits, and the orders that rest until the market meets them.
#include "trade-sim/BrokerSession.h"
#include "trade-sim/TradeWire.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

namespace tradesim {

void WriteTo(int fd, uint32_t word, const std::string* body)
{
    if (fd >= 0)
        WriteFrame(fd, word, body);
}

double BrokerSession::Available() const
{
    return FundsNow().available;
}

BrokerSession::Funds BrokerSession::FundsNow() const
{
    Funds m;
    const std::vector<HeldRow> held = Held();
    m.margin = MarginOf(held);
    m.frozen = FrozenOf(*account_, b_.contracts_);
    for (const HeldRow& r : held) {
        if (!r.contract)
            continue;
        const sim::SimQuote q = b_.market_.CurrentQuote(r.contract->market, r.contract->instrument);
        const double last = q.last > 0 ? q.last / r.contract->divisor : r.prevSettlement;
        m.positionProfit += (r.buy ? 1.0 : -1.0) * (last * r.held - r.positionCost) * r.contract->multiplier;
    }
    for (const auto& [in, amount] : account_->transfers)
        (in ? m.deposit : m.withdrawal) += amount;
    m.equity = Balance() + m.positionProfit;
    // A floating profit is not lent out, a floating loss binds: what is free
    // never exceeds the equity less what is bound.
    m.available = Balance() + std::min(0.0, m.positionProfit) - m.margin - m.frozen.margin - m.frozen.fee;
    m.withdrawable = std::max(0.0, m.available);
    m.risk = m.equity > 0 ? m.margin / m.equity : 0;
    return m;
}

void Filler::SendOrder(const CKestOrderField& o)
{
    const std::string body = Image(o);
    WriteTo(account.fd, Word(kOrderReturn), &body);
}

void Filler::Fill(CKestOrderField& o, const TradeBroker::Contract& c, int volume, double price,
                  const sim::SimMarket& market)
{
    o.TradedVolume += volume;
    o.Status = o.TradedVolume >= o.Volume ? '0' : '1';
    o.SubmitStatus = '3';
    // A fill belongs to the account's trading day, which the broker keeps on the market's.
    const CKestTradeField t = Record(o, c, volume, price, ClockText(market, c.market), account.date);
    std::memcpy(o.TradeNumber, t.TradeId, sizeof o.TradeNumber);

    const int tellings = options.duplicateFills ? 2 : 1;
    for (int i = 0; i < tellings; ++i) {
        if (options.fillNotices) {
            CKestOrderField notice = o;
            notice.Volume = 0;
            notice.TradedVolume = volume;
            notice.RemainVolume = o.Volume - o.TradedVolume;
            notice.Price = price;
            std::memcpy(notice.InsertTime, t.TradeTime, sizeof notice.InsertTime);
            SendOrder(notice);
        } else {
            const std::string body = Image(t);
            WriteTo(account.fd, Word(kTradeReturn), &body);
        }
    }
    for (int i = 0; i < tellings; ++i)
        SendOrder(o);
}

CKestTradeField Filler::Record(const CKestOrderField& o, const TradeBroker::Contract& c, int volume, double price,
                               const std::string& time, uint32_t day)
{
    CKestTradeField t{};
    std::memcpy(t.Code, o.Code, sizeof t.Code);
    std::memcpy(t.OrderRef, o.OrderRef, sizeof t.OrderRef);
    Put(t.TradeId, std::to_string(account.nextTradeId++));
    t.Direction = o.Direction;
    std::memcpy(t.OrderNumber, o.OrderNumber, sizeof t.OrderNumber);
    t.OffsetFlag = o.OffsetFlag;
    t.HedgeFlag = o.HedgeFlag;
    t.Price = price;
    t.Volume = volume;
    Put(t.TradeTime, time);
    account.trades.push_back(t);
    account.dirty = true;
    const double fee = ApplyToPosition(o, c, volume, price, day);
    account.tradeFees.push_back(fee);
    account.fees += fee;
    if (!options.fillsPath.empty()) {
        char line[200];
        std::snprintf(line, sizeof line, "FILL|%s|%s|%c|%c|%.3f|%d|%.2f|%u",
                      o.OrderRef[0] ? Trim(o.OrderRef).c_str() : "-", o.Code, o.Direction, o.OffsetFlag, price,
                      volume, fee, day);
        std::ofstream(options.fillsPath, std::ios::app) << line << "\n";
    }
    return t;
}

void Filler::CancelRest(CKestOrderField& o, const TradeBroker::Contract& c, const sim::SimMarket& market)
{
    account.dirty = true;
    o.Status = '5';
    o.SubmitStatus = '3';
    Put(o.CancelTime, ClockText(market, c.market));
    SendOrder(o);
}

double Filler::ApplyToPosition(const CKestOrderField& o, const TradeBroker::Contract& c, int volume, double price,
                               uint32_t day)
{
    const char side = PositionSide(o);
    Holding* p = FindPosition(account.positions, c.code, side, o.HedgeFlag);
    if (!IsClose(o.OffsetFlag)) {
        if (!p) {
            account.positions.push_back(Holding{c.code, side, o.HedgeFlag, {}});
            p = &account.positions.back();
        }
        p->lots.push_back({price, volume, day});
        return c.Fee(FeeKind::kOpen, price, volume);
    }
    if (!p)
        return c.Fee(FeeKind::kClose, price, volume);
    // Which lots a close takes: where today's close apart, the flag chooses
    // today's or yesterday's; where today's go first, today's then the
    // oldest; elsewhere the oldest first.
    const bool apart = ClosesTodayApart(c.exchange);
    std::vector<int> passes; // 1 today's, 0 yesterday's, 2 any, in turn
    if (apart)
        passes = {o.OffsetFlag == '3' ? 1 : 0};
    else if (ClosesTodayFirst(c.exchange))
        passes = {1, 0};
    else
        passes = {2};
    const double prevSettlement = PrevSettlementOf(market, c, account);
    const double sign = p->direction == '2' ? 1.0 : -1.0;
    int left = volume;
    int64_t closedToday = 0, closedBefore = 0;
    for (int pass : passes)
        for (Lot& lot : p->lots) {
            const bool today = IsTodays(lot, day);
            if (left == 0 || lot.volume == 0 || (pass != 2 && today != (pass == 1)))
                continue;
            const int lots = std::min(lot.volume, left);
            lot.volume -= lots;
            left -= lots;
            Closing k{account.trades.size() - 1, today, lots, lot.price, 0, lot.day, prevSettlement, 0};
            k.profit = sign * (price - lot.price) * c.multiplier * lots;
            k.marked = sign * (price - (today ? lot.price : prevSettlement)) * c.multiplier * lots;
            account.closings.push_back(k);
            account.closeProfit += k.profit;
            account.closeMarked += k.marked;
            (today ? closedToday : closedBefore) += lots;
        }
    std::erase_if(p->lots, [](const Lot& lot) { return lot.volume == 0; });
    // One fee for today's lots and one for the rest (what the broker's checks
    // let through beyond the lots held is charged as a close).
    return (closedToday > 0 ? c.Fee(FeeKind::kCloseToday, price, closedToday) : 0.0) +
           (closedBefore + left > 0 ? c.Fee(FeeKind::kClose, price, closedBefore + left) : 0.0);
}

int64_t Holding::Volume() const
{
    int64_t sum = 0;
    for (const Lot& lot : lots)
        sum += lot.volume;
    return sum;
}

int64_t Holding::VolumeOf(uint32_t day, bool today) const
{
    int64_t sum = 0;
    for (const Lot& lot : lots)
        if (IsTodays(lot, day) == today)
            sum += lot.volume;
    return sum;
}

std::vector<Holding> HoldingsOf(const std::vector<BrokerPosition>& positions, uint32_t yesterday, uint32_t today)
{
    // Entries of the same side of a contract are lots of one position, in order.
    std::vector<Holding> list;
    for (const BrokerPosition& p : positions) {
        const int held = p.yesterday + p.today;
        if (held <= 0)
            continue;
        Holding* h = FindPosition(list, p.code, p.direction, p.hedge);
        if (!h)
            h = &list.emplace_back(Holding{p.code, p.direction, p.hedge, {}});
        const double price = p.openCost / held;
        if (p.yesterday > 0)
            h->lots.push_back({price, p.yesterday, yesterday});
        if (p.today > 0)
            h->lots.push_back({price, p.today, today});
    }
    return list;
}

namespace {

// Trading days back from today to `date` (0 today, -1 the day before, ...).
int DayOffset(const sim::SimMarket& market, uint32_t date)
{
    // The latest trading day not after the date; the days run back in order.
    int newest = 0, oldest = -20000;
    if (market.TradingDate(0) <= date)
        return 0;
    while (newest - oldest > 1) {
        const int middle = oldest + (newest - oldest) / 2;
        (market.TradingDate(middle) <= date ? oldest : newest) = middle;
    }
    return oldest;
}

} // namespace

double SettlementOf(const sim::SimMarket& market, const TradeBroker::Contract& c, uint32_t date)
{
    const int k = DayOffset(market, date);
    // The day before today settles where the quotes say it did.
    if (k == -1)
        return market.Reference(c.market, c.instrument).prevSettlement / c.divisor;
    return market.Settlement(c.market, c.instrument, k) / c.divisor;
}

double PrevSettlementOf(const sim::SimMarket& market, const TradeBroker::Contract& c, uint32_t date)
{
    return SettlementOf(market, c, market.TradingDate(DayOffset(market, date) - 1));
}

double PrevSettlementOf(const sim::SimMarket& market, const TradeBroker::Contract& c, const DayBook& book)
{
    const auto kept = book.prevSettlements.find(c.code);
    return kept != book.prevSettlements.end() ? kept->second : PrevSettlementOf(market, c, book.date);
}

void KeepPrevSettlements(const sim::SimMarket& market, const ContractList& contracts, DayBook& book)
{
    for (const Holding& h : book.positions)
        if (const TradeBroker::Contract* c = FindContractOf(contracts, h.code); c && !book.prevSettlements.count(h.code))
            book.prevSettlements[h.code] = PrevSettlementOf(market, *c, book.date);
}

std::vector<HeldRow> HeldOf(const sim::SimMarket& market, const ContractList& contracts, const DayBook& book,
                            bool settled)
{
    std::vector<HeldRow> rows;
    for (const Holding& p : book.positions) {
        const int64_t held = p.Volume();
        if (held <= 0)
            continue;
        const TradeBroker::Contract* c = FindContractOf(contracts, p.code);
        HeldRow r{&p, c, int(held), int(p.VolumeOf(book.date, false)), int(p.VolumeOf(book.date, true)), 0, 0, 0, 0, 0, 0,
                  p.direction == '2'};
        if (c) {
            r.prevSettlement = PrevSettlementOf(market, *c, book);
            r.settlement = SettlementOf(market, *c, book.date);
        }
        const double sign = r.buy ? 1.0 : -1.0;
        for (const Lot& lot : p.lots) {
            const double basis = IsTodays(lot, book.date) ? lot.price : r.prevSettlement;
            r.openCost += lot.price * lot.volume;
            r.positionCost += basis * lot.volume;
            if (c) {
                r.margin += c->Margin(settled ? r.settlement : basis, lot.volume);
                r.marked += sign * (r.settlement - basis) * c->multiplier * lot.volume;
            }
        }
        rows.push_back(r);
    }
    return rows;
}

double MarginOf(const std::vector<HeldRow>& rows)
{
    double margin = 0;
    for (const HeldRow& r : rows)
        margin += r.margin;
    return margin;
}

// The account's earlier trading days, oldest first, traded by the broker's
// own rules: on each a round trip on one of yesterday's positions' contracts,
// closed some ticks away; on the last also the openings of yesterday's
// positions, so that the history ends holding them.
void TradeBroker::MakeHistory(Account& account) const
{
    const auto& held = options_.yesterdayPositions;
    Account scratch; // trades each day into its own book
    scratch.nextTradeId = account.nextTradeId;
    Filler filler{scratch, options_, market_};
    auto trade = [&](const Contract& c, char direction, char offset, int volume, double price, const char* time, uint32_t day) {
        CKestOrderField o{};
        Put(o.Code, c.code);
        o.Direction = direction;
        o.OffsetFlag = offset;
        o.HedgeFlag = '1';
        filler.Record(o, c, volume, price, time, day);
    };
    for (int k = options_.historyDays; k >= 1; --k) {
        const uint32_t day = market_.TradingDate(-k);
        DayBook next; // begins with what the day before left
        next.positions = std::move(scratch.positions);
        next.date = day;
        static_cast<DayBook&>(scratch) = std::move(next);
        if (!held.empty()) {
            const BrokerPosition& p = held[size_t(k) % held.size()];
            const Contract* c = FindContractOf(contracts_, p.code);
            const int lots = p.yesterday + p.today;
            if (c && lots > 0) {
                const double open = std::round(p.openCost / lots / c->Tick()) * c->Tick();
                static const int kMoves[] = {12, -7, 4}; // ticks between the opening and the closing price
                const bool buy = p.direction == '2';
                trade(*c, buy ? '0' : '1', '0', 1 + k % 2, open, "10:05:00", day);
                trade(*c, buy ? '1' : '0', ClosesTodayApart(c->exchange) ? '3' : '1', 1 + k % 2,
                      open + kMoves[k % 3] * c->Tick(), "14:20:00", day);
            }
        }
        if (k == 1)
            for (const BrokerPosition& p : held)
                if (const Contract* c = FindContractOf(contracts_, p.code); c && p.yesterday + p.today > 0)
                    trade(*c, p.direction == '2' ? '0' : '1', '0', p.yesterday + p.today,
                          p.openCost / (p.yesterday + p.today), "14:50:00", day);
        account.past.push_back(scratch);
    }
    // Each day ends with the balance the next begins with: its own after
    // fees, closings and its positions marked to its settlement.
    double next = account.opening;
    for (auto d = account.past.rbegin(); d != account.past.rend(); ++d) {
        const std::vector<HeldRow> held = HeldOf(market_, contracts_, *d, true);
        double marked = 0;
        for (const HeldRow& r : held)
            marked += r.marked;
        d->opening = next + d->fees - d->closeMarked - marked;
        next = d->opening;
    }
    account.nextTradeId = scratch.nextTradeId;
}

void TradeBroker::RollDay(Account& a) const
{
    if (a.date == 0 || a.date >= market_.TradingDate(0))
        return;
    KeepPrevSettlements(market_, contracts_, a);
    DayBook done = static_cast<const DayBook&>(a);
    done.moved = a.funds - a.opening;
    double end = a.funds - a.fees + a.closeMarked;
    for (const HeldRow& r : HeldOf(market_, contracts_, done, true))
        end += r.marked;
    DayBook next;
    next.date = market_.TradingDate(0);
    next.opening = end;
    next.positions = done.positions; // lots keep their day: yesterday's now
    for (const Holding& h : next.positions)
        if (const Contract* c = FindContractOf(contracts_, h.code))
            next.prevSettlements[h.code] = SettlementOf(market_, *c, done.date);
    a.past.push_back(std::move(done));
    static_cast<DayBook&>(a) = std::move(next);
    a.funds = end;
    // Day orders end with their day.
    a.orders.clear();
    a.working.clear();
    a.partial.clear();
    a.transfers.clear();
    a.dirty = true;
}

int MatchQuote(Filler& filler, CKestOrderField& o, const TradeBroker::Contract& c, const sim::SimMarket& market,
               bool resting, int most)
{
    const sim::SimQuote q = market.CurrentQuote(c.market, c.instrument);
    const bool buy = o.Direction == '0';
    const int32_t limit = int32_t(std::lround(o.Price * c.divisor));
    int filled = 0;
    for (int k = 0; k < sim::SimQuote::kLevels && o.TradedVolume < o.Volume && filled < most; ++k) {
        const int32_t level = buy ? q.asks[k] : q.bids[k];
        const int offered = int(buy ? q.askVolumes[k] : q.bidVolumes[k]);
        if (level <= 0 || offered <= 0 || (!IsMarketOrder(o) && (buy ? level > limit : level < limit)))
            break;
        const int lots = std::min({o.Volume - o.TradedVolume, offered, most - filled});
        filler.Fill(o, c, lots, resting ? o.Price : level / c.divisor, market);
        filled += lots;
    }
    return filled;
}

// Calls visit(order, minute it was accepted in) for the account's working

void TradeBroker::OnClockStep(int from, int to)
{
    FrameBatch batch;
    for (auto& [id, account] : accounts_) {
        Filler filler{*account, options_, market_};
        // The rest of partly filled orders first, at the new quote; what no
        // longer meets it rests like any other order.
        for (int index : account->partial) {
            CKestOrderField& o = account->orders[index];
            const Contract* c = FindContractOf(contracts_, o.Code);
            if (c && (o.Status == '1' || o.Status == '3') && o.Volume > o.TradedVolume)
                MatchQuote(filler, o, *c, market_, false, std::numeric_limits<int>::max());
        }
        account->partial.clear();
        ForEachWorking(*account, [&](CKestOrderField& o, int since) {
            const Contract* c = FindContractOf(contracts_, o.Code);
            if (!c)
                return;
            const auto& instrument = market_.Markets()[c->market].instruments[c->instrument];
            const int minutes = int(market_.TradingMinutes(c->market, instrument.group).size());
            const int32_t limit = int32_t(std::lround(o.Price * c->divisor));
            for (int k = std::max({0, from, since}); k < std::min(to, minutes) && o.TradedVolume < o.Volume; ++k) {
                const sim::SimBar bar = market_.MinuteBar(c->market, c->instrument, 0, k);
                const bool buy = o.Direction == '0';
                // A bar that traded through the limit took the whole order; one
                // that only touched it a part, as the queue at the price allowed.
                const bool through = buy ? bar.low < limit : bar.high > limit;
                const bool touched = buy ? bar.low == limit : bar.high == limit;
                const int left = o.Volume - o.TradedVolume;
                if (through)
                    filler.Fill(o, *c, left, o.Price, market_);
                else if (touched)
                    filler.Fill(o, *c, std::min(left, std::max(1, int(bar.volume / 20))), o.Price, market_);
            }
        });
    }
    SaveState();
}

// A resting order that the quote now meets fills at its own price, as far as
// the book offers, as the exchange matches an order waiting in its book; the
// rest of an order filled in part by the partial-fill fault waits for the
// clock's step.
void TradeBroker::OnQuoteStep()
{
    FrameBatch batch;
    for (auto& entry : accounts_) {
        // A name, not a binding: clang before 16 lets no lambda capture a structured binding.
        auto& account = entry.second;
        Filler filler{*account, options_, market_};
        const std::vector<int>& partial = account->partial;
        ForEachWorking(*account, [&](CKestOrderField& o, int) {
            const int index = int(&o - account->orders.data());
            if (IsMarketOrder(o) || std::find(partial.begin(), partial.end(), index) != partial.end())
                return;
            const Contract* c = FindContractOf(contracts_, o.Code);
            if (c && !options_.closedExchange && market_.State(c->market) == 2 && market_.TradingNow(c->market, c->instrument))
                MatchQuote(filler, o, *c, market_, true, std::numeric_limits<int>::max());
        });
    }
    SaveState();
}


} // namespace tradesim
