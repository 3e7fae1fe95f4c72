// What the broker charges and binds per product, beside what quote-sim's
// catalogue already lists for every contract (tick, multiplier, daily limit
// width, largest limit order, exchange): the margin rate the broker asks,
// the exchange's fees and the largest market order, 0 where the exchange
// takes no market orders.
#pragma once

#include <cstdint>
#include <string>

namespace tradesim {

struct ProductTerms {
    const char* product; // the letters of its contract codes
    double marginRate;   // of the contract's value
    bool perTurnover;    // fees as fractions of the turnover, else money per lot
    double open, close, closeToday;
    uint32_t maxMarketVolume; // 0: market orders refused
};

// The terms of a contract's product; a product missing from the table takes
// its exchange's usual terms.
const ProductTerms& TermsOf(const std::string& code, const std::string& exchange);

// The fee of a trade of `volume` lots at `price`: opening, closing, or
// closing lots opened today.
enum class FeeKind { kOpen, kClose, kCloseToday };
double FeeOf(const ProductTerms& terms, FeeKind kind, double price, int multiplier, int64_t volume);

// The exchanges whose positions of today close apart from yesterday's (a
// plain close there closes yesterday's lots only).
bool ClosesTodayApart(const std::string& exchange);
// Where a plain close takes today's lots first (the rest close the oldest first).
bool ClosesTodayFirst(const std::string& exchange);

} // namespace tradesim
