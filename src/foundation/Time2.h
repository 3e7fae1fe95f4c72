// The microsecond clock of the latency measurements.
#pragma once

#include <cstdint>
#include <string>

// Microseconds, kept as two 32-bit halves as the stamps store them. Values of
// the performance counter count from the machine's start, those of the
// fallback clock from 1970-01-01 UTC.
struct MicroTime {
    uint32_t low = 0;
    uint32_t high = 0;

    void Set(uint32_t lo, uint32_t hi)
    {
        low = lo;
        high = hi;
    }
    void Set(int64_t v) { Set(static_cast<uint32_t>(v), static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32)); }
    int64_t Value() const { return static_cast<int64_t>(static_cast<uint64_t>(high) << 32 | low); }
};

// Reads the performance counter's frequency; 0 when there is no counter (the
// clock then falls back to the time of day). Runs once as a static
// initializer of this unit.
int InitMicroClock();

// The counter frequency, -1 until InitMicroClock found a counter.
double MicroClockFrequency();

// The current time: from the performance counter when precise is set and a
// counter exists, else from the time of day in milliseconds. A counter that
// fails after its frequency was known throws std::runtime_error.
void GetMicroTime(MicroTime& out, int precise);

// "[<days>d ]hh:mm:ss[.mmm]"; the milliseconds appear only when the value is
// not whole seconds and are truncated.
std::string FormatMicroTime(const MicroTime& v);
