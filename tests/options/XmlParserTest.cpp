/*
 * Checks the reader of option files, from the text on disk to the attributes handed to callers. A
 * file is parsed into a market name, a date and a table of items by code, which GetAttribute then
 * queries; a refused text leaves an error with its reason, line and column. Readers keep their
 * state, so the tests that try several texts in a loop make a new one for each. The last tests
 * cover the conversion underneath, from UTF-8 bytes to wide characters and to the local code page.
 */
#include "options/OptionsXMLParser.h"

#include "platform/Text.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using UtilitySpace::CommonParser;
using UtilitySpace::OptionsXMLParser;

namespace {

class XmlFileTest : public ProgramFolderTest {
protected:
    // Writes the text as bin/x.xml and parses it with a new reader.
    bool Parse(const std::string& text)
    {
        // The reader looks names up in the bin folder, so the path written has bin/ in front and
        // the name parsed has not.
        dir.Write("bin/x.xml", text);
        return reader.ParseFile("x.xml");
    }
    // The test framework builds a new fixture object for each test, so the reader starts out fresh
    // there. A second Parse() within one test would reuse it.
    OptionsXMLParser reader;
};

// Position decides what counts: a Class directly under Root and an Item directly under Root/List.
// The item in Group, the item outside the list and the Class inside a list are there to be
// ignored.
TEST_F(XmlFileTest, ReadsMarketDateAndItemsAtTheirPaths)
{
    ASSERT_TRUE(Parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<Root>\n"
                      "  <Class Market=\"大商所\" DateTime=\"2024-03-15 09:30:00\" Other=\"x\"/>\n"
                      "  <List>\n"
                      "    <Item Code=\"m1409\" T3003=\"0\" T3006=\"10\"/>\n"
                      "    <Item Code=\"ab1409\" T3003=\"1\" T3006=\"5\"/>\n"
                      "    <Item Code=\"ab1409\" T3003=\"2\"/>\n"
                      "    <Item T3003=\"1\"/>\n"
                      "    <Group><Item Code=\"deep\" T3003=\"0\"/></Group>\n"
                      "  </List>\n"
                      "  <Item Code=\"outside\" T3003=\"0\"/>\n"
                      "  <List><Class Market=\"inner\" DateTime=\"2000-01-01 00:00:00\"/></List>\n"
                      "</Root>\n"));
    // The file is UTF-8, but the name is held in the local code page.
    EXPECT_EQ(reader.marketName, u8"大商所"_gbk);
    EXPECT_EQ(reader.dateTime, CTimeFields(2024, 3, 15, 9, 30, 0));
    EXPECT_EQ(reader.GetAttribute("m1409", "T3006"), "10");
    // The later item of a code replaces the earlier one whole.
    EXPECT_EQ(reader.GetAttribute("ab1409", "T3003"), "2");
    EXPECT_EQ(reader.GetAttribute("ab1409", "T3006"), "");
    EXPECT_EQ(reader.GetAttribute("", "T3003"), "1");
    EXPECT_EQ(reader.GetAttribute("deep", "T3003"), "");
    EXPECT_EQ(reader.GetAttribute("outside", "T3003"), "");
    EXPECT_EQ(reader.GetAttribute("missing", "Code"), "");
    // An empty path at the end shows that the elements opened on the way were all left again.
    EXPECT_EQ(reader.Path(), "");
    EXPECT_EQ(reader.Error(), 0);
}

TEST_F(XmlFileTest, OnlyAFullDateTimeReplacesTheDate)
{
    // In turn these lack the time, lack the seconds, use slashes, or carry a third word. The file
    // itself still parses; only the date keeps its default.
    const char* texts[] = {"2024-03-15", "2024-03-15 09:30", "2024/03/15 09:30:00", "2024-03-15 09:30:00 extra"};
    for (const char* text : texts) {
        OptionsXMLParser fresh;
        dir.Write("bin/d.xml", std::string("<Root><Class DateTime=\"") + text + "\"/></Root>");
        ASSERT_TRUE(fresh.ParseFile("d.xml")) << text;
        EXPECT_EQ(fresh.dateTime, CTimeFields()) << text;
    }
    // Fields read like atol: the leading number, 0 without one.
    ASSERT_TRUE(Parse("<Root><Class DateTime=\"2024-3x-y 7:05:59s\"/></Root>"));
    // 3x reads as 3, y as 0 and 59s as 59. The fields are not checked for range, so day 0 is
    // stored.
    EXPECT_EQ(reader.dateTime, CTimeFields(2024, 3, 0, 7, 5, 59));
}

TEST_F(XmlFileTest, AFileOfExactlyOneChunkIsParsed)
{
    const std::string head = "<Root><List><Item Code=\"a\" Pad=\"";
    const std::string tail = "\"/></List></Root>";
    // Head and tail take 32 and 17 characters, so 975 of padding bring the text to 1024. At
    // exactly that size a full read does not reveal that the file has ended.
    const std::string text = head + std::string(1024 - head.size() - tail.size(), 'x') + tail;
    ASSERT_EQ(text.size(), 1024u);
    ASSERT_TRUE(Parse(text));
    EXPECT_EQ(reader.GetAttribute("a", "Pad").size(), 1024 - head.size() - tail.size());
}

TEST_F(XmlFileTest, MissingFileIsNoErrorOfTheText)
{
    // The false return alone does not give the cause: Error() stays 0 for a file that is not there
    // and is 1 for a refused text.
    EXPECT_FALSE(reader.ParseFile("none.xml"));
    EXPECT_EQ(reader.Error(), 0);
}

// Damaged and hostile files are refused where the trouble is, and whatever
// came before in the file goes with the reader, not into anyone's data.
TEST_F(XmlFileTest, MalformedAndHostileFilesAreRefusedWithTheirPlace)
{
    std::string deep = "<Root>\n";
    for (int i = 0; i < 100; ++i)
        deep += "<a>";
    // The length limit lies between the 975 characters accepted in the chunk test and these 5000.
    std::string huge = "<Root>\n<List>\n<Item Code=\"x\" T3003=\"" + std::string(5000, '1') + "\"/>";
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE Root [\n<!ENTITY a \"aaaaaaaaaa\">\n"
                         "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n]>\n<Root>&b;</Root>";
    const struct {
        const char* what;
        std::string text;
        int line;
        const char* reason;
    } cases[] = {
        {"nesting", deep, 2, "nested too deep"},
        {"attribute", huge, 3, "attribute T3003 too long"},
        {"entities", laughs, 3, "entity declarations"},
        {"unclosed", "<Root>\n<List>\n<Item Code=\"a\">\n</List>", 4, "mismatched tag"},
        {"two roots", "<Root/>\n<Root/>", 2, "junk after document element"},
        {"encoding", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><Root/>", 1, "unknown encoding"},
    };
    for (const auto& c : cases) {
        OptionsXMLParser fresh;
        dir.Write("bin/bad.xml", c.text);
        EXPECT_FALSE(fresh.ParseFile("bad.xml")) << c.what;
        // The error code is the same for all six cases; only the reason text tells them apart.
        EXPECT_EQ(fresh.Error(), 1) << c.what;
        EXPECT_EQ(fresh.ErrorLine(), c.line) << c.what;
        EXPECT_NE(fresh.ErrorText().find(c.reason), std::string::npos) << c.what << ": " << fresh.ErrorText();
        EXPECT_NE(fresh.ErrorText().find("line " + std::to_string(c.line) + ", column "), std::string::npos)
            << c.what;
    }
}

TEST(Utf8Text, EveryWellFormedSequenceIsDecoded)
{
    // One sequence of each length from one to four bytes; C3 97, for example, gives 0xC0 + 0x17 =
    // U+00D7.
    EXPECT_EQ(CommonParser::Utf8ToWide("a\xC3\x97\xE4\xB8\xAD\xF0\xA0\xAE\xB7z"),
              (std::u32string{U'a', U'\u00D7', U'\u4E2D', U'\U00020BB7', U'z'}));
    // Bad bytes are dropped without a replacement character, and decoding resumes at the next good
    // one: a lead byte cut short by z does not swallow the z. ED A0 80 would be U+D800 and F4 90
    // 80 80 would be U+110000, neither of which UTF-8 may encode.
    const struct {
        const char* what;
        std::string bytes;
        std::u32string wide;
    } dropped[] = {
        {"stray continuation", "a\x80z", U"az"},
        {"lead at the end", "a\xE4\xB8", U"a"},
        {"lead before ASCII", "\xE4z", U"z"},
        {"overlong", "\xC0\x80z", U"z"},
        {"surrogate", "\xED\xA0\x80z", U"z"},
        {"past U+10FFFF", "\xF4\x90\x80\x80z", U"z"},
        {"five-byte lead", "\xF8\x88\x80\x80\x80z", U"z"},
    };
    for (const auto& c : dropped)
        EXPECT_EQ(CommonParser::Utf8ToWide(c.bytes), c.wide) << c.what;
}

TEST(Utf8Text, AttributesComeInTheLocalCodePage)
{
    UtilitySpace::Attributes a{{"two", "\xC3\x97"}, {"three", "期权"}, {"four", "x\xF0\xA0\xAE\xB7y"}, {"bad", "a\xFF"}};
    EXPECT_EQ(CommonParser::GetAttributeText(a, "two"), "\xA1\xC1"); // the multiplication sign
    EXPECT_EQ(CommonParser::GetAttributeText(a, "three"), u8"期权"_gbk);
    // A character the local code page cannot hold is shown as such, not lost.
    EXPECT_EQ(CommonParser::GetAttributeText(a, "four"), "x?y");
    // Unlike a character the code page lacks, a byte that cannot be decoded leaves no mark.
    EXPECT_EQ(CommonParser::GetAttributeText(a, "bad"), "a");
    EXPECT_EQ(CommonParser::GetAttributeText(a, "none"), "");
}

} // namespace
