// Merging the bars of a K-line reply into the instrument's K-line file: the
// file stays sorted by time without duplicates, keeps at most MaxDataRecords
// old bars plus the new ones, and is stamped with the market's current time
// (in UTC) so that the next request can judge how fresh it is.
#pragma once

#include <cstdint>

constexpr int kWireBarSize = 46;

// wireBars: count bars of 46 bytes (2 unused, BarTime, the 40 value bytes of
// a KLineBar). Nothing is written when a bar has year 0; a failure leaves
// the file as it was.
void MergeKLineReply(const char* path, const uint8_t* wireBars, int period, int count, uint8_t market);
