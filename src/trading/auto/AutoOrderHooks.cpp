// The engine's calls into the automatic orders: tasks, kept and condition
// orders, opening triggers and the stop dialog. Empty until those are built.
#include "trading/engine/CTradeEngine.h"

void CTradeEngine::UpdateOrderTasks(CKestOrderField&) {}
bool CTradeEngine::ClaimCancelError(const char*, const char*) { return false; }
void CTradeEngine::LoadPendingOrders() {}
void CTradeEngine::LoadConditionOrders(const std::string&) {}
void CTradeEngine::SubmitPendingOrders(const char*) {}
void CTradeEngine::FireOpenConditionOrders(const char*) {}
bool CTradeEngine::HasAutoOrders() { return false; }
bool CTradeEngine::HasPendingOrders() { return false; }
void CTradeEngine::ListAutoOrders() {}
void CTradeEngine::StopDialogPositionChanged(int) {}
void CTradeEngine::RepointStopDialog() {}
void CTradeEngine::RunStopDialog(int, double, int) {}
void CTradeEngine::RunOrderTaskTimeouts() {}
void CTradeEngine::RunTimedConditionOrders() {}
