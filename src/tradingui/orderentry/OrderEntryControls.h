// What the order layouts' controls share: the contract entry's grey
// placeholder and the drop-down lists of fixed items.
#pragma once

#include "controls/FormLayout.h"
#include "controls/XPComboBox.h"
#include "platform/Text.h"

#include <initializer_list>
#include <string>

// The grey " 请选择商品" a contract entry shows while it is empty.
inline void ShowContractPlaceholder(TComboBox* combo)
{
    combo->SetPlaceholder(" 请选择商品"_gbk, RGB(128, 128, 128));
}

// A drop-down list of fixed items (UTF-8 source texts), 22 high, the first chosen.
inline TXPComboBox* ListCombo(TWinControl* parent, int x, int y, int w, std::initializer_list<const char*> items)
{
    auto* combo = Make<TXPComboBox>(parent, x, y, w, 22);
    combo->SetStyle(csDropDownList);
    for (const char* item : items)
        combo->Items()->Add(GbkLiteral(item));
    combo->SetItemIndex(0);
    return combo;
}
