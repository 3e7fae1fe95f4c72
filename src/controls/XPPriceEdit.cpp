#include "controls/XPPriceEdit.h"

bool TXPPriceEdit::FilterChar(char& key)
{
    if ((key >= '0' && key <= '9') || key == '\b')
        return true;
    if (key == '.')
        return Text().find('.') == AnsiString::npos;
    if (key == '-')
        return SelStart() == 0 && SelLength() == 0;
    return false;
}
