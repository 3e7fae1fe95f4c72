/*
 * Converts times held as bars, ticks, hours or date fields between a market's zone, UTC and the
 * selected reference zone. Load fills the list of reference zones and the daylight rules; before
 * it runs there is just the default entry and no rule. The market conversions check the market
 * index, look up its daylight rule and pass both zones to a Convert helper, which applies the rule
 * first and the zone difference second. A helper returns the time unchanged when either side is
 * the exchange zone.
 */
#include "foundation/TimeZoneMgr.h"

#include "foundation/ConfigureMgr.h"
#include "foundation/MarketTableInfo.h"
#include "foundation/WorkDayMgr.h"
#include "platform/Ini.h"
#include "platform/Text.h"

#include <cstring>

namespace {

const char kTimeZoneFile[] = "..\\cfg\\TimeZone.ini";
const char kDaylightFile[] = "..\\cfg\\daylight.ini";

// This entry stands at index 0 of the list, so the list is not empty and index 0 can serve as the
// fallback for a bad selection.
CReferInfo DefaultEntry()
{
    CReferInfo e;
    e.zone = kExchangeZone;
    e.name = u8"交易所"_gbk;
    return e;
}

// The hour takes five bits from bit 6 up. The other bits stay, so the caller must move the date
// itself when the hour crosses midnight.
void SetBarHour(BarTime& t, int hour) { t = (t & ~(0x1Fu << 6)) | (uint32_t(hour) & 0x1F) << 6; }

// The hour takes six bits from bit 12 up and can therefore hold values above 23.
void SetTickHour(TickTime& t, int hour) { t = (t & ~(0x3Fu << 12)) | (uint32_t(hour) & 0x3F) << 12; }

int TickHour(TickTime t) { return int(t >> 12 & 0x3F); }

// One step into 0-23, as the hour conversions do.
int WrapHourOnce(int hour)
{
    // One step covers an hour of 0 to 23 shifted by up to 24 either way: -1 becomes 23 and 25
    // becomes 1.
    if (hour >= 24)
        return hour - 24;
    if (hour < 0)
        return hour + 24;
    return hour;
}

} // namespace

// ---- CDaylightInfo ----

void CDaylightInfo::Read(const std::string& file, const std::string& section)
{
    // Missing keys read as 0, and with begin and end both 0 no date is in range.
    begin = GetPrivateProfileInt(section.c_str(), "begin", 0, file.c_str());
    end = GetPrivateProfileInt(section.c_str(), "end", 0, file.c_str());
    bias = GetPrivateProfileInt(section.c_str(), "bias", 0, file.c_str());
}

bool CDaylightInfo::InRange(int year, int month, int day) const
{
    // Dates compare as yyyymmdd numbers, so March 31, 2024 is 20240331. The end date itself is
    // already outside the range.
    const int date = year * 10000 + month * 100 + day;
    return begin <= date && date < end;
}

void CDaylightInfo::AdjustBarTime(BarTime& time, bool forward) const
{
    if (!Applies(BarTimeYear(time), BarTimeMonth(time), BarTimeDay(time)) || !MinuteTimeIsValid(time))
        return;
    const int hour = BarTimeHour(time);
    if (forward) {
        // Writing the hour does not carry into the date, so the day is moved separately: 23:30
        // forward becomes 00:30 of the next day.
        if (hour == 23) {
            MinuteTimeAddDay(time);
            SetBarHour(time, 0);
        } else {
            SetBarHour(time, hour + 1);
        }
    } else if (hour == 0) {
        MinuteTimeSubDay(time);
        SetBarHour(time, 23);
    } else {
        SetBarHour(time, hour - 1);
    }
}

int CDaylightInfo::AdjustHour(int hour, const CTimeFields& date, bool forward) const
{
    // Any bias other than 60 leaves the hour alone, since the shift below is a fixed hour. The day
    // change of a wrapped hour is not reported.
    if (!InRange(date.year, date.month, date.day) || bias != 60)
        return hour;
    return WrapHourOnce(forward ? hour + 1 : hour - 1);
}

void CDaylightInfo::AdjustFields(CTimeFields& value, bool forward) const
{
    if (!Applies(value.year, value.month, value.day))
        return;
    if (forward)
        value.NextNightHour();
    else
        value.PrevHour();
}

// ---- CReferMgr ----

CReferMgr::CReferMgr() : entries_{DefaultEntry()} {}

CReferMgr& CReferMgr::Instance()
{
    static CReferMgr mgr;
    return mgr;
}

void CReferMgr::Load()
{
    const int total = GetPrivateProfileInt("Parameter", "TotalNum", 0, kTimeZoneFile);
    // Starting again from the default entry keeps a repeated Load from adding the zones twice.
    entries_.assign(1, DefaultEntry());
    for (int i = 1; i <= total; ++i) {
        const std::string section = "Refer" + std::to_string(i);
        char name[32];
        GetPrivateProfileString(section.c_str(), "Name", "", name, sizeof name, kTimeZoneFile);
        // A section without a name takes no place in the list, so later ones move up: if Refer2
        // has no name, Refer3 gets index 2. The saved selection is this list index, not the
        // section number.
        if (!name[0])
            continue;
        CReferInfo e;
        e.zone = GetPrivateProfileInt(section.c_str(), "TimeZone", 0, kTimeZoneFile);
        e.name = name;
        e.rule.Read(kTimeZoneFile, section);
        entries_.push_back(e);
    }
    selected_ = ConfigureMgr::Instance()->GetInt(4, "Parameter", "TimeZone", 0);
    // The zone file may hold fewer entries than when the selection was saved; index 0 then
    // applies.
    if (selected_ < 0 || selected_ >= GetCount())
        selected_ = 0;

    rules_.clear();
    std::vector<std::string> sections;
    ConfigureMgr::GetSectionNames(kDaylightFile, sections);
    // The section name is the key that FindDaylight compares with a market's folder name.
    for (const std::string& section : sections)
        rules_[section].Read(kDaylightFile, section);
}

const std::string& CReferMgr::GetName(int index) const
{
    return index >= 0 && index < GetCount() ? entries_[index].name : entries_[0].name;
}

void CReferMgr::Select(int index)
{
    // A bad index selects entry 0, and that corrected value is what gets saved.
    selected_ = index >= 0 && index < GetCount() ? index : 0;
    SaveSelection();
}

void CReferMgr::SaveSelection() const { ConfigureMgr::Instance()->WriteInt(0, "Parameter", "TimeZone", selected_); }

bool CReferMgr::IsMarket(int market) { return market >= 0 && market < InstalledMarketCount(); }

// Needs an installed table. Callers test IsMarket first, which fails without a table because the
// market count is then 0.
int CReferMgr::MarketZone(int market) { return GetMarketTableInfo()->TimeZone(market); }

const CDaylightInfo* CReferMgr::FindDaylight(int market) const
{
    if (!IsMarket(market))
        return nullptr;
    const char* folder = GetMarketTableInfo()->FolderName(market);
    auto it = rules_.find(folder);
    if (it != rules_.end())
        return &it->second;
    // The map distinguishes case, so a folder name spelled with other capitals is found by this
    // scan. The returned pointer refers into rules_ and does not survive the next Load.
    for (const auto& [name, rule] : rules_)
        if (EqualsNoCase(name, folder))
            return &rule;
    return nullptr;
}

int CReferMgr::GetMarketZoneName(int market, char* buffer, int size) const
{
    if (!IsMarket(market) || size <= 0)
        return 0;
    // The section here is the market's folder name, not one of the numbered Refer sections that
    // Load reads.
    return static_cast<int>(GetPrivateProfileString(GetMarketTableInfo()->FolderName(market), "Name",
                                                    u8"交易所"_gbk.c_str(), buffer, static_cast<uint32_t>(size),
                                                    kTimeZoneFile));
}

BarTime CReferMgr::ConvertBarTime(BarTime time, int from, int to, bool forward, const CDaylightInfo* rule)
{
    if (from == kExchangeZone || to == kExchangeZone)
        return time;
    // The daylight step comes before the zone shift, so the rule is tested against the date of the
    // incoming time, not of the converted one.
    if (rule)
        rule->AdjustBarTime(time, forward);
    // From zone 8 to zone -5, hour 2 becomes -11, which is hour 13 of the day before. The single
    // correction relies on zones at most 24 hours apart.
    int hour = BarTimeHour(time) + to - from;
    if (hour >= 24) {
        MinuteTimeAddDay(time);
        hour -= 24;
    } else if (hour < 0) {
        MinuteTimeSubDay(time);
        hour += 24;
    }
    SetBarHour(time, hour);
    return time;
}

int CReferMgr::ConvertHour(int hour, int from, int to, const CTimeFields& date, bool forward,
                           const CDaylightInfo* rule)
{
    if (from == kExchangeZone || to == kExchangeZone)
        return hour;
    // An hour has no date of its own, so the caller supplies the one that decides whether the rule
    // applies.
    if (rule)
        hour = rule->AdjustHour(hour, date, forward);
    return WrapHourOnce(hour + to - from);
}

TickTime CReferMgr::ConvertTickHour(TickTime time, int from, int to, const CTimeFields& date, bool forward,
                                    const CDaylightInfo* rule)
{
    // Just the hour bits change; a wrap past midnight leaves no trace in the returned tick time.
    SetTickHour(time, ConvertHour(TickHour(time), from, to, date, forward, rule));
    return time;
}

CTimeFields CReferMgr::ConvertFields(CTimeFields value, int from, int to, bool forward, const CDaylightInfo* rule)
{
    if (from == kExchangeZone || to == kExchangeZone)
        return value;
    if (rule)
        rule->AdjustFields(value, forward);
    // The hour may leave 0 to 23 until the correction below: 20 from zone 0 to zone 8 is 28, then
    // 4 on the next day.
    value.hour += to - from;
    if (value.hour > 23) {
        value.NextDay();
        value.hour -= 24;
    } else if (value.hour < 0) {
        value.PrevDay();
        value.hour += 24;
    }
    return value;
}

CTimeFields CReferMgr::ToCalendar(int market, const CTimeFields& value)
{
    CTimeFields calendar;
    // ConvertFields changes the date at midnight, so night-session fields are brought to calendar
    // form before any zone shift.
    CTimeFields::NightToCalendar(calendar, value, CWorkdayMgr::Instance().GetFridayEx(market));
    return calendar;
}

BarTime CReferMgr::MarketToReferTime(int market, BarTime time) const
{
    if (!IsMarket(market))
        return time;
    // With forward false the rule takes the daylight hour off on the way out of the market's zone;
    // conversions into a market's zone pass true and add it.
    return ConvertBarTime(time, MarketZone(market), ReferZone(), false, FindDaylight(market));
}

TickTime CReferMgr::MarketToReferTickTime(int market, TickTime time) const
{
    int hour = TickHour(time);
    // A tick hour can exceed 23, and six bits allow up to 63, hence the loop: 50 becomes 26, then
    // 2. This comes before the market check, so an unknown market also gets an hour of 0 to 23.
    while (hour > 23)
        hour -= 24;
    SetTickHour(time, hour);
    if (!IsMarket(market))
        return time;
    // The market's current trading day stands in as the date for the daylight rule.
    return ConvertTickHour(time, MarketZone(market), ReferZone(), GetMarketTableInfo()->TradingDay(market), false,
                           FindDaylight(market));
}

int CReferMgr::MarketToReferHour(int market, int hour) const
{
    if (!IsMarket(market))
        return hour;
    return ConvertHour(hour, MarketZone(market), ReferZone(), GetMarketTableInfo()->TradingDay(market), false,
                       FindDaylight(market));
}

CTimeFields CReferMgr::MarketToReferFields(int market, const CTimeFields& value) const
{
    // The calendar form is made before the market check, so even an unknown market returns
    // converted fields, whereas ReferToMarketFields returns its input unchanged.
    const CTimeFields calendar = ToCalendar(market, value);
    if (!IsMarket(market))
        return calendar;
    return ConvertFields(calendar, MarketZone(market), ReferZone(), false, FindDaylight(market));
}

CTimeFields CReferMgr::ReferToMarketFields(int market, const CTimeFields& value) const
{
    if (!IsMarket(market))
        return value;
    return ConvertFields(ToCalendar(market, value), ReferZone(), MarketZone(market), true, FindDaylight(market));
}

BarTime CReferMgr::UtcToReferTime(BarTime time) const
{
    // No market takes part, so the rule is that of the selected entry. Load and Select keep
    // selected_ within the list, which is why the index is not checked here.
    return ConvertBarTime(time, 0, ReferZone(), true, &entries_[selected_].rule);
}

BarTime CReferMgr::MarketToUtcTime(int market, BarTime time) const
{
    if (!IsMarket(market))
        return time;
    // UTC is zone 0. For a market in zone 8 without a daylight rule, 07:30 becomes 23:30 of the
    // previous day.
    return ConvertBarTime(time, MarketZone(market), 0, false, FindDaylight(market));
}

BarTime CReferMgr::UtcToMarketTime(int market, BarTime time) const
{
    if (!IsMarket(market))
        return time;
    return ConvertBarTime(time, 0, MarketZone(market), true, FindDaylight(market));
}

CTimeFields CReferMgr::UtcToMarketFields(int market, const CTimeFields& value) const
{
    if (!IsMarket(market))
        return value;
    // The fields go through the market's night-session conversion even though they come in as UTC,
    // and the daylight rule then sees the resulting calendar date.
    return ConvertFields(ToCalendar(market, value), 0, MarketZone(market), true, FindDaylight(market));
}
