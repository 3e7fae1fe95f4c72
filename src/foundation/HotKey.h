// The keyboard commands and their user-defined keys ("HotKey.ini" in the user
// folder), the texts of the keys, and the lookup of a key press.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr uint32_t HK_CTRL = 0x1;
constexpr uint32_t HK_SHIFT = 0x2;
constexpr uint32_t HK_ALT = 0x4;
constexpr uint32_t HK_ENTER = 0x8; // the key text is typed and confirmed with Enter
constexpr uint32_t HK_TAB = 0x10;
constexpr uint32_t HK_BACKSPACE = 0x20;
constexpr uint32_t HK_INSERT = 0x40;
constexpr uint32_t HK_DELETE = 0x80;
constexpr uint32_t HK_HOME = 0x100;
constexpr uint32_t HK_END = 0x200;
constexpr uint32_t HK_PAGEUP = 0x400;
constexpr uint32_t HK_PAGEDOWN = 0x800;
constexpr uint32_t HK_UP = 0x1000;
constexpr uint32_t HK_LEFT = 0x2000;
constexpr uint32_t HK_DOWN = 0x4000;
constexpr uint32_t HK_RIGHT = 0x8000;
constexpr uint32_t HK_SPACE = 0x10000;
constexpr uint32_t HK_F1 = 0x20000; // F2 to F12 follow, each twice the previous
constexpr uint32_t HK_ESC = 0x20000000;
constexpr uint32_t HK_MODIFIERS = HK_CTRL | HK_SHIFT | HK_ALT;
constexpr uint32_t HK_SPECIAL = ~0xFu; // the named keys: TAB and every flag above it

constexpr uint32_t HotKeyFunctionFlag(int n) { return HK_F1 << (n - 1); }

struct HotKeyEntry {
    int16_t order;    // place in the lookup order
    uint16_t command; // 1 to 83; 0 in an entry without command
    uint32_t flags;
    char key[16];     // NUL-terminated key characters
    char name[16];    // the command's name (GBK)
};
static_assert(sizeof(HotKeyEntry) == 40);
static_assert(offsetof(HotKeyEntry, flags) == 4 && offsetof(HotKeyEntry, key) == 8 &&
              offsetof(HotKeyEntry, name) == 24);

constexpr int kHotKeyCommands = 83;
constexpr int kHotKeyEntries = 128;
extern HotKeyEntry HotKeyTable[kHotKeyEntries];

// Sets the flags and key text of an entry from a text such as "CTRL+P",
// "SHIFT+F8" or "61+ENTER"; an empty or unreadable text gives no key.
void ParseHotkey(HotKeyEntry& entry, std::string_view text);
// The inverse of ParseHotkey: the empty text for an entry without key.
std::string FormatHotkey(const HotKeyEntry& entry);

// The key text a menu caption shows for an entry: like FormatHotkey, but a
// key confirmed with Enter shows without "+ENTER" ("61", "CTRL"); empty for
// an entry without key. out holds at least 32 bytes.
void FormatHotkeyText(const HotKeyEntry& entry, char* out, size_t size);
// The entry of a command by its name (GBK), or null.
const HotKeyEntry* FindHotKeyByName(const char* name);

void LoadHotKeys();
void SaveHotKeys();

// The keyboard state a lookup depends on.
struct KeyState {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool numLock = false;
};
// The command (1 to 83) that a press of the virtual key triggers, or 0;
// without a state, with the keyboard's state now.
int LookupHotKeyCommand(unsigned virtualKey);
int LookupHotKeyCommand(unsigned virtualKey, const KeyState& state);
