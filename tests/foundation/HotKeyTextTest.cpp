// The key text a menu caption shows for a hotkey entry.
#include "foundation/HotKey.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(HotKeyTextTest, MenuCaptionsDropTheEnterPart)
{
    struct Case {
        uint32_t flags;
        const char* key;
        const char* text;
    };
    const Case cases[] = {
        {HK_CTRL | HK_SHIFT | HK_ALT, "Q", "CTRL+ALT+SHIFT+Q"},
        {HK_ALT | HK_ENTER, "", "ALT"},
        {HK_ENTER, "61", "61"},
        {HK_ENTER, "", "ENTER"},
        {HK_ESC | HK_CTRL, "", "CTRL+ESC"},
        {HK_CTRL | HK_ENTER, "3", "CTRL"},
        {HK_CTRL | HK_SHIFT | HK_ALT | HK_ENTER, "", "CTRL+ALT+SHIFT"},
        {HK_SHIFT | HotKeyFunctionFlag(8), "", "SHIFT+F8"},
        {HK_PAGEUP | HK_PAGEDOWN, "", "PAGEUP"},
        {HK_SPACE | HK_ESC, "", "SPACE"},
        {0, "", ""},
    };
    for (const Case& c : cases) {
        HotKeyEntry e{};
        e.flags = c.flags;
        std::strncpy(e.key, c.key, sizeof e.key - 1);
        char out[32];
        FormatHotkeyText(e, out, sizeof out);
        EXPECT_STREQ(out, c.text) << c.flags;
    }
}
