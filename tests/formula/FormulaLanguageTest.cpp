/*
 * Checks the formula compiler from source text through to the compiled object: which texts are
 * refused, with what message and byte range, and what an accepted text becomes. A test compiles
 * text into a CKtIndex, then reads either its error fields or its lines, drawings, reference lines
 * and postfix items; one test also calculates over a single bar to compare values. The fixture
 * prepares the markets and instruments that quoted references are looked up in, so it must be
 * filled before a compile that checks codes. Formula text and error messages are GBK inside the
 * engine, so Chinese literals are converted on the way in or out. A last test feeds seeded random
 * fragments to the compiler and checks that a failure points inside the text.
 */
#include <random>
#include <sstream>

#include "FormulaFixture.h"

namespace {

// One refused text with the error expected for it. The position is a zero-based byte offset into
// the formula and the length is in bytes too. The formula is a std::string because some rows are
// built by concatenation, while the message can stay a pointer to a literal.
struct ErrorCase {
    std::string formula;
    const char* message;   // UTF-8
    int pos;
    int len;
};

class FormulaLanguageTest : public FormulaTest {
protected:
    // Both codes are registered before a test body runs. The reference tests depend on this
    // layout: 600000 must be findable in slot 3 and CU1009 in slot 2, while codes such as 999999
    // must stay absent.
    FormulaLanguageTest()
    {
        // The ids deliberately differ from the slot order. If the compiler took a slot number for
        // an exchange, the SH prefix would not lead to slot 3 and the reference test would fail.
        host.markets.resize(4);
        host.markets[3].id = 1000;   // the Shanghai exchange in slot 3, not slot 0
        host.markets[1].id = 1001;
        host.AddInstrument(3, "600000");
        host.AddInstrument(2, "CU1009");
    }

    static CKtIndexParam Param(const char* name, double value)
    {
        // Zero initialisation also terminates the name: strncpy copies at most one byte less than
        // the array, so its last byte stays zero however long the name is.
        CKtIndexParam p{};
        std::strncpy(p.name, name, sizeof p.name - 1);
        p.value = value;
        p.max = 100;
        return p;
    }
};

std::string Repeat(char c, int n) { return std::string(size_t(n), c); }

TEST_F(FormulaLanguageTest, EveryErrorHasItsMessagePositionAndLength)
{
    // Four bytes over the limit of 256, so the same string breaks the limit for drawn text and for
    // picture paths.
    const std::string text260 = Repeat('A', 260);
    // To work out a position, count bytes from zero over the whole text. In "REFLINE:20;
    // REFLINE:50;" the first statement takes bytes 0 to 10 and the blank is byte 11, so the
    // repeated word is at 12 with length 7. An error at the end of the text has length 0 and a
    // position equal to the text's length: "X:(C" gives 4, 0, while "X:(C;" can point at the
    // semicolon and gives 4, 1. Rows that differ by one character usually separate two messages or
    // two positions, so keep both when editing.
    const ErrorCase cases[] = {
        {"", "指标公式不能为空。", 0, 0},
        {"  {only a comment}\r\n", "指标公式不能为空。", 0, 0},
        {",X:1", "语法错误。", 0, 1},
        {"ABCDEFGHIJKLMNOP:1", "变量名太长，名称最长为 15 个字符。", 0, 16},
        {"REFLINE:20; REFLINE:50;", "参考线重复定义。", 12, 7},
        {"N:1", "变量名称与参数名称重复，请使用其它名称。", 0, 1},
        {"A:CLOSE; A:OPEN;", "变量名称与已有变量相同，请使用其它名称。", 9, 1},
        {"X:;", "变量的表达式不能为空。", 0, 1},
        {"X:1)", "语法错误。", 3, 1},
        {"X:CLOSE,STICK ;", "语法错误。", 13, 1},
        {"X:1,DOTTED", "控制符不可识别或不可在此使用。", 4, 6},
        {"X:1,PRECISA", "语法错误。", 10, 1},
        {"X:1,PRECIS7", "此处需要十进制整数，取值范围 0 - 6 。", 10, 1},
        {"X:1,PRECIS2A", "此处需要十进制整数，取值范围 0 - 6 。", 11, 1},
        {"X:1,PRECIS2)", "此处需要十进制整数，取值范围 0 - 6 。", 11, 1},
        {"X:1,PRECIS12345678901", "数值太长。此处取值范围为 0 - 6 。", 10, 11},
        {"X:1,LINETHICK", "语法错误。此处需要十进制整数，取值范围 0 - 7 。", 13, 0},
        {"X:1,LINETHICK8", "此处需要十进制整数，取值范围 0 - 7 。", 13, 1},
        {"X:1,LINETHICK12345678901", "数值太长。此处取值范围为 0 - 7 。", 13, 11},
        {"X:1,COLORPINK", "颜色值格式不正确。", 9, 4},
        {"X:1,COLOR00GG00", "颜色值格式不正确。", 11, 1},
        {"X:1,COLORSYSCOLOR64", "颜色值格式不正确。", 9, 10},
        {"REFLINE:20,A", "设置参考线时必须使用数值。", 11, 1},
        {"REFLINE:20 5", "语法错误，数值格式不正确。", 11, 1},
        {"REFLINE:1.2.3", "语法错误，数值格式不正确。", 8, 5},
        {"DRAWTEXT C>O", "语法错误。", 9, 1},
        {"DRAWTEXT(,C,'A')", "语法错误。", 9, 1},
        {"STICKLINE(C>O,C,O,1)", "函数缺少参数。", 19, 1},
        {"DRAWTEXT(C>O,L,A)", "此处应使用字符串。", 15, 1},
        {"DRAWTEXT(C>O,L,'AB", "表达式意外结束。", 15, 3},
        {"DRAWTEXT(CLOSE>OPEN,LOW,'');", "文字不能为空。", 24, 2},
        {"DRAWBMP(C>O,L,'')", "图片路径不能为空。", 14, 2},
        {"DRAWTEXT(C>O,L,'" + text260 + "')", "文字长度不能超过256（128个汉字）。", 16, 260},
        {"DRAWBMP(C>O,L,'" + text260 + "')", "图片路径长度不能超过 256。", 15, 260},
        {"DRAWICON(CLOSE>OPEN,LOW,15);", "此处需要十进制整数，取值范围 1 - 14 。", 24, 2},
        {"DRAWICON(C>O,L,1X)", "此处需要十进制整数，取值范围 1 - 14 。", 16, 1},
        {"DRAWICON(C>O,L,12345678901)", "数值太长。此处取值范围为 1 - 14 。", 15, 11},
        {"DRAWTEXT(C>O,L,'A',B)", "语法错误。", 18, 1},
        {"DRAWTEXT(C>O,L,'A'),LINETHICK2", "控制符不可识别或不可在此使用。", 20, 10},
        {"PARTLINE(C>O,C),ALIGN5", "此处需要十进制整数，取值范围 0 - 2 。", 21, 1},
        {"PARTLINE(C>O,C),ALIGN12345678901", "数值太长。此处取值范围为 0 - 2 。", 21, 11},
        {"PARTLINE(C>O,C),VALIGN", "语法错误。", 22, 0},
        {"PARTLINE(C>O,C),VALIGN4", "此处需要十进制整数，取值范围 0 - 3 。", 22, 1},
        {"PARTLINE(C>O,C),VALIGN12345678901", "数值太长。此处取值范围为 0 - 3 。", 22, 11},
        {"DRAWTEXT(C>O,L,'A'),FONTSIZE", "语法错误。此处需要十进制整数，取值范围 8 - 72 。", 28, 0},
        {"DRAWTEXT(C>O,L,'A'),FONTSIZE7", "此处需要十进制整数，取值范围 8 - 72 。", 28, 1},
        {"DRAWTEXT(C>O,L,'A'),FONTSIZE123456789012", "数值太长。此处取值范围为 8 - 72 。", 28, 12},
        {"X:2*-3", "语法错误。", 4, 1},
        {"X:C{c}+O", "错误字符。", 3, 1},
        {"X:C$", "错误字符。", 3, 1},
        {"X:C+\x81\x30", "错误字符。", 4, 1},
        {"X:1+.5", "运算符使用有误。", 4, 1},
        {"X:.A", "语法错误。", 3, 1},
        {"X:. 5", "语法错误。", 2, 1},
        {"X:1.2.3", "语法错误，数值格式不正确。", 5, 1},
        {"X:" + Repeat('1', 32), "数值太长。", 2, 32},
        {"X:ZZZ", "变量未定义。", 2, 3},
        {"X:ABCDEFGHIJKLMNOP", "变量未定义。", 2, 16},
        {"A:B+1;B:C;", "变量未定义。", 2, 1},   // a later line
        {"X:ABCDEFGHIJKLMNOP(1)", "不支持此函数。", 2, 16},
        {"X:FOO(1)", "不支持此函数。", 2, 3},
        {"X:DRAWTEXT(C>O,L,'A')", "绘图函数应单独使用，且不能有名称。", 2, 8},
        {"MA:=C;X:MA(C,5)", "由于已定义了同名的变量，此函数不再可用。请更改同名变量的名称。", 8, 2},
        {"X:AND C", "语法错误。", 2, 3},
        {"X:C OR OR O", "语法错误。", 7, 2},
        {"X:C O", "语法错误。", 4, 1},
        {"X:C*/O", "语法错误。", 4, 1},
        {"X:<>C", "语法错误。", 2, 2},
        {"X:C AND", "表达式意外结束。", 7, 0},
        {"X:C+", "表达式意外结束。", 4, 0},
        {"X:(C", "括号不匹配。", 4, 0},
        {"X:(C;", "括号不匹配。", 4, 1},
        {"X:'AB", "缺少对应的 ' 。", 2, 1},
        {"X:C'A'", "语法错误。", 3, 1},
        {"X:MA(CLOSE)", "函数缺少参数。", 2, 2},
        {"X:MA(CLOSE,5,1)", "函数参数过多。", 13, 1},
        {"X:MIN(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17)", "函数参数过多。", 45, 2},
        {"X:MA(CLOSE,'A')", "语法错误。", 11, 1},
        {"X:MA(C,)", "语法错误。", 7, 1},
        {"X:MA(C;", "语法错误。", 6, 1},
        {"A:=1;B:=2;X:MA(C,FOO(1))", "不支持此函数。", 17, 3},
        {"X:\"600000CLOSE\"", "语法错误，目前仅支持跨品种数据调用。", 2, 1},
        {"X:\"600000$CLOSE", "语法错误，无与之匹配的 \" 。", 2, 1},
        {"X:\" $CLOSE\"", "语法错误，请指定需要引用数据的品种代码。", 4, 1},
        {"X:\"ABCDEFG$CLOSE\"", "语法错误，品种代码太长。", 3, 7},
        {"X:\"600000$ \"", "语法错误，请指定需要引用的数据类型。", 9, 1},
        {"X:\"600000$FOO\"", "语法错误，指定的数据类型不存在。", 10, 3},
        {"X:\"600000$MA\"", "语法错误，数据类型不可引用。", 10, 2},
        {"X:\"999999$CLOSE\"", "错误，指定的品种不存在。", 3, 6},
        {"X:\"SZ600000$CLOSE\"", "错误，指定的品种不存在。", 3, 8},
        {"X:1,PRECIS 2", "语法错误。", 10, 1},
        {"X:C,COLORSYSCOLORA", "颜色值格式不正确。", 9, 9},
        {"X:C,COLOR0000F", "颜色值格式不正确。", 9, 5},
        {"X:C,COLORRED X", "语法错误。", 13, 1},
        {"X:C,", "控制符不可识别或不可在此使用。", 4, 1},
        {"DRAWTEXT(C>O,L,'A'),CIRCLEDOT", "控制符不可识别或不可在此使用。", 20, 9},
        {"VERTLINE(C>O),FONTSIZE10", "控制符不可识别或不可在此使用。", 14, 10},
        {"DRAWTEXT(C>O,L,'A'", "语法错误。", 18, 0},
        {"STICKLINE(C>O,C,O,1,0,2)", "语法错误。", 21, 1},
        {"DRAWICON(C>O,L,)", "语法错误。", 15, 1},
        {"DRAWTEXT(C>O)", "函数缺少参数。", 12, 1},
        {"X:C(1)", "函数参数过多。", 4, 1},
        {"X:.5.5", "语法错误。", 4, 1},
        {"X:(1+2)3", "语法错误。", 7, 1},
        {"REFLINE:20,,30", "设置参考线时必须使用数值。", 11, 1},
        {"REFLINE:1 {c} 2", "语法错误，数值格式不正确。", 14, 1},
        {"REFLINE:20; REFLINE:", "参考线重复定义。", 12, 7},
        {"X:\"SH60000$CLOSE\"", "语法错误，品种代码太长。", 3, 7},
        {"X:\"SX600000$CLOSE\"", "语法错误，品种代码太长。", 3, 8},
        {"X:C< >O", "语法错误。", 5, 1},
        {"X:--2", "语法错误。", 2, 1},
        {"X:1--2", "语法错误。", 4, 1},
        {"X:-{c}2", "错误字符。", 3, 1},
        {"X:(1,2)", "括号不匹配。", 4, 1},
        {"X:\"600000$CLOSE\"\"600000$OPEN\"", "语法错误。", 16, 1},
        {"X:MAX(C,\"600000$CLOSE\")", "语法错误。", 8, 1},
        // A lead byte without its second byte begins no operand: the minus is
        // no sign, and an argument cannot start there.
        {"X:-\x81\x30", "语法错误。", 2, 1},
        {"X:MAX(1,\x81\x30)", "语法错误。", 8, 1},
        // A string stands only where no operand or operator came before it.
        {"X:(1)'A'", "语法错误。", 5, 1},
        {"X:1+('A')", "语法错误。", 5, 1},
    };
    for (const ErrorCase& c : cases) {
        // A new object for each row keeps the error fields of one compile from satisfying the
        // checks of the next.
        CKtIndex k;
        // The row "N:1" needs this parameter, since its error is a line name that collides with a
        // parameter name.
        k.AddParam(Param("N", 5));
        // Passing false keeps the instrument lookup on; with true the rows for unknown codes, such
        // as 999999, would compile.
        EXPECT_FALSE(k.Compile(c.formula.c_str(), false)) << c.formula;
        EXPECT_EQ(GbkToUtf8(k.errorText), c.message) << c.formula;
        EXPECT_EQ(k.errorPos, c.pos) << c.formula;
        EXPECT_EQ(k.errorLen, c.len) << c.formula;
    }
}

TEST_F(FormulaLanguageTest, AcceptedTextsGiveTheirValues)
{
    // The expected number is the value of the last line on one bar whose close is 10. Several rows
    // fix precedence or sign handling: 2>-3+4 is 2>((-3)+4), so 2>1 gives 1, whereas comparing
    // first would give 5. A string that stands as an operand counts as 0, so 'A'+1 is 1.
    const std::pair<const char*, double> cases[] = {
        {"X:C>+2", 1},       {"X:(+2)", 2},        {"X:- 2", -2},     {"X:1 AND -1", 1},
        {"X:0 OR -1", 1},    {"X:-C", -10},        {"X:C> {c} -1", 1}, {"X:1;;Y:2", 2},
        {"REFLINE:- 5;X:3", 3}, {"X:2>-3+4", 1},   {"X:'A'+1", 1},
        {"X:('A')", 0},      {"X:(('A'))+1", 1},
    };
    auto bars = CloseSeries({10});
    // A sign in front of a double-byte name must be accepted, the counterpart of the refused rows
    // where a lead byte has no valid second byte. With a close of 10 the result is -10.
    const std::string doubleByte = Utf8ToGbk("均线:=C;X:-均线");
    std::vector<std::pair<std::string, double>> all(std::begin(cases), std::end(cases));
    all.push_back({doubleByte, -10});
    for (const auto& [formula, value] : all) {
        CKtIndex k;
        if (!k.Compile(formula.c_str(), false)) {
            // A refused text is reported with its position and the loop goes on, so one bad row
            // does not hide the others and nothing is calculated from a failed compile.
            ADD_FAILURE() << formula << ": " << GbkToUtf8(k.errorText) << " at " << k.errorPos;
            continue;
        }
        Calc(k, bars);
        // Walks to the last line by asking for the next one until null comes back. For "X:1;;Y:2"
        // it ends at 1, the line Y, which also shows that the empty statement added no line.
        int last = 0;
        while (k.GetLine(last + 1))
            ++last;
        EXPECT_EQ(Values(k, last, 1), std::vector<double>{value}) << formula;
    }
}

// The counterpart of the row where a line named MA hides the function: here a parameter hides it,
// and the message must speak of a parameter instead of a variable.
TEST_F(FormulaLanguageTest, FunctionShadowedByParameterIsRefused)
{
    CKtIndex k;
    k.AddParam(Param("MA", 5));
    EXPECT_FALSE(k.Compile("X:MA(C,5)", true));
    EXPECT_EQ(GbkToUtf8(k.errorText), "由于已定义了同名的参数，此函数不再可用。请更改同名参数的名称。");
    EXPECT_EQ(k.errorPos, 2);
    EXPECT_EQ(k.errorLen, 2);
}

TEST_F(FormulaLanguageTest, LinesVariablesAndOptions)
{
    CKtIndex k;
    // One text covers seven lines, indexed from 0 in source order: A, the unnamed one, MA5, P, S,
    // BG and V. Lower case is used on purpose in the names and in the comment.
    CompileOk(k, "a:=close; a+1;\nMA5:MA(CLOSE,5),COLORRED,LINETHICK2;"
                 "P:C,PRECIS2,COLOR00FF80 {hex: blue 00, green FF, red 80};"
                 "S:C,COLORSYSCOLOR5,STICK;BG:C,COLORSYSCOLOR0;V:VOL,VOLSTICK,LINETHICK0");
    ASSERT_NE(k.GetLine(6), nullptr);
    // The stored text is upper-cased as a whole, even inside the braces, while blanks and line
    // breaks stay where they were.
    EXPECT_STREQ(k.Formula(), "A:=CLOSE; A+1;\nMA5:MA(CLOSE,5),COLORRED,LINETHICK2;"
                              "P:C,PRECIS2,COLOR00FF80 {HEX: BLUE 00, GREEN FF, RED 80};"
                              "S:C,COLORSYSCOLOR5,STICK;BG:C,COLORSYSCOLOR0;V:VOL,VOLSTICK,LINETHICK0");

    CKtIndexVariable* a = k.GetLine(0);
    EXPECT_STREQ(a->name, "A");
    // A line defined with := is calculated but carries no drawn flag; the unnamed expression after
    // it is drawn although it has no name.
    EXPECT_EQ(a->flags, 0u);
    CKtIndexVariable* unnamed = k.GetLine(1);
    EXPECT_STREQ(unnamed->name, "");
    EXPECT_EQ(unnamed->flags, uint32_t(LINE_DRAWN));
    // Nothing in this statement sets precision or thickness, so these are the defaults, 4 and 1.
    EXPECT_EQ(unnamed->precision, 4u);
    EXPECT_EQ(unnamed->thickness, 1u);

    CKtIndexVariable* ma5 = k.GetLine(2);
    EXPECT_EQ(ma5->flags, uint32_t(LINE_DRAWN | LINE_COLOR));
    // Colours keep red in the lowest byte, so red is 0x0000FF. The six digits after COLOR are read
    // in the same order, blue, green, red, and COLOR00FF80 becomes 0x00FF80 unchanged.
    EXPECT_EQ(ma5->color, 0x0000FFu);
    EXPECT_EQ(ma5->thickness, 2u);

    CKtIndexVariable* p = k.GetLine(3);
    EXPECT_EQ(p->precision, 2u);
    EXPECT_EQ(p->color, 0x00FF80u);

    CKtIndexVariable* s = k.GetLine(4);
    EXPECT_EQ(s->flags, uint32_t(LINE_DRAWN | LINE_COLOR | LINE_SYSCOLOR));
    // For a system colour the line stores the slot number, not a colour value; the LINE_SYSCOLOR
    // flag tells a reader which of the two it holds.
    EXPECT_EQ(s->color, 5u);
    EXPECT_EQ(s->style, STYLE_STICK);
    EXPECT_FALSE(s->IsSysColor0());
    EXPECT_TRUE(k.GetLine(5)->IsSysColor0());
    EXPECT_EQ(k.GetLine(6)->style, STYLE_VOLSTICK);
    // Zero is an accepted thickness and must not be replaced by the default of 1.
    EXPECT_EQ(k.GetLine(6)->thickness, 0u);
}

TEST_F(FormulaLanguageTest, StyleWordsAndColourWords)
{
    // The numbers are written out instead of using the constants, so renumbering a style makes
    // this test fail.
    const std::pair<const char*, uint8_t> styles[] = {
        {"KSTICK", 4}, {"BARSTICK", 5}, {"TOWERSTICK", 6}, {"VOLSTICK", 2}, {"COLORSTICK", 1}, {"CIRCLEDOT", 3},
        {"CROSSDOT", 10}, {"POINTDOT", 9}, {"STICK", 8}, {"POINTFIGURE", 7}, {"SSL_KESTINTERNAL", 11},
    };
    for (auto [word, code] : styles) {
        CKtIndex k;
        CompileOk(k, std::string("X:C,") + word);
        EXPECT_EQ(k.GetLine(0)->style, code) << word;
    }
    // Values are blue, green, red from the high byte down: NAVY is 0x800000 and MAROON 0x000080.
    // Some words share a value, as LIBLUE, CYAN and AQUA do. For the SYSCOLOR rows the value is
    // the slot number, with 63 the highest accepted; 64 is among the refused texts.
    const std::pair<const char*, uint32_t> colors[] = {
        {"RED", 0x0000FF}, {"GREEN", 0x00FF00}, {"PURPLE", 0x800080}, {"BLUE", 0xFF0000}, {"WHITE", 0xFFFFFF},
        {"MAGENTA", 0xFF00FF}, {"GRAY", 0x808080}, {"OLIVE", 0x008080}, {"FUCHSIA", 0xFF00FF}, {"LIME", 0x00FF00},
        {"BROWN", 0x000084}, {"LIRED", 0x8484FF}, {"NAVY", 0x800000}, {"YELLOW", 0x00FFFF}, {"LIGREEN", 0x00FF84},
        {"TEAL", 0x808000}, {"SILVER", 0xC0C0C0}, {"LIBLUE", 0xFFFF00}, {"CYAN", 0xFFFF00}, {"MAROON", 0x000080},
        {"AQUA", 0xFFFF00}, {"SYSCOLOR63", 63}, {"SYSCOLOR7", 7}, {"0000FF", 0x0000FF},
    };
    for (auto [word, value] : colors) {
        CKtIndex k;
        CompileOk(k, std::string("X:C,COLOR") + word);
        EXPECT_EQ(k.GetLine(0)->color, value) << word;
    }
    CKtIndex k;
    EXPECT_FALSE(k.Compile("X:C,COLORREDD", true));   // a word must match exactly
}

TEST_F(FormulaLanguageTest, ReferenceLines)
{
    CKtIndex k;
    CompileOk(k, "X:C;REFLINE:20,50,80;");
    ASSERT_EQ(k.refLineCount, 3u);
    EXPECT_EQ(k.GetRefLine(1)->value, 50);
    EXPECT_EQ(k.GetRefLine(1)->decimals, 0);

    // Compiles into the same object again, so a count of 3 also shows that the earlier 20, 50 and
    // 80 are gone. Decimals follow the digits as written: -1.50 has 2 although its value is -1.5,
    // and .5 has 1. Blanks may stand between a sign and its number.
    CompileOk(k, "REFLINE: -1.50, + 2.5 {c} ,.5,2.5");
    ASSERT_EQ(k.refLineCount, 3u);   // 2.5 is not added twice
    EXPECT_EQ(k.GetRefLine(0)->value, -1.5);
    EXPECT_EQ(k.GetRefLine(0)->decimals, 2);
    EXPECT_EQ(k.GetRefLine(1)->value, 2.5);
    EXPECT_EQ(k.GetRefLine(2)->value, 0.5);
    EXPECT_EQ(k.GetRefLine(2)->decimals, 1);

    std::string many = "REFLINE:";
    // The last number gets no comma, since the list must end with a value.
    for (int i = 1; i <= 20; ++i)
        many += std::to_string(i) + (i < 20 ? "," : "");
    CompileOk(k, many);
    EXPECT_EQ(k.refLineCount, 16u);   // the rest is dropped silently
}

TEST_F(FormulaLanguageTest, DrawingStatements)
{
    CKtIndex k;
    // Seven commands in one text, linked through next in source order. The checks below step
    // through them one by one, so inserting a command here means inserting its checks at the same
    // place.
    CompileOk(k, "DRAWTEXT(C>O,L,'UP'),ALIGN0,VALIGN2,COLORBLUE,FONTSIZE12;"
                 "DRAWICON(C>O,L,3);"
                 "DRAWKLINE(H,O,L,C);"
                 "PARTLINE(C>O,C),CIRCLEDOT,LINETHICK3,COLORSYSCOLOR2;"
                 "DRAWBKBMP(1,'BG.BMP');"
                 "STICKLINE(C>O,C,O,2,0);"
                 "VERTLINE(C>O)");
    CKtIndexDraw* d = k.draws;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->kind, DRAW_TEXT);
    EXPECT_NE(d->args[0], nullptr);
    EXPECT_NE(d->args[1], nullptr);
    // Arguments keep their position: the string is the third, so its expression slot stays null
    // and its content goes to text instead.
    EXPECT_EQ(d->args[2], nullptr);
    EXPECT_STREQ(d->text, "UP");
    EXPECT_EQ(d->align, 0);
    EXPECT_EQ(d->valign, 2);
    EXPECT_EQ(d->color, 0xFF0000u);
    EXPECT_EQ(d->fontSize, 12);
    EXPECT_EQ(d->flags, 0u);

    d = d->next;
    EXPECT_EQ(d->kind, DRAW_ICON);
    uint32_t icon;
    // The icon number shares the storage of text, as four raw bytes rather than digits. Copying
    // them out avoids reading a character array through an integer pointer.
    std::memcpy(&icon, d->text, 4);
    EXPECT_EQ(icon, 3u);
    // This value marks a drawing whose statement gave no colour.
    EXPECT_EQ(d->color, 0xFFFFFFFFu);

    d = d->next;
    EXPECT_EQ(d->kind, DRAW_KLINE);
    // The four prices of DRAWKLINE take slots 1 to 4 and slot 0 stays empty, unlike the other
    // commands checked here, which fill from slot 0.
    EXPECT_EQ(d->args[0], nullptr);
    for (int i = 1; i <= 4; ++i)
        EXPECT_NE(d->args[i], nullptr);

    d = d->next;
    EXPECT_EQ(d->kind, DRAW_PARTLINE);
    EXPECT_EQ(d->dotStyle, 3);
    EXPECT_EQ(d->thickness, 3);
    EXPECT_EQ(d->color, ColorTable[2]);   // a drawing copies the scheme's current value

    d = d->next;
    EXPECT_EQ(d->kind, DRAW_BKBMP);
    EXPECT_STREQ(d->text, "BG.BMP");
    d = d->next;
    EXPECT_EQ(d->kind, DRAW_STICKLINE);
    EXPECT_NE(d->args[4], nullptr);
    d = d->next;
    EXPECT_EQ(d->kind, DRAW_VERTLINE);
    EXPECT_EQ(d->next, nullptr);
    // Drawing statements alone create no lines, so code that walks the lines must accept an empty
    // list.
    EXPECT_EQ(k.lines, nullptr);
    EXPECT_EQ(k.flags & INDEX_FUTURE, 0u);
}

TEST_F(FormulaLanguageTest, FutureDataMarksLinesCommandsAndTheIndicator)
{
    CKtIndex k;
    CompileOk(k, "X:REFX(C,1);Y:C");
    EXPECT_EQ(k.GetLine(0)->flags & LINE_FUTURE, uint32_t(LINE_FUTURE));
    EXPECT_EQ(k.GetLine(1)->flags & LINE_FUTURE, 0u);
    // One line that reads later bars is enough to mark the whole indicator, even though the line Y
    // beside it stays unmarked.
    EXPECT_EQ(k.flags & INDEX_FUTURE, uint32_t(INDEX_FUTURE));

    CompileOk(k, "POLYLINE(1,C)");
    EXPECT_EQ(k.draws->flags, uint32_t(LINE_FUTURE));
    EXPECT_EQ(k.flags & INDEX_FUTURE, uint32_t(INDEX_FUTURE));

    CKtIndex plain;
    CompileOk(plain, "DRAWLINE(C>O,H,C<O,L,1)");
    EXPECT_EQ(plain.flags & INDEX_FUTURE, uint32_t(INDEX_FUTURE));
    CKtIndex nested;
    // The function that looks ahead is inside an argument of MA, so the mark has to travel up from
    // the nested expression to the indicator.
    CompileOk(nested, "X:MA(ZIG(3,5),5)");
    EXPECT_EQ(nested.flags & INDEX_FUTURE, uint32_t(INDEX_FUTURE));
}

TEST_F(FormulaLanguageTest, PostfixItems)
{
    // Expected items in evaluation order. A leading minus is compiled as a subtraction from zero:
    // 2*(-3) becomes 2 0 3 - *, which is 2*(0-3) = -6. A leading plus leaves no item. The rows 1
    // OR 2 AND 3 and 1-2-3 fix that AND binds tighter than OR and that equal operators group from
    // the left.
    struct Case {
        const char* formula;
        std::vector<std::string> items;   // n<value> or the operator code
    } cases[] = {
        {"X:2*(-3)", {"2", "0", "3", "-", "*"}},
        {"X:-2+3", {"0", "2", "-", "3", "+"}},
        {"X:1<2=1", {"1", "2", "<", "1", "="}},
        {"X:1 OR 2 AND 3", {"1", "2", "3", "AND", "OR"}},
        {"X:1-2-3", {"1", "2", "-", "3", "-"}},
        {"X:1+2*3", {"1", "2", "3", "*", "+"}},
        {"X:1>-2", {"1", "0", "2", "-", ">"}},
        {"X:+5", {"5"}},
        {"X:.5+1", {"0.5", "1", "+"}},
        {"X:((((((1))))))", {"1"}},
        {"X:-(-(-1))", {"0", "0", "0", "1", "-", "-", "-"}},
    };
    // Indexed by the operator code, so the order must follow the codes; the four blanks put "*" at
    // index 4. An operator code below 4 would show as an empty string and fail the comparison.
    const char* ops[] = {"", "", "", "", "*", "/", "+", "-", "<", ">", "<=", ">=", "=", "<>", "AND", "OR"};
    for (const Case& c : cases) {
        CKtIndex k;
        CompileOk(k, c.formula);
        CKtIndexExpression* e = k.GetLine(0)->expression;
        std::vector<std::string> got;
        for (uint32_t i = 0; i < e->count; ++i) {
            const CKtIndexPostfixItem& it = e->items[i];
            if (it.kind == ITEM_OPERATOR) {
                got.push_back(ops[it.op]);
            } else {
                // Default stream formatting drops trailing zeros, so .5 prints as 0.5 and 2 as 2,
                // matching the spelling in the table.
                std::ostringstream s;
                s << it.value;
                got.push_back(s.str());
            }
        }
        EXPECT_EQ(got, c.items) << c.formula;
    }
}

TEST_F(FormulaLanguageTest, NamesResolveToParametersLinesFunctionsAndTheLineItself)
{
    CKtIndex k;
    k.AddParam(Param("n", 5));
    // Each operand resolves another way. A is an earlier line, N the parameter given as lower-case
    // n, and X the line being defined, which gets index -1. Functions are numbered within the
    // expression in order of appearance: CLOSE 0, BARSCOUNT 1 and BARSCOUNT(1) 2, the last two
    // being separate entries although they share a name.
    CompileOk(k, "A:=C;X:A+N+CLOSE+X+BARSCOUNT+BARSCOUNT(1);");
    CKtIndexExpression* e = k.GetLine(1)->expression;
    std::vector<std::pair<int, int>> operands;
    // Operators are left out; the operands of a postfix sequence keep their source order, so the
    // list can be read against the formula from left to right.
    for (uint32_t i = 0; i < e->count; ++i)
        if (e->items[i].kind != ITEM_OPERATOR)
            operands.push_back({e->items[i].kind, e->items[i].index});
    std::vector<std::pair<int, int>> expected = {{ITEM_LINE, 0}, {ITEM_PARAM, 0}, {ITEM_FUNCTION, 0},
                                                 {ITEM_LINE, -1}, {ITEM_FUNCTION, 1}, {ITEM_FUNCTION, 2}};
    EXPECT_EQ(operands, expected);
    EXPECT_STREQ(e->GetFunction(0)->name, "CLOSE");
    EXPECT_STREQ(e->GetFunction(2)->name, "BARSCOUNT");
    EXPECT_NE(e->GetFunction(2)->args, nullptr);
}

TEST_F(FormulaLanguageTest, StringsCommentsAndBlanks)
{
    CKtIndex k;
    // Blanks, tabs, line breaks and brace comments appear between tokens, even between a function
    // name and its bracket and before an option's comma. None of them may end a statement or
    // change its meaning.
    CompileOk(k, "X:ISCONTRACT('CU1009XYZ');\tY : C {c} + O {d}\r\n, COLORRED {e} ;Z:MA {f} (C,5)");
    const CKtIndexPostfixItem& s = k.GetLine(0)->expression->GetFunction(0)->args->items[0];
    EXPECT_EQ(s.kind, ITEM_STRING);
    EXPECT_STREQ(s.text, "CU1009X");   // the first 7 bytes
    EXPECT_EQ(k.GetLine(1)->color, 0x0000FFu);
    EXPECT_NE(k.GetLine(2), nullptr);
}

TEST_F(FormulaLanguageTest, DoubleByteNames)
{
    CKtIndex k;
    const std::string name = Utf8ToGbk("均线");
    // The second name is the first with a digit added, and its expression uses the first. Names
    // must therefore be compared whole, and the double-byte characters must pass through unharmed
    // by upper-casing.
    CompileOk(k, name + ":MA(C,5);" + name + "2:" + name + "*2");
    EXPECT_EQ(std::string(k.GetLine(0)->name), name);
    EXPECT_EQ(k.FindLine(name.c_str()), 0);
}

TEST_F(FormulaLanguageTest, ReferencesNameExchangesByMarketId)
{
    CKtIndex k;
    // The second reference carries blanks, a comment and lower case inside its quotes; its code
    // must still come out as CU1009.
    CompileOk(k, "X:\"SH600000$CLOSE\"+\" cu1009 {c} $ VOL \"");
    CKtIndexExpression* e = k.GetLine(0)->expression;
    CKtIndexRefother* sh = e->GetReference(0);
    ASSERT_NE(sh, nullptr);
    EXPECT_EQ(sh->market, 3);   // the market whose id is 1000
    EXPECT_STREQ(sh->code, "600000");
    EXPECT_NE(sh->field, nullptr);
    CKtIndexRefother* other = e->GetReference(1);
    EXPECT_EQ(other->market, 255);   // searched for in all markets when bound
    EXPECT_STREQ(other->code, "CU1009");
    // Compiling alone opens no data for the reference, so the handle still has its unset value.
    EXPECT_EQ(other->dataHandle, -1);

    // The six digits alone are searched for in all markets and found.
    EXPECT_TRUE(k.Compile("X:\"600000$C\"", false));
    // A code unknown everywhere is accepted when the check is skipped.
    EXPECT_TRUE(k.Compile("X:\"ZZ$C\"", true));
}

TEST_F(FormulaLanguageTest, NestedErrorsCountFromTheStartOfTheText)
{
    CKtIndex k;
    // The error lies in an argument on the third line. The first two lines take 5 bytes each with
    // their line breaks, and "X:MAX(A, B*" takes 11 more, so the slash is byte 21, not an offset
    // within the argument.
    EXPECT_FALSE(k.Compile("A:C;\nB:O;\nX:MAX(A, B*/2)", true));
    EXPECT_EQ(k.errorPos, 21);   // the "/"
    EXPECT_EQ(GbkToUtf8(k.errorText), "语法错误。");
}

} // namespace

namespace {

class FormulaRobustnessTest : public FormulaTest {};

// Random fragments of the language: every compile either succeeds or points
// at a range inside the text, and nothing reads past the end.
TEST_F(FormulaRobustnessTest, ArbitraryTextCompilesOrReportsARangeInsideIt)
{
    // The mix favours broken input: unclosed quotes, braces and brackets, options without numbers,
    // a lead byte without its partner beside a complete double-byte pair, and whole statements cut
    // off after their bracket.
    const char* pieces[] = {"X", ":", ":=", "C", "MA(", "EMA(", "IF(", "REF(", ")", "(", ",", ";", "+", "-", "*",
                            "/", "<", ">=", "<>", "=", " AND ", " OR ", "1", ".5", "2.", "'A'", "'", "\"", "$",
                            "\"SH600000$C\"", "{", "}", " ", "\n", "REFLINE:", "DRAWTEXT(", "STICKLINE(",
                            ",COLORRED", ",COLOR", ",LINETHICK", ",PRECIS9", ",STICK", "SYSCOLOR", "\x81", "\xB0\xA1",
                            "ZZ", "BARSCOUNT", "-(", "((", "DRAWICON(", ",ALIGN", "POLYLINE("};
    // The fixed seed gives the same texts on every run, so a failure can be repeated. Changing the
    // list of pieces changes all the texts.
    std::mt19937 rng(12345);
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        int n = 1 + int(rng() % 12);
        for (int i = 0; i < n; ++i)
            text += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
        CKtIndex k;
        // Even rounds skip the instrument check and odd rounds make it, so both ways are
        // exercised. A text that compiles needs no further check here.
        if (k.Compile(text.c_str(), round % 2 == 0))
            continue;
        EXPECT_GT(std::strlen(k.errorText), 0u) << text;
        EXPECT_GE(k.errorPos, 0) << text;
        // Equality is allowed because an error at the end of the text has its position at the
        // text's length and a length of 0.
        EXPECT_LE(k.errorPos + k.errorLen, int(text.size())) << text;
    }
}

} // namespace
