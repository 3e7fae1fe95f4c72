/*
 * Resolves markets and instruments by scanning the shared tables Markets and MarketInfoTable,
 * bounded by MarketCount. Market searches compare ids or folder names in the descriptor table,
 * while code searches go through a loaded market's FindCodeIndex and return pointers into its
 * names array. Contract mapping first translates the trading system's code through the
 * configuration, then compares it with each instrument under the market's rules. Nothing here
 * allocates tables or takes a lock, so the market table must be loaded beforehand and stay in
 * place while a returned pointer is used.
 */
#include "marketdata/MarketLookup.h"

#include "foundation/ConfigureMgr.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool IsLoaded(uint8_t market) { return market < MarketCount && Markets[market] != nullptr; }

// The longer code without `drop` of the characters that begin its last four.
bool EqualsWithoutYearDigits(std::string_view a, std::string_view b, size_t drop)
{
    // Codes of equal length pass through here too, but fail the size test below because drop is 1
    // or 2.
    const std::string_view& longer = a.size() > b.size() ? a : b;
    const std::string_view& shorter = a.size() > b.size() ? b : a;
    if (longer.size() != shorter.size() + drop || longer.size() < 4)
        return false;
    // With CF2501, cut is 2: drop 1 gives CF + 501, drop 2 gives CF + 01.
    const size_t cut = longer.size() - 4;
    std::string reduced(longer.substr(0, cut));
    reduced += longer.substr(cut + drop);
    return EqualsNoCase(reduced, shorter);
}

} // namespace

// An index out of range falls back to market 0, so a non-null result does not prove that the index
// was valid.
TMarketData* GetMarket(uint8_t market) { return Markets[market < MarketCount ? market : 0]; }

uint16_t GetMarketId(uint8_t market) { return market < MarketCount ? MarketInfoTable[market].id : 0; }

// Ids above 32767 arrive negative in the signed parameter; the cast restores them, so -25536 finds
// id 40000.
uint8_t FindMarketIndex(int16_t marketId)
{
    for (int m = 0; m < MarketCount; ++m)
        if (MarketInfoTable[m].id == static_cast<uint16_t>(marketId))
            return static_cast<uint8_t>(m);
    return 255;
}

TMarketData* FindMarketById(int16_t marketId)
{
    const uint8_t m = FindMarketIndex(marketId);
    // The 255 of a failed search can never be below the 8-bit MarketCount, so this one test also
    // covers "not found".
    return m < MarketCount ? Markets[m] : nullptr;
}

TMarketData* FindMarketByName(const char* folder)
{
    if (!folder || !folder[0])
        return nullptr;
    for (int m = 0; m < MarketCount; ++m)
        if (Markets[m] && EqualsNoCase(MarketInfoTable[m].folder, folder))
            return Markets[m];
    return nullptr;
}

int FindGroupByName(uint8_t market, const char* groupName)
{
    if (market >= MarketCount || !groupName)
        return -1;
    const MarketInfoRecord& r = MarketInfoTable[market];
    for (int g = 0; g < r.groupCount; ++g)
        if (EqualsNoCase(r.groups[g].name, groupName))
            return g;
    return -1;
}

int GetContractMapMarketCount() { return static_cast<int>(ContractMapList.count); }

// A position out of range gives 0, which is also a real market index; bound the position by
// GetContractMapMarketCount first.
uint8_t GetContractMapMarket(int position)
{
    if (position < 0 || position >= GetContractMapMarketCount())
        return 0;
    return static_cast<uint8_t>(ContractMapList.markets[position]);
}

// Checks only market and index; the handle's group is ignored.
NameTableEntry* GetCodeRecord(STKPTR p)
{
    if (!IsLoaded(p.market) || !Markets[p.market]->names || p.index >= Markets[p.market]->count)
        return nullptr;
    return &Markets[p.market]->names[p.index];
}

// tradeCodes runs parallel to names, so the index check in GetCodeRecord serves both arrays.
TradeCodeEntry* GetTradeCode(STKPTR p)
{
    if (!GetCodeRecord(p) || !Markets[p.market]->tradeCodes)
        return nullptr;
    return &Markets[p.market]->tradeCodes[p.index];
}

NameTableEntry* FindCodeInMarketData(const char* code, TMarketData* market)
{
    if (!code || !code[0] || !market)
        return nullptr;
    const int i = market->FindCodeIndex(code);
    return i < 0 ? nullptr : &market->names[i];
}

NameTableEntry* FindCodeInMarket(const char* code, uint8_t market)
{
    return IsLoaded(market) ? FindCodeInMarketData(code, Markets[market]) : nullptr;
}

// The search includes the market passed in; to go on after a hit, pass the returned market plus
// one. On failure market keeps its value.
NameTableEntry* FindCodeFromMarket(const char* code, uint8_t& market)
{
    for (int m = market; m < MarketCount; ++m)
        if (NameTableEntry* e = FindCodeInMarket(code, static_cast<uint8_t>(m))) {
            market = static_cast<uint8_t>(m);
            return e;
        }
    return nullptr;
}

// The given market has precedence, then the others follow in index order. Without a hit, market
// and out stay unchanged.
bool FindCodeAsStkptr(const char* code, uint8_t& market, STKPTR& out, bool searchAll)
{
    NameTableEntry* hit = FindCodeInMarket(code, market);
    for (int m = 0; !hit && searchAll && m < MarketCount; ++m) {
        if (m == market)
            continue;
        if ((hit = FindCodeInMarket(code, static_cast<uint8_t>(m))) != nullptr)
            market = static_cast<uint8_t>(m);
    }
    if (!hit)
        return false;
    // The 0 is only a placeholder, since this constructor derives the group from the market table.
    out = STKPTR(hit->market, 0, hit->index);
    return true;
}

NameTableEntry* FindCodeRecord(const char* code, uint8_t& market, bool searchAll)
{
    STKPTR p;
    return FindCodeAsStkptr(code, market, p, searchAll) ? GetCodeRecord(p) : nullptr;
}

// Both codes must be non-null, as rules 1 and 2 turn them into string views. An unknown rule
// matches nothing.
bool CompareCodeByRule(const char* a, const char* b, int rule)
{
    switch (rule) {
    case 0:
        return EqualsNoCase(a, b);
    case 1:
        return EqualsWithoutYearDigits(a, b, 1);
    case 2:
        return EqualsWithoutYearDigits(a, b, 2);
    default:
        return false;
    }
}

bool CompareCodeByRules(const char* a, const char* b, const std::vector<int>& rules)
{
    for (int rule : rules)
        if (CompareCodeByRule(a, b, rule))
            return true;
    return false;
}

NameTableEntry* MapTradeCode(const char* code, uint8_t market)
{
    if (!code || !code[0] || !IsLoaded(market) || !Markets[market]->tradeCodes)
        return nullptr;
    TMarketData& m = *Markets[market];
    ConfigureMgr& cfg = *ConfigureMgr::Instance();
    // A configured mapping replaces the code before any comparison; an empty result means there is
    // none.
    std::string wanted = cfg.GetStringCached(8, "CodeMapping", code, "");
    if (wanted.empty())
        wanted = code;
    wanted.resize(std::min<size_t>(wanted.size(), 31));

    const std::string id = std::to_string(m.marketId);
    // Unless configured otherwise, only these two markets also accept a code that is one year
    // digit shorter.
    const char* defaultRules = m.marketId == 2200 || m.marketId == 2201 ? "0,1" : "0";
    const std::vector<int> rules = cfg.GetIntList(8, "MarketCodeMapRule", id, defaultRules, ",");
    const bool byOwnCode = cfg.ListContains(8, "Option", "ContractMapByKTCode", "", m.marketId, ",");

    for (uint16_t i = 0; i < m.count; ++i) {
        // Table order decides: an earlier instrument matching by its own code wins over a later
        // one matching by trade code.
        if (CompareCodeByRules(m.tradeCodes[i].code, wanted.c_str(), rules) ||
            (byOwnCode && CompareCodeByRules(m.names[i].code, wanted.c_str(), rules)))
            return &m.names[i];
    }
    return nullptr;
}

NameTableEntry* MapTradeCodeAnyMarket(const char* code)
{
    if (!code || !code[0])
        return nullptr;
    // The lowest market index with a match wins; markets without trade codes drop out at once in
    // MapTradeCode.
    for (int m = 0; m < MarketCount; ++m)
        if (NameTableEntry* e = MapTradeCode(code, static_cast<uint8_t>(m)))
            return e;
    return nullptr;
}
