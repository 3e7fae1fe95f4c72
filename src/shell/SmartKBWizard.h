// The quote views' keyboard wizard seen through the frame's key routing.
#pragma once

#include "shell/KeyboardWizard.h"

class SmartKBWizard : public KeyboardWizard {
public:
    explicit SmartKBWizard(HWND frame) : frame_(frame) {}
    int Width() override;
    int Height() override;
    bool Visible() override;
    HWND Handle() override;
    WizardResult Run(int left, int top, WPARAM ch, LPARAM lParam, int viewKind) override;
    void Type(WPARAM ch, LPARAM lParam) override;

private:
    HWND frame_;
};

// Creates the wizard and hands it to the key routing; the second undoes it.
void InstallSmartKBWizard(HWND frame);
void RemoveSmartKBWizard();
