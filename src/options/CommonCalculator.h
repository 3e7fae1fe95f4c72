// The base of all calculators: the operations every quote view needs.
#pragma once

#include "marketdata/MarketTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Where the last price and the previous reference price (previous settlement
// or previous close) of an instrument come from: the market tables, unless a
// test installs its own. Instruments are given as their packed 32-bit handles.
struct MarketPriceSource {
    int32_t (*lastPrice)(int32_t instrument) = nullptr;
    int32_t (*prevPrice)(int32_t instrument) = nullptr;
};
void SetMarketPriceSource(const MarketPriceSource& source);
// The source that reads the market tables.
MarketPriceSource MarketTablePrices();

class CommonCalculator {
public:
    CommonCalculator() = default;
    virtual ~CommonCalculator() = default;

    // 0 for the invalid-price marker, else the price unchanged.
    int32_t ValidPrice(int32_t price) const { return price == InvalidPrice ? 0 : price; }
    // The last price in scaled units; when that is 0, the previous reference
    // price. 0 while no price source is installed.
    int32_t GetLastPrice(int32_t instrument) const;
    int32_t GetLastPriceOf(const NameTableEntry& entry) const { return GetLastPrice(STKPTR(entry).ToInt()); }
    // The leading run of ASCII letters of a code (the product letters of a
    // futures or option code); false for an empty code.
    bool LeadingLetters(std::string_view code, std::string& letters) const;
    // Appends the pieces of text split at any delimiter character; false when
    // the text ends inside a quote.
    static bool Split(std::string_view text, std::string_view delimiters, std::vector<std::string>& list);

    const int32_t InvalidPrice = INT32_MIN; // the marker of a price field without a value
};
