/*
 * Turns runs of K-line bars into bars of a longer period, in one pass over the source. MergeKLines
 * takes bars of the base period that KLineBasePeriod names, while MergeMinuteBars takes one-minute
 * bars; both choose a grouping rule and hand it to GroupBars, which keeps one open bar and asks
 * the rule whether the next source bar still belongs to it. The rules carry state from bar to bar,
 * so the bars must come in ascending time and the rule must see each of them once.
 */
#include "marketdata/KLineMerge.h"

#include "marketdata/DataAccess.h"
#include "marketdata/MarketData.h"

#include <algorithm>
#include <cstring>

namespace {

// The trading day of a bar, remembered for the last date seen so that a run
// of bars of one day costs a comparison each. A bar's time is the end of its
// minute, so the minute it covers decides: the bar stamped with the day's
// last minute belongs to that day, not to the session that starts next.
class TradingDayOf {
public:
    explicit TradingDayOf(uint8_t market)
    {
        // An unknown or unloaded market keeps night_ at 0, and its bars are then grouped by plain
        // calendar date.
        if (market < MarketCount && Markets[market]) {
            const TMarketData& m = *Markets[market];
            night_ = m.HasNightSession() ? 1 : 0;
            nightStart_ = m.info.dayEnd;
            fridayLimit_ = m.GetFridayNightEnd();
        }
    }

    BarTime operator()(BarTime t)
    {
        BarTime date = BarTimeDate(t);
        int minute = BarTimeHour(t) * 60 + BarTimeMinute(t) - 1;
        // A bar stamped 00:00 gives minute -1: it covers 23:59 of the date before, so both the
        // date and the minute step back.
        if (minute < 0) {
            minute = kMinutesPerDay - 1;
            MinuteTimeSubDay(date);
        }
        if (!night_)
            return date;
        // Before the day end of the night scale the bar belongs to the day before.
        const bool early = minute + kMinutesPerDay < nightStart_;
        // All minutes on one side of the day end share a trading day, so date and side are key
        // enough. The side goes into bit 0, which is free because a bare date has its time bits
        // clear.
        const BarTime key = date | (early ? 1 : 0);
        if (key != lastKey_) {
            CTimeFields f, out;
            f.FromBarTime(date);
            f.hour = minute / 60;
            f.minute = minute % 60;
            CTimeFields::CalendarToNight(out, f, fridayLimit_, night_, nightStart_);
            out.ClearTime();
            out.ToBarTime(lastDay_);
            lastKey_ = key;
        }
        return lastDay_;
    }

private:
    int night_ = 0;
    int nightStart_ = 0;
    int fridayLimit_ = 0;
    // No date has this key, so the first bar of a night market always goes through the conversion.
    BarTime lastKey_ = 0xFFFFFFFF;
    BarTime lastDay_ = 0;
};

// Extends the open bar by a later one. The opening price stays that of the group's first bar,
// while time, close, open interest and settle follow the latest bar, so the order of calls
// matters.
void MergeInto(KLineBar& open, const KLineBar& bar)
{
    open.time = bar.time;
    open.close = bar.close;
    open.high = std::max(open.high, bar.high);
    open.low = std::min(open.low, bar.low);
    open.volume += bar.volume;
    open.amount += bar.amount;
    open.openInterest = bar.openInterest;
    open.settle = bar.settle;
}

// The open bar of a calendar or count group starts empty of volumes and
// then takes the first bar in like any other.
KLineBar EmptiedFirst(const KLineBar& first)
{
    KLineBar open = first;
    open.volume = 0;
    open.openInterest = 0;
    open.amount = 0;
    return open;
}

// Needs count of at least 1, as src[0] is read at once. The loop starts at bar 0 again, which is
// why the open bar is emptied first: otherwise the first volume would count twice. The rule must
// therefore accept bar 0, or an emptied bar would be written out. dst may be src, since a group is
// written only after a later bar has been reached, so the write index stays below the read index.
template <class SameGroup>
int GroupBars(const KLineBar* src, int count, KLineBar* dst, SameGroup same)
{
    KLineBar open = EmptiedFirst(src[0]);
    int written = 0;
    for (int i = 0; i < count; ++i) {
        if (same(open, src[i])) {
            MergeInto(open, src[i]);
        } else {
            dst[written++] = open;
            open = src[i];
        }
    }
    // The last group is still open when the source ends and is written even if it is short.
    dst[written++] = open;
    return written;
}

// Calendar groups: bars whose dates have the same key. The key is worked
// out once per date, as minute bars come many to a date.
template <class KeyOfDate>
int GroupByCalendar(const KLineBar* src, int count, KLineBar* dst, KeyOfDate keyOfDate)
{
    BarTime lastDate = 0xFFFFFFFF, lastKey = 0;
    auto keyOf = [&](BarTime t) {
        const BarTime date = BarTimeDate(t);
        if (date != lastDate) {
            lastDate = date;
            lastKey = keyOfDate(date);
        }
        return lastKey;
    };
    BarTime openKey = keyOf(src[0].time);
    return GroupBars(src, count, dst, [&](const KLineBar&, const KLineBar& bar) {
        const BarTime key = keyOf(bar.time);
        if (key == openKey)
            return true;
        // The rule moves its own key on when it refuses a bar, because GroupBars makes that bar
        // the start of the next group.
        openKey = key;
        return false;
    });
}

// Groups of size bars, never across a trading day.
int GroupMinutes(const KLineBar* src, int count, KLineBar* dst, int size, uint8_t market)
{
    TradingDayOf dayOf(market);
    int inGroup = 0;
    BarTime openDay = dayOf(src[0].time);
    return GroupBars(src, count, dst, [&](const KLineBar&, const KLineBar& bar) {
        BarTime day = dayOf(bar.time);
        // With size 3, five bars of one day and two of the next give groups of 3, 2 and 2: the
        // change of day closes the short group and the count starts again at 1.
        if (day == openDay && inGroup < size) {
            ++inGroup;
            return true;
        }
        openDay = day;
        inGroup = 1;
        return false;
    });
}

int CopyBars(const KLineBar* src, int count, KLineBar* dst)
{
    if (dst != src)
        std::memmove(dst, src, size_t(count) * sizeof(KLineBar));
    return count;
}

// Counts in bars of the base that KLineBasePeriod picks for the same n, so the two must test 60
// and 5 in the same order. 120 gives 2 hourly bars, 90 gives 18 five-minute bars, 7 gives 7
// one-minute bars; zero or less gives 1.
int NMinuteGroup(int n)
{
    if (n % 60 == 0)
        return std::max(1, n / 60);
    if (n % 5 == 0)
        return std::max(1, n / 5);
    return std::max(1, n);
}

} // namespace

int KLineBasePeriod(int period, int n)
{
    switch (period) {
    case KPERIOD_MIN1: case KPERIOD_MIN3: return KPERIOD_MIN1;
    case KPERIOD_MIN5: case KPERIOD_MIN15: case KPERIOD_MIN30: return KPERIOD_MIN5;
    case KPERIOD_MIN60: case KPERIOD_MIN120: case KPERIOD_MIN240: return KPERIOD_MIN60;
    case KPERIOD_DAY: case KPERIOD_WEEK: case KPERIOD_MONTH: case KPERIOD_QUARTER: case KPERIOD_NDAY:
        return KPERIOD_DAY;
    case KPERIOD_NMIN:
        return n > 0 && n % 60 == 0 ? KPERIOD_MIN60 : n > 0 && n % 5 == 0 ? KPERIOD_MIN5 : KPERIOD_MIN1;
    default: return 0;
    }
}

int KLineGroupSize(int period, int n)
{
    switch (period) {
    case KPERIOD_MIN3: case KPERIOD_MIN15: return 3;
    case KPERIOD_MIN30: return 6;
    case KPERIOD_MIN120: return 2;
    case KPERIOD_MIN240: return 4;
    case KPERIOD_NMIN: return NMinuteGroup(n);
    case KPERIOD_NDAY: return std::max(1, n);
    default: return 1;
    }
}

void MergeKLines(int period, int n, const KLineBar* src, int count, KLineBar* dst, int* outCount, uint8_t market,
                 int* lastComplete)
{
    int written = 0;
    int complete = 1;
    if (src && dst && count > 0) {
        switch (period) {
        case 0: case KPERIOD_MIN1: case KPERIOD_MIN5: case KPERIOD_MIN60: case KPERIOD_DAY:
            written = CopyBars(src, count, dst);
            break;
        case KPERIOD_WEEK:
            written = GroupByCalendar(src, count, dst, [](BarTime d) { return BarTimeDate(BarTimeWeekEnd(d)); });
            break;
        case KPERIOD_MONTH:
            // The shift drops day and time and leaves year and month, so the same month of two
            // years stays apart.
            written = GroupByCalendar(src, count, dst, [](BarTime d) { return d >> 16; });
            break;
        case KPERIOD_QUARTER:
            // Months 1 to 3 give quarter 1 and 10 to 12 give 4. The key rises across the year:
            // December 2023 is 2023 * 4 + 4 = 8096, January 2024 is 8097.
            written = GroupByCalendar(src, count, dst,
                                      [](BarTime d) { return BarTime(BarTimeYear(d) * 4 + (BarTimeMonth(d) + 2) / 3); });
            break;
        case KPERIOD_NDAY: {
            if (n <= 1) {
                written = CopyBars(src, count, dst);
                break;
            }
            int inGroup = 0;
            written = GroupBars(src, count, dst, [&](const KLineBar&, const KLineBar&) {
                if (inGroup < n) {
                    ++inGroup;
                    return true;
                }
                inGroup = 1;
                return false;
            });
            // Twelve daily bars with n = 5 make groups of 5, 5 and 2; the count ends at 2, so the
            // last group is reported as incomplete.
            complete = inGroup == n ? 1 : 0;
            break;
        }
        case KPERIOD_NMIN:
            // For these n the base bars already have the wanted length. Other values share the
            // grouping of the fixed minute periods.
            if (n == 1 || n == 5 || n == 60) {
                written = CopyBars(src, count, dst);
                break;
            }
            [[fallthrough]];
        case KPERIOD_MIN3: case KPERIOD_MIN15: case KPERIOD_MIN30: case KPERIOD_MIN120: case KPERIOD_MIN240:
            written = GroupMinutes(src, count, dst, KLineGroupSize(period, n), market);
            break;
        default:
            break;
        }
    }
    if (outCount)
        *outCount = written;
    if (lastComplete)
        *lastComplete = complete;
}

// Sizes here are in minutes, unlike those of KLineGroupSize, because the source is one-minute bars
// whatever the period. A group is a count of bars from the start of the trading day, not a clock
// interval. Codes without a minute length get size 1, which passes the bars on one by one.
void MergeMinuteBars(int period, int n, const KLineBar* bars, int count, KLineBar* dst, int* outCount,
                     uint8_t market)
{
    int written = 0;
    if (bars && dst && count > 0) {
        int size;
        switch (period) {
        case KPERIOD_MIN3: size = 3; break;
        case KPERIOD_NMIN: size = std::max(1, n); break;
        case KPERIOD_MIN5: size = 5; break;
        case KPERIOD_MIN15: size = 15; break;
        case KPERIOD_MIN30: size = 30; break;
        case KPERIOD_MIN60: size = 60; break;
        case KPERIOD_MIN120: size = 120; break;
        case KPERIOD_MIN240: size = 240; break;
        default: size = 1; break;
        }
        if (period == KPERIOD_MIN1 || (period == KPERIOD_NMIN && n == 1))
            written = CopyBars(bars, count, dst);
        else
            written = GroupMinutes(bars, count, dst, size, market);
    }
    if (outCount)
        *outCount = written;
}
