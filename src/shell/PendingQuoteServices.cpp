#include "shell/PendingQuoteServices.h"

void CheckAutoOrdersOnQuote(TMFrame*, STKPTR, const RealQuoteRecord&, const NameTableEntry*) {}
std::vector<std::string> GetLinkInstrumentList() { return {}; }

void CheckAlarms(STKPTR, const RealQuoteRecord&) {}
void ResetAlarmTriggers() {}
void ForEachArmedAlarm(const std::function<void(STKPTR)>&) {}

bool QuoteBoardVisible() { return false; }
void RefreshQuoteBoardCell(STKPTR) {}
void ForEachQuoteBoardMember(const std::function<void(STKPTR)>&) {}
