// Controls the order layouts share: the contract combo with its grey
// placeholder and the drop-down lists of fixed items.
#pragma once

#include "controls/FormLayout.h"
#include "controls/XPComboBox.h"
#include "platform/Gdi.h"
#include "platform/Text.h"

#include <initializer_list>
#include <string>

// The contract combo shows " 请选择商品" in grey while its text is empty.
class TContractCombo : public TXPComboBox {
public:
    using TXPComboBox::TXPComboBox;

protected:
    void PaintWindow(HDC dc) override
    {
        TXPComboBox::PaintWindow(dc);
        if (!Text().empty())
            return;
        const std::string placeholder = " 请选择商品"_gbk;
        HGDIOBJ oldFont = SelectObject(dc, Font()->Handle());
        const int oldMode = SetBkMode(dc, TRANSPARENT);
        const COLORREF oldColour = SetTextColor(dc, RGB(128, 128, 128));
        RECT r{3, 0, Width() - kButtonWidth - 2, Height()};
        DrawText(dc, placeholder.c_str(), int(placeholder.size()), &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        SetTextColor(dc, oldColour);
        SetBkMode(dc, oldMode);
        SelectObject(dc, oldFont);
    }
    void TextChanged() override
    {
        TXPComboBox::TextChanged();
        Invalidate();
    }
};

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
