/*
 * Keeps the table of command keys and turns a key press into a command number. LoadHotKeys fills
 * the table from HotKey.ini, with kCommands as the defaults, and ParseHotkey turns each text into
 * flags plus key characters. LookupHotKeyCommand then maps a virtual key to a flag or a character
 * and tests the entries in the order of kLookupOrder. FormatHotkey writes an entry back as text
 * for SaveHotKeys, while FormatHotkeyText makes a shorter form. Entry n - 1 holds command n, which
 * the lookup relies on; until LoadHotKeys has run, no key matches.
 */
#include "foundation/HotKey.h"

#include "foundation/UserFolder.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "platform/Win.h"

#include <algorithm>
#include <cstring>

HotKeyEntry HotKeyTable[kHotKeyEntries];

namespace {

// name is UTF-8 and is converted to GBK when the table is loaded; an empty key means the command
// has no default key.
struct BuiltInCommand {
    const char8_t* name;
    const char* key;
};

// Commands 1 to 83, in command order.
constexpr BuiltInCommand kCommands[kHotKeyCommands] = {
    {u8"闪电图", "0+ENTER"},       {u8"1分钟线", "1+ENTER"},      {u8"3分钟线", ""},
    {u8"5分钟线", "2+ENTER"},      {u8"15分钟线", "3+ENTER"},     {u8"30分钟线", "4+ENTER"},
    {u8"60分钟线", "5+ENTER"},     {u8"120分钟线", ""},           {u8"240分钟线", ""},
    {u8"日线", "6+ENTER"},         {u8"周线", "7+ENTER"},         {u8"月线", "8+ENTER"},
    {u8"季线", "9+ENTER"},         {u8"任意分钟", "M+ENTER"},     {u8"任意天", "D+ENTER"},
    {u8"上证Ａ股", "1+ENTER"},     {u8"上证Ｂ股", "2+ENTER"},     {u8"上证国债", "5+ENTER"},
    {u8"深证Ａ股", "3+ENTER"},     {u8"深证Ｂ股", "4+ENTER"},     {u8"深证国债", "6+ENTER"},
    {u8"上证Ａ股涨幅", "61+ENTER"}, {u8"上证Ｂ股涨幅", "62+ENTER"}, {u8"上证国债涨幅", "65+ENTER"},
    {u8"深证Ａ股涨幅", "63+ENTER"}, {u8"深证Ｂ股涨幅", "64+ENTER"}, {u8"深证国债涨幅", "66+ENTER"},
    {u8"成交明细", "F1"},          {u8"成交明细", "01+ENTER"},    {u8"价量分布", "F2"},
    {u8"价量分布", "02+ENTER"},    {u8"上证领先指标", "F3"},      {u8"上证领先指标", "03+ENTER"},
    {u8"深证领先指标", "F4"},      {u8"深证领先指标", "04+ENTER"}, {u8"图形切换", "F5"},
    {u8"图形切换", "05+ENTER"},    {u8"自选品种", "F6"},          {u8"自选品种", "06+ENTER"},
    {u8"窗口缩放", "F7"},          {u8"窗口缩放", "07+ENTER"},    {u8"周期循环", "F8"},
    {u8"周期循环", "08+ENTER"},    {u8"新闻资讯", "F9"},          {u8"新闻资讯", "09+ENTER"},
    {u8"基本面资料", "F10"},       {u8"基本面资料", "10+ENTER"},  {u8"网上交易", "F12"},
    {u8"", ""},                    {u8"", ""},                    {u8"", ""},
    {u8"沪Ａ综合排名", "81+ENTER"}, {u8"沪Ｂ综合排名", "82+ENTER"}, {u8"沪国债综合排名", "85+ENTER"},
    {u8"深Ａ综合排名", "83+ENTER"}, {u8"深Ｂ综合排名", "84+ENTER"}, {u8"深国债综合排名", "86+ENTER"},
    {u8"循环报价", "-"},           {u8"全屏", "CTRL+P"},          {u8"关闭窗口", "CTRL+F4"},
    {u8"页面循环", "CTRL+S"},      {u8"数据刷新", ""},            {u8"添加板块", "CTRL+M"},
    {u8"关闭板块", "CTRL+C"},      {u8"加入自选", "CTRL+Z"},      {u8"信息窗口", "CTRL+L"},
    {u8"商品叠加", "CTRL+O"},      {u8"套利分析", "CTRL+A"},      {u8"画线工具", "ALT+F12"},
    {u8"前复权", "CTRL+V"},        {u8"后复权", "CTRL+B"},        {u8"指标管理", "CTRL+F"},
    {u8"坐标反转", "CTRL+R"},      {u8"反向周期循环", "SHIFT+F8"}, {u8"反向页面循环", "SHIFT+CTRL+S"},
    {u8"退出", "ALT+F4"},          {u8"指标上翻", "/"},           {u8"指标上翻", "HOME"},
    {u8"指标下翻", "*"},           {u8"指标下翻", "END"},         {u8"预警设置", ""},
    {u8"分时图", ""},              {u8"第三方交易", "F11"},
};

// The commands in the order a key press tests them: the first that matches wins.
constexpr uint8_t kLookupOrder[kHotKeyCommands] = {
    1,  82, 2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
    21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41,
    42, 43, 74, 44, 45, 46, 47, 83, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60,
    61, 75, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 77, 78, 79, 80, 81, 76,
};

// The 0-based place of a command in kLookupOrder: command 82 gives 1 and command 2 gives 2; -1
// when it is not listed.
int16_t LookupPosition(unsigned command) {
    for (int i = 0; i < kHotKeyCommands; ++i)
        if (kLookupOrder[i] == command) return static_cast<int16_t>(i);
    return -1;
}

// The named keys with their flags, in the order the parser tries them and
// the formatter names them.
struct NamedKey {
    const char* name;
    uint32_t flag;
};
// Matching is by prefix, so F12, F11 and F10 must stand before F1, or "F10" would be read as F1.
constexpr NamedKey kNamedKeys[] = {
    {"TAB", HK_TAB},
    {"BACKSPACE", HK_BACKSPACE},
    {"INSERT", HK_INSERT},
    {"DELETE", HK_DELETE},
    {"HOME", HK_HOME},
    {"END", HK_END},
    {"PAGEUP", HK_PAGEUP},
    {"PAGEDOWN", HK_PAGEDOWN},
    {"UP", HK_UP},
    {"LEFT", HK_LEFT},
    {"DOWN", HK_DOWN},
    {"RIGHT", HK_RIGHT},
    {"SPACE", HK_SPACE},
    {"F12", HotKeyFunctionFlag(12)},
    {"F11", HotKeyFunctionFlag(11)},
    {"F10", HotKeyFunctionFlag(10)},
    {"F1", HotKeyFunctionFlag(1)},
    {"F2", HotKeyFunctionFlag(2)},
    {"F3", HotKeyFunctionFlag(3)},
    {"F4", HotKeyFunctionFlag(4)},
    {"F5", HotKeyFunctionFlag(5)},
    {"F6", HotKeyFunctionFlag(6)},
    {"F7", HotKeyFunctionFlag(7)},
    {"F8", HotKeyFunctionFlag(8)},
    {"F9", HotKeyFunctionFlag(9)},
};

bool IsKeyCharacter(char c) {
    // strchr also finds the terminating NUL, hence the check for it.
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (c != '\0' && std::strchr("`-=\\[];',./*+", c));
}

// The key characters of the keys that a single-character entry stands for.
char CharacterOfKey(unsigned vk) {
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return static_cast<char>(vk);
    switch (vk) {
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT:
    case VK_OEM_MINUS: return '-';
    case VK_DECIMAL:
    case VK_OEM_PERIOD: return '.';
    case VK_DIVIDE:
    case VK_OEM_2: return '/';
    case VK_OEM_1: return ';';
    case VK_OEM_PLUS: return '=';
    case VK_OEM_COMMA: return ',';
    case VK_OEM_3: return '`';
    case VK_OEM_4: return '[';
    case VK_OEM_5: return '\\';
    case VK_OEM_6: return ']';
    case VK_OEM_7: return '\'';
    default: return '\0';
    }
}

uint32_t FlagOfKey(unsigned vk) {
    if (vk >= VK_F1 && vk <= VK_F12) return HotKeyFunctionFlag(static_cast<int>(vk - VK_F1) + 1);
    switch (vk) {
    case VK_BACK: return HK_BACKSPACE;
    case VK_TAB: return HK_TAB;
    case VK_RETURN: return HK_ENTER;
    case VK_ESCAPE: return HK_ESC;
    case VK_SPACE: return HK_SPACE;
    case VK_PRIOR: return HK_PAGEUP;
    case VK_NEXT: return HK_PAGEDOWN;
    case VK_END: return HK_END;
    case VK_HOME: return HK_HOME;
    case VK_LEFT: return HK_LEFT;
    case VK_UP: return HK_UP;
    case VK_RIGHT: return HK_RIGHT;
    case VK_DOWN: return HK_DOWN;
    case VK_INSERT: return HK_INSERT;
    case VK_DELETE: return HK_DELETE;
    default: return 0;
    }
}

// The keypad without Num Lock: keypad 0 to 9 (5 gives no key).
constexpr unsigned kKeypadNavigation[10] = {VK_INSERT, VK_END, VK_DOWN, VK_NEXT, VK_LEFT,
                                            0,         VK_RIGHT, VK_HOME, VK_UP, VK_PRIOR};

KeyState KeyboardState() {
    KeyState s;
    // GetKeyState sets the high bit, hence a negative value, while a key is down; the low bit is
    // the toggle that Num Lock needs.
    s.ctrl = GetKeyState(VK_CONTROL) < 0;
    s.shift = GetKeyState(VK_SHIFT) < 0;
    s.alt = GetKeyState(VK_MENU) < 0;
    s.numLock = (GetKeyState(VK_NUMLOCK) & 1) != 0;
    return s;
}

} // namespace

// Reads a key text from left to right: modifiers add flags, plain characters collect in key, and a
// named key or ENTER ends the reading; the rules at the end then settle what may stand together.
// "61+ENTER" gives HK_ENTER with key "61", "ctrl + p" gives HK_CTRL with key "P", and "ALT+F12"
// gives two flags and no key characters. Text without a usable key leaves the entry empty.
void ParseHotkey(HotKeyEntry& entry, std::string_view text) {
    entry.flags = 0;
    std::memset(entry.key, 0, sizeof entry.key);

    std::string t;
    for (char c : text) {
        c = ToUpperAscii(c);
        if (IsKeyCharacter(c)) t += c;
    }
    uint32_t flags = 0;
    std::string key;
    auto at = [&](size_t i, std::string_view word) { return t.compare(i, word.size(), word) == 0; };
    for (size_t i = 0; i < t.size();) {
        // Tested before the bare "CTRL+", which would leave ENTER to be read as letters and end up
        // as CTRL with the key E.
        if (at(i, "CTRL+ENTER")) { flags |= HK_CTRL | HK_ENTER; break; }
        if (at(i, "CTRL+")) { flags |= HK_CTRL; i += 5; continue; }
        if (at(i, "SHIFT+ENTER")) { flags |= HK_SHIFT | HK_ENTER; break; }
        if (at(i, "SHIFT+")) { flags |= HK_SHIFT; i += 6; continue; }
        if (at(i, "ALT+ENTER")) { flags |= HK_ALT | HK_ENTER; break; }
        if (at(i, "ALT+")) { flags |= HK_ALT; i += 4; continue; }
        if (at(i, "+ENTER")) {
            if (flags != 0 || !key.empty()) flags |= HK_ENTER;
            break;
        }
        // Enter with nothing typed before it is no key; Esc is never a command's key.
        if (flags == 0 && key.empty() && at(i, "ENTER")) break;
        const NamedKey* named = nullptr;
        for (const auto& k : kNamedKeys)
            if (at(i, k.name)) { named = &k; break; }
        if (named) { flags |= named->flag; break; }
        if (key.size() < sizeof entry.key - 1) key += t[i];
        ++i;
    }

    // A named key is complete by itself, so characters typed before it are dropped: "1F5" gives F5
    // alone.
    if (flags & HK_SPECIAL) {
        key.clear();
        flags &= ~uint32_t(HK_ENTER);
    }
    // With a modifier the key is a chord rather than a typed sequence, so "CTRL+P+ENTER" becomes
    // CTRL+P.
    if (!key.empty() && (flags & HK_MODIFIERS)) flags &= ~uint32_t(HK_ENTER);
    // Only a sequence ended by Enter may have several characters: "61" alone becomes "6".
    if (!(flags & HK_ENTER) && key.size() > 1) key.resize(1);
    // Modifiers without any key are no hot key; a lone "ALT+" gives an empty entry.
    if (!(flags & HK_SPECIAL) && key.empty()) flags = 0;

    entry.flags = flags;
    std::memcpy(entry.key, key.data(), key.size());
}

// Writes an entry in the form ParseHotkey reads, with the modifiers in the fixed order CTRL, ALT,
// SHIFT, so "SHIFT+CTRL+S" comes back as "CTRL+SHIFT+S". An entry with neither a named key nor
// characters gives an empty text. When several named flags are set, only the first is written.
std::string FormatHotkey(const HotKeyEntry& entry) {
    const uint32_t f = entry.flags;
    std::string_view key(entry.key, strnlen(entry.key, sizeof entry.key));
    if (!(f & HK_SPECIAL) && key.empty()) return "";

    const bool ctrl = f & HK_CTRL, alt = f & HK_ALT, shift = f & HK_SHIFT, enter = f & HK_ENTER;
    // Modifiers combined with Enter return here or below without the key characters; ParseHotkey
    // never leaves characters together with both a modifier and Enter.
    if (enter) {
        if (ctrl && alt && shift) return "CTRL+ALT+SHIFT+ENTER";
        if (ctrl && alt) return "CTRL+ALT+ENTER";
        if (ctrl && shift) return "CTRL+SHIFT+ENTER";
        if (alt && shift) return "ALT+SHIFT+ENTER";
        if (ctrl) return "CTRL+ENTER";
    }
    std::string text;
    if (ctrl) text += "CTRL+";
    if (alt && enter) return text + "ALT+ENTER";
    if (alt) text += "ALT+";
    if (shift && enter) return text + "SHIFT+ENTER";
    if (shift) text += "SHIFT+";
    if (f & HK_SPECIAL) {
        // Named in the order TAB ... SPACE, F1 ... F12, ESC.
        for (const auto& k : kNamedKeys)
            if (k.flag < HotKeyFunctionFlag(1) && (f & k.flag)) return text + k.name;
        for (int n = 1; n <= 12; ++n)
            if (f & HotKeyFunctionFlag(n)) return text + "F" + std::to_string(n);
        if (f & HK_ESC) return text + "ESC";
    }
    text += key;
    if (enter) text += "+ENTER";
    return text;
}

void LoadHotKeys() {
    // Clearing first provides the NUL after each name and leaves any entries beyond the commands
    // with command 0, where SaveHotKeys stops.
    std::memset(HotKeyTable, 0, sizeof HotKeyTable);
    const std::string path = UserFolder + "HotKey.ini";
    for (unsigned h = 1; h <= kHotKeyCommands; ++h) {
        HotKeyEntry& e = HotKeyTable[h - 1];
        const BuiltInCommand& builtIn = kCommands[h - 1];
        char text[256];
        GetPrivateProfileString("HotKey", ("h" + std::to_string(h)).c_str(), builtIn.key, text, sizeof text,
                                path.c_str());
        e.order = LookupPosition(h);
        e.command = static_cast<uint16_t>(h);
        ParseHotkey(e, text);
        const std::string& name = GbkLiteral(builtIn.name);
        std::memcpy(e.name, name.data(), std::min(name.size(), sizeof e.name - 1));
    }
}

void SaveHotKeys() {
    const std::string path = UserFolder + "HotKey.ini";
    // Command 0 marks the end of the used entries; an entry without a key is written with an empty
    // text.
    for (int i = 0; i < kHotKeyEntries && HotKeyTable[i].command != 0; ++i)
        WritePrivateProfileString("HotKey", "h" + std::to_string(HotKeyTable[i].command),
                                  FormatHotkey(HotKeyTable[i]), path);
}

// The short form leaves Enter out when anything else is there to show: "61+ENTER" gives "61" and
// CTRL with Enter gives "CTRL", while Enter alone gives "ENTER". Modifiers with Enter hide the key
// characters. The text is cut to size - 1 bytes and closed with a NUL; a null out or a size of 0
// writes nothing.
void FormatHotkeyText(const HotKeyEntry& entry, char* out, size_t size) {
    if (!out || size == 0) return;
    const uint32_t f = entry.flags;
    const bool ctrl = f & HK_CTRL, alt = f & HK_ALT, shift = f & HK_SHIFT, enter = f & HK_ENTER;
    std::string text;
    if (ctrl && shift && alt && enter) text = "CTRL+ALT+SHIFT";
    else if (ctrl && alt && enter) text = "CTRL+ALT";
    else if (ctrl && shift && enter) text = "CTRL+SHIFT";
    else if (shift && alt && enter) text = "ALT+SHIFT";
    else if (ctrl && enter) text = "CTRL";
    else {
        static const char* const kNames[] = {"TAB", "BACKSPACE", "INSERT", "DELETE", "HOME", "END", "PAGEUP",
                                             "PAGEDOWN", "UP", "LEFT", "DOWN", "RIGHT", "SPACE"};
        bool stop = false;
        if (ctrl) text += "CTRL+";
        if (alt && enter) {
            text += "ALT";
            stop = true;
        } else if (alt) {
            text += "ALT+";
        }
        if (!stop && shift && enter) {
            text += "SHIFT";
            stop = true;
        } else if (!stop && shift) {
            text += "SHIFT+";
        }
        if (!stop) {
            std::string key;
            // Relies on the 13 flags from HK_TAB upward being consecutive bits in the order of
            // kNames; the empty check makes the first set flag win.
            for (int bit = 0; bit < 13 && key.empty(); ++bit)
                if (f & (HK_TAB << bit)) key = kNames[bit];
            for (int n = 1; n <= 12 && key.empty(); ++n)
                if (f & HotKeyFunctionFlag(n)) key = "F" + std::to_string(n);
            if (key.empty() && (f & HK_ESC)) key = "ESC";
            if (key.empty()) {
                key.assign(entry.key, strnlen(entry.key, sizeof entry.key));
                if (enter && text.empty() && key.empty()) key = "ENTER";
            }
            text += key;
        }
    }
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

// The name must not be null and is compared as GBK bytes, as LoadHotKeys stored it. Some commands
// share a name, and the lowest then wins: for 成交明细 that is command 28, with the default F1, not
// 29.
const HotKeyEntry* FindHotKeyByName(const char* name) {
    for (const HotKeyEntry& e : HotKeyTable)
        if (e.command != 0 && std::strncmp(e.name, name, sizeof e.name) == 0) return &e;
    return nullptr;
}

int LookupHotKeyCommand(unsigned virtualKey) { return LookupHotKeyCommand(virtualKey, KeyboardState()); }

int LookupHotKeyCommand(unsigned vk, const KeyState& state) {
    // Keypad digits become the key they act as: keypad 1 is '1' with Num Lock and End without it,
    // so one entry serves both keys.
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
        if (state.numLock) {
            vk = '0' + (vk - VK_NUMPAD0);
        } else {
            if (vk == VK_NUMPAD5) return 0;
            vk = kKeypadNavigation[vk - VK_NUMPAD0];
        }
    }
    // A key yields a flag or a character, never both, and the flag decides which half of the test
    // below applies.
    const uint32_t flag = FlagOfKey(vk);
    const char character = CharacterOfKey(vk);
    if (flag == 0 && character == '\0') return 0;

    const uint32_t held = (state.ctrl ? HK_CTRL : 0) | (state.shift ? HK_SHIFT : 0) | (state.alt ? HK_ALT : 0);
    for (uint8_t command : kLookupOrder) {
        const HotKeyEntry& e = HotKeyTable[command - 1];
        size_t length = strnlen(e.key, sizeof e.key);
        // Entries such as "61" or "1" with Enter need more than one key press, so a single key
        // cannot match them.
        if (length > 1 || (length == 1 && (e.flags & HK_ENTER))) continue; // typed sequences
        bool matches = flag ? (e.flags & flag) != 0 : (length == 1 && e.key[0] == character);
        // The held modifiers must be exactly the entry's, so SHIFT+F8 does not also run the
        // command for F8.
        if (matches && (e.flags & HK_MODIFIERS) == held) return e.command;
    }
    return 0;
}
