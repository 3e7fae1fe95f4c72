/*
 * Checks the file and folder helpers, the byte-string helpers and two small calculations for
 * prices and ticks. The helpers that touch the disk run in a program folder set up by the fixture:
 * they are given backslash paths, often in another letter case, and the outcome is checked through
 * the fixture or std::filesystem rather than through the helper alone. The rest are mostly tables
 * of inputs and expected results.
 */
#include "foundation/FileHelpers.h"
#include "platform/Text.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

namespace {

namespace fs = std::filesystem;

// The low bits tell reading (1) from writing (2), and a plus sets both; 0x20 marks appending and
// 0x10 stands unless a b is among the first three characters. So "a+" gives 0x20 + 0x10 + 3 =
// 0x33, while in "r+xb" the b comes fourth and the result stays 0x13. An unknown or empty mode
// counts as "r".
TEST(FileMode, ParsesTheFirstThreeCharacters)
{
    struct Case {
        const char* mode;
        int flags;
    } cases[] = {
        {"r", 0x11}, {"rb", 0x01}, {"w", 0x12}, {"wb", 0x02}, {"a", 0x32}, {"ab", 0x22},
        {"r+", 0x13}, {"w+b", 0x03}, {"a+", 0x33}, {"W+B", 0x03}, {"x", 0x11}, {"", 0x11},
        {"rtb", 0x01}, {"r+xb", 0x13},
    };
    for (const Case& c : cases) {
        // No case expects -1, so a call that leaves the flags unset fails.
        int flags = -1;
        ParseFileMode(c.mode, &flags);
        EXPECT_EQ(flags, c.flags) << c.mode;
    }
}

using FileLayer = ProgramFolderTest;

TEST_F(FileLayer, OpeningForWritingKeepsTheContentUntilTruncated)
{
    dir.Write("user/f.dat", std::string(100, 'a'));
    int h = EFileOpen("..\\user\\F.DAT", "wb");
    ASSERT_GT(h, 0);
    // The result counts bytes, not items: 5 times 2 is 10. The other 90 bytes stay, as opening
    // with "wb" does not empty the file.
    EXPECT_EQ(EFileWrite(h, "0123456789", 5, 2), 10);
    EXPECT_EQ(EFileSize(h), 100);
    EFileClose(h);
    EXPECT_EQ(dir.Read("user/f.dat"), "0123456789" + std::string(90, 'a'));

    // A writer that replaces the content cuts the old tail off.
    h = EFileOpen("..\\user\\f.dat", "w");
    EXPECT_EQ(EFileWrite(h, "xyz", 1, 3), 3);
    EXPECT_EQ(EFileTruncate(h, 3), 3);
    EFileClose(h);
    EXPECT_EQ(dir.Read("user/f.dat"), "xyz");
}

TEST_F(FileLayer, OpenModesCreateAppendAndRefuse)
{
    EXPECT_EQ(EFileOpen("..\\user\\r.dat", "r"), -1);
    for (const char* mode : {"w", "a", "r+"}) {
        // The plus is spelled p in the file name, giving w.dat, a.dat and rp.dat.
        std::string name = std::string("..\\user\\") + mode[0] + (mode[1] ? "p" : "") + ".dat";
        int h = EFileOpen(name.c_str(), mode);
        EXPECT_GT(h, 0) << mode;
        EFileClose(h);
        EXPECT_EQ(EFileAccess(name.c_str(), 0), 0) << mode;
    }
    EXPECT_EQ(EFileOpen(nullptr, "r"), -1);
    EXPECT_EQ(EFileOpen("", "w"), -1);
    // The loop above has already made w.dat, so it is the null mode that is refused.
    EXPECT_EQ(EFileOpen("..\\user\\w.dat", nullptr), -1);
    EXPECT_EQ(EFileOpen("..\\none\\x.dat", "w"), -1);

    dir.Write("user/log.txt", "one\n");
    int h = EFileOpen("..\\user\\log.txt", "a");
    EXPECT_EQ(EFileWrite(h, "two\n", 4, 1), 4);
    EFileClose(h);
    EXPECT_EQ(dir.Read("user/log.txt"), "one\ntwo\n");

    h = EFileOpen("..\\user\\log.txt", "rb");
    EXPECT_EQ(EFileWrite(h, "x", 1, 1), 0); // read only
    EXPECT_EQ(EFileSeek(h, -1, 0), -1);
    // The file holds 8 bytes, so two back from the end is offset 6, and the next read gets 2 of
    // the 8 bytes it asks for.
    EXPECT_EQ(EFileSeek(h, -2, 2), 6);
    char buf[8] = {};
    EXPECT_EQ(EFileRead(h, buf, 1, 8), 2); // what is left
    EXPECT_EQ(EFileRead(h, buf, 1, 8), 0);
    EXPECT_EQ(EFileTruncate(h, -1), -1);
    EFileClose(h);
    // A failed open returns -1, so callers may hand that straight to the close, size and read
    // calls.
    EFileClose(-1);
    EFileClose(0);
    EXPECT_EQ(EFileSize(-1), 0);
    EXPECT_EQ(EFileRead(-1, buf, 1, 1), 0);
    EXPECT_EQ(EFileAccess("..\\user\\none", 0), -1);
    // Mode 6 asks for reading and writing, mode 0 only whether the file exists.
    EXPECT_EQ(EFileAccess("..\\USER\\LOG.TXT", 6), 0);
}

using Folders = ProgramFolderTest;

TEST_F(Folders, MakeDirPathCreatesParentsAndReportsFailure)
{
    EXPECT_TRUE(MakeDirPath("..\\a\\b\\c"));
    EXPECT_TRUE(fs::is_directory(dir.Path("a/b/c")));
    EXPECT_TRUE(MakeDirPath("..\\A\\B\\c\\")); // exists in another case
    EXPECT_TRUE(MakeDirPath((dir.Root() + "/abs/x").c_str()));
    EXPECT_TRUE(fs::is_directory(dir.Path("abs/x")));

    // 癨 ends in the byte of a backslash: one folder, not two.
    std::string gbk = "..\\" + Utf8ToGbk("癨") + "x\\y";
    EXPECT_TRUE(MakeDirPath(gbk.c_str()));
    EXPECT_TRUE(fs::is_directory(dir.Path("癨x/y")));

    std::string tooLong = "..\\" + std::string(1017, 'n');
    ASSERT_EQ(tooLong.size(), 1020u);
    EXPECT_FALSE(MakeDirPath(tooLong.c_str()));
    EXPECT_FALSE(fs::exists(dir.Path("n")));

    // A file stands where a folder is needed: nothing can be made.
    dir.Write("user/file", "x");
    EXPECT_FALSE(MakeDirPath("..\\user\\file\\sub"));
    // False for a plain file as well as for a missing path, so false does not mean that the name
    // is free.
    EXPECT_FALSE(IsDirectory("..\\user\\file"));
    EXPECT_TRUE(IsDirectory("..\\USER"));
    EXPECT_FALSE(IsDirectory("..\\none"));
}

TEST_F(Folders, DeleteDirTreeRemovesEverythingButWhatLinksPointTo)
{
    dir.Write("user/t/a.txt", "a");
    dir.Write("user/t/s1/s2/b.txt", "b");
    dir.Write("user/t/.hidden", "h");
    dir.Write("cfg/keep.ini", "k");
    // The link leads out of the tree: the deletion must remove the link itself and not descend
    // into it, or keep.ini would be lost.
    fs::create_directory_symlink(dir.Cfg(), dir.Path("user/t/link"));
    EXPECT_EQ(DeleteDirTree("..\\user\\T"), 1);
    EXPECT_FALSE(fs::exists(dir.Path("user/t")));
    EXPECT_EQ(dir.Read("cfg/keep.ini"), "k");
    EXPECT_EQ(DeleteDirTree("..\\user\\t"), 0);
}

TEST(BufferText, CopiesIntoFixedBuffers)
{
    char buf[4] = {'x', 'x', 'x', 'x'};
    // One of the four bytes is for the NUL, and the result is the number of bytes copied without
    // it.
    EXPECT_EQ(CopyAnsiToBuffer("abcdef", buf, 4), 3);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(CopyAnsiToBuffer("", buf, 4), 0);
    EXPECT_STREQ(buf, "");
    buf[0] = 'x';
    // With no room at all not even a NUL is written, so the x must survive.
    EXPECT_EQ(CopyAnsiToBuffer("abc", buf, 0), 0);
    EXPECT_EQ(CopyAnsiToBuffer("abc", buf, -5), 0);
    EXPECT_EQ(buf[0], 'x');

    const std::string big(600, 'z');
    const char* s = AnsiToStaticChars(big);
    EXPECT_EQ(std::string(s), std::string(511, 'z'));
    // Each call overwrites the text of the one before, so a caller must use or copy the result
    // before the next call.
    EXPECT_EQ(AnsiToStaticChars("ab"), s); // one shared buffer
    EXPECT_STREQ(s, "ab");
}

TEST(BufferText, ACutKeepsDoubleByteCharactersWhole)
{
    const std::string name = u8"上海期货"_gbk; // four characters of two bytes
    struct Case {
        std::string text;
        int size;
        std::string kept;
    } cases[] = {
        {name, 9, name},                      // fits with its NUL
        {name, 8, name.substr(0, 6)},         // one byte short: the last character goes whole
        {name, 4, name.substr(0, 2)},
        {name, 2, ""},                        // no room for a whole character
        {"a" + name, 5, "a" + name.substr(0, 2)},
        {"ab" + name, 4, "ab"},
        {name, 3, name.substr(0, 2)},         // a trail byte of 0x81 or more ends a character too
        {"\x81\x40\x81\x40", 4, "\x81\x40"}, // a trail byte in the ASCII range is no character
        {name + "xyz", 10, name + "x"},
    };
    for (const Case& c : cases) {
        char buf[16];
        // The filler makes a missing NUL show: the text read back would run on into the x bytes.
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(CopyAnsiToBuffer(c.text, buf, c.size), int(c.kept.size())) << c.size;
        EXPECT_EQ(std::string(buf), c.kept) << c.size;
    }
    const std::string long_name = "z" + std::string(600, '\xd6'); // 'z' then 300 characters
    // 511 bytes hold the z and 255 whole characters. With two letters in front, 511 would split a
    // character, so the cut falls back to 2 + 254 * 2 = 510.
    EXPECT_EQ(std::string(AnsiToStaticChars(long_name)).size(), 511u);
    EXPECT_EQ(std::string(AnsiToStaticChars("zz" + long_name.substr(1))).size(), 510u);
}

// Control characters count as blanks too: 0x7F goes at the front and 0x01 at the end. The bytes of
// a double-byte character do not.
TEST(BufferText, TrimsBlanks)
{
    const std::string gbk = Utf8ToGbk("中");
    struct Case {
        std::string in, left, right, both;
    } cases[] = {
        {"  a b  ", "a b  ", "  a b", "a b"},
        {" \t\r\n ", "", "", ""},
        {"\x7f" "x\x01", "x\x01", "\x7fx", "x"},
        {gbk + " ", gbk + " ", gbk, gbk},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        // Each trim works in place on a copy of its own. The std::string keeps its old length, so
        // the results are compared as C strings up to the NUL.
        std::string l = c.in, r = c.in, b = c.in;
        TrimLeftSpaces(l.data());
        TrimRightSpaces(r.data());
        TrimSpaces(b.data());
        EXPECT_STREQ(l.c_str(), c.left.c_str()) << c.in;
        EXPECT_STREQ(r.c_str(), c.right.c_str()) << c.in;
        EXPECT_STREQ(b.c_str(), c.both.c_str()) << c.in;
    }
}

// Each ampersand is doubled by itself, even next to another, so running the function twice on one
// text would double it again.
TEST(BufferText, DoublesAmpersands)
{
    for (auto [in, out] : {std::pair<std::string, std::string>{"A&B", "A&&B"}, {"&&", "&&&&"}, {"none", "none"},
                           {"&", "&&"}}) {
        DoubleAmpersands(in);
        EXPECT_EQ(in, out);
    }
}

TEST(PriceAndTick, ScaleRatioToPrice)
{
    struct Case {
        double a, b, price, expected;
    } cases[] = {
        {8, 792, 9.8, 9.9},   // 99 divided by ten once
        {2, 3, 9.8, 15},      // 1.5 multiplied by ten once
        {0.05, 3, 9.8, 9.8},  // too small a volume
        {2, 0.05, 9.8, 9.8},
        {2, 3, 0.00001, 0.00001},
        {1, 2e15, 9.8, 9.8},
        {1, 4.9, 1, 4.9},     // the window's edges belong to it
        {1, 5, 10, 5},
        {std::numeric_limits<double>::quiet_NaN(), 3, 9.8, 9.8},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ScaleRatioToPrice(c.a, c.b, c.price), c.expected, 1e-9) << c.a << " " << c.b << " " << c.price;
    // Would never settle in the window.
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(ScaleRatioToPrice(1, 3, inf), inf);
}

TEST(PriceAndTick, TickTimeOutsSurviveTheWrap)
{
    // Unsigned subtraction wraps as the tick counter does: 256 - 0xFFFFFF00 is 512. The limit
    // itself counts as elapsed, so 512 passes and 513 does not.
    const uint32_t start = 0xFFFFFFFFu - 255; // 256 ticks before the wrap
    const uint32_t now = 256;                  // 256 ticks after it
    EXPECT_TRUE(IsTickElapsed(start, now, 512));
    EXPECT_FALSE(IsTickElapsed(start, now, 513));
    EXPECT_TRUE(IsTickElapsed(100, 100, 0));
    EXPECT_FALSE(IsTickElapsed(100, 150, 51));
}

} // namespace
