// What the formula engine needs of the market model, the shared data series,
// the colour scheme and the message box. The program installs its own host
// at start-up; tests install fakes. Without one, no market is known.
#pragma once

#include <cstdint>

#include "marketdata/DataRecords.h"
#include "marketdata/MarketTypes.h"

using KtWindow = void*;   // the owner window of a data series subscription

struct KtLocalTime {
    int year, month, day, hour, minute, second;
};

class FormulaHost {
public:
    virtual ~FormulaHost() = default;

    // Markets and instruments.
    virtual uint8_t FindMarketIndex(uint16_t marketId) { return 255; }
    virtual const NameTableEntry* FindCodeInMarket(const char* code, uint8_t market) { return nullptr; }
    // Searches every market from market 0 on; stores the market where found.
    virtual const NameTableEntry* FindCodeFromMarket(const char* code, uint8_t* market) { return nullptr; }
    virtual const NameTableEntry* GetCodeRecord(STKPTR stock) { return nullptr; }
    // Market type byte of the market's descriptor, -1 when the slot is empty.
    virtual int GetMarketType(uint8_t market) { return -1; }

    // Shared data series.
    virtual int SubscribeDataAgent(STKPTR stock, uint8_t periodKind, uint32_t periodLength, KtWindow owner) { return -1; }
    virtual void UnsubscribeDataAgent(int handle, KtWindow owner) {}
    virtual bool GetDataAgentBars(int handle, const KLineBar** bars, uint32_t* count) { return false; }

    // Entry n (0-67) of the current colour scheme.
    virtual uint32_t GetSchemeColor(int entry) { return 0; }

    // The error box of a failed calculation (caption "错误", error icon).
    virtual void ShowErrorBox(const char* text) {}

    virtual KtLocalTime GetLocalTime();
};

FormulaHost& GetFormulaHost();
// Installs a host (none: back to the empty default); the caller keeps it alive.
void SetFormulaHost(FormulaHost* host);
