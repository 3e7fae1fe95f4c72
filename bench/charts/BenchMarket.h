// The one market of the chart benchmarks: index futures trading 09:30-11:30
// and 13:00-15:00, with room for `capacity` contracts.
#pragma once

#include "marketdata/MarketData.h"

#include <cstring>

inline TMarketData* OpenBenchMarket(int capacity)
{
    static MarketInfoRecord info{};
    info.id = 2300;
    info.type = 1;
    std::strcpy(info.folder, "bench");
    std::strcpy(info.extension, "kt");
    info.capacity = static_cast<uint16_t>(capacity);
    info.groupCount = 1;
    info.dayStart = 9 * 60 + 15;
    info.dayEnd = 15 * 60 + 15;
    MarketGroup& g = info.groups[0];
    g.type = 101;
    g.periodCount = 2;
    g.periodBegin[0] = 9 * 60 + 30;
    g.periodEnd[0] = 11 * 60 + 30;
    g.periodBegin[1] = 13 * 60;
    g.periodEnd[1] = 15 * 60;
    MarketCount = 1;
    TMarketData* m = Markets[0] = new TMarketData(0, &info);
    m->UpdateGroupPoints();
    return m;
}
