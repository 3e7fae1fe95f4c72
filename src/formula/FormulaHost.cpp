/*
 * Default answers to what formulas ask of the program around them: each method passes its question
 * to the market data, data agent, encryption or clock code and turns a failed lookup into a plain
 * value such as null, -1 or false. Formula code reaches these methods through GetFormulaHost, so a
 * host set with SetFormulaHost takes over from the next call on. Many methods share their name
 * with the global function they call; the leading :: is what reaches the global one, as the member
 * would otherwise hide it.
 */
#include "formula/FormulaHost.h"

#include "foundation/DesEnc.h"
#include "marketdata/DataAccess.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketLookup.h"
#include "platform/File.h"
#include "platform/Time.h"

// The lookup takes a signed id, so ids from 32768 up arrive negative with the same bits: 65535
// becomes -1.
uint8_t FormulaHost::FindMarketIndex(uint16_t marketId) { return ::FindMarketIndex(int16_t(marketId)); }

const NameTableEntry* FormulaHost::FindCodeInMarket(const char* code, uint8_t market)
{
    return ::FindCodeInMarket(code, market);
}

// The search starts at the market it is given: here always at market 0.
const NameTableEntry* FormulaHost::FindCodeFromMarket(const char* code, uint8_t* market)
{
    uint8_t first = 0;
    const NameTableEntry* entry = ::FindCodeFromMarket(code, first);
    // On a miss the caller's market keeps its old value.
    if (entry)
        *market = first;
    return entry;
}

const NameTableEntry* FormulaHost::GetCodeRecord(STKPTR stock) { return ::GetCodeRecord(stock); }

int FormulaHost::GetMarketType(uint8_t market)
{
    const TMarketData* data = GetMarket(market);
    return data ? data->info.type : -1;
}

int FormulaHost::EncryptStoreFile(const char* key, const char* source, const char* target)
{
    return CDesEnc(key).EncryptFile(source, target);
}

int FormulaHost::DecryptStoreFile(const char* key, const char* source, const char* target)
{
    return CDesEnc(key).DecryptFile(source, target);
}

const BondInfoRecord* FormulaHost::GetBondInfo(const NameTableEntry* entry)
{
    const TMarketData* m = entry ? GetMarket(entry->market) : nullptr;
    // The table is indexed by the entry's place in its market, so an index equal to count is
    // already past the end.
    if (!m || !m->bondInfo || entry->index >= m->count)
        return nullptr;
    const BondInfoRecord& r = m->bondInfo[entry->index];
    // A record with a blank code counts as no bond.
    return r.code[0] ? &r : nullptr;
}

const BondValueRecord* FormulaHost::GetBondValue(const NameTableEntry* entry)
{
    const TMarketData* m = entry ? GetMarket(entry->market) : nullptr;
    if (!m || !m->bondValues || entry->index >= m->count)
        return nullptr;
    return &m->bondValues[entry->index];
}

int FormulaHost::GetGroupType(const NameTableEntry* entry)
{
    const TMarketData* m = entry ? GetMarket(entry->market) : nullptr;
    const MarketGroup* g = m ? m->Group(entry->group) : nullptr;
    // -1 differs from the bond futures group 102, so an entry without a group is handled as an
    // ordinary one.
    return g ? g->type : -1;
}

uint16_t FormulaHost::GetMarketId(uint8_t market) { return ::GetMarketId(market); }

const char* FormulaHost::GetTradeCode(const NameTableEntry* entry)
{
    const TradeCodeEntry* t = entry ? ::GetTradeCode(STKPTR(*entry)) : nullptr;
    return t ? t->code : nullptr;
}

BarTime FormulaHost::ExpiryFromCode(uint16_t marketId, const char* code)
{
    return CalcExpiryFromCode(marketId, code, false);
}

bool FormulaHost::IsSettlementPriced(const NameTableEntry* entry) { return ::IsSettlementPriced(entry); }

double FormulaHost::BondYieldNow(const BondInfoRecord& bond, double price) { return CalcBondYieldNow(bond, price); }

double FormulaHost::NominalBondYield(const BondInfoRecord& bond, double price)
{
    return CalcNominalBondYield(bond, price);
}

bool FormulaHost::BondDuration(const BondInfoRecord& bond, double price, bool nominal, double* duration,
                               double* convexity)
{
    // The results are written through references, so neither pointer may be null.
    return CalcBondDuration(bond, price, nominal, *duration, *convexity) == 1;
}

int FormulaHost::SubscribeDataAgent(STKPTR stock, uint8_t periodKind, uint32_t periodLength, HWND owner)
{
    return ::SubscribeDataAgent(stock, periodKind, periodLength, reinterpret_cast<intptr_t>(owner), 0);
}

void FormulaHost::UnsubscribeDataAgent(int handle, HWND owner)
{
    ::UnsubscribeDataAgent(handle, reinterpret_cast<intptr_t>(owner), 0);
}

bool FormulaHost::GetDataAgentBars(int handle, const KLineBar** bars, uint32_t* count)
{
    const CDataAgent* agent = GetDataAgent(handle);
    // On false, bars and count stay untouched. True can still come with a count of 0, so callers
    // check both.
    if (!agent || !agent->IsActive() || !IsKLineKind(agent->kind))
        return false;
    const void* data = nullptr;
    int n = 0;
    agent->GetData(data, n);
    *bars = static_cast<const KLineBar*>(data);
    *count = n > 0 ? uint32_t(n) : 0;
    return true;
}

KtLocalTime FormulaHost::GetLocalTime()
{
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

namespace {
FormulaHost defaultHost;
FormulaHost* currentHost = &defaultHost;
}

FormulaHost& GetFormulaHost() { return *currentHost; }

// The host is not owned and must outlive its use here; null brings the default back.
void SetFormulaHost(FormulaHost* host) { currentHost = host ? host : &defaultHost; }
