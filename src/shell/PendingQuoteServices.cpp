#include "shell/PendingQuoteServices.h"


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
