// The user's shortcut contracts (Consign.ini [ShortCut]) and the keys and
// numbers of the fast order layout (OptionShortcut.dat), per investor.
// investorFolder is "<user folder><investor id>\".
#pragma once

#include "trading/records/TradeLists.h"

#include <string>

void LoadShortcutContracts(const std::string& investorFolder);
void SaveShortcutContracts(const std::string& investorFolder);

void LoadOptionShortcuts(const std::string& investorFolder);
void SaveOptionShortcuts(const std::string& investorFolder);
// Mode and value of the first record with the key; 0 and 0 when none has it.
void GetOptionShortcut(uint8_t key, char* mode, int32_t* value);
void SetOptionShortcut(const std::string& investorFolder, uint8_t key, char mode, int32_t value);
