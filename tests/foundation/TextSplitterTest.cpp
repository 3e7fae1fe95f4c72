#include "foundation/TextSplitter.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(SplitText, PiecesQuotesAndEscapes)
{
    using V = std::vector<std::string>;
    struct Case { std::string text, delims; V pieces; bool ok; } cases[] = {
        {"a,,b,", ",", {"a", "b"}, true},
        {",,", ",", {}, true},
        {"", ",", {}, true},
        {"'x,y',z", ",", {"x,y", "z"}, true},
        {"a\\\"b", ",", {"a\"b"}, true},
        {"'abc", ",", {"abc"}, false},
        {"\"\"", ",", {}, true},
        {"ab\"c d\"e", " ", {"abc de"}, true},
        {"a b\tc  d", " \t", {"a", "b", "c", "d"}, true},
        {"\"it's\",x", ",", {"it's", "x"}, true},        // the other quote inside quotes
        {"'a\\'b',c", ",", {"a'b", "c"}, true},          // escaped closing quote
        {"'a\\\"b'", ",", {"a\\\"b"}, true},             // escape of the other quote stays
        {"a\\b\\", ",", {"a\\b\\"}, true},               // a backslash before anything else
        {"a\\,b", ",", {"a\\", "b"}, true},
        {"\\'x,y", ",", {"'x", "y"}, true},             // escaped quote opens nothing
        {"2024-03-05 09:30:00", "- :", {"2024", "03", "05", "09", "30", "00"}, true},
        {"x\"y,z", ",", {"xy,z"}, false},
    };
    for (const Case& c : cases) {
        V out;
        EXPECT_EQ(SplitText(c.text, c.delims, out), c.ok) << c.text;
        EXPECT_EQ(out, c.pieces) << c.text;
    }
}

TEST(SplitText, AppendsToTheList)
{
    std::vector<std::string> out = {"kept"};
    EXPECT_TRUE(SplitText("a;b", ";", out));
    EXPECT_EQ(out, (std::vector<std::string>{"kept", "a", "b"}));
}

TEST(SplitText, ChineseCharactersStayWhole)
{
    // 皘 is B0 7C in GBK: its second byte is '|'. 誠 is D5 5C: its second
    // byte is a backslash.
    const std::string bar = "\xB0\x7C", slash = "\xD5\x5C";
    ASSERT_EQ(GbkToUtf8(bar), "皘");
    ASSERT_EQ(GbkToUtf8(slash), "誠");
    std::vector<std::string> out;
    EXPECT_TRUE(SplitText("IF|" + bar + "x|" + slash + "'|'", "|", out));
    EXPECT_EQ(out, (std::vector<std::string>{"IF", bar + "x", slash + "|"}));

    out.clear();
    const std::string names = u8"沪深300,"_gbk + u8"中证500"_gbk + u8", 黄金"_gbk;
    EXPECT_TRUE(SplitText(names, ", ", out));
    EXPECT_EQ(out, (std::vector<std::string>{u8"沪深300"_gbk, u8"中证500"_gbk, u8"黄金"_gbk}));

    // A high byte that starts no GBK pair is an ordinary byte.
    out.clear();
    EXPECT_TRUE(SplitText("\x81,a", ",", out));
    EXPECT_EQ(out, (std::vector<std::string>{"\x81", "a"}));
}
