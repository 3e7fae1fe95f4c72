// Functions that read the current bar, its time, its place in the series,
// the series' period and the instrument.
#include <cstring>

#include "formula/BuiltinFunctions.h"
#include "formula/FormulaHost.h"
#include "formula/FunctionSupport.h"

namespace {

const KLineBar& Bar(const CKtIndexCalcContext* ctx) { return ctx->bars[ctx->barIndex]; }

// A zero divisor yields 0 rather than a fault.
double Price(const CKtIndexCalcContext* ctx, int32_t raw)
{
    return ctx->priceDivisor ? double(raw) / ctx->priceDivisor : 0.0;
}

struct BarDate {
    int year, month, day, hour, minute;
};

BarDate Unpack(uint32_t t)
{
    return {int(t >> 20), int((t >> 16) & 15), int((t >> 11) & 31), int((t >> 6) & 31), int(t & 63)};
}

BarDate CurrentBarTime(const CKtIndexCalcContext* ctx) { return Unpack(Bar(ctx).time); }

// 0 Sunday to 6 Saturday, by the Gregorian calendar.
int DayOfWeek(int year, int month, int day)
{
    static const int offset[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 1 || month > 12)
        return 0;
    if (month < 3)
        year -= 1;
    return (year + year / 4 - year / 100 + year / 400 + offset[month - 1] + day) % 7;
}

} // namespace

namespace {
template <int32_t KLineBar::*field> bool PriceSeries(const CKtIndexCalcContext* ctx, uint32_t from, uint32_t to,
                                                     double* out)
{
    for (uint32_t bar = from; bar < to; ++bar)
        out[bar - from] = Price(ctx, ctx->bars[bar].*field);
    return true;
}
} // namespace

KT_SERIES(SeriesClose) { return PriceSeries<&KLineBar::close>(ctx, from, to, out); }
KT_SERIES(SeriesOpen) { return PriceSeries<&KLineBar::open>(ctx, from, to, out); }
KT_SERIES(SeriesHigh) { return PriceSeries<&KLineBar::high>(ctx, from, to, out); }
KT_SERIES(SeriesLow) { return PriceSeries<&KLineBar::low>(ctx, from, to, out); }

KT_SERIES(SeriesVol)
{
    for (uint32_t bar = from; bar < to; ++bar)
        out[bar - from] = ctx->bars[bar].volume;
    return true;
}

KT_FUNCTION(FnClose) { return Price(ctx, Bar(ctx).close); }
KT_FUNCTION(FnOpen) { return Price(ctx, Bar(ctx).open); }
KT_FUNCTION(FnHigh) { return Price(ctx, Bar(ctx).high); }
KT_FUNCTION(FnLow) { return Price(ctx, Bar(ctx).low); }
KT_FUNCTION(FnSettle) { return Price(ctx, Bar(ctx).settle); }
KT_FUNCTION(FnVol) { return Bar(ctx).volume; }

// Futures markets (types 1, 4 and 5) carry the open interest in this place.
KT_FUNCTION(FnAmount)
{
    int type = ctx->instrument ? GetFormulaHost().GetMarketType(ctx->instrument->market) : -1;
    if (type == 1 || type == 4 || type == 5)
        return Bar(ctx).openInterest;
    return Bar(ctx).amount;
}

KT_FUNCTION(FnIsUp) { return Bar(ctx).open < Bar(ctx).close; }
KT_FUNCTION(FnIsDown) { return Bar(ctx).close < Bar(ctx).open; }
KT_FUNCTION(FnIsEqual) { return Bar(ctx).close == Bar(ctx).open; }
KT_FUNCTION(FnIsLastBar) { return ctx->barIndex + 1 == ctx->barCount; }
KT_FUNCTION(FnBarPos) { return double(ctx->barIndex) + 1; }

KT_FUNCTION(FnBarStatus)
{
    if (ctx->barIndex == 0)
        return 1;
    return ctx->barIndex + 1 == ctx->barCount ? 2 : 0;
}

KT_FUNCTION(FnBarsCount) { return ctx->barCount; }
KT_FUNCTION(FnDataCount) { return ctx->barCount; }

KT_FUNCTION(FnDate)
{
    BarDate d = CurrentBarTime(ctx);
    return (d.year - 1900) * 10000.0 + d.month * 100 + d.day;
}

KT_FUNCTION(FnTime)
{
    BarDate d = CurrentBarTime(ctx);
    return d.hour * 10000.0 + d.minute * 100;
}

KT_FUNCTION(FnTime0)
{
    BarDate d = CurrentBarTime(ctx);
    return d.hour * 3600.0 + d.minute * 60;
}

KT_FUNCTION(FnYear) { return CurrentBarTime(ctx).year; }
KT_FUNCTION(FnMonth) { return CurrentBarTime(ctx).month; }
KT_FUNCTION(FnDay) { return CurrentBarTime(ctx).day; }
KT_FUNCTION(FnHour) { return CurrentBarTime(ctx).hour; }
KT_FUNCTION(FnMinute) { return CurrentBarTime(ctx).minute; }

KT_FUNCTION(FnWeekday)
{
    BarDate d = CurrentBarTime(ctx);
    return DayOfWeek(d.year, d.month, d.day);
}

KT_FUNCTION(FnCurrentDate)
{
    KtLocalTime now = GetFormulaHost().GetLocalTime();
    return now.year * 10000.0 + now.month * 100 + now.day - 19000000;
}

KT_FUNCTION(FnCurrentTime)
{
    KtLocalTime now = GetFormulaHost().GetLocalTime();
    return now.hour * 10000.0 + now.minute * 100 + now.second;
}

KT_FUNCTION(FnT0ToTime)
{
    uint32_t s = uint32_t(TruncateCount(EvalArg(args, ctx)));
    return (s / 3600) * 10000.0 + ((s % 3600) / 60) * 100 + s % 60;
}

KT_FUNCTION(FnTimeToT0)
{
    uint32_t t = uint32_t(TruncateCount(EvalArg(args, ctx)));
    return (t / 10000) * 3600.0 + ((t % 10000) / 100) * 60 + t % 100;
}

KT_FUNCTION(FnDataPeriod)
{
    uint32_t n = ctx->periodLength;
    switch (ctx->periodKind) {
    case 1: return 0;
    case 3: return 12;
    case 5: return n == 1 ? 13 : n == 5 ? 14 : n == 15 ? 15 : n == 30 ? 16 : 17;
    case 6: return n == 1 ? 1 : n == 5 ? 2 : n == 15 ? 3 : n == 30 ? 4 : n == 60 ? 5 : 11;
    case 7: return n == 1 ? 6 : 10;
    case 8: return 7;
    case 9: return 8;
    case 10: return 10;
    case 11: return 9;
    default: return 50;
    }
}

KT_FUNCTION(FnStkType)
{
    if (!ctx->instrument)
        return 0;
    switch (ctx->instrument->market) {
    case 0:
    case 1: return ctx->instrument->group == 0 ? 0 : 1;
    case 3: return 7;
    case 4: return 6;
    default: return 5;
    }
}

// 'cu' names cu, cu1009 and cu1101 but not cux: the code must go on with a
// digit or end right after the text.
KT_FUNCTION(FnIsContract)
{
    const char* s = StringArg(args);
    if (!s)
        return 0;
    size_t n = strnlen(s, 7);
    if (std::strncmp(ctx->code, s, n) != 0 || strnlen(ctx->code, sizeof ctx->code) < n)
        return 0;
    char after = n < sizeof ctx->code ? ctx->code[n] : 0;
    return after == 0 || (after >= '0' && after <= '9');
}
