// Process-wide flags the main frame's keyboard routing reads.
#pragma once

#include "platform/WinTypes.h"

#include <cstdint>

// A modal dialog of a view or dialog is open.
extern uint8_t ModalDialogActive;
// No key routing (hotkeys, keyboard wizard): a modal dialog takes text.
extern uint8_t KeyRoutingSuspended;
// The keyboard belongs to a text field or browser inside a pane: typed keys
// pass on instead of acting as hotkeys.
extern uint8_t TextInputActive;
// The pane whose text field or browser set TextInputActive. The mark holds
// only while the keyboard focus is inside that window: a pane closed, hidden
// or left without its field's exit handler running must not keep it.
extern HWND TextInputWindow;
inline void MarkTextInput(HWND window)
{
    TextInputActive = 1;
    TextInputWindow = window;
}
// The window goes: its mark goes with it.
inline void ReleaseTextInput(HWND window)
{
    if (TextInputWindow != window)
        return;
    TextInputActive = 0;
    TextInputWindow = nullptr;
}
// TextInputActive, dropped first when the focus has left its window or the
// window lies outside the active pane (activePane, when there is one).
bool TextInputHeld(HWND activePane = nullptr);

// Sets the flags for its lifetime and restores what they were, so nested
// dialogs leave the outer one's flags in place.
class ModalScope {
public:
    explicit ModalScope(bool suspendKeys = false)
        : modal_(ModalDialogActive), keys_(KeyRoutingSuspended)
    {
        ModalDialogActive = 1;
        if (suspendKeys)
            KeyRoutingSuspended = 1;
    }
    ~ModalScope()
    {
        ModalDialogActive = modal_;
        KeyRoutingSuspended = keys_;
    }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

private:
    uint8_t modal_;
    uint8_t keys_;
};
