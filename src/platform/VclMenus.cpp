// Menu items, pop-up and main menus, shown as Qt menus or answered by the seam.
#include "platform/VclMenus.h"
#include "platform/VclForms.h"
#include "platform/qt/VclCore.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

namespace {

MenuChoiceHook g_menuHook;

// Runs the "fill when opened" handlers of every sub-menu below item.
void OpenSubMenus(TMenuItem* item)
{
    for (int i = 0; i < item->Count(); ++i) {
        TMenuItem* sub = item->Items(i);
        if (sub->Count() > 0) {
            if (sub->OnClick)
                sub->OnClick(sub);
            OpenSubMenus(sub);
        }
    }
}

void Fill(QMenu* menu, TMenuItem* parent, TMenuItem** chosen)
{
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
            QMenu* sub = menu->addMenu(QStr(item->Caption()));
            sub->setEnabled(item->Enabled);
            QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, item, chosen] {
                if (item->OnClick)
                    item->OnClick(item);  // fills the sub-menu as it opens
                Fill(sub, item, chosen);
            });
            continue;
        }
        QAction* a = menu->addAction(QStr(item->Caption()));
        a->setEnabled(item->Enabled);
        a->setCheckable(item->Checked() || item->RadioItem || item->AutoCheck);
        a->setChecked(item->Checked());
        if (item->Default) {
            QFont f = a->font();
            f.setBold(true);
            a->setFont(f);
        }
        QObject::connect(a, &QAction::triggered, a, [item, chosen] { *chosen = item; });
    }
}

TMenuItem* Choose(TMenuItem* root, int x, int y)
{
    if (g_menuHook) {
        OpenSubMenus(root);
        return g_menuHook(root);
    }
    QMenu menu;
    TMenuItem* chosen = nullptr;
    Fill(&menu, root, &chosen);
    menu.exec(QPoint(x, y));
    return chosen;
}

}  // namespace

MenuChoiceHook SetMenuChoiceHook(MenuChoiceHook hook)
{
    std::swap(g_menuHook, hook);
    return hook;
}

// ---- TMenuItem ----------------------------------------------------------------------

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

TMenuItem::~TMenuItem()
{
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
    if (item->parent_)
        item->parent_->Remove(item);
    index = std::clamp(index, 0, Count());
    items_.insert(items_.begin() + index, item);
    item->parent_ = this;
}

void TMenuItem::Remove(TMenuItem* item)
{
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it != items_.end())
        items_.erase(it);
    item->parent_ = nullptr;
}

void TMenuItem::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    Remove(items_[static_cast<size_t>(index)]);
}

void TMenuItem::Clear()
{
    // Items hold their sub-items: clearing frees them, as the VCL does.
    while (!items_.empty()) {
        TMenuItem* item = items_.back();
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
    for (TMenuItem* item : items_)
        if (strip(item->caption_) == strip(caption))
            return item;
    return nullptr;
}

void TMenuItem::SetChecked(bool c)
{
    checked_ = c;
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
    if (OnPopup)
        OnPopup(this);
    if (TMenuItem* item = Choose(Items(), x, y))
        item->Click();
}

TMainMenu::TMainMenu(TComponent* AOwner) : TMenu(AOwner) {}

void TMainMenu::AttachTo(TForm*) {}

void TMainMenu::DropDown(int index)
{
    if (index < 0 || index >= Items()->Count())
        return;
    TMenuItem* top = Items()->Items(index);
    if (top->OnClick)
        top->OnClick(top);
    if (TMenuItem* item = Choose(top, 0, 0))
        item->Click();
}
