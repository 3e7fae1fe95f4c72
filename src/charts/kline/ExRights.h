// Ex-rights records of a stock (bonus and transferred shares, rights issues,
// dividends) and the conversion of bar prices across them: 前复权 brings every
// earlier price into today's share structure, 后复权 every later price back
// into the structure before the first event.
#pragma once

#include "foundation/DateTime.h"
#include "marketdata/CacheFiles.h"
#include "marketdata/DataRecords.h"
#include "marketdata/MarketTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using WeightList = std::vector<WeightRecord>;

// Reads the instrument's "weight\<code>.wgt": whole 36-byte records only,
// sorted by date with exact repeats dropped (two answers may have been
// appended to one file). False when the instrument has no ex-rights data (not
// a kind-0 market or not group type 20) or no name-table record; a missing
// file gives no records and true. Asks the quote link for fresh records first
// when one exists (window: where the answer's notice goes).
bool LoadWeightFile(STKPTR instrument, WeightList& weights, void* window);
// Parses file bytes as LoadWeightFile does.
void ParseWeightRecords(const void* data, size_t size, WeightList& weights);

// A record's exDate lies in [from, to].
bool FindWeightRecord(const WeightList& weights, BarTime from, BarTime to);
// The text of at most three records dated in [from, to], cut at the last
// whole line that fits; false when there is none. decimals and divisor format
// the rights price and the dividend.
bool FormatWeightInfo(const WeightList& weights, char* buffer, size_t size, BarTime from, BarTime to, int decimals,
                      uint32_t divisor);

// A price after the event in the share structure before it, and the reverse;
// rounded to the nearest unit.
int ExPriceToCumPrice(int price, const WeightRecord& r);
int CumPriceToExPrice(int price, const WeightRecord& r);

// 前复权 and 后复权 of open, high, low and close over bars in time order.
void ApplyForwardAdjust(KLineBar* bars, uint32_t count, const WeightList& weights);
void ApplyBackAdjust(KLineBar* bars, uint32_t count, const WeightList& weights);
