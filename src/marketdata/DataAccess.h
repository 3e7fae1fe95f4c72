// What the charts and the shared data series call to get market data: dates
// and day counts on packed times, reference prices, and (below) the readers
// of the local cache that also ask the quote server for what is newer.
#pragma once

#include "foundation/DateTime.h"
#include "marketdata/CacheFiles.h"
#include "marketdata/MarketTypes.h"

#include <cstdint>

// ---- Dates ----

// Days from a to b counted in 365-day years (February of 28 days); 0 when a
// is not earlier than b.
int DaysBetween(BarTime a, BarTime b);
// Days from a to b in 365-day years, 29 February taken as the 28th; -1 when
// a is after b or a date is not one.
int DaysBetween365(BarTime a, BarTime b);
// The same on yyyymmdd dates (-1 for a date that is no date); 0 unless a
// is earlier.
int DaysBetweenYmd(int32_t a, int32_t b);

BarTime YmdToBarTime(int32_t ymd);
int32_t BarTimeToYmd(BarTime t);
inline BarTime BarTimeDate(BarTime t) { return t & ~BarTime(0x7FF); } // hour and minute cleared

// Year 0, seconds dropped, night hours brought below 24.
BarTime TickTimeToBarTime(TickTime t);
// The upper six bytes of a CTime64 in which K-line requests carry their
// start and end; the lower two are left alone.
void RequestTimeClear(CTime64& t);
void RequestTimeFromBarTime(CTime64& t, BarTime b);

// The last trading day of a futures or option contract, from the year and
// month in its code and the exchange's rule; a zero time when the code holds
// no date, the first of the month for an exchange without a rule.
BarTime CalcExpiryFromCode(uint16_t marketId, const char* code, bool option);

// ---- Reference prices ----

bool IsSettlementPriced(const NameTableEntry* entry);
int32_t GetPrevPrice(const NameTableEntry* entry);
int32_t GetPrevPriceOf(STKPTR p);
struct KLineBar;
int32_t SelectPrevPrice(const KLineBar& bar, const NameTableEntry* entry);
bool IsMainStockIndex(uint8_t market, const char* code);

// ---- Reading the cache, asking the server for newer data ----

// The request link's data requests. The link installs them while it is
// logged in; without them the readers return what the cache holds and ask
// for nothing. A tag names the requester the reply is announced to.
struct DataRequestHooks {
    void (*requestTicks)(STKPTR p, int tag) = nullptr;
    void (*requestSecondTicks)(STKPTR p, int count, int tag) = nullptr;
    void (*requestTrend)(STKPTR p, int tag) = nullptr;
    void (*requestHistoryTrend)(STKPTR p, BarTime date, int tag) = nullptr;
    void (*requestKLines)(uint8_t market, int instrument, int requestFlag, int period, int n, uint8_t flagByte,
                          int tag) = nullptr;
};
extern DataRequestHooks* DataRequests;

// Buffers are EMemAlloc blocks: one too small for the file is replaced, a
// missing one allocated. False when the handle names no instrument or
// memory fails.
bool ReadTicks(TickRecord*& buffer, STKPTR p, int& count, int tag);
bool ReadSecondTicks(TickRecord*& buffer, STKPTR p, int& count, int tag);
bool ReadTrend(TrendPoint*& buffer, STKPTR p, int& count, TrendFileHeader* header, int tag);
int GetTickCountOf(STKPTR p);
bool ReadHistoryTrend(STKPTR p, BarTime date, HistTrendPoint* points, int& count, int32_t& referencePrice, int tag,
                      TrendFileHeader* header);
bool MergeHistoryDay(STKPTR p, BarTime date);
bool ReadDayKLineOfDate(uint8_t market, const char* code, BarTime date, KLineBar* pair);
bool ReadTrendHeaderOfDate(uint8_t market, const char* code, BarTime date, TrendFileHeader* header);

// Bars of any period from the base-period file, aggregated into the
// caller's buffer (allocated with room for MaxDataRecords bars when
// missing). With a tag the server is asked for newer bars. True when the
// file was read.
bool GetKLines(KLineBar** buffer, uint8_t market, const char* code, int& count, int period, int n, int want,
               uint8_t requestFlagByte, int tag, int& lastComplete, int requestFlag);
