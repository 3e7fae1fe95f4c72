// The bit mixer behind every figure the simulated market draws: the same
// input gives the same output in every run.
#pragma once

#include <cstdint>

namespace sim {

inline uint64_t Mix(uint64_t x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

} // namespace sim
