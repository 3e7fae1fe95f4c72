// The market clock, the trading day and the trading state of a market.
#include "marketdata/MarketData.h"

#include "foundation/TimeZoneMgr.h"
#include "foundation/WorkDayMgr.h"
#include "marketdata/TradingPeriods.h"
#include "platform/Time.h"

namespace {

int MinuteOf(const CTimeFields& t) { return t.hour * 60 + t.minute; }

void SetMinute(CTimeFields& t, int minutes)
{
    t.hour = minutes / 60;
    t.minute = minutes % 60;
}

// A pushed hhmmss on the date of `day`: a night market's pushes count the
// hours past midnight on from 24, as its clock does.
CTimeFields PushedTime(const CTimeFields& day, uint32_t hhmmss)
{
    CTimeFields t = day;
    t.hour = static_cast<int>(hhmmss / 10000);
    t.minute = static_cast<int>(hhmmss % 10000 / 100);
    t.second = static_cast<int>(hhmmss % 100);
    return t;
}

// A search for a trading day gives up after this many days: a calendar that
// lists every day as a holiday must not hang the load.
constexpr int kMaxDaysBack = 400;

} // namespace

void TMarketData::InitMarketTime()
{
    CTimeFields now;
    now.FromBarTime(CurrentBarTime);
    CTimeFields t = CReferMgr::Instance().UtcToMarketFields(marketIndex, now);
    const int m = MinuteOf(t);
    // After the close, or after midnight, the time belongs to the trading day
    // that began the evening before.
    if (HasNightSession() && !IsMinuteInDayWindow(static_cast<uint16_t>(m))) {
        const int night = m + kMinutesPerDay;
        if ((night >= info.dayStart && night < info.dayEnd) || night > info.dayEnd) {
            t.hour += 24;
            t.PrevDay();
        }
    }
    // Over a weekend the clock stands at the end of Friday's night trading.
    const int f = GetFridayNightEnd();
    if (HasNightSession() && f >= 0) {
        switch (t.DayOfWeek()) {
        case 0:
            t.PrevDay();
            t.PrevDay();
            if (f > MinuteOf(t))
                SetMinute(t, f);
            break;
        case 6:
            t.PrevDay();
            SetMinute(t, f);
            break;
        case 5:
            if (MinuteOf(t) >= f)
                SetMinute(t, f);
            break;
        default:
            break;
        }
    }
    clock = t;
    minuteOfDay = static_cast<uint16_t>(MinuteOf(t));
    UpdateGroupPoints();
}

void TMarketData::InitOpeningDate()
{
    CTimeFields d = clock;
    d.ClearTime();
    if (minuteOfDay < info.dayStart)
        d.PrevDay();
    const CWorkdayMgr& calendar = CWorkdayMgr::Instance();
    for (int i = 0; i < kMaxDaysBack && !calendar.IsTradingDay(marketIndex, calendar.NightSessionTradingDate(marketIndex, d));
         ++i)
        d.PrevDay();
    openingDate = d;
}

void TMarketData::SetMarketTime(const CTimeFields& serverTime)
{
    clock = serverTime;
    syncTime = serverTime;
    syncTick = GetTickCount();
    minuteOfDay = static_cast<uint16_t>(MinuteOf(clock));
    UpdateGroupPoints();
}

void TMarketData::AdvanceMarketClock(uint32_t hhmmss)
{
    if (state != MARKET_OPEN)
        return;
    CTimeFields t = syncTime;
    if (hhmmss != 0) {
        t = PushedTime(syncTime, hhmmss);
    } else {
        // The whole time since the synchronisation, so that a market whose
        // quotes carry no time still sees its minutes pass.
        const uint32_t elapsed = (GetTickCount() - syncTick) / 1000;
        uint32_t seconds = static_cast<uint32_t>(t.second) + elapsed;
        t.second = static_cast<int>(seconds % 60);
        uint32_t minutes = static_cast<uint32_t>(t.minute) + seconds / 60;
        t.minute = static_cast<int>(minutes % 60);
        t.hour += static_cast<int>(minutes / 60);
        while (t.hour > 47) {
            t.hour -= 24;
            t.NextDay();
        }
    }
    if (clock < t) {
        clock = t;
        minuteOfDay = static_cast<uint16_t>(MinuteOf(clock));
        UpdateGroupPoints();
    }
}

CTimeFields TMarketData::QuoteTime(uint32_t hhmmss) const
{
    // A clock push or another instrument's newer quote may have moved the
    // clock past a quote that was sent before them; a time beyond the clock
    // or outside the day (no time, or hours not counted on past midnight) is
    // not one of this trading day's.
    const CTimeFields t = PushedTime(clock, hhmmss);
    const int minute = t.hour * 60 + t.minute;
    if (hhmmss == 0 || minute > 0xFFFF || !IsMinuteInDayWindow(static_cast<uint16_t>(minute)) || clock < t)
        return clock;
    return t;
}

void TMarketData::UpdateGroupPoints()
{
    for (int g = 0; g < GroupCount(); ++g)
        info.groups[g].currentPoint = MinuteToPoint(minuteOfDay, g);
}

bool TMarketData::IsInTradingWindow() const
{
    return IsTradingDay(GetTradingDay()) && IsMinuteInDayWindow(minuteOfDay);
}

bool TMarketData::IsGroupInSession(int group) const
{
    const MarketGroup* g = Group(group);
    if (!g)
        return false;
    for (int p = 0; p < GroupPeriodCount(*g); ++p)
        if (g->periodBegin[p] <= minuteOfDay && minuteOfDay < g->periodEnd[p])
            return true;
    return false;
}

bool TMarketData::IsTradingNow() const
{
    if (!IsTradingDay(GetTradingDay()))
        return false;
    for (int g = 0; g < GroupCount(); ++g)
        if (IsGroupInSession(g))
            return true;
    return false;
}

bool TMarketData::IsBeforeGroupOpen(int group) const
{
    const MarketGroup* g = Group(group);
    return g && GroupPeriodCount(*g) > 0 && minuteOfDay < g->periodBegin[0];
}

CTimeFields TMarketData::TradingDayOf(const CTimeFields& t) const
{
    return CWorkdayMgr::Instance().NightSessionTradingDate(marketIndex, t);
}

bool TMarketData::IsTradingDay(const CTimeFields& date) const
{
    return CWorkdayMgr::Instance().IsTradingDay(marketIndex, date);
}

int TMarketData::GetFridayNightEnd() const { return CWorkdayMgr::Instance().GetFridayEx(marketIndex); }

bool TMarketData::IsInFridayNight(const CTimeFields& t) const
{
    const int f = GetFridayNightEnd();
    if (!HasNightSession() || f < 0)
        return false;
    const int weekday = t.DayOfWeek();
    return weekday == 6 || (weekday == 0 && MinuteOf(t) < f);
}

CTimeFields TradingDayToCalendarDay(const TMarketData* market, const CTimeFields& t)
{
    return CWorkdayMgr::Instance().NightSessionCalendarDate(market ? market->marketIndex : kMaxMarkets, t);
}
