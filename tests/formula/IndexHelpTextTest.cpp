// The help texts the function picker and the help page show.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "formula/KtIndexFunctions.h"
#include "platform/Text.h"

namespace {

// Every entry: a meaning line, its usage, its arguments when it takes any,
// and an example.
void ExpectComplete(const CKtIndexFuncEntry& e)
{
    const std::string help = GbkToUtf8(e.help);
    const std::string name = e.name;
    ASSERT_FALSE(help.empty()) << name;
    EXPECT_NE(help.find('\n'), std::string::npos) << name << ": a meaning line and more";
    EXPECT_NE(help.find("\n用法："), std::string::npos) << name;
    if (e.maxArgs > 0)
        EXPECT_NE(help.find("\n参数："), std::string::npos) << name;
    EXPECT_NE(help.find("\n示例："), std::string::npos) << name;
    EXPECT_LT(std::string(e.help).size(), sizeof e.help - 1) << name << " is cut";
}

// Each name's help, function or help entry, holds its sentence.
template <size_t N>
void ExpectSentences(const char* (&cases)[N][2])
{
    CKtIndexFuncEntry e;
    for (auto& [name, sentence] : cases) {
        ASSERT_TRUE(FindFunctionEntry(name, &e) || FindHelpEntry(name, &e)) << name;
        EXPECT_NE(GbkToUtf8(e.help).find(sentence), std::string::npos) << name << ": " << sentence;
    }
}

TEST(IndexHelpText, EveryFunctionAndHelpEntryExplainsItself)
{
    std::set<std::string> names;
    CKtIndexFuncEntry e;
    for (int i = 0; GetFunctionEntry(unsigned(i), &e); ++i) {
        ExpectComplete(e);
        names.insert(e.name);
    }
    EXPECT_EQ(names.size(), 100u);
    int drawing = 0, operators = 0;
    for (int i = 0; GetHelpEntry(unsigned(i), &e); ++i) {
        ExpectComplete(e);
        EXPECT_TRUE(names.insert(e.name).second) << e.name;
        EXPECT_EQ(e.impl, nullptr);
        drawing += e.category == 4;
        operators += e.category == 9;
    }
    EXPECT_EQ(GetHelpEntryCount(), 43);
    EXPECT_EQ(drawing, 28);
    EXPECT_EQ(operators, 15);

    // The future-data flag marks the two drawing commands that look ahead.
    for (const char* name : {"POLYLINE", "DRAWLINE", "DRAWTEXT"}) {
        ASSERT_TRUE(FindHelpEntry(name, &e));
        EXPECT_EQ(e.flags, std::string(name) == "DRAWTEXT" ? 0 : FUNC_FUTURE_DATA) << name;
    }
    ASSERT_TRUE(FindHelpEntry("drawtext", &e));
    EXPECT_EQ(GbkToUtf8(e.help).substr(0, std::string("输出文字。\n用法：DRAWTEXT(CON,P,T)").size()),
              "输出文字。\n用法：DRAWTEXT(CON,P,T)");
    EXPECT_FALSE(FindHelpEntry("MA", &e));
}

// The picker lists each help entry by its meaning line; further notes go on
// the lines after it.
TEST(IndexHelpText, HelpEntriesOpenWithTheirMeaning)
{
    const char* cases[][2] = {
        {"DRAWTEXT", "输出文字。"},       {"DRAWICON", "输出图标。"},         {"DRAWBMP", "输出图片。"},
        {"DRAWBKBMP", "设置背景图片。"},  {"DRAWGBK", "设置渐变背景色。"},   {"DRAWNUMBER", "输出数值。"},
        {"FILLRGN", "区间填充。"},        {"PARTLINE", "分段画线。"},         {"POLYLINE", "绘制折线。"},
        {"STICKLINE", "绘制柱线。"},      {"DRAWLINE", "绘制直线。"},         {"DRAWKLINE", "绘制K线。"},
        {"DRAWBARLINE", "绘制BAR线。"},   {"DRAWSL", "绘制斜线。"},           {"VERTLINE", "绘制垂直线。"},
        {"ALIGN", "水平对齐方式。"},      {"VALIGN", "垂直对齐方式。"},       {"FONTSIZE", "字体大小。"},
        {"LINETHICK", "输出线宽。"},      {"CIRCLEDOT", "小圆圈线。"},        {"COLORSTICK", "阴阳颜色柱线。"},
        {"CROSSDOT", "斜叉线。"},         {"POINTDOT", "点线。"},             {"STICK", "柱线。"},
        {"VOLSTICK", "成交量柱线。"},     {"REFLINE", "设定指标参考线。"},
        {"PRECIS", "指定数值的输出精度（小数位数）。"},                       {"COLOR", "指定指标线的颜色。"},
        {"()", "括号。"},                 {"+", "加（正）。"},                {"-", "减（负）。"},
        {"*", "乘。"},                    {"/", "除。"},                      {"<", "小于。"},
        {">", "大于。"},                  {"<=", "小于等于。"},               {">=", "大于等于。"},
        {"=", "相等。"},                  {"<>", "不等。"},                   {"AND", "逻辑与。"},
        {"OR", "逻辑或。"},               {"{}", "添加注释。"},               {"\"\"", "跨品种引用数据。"},
    };
    CKtIndexFuncEntry e;
    for (auto& [name, meaning] : cases) {
        ASSERT_TRUE(FindHelpEntry(name, &e)) << name;
        const std::string help = GbkToUtf8(e.help);
        EXPECT_EQ(help.substr(0, help.find('\n')), meaning) << name;
    }
}

// The drawing help gives the ranges the parser accepts and the meanings the
// painter gives the values.
TEST(IndexHelpText, DrawingHelpGivesTheRangesAndMeaningsOfTheLanguage)
{
    const char* cases[][2] = {
        {"DRAWICON", "取值1至14"},
        {"DRAWGBK", "0为自左而右，1为自上而下"},
        {"DRAWSL", "0向右，1向左，2双向"},
        {"ALIGN", "0为左对齐，1为居中（缺省），2为右对齐"},
        {"VALIGN", "X取值0至3，0为上对齐，1为居中（缺省），2为下对齐，3为自动"},
        {"FONTSIZE", "X取值8至72"},
        {"LINETHICK", "X取值0至7，缺省为1"},
        {"PRECIS", "X取值0至6，缺省为4"},
        {"COLOR", "取值0至63"},
        {"REFLINE", "最多16个"},
    };
    ExpectSentences(cases);
    // The parser takes any number of decimals for DRAWNUMBER.
    CKtIndexFuncEntry e;
    ASSERT_TRUE(FindHelpEntry("DRAWNUMBER", &e));
    EXPECT_EQ(GbkToUtf8(e.help).find("取值"), std::string::npos);
}

// Sentences of the help texts that other texts and the manual quote.
TEST(IndexHelpText, QuotedSentencesStandInTheirFunctionsHelp)
{
    const char* cases[][2] = {
        {"ZIG", "K取值：0-开盘价；1-最高价；2-最低价；3-收盘价；4-低点采用最低价，高点采用最高价。"},
        {"SAR", "例如SAR(10,2,20)表示10日抛物转向，步长为2%，极限值为20%"},
        {"SAR_KEST", "抛物转向（岚川传统算法）"},
        {"BARSSINCE", "如返回0表示条件从未成立"},
        {"MA", "若N为0则从第一个有效周期开始计算"},
        {"VAR", "建议小于8192，否则将计算缓慢"},
        {"WMA", "建议小于1024，否则将计算缓慢"},
        {"DATAPERIOD", "返回值：1为1分、2为5分、3为15分、4为30分、5为60分、6为日、7为周、8为月、9为年、10为多日、11为多分。"},
        {"STKTYPE", "返回值：0为国内股票指数、1为国内股票、6为外汇、7为国内期货、5为其它。"},
    };
    ExpectSentences(cases);
}

} // namespace
