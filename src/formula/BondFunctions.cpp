// Bond figures and contract calendars in formulas: BONDYIELD, BONDSINFO,
// BONDSINFO2, DAYSTOEXPIRED, EXPIREDATE, HISEXPDATE and HISEXPDAYS. Anything
// missing gives 0.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "formula/BuiltinFunctions.h"
#include "formula/FormulaHost.h"
#include "formula/FunctionSupport.h"

namespace {

constexpr int kBondFuturesGroup = 102;

int BarYear(BarTime t) { return int(t >> 20); }
int BarMonth(BarTime t) { return int((t >> 16) & 0xF); }
int BarDay(BarTime t) { return int((t >> 11) & 0x1F); }
double Yyyymmdd(BarTime t) { return BarYear(t) * 10000.0 + BarMonth(t) * 100 + BarDay(t); }

// Days since 1970-01-01 of a civil date.
int64_t DayNumber(int y, int m, int d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int64_t DayNumber(BarTime t) { return DayNumber(BarYear(t), BarMonth(t), BarDay(t)); }

// Days from a date to the last trading day, the last day counted.
double DaysTo(int64_t from, BarTime expiry) { return double(DayNumber(expiry) - from + 1); }

int64_t Today()
{
    KtLocalTime now = GetFormulaHost().GetLocalTime();
    return DayNumber(now.year, now.month, now.day);
}

// The instrument that a Code argument names: an empty text the context's
// own, S with H or Z and six digits a stock of market 0 or 1.
const NameTableEntry* CodeInstrument(CKtIndexFunctionParam* arg, const CKtIndexCalcContext* ctx)
{
    const char* code = StringArg(arg);
    if (!code)
        return nullptr;
    if (!code[0])
        return ctx->instrument;
    FormulaHost& host = GetFormulaHost();
    const char exchange = char(std::toupper((unsigned char)code[1]));
    bool digits = std::strlen(code) == 8 && (code[0] == 'S' || code[0] == 's') && (exchange == 'H' || exchange == 'Z');
    for (int i = 2; digits && i < 8; ++i)
        digits = std::isdigit((unsigned char)code[i]) != 0;
    if (digits)
        return host.FindCodeInMarket(code + 2, exchange == 'H' ? 0 : 1);
    uint8_t market = 0;
    return host.FindCodeFromMarket(code, &market);
}

// The price of the current bar for the instrument whose bond is read.
double BondPrice(const CKtIndexCalcContext* ctx, const NameTableEntry* entry)
{
    if (!entry->priceDivisor || ctx->barIndex >= ctx->barCount)
        return 0;
    const KLineBar& bar = ctx->bars[ctx->barIndex];
    int32_t raw = GetFormulaHost().IsSettlementPriced(entry) ? (bar.settle ? bar.settle : bar.close)
                                                              : (bar.close ? bar.close : bar.settle);
    return double(raw) / entry->priceDivisor;
}

double GetBondInfoField(const CKtIndexCalcContext* ctx, const NameTableEntry* entry, int index)
{
    FormulaHost& host = GetFormulaHost();
    const BondInfoRecord* bond = entry ? host.GetBondInfo(entry) : nullptr;
    if (!bond)
        return 0;
    const double p = BondPrice(ctx, entry);
    const bool nominal = host.GetGroupType(entry) == kBondFuturesGroup;
    auto duration = [&](int which) {
        double d = 0, c = 0;
        host.BondDuration(*bond, p, nominal, &d, &c);
        return which == 0 ? d : c;
    };
    switch (index) {
    case 2: return bond->issueDate;
    case 3: return bond->valueDate;
    case 4: return bond->maturity;
    case 5: return bond->term;
    case 6: return bond->issuePrice;
    case 7: return bond->face;
    case 8: return bond->couponRate;
    case 9: return bond->daysToMaturity;
    case 10: return bond->couponType;
    case 11: return bond->couponsPerYear;
    case 20: return p + bond->accruedInterest;
    case 21: return p;
    // The market yield as BONDYIELD shows it: the nominal bond's for bond
    // futures, the bond's own otherwise.
    case 22: return (nominal ? host.NominalBondYield(*bond, p) : host.BondYieldNow(*bond, p)) * 100;
    case 23: return duration(0);
    case 24: return duration(1);
    case 25: return bond->priceAtCouponRate;
    case 33:
    case 34:
    case 35:
    case 40:
    case 41:
    case 42:
    case 43: {
        const BondValueRecord* value = host.GetBondValue(entry);
        if (!value)
            return 0;
        return index < 40 ? double(value->values[index - 33]) : value->conversionFactors[index - 40] * 0.000001;
    }
    default: return 0;
    }
}

// The last trading day of a contract from its trade code; 0 without one.
BarTime CodeExpiry(const NameTableEntry* entry, const char* tradeCode)
{
    FormulaHost& host = GetFormulaHost();
    return tradeCode ? host.ExpiryFromCode(host.GetMarketId(entry->market), tradeCode) : 0;
}

// The last trading day of the contract month that a continuous series stood
// for at the current bar; 0 when it cannot be told.
BarTime GetHistoricalExpiry(const CKtIndexCalcContext* ctx)
{
    const NameTableEntry* entry = ctx->instrument;
    const char* t = entry ? GetFormulaHost().GetTradeCode(entry) : nullptr;
    if (!t || ctx->barIndex >= ctx->barCount)
        return 0;
    const BarTime own = CodeExpiry(entry, t);
    const size_t length = strnlen(t, 21);
    if (length < 4 || std::isdigit((unsigned char)t[0]))
        return 0;
    // The letters before the year and month: one or two, a digit by the third.
    size_t prefix = 0;
    while (prefix < 3 && !std::isdigit((unsigned char)t[prefix]))
        ++prefix;
    if (prefix == 3)
        return 0;
    const int month = (t[length - 2] - '0') * 10 + (t[length - 1] - '0');
    const BarTime bar = ctx->bars[ctx->barIndex].time;
    int year = BarYear(bar);
    if (year < 2000)
        return 0;
    if (month < BarMonth(bar) || (month == BarMonth(bar) && BarDay(bar) > BarDay(own)))
        ++year;
    char code[32];
    std::snprintf(code, sizeof code, "%.*s%02d%c%c", int(prefix), t, (year - 2000) % 100, t[length - 2],
                  t[length - 1]);
    return CodeExpiry(entry, code);
}

// The last trading day of the instrument of a Code argument: a bond's
// maturity, else the expiry of its trade code.
bool LastTradingDay(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* arg, const BondInfoRecord** bond,
                    BarTime* expiry)
{
    const NameTableEntry* entry = CodeInstrument(arg, ctx);
    if (!entry)
        return false;
    FormulaHost& host = GetFormulaHost();
    *bond = host.GetBondInfo(entry);
    if (*bond && host.GetGroupType(entry) != kBondFuturesGroup)
        return true;
    *bond = nullptr;
    *expiry = CodeExpiry(entry, host.GetTradeCode(entry));
    return *expiry != 0;
}

} // namespace

KT_FUNCTION(FnBondsInfo) { return GetBondInfoField(ctx, ctx->instrument, TruncateCount(EvalArg(args, ctx))); }

KT_FUNCTION(FnBondsInfo2)
{
    const int index = TruncateCount(EvalArg(Arg(args, 1), ctx));
    const NameTableEntry* entry = CodeInstrument(args, ctx);
    return entry ? GetBondInfoField(ctx, entry, index) : 0;
}

KT_FUNCTION(FnBondYield)
{
    const NameTableEntry* entry = ctx->instrument;
    if (!entry || !entry->priceDivisor || ctx->barIndex >= ctx->barCount)
        return 0;
    FormulaHost& host = GetFormulaHost();
    const double price = double(ctx->bars[ctx->barIndex].close) / entry->priceDivisor;
    const BondInfoRecord* bond = host.GetBondInfo(entry);
    if (host.GetGroupType(entry) == kBondFuturesGroup)
        return host.NominalBondYield(bond ? *bond : BondInfoRecord{}, price) * 100;
    return bond ? host.BondYieldNow(*bond, price) * 100 : 0;
}

KT_FUNCTION(FnDaysToExpired)
{
    const BondInfoRecord* bond;
    BarTime expiry;
    if (!LastTradingDay(ctx, args, &bond, &expiry))
        return 0;
    return bond ? bond->daysToMaturity : DaysTo(Today(), expiry);
}

KT_FUNCTION(FnExpireDate)
{
    const BondInfoRecord* bond;
    BarTime expiry;
    if (!LastTradingDay(ctx, args, &bond, &expiry))
        return 0;
    return bond ? bond->maturity : Yyyymmdd(expiry);
}

KT_FUNCTION(FnHisExpDate)
{
    const BarTime expiry = GetHistoricalExpiry(ctx);
    return expiry ? Yyyymmdd(expiry) : 0;
}

KT_FUNCTION(FnHisExpDays)
{
    const BarTime expiry = GetHistoricalExpiry(ctx);
    return expiry ? DaysTo(DayNumber(ctx->bars[ctx->barIndex].time), expiry) : 0;
}
