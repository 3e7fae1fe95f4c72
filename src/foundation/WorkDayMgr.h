// The trading calendar: holidays, extra working days (weekend days on which a
// market trades) and the Friday-night rule of night-trading markets whose
// Friday night belongs to Monday's trading day.
#pragma once

#include "foundation/DateTime.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Special days of one market in one year, keyed "MMDD".
class CXDayInfo {
public:
    virtual ~CXDayInfo() = default;
    void Load(const std::string& file, const std::string& section);
    bool Contains(const CTimeFields& date) const;

private:
    std::map<std::string, int> days_;
};

class CWorkdayMgr {
public:
    // Sections "<market folder>-<year>" of a day file.
    using DayMap = std::map<std::string, std::unique_ptr<CXDayInfo>>;
    // Market folder -> Friday-night end in minutes, 1440 added.
    using FridayMap = std::map<std::string, int>;

    virtual ~CWorkdayMgr() = default;

    static CWorkdayMgr& Instance();

    void LoadAll(const std::string& holidayFile, const std::string& extraWorkdayFile, const std::string& fridayFile);
    static void LoadDayFile(const std::string& file, DayMap& map);
    static void LoadFridayEx(const std::string& file, FridayMap& map);

    bool IsListedDay(int market, const CTimeFields& date, const DayMap& map) const;
    bool IsHoliday(int market, const CTimeFields& date) const { return IsListedDay(market, date, holidays_); }
    bool IsExtraWorkday(int market, const CTimeFields& date) const { return IsListedDay(market, date, extraWorkdays_); }
    bool IsTradingDay(int market, const CTimeFields& date) const;
    // -1 when the market has no Friday-night rule; 0 outside the market table.
    int GetFridayEx(int market) const;
    // The trading date to which a date-time of the market belongs, and back.
    CTimeFields NightSessionTradingDate(int market, const CTimeFields& d) const;
    CTimeFields NightSessionCalendarDate(int market, const CTimeFields& d) const;

private:
    DayMap holidays_;
    DayMap extraWorkdays_;
    FridayMap fridayEx_;
};

// Splits text at any of the delimiters; quotes (" or ') keep delimiters in a
// piece and a backslash escapes a quote. Empty pieces are dropped. False when
// the text ends inside a quote.
bool SplitQuoted(std::string_view text, std::string_view delimiters, std::vector<std::string>& list);
