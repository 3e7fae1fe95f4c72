// Clocks: calendar time as SYSTEMTIME, the millisecond tick and a fine counter.
#pragma once

#include <cstdint>

struct SYSTEMTIME {
    uint16_t wYear;
    uint16_t wMonth; // 1 to 12
    uint16_t wDayOfWeek; // 0 Sunday
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
};

void GetSystemTime(SYSTEMTIME* st); // UTC
void GetLocalTime(SYSTEMTIME* st);

// The program's own zone and clock; the machine's are never changed.
// SetProcessTimeZone puts local times on a fixed zone minutesEast of UTC
// (480 for UTC+8, no daylight saving); ResetProcessTimeZone returns to the
// zone the process started with.
bool SetProcessTimeZone(int minutesEast);
void ResetProcessTimeZone();
// A correction added to every calendar time read above (not to the ticks).
void SetProcessClockOffset(int64_t microseconds);
int64_t ProcessClockOffset();

// Milliseconds since boot in 32 bits: wraps after 49.7 days, so compare
// differences (IsTickElapsed), never values.
uint32_t GetTickCount();

// A monotonic counter and its ticks per second (a million: microseconds).
bool QueryPerformanceCounter(int64_t* count);
bool QueryPerformanceFrequency(int64_t* frequency);

void Sleep(uint32_t milliseconds);

// File times (microseconds since 1970-01-01 UTC, see File.h) and UTC SYSTEMTIMEs.
bool FileTimeToSystemTime(int64_t micros, SYSTEMTIME* st);
bool SystemTimeToFileTime(const SYSTEMTIME& st, int64_t* micros);
