#include "foundation/HotKey.h"
#include "foundation/PipeField.h"
#include "foundation/UserFolder.h"
#include "platform/Ini.h"
#include "platform/App.h"
#include "platform/Text.h"
#include "platform/Win.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

HotKeyEntry Parsed(const char* text) {
    HotKeyEntry e{};
    std::strcpy(e.key, "stale");
    e.flags = 0xFFFF;
    ParseHotkey(e, text);
    return e;
}

TEST(ParseHotkey, ReadsModifiersNamedKeysAndTypedSequences) {
    struct Case {
        const char* text;
        uint32_t flags;
        const char* key;
    } cases[] = {
        {"CTRL+P", HK_CTRL, "P"},
        {"ctrl + alt + x", HK_CTRL | HK_ALT, "X"}, // case and blanks do not matter
        {"SHIFT+CTRL+S", HK_SHIFT | HK_CTRL, "S"},
        {"SHIFT+F8", HK_SHIFT | HotKeyFunctionFlag(8), ""},
        {"ALT+F12", HK_ALT | HotKeyFunctionFlag(12), ""},
        {"F1", HotKeyFunctionFlag(1), ""},
        {"F10", HotKeyFunctionFlag(10), ""},
        {"HOME", HK_HOME, ""},
        {"PAGEDOWN", HK_PAGEDOWN, ""},
        {"61+ENTER", HK_ENTER, "61"},
        {"M+ENTER", HK_ENTER, "M"},
        {"CTRL+1+ENTER", HK_CTRL, "1"}, // a modifier makes it a single key
        {"F5+ENTER", HotKeyFunctionFlag(5), ""},
        {"-", 0, "-"},
        {"AB", 0, "A"}, // without Enter only the first character counts
        {"1234567890ABCDEFGH+ENTER", HK_ENTER, "1234567890ABCDE"},
        {"ENTER", 0, ""}, // Enter alone is no key
        {"CTRL+ENTER", 0, ""},
        {"CTRL+", 0, ""},
        {"", 0, ""},
        {"+ENTER", 0, ""},
        {"ESC", 0, "E"}, // Esc stays the key that goes back: it is read as typed letters
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        HotKeyEntry e = Parsed(c.text);
        EXPECT_EQ(e.flags, c.flags);
        EXPECT_STREQ(e.key, c.key);
    }
}

TEST(FormatHotkey, WritesModifiersInFixedOrder) {
    struct Case {
        uint32_t flags;
        const char* key;
        const char* text;
    } cases[] = {
        {HK_SHIFT | HK_CTRL, "S", "CTRL+SHIFT+S"},
        {HK_CTRL | HK_ALT | HK_SHIFT, "Q", "CTRL+ALT+SHIFT+Q"},
        {HK_ALT | HotKeyFunctionFlag(4), "", "ALT+F4"},
        {HK_ENTER, "61", "61+ENTER"},
        {HK_ESC, "", "ESC"},
        {HK_SPACE, "", "SPACE"},
        {0, "/", "/"},
        {0, "", ""},
    };
    for (const auto& c : cases) {
        HotKeyEntry e{};
        e.flags = c.flags;
        std::strcpy(e.key, c.key);
        EXPECT_EQ(FormatHotkey(e), c.text);
    }
}

class HotKeyFileTest : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        UserFolder = "..\\user\\";
    }
    const HotKeyEntry& Entry(int command) { return HotKeyTable[command - 1]; }
};

TEST_F(HotKeyFileTest, BuiltInKeysRoundTripThroughTheirTexts) {
    LoadHotKeys(); // no HotKey.ini: the built-in keys
    for (int h = 1; h <= kHotKeyCommands; ++h) {
        SCOPED_TRACE(h);
        const HotKeyEntry& e = Entry(h);
        EXPECT_EQ(e.command, h);
        HotKeyEntry again = Parsed(FormatHotkey(e).c_str());
        EXPECT_EQ(again.flags, e.flags);
        EXPECT_STREQ(again.key, e.key);
    }
    EXPECT_EQ(Entry(1).order, 0);
    EXPECT_EQ(Entry(82).order, 1);
    EXPECT_EQ(Entry(74).order, 44);
    EXPECT_EQ(Entry(76).order, 82);
    EXPECT_EQ(GbkToUtf8(Entry(22).name), "上证Ａ股涨幅");
    EXPECT_EQ(FormatHotkey(Entry(75)), "CTRL+SHIFT+S");
}

TEST_F(HotKeyFileTest, FileKeysOverrideDefaultsAndAnEmptyValueClearsTheKey) {
    KeyState ctrl;
    ctrl.ctrl = true;
    struct Case {
        const char* file;
        uint32_t flags;
        const char* key;
        int ctrl9;
    } cases[] = {
        {"[HotKey]\nh6=F3\n", HK_ENTER, "3", 0},      // h5 missing: the built-in "3+ENTER"
        {"[HotKey]\nh5=CTRL+9\n", HK_CTRL, "9", 5}, // present
        {"[HotKey]\nh5=\n", 0, "", 0},               // present and empty: no key
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        dir.Write("user/HotKey.ini", c.file);
        LoadHotKeys();
        EXPECT_EQ(Entry(5).flags, c.flags);
        EXPECT_STREQ(Entry(5).key, c.key);
        EXPECT_EQ(LookupHotKeyCommand('9', ctrl), c.ctrl9);
    }
}

TEST_F(HotKeyFileTest, SavedTableLoadsBackUnchanged) {
    dir.Write("user/HotKey.ini", "[HotKey]\nh42=\nh81=ESC\nh3=SHIFT+CTRL+Q\n");
    LoadHotKeys();
    HotKeyEntry before[kHotKeyEntries];
    std::memcpy(before, HotKeyTable, sizeof before);
    SaveHotKeys();

    for (int h = 1; h <= kHotKeyCommands; ++h) // every command is written, also without key
        EXPECT_NE(GetPrivateProfileString("HotKey", "h" + std::to_string(h), "<absent>", "..\\user\\HotKey.ini"),
                  "<absent>")
            << h;
    EXPECT_EQ(GetPrivateProfileString("HotKey", "h42", "<absent>", "..\\user\\HotKey.ini"), "");
    LoadHotKeys();
    EXPECT_EQ(std::memcmp(before, HotKeyTable, sizeof before), 0);
}

// Virtual keys of the cases below.
enum : unsigned {
    kF8 = 0x77, kNumpad5 = 0x65, kNumpad7 = 0x67, kSubtract = 0x6D, kMinus = 0xBD,
    kDivide = 0x6F, kSlash = 0xBF, kMultiply = 0x6A, kEscape = 0x1B, kHome = 0x24, kF1 = 0x70,
};

TEST_F(HotKeyFileTest, KeyPressesFindTheirCommands) {
    LoadHotKeys();
    KeyState none, shift, ctrl, numLock;
    shift.shift = true;
    ctrl.ctrl = true;
    numLock.numLock = true;
    struct Case {
        const char* what;
        unsigned vk;
        KeyState state;
        int command;
    } cases[] = {
        {"F8", kF8, none, 42},
        {"Shift+F8", kF8, shift, 74},
        {"Ctrl+F8", kF8, ctrl, 0},
        {"1 is a typed sequence", '1', none, 0},
        {"Ctrl+P", 'P', ctrl, 59},
        {"P alone", 'P', none, 0},
        {"keypad 5, Num Lock off", kNumpad5, none, 0},
        {"keypad 7, Num Lock off: Home", kNumpad7, none, 78},
        {"keypad 7, Num Lock on: the digit", kNumpad7, numLock, 0},
        {"Home", kHome, none, 78},
        {"keypad minus", kSubtract, none, 58},
        {"main minus", kMinus, none, 58},
        {"keypad slash", kDivide, none, 77},
        {"main slash", kSlash, none, 77},
        {"keypad star", kMultiply, none, 79},
        {"F1 before its typed twin", kF1, none, 28},
        {"Escape without entry", kEscape, none, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(LookupHotKeyCommand(c.vk, c.state), c.command) << c.what;
}

TEST_F(HotKeyFileTest, EarlierCommandInLookupOrderWinsAndUserKeysCount) {
    dir.Write("user/HotKey.ini", "[HotKey]\nh2=CTRL+Q\nh82=CTRL+Q\nh5=CTRL+9\nh81=ESC\nh58=\n");
    LoadHotKeys();
    KeyState ctrl;
    ctrl.ctrl = true;
    EXPECT_EQ(LookupHotKeyCommand('Q', ctrl), 82);
    EXPECT_EQ(LookupHotKeyCommand('9', ctrl), 5);
    EXPECT_EQ(LookupHotKeyCommand(kEscape, KeyState{}), 0); // Esc is never a command's key
    EXPECT_EQ(LookupHotKeyCommand(kMinus, KeyState{}), 0); // the minus key was cleared
}

TEST_F(HotKeyFileTest, LookupReadsTheKeyboard) {
    PlatformInit(0, nullptr);
    LoadHotKeys();
    auto press = [](BYTE vk) { keybd_event(vk, 0, 0, 0); };
    auto release = [](BYTE vk) { keybd_event(vk, 0, KEYEVENTF_KEYUP, 0); };

    press(VK_SHIFT);
    EXPECT_EQ(LookupHotKeyCommand(kF8), 74);
    release(VK_SHIFT);
    EXPECT_EQ(LookupHotKeyCommand(kF8), 42);

    // Num Lock decides what the keypad keys are.
    const bool numLock = (GetKeyState(VK_NUMLOCK) & 1) != 0;
    EXPECT_EQ(LookupHotKeyCommand(kNumpad7), numLock ? 0 : 78);
    press(VK_NUMLOCK);
    release(VK_NUMLOCK);
    EXPECT_EQ(LookupHotKeyCommand(kNumpad7), numLock ? 78 : 0);
    press(VK_NUMLOCK); // as it was
    release(VK_NUMLOCK);
}

TEST(ReadPipeField, SplitsTrimsAndCuts) {
    const char* text = " 1 |  abc def |tail";
    char buf[8];
    const char* p = ReadPipeField(text, buf, sizeof buf);
    EXPECT_STREQ(buf, "1");
    p = ReadPipeField(p, buf, sizeof buf);
    EXPECT_STREQ(buf, "abc d"); // at most 7 characters, then trimmed
    EXPECT_STREQ(p, "tail");
    p = ReadPipeField(p, buf, sizeof buf);
    EXPECT_STREQ(buf, "tail");
    EXPECT_EQ(*p, '\0');
    p = ReadPipeField(p, buf, sizeof buf);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(*p, '\0');
}

} // namespace
