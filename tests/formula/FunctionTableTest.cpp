/*
 * Checks the table of formula functions from two sides: by index through GetFunctionEntry, and by
 * name through FindFunctionImpl and FindFunctionEntry. The order by index is tested first, then
 * both name lookups, and last the flags, argument counts, categories and help texts that an entry
 * carries. Help texts are stored as GBK, so they pass through GbkToUtf8 before they are compared
 * with the literals here.
 */
#include <gtest/gtest.h>

#include <string>

#include "formula/KtIndexFunctions.h"
#include "platform/Text.h"

namespace {

// An index that cannot be read gives an empty string, which makes the order check fail instead of
// reading an unset entry.
std::string Name(unsigned i)
{
    CKtIndexFuncEntry e;
    return GetFunctionEntry(i, &e) ? e.name : "";
}

TEST(FunctionTable, HoldsOneHundredEntriesInCaseInsensitiveOrder)
{
    EXPECT_EQ(GetFunctionCount(), 100);
    CKtIndexFuncEntry e;
    EXPECT_FALSE(GetFunctionEntry(100, &e));
    // The comparison is strict, so two names that differ only in case fail as well as names out of
    // order.
    for (unsigned i = 1; i < 100; ++i)
        EXPECT_LT(StrICmpAscii(Name(i - 1), Name(i)), 0) << Name(i - 1) << " " << Name(i);
    // The match is exact, and an absent name gives -1, which can never equal another position plus
    // one.
    auto position = [](const char* name) {
        for (unsigned i = 0; i < 100; ++i)
            if (Name(i) == name)
                return int(i);
        return -1;
    };
    // These neighbours pin the byte order: a prefix comes before its longer form, and digits come
    // before letters, so T0TOTIME precedes TAN and TIME0 precedes TIMETOT0.
    EXPECT_EQ(position("SAR_KEST"), position("SAR") + 1);
    EXPECT_EQ(position("SETTLE"), position("SAR_KEST") + 1);
    EXPECT_EQ(position("TAN"), position("T0TOTIME") + 1);
    EXPECT_EQ(position("TIME0"), position("TIME") + 1);
    EXPECT_EQ(position("TIMETOT0"), position("TIME0") + 1);
}

TEST(FunctionTable, LookupsByNameAndByTextWithLength)
{
    EXPECT_NE(FindFunctionImpl("MA"), nullptr);
    EXPECT_EQ(FindFunctionImpl("ma"), FindFunctionImpl("MA"));
    EXPECT_EQ(FindFunctionImpl("AAA"), nullptr);   // before the first entry
    EXPECT_EQ(FindFunctionImpl("ZZZ"), nullptr);   // after the last entry
    EXPECT_EQ(FindFunctionImpl("MB"), nullptr);    // between two entries
    // The length bounds the text: with 5, the trailing X is not part of the name.
    EXPECT_EQ(FindFunctionImpl("CLOSEX", 5), FindFunctionImpl("CLOSE"));
    EXPECT_EQ(FindFunctionImpl("ABCDEFGHIJKLMNOP", 16), nullptr);
    CKtIndexFuncEntry e;
    EXPECT_FALSE(FindFunctionEntry("ABCDEFGHIJKLMNOP", 16, &e));
    // The round trip from index to name and back covers both ends of the table.
    for (unsigned i = 0; i < 100; ++i) {
        std::string name = Name(i);
        ASSERT_TRUE(FindFunctionEntry(name.c_str(), &e)) << name;
        EXPECT_EQ(name, e.name);
    }
}

TEST(FunctionTable, PairsShareImplementationsAndFlagsMarkFutureFunctions)
{
    const char* pairs[][2] = {{"C", "CLOSE"},         {"H", "HIGH"},          {"L", "LOW"},
                              {"O", "OPEN"},          {"V", "VOL"},           {"IF", "IFELSE"},
                              {"ISCONTRACT", "ISSTOCK"}, {"ISLASTBAR", "ISLASTPERIOD"}};
    for (auto& p : pairs)
        EXPECT_EQ(FindFunctionImpl(p[0]), FindFunctionImpl(p[1])) << p[0];
    // Both give the bar count on a plain series, yet they must stay separate functions.
    EXPECT_NE(FindFunctionImpl("BARSCOUNT"), FindFunctionImpl("DATACOUNT"));

    CKtIndexFuncEntry e;
    for (const char* name : {"BACKSET", "REFX", "ZIG"}) {
        ASSERT_TRUE(FindFunctionEntry(name, &e));
        // Equality is used rather than a bit test, so an extra flag fails too.
        EXPECT_EQ(e.flags, FUNC_FUTURE_DATA | FUNC_LOOKAHEAD) << name;
        // Cutting before the conversion is sound because a line feed byte never occurs inside a
        // GBK character.
        std::string summary = GbkToUtf8(std::string(e.help).substr(0, std::string(e.help).find('\n')));
        EXPECT_NE(summary.find("注意：此函数为未来函数。"), std::string::npos) << name;
    }
    for (const char* name : {"FILTER", "SAR", "SAR_KEST"}) {
        ASSERT_TRUE(FindFunctionEntry(name, &e));
        EXPECT_EQ(e.flags, FUNC_FUTURE_DATA) << name;
    }
    ASSERT_TRUE(FindFunctionEntry("MAX", &e));
    EXPECT_EQ(e.minArgs, 2);
    EXPECT_EQ(e.maxArgs, 16);
    ASSERT_TRUE(FindFunctionEntry("BARSCOUNT", &e));
    EXPECT_EQ(e.minArgs, 0);
    EXPECT_EQ(e.maxArgs, 1);
}

TEST(FunctionTable, HelpTextsStartWithTheSummaryAndTheUsage)
{
    CKtIndexFuncEntry e;
    ASSERT_TRUE(FindFunctionEntry("MA", &e));
    EXPECT_EQ(e.category, 8);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(GbkToUtf8(e.help).rfind("求简单移动平均。\n用法：MA(X,N)\n", 0), 0u);
    ASSERT_TRUE(FindFunctionEntry("DATAPERIOD", &e));
    EXPECT_NE(GbkToUtf8(e.help).find("返回值：1为1分、2为5分、3为15分、4为30分、5为60分、6为日、7为周、8为月、9为年、10为多日、11为多分。"),
              std::string::npos);
    for (unsigned i = 0; i < 100; ++i) {
        ASSERT_TRUE(GetFunctionEntry(i, &e));
        std::string help = GbkToUtf8(e.help);
        size_t lf = help.find('\n');
        // This must stop the test, since the substr calls below compute their positions from lf.
        ASSERT_NE(lf, std::string::npos) << e.name;
        // Lengths are in UTF-8 bytes: these three characters take 9, and the full stop before the
        // line feed takes 3.
        EXPECT_EQ(help.substr(lf + 1, 9), "用法：") << e.name;
        EXPECT_EQ(help.substr(lf - 3, 3), "。") << e.name;
        EXPECT_GE(e.category, 1);
        EXPECT_LE(e.category, 10);
    }
}

} // namespace
