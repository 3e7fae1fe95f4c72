#include "marketdata/TrendMinuteBars.h"

#include "marketdata/MarketData.h"
#include "marketdata/TradingPeriods.h"

#include <algorithm>
#include <cstring>

namespace {

void TakeValues(KLineBar& bar, const TrendPoint& p)
{
    bar.volume = p.volume;
    bar.openInterest = uint32_t(p.openInterest);
    bar.amount = float(p.amount);
}

// The end of the trading minute of bar b, in calendar time.
BarTime BarEndTime(const TMarketData& m, int group, int b, int fridayLimit)
{
    const int minute = m.PointToMinute(uint16_t(b), group);
    CTimeFields t = m.clock, calendar;
    t.hour = minute / 60;
    t.minute = minute % 60;
    t.second = 0;
    CTimeFields::NightToCalendar(calendar, t, fridayLimit);
    BarTime packed;
    calendar.ToBarTime(packed);
    const int month = BarTimeMonth(packed), day = BarTimeDay(packed);
    const int hour = BarTimeHour(packed), min = BarTimeMinute(packed);
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || min > 59)
        return packed;
    if (min < 59)
        return packed + 1;
    if (hour < 23)
        return MakeBarTime(BarTimeYear(packed), month, day, hour + 1, 0);
    BarTime next = MakeBarTime(BarTimeYear(packed), month, day);
    MinuteTimeAddDay(next);
    return next;
}

// A live quote rebuilds the day's bars many times a minute; their end times
// change only with the day, the Friday night limit and the group's periods.
class EndTimes {
public:
    const BarTime* For(const TMarketData& m, int group, const MarketGroup& g, int n, int fridayLimit)
    {
        if (n > kRoom)
            return nullptr;
        Key key{m.clock.year, m.clock.month, m.clock.day, fridayLimit, group, GroupPeriodCount(g),
                g.pointsPerDay, {}, {}};
        std::copy_n(g.periodBegin, kMaxPeriods, key.begin);
        std::copy_n(g.periodEnd, kMaxPeriods, key.end);
        if (std::memcmp(&key, &key_, sizeof key) != 0) {
            key_ = key;
            known_ = 0;
        }
        for (; known_ < n; ++known_)
            times_[known_] = BarEndTime(m, group, known_, fridayLimit);
        return times_;
    }

private:
    static constexpr int kRoom = 1440;
    struct Key {
        int32_t year, month, day, fridayLimit, group, periods, points;
        uint16_t begin[kMaxPeriods], end[kMaxPeriods];
    };
    Key key_{};
    int known_ = 0;
    BarTime times_[kRoom];
};

} // namespace

int BuildMinuteBarsFromTrend(uint16_t marketAndGroup, const TrendPoint* points, int n, KLineBar* bars)
{
    const uint8_t market = uint8_t(marketAndGroup & 0xFF);
    const int group = marketAndGroup >> 8;
    if (n < 1 || !points || !bars || market >= MarketCount || !Markets[market])
        return 0;
    const TMarketData& m = *Markets[market];
    const MarketGroup* g = m.Group(group);
    if (!g)
        return 0;
    // While the market trades the day runs to the clock's minute: the forming
    // minute has its bar (stamped with its end) before its first trade, flat
    // and without volume, and the trades of that minute fill it.
    int N = g->pointsPerDay;
    if (m.IsStateOpenOrClosed())
        N = g->currentPoint + 1;
    N = std::max(N, 1);
    std::memset(bars, 0, size_t(std::max(N, n - 1)) * sizeof(KLineBar));

    // Bar 0: the pre-opening point with the first minute folded in.
    int next;
    if (points[0].open != 0 || n == 1) {
        KLineBar& b = bars[0];
        b.open = points[0].open;
        b.high = points[0].high;
        b.low = points[0].low;
        b.close = points[0].price;
        TakeValues(b, points[0]);
        if (n > 1 && points[0].open != 0) {
            b.close = points[1].price;
            b.high = std::max(b.high, points[1].high);
            b.low = std::min(b.low, points[1].low);
            TakeValues(b, points[1]);
            next = 2;
        } else {
            next = 1;
        }
    } else {
        next = 1;
    }
    for (int i = next; i < n; ++i) {
        KLineBar& b = bars[i - 1];
        const TrendPoint& p = points[i];
        b.close = p.price;
        b.open = p.open ? p.open : p.price;
        b.high = p.high ? p.high : p.price;
        b.low = p.low ? p.low : p.price;
        TakeValues(b, p);
    }
    // The minutes still to come repeat the last close without volume.
    for (int b = std::max(1, n - 1); b < N; ++b) {
        const KLineBar& prev = bars[b - 1];
        bars[b].close = bars[b].open = bars[b].high = bars[b].low = prev.close;
        bars[b].volume = prev.volume;
        bars[b].openInterest = prev.openInterest;
        bars[b].amount = prev.amount;
    }
    const int fridayLimit = m.GetFridayNightEnd();
    thread_local EndTimes endTimes;
    if (const BarTime* times = endTimes.For(m, group, *g, N, fridayLimit))
        for (int b = 0; b < N; ++b)
            bars[b].time = times[b];
    else
        for (int b = 0; b < N; ++b)
            bars[b].time = BarEndTime(m, group, b, fridayLimit);
    for (int b = N - 1; b >= 1; --b) {
        bars[b].volume -= bars[b - 1].volume;
        bars[b].amount -= bars[b - 1].amount;
    }
    return N;
}
