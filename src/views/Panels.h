// Layout helpers that the views' forms share.
#pragma once

#include "platform/Vcl.h"

// A plain borderless panel docked to one side of parent; size is its height
// for alTop and alBottom, its width otherwise.
inline TPanel* MakePanel(TWinControl* parent, TAlign align, int size)
{
    auto* p = new TPanel(parent);
    p->SetParent(parent);
    p->BevelOuter = bvNone;
    if (align == alTop || align == alBottom)
        p->SetHeight(size);
    else
        p->SetWidth(size);
    p->SetAlign(align);
    return p;
}
