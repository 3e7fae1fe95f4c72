// Minute-to-point arithmetic of a market group: point k of a day is the k-th
// trading minute of the group, counted over its trading periods.
#pragma once

#include "marketdata/MarketRecords.h"

#include <cstdint>

int HhmmToMinutes(uint16_t hhmm);

// Periods actually held by the record (a damaged count never reaches past the table).
int GroupPeriodCount(const MarketGroup& g);

// Sum of (end - begin) over the group's trading periods.
uint16_t GroupPointsPerDay(const MarketGroup& g);

// A minute in the first half of a break maps to the period's last point, one
// in the second half to the next period's first point; before the first
// period it is point 0, after the last the last point.
uint16_t GroupMinuteToPoint(const MarketGroup& g, uint16_t minute);
uint16_t GroupPointToMinute(const MarketGroup& g, uint16_t point);
