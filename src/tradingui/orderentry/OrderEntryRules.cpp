/*
 * Turns the texts, instruments and quotes of an order entry into the characters and prices an
 * order is made of, and keeps no state beyond constant tables. An offset item's text becomes a
 * kind, and the kind becomes a flag. A price text can be tried as a number, as a number half
 * typed, or as a keyword, whose price is then taken from a quote. The text tables are indexed by
 * the header's enums, so their order must match those values.
 */
#include "tradingui/orderentry/OrderEntryRules.h"

#include "foundation/DisplaySettings.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int32_t Valid(int32_t raw)
{
    // Maps the marker to 0, so that one test for zero covers both a missing and an invalid price.
    return raw == kInvalidPrice ? 0 : raw;
}

} // namespace

STKPTR InvalidOrderInstrument()
{
    STKPTR p;
    p.market = 255;
    p.group = 255;
    p.index = 0xFFFF;
    return p;
}

bool IsOrderInstrumentValid(STKPTR p)
{
    // Either byte at 255 makes the instrument empty; the index is not looked at.
    return p.market != 255 && p.group != 255;
}

bool SameOrderInstrument(STKPTR a, STKPTR b)
{
    return a.market == b.market && a.index == b.index;
}

int GetOffsetKind(const std::string& itemText)
{
    static const std::string kinds[] = {u8"订立"_gbk, u8"转今"_gbk, u8"转让"_gbk, u8"转今优先"_gbk, u8"转昨"_gbk};
    std::string text = itemText;
    // The form's items carry a digit and a dot before the word.
    if (text.size() >= 2 && text[0] >= '0' && text[0] <= '9' && text[1] == '.')
        text.erase(0, 2);
    for (int i = 0; i < 5; ++i)
        if (text == kinds[i])
            return i;
    return kOffsetNone;
}

char OffsetFlagOfKind(int kind)
{
    switch (kind) {
    case kOffsetOpen:
        return '0';
    case kOffsetCloseToday:
        return '3';
    case kOffsetClose:
    case kOffsetCloseYesterday:
        return '1';
    case kOffsetCloseTodayFirst:
        return '6';
    default:
        return 0;
    }
}

const std::string& PriceKeywordText(int keyword)
{
    static const std::string texts[] = {u8"对手价"_gbk, u8"挂单价"_gbk, u8"最新价"_gbk, u8"涨停价"_gbk, u8"跌停价"_gbk};
    static const std::string none;
    return keyword >= 0 && keyword < kPriceKeywordCount ? texts[keyword] : none;
}

int PriceKeywordOf(const std::string& text)
{
    for (int i = 0; i < kPriceKeywordCount; ++i)
        if (text == PriceKeywordText(i))
            return i;
    return -1;
}

bool ExplicitPrice(const std::string& text, double& value)
{
    value = std::atof(text.c_str());
    return std::isfinite(value) && value > 0.0001;
}

bool PriceBeingTyped(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-'; });
}

std::string FormatPrice(double value, int decimals)
{
    char text[64];
    // Decimals are held to 0-10, so a bad table entry cannot ask for an endless fraction; snprintf
    // cuts whatever exceeds the buffer.
    std::snprintf(text, sizeof text, "%.*f", decimals < 0 ? 0 : decimals > 10 ? 10 : decimals, value);
    return text;
}

double KeywordQuotePrice(int keyword, bool buy, const RealQuoteRecord& q, uint32_t divisor, bool useLastClose)
{
    const double d = divisor ? double(divisor) : 1.0;
    const int32_t bid = q.bids[0].price, ask = q.asks[0].price, close = Valid(q.prevClose);
    int32_t raw = 0;
    switch (keyword) {
    case kKeyCounterparty:
    case kKeyQueue:
        // The comparison picks the side: counterparty buys at the ask and sells at the bid, queue
        // the other way round. With bid 3500 and ask 3501, a counterparty buy gives 3501 and a
        // queue buy 3500.
        raw = (keyword == kKeyCounterparty) == buy ? ask : bid;
        if (useLastClose && bid == 0 && ask == 0)
            raw = close;
        break;
    case kKeyLast:
        raw = Valid(q.last);
        break;
    case kKeyLimitUp:
        raw = Valid(q.upperLimit);
        break;
    case kKeyLimitDown:
        raw = Valid(q.lowerLimit);
        break;
    default:
        return 0;
    }
    // Covers the last and limit keywords; the two above have their own rule, which needs both
    // sides to be zero.
    if (keyword >= kKeyLast && raw == 0 && useLastClose)
        raw = close;
    return raw / d;
}

void LinkShortCode(uint16_t marketId, const char* tradeCode, char (&out)[8])
{
    std::memset(out, 0, sizeof out);
    // The buffer was zeroed first, so the five characters copied here end in a zero.
    if ((marketId == 2200 || marketId == 2201) && tradeCode && std::strlen(tradeCode) == 6) {
        out[0] = tradeCode[0];
        out[1] = tradeCode[1];
        std::memcpy(out + 2, tradeCode + 3, 3);
    }
}

bool OnTickGrid(double price, double tick)
{
    if (!(tick > 0))
        return true;
    // The grid point at or below: 1e-7 absorbs the division's error on an
    // exact multiple, and a price a hair below a point is off the grid.
    const double n = std::floor(price / tick + 1e-7);
    return std::fabs(price - n * tick) <= 0.0001;
}
