#include "options/CommonCalculator.h"

#include "foundation/TextSplitter.h"
#include "marketdata/DataAccess.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"

MarketPriceSource MarketTablePrices()
{
    MarketPriceSource source;
    source.lastPrice = [](int32_t instrument) {
        const NameTableEntry* e = GetCodeRecord(STKPTR(instrument));
        const TMarketData* m = e ? Markets[e->market] : nullptr;
        // A price field without a value holds the invalid marker: no price.
        return m && m->quotes && e->index < m->capacity && m->quotes[e->index].last != kInvalidPrice
                   ? m->quotes[e->index].last
                   : 0;
    };
    source.prevPrice = [](int32_t instrument) { return GetPrevPriceOf(STKPTR(instrument)); };
    return source;
}

namespace {
MarketPriceSource gPrices = MarketTablePrices();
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
