#include "controls/XPPageControl.h"

TXPPageControl::TXPPageControl(TComponent* AOwner) : TPageControl(AOwner)
{
    SetColor(static_cast<TColor>(0xFFFFFF));
    SetTabBarVisible(false);
    RepaintOnTabChanges(this);
}

void TXPPageControl::WndProc(TMessage& m)
{
    if (!XPTabsMessage(this, m))
        TPageControl::WndProc(m);
}
