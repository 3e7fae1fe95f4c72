#include "platform/Text.h"

#include <gtest/gtest.h>

#include <thread>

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
    const std::string& a = GbkLiteral(u8"错误");
    EXPECT_EQ(a, Utf8ToGbk("错误"));
    EXPECT_EQ(&a, &GbkLiteral(u8"错误"));
    EXPECT_EQ(u8"错误"_gbk, a);
}

TEST(Text, BadInputIsReplacedNotDropped)
{
    // A lone lead byte of GBK and an unmappable character.
    EXPECT_EQ(GbkToUtf8(std::string("a\x81", 2)), "a\xEF\xBF\xBD");
    EXPECT_EQ(Utf8ToGbk("x\xF0\x9F\x98\x80y"), "x?y");
}

// The converters are kept between calls and threads: a call after a bad one,
// in either direction and on any thread, converts as a first call would.
TEST(Text, EachConversionStartsAfresh)
{
    const std::string zhong = Utf8ToGbk("中");
    const struct {
        std::string gbk, utf8;
    } cases[] = {
        {std::string("a\x81", 2), "a\xEF\xBF\xBD"},  // cut after a lead byte
        {"@" + zhong, "@中"},                            // '@' would end that lead byte: 丂
        {zhong + std::string("\xFF") + zhong, "中\xEF\xBF\xBD中"},
        {"plain", "plain"},
    };
    auto run = [&] {
        for (int round = 0; round < 2; ++round)
            for (const auto& c : cases) {
                EXPECT_EQ(GbkToUtf8(c.gbk), c.utf8);
                EXPECT_EQ(Utf8ToGbk("x\xF0\x9F\x98\x80"), "x?");
            }
    };
    run();
    std::thread other(run);
    other.join();
}

// Texts turned to UTF-16 a character at a time read as the whole text's
// conversion reads them: every byte pair after a lead byte, before a letter,
// a lone lead byte at the end, and the same pairs again on another thread.
TEST(Text, GbkToUtf16ReadsEveryBytePairAsTheWholeConversionDoes)
{
    auto toUtf8 = [](const std::u16string& s) {
        std::string out;
        for (char16_t c : s) {
            if (c < 0x80) {
                out += char(c);
            } else if (c < 0x800) {
                out += char(0xC0 | c >> 6);
                out += char(0x80 | (c & 0x3F));
            } else {
                out += char(0xE0 | c >> 12);
                out += char(0x80 | (c >> 6 & 0x3F));
                out += char(0x80 | (c & 0x3F));
            }
        }
        return out;
    };
    auto check = [&] {
        int differ = 0;
        for (int lead = 0x80; lead <= 0xFF; ++lead)
            for (int trail = 0; trail <= 0xFF; ++trail)
                for (const std::string& text : {std::string{'a', char(lead), char(trail), 'z'}, std::string{char(lead)},
                                                std::string{'a', char(trail), char(lead)}}) {
                    std::u16string units(text.size(), u'\0');
                    const size_t n = GbkToUtf16(text, units.data());
                    ASSERT_NE(n, std::string_view::npos);
                    units.resize(n);
                    differ += toUtf8(units) != GbkToUtf8(text);
                }
        EXPECT_EQ(differ, 0);
    };
    check();
    std::thread other(check);
    other.join();
    std::u16string units(4, u'\0');
    units.resize(GbkToUtf16(Utf8ToGbk("中文"), units.data()));
    EXPECT_EQ(units, u"中文");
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
    const std::string text = u8"ab"_gbk + u8"行情"_gbk;  // 2 + 4 bytes
    struct Case {
        size_t max;
        std::string kept;
    };
    const Case cases[] = {{0, ""}, {2, "ab"}, {3, "ab"}, {4, u8"ab"_gbk + u8"行"_gbk}, {5, u8"ab"_gbk + u8"行"_gbk},
                          {6, text}, {50, text}};
    for (const Case& c : cases)
        EXPECT_EQ(CutGbk(text, c.max), c.kept) << c.max;
    // A lone lead byte at the end counts as one byte.
    EXPECT_EQ(CutGbk("a\x81", 2), "a\x81");
}
