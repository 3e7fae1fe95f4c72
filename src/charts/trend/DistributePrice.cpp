/*
 * Loads one day's trades for an instrument and sorts their volume two ways: by price into bars,
 * and by the change in open interest into the nature totals. LoadTicks keeps a private copy of the
 * ticks, and Build then works only on that copy. Build first turns each tick's open interest into
 * a change, then makes one pass that feeds both the bars and the totals. Since that step
 * overwrites the copy, each Build needs a fresh LoadTicks before it.
 */
#include "charts/trend/DistributePrice.h"
#include "charts/trend/TickData.h"

#include "marketdata/DataAccess.h"
#include "marketdata/DataRecords.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "pages/ViewAttr.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace {

// Every addition truncates the running total to an unsigned integer.
template <class T>
void AddTruncated(T& total, double amount)
{
    // Fractions are lost on each call, not at the end: adding 2.5 twice to 0 gives 4.
    const double sum = std::trunc(double(total) + amount);
    // For a 64-bit total this rounds up to 2^64, so the test below must be >= to keep the cast in
    // range.
    const double most = double(std::numeric_limits<T>::max());
    total = sum <= 0 ? 0 : sum >= most ? std::numeric_limits<T>::max() : static_cast<T>(sum);
}

// A side other than 1 or 2 gives half to each, truncated apart: a volume of 5 adds 2 to sell and 2
// to buy.
void Split(PriceBar& bar, uint8_t side, double volume)
{
    if (side == 1) {
        AddTruncated(bar.buy, volume);
    } else if (side == 2) {
        AddTruncated(bar.sell, volume);
    } else {
        AddTruncated(bar.sell, volume / 2);
        AddTruncated(bar.buy, volume / 2);
    }
}

}  // namespace

CDistributePrice::~CDistributePrice() { delete[] ticks_; }

bool CDistributePrice::LoadTicks(const TickRecord* ticks, int n, const VIEW_ATTR_15& attr)
{
    // Without a name-table entry the earlier decimals and divisor stay in force.
    if (const NameTableEntry* e = InstrumentEntry(attr.Instrument)) {
        decimals = std::clamp<int>(e->decimals, 0, 8);
        divisor = static_cast<float>(e->priceDivisor ? e->priceDivisor : 1);
    }
    n = std::max(0, n);
    // The buffer is reused while it is large enough, so a reload of similar size allocates
    // nothing.
    if (!ticks_ || capacity_ < n) {
        delete[] ticks_;
        ticks_ = nullptr;
        // Reset before allocating, so that a failure leaves an empty model and Build returns at
        // once.
        capacity_ = count_ = 0;
        // A third is kept spare, with a floor of 120: 1000 ticks reserve 1330, and 50 reserve 120.
        const int cap = std::max(n * 133 / 100, 120);
        ticks_ = new (std::nothrow) TickRecord[cap]();
        if (!ticks_) {
            ShowBox(nullptr, u8"内存不足，图形无法显示。"_gbk, u8"错误", MB_ICONERROR);
            return false;
        }
        capacity_ = cap;
    }
    if (ticks && n > 0)
        std::memcpy(ticks_, ticks, sizeof(TickRecord) * n);
    // Null ticks count as none even when n is positive; the load still succeeds and Build yields
    // no bars.
    count_ = ticks ? n : 0;
    return true;
}

// Adds the trade to its price's bar, creating the bar if needed, and returns the truncated volume
// that Build sums. The bars stay in ascending price order without duplicates.
uint32_t CDistributePrice::AddTrade(const TickRecord& trade, int32_t reference)
{
    // Highest price first: today's trades mostly land near the top.
    auto it = bars.end();
    while (it != bars.begin()) {
        auto below = std::prev(it);
        if (below->price == trade.price) {
            Split(*below, trade.side, trade.volume);
            return static_cast<uint32_t>(std::max(0.0, std::trunc(trade.volume)));
        }
        // The walk stops below the gap, leaving the iterator at the next higher bar. With bars at
        // 100 and 102, a trade at 101 is inserted before 102.
        if (below->price < trade.price)
            break;
        it = below;
    }
    PriceBar bar{trade.price, 0, 0, static_cast<uint8_t>(trade.price > reference ? 1 : trade.price == reference ? 2 : 3)};
    Split(bar, trade.side, trade.volume);
    bars.insert(it, bar);
    return static_cast<uint32_t>(std::max(0.0, std::trunc(trade.volume)));
}

int CDistributePrice::CalcMaxBarVolume(uint32_t& largest) const
{
    // Both sides are summed in 64 bits and capped, so two large halves cannot wrap. No bars give
    // 0.
    largest = 0;
    for (const PriceBar& b : bars)
        largest = std::max<uint32_t>(largest, static_cast<uint32_t>(std::min<uint64_t>(uint64_t(b.sell) + b.buy, 0xFFFFFFFFu)));
    return static_cast<int>(bars.size());
}

// Ticks holding 500, 530, 510 after a previous 480 become 20, 30, -20. The signed values stay in
// changes_, which Build reads; the copy gets them as 32-bit patterns.
void CDistributePrice::ToOpenInterestChanges(STKPTR instrument)
{
    changes_.assign(static_cast<size_t>(count_), 0);
    for (int i = count_ - 1; i >= 1; --i)
        changes_[i] = int64_t(ticks_[i].extra) - int64_t(ticks_[i - 1].extra);
    if (count_ > 0) {
        const TMarketData* m = instrument.IsValid() && instrument.market < MarketCount ? Markets[instrument.market] : nullptr;
        const uint32_t previous = m && m->quotes ? m->quotes[instrument.index].prevOpenInterest : 0;
        changes_[0] = int64_t(ticks_[0].extra) - int64_t(previous);
    }
    // The copy holds the changes from here on, as the page expects.
    for (int i = 0; i < count_; ++i)
        ticks_[i].extra = static_cast<uint32_t>(static_cast<int32_t>(changes_[i]));
}

void CDistributePrice::Build(const VIEW_ATTR_15& attr)
{
    if (!ticks_)
        return;
    const NameTableEntry* e = InstrumentEntry(attr.Instrument);
    if (e) {
        decimals = std::clamp<int>(e->decimals, 0, 8);
        divisor = static_cast<float>(e->priceDivisor ? e->priceDivisor : 1);
    }
    const int32_t reference = GetPrevPrice(e);
    bars.clear();
    std::memset(natures, 0, sizeof natures);
    totalVolume = 0;
    const int64_t U = e && e->volumeUnit ? e->volumeUnit : 1;
    // Must run before the loop, which takes each tick's change from changes_.
    ToOpenInterestChanges(attr.Instrument);

    for (int i = 0; i < count_; ++i) {
        const TickRecord& t = ticks_[i];
        AddTruncated(totalVolume, AddTrade(t, reference));
        const double V = t.volume;
        const int64_t Q = changes_[i];
        // Division drops the remainder, so a change smaller than one volume unit counts as no
        // change.
        const int64_t q = Q / U;
        const int64_t v = static_cast<int64_t>(std::trunc(V / U));
        auto both = [&](NatureTotal a, NatureTotal b, double amount) {
            AddTruncated(natures[a], amount / 2);
            AddTruncated(natures[b], amount / 2);
        };
        // The rest is the volume beyond the change. It is skipped when the change is larger, as a
        // negative rest would reduce the total.
        const bool restCounts = std::fabs(V) >= std::fabs(double(Q));
        // The order of the tests matters: no change, then a change equal to the volume either way,
        // then partial changes. With a unit of 1 and volume 10, a change of 10 is both-open and
        // -10 is both-close.
        if (q == 0) {
            if (t.side == 1)
                AddTruncated(natures[NATURE_LONG_SWAP], V);
            else if (t.side == 2)
                AddTruncated(natures[NATURE_SHORT_SWAP], V);
            else
                both(NATURE_LONG_SWAP, NATURE_SHORT_SWAP, V);
        } else if (q == v) {
            AddTruncated(natures[NATURE_BOTH_OPEN], V);
        } else if (q == -v) {
            AddTruncated(natures[NATURE_BOTH_CLOSE], V);
        } else if (q > 0) {
            // For volume 10 from side 1 and a change of 4, long-open gets 10 and its rest total 6.
            const double rest = V - double(Q);
            if (t.side == 1 || t.side == 2) {
                const bool buyer = t.side == 1;
                AddTruncated(natures[buyer ? NATURE_LONG_OPEN : NATURE_SHORT_OPEN], V);
                if (restCounts)
                    AddTruncated(natures[buyer ? NATURE_LONG_OPEN_REST : NATURE_SHORT_OPEN_REST], rest);
            } else {
                both(NATURE_LONG_OPEN, NATURE_SHORT_OPEN, V);
                if (restCounts)
                    both(NATURE_LONG_OPEN_REST, NATURE_SHORT_OPEN_REST, rest);
            }
        } else {
            // Q is negative here, so adding it subtracts: volume 10 and change -4 leave 6.
            const double rest = V + double(Q);
            if (t.side == 1 || t.side == 2) {
                const bool buyer = t.side == 1;
                AddTruncated(natures[buyer ? NATURE_SHORT_CLOSE : NATURE_LONG_CLOSE], V);
                if (restCounts)
                    AddTruncated(natures[buyer ? NATURE_SHORT_CLOSE_REST : NATURE_LONG_CLOSE_REST], rest);
            } else {
                both(NATURE_SHORT_CLOSE, NATURE_LONG_CLOSE, V);
                if (restCounts)
                    both(NATURE_SHORT_CLOSE_REST, NATURE_LONG_CLOSE_REST, rest);
            }
        }
    }
    CalcMaxBarVolume(largestBar);
}
