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
