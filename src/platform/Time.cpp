#include "platform/Time.h"

#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

namespace {

void Fill(const struct tm& tm, long millis, SYSTEMTIME* st)
{
    st->wYear = static_cast<uint16_t>(tm.tm_year + 1900);
    st->wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
    st->wDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
    st->wDay = static_cast<uint16_t>(tm.tm_mday);
    st->wHour = static_cast<uint16_t>(tm.tm_hour);
    st->wMinute = static_cast<uint16_t>(tm.tm_min);
    st->wSecond = static_cast<uint16_t>(tm.tm_sec);
    st->wMilliseconds = static_cast<uint16_t>(millis);
}

std::atomic<int64_t> g_clockOffsetUs{0};

std::mutex g_zoneMutex;
// The TZ the process started with (nullopt: none was set), kept on the first change.
std::optional<std::optional<std::string>> g_startZone;

void ApplyZone(const char* tz)
{
    if (tz)
        setenv("TZ", tz, 1);
    else
        unsetenv("TZ");
    tzset();
}

void Now(SYSTEMTIME* st, bool local)
{
    if (!st)
        return;
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    const int64_t us = int64_t(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000 + g_clockOffsetUs.load();
    ts.tv_sec = time_t(us / 1'000'000);
    ts.tv_nsec = long(us % 1'000'000) * 1000;
    if (ts.tv_nsec < 0) {
        ts.tv_sec -= 1;
        ts.tv_nsec += 1'000'000'000;
    }
    struct tm tm;
    if (local)
        localtime_r(&ts.tv_sec, &tm);
    else
        gmtime_r(&ts.tv_sec, &tm);
    Fill(tm, ts.tv_nsec / 1000000, st);
}

int64_t Monotonic(clockid_t clock, int64_t unitNs)
{
    struct timespec ts;
    clock_gettime(clock, &ts);
    return static_cast<int64_t>(ts.tv_sec) * (1'000'000'000 / unitNs) + ts.tv_nsec / unitNs;
}

} // namespace

void GetSystemTime(SYSTEMTIME* st) { Now(st, false); }

void GetLocalTime(SYSTEMTIME* st) { Now(st, true); }

bool SetProcessTimeZone(int minutesEast)
{
    if (minutesEast < -14 * 60 || minutesEast > 14 * 60)
        return false;
    // POSIX TZ counts hours west of UTC: "KTZ-8" is UTC+8.
    const int west = -minutesEast;
    char tz[32];
    std::snprintf(tz, sizeof tz, "KTZ%c%d:%02d", west < 0 ? '-' : '+', std::abs(west) / 60, std::abs(west) % 60);
    std::lock_guard<std::mutex> lock(g_zoneMutex);
    if (!g_startZone) {
        const char* old = std::getenv("TZ");
        g_startZone = old ? std::optional<std::string>(old) : std::nullopt;
    }
    ApplyZone(tz);
    return true;
}

void ResetProcessTimeZone()
{
    std::lock_guard<std::mutex> lock(g_zoneMutex);
    if (!g_startZone)
        return;
    ApplyZone(*g_startZone ? (*g_startZone)->c_str() : nullptr);
    g_startZone.reset();
}

void SetProcessClockOffset(int64_t microseconds) { g_clockOffsetUs = microseconds; }

int64_t ProcessClockOffset() { return g_clockOffsetUs.load(); }

uint32_t GetTickCount() { return static_cast<uint32_t>(Monotonic(CLOCK_BOOTTIME, 1'000'000)); }

bool QueryPerformanceCounter(int64_t* count)
{
    if (!count)
        return false;
    *count = Monotonic(CLOCK_MONOTONIC, 1000);
    return true;
}

bool QueryPerformanceFrequency(int64_t* frequency)
{
    if (!frequency)
        return false;
    *frequency = 1'000'000;
    return true;
}

void Sleep(uint32_t milliseconds)
{
    struct timespec ts;
    ts.tv_sec = milliseconds / 1000;
    ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1'000'000;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

bool FileTimeToSystemTime(int64_t micros, SYSTEMTIME* st)
{
    if (!st)
        return false;
    int64_t sec = micros / 1'000'000, us = micros % 1'000'000;
    if (us < 0) {
        us += 1'000'000;
        --sec;
    }
    time_t t = static_cast<time_t>(sec);
    struct tm tm;
    if (!gmtime_r(&t, &tm) || tm.tm_year + 1900 < 1601 || tm.tm_year + 1900 > 30827)
        return false;
    Fill(tm, static_cast<long>(us / 1000), st);
    return true;
}

bool SystemTimeToFileTime(const SYSTEMTIME& st, int64_t* micros)
{
    if (!micros || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 || st.wDay > 31 || st.wHour > 23 ||
        st.wMinute > 59 || st.wSecond > 59 || st.wMilliseconds > 999)
        return false;
    struct tm tm = {};
    tm.tm_year = st.wYear - 1900;
    tm.tm_mon = st.wMonth - 1;
    tm.tm_mday = st.wDay;
    tm.tm_hour = st.wHour;
    tm.tm_min = st.wMinute;
    tm.tm_sec = st.wSecond;
    time_t t = timegm(&tm);
    // timegm rolls 31 April over into May: such a date is no date.
    if (tm.tm_mday != st.wDay)
        return false;
    *micros = static_cast<int64_t>(t) * 1'000'000 + st.wMilliseconds * 1000;
    return true;
}
