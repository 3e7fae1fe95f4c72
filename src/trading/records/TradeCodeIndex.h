// The contract answer's mapping of trading codes onto instruments, indexed
// once per load: the same first match as asking MapTradeCode market by
// market, without walking every name table for every contract.
#pragma once

#include "marketdata/MarketTypes.h"

#include <string>
#include <unordered_map>
#include <vector>

class TradeCodeIndex {
public:
    // Over the markets of the contract-map list as they stand now.
    void Build();
    // The instrument of the first market that knows the code, or null.
    NameTableEntry* Find(const char* code) const;

private:
    struct Market {
        uint8_t market = 0;
        std::vector<int> rules;
        // Folded code -> first instrument; by the code without 1 or 2 year digits.
        std::unordered_map<std::string, int> exact, reduced[3];
    };
    static int Lookup(const Market& m, const std::string& wanted);

    std::vector<Market> markets_;
};
