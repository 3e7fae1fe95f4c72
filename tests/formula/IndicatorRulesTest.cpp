// Rules of the indicator's calculation as a chart drives it: where an
// incremental calculation starts, what it leaves alone, and how conditions
// that are not numbers read in the functions that test them.
#include "FormulaFixture.h"

#include <functional>
#include <limits>

namespace {

using Series = std::vector<double>;

class IndicatorRulesTest : public FormulaTest {
protected:
    static std::vector<KLineBar> Flat(size_t count, int32_t close)
    {
        return CloseSeries(std::vector<int32_t>(count, close));
    }
};

// Each step: the bars' close, the count, whether incremental, and the line
// afterwards. A step whose first bar would lie past its count computes
// nothing and only takes the count; the next one starts two bars before it.
TEST_F(IndicatorRulesTest, IncrementalCalculationStartsTwoBarsBeforeTheLastCount)
{
    struct Step {
        int32_t close;
        uint32_t count;
        bool incremental;
        Series line;
    };
    const std::vector<std::pair<const char*, std::vector<Step>>> cases = {
        {"fewer bars than the first to compute",
         {{1, 10, false, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
          {2, 5, true, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
          {3, 10, true, {1, 1, 1, 3, 3, 3, 3, 3, 3, 3}}}},
        {"as many bars as the first to compute",
         {{1, 6, false, {1, 1, 1, 1, 1, 1}}, {2, 4, true, {1, 1, 1, 1, 1, 1}}, {3, 6, true, {1, 1, 3, 3, 3, 3}}}},
        {"two bars or fewer before: from bar 0",
         {{1, 2, false, {1, 1}}, {2, 4, true, {2, 2, 2, 2}}, {3, 1, false, {3, 2, 2, 2}},
          {4, 3, true, {4, 4, 4, 2}}}},
    };
    for (const auto& [what, steps] : cases) {
        CKtIndex k;
        CompileOk(k, "X:C");
        for (size_t i = 0; i < steps.size(); ++i) {
            const Step& s = steps[i];
            Calc(k, Flat(16, s.close), s.count, s.incremental);
            EXPECT_EQ(k.calcCount, s.count) << what << ", step " << i;
            EXPECT_EQ(Values(k, 0, uint32_t(s.line.size())), s.line) << what << ", step " << i;
        }
    }
}

// Growing past a command's buffers keeps its marks and values before the
// first bar to compute, as the lines keep theirs.
TEST_F(IndicatorRulesTest, GrowingPastTheBuffersKeepsACommandsMarksAndValues)
{
    CKtIndex k;
    CompileOk(k, "DRAWTEXT(C>=1,C,'A');STICKLINE(C>=1,C,0,1,0)");
    Calc(k, Flat(2049, 1), 2048);
    Calc(k, Flat(2049, 2), 2049, true);
    for (const CKtIndexDraw* draw = k.draws; draw; draw = draw->next)
        for (uint32_t i : {0u, 1000u, 2045u, 2046u, 2048u}) {
            EXPECT_TRUE(draw->MaskBit(i)) << draw->kind << " at " << i;
            EXPECT_EQ(draw->Series(0, i), i < 2046 ? 1 : 2) << draw->kind << " at " << i;
        }
}

// An indicator with future data ignores an incremental request, but the
// rest of its chain is still calculated.
TEST_F(IndicatorRulesTest, AFutureIndicatorPassesAnIncrementalRequestOnDownItsChain)
{
    CKtIndex head;
    CompileOk(head, "X:REFX(C,1)");
    head.next = new CKtIndex;
    CompileOk(*head.next, "Y:C");
    const auto ones = Flat(8, 1), twos = Flat(8, 2);
    head.Calculate(nullptr, code.c_str(), 7, 1, &instrument, ones.data(), 4, true, false);
    head.Calculate(nullptr, code.c_str(), 7, 1, &instrument, twos.data(), 5, true, true);
    EXPECT_EQ(head.calcCount, 4u);
    EXPECT_EQ(Values(head, 0, 5), (Series{1, 1, 1, 1, 0}));
    EXPECT_EQ(head.next->calcCount, 5u);
    EXPECT_EQ(Values(*head.next, 0, 5), (Series{1, 1, 2, 2, 2}));
}

// Random bars and their prices as plain series, for figures worked out by
// plain loops and checked on a whole calculation and on new bars stepped on
// one by one.
class ArgumentRulesTest : public IndicatorRulesTest {
protected:
    ArgumentRulesTest() : bars_(RandomWalkBars(300, 41, 1000, 30, 20, 25))
    {
        for (const KLineBar& b : bars_) {
            holds_.push_back(b.close > b.open);
            close_.push_back(b.close);
        }
    }
    uint32_t Count() const { return uint32_t(bars_.size()); }
    // The line after a whole calculation over all but six bars and then
    // incremental ones, one new bar at a time.
    Series Stepped(const std::string& formula)
    {
        CKtIndex k;
        CompileOk(k, formula);
        Calc(k, bars_, Count() - 6);
        for (uint32_t n = Count() - 5; n <= Count(); ++n)
            Calc(k, bars_, n, true);
        return Values(k, 0, Count());
    }
    Series Each(const std::function<double(uint32_t)>& f) const
    {
        Series v;
        for (uint32_t t = 0; t < Count(); ++t)
            v.push_back(f(t));
        return v;
    }

    std::vector<KLineBar> bars_;
    std::vector<bool> holds_;
    Series close_;
};

// A condition that is not a number (the arc sine of 2) is false wherever a
// function tests one: a windowed count, a recursion, a whole-series scan.
TEST_F(ArgumentRulesTest, AnUnorderedConditionIsFalseInEveryFunctionThatTestsIt)
{
    const std::string x = "IF(C>O,1,ASIN(2))";
    auto count = [this](uint32_t t, uint32_t n) {
        double c = 0;
        for (uint32_t j = n == 0 || t + 1 < n ? 0 : t + 1 - n; j <= t; ++j)
            c += holds_[j];
        return c;
    };
    const std::pair<std::string, Series> cases[] = {
        {"NOT(" + x + ")", Each([this](uint32_t t) { return holds_[t] ? 0.0 : 1.0; })},
        {"IF(" + x + ",5,7)", Each([this](uint32_t t) { return holds_[t] ? 5.0 : 7.0; })},
        {"COUNT(" + x + ",5)", Each([&](uint32_t t) { return count(t, 5); })},
        {"COUNT(" + x + ",0)", Each([&](uint32_t t) { return count(t, 0); })},
        {"BARSLAST(" + x + ")", Each([this](uint32_t t) {
             uint32_t j = t;
             while (j > 0 && !holds_[j])
                 --j;
             return double(t - j);
         })},
        {"VALUEWHEN(" + x + ",C)", Each([this](uint32_t t) {
             for (uint32_t j = t + 1; j-- > 0;)
                 if (holds_[j])
                     return close_[j];
             return 0.0;
         })},
    };
    for (const auto& [formula, expected] : cases) {
        EXPECT_SERIES_NEAR(Run("X:" + formula, bars_), expected) << formula;
        EXPECT_SERIES_NEAR(Stepped("X:" + formula), expected) << formula << ", stepped";
    }

    // The scans over the whole series, computed in full only.
    Series backset(Count(), 0), filter(Count(), 0);
    for (uint32_t j = 0; j < Count(); ++j)
        if (holds_[j])
            for (uint32_t b = j >= 2 ? j - 2 : 0; b <= j; ++b)
                backset[b] = 1;
    for (uint32_t j = 0; j < Count(); ++j)
        if (holds_[j]) {
            filter[j] = 1;
            j += 2;
        }
    EXPECT_SERIES_NEAR(Run("X:BACKSET(" + x + ",3)", bars_), backset);
    EXPECT_SERIES_NEAR(Run("X:FILTER(" + x + ",2)", bars_), filter);
}

// A window length given as a series is read at each bar: MOD(BARPOS,5) runs
// 1, 2, 3, 4, 0, 1, ..., 0 meaning from bar 0. Each function against its
// definition over the window of that bar, whole and stepped on.
TEST_F(ArgumentRulesTest, WindowLengthsGivenAsASeriesAreReadAtEachBar)
{
    const std::string n = "MOD(BARPOS,5)";
    struct Window {
        uint32_t from, k;
    };
    auto window = [](uint32_t t) {
        const uint32_t len = (t + 1) % 5;
        const uint32_t from = len == 0 || t + 1 < len ? 0 : t + 1 - len;
        return Window{from, t - from + 1};
    };
    using Figure = std::function<double(const Series& x, Window w)>;
    auto sum = [](const Series& x, Window w, int power) {
        double s = 0;
        for (uint32_t j = w.from; j < w.from + w.k; ++j)
            s += power == 1 ? x[j] : x[j] * x[j];
        return s;
    };
    auto var = [&](const Series& x, Window w, bool sample) {
        const double k = w.k, s = sum(x, w, 1), q = sum(x, w, 2);
        if (w.k == 1)
            return 0.0;
        return sample ? (k * q - s * s) / (k * (k - 1)) : (k * q - s * s) / (k * k);
    };
    auto deviations = [&](const Series& x, Window w, bool squared) {
        const double m = sum(x, w, 1) / w.k;
        double d = 0;
        for (uint32_t j = w.from; j < w.from + w.k; ++j)
            d += squared ? (x[j] - m) * (x[j] - m) : std::abs(x[j] - m);
        return squared ? d : d / w.k;
    };
    Series high, low, rising;
    for (const KLineBar& b : bars_) {
        high.push_back(b.high);
        low.push_back(b.low);
        rising.push_back(b.close > b.open);
    }
    const std::tuple<std::string, const Series*, Figure> cases[] = {
        {"SUM(C,", &close_, [&](const Series& x, Window w) { return sum(x, w, 1); }},
        {"MA(C,", &close_, [&](const Series& x, Window w) { return sum(x, w, 1) / w.k; }},
        {"COUNT(C>O,", &rising, [&](const Series& x, Window w) { return sum(x, w, 1); }},
        {"HHV(H,", &high, [](const Series& x, Window w) {
             return *std::max_element(x.begin() + w.from, x.begin() + w.from + w.k);
         }},
        {"LLV(L,", &low, [](const Series& x, Window w) {
             return *std::min_element(x.begin() + w.from, x.begin() + w.from + w.k);
         }},
        {"WMA(C,", &close_, [](const Series& x, Window w) {
             double s = 0;
             for (uint32_t i = 0; i < w.k; ++i)
                 s += (i + 1) * x[w.from + i];
             return s / (w.k * (w.k + 1) / 2.0);
         }},
        {"AVEDEV(C,", &close_, [&](const Series& x, Window w) { return deviations(x, w, false); }},
        {"DEVSQ(C,", &close_, [&](const Series& x, Window w) { return deviations(x, w, true); }},
        {"VAR(C,", &close_, [&](const Series& x, Window w) { return var(x, w, true); }},
        {"VARP(C,", &close_, [&](const Series& x, Window w) { return var(x, w, false); }},
        {"STD(C,", &close_, [&](const Series& x, Window w) {
             const double v = var(x, w, true);
             return v > 0 ? std::sqrt(v) : 0.0;
         }},
        {"STDP(C,", &close_, [&](const Series& x, Window w) {
             const double v = var(x, w, false);
             return v > 0 ? std::sqrt(v) : 0.0;
         }},
    };
    for (const auto& [call, x, figure] : cases) {
        const std::string formula = "X:" + call + n + ")";
        const Series expected = Each([&, x = x, figure = figure](uint32_t t) { return figure(*x, window(t)); });
        EXPECT_SERIES_NEAR(Run(formula, bars_), expected) << formula;
        EXPECT_SERIES_NEAR(Stepped(formula), expected) << formula << ", stepped";
    }
}

} // namespace
