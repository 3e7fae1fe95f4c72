// What the formula engine asks of the market model and the shared data
// series, behind one object so that tests can stand in for them. The default
// host reads the process-wide market table and data series.
#pragma once

#include <cstdint>

#include "marketdata/Bonds.h"
#include "marketdata/DataRecords.h"
#include "marketdata/MarketTypes.h"
#include "platform/WinTypes.h"

struct KtLocalTime {
    int year, month, day, hour, minute, second;
};

class FormulaHost {
public:
    virtual ~FormulaHost() = default;

    // Markets and instruments.
    virtual uint8_t FindMarketIndex(uint16_t marketId);
    virtual const NameTableEntry* FindCodeInMarket(const char* code, uint8_t market);
    // Searches every market from market 0 on; stores the market where found.
    virtual const NameTableEntry* FindCodeFromMarket(const char* code, uint8_t* market);
    virtual const NameTableEntry* GetCodeRecord(STKPTR stock);
    // Market type byte of the market's descriptor, -1 when the slot is empty.
    virtual int GetMarketType(uint8_t market);

    // Bonds and contract calendars of an instrument. The bond record is none
    // when the instrument has no bond data; the trade code none when its
    // market keeps no trade codes.
    virtual const BondInfoRecord* GetBondInfo(const NameTableEntry* entry);
    virtual const BondValueRecord* GetBondValue(const NameTableEntry* entry);
    virtual int GetGroupType(const NameTableEntry* entry);   // -1 when unknown
    virtual uint16_t GetMarketId(uint8_t market);
    virtual const char* GetTradeCode(const NameTableEntry* entry);
    virtual BarTime ExpiryFromCode(uint16_t marketId, const char* code);   // 0: none
    virtual bool IsSettlementPriced(const NameTableEntry* entry);
    // Yields are fractions a year; BondDuration gives false when it has no figures.
    virtual double BondYieldNow(const BondInfoRecord& bond, double price);
    virtual double NominalBondYield(const BondInfoRecord& bond, double price);
    virtual bool BondDuration(const BondInfoRecord& bond, double price, bool nominal, double* duration,
                              double* convexity);

    // Shared data series of other instruments, in the process-wide table:
    // the period kind is the series kind, the period length its multiplier.
    virtual int SubscribeDataAgent(STKPTR stock, uint8_t periodKind, uint32_t periodLength, HWND owner);
    virtual void UnsubscribeDataAgent(int handle, HWND owner);
    // False for a series whose records are not bars (ticks, a trend).
    virtual bool GetDataAgentBars(int handle, const KLineBar** bars, uint32_t* count);

    // The whole-file cipher of the indicator stores under a text key: 1 on
    // success; a failure leaves the target as it was.
    virtual int EncryptStoreFile(const char* key, const char* source, const char* target);
    virtual int DecryptStoreFile(const char* key, const char* source, const char* target);

    // The local clock.
    virtual KtLocalTime GetLocalTime();
};

FormulaHost& GetFormulaHost();
// Installs a host (none: back to the default); the caller keeps it alive.
void SetFormulaHost(FormulaHost* host);
