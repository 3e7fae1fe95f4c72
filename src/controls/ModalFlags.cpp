/*
 * Holds the process-wide keyboard flags, drops a text-input mark whose window has lost the focus,
 * and runs forms modally under the modal flags.
 */
#include "controls/ModalFlags.h"

#include "controls/FormLayout.h"
#include "platform/Win.h"

uint8_t ModalDialogActive = 0;
uint8_t KeyRoutingSuspended = 0;
uint8_t TextInputActive = 0;
HWND TextInputWindow = nullptr;

bool TextInputHeld(HWND activePane)
{
    // A mark without a window cannot be checked against the focus, so the flag alone decides.
    if (!TextInputActive || !TextInputWindow)
        return TextInputActive != 0;
    const HWND focus = GetFocus();
    const bool inside = IsWindow(TextInputWindow) && IsWindowVisible(TextInputWindow) && focus &&
                        (focus == TextInputWindow || IsChild(TextInputWindow, focus)) &&
                        (!activePane || activePane == TextInputWindow || IsChild(activePane, TextInputWindow));
    if (!inside) {
        TextInputActive = 0;
        TextInputWindow = nullptr;
    }
    return inside;
}

int RunModal(TForm& form, bool suspendKeys)
{
    // The destructor restores the flags even when ShowModal throws.
    ModalScope scope(suspendKeys);
    return form.ShowModal();
}
