// The main frame's calls into the alarm engine on the quote road and in the
// subscription. They do nothing while no engine exists.
#pragma once

#include "marketdata/MarketTypes.h"

#include <functional>

struct RealQuoteRecord;

void CheckAlarms(STKPTR instrument, const RealQuoteRecord& quote);
// Clears every alarm's trigger flags and time: each may fire again.
void ResetAlarmTriggers();
// Calls add for the instrument of every alarm that has not fired.
void ForEachArmedAlarm(const std::function<void(STKPTR)>& add);
