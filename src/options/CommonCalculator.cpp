/*
 * Supplies the price fallback and the code-text helpers that the calculators share.
 */
#include "options/CommonCalculator.h"

#include "foundation/TextSplitter.h"
#include "marketdata/DataAccess.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"

int32_t CommonCalculator::GetLastPrice(STKPTR instrument) const {
    if (!GetCodeRecord(instrument)) return 0;
    const TMarketData* market = GetMarket(instrument.market);
    // An instrument without a quote slot reads as 0 here, so it takes the same fallback as one
    // without a last price.
    int32_t last = market->quotes && instrument.index < market->capacity ? market->quotes[instrument.index].last : 0;
    if (last == kInvalidPrice) // a price field without a value
        last = 0;
    return last != 0 ? last : GetPrevPriceOf(instrument);
}

int32_t CommonCalculator::GetLastPriceOf(const NameTableEntry& entry) const {
    return GetLastPrice(STKPTR(entry));
}

bool CommonCalculator::LeadingLetters(std::string_view code, std::string& letters) const {
    letters.clear();
    if (code.empty()) return false;
    for (char c : code) {
        // A code rb1410 gives rb. A code that starts with a digit gives no letters but still true,
        // so a caller that needs a product must also test the letters.
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) break;
        letters += c;
    }
    return true;
}

bool CommonCalculator::Split(std::string_view text, std::string_view delimiters, std::vector<std::string>& list) {
    return SplitText(text, delimiters, list);
}
