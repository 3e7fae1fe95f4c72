#include "formula/FormulaHost.h"

#include "marketdata/MarketLookup.h"
#include "platform/File.h"
#include "platform/Time.h"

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

// Stand-in until the program's file cipher is linked in: the bytes as they are.
int FormulaHost::EncryptStoreFile(const char*, const char* source, const char* target)
{
    return CopyFile(source, target, false) ? 1 : 0;
}

int FormulaHost::DecryptStoreFile(const char*, const char* source, const char* target)
{
    return CopyFile(source, target, false) ? 1 : 0;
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

void SetFormulaHost(FormulaHost* host) { currentHost = host ? host : &defaultHost; }
