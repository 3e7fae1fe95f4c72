// The dialogs of the quote views that come with their own work: the block
// picker, the column-set editor and the add-alarm procedure. Until they are
// built they answer "nothing chosen".
#pragma once

#include "marketdata/MarketTypes.h"

class TComponent;

// The block picker in pick mode for block kinds minKind..maxKind; the chosen
// block id, or -1.
int PickBlock(TComponent* owner, int minKind, int maxKind);
// The column-set editor on set; true when closed with OK.
bool EditColumnSet(TComponent* owner, int set, int mode);
// Whether the price alarm engine exists, and its add-alarm procedure.
bool AlarmEngineExists();
void AddPriceAlarm(TComponent* owner, STKPTR instrument);
