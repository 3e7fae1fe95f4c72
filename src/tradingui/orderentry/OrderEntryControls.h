// What the order layouts' entry fields share: the contract entry's grey
// placeholder and shortcut names, the volume's digits, the drop-down lists
// of fixed items.
#pragma once

#include "controls/XPComboBox.h"

#include <initializer_list>
#include <string>

// The grey " 请选择商品" a contract entry shows while it is empty.
void ShowContractPlaceholder(TComboBox* combo);

// The contract entry's shortcut names (Consign.ini [ShortCut]): the text of
// the first entry whose short code equals it (ignoring case), or, unless
// firstOnly, of every matching entry in list order, each on the text the
// previous one left.
std::string ReplaceShortcutName(const std::string& text, bool firstOnly);

// A volume field's text: digits only, at least one.
bool IsWholeNumber(const std::string& text);

// A click on an entry pane: the control the pane's Tag names, else fallback,
// takes the focus when it can; the Tag is cleared.
void FocusPaneTarget(TWinControl* pane, TWinControl* fallback);

// A drop-down list of fixed items (UTF-8 source texts), 22 high, the first chosen.
TXPComboBox* ListCombo(TWinControl* parent, int x, int y, int w, std::initializer_list<const char8_t*> items);
