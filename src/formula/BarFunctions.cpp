// Functions that read the current bar, its time, its place in the series,
// the series' period and the instrument.
#include <algorithm>
#include <cstring>

#include "formula/BuiltinFunctions.h"
#include "formula/FormulaHost.h"
#include "formula/FunctionSupport.h"
#include "foundation/DateTime.h"

namespace {

const KLineBar& Bar(const CKtIndexCalcContext* ctx) { return ctx->bars[ctx->barIndex]; }

// A zero divisor yields 0 rather than a fault.
double Price(const CKtIndexCalcContext* ctx, int32_t raw)
{
    return ctx->priceDivisor ? double(raw) / ctx->priceDivisor : 0.0;
}

BarTime Time(const CKtIndexCalcContext* ctx) { return Bar(ctx).time; }

} // namespace

namespace {
template <int32_t KLineBar::*field> bool PriceSeries(const CKtIndexCalcContext* ctx, uint32_t from, uint32_t to,
                                                     double* out)
{
    const uint32_t divisor = ctx->priceDivisor;
    if (!divisor) {
        std::fill(out, out + (to - from), 0.0);
        return true;
    }
    // Two bars to one division instruction, each the division of the call.
    using Pair = double __attribute__((vector_size(16)));
    const double by = divisor;
    const KLineBar* bars = ctx->bars;
    uint32_t bar = from;
    for (; bar + 2 <= to; bar += 2) {
        const Pair q = Pair{double(bars[bar].*field), double(bars[bar + 1].*field)} / by;
        out[bar - from] = q[0];
        out[bar + 1 - from] = q[1];
    }
    for (; bar < to; ++bar)
        out[bar - from] = double(bars[bar].*field) / divisor;
    return true;
}
} // namespace

void PriceColumns(const CKtIndexCalcContext* ctx, uint32_t from, uint32_t to, double* const* out)
{
    if (!ctx->priceDivisor) {
        for (int k = 0; k < 4; ++k)
            if (out[k])
                std::fill(out[k], out[k] + (to - from), 0.0);
        return;
    }
    // A bar's four prices in one vector division, each the division of the
    // per-bar call.
    using Quad = double __attribute__((vector_size(32)));
    const double by = ctx->priceDivisor;
    for (uint32_t bar = from; bar < to; ++bar) {
        const KLineBar& b = ctx->bars[bar];
        const Quad q = Quad{double(b.close), double(b.open), double(b.high), double(b.low)} / by;
        for (int k = 0; k < 4; ++k)
            if (out[k])
                out[k][bar - from] = q[k];
    }
}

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
    BarTime t = Time(ctx);
    return (BarTimeYear(t) - 1900) * 10000.0 + BarTimeMonth(t) * 100 + BarTimeDay(t);
}

KT_FUNCTION(FnTime)
{
    BarTime t = Time(ctx);
    return BarTimeHour(t) * 10000.0 + BarTimeMinute(t) * 100;
}

KT_FUNCTION(FnTime0)
{
    BarTime t = Time(ctx);
    return BarTimeHour(t) * 3600.0 + BarTimeMinute(t) * 60;
}

KT_FUNCTION(FnYear) { return BarTimeYear(Time(ctx)); }
KT_FUNCTION(FnMonth) { return BarTimeMonth(Time(ctx)); }
KT_FUNCTION(FnDay) { return BarTimeDay(Time(ctx)); }
KT_FUNCTION(FnHour) { return BarTimeHour(Time(ctx)); }
KT_FUNCTION(FnMinute) { return BarTimeMinute(Time(ctx)); }
KT_FUNCTION(FnWeekday) { return BarTimeDayOfWeek(Time(ctx)); }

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
