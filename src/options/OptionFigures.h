// Where the option figures pushed by the quote server (push kind 12) enter
// the option records. The push dispatch finds the instrument from the body's
// market id and code, hands the items here, then announces the change.
#pragma once

#include "foundation/DateTime.h"
#include "marketdata/MarketTypes.h"

#include <cstddef>
#include <cstdint>

// Offset of the first item in a kind-12 body and the size of one item
// (uint16 field id, float64 value, little-endian).
constexpr size_t kOptionBodyHead = 23;
constexpr size_t kOptionItemBytes = 10;

// Writes one pushed figure into the option's record: 6 historical
// volatility, 3003 exercise style, 3005 expiry (yyyymmdd), 3008-3013 implied
// volatility, Delta, Gamma, Rho, Theta, Vega; other ids are ignored, and so
// is an instrument without a record.
void ApplyOptionValue(STKPTR option, uint16_t fieldId, double value);

// The same for a dispatch that has already turned style and date into
// integers. The expiry is set by the record's style and marked as known.
void SetOptionExerciseStyle(STKPTR option, int32_t style);
void SetOptionExpiry(STKPTR option, BarTime expiry);

// Every whole item of the bytes that follow the body's head, in order.
void ApplyOptionValues(STKPTR option, const uint8_t* items, size_t bytes);
