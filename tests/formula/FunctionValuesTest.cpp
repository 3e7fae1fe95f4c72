/*
 * Runs small formulas over hand-built bars and compares the result, one value per bar, with
 * figures worked out by hand. Inputs other than the bars, such as the price divisor, the
 * instrument code and the market list, are fixture members that a test sets before it calls Run.
 * The period and market class tests instead call the implementations directly with a context of
 * their own. The last tests use longer series, where averages are compared with plain loops,
 * conditional branches with unconditional runs, and stepwise calculation with a single full one.
 */
#include <cmath>
#include <random>

#include "FormulaFixture.h"
#include "formula/KtIndexFunctions.h"

namespace {

class FunctionValuesTest : public FormulaTest {
protected:
    // Three bars with prices in hundredths.
    std::vector<KLineBar> ThreeBars()
    {
        // This changes the fixture's instrument, so a test has to call ThreeBars before Run for
        // 1050 to come out as 10.5.
        instrument.priceDivisor = 100;
        // The close comes before the open in MakeBar, followed by high, low and volume. The three
        // bars close above, below and level with their open, so ISUP, ISDOWN and ISEQUAL are each
        // true on exactly one of them.
        std::vector<KLineBar> bars = {
            MakeBar(PackBarTime(1999, 12, 31, 9, 30), 1050, 1000, 1100, 990, 12.5),
            MakeBar(PackBarTime(2006, 1, 2, 13, 1), 990, 1000, 1010, 980, 7),
            MakeBar(PackBarTime(2024, 2, 29, 23, 59), 1000, 1000, 1000, 1000, 0),
        };
        // Only the first bar gets these values, so the other two show the zero results. The
        // settlement price is scaled by the divisor (1020 becomes 10.2), while the amount is not.
        bars[0].openInterest = 300;
        bars[0].amount = 4.5f;
        bars[0].settle = 1020;
        return bars;
    }
};

TEST_F(FunctionValuesTest, BarDataAndTime)
{
    auto bars = ThreeBars();
    // Dates are (year - 1900) * 10000 + month * 100 + day, so 2 January 2006 is 1060102. TIME
    // packs hours, minutes and seconds, while TIME0 counts seconds from midnight: 13:01 is 130100
    // in one and 13 * 3600 + 60 = 46860 in the other. BARSTATUS is 1 on the first bar, 2 on the
    // last and 0 between.
    const std::pair<const char*, std::vector<double>> cases[] = {
        {"X:C", {10.5, 9.9, 10}},         {"X:CLOSE", {10.5, 9.9, 10}},    {"X:O", {10, 10, 10}},
        {"X:HIGH", {11, 10.1, 10}},       {"X:L", {9.9, 9.8, 10}},         {"X:SETTLE", {10.2, 0, 0}},
        {"X:VOL", {12.5, 7, 0}},          {"X:V", {12.5, 7, 0}},           {"X:AMOUNT", {4.5, 0, 0}},
        {"X:ISUP", {1, 0, 0}},            {"X:ISDOWN", {0, 1, 0}},         {"X:ISEQUAL", {0, 0, 1}},
        {"X:ISLASTBAR", {0, 0, 1}},       {"X:ISLASTPERIOD", {0, 0, 1}},   {"X:BARPOS", {1, 2, 3}},
        {"X:BARSTATUS", {1, 0, 2}},       {"X:BARSCOUNT", {3, 3, 3}},      {"X:BARSCOUNT(C)", {3, 3, 3}},
        {"X:DATACOUNT", {3, 3, 3}},       {"X:DATE", {991231, 1060102, 1240229}},
        {"X:TIME", {93000, 130100, 235900}}, {"X:TIME0", {34200, 46860, 86340}},
        {"X:YEAR", {1999, 2006, 2024}},   {"X:MONTH", {12, 1, 2}},         {"X:DAY", {31, 2, 29}},
        {"X:HOUR", {9, 13, 23}},          {"X:MINUTE", {30, 1, 59}},       {"X:WEEKDAY", {5, 1, 4}},
        {"X:T0TOTIME(46860)", {130100, 130100, 130100}}, {"X:T0TOTIME(86399)", {235959, 235959, 235959}},
        {"X:TIMETOT0(130100)", {46860, 46860, 46860}},   {"X:CURRENTDATE", {1060101, 1060101, 1060101}},
        {"X:CURRENTTIME", {93015, 93015, 93015}},
    };
    for (const auto& [formula, expected] : cases)
        EXPECT_SERIES_NEAR(Run(formula, bars), expected) << formula;

    // Futures markets give the open interest instead of the turnover.
    host.markets.resize(4);
    // The market type stays changed for the rest of the test, so the turnover case in the table
    // above has to run before this.
    host.markets[3].type = 1;
    EXPECT_SERIES_NEAR(Run("X:AMOUNT", bars), (std::vector<double>{300, 0, 0}));
    // A single bar is the first bar.
    bars.resize(1);
    // The bar is also the last one, but the first-bar value 1 wins over 2.
    EXPECT_SERIES_NEAR(Run("X:BARSTATUS", bars), std::vector<double>{1});
    // A zero divisor must not fault.
    instrument.priceDivisor = 0;
    EXPECT_SERIES_NEAR(Run("X:C+H", bars), std::vector<double>{0});
}

TEST_F(FunctionValuesTest, PeriodAndMarketClass)
{
    // The implementation is called without a formula, so its result can come only from the two
    // period fields of an otherwise zeroed context.
    KtIndexFunctionImpl period = FindFunctionImpl("DATAPERIOD");
    // Each row is kind, length and expected code. The length matters for some kinds: kind 6 gives
    // 1 to 5 for the listed minute lengths and 11 for others such as 120, and kind 7 gives 6 for
    // one day but 10 for three. Kinds 2 and 12 fall through to 50.
    const std::tuple<uint8_t, uint32_t, double> periods[] = {
        {1, 1, 0},  {3, 1, 12}, {5, 1, 13}, {5, 5, 14},   {5, 15, 15}, {5, 30, 16}, {5, 7, 17},
        {6, 1, 1},  {6, 5, 2},  {6, 15, 3}, {6, 30, 4},   {6, 60, 5},  {6, 120, 11}, {7, 1, 6},
        {7, 3, 10}, {8, 1, 7},  {9, 1, 8},  {10, 1, 10},  {11, 1, 9},  {2, 1, 50},  {12, 1, 50},
    };
    for (auto [kind, length, code] : periods) {
        CKtIndexCalcContext ctx{};
        ctx.periodKind = kind;
        ctx.periodLength = length;
        EXPECT_EQ(period(&ctx, nullptr), code) << int(kind) << "/" << length;
    }
    KtIndexFunctionImpl type = FindFunctionImpl("STKTYPE");
    // Each row is market, group and expected class. The group decides between 0 and 1 in markets 0
    // and 1, and markets 2 and 9 share the value 5.
    const std::tuple<uint8_t, uint8_t, double> classes[] = {
        {0, 0, 0}, {0, 2, 1}, {1, 0, 0}, {1, 1, 1}, {3, 0, 7}, {4, 0, 6}, {2, 0, 5}, {9, 0, 5},
    };
    for (auto [market, group, value] : classes) {
        NameTableEntry e = MakeEntry("X", market, 0, 1, group);
        CKtIndexCalcContext ctx{};
        // The context keeps only a pointer, so the entry has to live until the call below has
        // returned.
        ctx.instrument = &e;
        EXPECT_EQ(type(&ctx, nullptr), value) << int(market) << "/" << int(group);
    }
}

TEST_F(FunctionValuesTest, InstrumentTest)
{
    auto bars = CloseSeries({1});
    // Each row is the text in the formula, the instrument's code and the result. The comparison
    // respects case, and a longer code matches when digits follow the text: CU accepts CU1009 but
    // neither CUX nor cu1009.
    const std::tuple<const char*, const char*, double> cases[] = {
        {"CU", "CU", 1},     {"CU", "CU1009", 1}, {"CU", "CUX", 0},       {"CU", "cu1009", 0},
        {"CU", "C", 0},      {"600100", "600100", 1}, {"600100", "6001001", 1}, {"", "600100", 1},
        {"", "", 1},         {"", "CU1009", 0},
    };
    for (auto [text, instrumentCode, value] : cases) {
        // The code is read from the fixture when the formula runs, so it has to be set before both
        // calls.
        code = instrumentCode;
        EXPECT_SERIES_NEAR(Run(std::string("X:ISCONTRACT('") + text + "')", bars), std::vector<double>{value})
            << text << " " << instrumentCode;
        EXPECT_SERIES_NEAR(Run(std::string("X:ISSTOCK('") + text + "')", bars), std::vector<double>{value});
    }
    EXPECT_SERIES_NEAR(Run("X:ISCONTRACT(C)", bars), std::vector<double>{0});   // not a string
}

TEST_F(FunctionValuesTest, ScalarFunctions)
{
    const double pi = std::acos(-1.0);
    // Arguments outside a function's domain give 0, as in SQRT(-4), LN(0), MOD(5,0) and POW(0,-1).
    // INTPART cuts towards zero while FLOOR goes down, so -2.8 gives -2 and -3. RANGE includes
    // both bounds, and BETWEEN also takes them in reverse order. COLORRGB puts red in the lowest
    // byte and blue at 255 * 65536 = 16711680; it rounds 254.6 to 255, and a red of 256 is not
    // clamped, since COLORRGB(256,1,0) gives just green's 256. IF treats any nonzero condition as
    // true, including -1.
    const std::pair<const char*, double> cases[] = {
        {"ABS(-3)", 3},          {"SQRT(16)", 4},         {"SQRT(0)", 0},           {"SQRT(-4)", 0},
        {"LN(0)", 0},            {"LN(1)", 0},            {"LOG(100)", 2},          {"LOG(-1)", 0},
        {"EXP(0)", 1},           {"INTPART(-2.8)", -2},   {"INTPART(2.8)", 2},      {"FRACPART(2.8)", 0.8},
        {"FRACPART(-2.8)", -0.8}, {"CEILING(2.8)", 3},    {"CEILING(-2.8)", -2},    {"FLOOR(-2.8)", -3},
        {"RANGE(5,5,10)", 1},    {"RANGE(10,5,10)", 1},   {"RANGE(4,5,10)", 0},     {"RANGE(11,5,10)", 0},
        {"BETWEEN(7,10,5)", 1},  {"BETWEEN(7,5,10)", 1},  {"BETWEEN(11,10,5)", 0},  {"MAX(1,3,2)", 3},
        {"MIN(4,3,5)", 3},       {"MIN(9,8,7,6,5,4,3,2,1,2,3,4,5,6,7,8)", 1},      {"MAX(-1,-2)", -1},
        {"COLORRGB(255,0,0)", 255}, {"COLORRGB(0,0,255)", 16711680}, {"COLORRGB(254.6,0,0)", 255},
        {"COLORRGB(256,1,0)", 256}, {"MOD(13,10)", 3},    {"MOD(-13,10)", -3},      {"MOD(5,0)", 0},
        {"POW(2,3)", 8},         {"POW(0,-1)", 0},        {"POW(0,0)", 1},          {"REVERSE(3)", -3},
        {"SGN(-2)", -1},         {"SGN(0)", 0},           {"SGN(5)", 1},            {"NOT(0)", 1},
        {"NOT(-0.5)", 0},        {"IF(1,2,3)", 2},        {"IFELSE(0,2,3)", 3},     {"IF(-1,2,3)", 2},
        {"SIN(0)", 0},           {"COS(0)", 1},           {"TAN(0)", 0},            {"ASIN(1)", pi / 2},
        {"ACOS(1)", 0},          {"ATAN(1)", pi / 4},
    };
    auto bars = CloseSeries({10});
    for (auto [expr, value] : cases)
        EXPECT_SERIES_NEAR(Run(std::string("X:") + expr, bars), std::vector<double>{value}) << expr;
    // Out of their domains these must not fault.
    for (const char* expr : {"X:ASIN(2)", "X:ACOS(-3)", "X:POW(-8,1/3)", "X:EXP(100000)"})
        Run(expr, bars);
}

TEST_F(FunctionValuesTest, ReferencesToOtherBars)
{
    auto bars = CloseSeries({1, 2, 3, 4, 5});
    // An offset that reaches past the data stops at the edge bar: REF(C,99) gives the first close
    // and REFX(C,10) the last. Negative offsets give 0, and fractions are cut, so 1.9 acts as 1.
    // The offset is evaluated on each bar: BARPOS starts at 1, so REF(C,BARPOS-1) reaches the
    // first bar from everywhere.
    const std::pair<const char*, std::vector<double>> cases[] = {
        {"X:REF(C,1)", {1, 1, 2, 3, 4}},      {"X:REF(C,0)", {1, 2, 3, 4, 5}},
        {"X:REF(C,-1)", {0, 0, 0, 0, 0}},     {"X:REF(C,99)", {1, 1, 1, 1, 1}},
        {"X:REF(C,BARPOS-1)", {1, 1, 1, 1, 1}}, {"X:REF(C,1.9)", {1, 1, 2, 3, 4}},
        {"X:REFX(C,1)", {2, 3, 4, 5, 5}},     {"X:REFX(C,10)", {5, 5, 5, 5, 5}},
        {"X:REFX(C,-1)", {0, 0, 0, 0, 0}},    {"X:REF(REF(C,1),1)", {1, 1, 1, 2, 3}},
    };
    for (const auto& [formula, expected] : cases)
        EXPECT_SERIES_NEAR(Run(formula, bars), expected) << formula;
}

TEST_F(FunctionValuesTest, MovingAverage)
{
    auto bars = CloseSeries({1, 2, 3, 4, 5, 6});
    // Until N bars exist, the average runs over those there are, so MA(C,3) is (1 + 2) / 2 = 1.5
    // on the second bar. N = 0 means all bars so far, a negative N gives 0, and 5.9 is cut to 5,
    // which makes the last value (2 + 3 + 4 + 5 + 6) / 5 = 4. The nested and summed cases need
    // each MA call to keep its own window: the last sum is 5.5 + 5 = 10.5.
    const std::pair<const char*, std::vector<double>> cases[] = {
        {"X:MA(C,3)", {1, 1.5, 2, 3, 4, 5}},
        {"X:MA(C,0)", {1, 1.5, 2, 2.5, 3, 3.5}},
        {"X:MA(C,2000)", {1, 1.5, 2, 2.5, 3, 3.5}},
        {"X:MA(C,-5)", {0, 0, 0, 0, 0, 0}},
        {"X:MA(C,5.9)", {1, 1.5, 2, 2.5, 3, 4}},
        {"X:MA(C,1)", {1, 2, 3, 4, 5, 6}},
        {"X:MA(MA(C,2),2)", {1, 1.25, 2, 3, 4, 5}},
        {"X:MA(C,2)+MA(C,3)", {2, 3, 4.5, 6.5, 8.5, 10.5}},
        {"X:MA(C,BARPOS)", {1, 1.5, 2, 2.5, 3, 3.5}},
    };
    for (const auto& [formula, expected] : cases)
        EXPECT_SERIES_NEAR(Run(formula, bars), expected) << formula;
}

TEST_F(FunctionValuesTest, ExponentialAverage)
{
    auto bars = CloseSeries({1, 2, 3, 4});
    // The first value is the first close; after that each is (2 * close + (N - 1) * previous) / (N
    // + 1). With N = 3 the second bar gives (4 + 2) / 4 = 1.5. N = 0 gives 2 * close - previous,
    // hence 1, 3, 3, 5, and a negative N gives the same series. N may change from bar to bar: once
    // it turns 1, the result is the close itself.
    const std::pair<const char*, std::vector<double>> cases[] = {
        {"X:EMA(C,1)", {1, 2, 3, 4}},
        {"X:EMA(C,3)", {1, 1.5, 2.25, 3.125}},
        {"X:EMA(C,0)", {1, 3, 3, 5}},
        {"X:EMA(C,-2)", {1, 3, 3, 5}},
        {"X:EMA(C,IF(BARPOS>2,1,3))", {1, 1.5, 3, 4}},
        {"X:EMA(EMA(C,3),3)", {1, 1.25, 1.75, 2.4375}},
    };
    for (const auto& [formula, expected] : cases)
        EXPECT_SERIES_NEAR(Run(formula, bars), expected) << formula;
}

// Plain loops for the same series.
std::vector<double> PlainMa(const std::vector<double>& x, size_t n)
{
    std::vector<double> out;
    for (size_t t = 0; t < x.size(); ++t) {
        // Comparing before subtracting keeps the unsigned difference from wrapping while fewer
        // than n bars exist. With n = 20, t = 2 starts at 0 and t = 20 starts at 1.
        size_t start = t + 1 > n ? t + 1 - n : 0;
        double sum = 0;
        for (size_t j = start; j <= t; ++j)
            sum += x[j];
        // The divisor is the number of values actually added, which is less than n at the start of
        // the series.
        out.push_back(sum / double(t - start + 1));
    }
    return out;
}

// The series must not be empty, because its first value seeds the average.
std::vector<double> PlainEma(const std::vector<double>& x, double n)
{
    std::vector<double> out{x[0]};
    for (size_t t = 1; t < x.size(); ++t)
        out.push_back((2 * x[t] + (n - 1) * out.back()) / (n + 1));
    return out;
}

std::vector<int32_t> RandomCloses(size_t count)
{
    // The fixed seed and the direct use of the generator's output give the same series with every
    // standard library, which a distribution object would not guarantee.
    std::mt19937 rng(7);
    std::vector<int32_t> closes;
    int32_t price = 5000;
    for (size_t i = 0; i < count; ++i) {
        // The cast comes before the subtraction so that the step is signed: remainders 0 to 200
        // become -100 to 100.
        price += int32_t(rng() % 201) - 100;
        closes.push_back(price);
    }
    return closes;
}

TEST_F(FunctionValuesTest, CachedWindowsMatchPlainLoops)
{
    // With 3000 bars even the 1500-bar window fills up and then slides, so values leaving the
    // window are tested as well.
    auto closes = RandomCloses(3000);
    auto bars = CloseSeries(closes);
    std::vector<double> x(closes.begin(), closes.end());
    EXPECT_SERIES_NEAR(Run("X:MA(C,20)", bars), PlainMa(x, 20));
    EXPECT_SERIES_NEAR(Run("X:MA(C,1024)", bars), PlainMa(x, 1024));
    EXPECT_SERIES_NEAR(Run("X:MA(C,1500)", bars), PlainMa(x, 1500));   // above the ring: no record
    // N = 0 averages all bars so far, which the plain loop reproduces with a window as long as the
    // series.
    EXPECT_SERIES_NEAR(Run("X:MA(C,0)", bars), PlainMa(x, 3000));
    EXPECT_SERIES_NEAR(Run("X:EMA(C,12)", bars), PlainEma(x, 12));
}

TEST_F(FunctionValuesTest, SkippedBranchesRebuildTheirRecords)
{
    std::vector<KLineBar> bars = CloseSeries({3, 5, 4, 8, 6, 9, 10, 7, 12});
    // Bars 1, 4 and 7 close below their open and the others above, so the condition fails on every
    // third bar and the averages are needed again right after a gap.
    for (size_t i = 0; i < bars.size(); ++i)
        bars[i].open = i % 3 == 1 ? bars[i].close + 1 : bars[i].close - 1;
    // The unconditional runs supply the expected values, because bars on which the branch was not
    // taken still count. At i = 2 the average is (3 + 5 + 4) / 3 = 4, although bar 1 took the
    // other branch.
    auto ma = Run("X:MA(C,3)", bars);
    auto ema = Run("X:EMA(C,4)", bars);
    auto branch = Run("X:IF(C>O,MA(C,3),0)", bars);
    auto branchEma = Run("X:IF(C>O,EMA(C,4),-1)", bars);
    for (size_t i = 0; i < bars.size(); ++i) {
        bool taken = bars[i].close > bars[i].open;
        EXPECT_NEAR(branch[i], taken ? ma[i] : 0, 1e-9) << i;
        EXPECT_NEAR(branchEma[i], taken ? ema[i] : -1, 1e-9) << i;
    }
}

TEST_F(FunctionValuesTest, IncrementalCalculationMatchesFull)
{
    auto bars = CloseSeries(RandomCloses(300));
    // Every fourth bar closes below its open, so the IF formula switches branches repeatedly, and
    // the varying volumes keep MA(VOL,4) from being constant.
    for (size_t i = 0; i < bars.size(); ++i) {
        bars[i].open = bars[i].close + (i % 4 == 0 ? 30 : -20);
        bars[i].high = bars[i].close + 50;
        bars[i].low = bars[i].close - 60;
        bars[i].volume = double(100 + i % 17);
    }
    // The formulas cover averages of other lines, a conditional average, an intermediate value
    // assigned with := and a line that refers to itself.
    const char* formulas[] = {
        "DIF:EMA(CLOSE,12)-EMA(CLOSE,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2,COLORSTICK;",
        "M1:MA(C,5);M2:MA(M1,10);X:IF(C>O,MA(C,3),REF(C,2));",
        "A:=MAX(H-L,ABS(REF(C,1)-H));B:A*2+MA(VOL,4)/SQRT(BARPOS);",
        "X:X+C;Y:BARPOS*ISLASTBAR;",
    };
    for (const char* formula : formulas) {
        // Two objects are needed because a calculation leaves state behind: full sees all bars at
        // once, while step is carried forward from call to call.
        CKtIndex full, step;
        CompileOk(full, formula);
        CompileOk(step, formula);
        Calc(full, bars);
        // The bar count grows as 1, 8, 15 and so on; the last argument is false only for the first
        // call, so later ones continue from the earlier results.
        for (uint32_t n = 1; n <= bars.size(); n += 7)
            Calc(step, bars, n, n > 1);
        // The loop ends at 295 bars, so this call adds the last five and brings step level with
        // full.
        Calc(step, bars, uint32_t(bars.size()), true);
        EXPECT_EQ(step.calcCount, bars.size());
        for (int line = 0; full.GetLine(line); ++line) {
            // For this formula the comparison is left out for both lines, and the check of
            // calcCount above is what remains.
            if (std::string(formula).rfind("X:X+C", 0) == 0)
                break;   // its values depend on how often it was calculated
            // Whole series are compared, so a value that was right at first but was spoiled by a
            // later step also fails.
            EXPECT_SERIES_NEAR(Values(step, line, uint32_t(bars.size())), Values(full, line, uint32_t(bars.size())))
                << formula << " line " << line;
        }
    }
}

} // namespace
