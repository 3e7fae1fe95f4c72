// The pause the broker asks for between two queries, shared by the lists'
// refresh, the account queries and the transfer-record buttons.
#pragma once

#include <cstdint>

// ..\cfg\Consign.ini [UI] QueryInterval in milliseconds (default 10 s), as
// the file stands now; the login page's set-up reads it for the session.
uint32_t ReadQueryIntervalMs();

class QueryThrottle {
public:
    // last: the tick of the last query, kept by the owner (0: none);
    // intervalMs: the pause, kept by the owner too.
    QueryThrottle(uint32_t& last, const uint32_t& intervalMs) : last_(last), intervalMs_(intervalMs) {}
    // True, and the query counted, when the interval has passed since the
    // last counted one; false leaves the last one in place.
    bool Allow();
    // The waiting text's number.
    unsigned IntervalSeconds() const { return intervalMs_ / 1000; }

private:
    uint32_t& last_;
    const uint32_t& intervalMs_;
};
