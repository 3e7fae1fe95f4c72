// Indicator definitions written as text: the source of the shipped system
// store, readable and checkable by anyone.
#pragma once

#include <string>

class CKtIndexManager;

// Adds the groups and indicators of the text (UTF-8) to the manager as
// system indicators, each compiled. False with a message naming the line at
// the first error; what was added so far stays.
bool ReadIndicatorSource(const std::string& text, CKtIndexManager& manager, std::string* error);
