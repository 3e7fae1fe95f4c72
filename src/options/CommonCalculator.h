// The base of all calculators: the operations every quote view needs.
#pragma once

#include "foundation/DisplaySettings.h"
#include "marketdata/MarketTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CommonCalculator {
public:
    CommonCalculator() = default;
    virtual ~CommonCalculator() = default;

    // 0 for the invalid-price marker, else the price unchanged.
    int32_t ValidPrice(int32_t price) const { return price == InvalidPrice ? 0 : price; }
    // The last price in scaled units; when that is 0, the previous reference
    // price (previous settlement or previous close). 0 for an instrument
    // that is not in the market tables.
    int32_t GetLastPrice(STKPTR instrument) const;
    int32_t GetLastPriceOf(const NameTableEntry& entry) const;
    // The leading run of ASCII letters of a code (the product letters of a
    // futures or option code); false for an empty code.
    bool LeadingLetters(std::string_view code, std::string& letters) const;
    // Appends the pieces of text split at any delimiter character; false when
    // the text ends inside a quote.
    static bool Split(std::string_view text, std::string_view delimiters, std::vector<std::string>& list);

    const int32_t InvalidPrice = kInvalidPrice;
};
