// Text lines printed as the read-only text boxes print them.
#pragma once

#include "platform/Vcl.h"

// Prints lines in "宋体" 9 from (200, 200), a line wrapped by its width
// counted into its step; a new page when a line does not fit. A line taller
// than a whole page prints alone on its page, cut at the page's end.
void PrintInfoText(const TStrings& lines);
// Asks with the print dialog (ModalDialogActive set meanwhile), then prints.
void PrintInfoTextAsked(TComponent* owner, const TStrings& lines);
