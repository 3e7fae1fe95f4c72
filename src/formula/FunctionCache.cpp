#include "formula/FunctionSupport.h"
#include "formula/KtIndex.h"
#include "formula/SeriesColumns.h"

namespace {

// Record sizes: the header, then the ring position, the window length and
// the running figure before the ring; the state records keep a few values.
constexpr int kWindowRecordBytes = int(sizeof(FunctionCacheHeader) + 16 + 1024 * sizeof(double));
constexpr int kLongWindowRecordBytes = int(sizeof(FunctionCacheHeader) + 16 + 8192 * sizeof(double));
constexpr int kStateRecordBytes = int(sizeof(FunctionCacheHeader) + 32);

EBufferPool* windowPool = nullptr;
EBufferPool* longWindowPool = nullptr;
EBufferPool* statePool = nullptr;

struct FunctionCachesLifetime {
    FunctionCachesLifetime() { InitFunctionCaches(); }
    ~FunctionCachesLifetime() { ReleaseFunctionCaches(); }
} functionCaches;

} // namespace

void InitFunctionCaches()
{
    if (windowPool)
        return;
    windowPool = new EBufferPool(kWindowRecordBytes, 32, 1, false);
    longWindowPool = new EBufferPool(kLongWindowRecordBytes, 2, 1, false);
    statePool = new EBufferPool(kStateRecordBytes, 128, 1, false);
}

void ReleaseFunctionCaches()
{
    delete statePool;
    delete longWindowPool;
    delete windowPool;
    statePool = longWindowPool = windowPool = nullptr;
}

// A function evaluated during static initialisation, before the caches'
// own initializer has run, makes them first.
EBufferPool& WindowCachePool()
{
    InitFunctionCaches();
    return *windowPool;
}

EBufferPool& LongWindowCachePool()
{
    InitFunctionCaches();
    return *longWindowPool;
}

EBufferPool& StateCachePool()
{
    InitFunctionCaches();
    return *statePool;
}

void FunctionCacheList::ReleaseAll()
{
    while (head_) {
        FunctionCacheHeader* next = head_->next;
        pool_().Free(head_);
        head_ = next;
    }
}

void FunctionCacheList::Release(FunctionCacheHeader* record)
{
    for (FunctionCacheHeader** slot = &head_; *slot; slot = &(*slot)->next) {
        if (*slot == record) {
            *slot = record->next;
            pool_().Free(record);
            return;
        }
    }
}

FunctionCacheHeader* FunctionCacheList::FindHeader(const CKtIndexCalcContext* ctx, const void* key)
{
    if (head_ && head_->passSerial != ctx->passSerial)
        ReleaseAll();
    for (FunctionCacheHeader* record = head_; record; record = record->next) {
        if (record->key != key)
            continue;
        if (ctx->barIndex == record->lastBar + 1)
            return record;
        Release(record);
        return nullptr;
    }
    return nullptr;
}

FunctionCacheHeader* FunctionCacheList::TakeHeader(const CKtIndexCalcContext* ctx, const void* key, size_t size,
                                                   size_t cleared)
{
    if (ctx->barIndex + 1 >= ctx->barCount || pool_().BufferSize() < 0 || size > size_t(pool_().BufferSize()))
        return nullptr;
    auto* record = static_cast<FunctionCacheHeader*>(pool_().Alloc());
    if (!record)
        return nullptr;
    std::memset(record, 0, std::max(std::min(cleared, size), sizeof(FunctionCacheHeader)));
    record->passSerial = ctx->passSerial;
    record->key = key;
    record->lastBar = ctx->barIndex;
    FunctionCacheHeader** slot = &head_;
    while (*slot)
        slot = &(*slot)->next;
    *slot = record;
    return record;
}

void FunctionCacheList::Stepped(FunctionCacheHeader* record, const CKtIndexCalcContext* ctx)
{
    record->lastBar = ctx->barIndex;
    if (ctx->barIndex + 1 >= ctx->barCount)
        Release(record);
}


RunningSumKeeper::RunningSumKeeper(const CKtIndexCalcContext* ctx, const void* call, uint32_t n) : call_(call), n_(n)
{
    // Only within an indicator's own calculation over its own bars.
    if (n == 0 || !ctx->indicator || ctx->barCount < 3 || ctx->barCount != ctx->indicator->calcCount)
        return;
    // A window inside another's argument goes on from an earlier bar.
    const uint32_t lead = ctx->indicator->WindowLead(call);
    if (ctx->barCount < 3 + lead)
        return;
    indicator_ = ctx->indicator;
    bar_ = ctx->barCount - 3 - lead;
}

void RunningSumKeeper::Keep(double sum, double oldest) const
{
    if (!indicator_)
        return;
    const void* key = indicator_->SumKey(call_);
    std::vector<KtRunningSum>& keeping = indicator_->keepingSums;
    for (KtRunningSum& k : keeping)
        if (k.call == key) {
            k = KtRunningSum{key, n_, bar_, sum, oldest};
            return;
        }
    keeping.push_back(KtRunningSum{key, n_, bar_, sum, oldest});
}

// The record kept at the bar before `from`, kept again when the next
// calculation starts at the same bar.
const KtRunningSum* RunningSumKeeper::Kept(uint32_t from) const
{
    if (!indicator_ || from == 0)
        return nullptr;
    const void* key = indicator_->SumKey(call_);
    for (const KtRunningSum& k : indicator_->keptSums) {
        if (k.call != key || k.n != n_ || k.bar + 1 != from)
            continue;
        if (bar_ == k.bar)
            Keep(k.sum, k.oldest);
        return &k;
    }
    return nullptr;
}

bool RunningSumKeeper::Resume(uint32_t from, double x, double* sum) const
{
    const KtRunningSum* k = Kept(from);
    if (!k)
        return false;
    // With the window full at `from`, its oldest value leaves first.
    *sum = (from >= n_ ? k->sum - k->oldest : k->sum) + x;
    return true;
}

bool RunningSumKeeper::ResumeState(uint32_t from, double* y) const
{
    const KtRunningSum* k = Kept(from);
    if (k)
        *y = k->sum;
    return k;
}

namespace {

struct KeptFigures {
    const void* key;
    FigureStep step;
    bool barwise;
    std::vector<double> figures;   // two a bar, bars 0 on
};

struct KeptValues {
    const void* key;
    bool barwise;
    uint32_t first;               // the bar of values[0]
    std::vector<double> values;   // bars first on, without a gap
};

struct FiguresOfPass {
    int32_t passSerial = 0;
    const KLineBar* bars = nullptr;
    std::vector<KeptFigures> calls;
    std::vector<KeptValues> columns;
} keptFigures;

// What is kept lives for one pass over one set of bars.
FiguresOfPass& KeptInPass(const CKtIndexCalcContext* ctx)
{
    if (keptFigures.passSerial != ctx->passSerial || keptFigures.bars != ctx->bars) {
        keptFigures.passSerial = ctx->passSerial;
        keptFigures.bars = ctx->bars;
        keptFigures.calls.clear();
        keptFigures.columns.clear();
    }
    return keptFigures;
}

} // namespace

const double* ValuesOfBars(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* x, uint32_t from)
{
    const uint32_t t = ctx->barIndex;
    if (!x || from > t)
        return nullptr;
    std::vector<KeptValues>& columns = KeptInPass(ctx).columns;
    KeptValues* kept = nullptr;
    for (KeptValues& k : columns)
        if (k.key == x)
            kept = &k;
    if (!kept)
        kept = &columns.emplace_back(KeptValues{x, kt_columns::Barwise(x, ctx), from, {}});
    if (!kept->barwise)
        return nullptr;
    std::vector<double>& v = kept->values;
    CKtIndexCalcContext at = *ctx;
    if (from < kept->first) {
        // At least as many bars again, so that a start moving back bar by bar
        // does not move the column each time.
        const uint32_t first = std::min<uint32_t>(from, kept->first - std::min<size_t>(kept->first, v.size()));
        std::vector<double> before(kept->first - first);
        for (at.barIndex = first; at.barIndex < kept->first; ++at.barIndex)
            before[at.barIndex - first] = EvalArg(x, &at);
        v.insert(v.begin(), before.begin(), before.end());
        kept->first = first;
    }
    for (at.barIndex = kept->first + uint32_t(v.size()); at.barIndex <= t; ++at.barIndex)
        v.push_back(EvalArg(x, &at));
    return v.data() + (from - kept->first);
}

namespace {

FunctionCacheList fromZeroCache(StateCachePool);

} // namespace

FiguresFromZero* StepFiguresFromZero(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* x, FigureStep step,
                                     double* v)
{
    auto* r = fromZeroCache.Find<FiguresFromZero>(ctx, x);
    if (!r)
        return nullptr;
    *v = EvalArg(x, ctx);
    double after[2] = {0, 0};
    step(*v, ctx->barIndex, r->figures, after);
    r->figures[0] = after[0];
    r->figures[1] = after[1];
    return r;
}

void SteppedFiguresFromZero(FiguresFromZero* r, const CKtIndexCalcContext* ctx) { fromZeroCache.Stepped(&r->header, ctx); }

bool MayCarryFiguresFromZero(const CKtIndexFunctionParam* x) { return x && !x->ReadsCurrentLine(); }

void KeepFiguresFromZero(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* x, const double* figures,
                         double first)
{
    if (auto* r = fromZeroCache.Take<FiguresFromZero>(ctx, x)) {
        r->figures[0] = figures[0];
        r->figures[1] = figures[1];
        r->first = first;
    }
}

const double* FiguresFromBarZero(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* x, FigureStep step)
{
    if (!x)
        return nullptr;
    KeptInPass(ctx);
    KeptFigures* kept = nullptr;
    for (KeptFigures& k : keptFigures.calls)
        if (k.key == x && k.step == step)
            kept = &k;
    if (!kept)
        kept = &keptFigures.calls.emplace_back(KeptFigures{x, step, kt_columns::Barwise(x, ctx), {}});
    if (!kept->barwise)
        return nullptr;
    std::vector<double>& f = kept->figures;
    const uint32_t t = ctx->barIndex;
    if (f.size() < 2 * (size_t(t) + 1)) {
        CKtIndexCalcContext at = *ctx;
        at.barIndex = uint32_t(f.size() / 2);
        f.resize(2 * (size_t(t) + 1));
        for (; at.barIndex <= t; ++at.barIndex) {
            double* after = f.data() + 2 * size_t(at.barIndex);
            step(EvalArg(x, &at), at.barIndex, at.barIndex ? after - 2 : nullptr, after);
        }
    }
    return f.data() + 2 * size_t(t);
}
