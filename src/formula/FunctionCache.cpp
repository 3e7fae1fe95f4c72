#include "formula/BuiltinFunctions.h"
#include "formula/FunctionSupport.h"
#include "formula/KtIndex.h"
#include "formula/SeriesColumns.h"

#include <algorithm>
#include <array>
#include <deque>
#include <memory>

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

namespace {

// The records a scope of copies has seen: a copy a call works on, or none
// where the call let go of its record.
struct RecordCopy {
    const FunctionCacheList* list;
    const void* key;
    std::unique_ptr<unsigned char[]> bytes;
    uint64_t made = 0;   // the lookup that left it so
};

// Counts lookups of records, so that a copy and a record tell which is later.
uint64_t lookupClock = 0;
// The last lookup on copies found the record itself.
bool foundRecord = false;

struct SelfReadingColumn;

struct CopyScope {
    CopyScope* outer;
    std::vector<RecordCopy> records;
};

CopyScope* recordCopies = nullptr;

// A call's lookup of its record while a self-reading line's kept run or the
// value at its bar is worked out (below).
bool SelfReadingWatched();
void SelfReadingCall(const FunctionCacheList* list, const void* key, uint32_t bar, bool found);
// The last lookup after which the call's record is as the records hold it:
// one in the records, or a fresh loop over a kept run that looked it up.
uint64_t RecordsLatest(const FunctionCacheList* list, const void* key);
// Whether copies at the line's bars, later than the record, hold the call's
// record going on at `bar`.
bool CarriedOn(const FunctionCacheList* list, const void* key, uint32_t bar);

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
    if (recordCopies) {
        for (CopyScope* scope = recordCopies; scope; scope = scope->outer)
            for (RecordCopy& c : scope->records)
                if (c.bytes.get() == reinterpret_cast<unsigned char*>(record))
                    c.bytes.reset();
        return;
    }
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
    ++lookupClock;
    foundRecord = false;
    FunctionCacheHeader* found = recordCopies ? FindCopy(ctx, key) : FindRecord(ctx, key);
    if (SelfReadingWatched())
        SelfReadingCall(this, key, ctx->barIndex, found != nullptr);
    return found;
}

FunctionCacheHeader* FunctionCacheList::FindRecord(const CKtIndexCalcContext* ctx, const void* key)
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
    if (recordCopies)
        return TakeCopy(ctx, key, size, cleared);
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

// A scope sees its own copies first, then its outer scope's, then the
// records; a record found there is copied, and one the protocol would release
// is hidden from the scope instead.
FunctionCacheHeader* FunctionCacheList::FindCopy(const CKtIndexCalcContext* ctx, const void* key)
{
    auto usable = [&](const FunctionCacheHeader* r) {
        return r && r->passSerial == ctx->passSerial && ctx->barIndex == r->lastBar + 1;
    };
    auto record = [](const RecordCopy& c) { return reinterpret_cast<FunctionCacheHeader*>(c.bytes.get()); };
    // A copy made before the record was last looked up, or before a fresh
    // loop went over a run that looked it up, is older than the record.
    RecordCopy* own = nullptr;
    for (RecordCopy& c : recordCopies->records)
        if (c.list == this && c.key == key)
            own = &c;
    const RecordCopy* outer = nullptr;   // the innermost copy of the scopes outside
    for (const CopyScope* scope = own ? nullptr : recordCopies->outer; scope && !outer; scope = scope->outer)
        for (const RecordCopy& c : scope->records)
            if (c.list == this && c.key == key) {
                outer = &c;
                break;
            }
    const uint64_t latest = own || outer ? RecordsLatest(this, key) : 0;
    if (own && own->made > latest) {
        own->made = lookupClock;
        if (usable(record(*own)))
            return record(*own);
        own->bytes.reset();
        return nullptr;
    }
    const bool seen = outer && outer->made > latest;
    const FunctionCacheHeader* found = seen ? record(*outer) : nullptr;
    if (!seen && head_ && head_->passSerial == ctx->passSerial)
        for (const FunctionCacheHeader* r = head_; r && !found; r = r->next)
            if (r->key == key)
                found = r;
    RecordCopy& copy = own ? *own : recordCopies->records.emplace_back(RecordCopy{this, key, nullptr});
    copy.made = lookupClock;
    copy.bytes.reset();
    if (!usable(found))
        return nullptr;
    foundRecord = !seen;
    const size_t bytes = size_t(pool_().BufferSize());
    copy.bytes.reset(new unsigned char[bytes]);
    std::memcpy(copy.bytes.get(), found, bytes);
    return record(copy);
}

FunctionCacheHeader* FunctionCacheList::TakeCopy(const CKtIndexCalcContext* ctx, const void* key, size_t size,
                                                 size_t cleared)
{
    if (ctx->barIndex + 1 >= ctx->barCount || pool_().BufferSize() < 0 || size > size_t(pool_().BufferSize()))
        return nullptr;
    RecordCopy* copy = nullptr;
    for (RecordCopy& c : recordCopies->records)
        if (c.list == this && c.key == key)
            copy = &c;
    if (!copy)
        copy = &recordCopies->records.emplace_back(RecordCopy{this, key, nullptr});
    copy->made = lookupClock;
    copy->bytes.reset(new unsigned char[size_t(pool_().BufferSize())]);
    auto* record = reinterpret_cast<FunctionCacheHeader*>(copy->bytes.get());
    std::memset(record, 0, std::max(std::min(cleared, size), sizeof(FunctionCacheHeader)));
    record->passSerial = ctx->passSerial;
    record->key = key;
    record->lastBar = ctx->barIndex;
    return record;
}

void FunctionCacheList::PutInPlace(const void* key, const unsigned char* copy)
{
    FunctionCacheHeader** slot = &head_;
    while (*slot && (*slot)->key != key)
        slot = &(*slot)->next;
    if (!copy) {
        if (*slot)
            Release(*slot);
        return;
    }
    FunctionCacheHeader* record = *slot;
    if (!record) {   // appended
        if (!(record = static_cast<FunctionCacheHeader*>(pool_().Alloc())))
            return;
        record->next = nullptr;
        *slot = record;
    }
    FunctionCacheHeader* const next = record->next;
    std::memcpy(record, copy, size_t(pool_().BufferSize()));
    record->next = next;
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
    // One that is not finite leaves the sum summed afresh (FreshWindowSum).
    if (!k || (from >= n_ && !std::isfinite(k->oldest)))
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

bool OfTheirArgumentsAlone(KtIndexFunctionImpl impl);

// As kt_columns::Barwise, and also through the functions of their arguments
// alone and BARPOS: X at a bar is the same whichever run reaches it, so a
// window need not evaluate it again for every bar it covers.
bool OfItsBarAlone(const CKtIndexExpression* x, const CKtIndexCalcContext* ctx)
{
    return kt_columns::Barwise(x, ctx, [](const CKtIndexFunction* call, const CKtIndexCalcContext* c) {
        return kt_columns::BarwiseCall(call, c) || (call->impl == FnBarPos && !call->args)
               || (call->impl != FnRef && OfTheirArgumentsAlone(call->impl));
    });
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
        kept = &columns.emplace_back(KeptValues{x, OfItsBarAlone(x, ctx), from, {}});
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

FunctionCacheList carriedCache(StateCachePool);

} // namespace

CarriedFigures* FindCarriedFigures(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* x)
{
    return carriedCache.Find<CarriedFigures>(ctx, x);
}

bool StepCarriedFigures(CarriedFigures* r, const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* x,
                        FigureStep step, uint32_t start, double* v)
{
    if (!r || !r->held || r->start != start)
        return false;
    *v = EvalArg(x, ctx);
    double after[2] = {0, 0};
    step(*v, ctx->barIndex - start, r->figures, after);
    r->figures[0] = after[0];
    r->figures[1] = after[1];
    return true;
}

void SteppedCarriedFigures(CarriedFigures* r, const CKtIndexCalcContext* ctx) { carriedCache.Stepped(&r->header, ctx); }

bool MayCarryFigures(const CKtIndexFunctionParam* x) { return x && !x->ReadsCurrentLine(); }

bool CarriesFigures(const CarriedFigures* r, uint32_t start) { return start == 0 || (r && r->start == start); }

void KeepCarriedFigures(CarriedFigures* r, const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* x, uint32_t start,
                        const double* figures, double first)
{
    const bool found = r;
    if (!r && !(r = carriedCache.Take<CarriedFigures>(ctx, x)))
        return;
    r->start = start;
    r->held = figures != nullptr;
    r->figures[0] = figures ? figures[0] : 0;
    r->figures[1] = figures ? figures[1] : 0;
    r->first = first;
    if (found)   // last: at the last bar it lets go of the record
        carriedCache.Stepped(&r->header, ctx);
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

// ---- a line that reads its own values
//
// The kept run of X is the fresh loop's only when every fresh loop starts
// each call's records afresh: a call whose first lookup in a loop comes the
// bar after its last one in the loop before (a call skipped at the first
// bars, or reaching back) would go on from that record there. The copies X at
// the line's bars was worked out on go on from one such bar to the next, so a
// call that only they look up finds there what the fresh loop finds; a copy
// gives way to the record once the records' run, or a fresh loop over a kept
// run, looked the call up later. Every bar any other call is looked up at, in
// the kept run and at the line's bars, is noted; a first lookup that follows
// one of them, or that finds a record the kept run did not make, ends the
// pass, and the line is worked out again with a fresh loop at every bar. So
// does a lookup on copies that the fresh loop would make from another record
// than the one found: the bar after kept values handed to a window, which the
// fresh loop would have evaluated there, and a record an inner window's run
// within the value at an earlier line's bar left.

namespace {

constexpr uint32_t kNoBar = UINT32_MAX;

struct WatchedCall {
    const FunctionCacheList* list;
    const void* key;
    uint32_t firstKept = kNoBar;   // the bar of its first lookup in the kept run
    uint32_t probe = 0;            // the last evaluation at the line's bar it was looked up in
    std::vector<bool> looked;      // the bars it was looked up at
    bool lineBarsOnly = true;      // looked up only on the copies of the values at the line's bars
    uint64_t inRecords = 0;        // the last lookup in the records
    bool placed = false;           // its record was put where the kept run's was
    // Its record was last left in the records by a run inside the value at
    // the line's bar, not by the kept run.
    bool recordsOfLineBar = false;
};

struct SelfReadingColumn {
    const void* key;
    uint32_t kept = 0;            // X at bars 0..kept-1
    std::vector<double> values;   // and at the line's bar, after them
    // The figures of a fold over them from bar 0, as far as asked for.
    FigureStep step = nullptr;
    std::vector<std::array<double, 2>> figures;
    std::vector<WatchedCall> calls;
    bool used = false;
    bool left = false;   // the fresh loop evaluates X again
    // The copies the line's value at its bar was worked out on at the bar
    // before: a window's step at the next bar goes on from them.
    std::unique_ptr<CopyScope> atLineBar;
    uint32_t atLineBarOf = kNoBar;
    const CopyScope* lineBarScope = nullptr;   // the copies of the value at the line's bar being worked out
    // The last fresh loop over X from bar 0 that its values stand for: the
    // lookup it came at, and the bar it went to.
    uint64_t loopAt = 0;
    uint32_t loopBar = 0;
    // The last bar, before the one before the line's, through which its
    // values were handed to a window on copies, and those copies: the fresh
    // loop's calls in X would go on from that bar, the records from a later.
    uint32_t servedBar = kNoBar;
    const CopyScope* servedScope = nullptr;
};

// A column whose kept run (or value at the line's bar, `probe` > 0) is being
// worked out.
struct RunningColumn {
    SelfReadingColumn* column;
    uint32_t probe;
    bool step;   // a window's step at the line's bar, going on from the last value there
};

} // namespace

struct SelfReadingPass::State {
    bool active = false;
    bool diverged = false;
    bool copiesDropped = false;   // copies at a line's bar gave way to those of a later one unmerged
    int32_t passSerial = 0;
    const KLineBar* bars = nullptr;
    uint32_t barCount = 0;
    uint32_t bar = 0;
    uint32_t probes = 0;
    std::vector<std::unique_ptr<SelfReadingColumn>> columns;
    std::vector<RunningColumn> running;
};

namespace {

SelfReadingPass::State selfReading;

SelfReadingColumn* ColumnOf(const void* key)
{
    for (const auto& c : selfReading.columns)
        if (c->key == key)
            return c.get();
    return nullptr;
}

bool SelfReadingWatched() { return !selfReading.running.empty(); }

// Later copies take the place of earlier ones of the same call.
void MergeCopies(std::vector<RecordCopy>& kept, std::vector<RecordCopy>& later)
{
    for (RecordCopy& c : later) {
        auto same = std::find_if(kept.begin(), kept.end(),
                                 [&](const RecordCopy& k) { return k.list == c.list && k.key == c.key; });
        if (same != kept.end()) {
            same->bytes = std::move(c.bytes);
            same->made = c.made;
        } else {
            kept.push_back(std::move(c));
        }
    }
}

// Whether the copies looked in now see those of `scope`.
bool InScope(const CopyScope* scope)
{
    for (const CopyScope* s = recordCopies; s; s = s->outer)
        if (s == scope)
            return true;
    return false;
}

void SelfReadingCall(const FunctionCacheList* list, const void* key, uint32_t bar, bool found)
{
    // A call looked up only on the copies that the values at the line's bars
    // were worked out on, which go on from one line's bar to the next, finds
    // its record as the fresh loops left it: whatever it finds is theirs.
    static std::vector<WatchedCall*> calls;   // kept between lookups: no allocation each time
    calls.clear();
    if (bar > 0)
        for (const auto& column : selfReading.columns)
            if (column->servedBar + 1 == bar && InScope(column->servedScope)
                && std::any_of(column->calls.begin(), column->calls.end(),
                               [&](const WatchedCall& c) { return c.list == list && c.key == key; }))
                selfReading.diverged = true;
    bool carried = false;
    for (const RunningColumn& r : selfReading.running) {
        WatchedCall* call = nullptr;
        for (WatchedCall& c : r.column->calls)
            if (c.list == list && c.key == key)
                call = &c;
        if (!call) {
            call = &r.column->calls.emplace_back(WatchedCall{list, key});
            call->looked.resize(selfReading.barCount);
        }
        calls.push_back(call);
        // The value at the line's bar goes on from the records as the kept
        // run left them; one left by a run within an earlier line's bar
        // value is not where the fresh loop's call stands.
        if (&r == &selfReading.running.back() && r.probe && foundRecord && call->recordsOfLineBar)
            selfReading.diverged = true;
        if (!recordCopies)
            call->recordsOfLineBar = r.probe != 0;
        const CopyScope* lineBar = r.column->lineBarScope;
        bool within = false;
        for (const CopyScope* scope = recordCopies; scope && !within; scope = scope->outer)
            within = scope == lineBar;
        if (!recordCopies)
            call->inRecords = lookupClock;
        if (!within)
            call->lineBarsOnly = false;
        else if (call->lineBarsOnly && lineBar->outer && lineBar->outer == r.column->atLineBar.get())
            carried = true;
    }
    for (size_t i = 0; i < calls.size(); ++i) {
        const RunningColumn& r = selfReading.running[i];
        WatchedCall* call = calls[i];
        if (bar >= call->looked.size())
            continue;
        if (r.step || carried) {
            call->probe = r.probe;
            call->looked[bar] = true;
            continue;
        }
        const bool firstOfLoop = r.probe ? call->firstKept == kNoBar && call->probe != r.probe
                                         : call->firstKept == kNoBar;
        // A value at the line's bar finds on the copies what the fresh loop
        // finds; a kept run's first lookup finds the record afresh, where the
        // fresh loop would go on from a copy. Where copies were dropped, a
        // first lookup the bar after an earlier one may be either.
        auto followed = [&] {
            return bar > 0 && call->looked[bar - 1]
                   && (selfReading.copiesDropped || (!r.probe && CarriedOn(list, key, bar)));
        };
        if (firstOfLoop && (found || followed()))
            selfReading.diverged = true;
        if (call->firstKept != kNoBar && bar + 1 == call->firstKept)
            selfReading.diverged = true;
        if (!r.probe && call->firstKept == kNoBar)
            call->firstKept = bar;
        if (r.probe)
            call->probe = r.probe;
        call->looked[bar] = true;
    }
}

bool CarriedOn(const FunctionCacheList* list, const void* key, uint32_t bar)
{
    const uint64_t latest = RecordsLatest(list, key);
    for (const auto& column : selfReading.columns)
        if (column->atLineBar)
            for (const RecordCopy& c : column->atLineBar->records)
                if (c.list == list && c.key == key && c.made > latest) {
                    const auto* r = reinterpret_cast<const FunctionCacheHeader*>(c.bytes.get());
                    if (r && r->passSerial == selfReading.passSerial && r->lastBar + 1 == bar)
                        return true;
                }
    return false;
}

uint64_t RecordsLatest(const FunctionCacheList* list, const void* key)
{
    uint64_t latest = 0;
    for (const auto& column : selfReading.columns)
        for (const WatchedCall& c : column->calls)
            if (c.list == list && c.key == key) {
                latest = std::max(latest, c.inRecords);
                if (c.firstKept <= column->loopBar)
                    latest = std::max(latest, column->loopAt);
            }
    return latest;
}

// The copies of X at the line's bar `t` keep their place for the next bar;
// those of the bars before still hold the calls looked up last there.
void KeepLineBarCopies(SelfReadingColumn* column, std::unique_ptr<CopyScope> scope, bool carried, uint32_t t)
{
    if (carried) {
        MergeCopies(column->atLineBar->records, scope->records);
    } else {
        if (column->atLineBar)
            for (WatchedCall& c : column->calls)
                c.lineBarsOnly = false;
        if (column->atLineBar && !column->atLineBar->records.empty())
            selfReading.copiesDropped = true;
        scope->outer = nullptr;
        column->atLineBar = std::move(scope);
    }
    column->atLineBarOf = t;
}

// X at the bars of `at` on to `to`, the records as they are.
void RunColumn(SelfReadingColumn* column, CKtIndexFunctionParam* x, CKtIndexCalcContext at, uint32_t to,
               uint32_t probe, bool step = false)
{
    if (column->values.size() < to)
        column->values.resize(to);
    selfReading.running.push_back({column, probe, step});
    for (; at.barIndex < to; ++at.barIndex)
        column->values[at.barIndex] = EvalArg(x, &at);
    selfReading.running.pop_back();
}

// The fresh loop evaluates X from now on. Its records are then to be where
// the fresh loops would have left them: at the line's bar, the last value
// there was worked out on copies, which take the records' place. (Within a
// value at the line's bar, or the kept run of another window, this one's
// records are those of the kept run there.)
void LeaveRun(SelfReadingColumn* column)
{
    column->left = true;
    if (column->atLineBar && !recordCopies && selfReading.running.empty())
        for (RecordCopy& c : column->atLineBar->records)
            if (c.made > RecordsLatest(c.list, c.key)) {
                const_cast<FunctionCacheList*>(c.list)->PutInPlace(c.key, c.bytes.get());
                for (const auto& other : selfReading.columns)
                    for (WatchedCall& w : other->calls)
                        if (w.list == c.list && w.key == c.key)
                            w.placed = true;
            }
    column->atLineBar.reset();
}

} // namespace

SelfReadingPass::SelfReadingPass(const CKtIndexCalcContext* ctx) : saved_(new State(std::move(selfReading)))
{
    selfReading = State{};
    selfReading.active = ctx->indicator && !(ctx->indicator->flags & INDEX_FUTURE);
    selfReading.passSerial = ctx->passSerial;
    selfReading.bars = ctx->bars;
    selfReading.barCount = ctx->barCount;
}

SelfReadingPass::~SelfReadingPass()
{
    selfReading = std::move(*saved_);
    delete saved_;
}

void SelfReadingPass::At(uint32_t bar) { selfReading.bar = bar; }

bool SelfReadingPass::Diverged() const { return selfReading.diverged; }

namespace {

// Functions of their arguments at the bar alone, or at a bar before it (REF).
bool OfTheirArgumentsAlone(KtIndexFunctionImpl impl)
{
    static const KtIndexFunctionImpl alone[] = {
        FnAbs, FnSin, FnCos, FnTan, FnAsin, FnAcos, FnAtan, FnExp, FnSqrt, FnLn, FnLog, FnCeiling, FnFloor,
        FnIntPart, FnFracPart, FnReverse, FnSgn, FnNot, FnMod, FnPow, FnMax, FnMin, FnRange, FnBetween, FnIf, FnRef,
    };
    return std::find(std::begin(alone), std::end(alone), impl) != std::end(alone);
}

} // namespace

bool KeepsNoRecords(const CKtIndexExpression* x, bool recursions)
{
    for (uint32_t i = 0; i < x->count; ++i) {
        switch (x->items[i].kind) {
        case ITEM_OPERATOR:
        case ITEM_NUMBER:
        case ITEM_PARAM:
        case ITEM_LINE:
            break;
        case ITEM_FUNCTION: {
            const CKtIndexFunction* call = kt_columns::CallAt(x, i);
            if (!call)
                return false;
            if (kt_columns::PriceOf(call) >= 0 || (call->impl == FnVol && !call->args))
                break;
            const bool recursion = call->impl == FnEma || call->impl == FnSma || call->impl == FnDma
                                   || call->impl == FnBarsLast || call->impl == FnBarsSince
                                   || call->impl == FnValueWhen;
            if (!OfTheirArgumentsAlone(call->impl) && !(recursions && recursion))
                return false;
            for (const CKtIndexFunctionParam* arg = call->args; arg; arg = arg->next)
                if (!KeepsNoRecords(arg, recursions))
                    return false;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

bool SameInEveryRun(const CKtIndexFunctionParam* args, uint32_t count)
{
    for (; args && count; args = args->next, --count)
        if (!KeepsNoRecords(args, true) || args->ReadsCurrentLine())
            return false;
    return true;
}

bool MayKeepBesideRecords() { return !selfReading.active && !recordCopies && selfReading.running.empty(); }

std::vector<double>* KeptRecursion(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* args)
{
    struct Kept {
        const void* key;
        bool keeps;
        std::vector<double> values;
    };
    static PassOf pass;
    static std::deque<Kept> kept;   // a nested call's joins without moving an outer call's
    if (!args || !MayKeepBesideRecords())
        return nullptr;
    if (pass.Renew(ctx))
        kept.clear();
    for (Kept& k : kept)
        if (k.key == args)
            return k.keeps ? &k.values : nullptr;
    const bool keeps = SameInEveryRun(args);
    kept.push_back({args, keeps, {}});
    return keeps ? &kept.back().values : nullptr;
}

const double* SelfReadingValues(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* x, uint32_t start)
{
    if (!selfReading.active || selfReading.diverged || !x)
        return nullptr;
    const uint32_t t = ctx->barIndex;
    SelfReadingColumn* column = ColumnOf(x);
    if (column && column->left)
        return nullptr;
    // A column is made only for an X that reads the line. A window that
    // does not reach bar 0 begins a fresh run of X's calls at its first bar,
    // so it takes the kept values only where X has no calls keeping records.
    if ((start != 0 && (start > t || !KeepsNoRecords(x))) || t > selfReading.bar
        || ctx->passSerial != selfReading.passSerial || ctx->bars != selfReading.bars
        || ctx->barCount != selfReading.barCount || (!column && !x->ReadsCurrentLine())) {
        if (column)
            LeaveRun(column);
        return nullptr;
    }
    if (!column)
        column = selfReading.columns.emplace_back(new SelfReadingColumn{x}).get();
    column->used = true;
    column->loopAt = ++lookupClock;
    column->loopBar = t;
    // A fresh loop there would start such a call afresh, not from the record
    // now in place of the kept run's.
    for (const WatchedCall& c : column->calls)
        if (c.placed && c.firstKept <= t) {
            selfReading.diverged = true;
            return nullptr;
        }
    const uint32_t final = std::min(t + 1, selfReading.bar);   // X is final before the line's bar
    if (column->kept < final) {
        CopyScope* const outer = recordCopies;
        recordCopies = nullptr;   // the run goes on in the records themselves
        CKtIndexCalcContext at = *ctx;
        at.barIndex = column->kept;
        RunColumn(column, x, at, final, 0);
        column->kept = final;
        recordCopies = outer;
    }
    if (recordCopies && t + 1 < selfReading.bar) {
        column->servedBar = t;
        column->servedScope = recordCopies;
    }
    if (t == selfReading.bar) {
        const bool top = !recordCopies;
        const bool carried = top && column->atLineBar && column->atLineBarOf + 1 == t;
        auto scope = std::make_unique<CopyScope>(CopyScope{carried ? column->atLineBar.get() : recordCopies, {}});
        if (top)
            column->lineBarScope = scope.get();
        recordCopies = scope.get();
        RunColumn(column, x, *ctx, t + 1, ++selfReading.probes);
        recordCopies = top ? nullptr : scope->outer;
        if (!top)   // the value there goes on from these copies
            MergeCopies(recordCopies->records, scope->records);
        if (top) {
            column->lineBarScope = nullptr;
            KeepLineBarCopies(column, std::move(scope), carried, t);
        }
    }
    return column->values.data() + start;
}

void SelfReadingFigures(CKtIndexFunctionParam* x, uint32_t t, FigureStep step, double* figures)
{
    SelfReadingColumn* column = ColumnOf(x);
    const std::vector<double>& v = column->values;
    std::vector<std::array<double, 2>>& kept = column->figures;
    if (column->step != step) {
        column->step = step;
        kept.clear();
    }
    // Folded in the order a loop from bar 0 takes them, so each is the loop's.
    const uint32_t final = std::min(t + 1, column->kept);
    while (kept.size() < final) {
        const size_t s = kept.size();
        std::array<double, 2> next = {0, 0};
        step(v[s], uint32_t(s), s ? kept.back().data() : nullptr, next.data());
        kept.push_back(next);
    }
    std::array<double, 2> f = final ? kept[final - 1] : std::array<double, 2>{0, 0};
    for (uint32_t s = final; s <= t; ++s) {
        std::array<double, 2> next = f;
        step(v[s], s, s ? f.data() : nullptr, next.data());
        f = next;
    }
    figures[0] = f[0];
    figures[1] = f[1];
}

double SelfReadingStep(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* x)
{
    SelfReadingColumn* column = selfReading.active && !selfReading.diverged && x ? ColumnOf(x) : nullptr;
    // On copies the step goes on from the records as the kept run left them
    // at the bar before, as the fresh loop's does.
    if (!column || !column->used || column->left || recordCopies)
        return EvalArg(x, ctx);
    const uint32_t t = ctx->barIndex;
    if (t < selfReading.bar && column->kept == t) {   // the kept run's next bar
        RunColumn(column, x, *ctx, t + 1, 0);
        column->kept = t + 1;
        return column->values[t];
    }
    if (t == selfReading.bar && column->atLineBar && column->atLineBarOf + 1 == t) {
        CopyScope scope{column->atLineBar.get(), {}};
        recordCopies = &scope;
        column->lineBarScope = &scope;
        RunColumn(column, x, *ctx, t + 1, ++selfReading.probes, true);
        column->lineBarScope = nullptr;
        recordCopies = nullptr;
        MergeCopies(column->atLineBar->records, scope.records);
        column->atLineBarOf = t;
        return column->values[t];
    }
    // The kept run is not where this step goes on from; an X of no calls with
    // records goes on from nothing.
    if (column->calls.empty())
        LeaveRun(column);
    else
        selfReading.diverged = true;
    return EvalArg(x, ctx);
}

