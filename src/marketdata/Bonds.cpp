/*
 * Fills the bond records of the markets from two files and works out coupon dates, accrued
 * interest, prices, yields and duration. PrevCouponDate steps forward from the value date,
 * NextCouponDate and CouponCount continue from its result, and BondPrice discounts the coupons so
 * found. The yield of a bond with several coupons left is the rate at which that price meets the
 * given one, found by bisection, and the duration weighs the flows at that yield. LoadBondsInfo
 * reads the futures codes that LoadFlexibilityCodes fills, so the codes go first. Coupon rates are
 * in percent, yields are fractions.
 */
#include "marketdata/Bonds.h"

#include "foundation/ConfigureMgr.h"
#include "foundation/FileHelpers.h"
#include "marketdata/DataAccess.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "platform/Time.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kMaxFlows = 120;
constexpr int kMaxProbes = 100;
// Doubling an upper bound this often reaches any price's yield.
constexpr int kMaxDoublings = 64;

BondClock LocalClock()
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute};
}

int CouponPeriodMonths(const BondInfoRecord& r)
{
    // Whole months: 2 coupons a year give 6, and 4 give 3. No coupons, or more than 12, would give
    // 0 and keep the stepping loops from advancing, so 1 is the least.
    int months = r.couponsPerYear ? 12 / r.couponsPerYear : 0;
    return months > 0 ? months : 1;
}

// One coupon period forward; a value that is no date stays as it is.
BarTime StepPeriod(BarTime t, int months)
{
    for (int i = 0; i < months; ++i)
        MinuteTimeAddMonth(t);
    return t;
}

// Brings the day of t back up to the day of the anchor, as far as t's month allows.
BarTime RestoreDay(BarTime t, int anchorDay)
{
    if (BarTimeDay(t) >= anchorDay)
        return t;
    // The wanted day is tried first and lowered until the date exists: anchor 31 in a February of
    // 28 days tries 31, 30 and 29 and settles on 28.
    BarTime out = MakeBarTime(BarTimeYear(t), BarTimeMonth(t), anchorDay);
    while (!MinuteTimeIsValid(out) && BarTimeDay(out) > 1)
        out = MakeBarTime(BarTimeYear(out), BarTimeMonth(out), BarTimeDay(out) - 1);
    return out;
}

bool HasCode(const BondInfoRecord& r) { return r.code[0] != 0; }

BarTime ClockToBarTime(const BondClock& c) { return MakeBarTime(c.year, c.month, c.day, c.hour, c.minute); }

// Finds the market and instrument of a file record; null when it has none.
template <class Record>
Record* InstrumentRecord(uint16_t marketId, const char* code, Record* TMarketData::*array)
{
    uint8_t m = FindMarketIndex(int16_t(marketId));
    if (m >= MarketCount || !Markets[m] || !(Markets[m]->*array))
        return nullptr;
    NameTableEntry* e = FindCodeInMarket(code, m);
    if (!e || e->index >= Markets[m]->capacity)
        return nullptr;
    return &(Markets[m]->*array)[e->index];
}

// A sum over flows that stops where two places in a row are negligible.
int SummedFlows(const double* pv, int places)
{
    // The look-ahead reads pv[places], so the caller needs one zeroed entry behind the last flow.
    // Asking for two small values keeps a lone zero, such as the first coupon on its own payment
    // day, from ending the sum.
    int k = 0;
    while (k < places && !(pv[k] <= 0.00001 && pv[k + 1] <= 0.00001))
        ++k;
    return k;
}

} // namespace

void LoadFlexibilityCodes()
{
    static const char* const kKeys[4] = {"TF03", "TF06", "TF09", "TF12"};
    static const char* const kDefaults[4] = {"040203", "040206", "040209", "040212"};
    for (int i = 0; i < 4; ++i)
        ConfigureMgr::CopyToBuffer(BondFuturesCodes[i], sizeof BondFuturesCodes[i],
                                   ConfigureMgr::Instance()->GetString(4, "Flexibility", kKeys[i], kDefaults[i]));
}

const char* GetBondFutureCode(int index) { return BondFuturesCodes[index]; }

void LoadBondsInfo()
{
    // Without this file no futures records are made either, as the return skips the loop at the
    // end.
    int h = EFileOpen("..\\cfg\\BondsInfo.dat", "rb");
    if (h == -1)
        return;
    BondClock now = LocalClock();
    uint8_t raw[kBondInfoFileRecord];
    while (EFileRead(h, raw, sizeof raw, 1) == int(sizeof raw)) {
        uint16_t marketId;
        char code[21];
        std::memcpy(&marketId, raw, 2);
        std::memcpy(code, raw + 2, sizeof code);
        code[sizeof code - 1] = 0;
        BondInfoRecord* r = InstrumentRecord(marketId, code, &TMarketData::bondInfo);
        if (!r)
            continue;
        // The file bytes land on the start of the structure, so its leading members must keep the
        // order and sizes used in the file.
        std::memcpy(r, raw, sizeof raw);
        r->code[sizeof r->code - 1] = 0;
        CalcBondFields(*r, now, true);
    }
    EFileClose(h);
    for (int i = 0; i < 4; ++i)
        MakeBondFutureRecord(kBondFuturesMarketId, GetBondFutureCode(i), now);
}

void LoadBondValues()
{
    int h = EFileOpen("..\\cfg\\BondValue.dat", "rb");
    if (h == -1)
        return;
    BondValueRecord v;
    // The file holds this structure as it is, so a change to BondValueRecord changes the format. A
    // later record for an instrument replaces an earlier one.
    while (EFileRead(h, &v, sizeof v, 1) == int(sizeof v)) {
        v.code[sizeof v.code - 1] = 0;
        if (BondValueRecord* r = InstrumentRecord(v.marketId, v.code, &TMarketData::bondValues))
            *r = v;
    }
    EFileClose(h);
}

void MakeBondFutureRecord(uint16_t marketId, const char* code, const BondClock& now)
{
    uint8_t m = FindMarketIndex(int16_t(marketId));
    if (m >= MarketCount || !Markets[m] || !Markets[m]->tradeCodes || !Markets[m]->bondInfo || !code)
        return;
    NameTableEntry* e = FindCodeInMarket(code, m);
    if (!e || e->index >= Markets[m]->capacity)
        return;
    BarTime expiry = CalcExpiryFromCode(marketId, Markets[m]->tradeCodes[e->index].code, false);

    BondInfoRecord& r = Markets[m]->bondInfo[e->index];
    std::memset(&r, 0, kBondInfoFileRecord); // the computed fields keep their contents
    r.marketId = marketId;
    std::strncpy(r.code, code, sizeof r.code - 1);
    r.maturity = BarTimeToYmd(expiry);
    r.term = 5.0f;
    r.face = 100.0f;
    r.couponRate = 3.0f;
    r.couponType = 2;
    r.couponsPerYear = 1;
    // Maturity has to be set for this call, which derives daysToMaturity from it and would give 0
    // otherwise; it is cleared only afterwards.
    CalcBondFields(r, now, false);
    r.maturity = 0;
    r.daysToMaturity += 1;
}

void CalcBondFields(BondInfoRecord& r, const BondClock& clock, bool couponDates)
{
    const int32_t today = clock.year * 10000 + clock.month * 100 + clock.day;
    const BarTime now = ClockToBarTime(clock);
    const double face = r.face, rate = r.couponRate;

    if (r.couponType == 2 && couponDates) {
        if (r.couponsPerYear == 0)
            r.couponsPerYear = 1;
        r.prevCouponDate = PrevCouponDate(r, now, true);
        r.nextCouponDate = NextCouponDate(r.prevCouponDate, r, now, true);
        r.daysToMaturity = DaysBetweenYmd(today, r.maturity);
        // No previous coupon (before the value date, or none to step from) accrues nothing.
        if (r.prevCouponDate == 0 || r.prevCouponDate < r.valueDate) {
            r.prevCouponDate = 0;
            r.accruedDays = 0;
            r.accruedInterest = 0;
        } else {
            r.accruedDays = DaysBetweenYmd(r.prevCouponDate, std::min<int32_t>(+r.maturity, today));
            // A face of 100 at 3 percent over 100 days gives 100 * 3 * 0.01 / 365 * 100, about
            // 0.82.
            r.accruedInterest = rate == 0 ? 0 : face * rate * 0.01 * (1.0 / 365) * r.accruedDays;
        }
        if (r.nextCouponDate > r.maturity) {
            r.nextCouponDate = 0;
            r.paymentCount = 0;
            r.daysToNextCoupon = 0;
            r.priceAtCouponRate = 0;
        } else {
            r.daysToNextCoupon = DaysBetweenYmd(today, r.nextCouponDate);
            // Priced over every coupon still to come, as the yield is.
            r.priceAtCouponRate = BondPrice(face, rate, rate * 0.01, r.daysToNextCoupon, r.couponsPerYear,
                                            CouponCount(r.prevCouponDate, r));
        }
    } else if (r.couponType == 1 && couponDates) {
        if (r.valueDate != 0) {
            r.prevCouponDate = r.valueDate;
            r.accruedDays = DaysBetweenYmd(r.valueDate, today);
        }
        if (r.maturity != 0) {
            r.nextCouponDate = r.maturity;
            r.daysToNextCoupon = DaysBetweenYmd(today, r.maturity);
            r.daysToMaturity = r.daysToNextCoupon;
        }
        r.paymentCount = 1;
        r.accruedInterest = rate == 0 ? 0 : face * rate * r.accruedDays * (1.0 / 365) * 0.01;
        r.priceAtCouponRate = 0;
    } else {
        r.prevCouponDate = r.nextCouponDate = 0;
        r.accruedDays = r.daysToNextCoupon = r.paymentCount = 0;
        r.daysToMaturity = r.maturity == 0 ? 0 : DaysBetweenYmd(today, r.maturity);
        r.accruedInterest = 0;
        r.priceAtCouponRate = 0;
    }
}

int32_t PrevCouponDate(const BondInfoRecord& r, BarTime now, bool asDate)
{
    if (!HasCode(r))
        return 0;
    const BarTime d = BarTimeDate(now);
    if (r.couponsPerYear == 0)
        return asDate ? r.valueDate : DaysBetween(YmdToBarTime(r.valueDate), d);
    BarTime s = YmdToBarTime(r.valueDate);
    // The steps cannot advance from a value date that is no date.
    if (!MinuteTimeIsValid(s) || d < s)
        return 0;
    const int months = CouponPeriodMonths(r);
    BarTime prev = s;
    // The test is strict, so on a payment day the previous date is the coupon before: a value date
    // of 15 March 2020, one coupon a year and today 15 March 2023 give 15 March 2022, and the next
    // coupon is due in 0 days.
    while (s < d) {
        prev = s;
        s = StepPeriod(s, months);
    }
    // Repeated steps can leave a month-end date on a lower day, so the day of the value date is
    // restored once at the end: 28 August goes back to 31 August.
    prev = RestoreDay(prev, BarTimeDay(YmdToBarTime(r.valueDate)));
    return asDate ? BarTimeToYmd(prev) : DaysBetweenYmd(BarTimeToYmd(prev), BarTimeToYmd(d));
}

int32_t NextCouponDate(int32_t prev, const BondInfoRecord& r, BarTime now, bool asDate)
{
    if (!HasCode(r))
        return 0;
    if (r.couponsPerYear == 0)
        return asDate ? r.maturity : DaysBetween(now, YmdToBarTime(r.maturity));
    BarTime p = YmdToBarTime(prev);
    BarTime s = RestoreDay(StepPeriod(p, CouponPeriodMonths(r)), BarTimeDay(p));
    return asDate ? BarTimeToYmd(s) : DaysBetweenYmd(BarTimeToYmd(BarTimeDate(now)), BarTimeToYmd(s));
}

int CouponCount(int32_t prev, const BondInfoRecord& r)
{
    const BarTime maturity = YmdToBarTime(r.maturity);
    const int months = CouponPeriodMonths(r);
    BarTime s = YmdToBarTime(prev);
    int n = 0;
    // From 15 March 2022 with yearly coupons, a maturity of 15 March 2025 takes 3 steps. A
    // maturity of 10 January 2025 also takes 3, but the last one passes it and is taken back,
    // giving 2.
    while (s < maturity) {
        BarTime next = StepPeriod(s, months);
        if (next == s)
            return 0; // no date to step from
        s = next;
        ++n;
    }
    if (n > 1 && s > maturity)
        --n;
    return n;
}

// Here c is the money paid per year, which equals the percent rate for a face of 100; y is a
// fraction, d the days to the next coupon, f the coupons per year and n the coupons left.
double BondPrice(double face, double c, double y, double d, int f, int n)
{
    if (c < 0.0001 || f <= 0)
        return 0;
    // Only the share of the coupon for the d days still to run is counted, so interest already
    // accrued stays out of the price.
    const double first = (d * c / 365) / std::pow(1 + y / f, f * d / 365);
    double t = d / 365, m = d, sum = 0;
    // These are the middle coupons; n = 2 has none. With n = 3, f = 1 and d = 100 the flows fall
    // on days 100, 465 and 830.
    for (int i = 1; i < n - 1; ++i) {
        m += 365.0 / f;
        t = m / 365;
        sum += (c / f) / std::pow(1 + y / f, f * t);
    }
    t += 1.0 / f;
    sum += (c / f + face) / std::pow(1 + y / f, f * t);
    return first + sum;
}

double NominalBondPrice(double face, double c, double y)
{
    // Five yearly payments, the last one with the face: face 100 and c 3 at y 0.03 give 100.
    double price = 0;
    for (int year = 1; year <= 5; ++year)
        price += (year == 5 ? face + c : c) / std::pow(1 + y, year);
    return price;
}

namespace {

// The bisection both yield routines share: price falls as the yield rises.
template <class Price>
double BracketAndBisect(Price price, double x, double start, double lowFloor, bool probeStartFirst)
{
    // For the nominal bond at x = 95, starting from 0.03, the price at the start is 100, so lo
    // stays there and hi doubles once to 0.06, where the price is about 87.4.
    double hi = start, lo = start;
    for (int i = 0; i < kMaxDoublings && price(hi) > x; ++i)
        hi *= 2;
    // A price above the undiscounted sum of the flows has no positive yield. The floor ends the
    // search, and the result settles near lo: for the nominal bond at a price above 115, that is
    // about 0.00006.
    while (price(lo) < x) {
        lo *= 0.5;
        if (lo < lowFloor)
            break;
    }
    double mid = probeStartFirst ? start : (hi + lo) * 0.5;
    double last = 0;
    for (int i = 1;; ++i) {
        const double b = price(mid);
        if (probeStartFirst) {
            // The first probe is the start itself, then the midpoints.
            if (b < x)
                hi = mid;
            else
                lo = mid;
            mid = (hi + lo) * 0.5;
            if (i > kMaxProbes || std::fabs(mid - last) < 0.000001)
                return mid;
            last = mid;
        } else {
            if (std::fabs(mid - last) < 0.000001 || i > kMaxProbes)
                return mid;
            last = mid;
            if (b < x)
                hi = mid;
            else
                lo = mid;
            mid = (hi + lo) * 0.5;
        }
    }
}

} // namespace

double CalcNominalBondYield(const BondInfoRecord&, double x)
{
    if (x < 0.00001)
        return 0;
    return BracketAndBisect([](double y) { return NominalBondPrice(100, 3, y); }, x, 0.03, 0.0001, true);
}

double CalcBondYield(const BondInfoRecord& r, double x, BarTime date)
{
    if (x < 0.00001)
        return 0;
    date = BarTimeDate(date);
    // The days in t were counted when the record was filled, so date affects only coupon type 2,
    // which counts its days itself.
    const double face = r.face, c = r.couponRate, t = r.daysToMaturity;
    switch (r.couponType) {
    case 0:
        // A price of 98 for a face of 100 with 73 days left gives 100 / 98 to the power 5, minus
        // 1, about 0.106. With no days left one day is assumed, which avoids a division by zero.
        return t == 0 ? std::pow(face / x, 365) - 1 : std::pow(face / x, 365 / t) - 1;
    case 1:
        if (c == 0)
            return 0;
        return t == 0 ? std::pow(face / x, 365) - 1 : std::pow((face + c * t / 365) / x, 365 / t) - 1;
    case 2: {
        if (c == 0)
            return 0;
        const int32_t p = PrevCouponDate(r, date, true);
        if (p == 0)
            return 0;
        const int n = CouponCount(p, r);
        if (n == 0)
            return 0;
        const double d = NextCouponDate(p, r, date, false);
        if (n == 1)
            return d == 0 ? std::pow(face / x, 365) - 1 : std::pow((face + c * d / 365) / x, 365 / d) - 1;
        const int f = r.couponsPerYear;
        // The coupon rate is the first guess, because a bond priced near its face yields about
        // that much.
        return BracketAndBisect([&](double y) { return BondPrice(face, c, y, d, f, n); }, x, c * 0.01, 0.000001,
                                false);
    }
    default:
        return 0;
    }
}

double CalcBondYieldNow(const BondInfoRecord& r, double price)
{
    BondClock now = LocalClock();
    return CalcBondYield(r, price, MakeBarTime(now.year, now.month, now.day));
}

// Returns 1 only when both results have been worked out; callers should not use dur and conv after
// a 0.
int32_t CalcBondDuration(const BondInfoRecord& r, double x, bool nominal, double& dur, double& conv)
{
    if (x < 0.00001)
        return 0;
    if (r.couponRate == 0) {
        dur = conv = 0;
        return 0;
    }
    double times[kMaxFlows + 2] = {};
    double pv[kMaxFlows + 2] = {};
    double y;
    int last; // index of the final flow
    if (nominal) {
        y = CalcNominalBondYield(r, x);
        if (y < 0.00001)
            return 0;
        for (int k = 0; k < 5; ++k) {
            times[k] = k + 1;
            pv[k] = (k == 4 ? 103.0 : 3.0) / std::pow(1 + y, times[k]);
        }
        last = 4;
    } else {
        BondClock now = LocalClock();
        const BarTime today = MakeBarTime(now.year, now.month, now.day);
        y = CalcBondYield(r, x, today);
        if (y < 0.00001)
            return 0;
        const int32_t p = PrevCouponDate(r, today, true);
        if (p == 0)
            return 0;
        int n = r.couponsPerYear > 0 ? CouponCount(p, r) : 1;
        n = std::min(n, kMaxFlows);
        const int f = r.couponsPerYear;
        const double c = r.couponRate, face = r.face;
        const double d = NextCouponDate(p, r, today, false);
        times[0] = d / 365;
        pv[0] = (d * c / 365) / std::pow(1 + y, times[0]);
        double m = d;
        for (int k = 1; k < n - 1; ++k) {
            m += 365.0 / f;
            times[k] = m / 365;
            pv[k] = (c / f) / std::pow(1 + y, times[k]);
        }
        last = 0;
        if (f > 0) {
            last = std::max(1, n - 1);
            times[last] = times[last - 1] + 1.0 / f;
            pv[last] = (c / f + face) / std::pow(1 + y, times[last]);
        }
    }
    const int places = SummedFlows(pv, last + 1);
    double sum = 0, weighted = 0, curved = 0;
    for (int k = 0; k < places; ++k) {
        sum += pv[k];
        // Weighting by time and dividing by 1 + y leads to the modified duration, the relative
        // price change per unit of yield. The nominal bond at 3 percent comes to about 4.58, so
        // one point more yield costs roughly 4.6 percent of the price.
        weighted += pv[k] * times[k] / (1 + y);
        curved += pv[k] * times[k] * (times[k] + 1) / ((1 + y) * (1 + y));
    }
    if (sum == 0) {
        dur = 0;
        return 0;
    }
    dur = weighted / sum;
    conv = curved / sum;
    return 1;
}
