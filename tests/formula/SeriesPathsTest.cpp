// The whole-series functions against plain loops that follow their rules.
#include <algorithm>
#include <cmath>
#include <string>

#include "FormulaFixture.h"

namespace {

using Series = std::vector<double>;

// The zigzag of K over the bars, worked out the plain way.
Series ReferenceZig(const std::vector<KLineBar>& bars, int kind, double percent, double divisor)
{
    const size_t n = bars.size();
    auto field = [&](size_t j, int k) {
        const KLineBar& b = bars[j];
        return k == 0 ? b.open : k == 1 ? b.high : k == 2 ? b.low : b.close;
    };
    auto high = [&](size_t j) { return double(field(j, kind == 4 ? 1 : kind)); };
    auto low = [&](size_t j) { return double(field(j, kind == 4 ? 2 : kind)); };
    auto close = [&](size_t j) { return double(bars[j].close); };
    std::vector<std::pair<size_t, double>> points;
    if (n < 3) {
        for (size_t j = 0; j < n; ++j)
            points.push_back({j, kind == 4 ? close(j) : high(j)});
    } else {
        const bool falls = close(1) < close(0);
        points.push_back({0, falls ? high(0) : low(0)});
        points.push_back({1, falls ? low(1) : high(1)});
        size_t a = 0, b = 1;
        for (size_t i = 2; i < n; ++i) {
            const bool rising = close(a) <= close(b);
            const double pb = rising ? high(b) : low(b);
            const double turn = rising ? low(i) : high(i), further = rising ? high(i) : low(i);
            if ((rising ? (pb - turn) / pb : (turn - pb) / pb) >= percent / 100) {
                points.push_back({i, turn});
                a = b;
                b = i;
                continue;
            }
            const bool extreme = rising ? further >= pb : further <= pb;
            if (i + 1 < n) {
                if (extreme) {
                    points.back() = {i, further};
                    b = i;
                }
                continue;
            }
            const double last = kind == 4 ? turn : further;
            if (extreme)
                points.back() = {i, last};
            else
                points.push_back({i, last});
        }
    }
    Series out(n);
    for (size_t t = 0; t < n; ++t) {
        size_t p = 0;
        while (p + 1 < points.size() && points[p + 1].first <= t)
            ++p;
        double v;
        if (t >= points.back().first)
            v = points.back().second;
        else if (t == points[p].first)
            v = points[p].second;
        else
            v = points[p].second + double(t - points[p].first) * (points[p + 1].second - points[p].second) /
                                       double(points[p + 1].first - points[p].first);
        out[t] = v / divisor;
    }
    return out;
}

// BACKSET: the n bars ending at every bar where the condition holds.
Series ReferenceBackset(const std::vector<bool>& x, int n)
{
    Series out(x.size(), 0.0);
    for (size_t j = 0; j < x.size(); ++j)
        for (int back = 0; x[j] && back < n && back <= int(j); ++back)
            out[j - back] = 1;
    return out;
}

// FILTER: a kept signal silences the n bars after it.
Series ReferenceFilter(const std::vector<bool>& x, int n)
{
    Series out(x.size(), 0.0);
    for (size_t j = 0; j < x.size(); ++j)
        if (x[j]) {
            out[j] = 1;
            j += size_t(std::max(n, 0));
        }
    return out;
}

class SeriesPathsTest : public FormulaTest {
protected:
    SeriesPathsTest() { instrument.priceDivisor = 100; }

    static std::vector<KLineBar> Walk(size_t count, unsigned seed)
    {
        return RandomWalkBars(count, seed, 5000, 100, 40, 50);
    }
    static std::vector<bool> Rising(const std::vector<KLineBar>& bars)
    {
        std::vector<bool> x;
        for (const KLineBar& b : bars)
            x.push_back(b.close > b.open);
        return x;
    }
};

// Every kind of price, turns of any size, and series too short to turn.
TEST_F(SeriesPathsTest, TheZigzagIsTheLineThroughItsTurningPoints)
{
    // A wide walk, one that starts with two equal closes (a rising first leg),
    // and narrow ones whose closes and extremes often tie.
    std::vector<KLineBar> walks[] = {Walk(400, 3), Walk(400, 3), RandomWalkBars(400, 4, 5000, 1, 2, 3),
                                     RandomWalkBars(400, 5, 5000, 1, 2, 3), RandomWalkBars(400, 6, 5000, 1, 2, 3)};
    walks[1][1].close = walks[1][0].close;
    struct Case {
        const char* k;
        int kind;
    };
    // K plus 0.5, truncated; above 4 the close.
    const Case kinds[] = {{"0", 0},   {"1", 1},   {"2", 2}, {"3", 3},   {"4", 4},
                          {"4.4", 4}, {"4.5", 3}, {"9", 3}, {"-0.4", 0}};
    for (const auto& bars : walks)
        for (const Case& c : kinds)
            for (double percent : {0.0, 0.02, 0.5, 2.0, 5.0, -5.0})
                for (size_t count : {size_t(1), size_t(2), size_t(3), bars.size()}) {
                    const std::vector<KLineBar> some(bars.begin(), bars.begin() + count);
                    const std::string formula = std::string("X:ZIG(") + c.k + "," + std::to_string(percent) + ")";
                    EXPECT_SERIES_NEAR(Run(formula, some), ReferenceZig(some, c.kind, percent, 100))
                        << formula << " over " << count << " from " << bars[0].close;
                }
}

TEST_F(SeriesPathsTest, BacksetAndFilterMarkTheBarsOfPlainLoops)
{
    const auto bars = Walk(300, 5);
    const auto x = Rising(bars);
    // n is N plus 0.5, truncated.
    const std::pair<const char*, int> counts[] = {{"-2", -2}, {"0", 0},   {"1", 1},    {"2.5", 3},
                                                  {"4", 4},   {"6.4", 6}, {"500", 500}};
    for (const auto& [n, whole] : counts) {
        EXPECT_SERIES_NEAR(Run(std::string("X:BACKSET(C>O,") + n + ")", bars), ReferenceBackset(x, whole)) << n;
        EXPECT_SERIES_NEAR(Run(std::string("X:FILTER(C>O,") + n + ")", bars), ReferenceFilter(x, whole)) << n;
    }
}

// The arguments are read once, at the first bar that evaluates the call.
TEST_F(SeriesPathsTest, ArgumentsAreReadAtTheFirstBarThatEvaluatesTheCall)
{
    const auto bars = Walk(200, 7);
    const auto x = Rising(bars);
    auto fromBar = [&](Series s, size_t first) {
        std::fill(s.begin(), s.begin() + first, 0.0);
        return s;
    };
    // BARPOS is 4 at bar 3 and 6 at bar 5.
    EXPECT_SERIES_NEAR(Run("X:IF(BARPOS>=4,ZIG(3,BARPOS*3),0)", bars), fromBar(ReferenceZig(bars, 3, 12, 100), 3));
    EXPECT_SERIES_NEAR(Run("X:IF(BARPOS>=4,ZIG(BARPOS-3,3),0)", bars), fromBar(ReferenceZig(bars, 1, 3, 100), 3));
    EXPECT_SERIES_NEAR(Run("X:IF(BARPOS>5,FILTER(C>O,BARPOS),0)", bars), fromBar(ReferenceFilter(x, 6), 5));
    EXPECT_SERIES_NEAR(Run("X:IF(BARPOS>5,BACKSET(C>O,BARPOS),0)", bars), fromBar(ReferenceBackset(x, 6), 5));
    // A selection of columns too: its numbers are those of the first bar
    // where the condition holds, not of bar 0.
    auto later = bars;
    for (size_t t = 0; t < 3; ++t)
        later[t].open = later[t].close + 7 * int32_t(t + 1);
    const auto up = Rising(later);
    size_t first = 0;
    while (!up[first])
        ++first;
    const double n = std::abs(later[first].close - later[first].open) / 100.0;
    auto selected = [&](const Series& s, double otherwise) {
        Series out(s.size());
        for (size_t t = 0; t < s.size(); ++t)
            out[t] = up[t] ? s[t] : otherwise;
        return out;
    };
    EXPECT_SERIES_NEAR(Run("X:IF(C>O,ZIG(3,ABS(C-O)*10),1)", later), selected(ReferenceZig(later, 3, n * 10, 100), 1));
    EXPECT_SERIES_NEAR(Run("X:IF(C>O,ZIG(ABS(C-O)*10,2),1)", later),
                       selected(ReferenceZig(later, std::min(int(n * 10 + 0.5), 4), 2, 100), 1));
    // Over four bars, by hand: ZIG is first evaluated at bar 1, where N is
    // 10, and nothing turns before the last bar.
    instrument.priceDivisor = 1;
    auto four = CloseSeries({100, 110, 104, 120});
    const int32_t opens[] = {101, 100, 103, 119};
    for (size_t i = 0; i < four.size(); ++i)
        four[i].open = opens[i];
    EXPECT_SERIES_NEAR(Run("X:IF(C>O,ZIG(3,ABS(C-O)),0)", four), (Series{0, 100 + 20.0 / 3, 100 + 40.0 / 3, 120}));
}

// Calls under selections, windows and references reach the bars in another
// order than a line of their own; their columns must still be the values of
// evaluating each bar in turn.
TEST_F(SeriesPathsTest, ColumnsOverWholeSeriesCallsAreTheBarByBarValues)
{
    const auto bars = Walk(300, 11);
    for (const char* formula :
         {"X:REFX(ZIG(3,BARPOS*3),2);", "X:REFX(BACKSET(C>O,BARPOS),2);", "X:REFX(FILTER(C>O,BARPOS),2);",
          "X:IF(C>O,ZIG(3,BARPOS),1);", "X:IF(C>O,ZIG(BARPOS-2,3),1);", "X:IF(BARPOS>3 AND C>O,ZIG(3,BARPOS),0);",
          "X:SUM(BACKSET(C>O,BARPOS),3);", "X:MA(ZIG(3,BARPOS),4);", "X:HHV(ZIG(3,BARPOS),3);",
          "X:EMA(ZIG(3,BARPOS+1),3);", "X:COUNT(FILTER(C>O,BARPOS),4);", "X:SUM(ZIG(3,BARPOS),0);",
          "X:REF(FILTER(C>O,BARPOS),1)+REF(BACKSET(C<O,BARPOS),3)+REF(ZIG(3,BARPOS),2);",
          "X:REFX(ZIG(3,BARPOS),3)+BARSLAST(FILTER(C>O,BARPOS));",
          // Arguments that are columns themselves, outside selections.
          "X:SUM(ZIG(3,ABS(C-O)/10),3);", "X:MAX(ZIG(3,(H-L)/20),C/100);",
          "X:REFX(ZIG(3,(H-L)/10),1);", "X:REF(ZIG(3,(H-L)/10),1);", "X:COUNT(ZIG(3,(H-L)/10)>C/100,5);",
          "X:REF(ZIG(3,(H-L)/10),C>O);", "X:REFX(ZIG(3,(H-L)/10),IF(C>O,2,0));", "X:SUM(ZIG(3,(H-L)/10),IF(C>O,3,1));",
          "X:HHV(ZIG(3,(H-L)/10),BARPOS/2);", "X:WMA(ZIG(4,(H-L)/10),IF(C>O,4,2));",
          "X:SMA(ZIG(3,(H-L)/10),3,1)+DMA(ZIG(3,(H-L)/20),0.5);", "X:BARSLAST(ZIG(3,(H-L)/10)>C/100);"}) {
        const Series whole = Run(formula, bars);
        CKtIndex k;
        CompileOk(k, formula);
        CKtIndexCalcContext ctx = PassContext(k, bars, uint32_t(bars.size()));
        for (ctx.barIndex = 0; ctx.barIndex < bars.size(); ++ctx.barIndex)
            ASSERT_EQ(whole[ctx.barIndex], k.GetLine(0)->expression->Evaluate(&ctx))
                << formula << " bar " << ctx.barIndex;
    }
}

} // namespace
