#include "charts/kline/KLineGeometry.h"

#include "platform/Text.h"

#include <cstdio>
#include <string>

void CycleName(int cycle, int cycleCount, char* out, int size)
{
    static const char* const kNames[kCycleCodes] = {"即时", "1分", "3分", "任意分", "5分", "15分", "30分", "60分",
                                                    "日线", "周线", "月线", "季线", "任意天", "120分", "240分"};
    if (cycle == 3)
        std::snprintf(out, size_t(size), "%d%s", cycleCount, "分"_gbk.c_str());
    else if (cycle == 12)
        std::snprintf(out, size_t(size), "%d%s", cycleCount, "天"_gbk.c_str());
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
