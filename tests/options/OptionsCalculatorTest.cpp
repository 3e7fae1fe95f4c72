/*
 * Checks how OptionsCalculator takes option codes apart and turns prices, strike and ratio into
 * figures, against the markets the fixture loads. Codes can be parsed as soon as Load() has filled
 * the tables, while the figures need the option records that Built() makes. From there a test
 * writes prices or record fields and calls a getter, which reports success by its bool and the
 * figure through its reference argument. Expected figures are in units, although prices and
 * strikes are stored as scaled integers.
 */
#include "options/OptionFigures.h"
#include "options/OptionMarkets.h"

#include <cmath>

using namespace options_fixture;

namespace {

using Parts = std::vector<std::string>;

TEST_F(OptionMarketTest, CodesAreTakenApartByEachExchangesForm)
{
    // Load() alone is enough here: the parsers and lookups work from the code text and the
    // instrument tables, so no option records are built.
    Load();
    OptionsCalculator& c = Calc();
    using Parser = Parts (OptionsCalculator::*)(STKPTR) const;
    // Member pointers let one loop drive the four parsers. A filled row lists contract, type
    // letter and strike text in that order; an empty one means that the parser refuses the code.
    // Some rows hand a parser a code of another exchange's form, such as the dashed dce option 4
    // given to the infix parser.
    const struct {
        Parser parse;
        STKPTR option;
        Parts parts;
    } cases[] = {
        // Type first: the type is upper case, the strike text runs one character on.
        {&OptionsCalculator::ParseLeadingTypeCode, At(kShfe, 1), {"cu1409", "C", "2800c"}},
        {&OptionsCalculator::ParseLeadingTypeCode, At(kShfe, 2), {"cu1409", "P", "2900c"}},
        {&OptionsCalculator::ParseLeadingTypeCode, At(kShfe, 3), {}},
        {&OptionsCalculator::ParseLeadingTypeCode, At(kShfe, 4), {}}, // cu1412 is listed nowhere
        {&OptionsCalculator::ParseLeadingTypeCode, At(kShfe, 0), {}},
        // Dashed: exactly three parts and a listed underlying.
        {&OptionsCalculator::ParseDashedCode, At(kDce, 4), {"m1409", "C", "2800"}},
        {&OptionsCalculator::ParseDashedCode, At(kDce, 12), {}},
        {&OptionsCalculator::ParseDashedCode, At(kDce, 10), {}},
        {&OptionsCalculator::ParseDashedCode, At(kShfe, 1), {}},
        // Letter between digits, case kept; two characters must follow it.
        {&OptionsCalculator::ParseInfixTypeCode, At(kCzce, 1), {"SR409", "C", "5000"}},
        {&OptionsCalculator::ParseInfixTypeCode, At(kCzce, 2), {"SR409", "p", "5100"}},
        {&OptionsCalculator::ParseInfixTypeCode, At(kCzce, 3), {}},
        {&OptionsCalculator::ParseInfixTypeCode, At(kCzce, 4), {}},
        {&OptionsCalculator::ParseInfixTypeCode, At(kDce, 4), {}},
        // Index options: IO or HO and a digit, in either case.
        {&OptionsCalculator::ParseIndexOptionCode, At(kCffex, 1), {"IO1409", "C", "2200"}},
        {&OptionsCalculator::ParseIndexOptionCode, At(kCffex, 5), {"io1409", "c", "2300"}},
        {&OptionsCalculator::ParseIndexOptionCode, At(kCffex, 4), {}},
        {&OptionsCalculator::ParseIndexOptionCode, At(kCffex, 0), {}},
        {&OptionsCalculator::ParseIndexOptionCode, At(kSh, 1), {}}, // no trade code at all
    };
    for (const auto& k : cases)
        EXPECT_EQ((c.*k.parse)(k.option), k.parts) << GetCodeRecord(k.option)->code;

    // An index option and its underlying are listed on different markets, so this lookup crosses
    // from kCffex to kSh: IO leads to instrument 1, HO to instrument 2. The infix and leading-type
    // lookups below stay within one market.
    EXPECT_EQ(c.UnderlyingFromIndexOptionCode(At(kCffex, 1)), GetCodeRecord(At(kSh, 1)));
    EXPECT_EQ(c.UnderlyingFromIndexOptionCode(At(kCffex, 3)), GetCodeRecord(At(kSh, 2)));
    EXPECT_EQ(c.UnderlyingFromIndexOptionCode(At(kCffex, 4)), nullptr);
    EXPECT_EQ(c.UnderlyingFromInfixTypeCode(At(kCzce, 2)), GetCodeRecord(At(kCzce, 0)));
    EXPECT_EQ(c.UnderlyingFromLeadingTypeCode(At(kShfe, 2)), GetCodeRecord(At(kShfe, 0)));
    // A lookup finds nothing when its parser refuses the code: this option has the infix form, not
    // three dashed parts.
    EXPECT_EQ(c.UnderlyingFromDashedCode(At(kCzce, 1)), nullptr);
}

// The shfe options: a call and a put on cu1409, prices scaled by 10.
class FigureTest : public OptionMarketTest {
protected:
    void SetUp() override
    {
        OptionMarketTest::SetUp();
        // Set() dereferences the result of GetOptionsData() without a check, so the records have
        // to exist before a test body runs.
        Built();
        call = At(kShfe, 1); // handles take their group from the loaded table
        put = At(kShfe, 2);
    }
    // S, V and K in units, R the ratio.
    void Set(STKPTR option, double s, double v, double k, int32_t ratio)
    {
        // The price S goes to cu1409 whichever option is passed, so the helper fits only options
        // on that contract. Stored prices are integers, hence the rounding: 0.5 becomes 5 and 3600
        // becomes 36000.
        SetPrices(At(kShfe, 0), static_cast<int32_t>(std::lround(s * 10)));
        SetPrices(option, static_cast<int32_t>(std::lround(v * 10)));
        // Strike and ratio are overwritten in the live record and replace what the code gave,
        // 28000 for the call. Delta is left as it was.
        OptionsData& r = *GetOptionsDataCenter()->GetOptionsData(option);
        r.strike = static_cast<int32_t>(std::lround(k * 10));
        r.exerciseRatio = ratio;
    }
    STKPTR call;
    STKPTR put;
};

TEST_F(FigureTest, FiguresFromPricesStrikeAndRatio)
{
    // Raw value is S - K for a call and K - S for a put; intrinsic is the same cut off at 0, and
    // moneyness is its sign. Time value is V less intrinsic, also cut off at 0: in the third row
    // 60 - 100 gives 0. Leverage is S / (V * R), so 10 / (0.5 * 10) = 2. Premium sets K + V / R
    // for a call, or K - V / R for a put, against S: for the call with K 9, 9.05 / 10 - 1 gives
    // -9.5 percent.
    const struct {
        bool isCall;
        double s, v, k;
        int32_t r;
        double raw, intrinsic, time, leverage, premium;
        int moneyness;
    } cases[] = {
        {true, 3500, 150, 3600, 1, -100, 0, 150, 3500.0 / 150, (3750.0 / 3500 - 1) * 100, -1},
        {false, 3500, 150, 3600, 1, 100, 100, 50, 3500.0 / 150, (1 - 3450.0 / 3500) * 100, 1},
        {false, 3500, 60, 3600, 1, 100, 100, 0, 3500.0 / 60, (1 - 3540.0 / 3500) * 100, 1},
        {true, 3600, 150, 3600, 1, 0, 0, 150, 24, (3750.0 / 3600 - 1) * 100, 0},
        {true, 10, 0.5, 10, 10, 0, 0, 0.5, 2, 0.5, 0},
        {false, 10, 0.5, 10, 10, 0, 0, 0.5, 2, 0.5, 0},
        {true, 10, 0.5, 9, 10, 1, 1, 0, 2, -9.5, 1},
        {false, 10, 0.5, 9, 10, -1, 0, 0.5, 2, 10.5, -1},
    };
    for (const auto& k : cases) {
        const STKPTR o = k.isCall ? call : put;
        Set(o, k.s, k.v, k.k, k.r);
        SCOPED_TRACE(testing::Message() << (k.isCall ? "call" : "put") << " S " << k.s << " V " << k.v << " K "
                                        << k.k << " R " << k.r);
        double value = -1;
        // 7 is no moneyness value, so a getter that returned true without writing m would be
        // noticed.
        int m = 7;
        // The getters share one variable. ASSERT stops at a refused figure, because value would
        // still hold what was there before the call.
        ASSERT_TRUE(Calc().GetRawIntrinsicValue(o, value));
        EXPECT_NEAR(value, k.raw, 1e-9);
        ASSERT_TRUE(Calc().GetIntrinsicValue(o, value));
        EXPECT_NEAR(value, k.intrinsic, 1e-9);
        ASSERT_TRUE(Calc().GetTimeValue(o, value));
        EXPECT_NEAR(value, k.time, 1e-9);
        ASSERT_TRUE(Calc().GetLeverage(o, value));
        EXPECT_NEAR(value, k.leverage, 1e-9);
        ASSERT_TRUE(Calc().GetPremiumRate(o, value));
        EXPECT_NEAR(value, k.premium, 1e-9);
        ASSERT_TRUE(Calc().GetMoneyness(o, m));
        EXPECT_EQ(m, k.moneyness);
    }
}

TEST_F(FigureTest, MissingValuesGiveNoFigure)
{
    // Left uninitialised on purpose of use: value is read only after a getter has been asserted to
    // succeed, and m is not read at all.
    double value;
    int m;
    // Real leverage needs the feed's Delta as well.
    Set(call, 10, 0.5, 10, 10);
    ApplyOptionValue(call, 3009, 0.5);
    // Leverage is 10 / (0.5 * 10) = 2, and the Delta of 0.5 scales it to 1.
    ASSERT_TRUE(Calc().GetRealLeverage(call, value));
    EXPECT_DOUBLE_EQ(value, 1.0);

    // No last price: the previous settlement stands in for it; an invalid
    // price counts as none.
    SetPrices(call, 0, 0, 7);
    ASSERT_TRUE(Calc().GetLeverage(call, value));
    EXPECT_DOUBLE_EQ(value, 10 / (0.7 * 10));
    // INT32_MIN plays the invalid last price and the third argument is 0, so the 4 in second place
    // is used: 0.4 in units, giving 10 / 4 = 2.5.
    SetPrices(call, INT32_MIN, 4, 0);
    ASSERT_TRUE(Calc().GetLeverage(call, value));
    EXPECT_DOUBLE_EQ(value, 10 / (0.4 * 10));
    SetPrices(call, 0, 0, 0);
    EXPECT_FALSE(Calc().GetLeverage(call, value));
    EXPECT_FALSE(Calc().GetTimeValue(call, value));
    EXPECT_FALSE(Calc().GetPremiumRate(call, value));
    // Delta is still 0.5 at this point; the figure is missing because the leverage it builds on
    // is.
    EXPECT_FALSE(Calc().GetRealLeverage(call, value));
    EXPECT_TRUE(Calc().GetIntrinsicValue(call, value)); // needs no option price

    // No ratio, no strike, no underlying price.
    Set(call, 10, 0.5, 10, 0);
    // A ratio of 0 would make the divisor V * R zero, so leverage is refused, while moneyness
    // compares only S with K.
    EXPECT_FALSE(Calc().GetLeverage(call, value));
    EXPECT_TRUE(Calc().GetMoneyness(call, m));
    Set(call, 10, 0.5, 0, 10);
    EXPECT_FALSE(Calc().GetIntrinsicValue(call, value));
    EXPECT_FALSE(Calc().GetPremiumRate(call, value));
    // The strike does not enter leverage, so it is still available with a strike of 0.
    EXPECT_TRUE(Calc().GetLeverage(call, value));
    Set(call, 0, 0.5, 10, 10);
    EXPECT_FALSE(Calc().GetLeverage(call, value));
    EXPECT_FALSE(Calc().GetMoneyness(call, m));

    // Neither call nor put: what needs the side is missing.
    const STKPTR neither = At(kDce, 9);
    SetPrices(At(kDce, 0), 2700);
    SetPrices(neither, 50);
    EXPECT_FALSE(Calc().GetIntrinsicValue(neither, value));
    EXPECT_FALSE(Calc().GetMoneyness(neither, m));
    EXPECT_FALSE(Calc().GetPremiumRate(neither, value));
    // The ratio is the default 1 of a record without an option file, so this is 2700 / 50.
    ASSERT_TRUE(Calc().GetLeverage(neither, value));
    EXPECT_DOUBLE_EQ(value, 54.0);

    // Not an option: every getter says so.
    const STKPTR stock = At(kSh, 3);
    BarTime date;
    int32_t style;
    EXPECT_FALSE(Calc().GetLeverage(stock, value));
    EXPECT_FALSE(Calc().GetExpiryDate(stock, date));
    EXPECT_FALSE(Calc().GetExerciseStyle(stock, style));
    EXPECT_FALSE(Calc().GetHistoricalVolatility(stock, value));
    // Getters without a bool answer with 0 or a null pointer instead. A 0 for the side does not
    // single out a non-option, since the record with side key m1409-x holds 0 as well.
    EXPECT_EQ(Calc().GetCallPut(stock), 0);
    EXPECT_EQ(Calc().GetStrike(stock), 0);
    EXPECT_EQ(Calc().GetUnderlying(stock), nullptr);
}

TEST_F(OptionMarketTest, ShortNamesAndSeriesExpiry)
{
    Built();
    OptionsCalculator& c = Calc();
    // Index options carry the contract month in front, 09 for IO1409; the commodity options below
    // show only type letter and strike.
    EXPECT_EQ(c.GetShortName(At(kCffex, 1)), "09C2200");
    EXPECT_EQ(c.GetShortName(At(kCffex, 2)), "09P2200");
    EXPECT_EQ(c.GetShortName(At(kDce, 5)), "P2800");
    EXPECT_EQ(c.GetShortName(At(kShfe, 1)), "C2800"); // strike over the divisor
    // Without a call or put letter no name is put together, even though this option has a record
    // and a strike.
    EXPECT_EQ(c.GetShortName(At(kDce, 9)), "");
    EXPECT_EQ(c.GetShortName(At(kSh, 3)), "");

    BarTime date = 0;
    ASSERT_TRUE(c.GetSeriesExpiry("IO", "IO1409", date));
    // The feed has sent no date yet, so the series takes the computed third Friday.
    EXPECT_EQ(date, MakeBarTime(2014, 9, 19));
    // The later option's expiry came from the feed; the first has none known.
    ApplyOptionValue(At(kCffex, 2), 3005, 20140918.0);
    // The feed sends the date as a double in yyyymmdd form. It wins over the computed date
    // although its option comes second in the series.
    ASSERT_TRUE(c.GetSeriesExpiry("IO", "IO1409", date));
    EXPECT_EQ(date, MakeBarTime(2014, 9, 18));
    EXPECT_FALSE(c.GetSeriesExpiry("IO", "IO1412", date));
}

} // namespace
