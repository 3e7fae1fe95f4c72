// The rules of the formula language at its corners: where a sign, a string or
// an option is taken or refused, and the message, position and length given.
#include "FormulaFixture.h"

namespace {

// Drives the compiler with one short text per rule and compares either the message, position and
// length of a refusal or the value of the last line. The constructor registers 600000, the code
// that the quoted references in the refused texts name.
class LanguageRulesTest : public FormulaTest {
protected:
    LanguageRulesTest() { host.AddInstrument(2, "600000"); }
};

// One refused text. pos counts bytes from 0. len is the length of the marked part; it is 0 for a
// text such as "X:2-" that stops at 4 where an operand is due, yet 1 after the trailing comma of
// "X:C,".
struct Refused {
    std::string formula;
    const char* message;   // UTF-8
    int pos;
    int len;
};

TEST_F(LanguageRulesTest, RefusedTextsPointAtTheirFault)
{
    // The position is that of the first byte that cannot continue the text. In "X:C=>O" the = at 3
    // is taken as a whole operator, so the > at 4 is at fault. In "X:1,PRECIS 2" it is the blank
    // at 10, where the digit should follow directly.
    const Refused cases[] = {
        {"X:1,PRECIS 2", "语法错误。", 10, 1},
        {"X:C,COLORSYSCOLORA", "颜色值格式不正确。", 9, 9},
        {"X:C,COLOR0000F", "颜色值格式不正确。", 9, 5},
        {"X:C,STICKX", "语法错误。", 9, 1},
        {"X:C,COLORRED X", "语法错误。", 13, 1},
        {"X:C,", "控制符不可识别或不可在此使用。", 4, 1},
        {"X:C,;", "控制符不可识别或不可在此使用。", 4, 1},
        {"DRAWTEXT(C>O,L,'A'),CIRCLEDOT", "控制符不可识别或不可在此使用。", 20, 9},
        {"VERTLINE(C>O),FONTSIZE10", "控制符不可识别或不可在此使用。", 14, 10},
        {"PARTLINE(C>O,C),ALIGN", "语法错误。", 21, 0},
        {"DRAWTEXT(C>O,L,'A'", "语法错误。", 18, 0},
        {"STICKLINE(C>O,C,O,1,0,2)", "语法错误。", 21, 1},
        {"DRAWICON(C>O,L,)", "语法错误。", 15, 1},
        {"DRAWTEXT(C>O)", "函数缺少参数。", 12, 1},
        {"DRAWTEXT(C>O,L,'A' B)", "语法错误。", 19, 1},
        {"X:C(1)", "函数参数过多。", 4, 1},
        {"X:1 2", "语法错误。", 4, 1},
        {"X:.5.5", "语法错误。", 4, 1},
        {"X:(1+2)3", "语法错误。", 7, 1},
        {"REFLINE:20,,30", "设置参考线时必须使用数值。", 11, 1},
        {"REFLINE:1 {c} 2", "语法错误，数值格式不正确。", 14, 1},
        {"REFLINE:20; REFLINE:", "参考线重复定义。", 12, 7},
        {"X:\"SH60000$CLOSE\"", "语法错误，品种代码太长。", 3, 7},
        {"X:\"SX600000$CLOSE\"", "语法错误，品种代码太长。", 3, 8},
        {"X:C AND OR O", "语法错误。", 8, 2},
        {"X:C=>O", "语法错误。", 4, 1},
        {"X:C< >O", "语法错误。", 5, 1},
        {"X:C*+2", "语法错误。", 4, 1},
        {"X:--2", "语法错误。", 2, 1},
        {"X:2-", "表达式意外结束。", 4, 0},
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
    for (const Refused& c : cases) {
        // A new object per text keeps the error of one case out of the next.
        CKtIndex k;
        EXPECT_FALSE(k.Compile(c.formula.c_str(), false)) << c.formula;
        EXPECT_EQ(GbkToUtf8(k.errorText), c.message) << c.formula;
        EXPECT_EQ(k.errorPos, c.pos) << c.formula;
        EXPECT_EQ(k.errorLen, c.len) << c.formula;
    }
}

TEST_F(LanguageRulesTest, AcceptedTextsGiveTheirValues)
{
    // Each value belongs to the last line. "X:2>-3+4" gives 1 because the sum is made first, 2 >
    // 1; comparing first would give 5. A string counts as 0, so 'A'+1 is 1.
    const std::pair<const char*, double> cases[] = {
        {"X:C>+2", 1},       {"X:(+2)", 2},        {"X:- 2", -2},     {"X:1 AND -1", 1},
        {"X:0 OR -1", 1},    {"X:-C", -10},        {"X:C> {c} -1", 1}, {"X:1;;Y:2", 2},
        {"REFLINE:- 5;X:3", 3}, {"X:2>-3+4", 1},   {"X:'A'+1", 1},
        {"X:('A')", 0},      {"X:(('A'))+1", 1},
    };
    auto bars = CloseSeries({10});
    // Here a minus stands before a double-byte name and is a sign, unlike the broken lead byte
    // among the refused texts.
    const std::string doubleByte = Utf8ToGbk("均线:=C;X:-均线");
    std::vector<std::pair<std::string, double>> all(std::begin(cases), std::end(cases));
    all.push_back({doubleByte, -10});
    for (const auto& [formula, value] : all) {
        CKtIndex k;
        if (!k.Compile(formula.c_str(), false)) {
            ADD_FAILURE() << formula << ": " << GbkToUtf8(k.errorText) << " at " << k.errorPos;
            // A refused formula has no line to read, and going on lets the remaining cases report
            // too.
            continue;
        }
        Calc(k, bars);
        // Steps forward until GetLine finds no further line, so that REFLINE:- 5;X:3 is judged by
        // X.
        int last = 0;
        while (k.GetLine(last + 1))
            ++last;
        EXPECT_EQ(Values(k, last, 1), std::vector<double>{value}) << formula;
    }
}

} // namespace
