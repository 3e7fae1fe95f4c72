/*
 * Checks that two shortcut lists of a user, contracts kept as ini text and options kept as binary
 * records, survive the trip to disk and back. The tests put a file in a temporary folder, load it
 * into a global list, then compare list and file. A load replaces the list's old content, so
 * repeated loads must not make it grow.
 */
#include "platform/Ini.h"
#include "platform/Text.h"
#include "support/TempFolder.h"
#include "trading/records/Shortcuts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Shortcuts : public ProgramFolderTest {
protected:
    const std::string folder = "..\\user\\8001\\";
    void Consign(const std::string& text) { dir.Write("user/8001/Consign.ini", text); }
};

TEST_F(Shortcuts, ContractsEndAtTheFirstGapAndSkipValuesWithoutAName)
{
    // sc2 has no comma and sc3 no name, so both are skipped without ending the list. sc5 is
    // absent, which ends it before sc6.
    Consign("[ShortCut]\r\nsc1=IF2612,沪深\r\nsc2=nocomma\r\nsc3=cu,\r\nsc4=TOOLONGCODE,长代码\r\nsc6=m2605,豆粕\r\n");
    LoadShortcutContracts(folder);
    ASSERT_EQ(ShortcutContracts.GetSize(), 2);
    EXPECT_STREQ(ShortcutContracts.GetData()[0].Code, "IF2612");
    EXPECT_STREQ(ShortcutContracts.GetData()[0].Name, "沪深");
    EXPECT_STREQ(ShortcutContracts.GetData()[1].Code, "TOOLONG"); // cut to 7 characters

    // Saved and loaded again: the same list, renumbered without gaps.
    SaveShortcutContracts(folder);
    const std::string ini = dir.Read("user/8001/Consign.ini");
    EXPECT_NE(ini.find("sc2=TOOLONG,"), std::string::npos);
    EXPECT_EQ(ini.find("sc6="), std::string::npos);
    LoadShortcutContracts(folder);
    EXPECT_EQ(ShortcutContracts.GetSize(), 2);
}

TEST_F(Shortcuts, OptionShortcutsStartWithTheDefaultSetAndDoNotGrowAcrossLogins)
{
    dir.Write("user/8001/.keep", "");
    LoadOptionShortcuts(folder);
    ASSERT_EQ(OptionShortcuts.GetSize(), 9);
    const std::string file = dir.Read("user/8001/OptionShortcut.dat");
    ASSERT_EQ(file.size(), 72u);
    EXPECT_EQ(file.substr(8, 8), std::string("\x01\x33\0\0\x01\0\0\0", 8)); // (1, '3', 1)

    char mode = 'x';
    int32_t value = 7;
    // Key 9 is not in the default set, so the lookup must overwrite both prefilled values with
    // zero.
    GetOptionShortcut(9, &mode, &value);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(value, 0);
    SetOptionShortcut(folder, 9, '1', 5);
    SetOptionShortcut(folder, 4, '3', 6);
    GetOptionShortcut(4, &mode, &value);
    EXPECT_EQ(mode, '3');
    EXPECT_EQ(value, 6);

    // Every login loads the file again: the list stays at ten.
    for (int login = 0; login < 3; ++login)
        LoadOptionShortcuts(folder);
    EXPECT_EQ(OptionShortcuts.GetSize(), 10);
    EXPECT_EQ(dir.Read("user/8001/OptionShortcut.dat").size(), 80u);

    // A torn last record is not read.
    dir.Write("user/8001/OptionShortcut.dat", file.substr(0, 20));
    // 20 bytes hold two whole records of 8 and half of a third.
    LoadOptionShortcuts(folder);
    EXPECT_EQ(OptionShortcuts.GetSize(), 2);
}

} // namespace
