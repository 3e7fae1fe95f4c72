// What the quote road, the subscription and the key routing of the main
// frame call of subsystems not built yet: the automatic orders and the local
// trading client (trading engine), the alarms (quote views) and the quote
// board. Every call here does nothing; each moves to its own folder, under
// the same name, when its subsystem arrives.
#pragma once

#include "views/ViewDialogs.h"
#include "foundation/EArray.h"
#include "marketdata/MarketTypes.h"

#include <functional>
#include <string>
#include <vector>

class TMFrame;
struct RealQuoteRecord;

// Trading engine: stops, condition orders and the linked trading client.
void CheckAutoOrdersOnQuote(TMFrame* frame, STKPTR instrument, const RealQuoteRecord& quote,
                            const NameTableEntry* entry);
// The local trading client's contract codes, copied under its lock.
std::vector<std::string> GetLinkInstrumentList();

// Alarms.
void CheckAlarms(STKPTR instrument, const RealQuoteRecord& quote);
// Clears every alarm's trigger flags and time: each may fire again.
void ResetAlarmTriggers();
// Calls add for the instrument of every alarm that has not fired.
void ForEachArmedAlarm(const std::function<void(STKPTR)>& add);

// Quote board.
bool QuoteBoardVisible();
void RefreshQuoteBoardCell(STKPTR instrument);
// The instruments the board shows, at most columns x rows.
void ForEachQuoteBoardMember(const std::function<void(STKPTR)>& add);
