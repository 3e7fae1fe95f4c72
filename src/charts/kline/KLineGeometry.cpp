#include "charts/kline/KLineGeometry.h"

#include "platform/Text.h"

#include <cstdio>
#include <string>

void CycleName(int cycle, int cycleCount, char* out, int size)
{
    static const char8_t* const kNames[kCycleCodes] = {u8"即时", u8"1分", u8"3分", u8"任意分", u8"5分", u8"15分", u8"30分", u8"60分",
                                                    u8"日线", u8"周线", u8"月线", u8"季线", u8"任意天", u8"120分", u8"240分"};
    if (cycle == 3)
        std::snprintf(out, size_t(size), "%d%s", cycleCount, u8"分"_gbk.c_str());
    else if (cycle == 12)
        std::snprintf(out, size_t(size), "%d%s", cycleCount, u8"天"_gbk.c_str());
    else
        std::snprintf(out, size_t(size), "%s",
                      GbkLiteral(kNames[cycle >= 0 && cycle < kCycleCodes ? cycle : kDefaultCycle]).c_str());
}

uint32_t FindTimeSlot(const uint32_t* values, uint32_t n, uint32_t key)
{
    if (n == 0 || values[0] >= key)
        return 0;
    if (values[n - 1] < key)
        return n;
    uint32_t lo = 0, hi = n - 1; // values[lo] < key <= values[hi]
    while (hi - lo > 1) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (values[mid] < key)
            lo = mid;
        else
            hi = mid;
    }
    return hi;
}
