// Functions that combine their arguments at one bar, and the two that read
// an argument at another bar.
#include <cmath>
#include <type_traits>

#include "formula/BuiltinFunctions.h"
#include "formula/FunctionSupport.h"

namespace {
double X(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* args) { return EvalArg(args, ctx); }
using Pair = double __attribute__((vector_size(16)));
}

KT_FUNCTION(FnAbs) { return std::fabs(X(ctx, args)); }
KT_FUNCTION(FnSin) { return std::sin(X(ctx, args)); }
KT_FUNCTION(FnCos) { return std::cos(X(ctx, args)); }
KT_FUNCTION(FnTan) { return std::tan(X(ctx, args)); }
KT_FUNCTION(FnAsin) { return std::asin(X(ctx, args)); }
KT_FUNCTION(FnAcos) { return std::acos(X(ctx, args)); }
KT_FUNCTION(FnAtan) { return std::atan(X(ctx, args)); }
KT_FUNCTION(FnExp) { return std::exp(X(ctx, args)); }

KT_FUNCTION(FnSqrt)
{
    double x = X(ctx, args);
    return x > 0 ? std::sqrt(x) : 0;
}

KT_FUNCTION(FnLn)
{
    double x = X(ctx, args);
    return x > 0 ? std::log(x) : 0;
}

KT_FUNCTION(FnLog)
{
    double x = X(ctx, args);
    return x > 0 ? std::log10(x) : 0;
}

KT_FUNCTION(FnCeiling) { return std::ceil(X(ctx, args)); }
KT_FUNCTION(FnFloor) { return std::floor(X(ctx, args)); }

KT_FUNCTION(FnIntPart)
{
    double x = X(ctx, args);
    return x >= 0 ? std::floor(x) : std::ceil(x);
}

KT_FUNCTION(FnFracPart)
{
    double x = X(ctx, args);
    return x >= 0 ? x - std::floor(x) : x - std::ceil(x);
}

KT_FUNCTION(FnReverse) { return 0 - X(ctx, args); }

KT_FUNCTION(FnSgn)
{
    double x = X(ctx, args);
    return x > 0 ? 1 : x < 0 ? -1 : 0;
}

KT_FUNCTION(FnNot) { return IsTrue(X(ctx, args)) ? 0 : 1; }

KT_FUNCTION(FnMod)
{
    double a = X(ctx, args);
    double b = EvalArg(Arg(args, 1), ctx);
    return b != 0 ? std::fmod(a, b) : 0;
}

KT_FUNCTION(FnPow)
{
    double a = X(ctx, args);
    double b = EvalArg(Arg(args, 1), ctx);
    return a != 0 || b >= 0 ? std::pow(a, b) : 0;
}

KT_FUNCTION(FnMax)
{
    double r = X(ctx, args);
    for (CKtIndexFunctionParam* arg = args ? args->next : nullptr; arg; arg = arg->next) {
        double v = arg->Evaluate(ctx);
        if (!(r >= v))
            r = v;
    }
    return r;
}

KT_FUNCTION(FnMin)
{
    double r = X(ctx, args);
    for (CKtIndexFunctionParam* arg = args ? args->next : nullptr; arg; arg = arg->next) {
        double v = arg->Evaluate(ctx);
        if (r > v)
            r = v;
    }
    return r;
}

KT_FUNCTION(FnRange)
{
    double a = X(ctx, args);
    double b = EvalArg(Arg(args, 1), ctx);
    if (!(b <= a))
        return 0;
    return a <= EvalArg(Arg(args, 2), ctx) ? 1 : 0;
}

KT_FUNCTION(FnBetween)
{
    double a = X(ctx, args);
    double b = EvalArg(Arg(args, 1), ctx);
    double c = EvalArg(Arg(args, 2), ctx);
    return (b <= a && a <= c) || (c <= a && a <= b) ? 1 : 0;
}

// Only the branch that is returned is evaluated.
KT_FUNCTION(FnIf) { return EvalArg(Arg(args, IsTrue(X(ctx, args)) ? 1 : 2), ctx); }

// Both branches as columns, each bar taking its own, where working out the
// branch a bar leaves alone changes nothing.
KT_SERIES(SeriesIf)
{
    CKtIndexFunctionParam *a = Arg(args, 1), *b = Arg(args, 2);
    if (!a || !b || !args->PureColumns() || !a->PureColumns() || !b->PureColumns())
        return false;
    SeriesScratchMark mark;
    const double* x = SeriesData(args->EvaluateSeries(ctx, from, to), from, to);
    // A constant branch (IF(X,A,0)) is not made into a column.
    struct Branch {
        const double* at;   // none for a constant
        double constant;
    };
    auto branch = [&](CKtIndexFunctionParam* arg) {
        const KtSeries s = arg->EvaluateSeries(ctx, from, to);
        return s.data ? Branch{s.data + (from - s.base), 0} : Branch{nullptr, s.constant};
    };
    const Branch yes = branch(a), no = branch(b);
    // A select two bars an instruction, not a branch: the condition follows
    // the prices, which go either way at random. Each kind of branch has a
    // loop of its own, so that a column's two bars load as one.
    const uint32_t n = to - from;
    auto select = [&](auto yesColumn, auto noColumn) {
        auto two = [](auto column, const Branch& y, uint32_t i) {
            if constexpr (decltype(column)::value)
                return Pair{y.at[i], y.at[i + 1]};
            else
                return Pair{y.constant, y.constant};
        };
        uint32_t i = 0;
        for (; i + 2 <= n; i += 2) {
            const Pair c{x[i], x[i + 1]};
            const Pair v = ((c < Pair{}) | (c > Pair{})) ? two(yesColumn, yes, i) : two(noColumn, no, i);
            out[i] = v[0];
            out[i + 1] = v[1];
        }
        for (; i < n; ++i)
            out[i] = IsTrue(x[i]) ? (yes.at ? yes.at[i] : yes.constant) : (no.at ? no.at[i] : no.constant);
    };
    using Column = std::true_type;
    using Constant = std::false_type;
    if (yes.at && no.at)
        select(Column{}, Column{});
    else if (yes.at)
        select(Column{}, Constant{});
    else if (no.at)
        select(Constant{}, Column{});
    else
        select(Constant{}, Constant{});
    return true;
}

KT_FUNCTION(FnColorRgb)
{
    auto component = [&](int k) { return uint32_t(TruncateCount(EvalArg(Arg(args, k), ctx) + 0.5)) & 0xFF; };
    uint32_t r = component(0), g = component(1), b = component(2);
    return r + g * 256.0 + b * 65536.0;
}

KT_FUNCTION(FnRef)
{
    double n = EvalArg(Arg(args, 1), ctx);
    if (!(n >= 0))
        return 0;
    uint32_t back = uint32_t(TruncateCount(n));
    return EvalArgAt(args, ctx, back < ctx->barIndex ? ctx->barIndex - back : 0);
}

KT_FUNCTION(FnRefX)
{
    double n = EvalArg(Arg(args, 1), ctx);
    if (!(n >= 0))
        return 0;
    uint64_t bar = uint64_t(ctx->barIndex) + uint32_t(TruncateCount(n));
    if (bar >= ctx->barCount)
        bar = ctx->barCount ? ctx->barCount - 1 : 0;
    return EvalArgAt(args, ctx, uint32_t(bar));
}

// Column forms, element by element with the operations of the calls.
KT_SERIES(SeriesAbs)
{
    SeriesScratchMark mark;
    const double* x = SeriesData(args->EvaluateSeries(ctx, from, to), from, to);
    // Two bars an instruction, the sign bits cleared.
    const uint32_t n = to - from;
    uint32_t i = 0;
    for (; i + 2 <= n; i += 2) {
        using Bits = int64_t __attribute__((vector_size(16)));
        const Pair v = Pair(Bits(Pair{x[i], x[i + 1]}) & Bits{INT64_MAX, INT64_MAX});
        out[i] = v[0];
        out[i + 1] = v[1];
    }
    for (; i < n; ++i)
        out[i] = std::fabs(x[i]);
    return true;
}

namespace {

template <class Keep> bool Extreme(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* args, uint32_t from,
                                   uint32_t to, double* out, Keep keep)
{
    SeriesScratchMark mark;
    const double* in = SeriesData(args->EvaluateSeries(ctx, from, to), from, to);
    // Each further argument against what the ones before kept, a constant
    // (MAX(X,0)) without a column of its own; a select, not a branch: prices
    // cross at random.
    for (CKtIndexFunctionParam* arg = args->next; arg; arg = arg->next) {
        SeriesScratchMark inner;
        const KtSeries series = arg->EvaluateSeries(ctx, from, to);
        const double* v = series.data ? SeriesData(series, from, to) : nullptr;
        const double c = series.constant;
        // Two bars an instruction; both are read before either is written,
        // as `in` may be `out`.
        const uint32_t n = to - from;
        uint32_t i = 0;
        for (; i + 2 <= n; i += 2) {
            const Pair r{in[i], in[i + 1]};
            const Pair w = v ? Pair{v[i], v[i + 1]} : Pair{c, c};
            const Pair kept = keep(r, w) ? r : w;
            out[i] = kept[0];
            out[i + 1] = kept[1];
        }
        for (; i < n; ++i) {
            const double w = v ? v[i] : c;
            out[i] = keep(in[i], w) ? in[i] : w;
        }
        in = out;
    }
    if (in != out)
        std::copy(in, in + (to - from), out);
    return true;
}

} // namespace

KT_SERIES(SeriesMax)
{
    return Extreme(ctx, args, from, to, out, [](auto r, auto v) { return r >= v; });
}

KT_SERIES(SeriesMin)
{
    return Extreme(ctx, args, from, to, out, [](auto r, auto v) { return (r > v) == 0; });
}

// A constant N: the column of X shifted back, bar 0 standing in before it.
KT_SERIES(SeriesRef)
{
    double n;
    if (!Arg(args, 1) || !Arg(args, 1)->IsConstant(ctx, &n))
        return false;
    if (!(n >= 0)) {
        std::fill(out, out + (to - from), 0.0);
        return true;
    }
    const uint32_t back = uint32_t(TruncateCount(n));
    const uint32_t start = from > back ? from - back : 0, end = to > back ? to - back : 1;
    SeriesScratchMark mark;
    const double* x = SeriesData(args->EvaluateSeries(ctx, start, end), start, end);
    uint32_t t = from;
    for (; t < to && t <= back; ++t)   // start is 0 here
        out[t - from] = x[0];
    if (t < to)
        std::copy(x + (t - back - start), x + (to - back - start), out + (t - from));
    return true;
}
