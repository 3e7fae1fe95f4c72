/*
 * Supplies microsecond times and formats them as text. The frequency read at start-up decides
 * whether GetMicroTime can use the performance counter or falls back to the time of day. The two
 * clocks count from different points, so a difference makes sense only between values of the same
 * clock.
 */
#include "foundation/Time2.h"

#include "platform/Time.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <stdexcept>

namespace {

double g_frequency = -1;

// Seconds since 1970 and milliseconds, from the UTC calendar clock.
int64_t TimeOfDayMicros()
{
    SYSTEMTIME st;
    GetSystemTime(&st);
    int64_t micros = 0;
    SystemTimeToFileTime(st, &micros);
    return micros;
}

// A static initializer of another unit may run before this one; it then sees the frequency -1 and
// gets the time of day.
[[maybe_unused]] const int g_microClockReady = InitMicroClock();

} // namespace

int InitMicroClock()
{
    int64_t frequency = 0;
    if (!QueryPerformanceFrequency(&frequency) || frequency <= 0)
        return 0;
    g_frequency = static_cast<double>(frequency);
    return 1;
}

double MicroClockFrequency() { return g_frequency; }

void GetMicroTime(MicroTime& out, int precise)
{
    if (precise && g_frequency > 0) {
        int64_t count = 0;
        if (!QueryPerformanceCounter(&count)) {
            char text[128];
            std::snprintf(text, sizeof text, "%s, %d, %d\r\n", "client\\Time2", 73, errno);
            throw std::runtime_error(text);
        }
        // Dividing first, in floating point, avoids the integer overflow that count * 1000000
        // could cause. A count of 25000000 at 10000000 per second gives 2500000 microseconds.
        out.Set(static_cast<int64_t>(static_cast<double>(count) / g_frequency * 1000000.0));
        return;
    }
    out.Set(TimeOfDayMicros());
}

std::string FormatMicroTime(const MicroTime& v)
{
    const int64_t micros = v.Value();
    const int64_t seconds = micros / 1000000;
    // For example, 93784005000 microseconds are 93784 whole seconds and give "1d 02:03:04.005".
    const int64_t days = seconds / 60 / 60 / 24;
    char text[64];
    int n = 0;
    if (days != 0)
        n = std::snprintf(text, sizeof text, "%" PRId64 "d ", days);
    n += std::snprintf(text + n, sizeof text - n, "%02d:%02d:%02d", int(seconds / 3600 % 24), int(seconds / 60 % 60),
                       int(seconds % 60));
    // The test looks at microseconds but the text shows milliseconds, so a remainder of 400
    // microseconds prints ".000".
    if (micros % 1000000 != 0)
        std::snprintf(text + n, sizeof text - n, ".%03d", int(micros % 1000000 / 1000));
    return text;
}
