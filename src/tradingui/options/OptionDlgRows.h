// The repeated rows of the trade options dialog: a check box, a text, a
// number field with its up-down, a list of choices; and the numbers read
// back from a field.
#pragma once

#include "platform/Vcl.h"

#include <initializer_list>
#include <string>

class TXPCheckBox;
class TXPComboBox;
class TXPEdit;
class TXPUpDown;

constexpr int kRowHeight = 18;

TXPCheckBox* CheckRow(TWinControl* parent, int x, int y, int w, const char8_t* caption);
TLabel* TextAt(TWinControl* parent, int x, int y, const char8_t* caption);
// An edit of width w with its up-down beside it, holding min..max.
void NumberField(TWinControl* parent, int x, int y, int w, int min, int max, TXPEdit*& edit, TXPUpDown*& upDown);
// A check box of width boxWidth, a number field right after it and a text
// after the field; the box.
TXPCheckBox* BoxedNumberRow(TWinControl* parent, int x, int y, int boxWidth, const char8_t* caption, int fieldWidth,
                            int min, int max, TXPEdit*& edit, TXPUpDown*& upDown, const char8_t* tail);
TXPComboBox* ChoiceCombo(TWinControl* parent, int x, int y, int w, std::initializer_list<const char8_t*> items);

// The field's decimal text (0 when it is no number) clamped to the
// up-down's range.
int ReadNumber(const TXPEdit* edit, const TXPUpDown* upDown);
// The value into the up-down (clamped) and its text into the field.
void ShowNumber(TXPEdit* edit, TXPUpDown* upDown, int value);
// A combo's item index, or def when none is chosen.
int ChoiceOf(const TXPComboBox* combo, int def = 0);
// Selects index when it is one of the combo's items, else def.
void Choose(TXPComboBox* combo, int index, int def = 0);
