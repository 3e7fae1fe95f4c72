// Process-wide flags the main frame's keyboard routing reads.
#pragma once

#include <cstdint>

// A modal dialog of a view or dialog is open.
extern uint8_t ModalDialogActive;
// No key routing (hotkeys, keyboard wizard): a modal dialog takes text.
extern uint8_t KeyRoutingSuspended;
// The keyboard belongs to a text field or browser inside a pane: typed keys
// pass on instead of acting as hotkeys.
extern uint8_t TextInputActive;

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
