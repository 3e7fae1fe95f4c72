// Functions whose value at a bar follows from their value at the bar before:
// the smoothed averages SMA and DMA, the condition trackers VALUEWHEN,
// BARSLAST and BARSSINCE, and the parabolic stops SAR and SAR_KEST. A record
// carries the state of a call site from one bar of a run to the next.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "formula/BuiltinFunctions.h"
#include "formula/FunctionSupport.h"

namespace {

struct StateRecord {
    FunctionCacheHeader header;
    double y;   // the result at lastBar
};

struct SmaRecord {
    FunctionCacheHeader header;
    double y;
    double n, m;   // the weights y was folded with
};

FunctionCacheList smaCache(StateCachePool), dmaCache(StateCachePool), valueWhenCache(StateCachePool),
    barsLastCache(StateCachePool), barsSinceCache(StateCachePool);

// The one frame of these functions: a step from the record of the bar
// before, else the full computation, which leaves a record for the next bar.
// The first bar of a calculation over the last bars steps on from the state
// the calculation before kept: a walk over X there would evaluate its windows
// out of turn, summed afresh, and a tie they meet could go the other way.
template <class Step, class Full>
double Recurse(FunctionCacheList& cache, const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* args, Step step,
               Full full)
{
    const RunningSumKeeper keeper(ctx, args, 1);
    double y;
    if (auto* r = cache.Find<StateRecord>(ctx, args)) {
        y = r->y = step(r->y);
        cache.Stepped(&r->header, ctx);
    } else {
        double kept;
        y = keeper.ResumeState(ctx->barIndex, &kept) ? step(kept) : full();
        if (auto* r = cache.Take<StateRecord>(ctx, args))
            r->y = y;
    }
    if (keeper.Bar() == ctx->barIndex)
        keeper.Keep(y, 0);
    return y;
}

// The recursions of SMA calls whose N or M moves from bar to bar, through a
// pass: each bar's value is a recursion from bar 0 under that bar's weights,
// which goes on from where the same weights left it. Kept only for an X whose
// value at a bar is the same whichever bar the run began at (KeepsNoRecords,
// smoothing of smoothing among them) and that reads no line being worked out,
// so each value is the one the walk from bar 0 gives, to the bit.
struct SmaRun {
    const void* key;
    double n, m;
    double y;       // at bar
    uint32_t bar;
};

class SmaRuns {
public:
    // The run of the call's weights kept in this pass, else false.
    bool Find(const CKtIndexCalcContext* ctx, const void* key, double n, double m, SmaRun* found)
    {
        if (pass_.Renew(ctx)) {
            runs_.clear();
            next_ = 0;
        }
        if (SmaRun* run = At(key, n, m)) {
            *found = *run;
            return true;
        }
        return false;
    }
    // The run at `bar`. Beyond a few weights the oldest goes. (Looked up
    // again: calls in X met in the walk may have added runs meanwhile.)
    void Keep(const void* key, double n, double m, double y, uint32_t bar)
    {
        constexpr size_t kRuns = 64;
        SmaRun* slot = At(key, n, m);
        if (!slot) {
            if (runs_.size() < kRuns) {
                slot = &runs_.emplace_back();
            } else {
                slot = &runs_[next_];
                next_ = (next_ + 1) % kRuns;
            }
        }
        *slot = SmaRun{key, n, m, y, bar};
    }

private:
    SmaRun* At(const void* key, double n, double m)
    {
        for (SmaRun& run : runs_)
            if (run.key == key && run.n == n && run.m == m)
                return &run;
        return nullptr;
    }

    std::vector<SmaRun> runs_;
    size_t next_ = 0;
    PassOf pass_;
} smaRuns;

// N and M of SMA at the current bar; false when they cannot be used.
bool SmaWeights(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* args, double* n, double* m)
{
    double nv = EvalArg(Arg(args, 1), ctx);
    *m = EvalArg(Arg(args, 2), ctx);
    if (!(nv > 0))
        return false;
    *n = TruncateCount(nv);
    return *n > 0 && *m > 0 && *m <= *n;
}

double DmaFold(double y, double x, double a) { return a > 0 && a <= 1 ? a * x + (1 - a) * y : y; }

} // namespace

KT_FUNCTION(FnSma)
{
    double n, m;
    if (!SmaWeights(ctx, args, &n, &m))
        return 0;
    // The weights of this bar govern the whole recursion, so a record folded
    // with other weights cannot be stepped on.
    SmaRecord* r = smaCache.Find<SmaRecord>(ctx, args);
    if (r && r->n == n && r->m == m) {
        r->y = StepRecursion(MakeRecursionFactors(m, n - m, n), EvalArg(args, ctx), r->y);
        const double y = r->y;
        smaCache.Stepped(&r->header, ctx);
        return y;
    }
    if (r)
        smaCache.Release(&r->header);
    const bool runs = args && MayKeepBesideRecords() && SameInEveryRun(args, 1);
    SmaRun run;
    const bool found = runs && smaRuns.Find(ctx, args, n, m, &run);
    CKtIndexCalcContext at = *ctx;
    double y;
    if (found && run.bar <= ctx->barIndex) {
        y = run.y;
        at.barIndex = run.bar + 1;
    } else {
        at.barIndex = 0;
        y = EvalArg(args, &at);
        at.barIndex = 1;
    }
    const RecursionFactors f = MakeRecursionFactors(m, n - m, n);
    for (; at.barIndex <= ctx->barIndex; ++at.barIndex)
        y = StepRecursion(f, EvalArg(args, &at), y);
    if (runs)
        smaRuns.Keep(args, n, m, y, ctx->barIndex);
    if ((r = smaCache.Take<SmaRecord>(ctx, args))) {
        r->y = y;
        r->n = n;
        r->m = m;
    }
    return y;
}

bool SmaRecursionWeights(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* args, RecursionFactors* f,
                         bool* zeros)
{
    double nv, mv;
    if (!Arg(args, 1) || !Arg(args, 1)->IsConstant(ctx, &nv) || !Arg(args, 2) || !Arg(args, 2)->IsConstant(ctx, &mv))
        return false;
    double n, m;
    *zeros = !SmaWeights(ctx, args, &n, &m);
    if (!*zeros)
        *f = MakeRecursionFactors(m, n - m, n);
    return true;
}

KT_SERIES(SeriesSma) { return RecursionSeries(SmaRecursionWeights, ctx, args, from, to, out); }

KT_FUNCTION(FnDma)
{
    return Recurse(
        dmaCache, ctx, args, [&](double y) { return DmaFold(y, EvalArg(args, ctx), EvalArg(Arg(args, 1), ctx)); },
        [&] {
            return WalkRecursion(ctx, args, [&](const CKtIndexCalcContext* at, double y) {
                const double a = EvalArg(Arg(args, 1), at);
                return DmaFold(y, EvalArg(args, at), a);
            });
        });
}

KT_FUNCTION(FnValueWhen)
{
    return Recurse(
        valueWhenCache, ctx, args, [&](double y) { return IsTrue(EvalArg(args, ctx)) ? EvalArg(Arg(args, 1), ctx) : y; },
        [&] {
            CKtIndexCalcContext at = *ctx;
            for (at.barIndex = ctx->barIndex;; --at.barIndex) {
                if (IsTrue(EvalArg(args, &at)))
                    return EvalArg(Arg(args, 1), &at);
                if (at.barIndex == 0)
                    return 0.0;
            }
        });
}

// X is never looked at on bar 0: with no true bar the value is the bar index.
KT_FUNCTION(FnBarsLast)
{
    return Recurse(
        barsLastCache, ctx, args, [&](double y) { return IsTrue(EvalArg(args, ctx)) ? 0.0 : y + 1; },
        [&] {
            CKtIndexCalcContext at = *ctx;
            while (at.barIndex > 0 && !IsTrue(EvalArg(args, &at)))
                --at.barIndex;
            return double(ctx->barIndex - at.barIndex);
        });
}

// Counted so that 0 means only that X was never true: 1 on the first bar
// where it is, one more on every bar after.
KT_FUNCTION(FnBarsSince)
{
    return Recurse(
        barsSinceCache, ctx, args,
        [&](double y) { return IsTrue(y) ? y + 1 : (IsTrue(EvalArg(args, ctx)) ? 1.0 : 0.0); },
        [&] {
            CKtIndexCalcContext at = *ctx;
            for (at.barIndex = 0; at.barIndex <= ctx->barIndex; ++at.barIndex)
                if (IsTrue(EvalArg(args, &at)))
                    return double(ctx->barIndex - at.barIndex + 1);
            return 0.0;
        });
}

// ---- parabolic stops

namespace {

struct SarRecord {
    FunctionCacheHeader header;
    int32_t state;   // 2 rising, -2 falling, 1 and -1 turning at the next bar
    double ep;
    double af;
    double sar;
};

FunctionCacheList sarCache(StateCachePool), sarKestCache(StateCachePool);

class SarPrices {
public:
    SarPrices(const CKtIndexCalcContext* ctx, uint32_t n) : ctx_(ctx), t(ctx->barIndex)
    {
        w = t > n ? t - n : 0;
        p = t > 0 ? t - 1 : 0;
    }
    double H(uint32_t j) const { return Price(ctx_->bars[j].high); }
    double L(uint32_t j) const { return Price(ctx_->bars[j].low); }
    double C(uint32_t j) const { return Price(ctx_->bars[j].close); }
    double HH(uint32_t a, uint32_t b) const
    {
        int32_t m = ctx_->bars[a].high;
        for (uint32_t j = a + 1; j <= b; ++j)
            m = std::max(m, ctx_->bars[j].high);
        return Price(m);
    }
    double LL(uint32_t a, uint32_t b) const
    {
        int32_t m = ctx_->bars[a].low;
        for (uint32_t j = a + 1; j <= b; ++j)
            m = std::min(m, ctx_->bars[j].low);
        return Price(m);
    }
    // Extremes of the N bars up to t, the window's first bar left out.
    double RecentHH() const { return HH(std::min(w + 1, t), t); }
    double RecentLL() const { return LL(std::min(w + 1, t), t); }
    bool FallingStart() const { return ctx_->bars[w].open > ctx_->bars[p].close; }

    const CKtIndexCalcContext* ctx_;
    uint32_t t, w, p;

private:
    double Price(int32_t raw) const { return ctx_->priceDivisor ? double(raw) / ctx_->priceDivisor : 0.0; }
};

// N of both stops; false for an unusable N.
bool SarPeriod(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* args, uint32_t* n)
{
    double v = EvalArg(args, ctx);
    if (!(v > 0) || TruncateCount(v) <= 0)
        return false;
    *n = uint32_t(TruncateCount(v));
    return true;
}

double Percent(CKtIndexFunctionParam* arg, const CKtIndexCalcContext* ctx) { return EvalArg(arg, ctx) * 0.01; }

void SarRising(SarRecord& s, const SarPrices& px, double step, double limit)
{
    s.sar = px.LL(px.w, px.p);
    if (px.L(px.t) >= s.sar) {
        s.state = 2;
        s.af = std::min(step, limit);
        s.ep = px.RecentHH();
    } else {
        s.state = -1;
    }
}

void SarFalling(SarRecord& s, const SarPrices& px, double step, double limit)
{
    s.sar = px.HH(px.w, px.p);
    if (px.H(px.t) > s.sar) {
        s.state = 1;
    } else {
        s.state = -2;
        s.af = std::min(step, limit);
        s.ep = px.RecentLL();
    }
}

void SarStep(SarRecord& s, const SarPrices& px, double step, double limit)
{
    const double ep = s.ep;
    switch (s.state) {
    case 1: SarRising(s, px, step, limit); return;
    case -1: SarFalling(s, px, step, limit); return;
    case 2:
        s.sar += (ep - s.sar) * s.af;
        if (s.sar <= px.L(px.t)) {
            if (px.H(px.t) > ep)
                s.af = std::min(s.af + step, limit);
            s.ep = px.RecentHH();
        } else {
            s.state = -1;
        }
        return;
    case -2:
        s.sar += (ep - s.sar) * s.af;
        if (px.H(px.t) > s.sar) {
            s.state = 1;
        } else {
            if (px.L(px.t) < ep)
                s.af = std::min(s.af + step, limit);
            s.ep = px.RecentLL();
        }
        return;
    }
}

void KestStart(SarRecord& s, const SarPrices& px, bool falling, double step, double limit)
{
    const double hh = px.HH(px.w, px.p), ll = px.LL(px.w, px.p);
    s.af = std::min(step, limit);
    if (falling) {
        s.sar = hh;   // the highest high on both sides: HH + AF x (HH - HH)
        s.state = px.C(px.t) > s.sar ? 1 : -2;
    } else {
        s.sar = ll + s.af * (hh - ll);
        s.state = px.C(px.t) >= s.sar ? 2 : -1;
    }
}

void KestStep(SarRecord& s, const SarPrices& px, double step, double limit)
{
    const uint32_t t = px.t;
    switch (s.state) {
    case 1: KestStart(s, px, false, step, limit); return;
    case -1: KestStart(s, px, true, step, limit); return;
    case 2:
    case -2: {
        const bool rising = s.state == 2;
        const bool extends = t == 0 || (rising ? px.H(t) > px.H(t - 1) : px.L(t) < px.L(t - 1));
        if (extends)
            s.af = std::min(s.af + step, limit);
        // Both phases move the stop toward the window's highest high.
        s.sar += s.af * (px.HH(px.w, px.p) - s.sar);
        if (rising)
            s.state = px.C(t) >= s.sar ? 2 : -1;
        else
            s.state = px.C(t) > s.sar ? 1 : -2;
        return;
    }
    }
}

bool KnownState(int32_t s) { return s == 1 || s == -1 || s == 2 || s == -2; }

double Stop(bool kest, FunctionCacheList& cache, const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* args)
{
    uint32_t n;
    if (!SarPeriod(ctx, args, &n))
        return 0;
    const SarPrices px(ctx, n);
    const double step = Percent(Arg(args, 1), ctx), limit = Percent(Arg(args, 2), ctx);
    SarRecord* r = cache.Find<SarRecord>(ctx, args);
    if (r && !KnownState(r->state)) {
        cache.Release(&r->header);
        r = nullptr;
    }
    if (r) {
        (kest ? KestStep : SarStep)(*r, px, step, limit);
        double sar = r->sar;
        cache.Stepped(&r->header, ctx);
        return sar;
    }
    SarRecord s{};
    if (kest)
        KestStart(s, px, px.FallingStart(), step, limit);
    else if (px.FallingStart())
        SarFalling(s, px, step, limit);
    else
        SarRising(s, px, step, limit);
    if ((r = cache.Take<SarRecord>(ctx, args))) {
        r->state = s.state;
        r->ep = s.ep;
        r->af = s.af;
        r->sar = s.sar;
    }
    return s.sar;
}

// The highest high and the lowest low of the last N bars after bar 0, bar
// after bar, without a branch: bars 1.. fall into blocks of N, and a window
// of N bars is the end of one block and the start of the next, so its
// extreme is that of the earlier block's suffix and the later one's prefix.
class RecentExtremes {
public:
    RecentExtremes(const KLineBar* bars, uint32_t n) : bars_(bars), n_(n), suffixHigh_(n + 1), suffixLow_(n + 1) {}

    // Bar t, the first of a run or of a block.
    void Enter(uint32_t t)
    {
        start_ = (t - 1) / n_ * n_ + 1;
        end_ = start_ + n_;
        if (end_ < start_)   // past the largest bar number: one block
            end_ = UINT32_MAX;
        int32_t h = INT32_MIN, l = INT32_MAX;
        for (uint32_t i = n_; i-- > 0;) {   // the block before, from its end
            if (start_ > n_) {
                h = std::max(h, bars_[start_ - n_ + i].high);
                l = std::min(l, bars_[start_ - n_ + i].low);
            }
            suffixHigh_[i] = h;
            suffixLow_[i] = l;
        }
        suffixHigh_[n_] = INT32_MIN;
        suffixLow_[n_] = INT32_MAX;
        prefixHigh_ = INT32_MIN;
        prefixLow_ = INT32_MAX;
        for (uint32_t j = start_; j < t; ++j) {
            prefixHigh_ = std::max(prefixHigh_, bars_[j].high);
            prefixLow_ = std::min(prefixLow_, bars_[j].low);
        }
    }
    uint32_t BlockEnd() const { return end_; }
    // The extremes of the window of bar t, the next bar of the block.
    void Add(uint32_t t)
    {
        prefixHigh_ = std::max(prefixHigh_, bars_[t].high);
        prefixLow_ = std::min(prefixLow_, bars_[t].low);
        high = std::max(suffixHigh_[t + 1 - start_], prefixHigh_);
        low = std::min(suffixLow_[t + 1 - start_], prefixLow_);
    }

    int32_t high = 0, low = 0;

private:
    const KLineBar* bars_;
    uint32_t n_, start_ = 0, end_ = 0;
    std::vector<int32_t> suffixHigh_, suffixLow_;   // [i]: bars start-N+i .. start-1
    int32_t prefixHigh_ = 0, prefixLow_ = 0;
};

// SAR over a run of bars with constant N, STEP and MAXP: the calls' start at
// the run's first bar and their steps, with the same operations on the same
// prices; the windows' extremes are carried instead of scanned at each bar.
bool SarRun(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* args, uint32_t from, uint32_t to, double* out)
{
    double nv, stepv, limitv;
    if (!args || !args->IsConstant(ctx, &nv) || !Arg(args, 1) || !Arg(args, 1)->IsConstant(ctx, &stepv)
        || !Arg(args, 2) || !Arg(args, 2)->IsConstant(ctx, &limitv) || !ctx->priceDivisor)
        return false;
    if (!(nv > 0) || TruncateCount(nv) <= 0) {
        std::fill(out, out + (to - from), 0.0);
        return true;
    }
    const uint32_t n = uint32_t(TruncateCount(nv));
    const double step = stepv * 0.01, limit = limitv * 0.01, divisor = ctx->priceDivisor;
    const KLineBar* bars = ctx->bars;
    auto price = [divisor](int32_t raw) { return double(raw) / divisor; };

    SarRecord s{};
    CKtIndexCalcContext at = *ctx;
    at.barIndex = from;
    const SarPrices px(&at, n);
    if (px.FallingStart())
        SarFalling(s, px, step, limit);
    else
        SarRising(s, px, step, limit);
    out[0] = s.sar;
    // The recent bars of bar t are first(t)..t, first(t) = max(t - N, 0) + 1;
    // the window of a turn at t is the recent bars of t - 1, with bar 0 while
    // t <= N.
    if (from + 1 >= to)
        return true;
    const int32_t firstHigh = bars[0].high, firstLow = bars[0].low;
    int32_t beforeHigh = bars[from].high, beforeLow = bars[from].low;
    for (uint32_t j = std::min(px.w + 1, from); j < from; ++j) {
        beforeHigh = std::max(beforeHigh, bars[j].high);
        beforeLow = std::min(beforeLow, bars[j].low);
    }
    // An N beyond the bars: one block holds them all.
    RecentExtremes recent(bars, std::min(n, to));
    // The extreme the stop moves toward is the price of a bar's high or low,
    // and division by the divisor keeps the order of prices: it is compared
    // as the bar's own figure.
    int32_t state = s.state, epRaw = state == 2 ? beforeHigh : beforeLow;
    double sar = s.sar, ep = s.ep, af = s.af;
    for (uint32_t t = from + 1; t < to; ++t) {
        if (t == from + 1 || t == recent.BlockEnd())
            recent.Enter(t);
        recent.Add(t);
        FetchRecordAhead(bars + t);
        const int32_t high = bars[t].high, low = bars[t].low;
        switch (state) {
        case 1:
            sar = price(t <= n ? std::min(firstLow, beforeLow) : beforeLow);
            if (price(low) >= sar) {
                state = 2;
                af = std::min(step, limit);
                ep = price(epRaw = recent.high);
            } else {
                state = -1;
            }
            break;
        case -1:
            sar = price(t <= n ? std::max(firstHigh, beforeHigh) : beforeHigh);
            if (price(high) > sar) {
                state = 1;
            } else {
                state = -2;
                af = std::min(step, limit);
                ep = price(epRaw = recent.low);
            }
            break;
        case 2:
            sar += (ep - sar) * af;
            if (sar <= price(low)) {
                af = high > epRaw ? std::min(af + step, limit) : af;
                ep = price(epRaw = recent.high);
            } else {
                state = -1;
            }
            break;
        default:
            sar += (ep - sar) * af;
            if (price(high) > sar) {
                state = 1;
            } else {
                af = low < epRaw ? std::min(af + step, limit) : af;
                ep = price(epRaw = recent.low);
            }
            break;
        }
        out[t - from] = sar;
        beforeHigh = recent.high;
        beforeLow = recent.low;
    }
    return true;
}

} // namespace

KT_SERIES(SeriesSar) { return SarRun(ctx, args, from, to, out); }

KT_FUNCTION(FnSar) { return Stop(false, sarCache, ctx, args); }
KT_FUNCTION(FnSarKest) { return Stop(true, sarKestCache, ctx, args); }
