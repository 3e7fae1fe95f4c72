#include "tradingui/orderentry/OrderSending.h"

#include "platform/Text.h"
#include "trading/records/TradeLists.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kLogOrderInsert = 3011, kLogOrderResult = 3012;

bool SameCode(const std::string& text, const char* code, size_t size)
{
    const size_t n = strnlen(code, size);
    if (n != text.size() || n == 0)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(code[i])))
            return false;
    return true;
}

} // namespace

int SendOrder(const OrderRequest& request, OrderEntryLink& link, std::string& error)
{
    char text[160];
    std::snprintf(text, sizeof text, "%s|%c|%c|%c|%.3f|%i|", request.code.c_str(), request.direction, request.offset,
                  request.hedge, request.price, request.volume);
    CallLink(link.writeTradeLog, kLogOrderInsert, text + "手动"_gbk);
    std::string reference;
    const int result = TradeOrderInsert(request, reference, error);
    if (result == 0) {
        char done[128];
        std::snprintf(done, sizeof done, "下单完毕，委托号-%s。"_gbk.c_str(), reference.c_str());
        CallLink(link.writeTradeLogPair, kLogOrderResult, std::string("0|"), std::string(done));
        return 0;
    }
    if (const size_t cut = error.find("Server message:"); cut != std::string::npos)
        error.resize(cut);
    CallLink(link.writeTradeLogPair, kLogOrderResult, std::string("1||"), error);
    return result;
}

std::string ReplaceShortcutName(const std::string& text, bool firstOnly)
{
    std::string result = text.substr(0, 32);
    for (int i = 0; i < ShortcutContracts.GetSize(); ++i) {
        const ShortContractName& s = ShortcutContracts.GetData()[i];
        if (!SameCode(result, s.Code, sizeof s.Code))
            continue;
        result.assign(s.Name, strnlen(s.Name, sizeof s.Name));
        if (firstOnly)
            break;
    }
    return result;
}

bool IsWholeNumber(const std::string& text)
{
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}
