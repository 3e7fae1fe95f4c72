/*
 * Reads, prints and steps the prices of one instrument. QuoteOf pairs the quote with the
 * name-table entry, whose divisor and decimals turn raw integers into shown prices. Bid, Ask and
 * Last read through the quote pointer, so a caller tests the pair first, as StepPriceOneTick does
 * before it resolves a keyword.
 */
#include "tradingui/orderentry/OrderPrices.h"

#include "foundation/DisplaySettings.h"
#include "marketdata/SeriesSupport.h"
#include "platform/Text.h"
#include "trading/records/TradeLists.h"
#include "tradingui/orderentry/OrderEntryRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

double InstrumentQuote::Price(int32_t raw) const
{
    const uint32_t divisor = entry && entry->priceDivisor ? entry->priceDivisor : 1;
    return double(ValidPrice(raw)) / divisor;
}

InstrumentQuote QuoteOf(STKPTR instrument)
{
    InstrumentQuote q;
    if (!instrument.IsValid())
        return q;
    q.quote = SeriesQuote(instrument);
    q.entry = SeriesEntry(instrument);
    return q;
}

std::string FormatOrderPrice(double value, int decimals)
{
    // The nudge goes away from zero: 1.005 is stored slightly low and would print as 1.00 with two
    // decimals, but comes out as 1.01.
    return FormatPrice(value + (value < 0 ? -1e-6 : 1e-6), decimals);
}

double PriceFieldValue(const std::string& text)
{
    if (text.empty())
        return 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    return std::isfinite(v) ? v : 0;
}

std::string TickRefusalText(double tick, int decimals)
{
    char format[64], text[96];
    // Two passes: the first writes the decimals into the format, so 2 gives "%.2f", and the second
    // prints the tick with it.
    std::snprintf(format, sizeof format, u8"下单价格应为 %%.%if 的倍数。  "_gbk.c_str(), std::max(decimals, 0));
    std::snprintf(text, sizeof text, format, tick);
    return text;
}

CContractInfo* ContractOfEntry(const std::string& text)
{
    if (text.empty())
        return nullptr;
    return FindContract(text.substr(0, 32).c_str());
}

bool StepPriceOneTick(const std::string& text, double tick, const InstrumentQuote& q, int direction,
                      std::string& stepped)
{
    if (!(tick > 0))
        return false;
    double p = PriceFieldValue(text);
    // No number in the field, so a start is taken from the quote. Ask and bid starts are set one
    // tick short, so that the step below lands on them: ask 3501 and tick 1 start at 3500, and the
    // step up gives 3501.
    if (p <= 0.0001 && q) {
        const double close = q.Price(q.quote->prevClose);
        auto orClose = [close](double v) { return v > 0 ? v : close; };
        if (text == GbkLiteral(u8"最新价"))
            p = orClose(q.Last());
        else if (text == GbkLiteral(u8"涨停价"))
            p = orClose(q.Price(q.quote->upperLimit));
        else if (text == GbkLiteral(u8"跌停价"))
            p = orClose(q.Price(q.quote->lowerLimit));
        else if (direction > 0)
            p = q.Ask() > 0 ? q.Ask() - tick : q.Bid() > 0 ? q.Bid() - tick : 0;
        else
            p = q.Bid() > 0 ? q.Bid() + tick : q.Ask() > 0 ? q.Ask() + tick : 0;
    }
    if (p <= 0.0001)
        return false;
    // Truncation puts an off-grid price on the grid: with tick 1, 3500.5 steps up to 3501 and down
    // to 3499. The small addend keeps an exact multiple from falling a tick through division
    // error.
    p = std::trunc((p + direction * tick) / tick + 0.000001) * tick;
    if (direction < 0)
        p = std::max(p, tick);
    char out[48];
    std::snprintf(out, sizeof out, "%.*f", q ? q.Decimals() : 2, p + 0.00001);
    stepped = out;
    return true;
}
