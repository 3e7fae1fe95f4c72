// Prices of an instrument as the order layouts show and send them: raw
// quote integers over the price divisor, printed with the display decimals.
#pragma once

#include "marketdata/MarketRecords.h"
#include "marketdata/MarketTypes.h"

#include <string>

struct CContractInfo;

struct InstrumentQuote {
    const RealQuoteRecord* quote = nullptr;
    const NameTableEntry* entry = nullptr;
    explicit operator bool() const { return quote && entry; }
    double Price(int32_t raw) const;    // 0 for the invalid-price marker
    int Decimals() const { return entry ? entry->decimals : 2; }
    double Bid() const { return Price(quote->bids[0].price); }
    double Ask() const { return Price(quote->asks[0].price); }
    double Last() const { return Price(quote->last); }
};

InstrumentQuote QuoteOf(STKPTR instrument);

// value + 1e-6 printed with decimals places, as every price field shows it.
std::string FormatOrderPrice(double value, int decimals);
// The number in a price field; 0 when the text is no number.
double PriceFieldValue(const std::string& text);
// "下单价格应为 x 的倍数。  " with the tick printed with decimals places.
std::string TickRefusalText(double tick, int decimals);
// The contract named by a contract entry's text (at most 32 characters,
// case-insensitive); null when none.
CContractInfo* ContractOfEntry(const std::string& text);

// The one-tick spin of a price field (direction +1 up, -1 down): a number
// moves along the tick grid, never below one tick; a keyword starts from the
// quote (up from ask 1, down from bid 1; the last and limit prices, or the
// previous close when they are 0). False when nothing moves: no tick grid,
// no price to start from.
bool StepPriceOneTick(const std::string& text, double tick, const InstrumentQuote& q, int direction,
                      std::string& stepped);
