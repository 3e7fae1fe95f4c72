#include "platform/Path.h"
#include "platform/Text.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using PathLookup = ProgramFolderTest;

TEST_F(PathLookup, FindsComponentsWithoutRegardToCase)
{
    dir.Write("cfg/UserPath.ini", "x");
    dir.Write("Data/Day/SH600000.day", "x");
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"..\\CFG\\UserPath.INI", "../cfg/UserPath.ini"},
        {"..\\cfg\\", "../cfg/"},
        {"..\\data\\DAY\\sh600000.DAY", "../Data/Day/SH600000.day"},
        // Missing parts keep their spelling so they can be created.
        {"..\\CFG\\New.ini", "../cfg/New.ini"},
        {"..\\DATA\\Min\\X.ini", "../Data/Min/X.ini"},
        {".\\update\\update.ini", "./update/update.ini"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OsPath(c.in), c.out) << c.in;
    std::string abs = dir.Root() + "\\CFG\\userpath.ini";
    EXPECT_EQ(OsPath(abs), dir.Root() + "/cfg/UserPath.ini");
}

TEST_F(PathLookup, PrefersTheExactSpellingAndNamesInGbkAreUtf8OnDisk)
{
    dir.Write("cfg/a.ini", "lower");
    dir.Write("cfg/A.ini", "upper");
    EXPECT_EQ(OsPath("..\\cfg\\A.ini"), "../cfg/A.ini");
    EXPECT_EQ(OsPath("..\\cfg\\a.INI"), "../cfg/A.ini"); // the smallest of the spellings

    // 0x5C is the second byte of 癨 in GBK, not a separator.
    const std::string name = Utf8ToGbk("癨");
    ASSERT_EQ(name, "\xB0\x5C");
    EXPECT_EQ(OsPath("..\\user\\" + name + "x\\"), "../user/癨x/");
    EXPECT_EQ(OsPath("..\\user\\" + Utf8ToGbk("数据")), "../user/数据");
}

TEST_F(PathLookup, FollowsAFolderThatChangesAfterItWasLookedUp)
{
    // Old enough that the folder's listing is kept between look-ups.
    dir.Write("user/8001/Orders.ini", "x");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(OsPath("..\\user\\8001\\orders.INI"), "../user/8001/Orders.ini");
    EXPECT_EQ(OsPath("..\\user\\8001\\scriptorder.ini"), "../user/8001/scriptorder.ini");

    dir.Write("user/8001/ScriptOrder.INI", "x");
    EXPECT_EQ(OsPath("..\\user\\8001\\scriptorder.ini"), "../user/8001/ScriptOrder.INI");
    std::filesystem::remove(dir.User() + "/8001/Orders.ini");
    EXPECT_EQ(OsPath("..\\user\\8001\\orders.INI"), "../user/8001/orders.INI");
}

TEST_F(PathLookup, WorkingAndProgramFolders)
{
    EXPECT_EQ(std::filesystem::path(GetWorkingFolder()), std::filesystem::canonical(dir.Bin()));
    ASSERT_TRUE(SetWorkingFolder("..\\USER"));
    EXPECT_EQ(std::filesystem::path(GetWorkingFolder()), std::filesystem::canonical(dir.User()));
    EXPECT_FALSE(SetWorkingFolder("..\\missing"));
    std::string prog = GetProgramFolder();
    ASSERT_FALSE(prog.empty());
    EXPECT_EQ(prog.back(), '/');
    EXPECT_TRUE(std::filesystem::exists(prog + "test_platform"));
    EXPECT_EQ(GetTempFolder().back(), '/');
}

} // namespace
