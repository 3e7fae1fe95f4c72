/*
 * Logs an order, hands it to the trading library and logs the outcome. The first log entry is
 * written before the call, so an attempt is on record even when the library refuses it.
 */
#include "tradingui/orderentry/OrderSending.h"

#include "platform/Text.h"
#include "trading/engine/CTradeEngine.h"
#include "trading/events/EventTexts.h"

#include <cstdio>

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
    // Cut before logging, so the log and the caller get the same shortened text.
    error = CutServerMessage(error);
    CallLink(link.writeTradeLogPair, kLogOrderResult, std::string("1||"), error);
    return result;
}
