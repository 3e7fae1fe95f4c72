// Forms are laid out in code: a control of class T placed on its parent, and
// modal forms run with the process-wide flags set.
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

// A menu item under parent; caption is UTF-8 source text ("-" a separator).
inline TMenuItem* AddMenuItem(TComponent* owner, TMenuItem* parent, const char* caption, TNotifyEvent click = nullptr)
{
    auto* item = new TMenuItem(owner);
    item->SetCaption(GbkLiteral(caption));
    item->OnClick = std::move(click);
    parent->Add(item);
    return item;
}

// Shows form modally with ModalDialogActive set, and KeyRoutingSuspended too
// when the dialog takes text the main frame's key routing must not steal.
// Both flags are back as they were afterwards. Returns the modal result.
int RunModal(TForm& form, bool suspendKeys = false);
