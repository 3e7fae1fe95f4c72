// The texts, merges and colours of the order, trade and position lists,
// apart from the controls that show them. Texts are GBK.
#pragma once

#include "platform/WinTypes.h"
#include "trading/engine/TradeRows.h"
#include "trading/engine/TradingPanel.h"
#include "trading/events/EventTexts.h"
#include "trading/records/OrderStatus.h"
#include "trading/records/TradeRecords.h"
#include "trading/records/TradeSettings.h"

#include <string>
#include <vector>

class CTradeEngine;

// Columns of the three lists (the caption is column 0).
enum OrderColumn { kOrderTime, kOrderCode, kOrderSide, kOrderOffset, kOrderPrice, kOrderVolume, kOrderTraded,
                   kOrderAvgPrice, kOrderStatus, kOrderCancelTime, kOrderRemark, kOrderHedge, kOrderRef };
enum PositionListColumn { kPosCode, kPosSide, kPosPart, kPosVolume, kPosAvailable, kPosOpenAvg, kPosAvg,
                          kPosFloat, kPosProfit, kPosStop, kPosTake, kPosHedge };

struct ListColumnDef {
    const char8_t* caption;
    int width;
};
const std::vector<ListColumnDef>& OrderColumns();
const std::vector<ListColumnDef>& TradeColumns();
const std::vector<ListColumnDef>& PositionColumns();

// A position's row; stop texts filled by the caller.
PanelRow PositionRowTexts(const InvestorPosition_Lite& position, int index, double taxRate);
// "price/volume" of a stop cell, "" when the volume is 0.
std::string StopCellText(double price, int volume, STKPTR instrument);


// Text colour of a cell, or kPanelDefaultColor for the row's own.
COLORREF OrderCellColor(int column, const std::string& text);
COLORREF PositionCellColor(int column, const std::string& text);

// Order kinds the commands tell apart.
bool OrderHasNumber(const CKestOrderField& order);
bool IsPositionSide(char direction);
