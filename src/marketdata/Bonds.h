// Bond descriptions and values of the instruments of bond groups, and the
// analytics shown from them: coupon dates, accrued interest, price, yield,
// modified duration and convexity, and the nominal bond (face 100, coupon 3,
// five annual payments) through which treasury bond futures are valued.
// Dates are int32 yyyymmdd, 0 for none; yields are fractions per year.
#pragma once

#include "foundation/DateTime.h"

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

struct BondInfoRecord {
    // As stored in "..\cfg\BondsInfo.dat".
    uint16_t marketId;
    char code[21];
    uint8_t carried[64];
    int32_t issueDate;
    int32_t valueDate;
    int32_t maturity;
    float term;
    float issuePrice;
    float face;
    float couponRate; // percent a year: the coupon per 100 of face
    uint8_t couponType; // 0 discount, 1 principal and interest at maturity, 2 periodic
    uint8_t couponsPerYear;
    // Computed at load.
    int32_t prevCouponDate;
    int32_t nextCouponDate;
    int32_t daysToMaturity;
    int32_t accruedDays;
    int32_t daysToNextCoupon;
    int32_t paymentCount;
    double accruedInterest;
    double priceAtCouponRate;
};
constexpr size_t kBondInfoFileRecord = 117;
static_assert(offsetof(BondInfoRecord, issueDate) == 87);
static_assert(offsetof(BondInfoRecord, couponType) == 115);
static_assert(offsetof(BondInfoRecord, prevCouponDate) == kBondInfoFileRecord);
static_assert(sizeof(BondInfoRecord) == 117 + 6 * 4 + 2 * 8);

struct BondValueRecord {
    uint16_t marketId;
    char code[21];
    uint8_t carried[8];
    float values[3];              // passed through to the formulas
    int32_t conversionFactors[4]; // x 1,000,000, per futures contract month; 0 none
};
static_assert(offsetof(BondValueRecord, values) == 31);
static_assert(offsetof(BondValueRecord, conversionFactors) == 43);
static_assert(sizeof(BondValueRecord) == 59);

#pragma pack(pop)

// Market of the treasury bond futures valued through the nominal bond.
constexpr uint16_t kBondFuturesMarketId = 2300;

// Local time as the loaders take it.
struct BondClock {
    int year, month, day, hour, minute;
};

void LoadFlexibilityCodes();
const char* GetBondFutureCode(int index);
void LoadBondsInfo();
void LoadBondValues();
void MakeBondFutureRecord(uint16_t marketId, const char* code, const BondClock& now);
void CalcBondFields(BondInfoRecord& r, const BondClock& now, bool couponDates);

// The previous coupon date (asDate) or the days from it to now; 0 when there
// is none, also for a value date that is no date.
int32_t PrevCouponDate(const BondInfoRecord& r, BarTime now, bool asDate);
// The next coupon date after prev (asDate) or the days from now to it.
int32_t NextCouponDate(int32_t prev, const BondInfoRecord& r, BarTime now, bool asDate);
// Coupons from prev to the maturity.
int CouponCount(int32_t prev, const BondInfoRecord& r);

double BondPrice(double face, double couponRate, double yield, double daysToNext, int couponsPerYear,
                 int paymentCount);
double NominalBondPrice(double face, double coupon, double yield);
double CalcBondYield(const BondInfoRecord& r, double price, BarTime date);
double CalcBondYieldNow(const BondInfoRecord& r, double price);
double CalcNominalBondYield(const BondInfoRecord& r, double price);
// 1 when both figures were computed; for a price below 0.00001 they are untouched.
int32_t CalcBondDuration(const BondInfoRecord& r, double price, bool nominal, double& duration, double& convexity);
