/*
 * Turns a contract code into its trading terms and a trade into its fee, from a table fixed at
 * build time. A caller first gets a row from TermsOf, which tries options, then the product table,
 * then the exchange's usual terms, and hands that row to FeeOf for each trade. Nothing here
 * changes after it is built, so the references given out stay valid while the program runs.
 * ClosesTodayApart also steers the last of those choices, so a change to it alters the terms of
 * unlisted products too.
 */
#include "trade-sim/ProductTerms.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace tradesim {

namespace {

// These fill perTurnover, the third value of a row, and set the unit of the three fees after it: 3
// with kLot is 3 in money for each lot, while 0.5 * k1e4 with kTurnover is the fraction 0.00005.
// Flag and fees must change together, as a 3 read as a fraction would charge three times the
// turnover.
constexpr bool kLot = false, kTurnover = true;
constexpr double k1e4 = 1e-4; // fees per turnover are set in parts of ten thousand

// The exchanges' standard fees and the margin rates a broker asks above the
// exchanges' minimums, as they stood when the table was written.
const std::vector<ProductTerms>& Table()
{
    // Values are matched to the fields of ProductTerms by position, so a field added or moved
    // there shifts every row. A 0 in the sixth place makes closing today's lots free; a 0 in the
    // last refuses market orders. Rows may stand in any order, but of two with the same product
    // only the first would be found.
    static const std::vector<ProductTerms> list = {
        // Shanghai futures exchange and its energy centre: no market orders.
        {"cu", 0.10, kTurnover, 0.5 * k1e4, 0.5 * k1e4, 1.0 * k1e4, 0},
        {"al", 0.10, kLot, 3, 3, 3, 0},
        {"zn", 0.10, kLot, 3, 3, 3, 0},
        {"pb", 0.10, kTurnover, 0.4 * k1e4, 0.4 * k1e4, 0.4 * k1e4, 0},
        {"ni", 0.12, kLot, 3, 3, 3, 0},
        {"sn", 0.12, kLot, 3, 3, 3, 0},
        {"ao", 0.10, kTurnover, 0.2 * k1e4, 0.2 * k1e4, 0.2 * k1e4, 0},
        {"ss", 0.10, kLot, 2, 2, 2, 0},
        {"bc", 0.10, kTurnover, 0.1 * k1e4, 0.1 * k1e4, 0.1 * k1e4, 0},
        {"au", 0.10, kLot, 10, 10, 0, 0},
        {"ag", 0.12, kTurnover, 0.5 * k1e4, 0.5 * k1e4, 0.5 * k1e4, 0},
        {"sc", 0.12, kLot, 20, 20, 0, 0},
        {"rb", 0.09, kTurnover, 1.0 * k1e4, 1.0 * k1e4, 1.0 * k1e4, 0},
        {"hc", 0.09, kTurnover, 1.0 * k1e4, 1.0 * k1e4, 1.0 * k1e4, 0},
        {"fu", 0.10, kTurnover, 0.5 * k1e4, 0.5 * k1e4, 0.5 * k1e4, 0},
        {"bu", 0.10, kTurnover, 0.5 * k1e4, 0.5 * k1e4, 0.5 * k1e4, 0},
        {"ru", 0.10, kLot, 3, 3, 3, 0},
        {"sp", 0.09, kTurnover, 0.5 * k1e4, 0.5 * k1e4, 0.5 * k1e4, 0},
        {"br", 0.10, kTurnover, 0.2 * k1e4, 0.2 * k1e4, 0.2 * k1e4, 0},
        {"lu", 0.10, kTurnover, 0.1 * k1e4, 0.1 * k1e4, 0, 0},
        {"nr", 0.10, kTurnover, 0.2 * k1e4, 0.2 * k1e4, 0, 0},
        {"wr", 0.10, kTurnover, 0.4 * k1e4, 0.4 * k1e4, 0.4 * k1e4, 0},
        {"ec", 0.18, kTurnover, 0.6 * k1e4, 0.6 * k1e4, 6.0 * k1e4, 0},
        // Dalian commodity exchange.
        {"a", 0.10, kLot, 2, 2, 2, 1000},
        {"b", 0.10, kLot, 1, 1, 1, 1000},
        {"m", 0.10, kLot, 1.5, 1.5, 1.5, 1000},
        {"y", 0.10, kLot, 2.5, 2.5, 2.5, 1000},
        {"p", 0.12, kLot, 2.5, 2.5, 2.5, 1000},
        {"c", 0.10, kLot, 1.2, 1.2, 1.2, 1000},
        {"cs", 0.10, kLot, 1.5, 1.5, 1.5, 1000},
        {"rr", 0.10, kLot, 1, 1, 1, 1000},
        {"l", 0.10, kLot, 1, 1, 1, 1000},
        {"v", 0.10, kLot, 1, 1, 1, 1000},
        {"pp", 0.10, kLot, 1, 1, 1, 1000},
        {"eb", 0.12, kLot, 3, 3, 3, 1000},
        {"eg", 0.12, kLot, 3, 3, 3, 1000},
        {"pg", 0.12, kLot, 6, 6, 6, 1000},
        {"j", 0.20, kTurnover, 1.0 * k1e4, 1.0 * k1e4, 1.4 * k1e4, 500},
        {"jm", 0.20, kTurnover, 1.0 * k1e4, 1.0 * k1e4, 1.4 * k1e4, 500},
        {"i", 0.13, kTurnover, 1.0 * k1e4, 1.0 * k1e4, 1.0 * k1e4, 1000},
        {"jd", 0.10, kTurnover, 1.5 * k1e4, 1.5 * k1e4, 1.5 * k1e4, 1000},
        {"lh", 0.15, kTurnover, 1.0 * k1e4, 1.0 * k1e4, 2.0 * k1e4, 500},
        {"fb", 0.10, kTurnover, 1.0 * k1e4, 1.0 * k1e4, 1.0 * k1e4, 1000},
        {"bb", 0.10, kTurnover, 1.0 * k1e4, 1.0 * k1e4, 1.0 * k1e4, 1000},
        {"lg", 0.10, kTurnover, 1.0 * k1e4, 1.0 * k1e4, 1.0 * k1e4, 500},
        // Zhengzhou commodity exchange: market orders up to 200 lots.
        {"CF", 0.10, kLot, 4.3, 4.3, 4.3, 200},
        {"CY", 0.10, kLot, 4, 4, 4, 200},
        {"SR", 0.10, kLot, 3, 3, 3, 200},
        {"OI", 0.10, kLot, 2, 2, 2, 200},
        {"RM", 0.10, kLot, 1.5, 1.5, 1.5, 200},
        {"TA", 0.10, kLot, 3, 3, 3, 200},
        {"MA", 0.10, kLot, 2, 2, 6, 200},
        {"FG", 0.12, kLot, 6, 6, 6, 200},
        {"SA", 0.12, kLot, 3.5, 3.5, 3.5, 200},
        {"PF", 0.10, kLot, 3, 3, 3, 200},
        {"PX", 0.12, kTurnover, 0.1 * k1e4, 0.1 * k1e4, 0.1 * k1e4, 200},
        {"SH", 0.12, kTurnover, 0.1 * k1e4, 0.1 * k1e4, 0.1 * k1e4, 200},
        {"WH", 0.15, kLot, 30, 30, 30, 200},
        {"PM", 0.15, kLot, 30, 30, 30, 200},
        {"RI", 0.15, kLot, 2.5, 2.5, 2.5, 200},
        {"JR", 0.15, kLot, 3, 3, 3, 200},
        {"LR", 0.15, kLot, 3, 3, 3, 200},
        {"AP", 0.12, kLot, 5, 5, 20, 200},
        {"CJ", 0.15, kLot, 3, 3, 3, 200},
        {"PK", 0.10, kLot, 4, 4, 4, 200},
        {"UR", 0.10, kLot, 5, 5, 5, 200},
        {"SF", 0.12, kLot, 3, 3, 9, 200},
        {"SM", 0.12, kLot, 3, 3, 6, 200},
        // Guangzhou futures exchange.
        {"si", 0.12, kTurnover, 0.1 * k1e4, 0.1 * k1e4, 0.1 * k1e4, 100},
        {"lc", 0.12, kTurnover, 0.8 * k1e4, 0.8 * k1e4, 0.8 * k1e4, 100},
        {"ps", 0.12, kTurnover, 0.5 * k1e4, 0.5 * k1e4, 0.5 * k1e4, 100},
        // China financial futures exchange.
        {"IF", 0.12, kTurnover, 0.23 * k1e4, 0.23 * k1e4, 2.3 * k1e4, 10},
        {"IH", 0.12, kTurnover, 0.23 * k1e4, 0.23 * k1e4, 2.3 * k1e4, 10},
        {"IC", 0.14, kTurnover, 0.23 * k1e4, 0.23 * k1e4, 2.3 * k1e4, 10},
        {"IM", 0.14, kTurnover, 0.23 * k1e4, 0.23 * k1e4, 2.3 * k1e4, 10},
        {"TS", 0.005, kLot, 3, 3, 0, 30},
        {"TF", 0.012, kLot, 3, 3, 0, 30},
        {"T", 0.02, kLot, 3, 3, 0, 30},
        {"TL", 0.035, kLot, 3, 3, 0, 30},
    };
    return list;
}

// Options: the premium is paid (bought) or bound (sold) whole; per-lot fees;
// limit orders only.
const ProductTerms kIndexOption = {"", 1.0, kLot, 15, 15, 15, 0};
const ProductTerms kCommodityOption = {"", 1.0, kLot, 2, 2, 2, 0};
// Products the table does not know.
const ProductTerms kShanghaiUsual = {"", 0.10, kLot, 3, 3, 3, 0};
// Differs from kShanghaiUsual only in the last value: market orders up to 200 lots instead of
// none.
const ProductTerms kOtherUsual = {"", 0.10, kLot, 3, 3, 3, 200};

} // namespace

const ProductTerms& TermsOf(const std::string& code, const std::string& exchange)
{
    // Options must be caught before the product lookup: "m2505-C-3000" would otherwise be cut to
    // "m" and get the future's 0.10 margin and 1.5 a lot instead of 1.0 and 2.
    if (code.find("-C-") != std::string::npos || code.find("-P-") != std::string::npos)
        return exchange == "CFFEX" ? kIndexOption : kCommodityOption;
    // "rb2505" gives "rb". A code without digits is taken whole, since substr accepts npos as its
    // length.
    const std::string product = code.substr(0, code.find_first_of("0123456789"));
    // The whole name must match, case included, so "c2505" finds "c" and not "cs", and "m" is
    // never taken for "MA". The exchange plays no part in this step.
    for (const ProductTerms& t : Table())
        if (product == t.product)
            return t;
    // An unknown product is not reported as an error; the caller gets ordinary-looking terms. Any
    // exchange name other than the two Shanghai ones, even an unknown one, leads to kOtherUsual.
    return ClosesTodayApart(exchange) ? kShanghaiUsual : kOtherUsual;
}

double FeeOf(const ProductTerms& terms, FeeKind kind, double price, int multiplier, int64_t volume)
{
    const double rate = kind == FeeKind::kOpen ? terms.open : kind == FeeKind::kClose ? terms.close : terms.closeToday;
    // Charged in cents, as the balance and every statement keep it.
    return std::round((terms.perTurnover ? rate * price * multiplier * double(volume) : rate * double(volume)) * 100) / 100;
}

bool ClosesTodayApart(const std::string& exchange)
{
    // ProcessCloseToday in SfitTrader.cpp tests for the same two names by itself, so the two must
    // be changed together.
    return exchange == "SHFE" || exchange == "INE";
}

bool ClosesTodayFirst(const std::string& exchange)
{
    // No exchange satisfies both this and ClosesTodayApart; DCE, CZCE and GFEX satisfy neither.
    return exchange == "CFFEX";
}

} // namespace tradesim
