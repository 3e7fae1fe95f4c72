// The in-memory market table: every market (exchange) with its groups and the
// per-instrument arrays, addressed by STKPTR.
#pragma once

#include "foundation/DateTime.h"
#include "marketdata/MarketRecords.h"
#include "marketdata/MarketTypes.h"

#include <cstdint>
#include <string>

struct BondInfoRecord;
struct BondValueRecord;

class TMarketData {
public:
    TMarketData(uint8_t index, const MarketInfoRecord* descriptor);
    ~TMarketData();
    TMarketData(const TMarketData&) = delete;
    TMarketData& operator=(const TMarketData&) = delete;

    // Groups and their trading minutes.
    uint16_t MinuteToPoint(uint16_t minute, int group) const;
    uint16_t PointToMinute(uint16_t point, int group) const;
    uint16_t PointsPerDay(int group) const;
    int GroupCount() const { return info.groupCount; }
    const MarketGroup* Group(int group) const
    {
        return group >= 0 && group < GroupCount() ? &info.groups[group] : nullptr;
    }
    uint8_t GroupOfInstrument(uint16_t instrument) const;
    const MarketGroup* GetGroupOf(const NameTableEntry* entry) const;
    int GetAvgSet() const { return avgSet; }

    int FindCodeIndex(const char* code) const;
    STKPTR NextInstrument(STKPTR p) const;
    STKPTR PrevInstrument(STKPTR p) const;

    // Inline: every quote push asks them.
    bool IsGroupType10_40_120(int group) const
    {
        const int t = GroupType(group);
        return t == 10 || t == 40 || t == 120;
    }
    bool IsPriceTickGroup(int group) const
    {
        const int t = GroupType(group);
        return t == 10 || t == 130 || t == 131 || t == 200 || t == 201;
    }
    // The group's type; -1 for no such group.
    int GroupType(int group) const
    {
        const MarketGroup* g = Group(group);
        return g ? g->type : -1;
    }
    bool IsBondGroup(int group) const;
    bool IsOptionGroup(int group) const;
    bool IsGroupType211(int group) const;
    bool IsTradeCodeGroup(int group) const;
    bool HasBondGroups() const;
    bool IsStockExchange() const { return marketId == 1000 || marketId == 1001; }
    bool HasFinance() const { return finance != nullptr; }

    // Tables and cache files.
    bool LoadNameTable();
    bool RequestNameTable();
    // A name-table cache that is not what its header promises (whole records
    // of plausible instruments, as many as the header counts) is removed with
    // its header, so that the next download fetches the whole table; true
    // when it was removed.
    bool DropDamagedNameTable();
    bool LoadMarketTables(bool loadNames, bool download);
    void DeleteDayFolders(bool withTrend);
    void ClearDayData(bool withTrend);
    void ClearAllDayData() { ClearDayData(true); }
    // "<user folder>data\<market folder>\<name>.<extension>"
    std::string CachePath(const char* name) const;
    std::string DataFolder() const;

    // Clock, trading day and state.
    void InitMarketTime();
    void InitOpeningDate();
    void SetMarketTime(const CTimeFields& serverTime);
    void AdvanceMarketClock(uint32_t hhmmss);
    // When a quote stamped hhmmss happened: that time on the clock's date when
    // it lies in the trading day and the clock has reached it, else the clock.
    CTimeFields QuoteTime(uint32_t hhmmss) const;
    void UpdateGroupPoints();
    bool HasNightSession() const { return info.dayEnd >= kMinutesPerDay; }
    bool IsMinuteInDayWindow(uint16_t minute) const { return info.dayStart <= minute && minute < info.dayEnd; }
    bool IsInTradingWindow() const;
    bool IsGroupInSession(int group) const;
    bool IsTradingNow() const;
    bool IsBeforeGroupOpen(int group) const;
    bool IsOpen() const { return state == MARKET_OPEN; }
    bool IsClosed() const { return state == MARKET_CLOSED; }
    bool IsStateOpenOrClosed() const { return state == MARKET_OPEN || state == MARKET_CLOSED; }
    CTimeFields GetTradingDay() const { return TradingDayOf(clock); }
    CTimeFields GetSessionTradingDay() const { return TradingDayOf(openingDate); }
    CTimeFields TradingDayOf(const CTimeFields& t) const;
    bool IsTradingDay(const CTimeFields& date) const;
    int GetFridayNightEnd() const;
    bool IsInFridayNight(const CTimeFields& t) const;

    uint8_t marketIndex = 0;
    uint16_t marketId = 0;
    uint16_t capacity = 0;
    MarketInfoRecord info{}; // times in minutes
    int32_t status = 0;      // 3001: a required array could not be allocated
    uint16_t count = 0;      // instruments in the name table
    CTimeFields clock;       // hours 24-47 for night trading after midnight
    CTimeFields openingDate; // calendar date on which the current trading day opened
    uint16_t minuteOfDay = 0;
    uint16_t maxPoints = 0;
    NameTableEntry* names = nullptr;
    TradeCodeEntry* tradeCodes = nullptr; // markets of the contract-map list only
    RealQuoteRecord* quotes = nullptr;
    FinanceRecord* finance = nullptr;     // the two stock markets only
    BondInfoRecord* bondInfo = nullptr;
    BondValueRecord* bondValues = nullptr;
    RecentPrices* recent = nullptr;
    uint8_t state = MARKET_CLOSED;
    int32_t dayChanged = 0;
    int32_t nameTableStale = 1;
    int32_t avgSet = 0;
    CTimeFields syncTime;
    uint32_t syncTick = 0;

private:
    void WriteRecords(const char* name, const void* records, size_t size) const;
    void ReadRecords(const char* name, void* records, size_t size) const;
};

enum : int32_t { MARKET_STATUS_NO_MEMORY = 3001 };

// The market table (cleared by TDataIO).
extern uint8_t MarketCount;
extern TMarketData* Markets[kMaxMarkets];
extern MarketInfoRecord MarketInfoTable[kMaxMarkets];
extern int32_t MarketReloading; // 1 while a reload runs
extern int32_t MarketDataStatus; // -1 when the last reload failed
constexpr int32_t DataFormatVersion = 2;
extern char BondFuturesCodes[4][21];

struct ContractMapListType {
    uint32_t count;
    uint32_t markets[kMaxMarkets];
};
// Markets searched when trading-system codes are mapped.
extern ContractMapListType ContractMapList;

// The calendar date on which a trading date of the market began trading.
CTimeFields TradingDayToCalendarDay(const TMarketData* market, const CTimeFields& t);

// Reads "..\cfg\mkinfo.cfg" into the descriptor table. False when the file is
// missing or damaged; error then says why.
bool LoadMarketInfo(std::string* error = nullptr);
void ClearContractMapList();
void AddContractMapMarket(uint8_t market);
bool IsContractMapMarket(uint8_t market);
void LoadContractMapPriority();

// Calls into the quote-server request link. The link installs them while it
// is logged in; without them the store works offline from its cache files.
struct QuoteLinkHooks {
    int (*downloadNameTable)(uint8_t market) = nullptr;
    int (*downloadFinance)(uint8_t market) = nullptr;
    int (*downloadBondValues)(uint16_t marketId) = nullptr;
    bool (*downloadMarketDates)(bool setClocks) = nullptr;
    void (*deleteLink)() = nullptr; // drops the link after a failed request
};
extern QuoteLinkHooks* QuoteLink; // null: no quote-server link
