#include "trading/records/OrderStatus.h"

#include "platform/Ini.h"
#include "platform/Text.h"
#include "trading/library/TradeDll.h"
#include "trading/records/RecordTexts.h"
#include "trading/records/TradeLists.h"

#include <cstdlib>
#include <cstring>
#include <string>

NightTradeSettings NightTrade;

void LoadNightTradeSettings()
{
    const char* file = "..\\cfg\\NightTrade.ini";
    NightTrade.resortTrade = GetPrivateProfileInt("Option", "ResortTrade", 1, file) > 0;
    NightTrade.beginMinute = GetPrivateProfileInt("Option", "BeginMinute", 1200, file);
}

namespace {

const std::string& StatusText(const CKestOrderField& o)
{
    switch (o.Status) {
    case '1':
        switch (o.SubmitStatus) {
        case '1': return u8"部分成交，申请撤单"_gbk;
        case '2': return u8"部分成交，申请修改"_gbk;
        case '5': return u8"部分成交，拒绝撤单"_gbk;
        case '6': return u8"部分成交，拒绝修改"_gbk;
        default: return u8"部分成交"_gbk;
        }
    case '2':
        return u8"部分成交 (NQ)"_gbk;
    case '3':
        switch (o.SubmitStatus) {
        case '0': return u8"正在申报"_gbk;
        case '1': return u8"未成交，申请撤单"_gbk;
        case '2': return u8"未成交，申请修改"_gbk;
        case '3': return u8"已申报，未成交"_gbk;
        case '5': return u8"未成交，拒绝撤单"_gbk;
        case '6': return u8"未成交，拒绝修改"_gbk;
        default: return u8"未成交 (Q)"_gbk;
        }
    case '4':
        return o.SubmitStatus == '4' ? u8"拒绝申报"_gbk : u8"未成交 (NQ)"_gbk;
    case '0':
        return u8"已成交"_gbk;
    case '5':
        return o.TradedVolume > 0 ? u8"部分成交，已撤单"_gbk : u8"未成交，已撤单"_gbk;
    case 'a':
        return u8"正在申报"_gbk;
    case 'p':
        return u8"等待申报"_gbk;
    default:
        return u8"未知"_gbk;
    }
}

} // namespace

void GetOrderStatusText(const CKestOrderField& order, char* out)
{
    const std::string& text = StatusText(order);
    std::memcpy(out, text.c_str(), text.size() + 1);
}

bool IsFilledOpeningOrder(const CKestOrderField& o)
{
    return o.OffsetFlag == '0' && (o.Status == '0' || (o.Status == '5' && o.TradedVolume > 0));
}

bool IsOrderCancellable(const CKestOrderField& order)
{
    if (order.Status == '0' || order.Status == '5')
        return false;
    return !(order.Status == '4' && order.SubmitStatus == '4');
}

bool NeedsCloseToday(const char* exchangeId)
{
    return TradeProcessCloseToday(exchangeId) != 0;
}

int ParseMinuteOfDay(const char* time)
{
    const int hour = std::atoi(time);
    if (time[0] == '\0')
        return hour * 60;
    const char* p = time + 1;
    while (*p >= '0' && *p <= '9')
        ++p;
    if (*p != '\0')
        ++p;
    return hour * 60 + std::atoi(p);
}

void ShiftFirstDigit(char* text, int delta)
{
    text[0] = static_cast<char>(static_cast<uint8_t>(text[0]) + delta);
}

int CompareTradeByTime(const void* a, const void* b)
{
    const auto* x = static_cast<const Trade_Lite*>(a);
    const auto* y = static_cast<const Trade_Lite*>(b);
    char tx[sizeof x->TradeTime], ty[sizeof y->TradeTime];
    std::memcpy(tx, x->TradeTime, sizeof tx);
    std::memcpy(ty, y->TradeTime, sizeof ty);
    tx[sizeof tx - 1] = ty[sizeof ty - 1] = '\0';
    if (NightTrade.resortTrade) {
        if (tx[0] != '\0' && ParseMinuteOfDay(tx) >= NightTrade.beginMinute)
            ShiftFirstDigit(tx, -3);
        if (ty[0] != '\0' && ParseMinuteOfDay(ty) >= NightTrade.beginMinute)
            ShiftFirstDigit(ty, -3);
    }
    if (const int c = std::strcmp(tx, ty))
        return c;
    return CompareNumericText(x->TradeId, y->TradeId);
}

const char* StripBlanks(const char* text)
{
    static char out[256];
    size_t n = 0;
    for (const char* p = text; *p != '\0' && n + 1 < sizeof out; ++p)
        if (*p != ' ')
            out[n++] = *p;
    out[n] = '\0';
    return out;
}
