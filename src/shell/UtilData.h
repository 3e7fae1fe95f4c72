// The data side of start-up: working folder, clock check, user folder,
// settings, the user's block list and last page, the clock, the display
// settings and a few start-up options. Run once after the application
// object exists and before any form.
#pragma once

#include <cstdint>

extern int32_t OnlineSrvMode;
extern uint8_t ResortTrade;
extern int32_t BeginMinute;

// Starts the start-up clock check on a thread of its own and does not wait
// (the default); tests install their own.
extern void (*StartClockCheck)();

// Everything of the start but the working folder, in order.
void RunDataStartup();

class TUtilData {
public:
    TUtilData();
    ~TUtilData();
    TUtilData(const TUtilData&) = delete;
    TUtilData& operator=(const TUtilData&) = delete;
};

// Builds the time-zone manager, the trading calendar and TUtilData once;
// ShutdownUtilDataGlobals takes TUtilData down again.
void InitUtilDataGlobals();
void ShutdownUtilDataGlobals();
