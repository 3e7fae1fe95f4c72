// Values of the window, recursive, stop and whole-series functions, and the
// agreement of their cached, uncached, full and incremental paths.
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <random>

#include "FormulaFixture.h"
#include "platform/MessageBox.h"
#include "support/ProcessorTime.h"

namespace {

using Series = std::vector<double>;

class FunctionFamiliesTest : public FormulaTest {
protected:
    // Bars with the given closes and opens (open defaults to the close).
    static std::vector<KLineBar> Bars(const std::vector<int32_t>& closes, const std::vector<int32_t>& opens = {})
    {
        auto bars = CloseSeries(closes);
        for (size_t i = 0; i < opens.size(); ++i)
            bars[i].open = opens[i];
        return bars;
    }

    // Every bar worked out on its own, with no record from the bar before.
    Series Uncached(const std::string& formula, const std::vector<KLineBar>& bars)
    {
        CKtIndex k;
        CompileOk(k, formula);
        Calc(k, bars);
        int last = 0;
        while (k.GetLine(last + 1))
            ++last;
        CKtIndexCalcContext ctx{};
        ctx.periodKind = 7;
        ctx.periodLength = 1;
        ctx.instrument = &instrument;
        ctx.bars = bars.data();
        ctx.barCount = uint32_t(bars.size());
        ctx.priceDivisor = instrument.priceDivisor;
        ctx.indicator = &k;
        Series values;
        for (ctx.barIndex = 0; ctx.barIndex < bars.size(); ++ctx.barIndex) {
            ctx.passSerial = TakePassSerial();
            values.push_back(k.GetLine(last)->expression->Evaluate(&ctx));
        }
        return values;
    }

    static std::vector<KLineBar> RandomBars(size_t count, unsigned seed)
    {
        return RandomWalkBars(count, seed, 5000, 100, 40, 50);
    }

    // The best of three whole calculations, in seconds.
    double BestTime(const std::string& formula, const std::vector<KLineBar>& bars)
    {
        double seconds = 1e9;
        for (int round = 0; round < 3; ++round) {
            const double t0 = ThreadProcessorSeconds();
            Run(formula, bars);
            seconds = std::min(seconds, ThreadProcessorSeconds() - t0);
        }
        return seconds;
    }
};

struct Case {
    const char* formula;
    std::vector<int32_t> closes;
    Series expected;
};

TEST_F(FunctionFamiliesTest, WindowFunctions)
{
    const std::vector<int32_t> rising = {1, 2, 3, 4, 5, 6};
    const Case cases[] = {
        {"X:SUM(C,3)", rising, {1, 3, 6, 9, 12, 15}},
        {"X:SUM(C,0)", rising, {1, 3, 6, 10, 15, 21}},
        {"X:SUM(C,-1)", rising, {0, 0, 0, 0, 0, 0}},
        {"X:SUM(C,2.9)", rising, {1, 3, 5, 7, 9, 11}},
        {"X:COUNT(C>3,2)", rising, {0, 0, 0, 1, 2, 2}},
        {"X:COUNT(C-3,3)", rising, {1, 2, 2, 2, 2, 3}},   // -1 counts as true
        {"X:COUNT(C>2,0)", rising, {0, 0, 1, 2, 3, 4}},
        {"X:HHV(C,1)", {5, 3, 4, 1, 2}, {5, 3, 4, 1, 2}},
        {"X:HHV(C,2)", {5, 3, 4, 1, 2}, {5, 5, 4, 4, 2}},
        {"X:LLV(C,0)", {5, 3, 4, 1, 2}, {5, 3, 3, 1, 1}},
        {"X:LLV(C,3)", {5, 3, 4, 1, 2, 6, 7}, {5, 3, 3, 1, 1, 1, 2}},
        {"X:HHV(C,0)", {5, 3, 7, 1}, {5, 5, 7, 7}},
        {"X:WMA(C,3)", {1, 2, 3, 4}, {1, 5.0 / 3, 14.0 / 6, 20.0 / 6}},
        {"X:EMA2(C,3)", {1, 2, 3, 4}, {1, 5.0 / 3, 14.0 / 6, 20.0 / 6}},
        {"X:WMA(C,0)", {1, 2, 3, 4}, {1, 5.0 / 3, 14.0 / 6, 30.0 / 10}},
        {"X:VAR(C,1)+STD(C,1)+VARP(C,1)", {3, 8, 1}, {0, 0, 0}},
        {"X:STD(C,2)", {10, 12}, {0, std::sqrt(2.0)}},
        {"X:STDP(C,2)", {10, 12}, {0, 1}},
        {"X:VAR(C,3)", {1, 2, 3, 5}, {0, 0.5, 1, 7.0 / 3}},
        {"X:VARP(C,3)", {1, 2, 3}, {0, 0.25, 2.0 / 3}},
        {"X:VAR(C,0)", {1, 2, 3, 5}, {0, 0.5, 1, 35.0 / 12}},
        {"X:AVEDEV(C,3)", {1, 2, 3, 4}, {0, 0.5, 2.0 / 3, 2.0 / 3}},
        {"X:DEVSQ(C,3)", {1, 2, 3, 4}, {0, 0.5, 2, 2}},
        {"X:DEVSQ(C,0)", {1, 2, 3, 4}, {0, 0.5, 2, 5}},
        {"X:CROSS(C,2)", {1, 2, 2, 3}, {0, 0, 0, 1}},
        {"X:CROSS(C,2)", {3, 2, 2, 3}, {0, 0, 0, 0}},
        {"X:CROSS(C,2)", {3, 1, 3, 3, 1, 2, 3}, {0, 0, 1, 0, 0, 0, 1}},
        {"X:LONGCROSS(C,2,2)", {1, 2, 3}, {0, 0, 1}},
        {"X:LONGCROSS(C,2,2)", {2, 1, 2, 3}, {0, 0, 0, 1}},
        {"X:LONGCROSS(C,2,2)", {1, 2, 2, 3}, {0, 0, 0, 0}},    // equal two bars back: no crossing
        {"X:LONGCROSS(C,2,2)", {1, 3, 3}, {0, 0, 0}},          // above one bar back
        {"X:LONGCROSS(C,2,0)", {1, 2, 3}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        auto bars = Bars(c.closes);
        EXPECT_SERIES_NEAR(Run(c.formula, bars), c.expected) << c.formula;
        EXPECT_SERIES_NEAR(Uncached(c.formula, bars), c.expected) << c.formula << " uncached";
    }
}

TEST_F(FunctionFamiliesTest, RecursiveAndStateFunctions)
{
    const Case cases[] = {
        {"X:SMA(C,5,1)", {10, 20, 5}, {10, 12, 10.6}},
        {"X:SMA(C,5.5,1)", {10, 20, 5}, {10, 12, 10.6}},
        {"X:SMA(C,5,6)+SMA(C,0,1)+SMA(C,5,0)", {10, 20, 5}, {0, 0, 0}},
        {"X:SMA(C,2,2)", {10, 20, 5}, {10, 20, 5}},
        {"X:DMA(C,0)+DMA(C,1.5)", {1, 2, 3}, {2, 2, 2}},
        {"X:DMA(C,1)", {1, 2, 3}, {1, 2, 3}},
        {"X:DMA(C,0.5)", {1, 2, 3}, {1, 1.5, 2.25}},
        {"X:DMA(C,IF(C>2,1,0))", {1, 2, 3, 1}, {1, 1, 3, 3}},
        {"X:VALUEWHEN(C>2,C)", {1, 3, 2, 4, 1}, {0, 3, 3, 4, 4}},
        {"X:BARSLAST(C>2)", {3, 1, 4, 1, 1}, {0, 1, 0, 1, 2}},
        {"X:BARSLAST(C>2)", {3, 1, 1}, {0, 1, 2}},   // bar 0 is not looked at
        {"X:BARSSINCE(C>2)", {1, 1, 3, 1, 4}, {0, 0, 1, 2, 3}},
        {"X:BARSSINCE(C>9)", {1, 1, 3}, {0, 0, 0}},
        {"X:BARSSINCE(C>2)", {3, 1}, {1, 2}},
    };
    for (const Case& c : cases) {
        auto bars = Bars(c.closes);
        EXPECT_SERIES_NEAR(Run(c.formula, bars), c.expected) << c.formula;
        EXPECT_SERIES_NEAR(Uncached(c.formula, bars), c.expected) << c.formula << " uncached";
    }
}

TEST_F(FunctionFamiliesTest, WindowsMatchPlainLoopsInsideAndBeyondTheRing)
{
    auto bars = RandomBars(9000, 7);
    Series x;
    for (const KLineBar& b : bars)
        x.push_back(b.close);
    auto plain = [&](size_t n, auto fold) {
        Series out;
        for (size_t t = 0; t < x.size(); ++t) {
            size_t start = n == 0 || t + 1 <= n ? 0 : t + 1 - n;
            out.push_back(fold(&x[start], t - start + 1));
        }
        return out;
    };
    auto sum = [](const double* v, size_t k) { double s = 0; for (size_t i = 0; i < k; ++i) s += v[i]; return s; };
    auto high = [](const double* v, size_t k) { return *std::max_element(v, v + k); };
    auto wma = [](const double* v, size_t k) {
        double s = 0;
        for (size_t i = 0; i < k; ++i)
            s += double(i + 1) * v[i];
        return s / (double(k) * (k + 1) / 2);
    };
    auto stdev = [](const double* v, size_t k) {
        if (k < 2)
            return 0.0;
        double m = 0, d = 0;
        for (size_t i = 0; i < k; ++i)
            m += v[i] / double(k);
        for (size_t i = 0; i < k; ++i)
            d += (v[i] - m) * (v[i] - m);
        return std::sqrt(d / double(k - 1));
    };
    for (size_t n : {size_t(20), size_t(1024), size_t(1500)}) {
        const std::string ns = std::to_string(n);
        EXPECT_SERIES_NEAR(Run("X:SUM(C," + ns + ")", bars), plain(n, sum)) << n;
        EXPECT_SERIES_NEAR(Run("X:HHV(C," + ns + ")", bars), plain(n, high)) << n;
        EXPECT_SERIES_NEAR(Run("X:WMA(C," + ns + ")", bars), plain(n, wma)) << n;
    }
    EXPECT_SERIES_NEAR(Run("X:STD(C,30)", bars), plain(30, stdev));
    // Deviation windows from bar 0 outgrow their ring of 8192.
    auto devsq = Run("X:DEVSQ(C,0)", bars);
    auto var = Run("X:VAR(C,0)", bars);
    for (size_t t : {size_t(8190), size_t(8191), size_t(8192), size_t(8999)}) {
        double s = stdev(x.data(), t + 1);
        EXPECT_NEAR(devsq[t], s * s * double(t), 1e-6 * devsq[t]) << t;
        EXPECT_NEAR(var[t], s * s, 1e-6 * var[t]) << t;
    }
}

// A record must give the value that working the bar out afresh gives, and
// an incremental calculation the value of a full one.
TEST_F(FunctionFamiliesTest, CachedUncachedFullAndIncrementalAgree)
{
    auto bars = RandomBars(700, 3);
    const char* formulas[] = {
        "X:SUM(C,10)+COUNT(C>O,7)+HHV(H,12)-LLV(L,9)+WMA(C,5)",
        "X:AVEDEV(C,6)+DEVSQ(C,4)+VAR(C,8)+VARP(C,3)+STD(C,9)+STDP(C,5)",
        "X:SUM(C,0)/1000+COUNT(C>O,0)+HHV(H,0)-LLV(L,0)+WMA(C,0)",
        "X:CROSS(MA(C,3),MA(C,8))+2*CROSS(C,O)",
        "X:LONGCROSS(MA(C,3),MA(C,8),4)+2*LONGCROSS(C,O,1)",
        "X:SMA(C,6,2)+DMA(C,0.3)+VALUEWHEN(C>O,H)",
        "X:BARSLAST(CROSS(C,O))+BARSSINCE(C>5100)",
        "X:IF(C>O,HHV(H,5)+BARSSINCE(C>O),LONGCROSS(C,O,3))",
    };
    for (const char* formula : formulas) {
        auto full = Run(formula, bars);
        EXPECT_SERIES_NEAR(Uncached(formula, bars), full) << formula;
        CKtIndex step;
        CompileOk(step, formula);
        for (uint32_t n = 1; n <= bars.size(); n += 13)
            Calc(step, bars, n, n > 1);
        Calc(step, bars, uint32_t(bars.size()), true);
        EXPECT_SERIES_NEAR(Values(step, 0, uint32_t(bars.size())), full) << formula << " incremental";
    }
}

// A window or weight that changes from bar to bar: the value at a bar must
// not depend on where the calculation started, whether the bars came one
// at a time, in runs, or each on its own.
TEST_F(FunctionFamiliesTest, VaryingWindowsGiveOneValueHoweverTheBarIsReached)
{
    auto bars = RandomBars(300, 7);
    const std::string n = "IF(C>O,3,6)", zero = "IF(C>O,0,4)";
    const std::string formulas[] = {
        "X:MA(C," + n + ")",        "X:MA(C," + zero + ")",      "X:SUM(C," + n + ")",
        "X:SUM(C," + zero + ")",    "X:COUNT(C>O," + n + ")",    "X:HHV(H," + n + ")",
        "X:LLV(L," + zero + ")",    "X:WMA(C," + n + ")",        "X:AVEDEV(C," + n + ")",
        "X:DEVSQ(C," + zero + ")",  "X:VAR(C," + n + ")",        "X:VARP(C," + n + ")",
        "X:STD(C," + zero + ")",    "X:STDP(C," + n + ")",       "X:REF(C," + n + ")",
        "X:EMA(C," + n + ")",       "X:SMA(C," + n + ",1)",      "X:SMA(C,6,IF(C>O,1,2))",
        "X:SMA(C," + n + ",IF(V>500,1,2))",                      "X:DMA(C,IF(C>O,0.2,0.7))",
        "X:LONGCROSS(C,O," + n + ")",
    };
    for (const std::string& formula : formulas) {
        const auto full = Run(formula, bars);
        EXPECT_SERIES_NEAR(Uncached(formula, bars), full) << formula << " each bar on its own";
        for (uint32_t stride : {1u, 13u}) {
            CKtIndex step;
            CompileOk(step, formula);
            for (uint32_t count = 1; count <= bars.size(); count += stride)
                Calc(step, bars, count, count > 1);
            Calc(step, bars, uint32_t(bars.size()), true);
            EXPECT_SERIES_NEAR(Values(step, 0, uint32_t(bars.size())), full) << formula << " by " << stride;
        }
    }
}

// N and M read at a bar weigh the whole recursion up to it, over prices, over
// an argument reading the bar before, and over one with a recursion of its
// own; each bar's value is the recursion under fixed weights at that bar.
TEST_F(FunctionFamiliesTest, SmaAppliesTheWeightsOfTheBarToTheWholeRecursion)
{
    auto bars = RandomBars(3000, 9);
    auto close = [&](size_t t) { return bars[t].close; };
    // IF(C>O,3,IF(C>REF(C,1),5,8)) and IF(V>500,1,2) at bar t.
    auto n = [&](size_t t) { return close(t) > bars[t].open ? 3 : close(t) > close(t ? t - 1 : 0) ? 5 : 8; };
    auto m = [&](size_t t) { return bars[t].volume > 500 ? 1 : 2; };
    const struct {
        std::string x;
        bool weightsMove;   // both N and M, else N alone between 3 and 6
    } cases[] = {{"C", false}, {"C-REF(C,1)", true}, {"EMA(C,3)", true}, {"SMA(C,IF(C>O,4,7),1)", true},
                 {"SUM(C,3)", false}};
    for (const auto& c : cases) {
        const std::string nText = c.weightsMove ? "IF(C>O,3,IF(C>REF(C,1),5,8))" : "IF(C>O,3,6)";
        const std::string mText = c.weightsMove ? "IF(V>500,1,2)" : "1";
        const auto varying = Run("X:SMA(" + c.x + "," + nText + "," + mText + ");", bars);
        std::map<std::pair<int, int>, Series> fixed;
        for (size_t t = 0; t < bars.size(); ++t) {
            const int nt = c.weightsMove ? n(t) : close(t) > bars[t].open ? 3 : 6, mt = c.weightsMove ? m(t) : 1;
            Series& under = fixed[{nt, mt}];
            if (under.empty())
                under = Run("X:SMA(" + c.x + "," + std::to_string(nt) + "," + std::to_string(mt) + ");", bars);
            ASSERT_EQ(varying[t], under[t]) << c.x << " at bar " << t;
        }
    }
}

// SMA of an SMA whose weights are new at almost every bar: the inner call's
// runs come and go while the outer call walks on.
TEST_F(FunctionFamiliesTest, SmaOfAnSmaWithManyWeightsKeepsBothRuns)
{
    auto bars = RandomBars(400, 23);
    const std::string inner = "SMA(C,MOD(V,97)+1,1)";
    const auto varying = Run("X:SMA(" + inner + ",IF(C>O,4,7),1);", bars);
    const auto four = Run("X:SMA(" + inner + ",4,1);", bars), seven = Run("X:SMA(" + inner + ",7,1);", bars);
    for (size_t t = 0; t < bars.size(); ++t)
        ASSERT_EQ(varying[t], bars[t].close > bars[t].open ? four[t] : seven[t]) << t;
}

// Moving weights over many bars: each pair's recursion goes on from where it
// stood, where a walk from bar 0 at every bar took seconds.
TEST_F(FunctionFamiliesTest, SmaWithMovingWeightsEndsInTime)
{
#if !defined(__SANITIZE_ADDRESS__)
    const auto bars = RandomBars(20000, 11);
    auto best = [&](const std::string& formula) { return BestTime(formula, bars); };
    EXPECT_LT(best("X:SMA(C,IF(C>O,3,IF(C>REF(C,1),5,8)),IF(V>500,1,2));"),
              20 * best("X:EMA(C,IF(C>O,3,IF(C>REF(C,1),5,8)));") + 0.05);
    EXPECT_LT(best("X:SMA(SMA(C,IF(C>O,3,6),1),IF(C>O,4,7),1);"), 20 * best("X:EMA(EMA(C,IF(C>O,3,6)),5);") + 0.05);
#endif
}

// A recursion skipped at some bars (under IF) or read at bars out of turn (by
// REF or a window whose length moves) is at each bar the recursion from bar
// 0, worked out here from the definitions.
TEST_F(FunctionFamiliesTest, RecursionsSkippedOrReadOutOfTurnAreTheRecursionFromBarZero)
{
    const auto bars = RandomBars(2500, 17);
    const size_t count = bars.size();
    const double divisor = instrument.priceDivisor ? instrument.priceDivisor : 1;
    Series c(count), up(count), down(count), barsLastUp(count), barsLastDown(count);
    for (size_t t = 0; t < count; ++t) {
        c[t] = bars[t].close / divisor;
        up[t] = bars[t].close > bars[t].open;
        down[t] = bars[t].close < bars[t].open;
        barsLastUp[t] = up[t] || t == 0 ? 0 : barsLastUp[t - 1] + 1;
        barsLastDown[t] = down[t] || t == 0 ? 0 : barsLastDown[t - 1] + 1;
    }
    // EMA with N read at each bar, DMA with a fixed A, SMA with fixed weights.
    auto ema = [&](const Series& x, const std::function<double(size_t)>& n) {
        Series y(count);
        for (size_t j = 0; j < count; ++j)
            y[j] = j ? (2 * x[j] + (n(j) - 1) * y[j - 1]) / (n(j) + 1) : x[j];
        return y;
    };
    auto fixed = [](double n) { return [n](size_t) { return n; }; };
    Series dma(count), sma3(count);
    for (size_t j = 0; j < count; ++j) {
        dma[j] = j ? 0.3 * c[j] + 0.7 * dma[j - 1] : c[j];
        sma3[j] = j ? (c[j] + 2 * sma3[j - 1]) / 3 : c[j];
    }
    const Series ema5 = ema(c, fixed(5)), emaEma = ema(ema(c, fixed(3)), fixed(5));
    const Series emaMoving = ema(c, [&](size_t j) { return barsLastUp[j] + 2; });
    // A window of n bars up to t (from bar 0 while it is longer).
    auto extreme = [&](const Series& x, size_t t, double n, bool high) {
        double v = x[t];
        for (size_t j = t >= size_t(n) ? t - size_t(n) + 1 : 0; j <= t; ++j)
            v = high ? std::max(v, x[j]) : std::min(v, x[j]);
        return v;
    };
    const struct {
        const char* formula;
        std::function<double(size_t)> at;
    } cases[] = {
        {"A:REF(EMA(C,5),BARSLAST(C>O)+1);",
         [&](size_t t) { return ema5[t - std::min<size_t>(t, size_t(barsLastUp[t]) + 1)]; }},
        {"A:HHV(EMA(C,5),BARSLAST(C>O)+1);", [&](size_t t) { return extreme(ema5, t, barsLastUp[t] + 1, true); }},
        {"A:LLV(EMA(EMA(C,3),5),BARSLAST(C<O)+1);",
         [&](size_t t) { return extreme(emaEma, t, barsLastDown[t] + 1, false); }},
        {"A:IF(C>O,DMA(C,0.3),0);", [&](size_t t) { return up[t] ? dma[t] : 0.0; }},
        {"A:IF(BARSLAST(C>O)>2,EMA(C,BARSLAST(C>O)+2),SMA(C,3,1));",
         [&](size_t t) { return barsLastUp[t] > 2 ? emaMoving[t] : sma3[t]; }},
    };
    for (const auto& k : cases) {
        Series expected(count);
        for (size_t t = 0; t < count; ++t)
            expected[t] = k.at(t);
        EXPECT_SERIES_NEAR(Run(k.formula, bars), expected) << k.formula;
    }
#if !defined(__SANITIZE_ADDRESS__)
    // Over many bars each costs about what the recursion read in turn does,
    // where a walk from bar 0 at each bar took seconds.
    const auto many = RandomBars(30000, 19);
    auto best = [&](const char* formula) { return BestTime(formula, many); };
    const double inTurn = best("A:EMA(C,BARSLAST(C>O)+2)+DMA(C,0.3)+REF(C,BARSLAST(C>O)+1);");
    for (const auto& k : cases)
        EXPECT_LT(best(k.formula), 20 * inTurn + 0.05) << k.formula;
#endif
}

// A crossing begun afresh at many bars (under IF, or read by a window or REF
// of moving length) looks back over the same bars as one evaluated bar after
// bar, up to 511 of them: worked out here from the definitions, over bars
// with a flat stretch longer than that.
TEST_F(FunctionFamiliesTest, CrossingsBegunAtManyBarsLookBackAsTheirDefinitionSays)
{
    auto bars = RandomBars(2500, 29);
    const int32_t flat = bars[1199].close;
    for (size_t t = 1200; t < 1800; ++t) {
        bars[t].open = bars[t].close = flat;
        bars[t].high = std::max(bars[t].high, flat);
        bars[t].low = std::min(bars[t].low, flat);
    }
    const size_t count = bars.size();
    const double divisor = instrument.priceDivisor ? instrument.priceDivisor : 1;
    Series c(count), o(count), ref1(count), ref2(count), ema5(count), ema10(count);
    std::vector<size_t> lastUp(count), lastDown(count), lastRise(count);
    for (size_t t = 0; t < count; ++t) {
        c[t] = bars[t].close / divisor;
        o[t] = bars[t].open / divisor;
        ref1[t] = c[t ? t - 1 : 0];
        ref2[t] = c[t > 1 ? t - 2 : 0];
        ema5[t] = t ? (2 * c[t] + 4 * ema5[t - 1]) / 6 : c[t];
        ema10[t] = t ? (2 * c[t] + 9 * ema10[t - 1]) / 11 : c[t];
        lastUp[t] = c[t] > o[t] || t == 0 ? 0 : lastUp[t - 1] + 1;
        lastDown[t] = c[t] < o[t] || t == 0 ? 0 : lastDown[t - 1] + 1;
        lastRise[t] = c[t] > ref1[t] || t == 0 ? 0 : lastRise[t - 1] + 1;
    }
    // Whether a and b were apart by more than rounding at every bar looked
    // at, for averages worked out here in another order than the engine's.
    bool settled = true;
    auto apart = [&](double a, double b) {
        settled = settled && std::fabs(a - b) > 1e-9 * std::max(1.0, std::fabs(a));
        return a - b;
    };
    auto cross = [&](const Series& a, const Series& b, size_t t) {
        if (!(apart(a[t], b[t]) > 0))
            return 0.0;
        for (size_t back = 1; back <= std::min<size_t>(t, 511); ++back) {
            const double d = apart(a[t - back], b[t - back]);
            if (d != 0)
                return d < 0 ? 1.0 : 0.0;
        }
        return 0.0;
    };
    auto longCross = [&](const Series& a, const Series& b, size_t n, size_t t) {
        if (!(a[t] > b[t]) || t < n)
            return 0.0;
        for (size_t back = 1; back < n; ++back)
            if (a[t - back] > b[t - back])
                return 0.0;
        return a[t - n] < b[t - n] ? 1.0 : 0.0;
    };
    // The sum of f over the n bars up to t (from bar 0 while it is longer).
    auto window = [&](size_t t, size_t n, const std::function<double(size_t)>& f) {
        double s = 0;
        for (size_t j = t >= n ? t - n + 1 : 0; j <= t; ++j)
            s += f(j) != 0;
        return s;
    };
    const struct {
        const char* formula;
        std::function<double(size_t)> at;
        bool rounded = false;
        bool timed = true;   // a window growing by two bars at every bar costs its fold anyway
    } cases[] = {
        {"A:IF(C>O,CROSS(C,REF(C,2)),0);", [&](size_t t) { return c[t] > o[t] ? cross(c, ref2, t) : 0.0; }},
        {"A:COUNT(CROSS(C,O),BARSLAST(C>REF(C,1))+1);",
         [&](size_t t) { return window(t, lastRise[t] + 1, [&](size_t j) { return cross(c, o, j); }); }},
        {"A:COUNT(LONGCROSS(C,REF(C,1),3),BARSLAST(C<O)+1);",
         [&](size_t t) { return window(t, lastDown[t] + 1, [&](size_t j) { return longCross(c, ref1, 3, j); }); }},
        {"A:IF(C<O,LONGCROSS(C,O,2),0);", [&](size_t t) { return c[t] < o[t] ? longCross(c, o, 2, t) : 0.0; }},
        // Runs that begin ever earlier and ever later.
        {"A:REF(CROSS(C,O),IF(C>O,700,1));",
         [&](size_t t) { return cross(c, o, t - std::min<size_t>(t, c[t] > o[t] ? 700 : 1)); }},
        {"A:COUNT(CROSS(C,O),IF(SUM(1,0)>1600,2*(SUM(1,0)-1600),1));",
         [&](size_t t) { return window(t, t >= 1600 ? 2 * (t + 1 - 1600) : 1, [&](size_t j) { return cross(c, o, j); }); },
         false, false},
        {"A:IF(C>O,CROSS(EMA(C,5),EMA(C,10)),0);", [&](size_t t) { return c[t] > o[t] ? cross(ema5, ema10, t) : 0.0; },
         true},
    };
    for (const auto& k : cases) {
        const Series values = Run(k.formula, bars);
        size_t checked = 0;
        for (size_t t = 0; t < count; ++t) {
            settled = true;
            const double expected = k.at(t);
            if (settled || !k.rounded) {
                ASSERT_EQ(values[t], expected) << k.formula << " bar " << t;
                ++checked;
            }
        }
        EXPECT_GT(checked, count * 9 / 10) << k.formula;
    }
#if !defined(__SANITIZE_ADDRESS__)
    // Over many bars each costs about what the crossings read in turn do,
    // where each run looking back 511 bars again cost some fifty times that.
    const auto many = RandomBars(30000, 31);
    auto best = [&](const char* formula) { return BestTime(formula, many); };
    const double inTurn = best("A:CROSS(C,REF(C,2))+CROSS(C,O)+LONGCROSS(C,REF(C,1),3)+CROSS(EMA(C,5),EMA(C,10));");
    for (const auto& k : cases)
        if (k.timed)
            EXPECT_LT(best(k.formula), 10 * inTurn + 0.02) << k.formula;
#endif
}

// Later lines that smooth a line of recursions again are worked out in one
// loop with it, a block of bars behind; over several blocks, with weights that
// give zeros among them, every line still has the values of the bars alone.
TEST_F(FunctionFamiliesTest, RecursionsOverRecursionLinesKeepTheirValues)
{
    auto bars = RandomBars(1500, 13);
    const std::string formula =
        "A:EMA(C,5)-EMA(C,9);B:EMA(A,4)+SMA(A*2,3,1)-SMA(A,0,1)+SMA(C,6,2);D:SMA(B,3,1)+EMA(A,4);E:D-B;"
        "F:SMA(C,4,1);G:SMA(F,3,1)-F;";
    CKtIndex k;
    CompileOk(k, formula);
    Calc(k, bars);
    for (int line = 0; line < 6; ++line) {
        size_t end = 0;
        for (int i = 0; i <= line; ++i)
            end = formula.find(';', end) + 1;
        EXPECT_SERIES_NEAR(Uncached(formula.substr(0, end), bars), Values(k, line, uint32_t(bars.size())))
            << "line " << line;
    }
}

TEST_F(FunctionFamiliesTest, LongCrossAndBarsSinceFromRandomConditions)
{
    // Long flat stretches make A equal to B often.
    auto bars = RandomBars(400, 11);
    for (size_t i = 0; i < bars.size(); ++i)
        bars[i].open = (i / 6) % 3 == 0 ? bars[i].close : bars[i].open;
    for (int n = 0; n <= 6; ++n) {
        const std::string formula = "X:LONGCROSS(C,O," + std::to_string(n) + ")";
        auto values = Run(formula, bars);
        for (size_t t = 0; t < bars.size(); ++t) {
            auto above = [&](size_t j) { return bars[j].close > bars[j].open; };
            auto below = [&](size_t j) { return bars[j].close < bars[j].open; };
            bool expected = n > 0 && t >= size_t(n) && above(t) && below(t - n);
            for (int j = 1; expected && j < n; ++j)
                expected = !above(t - j);
            ASSERT_EQ(values[t], expected ? 1 : 0) << formula << " bar " << t;
        }
    }
}

class StopTest : public FunctionFamiliesTest {
protected:
    static std::vector<KLineBar> Ohlc(const std::vector<std::array<int32_t, 4>>& rows)
    {
        std::vector<KLineBar> bars;
        for (size_t i = 0; i < rows.size(); ++i)
            bars.push_back(MakeBar(PackBarTime(2024, 3, 1 + int(i)), rows[i][3], rows[i][0], rows[i][1], rows[i][2]));
        return bars;
    }
};

TEST_F(StopTest, SarFollowsItsPhasesAndReversals)
{
    // open, high, low, close
    auto bars = Ohlc({{10, 12, 9, 11}, {11, 13, 10, 12}, {12, 14, 11, 13}, {12, 12, 9, 10}, {10, 11, 8, 9}, {9, 10, 7, 8}});
    // Rising from the low of bar 0; AF rises by 2 % on each new high; the stop
    // ends above the low of bar 3, which turns the next bar to a falling stop
    // at the highest high of the bars before it.
    const double s1 = 9 + (12 - 9) * 0.02, s2 = s1 + (13 - s1) * 0.04, s3 = s2 + (14 - s2) * 0.06;
    const double s5 = 14 + (8 - 14) * 0.02;
    EXPECT_SERIES_NEAR(Run("X:SAR(10,2,20)", bars), (Series{9, s1, s2, s3, 14, s5}));
    // The limit caps AF from the start.
    const double capped1 = 9 + (12 - 9) * 0.01;
    EXPECT_NEAR(Run("X:SAR(10,2,1)", bars)[1], capped1, 1e-12);
    for (const char* unusable : {"X:SAR(0,2,20)", "X:SAR(-3,2,20)", "X:SAR(0.5,2,20)", "X:SAR_KEST(0,2,20)"})
        EXPECT_SERIES_NEAR(Run(unusable, bars), Series(bars.size(), 0.0)) << unusable;
    // A falling start at bar 0 gives its high.
    auto down = Ohlc({{12, 13, 10, 11}, {11, 12, 10, 10}});
    EXPECT_EQ(Run("X:SAR(10,2,20)", down)[0], 13);
    EXPECT_EQ(Run("X:SAR_KEST(10,2,20)", down)[0], 13);
}

// Through a long run of new extremes the factor climbs by the step to its
// limit and then stays there, bar after bar; read back from the stop's moves
// toward the extreme point (the newest high, or low, of the run).
TEST_F(StopTest, SarKeepsTheFactorAtItsLimitThroughALongRun)
{
    constexpr int kBars = 40;
    for (bool rising : {true, false}) {
        std::vector<std::array<int32_t, 4>> rows;
        for (int i = 0; i < kBars; ++i) {
            const int32_t c = rising ? 100 + 2 * i : 200 - 2 * i;
            rows.push_back(rising ? std::array<int32_t, 4>{c - 1, c + 1, c - 3, c}
                                  : std::array<int32_t, 4>{c + 1, c + 3, c - 1, c});
        }
        auto bars = Ohlc(rows);
        const auto sar = Run("X:SAR(10,2,20)", bars);
        for (int t = 0; t + 1 < kBars; ++t) {
            const double ep = rising ? bars[t].high : bars[t].low;
            ASSERT_TRUE(rising ? sar[t] <= bars[t].low : sar[t] >= bars[t].high) << "the phase turned at " << t;
            const double factor = (sar[t + 1] - sar[t]) / (ep - sar[t]);
            EXPECT_NEAR(factor, std::min(0.02 * (t + 1), 0.2), 1e-9) << (rising ? "rising" : "falling") << " bar " << t;
        }
    }
}

TEST_F(StopTest, SarKestTracksTheWindowHighWithTheClose)
{
    auto bars = Ohlc({{10, 12, 9, 11}, {11, 13, 10, 12}, {12, 15, 11, 14}, {14, 14, 8, 9}, {9, 10, 7, 8}});
    // Rising start at bar 0: LL + AF x (HH - LL) over bar 0 alone.
    const double k0 = 9 + 0.02 * (12 - 9);
    const double k1 = k0 + 0.04 * (12 - k0);                // new high: AF 0.04, window high of bar 0
    const double k2 = k1 + 0.06 * (13 - k1);
    const double k3 = k2 + 0.06 * (15 - k2);                // no new high; the close 9 is below: turns
    const double k4 = 15;                                   // falling start: the window's highest high
    EXPECT_SERIES_NEAR(Run("X:SAR_KEST(10,2,20)", bars), (Series{k0, k1, k2, k3, k4}));
}

// K = 4: lows as the prices of troughs, highs as those of peaks.
TEST_F(StopTest, ZigOverHighsAndLows)
{
    // open, high, low, close
    auto bars = Ohlc({{100, 110, 90, 100}, {100, 120, 95, 115}, {110, 118, 100, 105}, {100, 112, 96, 100}});
    EXPECT_SERIES_NEAR(Run("X:ZIG(4,10)", bars), (Series{90, 120, 100, 112}));
    EXPECT_SERIES_NEAR(Run("X:ZIG(1,10)", bars), (Series{110, 120, 116, 112}));
}

TEST_F(StopTest, TwoStopsInOneFormulaKeepTheirOwnStates)
{
    auto bars = RandomBars(200, 5);
    auto a = Run("X:SAR(10,2,20)", bars);
    auto b = Run("X:SAR(5,2,20)", bars);
    auto both = Run("X:SAR(10,2,20)*1000+SAR(5,2,20)", bars);
    for (size_t i = 0; i < bars.size(); ++i)
        EXPECT_NEAR(both[i], a[i] * 1000 + b[i], 1e-6) << i;
    EXPECT_NE(a, b);
}

TEST_F(FunctionFamiliesTest, WholeSeriesFunctionsLookAhead)
{
    auto zig = Bars({100, 105, 94, 99, 120});
    EXPECT_SERIES_NEAR(Run("X:ZIG(3,10)", zig), (Series{100, 105, 94, 107, 120}));
    EXPECT_SERIES_NEAR(Run("X:ZIG(3,10)", Bars({100, 90})), (Series{100, 90}));
    EXPECT_SERIES_NEAR(Run("X:ZIG(9,10)", zig), (Series{100, 105, 94, 107, 120}));   // K above 4: the close
    // New extremes move the turning point; the last bar ends the line.
    EXPECT_SERIES_NEAR(Run("X:ZIG(3,10)", Bars({100, 105, 110, 98, 97})), (Series{100, 105, 110, 103.5, 97}));
    EXPECT_SERIES_NEAR(Run("X:ZIG(3,10)", Bars({100, 105, 110, 108, 109})),
                       (Series{100, 105, 110, 109.5, 109}));
    // Zero prices neither fault nor turn the line.
    for (double v : Run("X:ZIG(3,10)", Bars({0, 0, 100, 0, 80, 0})))
        EXPECT_TRUE(std::isfinite(v));

    std::vector<int32_t> twelve(12, 1);
    auto flat = Bars(twelve);
    EXPECT_SERIES_NEAR(Run("X:BACKSET(BARPOS=11,3)", flat), (Series{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0}));
    EXPECT_SERIES_NEAR(Run("X:BACKSET(BARPOS=11,2.5)", flat), (Series{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0}));
    EXPECT_SERIES_NEAR(Run("X:BACKSET(BARPOS=2,5)", flat), (Series{1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_SERIES_NEAR(Run("X:BACKSET(1,0)", flat), Series(12, 0.0));

    const char* signal = "X:FILTER(BARPOS>=6 AND BARPOS<=9,";
    EXPECT_SERIES_NEAR(Run(std::string(signal) + "2)", flat), (Series{0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0}));
    EXPECT_SERIES_NEAR(Run(std::string(signal) + "0)", flat), (Series{0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0}));
    EXPECT_SERIES_NEAR(Run(std::string(signal) + "-3)", flat), (Series{0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0}));

    // Later bars change earlier values, so these are never calculated incrementally.
    CKtIndex k;
    CompileOk(k, "X:ZIG(3,10)");
    EXPECT_TRUE(k.flags & INDEX_FUTURE);
}

} // namespace
