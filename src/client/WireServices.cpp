#include "client/WireServices.h"

#include "client/NormalClnt.h"

#include <cstring>

namespace {

WireServices Defaults()
{
    WireServices s;
    s.marketId = [](int) -> uint16_t { return 0; };
    s.marketTradingDate = [](int) -> uint32_t { return 0; };
    s.findBlock = [](int, SortedListBlock*) { return false; };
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
