/*
 * Keeps two shortcut lists in memory and stores them per investor: contract shortcuts as numbered
 * keys in an ini section, option shortcuts as fixed-size binary records. Loading replaces the list
 * in memory, and an empty folder leaves it empty. Saving writes the whole list again and does
 * nothing for an empty folder. Changing an option shortcut saves at once.
 */
#include "trading/records/Shortcuts.h"

#include "platform/File.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"

#include <cstring>

namespace {

#pragma pack(push, 1)
// The record as it lies in the file, 8 bytes without padding. Changing a field's size or order
// makes existing files unreadable.
struct OptionShortcutImage {
    uint8_t Key;
    char Mode;
    char Reserved[2];
    int32_t Value;
};
#pragma pack(pop)
static_assert(sizeof(OptionShortcutImage) == 8);

constexpr OptionShortcut kDefaultShortcuts[] = {
    {0, '1', 0}, {1, '3', 1}, {2, '1', 0}, {3, '3', 1}, {4, '2', 2},
    {5, '1', 0}, {6, '2', 0}, {7, '3', 0}, {8, '4', 0},
};

// The name is appended directly, so folder must already end with a path separator.
std::string ConsignIni(const std::string& folder) { return folder + "Consign.ini"; }
std::string ShortcutFile(const std::string& folder) { return folder + "OptionShortcut.dat"; }

} // namespace

void LoadShortcutContracts(const std::string& investorFolder)
{
    ShortcutContracts.RemoveAll();
    if (investorFolder.empty())
        return;
    const std::string file = ConsignIni(investorFolder);
    // Keys run sc1, sc2 and so on, and the first missing or empty one ends the list: with sc1 and
    // sc3 present, only sc1 is read.
    for (int n = 1;; ++n) {
        char value[32] = {};
        const std::string key = "sc" + std::to_string(n);
        GetPrivateProfileString("ShortCut", key.c_str(), "", value, sizeof value, file.c_str());
        if (value[0] == '\0')
            break;
        const char* comma = std::strchr(value, ',');
        // An entry without a comma or without a name is skipped, but the numbering goes on. Only
        // the first comma separates, so a name may contain others.
        if (!comma || comma[1] == '\0')
            continue;
        ShortContractName entry;
        std::memset(&entry, 0, sizeof entry);
        // A hand-edited code longer than the field is cut to it.
        CopyField(entry.Code, sizeof entry.Code, value, size_t(comma - value));
        CopyField(entry.Name, sizeof entry.Name, comma + 1, std::strlen(comma + 1));
        if (ShortcutContracts.Add(entry) < 0) {
            MessageBox(nullptr, u8"内存不足，部分快捷键设置未能读入。  "_gbk.c_str(), u8"错误"_gbk.c_str(),
                       MB_OK | MB_ICONWARNING | MB_TOPMOST);
            break;
        }
    }
}

void SaveShortcutContracts(const std::string& investorFolder)
{
    if (investorFolder.empty())
        return;
    const std::string file = ConsignIni(investorFolder);
    std::string data;
    for (int i = 0; i < ShortcutContracts.GetSize(); ++i) {
        const ShortContractName& s = ShortcutContracts.GetData()[i];
        // Entries are renumbered from 1 without gaps, as loading stops at the first gap. The
        // lengths are bounded because a full field may have no terminator.
        data += "sc" + std::to_string(i + 1) + "=" + std::string(s.Code, strnlen(s.Code, sizeof s.Code)) + "," +
                std::string(s.Name, strnlen(s.Name, sizeof s.Name));
        data += '\0';
    }
    // The section block is a run of null-terminated "key=value" strings closed by one more null.
    data += '\0';
    // A null key deletes the whole section, so an emptied list leaves no old entries behind.
    WritePrivateProfileString("ShortCut", nullptr, nullptr, file.c_str());
    if (ShortcutContracts.GetSize() > 0)
        WritePrivateProfileSection("ShortCut", data.data(), file.c_str());
}

void LoadOptionShortcuts(const std::string& investorFolder)
{
    // Each login loads again: the list starts empty so that it cannot grow.
    OptionShortcuts.RemoveAll();
    if (investorFolder.empty())
        return;
    std::string bytes;
    // A file that can be read wins even if it is empty; the defaults are only for when the read
    // fails.
    if (ReadFileWhole(ShortcutFile(investorFolder), bytes)) {
        // An incomplete record at the end is ignored: 20 bytes give two records and the last 4 are
        // dropped.
        for (size_t at = 0; at + sizeof(OptionShortcutImage) <= bytes.size(); at += sizeof(OptionShortcutImage)) {
            OptionShortcutImage image;
            std::memcpy(&image, bytes.data() + at, sizeof image);
            OptionShortcuts.Add(OptionShortcut{image.Key, image.Mode, image.Value});
        }
        return;
    }
    for (const OptionShortcut& s : kDefaultShortcuts)
        OptionShortcuts.Add(s);
    // Writes the defaults out so that the next load finds a file.
    SaveOptionShortcuts(investorFolder);
}

void SaveOptionShortcuts(const std::string& investorFolder)
{
    if (investorFolder.empty())
        return;
    std::string bytes;
    for (int i = 0; i < OptionShortcuts.GetSize(); ++i) {
        const OptionShortcut& s = OptionShortcuts.GetData()[i];
        OptionShortcutImage image{s.Key, s.Mode, {0, 0}, s.Value};
        bytes.append(reinterpret_cast<const char*>(&image), sizeof image);
    }
    WriteFileAtomic(ShortcutFile(investorFolder), bytes);
}

// An unknown key gives mode 0 and value 0. The value pointer may be null, mode may not. If a key
// occurs twice the first entry counts, the same one that SetOptionShortcut changes.
void GetOptionShortcut(uint8_t key, char* mode, int32_t* value)
{
    *mode = 0;
    if (value)
        *value = 0;
    for (int i = 0; i < OptionShortcuts.GetSize(); ++i) {
        const OptionShortcut& s = OptionShortcuts.GetData()[i];
        if (s.Key == key) {
            *mode = s.Mode;
            if (value)
                *value = s.Value;
            return;
        }
    }
}

void SetOptionShortcut(const std::string& investorFolder, uint8_t key, char mode, int32_t value)
{
    bool found = false;
    for (int i = 0; i < OptionShortcuts.GetSize() && !found; ++i) {
        OptionShortcut& s = OptionShortcuts.GetData()[i];
        if (s.Key == key) {
            s.Mode = mode;
            s.Value = value;
            found = true;
        }
    }
    // A new key is added at the end. With an empty folder the change still holds in memory, but is
    // not stored.
    if (!found)
        OptionShortcuts.Add(OptionShortcut{key, mode, value});
    SaveOptionShortcuts(investorFolder);
}
