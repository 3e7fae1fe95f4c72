// The functions of one bar and the references to another, over series long
// enough for the engine's column forms (kept price columns, blocks, windows
// and recursions over a REF), each figure against a loop over the bars
// written here: whole, stepped bar by bar, and over bars whose store stamps
// its writes.
#include "FormulaFixture.h"

#include "formula/KtBarStamp.h"

#include <cmath>
#include <functional>
#include <limits>

namespace {

using Series = std::vector<double>;

// Checks the engine against plain loops. A test lists cases, each a formula, an N and a function
// giving the expected figure at a bar; ExpectCases fills the expected series from that function
// and compares it with what LastLine gets from the engine, whole and stepped, with and without a
// stamp. Both sides read bars_, whose whole-number prices are divided by 100, so the helpers here
// must agree with the divisor set in the constructor.
class ScalarPathsTest : public FormulaTest {
protected:
    ScalarPathsTest() { instrument.priceDivisor = 100; }

    double Close(uint32_t t) const { return double(bars_[t].close) / 100; }
    double Open(uint32_t t) const { return double(bars_[t].open) / 100; }
    double High(uint32_t t) const { return double(bars_[t].high) / 100; }
    double Low(uint32_t t) const { return double(bars_[t].low) / 100; }
    double Vol(uint32_t t) const { return bars_[t].volume; }
    // The bar that REF(X,n) reads at bar t, n >= 0 truncated through 64
    // bits to its low 32 (beyond 64 bits: 0).
    static uint32_t Back(uint32_t t, double n)
    {
        // The limit is 2^63, beyond which the cast to int64_t would be undefined. 2.7 becomes 2,
        // 4294967299 keeps its low 32 bits and becomes 3, and 1e30 becomes 0, the bar itself.
        // Callers deal with a negative or NaN n beforehand.
        const uint32_t k = n < 9.2233720368547758e18 ? uint32_t(uint64_t(int64_t(n))) : 0;
        // Comparing before subtracting keeps the unsigned result from wrapping: bar 2 with n = 5
        // reads bar 0.
        return k < t ? t - k : 0;
    }

    // The last line of `formula` (parameter N = `n`) over the first `count`
    // bars: calculated whole, or whole over fewer bars and then stepped on a
    // bar at a time (in full each time for a formula that reads ahead, as a
    // chart does).
    Series LastLine(const std::string& formula, double n, uint32_t count, bool stepped)
    {
        // N has to be a parameter before the compile, as the formula refers to it by name.
        CKtIndex k;
        AddParam(k, "N", n);
        CompileOk(k, formula);
        if (stepped) {
            // With 5000 bars this calculates 4994 and then steps through 4995 to 5000. The count
            // must be above 6, or the unsigned subtraction leaves no bars or wraps.
            Calc(k, bars_, count - 6);
            // A formula that reads ahead cannot just be continued: REFX(C,1) at the last bar reads
            // that bar itself until another one arrives, so a new bar changes an older figure.
            for (uint32_t c = count - 5; c <= count; ++c)
                Calc(k, bars_, c, !(k.flags & INDEX_FUTURE));
        } else {
            Calc(k, bars_, count);
        }
        // The line under test comes last, after helpers such as A:=C-O.
        int last = 0;
        while (k.GetLine(last + 1))
            ++last;
        return Values(k, last, count);
    }

    struct Case {
        const char* formula;
        double n;
        std::function<double(uint32_t)> at;   // the figure at bar t
        // Allowed error, widened to 1e-9 by cases with long sums, where the order of adding
        // changes the rounding.
        double relative = 1e-12;
    };
    void ExpectCases(const std::vector<Case>& cases);

    // 5000 bars let an N of 3000 still reach a real bar while 9999 goes past the start for each of
    // them.
    std::vector<KLineBar> bars_ = RandomWalkBars(5000, 20261216, 1000, 30, 20, 25);
};

// Equal within `relative`, NaN equal to NaN, naming the first bar that
// differs.
::testing::AssertionResult Alike(const Series& actual, const Series& expected, double relative)
{
    // The error scales with the expected figure but not below 1: at 1e-12, 200 allows 2e-10 and
    // 0.5 allows 1e-12. The comparison is negated because one with NaN is false; written as
    // "greater than" it would let a NaN pass for a number.
    for (size_t i = 0; i < expected.size(); ++i)
        if (!(std::abs(actual[i] - expected[i]) <= relative * std::max(1.0, std::abs(expected[i]))
              || (std::isnan(actual[i]) && std::isnan(expected[i]))))
            return ::testing::AssertionFailure() << "bar " << i << ": " << actual[i] << " instead of " << expected[i];
    return ::testing::AssertionSuccess();
}

void ScalarPathsTest::ExpectCases(const std::vector<Case>& cases)
{
    const uint32_t count = uint32_t(bars_.size());
    // Both rounds use the same bars; only in the second is their storage reported as written to
    // the stamp, which lives until the round ends.
    for (bool stamped : {false, true}) {
        KtBarStamp stamp;
        if (stamped)
            stamp.Written(bars_.data());
        for (const Case& c : cases) {
            // Filled anew on each call, so cases that read bars_ through `this` follow changes
            // made to the bars between two calls.
            Series expected(count);
            for (uint32_t t = 0; t < count; ++t)
                expected[t] = c.at(t);
            for (bool stepped : {false, true})
                EXPECT_TRUE(Alike(LastLine(c.formula, c.n, count, stepped), expected, c.relative))
                    << c.formula << " N=" << c.n << (stepped ? ", stepped" : "") << (stamped ? ", stamped" : "");
        }
    }
}

TEST_F(ScalarPathsTest, ReferencesBackReadTheBarNBeforeOrBarZero)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Case> cases;
    // A constant N each side of the 64 bars kept before a price column, a
    // fraction, 2^32 + 3 (its low 32 bits), beyond the bars, beyond 64 bits
    // (0), negative, NaN.
    for (double n : {0.0, 1.0, 2.7, 63.0, 64.0, 64.5, 65.0, 70.0, 3000.0, 4294967299.0, 9999.0, 1e30, -1.0, nan}) {
        // Wraps a figure of one bar into the figure N bars before. The test n >= 0 is false for
        // NaN as well, so both a negative and a NaN N give 0 without reaching Back.
        auto ref = [this, n](auto x) {
            return std::function<double(uint32_t)>([this, n, x](uint32_t t) { return n >= 0 ? x(Back(t, n)) : 0.0; });
        };
        cases.push_back({"X:REF(C,N)", n, ref([this](uint32_t s) { return Close(s); })});
        cases.push_back({"X:REF(H,N)-REF(L,N)", n, ref([this](uint32_t s) { return High(s) - Low(s); })});
        cases.push_back({"X:REF(VOL,N)", n, ref([this](uint32_t s) { return Vol(s); })});
        cases.push_back({"X:REF(C-O,N)", n, ref([this](uint32_t s) { return Close(s) - Open(s); })});
        cases.push_back({"A:=C-O;X:REF(A,N)", n, ref([this](uint32_t s) { return Close(s) - Open(s); })});
        // Needs its own function, as a refused N makes only the REF 0 and leaves the close
        // standing, not 0 for the whole line.
        cases.push_back(
            {"X:C-REF(C,N)", n, [this, n](uint32_t t) { return Close(t) - (n >= 0 ? Close(Back(t, n)) : 0); }});
    }
    ExpectCases(cases);
}

TEST_F(ScalarPathsTest, WindowsAndRecursionsOverAReferenceTakeItsFigures)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Case> cases;
    for (double n : {0.0, 3.0, 64.0, 65.0, 2500.0, -2.0, nan}) {
        // A refused N makes the reference 0 at each bar, so MA and EMA over it are 0 while
        // SUM(REF(C,N)-C,10) still adds up the negated closes.
        auto ref = [this, n](uint32_t s) { return n >= 0 ? Close(Back(s, n)) : 0.0; };
        cases.push_back({"X:MA(REF(C,N),5)", n, [ref](uint32_t t) {
                             // Before five bars exist the window holds those there are: at bar 2
                             // it runs from 0 to 2 and the sum is divided by 3.
                             const uint32_t s0 = t >= 4 ? t - 4 : 0;
                             double sum = 0;
                             for (uint32_t s = s0; s <= t; ++s)
                                 sum += ref(s);
                             return sum / (t - s0 + 1);
                         }});
        cases.push_back({"X:SUM(REF(C,N)-C,10)", n, [this, ref](uint32_t t) {
                             const uint32_t s0 = t >= 9 ? t - 9 : 0;
                             double sum = 0;
                             for (uint32_t s = s0; s <= t; ++s)
                                 sum += ref(s) - Close(s);
                             return sum;
                         }});
        cases.push_back({"X:EMA(REF(C,N),7)", n, [ref](uint32_t t) {
                             // The recursion starts from the first reference itself. For 7 bars
                             // the weights are 2/8 for the new figure and 6/8 for the previous
                             // one.
                             double y = ref(0);
                             for (uint32_t s = 1; s <= t; ++s)
                                 y = (2 * ref(s) + 6 * y) / 8;
                             return y;
                         }});
        // The same kind of window with the reference taken through two named lines, so the figures
        // have to survive being stored and read again.
        cases.push_back({"A:=C-O;B:=REF(A,N);X:SUM(B,20)", n, [this, n](uint32_t t) {
                             const uint32_t s0 = t >= 19 ? t - 19 : 0;
                             double sum = 0;
                             for (uint32_t s = s0; s <= t; ++s)
                                 sum += n >= 0 ? Close(Back(s, n)) - Open(Back(s, n)) : 0.0;
                             return sum;
                         }});
    }
    ExpectCases(cases);
}

// Edges of the one-bar functions: unordered arguments, signs, components
// past a byte, times from negative seconds (their low 32 bits unsigned).
TEST_F(ScalarPathsTest, OneBarFunctionsAtTheirEdges)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // ASIN(2) is NaN and so differs by its place: MAX gives it up for a later 3 but takes it after
    // one, MIN the reverse. Colour parts are truncated and cut to a byte: -1.6 becomes -1 and then
    // 255, 511.4 becomes 511 and then 255 * 65536. Second 46860 is 13:01:00, hence 130100. As an
    // unsigned number -1 is 4294967295 seconds, 1193046 hours, 28 minutes and 15 seconds, written
    // 11930462815.
    const std::pair<const char*, double> cases[] = {
        {"SGN(ASIN(2))", 0},           {"NOT(ASIN(2))", 1},            {"SQRT(ASIN(2))", 0},
        {"LN(ASIN(2))", 0},            {"LOG(ASIN(2))", 0},            {"RANGE(ASIN(2),0,1)", 0},
        {"BETWEEN(ASIN(2),0,1)", 0},   {"IF(ASIN(2),1,2)", 2},         {"MAX(ASIN(2),3)", 3},
        {"MAX(3,ASIN(2))", nan},       {"MIN(ASIN(2),3)", nan},        {"MIN(3,ASIN(2))", 3},
        {"MOD(-13,-10)", -3},          {"MOD(13,-10)", 3},             {"MOD(5.5,2)", 1.5},
        {"POW(-2,3)", -8},             {"POW(0,0-0.5)", 0},            {"POW(4,0.5)", 2},
        {"COLORRGB(0-1.6,0,0)", 255},  {"COLORRGB(0-0.6,0,0)", 0},     {"COLORRGB(0,256,0)", 0},
        {"COLORRGB(0,0,511.4)", 16711680}, {"COLORRGB(1,2,3)", 1 + 2 * 256 + 3 * 65536},
        {"T0TOTIME(0-1)", 11930462815.0}, {"TIMETOT0(0-1)", 1546190015.0},
        {"T0TOTIME(46860.99)", 130100}, {"TIMETOT0(130100.9)", 46860},  {"T0TOTIME(0)", 0},
        {"REF(C,POW(10,30))", 12.34},  {"REFX(C,POW(10,30))", 12.34},
    };
    // One bar closing at 12.34. With an N of 10^30 taken as 0, REF and REFX both read this bar.
    const std::vector<KLineBar> one = CloseSeries({1234});
    for (auto [expr, value] : cases) {
        CKtIndex k;
        CompileOk(k, std::string("X:") + expr);
        Calc(k, one);
        const double got = Values(k, 0, 1)[0];
        // Compared exactly, without a tolerance; NaN needs its own test because it does not equal
        // itself.
        EXPECT_TRUE(got == value || (std::isnan(got) && std::isnan(value))) << expr << ": " << got;
    }
}

// A later line over a recursion's line, made in the recursion's blocks: its
// REF reads bar 0 until n bars are behind.
TEST_F(ScalarPathsTest, ReferencesToARecursionLineReadItsValuesNBarsBefore)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const uint32_t count = uint32_t(bars_.size());
    // Reference recursion: starts at the first value, then weighs the new one by 2 and the
    // previous result by n - 1, over n + 1. It needs at least one value.
    auto ema = [](const Series& x, double n) {
        Series y(x.size());
        y[0] = x[0];
        for (size_t s = 1; s < x.size(); ++s)
            y[s] = (2 * x[s] + (n - 1) * y[s - 1]) / (n + 1);
        return y;
    };
    Series close(count);
    for (uint32_t t = 0; t < count; ++t)
        close[t] = Close(t);
    const Series a = ema(close, 5), tr = ema(ema(ema(close, 3), 3), 3);
    std::vector<Case> cases;
    // Includes neighbours on both sides of 256 and of 2048. 4294967297 is 2^32 + 1 and reads one
    // bar before; 1e30 reads the bar itself, which makes X the negative of A; a negative N or NaN
    // leaves A alone.
    for (double n : {0.0, 1.0, 3.0, 255.0, 256.0, 257.0, 2047.0, 2049.0, 4294967297.0, 1e30, -1.0, nan})
        cases.push_back({"A:EMA(C,5);X:A-REF(A,N)*2", n, [a, n](uint32_t t) {
                             return a[t] - (n >= 0 ? a[Back(t, n)] : 0.0) * 2;
                         }});
    // An N that moves from bar to bar: the call read at an earlier bar than
    // the one its record holds.
    cases.push_back({"X:REF(EMA(C,5),MOD(BARPOS*N,7))", 3, [a](uint32_t t) { return a[Back(t, (t + 1) * 3 % 7)]; }});
    cases.push_back({"X:REF(MA(C,5),MOD(BARPOS*N,7))+REFX(C,MOD(BARPOS,N))", 3, [this](uint32_t t) {
                         // BARPOS is t + 1. Bar 4 gives 15 mod 7 = 1 and reads the average at bar
                         // 3, bar 5 gives 18 mod 7 = 4 and reads it at bar 1, so the window jumps
                         // backwards between neighbouring bars.
                         const uint32_t s = Back(t, (t + 1) * 3 % 7), s0 = s >= 4 ? s - 4 : 0;
                         double sum = 0;
                         for (uint32_t b = s0; b <= s; ++b)
                             sum += Close(b);
                         // The forward part stops at the last bar: bar 4999 asks for two bars more
                         // and still reads 4999.
                         const uint32_t ahead = std::min<uint32_t>(t + (t + 1) % 3, uint32_t(bars_.size()) - 1);
                         return sum / (s - s0 + 1) + Close(ahead);
                     }});
    cases.push_back({"TR:EMA(EMA(EMA(C,3),3),3);X:(TR-REF(TR,1))/REF(TR,1)*N", 100, [tr](uint32_t t) {
                         // Bar 0 has itself as the bar before, so its change is 0. N serves as the
                         // factor 100 here, not as a distance.
                         const double before = tr[Back(t, 1)];
                         return (tr[t] - before) / before * 100;
                     }});
    ExpectCases(cases);
}

// Bars rewritten in place (history adjusted, the last bar quoted): the bar 0
// that references before the first bar read is the new one.
TEST_F(ScalarPathsTest, ReferencesSeeBarsRewrittenInPlace)
{
    std::vector<Case> cases;
    for (double n : {5.0, 64.0, 70.0, 3000.0}) {
        cases.push_back({"X:REF(C,N)", n, [this, n](uint32_t t) { return Close(Back(t, n)); }});
        cases.push_back(
            {"X:REF(VOL,N)+REF(L,N)", n, [this, n](uint32_t t) { return Vol(Back(t, n)) + Low(Back(t, n)); }});
    }
    // The first run lets the engine see the old prices, so anything it held on to from them would
    // show in the second.
    ExpectCases(cases);
    // The edits keep the storage and the number of bars, so neither the address nor the count
    // tells of them. Bar 0 is read by all bars up to N, and the close of bar 2999 by REF(C,5) at
    // bar 3004.
    bars_[0].close += 111;
    bars_[0].low -= 50;
    bars_[0].volume += 5;
    bars_[2999].close += 7;
    bars_.back().low -= 3;
    ExpectCases(cases);
}

// A line reading itself finds its values at the bars before and 0 at its
// own bar and after.
TEST_F(ScalarPathsTest, ALineReferringToItselfReadsItsEarlierValues)
{
    const uint32_t count = uint32_t(bars_.size());
    std::vector<Case> cases;
    for (double n : {0.0, 1.0, 3.0, 70.0, 3000.0}) {
        Series x(count);
        // Goes forward so that the earlier values are ready. With N = 1 the line is the running
        // total of the closes; with N = 0, and at bar 0, the reference hits the bar being made and
        // counts as 0.
        for (uint32_t t = 0; t < count; ++t)
            x[t] = (Back(t, n) == t ? 0 : x[Back(t, n)]) + Close(t);
        cases.push_back({"X:REF(X,N)+C", n, [x](uint32_t t) { return x[t]; }});
    }
    Series varying(count);
    for (uint32_t t = 0; t < count; ++t) {
        // The distance cycles through 1, 2, 3, 4, 0. At bar 4 it is 0 and the total starts over
        // from the close; bar 5 then goes one back and adds to it.
        const uint32_t s = Back(t, (t + 1) % 5);
        varying[t] = (s == t ? 0 : varying[s]) + Close(t);
    }
    cases.push_back({"X:REF(X,MOD(BARPOS,N))+C", 5, [varying](uint32_t t) { return varying[t]; }});
    // The later value does not exist yet when it is read, so the close alone remains.
    cases.push_back({"X:REFX(X,N)+C", 1, [this](uint32_t t) { return Close(t); }});
    ExpectCases(cases);
}

// Prices of an instrument without a divisor are 0 on every path.
TEST_F(ScalarPathsTest, PricesWithoutADivisorAreZeroOnEveryPath)
{
    instrument.priceDivisor = 0;
    std::vector<Case> cases;
    for (const char* formula : {"X:C+O+H+L", "X:REF(C,N)+REF(H,N)", "X:MA(REF(L,N),5)", "X:EMA(C,N)+SUM(O-L,N)",
                                "A:=H-L;X:REF(A,N)+MAX(C,O)+ABS(L)"})
        for (double n : {3.0, 70.0})
            cases.push_back({formula, n, [](uint32_t) { return 0.0; }});
    // Dividing by the 0 would give infinity or NaN, and the comparison with 0 refuses both.
    ExpectCases(cases);
}

// Running windows over extremes, conditions and references of the bar
// (a strength index's gains over its moves, and the like), in blocks.
TEST_F(ScalarPathsTest, WindowsOverOneBarFunctionsTakeTheirFigures)
{
    auto window = [](uint32_t t, uint32_t n, auto x) {
        double sum = 0;
        // Adding 1 before comparing avoids going below 0 in unsigned numbers. With n = 14, bar 3
        // starts at 0 and bar 20 at 7, which makes 14 bars.
        for (uint32_t s = t + 1 > n ? t + 1 - n : 0; s <= t; ++s)
            sum += x(s);
        return sum;
    };
    // At bar 0 the bar before is bar 0 itself, so the first move is 0.
    auto move = [this](uint32_t s) { return Close(s) - Close(Back(s, 1)); };
    std::vector<Case> cases;
    for (double n : {14.0, 1500.0}) {
        const uint32_t w = uint32_t(n);
        cases.push_back({"X:SUM(MAX(C-REF(C,1),0),N)/SUM(ABS(C-REF(C,1)),N)", n,
                         [=](uint32_t t) {
                             const double all = window(t, w, [&](uint32_t s) { return std::fabs(move(s)); });
                             const double up = window(t, w, [&](uint32_t s) { return std::max(move(s), 0.0); });
                             // At bar 0 there is no move, so both sums are 0 and the quotient is
                             // expected to be 0 and not NaN.
                             return all != 0 ? up / all : 0.0;
                         },
                         1e-9});
        cases.push_back({"X:MA(IF(C>REF(C,2),V,0-V),N)", n,
                         [=, this](uint32_t t) {
                             auto withTheMove = [&](uint32_t s) {
                                 // An unchanged close falls on the minus side, and so does bar 0,
                                 // which is compared with itself.
                                 return Close(s) > Close(Back(s, 2)) ? Vol(s) : -Vol(s);
                             };
                             return window(t, w, withTheMove) / std::min(t + 1, w);
                         },
                         1e-9});
        cases.push_back({"X:SUM(MIN(L,REF(L,1))+MAX(H,REF(H,3)),N)", n,
                         [=, this](uint32_t t) {
                             return window(t, w, [&](uint32_t s) {
                                 // The two references reach back by different distances, so near
                                 // the start they fall back to bar 0 at different bars: the high
                                 // until bar 3, the low only until bar 1.
                                 return std::min(Low(s), Low(Back(s, 1))) + std::max(High(s), High(Back(s, 3)));
                             });
                         },
                         1e-9});
    }
    ExpectCases(cases);
}

TEST_F(ScalarPathsTest, ReferencesForwardReadTheBarNAfterOrTheLast)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Case> cases;
    const uint32_t last = uint32_t(bars_.size()) - 1;
    for (double n : {0.0, 1.0, 2.7, 70.0, 9999.0, -1.0, nan}) {
        auto ahead = [this, n, last](uint32_t t) {
            // The addition is done in 64 bits and then held at the last bar, so 9999 reads that
            // bar from everywhere. 2.7 counts as 2, and a negative N or NaN gives 0.
            return n >= 0 ? Close(uint32_t(std::min<uint64_t>(t + uint64_t(n), last))) : 0.0;
        };
        cases.push_back({"X:REFX(C,N)", n, ahead});
        // The same forward reference is used through a named line and inside a window, with the
        // two windows of different length in one figure.
        cases.push_back({"A:=REFX(C,N);X:SUM(A,10)-MA(REFX(C,N),5)", n, [ahead](uint32_t t) {
                             double ten = 0, five = 0;
                             for (uint32_t s = t >= 9 ? t - 9 : 0; s <= t; ++s)
                                 ten += ahead(s);
                             for (uint32_t s = t >= 4 ? t - 4 : 0; s <= t; ++s)
                                 five += ahead(s);
                             return ten - five / std::min(t + 1, 5u);
                         }, 1e-9});
    }
    ExpectCases(cases);
}

TEST_F(ScalarPathsTest, ExtremesConditionsAndSignsOverColumns)
{
    // ASIN of a price plus 1 (above 1) is NaN: an unordered operand at every bar.
    std::vector<Case> cases = {
        {"X:MAX(C,O,H-0.1,N)", 10.5, [this](uint32_t t) {
             double r = Close(t);
             // The form of the test matters: !(r >= v) also replaces r when either is NaN, whereas
             // the r > v of the minimum below keeps it. This is what gives the ASIN cases their
             // results.
             for (double v : {Open(t), High(t) - 0.1, 10.5})
                 if (!(r >= v))
                     r = v;
             return r;
         }},
        {"X:MIN(C,O,L+0.1,N)", 10.5, [this](uint32_t t) {
             double r = Close(t);
             for (double v : {Open(t), Low(t) + 0.1, 10.5})
                 if (r > v)
                     r = v;
             return r;
         }},
        {"X:MAX(ASIN(C+1),C)", 0, [this](uint32_t t) { return Close(t); }},
        {"X:MIN(ASIN(C+1),C)", 0, [](uint32_t) { return std::numeric_limits<double>::quiet_NaN(); }},
        {"X:MAX(C,ASIN(C+1))", 0, [](uint32_t) { return std::numeric_limits<double>::quiet_NaN(); }},
        {"X:MIN(C,ASIN(C+1))", 0, [this](uint32_t t) { return Close(t); }},
        {"X:IF(C>O,H,L)", 0, [this](uint32_t t) { return Close(t) > Open(t) ? High(t) : Low(t); }},
        {"X:IF(C-O,N,L)", 2, [this](uint32_t t) { return Close(t) != Open(t) ? 2 : Low(t); }},
        {"X:IF(ASIN(C+1),H,L)", 0, [this](uint32_t t) { return Low(t); }},
        {"X:ABS(C-O)", 0, [this](uint32_t t) { return std::fabs(Close(t) - Open(t)); }},
        {"X:SGN(C-O)+NOT(C-O)", 0, [this](uint32_t t) {
             // A rise gives 1 + 0, a fall -1 + 0 and no change 0 + 1, so an unchanged bar shows
             // that NOT takes part.
             const double d = Close(t) - Open(t);
             return (d > 0 ? 1 : d < 0 ? -1 : 0) + (d != 0 ? 0 : 1);
         }},
        {"X:RANGE(C,L+0.05,H-0.05)+BETWEEN(C,H,L)", 0, [this](uint32_t t) {
             // Both functions include their limits. BETWEEN is given the high before the low and
             // must still find the close inside.
             const double c = Close(t), l = Low(t) + 0.05, h = High(t) - 0.05;
             return (l <= c && c <= h ? 1 : 0) + (Low(t) <= c && c <= High(t) ? 1 : 0);
         }},
        {"X:MOD(C*100,N)+INTPART(O-C)+FRACPART(O-C)", 7, [this](uint32_t t) {
             // Both parts go towards zero: -1.25 splits into -1 and -0.25. The remainder repeats
             // the formula's own division and multiplication by 100, because a product a hair
             // below a multiple of 7 leaves almost 7 instead of 0.
             const double d = Open(t) - Close(t);
             return std::fmod(Close(t) * 100, 7) + (d >= 0 ? std::floor(d) : std::ceil(d))
                    + (d >= 0 ? d - std::floor(d) : d - std::ceil(d));
         }},
        {"X:BARPOS+ISLASTBAR*10+BARSTATUS*100", 0, [this](uint32_t t) {
             // Bar 0 gives 1 + 100 = 101 and bar 4999 gives 5000 + 10 + 200 = 5210. When stepping,
             // the bar that was last has to lose its 210 as soon as the next one arrives.
             const uint32_t last = uint32_t(bars_.size()) - 1;
             return t + 1.0 + (t == last ? 10 : 0) + (t == 0 ? 100 : t == last ? 200 : 0);
         }},
    };
    ExpectCases(cases);
}

} // namespace
