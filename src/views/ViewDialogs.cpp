#include "views/ViewDialogs.h"

int PickBlock(TComponent*, int, int) { return -1; }
bool EditColumnSet(TComponent*, int, int) { return false; }
bool AlarmEngineExists() { return false; }
void AddPriceAlarm(TComponent*, STKPTR) {}
