// Time zones: the user's reference zone chosen from "..\cfg\TimeZone.ini",
// the daylight-saving rules of the markets, and the conversions of market
// times between a market's zone, the reference zone and UTC (zone 0).
// A zone is a number of hours east of UTC; -24 is the exchange's own time,
// from or to which nothing is converted.
#pragma once

#include "foundation/DateTime.h"

#include <map>
#include <string>
#include <vector>

constexpr int kExchangeZone = -24;

// Daylight saving from begin (yyyymmdd) up to, not including, end; only a
// bias of 60 minutes shifts anything.
class CDaylightInfo {
public:
    int begin = 0;
    int end = 0;
    int bias = 0;

    void Read(const std::string& file, const std::string& section);
    bool InRange(int year, int month, int day) const;
    bool Applies(int year, int month, int day) const { return bias == 60 && InRange(year, month, day); }
    // forward adds the daylight hour, otherwise it is taken away.
    void AdjustBarTime(BarTime& time, bool forward) const;
    int AdjustHour(int hour, const CTimeFields& date, bool forward) const;
    void AdjustFields(CTimeFields& value, bool forward) const;
};

struct CReferInfo {
    int zone = kExchangeZone;
    std::string name;
    CDaylightInfo rule;
};

class CReferMgr {
public:
    CReferMgr();
    virtual ~CReferMgr() = default;

    static CReferMgr& Instance();

    void Load();
    int GetCount() const { return static_cast<int>(entries_.size()); }
    const std::string& GetName(int index) const;
    int GetSelected() const { return selected_; }
    void Select(int index);
    void SaveSelection() const;
    const CDaylightInfo* FindDaylight(int market) const;
    int GetMarketZoneName(int market, char* buffer, int size) const;

    static BarTime ConvertBarTime(BarTime time, int from, int to, bool forward, const CDaylightInfo* rule);
    static int ConvertHour(int hour, int from, int to, const CTimeFields& date, bool forward,
                           const CDaylightInfo* rule);
    static TickTime ConvertTickHour(TickTime time, int from, int to, const CTimeFields& date, bool forward,
                                    const CDaylightInfo* rule);
    static CTimeFields ConvertFields(CTimeFields value, int from, int to, bool forward, const CDaylightInfo* rule);

    BarTime MarketToReferTime(int market, BarTime time) const;
    TickTime MarketToReferTickTime(int market, TickTime time) const;
    int MarketToReferHour(int market, int hour) const;
    CTimeFields MarketToReferFields(int market, const CTimeFields& value) const;
    CTimeFields ReferToMarketFields(int market, const CTimeFields& value) const;
    BarTime UtcToReferTime(BarTime time) const;
    BarTime MarketToUtcTime(int market, BarTime time) const;
    BarTime UtcToMarketTime(int market, BarTime time) const;
    CTimeFields UtcToMarketFields(int market, const CTimeFields& value) const;

private:
    int ReferZone() const { return entries_[selected_].zone; }
    static bool IsMarket(int market);
    static int MarketZone(int market);
    static CTimeFields ToCalendar(int market, const CTimeFields& value);

    int selected_ = 0;
    std::vector<CReferInfo> entries_;
    std::map<std::string, CDaylightInfo> rules_;
};
