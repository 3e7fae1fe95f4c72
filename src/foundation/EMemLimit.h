// A test seam of the program-wide allocator.
#pragma once

#include <cstddef>

// From now on blocks of n bytes or more are refused as if the heap were
// exhausted; 0 lifts the limit.
void EMemRefuseFrom(size_t n);
