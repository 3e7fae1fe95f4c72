// How a quote price picked on a chart reaches the order entry: [Option]
// GrapPriceMode of "..\cfg\Trading.ini", read once at start-up so that the
// charts, the order entry and the lists agree until the next start. 0: a
// double click picks the price; 1: a single click picks it and a double
// click presses the one enabled order button.
#pragma once

#include <cstdint>

extern int32_t GrapPriceMode;

// The start-up's read (default 0).
void LoadGrapPriceMode();
