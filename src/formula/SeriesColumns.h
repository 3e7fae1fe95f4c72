// What the column paths of the formula engine share: the columns kept for
// the lines of one calculation and the helpers that tell which call a column
// stands for. Inside the engine only; every name is in kt_columns.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "formula/FunctionSupport.h"
#include "formula/KtIndexExpression.h"

namespace kt_columns {

// The operators other than AND and OR, which decide on their left operand.
inline double Combine(uint8_t op, double x, double y)
{
    switch (op) {
    case OP_MUL: return x * y;
    case OP_DIV: return y == 0 ? y : x / y;
    case OP_ADD: return x + y;
    case OP_SUB: return x - y;
    case OP_LT: return x < y;
    case OP_GT: return x > y;
    case OP_LE: return x <= y;
    case OP_GE: return x >= y;
    case OP_EQ: return x == y;
    case OP_NE: return x != y;
    case OP_AND: return x != 0 && y != 0;
    case OP_OR: return x != 0 || y != 0;
    default: return 0;
    }
}

// +, - or * as Combine computes it, the operator known when compiling.
template <uint8_t Op> inline double Arithmetic(double x, double y)
{
    if constexpr (Op == OP_ADD)
        return x + y;
    else if constexpr (Op == OP_SUB)
        return x - y;
    else
        return x * y;
}

// Whether (A op1 B) op2 c, c a constant, is worked out in one loop.
bool CombinesThenConstant(uint8_t op1, uint8_t op2);

struct SharedColumn {
    const CKtIndexFunction* call;   // or
    const CKtIndexExpression* expression;
    uint32_t from, to;
    const double* data;   // data[bar - from]
};

// Bars from..to-1 of a column about to be written, a cache line at a time.
inline void PrefetchForWriting(double* column, uint32_t from, uint32_t to)
{
    for (uint32_t bar = from; bar < to; bar += 8)
        __builtin_prefetch(column + bar, 1);
}

// Working lists kept from one calculation to the next, one set for each
// walk that runs inside another: a calculation at every quote then asks the
// heap for none. The lists come as the last walk at that depth left them.
template <class Lists> class KeptLists {
public:
    KeptLists()
    {
        if (Used() == Pool().size())
            Pool().emplace_back();
        lists_ = &Pool()[Used()++];
    }
    ~KeptLists() { --Used(); }
    KeptLists(const KeptLists&) = delete;
    KeptLists& operator=(const KeptLists&) = delete;
    Lists& operator*() { return *lists_; }

private:
    static std::deque<Lists>& Pool()
    {
        static std::deque<Lists> pool;
        return pool;
    }
    static size_t& Used()
    {
        static size_t used = 0;
        return used;
    }
    Lists* lists_;
};

// Marks a wanted slot of the kept price columns.
inline const double kNoColumn = 0;

struct SharedPassState {
    const CKtIndex* indicator = nullptr;
    const KLineBar* bars = nullptr;
    uint32_t priceDivisor = 0;
    int line = -1;
    uint32_t lineFrom = 0, lineTo = 0;
    std::vector<SharedColumn> columns;
    std::deque<std::vector<double>> storage;   // kept from pass to pass
    size_t storageUsed = 0;
    // A call of each bar price the lines read (close, open, high, low).
    const CKtIndexFunction* prices[4] = {};
    bool volume = false;   // and whether they read the volume
    // Later lines already worked out, beside an earlier line's recursions.
    std::vector<int> doneLines;
    int blocks = 0;   // SeriesBlockScopes alive
};
extern SharedPassState sharedPass;

// The calls, expressions and lines a column stands for.
const CKtIndexFunction* CallAt(const CKtIndexExpression* e, uint32_t i);
bool SameExpression(const CKtIndexExpression* a, const CKtIndexExpression* b);
bool SameCall(const CKtIndexFunction* a, const CKtIndexFunction* b);
// Reads only the lines before `line` and no other instrument.
bool Settled(const CKtIndexExpression* e, int line);
bool SettledCall(const CKtIndexFunction* call, int line);
bool ReadsLine(const CKtIndexExpression* e, int index);
bool ReadByEarlierLine(const CKtIndex* indicator, int index);
// The bar price a call without arguments reads (0 close, 1 open, 2 high,
// 3 low), or -1.
int PriceOf(const CKtIndexFunction* call);

// Columns shared while a SharedSeriesPass lives (SharedColumns.cpp).
// The first call of each bar price (close, open, high, low) in e and its
// arguments, where none is set yet, and whether a call reads the volume.
void FindPriceCalls(const CKtIndexExpression* e, const CKtIndexFunction* (&prices)[4], bool& volume);
bool LineDone(int index);
bool Sharing(const CKtIndexCalcContext* ctx);
const double* FindShared(const CKtIndexFunction* call, const CKtIndexCalcContext* ctx, uint32_t from, uint32_t to);
bool MayShare(const CKtIndexFunction* call, const CKtIndexCalcContext* ctx);
double* SharedStorage(size_t count);
void Share(const CKtIndexFunction* call, uint32_t from, uint32_t to, const double* data);
bool MayShareExpression(const CKtIndexExpression* e, const CKtIndexCalcContext* ctx);
const double* FindSharedExpression(const CKtIndexExpression* e, uint32_t from, uint32_t to);
bool KeptColumnsTrusted(const CKtIndexCalcContext* ctx);
const double* MakePriceColumns(const CKtIndexFunction* call, const CKtIndexCalcContext* ctx, uint32_t from,
                               uint32_t to);
const double* ShiftedPrice(const CKtIndexFunction* call, const CKtIndexCalcContext* ctx, uint32_t from, uint32_t to);
bool IsLineOwn(const CKtIndexExpression* e, const CKtIndexCalcContext* ctx, uint32_t from, uint32_t to);
double* LaterLineColumn(const CKtIndexCalcContext* ctx, const CKtIndexFunction* call, uint32_t to);

// Column helpers (SeriesColumns.cpp).
// In a block of a longer run (SeriesBlockScope) over stamped bars whose kept
// column of the price was not made since their stamp moved: the block's
// prices from the bar records, data[bar - from], with kKeptPad bars before
// it, made once while its scratch lives; else none. Checking a kept column
// against the bars would read more than the bars alone, and a column made
// afresh would go out to memory whole.
const double* BlockPrice(const CKtIndexCalcContext* ctx, int price, uint32_t from, uint32_t to);
// The same of the volumes, under the same conditions with their kept column;
// they are kept among the block prices as price kBlockVolume.
constexpr int kBlockVolume = 4;
const double* BlockVolume(const CKtIndexCalcContext* ctx, uint32_t from, uint32_t to);
// While one lives, the block prices made are kept until it ends rather than
// while their scratch lives: the windows' arguments and the lines of one
// block of bars then divide each price once.
class BlockPriceScope {
public:
    BlockPriceScope();
    ~BlockPriceScope();
    BlockPriceScope(const BlockPriceScope&) = delete;
    BlockPriceScope& operator=(const BlockPriceScope&) = delete;

private:
    size_t mark_;
};
// The next block of a price (or the volume) that a run of blocks will ask
// for from the records, made beside the chains of its windows: in a pass of
// its own the processor waits for the records' loads, and the chains then
// wait for nothing that runs beside them. Made two bars at a time (At) in
// the windows' loop, the rest after it (FinishBlockAhead); BlockPrice and
// BlockVolume then hand out its column for that block while the run's
// BlockAheadScope lives.
struct BlockAhead {
    const KLineBar* bars = nullptr;
    int32_t KLineBar::*price = nullptr;   // none: the volume
    double by = 0;
    double* out = nullptr;   // out[bar - first]
    uint32_t first = 0;   // the first bar made, kKeptPad before the block
    uint32_t to = 0;
    uint32_t count = 0;   // the bars from `first` on that At makes, an even number

    // Bars first + j - 1 and first + j at every other j; a price's two
    // divisions in one instruction, each the division of the per-bar call.
    void At(uint32_t j) const
    {
        if (!(j & 1) || j >= count)
            return;
        const uint32_t bar = first + j - 1;
        FetchRecordAhead(bars + bar);
        FetchRecordAhead(bars + bar + 1);
        if (price) {
            using Pair = double __attribute__((vector_size(16)));
            const Pair q = Pair{double(bars[bar].*price), double(bars[bar + 1].*price)} / by;
            out[j - 1] = q[0];
            out[j] = q[1];
        } else {
            out[j - 1] = bars[bar].volume;
            out[j] = bars[bar + 1].volume;
        }
    }
    void Make(uint32_t bar) const
    {
        out[bar - first] = price ? double(bars[bar].*price) / by : bars[bar].volume;
    }
};
// The block after the last one a run of blocks up to bar `to` has read from
// the records, to be made beside `count` steps of its windows; false when
// there is none to make.
bool PlanBlockAhead(const CKtIndexCalcContext* ctx, uint32_t to, uint32_t count, BlockAhead* ahead);
// The bars of the block that the steps beside it did not make.
void FinishBlockAhead(const BlockAhead& ahead);
// A run of blocks that makes its next block's prices ahead (a run inside
// another makes none); at its end none made ahead is handed out any more.
class BlockAheadScope {
public:
    BlockAheadScope();
    ~BlockAheadScope();
    BlockAheadScope(const BlockAheadScope&) = delete;
    BlockAheadScope& operator=(const BlockAheadScope&) = delete;
};
void CombineSeries(uint8_t op, const KtSeries& a, const KtSeries& b, uint32_t from, uint32_t to, double* out);
bool BarwiseCall(const CKtIndexFunction* call, const CKtIndexCalcContext* ctx);
using BarwiseCallTest = bool (*)(const CKtIndexFunction* call, const CKtIndexCalcContext* ctx);
// Every value the expression reads is of the bar it is worked out at, through calls that pass
// the test (by default those whose column reads that bar's values of their arguments alone).
bool Barwise(const CKtIndexExpression* e, const CKtIndexCalcContext* ctx, BarwiseCallTest callTest = BarwiseCall);

// Helpers of the recursions' loop (RecursionColumns.cpp).
bool MakesAny(const CKtIndexExpression* e, std::span<const CKtIndexFunction* const> calls);
bool Contains(const std::vector<int>& lines, int line);
int SoleLine(const CKtIndexExpression* e);

} // namespace kt_columns
