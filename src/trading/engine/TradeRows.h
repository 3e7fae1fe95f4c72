// The rows of the order and trade lists, built from the engine's records the
// same way by the engine and by the panel. Texts are GBK.
#pragma once

#include "trading/engine/TradingPanel.h"
#include "trading/records/TradeRecords.h"

#include <vector>

// Columns of a trade row (the caption is column 0).
enum TradeColumn { kTradeTime, kTradeCode, kTradeSide, kTradeOffset, kTradePrice, kTradeVolume, kTradeHedge,
                   kTradeRef };
// Trade list modes.
enum TradeListModes { kTradesEach = 0, kTradesPerOrder = 1, kTradesPerInstrument = 2 };

// The order and trade rows of the panel's lists (data = the record's index).
PanelRow OrderRowTexts(const CKestOrderField& order, int index);
PanelRow TradeRowTexts(const Trade_Lite& trade, int index);

// One row of the trade list: merged rows keep the trades' own sums, so the
// average never drifts through the rounded text.
struct TradeRowModel {
    PanelRow row;
    long long volume = 0;
    double amount = 0; // price x volume
};
// Lists the trade (its index in the trade array) at the top, or merges it
// into the row of its order or instrument by the mode; rows[0] is the top row.
void ListTradeInto(std::vector<TradeRowModel>& rows, const Trade_Lite& trade, int index, int mode);
