/*
 * Turns the trade library's texts, prices and close flags into the form the event handlers show,
 * log or compare. Fixed phrases are written as UTF-8 and converted to GBK before they are returned
 * or searched for. Prices and amounts are printed with a fixed number of decimals and then
 * shortened. The functions keep no state of their own, but some look into the contract table or
 * call the trade library if it is bound.
 */
#include "trading/events/EventTexts.h"

#include "foundation/FixedText.h"
#include "marketdata/MarketLookup.h"
#include "platform/Text.h"
#include "trading/library/TradeDll.h"
#include "trading/records/OrderStatus.h"
#include "trading/records/RecordTexts.h"
#include "trading/records/TradeLists.h"

#include <algorithm>
#include <cstring>

std::string TextOr(const char* text, const char8_t* fallbackUtf8)
{
    return text ? std::string(text) : GbkLiteral(fallbackUtf8);
}

std::string PriceText(double price)
{
    char text[48];
    FormatFixed(text, price, 3);
    TrimPriceText(text);
    return text;
}

std::string PriceTextOf(double price, const char* code)
{
    int decimals = 3;
    // An unknown code, or an instrument with up to three decimals, keeps three. Larger values are
    // capped at 8, so 5 stays 5 and 12 becomes 8.
    if (const CContractInfo* k = FindContract(code))
        if (const NameTableEntry* entry = GetCodeRecord(k->Stock); entry && entry->decimals > 3)
            decimals = std::min<int>(entry->decimals, 8);
    if (decimals == 3)
        return PriceText(price);
    char text[64];
    FormatFixed(text, price, decimals);
    size_t n = std::strlen(text);
    // At least four decimals were printed, so the loop stops at the point at the latest: 100.0000
    // becomes "100." and then "100".
    while (n > 0 && text[n - 1] == '0')
        text[--n] = '\0';
    if (n > 0 && text[n - 1] == '.')
        text[--n] = '\0';
    // A tiny negative price that rounds to zero would otherwise show as "-0".
    return std::strcmp(text, "-0") == 0 ? "0" : text;
}

std::string MoneyText(double value)
{
    char text[48];
    FormatFixed(text, value, 2);
    TrimPriceText(text);
    return text;
}

std::string CutServerMessage(const std::string& text)
{
    const size_t at = text.find("Server message:");
    return at == std::string::npos ? text : text.substr(0, at);
}

bool IsMarketClosedError(const std::string& text)
{
    return text.find(u8"未处于开盘状态"_gbk) != std::string::npos || text.find(u8"不是交易时间"_gbk) != std::string::npos ||
           text.find(u8"交易状态是"_gbk) != std::string::npos;
}

std::string RefusalWithHint(const std::string& text)
{
    for (const char8_t* phrase : {u8"过转让", u8"超过可转让数量", u8"超过可转今数量", u8"大于可转让数量", u8"超过可平数量"})
        if (text.find(GbkLiteral(phrase)) != std::string::npos)
            return text + u8"\r\n\r\n\r\n"_gbk + u8"解决方法："_gbk + "\r\n" +
                   u8"1. 如持仓数量显示不正确，请在持仓列表中点击鼠标右键，选择“刷新”；"_gbk + "\r\n" +
                   u8"2. 对于上海期货交易所商品，今仓请使用“转今”，昨仓请使用“转让”；"_gbk + "\r\n" +
                   u8"3. 登录交易时，电信用户请选择电信站点，联通用户请选择联通站点。"_gbk;
    return text;
}

namespace {
bool PurchaseSystem(const std::string& shortName) { return shortName == "ZHENGDA" || shortName == "SSEFC"; }
} // namespace

std::string HoldVolumeCaption(const std::string& s) { return GbkLiteral(PurchaseSystem(s) ? u8"购货量" : u8"订货量"); }
std::string AvailVolumeCaption(const std::string& s) { return GbkLiteral(PurchaseSystem(s) ? u8"可用" : u8"可转"); }
std::string OpenPriceCaption(const std::string& s) { return GbkLiteral(PurchaseSystem(s) ? u8"订立均价" : u8"订货均价"); }

std::string TradeSystemShortName()
{
    char name[8] = {};
    if (TradeDll.GetShortNameOfTradeSystem)
        TradeDll.GetShortNameOfTradeSystem(name);
    // The length is bounded, so a name that fills all 8 bytes without a terminator is still read
    // correctly.
    return std::string(name, strnlen(name, sizeof name));
}

char NormaliseTradeOffset(char flag, const char* code)
{
    if (flag == '4' || flag == '2')
        return '1';
    // Only a known contract on an exchange that does not split today's lots turns '3' into '1';
    // with an unknown code the flag stays '3'.
    if (flag == '3')
        if (const CContractInfo* k = FindContract(code); k && !NeedsCloseToday(k->ExchangeId))
            return '1';
    return flag;
}
