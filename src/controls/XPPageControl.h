// A page control painted like the skinned tab control.
#pragma once

#include "controls/XPTabControl.h"

class TXPPageControl : public TPageControl {
public:
    explicit TXPPageControl(TComponent* AOwner);
    void WndProc(TMessage& m) override;
};
