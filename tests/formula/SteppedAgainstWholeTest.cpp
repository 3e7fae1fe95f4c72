// A chart steps its indicators on as bars arrive or its last bar changes, and
// the engine works lines out column by column where it can: whatever way a
// bar is reached, its value must be the one the whole calculation gives, and
// that one the value of evaluating each bar in turn.
#include "FormulaFixture.h"

#include "formula/KtBarStamp.h"

#include <chrono>
#include <functional>
#include <numeric>
#include <random>

namespace {

using Series = std::vector<double>;

class SteppedAgainstWholeTest : public FormulaTest {
protected:
    SteppedAgainstWholeTest() { instrument.priceDivisor = 100; }

    static std::vector<KLineBar> RandomBars(size_t count, unsigned seed)
    {
        return RandomWalkBars(count, seed, 1000, 30, 20, 25);
    }

    // Every double line of the indicator over the first `count` bars.
    static std::vector<Series> Lines(const CKtIndex& k, uint32_t count)
    {
        std::vector<Series> lines;
        for (int i = 0; CKtIndexVariable* line = k.GetLine(i); ++i)
            if (IsDoubleStyle(line->style))
                lines.push_back(Values(k, i, count));
        return lines;
    }

    std::vector<Series> Whole(const std::string& formula, const std::vector<KLineBar>& bars, uint32_t count)
    {
        CKtIndex k;
        CompileOk(k, formula);
        Calc(k, bars, count);
        return Lines(k, count);
    }

    // Each line evaluated bar after bar in one pass, each bar through the
    // calls' own records: the calling protocol as it stands, no columns. A
    // line finds its own values stored at the bars before and 0 from its bar
    // on, as in a new series; the calculated values are put back after.
    std::vector<Series> BarByBar(CKtIndex& k, const std::vector<KLineBar>& bars, uint32_t count)
    {
        std::vector<Series> lines;
        for (int i = 0; CKtIndexVariable* line = k.GetLine(i); ++i) {
            if (!IsDoubleStyle(line->style))
                continue;
            double* out = line->values.As<double>();
            const Series calculated(out, out + count);
            std::fill(out, out + count, 0.0);
            CKtIndexCalcContext ctx = PassContext(k, bars, count);
            k.current = line;
            for (ctx.barIndex = 0; ctx.barIndex < count; ++ctx.barIndex)
                out[ctx.barIndex] = line->expression->Evaluate(&ctx);
            k.current = nullptr;
            lines.emplace_back(out, out + count);
            std::copy(calculated.begin(), calculated.end(), out);
        }
        return lines;
    }

    // The whole calculation against each bar evaluated in turn, within
    // `relative` of each other.
    void ExpectWholeIsBarByBar(const std::string& formula, const std::vector<KLineBar>& bars, uint32_t count,
                               const std::string& what, double relative = 0);
    // Each way of stepping to the last bar against the whole calculation.
    void ExpectSteppedIsWhole(const std::string& formula, const std::vector<KLineBar>& bars, bool stamped);
    // Both, over the bars stamped and not.
    void ExpectEveryWayIsWhole(const std::string& formula, const std::vector<KLineBar>& bars);

    // The seconds a whole calculation takes, once compiled into k.
    double TimedCalc(CKtIndex& k, const char* formula, const std::vector<KLineBar>& bars, uint32_t count)
    {
        CompileOk(k, formula);
        const auto began = std::chrono::steady_clock::now();
        Calc(k, bars, count);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    }
    // The quicker of two.
    double BestTime(const char* formula, const std::vector<KLineBar>& bars, uint32_t count)
    {
        double best = 1e9;
        for (int run = 0; run < 2; ++run) {
            CKtIndex k;
            best = std::min(best, TimedCalc(k, formula, bars, count));
        }
        return best;
    }
    // The first line of a whole calculation against the line evaluated bar
    // after bar through the calls as they stand, its value stored at each bar.
    ::testing::AssertionResult WholeIsEachBarInTurn(const std::string& formula, const std::vector<KLineBar>& bars);
    // An outer window's figure over x at bars s..t, worked out by hand.
    enum Outer { Ma, Sum, Hhv, Wma, Std };
    static double OuterFigure(Outer outer, const Series& x, uint32_t s, uint32_t t)
    {
        const double len = t - s + 1;
        double sum = 0, squares = 0, weighted = 0, high = x[s];
        for (uint32_t b = s; b <= t; ++b) {
            sum += x[b], squares += x[b] * x[b], weighted += (b - s + 1) * x[b];
            high = std::max(high, x[b]);
        }
        const double var = len == 1 ? 0 : (len * squares - sum * sum) / (len * (len - 1));
        const double values[] = {sum / len, sum, high, weighted / (len * (len + 1) / 2), var > 0 ? std::sqrt(var) : 0};
        return values[outer];
    }
};

// Two series the same to the bit, or within `relative` of each other (NaN
// equal to NaN), naming the first bar that differs.
::testing::AssertionResult SameValues(const Series& actual, const Series& expected, double relative = 0)
{
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size();
    for (size_t i = 0; i < expected.size(); ++i)
        if (!(std::abs(actual[i] - expected[i]) <= relative * std::max(1.0, std::abs(expected[i]))
              || (std::isnan(actual[i]) && std::isnan(expected[i]))))
            return ::testing::AssertionFailure()
                   << "bar " << i << ": " << ::testing::PrintToString(actual[i]) << " instead of "
                   << ::testing::PrintToString(expected[i]);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SteppedAgainstWholeTest::WholeIsEachBarInTurn(const std::string& formula,
                                                                        const std::vector<KLineBar>& bars)
{
    const uint32_t count = uint32_t(bars.size());
    CKtIndex k;
    CompileOk(k, formula);
    Calc(k, bars);
    const Series whole = Values(k, 0, count);
    CKtIndexVariable* line = k.GetLine(0);
    double* out = line->values.As<double>();
    std::fill(out, out + count, 0.0);
    CKtIndexCalcContext ctx = PassContext(k, bars, count);
    k.current = line;
    for (ctx.barIndex = 0; ctx.barIndex < count; ++ctx.barIndex)
        out[ctx.barIndex] = line->expression->Evaluate(&ctx);
    k.current = nullptr;
    return SameValues(whole, Values(k, 0, count));
}

void SteppedAgainstWholeTest::ExpectWholeIsBarByBar(const std::string& formula, const std::vector<KLineBar>& bars,
                                                    uint32_t count, const std::string& what, double relative)
{
    CKtIndex k;
    CompileOk(k, formula);
    Calc(k, bars, count);
    const auto expected = BarByBar(k, bars, count);
    const auto calculated = Lines(k, count);
    for (size_t line = 0; line < expected.size(); ++line)
        EXPECT_TRUE(SameValues(calculated[line], expected[line], relative)) << formula << " line " << line << what;
}

// The ways a chart brings an indicator to its last bar after a whole
// calculation over fewer bars (or over the bars as they were).
enum class Way { WholeAgain, NewBarsOneByOne, SeveralNewBarsAtOnce, ChangedLastBar, BarAfterATimeGap };
constexpr Way kWays[] = {Way::WholeAgain, Way::NewBarsOneByOne, Way::SeveralNewBarsAtOnce, Way::ChangedLastBar,
                         Way::BarAfterATimeGap};
const char* Name(Way way)
{
    switch (way) {
    case Way::WholeAgain: return "the whole calculation again";
    case Way::NewBarsOneByOne: return "new bars one by one";
    case Way::SeveralNewBarsAtOnce: return "several new bars at once";
    case Way::ChangedLastBar: return "a changed last bar";
    case Way::BarAfterATimeGap: return "a bar after a time gap";
    }
    return "";
}

class Stepper {
public:
    // Bars as the way leaves them at the end; `stamped` keeps a store's stamp
    // on them, written after every change, as a chart's bar store does.
    Stepper(std::vector<KLineBar> bars, Way way, bool stamped) : bars_(std::move(bars)), way_(way), stamped_(stamped)
    {
        if (way_ == Way::BarAfterATimeGap)
            bars_.back().time += 2u << 20;   // two years after the bar before
        Written();
    }
    const std::vector<KLineBar>& Bars() const { return bars_; }

    // Calculates k in full over fewer bars and steps it to the end; a
    // formula with future data is calculated in full every time.
    template <class Calc> void Step(CKtIndex& k, Calc step)
    {
        auto calc = [&](CKtIndex& x, std::vector<KLineBar>& b, uint32_t n, bool incremental) {
            step(x, b, n, incremental && !(x.flags & INDEX_FUTURE));
        };
        const uint32_t n = uint32_t(bars_.size());
        switch (way_) {
        case Way::WholeAgain:
            calc(k, bars_, n, false);
            calc(k, bars_, n, false);
            break;
        case Way::NewBarsOneByOne:
            calc(k, bars_, n - 9, false);
            for (uint32_t count = n - 8; count <= n; ++count)
                calc(k, bars_, count, true);
            break;
        case Way::SeveralNewBarsAtOnce:
            calc(k, bars_, n - 7, false);
            calc(k, bars_, n, true);
            break;
        case Way::ChangedLastBar: {
            const KLineBar last = bars_.back();
            bars_.back().close = last.close + 37;
            bars_.back().high = std::max(last.high, bars_.back().close);
            bars_.back().volume = last.volume + 50;
            Written();
            calc(k, bars_, n, false);
            calc(k, bars_, n, true);
            bars_.back() = last;   // the quote moves on
            Written();
            calc(k, bars_, n, true);
            break;
        }
        case Way::BarAfterATimeGap:
            calc(k, bars_, n - 1, false);
            calc(k, bars_, n, true);
            break;
        }
    }

private:
    void Written()
    {
        if (stamped_)
            stamp_.Written(bars_.data());
    }

    std::vector<KLineBar> bars_;
    Way way_;
    bool stamped_;
    KtBarStamp stamp_;
};

void SteppedAgainstWholeTest::ExpectSteppedIsWhole(const std::string& formula, const std::vector<KLineBar>& bars,
                                                   bool stamped)
{
    const uint32_t count = uint32_t(bars.size());
    for (Way way : kWays) {
        Stepper stepper(bars, way, stamped);
        CKtIndex k;
        CompileOk(k, formula);
        stepper.Step(k, [&](CKtIndex& x, auto& b, uint32_t n, bool inc) { Calc(x, b, n, inc); });
        const auto whole = Whole(formula, stepper.Bars(), count);
        const auto stepped = Lines(k, count);
        for (size_t line = 0; line < whole.size(); ++line)
            EXPECT_TRUE(SameValues(stepped[line], whole[line]))
                << formula << " line " << line << ", " << Name(way) << (stamped ? ", stamped" : "");
    }
}

void SteppedAgainstWholeTest::ExpectEveryWayIsWhole(const std::string& formula, const std::vector<KLineBar>& bars)
{
    for (bool stamped : {false, true}) {
        {
            const Stepper whole(bars, Way::NewBarsOneByOne, stamped);
            ExpectWholeIsBarByBar(formula, whole.Bars(), uint32_t(bars.size()), stamped ? ", stamped" : "");
        }
        ExpectSteppedIsWhole(formula, bars, stamped);
    }
}

// A nested smoothing beside a line that smooths the
// price the nested one reads, and the same through a variable; lines that
// are the same call; and lines side by side that work on their means. The
// stepped lines were another line's values or read a price column not yet
// filled.
TEST_F(SteppedAgainstWholeTest, NestedSmoothingBesideOtherLinesStepsToTheWholeValues)
{
    const char* formulas[] = {
        "E:EMA(C,3);A:EMA(MA(C,5),6);",
        "E1:=EMA(C,3);A:E1-EMA(MA(C,5),6);",
        "A:MA(C,5);B:MA(C,5);",
        "A:SMA(C,5,1);B:SMA(MA(H,3),4,1)+EMA(EMA(C,3),2);",
        "M:=MA(C,5);E:EMA(C,3);A:EMA(M,6);B:EMA(EMA(M,6),6);",
        "A:C-MA(C,5);B:(C-MA(C,12))/MA(C,12)*100;",
    };
    for (size_t bars : {300u, 2100u}) {
        for (const char* formula : formulas) {
            for (Way way : kWays) {
                for (bool stamped : {false, true}) {
                    Stepper stepper(RandomBars(bars, 5), way, stamped);
                    CKtIndex k;
                    CompileOk(k, formula);
                    stepper.Step(k, [&](CKtIndex& x, auto& b, uint32_t n, bool inc) { Calc(x, b, n, inc); });
                    const uint32_t n = uint32_t(bars);
                    const auto whole = Whole(formula, stepper.Bars(), n);
                    const auto stepped = Lines(k, n);
                    ASSERT_EQ(stepped.size(), whole.size());
                    for (size_t line = 0; line < whole.size(); ++line)
                        EXPECT_TRUE(SameValues(stepped[line], whole[line]))
                            << formula << " line " << line << ", " << Name(way) << (stamped ? ", stamped" : "")
                            << ", " << bars << " bars";
                }
            }
        }
    }
    // And the whole value is the smoothing of the hand-made average: MA as the
    // window's sum over its length, EMA as (2X + (N-1)Y) / (N+1) from Y(0) = X(0).
    const auto bars = RandomBars(300, 5);
    Series ma, ema;
    for (size_t t = 0; t < bars.size(); ++t) {
        const size_t start = t >= 4 ? t - 4 : 0;
        double sum = 0;
        for (size_t j = start; j <= t; ++j)
            sum += bars[j].close / 100.0;
        ma.push_back(sum / double(t - start + 1));
        ema.push_back(t == 0 ? ma[0] : (2 * ma[t] + 5 * ema[t - 1]) / 7);
    }
    Stepper stepper(bars, Way::NewBarsOneByOne, false);
    CKtIndex k;
    CompileOk(k, formulas[0]);
    stepper.Step(k, [&](CKtIndex& x, auto& b, uint32_t n, bool inc) { Calc(x, b, n, inc); });
    EXPECT_SERIES_NEAR(Values(k, 1, 300), ema);
    // The close against its 12-bar mean, in hundredths, over stamped bars
    // past the blocks.
    const auto more = RandomBars(2100, 5);
    Series bias;
    for (size_t t = 0; t < more.size(); ++t) {
        const size_t start = t >= 11 ? t - 11 : 0;
        double sum = 0;
        for (size_t j = start; j <= t; ++j)
            sum += more[j].close / 100.0;
        const double mean = sum / double(t - start + 1);
        bias.push_back((more[t].close / 100.0 - mean) / mean * 100);
    }
    Stepper stamped(more, Way::SeveralNewBarsAtOnce, true);
    CKtIndex b;
    CompileOk(b, formulas[5]);
    Calc(b, stamped.Bars(), 2100);
    EXPECT_SERIES_NEAR(Values(b, 1, 2100), bias);
}

// The stops as the calling protocol gives them, written from their rules: a
// call at a bar after one where it was made steps its state on; any other
// call (the first of a run) starts afresh with the start rule.
class StopReference {
public:
    StopReference(const std::vector<KLineBar>& bars, double divisor, bool kest, int n, double s, double m)
        : bars_(bars), by_(divisor), kest_(kest), n_(n), s_(s / 100), m_(m / 100)
    {
    }

    // The stop at bar t; `stepped` when the call was made at bar t - 1.
    double At(uint32_t t, bool stepped)
    {
        const uint32_t w = t > uint32_t(n_) ? t - uint32_t(n_) : 0, p = t > 0 ? t - 1 : 0;
        const double hh = Highest(w, p), ll = Lowest(w, p);
        const double H = High(t), L = Low(t), C = Close(t);
        int from = stepped ? state_ : 0;
        if (!stepped)   // the start rule, on the raw prices
            from = bars_[w].open > bars_[p].close ? -1 : 1;
        if (kest_) {
            if (from == 1 || from == -1) {
                af_ = std::min(s_, m_);
                sar_ = from == 1 ? ll + af_ * (hh - ll) : hh;
                state_ = from == 1 ? (C >= sar_ ? 2 : -1) : (C > sar_ ? 1 : -2);
            } else {
                const bool further = t == 0 || (from == 2 ? H > High(t - 1) : L < Low(t - 1));
                if (further)
                    af_ = std::min(af_ + s_, m_);
                sar_ = sar_ + af_ * (hh - sar_);
                state_ = from == 2 ? (C >= sar_ ? 2 : -1) : (C > sar_ ? 1 : -2);
            }
            return sar_;
        }
        const uint32_t e = std::min(w + 1, t);
        if (from == 1) {   // rising from here
            sar_ = ll;
            if (L >= sar_) {
                state_ = 2, af_ = std::min(s_, m_), ep_ = Highest(e, t);
            } else {
                state_ = -1;
            }
        } else if (from == -1) {
            sar_ = hh;
            if (H > sar_) {
                state_ = 1;
            } else {
                state_ = -2, af_ = std::min(s_, m_), ep_ = Lowest(e, t);
            }
        } else {
            const double before = ep_;
            sar_ = sar_ + (ep_ - sar_) * af_;
            if (from == 2 && sar_ <= L) {
                if (H > before)
                    af_ = std::min(af_ + s_, m_);
                ep_ = Highest(e, t);
            } else if (from == -2 && !(H > sar_)) {
                if (L < before)
                    af_ = std::min(af_ + s_, m_);
                ep_ = Lowest(e, t);
            } else {
                state_ = from == 2 ? -1 : 1;
            }
        }
        return sar_;
    }

private:
    double High(uint32_t i) const { return bars_[i].high / by_; }
    double Low(uint32_t i) const { return bars_[i].low / by_; }
    double Close(uint32_t i) const { return bars_[i].close / by_; }
    double Highest(uint32_t a, uint32_t b) const
    {
        double v = High(a);
        for (uint32_t i = a; i <= b; ++i)
            v = std::max(v, High(i));
        return v;
    }
    double Lowest(uint32_t a, uint32_t b) const
    {
        double v = Low(a);
        for (uint32_t i = a; i <= b; ++i)
            v = std::min(v, Low(i));
        return v;
    }

    const std::vector<KLineBar>& bars_;
    double by_;
    bool kest_;
    int n_;
    double s_, m_;
    int state_ = 0;
    double ep_ = 0, af_ = 0, sar_ = 0;
};

// Under IF and IFELSE a stop is called only at some bars: wherever the
// condition holds after a bar where it did not, the stop starts again from
// the start rule instead of going on from a stop worked out over the skipped
// bars. (AND and OR leave alone only a right operand that is a call alone,
// whose truth is all they give.)
TEST_F(SteppedAgainstWholeTest, StopsUnderAConditionStartAfreshWhereTheConditionComesBack)
{
    const auto bars = RandomBars(300, 11);
    struct Case {
        const char* formula;
        double (*value)(bool taken, double stop, const KLineBar& bar);
    };
    const Case cases[] = {
        {"S:IF(C>O,SAR(10,2,20),0);", [](bool taken, double stop, const KLineBar&) { return taken ? stop : 0; }},
        {"S:IFELSE(C>O,SAR(10,2,20),-1);", [](bool taken, double stop, const KLineBar&) { return taken ? stop : -1; }},
        // IF inside an operand of AND: the operand is worked out at every
        // bar, and the stop still only where C>O.
        {"S:H>0 AND IF(C>O,SAR(10,2,20),0)<H;",
         [](bool taken, double stop, const KLineBar& b) { return stop < b.high / 100.0 ? 1.0 : 0.0; }},
        {"S:IF(C>O,SAR_KEST(10,2,20),0);", [](bool taken, double stop, const KLineBar&) { return taken ? stop : 0; }},
        {"S:IF(C>O,SAR(5,3,15)+1,SAR(8,2,20));", nullptr},
    };
    for (const Case& c : cases) {
        const std::string formula = c.formula;
        Series expected;
        if (c.value) {
            StopReference stop(bars, 100, formula.find("KEST") != std::string::npos, 10, 2, 20);
            int restarts = 0;
            for (uint32_t t = 0; t < bars.size(); ++t) {
                const bool taken = bars[t].close > bars[t].open;
                const bool before = t > 0 && bars[t - 1].close > bars[t - 1].open;
                restarts += taken && !before;
                expected.push_back(c.value(taken, taken ? stop.At(t, before) : 0, bars[t]));
            }
            ASSERT_GT(restarts, 30);
        } else {   // each branch a stop of its own, both restarting
            StopReference yes(bars, 100, false, 5, 3, 15), no(bars, 100, false, 8, 2, 20);
            for (uint32_t t = 0; t < bars.size(); ++t) {
                auto up = [&](uint32_t i) { return bars[i].close > bars[i].open; };
                const bool before = t > 0 && up(t - 1);
                expected.push_back(up(t) ? yes.At(t, before) + 1 : no.At(t, t > 0 && !before));
            }
        }
        for (bool stamped : {false, true}) {
            Stepper stepper(bars, Way::NewBarsOneByOne, stamped);
            EXPECT_SERIES_NEAR(Whole(formula, stepper.Bars(), 300)[0], expected) << formula;
        }
    }
}

// A window stepped on goes on from the running sum the calculation before
// left; when the first bar stepped is exactly the window's length on, the
// window has just filled, and the first bar's value must leave the sum.
TEST_F(SteppedAgainstWholeTest, AWindowResumedAsItFillsDropsItsOldestValue)
{
    instrument.priceDivisor = 1;
    const std::vector<int32_t> closes = {1000, 3, 7, 12, 20, 5, 9, 14, 2, 11, 6};
    const auto bars = CloseSeries(closes);
    auto mean = [&](uint32_t t, uint32_t n) {
        const uint32_t start = t + 1 >= n ? t + 1 - n : 0;
        double sum = 0;
        for (uint32_t j = start; j <= t; ++j)
            sum += closes[j];
        return sum / double(t - start + 1);
    };
    for (uint32_t n = 2; n <= 6; ++n) {
        const std::string ma = "MA(C," + std::to_string(n) + ")";
        // A column alone, a batch of two, and the call bar by bar (an IF
        // whose condition reads BARSCOUNT, which has no column form).
        for (const std::string& formula : {"X:" + ma + ";", "X:" + ma + "+MA(O," + std::to_string(n) + ")/2;",
                                          "X:IF(BARSCOUNT(C)>0," + ma + ",0);"}) {
            const double factor = formula.find("/2") != std::string::npos ? 1.5 : 1;
            CKtIndex k;
            CompileOk(k, formula);
            // The next calculation then starts two bars before the end, at bar n.
            Calc(k, bars, n + 2);
            Calc(k, bars, n + 3, true);
            for (uint32_t t = n; t < n + 3; ++t)
                EXPECT_DOUBLE_EQ(k.GetLine(0)->GetValue(t), factor * mean(t, n)) << formula << " bar " << t;
        }
    }
}

// Hidden lines that only windows of later lines read, over enough stamped
// bars that the calculation keeps just their last bars: every way of stepping
// on reads those back and gives the figures of a plain loop over the bars.
TEST_F(SteppedAgainstWholeTest, WindowsOverHiddenLinesStepToAPlainLoopsFigures)
{
    // The running sum of x over n bars: the oldest value leaves before the
    // newest enters; over the first bars the window is shorter.
    auto running = [](const Series& x, size_t n) {
        Series out(x.size());
        double sum = 0;
        for (size_t t = 0; t < x.size(); ++t) {
            if (t >= n)
                sum -= x[t - n];
            out[t] = sum += x[t];
        }
        return out;
    };
    auto each = [](size_t count, auto f) {
        Series out(count);
        for (size_t t = 0; t < count; ++t)
            out[t] = f(t);
        return out;
    };
    // Bar 0 stands before bar 0.
    auto back = [](const Series& x, size_t t, size_t n) { return x[t >= n ? t - n : 0]; };
    struct Prices {
        Series h, l, c;
    };
    const struct {
        const char* formula;
        std::function<Series(const Prices&)> figures;   // of the last line
    } cases[] = {
        {"D:=H-L;S:SUM(D,14);",
         [&](const Prices& p) { return running(each(p.c.size(), [&](size_t t) { return p.h[t] - p.l[t]; }), 14); }},
        // Read inside an argument and 200 bars back.
        {"D:=C-REF(C,1);S:SUM(IF(D>0,D,0),20)+REF(D,200);",
         [&](const Prices& p) {
             const Series d = each(p.c.size(), [&](size_t t) { return p.c[t] - back(p.c, t, 1); });
             const Series s = running(each(d.size(), [&](size_t t) { return d[t] > 0 ? d[t] : 0.0; }), 20);
             return each(d.size(), [&](size_t t) { return s[t] + back(d, t, 200); });
         }},
        // Hidden lines read a block and two blocks behind them, as DMI's are.
        {"T:=SUM(H-L,14);A:=H-REF(H,1);P:=SUM(IF(A>0,A,0),14);X:P*100/T;M:MA(X,6);",
         [&](const Prices& p) {
             const size_t n = p.c.size();
             const Series t = running(each(n, [&](size_t i) { return p.h[i] - p.l[i]; }), 14);
             const Series a = each(n, [&](size_t i) { return p.h[i] - back(p.h, i, 1); });
             const Series s = running(each(n, [&](size_t i) { return a[i] > 0 ? a[i] : 0.0; }), 14);
             const Series x = each(n, [&](size_t i) { return t[i] == 0 ? t[i] : s[i] * 100 / t[i]; });
             const Series m = running(x, 6);
             return each(n, [&](size_t i) { return m[i] * (1 / double(std::min<size_t>(i + 1, 6))); });
         }},
    };
    const std::vector<KLineBar> bars = RandomBars(7000, 23);
    for (const auto& c : cases)
        for (Way way : kWays) {
            Stepper stepper(bars, way, true);
            CKtIndex k;
            CompileOk(k, c.formula);
            stepper.Step(k, [&](CKtIndex& x, auto& b, uint32_t n, bool inc) { Calc(x, b, n, inc); });
            Prices p;
            for (const KLineBar& b : stepper.Bars()) {
                p.h.push_back(b.high / 100.0);
                p.l.push_back(b.low / 100.0);
                p.c.push_back(b.close / 100.0);
            }
            int last = 0;
            while (k.GetLine(last + 1))
                ++last;
            EXPECT_TRUE(SameValues(Values(k, last, uint32_t(bars.size())), c.figures(p))) << c.formula << ", " << Name(way);
        }
}

// A crossing fills its record with A and B from 511 bars back at the first
// bar of a calculation, and VALUEWHEN and BARSLAST would walk back over X
// there: a window inside them must go on from the figures the calculation
// before kept, not be summed afresh at each bar it is read at, or a price
// equal to the window's figure to the cent turns the other way. Each case
// turned at one of its last bars over the bars of its seed.
TEST_F(SteppedAgainstWholeTest, AWindowReadAtEarlierBarsStepsToTheWholeSum)
{
    const struct {
        const char* formula;
        unsigned seed;
    } cases[] = {
        {"L1:LONGCROSS(REF(H,2),MA(C,7),2);", 141},
        {"L1:CROSS(H*3,SUM(C,3));L2:LONGCROSS(REF(L,1)*5,SUM(O,5),3);", 36},
        {"L1:CROSS(REF(C,1),MA(H,4));L2:LONGCROSS(C,MA(O,2),1);", 55},
        {"L1:VALUEWHEN(REF(H,2)>=MA(C,7),C);", 23},
        {"L1:VALUEWHEN(H*4=SUM(C,4),1);L2:BARSLAST(H*4=SUM(C,4));", 1},
    };
    for (const auto& c : cases) {
        for (Way way : kWays) {
            for (bool stamped : {false, true}) {
                Stepper stepper(RandomBars(1100, c.seed), way, stamped);
                CKtIndex k;
                CompileOk(k, c.formula);
                stepper.Step(k, [&](CKtIndex& x, auto& b, uint32_t n, bool inc) { Calc(x, b, n, inc); });
                const auto whole = Whole(c.formula, stepper.Bars(), 1100);
                const auto stepped = Lines(k, 1100);
                for (size_t line = 0; line < whole.size(); ++line)
                    EXPECT_TRUE(SameValues(stepped[line], whole[line]))
                        << c.formula << " line " << line << ", " << Name(way) << (stamped ? ", stamped" : "");
            }
        }
    }
}

// A running total from bar 0 whose argument goes a block of bars at a time
// over stamped bars: the whole calculation against each bar in turn, and each
// way of stepping against the whole, over more bars than several blocks.
TEST_F(SteppedAgainstWholeTest, ARunningTotalOverManyBarsStepsToTheWholeValues)
{
    const char* formulas[] = {
        "OBV:SUM(IF(C>REF(C,1),V,IF(C<REF(C,1),0-V,0)),0);M:MA(OBV,30);",
        "S:SUM(C-O,0)+SUM(IF(C>O,H-L,(O-C)/3),0);T:SUM(C,0)/SUM(V,0);",
    };
    const uint32_t count = 5000;
    for (const char* formula : formulas) {
        for (bool stamped : {false, true}) {
            {
                const Stepper whole(RandomBars(count, 7), Way::NewBarsOneByOne, stamped);
                ExpectWholeIsBarByBar(formula, whole.Bars(), count, stamped ? ", stamped" : "");
            }
            ExpectSteppedIsWhole(formula, RandomBars(count, 7), stamped);
        }
    }
}

// Twins, the same call twice in one line or in two: a whole calculation
// works one out and gives the other its column; stepped on from the sum or
// state kept at the bar before, each went on from its own, one of them from
// none, and MA(C,3)=MA(C,3) turned false. Over enough bars to be made block
// by block, stamped and not.
TEST_F(SteppedAgainstWholeTest, TwinCallsStepOnAsOne)
{
    const char* formula = "A:MA(C,3)=MA(C,3);B:SUM(C-O,5)-SUM(C-O,5);G:EMA(C,4)=EMA(C,4);D:MA(C,3)-MA(C,3);"
                          "E:SMA(H,5,1)*0+MA(MA(C,3),4)=MA(MA(C,3),4);";
    ExpectEveryWayIsWhole(formula, RandomBars(2100, 17));
}

// A constant N of 2^32 truncates to 0, a window from bar 0, as each bar's
// call takes it; the block paths over stamped bars took it for a window of
// N >= 1 and gave SUM one bar, MA an infinity. Beside them N just above and
// far past the 32 bits.
TEST_F(SteppedAgainstWholeTest, WindowsOfNTruncatedPast32BitsAreWindowsFromBarZero)
{
    ExpectEveryWayIsWhole("A:C+SUM(C,4294967296);B:MA(C,4294967296)*2;D:COUNT(C>O,4294967296)+1;"
                          "E:MA(A,4294967296);F:SUM(C,4294967301)+SUM(C,3000000000);",
                          RandomBars(2100, 19));
}

// A line with nothing in it beside lines that go block by block over
// stamped bars: it has no window of its own to look at.
TEST_F(SteppedAgainstWholeTest, AnEmptyLineBesideWindowsOverManyBarsCalculates)
{
    const char* formula = "MID:MA(C,2);P:MID;();";
    for (bool stamped : {false, true}) {
        const Stepper whole(RandomBars(2100, 3), Way::NewBarsOneByOne, stamped);
        ExpectWholeIsBarByBar(formula, whole.Bars(), 2100, stamped ? ", stamped" : "");
    }
}

// A line that joins two smoothings and is smoothed again by a later line
// (MACD's DIF and DEA): the whole calculation against each bar in turn, for
// each operator that joins them, over bars stamped and not.
TEST_F(SteppedAgainstWholeTest, ASmoothedLineOfTwoSmoothingsGivesTheBarByBarValues)
{
    const char* formulas[] = {
        "DIF:EMA(C,12)-EMA(C,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2;",
        "A:EMA(C,3)+SMA(O,5,2);B:EMA(A,4);",
        "A:SMA(H,6,1)*EMA(L,4);B:SMA(A,3,1);C:A-B;",
    };
    const uint32_t count = 3000;
    for (const char* formula : formulas) {
        for (bool stamped : {false, true}) {
            const Stepper whole(RandomBars(count, 11), Way::NewBarsOneByOne, stamped);
            ExpectWholeIsBarByBar(formula, whole.Bars(), count, stamped ? ", stamped" : "");
        }
    }
}

// A window as long as the volume over a window whose length varies by bar,
// reading the line itself: an inner window from bar 0, worked out afresh at
// each bar of each outer window, went over every bar before it each time, and
// 5,000 bars took seconds instead of a few hundredths. Each line against its figures worked out by hand:
// a window of N = 0 reaches bar 0, a negative N gives 0.
TEST_F(SteppedAgainstWholeTest, AVaryingWindowOverAVaryingWindowGivesItsFiguresInTime)
{
    const uint32_t count = 5000;
    const auto bars = RandomBars(count, 9);
    std::vector<double> sums{0};   // closes summed from bar 0
    for (const KLineBar& b : bars)
        sums.push_back(sums.back() + b.close / 100.0);
    auto mean = [&](uint32_t from, uint32_t to) { return (sums[to + 1] - sums[from]) / double(to - from + 1); };
    auto start = [](uint32_t t, int64_t n) { return n == 0 || t + 1 <= n ? 0u : uint32_t(t + 1 - n); };
    struct Case {
        const char* formula;
        Outer outer;
        bool readsItself;   // the inner N is 2-E, else (V-100)/50
        bool overTheBars;   // the count of bars less E, not 2-E: longer than the bars before it
    };
    const Case cases[] = {
        {"E:MA(MA(C,2-E),V);", Ma, true},   {"E:WMA(MA(C,2-E),V);", Wma, true},
        {"E:STD(MA(C,2-E),V);", Std, true}, {"E:HHV(MA(C,(V-100)/50),V);", Hhv, false},
        {"E:SUM(MA(C,(V-100)/50),V);", Sum, false}, {"E:MA(MA(C,BARSCOUNT(C)-E),V);", Ma, true, true},
    };
    // The time is held to that of the same outer windows over an inner one
    // of constant length, which the build and the machine slow alike; a
    // window from bar 0 summed afresh took 30 to 100 times as long.
    const double plain = BestTime("E:MA(MA(C,5),V);", bars, count);
    for (const Case& c : cases) {
        CKtIndex k;
        const double seconds = TimedCalc(k, c.formula, bars, count);
        EXPECT_LT(seconds, 20 * plain + 0.05) << c.formula;
        // The periods from the values stored: a value a few units in its
        // last place off may truncate to another period. E at the bar being
        // worked out is still 0 (the first calculation).
        const Series stored = Values(k, 0, count);
        // With the period of the bar before, the window goes on over the
        // values taken at their own bars, E there still 0; with another it
        // takes them all again.
        Series e(count), x(count);
        auto inner = [&](uint32_t b, uint32_t t) {
            const double own = b < t ? stored[b] : 0;
            const double n = !c.readsItself ? (bars[b].volume - 100) / 50
                             : c.overTheBars ? count - own
                                             : 2 - own;
            return n < 0 ? 0 : mean(start(b, int64_t(n)), b);
        };
        for (uint32_t t = 0; t < count; ++t) {
            const uint32_t s = start(t, int64_t(bars[t].volume));
            const bool stepped = t > 0 && int64_t(bars[t].volume) == int64_t(bars[t - 1].volume);
            for (uint32_t b = stepped ? t : s; b <= t; ++b)
                x[b] = inner(b, t);
            e[t] = OuterFigure(c.outer, x, s, t);
        }
        EXPECT_TRUE(SameValues(stored, e, c.outer == Std ? 1e-6 : 1e-9)) << c.formula;
    }
}

// The same family where the argument does not read the line: each way of
// stepping gives the whole calculation's bits, over bars stamped and not,
// with periods of 0, fractions, NaN and ones above the ring.
TEST_F(SteppedAgainstWholeTest, VaryingWindowsFromBarZeroStepToTheWholeValues)
{
    const char* formulas[] = {
        "A:MA(MA(C,(V-100)/50),V);B:SUM(C,(V-100)/300);",
        "A:WMA(SUM(C-O,(V-100)/80),V/2);B:STD(C,IF(V<300,0,V/100));",
        "A:HHV(MA(C,IF(V<200,0.5,SQRT(0-V))),V);B:LLV(H-L,(V-100)/40);",
        "A:VARP(COUNT(C>O,(V-100)/60),V/2);B:MA(REF(C,2)+ABS(O-C),IF(V<500,V*3,V/500-0.5));",
    };
    for (const char* formula : formulas)
        ExpectEveryWayIsWhole(formula, RandomBars(700, 13));
}

// A window longer than the bars so far, as long as the volume, over a window
// whose length moves at every bar: the outer window took its argument again
// over every bar before it at each bar, and the argument, a window of a new
// length each time, summed hundreds of closes each time: 2,100 bars took
// seconds. The time is held to that of the inner windows alone; the figures
// are worked out by hand, and each way of stepping gives the whole bits.
TEST_F(SteppedAgainstWholeTest, AWindowFromBarZeroOverAMovingWindowTakesEachValueOnce)
{
    const uint32_t count = 3000;
    auto bars = RandomBars(count, 21);
    for (uint32_t i = 0; i < count; ++i)   // longer than the bars so far, never the same twice running
        bars[i].volume = 2.0 * i + 50 + (i * 7) % 11;
    std::vector<double> sums{0};
    for (const KLineBar& b : bars)
        sums.push_back(sums.back() + b.close / 100.0);
    Series x(count);   // MA(C,(V-50)/3)
    for (uint32_t b = 0; b < count; ++b) {
        const auto n = uint32_t((bars[b].volume - 50) / 3);
        const uint32_t from = n == 0 || b + 1 <= n ? 0 : b + 1 - n;
        x[b] = (sums[b + 1] - sums[from]) / double(b - from + 1);
    }
    const struct {
        const char* formula;
        Outer outer;
    } cases[] = {
        {"A:MA(MA(C,(V-50)/3),V);", Ma},   {"A:SUM(MA(C,(V-50)/3),V);", Sum}, {"A:HHV(MA(C,(V-50)/3),V);", Hhv},
        {"A:WMA(MA(C,(V-50)/3),V);", Wma}, {"A:STD(MA(C,(V-50)/3),V);", Std}, {"A:HHV(MA(C,(V-50)/3),0);", Hhv},
    };
    const double inner = BestTime("X:MA(C,(V-50)/3);", bars, count);
    for (const auto& c : cases) {
        CKtIndex k;
        const double seconds = TimedCalc(k, c.formula, bars, count);
        EXPECT_LT(seconds, 5 * inner + 0.05) << c.formula;
        Series e(count);
        for (uint32_t t = 0; t < count; ++t)
            e[t] = OuterFigure(c.outer, x, 0, t);
        EXPECT_TRUE(SameValues(Values(k, 0, count), e, c.outer == Std ? 1e-6 : 1e-9)) << c.formula;
    }
    const std::vector<KLineBar> fewer(bars.begin(), bars.begin() + 700);
    ExpectEveryWayIsWhole("A:MA(MA(C,(V-50)/3),V);B:SUM(HHV(C,(V-50)/3),V);C:WMA(SUM(C,V/5),0);", fewer);
}

// Windows whose length varies by bar over an expression of each bar's prices,
// as traders write them: each window evaluated the expression afresh at
// every one of its bars, and 5,000 bars took a second where the same windows
// over a price took a few hundredths. Each line against its figures worked
// out by hand: a window of N = 0 reaches bar 0, a fraction truncates, a
// window longer than the bars starts at bar 0.
TEST_F(SteppedAgainstWholeTest, AVaryingWindowOverAnExpressionGivesItsFiguresInTime)
{
    const uint32_t count = 5000;
    const auto bars = RandomBars(count, 21);
    auto price = [](int32_t p) { return p / 100.0; };
    auto trueRange = [&](uint32_t b) {
        const KLineBar& k = bars[b];
        const double before = price(bars[b ? b - 1 : 0].close);
        return std::max(std::max(price(k.high) - price(k.low), std::abs(price(k.high) - before)),
                        std::abs(price(k.low) - before));
    };
    enum Fold { Sum, Mean, High, Deviation, AverageDeviation };
    struct Case {
        const char* formula;
        const char* overAPrice;   // the same windows over the close
        Fold fold;
        std::function<double(uint32_t)> x, n;
    };
    const Case cases[] = {
        {"TR:SUM(MAX(MAX(H-L,ABS(H-REF(C,1))),ABS(L-REF(C,1))),SUM(V,4)*10014);", "TR:SUM(C,SUM(V,4)*10014);", Sum,
         trueRange, [](uint32_t) { return 1e9; }},
        {"N1:=(V-100)/30;A:SUM(IF(C>O,V,0),N1);", "N1:=(V-100)/30;A:SUM(C,N1);", Sum,
         [&](uint32_t b) { return bars[b].close > bars[b].open ? bars[b].volume : 0; },
         [&](uint32_t b) { return (bars[b].volume - 100) / 30; }},
        {"A:MA(C-O,BARSCOUNT(C));", "A:MA(C,BARSCOUNT(C));", Mean,
         [&](uint32_t b) { return price(bars[b].close) - price(bars[b].open); }, [&](uint32_t) { return count; }},
        {"A:HHV(MAX(H,REF(C,1)),V/7);", "A:HHV(C,V/7);", High,
         [&](uint32_t b) { return std::max(price(bars[b].high), price(bars[b ? b - 1 : 0].close)); },
         [&](uint32_t b) { return bars[b].volume / 7; }},
        {"A:STD(C-O,V/11);", "A:STD(C,V/11);", Deviation,
         [&](uint32_t b) { return price(bars[b].close) - price(bars[b].open); },
         [&](uint32_t b) { return bars[b].volume / 11; }},
        {"A:AVEDEV(H-L,V/5+0.5);", "A:AVEDEV(C,V/5+0.5);", AverageDeviation,
         [&](uint32_t b) { return price(bars[b].high) - price(bars[b].low); },
         [&](uint32_t b) { return bars[b].volume / 5 + 0.5; }},
    };
    auto timed = [&](CKtIndex& k, const char* formula) {
        CompileOk(k, formula);
        const auto began = std::chrono::steady_clock::now();
        Calc(k, bars, count);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    };
    for (const Case& c : cases) {
        // The time is held to that of the same windows over a price, which
        // the build and the machine slow alike.
        double plain = 1e9;
        for (int run = 0; run < 2; ++run) {
            CKtIndex k;
            plain = std::min(plain, timed(k, c.overAPrice));
        }
        CKtIndex k;
        const double seconds = timed(k, c.formula);
        EXPECT_LT(seconds, 3 * plain + 0.02) << c.formula;
        const int line = c.formula[1] == '1' ? 1 : 0;   // after N1:=
        Series expected(count);
        for (uint32_t t = 0; t < count; ++t) {
            const int64_t n = int64_t(c.n(t));
            const uint32_t s = n == 0 || t + 1 <= n ? 0 : uint32_t(t + 1 - n);
            const double len = t - s + 1;
            double sum = 0, squares = 0, high = c.x(s);
            for (uint32_t b = s; b <= t; ++b) {
                sum += c.x(b), squares += c.x(b) * c.x(b);
                high = std::max(high, c.x(b));
            }
            double deviations = 0;
            for (uint32_t b = s; b <= t; ++b)
                deviations += std::abs(c.x(b) - sum / len);
            const double var = len == 1 ? 0 : (len * squares - sum * sum) / (len * (len - 1));
            const double values[] = {sum, sum / len, high, var > 0 ? std::sqrt(var) : 0, deviations / len};
            expected[t] = values[c.fold];
        }
        EXPECT_TRUE(SameValues(Values(k, line, count), expected, c.fold == Deviation ? 1e-6 : 1e-9)) << c.formula;
    }
}

// Such windows where N is 0, negative, a fraction, NaN or longer than the
// bars, or read from another line: each way of stepping gives
// the whole calculation's bits, over bars stamped and not.
TEST_F(SteppedAgainstWholeTest, VaryingWindowsOverAnExpressionStepToTheWholeValues)
{
    const char* formulas[] = {
        "N1:=(V-100)/30;A:SUM(IF(C>O,V,0),N1);B:COUNT(C>REF(C,1),N1);C1:MA(C-O,IF(V<300,SQRT(0-V),V/4));",
        "A:LLV(MIN(L,REF(O,2)),IF(V>400,-V,V/7));B:WMA(H-L,V/9);C1:HHV(MAX(H,REF(C,1)),V*30);",
        "A:STD(C-O,V/11);B:STDP(H-L,IF(V<200,-1,V/13));C1:VAR(ABS(C-O),V/6-20);D:VARP(C+O,V*3);",
        "A:AVEDEV(H-L,V/5);B:DEVSQ(C-O,IF(V<150,0,V/7+0.5));C1:MA(H-L,693);D:MA(C-O,V*2);",
    };
    for (const char* formula : formulas)
        ExpectEveryWayIsWhole(formula, RandomBars(700, 23));
}

// A small formula generator: lines that read each other (with `readsItself`
// also the line being defined), smoothing of smoothing, every function that
// keeps a record between bars, alone and under IF, IFELSE, AND and OR.
class FormulaMaker {
public:
    explicit FormulaMaker(unsigned seed, bool readsItself = false) : rng_(seed), readsItself_(readsItself) {}

    std::string Formula()
    {
        lines_.clear();
        std::string text;
        const int count = 2 + Pick(3);
        for (int i = 0; i < count; ++i) {
            const std::string name = "L" + std::to_string(i);
            if (readsItself_)
                lines_.push_back(name);
            text += name + (Pick(4) == 0 ? ":=" : ":") + Value(3) + ";";
            if (!readsItself_)
                lines_.push_back(name);
        }
        return text;
    }

private:
    int Pick(int n) { return int(rng_() % unsigned(n)); }
    std::string N(int low, int high) { return std::to_string(low + Pick(high - low + 1)); }

    std::string Leaf()
    {
        static const char* prices[] = {"C", "O", "H", "L", "V/100", "(H+L)/2"};
        if (!lines_.empty() && Pick(3) == 0)
            return lines_[size_t(Pick(int(lines_.size())))];
        return prices[Pick(6)];
    }

    std::string Condition(int depth)
    {
        switch (depth > 0 ? Pick(5) : 0) {
        case 1: return "(" + Condition(depth - 1) + " AND " + Condition(depth - 1) + ")";
        case 2: return "(" + Condition(depth - 1) + " OR " + Condition(depth - 1) + ")";
        case 3: return "CROSS(" + Value(depth - 1) + "," + Value(depth - 1) + ")";
        case 4: return "LONGCROSS(" + Value(depth - 1) + "," + Value(depth - 1) + "," + N(1, 4) + ")";
        default: return Pick(2) ? "C>O" : "(" + Value(depth - 1) + ">" + Value(depth - 1) + ")";
        }
    }

    std::string Value(int depth)
    {
        if (depth <= 0)
            return Leaf();
        const std::string x = Value(depth - 1);
        switch (Pick(24)) {
        case 0: return "EMA(" + x + "," + N(1, 8) + ")";
        case 1: return "SMA(" + x + "," + N(2, 8) + ",1)";
        case 2: return "DMA(" + x + ",0." + N(1, 9) + ")";
        case 3: return "MA(" + x + "," + N(0, 8) + ")";
        case 4: return "SUM(" + x + "," + N(0, 6) + ")";
        case 5: return "HHV(" + x + "," + N(0, 7) + ")";
        case 6: return "LLV(" + x + "," + N(0, 7) + ")";
        case 7: return "WMA(" + x + "," + N(1, 6) + ")";
        case 8: return "STD(" + x + "," + N(2, 6) + ")";
        case 9: return "AVEDEV(" + x + "," + N(2, 5) + ")";
        case 10: return "COUNT(" + Condition(depth - 1) + "," + N(0, 6) + ")";
        case 11: return "VALUEWHEN(" + Condition(depth - 1) + "," + x + ")";
        case 12: return "BARSLAST(" + Condition(depth - 1) + ")";
        case 13: return "BARSSINCE(" + Condition(depth - 1) + ")";
        case 14: return "REF(" + x + "," + N(0, 3) + ")";
        case 15: return "SAR(" + N(2, 10) + ",2,20)";
        case 16: return "SAR_KEST(" + N(2, 10) + ",3,20)";
        case 17: return "IF(" + Condition(depth - 1) + "," + x + "," + Value(depth - 1) + ")";
        case 18: return "IFELSE(" + Condition(depth - 1) + "," + x + ",0)";
        case 19: return "(" + Condition(depth - 1) + " AND " + x + ")";
        case 20: return "(" + Condition(depth - 1) + " OR " + x + ")";
        case 21: return "(" + x + "-" + Value(depth - 1) + ")";
        case 22: return "EMA(EMA(" + x + "," + N(2, 6) + ")," + N(2, 6) + ")";
        default: return "SMA(MA(" + x + "," + N(2, 5) + ")," + N(2, 6) + ",1)";
        }
    }

    std::mt19937 rng_;
    bool readsItself_;
    std::vector<std::string> lines_;
};

// Generated formulas over bars past the engine's blocks: the whole
// calculation against each bar evaluated in turn, and each way of stepping
// against the whole calculation, over bars a store stamps and bars it does not;
// then formulas whose lines may also read themselves.
// A window's running sum that a skipped bar made start afresh differs from
// the column's in its last bits only; a stepped one gives the whole's bits.
TEST_F(SteppedAgainstWholeTest, GeneratedFormulasGiveOneValueHoweverTheBarIsReached)
{
    FormulaMaker maker(20261215), readingItself(20261216, true);
    for (int round = 0; round < 96; ++round) {
        const std::string formula = (round < 48 ? maker : readingItself).Formula();
        const bool stamped = round % 2 == 1;
        const size_t count = round % 3 == 0 ? 1100 : 300;
        const auto bars = RandomBars(count, unsigned(round) + 1);
        {
            const Stepper whole(bars, Way::NewBarsOneByOne, stamped);
            ExpectWholeIsBarByBar(formula, whole.Bars(), uint32_t(count),
                                  std::string(stamped ? ", stamped" : "") + ", " + std::to_string(count) + " bars",
                                  1e-12);
        }
        ExpectSteppedIsWhole(formula, bars, stamped);
    }
}

} // namespace

// A line that reads its own values inside the argument of a window whose
// length moves (here V, longer than the bars so far and never the same twice
// running): the window went over its argument afresh at every bar, and 2,100
// bars took seconds. Each line against the per-bar definition worked out
// here: at bar t the argument at an earlier bar s reads the line's final
// values, and at t itself the line's value not yet set (0 in a whole
// calculation). Prices are whole numbers, so every figure is exact and the
// values must agree to the bit.
TEST_F(SteppedAgainstWholeTest, AWindowOverALineReadingItselfKeepsTheArgumentItHadAtEachBar)
{
    instrument.priceDivisor = 1;
    const uint32_t count = 60;
    auto bars = RandomWalkBars(count, 9, 1000, 30, 20, 25);
    for (uint32_t i = 0; i < count; ++i)
        bars[i].volume = 100.0 + 2 * i;
    auto c = [&](int64_t b) { return double(bars[size_t(std::max<int64_t>(b, 0))].close); };
    using Line = std::function<double(int64_t)>;   // a line's value at a bar the argument reads
    // A window of n bars up to bar s (from bar 0 while it is longer).
    auto window = [](int64_t s, int64_t n, auto f) {
        std::vector<double> v;
        for (int64_t j = std::max<int64_t>(0, s - n + 1); j <= s; ++j)
            v.push_back(f(j));
        return v;
    };
    auto sum = [](const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); };
    auto high = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
    enum Fold { Sum, High, Low, Count };
    struct Case {
        const char* formula;
        Fold fold;
        std::function<double(int64_t s, const Line& e)> x;
    };
    const Case cases[] = {
        {"E:SUM(HHV(C-E,3),V);", Sum, [&](int64_t s, const Line& e) { return high(window(s, 3, [&](int64_t j) { return c(j) - e(j); })); }},
        {"E:COUNT(C>REF(C,1)+E/100,V);", Count, [&](int64_t s, const Line& e) { return c(s) > c(s - 1) + e(s) / 100 ? 1.0 : 0.0; }},
        {"E:LLV(REF(C,1)-E,V);", Low, [&](int64_t s, const Line& e) { return c(s - 1) - e(s); }},
        {"E:SUM(COUNT(C>E,4),V);", Sum, [&](int64_t s, const Line& e) { return sum(window(s, 4, [&](int64_t j) { return c(j) > e(j) ? 1.0 : 0.0; })); }},
        {"E:HHV(REF(C,1)-REF(E,1)/2,V);", High, [&](int64_t s, const Line& e) { return c(s - 1) - e(std::max<int64_t>(s - 1, 0)) / 2; }},
        // The inner window has a length only where the line is not yet set:
        // its sums there go on from one bar's to the next's.
        {"E:SUM(SUM(C,4-E),V);", Sum, [&](int64_t s, const Line& e) {
             const double n = std::trunc(4 - e(s));
             return n < 0 ? 0.0 : sum(window(s, n == 0 ? s + 1 : int64_t(n), c));
         }},
        // Inner windows that do not reach bar 0, their length moving from
        // one bar to the next, over an argument of prices and the line.
        {"E:SUM(HHV(C-E,MOD(C,3)+2),V);", Sum, [&](int64_t s, const Line& e) {
             return high(window(s, int64_t(c(s)) % 3 + 2, [&](int64_t j) { return c(j) - e(j); }));
         }},
        {"E:SUM(SUM(C-E/4,MOD(C,3)+2),V);", Sum, [&](int64_t s, const Line& e) {
             return sum(window(s, int64_t(c(s)) % 3 + 2, [&](int64_t j) { return c(j) - e(j) / 4; }));
         }},
        {"E:SUM(LLV(MAX(REF(C,1)-E,REF(E,2)),MOD(C,3)+2),V);", Sum, [&](int64_t s, const Line& e) {
             const auto v = window(s, int64_t(c(s)) % 3 + 2, [&](int64_t j) {
                 return std::max(c(j - 1) - e(j), e(std::max<int64_t>(j - 2, 0)));
             });
             return *std::min_element(v.begin(), v.end());
         }},
    };
    for (const auto& k : cases) {
        Series expected(count);
        for (int64_t t = 0; t < count; ++t) {
            const Line e = [&](int64_t b) { return b < t ? expected[size_t(b)] : 0.0; };
            const auto v = window(t, t + 1, [&](int64_t s) { return k.x(s, e); });
            const double values[] = {sum(v), high(v), *std::min_element(v.begin(), v.end()),
                                     double(std::count_if(v.begin(), v.end(), [](double x) { return x != 0; }))};
            expected[size_t(t)] = values[k.fold];
        }
        CKtIndex whole;
        CompileOk(whole, k.formula);
        Calc(whole, bars);
        EXPECT_TRUE(SameValues(Values(whole, 0, count), expected)) << k.formula;
    }
    // Lines that read each other, one of them itself.
    CKtIndex lines;
    CompileOk(lines, "A:SUM(C,2);E:HHV(SUM(A-E,3),V)/2;B:COUNT(E>A,V);");
    Calc(lines, bars);
    Series a(count), e(count), b(count);
    for (int64_t t = 0; t < count; ++t) {
        a[size_t(t)] = sum(window(t, 2, c));
        const Line self = [&](int64_t j) { return j < t ? e[size_t(j)] : 0.0; };
        e[size_t(t)] = high(window(t, t + 1, [&](int64_t s) {
                           return sum(window(s, 3, [&](int64_t j) { return a[size_t(j)] - self(j); }));
                       })) / 2;
    }
    for (int64_t t = 0; t < count; ++t)
        b[size_t(t)] = sum(window(t, t + 1, [&](int64_t s) { return e[size_t(s)] > a[size_t(s)] ? 1.0 : 0.0; }));
    EXPECT_TRUE(SameValues(Values(lines, 0, count), a));
    EXPECT_TRUE(SameValues(Values(lines, 1, count), e));
    EXPECT_TRUE(SameValues(Values(lines, 2, count), b));
    // Stepped on, a line that reads its own earlier values alone gives the
    // whole calculation's, its value not yet set at the new bars unread.
    for (const char* formula : {"E:HHV(REF(C,1)-REF(E,1)/2,V);", "E:SUM(REF(C,1)-REF(E,1),V)/2;"})
        for (bool stamped : {false, true})
            ExpectSteppedIsWhole(formula, bars, stamped);
}

// A line that reads its own value at the bar being worked out finds there
// what a new series holds, 0, however the bar is reached: in a first whole
// calculation, in the same indicator calculated whole again (which found the
// values of the calculation before there, so that every calculation moved
// the figures on), and stepped on over new bars, a changed last bar or a bar
// after a gap (which found them at the bars worked out again). Its values at
// earlier bars are the ones worked out. Two lines against figures worked out
// here; every formula against each bar evaluated in turn and each way against
// a fresh whole calculation, to the bit, with lines after it that read it,
// hidden or drawn.
TEST_F(SteppedAgainstWholeTest, ALineReadingItsValueAtItsOwnBarFindsZeroThereHoweverTheBarIsReached)
{
    const auto bars = RandomBars(300, 17);
    const uint32_t count = uint32_t(bars.size());
    Series close(count), mean(count);
    double sum = 0;
    for (uint32_t t = 0; t < count; ++t) {
        close[t] = bars[t].close / 100.0;
        mean[t] = (sum + close[t]) / (t + 1);   // the window's X at t is C - 0
        sum += close[t] - mean[t];
    }
    Series twice(count);
    std::transform(close.begin(), close.end(), twice.begin(), [](double c) { return 2 * c; });
    const struct {
        const char* formula;
        int line;
        const Series& figures;
    } worked[] = {
        {"E:C-E;", 0, close},
        {"E:=C-E;F:E*2;", 1, twice},
        {"E:MA(C-E,BARPOS);", 0, mean},
    };
    for (const auto& w : worked) {
        for (Way way : kWays) {
            Stepper stepper(bars, way, false);
            CKtIndex k;
            CompileOk(k, w.formula);
            stepper.Step(k, [&](CKtIndex& x, auto& b, uint32_t n, bool inc) { Calc(x, b, n, inc); });
            EXPECT_TRUE(SameValues(Values(k, w.line, count), w.figures, 1e-13)) << w.formula << ", " << Name(way);
        }
        ExpectEveryWayIsWhole(w.formula, bars);
    }
    const char* formulas[] = {
        "E:SUM(SUM(C-E/2,4),V)/5;",
        "E:WMA(EMA(C-E,3),V);",
        "E:REF(E,1)/2+C-E;",
        "A:MA(C,5);E:=SMA(A-E/2,4,1)+HHV(C-E,5);F:SUM(E,3)-STD(E,4);",
        "E:IF(C>O,E+1,DMA(C-E/2,0.3));G:COUNT(E>C,0);",
        "E:MA(C,5)-E;F:EMA(C-F,3)+E;",
        // A level held from bar to bar, and a window over it.
        "X:IF(C>REF(X,1)*1.01,C,IF(C<REF(X,1)*0.99,C,REF(X,1)));M:MA(X,5);",
        "E:MAX(REF(E,1),C)-E/2+REF(EMA(C-E,3),1);",
        // Calls that keep a record from bar to bar, over the line as it was
        // at each bar: a step that took them up afresh read its final values.
        "E:SMA(C-E/2,4,1);", "E:EMA(C-E,3);", "E:DMA(C-E/2,0.3);", "E:HHV(C-E,5);", "E:SUM(C-E,3);",
        "E:MA(C-E,3);", "E:COUNT(C>E,3);", "E:BARSLAST(C>E);", "E:CROSS(C,E);", "E:VALUEWHEN(C>O,C-E);",
        // The same calls over the line's earlier values only, which a step
        // takes up from the end: REF before the first bar reads the first.
        "E:SUM(C-REF(E,1),0);", "E:HHV(REF(C,1)-REF(E,1)/2,5);", "E:EMA(C-REF(E,2)/2,3);",
        "E:MA(C-REF(E,1),BARPOS);", "E:SMA(C-REF(E,1)/3,4,1);", "E:BARSLAST(REF(E,1)>C)+C;",
        "E:COUNT(REF(E,1)>C,0)+C;", "E:DMA(C-REF(E,1)/2,0.3);", "E:SUM(REF(E,1),3)/4+C;",
    };
    for (const char* formula : formulas)
        ExpectEveryWayIsWhole(formula, bars);
}

// Such windows over 2,100 bars, against the same windows over an argument
// that reads the bars alone, and a nest of them: a fresh argument at every
// bar took a tenth of a second for one window and a minute for the nest.
TEST_F(SteppedAgainstWholeTest, AWindowOverALineReadingItselfEndsInTime)
{
    const uint32_t count = 2100;
    auto bars = RandomBars(count, 21);
    for (uint32_t i = 0; i < count; ++i)
        bars[i].volume = 100.0 + i;
    const struct {
        const char* formula;
        const char* overTheBars;
    } cases[] = {
        {"E:MA(MA(-C,4-E),V);", "X:MA(MA(-C,4-C),V);"},
        {"E:SUM(HHV(C-E,3),V)/3;", "X:SUM(HHV(C-O,3),V)/3;"},
        {"E:COUNT(MA(C,3)>E,V)+E/2;", "X:COUNT(MA(C,3)>O,V)+O/2;"},
    };
    // Held as the windows from bar 0 above are. Under the sanitizers the copies of the calls'
    // records at the line's bar cost more than the windows over the bars do, by as much as the
    // fresh arguments cost: there only the nest tells the two apart.
#if !defined(__SANITIZE_ADDRESS__)
    for (const auto& c : cases)
        EXPECT_LT(BestTime(c.formula, bars, count), 20 * BestTime(c.overTheBars, bars, count) + 0.05) << c.formula;
#else
    (void)cases;
#endif
    // The nests, the last two with inner lengths that turn negative once the line is set; over
    // whole prices those lengths turn back and forth, and the inner calls are looked up again
    // the bar after the line's bar before. There the copies of the calls' records at the line's
    // bars are many: under the sanitizers on a full machine they took 3-6 s (the divided
    // prices' nests up to 3.4 s), where a fresh argument at every bar takes minutes.
#if !defined(__SANITIZE_ADDRESS__)
    const double limit = 2.0;
#else
    const double limit = 20.0;
#endif
    for (uint32_t divisor : {100u, 1u}) {
        instrument.priceDivisor = divisor;
        for (const char* nest : {"E:MA(MA(MA(MA(-C,5-E),V)-C,4-E),V);", "E:-MA(MA(MA(-C,4-E),V)-C,V);",
                                 "E:-MA(MA(MA(MA(-C,5-E),V)-C,4-E),V);"})
            EXPECT_LT(BestTime(nest, bars, count), limit) << nest << ", prices divided by " << divisor;
    }
    // Windows as long as the line: at its bar 0, from bar 0 on. Calculated
    // again, they were as long as the values of the calculation before
    // there, and took seconds under the sanitizers.
    instrument.priceDivisor = 100;
    CKtIndex again;
    const double first = TimedCalc(again, "B:(C-MA(2,C))/MA(MA(C,50)-MA(05,B)-MA(C,05)/121103,B)*204;", bars, count);
    double later = 1e9;
    for (int run = 0; run < 2; ++run) {
        const auto began = std::chrono::steady_clock::now();
        Calc(again, bars, count);
        later = std::min(later, std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    }
    EXPECT_LT(later, 4 * first + 0.05);
}

// The same over prices in hundredths, where a window's running sum and one
// summed afresh may differ in the last bits, and inner windows that go on
// from bar to bar: the whole calculation against each bar evaluated in turn
// through the calls as they stand, the line's value stored at each bar (and
// 0 before, as in a whole calculation). The nests whose inner lengths turn
// negative once the line is set (a call skipped at the first bars of a loop
// and looked up again at the line's bar) over fewer bars: evaluated bar by bar
// they take every inner argument afresh. Outer windows of BARPOS bars, over
// bars where the value at the line's bar hands an inner window the values of
// an earlier bar and then steps it on (prices in hundredths), and where a
// call's record was last left by an inner window's run within the value at
// an earlier line's bar, not by a loop over the bars before (whole prices).
TEST_F(SteppedAgainstWholeTest, AWindowOverALineReadingItselfIsEachBarEvaluatedInTurn)
{
    const struct {
        const char* formula;
        uint32_t count;
        unsigned seed = 13;
        uint32_t divisor = 100;
    } cases[] = {
        {"E:MA(MA(C-E,5),V);", 300},
        {"E:SUM(SUM(C-E/2,4),V)/5;", 300},
        {"E:WMA(EMA(C-E,3),V);", 300},
        {"E:HHV(MA(C-E,3)+SUM(C,4-E),V);", 300},
        {"E:MA(MA(MA(MA(-C,5-E),V)-C,4-E),V);", 300},
        {"E:MA(IF(C>O,SUM(C-E,3),E),V);", 300},
        {"E:-MA(MA(MA(-C,4-E),V)-C,V);", 120},
        {"E:-MA(MA(MA(MA(-C,5-E),V)-C,4-E),V);", 120},
        {"E:-SUM(HHV(MA(-C,4-E),V)-C,V)/3;", 120},
        {"E:-WMA(0-MA(MA(MA(REF(C,1)-E,2+E/100)-C,3)+E/3,5-E),BARPOS);", 120, 3},
        {"E:1-MA(HHV(0-WMA(MA(0-0-C-E/2,2+E/100)+E/3,4-E),BARPOS)-C,BARPOS);", 120, 34, 1},
    };
    for (const auto& c : cases) {
        auto bars = RandomBars(c.count, c.seed);
        for (uint32_t i = 0; i < c.count; ++i)
            bars[i].volume = 100.0 + i;
        instrument.priceDivisor = c.divisor;
        EXPECT_TRUE(WholeIsEachBarInTurn(c.formula, bars)) << c.formula;
    }
}

// Windows from bar 0 over a line reading itself take their figures on from
// the bar before, in the order a fold from bar 0 takes the values: the same
// values, where folding them all again at every bar was quadratic in the bars.
TEST_F(SteppedAgainstWholeTest, WindowsFromBarZeroOverALineReadingItselfFoldInTime)
{
    const char* formulas[] = {"E:HHV(REF(C,1)-REF(E,1)/2,V);", "E:LLV(C-REF(E,1)/3,V);", "E:WMA(C-E/3,V);",
                              "E:VAR(C-E/4,V);", "E:COUNT(C>E+O/2,V);"};
    for (uint32_t count : {300u, 20000u}) {
        auto bars = RandomBars(count, 41);
        for (uint32_t i = 0; i < count; ++i)
            bars[i].volume = 100.0 + i;
        instrument.priceDivisor = 100;
        if (count < 1000) {
            for (const char* formula : formulas)
                EXPECT_TRUE(WholeIsEachBarInTurn(formula, bars)) << formula;
            continue;
        }
#if !defined(__SANITIZE_ADDRESS__)
        const double plain = BestTime("E:MA(C-E/2,V);", bars, count);
        for (const char* formula : formulas)
            EXPECT_LT(BestTime(formula, bars, count), 10 * plain + 0.03) << formula;
#endif
    }
}

// Nests of windows over a line reading itself, made at random from windows of
// constant, moving and self-read lengths over arguments that read the line,
// over prices that repeat and prices that walk, with volumes that grow (the
// windows reach bar 0) and volumes of a few bars.
TEST_F(SteppedAgainstWholeTest, GeneratedNestsOverALineReadingItselfAreEachBarEvaluatedInTurn)
{
    std::mt19937 random(1);
    auto pick = [&](std::initializer_list<const char*> from) { return std::string(from.begin()[random() % from.size()]); };
    std::function<std::string(int)> nest = [&](int depth) {
        if (depth == 0)
            return pick({"C", "0-C", "C-E", "E", "C-O", "0-C-E/2", "REF(C,1)-E"});
        const std::string inner = nest(depth - 1);
        std::string x;
        for (char ch : pick({"%", "%-C", "0-%", "%+E/3", "%-O"}))
            x += ch == '%' ? inner : std::string(1, ch);
        const std::string n = pick({"V", "V", "4-E", "5-E", "3", "0", "E", "IF(C>O,V,3)", "2+E/100", "V-E", "BARPOS"});
        const std::string f = pick({"MA", "MA", "MA", "SUM", "HHV", "LLV", "COUNT", "WMA", "EMA"});
        return f + "(" + x + (f == "COUNT" ? ">E" : "") + "," + n + ")";
    };
    for (int round = 0; round < 150; ++round) {
        const std::string formula = "E:" + pick({"", "-", "1-"}) + nest(2 + int(random() % 3)) + ";";
        const uint32_t count = 40 + random() % 60;
        std::vector<KLineBar> bars;
        if (random() % 2) {
            bars.resize(count);
            for (uint32_t i = 0; i < count; ++i) {
                bars[i].open = int32_t(1000 + i * 3 % 17);
                bars[i].close = int32_t(1000 + i * 5 % 23 + i % 97);
                bars[i].high = std::max(bars[i].open, bars[i].close) + 5;
                bars[i].low = std::min(bars[i].open, bars[i].close) - 5;
                bars[i].volume = 100.0 + i;
            }
        } else {
            bars = RandomBars(count, unsigned(random()));
            for (uint32_t i = 0; i < count; ++i)
                bars[i].volume = random() % 3 ? 100.0 + i : double(random() % 5);
        }
        instrument.priceDivisor = random() % 2 ? 100 : 1;
        EXPECT_TRUE(WholeIsEachBarInTurn(formula, bars)) << formula << ", round " << round;
    }
}
