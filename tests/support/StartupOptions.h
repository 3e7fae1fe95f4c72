// The options the program reads once at start-up, set for one test and put
// back after it, so that tests sharing a process do not see each other's.
#pragma once

#include "foundation/GrapPriceMode.h"

class ScopedGrapPriceMode {
public:
    // Keeps the current mode; the test sets it or reads the file as a start would.
    ScopedGrapPriceMode() = default;
    explicit ScopedGrapPriceMode(int32_t mode) { GrapPriceMode = mode; }
    ~ScopedGrapPriceMode() { GrapPriceMode = old_; }
    ScopedGrapPriceMode(const ScopedGrapPriceMode&) = delete;
    ScopedGrapPriceMode& operator=(const ScopedGrapPriceMode&) = delete;

private:
    int32_t old_ = GrapPriceMode;
};
