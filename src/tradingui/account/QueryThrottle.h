// The pause the broker asks for between two account queries, shared by the
// queries and the transfer-record buttons.
#pragma once

#include <cstdint>

class QueryThrottle {
public:
    // ..\cfg\Consign.ini [UI] QueryInterval, in seconds (default 10); last is
    // the tick of the last query, shared with the lists' refresh (0: none).
    explicit QueryThrottle(uint32_t& last);
    // True, and the query counted, when the interval has passed since the
    // last counted one; false leaves the last one in place.
    bool Allow();
    // The waiting text's number.
    unsigned IntervalSeconds() const { return interval_ / 1000; }

private:
    uint32_t& last_;
    uint32_t interval_ = 10000;
};
