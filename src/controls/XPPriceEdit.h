// A flat-bordered edit for prices: digits, one ".", and "-" only as the first character.
#pragma once

#include "controls/XPEdit.h"

class TXPPriceEdit : public TXPEdit {
public:
    using TXPEdit::TXPEdit;
    bool FilterChar(char& key) override;
    bool AcceptsInsert(const AnsiString& after, size_t at, const AnsiString& inserted) const override;
};
