// The keyboard wizard as the frame's key routing sees it: placed at the
// frame's lower right, run modally for the active view's kind. The quote
// views' wizard is installed at creation; tests install fakes.
#pragma once

#include "marketdata/MarketTypes.h"
#include "platform/WinTypes.h"

#include <string>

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
    // A character typed while the wizard is up but before it has the focus.
    virtual void Type(WPARAM, LPARAM) {}
};

// The installed wizard; null while none is, and typed characters pass on.
KeyboardWizard* GetKeyboardWizard();
void SetKeyboardWizard(KeyboardWizard* wizard);
