/*
 * Adapts the global SmartKB window to the KeyboardWizard interface that the key routing calls. Run
 * opens the window with the first key and translates the row taken into a WizardResult, while Type
 * passes later keys to its edit. InstallSmartKBWizard must come before any use, and
 * RemoveSmartKBWizard takes the adapter out of the routing again.
 */
#include "shell/SmartKBWizard.h"

#include "controls/XPEdit.h"
#include "foundation/HotKey.h"
#include "views/SmartKB.h"
#include "views/ViewServices.h"

#include <cstring>
#include <memory>

// The queries here answer zero, false or null while no SmartKB window exists.
int SmartKBWizard::Width() { return SmartKB ? SmartKB->Width() : 0; }
int SmartKBWizard::Height() { return SmartKB ? SmartKB->Height() : 0; }
bool SmartKBWizard::Visible() { return SmartKB && SmartKB->Visible(); }
HWND SmartKBWizard::Handle() { return SmartKB ? SmartKB->Handle() : nullptr; }

// The wizard places itself in the frame's corner, so left and top are not needed.
WizardResult SmartKBWizard::Run(int, int, WPARAM ch, LPARAM, int viewKind)
{
    WizardResult out;
    _op_rlt_ taken;
    if (!ShowSmartKB(frame_, static_cast<char>(ch), static_cast<uint16_t>(viewKind), taken))
        return out;
    out.accepted = true;
    switch (taken.rowKind) {
    case SKB_INSTRUMENT:
        out.resultKind = 1;
        out.instrument = taken.view.Instrument;
        break;
    case SKB_INDICATOR:
        out.resultKind = 2;
        // Graphs[0] may fill its array without a terminator, so the length is bounded by the
        // array's size.
        out.indicator.assign(taken.view.Graphs[0], strnlen(taken.view.Graphs[0], sizeof taken.view.Graphs[0]));
        break;
    case SKB_PAGE:
        out.choiceKind = 2;
        out.command = taken.index;
        break;
    case SKB_COMMAND:
        out.choiceKind = 3;
        // An index outside the hot key table leaves the command at its initial value, though the
        // result still counts as accepted.
        if (taken.index >= 0 && taken.index < kHotKeyEntries)
            out.command = HotKeyTable[taken.index].command;
        break;
    // An unknown row kind takes back the acceptance set above.
    default:
        out.accepted = false;
    }
    return out;
}

void SmartKBWizard::Type(WPARAM ch, LPARAM lParam)
{
    if (SmartKB && SmartKB->Visible())
        SendMessage(SmartKB->Edit1->Handle(), WM_CHAR, ch, lParam);
}

namespace {
std::unique_ptr<SmartKBWizard> g_installed;
}

void InstallSmartKBWizard(HWND frame)
{
    CreateSmartKB(nullptr);
    g_installed = std::make_unique<SmartKBWizard>(frame);
    SetKeyboardWizard(g_installed.get());
}

void RemoveSmartKBWizard()
{
    // The routing is cleared only if it still points at this adapter, and before the adapter is
    // destroyed, so it is not left with a dangling pointer.
    if (GetKeyboardWizard() == g_installed.get())
        SetKeyboardWizard(nullptr);
    g_installed.reset();
    DeleteSmartKB();
}
