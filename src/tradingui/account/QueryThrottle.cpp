/*
 * Lets a query through once the interval has passed, using the owner's tick and pause by
 * reference.
 */
#include "tradingui/account/QueryThrottle.h"

#include "foundation/FileHelpers.h"
#include "platform/Ini.h"
#include "platform/Time.h"

#include <algorithm>

uint32_t ReadQueryIntervalMs()
{
    const int seconds = GetPrivateProfileInt("UI", "QueryInterval", 10, "..\\cfg\\Consign.ini");
    return uint32_t(std::max(seconds, 0)) * 1000u;
}

bool QueryThrottle::Allow()
{
    uint32_t now = GetTickCount();
    // 0 means no query yet, so a real tick of 0 is stored as 1.
    if (now == 0)
        now = 1;
    if (last_ != 0 && !IsTickElapsed(last_, now, intervalMs_))
        return false;
    last_ = now;
    return true;
}
