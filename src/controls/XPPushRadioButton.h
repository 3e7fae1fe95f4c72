// A radio button painted like the skinned push button; checked shows pressed.
#pragma once

#include "controls/XPRadioButton.h"

class TXPPushRadioButton : public TXPRadioBase {
public:
    using TXPRadioBase::TXPRadioBase;
    TDrawCaptionEvent OnDrawCaption;

protected:
    void OnPaint(HDC dc) override;
};
