// What the trading calendar and the time-zone conversions need to know of the
// market table. The table lives in the market store above this library; the
// store installs its answers when it loads the markets (tests install fakes).
#pragma once

#include "foundation/DateTime.h"

struct MarketTableInfo {
    virtual ~MarketTableInfo() = default;
    virtual int MarketCount() const = 0;
    virtual const char* FolderName(int market) const = 0;
    // The trading day runs past midnight (day end at 1440 minutes or more).
    virtual bool HasNightSession(int market) const = 0;
    // Hours east of UTC in which the market's times are given.
    virtual int TimeZone(int market) const = 0;
    // Trading date of the market's clock.
    virtual CTimeFields TradingDay(int market) const = 0;
};

// Null uninstalls; without an installed table there are no markets.
void InstallMarketTableInfo(const MarketTableInfo* info);
const MarketTableInfo* GetMarketTableInfo();

// Market count of the installed table, 0 without one.
int InstalledMarketCount();
