// K-line series: the bars before today from the K-line cache file, today's
// bars from the instrument's trend series (minute periods) or its snapshot
// (day-based periods).
#include "marketdata/DataAgent.h"
#include "marketdata/SeriesSupport.h"

#include "foundation/ConfigureMgr.h"
#include "foundation/DisplaySettings.h"
#include "foundation/EMem.h"
#include "marketdata/KLineMerge.h"
#include "marketdata/TrendMinuteBars.h"

#include <algorithm>
#include <cstring>

namespace {

// The reader's period code and multiplier; 0 when the kind has none.
int PeriodCode(int kind, uint32_t n, int& readerN)
{
    readerN = 1;
    switch (kind) {
    case AGENT_MINUTE_BARS:
        switch (n) {
        case 1: return KPERIOD_MIN1;
        case 3: return KPERIOD_MIN3;
        case 5: return KPERIOD_MIN5;
        case 15: return KPERIOD_MIN15;
        case 30: return KPERIOD_MIN30;
        case 60: return KPERIOD_MIN60;
        case 120: return KPERIOD_MIN120;
        case 240: return KPERIOD_MIN240;
        default:
            readerN = static_cast<int>(n);
            return KPERIOD_NMIN;
        }
    case AGENT_DAY_BARS:
        if (n == 1)
            return KPERIOD_DAY;
        readerN = static_cast<int>(n);
        return KPERIOD_NDAY;
    case AGENT_WEEK_BARS: return KPERIOD_WEEK;
    case AGENT_MONTH_BARS: return KPERIOD_MONTH;
    case AGENT_QUARTER_BARS: return KPERIOD_QUARTER;
    default: return 0;
    }
}

bool IsDayBased(int period) { return period >= KPERIOD_DAY && period <= KPERIOD_NDAY; }

bool ScalesInterest(const TMarketData& m) { return m.info.type == 1 || m.info.type == 4 || m.info.type == 5; }

void DivideVolumes(KLineBar* bars, int n, double unit, bool interestToo)
{
    // Dividing by one changes nothing, and live quotes rebuild the whole day.
    if (unit == 1)
        return;
    for (int i = 0; i < n; ++i) {
        bars[i].volume /= unit;
        if (interestToo)
            bars[i].openInterest = static_cast<uint32_t>(bars[i].openInterest / unit);
    }
}

void DropOldest(KLineBar* bars, int& n, int drop)
{
    drop = std::min(drop, n);
    if (drop <= 0)
        return;
    std::memmove(bars, bars + drop, size_t(n - drop) * sizeof(KLineBar));
    n -= drop;
}

// Night hours after midnight move to the calendar day; day bars lose their time.
BarTime CleanTime(BarTime t, bool dayBased)
{
    if (dayBased)
        return BarTimeDate(t);
    if (BarTimeHour(t) > 23) {
        t = MakeBarTime(BarTimeYear(t), BarTimeMonth(t), BarTimeDay(t), BarTimeHour(t) - 24, BarTimeMinute(t));
        MinuteTimeAddDay(t);
    }
    return t;
}

} // namespace

bool CDataAgent::BuildKLines(bool readFile, bool extend, bool force)
{
    count = 0;
    TMarketData* m = SeriesMarket(instrument);
    const CDataAgent* trend = GetDataAgent(parent);
    const int points = m ? m->PointsPerDay(instrument.group) : 0;
    // Room for every bar the reader may deliver and for a whole day of
    // minute bars, also after MaxDataRecords was raised.
    const int barRoom = std::max<int>(std::max<int32_t>(MaxDataRecords, 0), points + 2);
    const int scratchRoom = std::max({kTrendScratchBars, points + 2, trend ? trend->capacity : 0});
    if (!records || (readFile && capacity < barRoom)) {
        EMemFree(records);
        records = EMemAlloc(size_t(barRoom) * sizeof(KLineBar));
        capacity = records ? barRoom : 0;
        cleanBars = liveBars = 0;
    }
    if (!scratch || scratchCapacity < scratchRoom) {
        EMemFree(scratch);
        scratch = static_cast<KLineBar*>(EMemAlloc(size_t(scratchRoom) * sizeof(KLineBar)));
        scratchCapacity = scratch ? scratchRoom : 0;
        scratchKept = {};
    }
    // What this build changes of what the last one left; a build that reads
    // the file starts again.
    if (readFile)
        cleanBars = liveBars = 0;
    int liveBarsBefore = liveBars;
    liveBars = 0;
    recordSize = sizeof(KLineBar);
    if (!records || !scratch) {
        FreeBuffers();
        return false;
    }
    int readerN = 1;
    const int period = PeriodCode(kind, multiplier, readerN);
    if (period == 0 || !m)
        return false;
    const NameTableEntry* entry = SeriesEntry(instrument);
    const double unit = entry && entry->volumeUnit ? entry->volumeUnit : 1;
    const bool dayBased = IsDayBased(period);
    const bool minuteBelowHour = !dayBased && period != KPERIOD_MIN60 && period != KPERIOD_MIN120 &&
                                 period != KPERIOD_MIN240 && !(period == KPERIOD_NMIN && readerN >= 60);
    KLineBar* bars = Bars();

    // The setting is read with the file only: rebuilds run at every live quote.
    // The market's state is asked at every build, so the file bars go when
    // the market opens.
    if (readFile)
        todayMinOnly = ConfigureMgr::Instance()->GetInt(6, "UI", "TodayMinOnly", 0) != 0;
    if (todayMinOnly && minuteBelowHour && m->IsStateOpenOrClosed()) {
        // Today's bars move to the front: none is kept where it was.
        if (fileBars != 0)
            cleanBars = liveBarsBefore = 0;
        lastBarComplete = 1;
        fileBars = 0;
        lastFileBarVolume = lastFileBarAmount = 0;
    } else if (readFile) {
        fileBars = 0;
        lastFileBarVolume = lastFileBarAmount = 0;
        // The reader's shared scratch was sized by an older MaxDataRecords.
        if (EMemSize(GetBarScratchBuffer()) < size_t(std::max<int32_t>(MaxDataRecords, 0)) * sizeof(KLineBar) + 100)
            FreeBarScratchBuffer();
        int read = 0, complete = 1;
        KLineBar* into = bars;
        if (entry && GetKLines(&into, instrument.market, entry->code, read, period, readerN, MaxDataRecords,
                               extend ? 1 : 0, static_cast<int>(agentId), complete, force ? 1 : 0)) {
            fileBars = std::clamp(read, 0, static_cast<int>(capacity));
            lastBarComplete = static_cast<uint8_t>(complete);
            DivideVolumes(bars, fileBars, unit, ScalesInterest(*m));
            if (fileBars > 0) {
                lastFileBarVolume = bars[fileBars - 1].volume;
                lastFileBarAmount = bars[fileBars - 1].amount;
            }
        }
    }
    fileBars = std::clamp(fileBars, 0, static_cast<int>(capacity));

    CTimeFields day = m->GetSessionTradingDay();
    day.ClearTime();
    BarTime today;
    day.ToBarTime(today);

    int n = fileBars;
    int k = 0;
    // Today's bars, one for one after the file bars, that this build left as they were.
    int todayKept = 0;
    // The last file bar takes today's values in day-based periods.
    bool lastFileBarChanged = false;
    if (trend && trend->IsActive() && trend->count > 0 && m->IsStateOpenOrClosed() && !KLineTestTools.historyOnly &&
        (fileBars == 0 || bars[fileBars - 1].time <= today)) {
        if (!dayBased) {
            if (fileBars + points > capacity) {
                DropOldest(bars, fileBars, fileBars + points - capacity);
                cleanBars = liveBarsBefore = 0;
            }
            n = fileBars;
            const uint16_t marketAndGroup = static_cast<uint16_t>(instrument.market | instrument.group << 8);
            const int minutes = std::min(trend->count, scratchCapacity);
            // Only the bars over points the trend changed since the last build are made again.
            if (trend->pointsVersion == builtPointsVersion)
                scratchKept.from = scratchKept.bars;
            else if (trend->previousPointsVersion == builtPointsVersion)
                scratchKept.from = std::max(0, trend->pointsChangedFrom - 1);
            else
                scratchKept.from = 0;
            builtPointsVersion = trend->pointsVersion;
            const int made = BuildMinuteBarsFromTrend(marketAndGroup, trend->Points(), minutes, scratch, &scratchKept);
            if (made > 0 && (period == KPERIOD_MIN1 || (period == KPERIOD_NMIN && readerN == 1))) {
                // One-minute bars are the scratch's as they are.
                todayKept = std::min(scratchKept.from, liveBarsBefore);
                std::memcpy(bars + fileBars + todayKept, scratch + todayKept,
                            size_t(made - todayKept) * sizeof(KLineBar));
                k = made;
                liveBars = made;
            } else if (made > 0) {
                MergeMinuteBars(period, readerN, scratch, made, bars + fileBars, &k, instrument.market);
            }
        } else if (const RealQuoteRecord* s = SeriesQuote(instrument); s && s->last != 0) {
            auto orLast = [&](int32_t v) { return v != 0 ? v : s->last; };
            const int32_t high = orLast(s->high), low = orLast(s->low);
            bool merged = false;
            if (fileBars > 0) {
                KLineBar& b = bars[fileBars - 1];
                const bool samePeriod = (period == KPERIOD_WEEK && BarTimeSameWeek(today, b.time)) ||
                                        (period == KPERIOD_MONTH && BarTimeSameMonth(today, b.time)) ||
                                        (period == KPERIOD_QUARTER && BarTimeSameQuarter(today, b.time)) ||
                                        (period == KPERIOD_NDAY && !lastBarComplete);
                if (samePeriod) {
                    b.time = today;
                    b.high = std::max(b.high, high);
                    b.low = std::min(b.low, low);
                    b.close = s->last;
                    b.volume = s->volume / unit + lastFileBarVolume;
                    b.openInterest = static_cast<uint32_t>(s->openInterest / unit);
                    b.amount = static_cast<float>(s->turnover + lastFileBarAmount);
                    merged = true;
                    lastFileBarChanged = true;
                }
            }
            if (!merged) {
                if (fileBars >= capacity) {
                    DropOldest(bars, fileBars, fileBars - capacity + 1);
                    cleanBars = 0;
                }
                KLineBar& b = bars[fileBars];
                std::memset(&b, 0, sizeof b);
                b.time = today;
                b.open = orLast(s->open);
                b.high = high;
                b.low = low;
                b.close = s->last;
                b.volume = s->volume;
                b.openInterest = s->openInterest;
                b.amount = static_cast<float>(s->turnover);
                b.settle = orLast(s->averagePrice);
                k = 1;
            }
        }
        DivideVolumes(bars + fileBars + todayKept, k - todayKept, unit, ScalesInterest(*m));
        n = fileBars + k;
    }

    // Clean: calendar times, ascending without repeats, no invalid prices.
    // The bars the last build cleaned and this one left stay as they are: a
    // clean of clean bars changes nothing.
    const int clean = std::min(cleanBars, fileBars + todayKept - (lastFileBarChanged ? 1 : 0));
    const int start = std::clamp(clean, 0, n);
    for (int j = start; j < n; ++j)
        bars[j].time = CleanTime(bars[j].time, dayBased);
    int kept = start, keptFileBars = std::min(start, fileBars);
    for (int j = start; j < n; ++j) {
        if (kept > 0 && bars[j].time <= bars[kept - 1].time) {
            // A removed run from the last file bar into today's bars leaves the kept bar complete.
            if (j == fileBars - 1 && j + 1 < n && bars[j + 1].time <= bars[kept - 1].time) {
                lastBarComplete = 1;
                lastFileBarVolume = bars[kept - 1].volume;
                lastFileBarAmount = bars[kept - 1].amount;
            }
            continue;
        }
        KLineBar& b = bars[kept] = bars[j];
        b.open = ValidPrice(b.open);
        b.high = ValidPrice(b.high);
        b.low = ValidPrice(b.low);
        b.close = ValidPrice(b.close);
        b.settle = ValidPrice(b.settle);
        keptFileBars += j < fileBars;
        ++kept;
    }
    fileBars = keptFileBars;
    cleanBars = kept;
    // A bar dropped today moves the bars after it: the next build copies them all.
    if (kept != n)
        liveBars = 0;
    count = KLineTestTools.halveCount ? kept / 2 : kept;
    return true;
}
