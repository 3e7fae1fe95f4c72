// Display texts of the trading records' codes, the product key of a contract
// and the contract picker's text. Texts are GBK.
#pragma once

#include "platform/Text.h"
#include "trading/records/TradeRecords.h"

#include <cstddef>
#include <string>
#include <string_view>

const char* HedgeFlagName(char flag);
const char* HedgeFlagMark(char flag);
const char* OffsetFlagName(char flag);

// While one lives, OffsetFlagName reads the user's offset names once, not
// at every call: a list refill names thousands of rows.
class OffsetNamesHeld {
public:
    OffsetNamesHeld();
    ~OffsetNamesHeld();
    OffsetNamesHeld(const OffsetNamesHeld&) = delete;
    OffsetNamesHeld& operator=(const OffsetNamesHeld&) = delete;
};

// Shortens a "%.3f" text in place: 1.000 -> 1, 12.30 -> 12.3.
void TrimPriceText(char* text);

// The product letters of a code (IF of IF1105), or the whole code when it is
// longer than 6 characters. One static buffer that the next call overwrites.
const char* GetProductKey(const CContractInfo& contract);
const char* GetProductKey(const char* code);

// The picker text of a contract, at most 31 characters, into out[32].
// selectTwice: SelectContractTwice(), which the first form reads.
bool SelectContractTwice();
void FormatContractDisplayName(const CContractInfo& contract, char* out);
void FormatContractDisplayName(const CContractInfo& contract, char* out, bool selectTwice);
