// Forms are laid out in code: a control of class T placed on its parent.
#pragma once

#include "platform/Text.h"
#include "platform/Vcl.h"

// caption is UTF-8 source text, shown as GBK.
template <class T>
T* Make(TWinControl* parent, int x, int y, int w, int h, const char* caption = nullptr)
{
    T* c = new T(parent);
    c->SetParent(parent);
    c->SetBounds(x, y, w, h);
    if (caption)
        c->SetCaption(GbkLiteral(caption));
    return c;
}
