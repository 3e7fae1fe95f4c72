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

} // namespace
