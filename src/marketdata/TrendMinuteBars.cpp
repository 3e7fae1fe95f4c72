#include "marketdata/TrendMinuteBars.h"

#include "marketdata/MarketData.h"
#include "marketdata/TradingPeriods.h"

#include <algorithm>
#include <atomic>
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
            version_ = ++s_versions;
        }
        for (; known_ < n; ++known_)
            times_[known_] = BarEndTime(m, group, known_, fridayLimit);
        return times_;
    }
    uint32_t Version() const { return version_; }

private:
    static constexpr int kRoom = 1440;
    struct Key {
        int32_t year, month, day, fridayLimit, group, periods, points;
        uint16_t begin[kMaxPeriods], end[kMaxPeriods];
    };
    static inline std::atomic<uint32_t> s_versions{0};
    Key key_{};
    int known_ = 0;
    uint32_t version_ = 0;
    BarTime times_[kRoom];
};

} // namespace

int BuildMinuteBarsFromTrend(uint16_t marketAndGroup, const TrendPoint* points, int n, KLineBar* bars,
                             MinuteBarsKept* kept)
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
    const int fridayLimit = m.GetFridayNightEnd();
    thread_local EndTimes endTimes;
    const BarTime* times = endTimes.For(m, group, *g, N, fridayLimit);

    // Bar b takes the cumulative values of point b + 1 (the pre-opening point
    // folds into bar 0; the minutes still to come repeat the last point), so
    // a bar depends on points b and b + 1 only and a rebuild can start late.
    int from = 0;
    if (kept && times && kept->timesVersion == endTimes.Version() && kept->points <= n)
        from = std::min({kept->from, kept->bars, N, kept->points != n ? std::max(0, kept->points - 1) : N});
    if (kept) {
        kept->from = from;
        kept->bars = times ? N : 0;
        kept->points = n;
        kept->timesVersion = times ? endTimes.Version() : 0;
    }
    const int last = n - 1;
    const bool preOpening = points[0].open != 0 || n == 1;
    for (int b = from; b < N; ++b) {
        KLineBar& bar = bars[b];
        std::memset(&bar, 0, sizeof bar);
        if (b >= std::max(1, last)) {
            bar.close = bar.open = bar.high = bar.low = points[last].price;
        } else if (b == 0 && preOpening) {
            bar.open = points[0].open;
            bar.high = points[0].high;
            bar.low = points[0].low;
            bar.close = points[0].price;
            if (n > 1) {
                bar.close = points[1].price;
                bar.high = std::max(bar.high, points[1].high);
                bar.low = std::min(bar.low, points[1].low);
            }
        } else {
            const TrendPoint& p = points[b + 1];
            bar.close = p.price;
            bar.open = p.open ? p.open : p.price;
            bar.high = p.high ? p.high : p.price;
            bar.low = p.low ? p.low : p.price;
        }
        TakeValues(bar, points[std::min(b + 1, last)]);
        if (b > 0) {
            const TrendPoint& before = points[std::min(b, last)];
            bar.volume -= double(before.volume);
            bar.amount -= float(before.amount);
        }
        bar.time = times ? times[b] : BarEndTime(m, group, b, fridayLimit);
    }
    return N;
}
