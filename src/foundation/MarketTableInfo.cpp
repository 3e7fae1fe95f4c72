/*
 * Holds a plain pointer to the installed market table without owning it, so the installer must
 * keep the table alive.
 */
#include "foundation/MarketTableInfo.h"

namespace {
const MarketTableInfo* g_info = nullptr;
}

void InstallMarketTableInfo(const MarketTableInfo* info) { g_info = info; }
const MarketTableInfo* GetMarketTableInfo() { return g_info; }
int InstalledMarketCount() { return g_info ? g_info->MarketCount() : 0; }
