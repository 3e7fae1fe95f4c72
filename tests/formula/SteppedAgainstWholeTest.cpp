// A chart steps its indicators on as bars arrive or its last bar changes, and
// the engine works lines out column by column where it can: whatever way a
// bar is reached, its value must be the one the whole calculation gives, and
// that one the value of evaluating each bar in turn.
#include "FormulaFixture.h"

#include "formula/KtBarStamp.h"

#include <random>

namespace {

using Series = std::vector<double>;

class SteppedAgainstWholeTest : public FormulaTest {
protected:
    SteppedAgainstWholeTest() { instrument.priceDivisor = 100; }

    static std::vector<KLineBar> RandomBars(size_t count, unsigned seed)
    {
        std::mt19937 rng(seed);
        std::vector<int32_t> closes;
        int32_t price = 1000;
        for (size_t i = 0; i < count; ++i) {
            price = std::max(100, price + int32_t(rng() % 61) - 30);
            closes.push_back(price);
        }
        auto bars = CloseSeries(closes);
        for (KLineBar& b : bars) {
            b.open = b.close + int32_t(rng() % 41) - 20;
            b.high = std::max(b.open, b.close) + int32_t(rng() % 25);
            b.low = std::min(b.open, b.close) - int32_t(rng() % 25);
            b.volume = double(100 + rng() % 900);
        }
        return bars;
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
    // calls' own records: the calling protocol as it stands, no columns.
    std::vector<Series> BarByBar(CKtIndex& k, const std::vector<KLineBar>& bars, uint32_t count)
    {
        std::vector<Series> lines;
        for (int i = 0; CKtIndexVariable* line = k.GetLine(i); ++i) {
            if (!IsDoubleStyle(line->style))
                continue;
            CKtIndexCalcContext ctx{};
            ctx.periodKind = 7;
            ctx.periodLength = 1;
            std::strcpy(ctx.code, code.c_str());
            ctx.instrument = &instrument;
            ctx.bars = bars.data();
            ctx.barCount = count;
            ctx.priceDivisor = instrument.priceDivisor;
            ctx.indicator = &k;
            ctx.passSerial = TakePassSerial();
            k.current = line;
            Series values;
            for (ctx.barIndex = 0; ctx.barIndex < count; ++ctx.barIndex)
                values.push_back(line->expression->Evaluate(&ctx));
            k.current = nullptr;
            lines.push_back(values);
        }
        return lines;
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

// The ways a chart brings an indicator to its last bar after a whole
// calculation over fewer bars (or over the bars as they were).
enum class Way { NewBarsOneByOne, SeveralNewBarsAtOnce, ChangedLastBar, BarAfterATimeGap };
constexpr Way kWays[] = {Way::NewBarsOneByOne, Way::SeveralNewBarsAtOnce, Way::ChangedLastBar,
                         Way::BarAfterATimeGap};
const char* Name(Way way)
{
    switch (way) {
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

// The formulas: a nested smoothing beside a line that smooths the
// price the nested one reads, and the same through a variable; and lines that
// are the same call. The stepped lines were another line's values or read a
// price column not yet filled.
TEST_F(SteppedAgainstWholeTest, NestedSmoothingBesideOtherLinesStepsToTheWholeValues)
{
    const char* formulas[] = {
        "E:EMA(C,3);A:EMA(MA(C,5),6);",
        "E1:=EMA(C,3);A:E1-EMA(MA(C,5),6);",
        "A:MA(C,5);B:MA(C,5);",
        "A:SMA(C,5,1);B:SMA(MA(H,3),4,1)+EMA(EMA(C,3),2);",
        "M:=MA(C,5);E:EMA(C,3);A:EMA(M,6);B:EMA(EMA(M,6),6);",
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
}

} // namespace
