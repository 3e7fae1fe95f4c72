// The road of a direct order to the trading library: logged before (3011)
// and after (3012), the library's own text kept for the user.
#pragma once

#include "trading/library/TradeDll.h"
#include "tradingui/orderentry/OrderEntryLink.h"

#include <string>

// 0 when the library took the order; else its code, with error holding its
// text up to "Server message:".
int SendOrder(const OrderRequest& request, OrderEntryLink& link, std::string& error);

// The contract entry's shortcut names (Consign.ini [ShortCut]): the text of
// the first entry whose short code equals it (ignoring case), or, unless
// firstOnly, of every matching entry in list order, each on the text the
// previous one left.
std::string ReplaceShortcutName(const std::string& text, bool firstOnly);

// A volume field's text: digits only, at least one.
bool IsWholeNumber(const std::string& text);
