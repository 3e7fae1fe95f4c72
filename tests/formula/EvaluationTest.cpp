#include "FormulaFixture.h"

#include "formula/KtBarStamp.h"

#include <functional>
#include <random>

namespace {

class EvaluationTest : public FormulaTest {
protected:
    // Shanghai's 600000 in a second market, with these bars: its prices in cents.
    void AddOtherInstrument(std::vector<KLineBar> bars)
    {
        host.markets.resize(2);
        host.markets[1].id = 1000;
        const NameTableEntry& other = host.AddInstrument(1, "600000", 100);
        host.SetSeries(1, other.index, std::move(bars));
    }
    // The first 300 bars, then one more as a new bar: a calculation of all
    // the bars after it steps from there.
    void CalcFirstBars(CKtIndex& k, const std::vector<KLineBar>& bars)
    {
        Calc(k, bars, 300);
        Calc(k, bars, 301, true);
    }
};

TEST_F(EvaluationTest, OperatorsAndPrecedence)
{
    const std::pair<const char*, double> cases[] = {
        {"X:1+2*3", 7},      {"X:(1+2)*3", 9},   {"X:8/0", 0},          {"X:7/2", 3.5},
        {"X:1<2=1", 1},      {"X:2*(-3)", -6},   {"X:-2+3", 1},         {"X:.5+1", 1.5},
        {"X:1 OR 0 AND 0", 1}, {"X:5-2-1", 2},   {"X:((((((1))))))", 1}, {"X:-(-(-1))", -1},
        {"X:3<>3", 0},       {"X:2>=2", 1},      {"X:1<=0", 0},         {"X:0 AND 1", 0},
        {"X:2 AND 3", 1},    {"X:0 OR 0", 0},    {"X:1=1 AND -2>-3", 1}, {"X:'AB'", 0},
    };
    auto bars = CloseSeries({10});
    for (auto [formula, value] : cases)
        EXPECT_SERIES_NEAR(Run(formula, bars), std::vector<double>{value}) << formula;
}

int calls = 0;
double CountingFunction(const CKtIndexCalcContext*, CKtIndexFunctionParam*)
{
    ++calls;
    return 1;
}

// A OP F(), with F a function node that counts its calls.
double EvaluateWithCountedRight(double a, uint8_t op)
{
    CKtIndexExpression e;
    e.Reserve(3, 3);
    e.items[0] = CKtIndexPostfixItem{ITEM_NUMBER, {}};
    e.items[0].value = a;
    e.items[1] = CKtIndexPostfixItem{ITEM_FUNCTION, {}};
    e.items[1].index = 0;
    e.items[2] = CKtIndexPostfixItem{ITEM_OPERATOR, {}};
    e.items[2].op = op;
    e.count = 3;
    auto* node = new CKtIndexExpressionFunction;
    node->impl = CountingFunction;
    e.AddFunction(node);
    CKtIndexCalcContext ctx{};
    return e.Evaluate(&ctx);
}

TEST_F(EvaluationTest, AndOrLeaveTheRightOperandAloneWhenTheLeftDecides)
{
    calls = 0;
    EXPECT_EQ(EvaluateWithCountedRight(0, OP_AND), 0);
    EXPECT_EQ(EvaluateWithCountedRight(1, OP_OR), 1);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(EvaluateWithCountedRight(1, OP_AND), 1);
    EXPECT_EQ(EvaluateWithCountedRight(0, OP_OR), 1);
    EXPECT_EQ(calls, 2);
}

// Every call named `name` in e, at any depth, made to count its calls.
void CountCallsOf(CKtIndexExpression* e, const char* name)
{
    for (int i = 0; CKtIndexExpressionFunction* node = e->GetFunction(i); ++i) {
        if (std::strcmp(node->name, name) == 0) {
            node->impl = CountingFunction;
            node->series = nullptr;
        }
        for (CKtIndexFunctionParam* arg = node->args; arg; arg = arg->next)
            CountCallsOf(arg, name);
    }
}

// Worked out as columns, AND, OR and IF still leave a call alone at the bars
// where their condition decides without it.
TEST_F(EvaluationTest, ColumnsLeaveACallAloneWhereTheConditionDecides)
{
    auto bars = CloseSeries({1, 3, 2, 5});
    for (const char* formula : {"X:C>2 AND BARSCOUNT(C);", "X:C<=2 OR BARSCOUNT(C);", "X:IF(C>2,BARSCOUNT(C),0);",
                                "X:SUM(IF(C<=2,C,BARSCOUNT(C)),2);", "X:MA(C>2 AND BARSCOUNT(C),2);"}) {
        CKtIndex k;
        CompileOk(k, formula);
        CountCallsOf(k.GetLine(0)->expression, "BARSCOUNT");
        calls = 0;
        Calc(k, bars);
        EXPECT_EQ(calls, 2) << formula;
    }
}

// A line naming itself reads at the bar being worked out what a new series
// holds there, 0, also when its buffer is kept from the calculation before
// (which then moved the figures on each time), and at earlier bars the
// values of this calculation. REF(Y,1) at bar 0 is Y at bar 0 itself.
TEST_F(EvaluationTest, ALineNamingItselfReadsZeroAtItsBarAndItsValuesBefore)
{
    auto bars = CloseSeries({1, 2, 3});
    CKtIndex k;
    CompileOk(k, "X:X+1;Y:REF(Y,1)+C;");
    for (int calculation = 1; calculation <= 3; ++calculation) {
        Calc(k, bars);
        EXPECT_SERIES_NEAR(Values(k, 0, 3), (std::vector<double>{1, 1, 1})) << "calculation " << calculation;
        EXPECT_SERIES_NEAR(Values(k, 1, 3), (std::vector<double>{1, 3, 6})) << "calculation " << calculation;
    }
}

TEST_F(EvaluationTest, KStickSeriesEqualsTheBars)
{
    auto bars = CloseSeries({5, 6, 7});
    CKtIndex k;
    CompileOk(k, "K:C*100,KSTICK");
    Calc(k, bars);
    CKtIndexVariable* line = k.GetLine(0);
    EXPECT_EQ(std::memcmp(line->values.Data(), bars.data(), 3 * sizeof(KLineBar)), 0);
    EXPECT_EQ(line->GetValue(1), 0);
}

TEST_F(EvaluationTest, TowerFollowsTheClosesAndMatchesWhenCalculatedIncrementally)
{
    std::vector<KLineBar> bars = CloseSeries({10, 12, 11, 9, 13, 14, 8, 7, 9, 15});
    bars[0].open = 10;
    CKtIndex k;
    CompileOk(k, "T:C,TOWERSTICK");
    Calc(k, bars);
    auto tower = [&](const CKtIndex& x) { return x.GetLine(0)->values.As<KtTowerRecord>(); };
    std::vector<uint32_t> kinds;
    for (int i = 0; i < 5; ++i)
        kinds.push_back(tower(k)[i].kind);
    EXPECT_EQ(kinds, (std::vector<uint32_t>{0, 1, 2, 3, 6}));
    EXPECT_EQ(+tower(k)[4].a, 13);
    EXPECT_EQ(+tower(k)[4].b, 11);

    CKtIndex step;
    CompileOk(step, "T:C,TOWERSTICK");
    for (uint32_t n = 1; n <= bars.size(); ++n)
        Calc(step, bars, n, n > 1);
    EXPECT_EQ(std::memcmp(tower(k), tower(step), bars.size() * sizeof(KtTowerRecord)), 0);
}

// The main chart OX drew no columns: a rise by whole boxes makes a column of
// X, three boxes against it a column of O and back. The closes range over
// 400, so a box is 10.
TEST_F(EvaluationTest, PointFigureColumnsTurnOnThreeBoxesAndMatchWhenCalculatedIncrementally)
{
    const auto bars = CloseSeries({1000, 1100, 1400, 1380, 1360, 1200, 1250, 1300});
    struct Want {
        uint32_t kind;
        int32_t top, bottom;
    } const want[] = {{0, 1000, 1000}, {1, 1100, 1000}, {1, 1400, 1000}, {1, 1400, 1000},
                      {2, 1390, 1360}, {2, 1390, 1200}, {1, 1250, 1210}, {1, 1300, 1210}};
    CKtIndex k;
    CompileOk(k, "OX:CLOSE,POINTFIGURE;");
    Calc(k, bars);
    const auto* columns = k.GetLine(0)->values.As<KtPointFigureRecord>();
    for (size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(columns[i].kind, want[i].kind) << "bar " << i;
        EXPECT_EQ(columns[i].top, want[i].top) << "bar " << i;
        EXPECT_EQ(columns[i].bottom, want[i].bottom) << "bar " << i;
        EXPECT_EQ(columns[i].box, 10) << "bar " << i;
    }
    CKtIndex step;
    CompileOk(step, "OX:CLOSE,POINTFIGURE;");
    for (uint32_t n = 1; n <= bars.size(); ++n)
        Calc(step, bars, n, n > 1);
    EXPECT_EQ(std::memcmp(columns, step.GetLine(0)->values.As<KtPointFigureRecord>(),
                          bars.size() * sizeof(KtPointFigureRecord)), 0);
}

// Closes that take every kind through each of its three ways on: a
// turn up (kind 6) keeps the falling block with its ends swapped, c the old
// d and d the old c.
TEST_F(EvaluationTest, TowerKindsFollowTheirTransitionsOverALongRun)
{
    struct Row {
        int32_t close;
        KtTowerRecord expected;   // a, b and c, d compared only where the kind sets them
    };
    const Row rows[] = {
        {10, {0, 10, 10, 10, 10}}, {9, {3, 10, 10, 9, 10}}, {12, {6, 12, 10, 10, 9}}, {14, {1, 14, 12, 0, 0}},
        {15, {1, 15, 14, 0, 0}},   {17, {1, 17, 15, 0, 0}}, {17, {2, 17, 17, 0, 0}},  {18, {1, 18, 17, 0, 0}},
        {16, {3, 18, 17, 16, 17}}, {15, {4, 0, 0, 15, 16}}, {14, {4, 0, 0, 14, 15}},  {11, {4, 0, 0, 11, 14}},
        {12, {5, 0, 0, 11, 12}},   {12, {5, 0, 0, 11, 12}}, {10, {4, 0, 0, 10, 11}},  {12, {6, 12, 11, 11, 10}},
        {9, {3, 12, 11, 9, 11}},   {9, {5, 0, 0, 9, 9}},    {11, {6, 11, 9, 9, 9}},   {9, {2, 11, 9, 0, 0}},
        {11, {2, 11, 11, 0, 0}},   {8, {3, 11, 11, 8, 11}},
    };
    std::vector<int32_t> closes;
    for (const Row& row : rows)
        closes.push_back(row.close);
    auto bars = CloseSeries(closes);
    CKtIndex k;
    CompileOk(k, "T:C,TOWERSTICK");
    Calc(k, bars);
    const KtTowerRecord* tower = k.GetLine(0)->values.As<KtTowerRecord>();
    for (size_t i = 0; i < std::size(rows); ++i) {
        const KtTowerRecord& want = rows[i].expected;
        const KtTowerRecord& got = tower[i];
        ASSERT_EQ(got.kind, want.kind) << "bar " << i;
        const bool rising = want.kind != 4 && want.kind != 5, falling = want.kind != 1 && want.kind != 2;
        if (rising) {
            EXPECT_EQ(got.a, want.a) << "bar " << i;
            EXPECT_EQ(got.b, want.b) << "bar " << i;
        }
        if (falling) {
            EXPECT_EQ(got.c, want.c) << "bar " << i;
            EXPECT_EQ(got.d, want.d) << "bar " << i;
        }
    }
}

// A call that several lines make, or one line twice, is worked out once per
// calculation; calls that differ in any argument are not taken for each other.
TEST_F(EvaluationTest, LinesShareTheCallsTheyHaveInCommon)
{
    auto bars = CloseSeries({4, 8, 6, 10, 2, 12});
    CKtIndex k;
    CompileOk(k, "X:=C*2;B:C*3;D:MA(B,2);E:MA(X,3)+SUM(X,2);F:MA(X,3)+SUM(X,2)*2+SUM(X,2)-SUM(X,1.5)-MA(B,2);");
    Calc(k, bars);
    const auto c = [&](size_t i) { return double(bars[i].close); };
    std::vector<double> d, e, f;
    for (size_t i = 0; i < bars.size(); ++i) {
        d.push_back(i ? 3 * (c(i) + c(i - 1)) / 2 : 3 * c(i));
        double ma = 0, sum = 2 * c(i) + (i ? 2 * c(i - 1) : 0);
        const size_t from = i >= 2 ? i - 2 : 0;
        for (size_t j = from; j <= i; ++j)
            ma += 2 * c(j);
        ma /= double(i - from + 1);
        e.push_back(ma + sum);
        f.push_back(ma + 3 * sum - 2 * c(i) - d.back());
    }
    EXPECT_SERIES_NEAR(Values(k, 2, 6), d);
    EXPECT_SERIES_NEAR(Values(k, 3, 6), e);
    EXPECT_SERIES_NEAR(Values(k, 4, 6), f);
}

// A smoothing of a smoothing that an earlier line also makes (DEMA, TEMA,
// a signal over a signal) runs once the earlier line's column is there,
// whether calculated in full or from where the last calculation ended.
TEST_F(EvaluationTest, NestedSmoothingAcrossLinesGivesTheSmoothedFigures)
{
    std::vector<KLineBar> bars = CloseSeries({50, 53, 51, 48, 52, 56, 55, 59, 60, 58, 61, 64, 62, 66, 65,
                                              70, 69, 72, 71, 70, 73, 76, 74, 78, 77, 75, 79, 81, 80, 83});
    for (size_t i = 0; i < bars.size(); ++i)
        bars[i].high = bars[i].close + int32_t(i % 4);
    using Series = std::vector<double>;
    const auto column = [&](int32_t KLineBar::*price) {
        Series x;
        for (const KLineBar& b : bars)
            x.push_back(double(b.*price));
        return x;
    };
    const auto ema = [](const Series& x, double n) {
        Series y(x.size());
        for (size_t i = 0; i < x.size(); ++i)
            y[i] = i ? (2 * x[i] + (n - 1) * y[i - 1]) / (n + 1) : x[i];
        return y;
    };
    const auto sma = [](const Series& x, double n, double m) {
        Series y(x.size());
        for (size_t i = 0; i < x.size(); ++i)
            y[i] = i ? (m * x[i] + (n - m) * y[i - 1]) / n : x[i];
        return y;
    };
    const auto plus = [](Series a, const Series& b, double kb) {
        for (size_t i = 0; i < a.size(); ++i)
            a[i] += kb * b[i];
        return a;
    };
    const Series c = column(&KLineBar::close), h = column(&KLineBar::high);
    const Series twice = [&] {
        Series y = ema(c, 4);
        for (double& v : y)
            v *= 2;
        return y;
    }();
    const struct {
        const char* formula;
        Series last;   // the last line's figures
    } cases[] = {
        {"E1:=EMA(C,N);DEMA:2*E1-EMA(EMA(C,N),N);", plus(twice, ema(ema(c, 4), 4), -1)},
        {"A:EMA(C,5);B:EMA(EMA(C,5),5);", ema(ema(c, 5), 5)},
        {"A:SMA(C,5,1);B:SMA(SMA(C,5,1),5,1);", sma(sma(c, 5, 1), 5, 1)},
        {"A:EMA(C,5);B:EMA(EMA(H,3),5);", ema(ema(h, 3), 5)},
        {"A:EMA(C,3);B:EMA(EMA(C,3),3);T:EMA(EMA(EMA(C,3),3),3);", ema(ema(ema(c, 3), 3), 3)},
        {"A:SMA(C,5,1);B:EMA(SMA(C,5,1),3)+SMA(EMA(C,3),4,2);", plus(ema(sma(c, 5, 1), 3), sma(ema(c, 3), 4, 2), 1)},
    };
    for (const auto& t : cases) {
        for (bool incremental : {false, true}) {
            CKtIndex k;
            AddParam(k, "N", 4);
            CompileOk(k, t.formula);
            if (incremental)
                Calc(k, bars, 20);
            Calc(k, bars, uint32_t(bars.size()), incremental);
            int last = 0;
            while (k.GetLine(last + 1))
                ++last;
            EXPECT_SERIES_NEAR(Values(k, last, uint32_t(bars.size())), t.last)
                << t.formula << (incremental ? " stepped" : " in full");
        }
    }
    // A line that smooths an expression of a recursion a later line makes
    // too: its chain waits for that line's column, and the line is worked
    // out all the same.
    const Series ones(c.size(), 1.0);
    const struct {
        const char* formula;
        Series first;   // the first line's figures
    } before[] = {
        {"T:EMA(EMA(C,3)+1,3);U:EMA(C,3);", ema(plus(ema(c, 3), ones, 1), 3)},
        {"T:SMA(EMA(C,3)*2,4,1);U:EMA(C,3)+1;", sma(plus(ema(c, 3), ema(c, 3), 1), 4, 1)},
        {"T:EMA(REF(EMA(C,5),0),3);U:EMA(EMA(C,5),4);", ema(ema(c, 5), 3)},
    };
    for (const auto& t : before) {
        CKtIndex k;
        CompileOk(k, t.formula);
        Calc(k, bars);
        EXPECT_SERIES_NEAR(Values(k, 0, uint32_t(bars.size())), t.first) << t.formula;
    }
}

// A line of two smoothings of the close, a smoothing of that line and a line
// of the two (MACD's shape) give, to the bit, the figures of one plain loop
// over the bars, whether a smoothing's column is read by no one or by a
// later line, in full and stepped over new bars.
TEST_F(EvaluationTest, SmoothingsOfAJoinedLineGiveThePlainLoopsFigures)
{
    const std::vector<KLineBar> bars = RandomWalkBars(700, 11, 4000, 30, 20, 25);
    instrument.priceDivisor = 100;
    // Y = p X + q Y', p and q worked out once as the engine's weights are.
    struct Smoothing {
        double p, q;
    };
    const auto ema = [](double n) { return Smoothing{2 / (n + 1), (n - 1) / (n + 1)}; };
    const auto sma = [](double n, double m) { return Smoothing{m / n, (n - m) / n}; };
    using Op = std::function<double(double, double)>;
    const Op minus = [](double x, double y) { return x - y; }, plus = [](double x, double y) { return x + y; },
             times = [](double x, double y) { return x * y; };
    const struct {
        const char* formula;
        Smoothing a, b;   // of the close, joined into line 0
        Op join;
        Smoothing c;   // of line 0: line 1
        Op line;       // line 2 of lines 0 and 1, or none
    } cases[] = {
        {"DIF:EMA(CLOSE,12)-EMA(CLOSE,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2,COLORSTICK;", ema(12), ema(26), minus,
         ema(9), [](double d, double e) { return (d - e) * 2; }},
        {"DIF:EMA(C,5)+EMA(C,8);DEA:EMA(DIF,3);", ema(5), ema(8), plus, ema(3), nullptr},
        {"DIF:EMA(C,5)*EMA(C,8);DEA:EMA(DIF,3);M:DIF-DEA;", ema(5), ema(8), times, ema(3), minus},
        {"DIF:EMA(C,4)-EMA(C,9);DEA:EMA(DIF,3);M:DIF+DEA-N;", ema(4), ema(9), minus, ema(3),
         [](double d, double e) { return (d + e) - 4; }},
        {"DIF:SMA(C,6,2)-EMA(C,9);DEA:SMA(DIF,5,1);M:(DIF-DEA)*0.5;", sma(6, 2), ema(9), minus, sma(5, 1),
         [](double d, double e) { return (d - e) * 0.5; }},
        // The other way round, or a product then a sum: combined from the columns.
        {"DIF:EMA(C,12)-EMA(C,26);DEA:EMA(DIF,9);M:(DEA-DIF)*2;", ema(12), ema(26), minus, ema(9),
         [](double d, double e) { return (e - d) * 2; }},
        {"DIF:EMA(C,12)-EMA(C,26);DEA:EMA(DIF,9);M:DIF*DEA+1;", ema(12), ema(26), minus, ema(9),
         [](double d, double e) { return d * e + 1; }},
        // A later line reads a smoothing of the close: its column is kept.
        {"DIF:EMA(C,12)-EMA(C,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2;F:EMA(C,12)*1;", ema(12), ema(26), minus,
         ema(9), [](double d, double e) { return (d - e) * 2; }},
    };
    for (const auto& t : cases) {
        std::vector<double> expected[3];
        double a = 0, b = 0, c = 0;
        for (size_t i = 0; i < bars.size(); ++i) {
            const double close = bars[i].close / 100.0;
            a = i ? t.a.p * close + t.a.q * a : close;
            b = i ? t.b.p * close + t.b.q * b : close;
            const double joined = t.join(a, b);
            c = i ? t.c.p * joined + t.c.q * c : joined;
            expected[0].push_back(joined);
            expected[1].push_back(c);
            if (t.line)
                expected[2].push_back(t.line(joined, c));
        }
        for (const char* mode : {"in full", "stepped", "over a kept close column"}) {
            const bool stepped = mode[0] == 's', kept = mode[0] == 'o';
            CKtIndex k;
            AddParam(k, "N", 4);
            CompileOk(k, t.formula);
            if (stepped)
                CalcFirstBars(k, bars);
            // Stamped bars whose close another indicator has made a column of.
            KtBarStamp stamp;
            CKtIndex close;
            if (kept) {
                stamp.Written(bars.data());
                CompileOk(close, "A:C;");
                Calc(close, bars);
            }
            Calc(k, bars, uint32_t(bars.size()), stepped);
            for (int line = 0; line < (t.line ? 3 : 2); ++line)
                EXPECT_EQ(Values(k, line, uint32_t(bars.size())), expected[line])
                    << t.formula << " line " << line << " " << mode;
        }
    }
}

// A line of one chain of smoothings of the close and a later line of its
// change against the bar before, over it, times a number (TRIX's shape)
// give, to the bit, the figures of one plain loop, in full and stepped.
TEST_F(EvaluationTest, TheChangeOfASmoothedLineGivesThePlainLoopsFigures)
{
    const std::vector<KLineBar> bars = RandomWalkBars(700, 5, 4000, 30, 20, 25);
    instrument.priceDivisor = 100;
    const struct {
        const char* formula;
        std::vector<double> emas;   // the chain's lengths, over the close (times zero)
        bool zero;
        size_t lag;
        double scale;
    } cases[] = {
        {"TR:=EMA(EMA(EMA(CLOSE,N),N),N);TRIX:(TR-REF(TR,1))/REF(TR,1)*100;MATRIX:MA(TRIX,9);", {4, 4, 4}, false, 1,
         100},
        {"TR:EMA(C,5);R:(TR-REF(TR,1))/REF(TR,1)*N;", {5}, false, 1, 4},
        // Every bar divides by zero: the zero.
        {"TR:EMA(C*0,5);R:(TR-REF(TR,1))/REF(TR,1)*100;", {5}, true, 1, 100},
        // Against two bars before: combined from the columns.
        {"TR:EMA(EMA(C,3),6);R:(TR-REF(TR,2))/REF(TR,2)*100;", {3, 6}, false, 2, 100},
    };
    for (const auto& t : cases) {
        std::vector<double> tr, rate;
        std::vector<double> y(t.emas.size());
        for (size_t i = 0; i < bars.size(); ++i) {
            double x = bars[i].close / 100.0;
            if (t.zero)
                x *= 0;
            for (size_t k = 0; k < y.size(); ++k) {
                const double p = 2 / (t.emas[k] + 1), q = (t.emas[k] - 1) / (t.emas[k] + 1);
                x = y[k] = i ? p * x + q * y[k] : x;
            }
            tr.push_back(x);
            const double before = tr[i >= t.lag ? i - t.lag : 0];
            rate.push_back((before == 0 ? before : (x - before) / before) * t.scale);
        }
        for (bool stepped : {false, true}) {
            CKtIndex k;
            AddParam(k, "N", 4);
            CompileOk(k, t.formula);
            if (stepped)
                CalcFirstBars(k, bars);
            Calc(k, bars, uint32_t(bars.size()), stepped);
            EXPECT_EQ(Values(k, 0, uint32_t(bars.size())), tr) << t.formula << (stepped ? " stepped" : " in full");
            EXPECT_EQ(Values(k, 1, uint32_t(bars.size())), rate) << t.formula << (stepped ? " stepped" : " in full");
        }
    }
}

TEST_F(EvaluationTest, DrawLineMarksStartsAndEnds)
{
    auto bars = CloseSeries({10, 11, 12, 13, 14, 15, 16});
    CKtIndex k;
    CompileOk(k, "DRAWLINE(BARPOS=3 OR BARPOS=6, C, BARPOS=4 OR BARPOS=5, C*2, 7)");
    Calc(k, bars);
    CKtIndexDraw* d = k.draws;
    std::vector<int> marked;
    for (uint32_t i = 0; i < 7; ++i)
        if (d->MaskBit(i))
            marked.push_back(int(i));
    EXPECT_EQ(marked, (std::vector<int>{2, 3, 5}));
    EXPECT_EQ(d->Series(0, 2), 12);
    EXPECT_EQ(d->Series(2, 3), 26);
    EXPECT_EQ(d->Series(3, 3), 7);
    EXPECT_EQ(d->Series(2, 4), 0);   // nothing was open at bar 4
    EXPECT_EQ(d->Series(0, 5), 15);
    EXPECT_EQ(d->series[1].Data(), nullptr);   // nothing of its own goes there
}

TEST_F(EvaluationTest, DrawingSeriesAtMaskedBarsOrAtEveryBar)
{
    auto bars = CloseSeries({1, 2, 3, 4});
    CKtIndex k;
    CompileOk(k, "DRAWTEXT(MOD(C,2)=0,C*10,'T');FILLRGN(C>2,C,-C);STICKLINE(C>=3,C,1,2,0);VERTLINE(C=1)");
    Calc(k, bars);
    CKtIndexDraw* text = k.draws;
    CKtIndexDraw* fill = text->next;
    CKtIndexDraw* stick = fill->next;
    CKtIndexDraw* vert = stick->next;
    for (uint32_t i = 0; i < 4; ++i) {
        bool even = (i + 1) % 2 == 0;
        EXPECT_EQ(text->MaskBit(i), even);
        EXPECT_EQ(text->Series(0, i), even ? (i + 1) * 10.0 : 0.0);
        EXPECT_EQ(fill->Series(0, i), i + 1.0);   // every bar, whatever the condition
        EXPECT_EQ(fill->Series(1, i), -(i + 1.0));
        EXPECT_EQ(stick->Series(1, i), i >= 2 ? 1.0 : 0.0);
        EXPECT_EQ(vert->MaskBit(i), i == 0);
    }
    EXPECT_EQ(vert->series[0].Data(), nullptr);
}

TEST_F(EvaluationTest, BarShapedDrawingsFillTheirFourSeries)
{
    auto bars = CloseSeries({1, 2, 3});
    CKtIndex k;
    CompileOk(k, "DRAWKLINE(H+1,O+2,L+3,C+4);DRAWNUMBER(C<>2,C,C*2,C*3);PARTLINE(C>1,C*5);DRAWGBK(1,0,255,1)");
    Calc(k, bars);
    CKtIndexDraw* kline = k.draws;
    CKtIndexDraw* number = kline->next;
    CKtIndexDraw* part = number->next;
    CKtIndexDraw* background = part->next;
    EXPECT_EQ(kline->mask.Data(), nullptr);
    for (uint32_t i = 0; i < 3; ++i) {
        const double c = i + 1.0;
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(kline->Series(s, i), c + s + 1) << s;
        EXPECT_EQ(number->MaskBit(i), i != 1);
        EXPECT_EQ(number->Series(2, i), i != 1 ? c * 3 : 0);
        EXPECT_EQ(part->MaskBit(i), i > 0);
        EXPECT_EQ(part->Series(0, i), c * 5);   // every bar
    }
    EXPECT_EQ(number->series[3].Data(), nullptr);
    EXPECT_EQ(background->mask.Data(), nullptr);   // the painter evaluates it
    EXPECT_EQ(background->series[0].Data(), nullptr);
}

TEST_F(EvaluationTest, FindBarAtOrBefore)
{
    std::vector<KLineBar> bars = {MakeBar(10, 0), MakeBar(20, 0), MakeBar(30, 0), MakeBar(40, 0)};
    const std::pair<uint32_t, int> cases[] = {{5, -1}, {10, 0}, {15, 0}, {20, 1}, {29, 1},
                                              {30, 2}, {40, 3}, {41, 3}, {0xFFFFFFFF, 3}};
    for (auto [time, index] : cases)
        EXPECT_EQ(FindBarAtOrBefore(bars.data(), 4, time), index) << time;
    EXPECT_EQ(FindBarAtOrBefore(bars.data(), 0, 10), -1);
    EXPECT_EQ(FindBarAtOrBefore(bars.data(), 1, 10), 0);
}

// 000001 is a code on both stock exchanges: "SZ000001" must never read the
// Shanghai one, also when the Shenzhen market was not known at compiling.
TEST_F(EvaluationTest, AnExchangeReferenceBindsInItsExchangeOnly)
{
    host.markets.resize(2);
    host.markets[0].id = 1000;
    const NameTableEntry& shanghai = host.AddInstrument(0, "000001");
    auto bars = CloseSeries({1, 2, 3});
    host.SetSeries(0, shanghai.index, {MakeBar(bars[0].time, 10), MakeBar(bars[1].time, 20), MakeBar(bars[2].time, 30)});

    CKtIndex k;
    ASSERT_TRUE(k.Compile("X:\"SZ000001$CLOSE\"", true));   // as the store and the charts' copies compile
    Calc(k, bars);
    EXPECT_SERIES_NEAR(Values(k, 0, 3), (std::vector<double>{0, 0, 0}));

    host.markets[1].id = 1001;   // the Shenzhen market arrives
    const NameTableEntry& shenzhen = host.AddInstrument(1, "000001");
    host.SetSeries(1, shenzhen.index, {MakeBar(bars[0].time, 4), MakeBar(bars[1].time, 5), MakeBar(bars[2].time, 6)});
    Calc(k, bars);
    EXPECT_SERIES_NEAR(Values(k, 0, 3), (std::vector<double>{4, 5, 6}));
    EXPECT_TRUE(k.UsesInstrument(STKPTR{1, 0, 0}, false));
    EXPECT_FALSE(k.UsesInstrument(STKPTR{0, 0, 0}, false));
}

TEST_F(EvaluationTest, CrossInstrumentReferences)
{
    auto bars = CloseSeries({1, 2, 3, 4});
    // The other series starts at the second bar of ours and lacks the fourth.
    AddOtherInstrument({MakeBar(bars[1].time, 500), MakeBar(bars[2].time, 700), MakeBar(bars[2].time + 1, 900)});

    CKtIndex k;
    CompileOk(k, "X:\"SH600000$CLOSE\"");
    Calc(k, bars);
    EXPECT_SERIES_NEAR(Values(k, 0, 4), (std::vector<double>{0, 5, 7, 9}));
    EXPECT_TRUE(k.UsesInstrument(STKPTR{1, 0, 0}, false));
    EXPECT_FALSE(k.UsesInstrument(STKPTR{1, 0, 1}, false));
    EXPECT_FALSE(k.UsesInstrument(STKPTR{0, 0, 0}, false));

    // Binding again subscribes before it lets go: the shared series is
    // never dropped in between, and one subscription remains.
    Calc(k, bars);
    EXPECT_EQ(host.subscribeCalls, 2);
    EXPECT_EQ(host.drops, 0);
    EXPECT_EQ(host.subscriptions.size(), 1u);
    EXPECT_EQ(host.subscriptions.begin()->second, 1);

    CKtIndex chained;
    CompileOk(chained, "Y:C");
    chained.next = new CKtIndex;
    CompileOk(*chained.next, "X:\"600000$C\"+1");
    chained.Calculate(nullptr, code.c_str(), 7, 1, &instrument, bars.data(), 4, true, false);
    EXPECT_SERIES_NEAR(Values(*chained.next, 0, 4), (std::vector<double>{1, 6, 8, 10}));
    EXPECT_FALSE(chained.UsesInstrument(STKPTR{1, 0, 0}, false));
    EXPECT_TRUE(chained.UsesInstrument(STKPTR{1, 0, 0}, true));

    k.Clear();   // the indicator's lines release their series
    delete chained.next;
    chained.next = nullptr;
    EXPECT_TRUE(host.subscriptions.empty());
}

// An indicator compiled again in place and calculated over the same bars
// works out its new formula: one that names no other instrument before, and
// references that need binding after, then the first formula back.
TEST_F(EvaluationTest, AFormulaCompiledAgainInPlaceIsCalculatedAfresh)
{
    auto bars = CloseSeries({1, 2, 3, 4});
    AddOtherInstrument({MakeBar(bars[0].time, 300), MakeBar(bars[1].time, 500), MakeBar(bars[2].time, 700),
                        MakeBar(bars[3].time, 900)});

    CKtIndex k;
    CompileOk(k, "X:C*2;Y:EMA(C,2);");
    Calc(k, bars);
    Calc(k, bars);
    EXPECT_SERIES_NEAR(Values(k, 0, 4), (std::vector<double>{2, 4, 6, 8}));

    CompileOk(k, "X:\"SH600000$CLOSE\"+O;");
    Calc(k, bars);
    // CloseSeries opens every bar at its close.
    EXPECT_SERIES_NEAR(Values(k, 0, 4), (std::vector<double>{4, 7, 10, 13}));

    CompileOk(k, "X:C*2;Y:EMA(C,2);");
    Calc(k, bars);
    EXPECT_SERIES_NEAR(Values(k, 0, 4), (std::vector<double>{2, 4, 6, 8}));
    // EMA(C,2) by hand: y0 = 1, then y = (2*C + y)/3.
    EXPECT_SERIES_NEAR(Values(k, 1, 4), (std::vector<double>{1, 5.0 / 3, 23.0 / 9, 95.0 / 27}));
}

// Each list of an expression is bound from its end: the calls (and the
// arguments within a call), then the expression's own references.
TEST_F(EvaluationTest, ReferencesAreBoundFromTheEndOfEachList)
{
    host.markets.resize(1);
    for (const char* c : {"A", "B", "D", "E", "F"})
        host.AddInstrument(0, c);
    CKtIndex k;
    CompileOk(k, "X:\"A$C\"+MA(\"B$C\",2)+MAX(\"D$C\",0+\"E$C\")+\"F$C\"");
    auto bars = CloseSeries({1, 2});
    Calc(k, bars);
    auto key = [](uint16_t index) { return FakeHost::Key(0, index); };
    EXPECT_EQ(host.subscribed, (std::vector<int>{key(3), key(2), key(1), key(4), key(0)}));
}

TEST_F(EvaluationTest, AReferenceToAnUnknownCodeYieldsZero)
{
    CKtIndex k;
    CompileOk(k, "X:\"NOSUCH$CLOSE\"+1");
    auto bars = CloseSeries({1, 2});
    Calc(k, bars);
    EXPECT_SERIES_NEAR(Values(k, 0, 2), (std::vector<double>{1, 1}));
    CKtIndexRefother* ref = k.GetLine(0)->expression->GetReference(0);
    EXPECT_EQ(+ref->stock.market, 255);
    EXPECT_EQ(int(ref->stock.index), 65535);
    EXPECT_EQ(ref->dataHandle, -1);
}

} // namespace

namespace {

class SeriesEvaluationTest : public FormulaTest {
protected:
    // Each formula's first line over a long random walk with many turns:
    // its column for runs from bar 0 and from later bars, against the calls
    // bar by bar.
    void ExpectColumnsOfLongWalk(std::initializer_list<const char*> formulas);
    // A context of a pass of its own over the bars, for evaluating bar by bar.
    CKtIndexCalcContext Context(CKtIndex& k, const std::vector<KLineBar>& bars)
    {
        return PassContext(k, bars, uint32_t(bars.size()));
    }
};

// Lines are worked out column by column where possible; the values must be
// exactly those of evaluating each bar in turn.
TEST_F(SeriesEvaluationTest, ColumnsGiveExactlyTheBarByBarValues)
{
    std::vector<KLineBar> bars = CloseSeries({500, 530, 510, 480, 520, 560, 555, 590, 600, 580, 610, 640, 620, 660,
                                              650, 700, 690, 720, 710, 705, 730, 760, 740, 780, 770});
    for (size_t i = 0; i < bars.size(); ++i) {
        bars[i].open = bars[i].close + int32_t(i % 5) * 7 - 14;
        bars[i].high = bars[i].close + 21;
        bars[i].low = bars[i].close - 17;
        bars[i].volume = 100.0 + double(i * 37 % 11);
    }
    instrument.priceDivisor = 10;
    const char* formulas[] = {
        "DIF:EMA(CLOSE,12)-EMA(CLOSE,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2,COLORSTICK;",
        "A:MA(C,5);B:MA(MA(C,3),4)/MA(V,0);D:EMA(A-B,3)*(H-L)/2+O;",
        "X:MA(C,N);Y:EMA(X,N+1);Z:MA(C,BARPOS);W:EMA(C,IF(C>O,3,5));",
        "P:C>O AND MA(C,3)>MA(C,6);Q:IF(P,MA(C,4),EMA(C,4));R:MA(C,2000)+MA(C,-1);",
        "T:MAX(C,O)-MIN(H,L)+REF(MA(C,3),2)+REFX(EMA(C,2),1);",
        "K:SMA(C,3,1);D:SMA(K,N,1)+SMA(C,2,3);",
        "W:HHV(H,5)-LLV(L,4)+SUM(C,6)+COUNT(C>O,3)+WMA(C,4)+SUM(C,-1);",
        "S:STD(C,5)+VAR(C,3)+AVEDEV(C,4)+DEVSQ(C,3)+VARP(C,2)+STDP(C,6);",
        "Z:SUM(C,0)+HHV(C,0)-LLV(C,0)+WMA(C,0)+COUNT(C>O,0)+STD(C,0);",
        "R:REF(C,30)+REF(SUM(C,3),N)+REF(C,-1)+ABS(O-C)+MAX(C,O,H)-MIN(L,O,C);",
        "S:SAR(N,2,20)+SAR(0,2,20)+SAR(2000,10,30)+SAR(IF(C>O,3,5),2,20);",
        // Conditions and selections over columns, nested and inside windows;
        // a call without a column form keeps them bar by bar.
        "U:=H-REF(H,1);D:=REF(L,1)-L;P:SUM(IF(U>0 AND U>D,U,0),3);M:IF(D>0 AND D>U,D,0)+IF(U>D OR C=O,1,2);",
        "O1:SUM(IF(C>REF(C,1),V,IF(C<REF(C,1),0-V,0)),0);E:(C>=O)+(C<=O)*2+(C=O)*4+(C<>O)*8+IF(0 AND C,H,L);",
        "Q:COUNT(C>REF(C,1) OR C<O,N)+IF(C>O,BARSCOUNT(C),1)+(C>O AND BARSCOUNT(C)>3);",
        // Truths of any sign, and zeros, on either side of AND and OR.
        "A:(C-O) AND (O-L-10);B:(O-C) OR (L-H+38);D:(O-L-10) AND (C-O) OR 0;",
        "Z:ZIG(3,5)+ZIG(4,2)+ZIG(0,N)+ZIG(IF(C>O,1,2),5);",
        "F:REF(C,1)-REF(H,N)+REF(L,64)*REF(O,65)+REF(C,0)-REF(C,N/3);",
        // Selections of a constant and a column either way round, extremes against constants.
        "G:IF(C>O,0,H)+IF(C<O,L,N)+MAX(C-O,0)+MIN(0,O-C)+MAX(O,C)-MIN(H,L,O);",
        // NaN (ASIN beyond 1) on either side of MAX and MIN, and as IF's condition.
        "A:MAX(ASIN(C-O),0)+MIN(1,ASIN(O-C))+IF(ASIN(C-O),H,L)+ABS(ASIN(C-O)>0);",
        // An operator then one with a constant, in one loop where both are +, - or *.
        "P:(C-O)*2+(H+L)*N-(H-L)-4+(C*O)*3+(C*O)+1+(L-O)+0.5-(C+O)/2;",
        // Divisions by constants: powers of two of either sign, and others.
        "D:C/2+(C-O)/0.25+H/(0-8)+L/3+O/0.1+C/0+(H-L)/(N/4)+V/1024;",
        // A quotient then a constant in one loop, by columns that are zero
        // at every bar, at some bars and at none.
        "Q:(C-O)/(C-C)*100+(H-L)/(O-C)-3+C/(C-O)+5+(H-L)/C*N+(O-C)/2*3;",
    };
    for (const char* formula : formulas) {
        for (bool incremental : {false, true}) {
            CKtIndex k;
            AddParam(k, "N", 4);
            CompileOk(k, formula);
            uint32_t first = 0;
            if (incremental) {
                if (k.flags & INDEX_FUTURE)
                    continue;   // never calculated incrementally
                Calc(k, bars, 20);
                Calc(k, bars, 25, true);
                first = 18;
            } else {
                Calc(k, bars);
            }
            for (int i = 0; CKtIndexVariable* line = k.GetLine(i); ++i) {
                CKtIndexCalcContext ctx = Context(k, bars);
                // A run starts at the first bar calculated, as in the calculation.
                for (ctx.barIndex = first; ctx.barIndex < bars.size(); ++ctx.barIndex)
                    EXPECT_EQ(line->GetValue(ctx.barIndex), line->expression->Evaluate(&ctx))
                        << formula << " line " << line->name << " bar " << ctx.barIndex;
            }
        }
    }
}

// The stop's column carries the extremes of its windows from bar to bar in
// blocks of N bars; over a long walk with many turns, windows of every
// length must still give the bar-by-bar stop, for a run from bar 0 and for
// runs that start later (a column asked for part of the bars).
TEST_F(SeriesEvaluationTest, TheStopsColumnIsTheBarByBarStopOverLongWalks)
{
    ExpectColumnsOfLongWalk({"S:SAR(1,2,20);", "S:SAR(2,2,20);", "S:SAR(3,5,10);", "S:SAR(10,2,20);",
                             "S:SAR(37,20,20);", "S:SAR(2999,2,20);", "S:SAR(5000,1,50);"});
}

// The zigzag's column is one analysis walked bar after bar, and a selection
// works out both branches' columns: over many turns, from any first bar,
// both must give the values of the calls.
TEST_F(SeriesEvaluationTest, TheZigzagAndSelectionsAreTheBarByBarValuesOverLongWalks)
{
    ExpectColumnsOfLongWalk({"Z:ZIG(3,1);", "Z:ZIG(4,0.5);", "Z:ZIG(0,2)-ZIG(2,0);", "Z:ZIG(7,1);",
                             "X:IF(C>REF(C,1) AND H-C>C-L,H,IF(C<REF(C,1),L,C))+IF(C>O OR C<O,1,0);",
                             "X:COUNT(C>REF(C,1),12)+COUNT(C<O,1)+COUNT(C>O,0);"});
}

// A line of two smoothings joined by an operator, the first perhaps times a
// number, is made in the smoothings' own loop when they step there side by
// side; every other arrangement is combined from their columns.
TEST_F(SeriesEvaluationTest, TwoJoinedSmoothingsAreTheBarByBarValuesOverLongWalks)
{
    ExpectColumnsOfLongWalk({"D:2*EMA(C,12)-EMA(EMA(C,12),12);", "D:EMA(C,3)*EMA(C,7);", "D:EMA(C,5)*0.5-EMA(C,9);",
                             "D:SMA(C-O,4,1)+SMA(H-L,5,2);", "D:EMA(C-O,4)-3*EMA(EMA(C-O,4),6);",
                             "D:EMA(EMA(C,5),5)*3+EMA(C,5);", "D:EMA(C,4)-EMA(C,4);",
                             "D:EMA(C,4)*EMA(C,6)-SMA(C,6,2);", "D:EMA(C,0)+SMA(C,0,1);"});
}

void SeriesEvaluationTest::ExpectColumnsOfLongWalk(std::initializer_list<const char*> formulas)
{
    std::mt19937 rng(7);
    std::vector<KLineBar> bars(3000);
    int32_t price = 50000;
    for (size_t i = 0; i < bars.size(); ++i) {
        price += int32_t(rng() % 601) - 300;
        bars[i] = MakeBar(uint32_t(i + 1), price);
        bars[i].open = price + int32_t(rng() % 201) - 100;
        bars[i].high = price + int32_t(rng() % 150);
        bars[i].low = price - int32_t(rng() % 150);
    }
    instrument.priceDivisor = 100;
    const uint32_t count = uint32_t(bars.size());
    for (const char* formula : formulas) {
        CKtIndex k;
        CompileOk(k, formula);
        Calc(k, bars);
        for (uint32_t from : {0u, 1u, 5u, 38u, 1500u, 2998u}) {
            CKtIndexCalcContext ctx = Context(k, bars);
            CKtIndexExpression* e = k.GetLine(0)->expression;
            std::vector<double> column(count - from);
            const KtSeries series = e->EvaluateSeries(&ctx, from, count, column.data());
            ASSERT_EQ(series.data, column.data());
            ctx.passSerial = TakePassSerial();
            for (ctx.barIndex = from; ctx.barIndex < count; ++ctx.barIndex) {
                const double value = e->Evaluate(&ctx);
                ASSERT_EQ(column[ctx.barIndex - from], value) << formula << " from " << from << " bar " << ctx.barIndex;
                if (from == 0) {
                    ASSERT_EQ(k.GetLine(0)->GetValue(ctx.barIndex), value) << formula << " bar " << ctx.barIndex;
                }
            }
        }
    }
}

} // namespace

// The engine keeps the price columns it made between calculations; bars
// changed in place behind its back, the last bar quoted anew, and another
// divisor are all read afresh.
TEST_F(EvaluationTest, BarsChangedInPlaceAreReadAfresh)
{
    std::vector<int32_t> closes(200);
    for (size_t i = 0; i < closes.size(); ++i)
        closes[i] = 100 + int32_t(i % 7);
    std::vector<KLineBar> bars = CloseSeries(closes);
    CKtIndex k;
    CompileOk(k, "A:C;B:MA(C,3);H1:HIGH;E:EMA(C,1);V:VOL;W:MA(VOL,2);R:REF(C,2)+REF(L,64)-REF(L,65);");
    Calc(k, bars);
    EXPECT_EQ(k.GetLine(0)->GetValue(150), 103);   // 150 % 7 = 3

    bars[150].close = 500;
    bars[3].high = 900;
    bars[120].volume = 5000;
    bars[121].volume = 3000;
    bars[0].close = 321;   // REF gives the first bar before it
    Calc(k, bars);
    EXPECT_EQ(k.GetLine(4)->GetValue(120), 5000);
    EXPECT_EQ(k.GetLine(5)->GetValue(121), 4000);
    for (uint32_t t : {0u, 1u, 2u})
        EXPECT_EQ(k.GetLine(6)->GetValue(t), 321) << t;
    EXPECT_EQ(k.GetLine(6)->GetValue(3), bars[1].close);
    EXPECT_EQ(k.GetLine(0)->GetValue(150), 500);
    EXPECT_DOUBLE_EQ(k.GetLine(1)->GetValue(151), (102 + 500 + 104) / 3.0);   // bars 149, 150, 151
    EXPECT_EQ(k.GetLine(2)->GetValue(3), 900);
    EXPECT_EQ(k.GetLine(3)->GetValue(150), 500);

    bars.back().close = 77;   // a quote on the last bar
    bars.back().volume = 66;
    Calc(k, bars, uint32_t(bars.size()), true);
    EXPECT_EQ(k.GetLine(0)->GetValue(199), 77);
    EXPECT_EQ(k.GetLine(3)->GetValue(199), 77);
    EXPECT_EQ(k.GetLine(4)->GetValue(199), 66);

    instrument.priceDivisor = 10;
    Calc(k, bars);
    EXPECT_DOUBLE_EQ(k.GetLine(0)->GetValue(150), 50);
    EXPECT_DOUBLE_EQ(k.GetLine(2)->GetValue(3), 90);
}

// Bars whose store stamps its writes are read afresh when the stamp moves;
// between stamps only the first and the last bar are compared, so that a
// calculation reads no bar record of the rest. Without a stamp every bar is
// compared again.
TEST_F(EvaluationTest, StampedBarsAreReadAfreshWhenTheStampMoves)
{
    std::vector<int32_t> closes(300);
    for (size_t i = 0; i < closes.size(); ++i)
        closes[i] = 100 + int32_t(i % 7);
    std::vector<KLineBar> bars = CloseSeries(closes);
    CKtIndex k;
    CompileOk(k, "A:C;L:LOW;E:EMA(C,1);M:EMA(C,3)-EMA(EMA(C,3),3);V:VOL;");
    {
        KtBarStamp stamp;
        stamp.Written(bars.data());
        Calc(k, bars);
        EXPECT_EQ(k.GetLine(0)->GetValue(150), 103);   // 150 % 7 = 3

        bars[150].close = 500;
        bars[150].volume = 500;
        stamp.Written(bars.data());
        Calc(k, bars);
        EXPECT_EQ(k.GetLine(0)->GetValue(150), 500);
        EXPECT_EQ(k.GetLine(2)->GetValue(150), 500);   // EMA(C,1) is C: the recursions read it too
        EXPECT_EQ(k.GetLine(4)->GetValue(150), 500);

        bars[150].close = 600;   // behind the stamp's back: trusted
        bars[150].volume = 600;
        Calc(k, bars);
        EXPECT_EQ(k.GetLine(0)->GetValue(150), 500);
        EXPECT_EQ(k.GetLine(4)->GetValue(150), 500);

        bars.back().close = 77;   // a quote on the last bar, unstamped: still seen
        bars.back().volume = 77;
        bars.front().low = 1;     // and the first bar
        Calc(k, bars, uint32_t(bars.size()), true);
        EXPECT_EQ(k.GetLine(0)->GetValue(299), 77);
        EXPECT_EQ(k.GetLine(4)->GetValue(299), 77);
        Calc(k, bars);
        EXPECT_EQ(k.GetLine(1)->GetValue(0), 1);
        EXPECT_EQ(k.GetLine(0)->GetValue(150), 600);   // the whole series compared then
        EXPECT_EQ(k.GetLine(4)->GetValue(150), 600);

        // Another store taking the address: the first one's stamp vouches
        // for it no more, and the new one's writes are seen.
        KtBarStamp other;
        other.Written(bars.data());
        bars[200].close = 900;
        other.Written(bars.data());
        Calc(k, bars);
        EXPECT_EQ(k.GetLine(0)->GetValue(200), 900);
        bars[201].close = 901;
        stamp.Written(bars.data() + 1);   // the first store now elsewhere
        other.Written(bars.data());
        Calc(k, bars);
        EXPECT_EQ(k.GetLine(0)->GetValue(201), 901);

        // A stamped quote on the last bar: the last-bar path gives what the
        // whole series gives.
        bars.back().close = 55;
        other.Written(bars.data());
        Calc(k, bars, uint32_t(bars.size()), true);
        const double incremental = k.GetLine(3)->GetValue(299);
        Calc(k, bars);
        EXPECT_EQ(k.GetLine(3)->GetValue(299), incremental);
        EXPECT_EQ(k.GetLine(2)->GetValue(299), 55);
    }
    bars[150].close = 700;   // no store stamps the bars any more: all compared
    Calc(k, bars);
    EXPECT_EQ(k.GetLine(0)->GetValue(150), 700);
}

// Lines worked out a block of bars at a time over stamped bars see a write
// well past the first block: the moved stamp has every kept bar compared, or
// the bars read from their records, not only the block first asked for. Each
// figure is summed here from the bars.
TEST_F(EvaluationTest, AWriteFarIntoStampedBarsIsSeenByLinesMadeBlockByBlock)
{
    std::vector<KLineBar> bars = RandomWalkBars(5000, 3, 1000, 30, 20, 25);
    auto write = [&] {
        bars[3000].close += 500;
        bars[3000].open -= 300;
        bars[3000].high += 900;
        bars[3000].volume += 77;
    };
    // Bars 3000 to 3007 as they are after the write.
    auto after = bars;
    std::swap(bars, after);
    write();
    std::swap(bars, after);
    std::vector<double> obv, sum, mean, total, bias, difference, far, spread;
    double running = 0, closes = 0;
    auto closesMean = [&](uint32_t t, uint32_t n) {
        double s = 0;
        for (uint32_t j = t + 1 - n; j <= t; ++j)
            s += after[j].close;
        return s / n;
    };
    for (uint32_t t = 0; t < 3008; ++t) {
        const KLineBar& b = after[t];
        if (t > 0)
            running += b.close > after[t - 1].close ? b.volume : b.close < after[t - 1].close ? -b.volume : 0;
        closes += b.close;
        if (t < 3000)
            continue;
        double s = 0, range = 0;
        for (uint32_t j = t - 4; j <= t; ++j)
            s += after[j].close - after[j].open;
        for (uint32_t j = t - 6; j <= t; ++j)
            range += after[j].high - after[j].low;
        obv.push_back(running);
        sum.push_back(s);
        mean.push_back(range / 7);
        total.push_back(closes);
        bias.push_back((b.close - closesMean(t, 6)) / closesMean(t, 6) * 100);
        difference.push_back(closesMean(t, 10) - closesMean(t, 50));
        far.push_back(b.close - closesMean(t, 100));
        spread.push_back(closesMean(t, 6) - closesMean(t, 100));
    }
    const struct {
        const char* formula;
        const std::vector<double>& expected;
        double within;
    } cases[] = {
        {"OBV:SUM(IF(C>REF(C,1),V,IF(C<REF(C,1),0-V,0)),0);", obv, 0},
        {"S:SUM(C-O,5);", sum, 1e-9},
        {"M:MA(H-L,7);", mean, 1e-9},
        {"T:SUM(C,0);", total, 1e-6},
        // Windows over a price alone, within the bars a block's prices carry
        // before it and beyond them.
        {"B:(C-MA(C,6))/MA(C,6)*100;", bias, 1e-9},
        {"D:MA(C,10)-MA(C,50);E:MA(D,10);", difference, 1e-9},
        {"L:C-MA(C,100);", far, 1e-9},
        {"A:MA(C,6)-MA(C,100);", spread, 1e-9},   // the one made whole first
    };
    for (const auto& c : cases) {
        auto changing = bars;
        KtBarStamp stamp;
        stamp.Written(changing.data());
        CKtIndex k;
        CompileOk(k, c.formula);
        Calc(k, changing);
        std::swap(bars, changing);
        write();
        std::swap(bars, changing);
        stamp.Written(changing.data());
        Calc(k, changing);
        for (uint32_t t = 3000; t < 3008; ++t)
            EXPECT_NEAR(k.GetLine(0)->GetValue(t), c.expected[t - 3000], c.within) << c.formula << " bar " << t;
    }
}

// Lines made block by block over bars stamped anew read the closes from the
// bars and leave the closes kept for a whole column alone: a line that reads
// them whole after a write still sees it, and both see it at every bar.
TEST_F(EvaluationTest, BlocksAndWholeColumnsOfStampedBarsBothSeeAWrite)
{
    std::vector<KLineBar> bars = RandomWalkBars(5000, 5, 1000, 30, 20, 25);
    KtBarStamp stamp;
    CKtIndex blocks, whole;
    CompileOk(blocks, "S:SUM(C-REF(C,1),5);T:SUM(H-L,14)+S;");
    CompileOk(whole, "A:C;");
    stamp.Written(bars.data());
    Calc(blocks, bars);
    Calc(whole, bars);
    for (uint32_t t : {2047u, 3000u, 4999u})
        bars[t].close += 700;
    stamp.Written(bars.data());
    Calc(blocks, bars);
    Calc(whole, bars);
    for (uint32_t t : {2047u, 2048u, 2052u, 2053u, 3000u, 3004u, 3005u, 4999u}) {
        double range = 0;
        for (uint32_t j = t - 13; j <= t; ++j)
            range += bars[j].high - bars[j].low;
        const double moved = double(bars[t].close) - bars[t - 5].close;
        EXPECT_NEAR(blocks.GetLine(0)->GetValue(t), moved, 1e-9) << "bar " << t;
        EXPECT_NEAR(blocks.GetLine(1)->GetValue(t), range + moved, 1e-9) << "bar " << t;
        EXPECT_EQ(whole.GetLine(0)->GetValue(t), bars[t].close) << "bar " << t;
    }
}

// Windows over prices and volumes combined block by block on a long series
// read each block's prices and volumes from the bars once their stamp moves,
// and the kept closes once a whole column made them again: writes far in, to
// every price and volume a line reads, are seen either way. Each figure is
// worked out here from the bars.
TEST_F(EvaluationTest, WindowsOverALongStampedSeriesSeeAWrite)
{
    std::vector<KLineBar> bars = RandomWalkBars(40000, 7, 5000, 40, 20, 30);
    KtBarStamp stamp;
    CKtIndex rsv, volume, whole;
    CompileOk(rsv, "RSV:(C-LLV(L,9))/(HHV(H,9)-LLV(L,9))*100;");
    CompileOk(volume, "V:VOL;M:MA(VOL,5);");
    CompileOk(whole, "A:C;");
    stamp.Written(bars.data());
    Calc(rsv, bars);
    Calc(volume, bars);
    auto expected = [&](uint32_t t) {
        int32_t high = bars[t].high, low = bars[t].low;
        for (uint32_t j = t > 8 ? t - 8 : 0; j < t; ++j) {
            high = std::max(high, bars[j].high);
            low = std::min(low, bars[j].low);
        }
        return high == low ? 0.0 : (double(bars[t].close) - low) / (double(high) - low) * 100;
    };
    for (const bool closesKept : {false, true}) {
        for (uint32_t t : {1030u, 17405u}) {   // inside a block and just before one begins
            bars[t].high += 2000;
            bars[t].low -= 2000;
            bars[t + 3].close = bars[t + 3].high;
            bars[t + 1].volume += 500;
        }
        stamp.Written(bars.data());
        if (closesKept)
            Calc(whole, bars);
        Calc(rsv, bars);
        Calc(volume, bars);
        for (uint32_t t : {0u, 1029u, 1030u, 1033u, 1038u, 1039u, 17404u, 17405u, 17408u, 17413u, 17414u, 39999u}) {
            EXPECT_NEAR(rsv.GetLine(0)->GetValue(t), expected(t), 1e-9)
                << "bar " << t << ", closes kept " << closesKept;
            EXPECT_EQ(volume.GetLine(0)->GetValue(t), double(bars[t].volume)) << "bar " << t;   // packed: a copy
            double volumes = 0;
            for (uint32_t j = t > 4 ? t - 4 : 0; j <= t; ++j)
                volumes += bars[j].volume;
            EXPECT_NEAR(volume.GetLine(1)->GetValue(t), volumes / std::min(t + 1, 5u), 1e-9) << "bar " << t;
        }
    }
}

// Windows over a line or a price a block at a time, whose next block of
// prices and volumes is read from the records while they step: written bars
// in the middle of a block, at a block's first bar and at the last (short)
// block's end are seen, bit for bit as by the same formula over bars that
// carry no stamp, a calculation after another as well as the first.
TEST_F(EvaluationTest, BlocksReadAheadOfTheirStepSeeEveryWrite)
{
    instrument.priceDivisor = 100;
    const char* const formulas[] = {
        "M:C-REF(C,12);MM:MA(M,6);",
        "R:100*(C-REF(C,12))/REF(C,12);RM:MA(R,6);",
        "P:COUNT(C>REF(C,1),12)/12*100;PM:MA(P,6);",
        "V:VOL;A:MA(VOL,5);B:MA(VOL,10);",
        "D:MA(C,10)-MA(C,50);E:MA(D,10);",
    };
    for (const char* formula : formulas) {
        std::vector<KLineBar> bars = RandomWalkBars(40000, 11, 50000, 300, 200, 400);   // 19 blocks and a short one
        KtBarStamp stamp;
        stamp.Written(bars.data());
        CKtIndex stamped;
        CompileOk(stamped, formula);
        Calc(stamped, bars);
        for (int write = 0; write < 2; ++write) {
            for (uint32_t t : {20500u, 22528u, 39999u}) {
                bars[t].close += write ? -900 : 700;
                bars[t].high += 1000;
                bars[t].low -= 1000;
                bars[t].volume += 321;
            }
            stamp.Written(bars.data());
            Calc(stamped, bars);
            const std::vector<KLineBar> unstamped = bars;
            CKtIndex fresh;
            CompileOk(fresh, formula);
            Calc(fresh, unstamped);
            for (int line = 0; line < 3 && fresh.GetLine(line); ++line)
                EXPECT_EQ(Values(stamped, line, 40000), Values(fresh, line, 40000))
                    << formula << " line " << line << ", write " << write;
        }
    }
}

// ZIG reads the kept closes only while they are current, else the bar
// records; either way a stamped write and an unstamped quote on the last bar
// are seen. Flat at 100, a spike to 500 at bar 150 turns the line there (80%
// down at bar 151; the falling leg then runs to the last bar), and 300 on the
// last bar turns it again at bar 298 (200% up).
TEST_F(EvaluationTest, TheZigzagOfStampedBarsFollowsTheirWrites)
{
    for (const char* formula : {"Z:ZIG(3,50);A:C;", "A:C;Z:ZIG(3,50);"}) {
        std::vector<KLineBar> bars = CloseSeries(std::vector<int32_t>(300, 100));
        CKtIndex k;
        CompileOk(k, formula);
        const int z = formula[0] == 'Z' ? 0 : 1;
        KtBarStamp stamp;
        stamp.Written(bars.data());
        Calc(k, bars);
        EXPECT_EQ(k.GetLine(z)->GetValue(150), 100) << formula;

        bars[150].close = 500;
        stamp.Written(bars.data());
        Calc(k, bars);
        EXPECT_EQ(k.GetLine(z)->GetValue(150), 500) << formula;
        EXPECT_EQ(k.GetLine(z)->GetValue(75), 300) << formula;   // halfway from 100 at bar 0
        EXPECT_EQ(k.GetLine(z)->GetValue(299), 100) << formula;
        Calc(k, bars);   // nothing written: the kept closes
        EXPECT_EQ(k.GetLine(z)->GetValue(150), 500) << formula;

        bars.back().close = 300;   // a quote on the last bar, unstamped
        Calc(k, bars);
        EXPECT_EQ(k.GetLine(z)->GetValue(150), 500) << formula;
        EXPECT_EQ(k.GetLine(z)->GetValue(298), 100) << formula;
        EXPECT_EQ(k.GetLine(z)->GetValue(299), 300) << formula;
    }
}

// Smoothings of expressions of each bar's prices over many stamped bars give
// the values of the same bars unstamped to the bit, before and after a write
// far into them, and the values smoothed here from the bars.
TEST_F(EvaluationTest, SmoothingsOfPriceExpressionsOverManyStampedBarsGiveTheWholeValues)
{
    constexpr uint32_t kCount = 70000, kWritten = 61234;
    std::vector<KLineBar> bars = RandomWalkBars(kCount, 17, 5000, 40, 20, 25);
    const double by = instrument.priceDivisor;
    // SMA(X,N,M); EMA(X,N) is SMA(X,N+1,2).
    auto smooth = [](const std::vector<double>& x, double n, double m) {
        std::vector<double> y(x.size());
        for (size_t t = 0; t < x.size(); ++t)
            y[t] = t == 0 ? x[0] : (m * x[t] + (n - m) * y[t - 1]) / n;
        return y;
    };
    auto price = [&](int32_t KLineBar::*field, size_t t) { return bars[t].*field / by; };
    auto column = [&](auto f) {
        std::vector<double> x(kCount);
        for (size_t t = 0; t < kCount; ++t)
            x[t] = f(t);
        return x;
    };
    auto rsi = [&](double n) {
        auto move = [&](size_t t) { return price(&KLineBar::close, t) - price(&KLineBar::close, t ? t - 1 : 0); };
        const auto up = smooth(column([&](size_t t) { return std::max(move(t), 0.0); }), n, 1);
        const auto all = smooth(column([&](size_t t) { return std::fabs(move(t)); }), n, 1);
        std::vector<double> r(kCount);
        for (size_t t = 0; t < kCount; ++t)
            r[t] = all[t] == 0 ? 0 : up[t] / all[t] * 100;
        return r;
    };
    auto emaLessRange = [&] {
        const auto e = smooth(column([&](size_t t) { return price(&KLineBar::close, t); }), 6, 2);
        const auto range =
            smooth(column([&](size_t t) { return price(&KLineBar::high, t) - price(&KLineBar::low, t); }), 10, 2);
        std::vector<double> r(kCount);
        for (size_t t = 0; t < kCount; ++t)
            r[t] = e[t] - range[t];
        return r;
    };
    auto smoothedBody = [&] {
        return smooth(smooth(column([&](size_t t) { return price(&KLineBar::open, t) - price(&KLineBar::low, t); }),
                             5, 2),
                      3, 1);
    };
    const struct {
        const char* formula;
        int line;
        std::function<std::vector<double>()> expected;
    } cases[] = {
        {"LC:=REF(C,1);R:SMA(MAX(C-LC,0),6,1)/SMA(ABS(C-LC),6,1)*100;"
         "R2:SMA(MAX(C-LC,0),12,1)/SMA(ABS(C-LC),12,1)*100;",
         2, [&] { return rsi(12); }},
        {"E:EMA(C,5)-EMA(H-L,9);", 0, emaLessRange},
        {"D:SMA(EMA(O-L,4),3,1);", 0, smoothedBody},
    };
    for (const auto& c : cases) {
        KtBarStamp stamp;
        stamp.Written(bars.data());
        CKtIndex stamped, plain;
        CompileOk(stamped, c.formula);
        CompileOk(plain, c.formula);
        for (bool written : {false, true}) {
            if (written) {
                bars[kWritten].close += 700;
                bars[kWritten].open -= 300;
                bars[kWritten].high += 900;
                stamp.Written(bars.data());
            }
            Calc(stamped, bars);
            const std::vector<KLineBar> unstamped = bars;
            Calc(plain, unstamped);
            const std::vector<double> expected = c.expected();
            for (uint32_t t = 0; t < kCount; ++t) {
                const double value = stamped.GetLine(c.line)->GetValue(t);
                ASSERT_EQ(value, plain.GetLine(c.line)->GetValue(t)) << c.formula << " bar " << t;
                ASSERT_NEAR(value, expected[t], 1e-9 * std::max(1.0, std::fabs(expected[t])))
                    << c.formula << " bar " << t << (written ? " after the write" : "");
            }
        }
    }
}
