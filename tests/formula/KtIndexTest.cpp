/*
 * Exercises a single indicator from definition to computed values: compiling, parameters and
 * reference lines, full and incremental calculation, default colours and copying. Most tests
 * compile a short formula, calculate it over a few made-up closes and compare the resulting lines
 * with values worked out by hand. Parameters must be added before the formula that names them is
 * compiled, but their values are looked up at calculation time. A failed compile empties the
 * indicator and leaves the error, except when the formula has no content, where the definition
 * stays.
 */
#include "FormulaFixture.h"

namespace {

class KtIndexTest : public FormulaTest {
protected:
    // Zeroing the structure first keeps the name terminated even when strncpy cuts it. Limits and
    // default stay zero.
    static CKtIndexParam Param(const char* name, double value = 1)
    {
        CKtIndexParam p{};
        std::strncpy(p.name, name, sizeof p.name - 1);
        p.value = value;
        return p;
    }
};

TEST_F(KtIndexTest, EmptyFormulaKeepsTheDefinition)
{
    CKtIndex k;
    std::strcpy(k.name, "MACD");
    // Blank text and a lone comment count as empty, just like no text at all.
    for (const char* text : {"", " \t\r\n", "{nothing but a comment}  "}) {
        EXPECT_FALSE(k.Compile(text, true));
        EXPECT_EQ(GbkToUtf8(k.errorText), "指标公式不能为空。");
        EXPECT_EQ(k.errorPos, 0);
        EXPECT_EQ(k.errorLen, 0);
        EXPECT_STREQ(k.name, "MACD");
    }
}

TEST_F(KtIndexTest, FailedCompileEmptiesTheIndicatorButKeepsTheError)
{
    CKtIndex k;
    std::strcpy(k.name, "KDJ");
    std::strcpy(k.password, "secret");
    std::strcpy(k.description, "desc");
    k.AddParam(Param("N"));
    k.SetNotes("notes");
    // The error points at ZZZ, which starts at offset 6 and is 3 characters long. The first
    // statement is sound, but no part of it is kept.
    EXPECT_FALSE(k.Compile("X:C;Y:ZZZ;", true));
    EXPECT_STREQ(k.name, "");
    EXPECT_STREQ(k.password, "");
    EXPECT_STREQ(k.description, "");
    EXPECT_EQ(k.paramCount, 0u);
    EXPECT_STREQ(k.Formula(), "");
    EXPECT_STREQ(k.Notes(), "");
    EXPECT_EQ(k.lines, nullptr);
    EXPECT_EQ(GbkToUtf8(k.errorText), "变量未定义。");
    char message[64];
    int pos = -1, len = -1;
    k.GetError(message, &pos, &len);
    EXPECT_STREQ(message, k.errorText);
    EXPECT_EQ(pos, 6);
    EXPECT_EQ(len, 3);
    // A caller may leave out whatever it does not need.
    k.GetError(nullptr, nullptr, nullptr);
}

TEST_F(KtIndexTest, CompilingTwiceGivesTheSameReferenceLines)
{
    CKtIndex k;
    CompileOk(k, "X:C;REFLINE:20,80");
    CompileOk(k, "X:C;REFLINE:20,80");
    // Two lines after the second compile as well: those of the first are not added to.
    EXPECT_EQ(k.refLineCount, 2u);
}

TEST_F(KtIndexTest, ParametersAndReferenceLinesAreBounded)
{
    CKtIndex k;
    EXPECT_TRUE(k.AddParam(Param("N")));
    EXPECT_FALSE(k.AddParam(Param("n")));   // names compare without case
    // N and P1 to P15 fill the 16 places, so P15 has index 15 and P16 is refused.
    for (int i = 1; i < 16; ++i)
        EXPECT_TRUE(k.AddParam(Param(("P" + std::to_string(i)).c_str())));
    EXPECT_FALSE(k.AddParam(Param("P16")));
    EXPECT_EQ(k.paramCount, 16u);
    EXPECT_EQ(k.GetParam(16), nullptr);
    EXPECT_EQ(k.FindParam("p15"), 15);
    // The length is passed separately. A name of 32 characters cannot match, since a field of 32
    // bytes holds at most 31 and the terminator.
    EXPECT_EQ(k.FindParam(std::string(32, 'N').c_str(), 32), -1);
    k.SetParam(0, Param("N", 9));
    EXPECT_EQ(double(k.GetParam(0)->value), 9);

    EXPECT_TRUE(k.AddRefLine(50, 0));
    // The position alone decides whether a line is a duplicate; the differing second argument does
    // not make it a new one.
    EXPECT_TRUE(k.AddRefLine(50, 2));   // already there: kept once
    EXPECT_EQ(k.refLineCount, 1u);
    for (int i = 1; i < 16; ++i)
        EXPECT_TRUE(k.AddRefLine(i, 0));
    EXPECT_FALSE(k.AddRefLine(99, 0));
    EXPECT_EQ(k.GetRefLine(16), nullptr);
    EXPECT_EQ(k.ApplyRefLine(), 0);
}

TEST_F(KtIndexTest, ParameterValuesReachTheFormula)
{
    CKtIndex k;
    k.AddParam(Param("N", 2));
    CompileOk(k, "X:MA(C,N)");
    auto bars = CloseSeries({2, 4, 6});
    Calc(k, bars);
    // With N = 2 the averages are 2, (2+4)/2 = 3 and (4+6)/2 = 5. The first bar averages the one
    // close there is.
    EXPECT_SERIES_NEAR(Values(k, 0, 3), (std::vector<double>{2, 3, 5}));
    // Changing the value is enough; the formula is not compiled again. Bar 2 now becomes (2+4+6)/3
    // = 4.
    k.GetParam(0)->value = 3;
    Calc(k, bars);
    EXPECT_SERIES_NEAR(Values(k, 0, 3), (std::vector<double>{2, 3, 4}));
}

// The closes change between the calculations: the bars recomputed show the
// new ones, the bars kept the old.
TEST_F(KtIndexTest, IncrementalCalculationRecomputesFromTwoBarsBeforeTheEnd)
{
    std::vector<KLineBar> bars = CloseSeries(std::vector<int32_t>(2049, 1));
    const std::vector<KLineBar> moved = CloseSeries(std::vector<int32_t>(2049, 2));
    CKtIndex k;
    CompileOk(k, "X:C");
    Calc(k, bars, 100);
    // 100 bars were done, so work restarts at 100 - 2 = 98. Bars 0 to 97 keep the old 1, and bars
    // 98 to 100 show the new 2.
    Calc(k, moved, 101, true);
    EXPECT_EQ(k.calcCount, 101u);
    std::vector<double> v = Values(k, 0, 101);
    EXPECT_EQ(std::count(v.begin(), v.begin() + 98, 1.0), 98);
    EXPECT_EQ(v[98], 2);
    EXPECT_EQ(v[99], 2);
    EXPECT_EQ(v[100], 2);

    // Growing past the buffer's capacity keeps the values already computed.
    CKtIndex g;
    CompileOk(g, "X:C");
    Calc(g, bars, 2048);
    // The same rule at the growth step: 2048 - 2 = 2046, so the first 2046 values must survive the
    // move to a larger buffer.
    Calc(g, moved, 2049, true);
    v = Values(g, 0, 2049);
    EXPECT_EQ(std::count(v.begin(), v.begin() + 2046, 1.0), 2046);
    EXPECT_EQ(v[2046], 2);
    EXPECT_EQ(v[2047], 2);
    EXPECT_EQ(v[2048], 2);
}

TEST_F(KtIndexTest, FutureDataIndicatorsIgnoreIncrementalRequests)
{
    auto bars = CloseSeries({1, 2, 3, 4});
    CKtIndex k;
    // REFX reads a later bar, which sets the flag. X on the right reads the line's own buffer, so
    // the result reveals whether that buffer was cleared first.
    CompileOk(k, "X:X+1+REFX(C,1)*0");
    ASSERT_TRUE(k.flags & INDEX_FUTURE);
    Calc(k, bars, 3);
    Calc(k, bars, 4, true);
    EXPECT_EQ(k.calcCount, 3u);
    // A cleared buffer gives 0 + 1 = 1, where values left from the first run would give 2. The
    // last bar has no later bar to read, so it is not computed and stays 0, and calcCount is 3 for
    // 4 bars.
    EXPECT_SERIES_NEAR(Values(k, 0, 4), (std::vector<double>{1, 1, 1, 0}));
}

TEST_F(KtIndexTest, DrawingBuffersAreClearedFromTheFirstBarToCompute)
{
    auto bars = CloseSeries({1, 2, 3, 4, 5});
    CKtIndex k;
    // With 4 bars the condition is C >= 3, true at bars 2 and 3. With 5 it is C >= 4, true at bars
    // 3 and 4.
    CompileOk(k, "DRAWTEXT(C>=BARSCOUNT-1,C,'X')");
    Calc(k, bars, 4);
    EXPECT_TRUE(k.draws->MaskBit(2));
    EXPECT_TRUE(k.draws->MaskBit(3));
    Calc(k, bars, 5, true);   // bars 2 to 4 again: the condition now holds at 3 and 4
    // Bar 2 was marked by the first run and no longer qualifies. Its mark and its value go away
    // only because the buffers are cleared from there on.
    EXPECT_FALSE(k.draws->MaskBit(2));
    EXPECT_EQ(k.draws->Series(0, 2), 0);
    EXPECT_TRUE(k.draws->MaskBit(3));
    EXPECT_TRUE(k.draws->MaskBit(4));
    EXPECT_EQ(k.draws->Series(0, 4), 5);
}

TEST_F(KtIndexTest, NothingIsCalculatedWithoutAnInstrument)
{
    auto bars = CloseSeries({1, 2});
    CKtIndex k;
    CompileOk(k, "X:C");
    // The chained indicator belongs to k, so the test does not delete it.
    k.next = new CKtIndex;
    CompileOk(*k.next, "Y:C");
    k.Calculate(nullptr, "", 7, 1, nullptr, bars.data(), 2, true, false);
    // Without an instrument the call stops before the chain as well; with one, calculating the
    // head also calculates the next.
    EXPECT_EQ(k.calcCount, 0u);
    EXPECT_EQ(k.next->calcCount, 0u);
    k.Calculate(nullptr, "", 7, 1, &instrument, bars.data(), 2, true, false);
    EXPECT_EQ(k.next->calcCount, 2u);
    EXPECT_SERIES_NEAR(Values(*k.next, 0, 2), (std::vector<double>{1, 2}));
    EXPECT_EQ(k.instrument, &instrument);
}

TEST_F(KtIndexTest, DefaultColoursRunThroughEntriesThreeToTen)
{
    CKtIndex k;
    CompileOk(k, "A:C;B:C;V:=C;D:C,COLORRED;E:C,VOLSTICK;F:C,CIRCLEDOT;G:C;H:C,STICK;I:C;J:C,CROSSDOT;K:C;L:C");
    // Eight entries are handed out in turn: A takes 3, B 4, F to K take 5 to 10, and L starts
    // again at 3. The assignment V, the line D with its own colour and the VOLSTICK line E use
    // none up. The result is the entry the next indicator should start with, here 4.
    EXPECT_EQ(k.AssignDefaultColors(3), 4);
    std::vector<std::pair<std::string, uint32_t>> got;
    for (CKtIndexVariable* line = k.lines; line; line = line->next)
        got.push_back({line->name, line->color});
    std::vector<std::pair<std::string, uint32_t>> expected = {
        {"A", ColorTable[3]}, {"B", ColorTable[4]}, {"V", 0},  {"D", 0x0000FF}, {"E", 0},
        {"F", ColorTable[5]}, {"G", ColorTable[6]}, {"H", ColorTable[7]}, {"I", ColorTable[8]},
        {"J", ColorTable[9]}, {"K", ColorTable[10]}, {"L", ColorTable[3]},
    };
    EXPECT_EQ(got, expected);
}

TEST_F(KtIndexTest, CopiesTakeTheDefinitionAndBoundItsFields)
{
    CKtIndex source;
    std::memset(source.name, 'N', sizeof source.name);                 // unterminated, as from a damaged store
    std::memset(source.description, 'D', sizeof source.description);
    source.paramCount = 99;
    std::memset(source.params[0].name, 'P', sizeof source.params[0].name);
    source.flags = INDEX_SYSTEM | 2;
    // A buffer of 16 bytes, so that the size of at least 4096 seen later must come from the copy's
    // own allocation.
    ASSERT_TRUE(source.formula.Ensure(16, false));
    std::strcpy(reinterpret_cast<char*>(source.formula.Data()), "X:C*2;");
    source.SetNotes("usage");

    CKtIndex copy;
    // AssignSource moves the definition across without compiling. Names are cut to leave room for
    // a terminator, and the count 99 is brought down to the 16 parameters that exist.
    copy.AssignSource(source);
    EXPECT_EQ(std::string(copy.name), std::string(15, 'N'));
    EXPECT_EQ(std::string(copy.description), std::string(511, 'D'));
    EXPECT_EQ(copy.paramCount, 16u);
    EXPECT_EQ(std::string(copy.params[0].name), std::string(31, 'P'));
    EXPECT_EQ(copy.flags, uint32_t(INDEX_SYSTEM | 2));
    EXPECT_STREQ(copy.Formula(), "X:C*2;");
    EXPECT_GE(copy.formula.Size(), 4096u);
    EXPECT_STREQ(copy.Notes(), "usage");
    EXPECT_EQ(copy.lines, nullptr);   // nothing compiled yet

    CKtIndex compiled;
    // Copy goes one step further and compiles, so lines are present right away.
    compiled.Copy(source);
    ASSERT_NE(compiled.lines, nullptr);
    EXPECT_STREQ(compiled.lines->name, "X");

    std::strcpy(reinterpret_cast<char*>(source.formula.Data()), "X:ZZZ");
    // The target was usable before; a source that does not compile leaves it empty with the error
    // set, not with its former contents.
    compiled.Copy(source);
    EXPECT_EQ(compiled.lines, nullptr);
    EXPECT_STREQ(compiled.name, "");
    EXPECT_EQ(GbkToUtf8(compiled.errorText), "变量未定义。");
}

TEST_F(KtIndexTest, OversizedFormulaTextIsRefused)
{
    // Three characters more than the limit, nearly all of them blanks, so it is the length and not
    // the content that is refused.
    std::string huge = "X:C" + std::string(CKtIndex::kMaxText, ' ');
    CKtIndex k;
    EXPECT_FALSE(k.Compile(huge.c_str(), true));
    EXPECT_EQ(GbkToUtf8(k.errorText), "内存不足。");
    EXPECT_EQ(k.lines, nullptr);
}

TEST_F(KtIndexTest, ClearKeepsTheErrorAndTheChain)
{
    CKtIndex k;
    EXPECT_FALSE(k.Compile("X:ZZZ", true));
    CompileOk(k, "X:C;REFLINE:1");
    // Set after the successful compile, so that there is an error for Clear to preserve.
    k.SetError("E", 1, 2);
    k.next = new CKtIndex;
    k.selected = 1;
    k.titleRect[2] = 5;
    k.Clear();
    EXPECT_STREQ(k.errorText, "E");
    EXPECT_NE(k.next, nullptr);
    EXPECT_EQ(k.lines, nullptr);
    EXPECT_EQ(k.refLineCount, 0u);
    EXPECT_EQ(k.selected, 0);
    EXPECT_EQ(k.titleRect[2], 0);
    // A negative index gives null, just as one past the end does.
    EXPECT_EQ(k.GetLine(-1), nullptr);
}

} // namespace
