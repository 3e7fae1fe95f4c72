#include "trading/events/EventTexts.h"

#include "platform/Text.h"
#include "trading/records/OrderStatus.h"
#include "trading/records/RecordTexts.h"
#include "trading/records/TradeLists.h"

#include <cstdio>

std::string TextOr(const char* text, const char* fallbackUtf8)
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
