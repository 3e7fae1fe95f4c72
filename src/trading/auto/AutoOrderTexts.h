// Texts and price steps shared by the automatic-order pages and dialogs.
#pragma once

#include "marketdata/MarketTypes.h"

// The offset as the local-orders and condition-order pages write it (GBK).
const char* ListOffsetText(char offset);
// The instrument's display decimals, 0..8; 2 without an instrument.
int DisplayDecimalsOf(STKPTR instrument);
// v one tick up or down, on a multiple of the tick (truncated toward zero,
// never below 0); v unchanged without a tick.
double TickStep(double v, double tick, bool up);
