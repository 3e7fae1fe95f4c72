#include "tradingui/account/QueryThrottle.h"

#include "foundation/FileHelpers.h"
#include "platform/Ini.h"
#include "platform/Time.h"

QueryThrottle::QueryThrottle(uint32_t& last)
    : last_(last), interval_(uint32_t(GetPrivateProfileInt("UI", "QueryInterval", 10, "..\\cfg\\Consign.ini")) * 1000)
{
}

bool QueryThrottle::Allow()
{
    uint32_t now = GetTickCount();
    if (now == 0)
        now = 1;
    if (last_ != 0 && !IsTickElapsed(last_, now, interval_))
        return false;
    last_ = now;
    return true;
}
