#pragma once
// A file time in nanoseconds for the platform's caches; OS headers, so src/platform only.
#include <cstdint>
#include <ctime>

// Nanoseconds since 1970, held within a second of int64's range so that a
// slack added to it cannot overflow: a date after 2262 (a server's, given to a
// downloaded file) would not fit. Times beyond it compare equal, which the
// caches can bear: every change also moves the change time.
inline int64_t FileTimeNs(const struct timespec& t)
{
    constexpr int64_t kLimit = INT64_MAX / 1'000'000'000 - 1;
    const int64_t sec = t.tv_sec > kLimit ? kLimit : t.tv_sec < -kLimit ? -kLimit : int64_t(t.tv_sec);
    return sec * 1'000'000'000 + t.tv_nsec;
}
