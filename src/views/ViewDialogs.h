// The dialogs of the quote views: the block picker, the column-set editor
// and the add-alarm procedure.
#pragma once

#include "marketdata/MarketTypes.h"
#include "views/ColumnSets.h"

class TComponent;

// The block picker in pick mode for block kinds minKind..maxKind; the chosen
// block id, or -1.
int PickBlock(TComponent* owner, int minKind, int maxKind);
// The column-set editor on set of table (mode 0: the quote tables' sets,
// 1: the option tables' one set); true when closed with OK.
bool EditColumnSet(TComponent* owner, ColumnSetTableType& table, int set, int mode);
// Whether the price alarm engine exists, and its add-alarm procedure.
bool AlarmEngineExists();
void AddPriceAlarm(TComponent* owner, STKPTR instrument);
