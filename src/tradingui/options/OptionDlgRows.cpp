/*
 * Builds the option dialog's rows from fixed heights and offsets and moves numbers and choices
 * between the controls and plain ints. The larger rows are put together from the smaller ones: a
 * boxed row is a check box, a number field and a text. Numbers pass through the up-down's range in
 * both directions, so its Min and Max must be set before a value is shown or read.
 */
#include "tradingui/options/OptionDlgRows.h"

#include "controls/FormLayout.h"
#include "controls/XPCheckBox.h"
#include "controls/XPComboBox.h"
#include "controls/XPEdit.h"
#include "controls/XPUpDown.h"
#include "foundation/ConfigureMgr.h"

#include <algorithm>

namespace {
constexpr int kUpDownWidth = 16, kComboHeight = 20;
} // namespace

TXPCheckBox* CheckRow(TWinControl* parent, int x, int y, int w, const char8_t* caption)
{
    return Make<TXPCheckBox>(parent, x, y, w, kRowHeight, caption);
}

TLabel* TextAt(TWinControl* parent, int x, int y, const char8_t* caption)
{
    // Labels sit 3 pixels below the top of the fields they stand beside.
    return Make<TLabel>(parent, x, y + 3, 0, 14, caption);
}

// edit and upDown are out parameters: the caller's pointers are replaced by the new controls.
void NumberField(TWinControl* parent, int x, int y, int w, int min, int max, TXPEdit*& edit, TXPUpDown*& upDown)
{
    edit = Make<TXPEdit>(parent, x, y, w, kComboHeight);
    upDown = Make<TXPUpDown>(parent, x + w, y, kUpDownWidth, kComboHeight);
    upDown->Min = min;
    upDown->Max = max;
    upDown->SetAssociate(edit);
}

TXPCheckBox* BoxedNumberRow(TWinControl* parent, int x, int y, int boxWidth, const char8_t* caption, int fieldWidth,
                            int min, int max, TXPEdit*& edit, TXPUpDown*& upDown, const char8_t* tail)
{
    TXPCheckBox* box = CheckRow(parent, x, y, boxWidth, caption);
    // With x 8, boxWidth 100 and fieldWidth 44 the field starts at 110, the up-down at 154 and the
    // tail at 174.
    const int field = x + boxWidth + 2;
    NumberField(parent, field, y, fieldWidth, min, max, edit, upDown);
    TextAt(parent, field + fieldWidth + kUpDownWidth + 4, y, tail);
    return box;
}

TXPComboBox* ChoiceCombo(TWinControl* parent, int x, int y, int w, std::initializer_list<const char8_t*> items)
{
    auto* combo = Make<TXPComboBox>(parent, x, y, w, kComboHeight);
    combo->SetStyle(csDropDownList);
    for (const char8_t* item : items)
        combo->Items()->Add(GbkLiteral(item));
    return combo;
}

int ReadNumber(const TXPEdit* edit, const TXPUpDown* upDown)
{
    // In a field of 1 to 32767 an empty text reads as 0 and comes back as 1. Min must not exceed
    // Max, as std::clamp requires.
    return std::clamp(int(ParseLeadingInt(edit->Text())), upDown->Min, upDown->Max);
}

void ShowNumber(TXPEdit* edit, TXPUpDown* upDown, int value)
{
    upDown->SetPosition(value);
    edit->SetText(std::to_string(std::clamp(value, upDown->Min, upDown->Max)));
}

int ChoiceOf(const TXPComboBox* combo, int def)
{
    return combo->ItemIndex() < 0 ? def : combo->ItemIndex();
}

void Choose(TXPComboBox* combo, int index, int def)
{
    // def itself is not checked against the items, so it must suit the combo.
    combo->SetItemIndex(index >= 0 && index < combo->Items()->Count() ? index : def);
}
