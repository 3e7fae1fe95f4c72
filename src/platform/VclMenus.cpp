// Menu items, pop-up and main menus, shown as Qt menus or answered by the seam.
#include "platform/VclMenus.h"
#include "platform/VclForms.h"
#include "platform/qt/VclCore.h"

#include "platform/qt/GdiCore.h"
#include "platform/qt/WinCore.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QStyle>
#include <QTextEdit>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

namespace {

// When set, Choose asks this hook for the chosen item instead of showing a menu.
MenuChoiceHook g_menuHook;
// The skin takes effect only while its paintFrame is set.
PopupMenuSkin g_menuSkin;
// The way the last menu was left for its neighbour on the bar: 1 for Right, -1 for Left, 0 for
// neither. Choose resets it and SkinnedMenu sets it.
int g_barStep = 0;

// Room for the skin's frame beyond the style's own panel width.
void ApplySkinMargins(QMenu* menu)
{
    const int fw = menu->style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, menu);
    // The style adds its panel width on its own, so only the difference is needed: a border of 5
    // over a panel width of 2 gives 3. A border thinner than the panel gives 0.
    const int b = std::max(0, g_menuSkin.border - fw);
    menu->setContentsMargins(b + g_menuSkin.extraLeft, b, b, b);
}

RECT SkinItemArea(const QWidget* menu)
{
    // Coordinates are relative to the menu. A menu of 200 by 100 with border 3 and extraLeft 20
    // has its items in 23, 3, 197, 97.
    const int b = g_menuSkin.border;
    return RECT{b + g_menuSkin.extraLeft, b, menu->width() - b, menu->height() - b};
}

// Called while the menu handles its paint event, after it painted its items.
void PaintSkinFrame(QWidget* menu)
{
    if (!g_menuSkin.paintFrame || menu->width() <= 0 || menu->height() <= 0)
        return;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, menu->width(), menu->height());
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(mem, bmp);
    const RECT area = SkinItemArea(menu);
    g_menuSkin.paintFrame(mem, menu->width(), menu->height(), area);
    // The bitmap must leave the device context before it can be deleted, so the old one goes back
    // first.
    SelectObject(mem, old);
    DeleteDC(mem);
    if (GdiObject* o = ObjectOf(reinterpret_cast<HGDIOBJ>(bmp)); o && o->kind == GdiKind::Bitmap) {
        QPainter p(menu);
        QRegion frame(menu->rect());
        // Painting is clipped to the ring around the item area. The skin may thus draw the whole
        // rectangle without covering the items already painted.
        frame -= QRect(area.left, area.top, area.right - area.left, area.bottom - area.top);
        p.setClipRegion(frame);
        p.drawImage(0, 0, static_cast<BitmapObject*>(o)->surface->image);
    }
    DeleteObject(bmp);
}

// A sub-menu opening to the right adjoins its parent's item area.
void AdjoinParentMenu(QMenu* menu)
{
    auto* parent = qobject_cast<QMenu*>(menu->parentWidget());
    if (!g_menuSkin.paintFrame || !parent || !parent->isVisible())
        return;
    const QRect p = parent->geometry();
    // A menu that Qt opened to the left, for lack of room, is not moved. Otherwise, a parent at x
    // = 100 whose item area ends at 197 puts the sub-menu at 297.
    if (menu->x() > p.left())
        menu->move(p.left() + SkinItemArea(parent).right, menu->y());
}

// A menu that leaves the skin's border free of items and lets the skin
// paint over it once the items are painted.
class SkinnedMenu : public QMenu {
public:
    explicit SkinnedMenu(const QString& title = QString(), QWidget* parent = nullptr) : QMenu(title, parent)
    {
        // The margins are taken from the skin at construction, so the skin should be set before
        // the menu is made.
        if (g_menuSkin.paintFrame)
            ApplySkinMargins(this);
    }

    bool barMenu = false;    // one of a menu bar's: Left and Right step along the bar
    bool firstItem = false;  // opens with its first item highlighted

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QMenu::paintEvent(e);
        PaintSkinFrame(this);
    }

    void keyPressEvent(QKeyEvent* e) override
    {
        // Right goes into a sub-menu; on a plain item, as Left in the bar's
        // menu itself, it leaves every open menu for the neighbouring menu
        // of the bar.
        const QAction* active = activeAction();
        // True when Right has no enabled sub-menu to open, including when no item is active.
        const bool right = e->key() == Qt::Key_Right && !(active && active->menu() && active->isEnabled());
        // A menu directly on the bar has no SkinnedMenu as its parent. In a deeper menu, Left
        // keeps its usual meaning of going back one level.
        const bool top = !dynamic_cast<SkinnedMenu*>(parentWidget());
        if (barMenu && (right || (top && e->key() == Qt::Key_Left))) {
            g_barStep = right ? 1 : -1;
            // Closes this menu and then each parent menu, up to the one on the bar.
            for (QWidget* w = this; w; w = dynamic_cast<SkinnedMenu*>(w->parentWidget()))
                w->close();
            return;
        }
        QMenu::keyPressEvent(e);
    }

    void showEvent(QShowEvent* e) override
    {
        QMenu::showEvent(e);
        if (firstItem) {
            // Highlighted, not opened: a first item with a sub-menu waits for Right.
            for (QAction* a : actions())
                if (!a->isSeparator() && a->isVisible()) {
                    if (!a->menu())
                        setActiveAction(a);
                    break;
                }
        }
        AdjoinParentMenu(this);
    }
};

// The menus Qt makes on its own (the context menus of edit boxes, text
// areas and scroll bars) wear the skin as well.
class ForeignMenuSkin : public QObject {
protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        auto* menu = qobject_cast<QMenu*>(o);
        // A SkinnedMenu is passed over because it handles the skin in its own event methods. The
        // skin is tested on each event, so replacing it by one without paintFrame switches this
        // off.
        if (!menu || dynamic_cast<SkinnedMenu*>(menu) || !g_menuSkin.paintFrame)
            return false;
        switch (e->type()) {
        case QEvent::Polish: ApplySkinMargins(menu); return false;
        case QEvent::Paint:
            // The menu paints itself first and the frame goes on top. The cast is needed because
            // event() is public in QObject but protected in QMenu, and returning true keeps Qt
            // from delivering the event a second time.
            static_cast<QObject*>(menu)->event(e);
            PaintSkinFrame(menu);
            return true;
        case QEvent::Show:
            static_cast<QObject*>(menu)->event(e);
            AdjoinParentMenu(menu);
            return true;
        default: return false;
        }
    }
};

// Runs the "fill when opened" handlers of every sub-menu below item.
void OpenSubMenus(TMenuItem* item)
{
    for (int i = 0; i < item->Count(); ++i) {
        TMenuItem* sub = item->Items(i);
        if (sub->Count() > 0) {
            // The handler runs before the descent, so sub-menus it adds are visited too. An item
            // without children counts as a plain one, and its handler is not run.
            if (sub->OnClick)
                sub->OnClick(sub);
            OpenSubMenus(sub);
        }
    }
}

// Builds the Qt menu for the children of parent. A click only writes the item to *chosen, so
// chosen and the items must outlive the menu's connections.
void Fill(QMenu* menu, TMenuItem* parent, TMenuItem** chosen)
{
    // A sub-menu is filled each time it opens, so what the last opening left must go first.
    menu->clear();
    for (int i = 0; i < parent->Count(); ++i) {
        TMenuItem* item = parent->Items(i);
        if (!item->Visible)
            continue;
        if (item->IsLine()) {
            menu->addSeparator();
            continue;
        }
        if (item->Count() > 0) {
            auto* sub = new SkinnedMenu(QStr(item->Caption()), menu);
            // Sub-menus inherit the flag, so Right can step along the bar from a nested menu as
            // well.
            if (auto* skinned = dynamic_cast<SkinnedMenu*>(menu))
                sub->barMenu = skinned->barMenu;
            menu->addMenu(sub);
            sub->setEnabled(item->Enabled);
            // Sub-menus are filled only as they open, so the handler can change their items just
            // before they are shown.
            QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, item, chosen] {
                if (item->OnClick)
                    item->OnClick(item);  // fills the sub-menu as it opens
                Fill(sub, item, chosen);
            });
            continue;
        }
        QAction* a = menu->addAction(QStr(item->Caption()));
        a->setEnabled(item->Enabled);
        // Covers items that are checked now and those a click could check.
        a->setCheckable(item->Checked() || item->RadioItem || item->AutoCheck);
        a->setChecked(item->Checked());
        if (item->Default) {
            QFont f = a->font();
            f.setBold(true);
            a->setFont(f);
        }
        // Only notes the choice. The caller reads it and runs whatever follows.
        QObject::connect(a, &QAction::triggered, a, [item, chosen] { *chosen = item; });
    }
}

TMenuItem* Choose(TMenuItem* root, int x, int y, UINT flags = 0)
{
    g_barStep = 0;
    if (g_menuHook) {
        // No menu is shown on this path and no aboutToShow arrives, so the handlers are run up
        // front to give the hook a filled tree.
        OpenSubMenus(root);
        return g_menuHook(root);
    }
    SkinnedMenu menu;
    menu.barMenu = flags & TPM_BARMENU;
    menu.firstItem = flags & TPM_FIRSTITEM;
    TMenuItem* chosen = nullptr;
    Fill(&menu, root, &chosen);
    // Blocks until the menu closes, so chosen is final when it returns; it stays null if the user
    // picked nothing. The position is in screen coordinates.
    menu.exec(QPoint(x, y));
    return chosen;
}

}  // namespace

void SetPopupMenuSkin(PopupMenuSkin skin)
{
    g_menuSkin = std::move(skin);
    static ForeignMenuSkin* foreign = nullptr;
    // The filter is installed once, when a skin with a frame is set and the application object
    // exists. It then stays for later skins.
    if (!foreign && g_menuSkin.paintFrame && qApp) {
        foreign = new ForeignMenuSkin;
        qApp->installEventFilter(foreign);
    }
}

MenuChoiceHook SetMenuChoiceHook(MenuChoiceHook hook)
{
    // The swap hands back the previous hook, so a caller can restore it afterwards.
    std::swap(g_menuHook, hook);
    return hook;
}

// ---- TMenuItem ----------------------------------------------------------------------

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

TMenuItem::~TMenuItem()
{
    // Children go first. The item then leaves its parent's list, so deleting it directly leaves no
    // stale pointer there.
    Clear();
    if (parent_)
        parent_->Remove(this);
}

int TMenuItem::MenuIndex() const
{
    if (!parent_)
        return -1;
    auto& list = parent_->items_;
    return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem* item)
{
    // An item has one parent at a time, so inserting it elsewhere moves it.
    if (item->parent_)
        item->parent_->Remove(item);
    // Clamped after the removal, which may have shortened this very list. Moving the first of
    // three items to index 3 leaves two, so it lands at 2.
    index = std::clamp(index, 0, Count());
    items_.insert(items_.begin() + index, item);
    item->parent_ = this;
}

void TMenuItem::Remove(TMenuItem* item)
{
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it != items_.end())
        items_.erase(it);
    // Removing only unlinks the item; freeing it is left to the caller.
    item->parent_ = nullptr;
}

void TMenuItem::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    // Unlike Clear, this takes the item out without freeing it.
    Remove(items_[static_cast<size_t>(index)]);
}

void TMenuItem::Clear()
{
    // Items hold their sub-items: clearing frees them, as the VCL does.
    while (!items_.empty()) {
        TMenuItem* item = items_.back();
        // Unlinked before the delete, so the item's destructor finds no parent and does not call
        // back into this list.
        Remove(item);
        delete item;
    }
}

TMenuItem* TMenuItem::Find(const AnsiString& caption) const
{
    auto strip = [](const AnsiString& s) {
        AnsiString out;
        for (char c : s)
            if (c != '&')
                out += c;
        return out;
    };
    // Looks at direct children only. Ampersands are ignored on both sides, so "&Open" matches
    // "Open", while upper and lower case still differ.
    for (TMenuItem* item : items_)
        if (strip(item->caption_) == strip(caption))
            return item;
    return nullptr;
}

void TMenuItem::SetChecked(bool c)
{
    checked_ = c;
    // Checking a radio item clears the siblings with the same GroupIndex. Their fields are written
    // directly, so this does not recurse. Unchecking one leaves the others alone.
    if (c && RadioItem && parent_)
        for (TMenuItem* other : parent_->items_)
            if (other != this && other->RadioItem && other->GroupIndex == GroupIndex)
                other->checked_ = false;
}

void TMenuItem::Click()
{
    if (!Enabled)
        return;
    if (AutoCheck)
        SetChecked(RadioItem ? true : !checked_);
    if (OnClick)
        OnClick(this);
}

// ---- Menus --------------------------------------------------------------------------

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner), items_(new TMenuItem(this)) {}
TMenu::~TMenu() = default;

TPopupMenu::TPopupMenu(TComponent* AOwner) : TMenu(AOwner) {}

void TPopupMenu::Popup(int x, int y)
{
    // Runs before the menu is built, so the handler can still add, hide or disable items.
    if (OnPopup)
        OnPopup(this);
    if (TMenuItem* item = Choose(Items(), x, y))
        item->Click();
}

TMainMenu::TMainMenu(TComponent* AOwner) : TMenu(AOwner) {}

namespace {

// The strip that shows a main menu: a Qt menu bar whose menus fill as they open.
class TMenuBarControl : public TWinControl {
public:
    TMenuBarControl(TComponent* owner, TMainMenu* menu) : TWinControl(owner), menu_(menu)
    {
        SetBounds(0, 0, 100, 22);
    }
    void Rebuild()
    {
        auto* bar = qobject_cast<QMenuBar*>(Peer()->inner.data());
        // There is no bar to fill until CreateWnd has attached one.
        if (!bar)
            return;
        bar->clear();
        TMenuItem* root = menu_->Items();
        for (int i = 0; i < root->Count(); ++i) {
            TMenuItem* top = root->Items(i);
            if (!top->Visible)
                continue;
            QMenu* m = new SkinnedMenu(QStr(top->Caption()), bar);
            bar->addMenu(m);
            m->setEnabled(top->Enabled);
            QObject::connect(m, &QMenu::aboutToShow, m, [this, m, top] {
                if (top->OnClick)
                    top->OnClick(top);  // fills the menu as it opens
                Fill(m, top, &chosen_);
            });
            // The chosen action has set chosen_ by the time the menu reports it.
            QObject::connect(m, &QMenu::triggered, m, [this](QAction*) {
                if (TMenuItem* item = chosen_) {
                    // Cleared before Click, so that a handler which rebuilds the bar or opens
                    // another menu starts without an old choice.
                    chosen_ = nullptr;
                    item->Click();
                }
            });
        }
    }

protected:
    void CreateWnd() override
    {
        // The bar must be attached first, because Rebuild looks it up through the peer.
        AttachInner(this, Peer(), new QMenuBar, false);
        Rebuild();
    }

private:
    TMainMenu* menu_;
    TMenuItem* chosen_ = nullptr;
};

}  // namespace

void TMainMenu::AttachTo(TForm* form)
{
    // The strip is made once; a later call moves the same strip to another form.
    if (!bar_) {
        bar_ = new TMenuBarControl(this, this);
        bar_->SetAlign(alTop);
    }
    bar_->SetParent(form);
    bar_->SendToBack();  // aligned first: above every other top-aligned control
    form->Realign();
    Refresh();
}

void TMainMenu::Refresh()
{
    if (bar_)
        static_cast<TMenuBarControl*>(bar_)->Rebuild();
}

void TMainMenu::DropDown(int index)
{
    if (index < 0 || index >= Items()->Count())
        return;
    TMenuItem* top = Items()->Items(index);
    // Choose runs the handlers of sub-menus but not that of its root, so the top item's own
    // handler is run here. The index counts hidden items as well.
    if (top->OnClick)
        top->OnClick(top);
    if (TMenuItem* item = Choose(top, 0, 0))
        item->Click();
}

// ---- Win32-style pop-up menus -------------------------------------------------------

namespace {

// Plain items are not entered, so membership also tells a sub-menu from an ordinary item.
std::set<TMenuItem*> g_menus;  // live handles: roots and sub-menus

HMENU HandleOf(TMenuItem* item) { return reinterpret_cast<HMENU>(item); }

TMenuItem* Menu(HMENU h)
{
    auto* item = reinterpret_cast<TMenuItem*>(h);
    // A handle is the item's address. It is looked up before being used as a pointer, so an
    // unknown value gives null and is not dereferenced.
    return g_menus.count(item) ? item : nullptr;
}

// The item an id or a position names (by id: searched in sub-menus too).
TMenuItem* Locate(TMenuItem* menu, UINT which, bool byPosition)
{
    if (byPosition)
        return which < static_cast<UINT>(menu->Count()) ? menu->Items(static_cast<int>(which)) : nullptr;
    for (int i = 0; i < menu->Count(); ++i) {
        TMenuItem* item = menu->Items(i);
        // Children are searched in order and depth first, so the earliest match wins when an id
        // occurs twice. Separators do not match.
        if (item->Count() == 0 && static_cast<UINT>(item->Tag()) == which && !item->IsLine())
            return item;
        if (TMenuItem* found = g_menus.count(item) ? Locate(item, which, false) : nullptr)
            return found;
    }
    return nullptr;
}

void Forget(TMenuItem* item)
{
    // Must run before the item is deleted, since it reads the children, which are freed with it.
    g_menus.erase(item);
    for (int i = 0; i < item->Count(); ++i)
        Forget(item->Items(i));
}

TMenuItem* MakeItem(UINT flags, UINT_PTR id, LPCSTR text)
{
    TMenuItem* item;
    if (flags & MF_POPUP) {
        // With MF_POPUP the id is a menu handle, and that menu's root itself becomes the entry and
        // takes the caption. An unknown handle gives null, which makes the insertion fail.
        item = Menu(reinterpret_cast<HMENU>(id));
        if (!item)
            return nullptr;
    } else {
        item = new TMenuItem(nullptr);
        item->SetTag(static_cast<int>(id));
    }
    item->SetCaption(flags & MF_SEPARATOR ? AnsiString("-") : AnsiString(text ? text : ""));
    item->Enabled = !(flags & (MF_GRAYED | MF_DISABLED));
    item->SetChecked(flags & MF_CHECKED);
    item->Break = flags & (MF_MENUBREAK | MF_MENUBARBREAK);
    item->Default = flags & MF_DEFAULT;
    return item;
}

// Runs WM_INITMENUPOPUP for a menu and its sub-menus, as each would open.
void InitPopups(HWND owner, TMenuItem* menu, int index)
{
    // The owner is told about the parent first, so that items it adds in response are included in
    // the loop below.
    if (owner)
        SendMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(HandleOf(menu)), index);
    for (int i = 0; i < menu->Count(); ++i)
        if (g_menus.count(menu->Items(i)))
            InitPopups(owner, menu->Items(i), i);
}

}  // namespace

TMenuItem* MenuItemOf(HMENU menu) { return Menu(menu); }

HMENU CreatePopupMenu()
{
    auto* root = new TMenuItem(nullptr);
    g_menus.insert(root);
    return HandleOf(root);
}

HMENU CreateMenu() { return CreatePopupMenu(); }

BOOL DestroyMenu(HMENU h)
{
    TMenuItem* menu = Menu(h);
    if (!menu)
        return FALSE;
    // The handles of nested menus are dropped too, because deleting the root frees the whole tree.
    Forget(menu);
    delete menu;
    return TRUE;
}

BOOL AppendMenu(HMENU h, UINT flags, UINT_PTR id, LPCSTR text)
{
    TMenuItem* menu = Menu(h);
    // The current count used as a position puts the item at the end.
    return menu ? InsertMenu(h, static_cast<UINT>(menu->Count()), flags | MF_BYPOSITION, id, text) : FALSE;
}

BOOL InsertMenu(HMENU h, UINT position, UINT flags, UINT_PTR id, LPCSTR text)
{
    TMenuItem* menu = Menu(h);
    if (!menu)
        return FALSE;
    // The end is the default. By id, the new item goes before the match only if that is a direct
    // child of this menu; a match in a sub-menu appends instead.
    int at = menu->Count();
    if (flags & MF_BYPOSITION)
        at = std::min(static_cast<int>(position), menu->Count());
    else if (TMenuItem* before = Locate(menu, position, false); before && before->Parent() == menu)
        at = before->MenuIndex();
    TMenuItem* item = MakeItem(flags, id, text);
    if (!item)
        return FALSE;
    // A sub-menu that already hangs in another menu is moved here by Insert.
    menu->Insert(at, item);
    return TRUE;
}

BOOL InsertMenuItem(HMENU h, UINT which, BOOL byPosition, const MENUITEMINFO* info)
{
    if (!info)
        return FALSE;
    // The structure is translated into the flags InsertMenu takes, and fields that fMask does not
    // name are not read.
    UINT flags = (byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
    if ((info->fMask & (MIIM_TYPE | MIIM_FTYPE)) && (info->fType & MFT_SEPARATOR))
        flags |= MF_SEPARATOR;
    if (info->fMask & MIIM_STATE)
        flags |= (info->fState & MFS_CHECKED ? static_cast<UINT>(MF_CHECKED) : 0u)
                 | (info->fState & MFS_GRAYED ? static_cast<UINT>(MF_GRAYED) : 0u)
                 | (info->fState & MFS_DEFAULT ? static_cast<UINT>(MF_DEFAULT) : 0u);
    if ((info->fMask & (MIIM_TYPE | MIIM_FTYPE)) && (info->fType & MFT_MENUBARBREAK))
        flags |= MF_MENUBARBREAK;
    UINT_PTR id = info->fMask & MIIM_ID ? info->wID : 0;
    if ((info->fMask & MIIM_SUBMENU) && info->hSubMenu) {
        flags |= MF_POPUP;
        // The sub-menu handle takes the place of the id, as MF_POPUP requires.
        id = reinterpret_cast<UINT_PTR>(info->hSubMenu);
    }
    LPCSTR text = info->fMask & (MIIM_STRING | MIIM_TYPE) ? info->dwTypeData : "";
    if (!InsertMenu(h, which, flags, id, text))
        return FALSE;
    if ((info->fMask & (MIIM_TYPE | MIIM_FTYPE)) && (info->fType & MFT_RADIOCHECK)) {
        TMenuItem* menu = Menu(h);
        // The new item is looked up again, with the position limited as InsertMenu did. Asking for
        // position 9 in a menu of 3 put it at 3; with 4 items now, min(9, 3) finds it.
        TMenuItem* item = byPosition ? menu->Items(std::min(static_cast<int>(which), menu->Count() - 1))
                                     : Locate(menu, static_cast<UINT>(id), false);
        if (item)
            item->RadioItem = true;
    }
    return TRUE;
}

BOOL RemoveMenu(HMENU h, UINT position, UINT flags)
{
    TMenuItem* menu = Menu(h);
    TMenuItem* item = menu ? Locate(menu, position, flags & MF_BYPOSITION) : nullptr;
    if (!item)
        return FALSE;
    // By id the match may sit in a nested menu, so it is taken from its own parent rather than
    // from h.
    item->Parent()->Remove(item);
    if (!g_menus.count(item))
        delete item;  // a sub-menu handle stays the caller's
    return TRUE;
}

BOOL DeleteMenu(HMENU h, UINT position, UINT flags)
{
    TMenuItem* menu = Menu(h);
    TMenuItem* item = menu ? Locate(menu, position, flags & MF_BYPOSITION) : nullptr;
    if (!item)
        return FALSE;
    item->Parent()->Remove(item);
    // Here a sub-menu is freed with its contents, unlike in RemoveMenu, so its handles are dropped
    // first.
    Forget(item);
    delete item;
    return TRUE;
}

int GetMenuItemCount(HMENU h)
{
    TMenuItem* menu = Menu(h);
    return menu ? menu->Count() : -1;
}

UINT GetMenuItemID(HMENU h, int position)
{
    TMenuItem* menu = Menu(h);
    if (!menu || position < 0 || position >= menu->Count())
        return static_cast<UINT>(-1);
    TMenuItem* item = menu->Items(position);
    // A sub-menu has no id of its own to report and gives the same -1 as a bad position.
    return g_menus.count(item) ? static_cast<UINT>(-1) : static_cast<UINT>(item->Tag());
}

HMENU GetSubMenu(HMENU h, int position)
{
    TMenuItem* menu = Menu(h);
    if (!menu || position < 0 || position >= menu->Count())
        return nullptr;
    TMenuItem* item = menu->Items(position);
    return g_menus.count(item) ? HandleOf(item) : nullptr;
}

DWORD CheckMenuItem(HMENU h, UINT which, UINT check)
{
    TMenuItem* menu = Menu(h);
    TMenuItem* item = menu ? Locate(menu, which, check & MF_BYPOSITION) : nullptr;
    if (!item)
        return static_cast<DWORD>(-1);
    // The former state is read before the change, since it is the result. -1 means there is no
    // such item.
    DWORD old = item->Checked() ? MF_CHECKED : MF_UNCHECKED;
    item->SetChecked(check & MF_CHECKED);
    return old;
}

BOOL EnableMenuItem(HMENU h, UINT which, UINT enable)
{
    TMenuItem* menu = Menu(h);
    TMenuItem* item = menu ? Locate(menu, which, enable & MF_BYPOSITION) : nullptr;
    if (!item)
        return -1;
    // MF_ENABLED is 0, so callers must compare with -1 to detect a missing item.
    BOOL old = item->Enabled ? MF_ENABLED : MF_GRAYED;
    item->Enabled = !(enable & (MF_GRAYED | MF_DISABLED));
    return old;
}

BOOL CheckMenuRadioItem(HMENU h, UINT first, UINT last, UINT check, UINT flags)
{
    TMenuItem* menu = Menu(h);
    if (!menu)
        return FALSE;
    bool byPosition = flags & MF_BYPOSITION;
    BOOL found = FALSE;
    for (UINT i = first; i <= last; ++i)
        if (TMenuItem* item = Locate(menu, i, byPosition)) {
            item->RadioItem = true;
            // For first 10, last 12 and check 11, all three become radio items and only 11 ends up
            // checked. Ids in the range that do not exist are skipped, and the result is TRUE only
            // if the checked one was found.
            item->SetChecked(i == check);
            found |= i == check;
        }
    return found;
}

BOOL TrackPopupMenu(HMENU h, UINT flags, int x, int y, int, HWND owner, const RECT*)
{
    TMenuItem* menu = Menu(h);
    if (!menu)
        return FALSE;
    // Sent before the menu is built, so the owner can still add or enable items.
    InitPopups(owner, menu, 0);
    TMenuItem* chosen = Choose(menu, x, y, flags);
    // The hook may return an item that a shown menu would not let the user pick, so disabled
    // items, sub-menus and separators count as no choice.
    if (!chosen || !chosen->Enabled || g_menus.count(chosen) || chosen->IsLine())
        return 0;
    UINT id = static_cast<UINT>(chosen->Tag());
    // The id itself is the result here and no message is posted, so an item with id 0 looks the
    // same as no choice.
    if (flags & TPM_RETURNCMD)
        return static_cast<BOOL>(id);
    if (owner)
        PostMessage(owner, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    return TRUE;
}

int MenuBarStep() { return g_barStep; }

namespace {

HBITMAP BitmapOfMenu(QMenu& menu)
{
    // Polishing applies the style, and for Qt's own menus the skin margins, both of which affect
    // the size hint used next.
    menu.ensurePolished();
    menu.resize(menu.sizeHint());
    const QImage shot = menu.grab().toImage().convertToFormat(QImage::Format_RGB32);
    BITMAPINFO bmi{};
    // The negative height asks for rows from top to bottom, the order in which the image stores
    // them.
    bmi.bmiHeader = BITMAPINFOHEADER{40, shot.width(), -shot.height(), 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bmp)
        return nullptr;
    // Copied row by row, because the image may use its own row length, while 32-bit rows in the
    // section are exactly width * 4 bytes. The caller owns the returned bitmap and must delete it.
    for (int y = 0; y < shot.height(); ++y)
        std::memcpy(static_cast<uchar*>(bits) + static_cast<size_t>(y) * shot.width() * 4, shot.constScanLine(y),
                    static_cast<size_t>(shot.width()) * 4);
    return bmp;
}

// The widget itself or the first of its children of that class.
template <class T>
T* ControlOf(QWidget* w)
{
    if (auto* t = qobject_cast<T*>(w))
        return t;
    return w->findChild<T*>();
}

}  // namespace

HBITMAP RenderPopupMenu(HMENU h)
{
    TMenuItem* root = Menu(h);
    if (!root)
        return nullptr;
    SkinnedMenu menu;
    TMenuItem* chosen = nullptr;
    // The menu is filled but not opened, so sub-menus appear as entries only and their handlers do
    // not run. The menu hook is not consulted either.
    Fill(&menu, root, &chosen);
    return BitmapOfMenu(menu);
}

HBITMAP RenderContextMenu(HWND hwnd)
{
    QWidget* w = WidgetOf(hwnd);
    if (!w)
        return nullptr;
    // Qt hands the created menu to the caller, so it is held here and freed on return. Such a menu
    // gets the skin from ForeignMenuSkin.
    std::unique_ptr<QMenu> menu;
    if (auto* edit = ControlOf<QLineEdit>(w))
        menu.reset(edit->createStandardContextMenu());
    else if (auto* text = ControlOf<QPlainTextEdit>(w))
        menu.reset(text->createStandardContextMenu());
    else if (auto* rich = ControlOf<QTextEdit>(w))
        menu.reset(rich->createStandardContextMenu());
    return menu ? BitmapOfMenu(*menu) : nullptr;
}
