#include "options/CommonCalculator.h"

#include "foundation/TextSplitter.h"

namespace {
MarketPriceSource gPrices;
} // namespace

void SetMarketPriceSource(const MarketPriceSource& source) { gPrices = source; }

int32_t CommonCalculator::GetLastPrice(int32_t instrument) const {
    if (!gPrices.lastPrice || !gPrices.prevPrice) return 0;
    int32_t last = gPrices.lastPrice(instrument);
    return last != 0 ? last : gPrices.prevPrice(instrument);
}

bool CommonCalculator::LeadingLetters(std::string_view code, std::string& letters) const {
    letters.clear();
    if (code.empty()) return false;
    for (char c : code) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) break;
        letters += c;
    }
    return true;
}

bool CommonCalculator::Split(std::string_view text, std::string_view delimiters, std::vector<std::string>& list) {
    return SplitText(text, delimiters, list);
}
