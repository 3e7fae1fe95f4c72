// "选择新闻类型": moves news types between the chosen and the available list.
#pragma once

#include "platform/Vcl.h"
#include "views/NewsTypes.h"

#include <vector>

class TXPButton;
class TXPListBox;

class TSelNewsTypes : public TForm {
public:
    explicit TSelNewsTypes(TComponent* owner);

    // The filter of the chosen list.
    NewsTypeFilter ChosenFilter() const;
    bool Changed() const { return changed_; }

    // Chosen to available (also a double click on the chosen list).
    void Button2Click(TObject* sender);
    // Available to chosen.
    void Button1Click(TObject* sender);

    TLabel* Label1 = nullptr;
    TLabel* Label2 = nullptr;
    TXPListBox* ListBox1 = nullptr; // chosen
    TXPListBox* ListBox2 = nullptr; // available
    TXPButton* Button1 = nullptr;
    TXPButton* Button2 = nullptr;
    TXPButton* Button3 = nullptr;
    TXPButton* Button4 = nullptr;

private:
    void BuildControls();
    void LoadTypes();
    void Move(TXPListBox* from, std::vector<int>& fromIds, TXPListBox* to, std::vector<int>& toIds);

    std::vector<int> chosenIds_, availableIds_;
    bool changed_ = false;
};
