// Window, recursive and stop functions against plain loops written here, on
// every path: the whole calculation, each bar stepped through the calls'
// records, and each bar worked out on its own.
#include <cmath>
#include <functional>
#include <random>

#include "FormulaFixture.h"
#include "formula/KtBarStamp.h"
#include "support/ProcessorTime.h"

namespace {

using Series = std::vector<double>;

// Checks window, recursive and stop functions of the formula language by writing each one out
// again as a slow, direct loop over plain series and comparing the two bar by bar. Price turns the
// bars into series, the free functions below build the expected figures from them, and
// ExpectEveryPath compares those with what Paths gets from the compiled formula. Paths runs the
// formula over the whole series first, as its later rounds write into the same line buffer. Tests
// on new bars, stamped bars, several lines or timing call the calculation themselves, so they do
// not go through Paths.
class WindowPathsTest : public FormulaTest {
protected:
    // Every expected series depends on this divisor: Price reads it, while the stop cases and the
    // scaled closes write 100 out by hand. Changing it here means changing those too.
    WindowPathsTest() { instrument.priceDivisor = 100; }

    // The first line: the whole calculation, then each bar in turn through
    // the records of one pass, then each bar in a pass of its own.
    std::vector<Series> Paths(const std::string& formula, const std::vector<KLineBar>& bars)
    {
        // The count sizes every series that comes back, so an expected series must have one value
        // per bar.
        const uint32_t count = uint32_t(bars.size());
        CKtIndex k;
        CompileOk(k, formula);
        Calc(k, bars);
        // The figures are taken out here, before the loop below overwrites the line's buffer with
        // the next path's.
        std::vector<Series> paths{Values(k, 0, count)};
        // The other two paths evaluate this line's expression directly and store into its own
        // buffer, so that Values reads them back just as it does after a whole calculation.
        CKtIndexVariable* line = k.GetLine(0);
        double* out = line->values.As<double>();
        // False gives the path that steps through one pass, true the one with a pass per bar. The
        // order must match the names in ExpectEveryPath and the indexes the stop test uses.
        for (bool fresh : {false, true}) {
#if defined(__SANITIZE_ADDRESS__)
            // Quadratic in the bars for windows from bar 0: the shorter series
            // take this path under the sanitizers.
            if (fresh && count > 2000)
                break;
#endif
            // Clears the figures of the path before, so that a bar which reads its own line can't
            // pick up a value left from there.
            std::fill(out, out + count, 0.0);
            // One context serves the whole round: without a new serial, what a call recorded at
            // one bar is still there to go on from at the next.
            CKtIndexCalcContext ctx = PassContext(k, bars, count);
            // The line has to be marked as the current one while its expression is evaluated
            // outside Calc, and the mark is taken off again after the last bar.
            k.current = line;
            for (ctx.barIndex = 0; ctx.barIndex < count; ++ctx.barIndex) {
                // A new serial at each bar makes the records of the bar before belong to another
                // pass, so the call has to work out this bar without them.
                if (fresh)
                    ctx.passSerial = TakePassSerial();
                // Stored at once and in bar order: a formula that reads its own line, such as one
                // with REF(X,1), finds the bar before already in place.
                out[ctx.barIndex] = line->expression->Evaluate(&ctx);
            }
            k.current = nullptr;
            paths.push_back(Values(k, 0, count));
        }
        // Normally three series, but two where the sanitizer branch above leaves the loop, so a
        // caller that indexes the third must keep to 2000 bars or fewer.
        return paths;
    }

    // The one expected series holds for all paths, so this suits functions whose value does not
    // depend on where a run began. SAR and SAR_KEST do depend on it and are compared by hand in
    // their own test.
    void ExpectEveryPath(const std::string& formula, const std::vector<KLineBar>& bars, const Series& expected)
    {
        const char* names[] = {"whole", "stepped", "each bar alone"};
        const auto paths = Paths(formula, bars);
        // Bounded by the paths that came back and not by the three names, since the last path may
        // have been left out.
        for (size_t i = 0; i < paths.size(); ++i)
            EXPECT_TRUE(Near(paths[i], expected)) << formula << ", " << names[i];
    }

    // As SeriesNear, an infinity equal to itself.
    static ::testing::AssertionResult Near(const Series& actual, const Series& expected)
    {
        // With unequal lengths there is nothing to pair bar by bar, and the loop below would read
        // past the shorter series; SeriesNear gets both whole and reports on them.
        if (actual.size() != expected.size())
            return SeriesNear(actual, expected);
        // Exact equality is tried first because the difference of two equal infinities is NaN,
        // which no tolerance accepts. Only a bar that differs goes to SeriesNear, as a series of
        // one value, and the first that fails ends the search with its index.
        for (size_t i = 0; i < expected.size(); ++i)
            if (!(actual[i] == expected[i]))
                if (::testing::AssertionResult r = SeriesNear({actual[i]}, {expected[i]}); !r)
                    return ::testing::AssertionFailure() << "bar " << i << ": " << actual[i] << " instead of "
                                                         << expected[i];
        return ::testing::AssertionSuccess();
    }

    // The member pointer picks the field, so one loop serves open, high, low and close. The cast
    // comes before the division to keep the decimals: 5025 gives 50.25.
    Series Price(const std::vector<KLineBar>& bars, int32_t KLineBar::*field) const
    {
        Series v;
        for (const KLineBar& b : bars)
            v.push_back(double(b.*field) / instrument.priceDivisor);
        return v;
    }
};

// Any nonzero value counts as true, negative ones included. NaN is false, as neither comparison
// holds for it.
bool True(double v) { return v < 0 || v > 0; }

// One entry for each way to reduce a window to a number. Several function names may share one: the
// table in the first test checks both WMA and EMA2 against Wma.
enum class Fold { Sum, Ma, Count, Hhv, Llv, Wma, AveDev, DevSq, Var, VarP, Std, StdP };

// Works out one window, s to t with both ends included, from its values alone and with nothing
// kept from the window before. It needs s <= t and t inside x, since the extremes start from x[s].
double FoldOver(Fold f, const Series& x, size_t s, size_t t)
{
    const double k = double(t - s + 1);
    double sum = 0, squares = 0, count = 0, weighted = 0, high = x[s], low = x[s];
    for (size_t j = s; j <= t; ++j) {
        sum += x[j];
        squares += x[j] * x[j];
        count += True(x[j]);
        // The oldest bar weighs 1 and the newest k, and the Wma case divides by the sum of the
        // weights. For 1, 2, 3 that is (1 + 4 + 9) / 6 = 2.333.
        weighted += double(j - s + 1) * x[j];
        high = std::max(high, x[j]);
        low = std::min(low, x[j]);
    }
    // The deviations are taken from the mean of the finished window, so they need a second pass
    // over the same bars.
    const double mean = sum / k;
    double absolute = 0, deviations = 0;
    for (size_t j = s; j <= t; ++j) {
        absolute += std::abs(x[j] - mean);
        deviations += (x[j] - mean) * (x[j] - mean);
    }
    // One bar would divide by k - 1 = 0, so its variance is set to 0. For 1, 2, 3 the sum is 6 and
    // the squares 14: (3 * 14 - 36) / (3 * 2) = 1 here, and 6 / 9 = 0.667 for varp.
    const double var = k == 1 ? 0 : (k * squares - sum * sum) / (k * (k - 1));
    const double varp = k == 1 ? 0 : (k * squares - sum * sum) / (k * k);
    switch (f) {
    case Fold::Sum: return sum;
    case Fold::Ma: return mean;
    case Fold::Count: return count;
    case Fold::Hhv: return high;
    case Fold::Llv: return low;
    case Fold::Wma: return weighted / (k * (k + 1) / 2);
    case Fold::AveDev: return absolute / k;
    case Fold::DevSq: return deviations;
    case Fold::Var: return var;
    case Fold::VarP: return varp;
    // Rounding can leave the difference of the two large products a little below 0 when the values
    // are nearly equal. Such a variance counts as 0, where its root would be NaN.
    case Fold::Std: return var > 0 ? std::sqrt(var) : 0;
    case Fold::StdP: return varp > 0 ? std::sqrt(varp) : 0;
    }
    return 0;
}

// Over bars max(0, t - n + 1) to t, n the N of bar t truncated (0: from bar
// 0); 0 for an N not >= 0.
Series Window(Fold f, const Series& x, const Series& nBy)
{
    Series y;
    for (size_t t = 0; t < x.size(); ++t) {
        // Written as a negation so that NaN is caught along with the negative lengths.
        if (!(nBy[t] >= 0)) {
            y.push_back(0);
            continue;
        }
        // 5.9 becomes 5, and anything between 0 and 1 becomes 0, which then means a window from
        // bar 0.
        const double n = std::trunc(nBy[t]);
        // The comparison with t + 1 comes first, as the subtraction would go below 0 and can't be
        // held in a size_t. With t = 10 and n = 4 the window starts at 7 and holds bars 7 to 10;
        // with n = 11 or more it starts at 0.
        const size_t s = n == 0 || n >= double(t + 1) ? 0 : size_t(double(t) - n + 1);
        y.push_back(FoldOver(f, x, s, t));
    }
    return y;
}

} // namespace

// Each window function over a table of N: constant, fractional, negative,
// past the rings, and moving from bar to bar.
TEST_F(WindowPathsTest, WindowFunctionsFollowTheirWindowOnEveryPath)
{
    // 1200 bars leave the longest constant window, 1100, about a hundred bars over which it slides
    // and has to drop old values.
    const auto bars = RandomWalkBars(1200, 11, 5000, 100, 40, 50);
    const Series c = Price(bars, &KLineBar::close), o = Price(bars, &KLineBar::open);
    Series diff, nMoving;
    for (size_t t = 0; t < c.size(); ++t) {
        // Prices are whole hundredths, so rounding takes off the binary remainder of the
        // subtraction and leaves the double nearest to the true difference.
        diff.push_back(std::round((c[t] - o[t]) * 100) / 100);
        // Must mirror the IF(C>O,3,7) in the formula below. The window start can then jump back as
        // well as forward from one bar to the next.
        nMoving.push_back(c[t] > o[t] ? 3 : 7);
    }
    struct Named {
        const char* name;
        Fold fold;
    };
    const Named folds[] = {{"SUM", Fold::Sum},   {"MA", Fold::Ma},         {"COUNT", Fold::Count},
                           {"HHV", Fold::Hhv},   {"LLV", Fold::Llv},       {"WMA", Fold::Wma},
                           {"EMA2", Fold::Wma},  {"AVEDEV", Fold::AveDev}, {"DEVSQ", Fold::DevSq},
                           {"VAR", Fold::Var},   {"VARP", Fold::VarP},     {"STD", Fold::Std},
                           {"STDP", Fold::StdP}};
    // The text goes into the formula and the number into the model, so both must say the same. 0
    // asks for a window from bar 0, 5.9 acts as 5, and -5 gives 0 at every bar.
    const std::pair<const char*, double> constants[] = {{"0", 0}, {"1", 1}, {"5", 5}, {"5.9", 5.9}, {"-5", -5},
                                                        {"1100", 1100}};
    for (const Named& f : folds) {
        for (const auto& [text, n] : constants) {
            const Series ns(c.size(), n);
            ExpectEveryPath(std::string("X:") + f.name + "(C," + text + ");", bars, Window(f.fold, c, ns));
        }
        ExpectEveryPath(std::string("X:") + f.name + "(C-O,4);", bars, Window(f.fold, diff, Series(c.size(), 4)));
        ExpectEveryPath(std::string("X:") + f.name + "(C,IF(C>O,3,7));", bars, Window(f.fold, c, nMoving));
    }
}

// The deviations keep a ring of 8192 values: a window from bar 0 goes on past
// it, and a longer window is worked out in full at every bar.
TEST_F(WindowPathsTest, DeviationsGoOnPastTheirRing)
{
    // Long enough for both lengths in the table: the windows from bar 0 pass 8192 bars, and the
    // one of 8250 is full at bar 8249, then slides over the last 150 bars.
    const auto bars = RandomWalkBars(8400, 6, 5000, 100, 40, 50);
    const Series c = Price(bars, &KLineBar::close);
    for (const auto& [call, f, n] : {std::tuple{"AVEDEV(C,0)", Fold::AveDev, 0.0}, {"VAR(C,0)", Fold::Var, 0.0},
                                     {"STDP(C,0)", Fold::StdP, 0.0}, {"DEVSQ(C,8250)", Fold::DevSq, 8250.0},
                                     {"STD(C,8250)", Fold::Std, 8250.0}})
        ExpectEveryPath(std::string("X:") + call + ";", bars, Window(f, c, Series(c.size(), n)));
}

namespace {

// Closes and opens from three prices, so that A equals B on many bars.
std::vector<KLineBar> TiedBars(size_t count, unsigned seed)
{
    // The closes are all drawn before the opens, so the order of these two loops is part of what a
    // seed stands for.
    std::mt19937 rng(seed);
    std::vector<int32_t> closes;
    for (size_t i = 0; i < count; ++i)
        closes.push_back(1000 + 100 * int32_t(rng() % 3));
    auto bars = CloseSeries(closes);
    // Only the closes come from the list. High and low are set again around the new open and
    // close, ten units outside them, so that each bar stays consistent.
    for (KLineBar& b : bars) {
        b.open = 1000 + 100 * int32_t(rng() % 3);
        b.high = std::max(b.open, b.close) + 10;
        b.low = std::min(b.open, b.close) - 10;
    }
    return bars;
}

// Gives 1 when a is above b at t and the nearest earlier bar where they differ has a below b. With
// a under, equal, equal, over b the last bar gives 1; with over, equal, over it gives 0.
double Cross(const Series& a, const Series& b, size_t t)
{
    if (!(a[t] > b[t]))
        return 0;
    // The search stops at bar 0 or 511 bars back, whichever is nearer. At t = 0 it does not run at
    // all, so a first bar never crosses.
    for (size_t back = 1; back <= std::min<size_t>(t, 511); ++back) {
        if (a[t - back] < b[t - back])
            return 1;
        // An equal bar passes both tests and the search goes on past it; a bar already above means
        // the crossing happened earlier.
        if (a[t - back] > b[t - back])
            return 0;
    }
    return 0;
}

// N of 0 and A equal to B N bars back give 0, as the first bar of a run does.
double LongCross(const Series& a, const Series& b, double nv, size_t t)
{
    // Negative lengths and those above 511 both become 511, so -4, 600 and 3000000000 ask for the
    // same look-back. This has to come before the conversion to size_t, which can't hold a
    // negative number.
    double n = std::trunc(nv);
    if (n < 0 || n > 511)
        n = 511;
    const size_t span = size_t(n);
    // A look-back that would reach before bar 0 gives 0 and is not shortened to the bars there
    // are.
    if (span == 0 || !(a[t] > b[t]) || span > t)
        return 0;
    // The bars in between may equal b but not exceed it. For a span of 3 this checks 1 and 2 bars
    // back, and the return below asks for a strictly lower a exactly 3 back.
    for (size_t back = 1; back < span; ++back)
        if (a[t - back] > b[t - back])
            return 0;
    return a[t - span] < b[t - span] ? 1 : 0;
}

} // namespace

TEST_F(WindowPathsTest, CrossingsFollowTheirLookBackOnEveryPath)
{
    // The tied series makes the searches walk through equal bars; the random walk gives them
    // another pattern of crossings.
    for (const auto& bars : {TiedBars(1400, 5), RandomWalkBars(700, 8, 5000, 3, 3, 5)}) {
        const Series c = Price(bars, &KLineBar::close), o = Price(bars, &KLineBar::open);
        Series cross, crossLong;
        for (size_t t = 0; t < c.size(); ++t) {
            cross.push_back(Cross(c, o, t));
            crossLong.push_back(Cross(Series(c.size(), 10), o, t));
        }
        ExpectEveryPath("X:CROSS(C,O);", bars, cross);
        ExpectEveryPath("X:CROSS(10,O);", bars, crossLong);
        // Covers no span, the shortest ones, a fraction that truncates to 3, and three lengths
        // that all end up as 511. Each has at most one decimal, so the %.1f below writes it in
        // full.
        for (double n : {0.0, 1.0, 2.0, 3.7, 600.0, -4.0, 3000000000.0}) {
            Series expected;
            for (size_t t = 0; t < c.size(); ++t)
                expected.push_back(LongCross(c, o, n, t));
            char text[64];
            std::snprintf(text, sizeof text, "X:LONGCROSS(C,O,%.1f);", n);
            ExpectEveryPath(text, bars, expected);
        }
        // The length is chosen from the bar being worked out, as the IF in the formula does, so
        // neighbouring bars may look back 2 and 4 bars.
        Series moving;
        for (size_t t = 0; t < c.size(); ++t)
            moving.push_back(LongCross(c, o, c[t] > 10.5 ? 2 : 4, t));
        ExpectEveryPath("X:LONGCROSS(C,O,IF(C>10.5,2,4));", bars, moving);
    }
}

namespace {

// Each step uses the length read at its own bar, so a changing length alters only the steps from
// there on. x must hold at least one value, as the first starts the recursion.
Series Ema(const Series& x, const std::function<double(size_t)>& nAt)
{
    Series y{x[0]};
    for (size_t j = 1; j < x.size(); ++j) {
        // A negative length counts as 0, which also keeps the divisor n + 1 at 1 or more. With n =
        // 3 a step is (2x + 2y) / 4, the halfway point; with n = 0 it is 2x - y.
        const double n = std::max(0.0, std::trunc(nAt(j)));
        y.push_back((2 * x[j] + (n - 1) * y.back()) / (n + 1));
    }
    return y;
}

// The weights of bar t over the whole recursion.
Series Sma(const Series& x, const std::function<double(size_t)>& nAt, const std::function<double(size_t)>& mAt)
{
    Series out;
    for (size_t t = 0; t < x.size(); ++t) {
        // Only the length is truncated. 5.5 and 1.5 give n = 5 with a weight of 1.5 kept as it is.
        const double nv = nAt(t), m = mAt(t), n = std::trunc(nv);
        // Unusable weights give 0 for that bar alone, as the next bar starts its own recursion. A
        // length of 0.5 passes the first test but truncates to 0, which would be the divisor
        // below.
        if (!(nv > 0) || n == 0 || !(m > 0) || m > n) {
            out.push_back(0);
            continue;
        }
        // Starts again from bar 0 with the weights of bar t, unlike Ema, where earlier steps keep
        // their own. This makes the model quadratic in the bars.
        double y = x[0];
        for (size_t j = 1; j <= t; ++j)
            y = (m * x[j] + (n - m) * y) / n;
        out.push_back(y);
    }
    return out;
}

} // namespace

TEST_F(WindowPathsTest, RecursionsFollowTheirDefinitionOnEveryPath)
{
    const auto bars = RandomWalkBars(300, 21, 5000, 100, 40, 50);
    const Series c = Price(bars, &KLineBar::close), o = Price(bars, &KLineBar::open);
    // Wraps a number as a function of the bar, the form in which Ema and Sma take their lengths
    // and weights.
    auto constant = [](double v) { return [v](size_t) { return v; }; };
    // The returned function outlives this call, so it copies up and down and refers only to the
    // two series, which last as long as the test.
    auto rising = [&](double up, double down) { return [&, up, down](size_t j) { return c[j] > o[j] ? up : down; }; };

    ExpectEveryPath("X:EMA(C,1);", bars, Ema(c, constant(1)));
    ExpectEveryPath("X:EMA(C,12);", bars, Ema(c, constant(12)));
    ExpectEveryPath("X:EMA(C,0);", bars, Ema(c, constant(0)));
    ExpectEveryPath("X:EMA(C,-3);", bars, Ema(c, constant(-3)));
    ExpectEveryPath("X:EMA(C,7.8);", bars, Ema(c, constant(7.8)));
    ExpectEveryPath("X:EMA(C,IF(C>O,3,-2));", bars, Ema(c, rising(3, -2)));

    ExpectEveryPath("X:SMA(C,5,1);", bars, Sma(c, constant(5), constant(1)));
    ExpectEveryPath("X:SMA(C,5.5,1.5);", bars, Sma(c, constant(5.5), constant(1.5)));
    ExpectEveryPath("X:SMA(C,5,6);", bars, Sma(c, constant(5), constant(6)));
    ExpectEveryPath("X:SMA(C,0.5,0.2);", bars, Sma(c, constant(0.5), constant(0.2)));
    ExpectEveryPath("X:SMA(C,IF(C>O,5,3),1);", bars, Sma(c, rising(5, 3), constant(1)));
    ExpectEveryPath("X:SMA(C,6,IF(C>O,2,7));", bars, Sma(c, constant(6), rising(2, 7)));

    // Held as functions because the last factor changes with the bar. Factors of 0, 1.5, -1 and 2
    // fall outside the usable range, so those bars repeat the value before.
    for (const auto& [text, a] : std::vector<std::pair<std::string, std::function<double(size_t)>>>{
             {"0.3", constant(0.3)},
             {"1", constant(1)},
             {"0", constant(0)},
             {"1.5", constant(1.5)},
             {"IF(C>O,0.4,IF(C<O,-1,2))", [&](size_t j) { return c[j] > o[j] ? 0.4 : c[j] < o[j] ? -1 : 2; }}}) {
        Series y{c[0]};
        for (size_t j = 1; j < c.size(); ++j) {
            const double aj = a(j);
            // A factor counts only above 0 and up to 1. 1 gives the close itself, while a constant
            // 0 leaves the first close standing on every bar.
            y.push_back(aj > 0 && aj <= 1 ? aj * c[j] + (1 - aj) * y.back() : y.back());
        }
        ExpectEveryPath("X:DMA(C," + text + ");", bars, y);
    }

    Series valueWhen, barsLast, barsSince;
    for (size_t t = 0; t < c.size(); ++t) {
        // BARPOS counts from 1 and j from 0, so BARPOS>5 is j > 4. The first five bars thus never
        // meet the condition, which tests each function before its first hit.
        auto rises = [&](size_t j) { return c[j] > o[j] && j > 4; };
        double v = 0;
        // Tests j before lowering it, so the unsigned index runs from t down to 0 and the loop
        // ends without reading below it. With no hit, v stays 0.
        for (size_t j = t + 1; j-- > 0;)
            if (rises(j)) {
                v = o[j];
                break;
            }
        valueWhen.push_back(v);
        // Stops at bar 0 whether or not the condition holds there, so before any hit the result is
        // the number of bars since bar 0: bar 3 gives 3.
        size_t last = t;
        while (last > 0 && !rises(last))
            --last;
        barsLast.push_back(double(t - last));
        // Counts from the first hit with that bar included: 1 on the bar of the hit, 2 on the
        // next, and 0 before any hit.
        double since = 0;
        for (size_t j = 0; j <= t; ++j)
            if (rises(j)) {
                since = double(t - j + 1);
                break;
            }
        barsSince.push_back(since);
    }
    ExpectEveryPath("X:VALUEWHEN(C>O AND BARPOS>5,O);", bars, valueWhen);
    ExpectEveryPath("X:BARSLAST(C>O AND BARPOS>5);", bars, barsLast);
    ExpectEveryPath("X:BARSSINCE(C>O AND BARPOS>5);", bars, barsSince);
}

namespace {

// N, S and M are read at each bar; with `fresh` every bar is the first of a run.
struct Stops {
    // Highs, lows and closes in price units, filled by the constructor from the bars and indexed
    // alike.
    Series h, l, c;
    // A reference, also in copies of the struct, so the bars must outlive every Stops made from
    // them.
    const std::vector<KLineBar>& bars;
    std::function<double(size_t)> nAt, stepAt, limitAt;
    // Makes Walk ignore the state of the bar before and use the start rule at each bar, which is
    // what a pass of its own per bar amounts to.
    bool fresh = false;

    Stops(const std::vector<KLineBar>& b, double divisor, std::function<double(size_t)> n,
          std::function<double(size_t)> step, std::function<double(size_t)> limit)
        : bars(b), nAt(std::move(n)), stepAt(std::move(step)), limitAt(std::move(limit))
    {
        for (const KLineBar& bar : bars) {
            h.push_back(bar.high / divisor);
            l.push_back(bar.low / divisor);
            c.push_back(bar.close / divisor);
        }
    }
    // The highest high over bars a to b, both included; LL is the lowest low in the same way. Both
    // need a <= b.
    double HH(size_t a, size_t b) const { return FoldOver(Fold::Hhv, h, a, b); }
    double LL(size_t a, size_t b) const { return FoldOver(Fold::Llv, l, a, b); }

    // What bar t reads: its window w..p, its S% and M%, and the state it
    // steps from (the start rule's 1 or -1 when it has none).
    struct Bar {
        // The window w..p ends at the bar before t, so bar t is measured against a level it had no
        // part in.
        size_t t, w, p;
        double step, limit;
        int from;
    };
    // Each bar's stop from the bar and the state s of the bar before; 0
    // where N cannot be used, which leaves no state.
    template <class Step> Series Walk(Step step) const
    {
        Series out;
        // 0 stands for no state. 1 and -1 begin a rising or a falling stop at the next bar, 2 and
        // -2 continue one.
        int s = 0;
        for (size_t t = 0; t < bars.size(); ++t) {
            // Catches NaN, lengths of 0 or less, and fractions below 1. Clearing the state makes
            // the next usable bar begin by the start rule.
            if (!(nAt(t) > 0 && std::trunc(nAt(t)) > 0)) {
                out.push_back(0);
                s = 0;
                continue;
            }
            // With t = 10 and n = 4 the window is bars 6 to 9. Near the start it is cut at bar 0,
            // and at t = 0 it is bar 0 itself, as there is no bar before.
            const size_t n = size_t(std::trunc(nAt(t))), w = t > n ? t - n : 0, p = t > 0 ? t - 1 : 0;
            // The start rule sees a fall, -1, when the window opened above its last close, and
            // otherwise a rise. A state carried over takes precedence unless fresh is set.
            const int from = s == 0 || fresh ? (bars[w].open > bars[p].close ? -1 : 1) : s;
            // The step gets s by reference and leaves in it the state for the next bar, so bars
            // have to be walked in order.
            out.push_back(step(Bar{t, w, p, stepAt(t), limitAt(t), from}, s));
        }
        return out;
    }

    Series Sar() const
    {
        // These live across the bars of one walk. ep and af are read only in states 2 and -2, and
        // a bar that enters either from 1 or -1 sets both, so what an earlier phase left is not
        // used.
        double ep = 0, af = 0, sar = 0;
        return Walk([&](const Bar& b, int& s) {
            // The extreme is taken over w + 1 to t, which brings in the current bar: bars 7 to 10
            // for t = 10 and n = 4. The limit t keeps the range valid at bar 0.
            const size_t t = b.t, recent = std::min(b.w + 1, t);
            const double ep0 = ep;
            switch (b.from) {
            case 1:
                // A rising stop begins at the lowest low of the window before. If the bar's low
                // already lies under it, the stop still shows that level and the next bar begins a
                // falling one.
                sar = LL(b.w, b.p);
                if (l[t] >= sar)
                    s = 2, af = std::min(b.step, b.limit), ep = HH(recent, t);
                else
                    s = -1;
                break;
            case -1:
                // The mirror image, from the highest high. A bar that only touches the stop keeps
                // its direction in both cases: a low equal to it stays rising, a high equal to it
                // stays falling.
                sar = HH(b.w, b.p);
                if (h[t] > sar)
                    s = 1;
                else
                    s = -2, af = std::min(b.step, b.limit), ep = LL(recent, t);
                break;
            case 2:
                // Moves the stop by the share af of its distance to the extreme as it stood at the
                // bar before. From 10 with an extreme of 12 and af of 0.02 it goes to 10.04.
                sar = sar + (ep0 - sar) * af;
                if (sar <= l[t]) {
                    // Compared with the old extreme, so it must not read ep after the line below
                    // has renewed it. The factor grows only on a new high and never beyond the
                    // limit of this bar.
                    if (h[t] > ep0)
                        af = std::min(af + b.step, b.limit);
                    // Taken again over the recent window and not as a running maximum, so it can
                    // fall when an old high drops out.
                    ep = HH(recent, t);
                } else {
                    // Only the state turns here: this bar still returns the level that was broken,
                    // and the next takes its level from the window.
                    s = -1;
                }
                break;
            case -2:
                sar = sar + (ep0 - sar) * af;
                if (h[t] > sar) {
                    s = 1;
                } else {
                    // The counterpart for a fall: the factor grows on a low under the old extreme,
                    // and the extreme becomes the lowest recent low.
                    if (l[t] < ep0)
                        af = std::min(af + b.step, b.limit);
                    ep = LL(recent, t);
                }
                break;
            }
            return sar;
        });
    }

    // Differs from Sar in that the close, not the low or high, decides whether the stop was
    // broken, and in that it keeps no extreme between bars.
    Series Kest() const
    {
        double af = 0, sar = 0;
        return Walk([&](const Bar& b, int& s) {
            const size_t t = b.t;
            const double hh = HH(b.w, b.p), ll = LL(b.w, b.p);
            if (b.from == 1) {
                // Set before the close is tested, so af restarts even on a bar that turns at once.
                af = std::min(b.step, b.limit);
                // Starts a share of the window's range above its low: with 10 and 12 as extremes
                // and af of 0.02, at 10.04. The falling phase starts at the window's high itself.
                sar = ll + af * (hh - ll);
                s = c[t] >= sar ? 2 : -1;
            } else if (b.from == -1) {
                af = std::min(b.step, b.limit);
                sar = hh;
                s = c[t] > sar ? 1 : -2;
            } else {
                const bool up = b.from == 2;
                // The factor grows when the bar passes the high, or in a fall the low, of the bar
                // just before, not that of the window. The test of t keeps t - 1 from going below
                // 0.
                if (t == 0 || (up ? h[t] > h[t - 1] : l[t] < l[t - 1]))
                    af = std::min(af + b.step, b.limit);
                sar = sar + af * (hh - sar);
                // A close equal to the stop keeps the direction either way: 2 while rising and -2
                // while falling.
                s = up ? (c[t] >= sar ? 2 : -1) : (c[t] > sar ? 1 : -2);
            }
            return sar;
        });
    }
};

} // namespace

// A run from bar 0 on, stepped from the state of the bar before; and each
// bar worked out alone, as the first of a run.
TEST_F(WindowPathsTest, StopsFollowTheirPhasesFromBarZero)
{
    auto constant = [](double v) { return [v](size_t) { return v; }; };
    for (unsigned seed : {2u, 9u, 14u}) {
        const auto bars = RandomWalkBars(400, seed, 5000, 100, 40, 50);
        auto rising = [&](double up, double down) {
            // Returned out of the helper, so it copies the two numbers and refers only to the bars
            // of this seed, which outlive the cases.
            return [&bars, up, down](size_t j) { return bars[j].close > bars[j].open ? up : down; };
        };
        // The formula takes step and limit in percent, the model as fractions: 2 and 20 are 0.02
        // and 0.2. The 4.7 is modelled as 4, 600 exceeds the 400 bars so its window begins at bar
        // 0 throughout, and a length that turns 0 on bars that don't rise clears the state there.
        const std::vector<std::tuple<std::string, Stops>> cases = {
            {"10,2,20", {bars, 100, constant(10), constant(0.02), constant(0.2)}},
            {"5,2,20", {bars, 100, constant(5), constant(0.02), constant(0.2)}},
            {"1,3,12", {bars, 100, constant(1), constant(0.03), constant(0.12)}},
            {"4.7,2,20", {bars, 100, constant(4), constant(0.02), constant(0.2)}},
            {"600,2,20", {bars, 100, constant(600), constant(0.02), constant(0.2)}},
            {"10,2,1", {bars, 100, constant(10), constant(0.02), constant(0.01)}},
            {"10,-1,20", {bars, 100, constant(10), constant(-0.01), constant(0.2)}},
            {"IF(C>O,5,9),2,20", {bars, 100, rising(5, 9), constant(0.02), constant(0.2)}},
            {"IF(C>O,5,0),2,20", {bars, 100, rising(5, 0), constant(0.02), constant(0.2)}},
            {"10,IF(C>O,2,3),IF(C>O,20,10)", {bars, 100, constant(10), rising(0.02, 0.03), rising(0.2, 0.1)}},
        };
        for (const auto& [args, stops] : cases) {
            // A copy, so that the model carrying its state and the one starting at each bar can be
            // compared in the same round.
            Stops fresh = stops;
            fresh.fresh = true;
            for (const char* name : {"SAR", "SAR_KEST"}) {
                // The fourth character tells the names apart; for "SAR" it is the terminating
                // zero.
                const bool kest = name[3] == '_';
                const std::string formula = std::string("X:") + name + "(" + args + ");";
                // The third path is indexed below without a check, which holds because 400 bars
                // stay under the limit at which Paths may leave it out.
                const auto paths = Paths(formula, bars);
                EXPECT_TRUE(SeriesNear(paths[0], kest ? stops.Kest() : stops.Sar())) << formula << ", whole";
                EXPECT_TRUE(SeriesNear(paths[1], kest ? stops.Kest() : stops.Sar())) << formula << ", stepped";
                EXPECT_TRUE(SeriesNear(paths[2], kest ? fresh.Kest() : fresh.Sar())) << formula << ", each bar alone";
            }
        }
    }
}

namespace {

// Pairs two series bar by bar. b must be at least as long as a, whose length decides the result's.
Series Map(const Series& a, const Series& b, const std::function<double(double, double)>& f)
{
    Series y;
    for (size_t t = 0; t < a.size(); ++t)
        y.push_back(f(a[t], b[t]));
    return y;
}

} // namespace

// Over expressions and other calls, across the blocks the column forms take
// their arguments in, and under a condition that begins a run at any bar.
TEST_F(WindowPathsTest, NestedAndConditionalCallsFollowTheirDefinitions)
{
    const auto bars = RandomWalkBars(4500, 17, 5000, 100, 40, 50);
    const Series c = Price(bars, &KLineBar::close), o = Price(bars, &KLineBar::open);
    const Series diff = Map(c, o, [](double a, double b) { return a - b; });
    const Series up = Map(c, o, [](double a, double b) { return a > b ? 1.0 : 0.0; });
    // Two forms of a constant length: this one is a series, as Window takes it, and n below is a
    // function, as Ema and Sma take it.
    auto constant = [&](double v) { return Series(c.size(), v); };
    auto n = [](double v) { return [v](size_t) { return v; }; };
    // Against exact figures: a running mean can tie a close where a fresh one does not.
    Series crossHigh;
    const Series high3 = Window(Fold::Hhv, o, constant(3));
    for (size_t t = 0; t < c.size(); ++t)
        crossHigh.push_back(Cross(c, high3, t));
    Series valueWhen, barsLast;
    for (size_t t = 0; t < c.size(); ++t) {
        // When no bar matches, the last test lowers j from 0 and it wraps to the largest value.
        // The check j <= t below then fails and the bar gets 0.
        size_t j = t + 1;
        while (j-- > 0 && !(up[j] > 0)) {
        }
        valueWhen.push_back(j <= t ? c[j] : 0);
        size_t last = t;
        while (last > 0 && !(up[last] > 0))
            --last;
        barsLast.push_back(double(t - last));
    }
    // The DMA series starts with its first close already in place, which is why the loop adds to
    // it only from bar 1 on.
    Series barsSince, dma{c[0]}, longCross;
    for (size_t t = 0; t < c.size(); ++t) {
        double since = 0;
        // Bar 30 is the first with BARPOS above 30, so rises before it do not start the count.
        for (size_t j = 30; j <= t; ++j)
            if (up[j] > 0) {
                since = double(t - j + 1);
                break;
            }
        barsSince.push_back(since);
        if (t > 0)
            dma.push_back(0.3 * c[t] + 0.7 * dma.back());
        longCross.push_back(LongCross(c, high3, 3, t));
    }
    // Nested calls are expected to equal the model functions applied one to the other, the inner
    // result serving as the outer one's input.
    const std::pair<std::string, Series> cases[] = {
        {"SUM(C-O,5)", Window(Fold::Sum, diff, constant(5))},
        {"COUNT(C>O,20)", Window(Fold::Count, up, constant(20))},
        {"SUM(C-O,0)", Window(Fold::Sum, diff, constant(0))},
        {"MA(C-O,0)", Window(Fold::Ma, diff, constant(0))},
        {"MA(EMA(C,5),3)", Window(Fold::Ma, Ema(c, n(5)), constant(3))},
        {"HHV(MA(C,3),4)", Window(Fold::Hhv, Window(Fold::Ma, c, constant(3)), constant(4))},
        {"STD(C-O,10)", Window(Fold::Std, diff, constant(10))},
        {"WMA(C-O,6)", Window(Fold::Wma, diff, constant(6))},
        {"DEVSQ(C-O,7)", Window(Fold::DevSq, diff, constant(7))},
        {"EMA(MA(C,4),6)", Ema(Window(Fold::Ma, c, constant(4)), n(6))},
        {"SMA(C-O,7,2)", Sma(diff, n(7), n(2))},
        {"CROSS(C,HHV(O,3))", crossHigh},
        {"VALUEWHEN(C>O,C)", valueWhen},
        {"BARSLAST(C>O)", barsLast},
        {"BARSSINCE(C>O AND BARPOS>30)", barsSince},
        {"DMA(C,0.3)", dma},
        {"LONGCROSS(C,HHV(O,3),3)", longCross},
        {"WMA(C,0)", Window(Fold::Wma, c, constant(0))},
        {"LLV(C-O,0)", Window(Fold::Llv, diff, constant(0))},
        {"SUM(C,1100)", Window(Fold::Sum, c, constant(1100))},
        {"COUNT(C>O,0)", Window(Fold::Count, up, constant(0))},
    };
    for (const auto& [call, expected] : cases) {
        ExpectEveryPath("X:" + call + ";", bars, expected);
        // The call keeps its ungated value where the close is above the open, and other bars give
        // -1. A call under the condition thus has to account for the bars at which it was not
        // asked for.
        const Series gated = Map(up, expected, [](double u, double e) { return u > 0 ? e : -1; });
        ExpectEveryPath("X:IF(C>O," + call + ",-1);", bars, gated);
    }
}

// A stretch of A equal to B as long as the look-back, or one bar shorter:
// the crossing is seen only when the bar below B is within 511 bars.
TEST_F(WindowPathsTest, ACrossingLooksBackOver511BarsOfEqualValues)
{
    // The last bar is at equal + 1 and the low one at 0. After 510 equal bars the low one is
    // exactly 511 back and is found; after 511 it is 512 back and is not.
    for (const auto& [equal, seen] : {std::pair{509, 1.0}, std::pair{510, 1.0}, std::pair{511, 0.0}, std::pair{600, 0.0}}) {
        std::vector<int32_t> closes(1, 900);
        closes.insert(closes.end(), size_t(equal), 1000);
        closes.push_back(1100);
        const auto bars = CloseSeries(closes);
        Series expected(closes.size(), 0.0);
        expected.back() = seen;
        ExpectEveryPath("X:CROSS(C,10);", bars, expected);
        // Bars before the stretch: a run stepped through the ring slides it.
        std::vector<int32_t> longer(700, 1200);
        // The 700 bars at 12 lie above the line from the first bar on, so they add no crossing and
        // the only 1 expected is still at the end.
        longer.insert(longer.end(), closes.begin(), closes.end());
        Series later(longer.size(), 0.0);
        later.back() = seen;
        ExpectEveryPath("X:CROSS(C,10);", CloseSeries(longer), later);
    }
    // LONGCROSS of 600 looks back 511 bars, and needs A below B exactly there.
    for (const auto& [equal, seen] : {std::pair{509, 1.0}, std::pair{510, 1.0}, std::pair{511, 0.0}}) {
        // Five low bars let the exact position decide. The last bar is at equal + 5, so 511 back
        // is bar 3 or 4, still low, after 509 or 510 equal bars, but bar 5, an equal one, after
        // 511.
        std::vector<int32_t> closes(5, 900);
        closes.insert(closes.end(), size_t(equal), 1000);
        closes.push_back(1100);
        Series expected(closes.size(), 0.0);
        expected.back() = seen;
        ExpectEveryPath("X:LONGCROSS(C,10,600);", CloseSeries(closes), expected);
    }
}

// Indicators whose lines smooth one another, over bars kept by a store (as a
// chart's are) and not: each line against its definition.
TEST_F(WindowPathsTest, LinesThatSmoothEachOtherFollowTheirDefinitions)
{
    const auto bars = RandomWalkBars(5000, 31, 5000, 100, 40, 50);
    const Series c = Price(bars, &KLineBar::close), h = Price(bars, &KLineBar::high), l = Price(bars, &KLineBar::low);
    const Series n9(c.size(), 9), n20(c.size(), 20);
    const Series low9 = Window(Fold::Llv, l, n9), high9 = Window(Fold::Hhv, h, n9);
    Series rsv;
    for (size_t t = 0; t < c.size(); ++t)
        rsv.push_back((c[t] - low9[t]) / (high9[t] - low9[t]) * 100);
    auto n = [](double v) { return [v](size_t) { return v; }; };
    // Chained as in the formula: k smooths rsv and d smooths k, so an error in one line would
    // carry into the next.
    const Series k = Sma(rsv, n(3), n(1)), d = Sma(k, n(3), n(1));
    const Series dif = Map(Ema(c, n(12)), Ema(c, n(26)), [](double a, double b) { return a - b; });
    const Series dea = Ema(dif, n(9));
    const Series mid = Window(Fold::Ma, c, n20), dev = Window(Fold::Std, c, n20);
    const Series o = Price(bars, &KLineBar::open);
    auto rising = [&](double up, double down) { return [&, up, down](size_t j) { return c[j] > o[j] ? up : down; }; };
    const std::pair<std::string, std::vector<Series>> cases[] = {
        {"RSV:=(C-LLV(L,9))/(HHV(H,9)-LLV(L,9))*100;K:SMA(RSV,3,1);D:SMA(K,3,1);J:3*K-2*D;",
         {rsv, k, d, Map(k, d, [](double a, double b) { return 3 * a - 2 * b; })}},
        {"DIF:EMA(C,12)-EMA(C,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2;",
         {dif, dea, Map(dif, dea, [](double a, double b) { return (a - b) * 2; })}},
        {"DIF:EMA(C,12)-EMA(C,26);DEA:EMA(DIF,IF(C>O,5,9));", {dif, Ema(dif, rising(5, 9))}},
        {"RSV:=(C-LLV(L,9))/(HHV(H,9)-LLV(L,9))*100;K:SMA(RSV,3,IF(C>O,1,2));M:MA(K,4);",
         {rsv, Sma(rsv, n(3), rising(1, 2)), Window(Fold::Ma, Sma(rsv, n(3), rising(1, 2)), Series(c.size(), 4))}},
        {"MID:MA(C,20);UPPER:MID+2*STD(C,20);LOWER:MID-2*STD(C,20);",
         {mid, Map(mid, dev, [](double a, double b) { return a + 2 * b; }),
          Map(mid, dev, [](double a, double b) { return a - 2 * b; })}},
    };
    // Runs every formula without and with a stamp on the bars. The stamp is declared outside the
    // inner loop so that it lasts through all calculations of its round.
    for (bool stamped : {false, true}) {
        KtBarStamp stamp;
        if (stamped)
            stamp.Written(bars.data());
        for (const auto& [formula, lines] : cases) {
            CKtIndex indicator;
            CompileOk(indicator, formula);
            Calc(indicator, bars);
            for (size_t i = 0; i < lines.size(); ++i)
                EXPECT_TRUE(SeriesNear(Values(indicator, int(i), uint32_t(bars.size())), lines[i]))
                    << formula << " line " << i << (stamped ? ", stamped" : "");
        }
    }
}


// A calculation over fewer bars, then the new bars one at a time, each an
// incremental calculation: the values are those of the definitions.
TEST_F(WindowPathsTest, NewBarsOneAtATimeFollowTheDefinitions)
{
    const auto bars = RandomWalkBars(1300, 23, 5000, 100, 40, 50);
    const uint32_t count = uint32_t(bars.size());
    const Series c = Price(bars, &KLineBar::close), o = Price(bars, &KLineBar::open);
    const Series up = Map(c, o, [](double a, double b) { return a > b ? 1.0 : 0.0; });
    auto n = [](double v) { return [v](size_t) { return v; }; };
    Series since, when, cross, longCross;
    for (size_t t = 0; t < c.size(); ++t) {
        // s counts from the first rising bar with that bar included, and w is the close at the
        // latest one. Both stay 0 until a bar rises.
        double s = 0, w = 0;
        for (size_t j = 0; j <= t; ++j)
            if (up[j] > 0) {
                s = double(t - j + 1);
                break;
            }
        for (size_t j = t + 1; j-- > 0;)
            if (up[j] > 0) {
                w = c[j];
                break;
            }
        since.push_back(s);
        when.push_back(w);
        cross.push_back(Cross(c, o, t));
        longCross.push_back(LongCross(c, o, 4, t));
    }
    const std::pair<std::string, Series> cases[] = {
        {"SUM(C,5)", Window(Fold::Sum, c, Series(count, 5))},
        {"MA(C,1100)", Window(Fold::Ma, c, Series(count, 1100))},
        {"HHV(C,0)", Window(Fold::Hhv, c, Series(count, 0))},
        {"VAR(C,0)", Window(Fold::Var, c, Series(count, 0))},
        {"COUNT(C>O,7)", Window(Fold::Count, up, Series(count, 7))},
        {"EMA(C,9)", Ema(c, n(9))},
        {"SMA(C,9,2)", Sma(c, n(9), n(2))},
        {"BARSSINCE(C>O)", since},
        {"VALUEWHEN(C>O,C)", when},
        {"CROSS(C,O)", cross},
        {"LONGCROSS(C,O,4)", longCross},
    };
    for (bool stamped : {false, true}) {
        KtBarStamp stamp;
        if (stamped)
            stamp.Written(bars.data());
        for (const auto& [call, expected] : cases) {
            CKtIndex k;
            CompileOk(k, "X:" + call + ";");
            // Covers 1291 bars, and the loop then adds the last nine one by one. All go to the
            // same indicator, so each can build on what the calculation before it left.
            Calc(k, bars, count - 9);
            for (uint32_t m = count - 8; m <= count; ++m)
                Calc(k, bars, m, true);
            EXPECT_TRUE(Near(Values(k, 0, count), expected)) << call << (stamped ? ", stamped" : "");
        }
    }
}

// A value beyond the doubles' range leaves the window like any other: the
// sums after it are the sums of the bars then in the window, on every path
// (one window, several stepped side by side, one past the ring), across the
// blocks the column forms take their arguments in, and over new bars.
TEST_F(WindowPathsTest, AValueBeyondTheRangeLeavesTheWindowOfASum)
{
    const auto bars = RandomWalkBars(5000, 31, 5000, 100, 40, 50);
    const uint32_t count = uint32_t(bars.size());
    Series x = Price(bars, &KLineBar::close);
    // Index 4988, among the bars added one at a time below. A window of 10 still holds it at bar
    // 4997 and has dropped it by 4998, so it both enters and leaves during the incremental
    // calculations.
    const uint32_t last = count - 12;
    for (uint32_t t : {3u, 2046u, 2047u, last})
        x[t] = HUGE_VAL;
    // 1453 bars after the infinity before it and 1488 before the next, both more than the longest
    // window of 1100. Infinities of opposite sign thus never share a window, where their sum would
    // be NaN.
    x[3500] = -HUGE_VAL;
    // Builds the same series inside the formula: BARPOS is the index plus 1, and EXP(1000) exceeds
    // the doubles' range and becomes infinite.
    const std::string e = "IF(BARPOS=4 OR BARPOS=2047 OR BARPOS=2048 OR BARPOS=" + std::to_string(last + 1) +
                          ",EXP(1000),IF(BARPOS=3501,-EXP(1000),C))";
    auto window = [&](Fold f, double n) { return Window(f, x, Series(count, n)); };
    // Takes a by value, so adding in place leaves the caller's series as it was.
    auto plus = [](Series a, const Series& b, double times) {
        for (size_t t = 0; t < a.size(); ++t)
            a[t] += times * b[t];
        return a;
    };
    // The last entry carries a second line, Y, which reads the first. The formula is closed with a
    // semicolon below, so the text must not end in one.
    const std::pair<std::string, Series> cases[] = {
        {"SUM(" + e + ",2)", window(Fold::Sum, 2)},
        {"MA(" + e + ",3)", window(Fold::Ma, 3)},
        {"SUM(" + e + ",5)+SUM(" + e + ",2)", plus(window(Fold::Sum, 5), window(Fold::Sum, 2), 1)},
        {"MA(" + e + ",2)+MA(" + e + ",7)", plus(window(Fold::Ma, 2), window(Fold::Ma, 7), 1)},
        {"SUM(" + e + ",1100)", window(Fold::Sum, 1100)},
        {"MA(" + e + ",10)+MA(" + e + ",50);Y:MA(X,10)", plus(window(Fold::Ma, 10), window(Fold::Ma, 50), 1)},
    };
    for (const auto& [call, expected] : cases) {
        const std::string formula = "X:" + call + ";";
        // The first 2600 figures of the expected series serve as they are, since a window reads no
        // bar after its own. They include the first three infinities.
        ExpectEveryPath(formula, std::vector<KLineBar>(bars.begin(), bars.begin() + 2600),
                        Series(expected.begin(), expected.begin() + 2600));
        for (bool stamped : {false, true}) {
            KtBarStamp stamp;
            if (stamped)   // the bars' columns kept between calculations
                stamp.Written(bars.data());
            CKtIndex whole;
            CompileOk(whole, formula);
            Calc(whole, bars);
            EXPECT_TRUE(Near(Values(whole, 0, count), expected)) << formula << (stamped ? ", stamped" : "");
            // Only the formula with the added Y has a second line, so the others skip this.
            if (whole.GetLine(1))   // a mean of that line
                EXPECT_TRUE(Near(Values(whole, 1, count), Window(Fold::Ma, expected, Series(count, 10))))
                    << formula << (stamped ? ", stamped" : "");
            CKtIndex k;
            CompileOk(k, formula);
            // Starts with 4980 bars; the remaining 20 come one at a time.
            Calc(k, bars, count - 20);
            for (uint32_t m = count - 19; m <= count; ++m)
                Calc(k, bars, m, true);
            EXPECT_TRUE(Near(Values(k, 0, count), expected)) << formula << ", over new bars" << (stamped ? ", stamped" : "");
        }
    }
    // Lines the column forms take a block at a time, and windows over them
    // stepped side by side in one loop: beyond the range where the close is
    // 2e7.
    auto high = bars;
    // A close of 2e7 times 1e303 is 2e310, beyond the largest double of about 1.8e308, while usual
    // closes near 50 give some 5e304 and stay finite. The raw figure still fits in 32 bits.
    high[2046].close = 2000000000;
    Series scaled;
    for (const KLineBar& b : high)
        scaled.push_back(b.close / 100.0 * std::pow(10.0, 303));
    const Series means = plus(Window(Fold::Ma, scaled, Series(count, 10)), Window(Fold::Ma, scaled, Series(count, 50)), 1);
    const std::vector<Series> lines = {scaled, means, Window(Fold::Ma, means, Series(count, 10))};
    KtBarStamp stamp;
    // The changed bars are a vector of their own, so the stamp goes on that one's data.
    stamp.Written(high.data());
    CKtIndex k;
    CompileOk(k, "X:C*POW(10,303);Y:MA(X,10)+MA(X,50);Z:MA(Y,10);");
    Calc(k, high);
    for (int line = 0; line < 3; ++line)
        EXPECT_TRUE(Near(Values(k, line, count), lines[size_t(line)])) << "line " << line;
}

// A window longer than its ring over BARPOS and functions of their arguments
// alone takes each bar's value of its argument once, as over the close: not
// the argument evaluated again over the whole window at every bar.
TEST_F(WindowPathsTest, ALongWindowOverFunctionsOfTheBarAloneCostsWhatOneOverTheCloseDoes)
{
    const auto bars = RandomWalkBars(5000, 7, 5000, 100, 40, 50);
    const uint32_t count = uint32_t(bars.size());
    const Series c = Price(bars, &KLineBar::close), o = Price(bars, &KLineBar::open);
    Series pos, grown, chosen;
    for (uint32_t t = 0; t < count; ++t) {
        pos.push_back(t + 1.0);
        grown.push_back(std::exp(c[t] / 1000) + std::pow(c[t], 0.5));
        chosen.push_back(t + 1 > 2500 ? std::sqrt(c[t]) : std::abs(o[t] - c[t]));
    }
    // Compiles before reading the clock, so only the calculation is timed. The indicator belongs
    // to the caller, who can still read its values afterwards.
    auto timed = [&](CKtIndex& k, const std::string& formula) {
        CompileOk(k, formula);
        const double began = ThreadProcessorSeconds();
        Calc(k, bars);
        return ThreadProcessorSeconds() - began;
    };
    // The better of two runs is the yardstick, so that one slow first run does not loosen the
    // bound for the cases below.
    double close = 1e9;
    for (int run = 0; run < 2; ++run) {
        CKtIndex k;
        close = std::min(close, timed(k, "X:SUM(C,1100);"));
    }
    const std::pair<const char*, const Series&> cases[] = {
        {"BARPOS", pos},
        {"EXP(C/1000)+POW(C,0.5)", grown},
        {"IF(BARPOS>2500,SQRT(C),ABS(O-C))", chosen},
    };
    for (const auto& [x, values] : cases) {
        const std::string formula = std::string("X:SUM(") + x + ",1100);";
        CKtIndex k;
        const double seconds = timed(k, formula);
        // The values are checked along with the time, so a quick but wrong result fails too.
        EXPECT_TRUE(Near(Values(k, 0, count), Window(Fold::Sum, values, Series(count, 1100)))) << formula;
        // A ratio to the close's own time keeps the bound independent of the machine. The added
        // 0.05 s keeps a very small yardstick from turning timer noise into a failure.
        EXPECT_LT(seconds, 10 * close + 0.05) << formula << " against " << close << " s over the close";
    }
}

// A window from the last bar where a condition held (BARSLAST(...)+1 bars)
// keeps its first bar while it grows: stepped, it goes on from its figures at
// the bar before rather than working out X over the window again, X's calls
// going on in the run begun there. Then a line whose window's length reads
// the line itself, which is worked out bar after bar.
TEST_F(WindowPathsTest, AWindowThatKeepsItsFirstBarWhileItGrowsFollowsItsDefinition)
{
    const auto bars = RandomWalkBars(2500, 23, 5000, 100, 40, 50);
    const Series c = Price(bars, &KLineBar::close), o = Price(bars, &KLineBar::open);
    const Series ema5 = Ema(c, [](size_t) { return 5.0; }), ema10 = Ema(c, [](size_t) { return 10.0; });
    const Series high3 = Window(Fold::Hhv, o, Series(c.size(), 3));
    Series crossHigh, crossEmas, sinceUp;
    // Starting at 0 matches BARSLAST before any hit: the window then runs from bar 0. A rising bar
    // gives a length of 1, and the bars after it 2, 3 and so on until the next rise.
    size_t last = 0;
    for (size_t t = 0; t < c.size(); ++t) {
        crossHigh.push_back(Cross(c, high3, t));
        crossEmas.push_back(Cross(ema5, ema10, t));
        if (c[t] > o[t])
            last = t;
        sinceUp.push_back(double(t - last + 1));
    }
    struct Named {
        const char* name;
        Fold fold;
    };
    const Named folds[] = {{"SUM", Fold::Sum}, {"MA", Fold::Ma},   {"COUNT", Fold::Count}, {"HHV", Fold::Hhv},
                           {"LLV", Fold::Llv}, {"WMA", Fold::Wma}, {"VAR", Fold::Var},     {"STD", Fold::Std}};
    // Held as pointers so that the series are not copied, and so that the loop can tell the
    // crossings from the averages by address.
    const std::pair<const char*, const Series*> arguments[] = {{"EMA(C,5)", &ema5}, {"CROSS(C,HHV(O,3))", &crossHigh}};
    for (const Named& f : folds)
        for (const auto& [text, x] : arguments)
            // A variance of EMAs close together cancels all but a few digits.
            if (x == &crossHigh || (f.fold != Fold::Var && f.fold != Fold::Std))
                ExpectEveryPath(std::string("X:") + f.name + "(" + text + ",BARSLAST(C>O)+1);", bars,
                                Window(f.fold, *x, sinceUp));

    // The line's bar before: the count since the last bar where it passed 3.
    const std::string self = "X:COUNT(CROSS(EMA(C,5),EMA(C,10)),BARSLAST(REF(X,1)>3)+1);";
    Series expected;
    size_t passed = 0;
    for (size_t t = 0; t < c.size(); ++t) {
        // Bar 0 has no bar before it to read. Where the count at the bar before passed 3, BARSLAST
        // is 0 and the window shrinks to this bar alone.
        if (t > 0 && expected[t - 1] > 3)
            passed = t;
        // Each figure decides where the next window starts, so this series can only be built in
        // bar order, and Window with lengths known beforehand would not do.
        expected.push_back(FoldOver(Fold::Count, crossEmas, passed, t));
    }
    ExpectEveryPath(self, bars, expected);
#if !defined(__SANITIZE_ADDRESS__)
    // Each bar worked out over its whole window took some 0.5 s of processor time here, the
    // window followed along a few milliseconds.
    const auto many = RandomWalkBars(20000, 24, 5000, 100, 40, 50);
    const std::string fromStart = "X:COUNT(CROSS(EMA(C,5),EMA(C,10)),BARSLAST(X>O)+0);";
    // The least of three rounds is compared with the limit, so that a single disturbed round does
    // not fail the test.
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        const double t0 = ThreadProcessorSeconds();
        Run(fromStart, many);
        best = std::min(best, ThreadProcessorSeconds() - t0);
    }
    EXPECT_LT(best, 0.2) << fromStart;
#endif
}
