/*
 * Turns INI files of holidays, extra working days and Friday-night ends into maps keyed by section
 * name, and answers calendar questions from them. LoadAll has to run first: with empty maps,
 * weekdays count as trading days, weekends do not, and no market has a Friday rule. Queries turn a
 * market index into its folder name, which is the link to the sections. The night-session methods
 * shift dates by the Friday rule and weekday alone and do not consult the holiday lists.
 */
#include "foundation/WorkDayMgr.h"

#include "foundation/ConfigureMgr.h"
#include "foundation/MarketTableInfo.h"
#include "foundation/TextSplitter.h"
#include "platform/Ini.h"
#include "platform/Text.h"

#include <cstdio>

namespace {

std::string MonthDayKey(int month, int day)
{
    char key[16];
    std::snprintf(key, sizeof key, "%02d%02d", month, day);
    return key;
}

// Exact name first, then the first name equal without regard to case.
template <class Map>
typename Map::const_iterator FindNoCase(const Map& map, const std::string& name)
{
    auto it = map.find(name);
    if (it != map.end())
        return it;
    // The scan is linear and runs only when the exact lookup fails, so a section spelled in
    // another case is still found.
    for (it = map.begin(); it != map.end(); ++it)
        if (EqualsNoCase(it->first, name))
            return it;
    return map.end();
}

} // namespace

// Reads keys "01" to "12", each a comma-separated list of days: "03=5,8" stores "0305" and "0308".
// Days are added to those already held; nothing is cleared here.
void CXDayInfo::Load(const std::string& file, const std::string& section)
{
    for (int month = 1; month <= 12; ++month) {
        char key[8];
        std::snprintf(key, sizeof key, "%02d", month);
        char value[1024];
        GetPrivateProfileString(section.c_str(), key, "", value, sizeof value, file.c_str());
        if (!value[0])
            continue;
        std::vector<std::string> pieces;
        SplitQuoted(value, ",", pieces);
        for (const std::string& piece : pieces) {
            const int day = ParseLeadingInt(piece);
            days_[MonthDayKey(month, day)] = day;
        }
    }
}

bool CXDayInfo::Contains(const CTimeFields& date) const
{
    auto it = days_.find(MonthDayKey(date.month, date.day));
    return it != days_.end() && it->second == date.day;
}

CWorkdayMgr& CWorkdayMgr::Instance()
{
    static CWorkdayMgr mgr;
    return mgr;
}

void CWorkdayMgr::LoadAll(const std::string& holidayFile, const std::string& extraWorkdayFile,
                          const std::string& fridayFile)
{
    LoadDayFile(holidayFile, holidays_);
    LoadDayFile(extraWorkdayFile, extraWorkdays_);
    LoadFridayEx(fridayFile, fridayEx_);
}

void CWorkdayMgr::LoadDayFile(const std::string& file, DayMap& map)
{
    // Clearing first lets a later load replace the old lists instead of merging with them.
    map.clear();
    std::vector<std::string> sections;
    ConfigureMgr::GetSectionNames(file, sections);
    for (const std::string& section : sections) {
        auto info = std::make_unique<CXDayInfo>();
        info->Load(file, section);
        map[section] = std::move(info);
    }
}

void CWorkdayMgr::LoadFridayEx(const std::string& file, FridayMap& map)
{
    map.clear();
    std::vector<std::string> sections;
    ConfigureMgr::GetSectionNames(file, sections);
    for (const std::string& section : sections) {
        const int flag = GetPrivateProfileInt(section.c_str(), "Flag", 0, file.c_str());
        const int value = GetPrivateProfileInt(section.c_str(), "Value", -1, file.c_str());
        // Value is a clock time written as hhmm: 230 becomes 30 + 2 * 60 + 1440 = 1590 minutes. A
        // zero Flag or a missing Value leaves the market out, which GetFridayEx reports as -1.
        if (flag != 0 && value >= 0)
            map[section] = value % 100 + value / 100 * 60 + 1440;
    }
}

bool CWorkdayMgr::IsListedDay(int market, const CTimeFields& date, const DayMap& map) const
{
    if (market < 0 || market >= InstalledMarketCount())
        return false;
    char key[64];
    // Each year has its own section, so a date in a year without one is simply not listed.
    std::snprintf(key, sizeof key, "%s-%04d", GetMarketTableInfo()->FolderName(market), date.year);
    auto it = FindNoCase(map, key);
    return it != map.end() && it->second->Contains(date);
}

// A holiday wins over an extra working day when a date is in both lists.
bool CWorkdayMgr::IsTradingDay(int market, const CTimeFields& date) const
{
    if (IsHoliday(market, date))
        return false;
    return IsExtraWorkday(market, date) || !date.IsWeekend();
}

int CWorkdayMgr::GetFridayEx(int market) const
{
    if (market < 0 || market >= InstalledMarketCount())
        return 0;
    auto it = FindNoCase(fridayEx_, GetMarketTableInfo()->FolderName(market));
    return it == fridayEx_.end() ? -1 : it->second;
}

CTimeFields CWorkdayMgr::NightSessionTradingDate(int market, const CTimeFields& d) const
{
    if (market < 0 || market >= InstalledMarketCount())
        return d;
    CTimeFields r = d;
    r.ClearTime();
    if (GetMarketTableInfo()->HasNightSession(market)) {
        // The next day is the general case. Under the Friday rule, Friday moves three days and
        // Saturday two, both to Monday: Friday the 7th gives the 10th.
        r.NextDay();
        if (GetFridayEx(market) >= 0) {
            const int weekday = d.DayOfWeek();
            if (weekday == 5) {
                r.NextDay();
                r.NextDay();
            } else if (weekday == 6) {
                r.NextDay();
            }
        }
    }
    return r;
}

CTimeFields CWorkdayMgr::NightSessionCalendarDate(int market, const CTimeFields& d) const
{
    if (market < 0 || market >= InstalledMarketCount())
        return d;
    CTimeFields r = d;
    r.ClearTime();
    if (GetMarketTableInfo()->HasNightSession(market)) {
        // The reverse step: Monday goes back three days and Sunday two, both to Friday. Saturday
        // and Friday share one trading date, so a Saturday does not come back as itself.
        r.PrevDay();
        if (GetFridayEx(market) >= 0) {
            const int weekday = d.DayOfWeek();
            if (weekday == 1) {
                r.PrevDay();
                r.PrevDay();
            } else if (weekday == 0) {
                r.PrevDay();
            }
        }
    }
    return r;
}

bool SplitQuoted(std::string_view text, std::string_view delimiters, std::vector<std::string>& list)
{
    return SplitText(text, delimiters, list);
}
