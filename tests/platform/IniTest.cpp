#include "platform/Ini.h"
#include "platform/Text.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Spelled in another case than on disk, as the program writes it.
const char* const kFile = "..\\CFG\\Test.INI";

std::string Sample()
{
    return "; settings\r\n"
           "[Main]\r\n"
           "Name = " + u8"上海"_gbk + "  \r\n"
           "Count=42\r\n"
           "Neg= -17abc\r\n"
           "Plus=+8\r\n"
           "Empty=\r\n"
           "Quoted=\"  spaced  \"\r\n"
           "Long=abcdef\r\n"
           "\r\n"
           "[" + u8"数据"_gbk + "]\r\n"
           "Key=v\r\n";
}

class Ini : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        dir.Write("cfg/test.ini", Sample());
    }
    std::string Get(const char* s, const char* k, const char* def = "dflt", const char* file = kFile)
    {
        char buf[256];
        uint32_t n = GetPrivateProfileString(s, k, def, buf, sizeof buf, file);
        return std::string(buf, n);
    }
    std::string List(const char* s, uint32_t size = 256)
    {
        std::vector<char> buf(size, 'x');
        uint32_t n = GetPrivateProfileString(s, nullptr, nullptr, buf.data(), size, kFile);
        return std::string(buf.data(), n + 1 <= size ? n + 1 : n);
    }
    std::string OnDisk() { return dir.Read("cfg/test.ini"); }
};

TEST_F(Ini, ReadsValuesByNameWithoutRegardToCase)
{
    struct Case {
        const char* section;
        const char* key;
        std::string expected;
    } cases[] = {
        {"MAIN", "name", u8"上海"_gbk},
        {"main", "COUNT", "42"},
        {"Main", "Empty", ""},
        {"Main", "Quoted", "  spaced  "},
        {"Main", "Missing", "dflt"},
        {"Nowhere", "Name", "dflt"},
        {GbkLiteral(u8"数据").c_str(), "KEY", "v"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Get(c.section, c.key), c.expected) << c.section << "/" << c.key;
    EXPECT_EQ(Get("Main", "Name", "d", "..\\cfg\\absent.ini"), "d");
    EXPECT_EQ(Get("Main", "Missing", nullptr), "");
    EXPECT_EQ(GetPrivateProfileString(std::string("main"), "count", "d", std::string(kFile)), "42");
}

TEST_F(Ini, CutsValuesToTheBuffer)
{
    char buf[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(GetPrivateProfileString("Main", "Long", "", buf, sizeof buf, kFile), 3u);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(GetPrivateProfileString("Main", "Long", "", buf, 0, kFile), 0u);
}

TEST_F(Ini, ReadsTheLeadingSignedNumber)
{
    struct Case {
        const char* key;
        int def;
        int expected;
    } cases[] = {
        {"Count", 5, 42}, {"Neg", 5, -17}, {"Plus", 5, 8},
        {"Name", 5, 0},   // not a number
        {"Empty", 5, 5},  // nothing there
        {"Missing", 7, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPrivateProfileInt("Main", c.key, c.def, kFile), c.expected) << c.key;
    EXPECT_EQ(GetPrivateProfileInt("Main", "Count", 1, "..\\cfg\\absent.ini"), 1);
}

TEST_F(Ini, ListsSectionAndKeyNames)
{
    EXPECT_EQ(List(nullptr), std::string("Main\0", 5) + u8"数据"_gbk + std::string("\0\0", 2));
    EXPECT_EQ(List("main"), std::string("Name\0Count\0Neg\0Plus\0Empty\0Quoted\0Long\0\0", 39));
    EXPECT_EQ(List("Nowhere"), std::string("\0", 1));
    // Cut: the list ends with two NULs and size - 2 comes back.
    std::vector<char> buf(8, 'x');
    EXPECT_EQ(GetPrivateProfileString("Main", nullptr, nullptr, buf.data(), 8, kFile), 6u);
    EXPECT_EQ(std::string(buf.data(), 8), std::string("Name\0C\0\0", 8));
    char names[64];
    EXPECT_EQ(GetPrivateProfileSectionNames(names, sizeof names, kFile), 5u + 5u);
}

TEST_F(Ini, WritesKeepEverythingElseInPlace)
{
    ASSERT_TRUE(WritePrivateProfileString("MAIN", "count", "43", kFile));
    ASSERT_TRUE(WritePrivateProfileString("Main", "New", "n", kFile));
    ASSERT_TRUE(WritePrivateProfileString(GbkLiteral(u8"数据").c_str(), "Other", GbkLiteral(u8"中").c_str(), kFile));
    std::string expected = Sample();
    expected.replace(expected.find("Count=42"), 8, "Count=43");
    expected.insert(expected.find("\r\n\r\n[") + 2, "New=n\r\n");
    expected += "Other=" + u8"中"_gbk + "\r\n";
    EXPECT_EQ(OnDisk(), expected);
    EXPECT_EQ(Get("main", "count"), "43");
}

TEST_F(Ini, NullValueDeletesKeyAndNullKeyDeletesSection)
{
    ASSERT_TRUE(WritePrivateProfileString("main", "NEG", nullptr, kFile));
    EXPECT_EQ(Get("Main", "Neg"), "dflt");
    ASSERT_TRUE(WritePrivateProfileString("Main", nullptr, nullptr, kFile));
    EXPECT_EQ(OnDisk(), "; settings\r\n[" + u8"数据"_gbk + "]\r\nKey=v\r\n");
    // Deleting what is not there changes nothing and creates no file.
    EXPECT_TRUE(WritePrivateProfileString("Main", "X", nullptr, "..\\cfg\\none.ini"));
    EXPECT_TRUE(WritePrivateProfileString("Main", nullptr, nullptr, "..\\cfg\\none.ini"));
    EXPECT_FALSE(dir.Exists("cfg/none.ini"));
}

TEST_F(Ini, WriteCreatesFileAndSection)
{
    ASSERT_TRUE(WritePrivateProfileString("S", "K", "1", "..\\user\\new.ini"));
    ASSERT_TRUE(WritePrivateProfileString("T", "K", "2", "..\\user\\new.ini"));
    EXPECT_EQ(dir.Read("user/new.ini"), "[S]\r\nK=1\r\n\r\n[T]\r\nK=2\r\n");
    EXPECT_EQ(GetPrivateProfileInt("t", "k", 0, "..\\user\\NEW.ini"), 2);
    // A file in a folder that does not exist cannot be written.
    EXPECT_FALSE(WritePrivateProfileString("S", "K", "1", "..\\nofolder\\x.ini"));
}

TEST_F(Ini, KeepsUnixLineEnds)
{
    dir.Write("cfg/lf.ini", "[A]\nx=1\n");
    ASSERT_TRUE(WritePrivateProfileString("A", "y", "2", "..\\cfg\\lf.ini"));
    EXPECT_EQ(dir.Read("cfg/lf.ini"), "[A]\nx=1\ny=2\n");
}

TEST_F(Ini, RefusesTextThatWouldAddLines)
{
    const std::string before = OnDisk();
    EXPECT_FALSE(WritePrivateProfileString("Main", "Count", "1\r\n[Evil]\r\nx=1", kFile));
    EXPECT_FALSE(WritePrivateProfileString("Main", "a\nb", "1", kFile));
    EXPECT_FALSE(WritePrivateProfileString("Ma]in", "a", "1", kFile));
    EXPECT_FALSE(WritePrivateProfileString("Main", "a=b", "1", kFile));
    EXPECT_EQ(OnDisk(), before);
}

TEST_F(Ini, ReadsAndReplacesWholeSections)
{
    char buf[128];
    uint32_t n = GetPrivateProfileSection(GbkLiteral(u8"数据").c_str(), buf, sizeof buf, kFile);
    EXPECT_EQ(std::string(buf, n + 1), std::string("Key=v\0\0", 7));
    ASSERT_TRUE(WritePrivateProfileSection("MAIN", "a=1\0b=2\0", kFile));
    EXPECT_EQ(OnDisk(), "; settings\r\n[Main]\r\na=1\r\nb=2\r\n\r\n[" + u8"数据"_gbk + "]\r\nKey=v\r\n");
    ASSERT_TRUE(WritePrivateProfileSection("New", "c=3\0", kFile));
    EXPECT_EQ(Get("new", "C"), "3");
    ASSERT_TRUE(WritePrivateProfileSection("New", nullptr, kFile));
    EXPECT_EQ(Get("new", "C"), "dflt");
}

TEST_F(Ini, SeesChangesMadeBehindItsBack)
{
    // Same size, same inode, within the same clock tick: the cache must not
    // hide the new value.
    EXPECT_EQ(Get("Main", "Count"), "42");
    std::string changed = Sample();
    changed.replace(changed.find("Count=42"), 8, "Count=24");
    dir.Write("cfg/test.ini", changed);
    EXPECT_EQ(Get("Main", "Count"), "24");
    dir.Write("cfg/test.ini", "[Main]\r\nCount=7\r\n");
    EXPECT_EQ(GetPrivateProfileInt("Main", "Count", 0, kFile), 7);
    std::remove(dir.Path("cfg/test.ini").c_str());
    EXPECT_EQ(Get("Main", "Count"), "dflt");
}

TEST_F(Ini, SeesRewritesThatKeepSizeAndModificationTime)
{
    // Once the cache trusts the file, a copy that keeps the old time must
    // still be noticed.
    struct stat st;
    ASSERT_EQ(stat(dir.Path("cfg/test.ini").c_str(), &st), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(Get("Main", "Count"), "42");
    EXPECT_EQ(Get("Main", "Count"), "42");
    std::string changed = Sample();
    changed.replace(changed.find("Count=42"), 8, "Count=24");
    dir.Write("cfg/test.ini", changed);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, dir.Path("cfg/test.ini").c_str(), times, 0), 0);
    EXPECT_EQ(Get("Main", "Count"), "24");
}

// A downloaded file takes the server's date, which may lie past 2262, beyond
// nanoseconds in 64 bits; such a file and its folder read as any other.
TEST_F(Ini, ReadsFilesAndFoldersDatedPast2262)
{
    const struct timespec far[2] = {{0, UTIME_OMIT}, {time_t(13'000'000'000), 0}}; // in the 2380s
    auto dateFar = [&] {
        return utimensat(AT_FDCWD, dir.Path("cfg/test.ini").c_str(), far, 0) == 0 &&
               utimensat(AT_FDCWD, dir.Path("cfg").c_str(), far, 0) == 0;
    };
    if (!dateFar())
        GTEST_SKIP() << "the file system keeps no such date";
    EXPECT_EQ(Get("Main", "Count"), "42");
    std::string changed = Sample();
    changed.replace(changed.find("Count=42"), 8, "Count=24");
    dir.Write("cfg/test.ini", changed);
    ASSERT_TRUE(dateFar());
    EXPECT_EQ(Get("Main", "Count"), "24");
}

TEST_F(Ini, ConcurrentWritersLoseNoKey)
{
    constexpr int kThreads = 4, kKeys = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int k = 0; k < kKeys; ++k) {
                std::string key = "K" + std::to_string(t) + "_" + std::to_string(k);
                WritePrivateProfileString("Many", key.c_str(), std::to_string(k).c_str(), kFile);
                GetPrivateProfileInt("Main", "Count", 0, kFile);
            }
        });
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        for (int k = 0; k < kKeys; ++k) {
            std::string key = "K" + std::to_string(t) + "_" + std::to_string(k);
            EXPECT_EQ(GetPrivateProfileInt("Many", key.c_str(), -1, kFile), k) << key;
        }
}

} // namespace

namespace {

TEST_F(Ini, SecondBytesOfGbkCharactersAreNotFoldedOrSplit)
{
    // 0x81 0x5D ends in ']' and 0x81 0x41 / 0x81 0x61 differ only in an
    // ASCII letter's case: all are distinct Chinese characters.
    const char* section = "s\x81\x5D";
    ASSERT_TRUE(WritePrivateProfileString(section, "\x81\x41", "upper", kFile));
    ASSERT_TRUE(WritePrivateProfileString(section, "\x81\x61", "lower", kFile));
    EXPECT_EQ(Get("S\x81\x5D", "\x81\x41"), "upper");
    EXPECT_EQ(Get(section, "\x81\x61"), "lower");
}

} // namespace
