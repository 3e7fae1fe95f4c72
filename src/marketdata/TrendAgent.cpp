// The minute trend series of the day: loaded from the trend file (gaps and
// glitches repaired) and kept current by every new trade of the snapshot.
#include "marketdata/DataAgent.h"
#include "marketdata/SeriesSupport.h"

#include "foundation/EMem.h"
#include "marketdata/CacheFiles.h"
#include "marketdata/DataAccess.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kTrendMinPoints = 1505;
constexpr int kReloadMargin = 64;

// Room for every point of the group's day and the reload margin, so that a
// long night session never writes past the buffer.
int TrendCapacity(const TMarketData* m, int group)
{
    const int points = m ? m->PointsPerDay(group) : 0;
    // For 1500 points this gives 1566. A day closed at point 1500 holds 1501 records, just under
    // the 1566 - 64 = 1502 at which MergeTrend reloads.
    return std::max(kTrendMinPoints, points + 1 + kReloadMargin + 1);
}

// The point of the market clock's minute.
int CurrentPoint(const TMarketData& m, int group)
{
    // Point 0 stands for the time before the open and trading minutes start at 1, so a full day
    // has one record more than PointsPerDay.
    switch (m.state) {
    case MARKET_OPEN:
        return m.IsBeforeGroupOpen(group) ? 0 : m.MinuteToPoint(m.minuteOfDay, group) + 1;
    case MARKET_CLOSED:
        return m.PointsPerDay(group);
    default:
        return 0;
    }
}

// The order differs between the two records: the quote's counts[0] goes to secondValue, narrowed
// to 16 bits.
void TakeCounts(TrendPoint& p, const RealQuoteRecord& s)
{
    p.counts[0] = s.counts[1];
    p.counts[1] = s.counts[2];
    p.secondValue = static_cast<int16_t>(s.counts[0]);
}

void CopyCounts(TrendPoint& p, const TrendPoint& from)
{
    p.counts[0] = from.counts[0];
    p.counts[1] = from.counts[1];
    p.secondValue = from.secondValue;
}

// Falls back to 1 for a missing entry or a zero field, because the average price formula divides
// by it.
double ContractMultiplier(const NameTableEntry* e) { return e && e->multiplier ? e->multiplier : 1; }
double PriceDivisor(const NameTableEntry* e) { return e && e->priceDivisor ? e->priceDivisor : 1; }

// The volume and amount of point e from the day's totals V and turnover. A
// total below the previous point's is a late push: it may correct the
// previous point instead.
void ApplyDayVolume(TrendPoint* pts, int e, double V, double turnover)
{
    // Volumes are running day totals. With 100 and 150 in the points before e and V = 120, the
    // previous point drops back to 100 and e takes 120. With V = 90 nothing is changed, and e
    // keeps what the caller left in it.
    TrendPoint& p = pts[e];
    if (e == 0 || V >= pts[e - 1].volume) {
        p.amount = turnover;
        p.volume = V;
    } else if (e == 1) {
        p.volume = pts[0].volume;
        p.amount = pts[0].amount;
    } else if (V >= pts[e - 2].volume) {
        pts[e - 1].volume = pts[e - 2].volume;
        pts[e - 1].amount = pts[e - 2].amount;
        p.amount = turnover;
        p.volume = V;
    }
}

} // namespace

void CDataAgent::MarkPointsChanged(int from)
{
    // One counter serves all agents, so two series do not share a version number until it wraps.
    // Points before "from" are the same in the previous and the new version.
    static uint32_t versions = 0;
    previousPointsVersion = pointsVersion;
    pointsVersion = ++versions;
    pointsChangedFrom = from;
}

bool CDataAgent::LoadTrend(bool requests)
{
    // Marked before any early return, since the series is emptied below even when loading fails.
    MarkPointsChanged(0);
    count = 0;
    buyVolume = sellVolume = 0;
    avgNumerator = avgDenominator = 0;
    TMarketData* m = SeriesMarket(instrument);
    if (!EnsureRecords(TrendCapacity(m, instrument.group), sizeof(TrendPoint))) {
        FreeBuffers();
        return false;
    }
    TrendPoint* pts = Points();
    TrendFileHeader header{};
    int n = 0;
    ReadTrend(pts, instrument, n, &header, requests ? static_cast<int>(agentId) : 0);
    // The reader replaces a buffer that is too small for the file by one just big enough.
    if (pts != records) {
        records = pts;
        capacity = n;
    }
    n = std::clamp(n, 0, static_cast<int>(capacity));
    // An empty series is still a success: the buffer exists, and MergeTrend can build the points
    // from the snapshot.
    if (n <= 0 || !m)
        return true;

    RealQuoteRecord* s = SeriesQuote(instrument);
    const NameTableEntry* e = SeriesEntry(instrument);
    buyVolume = header.buyVolume;
    sellVolume = header.sellVolume;
    const int32_t reference = IsSettlementPriced(e) ? header.prevSettlement : header.prevClose;
    // Drops points later than the market clock: a current point of 30 keeps at most 31 records.
    n = std::min(n, CurrentPoint(*m, instrument.group) + 1);

    bool anyPrice = false;
    for (int i = 0; i < n; ++i) {
        TrendPoint& p = pts[i];
        if (s) {
            // The file may have seen extremes that the snapshot missed, so the day's high and low
            // in the shared quote are widened. Zero means not set on either side.
            if (p.high != 0 && s->high != 0 && p.high > s->high)
                s->high = p.high;
            if (p.low != 0 && s->low != 0 && p.low < s->low)
                s->low = p.low;
            if (s->last == 0)
                s->last = p.price;
        }
        // Must be read before the repair below, which would give empty points a price.
        anyPrice = anyPrice || p.price != 0;
        // The first and last points are not given made-up extremes. The last may still be forming,
        // and MergeTrend fills its open, high and low from the next trade when they are 0.
        const bool edge = i == 0 || i == n - 1;
        if (p.price == 0 && n > 1) {
            if (i > 0) {
                const TrendPoint& q = pts[i - 1];
                // A gap repeats the previous point, including its running totals, so it shows no
                // trade of its own. That point has already been repaired, as the loop runs
                // upwards.
                p.price = q.price;
                p.volume = q.volume;
                p.amount = q.amount;
                p.openInterest = q.openInterest;
                CopyCounts(p, q);
                p.averagePrice = q.averagePrice;
                p.open = p.high = p.low = edge ? 0 : p.price;
                p.sideVolume = p.otherVolume = 0;
            } else {
                // The first point has nothing before it to copy, so it starts from the settlement
                // or close of the day before.
                p.price = reference ? reference : GetPrevPrice(e);
                p.openInterest = header.prevOpenInterest ? header.prevOpenInterest
                                                         : static_cast<int32_t>(s ? s->prevOpenInterest : 0);
                p.volume = p.amount = 0;
                p.counts[0] = p.counts[1] = 0;
                p.secondValue = 0;
                p.averagePrice = 0;
            }
        }
        if (!edge) {
            if (p.open == 0)
                p.open = pts[i - 1].price;
            if (p.low == 0)
                p.low = std::min(p.open, p.price);
            if (p.high == 0)
                p.high = std::max(p.open, p.price);
        }
        // Running totals must not fall: 100 followed by 90 becomes 100, 100. MergeTrend compares
        // the last total with the snapshot's volume to detect new trades.
        if (i > 0 && p.volume < pts[i - 1].volume)
            p.volume = pts[i - 1].volume;
        // Tested apart because a NaN compares false with everything and would pass the check for a
        // falling amount.
        if (!std::isfinite(p.amount))
            p.amount = i > 0 ? pts[i - 1].amount : 0;
        else if (i > 0 && p.amount < pts[i - 1].amount)
            p.amount = pts[i - 1].amount;
        if (p.averagePrice == 0)
            p.averagePrice = i > 0 ? pts[i - 1].averagePrice : p.price;
        p.price = ValidPrice(p.price);
        p.open = ValidPrice(p.open);
        p.high = ValidPrice(p.high);
        p.low = ValidPrice(p.low);
        p.averagePrice = ValidPrice(p.averagePrice);
    }
    // A lone point without an open, or a file without a single price, counts as no data;
    // MergeTrend then starts the series afresh.
    if ((n == 1 && pts[0].open == 0) || !anyPrice)
        n = 0;
    count = n;
    if (n == 0)
        return true;

    const TrendPoint& last = pts[n - 1];
    const double contract = ContractMultiplier(e), divisor = PriceDivisor(e);
    // Restores the running average so that MergeTrend can continue it; the formulas invert the one
    // there. In case 2, average 5000, volume 200, contract 10 and divisor 100 give a numerator of
    // 100000, and 100 * 100000 / (200 * 10) is 5000 again.
    switch (m->GetAvgSet()) {
    case 1:
        avgNumerator = last.amount;
        avgDenominator = last.volume;
        break;
    case 2:
        avgNumerator = double(last.averagePrice) * last.volume * contract / divisor;
        avgDenominator = last.volume;
        // MergeTrend adds the volume above avgDenominator, so the snapshot must not start below
        // the file's total.
        if (s && s->volume < last.volume)
            s->volume = last.volume;
        break;
    default:
        // Here the average is weighted by the number of samples, which the header supplies, not by
        // volume.
        avgNumerator = double(header.averagingCount) * last.averagePrice * contract / divisor;
        avgDenominator = header.averagingCount;
        break;
    }
    return true;
}

bool CDataAgent::MergeTrend(const RealQuoteRecord& s, int32_t flags, WPARAM& code)
{
    TMarketData* m = SeriesMarket(instrument);
    // False means that the series cannot take pushes now; true is also returned when a push
    // changes nothing.
    if (!m || !m->IsInTradingWindow() || !records)
        return false;
    const int group = instrument.group;
    const bool priceTicks = m->IsPriceTickGroup(group);
    TrendPoint* pts = Points();
    const int e = CurrentPoint(*m, group);
    const double V = s.volume;
    // A day total that has not passed the last point's brings no new trade, except in price tick
    // groups, where the volume is not a test.
    if ((flags & CHG_TRADE) && (count == 0 || pts[count - 1].volume < V || priceTicks) && e < capacity) {
        const NameTableEntry* entry = SeriesEntry(instrument);
        const bool noInterest = m->info.type == 0 || m->info.type == 6;
        const int n = count;
        double d = 0;
        // The day's volume may also correct the point before.
        if (n <= e + 1)
            MarkPointsChanged(std::max(0, std::min(n, e - 1)));
        // The current minute already has its point, which is updated in place. If the series is
        // ahead of the clock (n > e + 1), neither branch runs and the points stay as they are.
        if (n == e + 1) {
            TrendPoint& p = pts[e];
            // Kept before it is overwritten, to measure how far the open interest moved.
            const int32_t oldInterest = p.openInterest;
            p.price = s.last;
            p.openInterest = static_cast<int32_t>(s.openInterest);
            TakeCounts(p, s);
            if (e > 0 && p.amount <= 0.000001)
                p.amount = pts[e - 1].amount;
            ApplyDayVolume(pts, e, V, s.turnover);
            if (p.open == 0)
                p.open = s.last;
            // Copies: a packed field must not bind to std::max's reference.
            const int32_t high = p.high, low = p.low, last = s.last;
            p.high = high == 0 ? last : std::max(high, last);
            p.low = low == 0 ? last : std::min(low, last);
            d = double(s.openInterest) - double(oldInterest);
        } else if (n <= e) {
            // Minutes without a trade are filled flat: with 10 points and e = 13, points 10 to 12
            // repeat the one before them and 13 takes the trade.
            for (int i = n; i < e; ++i) {
                TrendPoint& p = pts[i];
                std::memset(&p, 0, sizeof p);
                if (i == 0) {
                    // The day's open is used when the first trade falls in the first minute;
                    // otherwise the previous price is. The divisor is the last resort, because a
                    // zero price at point 0 would cause a reload at the end of this method.
                    p.price = e == 1 && s.open != 0 ? s.open : GetPrevPriceOf(instrument);
                    if (p.price == 0)
                        p.price = static_cast<int32_t>(PriceDivisor(entry));
                    p.openInterest = noInterest ? 0 : static_cast<int32_t>(s.prevOpenInterest);
                    p.averagePrice = p.price;
                } else {
                    const TrendPoint& q = pts[i - 1];
                    p.price = q.price;
                    p.volume = q.volume;
                    p.amount = q.amount;
                    CopyCounts(p, q);
                    p.openInterest = noInterest ? 0 : q.openInterest;
                    p.averagePrice = q.averagePrice;
                }
                p.open = p.high = p.low = p.price;
            }
            TrendPoint& p = pts[e];
            std::memset(&p, 0, sizeof p);
            p.price = s.last;
            p.openInterest = static_cast<int32_t>(s.openInterest);
            TakeCounts(p, s);
            if (e > 0) {
                // Carried over first, because ApplyDayVolume leaves the point alone when the total
                // is below both earlier points.
                p.volume = pts[e - 1].volume;
                p.amount = pts[e - 1].amount;
            }
            ApplyDayVolume(pts, e, V, s.turnover);
            p.open = p.high = p.low = s.last;
            count = e + 1;
            d = e > 0 ? double(s.openInterest) - double(pts[e - 1].openInterest) : 0;
        }
        // True when one of the branches above wrote point e.
        if (e == count - 1) {
            // One trade cannot move the open interest by more than its volume: a move of 12 on a
            // trade of 5 means trades were missed, so the trend is requested again.
            if (m->info.type == 1 && e > 0 && std::fabs(d) > s.lastVolume && DataRequests && DataRequests->requestTrend)
                DataRequests->requestTrend(instrument, static_cast<int>(agentId));
            if (s.lastVolume > 0)
                AddSideVolume(*this, flags & CHG_BUY ? 1 : flags & CHG_SELL ? 2 : 3, s.lastVolume);
            const double contract = ContractMultiplier(entry), divisor = PriceDivisor(entry);
            switch (m->GetAvgSet()) {
            case 1:
                avgNumerator = s.turnover;
                avgDenominator = V;
                break;
            case 2:
                // Only the volume not yet averaged is added: from 200 to 205, 5 units at the last
                // price. A late, lower total adds nothing.
                if (V > avgDenominator) {
                    avgNumerator += contract * (V - avgDenominator) * s.last / divisor;
                    avgDenominator = V;
                }
                break;
            default:
                // Each accepted trade weighs the same, whatever its volume.
                avgNumerator += s.last * contract / divisor;
                avgDenominator += 1;
                break;
            }
            TrendPoint& p = pts[e];
            // Undoes the contract and divisor scaling, giving the average in the same raw units as
            // the prices.
            if (avgDenominator > 0)
                p.averagePrice = static_cast<int32_t>(divisor * avgNumerator / (avgDenominator * contract));
            else
                p.averagePrice = e > 0 ? pts[e - 1].averagePrice : p.price;
        }
        // This may replace the buffer, so pts and references into it must not be used afterwards;
        // the check below calls Points() again.
        if (count >= capacity - kReloadMargin)
            LoadTrend(true);
    }
    if (count > 0 && Points()[0].price != 0)
        return true;
    if (s.volume <= 0 && !priceTicks)
        return true;
    // A reload can give point 0 a price once a previous close or settlement is known. The code
    // tells the caller that the whole series was replaced.
    if (s.prevClose != 0 || s.prevSettlement != 0) {
        LoadTrend(false);
        code = AGENT_RELOADED;
    }
    return true;
}
