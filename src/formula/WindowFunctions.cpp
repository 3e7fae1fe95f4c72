// Functions over the last N bars of an argument (SUM, COUNT, HHV, LLV, WMA,
// the deviation family) and the crossing tests. Each keeps the values of its
// argument in a ring while the bars of a run are evaluated in turn, so that a
// bar evaluates the argument once.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <deque>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <vector>

#include "formula/BuiltinFunctions.h"
#include "formula/FunctionSupport.h"

namespace {

enum class Fold { Sum, Count, Hhv, Llv, Wma, AveDev, DevSq, Var, VarP };

template <uint32_t Size> struct RingRecord {
    FunctionCacheHeader header;
    uint32_t pos;      // slot of the oldest value once the window is full
    uint32_t n;        // the window length the ring was built for, 0 for "from bar 0"
    double running;    // SUM, COUNT: the window's sum or count; N = 0: the running figure
    double ring[Size];
};
using ShortRing = RingRecord<1024>;
using LongRing = RingRecord<8192>;

bool Deviation(Fold f) { return f >= Fold::AveDev; }

double WeightedMean(double weighted, uint32_t k) { return weighted / (double(k) * (double(k) + 1) / 2); }

double Variance(Fold f, double s, double s2, uint32_t k)
{
    return (k * s2 - s * s) / (f == Fold::Var ? double(k) * (k - 1) : double(k) * k);
}

// The value over the k values of a window, oldest first.
double FoldValues(Fold f, const double* x, uint32_t k)
{
    if (k == 0)
        return 0;
    double s = 0, s2 = 0, m;
    switch (f) {
    case Fold::Sum:
        for (uint32_t i = 0; i < k; ++i)
            s += x[i];
        return s;
    case Fold::Count:
        for (uint32_t i = 0; i < k; ++i)
            s += IsTrue(x[i]) ? 1 : 0;
        return s;
    case Fold::Hhv:
        m = x[0];
        for (uint32_t i = 1; i < k; ++i)
            if (x[i] > m)
                m = x[i];
        return m;
    case Fold::Llv:
        m = x[0];
        for (uint32_t i = 1; i < k; ++i)
            if (x[i] < m)
                m = x[i];
        return m;
    case Fold::Wma:
        for (uint32_t i = 0; i < k; ++i)
            s += double(i + 1) * x[i];
        return WeightedMean(s, k);
    case Fold::AveDev:
    case Fold::DevSq:
        for (uint32_t i = 0; i < k; ++i)
            s += x[i];
        m = s / k;
        s = 0;
        for (uint32_t i = 0; i < k; ++i)
            s += f == Fold::AveDev ? std::abs(x[i] - m) : (x[i] - m) * (x[i] - m);
        return f == Fold::AveDev ? s / k : s;
    case Fold::Var:
    case Fold::VarP:
        if (k == 1)
            return 0;
        for (uint32_t i = 0; i < k; ++i) {
            s += x[i];
            s2 += x[i] * x[i];
        }
        return Variance(f, s, s2, k);
    }
    return 0;
}

// The figures of FoldValues over a window's bars, bar after bar from its
// first (FiguresFromBarZero, CarriedFigures); AVEDEV and DEVSQ need the mean
// first and have none.
template <Fold F> void FigureStepOf(double x, uint32_t bar, const double* before, double* after)
{
    const double s = before ? before[0] : 0;
    switch (F) {
    case Fold::Sum: after[0] = s + x; break;
    case Fold::Count: after[0] = s + (IsTrue(x) ? 1 : 0); break;
    case Fold::Hhv: after[0] = before && !(x > s) ? s : x; break;
    case Fold::Llv: after[0] = before && !(x < s) ? s : x; break;
    case Fold::Wma: after[0] = s + double(bar + 1) * x; break;
    default:
        after[0] = s + x;
        after[1] = (before ? before[1] : 0) + x * x;
    }
}

FigureStep FiguresOf(Fold f)
{
    switch (f) {
    case Fold::Sum: return FigureStepOf<Fold::Sum>;
    case Fold::Count: return FigureStepOf<Fold::Count>;
    case Fold::Hhv: return FigureStepOf<Fold::Hhv>;
    case Fold::Llv: return FigureStepOf<Fold::Llv>;
    case Fold::Wma: return FigureStepOf<Fold::Wma>;
    case Fold::Var:
    case Fold::VarP: return FigureStepOf<Fold::Var>;
    default: return nullptr;
    }
}

// FoldValues over bars 0 to k - 1 from their figures.
double FoldFigures(Fold f, const double* figures, uint32_t k)
{
    switch (f) {
    case Fold::Wma: return WeightedMean(figures[0], k);
    case Fold::Var:
    case Fold::VarP: return k == 1 ? 0 : Variance(f, figures[0], figures[1], k);
    default: return figures[0];
    }
}

// The folds of `count` consecutive full windows of n values, the j-th one
// starting at x + j, worked out kLanes at a time. Each window takes its values
// in the order FoldValues takes them, so every result is the same to the bit;
// side by side, the windows' chains of additions overlap.
constexpr uint32_t kLanes = 8;
// Unrolled, so that the lanes' figures stay in registers.
#define FOR_LANES(l) _Pragma("GCC unroll 8") for (size_t l = 0; l < kLanes; ++l)
// The lanes in pairs, one pair a register, where the compiler's own
// vectorizing falls short.
using Pair = double __attribute__((vector_size(16)));
constexpr size_t kPairs = kLanes / 2;
inline Pair LoadPair(const double* p)
{
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <Fold F> void FoldLanes(const double* w, uint32_t n, double* out)
{
    double a[kLanes], b[kLanes];
    FOR_LANES(l)
        a[l] = b[l] = 0;
    if constexpr (F == Fold::Hhv || F == Fold::Llv) {
        Pair m[kPairs];
        for (size_t p = 0; p < kPairs; ++p)
            m[p] = LoadPair(w + 2 * p);
        for (size_t i = 1; i < n; ++i) {
            _Pragma("GCC unroll 4") for (size_t p = 0; p < kPairs; ++p) {
                const Pair v = LoadPair(w + i + 2 * p);
                m[p] = (F == Fold::Hhv ? v > m[p] : v < m[p]) ? v : m[p];
            }
        }
        for (size_t p = 0; p < kPairs; ++p)
            std::memcpy(out + 2 * p, &m[p], sizeof(Pair));
    } else if constexpr (F == Fold::Wma) {
        for (size_t i = 0; i < n; ++i) {
            const double* v = w + i;
            const double weight = double(uint32_t(i) + 1);
            FOR_LANES(l)
                a[l] += weight * v[l];
        }
        FOR_LANES(l)
            out[l] = a[l] / (double(n) * (double(n) + 1) / 2);
    } else if constexpr (F == Fold::AveDev || F == Fold::DevSq) {
        for (size_t i = 0; i < n; ++i) {
            const double* v = w + i;
            FOR_LANES(l)
                a[l] += v[l];
        }
        FOR_LANES(l)
            a[l] = a[l] / n;   // the mean
        for (size_t i = 0; i < n; ++i) {
            const double* v = w + i;
            FOR_LANES(l)
                b[l] += F == Fold::AveDev ? std::abs(v[l] - a[l]) : (v[l] - a[l]) * (v[l] - a[l]);
        }
        FOR_LANES(l)
            out[l] = F == Fold::AveDev ? b[l] / n : b[l];
    } else {
        static_assert(F == Fold::Var || F == Fold::VarP);
        Pair sum[kPairs] = {}, squares[kPairs] = {};
        for (size_t i = 0; i < n; ++i) {
            _Pragma("GCC unroll 4") for (size_t p = 0; p < kPairs; ++p) {
                const Pair v = LoadPair(w + i + 2 * p);
                sum[p] += v;
                squares[p] += v * v;
            }
        }
        for (size_t p = 0; p < kPairs; ++p)
            for (size_t l = 0; l < 2; ++l)
                out[2 * p + l] = (n * squares[p][l] - sum[p][l] * sum[p][l])
                                 / (F == Fold::Var ? double(n) * (n - 1) : double(n) * n);
    }
}

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define KT_WIDE_VARIANCE 1
// The variances of 16 windows in registers of four values, on processors
// that have them: the additions, as many and in the same order, bound the
// loop, and a wider register makes four of them at once. No fused
// multiply-add is allowed here, so every figure stays the same to the bit.
constexpr uint32_t kWideLanes = 16;
// With `root`, the deviations: the root of each variance above 0, else 0.
template <Fold F>
__attribute__((target("avx"))) void FoldVarianceWide(const double* w, uint32_t n, double* out, bool root)
{
    using Quad = double __attribute__((vector_size(32)));
    constexpr size_t kQuads = kWideLanes / 4;
    Quad sum[kQuads] = {}, squares[kQuads] = {};
    for (size_t i = 0; i < n; ++i) {
        _Pragma("GCC unroll 4") for (size_t q = 0; q < kQuads; ++q) {
            Quad v;
            std::memcpy(&v, w + i + 4 * q, sizeof v);
            sum[q] += v;
            squares[q] += v * v;
        }
    }
    const Quad k = Quad{} + double(n), by = Quad{} + (F == Fold::Var ? double(n) * (n - 1) : double(n) * n);
    for (size_t q = 0; q < kQuads; ++q) {
        Quad v = (k * squares[q] - sum[q] * sum[q]) / by;
        if (root)
            v = v > Quad{} ? __builtin_ia32_sqrtpd256(v) : Quad{};
        std::memcpy(out + 4 * q, &v, sizeof v);
    }
}

bool HasWideRegisters()
{
    static const bool has = __builtin_cpu_supports("avx");
    return has;
}
#endif

void RootColumn(double* v, size_t n);

// With `root`, the roots of the folds (the deviations of the variances).
template <Fold F> void FoldFullWindows(const double* x, uint32_t n, uint32_t count, double* out, bool root)
{
    uint32_t j = 0;
#ifdef KT_WIDE_VARIANCE
    if constexpr (F == Fold::Var || F == Fold::VarP)
        if (n > 1 && HasWideRegisters())
            for (; j + kWideLanes <= count; j += kWideLanes)
                FoldVarianceWide<F>(x + j, n, out + j, root);
#endif
    const uint32_t rooted = j;
    if (n > 1)
        for (; j + kLanes <= count; j += kLanes)
            FoldLanes<F>(x + j, n, out + j);
    for (; j < count; ++j)
        out[j] = FoldValues(F, x + j, n);
    if (root)
        RootColumn(out + rooted, count - rooted);
}

void FoldFullWindows(Fold f, const double* x, uint32_t n, uint32_t count, double* out, bool root)
{
    switch (f) {
    case Fold::Hhv: return FoldFullWindows<Fold::Hhv>(x, n, count, out, root);
    case Fold::Llv: return FoldFullWindows<Fold::Llv>(x, n, count, out, root);
    case Fold::Wma: return FoldFullWindows<Fold::Wma>(x, n, count, out, root);
    case Fold::AveDev: return FoldFullWindows<Fold::AveDev>(x, n, count, out, root);
    case Fold::DevSq: return FoldFullWindows<Fold::DevSq>(x, n, count, out, root);
    case Fold::Var: return FoldFullWindows<Fold::Var>(x, n, count, out, root);
    case Fold::VarP: return FoldFullWindows<Fold::VarP>(x, n, count, out, root);
    default:
        for (uint32_t j = 0; j < count; ++j)
            out[j] = FoldValues(f, x + j, n);
    }
}

// With N = 0 the short-ring functions carry one running figure.
double RunningAdd(Fold f, double running, double x, uint32_t t, bool first)
{
    switch (f) {
    case Fold::Sum: return running + x;
    case Fold::Count: return running + (IsTrue(x) ? 1 : 0);
    case Fold::Hhv: return first || x > running ? x : running;
    case Fold::Llv: return first || x < running ? x : running;
    case Fold::Wma: return running + (double(t) + 1) * x;
    default: return running;
    }
}

double RunningValue(Fold f, double running, uint32_t t)
{
    return f == Fold::Wma ? running / ((double(t) + 1) * (double(t) + 2) / 2) : running;
}

std::vector<double>& WindowScratch()
{
    static std::vector<double> values;
    return values;
}

template <uint32_t Size>
double WindowStep(Fold f, RingRecord<Size>* r, FunctionCacheList& cache, CKtIndexFunctionParam* x,
                  const CKtIndexCalcContext* ctx)
{
    const uint32_t t = ctx->barIndex;
    const double v = SelfReadingStep(ctx, x);
    double result;
    if (r->n == 0 && !Deviation(f)) {
        r->running = RunningAdd(f, r->running, v, t, false);
        result = RunningValue(f, r->running, t);
    } else {
        // The deviation family's N = 0 is a window growing from bar 0.
        const uint32_t n = r->n ? r->n : t + 1;
        const uint32_t before = std::min(n, r->header.lastBar + 1);
        const bool counts = f == Fold::Sum || f == Fold::Count;
        auto add = [&](double value) { return f == Fold::Count ? (IsTrue(value) ? 1.0 : 0.0) : value; };
        bool fresh = false;
        if (before < n) {
            r->ring[before] = v;
        } else {
            fresh = counts && !std::isfinite(r->ring[r->pos]);
            if (counts && !fresh)
                r->running -= add(r->ring[r->pos]);
            r->pos = (r->pos + 1) % Size;
            r->ring[(r->pos + n - 1) % Size] = v;
        }
        if (fresh) {
            r->running = 0;
            for (uint32_t i = 0; i < n; ++i)
                r->running += add(r->ring[(r->pos + i) % Size]);
        } else if (counts) {
            r->running += add(v);
        }
        const uint32_t k = std::min(n, t + 1);
        if (f == Fold::Sum && r->n > 0)
            if (const RunningSumKeeper keeper(ctx, x, r->n); keeper.Bar() == t)
                keeper.Keep(r->running, r->ring[r->pos]);
        if (counts) {
            result = r->running;
        } else {
            std::vector<double>& w = WindowScratch();
            w.resize(k);
            for (uint32_t i = 0; i < k; ++i)
                w[i] = r->ring[(r->pos + i) % Size];
            result = FoldValues(f, w.data(), k);
        }
    }
    cache.Stepped(&r->header, ctx);
    return result;
}

// The full computation, keeping a record for the next bar when the window
// fits the ring.
template <uint32_t Size>
double WindowFunction(Fold f, FunctionCacheList& cache, const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* args)
{
    double nv = EvalArg(Arg(args, 1), ctx);
    if (!(nv >= 0))
        return 0;
    const uint32_t n = uint32_t(TruncateCount(nv));
    const uint32_t t = ctx->barIndex;
    auto* r = cache.Find<RingRecord<Size>>(ctx, args);
    const FigureStep step = n == 0 ? FiguresOf(f) : nullptr;
    const double* figures = step ? FiguresFromBarZero(ctx, args, step) : nullptr;
    if (r && !figures && r->n == n && (n > 0 || !Deviation(f) || t < Size))
        return WindowStep(f, r, cache, args, ctx);
    if (r)
        cache.Release(&r->header);
    if (figures)
        return FoldFigures(f, figures, t + 1);

    const uint32_t start = (n == 0 || t + 1 <= n) ? 0 : t - n + 1;
    const FigureStep carry = FiguresOf(f);
    CarriedFigures* z = carry ? FindCarriedFigures(ctx, args) : nullptr;
    double x;
    if (StepCarriedFigures(z, ctx, args, carry, start, &x)) {
        if (f == Fold::Sum) {
            const RunningSumKeeper keeper(ctx, args, n <= Size ? n : 0);
            keeper.Resume(t, x, &z->figures[0]);
            if (keeper.Bar() == t)
                keeper.Keep(z->figures[0], t + 1 >= n ? z->first : 0);
        }
        const double result = FoldFigures(f, z->figures, t - start + 1);
        SteppedCarriedFigures(z, ctx);
        return result;
    }
    const uint32_t k = t - start + 1;
    std::vector<double> evaluated;
    const double* values = ValuesOfBars(ctx, args, start);
    bool kept = false;
    if (!values)
        kept = (values = SelfReadingValues(ctx, args, start)) != nullptr;
    if (!values) {
        evaluated.resize(k);
        CKtIndexCalcContext at = *ctx;
        for (at.barIndex = start; at.barIndex <= t; ++at.barIndex)
            evaluated[at.barIndex - start] = EvalArg(args, &at);
        values = evaluated.data();
    }
    double result;
    if (kept && carry && start == 0) {
        double figures[2];
        SelfReadingFigures(args, t, carry, figures);
        result = FoldFigures(f, figures, k);
    } else {
        result = FoldValues(f, values, k);
    }
    if (f == Fold::Sum) {
        // A window longer than the ring is summed afresh at every bar.
        const RunningSumKeeper keeper(ctx, args, n <= Size ? n : 0);
        keeper.Resume(t, values[k - 1], &result);
        keeper.KeepAt(t, result, values - ptrdiff_t(start));
    }
    if (carry && MayCarryFigures(args)) {
        double carried[2] = {0, 0};
        const bool carries = CarriesFigures(z, start);
        for (uint32_t i = 0; carries && i < k; ++i)
            carry(values[i], i, i ? carried : nullptr, carried);
        if (f == Fold::Sum)
            carried[0] = result;   // as kept
        KeepCarriedFigures(z, ctx, args, start, carries ? carried : nullptr, values[0]);
    }

    const bool fits = n == 0 ? (!Deviation(f) || k < Size) : n <= Size;
    if (fits && (r = cache.Take<RingRecord<Size>>(ctx, args, offsetof(RingRecord<Size>, ring)))) {
        r->n = n;
        if (n == 0 && !Deviation(f)) {
            for (uint32_t i = 0; i < k; ++i)
                r->running = RunningAdd(f, r->running, values[i], i, i == 0);
        } else {
            std::copy(values, values + k, r->ring);
            if (f == Fold::Sum || f == Fold::Count)
                r->running = f == Fold::Sum ? result : FoldValues(f, values, k);
        }
    }
    return result;
}

FunctionCacheList sumCache(WindowCachePool), countCache(WindowCachePool), hhvCache(WindowCachePool),
    llvCache(WindowCachePool), wmaCache(WindowCachePool);
FunctionCacheList aveDevCache(LongWindowCachePool), devSqCache(LongWindowCachePool), varCache(LongWindowCachePool),
    varPCache(LongWindowCachePool);

double Root(double v) { return v > 0 ? std::sqrt(v) : 0; }

// ---- crossings: the last 512 values of A and B, the newest at t.

constexpr uint32_t kCrossRing = kCrossLookBack + 1;

struct CrossRecord {
    FunctionCacheHeader header;
    uint32_t pos;     // slot of the oldest pair
    uint32_t count;   // pairs held, the newest at bar lastBar
    double a[kCrossRing];
    double b[kCrossRing];
};

FunctionCacheList crossCache(WindowCachePool), longCrossCache(WindowCachePool);

// A and B of a crossing over the bars from `base` on, reached in this pass,
// where both are the same at a bar in every run (SameInEveryRun): a run begun
// at a later bar (under IF, or in a window of moving length) reads them
// rather than evaluating its 512 bars again. Each value is the one the run
// would evaluate.
struct KeptPair {
    const void* key;
    bool keeps;
    bool begun = false;   // a run of the call began in this pass
    uint32_t base = 0;
    std::vector<double> a, b;

    uint32_t End() const { return base + uint32_t(a.size()); }
};

// The call's kept pair from its second run in the pass on; the first run
// keeps its ring, as a call evaluated bar after bar does throughout.
KeptPair* KeptCrossing(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* args)
{
    static PassOf pass;
    static std::deque<KeptPair> kept;   // a call's pair stays where it is while another joins
    if (!args || !MayKeepBesideRecords())
        return nullptr;
    if (pass.Renew(ctx))
        kept.clear();
    for (KeptPair& k : kept)
        if (k.key == args) {
            if (!k.keeps || k.begun)
                return k.keeps ? &k : nullptr;
            k.begun = true;
            return nullptr;
        }
    kept.push_back({args, SameInEveryRun(args, 2)});
    kept.back().begun = true;
    return nullptr;
}

// The kept pair over bars from..t at least.
void Cover(KeptPair& k, const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* a, CKtIndexFunctionParam* b,
           uint32_t from, uint32_t t)
{
    CKtIndexCalcContext at = *ctx;
    if (k.a.empty() || from > k.End() + kCrossRing) {
        k.a.clear();
        k.b.clear();
        k.base = from;
    } else if (from < k.base) {
        // Twice as far back as is held, so that runs beginning ever earlier
        // evaluate each bar a bounded number of times.
        const uint32_t held = k.End() - k.base;
        const uint32_t base = std::min(from, k.base > held ? k.base - held : 0);
        std::vector<double> ea, eb;
        ea.reserve(k.End() - base);
        eb.reserve(k.End() - base);
        for (at.barIndex = base; at.barIndex < k.base; ++at.barIndex) {
            ea.push_back(EvalArg(a, &at));
            eb.push_back(EvalArg(b, &at));
        }
        ea.insert(ea.end(), k.a.begin(), k.a.end());
        eb.insert(eb.end(), k.b.begin(), k.b.end());
        k.a.swap(ea);
        k.b.swap(eb);
        k.base = base;
    }
    for (at.barIndex = k.End(); at.barIndex <= t; ++at.barIndex) {
        k.a.push_back(EvalArg(a, &at));
        k.b.push_back(EvalArg(b, &at));
    }
}

// A and B at bar t - back, from the ring, the kept pair or evaluated.
class CrossHistory {
public:
    CrossHistory(FunctionCacheList& cache, const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* args)
        : cache_(cache), ctx_(ctx), a_(args), b_(Arg(args, 1))
    {
        const uint32_t t = ctx->barIndex;
        const uint32_t start = t > kCrossLookBack ? t - kCrossLookBack : 0;
        r_ = cache.Find<CrossRecord>(ctx, args);
        if (r_) {
            Append(EvalArg(a_, ctx), EvalArg(b_, ctx));
        } else if ((kept_ = KeptCrossing(ctx, args))) {
            Cover(*kept_, ctx, a_, b_, start, t);
        } else if ((r_ = cache.Take<CrossRecord>(ctx, args))) {
            CKtIndexCalcContext at = *ctx;
            for (at.barIndex = start; at.barIndex <= t; ++at.barIndex)
                Append(EvalArg(a_, &at), EvalArg(b_, &at));
        }
    }
    // The record now covers this bar (and is released at the last bar).
    ~CrossHistory()
    {
        if (r_)
            cache_.Stepped(&r_->header, ctx_);
    }
    CrossHistory(const CrossHistory&) = delete;
    CrossHistory& operator=(const CrossHistory&) = delete;

    // back from 0 (bar t) to kCrossLookBack, not beyond bar 0.
    void At(uint32_t back, double* a, double* b) const
    {
        if (r_) {
            uint32_t slot = (r_->pos + r_->count - 1 - back) % kCrossRing;
            *a = r_->a[slot];
            *b = r_->b[slot];
            return;
        }
        if (kept_) {
            const uint32_t i = ctx_->barIndex - back - kept_->base;
            *a = kept_->a[i];
            *b = kept_->b[i];
            return;
        }
        CKtIndexCalcContext at = *ctx_;
        at.barIndex = ctx_->barIndex - back;
        *a = EvalArg(a_, &at);
        *b = EvalArg(b_, &at);
    }

private:
    void Append(double a, double b)
    {
        uint32_t slot;
        if (r_->count < kCrossRing) {
            slot = (r_->pos + r_->count++) % kCrossRing;
        } else {
            slot = r_->pos;
            r_->pos = (r_->pos + 1) % kCrossRing;
        }
        r_->a[slot] = a;
        r_->b[slot] = b;
    }
    FunctionCacheList& cache_;
    const CKtIndexCalcContext* ctx_;
    CKtIndexFunctionParam* a_;
    CKtIndexFunctionParam* b_;
    CrossRecord* r_ = nullptr;
    KeptPair* kept_ = nullptr;
};

} // namespace

namespace {

// Bars from..to-1 of a fold other than SUM and COUNT over a window of n > 0
// values of x (x[bar - start], start = WindowStart(n, from)), each window
// folded afresh: any split of the bars gives the same bits.
void FreshFolds(Fold f, const double* x, uint32_t start, uint32_t n, uint32_t from, uint32_t to, double* out,
                bool root)
{
    uint32_t t = from;
    for (; t < to && t + 1 < n; ++t)   // windows still growing from bar 0 (start is 0)
        out[t - from] = FoldValues(f, x, t + 1);
    if (root)
        RootColumn(out, t - from);
    if (t < to)
        FoldFullWindows(f, x + (t + 1 - n - start), n, to - t, out + (t - from), root);
}

// SUM and COUNT: the oldest value leaves the window before the newest enters.
// COUNT's truth is a select, not a branch: conditions on prices go either way
// at random. Bars t..to-1 from the running figure of bar t-1; at[bar], out[bar].
template <class Running, class Add>
Running RunningSteps(Running running, const double* at, uint32_t n, uint32_t t, uint32_t to, double* out, Add add)
{
    for (; t < std::min(n, to); ++t)
        out[t] = double(running += add(at[t]));
    const Running before = running;
    const uint32_t steady = t;
    for (; t < to; ++t) {
        running -= add(at[t - n]);
        running += add(at[t]);
        out[t] = double(running);
    }
    if (std::isfinite(double(running)))   // once not finite it stays so
        return running;
    running = before;
    for (t = steady; t < to; ++t) {
        if (std::isfinite(at[t - n])) {
            running -= add(at[t - n]);
            running += add(at[t]);
        } else {
            running = FreshWindowSum<Running>(at + t, n, add);
        }
        out[t] = double(running);
    }
    return running;
}

// From out[0] on, over X's column from its window's first bar.
template <class Running = double, class Add>
void RunningWindow(const double* x, uint32_t start, uint32_t n, uint32_t from, uint32_t to, double* out, Add add)
{
    RunningSteps(Running(out[0]), x - ptrdiff_t(start), n, from + 1, to, out - ptrdiff_t(from), add);
}

// SUM's or COUNT's running figure from bar `from` on, a run of bars at a
// time (as MeanRun's). A SUM goes on from the sum `keeper` kept, and keeps
// its own; COUNT's keeper keeps nothing.
template <class Running, class Add> class RunningFigure {
public:
    RunningFigure(Fold f, const RunningSumKeeper& keeper, uint32_t n, uint32_t from, Add add)
        : f_(f), keeper_(keeper), n_(n), from_(from), start_(WindowStart(n, from)), add_(add)
    {
    }
    void Step(const double* at, uint32_t c0, uint32_t c1, double* byBar)
    {
        uint32_t t = c0;
        if (c0 == start_) {
            if (!keeper_.Resume(from_, at[from_], &byBar[from_]))
                byBar[from_] = FoldValues(f_, at + start_, from_ - start_ + 1);
            running_ = Running(byBar[from_]);
            t = from_ + 1;
        }
        running_ = RunningSteps(running_, at, n_, t, c1, byBar, add_);
        if (keeper_.Bar() >= std::max(c0, from_) && keeper_.Bar() < c1)   // a SUM's value is its sum
            keeper_.KeepAt(keeper_.Bar(), byBar[keeper_.Bar()], at);
    }
    // As MeanRun's: the plain steps of c0..c1-1 and their running figure.
    Running* SteadyFigure(uint32_t c0, uint32_t c1, uint32_t* p0, uint32_t* p1)
    {
        return PlainSteps(c0, c1, start_, n_, keeper_.Bar(), p0, p1) ? &running_ : nullptr;
    }

private:
    Fold f_;
    RunningSumKeeper keeper_;
    uint32_t n_, from_, start_;
    Add add_;
    Running running_{};
};

// The same over X worked out a block at a time (ForArgumentBlocks).
template <class Running = double, class Add>
bool RunningWindowBlocks(Fold f, const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* x, uint32_t n, uint32_t from,
                         uint32_t to, double* out, Add add, const RunningSumKeeper& keeper)
{
    RunningFigure<Running, Add> figure(f, keeper, n, from, add);
    double* byBar = out - ptrdiff_t(from);
    return ForArgumentBlocks(ctx, x, n, WindowStart(n, from), to,
                             [&](const double* at, uint32_t c0, uint32_t c1) { figure.Step(at, c0, c1, byBar); });
}

// SUM from bar 0 on (N of 0) over X worked out a block at a time: the
// running total alone, added in the order of the whole column.
bool RunningTotalBlocks(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* x, uint32_t from, uint32_t to,
                        double* out)
{
    double running = 0;
    double* byBar = out - ptrdiff_t(from);
    return ForArgumentBlocks(ctx, x, 0, 0, to, [&](const double* at, uint32_t c0, uint32_t c1) {
        uint32_t t = c0;
        for (; t < std::min(c1, from); ++t)
            running += at[t];
        for (; t < c1; ++t)
            byBar[t] = running += at[t];
    });
}

// COUNT's truth, as a whole number; a lambda, so that the loops inline it
// rather than call it through a pointer at every bar.
constexpr auto Truth = [](double v) { return int64_t((v < 0) | (v > 0)); };
constexpr auto Itself = [](double v) { return v; };

// The same runs as the calls make, over a column of X: a fresh window at the
// first bar, then the steps of the records with the same operations in the
// same order. Only a constant N within the ring is taken.
// With `root` (the deviations), the roots of the folds.
bool WindowSeries(Fold f, uint32_t size, const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* args, uint32_t from,
                  uint32_t to, double* out, bool root = false)
{
    uint32_t n;
    if (const SeriesWindow w = ConstantWindow(ctx, args, size, from, to, out, &n); w != SeriesWindow::Window)
        return w == SeriesWindow::Zeros;
    if (n == 0 && Deviation(f))
        return false;
    const bool counts = f == Fold::Sum || f == Fold::Count;
    const RunningSumKeeper keeper(ctx, args, f == Fold::Sum ? n : 0);
    if (n > 0 && f == Fold::Count && RunningWindowBlocks<int64_t>(f, ctx, args, n, from, to, out, Truth, keeper))
        return true;
    if (n > 0 && f == Fold::Sum && RunningWindowBlocks(f, ctx, args, n, from, to, out, Itself, keeper))
        return true;
    if (n == 0 && f == Fold::Sum && RunningTotalBlocks(ctx, args, from, to, out))
        return true;
    SeriesScratchMark mark;
    const uint32_t start = WindowStart(n, from);
    const double* x = SeriesData(args->EvaluateSeries(ctx, start, to), start, to);   // x[bar - start]
    auto at = [&](uint32_t bar) { return x[bar - start]; };
    if ((counts || n == 0) && !keeper.Resume(from, at(from), &out[0]))
        out[0] = FoldValues(f, x, from - start + 1);
    if (n == 0) {
        double running = 0;
        for (uint32_t bar = start; bar <= from; ++bar)
            running = RunningAdd(f, running, at(bar), bar, bar == start);
        if (f == Fold::Sum) {   // the running total alone, nothing chosen at each bar
            for (uint32_t t = from + 1; t < to; ++t)
                out[t - from] = running += at(t);
            return true;
        }
        for (uint32_t t = from + 1; t < to; ++t) {
            running = RunningAdd(f, running, at(t), t, false);
            out[t - from] = RunningValue(f, running, t);
        }
        return true;
    }
    if (!counts) {
        FreshFolds(f, x, start, n, from, to, out, root);
        return true;
    }
    if (f == Fold::Count)   // a count of at most n: whole numbers, exact either way, and an integer adds sooner
        RunningWindow<int64_t>(x, start, n, from, to, out, Truth);
    else
        RunningWindow(x, start, n, from, to, out, Itself);
    if (f == Fold::Sum && keeper.Bar() >= from && keeper.Bar() < to)
        keeper.KeepAt(keeper.Bar(), out[keeper.Bar() - from], x - ptrdiff_t(start));
    return true;
}

// Root over a column, two values at a time where SSE2 is there: the square
// root instruction is the one the scalar call uses.
void RootColumn(double* v, size_t n)
{
    size_t i = 0;
#if defined(__SSE2__)
    const __m128d zero = _mm_setzero_pd();
    for (; i + 2 <= n; i += 2) {
        const __m128d x = _mm_loadu_pd(v + i);
        _mm_storeu_pd(v + i, _mm_and_pd(_mm_cmpgt_pd(x, zero), _mm_sqrt_pd(x)));
    }
#endif
    for (; i < n; ++i)
        v[i] = Root(v[i]);
}

bool RootSeries(Fold f, const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* args, uint32_t from, uint32_t to,
                double* out)
{
    return WindowSeries(f, 8192, ctx, args, from, to, out, true);
}

} // namespace

bool FreshWindow(KtIndexFunctionImpl impl, const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* args, uint32_t* n)
{
    const bool extreme = impl == FnHhv || impl == FnLlv;
    if (impl != FnStd && impl != FnStdP && impl != FnVar && impl != FnVarP && !extreme)
        return false;
    *n = ConstantCount(ctx, args, extreme ? 1024 : 8192);   // the limits of their column forms
    return *n >= 1;
}

void FreshWindowValues(KtIndexFunctionImpl impl, const double* x, uint32_t n, uint32_t from, uint32_t to, double* out)
{
    const Fold f = impl == FnHhv   ? Fold::Hhv
                   : impl == FnLlv ? Fold::Llv
                   : impl == FnVar || impl == FnStd ? Fold::Var
                                                    : Fold::VarP;
    const uint32_t start = WindowStart(n, from);
    FreshFolds(f, x + start, start, n, from, to, out, impl == FnStd || impl == FnStdP);
}

namespace {

// SUMs over the bars from 0 on whose arguments go a block of bars at a time
// (ForArgumentBlocks), stepped side by side so that their chains of
// additions overlap, each with the operations of its column form. False
// (nothing done) unless every call qualifies: the calls then go one by one.
template <int K>
bool SumsInLockstep(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* const* args, uint32_t to,
                    double* const* outs)
{
    uint32_t n[K];
    for (int k = 0; k < K; ++k)
        if (!(n[k] = ConstantCount(ctx, args[k], 1024)) || !args[k]->BlockwiseColumns(ctx))
            return false;
    if (to <= kArgumentBlock)
        return false;
    SeriesScratchMark mark;
    double* buffer[K];
    for (int k = 0; k < K; ++k)
        buffer[k] = TakeSeriesScratch(n[k] + kArgumentBlock);   // as in ForArgumentBlocks
    double sum[K];
    std::vector<RunningSumKeeper> keepers;
    for (int k = 0; k < K; ++k)
        keepers.emplace_back(ctx, args[k], n[k]);
    for (uint32_t c0 = 0; c0 < to;) {
        const uint32_t c1 = std::min(c0 + kArgumentBlock, to);
        const double* at[K];
        for (int k = 0; k < K; ++k) {
            ArgumentBlock(ctx, args[k], c0, c1, buffer[k] + n[k]);
            at[k] = buffer[k] + n[k] - ptrdiff_t(c0);
        }
        uint32_t t = c0;
        if (c0 == 0) {
            for (int k = 0; k < K; ++k)
                outs[k][0] = sum[k] = FoldValues(Fold::Sum, at[k], 1);
            t = 1;
        }
        for (; t < c1; ++t) {
            _Pragma("GCC unroll 4") for (int k = 0; k < K; ++k) {
                if (t >= n[k])
                    sum[k] -= at[k][t - n[k]];
                sum[k] += at[k][t];
                outs[k][t] = sum[k];
            }
        }
        for (int k = 0; k < K; ++k)
            if (keepers[k].Bar() >= c0 && keepers[k].Bar() < c1)
                keepers[k].KeepAt(keepers[k].Bar(), outs[k][keepers[k].Bar()], at[k]);
        for (int k = 0; k < K && c1 < to; ++k)
            std::memmove(buffer[k], buffer[k] + (c1 - c0), n[k] * sizeof(double));
        c0 = c1;
    }
    return true;
}

} // namespace

void TruthsInPlace(double* x, size_t count)
{
    size_t i = 0;
    for (; i + 2 <= count; i += 2) {
        Pair v = LoadPair(x + i);
        v = ((v < Pair{0, 0}) | (v > Pair{0, 0})) ? Pair{1, 1} : Pair{0, 0};
        std::memcpy(x + i, &v, sizeof v);
    }
    for (; i < count; ++i)
        x[i] = IsTrue(x[i]) ? 1 : 0;
}

WindowSteps RunningWindowSteps(const CKtIndexFunction* call, const CKtIndexCalcContext* ctx, uint32_t* n,
                               bool truths)
{
    if (!call || (call->impl != FnSum && call->impl != FnCount && call->impl != FnMa)
        || !(*n = ConstantCount(ctx, call->args, 1024)))
        return {};
    CKtIndexFunctionParam* args = call->args;
    if (call->impl == FnMa) {
        auto made = std::make_shared<MeanRun>(ctx, args, *n, 0);
        MeanRun* run = made.get();
        return {[run](const double* at, uint32_t c0, uint32_t c1, double* byBar) { run->Step(at, c0, c1, byBar); },
                [run](uint32_t c0, uint32_t c1, uint32_t* p0, uint32_t* p1) {
                    return run->SteadySum(c0, c1, p0, p1);
                },
                run->Inverse(), std::move(made)};
    }
    // Truths are whole numbers too: their count is as exact in a double, and
    // no truth is worked out again when its bar leaves the window. A sum
    // comes out of an addition, never a signalling NaN: times 1 it keeps
    // every bit.
    if (call->impl == FnCount && !truths)
        return {[run = RunningFigure<int64_t, decltype(Truth)>(Fold::Count, RunningSumKeeper(ctx, args, 0), *n, 0,
                                                               Truth)](const double* at, uint32_t c0, uint32_t c1,
                                                                       double* byBar) mutable {
                    run.Step(at, c0, c1, byBar);
                },
                {}};
    const Fold f = call->impl == FnCount ? Fold::Count : Fold::Sum;
    auto made = std::make_shared<RunningFigure<double, decltype(Itself)>>(
        f, RunningSumKeeper(ctx, args, f == Fold::Sum ? *n : 0), *n, 0, Itself);
    auto* run = made.get();
    return {[run](const double* at, uint32_t c0, uint32_t c1, double* byBar) { run->Step(at, c0, c1, byBar); },
            [run](uint32_t c0, uint32_t c1, uint32_t* p0, uint32_t* p1) { return run->SteadyFigure(c0, c1, p0, p1); },
            1, std::move(made)};
}

KT_SERIES(SeriesSum) { return WindowSeries(Fold::Sum, 1024, ctx, args, from, to, out); }
KT_SERIES(SeriesCount) { return WindowSeries(Fold::Count, 1024, ctx, args, from, to, out); }
KT_SERIES(SeriesHhv) { return WindowSeries(Fold::Hhv, 1024, ctx, args, from, to, out); }
KT_SERIES(SeriesLlv) { return WindowSeries(Fold::Llv, 1024, ctx, args, from, to, out); }
KT_SERIES(SeriesWma) { return WindowSeries(Fold::Wma, 1024, ctx, args, from, to, out); }
KT_SERIES(SeriesAveDev) { return WindowSeries(Fold::AveDev, 8192, ctx, args, from, to, out); }
KT_SERIES(SeriesDevSq) { return WindowSeries(Fold::DevSq, 8192, ctx, args, from, to, out); }
KT_SERIES(SeriesVar) { return WindowSeries(Fold::Var, 8192, ctx, args, from, to, out); }
KT_SERIES(SeriesVarP) { return WindowSeries(Fold::VarP, 8192, ctx, args, from, to, out); }
KT_SERIES(SeriesStd) { return RootSeries(Fold::Var, ctx, args, from, to, out); }
KT_SERIES(SeriesStdP) { return RootSeries(Fold::VarP, ctx, args, from, to, out); }

bool SeriesSumBatch(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* const* args, int count, uint32_t from,
                    uint32_t to, double* const* outs)
{
    if (from == 0 && count == 2 && SumsInLockstep<2>(ctx, args, to, outs))
        return true;
    return from == 0 && count == 3 && SumsInLockstep<3>(ctx, args, to, outs);
}

KT_FUNCTION(FnSum) { return WindowFunction<1024>(Fold::Sum, sumCache, ctx, args); }
KT_FUNCTION(FnCount) { return WindowFunction<1024>(Fold::Count, countCache, ctx, args); }
KT_FUNCTION(FnHhv) { return WindowFunction<1024>(Fold::Hhv, hhvCache, ctx, args); }
KT_FUNCTION(FnLlv) { return WindowFunction<1024>(Fold::Llv, llvCache, ctx, args); }
KT_FUNCTION(FnWma) { return WindowFunction<1024>(Fold::Wma, wmaCache, ctx, args); }
KT_FUNCTION(FnAveDev) { return WindowFunction<8192>(Fold::AveDev, aveDevCache, ctx, args); }
KT_FUNCTION(FnDevSq) { return WindowFunction<8192>(Fold::DevSq, devSqCache, ctx, args); }
KT_FUNCTION(FnVar) { return WindowFunction<8192>(Fold::Var, varCache, ctx, args); }
KT_FUNCTION(FnVarP) { return WindowFunction<8192>(Fold::VarP, varPCache, ctx, args); }
KT_FUNCTION(FnStd) { return Root(FnVar(ctx, args)); }
KT_FUNCTION(FnStdP) { return Root(FnVarP(ctx, args)); }

// 1 on the first bar where A is above B after a stretch below it, bars with
// A equal to B passed over, looking back at most 511 bars.
KT_FUNCTION(FnCross)
{
    CrossHistory h(crossCache, ctx, args);
    double a, b;
    h.At(0, &a, &b);
    if (!(a > b))
        return 0;
    const uint32_t limit = std::min(ctx->barIndex, kCrossLookBack);
    for (uint32_t back = 1; back <= limit; ++back) {
        h.At(back, &a, &b);
        if (a < b)
            return 1;
        if (a > b)
            return 0;
    }
    return 0;
}

// 1 when A is above B now, was not above it over the N - 1 bars before and
// was below it N bars ago. N of 0 gives 0; A equal to B N bars ago gives 0.
KT_FUNCTION(FnLongCross)
{
    CrossHistory h(longCrossCache, ctx, args);
    int32_t n = TruncateCount(EvalArg(Arg(args, 2), ctx));
    const uint32_t span = n < 0 || n > int32_t(kCrossLookBack) ? kCrossLookBack : uint32_t(n);
    double a, b;
    h.At(0, &a, &b);
    if (span == 0 || !(a > b) || span > ctx->barIndex)
        return 0;
    for (uint32_t back = 1; back < span; ++back) {
        h.At(back, &a, &b);
        if (a > b)
            return 0;
    }
    h.At(span, &a, &b);
    return a < b ? 1 : 0;
}
