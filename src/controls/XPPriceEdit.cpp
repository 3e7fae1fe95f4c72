#include "controls/XPPriceEdit.h"

bool TXPPriceEdit::FilterChar(char& key)
{
    // Ctrl+A selects the whole text, as in any edit.
    if ((key >= '0' && key <= '9') || key == '\b' || key == '\x01')
        return true;
    if (key == '.')
        return Text().find('.') == AnsiString::npos;
    if (key == '-')
        return SelStart() == 0 && SelLength() == 0;
    return false;
}
