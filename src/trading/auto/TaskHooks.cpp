// The dispatcher's and the timer's calls into the task queue.
#include "trading/engine/CTradeEngine.h"

void CTradeEngine::UpdateOrderTasks(const CKestOrderField& order)
{
    tasks.Update(order);
}

bool CTradeEngine::ClaimCancelError(const char* orderRef, const char* text)
{
    return tasks.OnCancelError(orderRef, text);
}

void CTradeEngine::RunOrderTaskTimeouts()
{
    tasks.CheckTimeouts();
}
