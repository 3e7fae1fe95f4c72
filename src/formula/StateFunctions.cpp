// Functions whose value at a bar follows from their value at the bar before:
// the smoothed averages SMA and DMA, the condition trackers VALUEWHEN,
// BARSLAST and BARSSINCE, and the parabolic stops SAR and SAR_KEST. A record
// carries the state of a call site from one bar of a run to the next.
#include <algorithm>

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
template <class Step, class Full>
double Recurse(FunctionCacheList& cache, const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* args, Step step,
               Full full)
{
    if (auto* r = cache.Find<StateRecord>(ctx, args)) {
        r->y = step(r->y);
        double y = r->y;
        cache.Stepped(&r->header, ctx);
        return y;
    }
    double y = full();
    if (auto* r = cache.Take<StateRecord>(ctx, args))
        r->y = y;
    return y;
}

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
        r->y = (m * EvalArg(args, ctx) + (n - m) * r->y) / n;
        const double y = r->y;
        smaCache.Stepped(&r->header, ctx);
        return y;
    }
    if (r)
        smaCache.Release(&r->header);
    CKtIndexCalcContext at = *ctx;
    at.barIndex = 0;
    double y = EvalArg(args, &at);
    for (at.barIndex = 1; at.barIndex <= ctx->barIndex; ++at.barIndex)
        y = (m * EvalArg(args, &at) + (n - m) * y) / n;
    if ((r = smaCache.Take<SmaRecord>(ctx, args))) {
        r->y = y;
        r->n = n;
        r->m = m;
    }
    return y;
}

bool SmaRecursionWeights(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* args, double* w, bool* zeros)
{
    double nv, mv;
    if (!Arg(args, 1) || !Arg(args, 1)->IsConstant(ctx, &nv) || !Arg(args, 2) || !Arg(args, 2)->IsConstant(ctx, &mv))
        return false;
    double n, m;
    *zeros = !SmaWeights(ctx, args, &n, &m);
    if (!*zeros) {
        w[0] = m;
        w[1] = n - m;
        w[2] = n;
    }
    return true;
}

bool SeriesSmaBatch(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* const* args, int count, uint32_t from,
                    uint32_t to, double* const* outs)
{
    return RecursionBatch(SmaRecursionWeights, ctx, args, count, from, to, outs);
}

KT_SERIES(SeriesSma) { return SeriesSmaBatch(ctx, &args, 1, from, to, &out); }

KT_FUNCTION(FnDma)
{
    return Recurse(
        dmaCache, ctx, args, [&](double y) { return DmaFold(y, EvalArg(args, ctx), EvalArg(Arg(args, 1), ctx)); },
        [&] {
            CKtIndexCalcContext at = *ctx;
            at.barIndex = 0;
            double y = EvalArg(args, &at);
            for (at.barIndex = 1; at.barIndex <= ctx->barIndex; ++at.barIndex) {
                double a = EvalArg(Arg(args, 1), &at);
                y = DmaFold(y, EvalArg(args, &at), a);
            }
            return y;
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

} // namespace

KT_FUNCTION(FnSar) { return Stop(false, sarCache, ctx, args); }
KT_FUNCTION(FnSarKest) { return Stop(true, sarKestCache, ctx, args); }
