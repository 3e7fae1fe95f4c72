// MA over a moving window and the exponential average EMA, both carried from
// bar to bar in value-cache records so that each bar evaluates X once.
#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "formula/BuiltinFunctions.h"
#include "formula/FunctionSupport.h"

namespace {

constexpr uint32_t kRing = 1024;

// The mean of a window: its sum times the reciprocal of its length, worked
// out once for a column, where the formula divides. The two differ by at most
// a unit in the last place; every path forms the mean here, so they agree.
inline double Mean(double sum, double length) { return sum * (1 / length); }

// A ring whose values, bars 0 on, are in the call's column until a bar
// steps it: its N mostly changes before.
constexpr uint32_t kUnfilled = UINT32_MAX;

struct WindowRecord {
    FunctionCacheHeader header;
    uint32_t pos;      // kUnfilled or the slot of the oldest value
    uint32_t n;        // the window length the ring was built for
    double sum;
    double ring[kRing];
};

struct StateRecord {
    FunctionCacheHeader header;
    double y;
};

FunctionCacheList maCache(WindowCachePool);
FunctionCacheList emaCache(StateCachePool);

// The window length of N at this bar; false when N is not >= 0.
bool WindowLength(CKtIndexFunctionParam* arg, const CKtIndexCalcContext* ctx, uint32_t* n)
{
    double v = EvalArg(arg, ctx);
    if (!(v >= 0))
        return false;
    *n = uint32_t(TruncateCount(v));
    return true;
}

double MaStep(WindowRecord* r, CKtIndexFunctionParam* x, const CKtIndexCalcContext* ctx)
{
    const uint32_t t = ctx->barIndex;
    if (r->pos == kUnfilled) {
        const double* kept = ValuesOfBars(ctx, x, 0);
        std::copy(kept, kept + r->header.lastBar + 1, r->ring);
        r->pos = 0;
    }
    const double v = SelfReadingStep(ctx, x);
    double result;
    if (r->n == 0) {
        r->sum += v;
        result = Mean(r->sum, double(t) + 1);
    } else {
        uint32_t before = std::min(r->n, r->header.lastBar + 1);
        if (before < r->n) {
            r->ring[before] = v;
            r->sum += v;
        } else if (std::isfinite(r->ring[r->pos])) {
            r->sum -= r->ring[r->pos];
            r->pos = (r->pos + 1) % kRing;
            r->ring[(r->pos + r->n - 1) % kRing] = v;
            r->sum += v;
        } else {   // added afresh (FreshWindowSum)
            r->pos = (r->pos + 1) % kRing;
            r->ring[(r->pos + r->n - 1) % kRing] = v;
            r->sum = 0;
            for (uint32_t i = 0; i < r->n; ++i)
                r->sum += r->ring[(r->pos + i) % kRing];
        }
        result = Mean(r->sum, std::min<double>(r->n, double(t) + 1));
        if (const RunningSumKeeper keeper(ctx, x, r->n); keeper.Bar() == t)
            keeper.Keep(r->sum, r->ring[r->pos]);
    }
    maCache.Stepped(&r->header, ctx);
    return result;
}

void AddUp(double x, uint32_t, const double* before, double* after) { after[0] = (before ? before[0] : 0) + x; }

} // namespace

KT_FUNCTION(FnMa)
{
    uint32_t n;
    if (!WindowLength(Arg(args, 1), ctx, &n))
        return 0;
    const uint32_t t = ctx->barIndex;
    WindowRecord* r = maCache.Find<WindowRecord>(ctx, args);
    if (r && r->n == n)
        return MaStep(r, args, ctx);
    if (r)
        maCache.Release(&r->header);
    // A window longer than the bars so far reaches bar 0 as N = 0 does; the
    // bar whose sum is kept for the next calculation is worked out in full.
    if (n == 0 || (t + 1 <= n && RunningSumKeeper(ctx, args, n <= kRing ? n : 0).Bar() != t))
        if (const double* sum = FiguresFromBarZero(ctx, args, AddUp)) {
            if (n > 0 && n <= kRing && (r = maCache.Take<WindowRecord>(ctx, args, offsetof(WindowRecord, ring)))) {
                r->n = n;
                r->sum = *sum;
                r->pos = kUnfilled;
            }
            return Mean(*sum, double(t) + 1);
        }

    const bool fromZero = n == 0 || t + 1 <= n;
    const uint32_t start = fromZero ? 0 : t - n + 1;
    CarriedFigures* z = FindCarriedFigures(ctx, args);
    double x;
    if (StepCarriedFigures(z, ctx, args, AddUp, start, &x)) {
        const RunningSumKeeper keeper(ctx, args, n <= kRing ? n : 0);
        keeper.Resume(t, x, &z->figures[0]);
        if (keeper.Bar() == t)
            keeper.Keep(z->figures[0], z->first);
        const double mean = Mean(z->figures[0], double(t) - start + 1);
        SteppedCarriedFigures(z, ctx);
        return mean;
    }

    r = n <= kRing ? maCache.Take<WindowRecord>(ctx, args, offsetof(WindowRecord, ring)) : nullptr;
    const double* kept = ValuesOfBars(ctx, args, start);
    const bool selfReading = !kept && (kept = SelfReadingValues(ctx, args, start)) && start == 0;
    CKtIndexCalcContext at = *ctx;
    double sum = 0, v = 0, oldest = 0;
    if (selfReading) {   // from bar 0
        double figures[2];
        SelfReadingFigures(args, t, AddUp, figures);
        sum = figures[0];
        v = kept[t];
        oldest = kept[0];
        if (r && n > 0)
            std::copy(kept, kept + t + 1, r->ring);
    }
    for (at.barIndex = selfReading ? t + 1 : start; at.barIndex <= t; ++at.barIndex) {
        v = kept ? kept[at.barIndex - start] : EvalArg(args, &at);
        if (at.barIndex == start)
            oldest = v;
        if (r && n > 0)
            r->ring[at.barIndex - start] = v;
        sum += v;
    }
    const RunningSumKeeper keeper(ctx, args, n <= kRing ? n : 0);   // a longer window is summed afresh
    keeper.Resume(t, v, &sum);
    if (keeper.Bar() == t)
        keeper.Keep(sum, oldest);
    if (r) {
        r->n = n;
        r->sum = sum;
    }
    if (MayCarryFigures(args)) {
        const double figures[2] = {sum, 0};
        KeepCarriedFigures(z, ctx, args, start, CarriesFigures(z, start) ? figures : nullptr, oldest);
    }
    return Mean(sum, double(t) - start + 1);
}

namespace {

// The factors of EMA at a bar whose N is n (negative counted as 0).
RecursionFactors EmaFactors(double n) { return MakeRecursionFactors(2, n - 1, n + 1); }

} // namespace

KT_FUNCTION(FnEma)
{
    auto factors = [&](const CKtIndexCalcContext* at) {
        int32_t n = TruncateCount(EvalArg(Arg(args, 1), at));
        return EmaFactors(double(std::max(n, 0)));
    };
    StateRecord* r = emaCache.Find<StateRecord>(ctx, args);
    if (r) {
        const RecursionFactors f = factors(ctx);
        r->y = StepRecursion(f, EvalArg(args, ctx), r->y);
        double y = r->y;
        emaCache.Stepped(&r->header, ctx);
        return y;
    }
    const double y = WalkRecursion(ctx, args, [&](const CKtIndexCalcContext* at, double y) {
        const RecursionFactors f = factors(at);
        return StepRecursion(f, EvalArg(args, at), y);
    });
    if ((r = emaCache.Take<StateRecord>(ctx, args)))
        r->y = y;
    return y;
}

namespace {

// Up to eight recursions share a loop: their chains of multiplications and
// additions then overlap.
constexpr int kMaxLockstep = 8;

// Calls f.template operator()<n>() for n from 1 to kMaxLockstep.
template <class F> void Dispatch(int n, F f) { WithConstant<1, kMaxLockstep>(n, f); }

// One MA column: x[bar - start] holds X from the window of bar `from` on;
// sum is the window's sum at the bar before the one to work out next.
struct MaRun {
    const double* x;
    uint32_t start, n;
    double sum;
    double* out;   // out[bar - from]
    RunningSumKeeper keeper;
};

// The bars first..to-1 of K runs whose windows are all full, side by side
// so that their chains of additions overlap, two runs to a register so that
// one instruction makes two of the means. False when a sum is not finite at
// the end: the run is then taken again (FreshWindowSum).
template <int K> bool FullWindows(MaRun* r, uint32_t from, uint32_t first, uint32_t to)
{
    using Pair = double __attribute__((vector_size(16)));
    constexpr int kPairs = (K + 1) / 2;   // an odd run shares its register with a copy of itself
    const double *in[2 * kPairs], *old[2 * kPairs];
    double* out[2 * kPairs];
    Pair sum[kPairs], inverse[kPairs];
    for (int k = 0; k < 2 * kPairs; ++k) {
        const MaRun& run = r[std::min(k, K - 1)];
        in[k] = run.x + (first - run.start);
        old[k] = run.x + (first - run.n - run.start);
        out[k] = run.out + (first - from);
        sum[k / 2][k % 2] = run.sum;
        inverse[k / 2][k % 2] = 1 / double(run.n);
    }
    for (uint32_t j = 0; j < to - first; ++j) {
        _Pragma("GCC unroll 4") for (int p = 0; p < kPairs; ++p) {
            sum[p] -= Pair{old[2 * p][j], old[2 * p + 1][j]};
            sum[p] += Pair{in[2 * p][j], in[2 * p + 1][j]};
            const Pair mean = sum[p] * inverse[p];
            out[2 * p][j] = mean[0];
            out[2 * p + 1][j] = mean[1];
        }
    }
    bool finite = true;
    for (int k = 0; k < K; ++k) {
        r[k].sum = sum[k / 2][k % 2];
        finite &= std::isfinite(r[k].sum);
    }
    return finite;
}

} // namespace

MeanRun::MeanRun(const CKtIndexCalcContext* ctx, const void* call, uint32_t n, uint32_t from)
    : keeper_(ctx, call, n), n_(n), from_(from), start_(WindowStart(n, from)), inverse_(1 / double(n))
{
}

void MeanRun::Step(const double* at, uint32_t c0, uint32_t c1, double* byBar)
{
    double sum = sum_;   // in a register, not behind the stores
    uint32_t t = c0;
    const uint32_t n = n_;
    if (c0 == start_) {
        sum = 0;
        for (uint32_t bar = start_; bar <= from_; ++bar)
            sum += at[bar];
        keeper_.Resume(from_, at[from_], &sum);
        byBar[from_] = Mean(sum, double(from_) - start_ + 1);
        keeper_.KeepAt(from_, sum, at);
        t = from_ + 1;
    }
    // The sum goes in and out by value: a reference to it would let every
    // store to the values seem to change it.
    auto run = [&, inverse = inverse_](double s, uint32_t end) {
        for (; t < std::min(n, end); ++t)
            byBar[t] = Mean(s += at[t], double(t) + 1);
        const double before = s;
        const uint32_t steady = t;
        for (; t < end; ++t) {
            s -= at[t - n];
            s += at[t];
            byBar[t] = s * inverse;
        }
        if (std::isfinite(s))   // once not finite it stays so
            return s;
        s = before;
        for (t = steady; t < end; ++t) {
            s = std::isfinite(at[t - n]) ? s - at[t - n] + at[t] : FreshWindowSum<double>(at + t, n);
            byBar[t] = s * inverse;
        }
        return s;
    };
    if (keeper_.Bar() >= t && keeper_.Bar() < c1) {
        sum = run(sum, keeper_.Bar() + 1);
        keeper_.KeepAt(keeper_.Bar(), sum, at);
    }
    sum_ = run(sum, c1);
}

namespace {

// One MA of N > 0 over X a block at a time (ForArgumentBlocks), with the
// operations of the column form below.
bool MaBlocks(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* x, uint32_t n, uint32_t from, uint32_t to,
              double* out)
{
    MeanRun mean(ctx, x, n, from);
    double* byBar = out - ptrdiff_t(from);
    return ForArgumentBlocks(ctx, x, n, WindowStart(n, from), to,
                             [&](const double* at, uint32_t c0, uint32_t c1) { mean.Step(at, c0, c1, byBar); });
}

} // namespace

// The same runs as the cached calls make: a full window at the first bar,
// then one step a bar, with the same additions in the same order. Only a
// constant N is taken; windows above the ring are left to the calls. Once
// every window is full, the columns go on side by side.
bool SeriesMaBatch(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* const* args, int count, uint32_t from,
                   uint32_t to, double* const* outs)
{
    const size_t runs = size_t(std::max(count, 0));
    LocalArray<uint32_t, 16> ns(runs);
    LocalArray<char, 16> zeros(runs);
    bool alone = count == 1;   // one window that is not all zeros
    for (size_t i = 0; i < runs; ++i) {
        const SeriesWindow w = ConstantWindow(ctx, args[i], kRing, from, to, outs[i], &ns[i]);
        if (w == SeriesWindow::Calls)
            return false;
        zeros[i] = w == SeriesWindow::Zeros;
        alone = alone && !zeros[i];
    }
    if (alone && ns[0] > 0 && MaBlocks(ctx, args[0], ns[0], from, to, outs[0]))
        return true;
    SeriesScratchMark mark;
    LocalArray<MaRun, 16> fullRuns(runs);
    size_t fullCount = 0;
    uint32_t first = from + 1;   // the first bar at which every window in `full` is full
    for (size_t i = 0; i < runs; ++i) {
        if (zeros[i])
            continue;
        const uint32_t n = ns[i], start = WindowStart(n, from);
        const double* x = SeriesData(args[i]->EvaluateSeries(ctx, start, to), start, to);   // x[bar - start]
        double* out = outs[i];
        double sum = 0;
        for (uint32_t bar = start; bar <= from; ++bar)
            sum += x[bar - start];
        const RunningSumKeeper keeper(ctx, args[i], n);
        const double* byBar = x - ptrdiff_t(start);
        keeper.Resume(from, byBar[from], &sum);
        out[0] = Mean(sum, double(from) - start + 1);
        keeper.KeepAt(from, sum, byBar);
        if (n == 0) {   // from bar 0 on
            for (uint32_t t = from + 1; t < to; ++t) {
                sum += x[t - start];
                out[t - from] = Mean(sum, double(t) + 1);
            }
            continue;
        }
        fullRuns[fullCount++] = {x, start, n, sum, out, keeper};
        first = std::max(first, std::min(n, to));
    }
    const std::span<MaRun> full(&fullRuns[0], fullCount);
    for (MaRun& r : full) {
        for (uint32_t t = from + 1; t < first; ++t) {
            if (t >= r.n && !std::isfinite(r.x[t - r.n - r.start])) {
                r.sum = FreshWindowSum<double>(r.x + (t - r.start), r.n);
            } else {
                if (t >= r.n)   // the window is full: the oldest value leaves it
                    r.sum -= r.x[t - r.n - r.start];
                r.sum += r.x[t - r.start];
            }
            r.out[t - from] = Mean(r.sum, std::min<double>(r.n, double(t) + 1));
            r.keeper.KeepAt(t, r.sum, r.x - ptrdiff_t(r.start));
        }
    }
    if (first >= to)
        return true;
    // Every run keeps its sum at the same bar: the loops stop there once.
    const uint32_t keep = full.empty() ? UINT32_MAX : full[0].keeper.Bar();
    const uint32_t split = keep >= first && keep < to ? keep + 1 : to;
    for (const auto& span : {std::pair{first, split}, std::pair{split, to}}) {
        const uint32_t b0 = span.first, b1 = span.second;  // plain names: a lambda below captures them
        for (size_t k = 0; k < full.size() && b0 < b1; k += kMaxLockstep) {
            MaRun* r = &full[k];
            const size_t some = std::min<size_t>(full.size() - k, kMaxLockstep);
            LocalArray<double, kMaxLockstep> sums(some);
            for (size_t i = 0; i < some; ++i)
                sums[i] = r[i].sum;
            bool finite = true;
            Dispatch(int(some), [&]<int K>() { finite = FullWindows<K>(r, from, b0, b1); });
            if (finite)
                continue;
            for (size_t i = 0; i < some; ++i)
                r[i].sum = sums[i];
            for (MaRun& m : std::span<MaRun>(r, some))
                for (uint32_t t = b0; t < b1; ++t) {
                    const double leaving = m.x[t - m.n - m.start];
                    m.sum = std::isfinite(leaving) ? m.sum - leaving + m.x[t - m.start]
                                                   : FreshWindowSum<double>(m.x + (t - m.start), m.n);
                    m.out[t - from] = Mean(m.sum, m.n);
                }
        }
        if (b1 == split && split != to)
            for (const MaRun& r : full)
                r.keeper.KeepAt(keep, r.sum, r.x - ptrdiff_t(r.start));
    }
    return true;
}

KT_SERIES(SeriesMa) { return SeriesMaBatch(ctx, &args, 1, from, to, &out); }

namespace {

// K recursions in one loop, their states kept apart (and in registers) so
// that their chains overlap. A member that reads another reads the value the
// loop stored at this bar a moment before.
template <int K, bool Priced> void RecursionGroup(const RecursionMember* m, uint32_t to)
{
    const double* x[K];
    double* out[K];
    double p[K], q[K], y[K];
    const KLineBar* bars = m[0].bars;
    const int32_t KLineBar::*field = m[0].field;
    const double by = m[0].divisor;
    for (int k = 0; k < K; ++k) {
        x[k] = m[k].input >= 0 ? m[m[k].input].out : m[k].x;
        out[k] = m[k].out;
        p[k] = m[k].f.p;
        q[k] = m[k].f.q;
        if (Priced && k == 0)
            out[0][0] = y[0] = double(bars[0].*field) / by;
        else
            out[k][0] = y[k] = x[k][0];
    }
    for (uint32_t j = 1; j < to; ++j) {
        if constexpr (Priced)
            FetchRecordAhead(bars + j);
        _Pragma("GCC unroll 8") for (int k = 0; k < K; ++k) {
            if (Priced && k == 0)
                y[0] = double(bars[j].*field) / by;
            else
                y[k] = p[k] * x[k][j] + q[k] * y[k];
            out[k][j] = y[k];
        }
    }
}

// The operators a line joins two recursions with, as the column operators
// compute them; two tests, not a jump table, at every bar of the loop.
inline double Join(uint8_t op, double x, double y) { return op == OP_SUB ? x - y : op == OP_ADD ? x + y : x * y; }

template <int K, bool Priced, bool Joined = false, bool Rated = false>
void StepLockstep(LinearRecursion* r, uint32_t len, const RecursionLine* line = nullptr)
{
    constexpr int a = Priced ? 1 : 0;   // the joined members, a and a + 1
    static_assert(!Joined || K >= a + 2);
    double* const joined = Joined || Rated ? line->out : nullptr;
    const uint8_t op = Joined ? line->op : 0;
    const double scale = Joined || Rated ? line->scale : 1;
    const double* x[K];
    double* out[K];
    double p[K], q[K], y[K];
    const KLineBar* bars = r[0].bars;
    const int32_t KLineBar::*field = r[0].field;
    const double by = r[0].divisor;
    bool ofPrice[K];   // X is the price this loop has just read: taken from its register
    for (int k = 0; k < K; ++k) {
        x[k] = r[k].x;
        out[k] = r[k].out;
        p[k] = r[k].f.p;
        q[k] = r[k].f.q;
        y[k] = r[k].y;
        ofPrice[k] = Priced && k > 0 && x[k] == out[0];
    }
    for (uint32_t j = 0; j < len; ++j) {
        const double before = y[K - 1];
        if constexpr (Priced)
            FetchRecordAhead(bars + j);
        _Pragma("GCC unroll 8") for (int k = 0; k < K; ++k) {
            if (Priced && k == 0)
                y[0] = double(bars[j].*field) / by;
            else
                y[k] = p[k] * (ofPrice[k] ? y[0] : x[k][j]) + q[k] * y[k];
            out[k][j] = y[k];
        }
        if constexpr (Joined)
            joined[j] = Join(op, scale * y[a], y[a + 1]);
        if constexpr (Rated)   // the formula language's division: by zero gives the zero
            joined[j] = (before == 0 ? before : (y[K - 1] - before) / before) * scale;
    }
    for (int k = 0; k < K; ++k) {
        if (r[k].x)
            r[k].x += len;
        r[k].out += len;
        r[k].y = y[k];
    }
    if (Priced)
        r[0].bars += len;
}

} // namespace

void RunRecursions(RecursionMember* members, int count, uint32_t to)
{
    if (to == 0)
        return;
    // A group of eight reads the inputs of an earlier group as whole columns;
    // within a group an input is an index into the group.
    std::vector<RecursionMember> group;
    for (int k = 0; k < count; k += kMaxLockstep) {
        const int n = std::min(count - k, kMaxLockstep);
        group.assign(members + k, members + k + n);
        for (RecursionMember& m : group) {
            if (m.input >= k) {
                m.input -= k;
            } else if (m.input >= 0) {
                m.x = members[m.input].out;
                m.input = -1;
            }
        }
        if (group[0].bars)
            Dispatch(n, [&]<int K>() { RecursionGroup<K, true>(group.data(), to); });
        else
            Dispatch(n, [&]<int K>() { RecursionGroup<K, false>(group.data(), to); });
    }
}

// Its loops run at every bar of every smoothing: on a cache line of its own,
// code moved elsewhere in the library does not move them across one.
__attribute__((aligned(64))) void StepRecursions(LinearRecursion* r, int count, uint32_t len,
                                                 const RecursionLine* line)
{
    for (int k = 0; k < count; k += kMaxLockstep) {
        const int n = std::min(count - k, kMaxLockstep);
        const bool joined = line && k == 0;
        Dispatch(n, [&]<int K>() {
            if constexpr (K >= 3) {
                if (joined)
                    return r[k].bars ? StepLockstep<K, true, true>(r + k, len, line)
                                     : StepLockstep<K, false, true>(r + k, len, line);
            } else if constexpr (K == 2) {
                if (joined && !r[k].bars)
                    return StepLockstep<K, false, true>(r + k, len, line);
            }
            return r[k].bars ? StepLockstep<K, true>(r + k, len) : StepLockstep<K, false>(r + k, len);
        });
    }
}

void StepRecursionsRated(LinearRecursion* r, int count, uint32_t len, const RecursionLine& line)
{
    const int last = (count - 1) / kMaxLockstep * kMaxLockstep;
    StepRecursions(r, last, len);
    Dispatch(count - last, [&]<int K>() {
        return r[last].bars ? StepLockstep<K, true, false, true>(r + last, len, &line)
                            : StepLockstep<K, false, false, true>(r + last, len, &line);
    });
}

bool EmaWeights(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* args, RecursionFactors* f, bool* zeros)
{
    double value;
    if (!Arg(args, 1) || !Arg(args, 1)->IsConstant(ctx, &value))
        return false;
    *f = EmaFactors(double(std::max(TruncateCount(value), 0)));
    *zeros = false;
    return true;
}

// The recursion over a column of its argument, with exactly the operations
// of the per-bar step; weights it cannot use give zeros.
bool RecursionSeries(RecursionWeightsImpl weights, const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* args,
                     uint32_t from, uint32_t to, double* out)
{
    RecursionFactors f;
    bool zeros = false;
    if (!weights(ctx, args, &f, &zeros))
        return false;
    if (zeros) {
        std::fill(out, out + (to - from), 0.0);
        return true;
    }
    SeriesScratchMark mark;
    const double* x = SeriesData(args->EvaluateSeries(ctx, 0, to), 0, to);
    RecursionMember member{x, -1, f, from == 0 ? out : TakeSeriesScratch(to)};
    RunRecursions(&member, 1, to);
    if (from > 0)
        std::copy(member.out + from, member.out + to, out);
    return true;
}

KT_SERIES(SeriesEma) { return RecursionSeries(EmaWeights, ctx, args, from, to, out); }
