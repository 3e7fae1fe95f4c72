/*
 * Keeps the one installed wizard pointer; installing another does not delete the former.
 */
#include "shell/KeyboardWizard.h"

namespace {
KeyboardWizard* g_wizard = nullptr;
}

KeyboardWizard* GetKeyboardWizard() { return g_wizard; }

void SetKeyboardWizard(KeyboardWizard* wizard) { g_wizard = wizard; }
