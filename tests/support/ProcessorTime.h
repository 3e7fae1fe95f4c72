// The processor time the calling thread has used, in seconds: what a piece of
// work costs, whatever else a loaded machine runs beside it. Time limits in
// tests measure with it, never with the wall clock.
#pragma once

#include <time.h>

inline double ThreadProcessorSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}
