#include "controls/ModalFlags.h"

#include "controls/FormLayout.h"

uint8_t ModalDialogActive = 0;
uint8_t KeyRoutingSuspended = 0;
uint8_t TextInputActive = 0;

int RunModal(TForm& form, bool suspendKeys)
{
    ModalScope scope(suspendKeys);
    return form.ShowModal();
}
