#include "shell/PendingQuoteServices.h"

#include "shell/FrameHandlers.h"

std::function<void(const char*, int)> PendingHandlerObserver;

void RunFrameHandler(TMFrame* frame, const char* handler, int tag)
{
    if (PendingHandlerObserver)
        PendingHandlerObserver(handler, tag);
    DispatchFrameHandler(frame, handler, tag);
}

namespace {
KeyboardWizard* g_wizard = nullptr;
}
KeyboardWizard* GetKeyboardWizard() { return g_wizard; }
void SetKeyboardWizard(KeyboardWizard* wizard) { g_wizard = wizard; }

std::function<int()> MarketSelectHook;

int RunMarketSelectDlg(TMFrame*) { return MarketSelectHook ? MarketSelectHook() : -1; }
