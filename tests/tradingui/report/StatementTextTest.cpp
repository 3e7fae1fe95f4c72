/*
 * Checks the helpers for statement text: blanks and substrings, decimal numbers, the scan over
 * bar-separated columns and the source of lines. A number that cannot be read stops the scan and
 * leaves the caller's field as it was. A long run of empty lines or an overlong line ends the
 * reading.
 */
#include "support/TempFolder.h"
#include "tradingui/report/PipeScan.h"
#include "tradingui/report/StatementLines.h"
#include "tradingui/report/StatementText.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(StatementText, BlankHelpers)
{
    char buf[64];
    EXPECT_EQ(RemoveBlanks(buf, " a b\t c "), 3);
    EXPECT_STREQ(buf, "abc");
    CollapseBlanks('|', buf, "a  b\t\tc d");
    EXPECT_STREQ(buf, "a|b|c|d");

    struct Case {
        const char* src;
        int start, len;
        const char* want;
    } cases[] = {
        {"abcdef", 0, 3, "abc"}, {"abcdef", 2, 2, "cd"}, {"abcd", 2, 2, " "}, {"abcd", 4, 2, " "}, {"abcd", 0, 2, "ab"},
    };
    // A piece that reaches the end of its text comes back as one blank: in abcd, start 2 and
    // length 2 end at 4, the length of the text. The same piece of abcdef stops short of the end
    // and gives cd.
    for (const Case& c : cases) {
        char d[16] = {};
        CopySubstring(d, c.src, c.start, c.len);
        EXPECT_STREQ(d, c.want) << c.src << " " << c.start;
    }
}

TEST(StatementText, NumbersAreFiniteDecimals)
{
    // read counts the characters used, a leading blank included. A dangling exponent is not used,
    // so 2e reads 1 character, and 0x1p3 stops after its 0. A number that overflows, such as
    // 1e999, uses nothing and gives 0.
    const struct {
        const char* text;
        size_t read;
        double value;
    } cases[] = {
        {" 123.5|", 6, 123.5}, {"-0.25", 5, -0.25}, {"+7", 2, 7}, {".5x", 2, 0.5}, {"1e3 ", 3, 1000},
        {"2e", 1, 2},          {"5.", 2, 5},        {"nan", 0, 0}, {"-inf", 0, 0}, {"infinity", 0, 0},
        {"1e999", 0, 0},       {"-1e999", 0, 0},    {"0x1p3", 1, 0}, {"", 0, 0},   {"-", 0, 0},
        {".", 0, 0},
    };
    for (const auto& c : cases) {
        double v = 0;
        EXPECT_EQ(ReadStatementNumber(c.text, v), c.read) << c.text;
        EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        EXPECT_DOUBLE_EQ(StatementNumber(c.text), c.value) << c.text;
    }
    double kept = 4;
    PipeScan scan("nan|5");
    scan.Number(kept);
    EXPECT_FALSE(scan.Ok());
    EXPECT_EQ(kept, 4);
}

TEST(StatementText, PipeScanCutsLongColumnsAndStopsAtTheFirstMissingOne)
{
    // The array size sets the cut: a has room for ABC and the terminator. The scan goes on behind
    // the next bar, so b still gets xy.
    char a[4] = {}, b[8] = {};
    double x = -1;
    int32_t n = -1;
    PipeScan scan("ABCDEFG|xy|1.5|7");
    scan.Text(a);
    scan.Text(b);
    scan.Number(x);
    scan.Int(n);
    EXPECT_STREQ(a, "ABC");
    EXPECT_STREQ(b, "xy");
    EXPECT_EQ(x, 1.5);
    EXPECT_EQ(n, 7);

    // An empty column ends the scan; later fields keep their values.
    PipeScan gap("a||3");
    char c[4] = {}, d[4] = "z";
    int32_t m = 0;
    gap.Text(c);
    gap.Text(d);
    gap.Int(m);
    EXPECT_STREQ(c, "a");
    EXPECT_STREQ(d, "z");
    EXPECT_EQ(m, 0);
    EXPECT_FALSE(gap.Ok());
}

TEST(StatementText, LinesEndAfterFiftyEmptyOrAnOverlongLine)
{
    TempFolder dir;
    std::string text = "one\r\n.two\r\n";
    // Lines of blanks are skipped as empty: 49 in a row are still passed over, while the 50 after
    // three end the reading before lost.
    for (int i = 0; i < 49; ++i)
        text += "  \r\n";
    text += "three\r\n";
    for (int i = 0; i < 50; ++i)
        text += "\n";
    text += "lost\n";
    dir.Write("a.txt", text);
    std::string line;
    std::vector<std::string> got;
    StatementLines lines(dir.Path("a.txt").c_str(), 200, true);
    while (lines.Next(line))
        got.push_back(line);
    EXPECT_EQ(got, (std::vector<std::string>{"one", "two", "three"}));

    // With a limit of 200 a line of 199 characters is returned. One of 200 ends the reading, so
    // after is not reached.
    dir.Write("b.txt", "short\n" + std::string(199, 'y') + "\n" + std::string(200, 'x') + "\nafter\n");
    got.clear();
    StatementLines longLine(dir.Path("b.txt").c_str(), 200, false);
    while (longLine.Next(line))
        got.push_back(line);
    EXPECT_EQ(got, (std::vector<std::string>{"short", std::string(199, 'y')}));

    StatementLines missing(dir.Path("none.txt").c_str(), 200, false);
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_FALSE(missing.Next(line));
}
