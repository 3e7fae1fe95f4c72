// How built-in functions read their arguments and keep their value caches.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "formula/KtIndexExpression.h"
#include "foundation/EBufferPool.h"

// For element-by-element column loops: GCC's vectorizer at -O2 leaves out
// loops that need a check for overlapping columns; these are worth it. It
// never reorders additions, so no value changes.
#if defined(__GNUC__) && !defined(__clang__)
#define KT_VECTORIZE __attribute__((optimize("vect-cost-model=dynamic")))
#else
#define KT_VECTORIZE
#endif

// Room for n values, on the stack while n is small: the block loops and the
// batched windows call for it at every call.
template <class T, size_t N> class LocalArray {
    // Left unset on the stack: every value is written before it is read,
    // and clearing them cost more than the small walks they serve.
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    explicit LocalArray(size_t n)
        : heap_(n <= N ? nullptr : new unsigned char[n * sizeof(T)]),
          data_(reinterpret_cast<T*>(n <= N ? inline_ : heap_.get()))
    {
    }
    T& operator[](size_t i) { return data_[i]; }

private:
    alignas(T) unsigned char inline_[N * sizeof(T)];
    std::unique_ptr<unsigned char[]> heap_;
    T* data_;
};

// The k-th argument (0 the first), or none.
inline CKtIndexFunctionParam* Arg(CKtIndexFunctionParam* first, int k)
{
    while (first && k-- > 0)
        first = first->next;
    return first;
}

inline double EvalArg(CKtIndexFunctionParam* arg, const CKtIndexCalcContext* ctx)
{
    return arg ? arg->Evaluate(ctx) : 0.0;
}

// The argument at another bar, through a copy of the context.
inline double EvalArgAt(CKtIndexFunctionParam* arg, const CKtIndexCalcContext* ctx, uint32_t bar)
{
    CKtIndexCalcContext copy = *ctx;
    copy.barIndex = bar;
    return EvalArg(arg, &copy);
}

// The values of a series at bars from..to-1, at data[bar - from]; a
// constant is spread over a scratch column.
inline const double* SeriesData(const KtSeries& series, uint32_t from, uint32_t to)
{
    if (series.data)
        return series.data + (from - series.base);
    double* column = TakeSeriesScratch(to - from);
    std::fill(column, column + (to - from), series.constant);
    return column;
}

// True means less than or greater than 0, so an unordered value is false.
inline bool IsTrue(double v) { return v < 0 || v > 0; }

// Counts and periods: truncation toward zero through 64 bits, keeping the
// low 32 bits. Values a 64-bit integer cannot hold (and NaN) give 0: the
// processor's conversion yields its lowest value, whose low 32 bits are 0.
inline int32_t TruncateCount(double v)
{
    if (!(v > -9.2233720368547758e18 && v < 9.2233720368547758e18))
        return 0;
    return int32_t(uint32_t(uint64_t(int64_t(v))));
}

// The window N of a column call over X(args), N its second argument.
enum class SeriesWindow {
    Calls,    // N is not constant, or above the limit: the per-bar calls serve
    Zeros,    // a negative N: out already holds zeros
    Window,   // n is set
};
inline SeriesWindow ConstantWindow(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* args, uint32_t limit,
                                   uint32_t from, uint32_t to, double* out, uint32_t* n)
{
    double value;
    if (!Arg(args, 1) || !Arg(args, 1)->IsConstant(ctx, &value))
        return SeriesWindow::Calls;
    if (!(value >= 0)) {
        std::fill(out, out + (to - from), 0.0);
        return SeriesWindow::Zeros;
    }
    *n = uint32_t(TruncateCount(value));
    return *n > limit ? SeriesWindow::Calls : SeriesWindow::Window;
}

// A constant N, as the per-bar call truncates it, when that is 1 to limit
// bars; else 0. (N = 2^32 truncates to 0, a window from bar 0.)
inline uint32_t ConstantCount(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* args, uint32_t limit)
{
    double value;
    if (!Arg(args, 1) || !Arg(args, 1)->IsConstant(ctx, &value))
        return 0;
    const int32_t n = TruncateCount(value);
    return n >= 1 && uint32_t(n) <= limit ? uint32_t(n) : 0;
}

// The first bar that the window of bar `from` reaches (0 for N = 0: all bars).
inline uint32_t WindowStart(uint32_t n, uint32_t from) { return (n == 0 || from + 1 <= n) ? 0 : from - n + 1; }

struct KtRunningSum;

// A window's running sum (SUM, MA of N > 0), or a recursion's state, is kept
// with the indicator at the bar before the first one that the next
// calculation over its last bars works out again. That calculation goes on
// from it with the additions of the whole series, where a window summed
// afresh could differ in the last bits.
class RunningSumKeeper {
public:
    RunningSumKeeper(const CKtIndexCalcContext* ctx, const void* call, uint32_t n);
    // The bar whose sum is kept, UINT32_MAX for none.
    uint32_t Bar() const { return bar_; }
    // The sum at Bar() and the oldest value in its window.
    void Keep(double sum, double oldest) const;
    // The sum at `from` on from the one kept at the bar before, x being X at
    // `from`; false when none was kept.
    bool Resume(uint32_t from, double x, double* sum) const;
    // A state carried from bar to bar, kept by Keep(y, 0): the one at the
    // bar before `from`; false when none was kept.
    bool ResumeState(uint32_t from, double* y) const;
    // Keeps `sum` when it is the one at Bar(); x[b] is X at bar b.
    void KeepAt(uint32_t bar, double sum, const double* x) const
    {
        if (bar == bar_)
            Keep(sum, bar + 1 >= n_ ? x[bar + 1 - n_] : 0);
    }

private:
    const KtRunningSum* Kept(uint32_t from) const;

    CKtIndex* indicator_ = nullptr;
    const void* call_;
    uint32_t n_;
    uint32_t bar_ = UINT32_MAX;
};

// Of bars c0..c1-1 of a window of n from bar `start` on, the plain steps
// *p0..*p1-1: after the first bar and the growing window, before the bar
// whose sum is kept.
inline bool PlainSteps(uint32_t c0, uint32_t c1, uint32_t start, uint32_t n, uint32_t kept, uint32_t* p0,
                       uint32_t* p1)
{
    *p0 = std::max({c0, start + 1, n});
    *p1 = kept >= *p0 && kept < c1 ? kept : c1;
    return *p0 < *p1;
}

// An MA of N > 0 over X, a run of bars at a time from bar `from` on, with
// the operations of its column form: the window's sum is carried from run to
// run with the additions of the whole column. Step sees X at at[bar] for the
// run's bars c0..c1-1 and the N bars before them, and writes byBar[bar].
class MeanRun {
public:
    MeanRun(const CKtIndexCalcContext* ctx, const void* call, uint32_t n, uint32_t from);
    void Step(const double* at, uint32_t c0, uint32_t c1, double* byBar);
    // The bars *p0..*p1-1 of c0..c1-1 that are each the plain step (the
    // window full, no sum to keep), and the sum they go on from, for a loop
    // elsewhere to carry once Step has made the bars before them; Step makes
    // those after. None when there are none. Steps come in order.
    double* SteadySum(uint32_t c0, uint32_t c1, uint32_t* p0, uint32_t* p1)
    {
        return PlainSteps(c0, c1, start_, n_, keeper_.Bar(), p0, p1) ? &sum_ : nullptr;
    }
    double Inverse() const { return inverse_; }

private:
    RunningSumKeeper keeper_;
    uint32_t n_, from_, start_;
    double inverse_;
    double sum_ = 0;
};

// SUM, COUNT or MA over a constant window of 1 to 1,024 bars, from bar 0 on,
// a run of bars at a time as MeanRun's Step; none for another call. Each
// figure is the one of the call's column form, to the bit. With `truths`, a
// COUNT is handed X as its truths (TruthsInPlace).
struct WindowSteps {
    std::function<void(const double* at, uint32_t c0, uint32_t c1, double* byBar)> step;
    // The bars *p0..*p1-1 of c0..c1-1 that are each the plain step -- the
    // oldest value out, the newest in, the figure times `scale` -- and the
    // running figure they go on from, to be left in it; `step` makes the
    // bars before and after them. None when there are none. Several
    // windows' plain steps in one loop overlap their chains of additions.
    std::function<double*(uint32_t c0, uint32_t c1, uint32_t* p0, uint32_t* p1)> steady;
    double scale = 1;
    // The running figure both go on from; they hold it by its address,
    // which a std::function keeps without asking the heap.
    std::shared_ptr<void> state;
    explicit operator bool() const { return bool(step); }
};
WindowSteps RunningWindowSteps(const CKtIndexFunction* call, const CKtIndexCalcContext* ctx, uint32_t* n,
                               bool truths = false);
// Each value as COUNT takes it: 1 when true, else 0.
void TruthsInPlace(double* x, size_t count);

// Bars of a window function's argument worked out at a time.
constexpr uint32_t kArgumentBlock = 2048;

// X over bars c0..c1-1 into block[bar - c0], as a block of a longer run.
inline void ArgumentBlock(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* x, uint32_t c0, uint32_t c1,
                          double* block)
{
    SeriesScratchMark columns;
    SeriesBlockScope unshared;
    const KtSeries values = x->EvaluateSeries(ctx, c0, c1, block);
    if (values.data != block)
        for (uint32_t bar = c0; bar < c1; ++bar)
            block[bar - c0] = values.At(bar);
}

// A window function's argument X over bars start..to-1, a block of bars at a
// time, when X is worth it (BlockwiseColumns) and there are more bars than a
// block; else false, and nothing is done. The columns X is made of then stay
// in the caches instead of going out to memory whole. step(at, c0, c1) sees
// the block's values at at[bar] for bars c0..c1-1, and the n bars before the
// block as well; the window's running figure goes on from block to block in
// step, with the additions in the order of the whole column.
template <class Step>
bool ForArgumentBlocks(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* x, uint32_t n, uint32_t start,
                       uint32_t to, Step step)
{
    if (n > kArgumentBlock || to - start <= kArgumentBlock || !x->BlockwiseColumns(ctx))
        return false;
    SeriesScratchMark mark;
    double* buffer = TakeSeriesScratch(n + kArgumentBlock);   // the n bars before the block, then the block
    for (uint32_t c0 = start; c0 < to;) {
        const uint32_t c1 = std::min(c0 + kArgumentBlock, to);
        ArgumentBlock(ctx, x, c0, c1, buffer + n);
        step(buffer + n - ptrdiff_t(c0), c0, c1);
        if (c1 < to)   // a block before the last is at least n long
            std::memmove(buffer, buffer + (c1 - c0), n * sizeof(double));
        c0 = c1;
    }
    return true;
}

// The recursion Y(j) = (a X(j) + b Y(j-1)) / c as Y(j) = p X(j) + q Y(j-1),
// p = a / c and q = b / c worked out once: a step's chain then waits for a
// multiplication, not a division. Each step may differ from the division in
// the last bit; with |q| < 1 the recursion damps those differences instead of
// adding them up, so the values stay within 1e-12 relative of it. Every path
// (column, pipelined, bar by bar) steps through here, so they agree exactly.
struct RecursionFactors {
    double p, q;
};
inline RecursionFactors MakeRecursionFactors(double a, double b, double c) { return {a / c, b / c}; }
inline double StepRecursion(const RecursionFactors& f, double x, double y) { return f.p * x + f.q * y; }

// One recursion of a group run in one loop over the bars: X is the column x
// (bars 0 on), or, when input >= 0, the values of an earlier member of the
// group at the same bar. The first member may instead be a bar price read
// from the bars, each value the division of the per-bar call.
struct RecursionMember {
    const double* x;
    int input;
    RecursionFactors f;
    double* out;   // bars 0..to-1
    const KLineBar* bars = nullptr;
    int32_t KLineBar::*field = nullptr;
    double divisor = 0;
};
// Runs the members over bars 0..to-1 from Y(0) = X(0), an input before the
// members that read it.
void RunRecursions(RecursionMember* members, int count, uint32_t to);

// One recursion stepped bar after bar: x and out point at the next bar. The
// first of a group may instead be a bar price read from the bars (bars then
// points at the next bar too).
struct LinearRecursion {
    const double* x;
    double* out;
    RecursionFactors f;
    double y;   // the value at the bar before
    const KLineBar* bars = nullptr;
    int32_t KLineBar::*field = nullptr;
    double divisor = 0;
};
// A line that is two recursions joined by +, - or * (MACD's DIF), the first
// perhaps times a number (DEMA's 2*EMA), made in their loop: out points at
// the next bar, as theirs do.
struct RecursionLine {
    uint8_t op;
    double* out;
    double scale = 1;
};
// Steps count recursions over len bars side by side, each from its own bar;
// with a line, the first two members after the bar price (if one is read)
// joined as well.
void StepRecursions(LinearRecursion* r, int count, uint32_t len, const RecursionLine* line = nullptr);
// As StepRecursions, the line instead the change of the last recursion
// against the bar before, divided by that, times the line's scale (TRIX).
void StepRecursionsRated(LinearRecursion* r, int count, uint32_t len, const RecursionLine& line);

// f.template operator()<N>() for N = n, from First to Last (Last for any n
// beyond), so that a loop sized by n gets it as a constant.
template <int First, int Last, class F> decltype(auto) WithConstant(int n, F f)
{
    if constexpr (First == Last)
        return f.template operator()<Last>();
    else
        return n == First ? f.template operator()<First>() : WithConstant<First + 1, Last>(n, f);
}

// The field of a bar price (0 close, 1 open, 2 high, 3 low).
inline int32_t KLineBar::*PriceField(int price)
{
    constexpr int32_t KLineBar::*kFields[4] = {&KLineBar::close, &KLineBar::open, &KLineBar::high, &KLineBar::low};
    return kFields[price];
}

// The record a pass over the bars reads a few pages on, asked for early:
// the processor's own fetching ahead stops at each page's end and starts
// late in the next. A pass calls it at every record it reads (or every
// other, with the record after it too).
inline void FetchRecordAhead(const KLineBar* bar)
{
    __builtin_prefetch(reinterpret_cast<const void*>(uintptr_t(bar) + 128 * sizeof(KLineBar)));
}

// The text of an argument that is a single string item, else none.
inline const char* StringArg(CKtIndexFunctionParam* arg)
{
    if (!arg || arg->count != 1 || arg->items[0].kind != ITEM_STRING)
        return nullptr;
    return arg->items[0].text;
}

// The values of X at bars `from` to the bar being worked out, made once a pass
// per call site and read by a window whose start moves by bar (its N varying)
// instead of evaluating X afresh over every window. None when X reads more
// than its own bar (then each window evaluates it as before).
const double* ValuesOfBars(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* x, uint32_t from);

// The running figures of a window from bar 0 (N = 0) over an argument whose
// value at a bar reads that bar alone, kept for one pass per call site: a
// window from bar 0 worked out afresh bar after bar (its N varying, or the
// call inside another window) then reads its figures at bar t instead of
// going over bars 0 to t again. step makes the two figures of the window's
// bar `bar` (counted from its first) from X there and the figures of the bar
// before (none at the first), in the order of the fresh loop, so each figure
// is that loop's to the bit. None when X reads more than its own bar.
using FigureStep = void (*)(double x, uint32_t bar, const double* before, double* after);
const double* FiguresFromBarZero(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* x, FigureStep step);

// ---- value caches: one list of records per cached function, records living
// for one run of consecutive bars of one call site within one pass.

struct FunctionCacheHeader {
    int32_t passSerial;
    FunctionCacheHeader* next;
    const void* key;
    uint32_t lastBar;
};

// The pools of value-cache records: made by a static initializer before the
// program starts, released in the reverse order at exit.
void InitFunctionCaches();
void ReleaseFunctionCaches();
EBufferPool& WindowCachePool();      // windows of 1024 values and the crossing rings
EBufferPool& LongWindowCachePool();  // windows of 8192 values
EBufferPool& StateCachePool();       // the recursive and state functions

class FunctionCacheList {
public:
    // The pool owns the records' memory; a list lets go of them at exit
    // without touching the pool, which may be gone by then.
    explicit FunctionCacheList(EBufferPool& (*pool)()) : pool_(pool) {}

    // Steps 1 to 4 of the protocol: drops the records of an earlier pass and
    // returns this call site's record when it ended at the bar before;
    // a record that did not is released.
    template <class Record> Record* Find(const CKtIndexCalcContext* ctx, const void* key)
    {
        return reinterpret_cast<Record*>(FindHeader(ctx, key));
    }
    // A new zeroed record appended to the list, or none at the last bar of the
    // calculation or when the pool is exhausted. With `cleared`, only its
    // first bytes are zeroed: a ring behind them, each slot written before it
    // is read, would cost the clearing of all its slots at every full window.
    template <class Record>
    Record* Take(const CKtIndexCalcContext* ctx, const void* key, size_t cleared = sizeof(Record))
    {
        return reinterpret_cast<Record*>(TakeHeader(ctx, key, sizeof(Record), cleared));
    }
    // After a step: the record now covers this bar; released at the last bar.
    void Stepped(FunctionCacheHeader* record, const CKtIndexCalcContext* ctx);
    void Release(FunctionCacheHeader* record);
    // A copy of the key's record (none: no record) in its place.
    void PutInPlace(const void* key, const unsigned char* copy);

private:
    FunctionCacheHeader* FindHeader(const CKtIndexCalcContext* ctx, const void* key);
    FunctionCacheHeader* FindRecord(const CKtIndexCalcContext* ctx, const void* key);
    FunctionCacheHeader* TakeHeader(const CKtIndexCalcContext* ctx, const void* key, size_t size, size_t cleared);
    // The same on copies, while X at the bar of a line reading its own values
    // is worked out (SelfReadingValues); the records themselves stay as they are.
    FunctionCacheHeader* FindCopy(const CKtIndexCalcContext* ctx, const void* key);
    FunctionCacheHeader* TakeCopy(const CKtIndexCalcContext* ctx, const void* key, size_t size, size_t cleared);
    void ReleaseAll();

    EBufferPool& (*pool_)();
    FunctionCacheHeader* head_ = nullptr;
};

// The figures (as FiguresFromBarZero's) of a window over an X that reads more
// than its own bar, carried to the next bar while the window's first bar stays
// where it was, however its N moves (a window from bar 0, or one of
// BARSLAST(...)+1 bars between two of its bars): X is then worked out once a
// bar rather than over the whole window again. The fresh fold takes the same
// values in the same order, X's calls going on in the run begun at that first
// bar, so each figure is its own to the bit. None for an X that reads the line
// being worked out: its value at a bar read that line there before the line's
// value was set.
struct CarriedFigures {
    FunctionCacheHeader header;
    uint32_t start;   // the window's first bar
    bool held;        // figures hold the fold to the record's bar; else only its first bar is noted
    double figures[2];
    double first;   // X at the first bar
};
// The record of the bar before, if any.
CarriedFigures* FindCarriedFigures(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* x);
// Where r holds the figures of a window from `start`: they are stepped on by X
// at this bar (*v), and true; SteppedCarriedFigures once they are read.
bool StepCarriedFigures(CarriedFigures* r, const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* x,
                        FigureStep step, uint32_t start, double* v);
void SteppedCarriedFigures(CarriedFigures* r, const CKtIndexCalcContext* ctx);
bool MayCarryFigures(const CKtIndexFunctionParam* x);
// After a fresh fold of bars start..the bar being worked out (r the record
// found before it): whether its figures go to the next bar, the window being
// from bar 0 or from the first bar it had at the bar before; else the first
// bar is noted for the next.
bool CarriesFigures(const CarriedFigures* r, uint32_t start);
void KeepCarriedFigures(CarriedFigures* r, const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* x, uint32_t start,
                        const double* figures, double first);


// ---- a line that reads its own values, worked out bar after bar.
//
// At bar T the line's values at the bars before are final, so an argument X
// of a window that reads them has at a bar s < T the value it has at every
// later bar. A window from bar 0 whose N moves evaluates X afresh over all its
// bars at every bar; instead X at each bar before T is kept, worked out once
// in the same run of calls -- bar after bar from bar 0, each call's records
// going on from the bar before -- so each value is the fresh one to the bit.
// X at T reads the line's unset value there: it is worked out on copies of the
// records, which go on from X at T - 1 as the fresh run does, and which are
// dropped afterwards, so the kept run goes on from X at T - 1 too.
class SelfReadingPass {
public:
    // None unless the indicator's lines read no later bars.
    explicit SelfReadingPass(const CKtIndexCalcContext* ctx);
    ~SelfReadingPass();
    SelfReadingPass(const SelfReadingPass&) = delete;
    SelfReadingPass& operator=(const SelfReadingPass&) = delete;
    // The bar the line is worked out at next.
    void At(uint32_t bar);
    // The kept values were not those of the fresh loops: the line is to be
    // worked out again, with a fresh loop at every bar.
    bool Diverged() const;

    struct State;

private:
    State* saved_;   // an enclosing pass's
};
// Whether X is made of bar prices, the volume, numbers, lines and functions of
// them at the bar or at a bar before it: its value at a bar is then the same
// whichever bar a run of it began at. With `recursions`, also of EMA, SMA,
// DMA, BARSLAST, BARSSINCE and VALUEWHEN, whose value at a bar follows from
// the bars up to it however it is reached, though their records then stand
// where that run left them.
bool KeepsNoRecords(const CKtIndexExpression* x, bool recursions = false);
// Whether the first `count` arguments are each of KeepsNoRecords(x, true) and
// read no line being worked out: their values at a bar are then final.
bool SameInEveryRun(const CKtIndexFunctionParam* args, uint32_t count = UINT32_MAX);
// A value that is not finite leaving a window would leave the window's
// running sum NaN for good (inf - inf), where the values then in the window
// give a sum: at such a bar every path adds the window afresh, in order, as
// the full computation adds it, and goes on from there. A running sum that
// is finite at the end of a run of steps met no such value (once not finite
// it stays so), so the loops check it there and take the run again only
// when it is not. FreshWindowSum: the n values ending at last, added from the
// oldest.
template <class Running, class Add = std::identity>
Running FreshWindowSum(const double* last, uint32_t n, Add add = {})
{
    Running sum{};
    for (const double* x = last + 1 - n; x <= last; ++x)
        sum += add(*x);
    return sum;
}
// A call's state through one pass (a line's calculation): kept while the
// pass, its bars and their count stay, dropped when they change.
struct PassOf {
    int32_t passSerial = 0;
    const KLineBar* bars = nullptr;
    uint32_t barCount = 0;
    // True when ctx is of another pass, which this then is.
    bool Renew(const CKtIndexCalcContext* ctx)
    {
        if (ctx->passSerial == passSerial && ctx->bars == bars && ctx->barCount == barCount)
            return false;
        passSerial = ctx->passSerial;
        bars = ctx->bars;
        barCount = ctx->barCount;
        return true;
    }
};
// Whether a call may keep values of its own beside its record: not while a
// line reading its own values is worked out, whose runs and copies of the
// records follow every lookup of a record.
bool MayKeepBesideRecords();
// The values from bar 0 on that a recursion call (EMA, DMA) over arguments
// of KeepsNoRecords(x, true) reached in this pass, for it to go on from
// where a walk from bar 0 would otherwise start again: a call skipped at
// some bars (under IF), or read at bars out of turn (REF or a window of
// moving length). None for other calls; each value is the walk's, to the bit.
std::vector<double>* KeptRecursion(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* args);
// The full computation of a recursion at the bar being worked out: X's
// walk from bar 0, step(at, y) at each later bar, going on from the values
// the call reached before in this pass where it may keep them.
template <class Step>
double WalkRecursion(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* args, Step step)
{
    std::vector<double>* kept = KeptRecursion(ctx, args);
    const uint32_t t = ctx->barIndex;
    if (kept && t < kept->size())
        return (*kept)[t];
    CKtIndexCalcContext at = *ctx;
    double y;
    if (kept && !kept->empty()) {
        at.barIndex = uint32_t(kept->size());
        y = kept->back();
    } else {
        at.barIndex = 0;
        y = EvalArg(args, &at);
        if (kept)
            kept->push_back(y);
        at.barIndex = 1;
    }
    for (; at.barIndex <= t; ++at.barIndex) {
        y = step(&at, y);
        if (kept)
            kept->push_back(y);
    }
    return y;
}
// X at bars start..the bar being worked out, for a window whose fresh loop
// would evaluate them; none when the kept values cannot be those (X reads no
// line being worked out, or a later bar, or the window does not reach bar 0
// and X has calls that keep records).
const double* SelfReadingValues(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* x, uint32_t start);
// The figures (as FiguresFromBarZero's) of those values from bar 0 to bar t,
// folded in turn.
void SelfReadingFigures(CKtIndexFunctionParam* x, uint32_t t, FigureStep step, double* figures);
// X at the bar being worked out for a window's step from its record of the
// bar before, as EvalArg gives it, the kept run going on with it.
double SelfReadingStep(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* x);
