/*
 * Builds the mark texts in two formatting passes: MarkFormat fixes the decimals and the words,
 * then Filled puts in the price and the volume. The result text is made in a single pass.
 */
#include "marketdata/TradeMarkTexts.h"

#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

std::string Filled(const std::string& format, double price, int volume)
{
    char text[96];
    std::snprintf(text, sizeof text, format.c_str(), price, volume);
    return text;
}

// The price's decimals go into the format first, the side's words with them.
std::string MarkFormat(int decimals, const std::string& words)
{
    char format[48];
    // Doubled percent signs survive this pass: 2 decimals and "买" give "%.2f 买%i手". The words
    // become part of a format, so they must not contain a percent sign.
    std::snprintf(format, sizeof format, u8"%%.%if %s%%i手"_gbk.c_str(), std::clamp(decimals, 0, 8), words.c_str());
    return format;
}

std::string Side(char side) { return side == '0' ? u8"买"_gbk : u8"卖"_gbk; }

} // namespace

std::string OrderMarkText(const LinkOrderRecord& o, int decimals)
{
    const std::string offset = o.offsetFlag == '3' ? u8"转今"_gbk : o.offsetFlag == '1' ? u8"转"_gbk : u8"订"_gbk;
    // Prices are held in thousandths: 72072000 prints as 72072.
    return Filled(MarkFormat(decimals, Side(o.side) + offset), o.price * 0.001, o.volume);
}

std::string PositionMarkText(const LinkPositionRecord& p, int decimals)
{
    return Filled(MarkFormat(decimals, Side(p.side)), p.price * 0.001, p.volume);
}

std::string MarkResultText(double profit)
{
    char text[64];
    // The word carries the sign, so -360 gives "亏360".
    std::snprintf(text, sizeof text, "%s%.0f", (profit >= 0 ? u8"盈"_gbk : u8"亏"_gbk).c_str(), std::fabs(profit));
    return text;
}
