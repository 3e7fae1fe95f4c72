// Small helpers the tick, trend and K-line series share.
#pragma once

#include "foundation/DisplaySettings.h"
#include "marketdata/DataAccess.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketLookup.h"

// Turns the invalid marker into 0, which the series treat as having no price.
inline int32_t ValidPrice(int32_t price) { return price == kInvalidPrice ? 0 : price; }

// Null for a market number outside the table, so callers must test the result.
inline TMarketData* SeriesMarket(STKPTR p) { return p.market < MarketCount ? Markets[p.market] : nullptr; }

inline NameTableEntry* SeriesEntry(STKPTR p) { return GetCodeRecord(p); }

inline RealQuoteRecord* SeriesQuote(STKPTR p)
{
    // The index is checked against the market's capacity before it is used; null means there is no
    // quote to read or correct.
    TMarketData* m = SeriesMarket(p);
    return m && m->quotes && p.index < m->capacity ? &m->quotes[p.index] : nullptr;
}

// Side 1 buy, 2 sell, anything else half to each.
inline void AddSideVolume(CDataAgent& a, int side, double v)
{
    if (side == 1)
        a.buyVolume += static_cast<float>(v);
    else if (side == 2)
        a.sellVolume += static_cast<float>(v);
    else {
        // A volume of 5 with side 3 adds 2.5 to both totals, so their sum still grows by the full
        // volume.
        a.buyVolume += static_cast<float>(v / 2);
        a.sellVolume += static_cast<float>(v / 2);
    }
}

inline void RequestDayTicksAgain(const CDataAgent& a, bool secondTicks)
{
    if (!DataRequests)
        return;
    const int tag = static_cast<int>(a.agentId);
    // If the callback for the wanted kind is not set, the request is dropped without trying the
    // other kind.
    if (secondTicks && DataRequests->requestSecondTicks)
        DataRequests->requestSecondTicks(a.instrument, kSecondTicksShown, tag);
    else if (!secondTicks && DataRequests->requestTicks)
        DataRequests->requestTicks(a.instrument, tag);
}
