// Prices as a live market moves them, for benchmarks that repaint on a quote:
// a price that only alternates between a few values is answered by the text
// caches, which a moving market seldom lets happen.
#pragma once

#include <algorithm>
#include <cstdint>

// The next price of a random walk of up to three ticks either way, kept above
// zero; the same seed gives the same walk in every run.
inline int32_t WalkedPrice(int32_t last, int seed)
{
    uint32_t h = static_cast<uint32_t>(seed) * 2654435761u;
    h ^= h >> 15;
    const int32_t step = static_cast<int32_t>(h % 7) - 3;
    return std::max<int32_t>(1, last + (step == 0 ? 1 : step));
}
