// Panel rows shown in a list view: the engine's rows as the lists and pages
// of the trading panel show them.
#pragma once

#include "platform/VclComCtrls.h"
#include "trading/engine/TradingPanel.h"

#include <vector>

// The item's caption, sub-items (those it had replaced) and data from row.
void FillPanelRowItem(TListItem* item, const PanelRow& row);
// The items replaced by one item a row, redrawn once.
void ShowPanelRows(TListItems* items, const std::vector<PanelRow>& rows);
