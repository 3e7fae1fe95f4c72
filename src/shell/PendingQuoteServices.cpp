/*
 * Holds one wizard pointer and one market hook; without a hook the market picker answers -1, as if
 * cancelled.
 */
#include "shell/PendingQuoteServices.h"

namespace {
KeyboardWizard* g_wizard = nullptr;
}
KeyboardWizard* GetKeyboardWizard() { return g_wizard; }
void SetKeyboardWizard(KeyboardWizard* wizard) { g_wizard = wizard; }

std::function<int()> MarketSelectHook;

int RunMarketSelectDlg(TMFrame*) { return MarketSelectHook ? MarketSelectHook() : -1; }
