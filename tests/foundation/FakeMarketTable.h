// A market table for the calendar and zone tests, installed for one test.
#pragma once

#include "foundation/MarketTableInfo.h"

#include <string>
#include <vector>

// The answers for one market; its position in the vector is the market number.
struct FakeMarket {
    std::string folder;
    bool night = false;
    int zone = 8;
    CTimeFields tradingDay;
};

class FakeMarketTable : public MarketTableInfo {
public:
    // Installs a pointer to this object, so it must outlive the code that asks it. Keep one at a
    // time: destroying either of two leaves no table installed.
    explicit FakeMarketTable(std::vector<FakeMarket> markets) : markets_(std::move(markets))
    {
        InstallMarketTableInfo(this);
    }
    ~FakeMarketTable() override { InstallMarketTableInfo(nullptr); }

    int MarketCount() const override { return static_cast<int>(markets_.size()); }
    // The pointer stays good only while markets_ and this folder string are unchanged.
    const char* FolderName(int m) const override { return markets_[m].folder.c_str(); }
    bool HasNightSession(int m) const override { return markets_[m].night; }
    int TimeZone(int m) const override { return markets_[m].zone; }
    CTimeFields TradingDay(int m) const override { return markets_[m].tradingDay; }

    std::vector<FakeMarket> markets_;
};
