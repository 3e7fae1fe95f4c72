// What the quote road, the subscription and the key routing of the main
// frame call of work not wired in yet: the quote board, the keyboard
// wizard's seam and the market picker. Each moves to its own place, under
// the same name, when it arrives.
#pragma once

#include "views/AlarmServices.h"
#include "views/ViewDialogs.h"
#include "foundation/EArray.h"
#include "marketdata/MarketTypes.h"
#include "platform/WinTypes.h"

#include <functional>
#include <string>
#include <vector>

class TMFrame;
struct RealQuoteRecord;

// Quote board (QuoteBoard.cpp).
bool QuoteBoardVisible();
void RefreshQuoteBoardCell(STKPTR instrument);
// The instruments the board shows, at most columns x rows.
void ForEachQuoteBoardMember(const std::function<void(STKPTR)>& add);

// The keyboard wizard of the quote views. Until the views provide it, no
// wizard exists and typed characters pass on.
struct WizardResult {
    bool accepted = false;
    int resultKind = 0;  // 1 instrument, 2 indicator
    STKPTR instrument;
    std::string indicator;
    int choiceKind = 0;  // 2 page, 3 command
    int command = 0;
};
class KeyboardWizard {
public:
    virtual ~KeyboardWizard() = default;
    virtual int Width() = 0;
    virtual int Height() = 0;
    virtual bool Visible() = 0;
    virtual HWND Handle() = 0;
    // Places the wizard (screen coordinates), gives its input box the
    // character and runs it modally for a view of kind viewKind.
    virtual WizardResult Run(int left, int top, WPARAM ch, LPARAM lParam, int viewKind) = 0;
};
KeyboardWizard* GetKeyboardWizard();
void SetKeyboardWizard(KeyboardWizard* wizard);

// The market selection dialog of the quote views, run modally: the chosen
// market index, or -1 when cancelled. Until the views bring it, nothing is
// chosen unless a test answers through MarketSelectHook.
int RunMarketSelectDlg(TMFrame* frame);
extern std::function<int()> MarketSelectHook;
