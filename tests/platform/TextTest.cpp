#include "platform/Text.h"

#include <gtest/gtest.h>

TEST(Text, GbkRoundTripOfChineseText)
{
    const std::string utf8 = "收到错误的包头 (MakeFrame)";
    std::string gbk = Utf8ToGbk(utf8);
    // 收 is CA D5 in GBK; two bytes per Chinese character.
    ASSERT_GE(gbk.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(gbk[0]), 0xCA);
    EXPECT_EQ(static_cast<unsigned char>(gbk[1]), 0xD5);
    EXPECT_EQ(gbk.size(), 7u * 2 + 12);
    EXPECT_EQ(GbkToUtf8(gbk), utf8);
}

TEST(Text, LiteralIsGbkAndStable)
{
    const std::string& a = GbkLiteral("错误");
    EXPECT_EQ(a, Utf8ToGbk("错误"));
    EXPECT_EQ(&a, &GbkLiteral("错误"));
    EXPECT_EQ("错误"_gbk, a);
}

TEST(Text, BadInputIsReplacedNotDropped)
{
    // A lone lead byte of GBK and an unmappable character.
    EXPECT_EQ(GbkToUtf8(std::string("a\x81", 2)), "a\xEF\xBF\xBD");
    EXPECT_EQ(Utf8ToGbk("x\xF0\x9F\x98\x80y"), "x?y");
}

TEST(Text, AsciiCaseFolding)
{
    EXPECT_TRUE(EqualsNoCase("Setting.INI", "setting.ini"));
    EXPECT_FALSE(EqualsNoCase("abc", "abd"));
    EXPECT_LT(StrICmpAscii("ab", "abc"), 0);
    // Bytes above 0x7F are compared as they are.
    EXPECT_FALSE(EqualsNoCase("\xB4\xED", "\xB4\xCD"));
}

TEST(Text, CutGbkNeverSplitsADoubleByteCharacter)
{
    const std::string text = "ab"_gbk + "行情"_gbk;  // 2 + 4 bytes
    struct Case {
        size_t max;
        std::string kept;
    };
    const Case cases[] = {{0, ""}, {2, "ab"}, {3, "ab"}, {4, "ab"_gbk + "行"_gbk}, {5, "ab"_gbk + "行"_gbk},
                          {6, text}, {50, text}};
    for (const Case& c : cases)
        EXPECT_EQ(CutGbk(text, c.max), c.kept) << c.max;
    // A lone lead byte at the end counts as one byte.
    EXPECT_EQ(CutGbk("a\x81", 2), "a\x81");
}
