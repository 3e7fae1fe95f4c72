#include "controls/XPPriceEdit.h"

#include <algorithm>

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

// What the key filter lets through one character at a time holds for a
// pasted or committed run too: digits, one ".", and one "-" in front.
bool TXPPriceEdit::AcceptsInsert(const AnsiString& after, size_t at, const AnsiString& inserted) const
{
    if (!std::all_of(inserted.begin(), inserted.end(),
                     [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-'; }))
        return false;
    if (inserted.find('.') != AnsiString::npos && std::count(after.begin(), after.end(), '.') != 1)
        return false;
    if (const size_t minus = inserted.find('-'); minus != AnsiString::npos)
        return at == 0 && minus == 0 && std::count(after.begin(), after.end(), '-') == 1;
    return true;
}
