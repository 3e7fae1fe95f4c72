// What the order layouts' entry fields share: the contract entry's grey
// placeholder and shortcut names, the volume's digits, the drop-down lists
// of fixed items.
#pragma once

#include "controls/XPComboBox.h"
#include "platform/VclStdCtrls.h"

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

// A pop-up under an edit (a keyword list, a pick panel) closes once the focus
// has left both the edit and the pop-up: Tab or a click elsewhere, or with
// Esc in the edit. The edit's own exit handler runs first.
void CloseWithFocus(TWinControl* edit, TWinControl* popup);
// Esc: hides the pop-ups that are shown; false when none was.
bool HideShownPopups(std::initializer_list<TWinControl*> popups);
// A digit, point or minus typed into a price field that holds a price
// keyword starts a new price instead of going into the keyword's text.
void TypingReplacesKeyword(TEdit* priceField);
