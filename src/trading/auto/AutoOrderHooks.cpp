// The engine's calls into the automatic orders that are not built yet.
#include "trading/engine/CTradeEngine.h"

void CTradeEngine::StopDialogPositionChanged(int) {}
void CTradeEngine::RepointStopDialog() {}
void CTradeEngine::RunStopDialog(int, double, int) {}
