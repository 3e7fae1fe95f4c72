#include "trading/events/EventTexts.h"

#include "marketdata/MarketLookup.h"
#include "platform/Text.h"
#include "trading/records/OrderStatus.h"
#include "trading/records/RecordTexts.h"
#include "trading/records/TradeLists.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

std::string TextOr(const char* text, const char8_t* fallbackUtf8)
{
    return text ? std::string(text) : GbkLiteral(fallbackUtf8);
}

std::string PriceText(double price)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.3f", price);
    TrimPriceText(text);
    return text;
}

std::string PriceTextOf(double price, const char* code)
{
    int decimals = 3;
    if (const CContractInfo* k = FindContract(code))
        if (const NameTableEntry* entry = GetCodeRecord(k->Stock); entry && entry->decimals > 3)
            decimals = std::min<int>(entry->decimals, 8);
    if (decimals == 3)
        return PriceText(price);
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, price);
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == '0')
        text[--n] = '\0';
    if (n > 0 && text[n - 1] == '.')
        text[--n] = '\0';
    return std::strcmp(text, "-0") == 0 ? "0" : text;
}

std::string MoneyText(double value)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.2f", value);
    TrimPriceText(text);
    return text;
}

char NormaliseTradeOffset(char flag, const char* code)
{
    if (flag == '4' || flag == '2')
        return '1';
    if (flag == '3')
        if (const CContractInfo* k = FindContract(code); k && !NeedsCloseToday(k->ExchangeId))
            return '1';
    return flag;
}
