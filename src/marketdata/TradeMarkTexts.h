// The texts of the charts' trade marks, in GBK: an order "72072 买转1手", a
// position "72072 买1手" followed by its result "亏360".
#pragma once

#include "marketdata/LinkRecords.h"

#include <string>

std::string OrderMarkText(const LinkOrderRecord& order, int decimals);
std::string PositionMarkText(const LinkPositionRecord& position, int decimals);
// "盈" for a profit of 0 or more, "亏" below it, with the whole amount.
std::string MarkResultText(double profit);
