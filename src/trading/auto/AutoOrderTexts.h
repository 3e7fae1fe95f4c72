// Texts shared by the automatic-order pages.
#pragma once

#include "marketdata/MarketTypes.h"

// The offset as the local-orders and condition-order pages write it (GBK).
const char* ListOffsetText(char offset);
// The instrument's display decimals, 0..8; 2 without an instrument.
int DisplayDecimalsOf(STKPTR instrument);
