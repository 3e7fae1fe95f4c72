#include "client/WireServices.h"

#include "client/NormalClnt.h"
#include "marketdata/Blocks.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"

#include <cstring>

namespace {

WireServices Defaults()
{
    WireServices s;
    s.marketId = [](int index) -> uint16_t { return index >= 0 && index < 256 ? GetMarketId(uint8_t(index)) : 0; };
    s.marketTradingDate = [](int index) -> uint32_t {
        const TMarketData* market = index >= 0 && index < 256 ? GetMarket(uint8_t(index)) : nullptr;
        if (!market)
            return 0;
        const CTimeFields day = market->GetTradingDay();
        return MakeBarTime(day.year, day.month, day.day);
    };
    s.findBlock = [](int id, SortedListBlock* out) {
        const BlockRecord* b = TBlockGroup::GetBlock(id);
        if (!b || !out)
            return false;
        *out = SortedListBlock{b->marketIndex, b->kind, b->group};
        return true;
    };
    s.loginCredentials = LoginCredentialsFromSettings;
    s.accountCredentials = AccountCredentialsFromSettings;
    s.programVersion = []() -> uint32_t { return 0; };
    return s;
}

WireServices g_services = Defaults();

} // namespace

WireServices& GetWireServices() { return g_services; }

void SetWireServices(const WireServices& services)
{
    // A null entry keeps the default, so callers install only what they own.
    const WireServices d = Defaults();
    WireServices s = services;
    if (!s.marketId) s.marketId = d.marketId;
    if (!s.marketTradingDate) s.marketTradingDate = d.marketTradingDate;
    if (!s.findBlock) s.findBlock = d.findBlock;
    if (!s.loginCredentials) s.loginCredentials = d.loginCredentials;
    if (!s.accountCredentials) s.accountCredentials = d.accountCredentials;
    if (!s.programVersion) s.programVersion = d.programVersion;
    g_services = s;
}
