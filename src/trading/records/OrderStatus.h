// An order's standing as a text, whether it may be cancelled, and the order
// in which trades are listed when night trading is on.
#pragma once

#include "trading/records/TradeRecords.h"

// "..\cfg\NightTrade.ini" [Option], read once at start-up.
struct NightTradeSettings {
    bool resortTrade = true;
    int beginMinute = 1200; // minute of the day at which the trading day begins
};
extern NightTradeSettings NightTrade;
void LoadNightTradeSettings();

// Writes the status text into out (19 bytes of room).
void GetOrderStatusText(const CKestOrderField& order, char* out);
bool IsOrderCancellable(const CKestOrderField& order);
// An opening order that made a position: fully traded, or cancelled after
// some of it traded. What quick close, lock and reverse act on.
bool IsFilledOpeningOrder(const CKestOrderField& order);
// Whether the exchange closes today's positions apart (the trading library decides).
bool NeedsCloseToday(const char* exchangeId);

int CompareTradeByTime(const void* a, const void* b);
int ParseMinuteOfDay(const char* time);
void ShiftFirstDigit(char* text, int delta);
// The text without blanks, in one static buffer that the next call overwrites.
const char* StripBlanks(const char* text);
