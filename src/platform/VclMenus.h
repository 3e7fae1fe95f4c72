// Menus: items with captions ("&" marks the accelerator), checks, radio
// groups and sub-menus; pop-up and main menus. A test seam picks the item a
// pop-up menu returns instead of showing it.
#pragma once

#include "platform/VclControls.h"

#include <functional>

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* AOwner);
    ~TMenuItem() override;

    const AnsiString& Caption() const { return caption_; }
    void SetCaption(const AnsiString& c) { caption_ = c; }
    bool Checked() const { return checked_; }
    // Checking a radio item unchecks the others of its group.
    void SetChecked(bool c);
    bool RadioItem = false;
    BYTE GroupIndex = 0;
    bool Break = false;  // starts a new column
    bool Default = false;  // shown in bold
    bool Visible = true;
    bool Enabled = true;
    bool AutoCheck = false;
    int ImageIndex = -1;
    AnsiString Hint;
    bool IsLine() const { return caption_ == "-"; }

    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem* Items(int i) const { return items_[static_cast<size_t>(i)]; }
    TMenuItem* Parent() const { return parent_; }
    int MenuIndex() const;
    void Add(TMenuItem* item);
    void Insert(int index, TMenuItem* item);
    void Remove(TMenuItem* item);
    void Delete(int index);
    void Clear();
    TMenuItem* Find(const AnsiString& caption) const;

    // Runs what choosing the item does: AutoCheck, then OnClick.
    virtual void Click();
    TNotifyEvent OnClick;

private:
    AnsiString caption_;
    bool checked_ = false;
    TMenuItem* parent_ = nullptr;
    std::vector<TMenuItem*> items_;
};

class TMenu : public TComponent {
public:
    explicit TMenu(TComponent* AOwner);
    ~TMenu() override;
    TMenuItem* Items() const { return items_; }

private:
    TMenuItem* items_;
};

enum TPopupAlignment { paLeft, paRight, paCenter };

class TPopupMenu : public TMenu {
public:
    explicit TPopupMenu(TComponent* AOwner);
    // Shows the menu at a screen point and runs the chosen item's Click.
    // OnPopup runs first, so that it can fill or change the items.
    void Popup(int x, int y);
    TControl* PopupComponent = nullptr;
    TPopupAlignment Alignment = paLeft;
    bool AutoPopup = true;
    TNotifyEvent OnPopup;
};

class TMainMenu : public TMenu {
public:
    explicit TMainMenu(TComponent* AOwner);
    // Shows the menu bar across the top of the form's window.
    void AttachTo(class TForm* form);
    // Opens the top-level item at index as a drop-down, as a click on the
    // bar would, and runs what is chosen.
    void DropDown(int index);
};

// The seam: while set, no menu appears; the hook gets the menu's root and
// returns the item chosen (null: nothing chosen). Sub-menus it walks into
// have had their OnClick (the "fill when opened" handlers) run.
using MenuChoiceHook = std::function<TMenuItem*(TMenuItem* root)>;
MenuChoiceHook SetMenuChoiceHook(MenuChoiceHook hook);
