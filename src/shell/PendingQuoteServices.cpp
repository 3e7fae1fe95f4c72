#include "shell/PendingQuoteServices.h"

#include "views/Alarm.h"

void CheckAutoOrdersOnQuote(TMFrame*, STKPTR, const RealQuoteRecord&, const NameTableEntry*) {}
std::vector<std::string> GetLinkInstrumentList() { return {}; }

void CheckAlarms(STKPTR instrument, const RealQuoteRecord& quote)
{
    if (Alarm)
        Alarm->CheckAlarms(instrument, &quote);
}

void ResetAlarmTriggers()
{
    if (Alarm)
        Alarm->RearmAll();
}

void ForEachArmedAlarm(const std::function<void(STKPTR)>& add)
{
    for (int i = 0; Alarm && i < Alarm->Count(); ++i)
        if (Alarm->At(i).triggerFlags == 0)
            add(Alarm->At(i).instrument);
}

bool QuoteBoardVisible() { return false; }
void RefreshQuoteBoardCell(STKPTR) {}
void ForEachQuoteBoardMember(const std::function<void(STKPTR)>&) {}

std::function<void(const char*, int)> PendingHandlerObserver;

void RunFrameHandler(TMFrame*, const char* handler, int tag)
{
    if (PendingHandlerObserver)
        PendingHandlerObserver(handler, tag);
}

namespace {
KeyboardWizard* g_wizard = nullptr;
}
KeyboardWizard* GetKeyboardWizard() { return g_wizard; }
void SetKeyboardWizard(KeyboardWizard* wizard) { g_wizard = wizard; }

std::function<int()> MarketSelectHook;

int RunMarketSelectDlg(TMFrame*) { return MarketSelectHook ? MarketSelectHook() : -1; }
