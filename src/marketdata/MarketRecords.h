// Records of the market model: the market descriptor file and the
// per-instrument arrays. Little-endian, packed; the cache files hold them as
// they stand in memory.
#pragma once

#include "foundation/DateTime.h"
#include "marketdata/MarketTypes.h"

#include <cstddef>
#include <cstdint>

constexpr int kMaxMarkets = 128;
constexpr int kMaxGroups = 32;
constexpr int kMaxPeriods = 4;
constexpr int kMinutesPerDay = 1440;
// A night-trading market counts the hours after midnight on from 24.
constexpr int kMaxDayMinutes = 2 * kMinutesPerDay;

#pragma pack(push, 1)

struct MarketGroup {
    uint8_t type;            // group type code: decides how its instruments are treated
    char serverText[21];     // carried for the server, not read
    char name[9];
    uint8_t periodCount;     // trading periods, at most 4
    uint16_t periodBegin[4]; // HHMM in the file, minutes after loading
    uint16_t periodEnd[4];   // periods are the half-open [begin, end)
    uint8_t reserved;
    uint16_t currentPoint;   // trend point of the market's current minute
    uint16_t pointsPerDay;   // trading minutes, computed at load
};
static_assert(sizeof(MarketGroup) == 53);
static_assert(offsetof(MarketGroup, name) == 22);
static_assert(offsetof(MarketGroup, periodCount) == 31);
static_assert(offsetof(MarketGroup, periodBegin) == 32);
static_assert(offsetof(MarketGroup, periodEnd) == 40);
static_assert(offsetof(MarketGroup, currentPoint) == 49);
static_assert(offsetof(MarketGroup, pointsPerDay) == 51);

struct MarketInfoRecord {
    uint16_t id;          // the server's market id
    uint8_t type;         // market type 0-8
    char name[21];        // display name
    char folder[9];       // cache folder; the market's key in calendar, zone and settings files
    int16_t timeZone;     // hours east of UTC in which the market's times are given
    uint16_t capacity;    // instrument slots
    uint16_t groupCount;  // at most 32
    uint16_t dayStart;    // HHMM in the file, minutes after loading
    uint16_t dayEnd;      // 1440 or more: the trading day begins the evening before
    MarketGroup groups[kMaxGroups];
    char extension[4];    // of the market's cache files
};
static_assert(sizeof(MarketInfoRecord) == 1743);
static_assert(offsetof(MarketInfoRecord, folder) == 24);
static_assert(offsetof(MarketInfoRecord, timeZone) == 33);
static_assert(offsetof(MarketInfoRecord, capacity) == 35);
static_assert(offsetof(MarketInfoRecord, dayStart) == 39);
static_assert(offsetof(MarketInfoRecord, groups) == 43);
static_assert(offsetof(MarketInfoRecord, extension) == 1739);

// "..\cfg\mkinfo.cfg"
struct MarketInfoFile {
    char version[8];   // stamp of the server's market list
    uint16_t count;    // markets; the low byte counts
    MarketInfoRecord records[kMaxMarkets];
};
static_assert(sizeof(MarketInfoFile) == 223114);

struct PriceVolume {
    int32_t price;
    uint32_t volume;
};

// The real-time snapshot of one instrument; prices scaled by the divisor.
struct RealQuoteRecord {
    int32_t prevClose;
    int32_t prevSettlement;
    uint32_t prevOpenInterest;
    int32_t open;
    int32_t carried;
    int32_t settlement;
    int32_t upperLimit;
    int32_t lowerLimit;
    uint16_t counts[3];     // from the short quote push; copied into the trend
    int32_t high;
    int32_t low;
    int32_t last;
    double volume;
    uint32_t openInterest;
    double turnover;
    float lastVolume;
    float fastChange;       // percent
    TickTime time;          // of the last update, from the market clock
    PriceVolume bids[10];   // best first
    PriceVolume asks[10];
    int32_t averagePrice;
    double referenceVolume; // base of the volume ratio
};
static_assert(sizeof(RealQuoteRecord) == 254);
static_assert(offsetof(RealQuoteRecord, counts) == 32);
static_assert(offsetof(RealQuoteRecord, high) == 38);
static_assert(offsetof(RealQuoteRecord, volume) == 50);
static_assert(offsetof(RealQuoteRecord, openInterest) == 58);
static_assert(offsetof(RealQuoteRecord, turnover) == 62);
static_assert(offsetof(RealQuoteRecord, time) == 78);
static_assert(offsetof(RealQuoteRecord, bids) == 82);
static_assert(offsetof(RealQuoteRecord, asks) == 162);
static_assert(offsetof(RealQuoteRecord, averagePrice) == 242);
static_assert(offsetof(RealQuoteRecord, referenceVolume) == 246);

// Stock markets only; amounts in units of 10,000.
struct FinanceRecord {
    float netAssetsPerShare;
    float earningsPerShare;
    float forecastEarningsPerShare;
    float netProfit;
    float totalShares;
    float tradableShares;
    float totalAssets;
    float totalLiabilities;
    float indexWeight; // fraction
};
static_assert(sizeof(FinanceRecord) == 36);

// The trading system's code of an instrument.
struct TradeCodeEntry {
    char code[21];
};
static_assert(sizeof(TradeCodeEntry) == 21);

// Newest first. At every new trade each group shifts by one.
struct RecentPrices {
    int32_t trades[5];
    int32_t bids[5];
    int32_t asks[5];
};
static_assert(sizeof(RecentPrices) == 60);

#pragma pack(pop)

// State byte of a market.
enum MarketState : uint8_t {
    MARKET_CLOSED = 0,   // the whole day's points are valid
    MARKET_NOT_OPEN = 1, // no point of the day is valid yet
    MARKET_OPEN = 2,     // points up to the current minute; the clock advances
};
