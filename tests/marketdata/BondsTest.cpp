/*
 * Checks bond pricing, yields, durations, coupon dates and the loading of bond files against
 * results worked out separately from cash flows. Most calculation tests build a record with
 * Bond(), let CalcBondFields derive its coupon dates and day counts for a given Clock, and only
 * then ask for a yield or duration. Expected values come from a list of Flow entries, priced by
 * PresentValue and inverted by SolveYield. The loading tests write data files into the fixture's
 * directory, run the loaders and read the market records back. There the order matters: files and
 * futures codes must be in place before the loader that uses them runs.
 */
#include "marketdata/Bonds.h"

#include "MarketFixture.h"
#include "marketdata/DataAccess.h"
#include "platform/Time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <vector>

namespace {

// ---- independent cash-flow arithmetic ----

struct Flow {
    // Time from the valuation date in 365-day years, so 59 days is 59 / 365.0, not a count of
    // coupon periods.
    double years;
    double amount;
};

// Discounted at (1 + y / f) ^ (f t), the compounding the bond price uses.
double PresentValue(const std::vector<Flow>& flows, double y, int f)
{
    // The yield is a fraction, 0.07 for 7 %. A flow at 0 years is divided by 1 and counts in full.
    double sum = 0;
    for (const Flow& fl : flows)
        sum += fl.amount / std::pow(1 + y / f, f * fl.years);
    return sum;
}

// Newton's method on the flows; independent of the bisection under test.
double SolveYield(const std::vector<Flow>& flows, double price, int f)
{
    // Starts at 5 % and runs a fixed 100 steps with no convergence test. The flows need at least
    // one amount at a later date, or the slope is 0 and the division fails.
    double y = 0.05;
    for (int i = 0; i < 100; ++i) {
        double h = 1e-7;
        double g = PresentValue(flows, y, f) - price;
        // Central difference over y - h and y + h, so no separate derivative formula has to agree
        // with PresentValue.
        double slope = (PresentValue(flows, y + h, f) - PresentValue(flows, y - h, f)) / (2 * h);
        y -= g / slope;
    }
    return y;
}

// Days from a to b (yyyymmdd) in 365-day years.
int Days365(int a, int b)
{
    // Indexed by month 1 to 12; entry 0 is only padding. February always has 28 days here, so 29
    // February and 1 March get the same ordinal, 60. From 20131115 to 20140131 is 365 + 31 - 319 =
    // 77 days.
    static const int before[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    auto ordinal = [](int d) { return d / 10000 * 365 + before[d / 100 % 100] + d % 100; };
    return ordinal(b) - ordinal(a);
}

// The rate is in percent. The tests use type 0 for a discount bond, 1 for interest paid at
// maturity and 2 for periodic coupons. Fields not set here stay zero, so those derived from a date
// must be filled by CalcBondFields before they are read.
BondInfoRecord Bond(int type, int perYear, float rate, int valueDate, int maturity, float face = 100)
{
    BondInfoRecord r{};
    std::strcpy(r.code, "B1");
    r.couponType = uint8_t(type);
    r.couponsPerYear = uint8_t(perYear);
    r.couponRate = rate;
    r.face = face;
    r.valueDate = valueDate;
    r.issueDate = valueDate;
    r.maturity = maturity;
    return r;
}

// Splits yyyymmdd into its parts and fixes the time at 10:30, so results depend on the given date
// and not on when the test runs.
BondClock Clock(int ymd) { return {ymd / 10000, ymd / 100 % 100, ymd % 100, 10, 30}; }

TEST(BondPrice, WorkedCashFlows)
{
    // At a yield equal to the coupon, a full period before the next coupon: par.
    EXPECT_NEAR(100.0, BondPrice(100, 10, 0.10, 365, 1, 2), 1e-9);
    // With 0 days to the next coupon, the first flow is worth nothing, since it pays only for the
    // days still to run. That leaves 3 / 1.03 + 103 / 1.03^2 = 100.
    EXPECT_NEAR(100.0, BondPrice(100, 6, 0.06, 0, 2, 3), 1e-9);
    // 59 days to the next coupon, two whole coupons, then coupon and face.
    std::vector<Flow> flows = {{59 / 365.0, 59 * 10 / 365.0},
                               {(59 + 365) / 365.0, 10},
                               {(59 + 730) / 365.0, 10},
                               {(59 + 1095) / 365.0, 110}};
    EXPECT_NEAR(PresentValue(flows, 0.07, 1), BondPrice(100, 10, 0.07, 59, 1, 4), 1e-9);
    // A coupon rate this close to zero is expected to give a price of 0, not the discounted face
    // value.
    EXPECT_EQ(0.0, BondPrice(100, 0.00005, 0.05, 30, 1, 4));
}

TEST(NominalBond, YieldsDurationAndConvexity)
{
    BondInfoRecord unused{};
    // The nominal bond: face 100, a 3 % annual coupon and five years to run. An empty record is
    // passed to the yield function because the expected result depends on the price alone.
    std::vector<Flow> flows = {{1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 103}};
    for (double price : {100.0, 95.0, 105.0, 80.0}) {
        SCOPED_TRACE(price);
        EXPECT_NEAR(SolveYield(flows, price, 1), CalcNominalBondYield(unused, price), 1e-6);
    }
    EXPECT_NEAR(0.03, CalcNominalBondYield(unused, 100), 1e-6);
    EXPECT_NEAR(0.04127, CalcNominalBondYield(unused, 95), 1e-5);
    EXPECT_NEAR(0.01941, CalcNominalBondYield(unused, 105), 1e-5);

    BondInfoRecord any = Bond(2, 1, 3, 20200101, 20250101);
    double dur = -1, conv = -1;
    ASSERT_EQ(1, CalcBondDuration(any, 100, true, dur, conv));
    EXPECT_NEAR(4.5797, dur, 1e-4);
    EXPECT_NEAR(26.152, conv, 1e-3);

    // The -1 values show whether the outputs were touched: for a price of 0 the call must return 0
    // and leave both as they were.
    dur = conv = -1;
    EXPECT_EQ(0, CalcBondDuration(any, 0, true, dur, conv));
    EXPECT_EQ(-1, dur);
    EXPECT_EQ(-1, conv);
    EXPECT_EQ(0.0, CalcNominalBondYield(unused, 0));
}

TEST(CouponDates, PreviousAndNextCoupons)
{
    struct Case {
        int valueDate, perYear, maturity, today;
        int prev, next, daysToNext;
    };
    const Case cases[] = {
        // Steps run on the 28th after February; the day comes back to the 31st.
        {20130131, 4, 20180131, 20131115, 20131031, 20140131, Days365(20131115, 20140131)},
        // On a coupon date that coupon is the next one, due in 0 days.
        {20100301, 1, 20150301, 20120301, 20110301, 20120301, 0},
        // On the value date itself.
        {20100301, 2, 20150301, 20100301, 20100301, 20100901, Days365(20100301, 20100901)},
        {20100630, 2, 20150630, 20110101, 20101230, 20110630, Days365(20110101, 20110630)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.today);
        // The step between coupons is 12 / perYear months, counted from the value date. In the
        // last case 30 June steps to 30 December, not to the end of the month.
        BondInfoRecord r = Bond(2, c.perYear, 5, c.valueDate, c.maturity);
        CalcBondFields(r, Clock(c.today), true);
        // The unary plus hands the macro a promoted copy instead of a reference to the record's
        // field; a uint8_t is then compared and printed as a number.
        EXPECT_EQ(c.prev, +r.prevCouponDate);
        EXPECT_EQ(c.next, +r.nextCouponDate);
        EXPECT_EQ(c.daysToNext, +r.daysToNextCoupon);
        EXPECT_EQ(Days365(c.today, c.maturity), +r.daysToMaturity);
    }
}

TEST(CouponDates, ValueDateThatIsNoDateGivesNoCouponAndReturns)
{
    // No date at all, a month 13 and a 30 February. For each, the coupon date, yield and accrued
    // interest must come out as 0.
    for (int valueDate : {0, 20231399, 20230230}) {
        SCOPED_TRACE(valueDate);
        BondInfoRecord r = Bond(2, 4, 5, valueDate, 20300101);
        auto done = std::async(std::launch::async, [&] {
            return PrevCouponDate(r, MakeBarTime(2024, 5, 6), true);
        });
        ASSERT_EQ(std::future_status::ready, done.wait_for(std::chrono::seconds(5)));
        EXPECT_EQ(0, done.get());
        EXPECT_EQ(0.0, CalcBondYield(r, 99, MakeBarTime(2024, 5, 6)));
        CalcBondFields(r, Clock(20240506), true);
        EXPECT_EQ(0, +r.prevCouponDate);
        EXPECT_EQ(0, +r.accruedDays);
        EXPECT_EQ(0.0, +r.accruedInterest);
    }
}

TEST(BondFields, AccruedInterestAndFutureValueDate)
{
    BondInfoRecord r = Bond(2, 1, 5, 20110301, 20160301);
    CalcBondFields(r, Clock(20120601), true);
    EXPECT_EQ(20120301, +r.prevCouponDate);
    // 1 June is day 152 and 1 March day 60, which gives 92 accrued days and 100 * 5 % * 92 / 365 =
    // 1.26 of interest.
    EXPECT_EQ(92, +r.accruedDays);
    EXPECT_NEAR(100 * 5 * 0.01 * 92 / 365, +r.accruedInterest, 1e-9);

    // The value date lies after the clock's date, so no interest period has begun: both coupon
    // dates and all amounts that depend on them stay 0, and so does the yield.
    BondInfoRecord later = Bond(2, 2, 5, 20130101, 20180101);
    CalcBondFields(later, Clock(20120601), true);
    EXPECT_EQ(0, +later.prevCouponDate);
    EXPECT_EQ(0, +later.nextCouponDate);
    EXPECT_EQ(0, +later.accruedDays);
    EXPECT_EQ(0, +later.daysToNextCoupon);
    EXPECT_EQ(0.0, +later.accruedInterest);
    EXPECT_EQ(0.0, CalcBondYield(later, 99, MakeBarTime(2012, 6, 1)));

    // A periodic bond with 0 coupons a year is changed in the record itself to one a year.
    BondInfoRecord none = Bond(2, 0, 5, 20110301, 20160301);
    CalcBondFields(none, Clock(20120601), true);
    EXPECT_EQ(1, +none.couponsPerYear);

    // With interest paid at maturity there is a single period: the value date stands as the
    // previous coupon, maturity as the next. Accrued days are 365 although the span contains 29
    // February 2012, because leap days are not counted.
    BondInfoRecord atMaturity = Bond(1, 0, 4, 20110301, 20140301);
    CalcBondFields(atMaturity, Clock(20120301), true);
    EXPECT_EQ(20110301, +atMaturity.prevCouponDate);
    EXPECT_EQ(20140301, +atMaturity.nextCouponDate);
    EXPECT_EQ(365, +atMaturity.accruedDays);
    EXPECT_EQ(730, +atMaturity.daysToMaturity);
    EXPECT_EQ(1, +atMaturity.paymentCount);
    EXPECT_NEAR(100 * 4 * 365 / 365.0 * 0.01, +atMaturity.accruedInterest, 1e-9);
}

TEST(BondFields, PriceAtCouponRateCountsEveryCouponLeft)
{
    // Coupons remain in March of 2012, 2013, 2014 and 2015, hence four flows. The bond is
    // discounted at its own 10 % rate, yet is not exactly at par because the first period is only
    // 59 days long.
    BondInfoRecord r = Bond(2, 1, 10, 20100301, 20150301);
    CalcBondFields(r, Clock(20120101), true);
    ASSERT_EQ(20110301, +r.prevCouponDate);
    ASSERT_EQ(59, +r.daysToNextCoupon);
    std::vector<Flow> flows = {{59 / 365.0, 59 * 10 / 365.0},
                               {(59 + 365) / 365.0, 10},
                               {(59 + 730) / 365.0, 10},
                               {(59 + 1095) / 365.0, 110}};
    EXPECT_NEAR(PresentValue(flows, 0.10, 1), +r.priceAtCouponRate, 1e-9);
}

TEST(BondYield, EveryCouponTypeAgainstItsCashFlows)
{
    // Discount bond: 200 days left, and on its last day.
    BondInfoRecord zero = Bond(0, 0, 0, 20110101, 20120720);
    CalcBondFields(zero, Clock(20120101), true);
    ASSERT_EQ(200, +zero.daysToMaturity);
    EXPECT_NEAR(std::pow(100 / 97.0, 365 / 200.0) - 1, CalcBondYield(zero, 97, MakeBarTime(2012, 1, 1)), 1e-12);
    // The last day counts as one day, not zero, which would divide by zero in the exponent: 365 /
    // 1 gives about 3.7 %. The date passed is 0, so the result has to come from the stored day
    // count.
    zero.daysToMaturity = 0;
    EXPECT_NEAR(std::pow(100 / 99.99, 365) - 1, CalcBondYield(zero, 99.99, 0), 1e-12);

    // Principal and interest at maturity.
    BondInfoRecord once = Bond(1, 0, 4, 20110301, 20140301);
    CalcBondFields(once, Clock(20120301), true);
    // Only interest for the 730 days still to run is added, not that for the full term: (108 /
    // 101) ^ 0.5 - 1 is about 3.4 %.
    EXPECT_NEAR(std::pow((100 + 4 * 730 / 365.0) / 101, 365 / 730.0) - 1,
                CalcBondYield(once, 101, MakeBarTime(2012, 3, 1)), 1e-12);

    // Periodic coupons: the bisection finds the cash flows' own yield.
    BondInfoRecord periodic = Bond(2, 2, 6, 20100315, 20160315);
    const BarTime date = MakeBarTime(2012, 1, 20, 14, 5); // the time of day is ignored
    CalcBondFields(periodic, Clock(20120120), true);
    ASSERT_EQ(20110915, +periodic.prevCouponDate);
    const double d = Days365(20120120, 20120315);
    // Coupons from 2011-09-15 to 2016-03-15: nine, so seven whole ones follow the first.
    std::vector<Flow> flows = {{d / 365, d * 6 / 365}};
    // Days to the first coupon, 54 here. Later coupons are spaced by exactly 365 / 2 = 182.5 days
    // instead of by calendar dates, and the expected flows must follow that spacing to agree.
    double m = d;
    for (int i = 1; i < 9 - 1; ++i) {
        m += 365.0 / 2;
        flows.push_back({m / 365, 3});
    }
    flows.push_back({flows.back().years + 0.5, 103});
    for (double price : {92.0, 100.0, 108.0}) {
        SCOPED_TRACE(price);
        EXPECT_NEAR(SolveYield(flows, price, 2), CalcBondYield(periodic, price, date), 2e-6);
    }
    EXPECT_EQ(0.0, CalcBondYield(periodic, 0, date));
    // Coupon type 3 is none of the three handled kinds, and its yield is 0.
    EXPECT_EQ(0.0, CalcBondYield(Bond(3, 1, 5, 20100101, 20200101), 99, date));
}

// Dates around today's, as the duration takes the local date itself.
TEST(BondDuration, ModifiedDurationAndConvexityOfARecord)
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    const int year = st.wYear, month = st.wMonth, day = st.wDay;
    const int today = year * 10000 + month * 100 + day;
    // Annual coupons on the first of this month; matures in two years.
    BondInfoRecord r = Bond(2, 1, 5, (year - 3) * 10000 + month * 100 + 1, (year + 2) * 10000 + month * 100 + 1);
    CalcBondFields(r, Clock(today), true);
    // On the first of the month today is itself a coupon date: it is the next coupon, due in 0
    // days, and three coupons are left. On other days the next one is a year after this month's,
    // and two are left.
    const int next = day == 1 ? today : (year + 1) * 10000 + month * 100 + 1;
    const int couponsLeft = day == 1 ? 3 : 2;
    const double d = Days365(today, next);

    std::vector<Flow> flows = {{d / 365, d * 5 / 365}};
    // Runs once on the first of the month and not at all on other days, as the first and last
    // flows are added outside the loop.
    for (int k = 1; k < couponsLeft - 1; ++k)
        flows.push_back({(d + 365.0 * k) / 365, 5});
    flows.push_back({flows.back().years + 1, 105});

    const double price = 98.5;
    const double y = SolveYield(flows, price, 1);
    double pv = 0, weighted = 0, curved = 0;
    for (const Flow& f : flows) {
        double v = f.amount / std::pow(1 + y, f.years);
        pv += v;
        // Each flow's share of the first derivative of price by yield; the line after it does the
        // same for the second. Dividing the sums by the present value gives modified duration and
        // convexity.
        weighted += v * f.years / (1 + y);
        curved += v * f.years * (f.years + 1) / ((1 + y) * (1 + y));
    }
    double dur = 0, conv = 0;
    ASSERT_EQ(1, CalcBondDuration(r, price, false, dur, conv));
    EXPECT_NEAR(weighted / pv, dur, 1e-4);
    EXPECT_NEAR(curved / pv, conv, 1e-3);

    BondInfoRecord zeroRate = r;
    zeroRate.couponRate = 0;
    // Starting from 7 shows that a zero coupon rate resets both outputs to 0 along with the 0
    // return, unlike the nominal bond at price 0, which leaves them alone.
    dur = conv = 7;
    EXPECT_EQ(0, CalcBondDuration(zeroRate, price, false, dur, conv));
    EXPECT_EQ(0.0, dur);
    EXPECT_EQ(0.0, conv);
}

// Monthly coupons for fifteen more years: the duration takes the first 120
// flows, the 120th paying the face value, at the yield of every coupon left.
TEST(BondDuration, AtMost120Flows)
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    const int year = st.wYear, month = st.wMonth, day = st.wDay;
    const int today = year * 10000 + month * 100 + day;
    // Carries months outside 1 to 12 into the year: in December, month + 1 is 13 and becomes
    // January of the next year.
    auto firstOf = [](int y, int m) {
        while (m < 1) {
            m += 12;
            --y;
        }
        while (m > 12) {
            m -= 12;
            ++y;
        }
        return y * 10000 + m * 100 + 1;
    };
    BondInfoRecord r = Bond(2, 12, 6, firstOf(year - 2, month), firstOf(year + 15, month));
    CalcBondFields(r, Clock(today), true);
    const int next = day == 1 ? today : firstOf(year, month + 1);
    // Fifteen years of monthly coupons make 180; on the first of the month the one due today is
    // added. Both are above 120, so the cap takes effect whichever day the test runs.
    const int left = day == 1 ? 181 : 180;
    ASSERT_EQ(left, CouponCount(+r.prevCouponDate, r));
    const double d = Days365(today, next);

    // Builds n flows: the part coupon for the remaining days, n - 2 whole coupons of 6 / 12 = 0.5,
    // and a last one of 100.5 with the face value. The face thus falls on flow n even when n is
    // below the real count.
    auto flowsOf = [&](int n) {
        std::vector<Flow> flows = {{d / 365, d * 6 / 365}};
        double m = d;
        for (int k = 1; k < n - 1; ++k) {
            m += 365.0 / 12;
            flows.push_back({m / 365, 0.5});
        }
        flows.push_back({flows.back().years + 1.0 / 12, 100.5});
        return flows;
    };
    const double price = 97;
    const double y = SolveYield(flowsOf(left), price, 12);
    double pv = 0, weighted = 0, curved = 0;
    for (const Flow& f : flowsOf(120)) {
        double v = f.amount / std::pow(1 + y, f.years);
        pv += v;
        weighted += v * f.years / (1 + y);
        curved += v * f.years * (f.years + 1) / ((1 + y) * (1 + y));
    }
    double dur = 0, conv = 0;
    ASSERT_EQ(1, CalcBondDuration(r, price, false, dur, conv));
    EXPECT_NEAR(weighted / pv, dur, 1e-4);
    EXPECT_NEAR(curved / pv, conv, 1e-3);
}

// ---- loading into the market records ----

class BondLoadTest : public OfflineMarketTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, as Load works on what it prepares. Tests in this
        // class then write their bond files after that load and call the loaders themselves.
        OfflineMarketTest::SetUp();
        Load();
    }
    static std::string FileRecord(uint16_t marketId, const char* code, const BondInfoRecord& fields)
    {
        return fixture::BondInfoFileRecord(marketId, code, fields);
    }
};

TEST_F(BondLoadTest, DescriptionsValuesAndFuturesRecordsReachTheirInstruments)
{
    // Zero coupons a year is deliberate: the loaded record must show 1, which proves that the
    // derived fields were computed on loading. The 0xAB filling shows that the carried bytes
    // arrive unchanged.
    BondInfoRecord fields = Bond(2, 0, 5, 20100301, 20300301);
    std::memset(fields.carried, 0xAB, sizeof fields.carried);
    // The record cut to 60 bytes has to stay last, since anything appended after it would no
    // longer start on a record boundary.
    std::string info = FileRecord(1000, "600036", fields) + FileRecord(1000, "999999", fields) +
                       FileRecord(7777, "600036", fields) + FileRecord(1000, "600000", fields).substr(0, 60);
    dir.Write("cfg/BondsInfo.dat", info);

    BondValueRecord v{};
    v.values[1] = 2.5f;
    v.conversionFactors[2] = 987654;
    dir.Write("cfg/BondValue.dat", fixture::BondValueFileRecord(1000, "600000", v));

    LoadFlexibilityCodes();
    // Set after LoadFlexibilityCodes, so that reading the settings cannot replace it, and before
    // LoadBondsInfo, which fills the futures record for this code.
    std::strcpy(BondFuturesCodes[1], "IF1406"); // the June contract of the fixture's market 2300
    LoadBondsInfo();
    LoadBondValues();

    const BondInfoRecord& stock = M(fixture::kStocks).bondInfo[2];
    EXPECT_STREQ("600036", stock.code);
    EXPECT_EQ(1, +stock.couponsPerYear);
    EXPECT_EQ(0xAB, +stock.carried[63]);
    EXPECT_NE(0, +stock.prevCouponDate);
    EXPECT_EQ(0, +M(fixture::kStocks).bondInfo[1].code[0]); // the cut record is ignored
    EXPECT_EQ(987654, +M(fixture::kStocks).bondValues[1].conversionFactors[2]);
    EXPECT_EQ(2.5f, +M(fixture::kStocks).bondValues[1].values[1]);

    // The June futures: the nominal bond, maturity cleared, days to its
    // last trading day (the third Friday, 20 June 2014) plus one.
    const BondInfoRecord& fut = M(fixture::kFinancial).bondInfo[1];
    EXPECT_STREQ("IF1406", fut.code);
    EXPECT_EQ(0, +fut.maturity);
    EXPECT_EQ(100.0f, +fut.face);
    EXPECT_EQ(3.0f, +fut.couponRate);
    EXPECT_EQ(1, +fut.couponsPerYear);
    // A last trading day already past counts as 0 days left, and the added one makes 1.
    EXPECT_EQ(1, +fut.daysToMaturity); // today is long after June 2014
    EXPECT_EQ(0, +M(fixture::kFinancial).bondInfo[0].code[0]);
}

TEST_F(OfflineMarketTest, ReloadLoadsTheBondFiles)
{
    // All three files are written before Load, because this test checks that loading the markets
    // picks them up without separate loader calls. Only TF09 is set, so slot 2 changes to IF1405
    // while slot 3 still reads 040212.
    dir.Write("cfg/Setting.ini", "[Flexibility]\nTF09=IF1405\n");
    BondInfoRecord fields = Bond(2, 2, 4, 20100301, 20300301);
    dir.Write("cfg/BondsInfo.dat", fixture::BondInfoFileRecord(1000, "600000", fields));
    BondValueRecord v{};
    v.conversionFactors[0] = 1012345;
    dir.Write("cfg/BondValue.dat", fixture::BondValueFileRecord(2300, "IF1406", v));
    Load();

    // Both arrays must exist for every market, including those that no bond file mentions.
    for (int m = 0; m < MarketCount; ++m) {
        ASSERT_NE(nullptr, M(uint8_t(m)).bondInfo) << m;
        ASSERT_NE(nullptr, M(uint8_t(m)).bondValues) << m;
    }
    const BondInfoRecord& stock = M(fixture::kStocks).bondInfo[1];
    EXPECT_STREQ("600000", stock.code);
    EXPECT_NE(0, +stock.nextCouponDate); // computed at load
    EXPECT_EQ(0, +M(fixture::kStocks).bondInfo[2].code[0]);
    EXPECT_STREQ("IF1405", GetBondFutureCode(2));
    EXPECT_STREQ("040212", GetBondFutureCode(3));
    EXPECT_STREQ("IF1405", M(fixture::kFinancial).bondInfo[0].code); // the September futures record
    EXPECT_EQ(100.0f, +M(fixture::kFinancial).bondInfo[0].face);
    EXPECT_EQ(1012345, +M(fixture::kFinancial).bondValues[1].conversionFactors[0]);
}

TEST_F(BondLoadTest, FuturesCodesComeFromTheSettings)
{
    LoadFlexibilityCodes();
    EXPECT_STREQ("040203", GetBondFutureCode(0));
    EXPECT_STREQ("040212", GetBondFutureCode(3));
}

TEST_F(BondLoadTest, MissingFilesLoadNothing)
{
    // The futures record takes its terms from the nominal bond, not from a file record, yet it too
    // must stay empty when there is no bond file.
    std::strcpy(BondFuturesCodes[0], "IF1405");
    LoadBondsInfo();
    LoadBondValues();
    EXPECT_EQ(0, +M(fixture::kFinancial).bondInfo[0].code[0]);
}

} // namespace

// Two treasury bonds worked by hand. On a coupon date, a price is the
// textbook sum of a level annuity and the discounted face, and the price at
// 3 % divided by the face is the exchange's conversion factor
//   CF = [c/f + c/r + (1 - c/r) / (1 + r/f)^(n-1)] / (1 + r/f)^(x f / 12) - (c/f)(1 - x f / 12)
// with r = 3 %, n coupons left and x = 12 / f months to the next one.
TEST(BondYield, TreasuryBondsAgainstTextbookFigures)
{
    struct Case {
        int perYear;
        float rate;
        int valueDate, maturity, couponDay;
        int couponsLeft;
        int accrualDay, accruedDays;
    };
    const Case cases[] = {
        // 10 years, annual 2.75 %; 89 days from 15 November to 12 February.
        {1, 2.75f, 20191115, 20291115, 20241115, 5, 20250212, 89},
        // 10 years, semi-annual 3.77 %; 104 days from 8 March to 20 June.
        {2, 3.77f, 20180308, 20280308, 20240308, 8, 20240620, 104},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.maturity);
        // Taken from the float, so both sides use the same rounded 3.77; the double 3.77 would
        // differ by more than the 1e-9 tolerance allows.
        const double c = k.rate, f = k.perYear, face = 100;
        auto textbookPrice = [&](double y) {
            const double v = std::pow(1 + y / f, -k.couponsLeft);
            return (c / f) / (y / f) * (1 - v) + face * v;
        };
        const double r = 0.03, cr = c / 100;
        // On a coupon date x f / 12 is 1, so the outer exponent is 1 and the last term of the
        // formula vanishes. For the 2.75 % bond with five coupons left this gives about 0.98855, a
        // price of 98.855 at 3 %.
        const double cf = (cr / f + cr / r + (1 - cr / r) / std::pow(1 + r / f, k.couponsLeft - 1)) / (1 + r / f);

        BondInfoRecord b = Bond(2, k.perYear, k.rate, k.valueDate, k.maturity);
        CalcBondFields(b, Clock(k.couponDay), true);
        ASSERT_EQ(k.couponDay, +b.nextCouponDate);
        ASSERT_EQ(0, +b.daysToNextCoupon);
        // The coupon due today is counted with the ones left after it.
        ASSERT_EQ(k.couponsLeft + 1, CouponCount(+b.prevCouponDate, b));
        // The extra coupon is the one due today. With 0 days to run it adds nothing to the price,
        // so the result still matches the formula for couponsLeft coupons.
        EXPECT_NEAR(cf, BondPrice(face, c, r, 0, k.perYear, k.couponsLeft + 1) / face, 1e-9);

        const BarTime date = YmdToBarTime(k.couponDay);
        EXPECT_NEAR(r, CalcBondYield(b, cf * face, date), 2e-6);
        for (double y : {0.018, 0.0412, 0.065}) {
            SCOPED_TRACE(y);
            EXPECT_NEAR(y, CalcBondYield(b, textbookPrice(y), date), 2e-6);
        }

        // Recomputes the same record for a later day: the date that was the next coupon above must
        // now be the previous one.
        CalcBondFields(b, Clock(k.accrualDay), true);
        EXPECT_EQ(k.couponDay, +b.prevCouponDate);
        EXPECT_EQ(k.accruedDays, +b.accruedDays);
        EXPECT_NEAR(face * c / 100 * k.accruedDays / 365, +b.accruedInterest, 1e-9);
    }
    // The nominal bond at par: modified duration (1 - 1.03^-5) / 0.03.
    BondInfoRecord nominal = Bond(2, 1, 3, 20200101, 20250101);
    double dur = 0, conv = 0;
    ASSERT_EQ(1, CalcBondDuration(nominal, 100, true, dur, conv));
    EXPECT_NEAR((1 - std::pow(1.03, -5)) / 0.03, dur, 1e-6);
}
