// "页面管理": names a page saved as a new one, or manages the catalogue
// (delete, reorder). The list's positions are the catalogue's positions.
#pragma once

#include "pages/PageCatalogue.h"
#include "platform/Vcl.h"

#include <functional>

class TXPButton;
class TXPEdit;
class TXPListBox;

class TPageMngr : public TForm {
public:
    explicit TPageMngr(TComponent* owner);

    // Managing: "删除" and "关闭", the name edit disabled; shownPath is the
    // page on screen, which cannot be deleted.
    void SetManaging(const char* shownPath);
    // Naming: the reorder buttons hidden.
    void SetNaming();

    // "删除" (managing) or "确定" (naming).
    void Button1Click();
    void ListClick();
    void MoveUpClick();
    void MoveDownClick();

    // Naming: called with the name taken; false keeps the dialog open (the
    // page could not be saved under it and the user was told).
    std::function<bool(const CPageData&)> OnNamed;

    CPageData Result{};
    bool Changed = false;
    char ShownPath[260] = {};

    TXPEdit* Edit1 = nullptr;
    TXPListBox* ListBox1 = nullptr;
    TXPButton* XPButton1 = nullptr; // "上移"
    TXPButton* XPButton2 = nullptr; // "下移"
    TXPButton* Button1 = nullptr;   // "确定" / "删除"
    TXPButton* Button2 = nullptr;   // "取消" / "关闭"

private:
    void BuildControls();
    void WireHandlers();
    void LoadList();
    bool Managing() const;
    void Refuse(const char8_t* text, const char8_t* caption, UINT icon);
};
