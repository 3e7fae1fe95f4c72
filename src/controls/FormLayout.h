// Forms are laid out in code: a control of class T placed on its parent, and
// modal forms run with the process-wide flags set.
#pragma once

#include "platform/Text.h"
#include "platform/Vcl.h"

// caption is GBK; ASCII literals are GBK as they stand.
template <class T>
T* Make(TWinControl* parent, int x, int y, int w, int h, const char* caption = nullptr)
{
    T* c = new T(parent);
    c->SetParent(parent);
    c->SetBounds(x, y, w, h);
    if (caption)
        c->SetCaption(caption);
    return c;
}

// caption is UTF-8 source text, u8"...", shown as GBK.
template <class T>
T* Make(TWinControl* parent, int x, int y, int w, int h, const char8_t* caption)
{
    return Make<T>(parent, x, y, w, h, GbkLiteral(caption).c_str());
}

// A menu item under parent; caption is GBK ("-" a separator), or UTF-8 source text.
inline TMenuItem* AddMenuItem(TComponent* owner, TMenuItem* parent, const char* caption, TNotifyEvent click = nullptr)
{
    auto* item = new TMenuItem(owner);
    item->SetCaption(caption);
    item->OnClick = std::move(click);
    parent->Add(item);
    return item;
}

inline TMenuItem* AddMenuItem(TComponent* owner, TMenuItem* parent, const char8_t* caption, TNotifyEvent click = nullptr)
{
    return AddMenuItem(owner, parent, GbkLiteral(caption).c_str(), std::move(click));
}

// Shows form modally with ModalDialogActive set, and KeyRoutingSuspended too
// when the dialog takes text the main frame's key routing must not steal.
// Both flags are back as they were afterwards. Returns the modal result.
int RunModal(TForm& form, bool suspendKeys = false);
