// The pause the broker asks for between two queries, shared by the lists'
// refresh, the account queries and the transfer-record buttons.
#pragma once

#include <cstdint>

// ..\cfg\Consign.ini [UI] QueryInterval in milliseconds (default 10 s), as it stands now.
uint32_t QueryIntervalMs();

class QueryThrottle {
public:
    // last: the tick of the last query, kept by the owner (0: none).
    explicit QueryThrottle(uint32_t& last) : last_(last) {}
    // True, and the query counted, when the interval has passed since the
    // last counted one; false leaves the last one in place.
    bool Allow();
    // The waiting text's number.
    unsigned IntervalSeconds() const { return QueryIntervalMs() / 1000; }

private:
    uint32_t& last_;
};
