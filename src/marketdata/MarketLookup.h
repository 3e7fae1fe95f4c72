// Markets by index, id and folder name; instruments by code and handle; the
// mapping of the trading system's contract codes onto instruments.
#pragma once

#include "marketdata/MarketData.h"

#include <vector>

TMarketData* GetMarket(uint8_t market);
uint16_t GetMarketId(uint8_t market);
uint8_t FindMarketIndex(int16_t marketId); // 255 when no loaded market has it
TMarketData* FindMarketById(int16_t marketId);
TMarketData* FindMarketByName(const char* folder);
int FindGroupByName(uint8_t market, const char* groupName);
int GetContractMapMarketCount();
uint8_t GetContractMapMarket(int position);

NameTableEntry* GetCodeRecord(STKPTR p);
TradeCodeEntry* GetTradeCode(STKPTR p);
NameTableEntry* FindCodeInMarket(const char* code, uint8_t market);
NameTableEntry* FindCodeInMarketData(const char* code, TMarketData* market);
NameTableEntry* FindCodeFromMarket(const char* code, uint8_t& market);
bool FindCodeAsStkptr(const char* code, uint8_t& market, STKPTR& out, bool searchAll);
NameTableEntry* FindCodeRecord(const char* code, uint8_t& market, bool searchAll);

// Rule 0: equal; rule 1: a four-digit year-month against a three-digit one
// (SR1405, SR405); rule 2: against a two-digit month (IF1405, IF05).
bool CompareCodeByRule(const char* a, const char* b, int rule);
// Any of the rules, tried in order.
bool CompareCodeByRules(const char* a, const char* b, const std::vector<int>& rules);
NameTableEntry* MapTradeCode(const char* code, uint8_t market);
NameTableEntry* MapTradeCodeAnyMarket(const char* code);
