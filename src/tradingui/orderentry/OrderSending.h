// The road of a direct order to the trading library: logged before (3011)
// and after (3012), the library's own text kept for the user.
#pragma once

#include "trading/library/TradeDll.h"
#include "tradingui/orderentry/OrderEntryLink.h"

#include <string>

// 0 when the library took the order; else its code, with error holding its
// text up to "Server message:".
int SendOrder(const OrderRequest& request, OrderEntryLink& link, std::string& error);
