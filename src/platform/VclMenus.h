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
    // Shows the menu bar across the top of the form's client area, aligned
    // above the form's other aligned controls.
    void AttachTo(class TForm* form);
    // The bar's control on the form, once attached.
    TWinControl* Bar() const { return bar_; }
    // Rebuilds the bar after items were added or changed.
    void Refresh();
    // Opens the top-level item at index as a drop-down, as a click on the
    // bar would, and runs what is chosen.
    void DropDown(int index);

private:
    TWinControl* bar_ = nullptr;
};

// The seam: while set, no menu appears; the hook gets the menu's root and
// returns the item chosen (null: nothing chosen). Sub-menus it walks into
// have had their OnClick (the "fill when opened" handlers) run.
using MenuChoiceHook = std::function<TMenuItem*(TMenuItem* root)>;
MenuChoiceHook SetMenuChoiceHook(MenuChoiceHook hook);

// ---- Win32-style pop-up menus ----------------------------------------------------
// A menu handle is a menu item root; the seam above answers these too (an
// item's Tag is its command id).
enum : UINT {
    MF_STRING = 0x0000, MF_ENABLED = 0x0000, MF_UNCHECKED = 0x0000, MF_BYCOMMAND = 0x0000,
    MF_GRAYED = 0x0001, MF_DISABLED = 0x0002, MF_CHECKED = 0x0008, MF_POPUP = 0x0010,
    MF_MENUBARBREAK = 0x0020, MF_MENUBREAK = 0x0040, MF_BYPOSITION = 0x0400, MF_SEPARATOR = 0x0800,
    MF_DEFAULT = 0x1000,
};
enum : UINT {
    TPM_LEFTALIGN = 0x0000, TPM_LEFTBUTTON = 0x0000, TPM_TOPALIGN = 0x0000, TPM_RIGHTBUTTON = 0x0002,
    TPM_CENTERALIGN = 0x0004, TPM_RIGHTALIGN = 0x0008, TPM_VCENTERALIGN = 0x0010,
    TPM_BOTTOMALIGN = 0x0020, TPM_NONOTIFY = 0x0080, TPM_RETURNCMD = 0x0100,
    // Ours: the menu is one of a menu bar's. Right on an item without a
    // sub-menu, or Left in the menu itself, leaves it for the bar's next or
    // previous menu (MenuBarStep tells which).
    TPM_BARMENU = 0x40000000,
    // Ours: it opens with its first item highlighted (reached by a key).
    TPM_FIRSTITEM = 0x20000000,
};
enum : UINT { MIIM_STATE = 0x01, MIIM_ID = 0x02, MIIM_SUBMENU = 0x04, MIIM_TYPE = 0x10, MIIM_DATA = 0x20,
              MIIM_STRING = 0x40, MIIM_FTYPE = 0x100 };
enum : UINT { MFT_STRING = 0x0000, MFT_MENUBARBREAK = 0x0020, MFT_SEPARATOR = 0x0800, MFT_RADIOCHECK = 0x0200 };
enum : UINT { MFS_ENABLED = 0x0000, MFS_UNCHECKED = 0x0000, MFS_GRAYED = 0x0003, MFS_DISABLED = 0x0003,
              MFS_CHECKED = 0x0008, MFS_DEFAULT = 0x1000 };

struct MENUITEMINFO {
    UINT cbSize;
    UINT fMask;
    UINT fType;
    UINT fState;
    UINT wID;
    HMENU hSubMenu;
    HBITMAP hbmpChecked;
    HBITMAP hbmpUnchecked;
    UINT_PTR dwItemData;
    LPSTR dwTypeData;
    UINT cch;
};

HMENU CreatePopupMenu();
HMENU CreateMenu();
BOOL DestroyMenu(HMENU menu);
// With MF_POPUP, id is the sub-menu's handle (which the menu then owns).
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text);
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR text);
BOOL InsertMenuItem(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFO* info);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
DWORD CheckMenuItem(HMENU menu, UINT id, UINT check);
BOOL EnableMenuItem(HMENU menu, UINT id, UINT enable);
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
// Shows the menu and returns the chosen id with TPM_RETURNCMD; otherwise
// posts WM_COMMAND with the id to owner and returns whether one was chosen.
// The owner gets WM_INITMENUPOPUP for each menu as it opens.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);
// The item tree behind a handle, for the seam.
TMenuItem* MenuItemOf(HMENU menu);
// After TrackPopupMenu with TPM_BARMENU: +1 when the menu was left by Right,
// -1 by Left, 0 when it ended otherwise.
int MenuBarStep();

// ---- Skinned pop-up menus ------------------------------------------------------------
// While a skin is set, every pop-up menu the platform shows (pop-up menus,
// the main menu's drop-downs, sub-menus) keeps a border of `border` pixels
// and `extraLeft` more on the left, free of items. After the platform has
// painted the items, paintFrame draws into a context over the whole menu
// (window coordinates, width x height); what it draws inside itemArea is
// dropped. A sub-menu that opens to the right of its parent starts at the
// right edge of the parent's item area.
struct PopupMenuSkin {
    int border = 3;
    int extraLeft = 0;
    std::function<void(HDC dc, int width, int height, const RECT& itemArea)> paintFrame;
};
void SetPopupMenuSkin(PopupMenuSkin skin);
// Paints the menu as the platform would show it, sub-menus closed; a bitmap
// the caller deletes (null for a bad handle). For tests and screenshots.
HBITMAP RenderPopupMenu(HMENU menu);
// Paints the menu the platform itself gives the edit box or text area of
// hwnd on a right click; null when it has none. For tests and screenshots.
HBITMAP RenderContextMenu(HWND hwnd);
