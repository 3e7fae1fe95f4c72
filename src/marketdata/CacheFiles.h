// The per-market cache of market data files below the user folder: the
// day's ticks and minute trend, the history-trend store, the K-line files of
// the four base periods, and their readers. Everything a reply rewrites is
// replaced through a temporary file, so a failure never loses what was stored.
#pragma once

#include "foundation/DateTime.h"
#include "marketdata/DataRecords.h"
#include "marketdata/MarketData.h"

#include <cstddef>
#include <cstdint>
#include <string>

#pragma pack(push, 1)

struct TickFileHeader {
    CTimeFields begun; // the market clock when the file was begun
    int32_t total;     // .tk1: ticks the server had then
};
static_assert(sizeof(CTimeFields) == 24);
static_assert(sizeof(TickFileHeader) == 28);

struct TrendFileHeader {
    CTimeFields time; // .tr4: the market clock when begun; .ot4: the day
    uint8_t form;     // 2: index points
    int32_t prevClose;
    int32_t prevSettlement;
    int32_t prevOpenInterest;
    float sellVolume;
    float buyVolume;
    uint32_t averagingCount;
};
static_assert(sizeof(TrendFileHeader) == 49);
static_assert(offsetof(TrendFileHeader, prevClose) == 25);
static_assert(offsetof(TrendFileHeader, averagingCount) == 45);

struct HistTrendPoint {
    int32_t price;
    int32_t sent;
    int32_t openInterest;
    double volume;
    double amount;
    int32_t secondValue;
    uint16_t counts[2];
    double sideVolume;
    double otherVolume;
};
static_assert(sizeof(HistTrendPoint) == 52);
static_assert(offsetof(HistTrendPoint, volume) == 12);
static_assert(offsetof(HistTrendPoint, secondValue) == 28);
static_assert(offsetof(HistTrendPoint, sideVolume) == 36);

struct WeightRecord {
    uint32_t time; // BarTime of the event
    uint32_t bonusPer10;
    uint32_t rightsPer10;
    uint32_t rightsPrice;
    uint32_t dividendPer10;
    uint32_t transferPer10;
    uint32_t shares[3];
};
static_assert(sizeof(WeightRecord) == 36);

#pragma pack(pop)

constexpr int kTickHeaderSize = sizeof(TickFileHeader);
constexpr int kTrendHeaderSize = sizeof(TrendFileHeader);

// A code or name that may become one component of a cache path: not empty,
// no separator, no drive colon, no "..". Codes come from the server.
bool IsSafePathName(const char* name);

// "<user folder>data\<market folder>\<sub>\<code><suffix>"; empty when the
// code is not a safe name.
std::string CacheFilePath(const TMarketData& m, const char* sub, const char* code, const char* suffix);
// The K-line file of base period 1, 4, 7 or 8; empty for another period.
std::string KLineFilePath(const TMarketData& m, int period, const char* code);
std::string HistoryStorePath(const TMarketData& m, const char* code);
std::string HistoryDayPath(const TMarketData& m, const char* code, BarTime date);

// A day file (.tk1, .nt2, .tr4) whose header says it was begun at `begun`
// holds none of the market's day as its clock now stands: begun on another
// day, before the day start of an open or closed market, after the clock (by
// a run that had gone further into the day), or with a damaged header.
bool DayFileStale(const TMarketData& m, const CTimeFields& begun);

// Delete the day file of the instrument when it is stale or cannot be read.
void ValidateTickFile(TMarketData& m, int instrument);
void ValidateLastTickFile(TMarketData& m, int instrument);
void ValidateTrendFile(TMarketData& m, int instrument);

int GetTickFileCount(TMarketData& m, int instrument);
int GetLastTickFileCount(TMarketData& m, int instrument);
int GetTrendFileCount(TMarketData& m, int instrument);
// count: in, room in the buffer; out, records read. True when the file was opened.
bool ReadTickFile(TMarketData& m, int instrument, TickRecord* buffer, int& count);
bool ReadLastTickFile(TMarketData& m, int instrument, TickRecord* buffer, int& count);
bool ReadTrendFile(TMarketData& m, int instrument, TrendPoint* points, int& count, TrendFileHeader* header);

// One day of the history store: points per day + 1 points. The reference
// price is the previous settlement for settlement-priced instruments, else
// the previous close.
bool ReadHistoryTrendDay(TMarketData& m, int instrument, BarTime date, HistTrendPoint* points, int& count,
                         int32_t& referencePrice, TrendFileHeader* header);
// Merges the received day file of the date into the store (inserted in date
// order, or replacing the same day). A day file without points changes nothing.
bool MergeHistoryTrendDay(TMarketData& m, int instrument, BarTime date);
// Where a date belongs among dayCount days whose header dates are given.
int FindHistoryDaySlot(const CTimeFields* dayDates, int dayCount, const CTimeFields& date);
// Points before the first traded one take its open interest (futures and
// option markets).
void FillLeadingOpenInterest(const TMarketData& m, HistTrendPoint* points, int count);

// Cuts a base-period file back to its bars before the first damaged one: a
// record cut short, a time that is no year's or before the bar before, or
// prices that contradict each other or lie a thousand times away from the
// instrument's price (instrument: its index, or -1). True when bars were
// dropped (the file is then shorter, or gone when none was good).
bool DropDamagedKLineBars(const TMarketData& m, const std::string& path, int instrument);

// Reads the newest bars of a base-period file. With a null buffer one is
// allocated (EMemAlloc) with room for the day's live bars; otherwise no more
// than bufferBars are read. want 0 reads all.
bool ReadKLineFile(TMarketData& m, int period, KLineBar*& buffer, int bufferBars, const char* code, int& count,
                   int want);
bool ReadTrendHeaderOfDateFromFiles(TMarketData& m, const char* code, BarTime date, TrendFileHeader* header);
// The day bar of the date in pair[1] and the one before it in pair[0].
bool ReadDayBarPair(TMarketData& m, const char* code, BarTime date, KLineBar* pair);
