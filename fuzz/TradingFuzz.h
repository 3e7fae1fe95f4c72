// What the trading targets share: the investor 8001 on the standard markets,
// its contracts as a contract answer maps them, and a logging library that
// reads every text it is given whole.
#pragma once

#include "foundation/LogLibrary.h"
#include "marketdata/MarketFixture.h"
#include "marketdata/MarketLookup.h"
#include "trading/library/TradeDll.h"
#include "trading/records/TradeLists.h"

#include <cstring>
#include <vector>

// The markets of the contract answer, then the contracts of the standard
// markets mapped onto their instruments.
inline std::vector<CContractInfo> StandardContracts()
{
    ClearContractMapList();
    AddContractMapMarket(fixture::kFinancial);
    AddContractMapMarket(fixture::kFutures);
    const struct {
        const char* code;
        const char* exchange;
        int multiple;
        double tick;
    } contracts[] = {{"IF1405", "CFFEX", 300, 0.2}, {"IF1406", "CFFEX", 300, 0.2}, {"cu2405", "SHFE", 5, 10},
                     {"SR1409", "CZCE", 10, 1}};
    std::vector<CContractInfo> out;
    for (const auto& c : contracts) {
        CContractInfo k{};
        std::strcpy(k.Code, c.code);
        std::strcpy(k.ExchangeId, c.exchange);
        k.VolumeMultiple = c.multiple;
        k.PriceTick = c.tick;
        k.DefVol = 1;
        k.BuyStopLossTicks = k.SellStopLossTicks = 5;
        k.BuyTakeProfitTicks = 10;
        for (int i = 0; i < GetContractMapMarketCount(); ++i)
            if (NameTableEntry* e = MapTradeCode(c.code, GetContractMapMarket(i))) {
                k.Stock = STKPTR(*e);
                break;
            }
        out.push_back(k);
    }
    return out;
}

// A fresh contract table of the given contracts.
inline void InstallContracts(const std::vector<CContractInfo>& contracts)
{
    auto* table = new CContractInfo[contracts.size()];
    std::copy(contracts.begin(), contracts.end(), table);
    ReplaceContractTable(table, int(contracts.size()));
}

// The library's answers every target needs: investor 8001, its trade date,
// SHFE closing today apart.
inline void InstallInvestor()
{
    TradeDll.GetTraderDllVersion = [] { return kTraderDllVersion; };
    TradeDll.GetInvestor = [](char* name, char* id, char* password) {
        if (name)
            std::strcpy(name, "fz");
        if (id)
            std::strcpy(id, "8001");
        if (password)
            std::strcpy(password, "pw");
        return 0;
    };
    TradeDll.GetTradeDate = [](char* date) {
        std::strcpy(date, "20240306");
        return 0;
    };
    TradeDll.ProcessCloseToday = [](const char* exchange) { return std::strcmp(exchange, "SHFE") == 0 ? 1 : 0; };
}

inline void InstallLogger()
{
    LoggerDll.GetDllVersion = [] { return 1; };
    LoggerDll.Open = [](const char*, int, LogHandle* handle) {
        *handle = 1;
        return 0;
    };
    LoggerDll.Close = [](LogHandle) {};
    LoggerDll.GetErrorMsg = [](int) { return ""; };
    // Every text is read whole, as the logging library would.
    LoggerDll.Log = [](LogHandle, int, const char* text, int, int) {
        volatile size_t n = std::strlen(text);
        (void)n;
    };
    LoggerDll.Logs = [](LogHandle, int, const char** texts, int count, int, int) {
        for (int i = 0; i < count; ++i) {
            volatile size_t n = std::strlen(texts[i]);
            (void)n;
        }
    };
}
