#include "platform/Path.h"
#include "platform/Text.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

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

// Two terminals on one machine name their reply files alike ("<n>.tmp"):
// each keeps them in a folder of its own, and a folder left by a terminal
// that ended is cleared at the next start, while a running one's is kept.
TEST(PrivateTempFolder, IsOwnedAndClearsOnlyAbandonedFolders)
{
    TempFolder base;
    const std::string shared = base.Root() + "/";
    const char* before = std::getenv("TMPDIR");
    const std::string oldTmp = before ? before : "";
    setenv("TMPDIR", base.Root().c_str(), 1);

    const utimbuf longAgo{std::time(nullptr) - 3600, std::time(nullptr) - 3600};
    auto leave = [&](const std::string& name, bool old) {
        base.Write(name + "/.lock", "");
        base.Write(name + "/17.tmp", "reply");
        if (old)
            utime(base.Path(name + "/.lock").c_str(), &longAgo);
    };
    leave("kesta-ended1", true);
    leave("kesta-running", true);
    leave("kesta-starting", false);  // made a moment ago, lock not yet taken
    base.Write("kesta-nolock/17.tmp", "reply");
    base.Write("kt-other/.lock", "");
    utime(base.Path("kt-other/.lock").c_str(), &longAgo);
    const int held = open(base.Path("kesta-running/.lock").c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    ASSERT_TRUE(UsePrivateTempFolder());
    const std::string own = GetTempFolder();
    EXPECT_EQ(own.rfind(shared + "kesta-", 0), 0u) << own;
    EXPECT_EQ(own.back(), '/');
    struct stat st{};
    ASSERT_EQ(stat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(base.Exists("kesta-ended1"));
    EXPECT_TRUE(base.Exists("kesta-running/17.tmp"));
    EXPECT_TRUE(base.Exists("kesta-starting/17.tmp"));
    EXPECT_TRUE(base.Exists("kesta-nolock/17.tmp"));
    EXPECT_TRUE(base.Exists("kt-other/.lock"));

    RemovePrivateTempFolder();
    EXPECT_FALSE(std::filesystem::exists(own));
    EXPECT_EQ(GetTempFolder(), shared);
    close(held);
    if (before)
        setenv("TMPDIR", oldTmp.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

// A FIFO where a left folder's lock should be, never read by anyone, must not
// hold start-up: it is not a lock, and the folder is left alone.
TEST(PrivateTempFolder, StartsPastAFifoInPlaceOfALock)
{
    TempFolder base;
    const char* before = std::getenv("TMPDIR");
    const std::string oldTmp = before ? before : "";
    setenv("TMPDIR", base.Root().c_str(), 1);
    base.Write("kesta-fifo/17.tmp", "reply");
    const std::string fifo = base.Path("kesta-fifo/.lock");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    auto started = std::async(std::launch::async, [] { return UsePrivateTempFolder(); });
    const bool done = started.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!done) {
        // Give the blocked open its writer so that the test can end.
        const int w = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        started.wait();
        if (w >= 0)
            close(w);
    }
    EXPECT_TRUE(done) << "start-up waited on the FIFO";
    EXPECT_TRUE(started.get());
    EXPECT_TRUE(base.Exists("kesta-fifo/17.tmp"));

    RemovePrivateTempFolder();
    if (before)
        setenv("TMPDIR", oldTmp.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

} // namespace
