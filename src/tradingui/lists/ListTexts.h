// The texts, merges and colours of the order, trade and position lists,
// apart from the controls that show them. Texts are GBK.
#pragma once

#include "platform/WinTypes.h"
#include "trading/engine/TradingPanel.h"
#include "trading/records/TradeRecords.h"

#include <string>
#include <vector>

class CTradeEngine;

// Columns of the three lists (the caption is column 0).
enum OrderColumn { kOrderTime, kOrderCode, kOrderSide, kOrderOffset, kOrderPrice, kOrderVolume, kOrderTraded,
                   kOrderAvgPrice, kOrderStatus, kOrderCancelTime, kOrderRemark, kOrderHedge, kOrderRef };
enum TradeColumn { kTradeTime, kTradeCode, kTradeSide, kTradeOffset, kTradePrice, kTradeVolume, kTradeHedge,
                   kTradeRef };
enum PositionListColumn { kPosCode, kPosSide, kPosPart, kPosVolume, kPosAvailable, kPosOpenAvg, kPosAvg,
                          kPosFloat, kPosProfit, kPosStop, kPosTake, kPosHedge };

struct ListColumnDef {
    const char8_t* caption;
    int width;
};
const std::vector<ListColumnDef>& OrderColumns();
const std::vector<ListColumnDef>& TradeColumns();
const std::vector<ListColumnDef>& PositionColumns();

// Trade list modes.
enum TradeListModes { kTradesEach = 0, kTradesPerOrder = 1, kTradesPerInstrument = 2 };

// One row of the trade list: merged rows keep the trades' own sums, so the
// average never drifts through the rounded text.
struct TradeRowModel {
    PanelRow row;
    long long volume = 0;
    double amount = 0; // price x volume
};
// Lists the trade (its index in the trade array) at the top, or merges it
// into a matching row; rows[0] is the top row.
void ListTradeInto(std::vector<TradeRowModel>& rows, const Trade_Lite& trade, int index, int mode);

// A position's row; stop texts filled by the caller.
PanelRow PositionRowTexts(const InvestorPosition_Lite& position, int index, double taxRate);
// "price/volume" of a stop cell, "" when the volume is 0.
std::string StopCellText(double price, int volume, STKPTR instrument);
// The tax rate of the profit columns ([Parameter] TaxRate, at most 9 characters).
double ReadTaxRate();

// Words that depend on the trading system's short name.
std::string HoldVolumeCaption(const std::string& shortName);
std::string AvailVolumeCaption(const std::string& shortName);
std::string OpenPriceCaption(const std::string& shortName);

// Text colour of a cell, or kPanelDefaultColor for the row's own.
COLORREF OrderCellColor(int column, const std::string& text);
COLORREF PositionCellColor(int column, const std::string& text);

// Order kinds the commands tell apart.
bool OrderHasNumber(const CKestOrderField& order);
bool IsFilledOpeningOrder(const CKestOrderField& order);
bool IsPositionSide(char direction);
