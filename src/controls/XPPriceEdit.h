// A flat-bordered edit for prices: digits, one ".", and "-" only as the first character.
#pragma once

#include "controls/XPEdit.h"

class TXPPriceEdit : public TXPEdit {
public:
    using TXPEdit::TXPEdit;
    bool FilterChar(char& key) override;
};
