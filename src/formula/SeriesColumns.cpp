// The column forms of an expression: its values over a run of bars worked
// out operator by operator over whole columns (EvaluateSeries), with the
// scratch columns they are made in. Valid wherever the columns give what
// evaluating each bar in turn gives: EvaluateSeries falls back to the bar by
// bar walk where AND, OR or IF would leave a call alone that keeps a record
// of its own runs, or a line reads itself.
#include "formula/SeriesColumns.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <deque>
#include <type_traits>

#include "formula/BuiltinFunctions.h"
#include "formula/FunctionSupport.h"
#include "formula/KtBarStamp.h"
#include "formula/KtIndex.h"

using namespace kt_columns;

namespace kt_columns {

// Combines two series element by element; the operator is chosen once for
// the whole range.
template <class Op>
KT_VECTORIZE void ZipSeries(Op op, const KtSeries& a, const KtSeries& b, uint32_t from, uint32_t to, double* out)
{
    const size_t n = to - from;
    const double* x = a.data ? a.data + (from - a.base) : nullptr;
    const double* y = b.data ? b.data + (from - b.base) : nullptr;
    if (x && y) {
        for (size_t i = 0; i < n; ++i)
            out[i] = op(x[i], y[i]);
    } else if (x) {
        const double c = b.constant;
        for (size_t i = 0; i < n; ++i)
            out[i] = op(x[i], c);
    } else {
        const double c = a.constant;
        for (size_t i = 0; i < n; ++i)
            out[i] = op(c, y[i]);
    }
}

using Pair = double __attribute__((vector_size(16)));

// Two bars to an instruction where the compiler's vectorizer gives up: pair(x,
// y) for two bars of each operand, one(x, y) for a last odd bar. Each operand
// is a column or a constant, chosen once outside the loop: the loop then
// neither tests which it is nor reads the constant again behind every store.
template <class PairOp, class OneOp, class X, class Y>
void PairLoop(PairOp pair, OneOp one, X x, Y y, size_t n, double* out)
{
    size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const Pair value = pair(Pair{x(i), x(i + 1)}, Pair{y(i), y(i + 1)});
        out[i] = value[0];
        out[i + 1] = value[1];
    }
    for (; i < n; ++i)
        out[i] = one(x(i), y(i));
}

template <class PairOp, class OneOp>
void PairSeries(PairOp pair, OneOp one, const KtSeries& a, const KtSeries& b, uint32_t from, uint32_t to, double* out)
{
    const size_t n = to - from;
    const double* x = a.data ? a.data + (from - a.base) : nullptr;
    const double* y = b.data ? b.data + (from - b.base) : nullptr;
    const double cx = a.constant, cy = b.constant;
    auto column = [](const double* c) { return [c](size_t i) { return c[i]; }; };
    auto constant = [](double c) { return [c](size_t) { return c; }; };
    if (x && y)
        PairLoop(pair, one, column(x), column(y), n, out);
    else if (x)
        PairLoop(pair, one, column(x), constant(cy), n, out);
    else if (y)
        PairLoop(pair, one, constant(cx), column(y), n, out);
    else
        PairLoop(pair, one, constant(cx), constant(cy), n, out);
}

// The division: both bars are divided and a quotient by zero is then
// replaced by the zero, so that no branch stands in the way; each value is
// the one the per-bar operator gives.
inline Pair Quotient(Pair x, Pair y) { return y == Pair{0, 0} ? y : x / y; }

void DivideSeries(const KtSeries& a, const KtSeries& b, uint32_t from, uint32_t to, double* out)
{
    // By a constant power of two (ADXR's halving): its inverse is exact, and
    // the product then rounds the same quotient, at a multiplication's cost.
    int exponent = 0;
    if (a.data && !b.data && std::fabs(std::frexp(b.constant, &exponent)) == 0.5 && std::abs(exponent) < 1000) {
        const double inverse = 1 / b.constant;
        return ZipSeries([inverse](double x, double) { return x * inverse; }, a, b, from, to, out);
    }
    PairSeries([](Pair x, Pair y) { return Quotient(x, y); }, [](double x, double y) { return Combine(OP_DIV, x, y); },
               a, b, from, to, out);
}

// AND and OR: each operand's truth a mask (NaN is true, as in the per-bar
// operator), the masks joined, then 1 where it is set.
template <uint8_t Op> void LogicSeries(const KtSeries& a, const KtSeries& b, uint32_t from, uint32_t to, double* out)
{
    PairSeries(
        [](Pair x, Pair y) {
            const auto truth = Op == OP_AND ? (x != Pair{0, 0}) & (y != Pair{0, 0}) : (x != Pair{0, 0}) | (y != Pair{0, 0});
            return truth ? Pair{1, 1} : Pair{0, 0};
        },
        [](double x, double y) { return Combine(Op, x, y); }, a, b, from, to, out);
}

void CombineSeries(uint8_t op, const KtSeries& a, const KtSeries& b, uint32_t from, uint32_t to, double* out)
{
    switch (op) {
    case OP_MUL: return ZipSeries([](double x, double y) { return x * y; }, a, b, from, to, out);
    case OP_DIV: return DivideSeries(a, b, from, to, out);
    case OP_ADD: return ZipSeries([](double x, double y) { return x + y; }, a, b, from, to, out);
    case OP_SUB: return ZipSeries([](double x, double y) { return x - y; }, a, b, from, to, out);
    // The comparisons and logic each with a loop of its own: one that chose
    // the operator at every bar would not run several bars an instruction.
    case OP_LT: return ZipSeries([](double x, double y) { return Combine(OP_LT, x, y); }, a, b, from, to, out);
    case OP_GT: return ZipSeries([](double x, double y) { return Combine(OP_GT, x, y); }, a, b, from, to, out);
    case OP_LE: return ZipSeries([](double x, double y) { return Combine(OP_LE, x, y); }, a, b, from, to, out);
    case OP_GE: return ZipSeries([](double x, double y) { return Combine(OP_GE, x, y); }, a, b, from, to, out);
    case OP_EQ: return ZipSeries([](double x, double y) { return Combine(OP_EQ, x, y); }, a, b, from, to, out);
    case OP_NE: return ZipSeries([](double x, double y) { return Combine(OP_NE, x, y); }, a, b, from, to, out);
    case OP_AND: return LogicSeries<OP_AND>(a, b, from, to, out);
    case OP_OR: return LogicSeries<OP_OR>(a, b, from, to, out);
    default: return ZipSeries([op](double x, double y) { return Combine(op, x, y); }, a, b, from, to, out);
    }
}

// (A op1 B) op2 c in one loop, for c a constant, op1 among +, -, * and / and
// op2 among +, - and *: the intermediate column is never stored and read
// again. Each value is the one of the two operators in turn, both results
// rounded: no product is followed by an addition, which a compiler could fuse
// into one rounding.

bool CombinesThenConstant(uint8_t op1, uint8_t op2)
{
    auto arithmetic = [](uint8_t op) { return op == OP_ADD || op == OP_SUB || op == OP_MUL; };
    return (arithmetic(op1) || op1 == OP_DIV) && arithmetic(op2) && (op1 != OP_MUL || op2 == OP_MUL);
}

// A quotient then the constant (BIAS's .../MA*100), two bars to an
// instruction as DivideSeries divides.
void DivideThenConstant(uint8_t op2, double c, const KtSeries& a, const KtSeries& b, uint32_t from, uint32_t to,
                        double* out)
{
    auto divide = [](double x, double y) { return Combine(OP_DIV, x, y); };
    switch (op2) {
    case OP_ADD:
        return PairSeries([c](Pair x, Pair y) { return Quotient(x, y) + c; },
                          [c, divide](double x, double y) { return divide(x, y) + c; }, a, b, from, to, out);
    case OP_SUB:
        return PairSeries([c](Pair x, Pair y) { return Quotient(x, y) - c; },
                          [c, divide](double x, double y) { return divide(x, y) - c; }, a, b, from, to, out);
    default:
        return PairSeries([c](Pair x, Pair y) { return Quotient(x, y) * c; },
                          [c, divide](double x, double y) { return divide(x, y) * c; }, a, b, from, to, out);
    }
}

template <uint8_t Op1>
void ThenConstant(uint8_t op2, double c, const KtSeries& a, const KtSeries& b, uint32_t from, uint32_t to, double* out)
{
    switch (op2) {
    case OP_ADD: return ZipSeries([c](double x, double y) { return Arithmetic<Op1>(x, y) + c; }, a, b, from, to, out);
    case OP_SUB: return ZipSeries([c](double x, double y) { return Arithmetic<Op1>(x, y) - c; }, a, b, from, to, out);
    default: return ZipSeries([c](double x, double y) { return Arithmetic<Op1>(x, y) * c; }, a, b, from, to, out);
    }
}

void CombineThenConstant(uint8_t op1, uint8_t op2, double c, const KtSeries& a, const KtSeries& b, uint32_t from,
                         uint32_t to, double* out)
{
    switch (op1) {
    case OP_DIV: return DivideThenConstant(op2, c, a, b, from, to, out);
    case OP_ADD: return ThenConstant<OP_ADD>(op2, c, a, b, from, to, out);
    case OP_SUB: return ThenConstant<OP_SUB>(op2, c, a, b, from, to, out);
    default: return ThenConstant<OP_MUL>(op2, c, a, b, from, to, out);
    }
}

std::deque<std::vector<double>> seriesColumns;
size_t seriesColumnsUsed = 0;

// The next column of a pool whose first used are taken, at least count long.
double* TakeColumn(std::deque<std::vector<double>>& pool, size_t& used, size_t count)
{
    if (used == pool.size())
        pool.emplace_back();
    std::vector<double>& column = pool[used++];
    if (column.size() < count)
        column.resize(count);
    return column.data();
}

// Columns of argument-less calls (the bar prices): a formula names CLOSE many
// times, and its column is made once while its scratch lives.
struct LeafColumn {
    KtIndexSeriesImpl series;
    const KLineBar* bars;
    uint32_t priceDivisor, from, to;
    const double* data;
    size_t slot;
    int price = -1;   // a block's bar price, with the bars before it (BlockPrice)
};
std::vector<LeafColumn> leafColumns;

const double* FindLeafColumn(KtIndexSeriesImpl series, const CKtIndexCalcContext* ctx, uint32_t from, uint32_t to)
{
    for (const LeafColumn& c : leafColumns)
        if (c.series == series && c.bars == ctx->bars && c.priceDivisor == ctx->priceDivisor && c.from == from
            && c.to == to)
            return c.data;
    return nullptr;
}

namespace {

// Bars from..to-1 of the prices of `Mask` (bit k for price k) into out[k],
// out[k][bar - from], each bar's record read once for all of them.
template <int Mask>
void BlockPriceValues(const KLineBar* bars, double by, int64_t from, uint32_t to, double* const* out)
{
    int64_t bar = from;
    for (; bar < 0 && bar < to; ++bar)   // REF before the first bar gives the first bar
        _Pragma("GCC unroll 4") for (int k = 0; k < 4; ++k)
            if (Mask >> k & 1)
                out[k][bar - from] = double(bars[0].*PriceField(k)) / by;
    // Two bars to a division instruction, each the division of the kept column.
    using Pair = double __attribute__((vector_size(16)));
    for (; bar + 2 <= to; bar += 2) {
        FetchRecordAhead(bars + bar);
        FetchRecordAhead(bars + bar + 1);
        _Pragma("GCC unroll 4") for (int k = 0; k < 4; ++k) {
            if (!(Mask >> k & 1))
                continue;
            const Pair q = Pair{double(bars[bar].*PriceField(k)), double(bars[bar + 1].*PriceField(k))} / by;
            out[k][bar - from] = q[0];
            out[k][bar + 1 - from] = q[1];
        }
    }
    for (; bar < to; ++bar)
        _Pragma("GCC unroll 4") for (int k = 0; k < 4; ++k)
            if (Mask >> k & 1)
                out[k][bar - from] = double(bars[bar].*PriceField(k)) / by;
}

// The block prices made while a BlockPriceScope lives, in columns of their
// own that its end gives back.
std::deque<std::vector<double>> blockPriceColumns;
size_t blockPriceColumnsUsed = 0;
std::vector<LeafColumn> blockPrices;   // slot: of blockPriceColumns
int blockPriceScopes = 0;

} // namespace

BlockPriceScope::BlockPriceScope() : mark_(blockPriceColumnsUsed) { ++blockPriceScopes; }

BlockPriceScope::~BlockPriceScope()
{
    --blockPriceScopes;
    blockPriceColumnsUsed = mark_;
    std::erase_if(blockPrices, [this](const LeafColumn& c) { return c.slot >= mark_; });
}

namespace {

const double* FindBlockPrice(const std::vector<LeafColumn>& made, const CKtIndexCalcContext* ctx, int price,
                             uint32_t from, uint32_t to)
{
    for (const LeafColumn& c : made)
        if (c.price == price && c.bars == ctx->bars && c.priceDivisor == ctx->priceDivisor && c.from == from
            && c.to == to)
            return c.data;
    return nullptr;
}

// A column of count values kept until the block prices' scope ends.
double* ScopedBlockColumn(size_t count) { return TakeColumn(blockPriceColumns, blockPriceColumnsUsed, count); }

} // namespace

namespace {

// The block made ahead of the step that asks for it, and the last block a
// run read from the records, whose successor is the one made ahead.
struct Ahead {
    int runs = 0;   // the BlockAheadScopes that live: one makes blocks ahead, not one inside it
    const KLineBar* bars = nullptr;
    uint32_t divisor = 0;
    uint32_t lastFrom = 0, lastTo = 0;
    unsigned lastMask = 0;   // bit k for price k, bit kBlockVolume for the volume
    uint32_t from = 0, to = 0;
    int which = 0;
    bool ready = false;
    bool handedOut = false;
    bool given = false;   // a block made ahead went unused: the run makes no more
    // Two columns in turn: the block that a step asked for stays as it was
    // while the next one is made.
    std::vector<double> columns[2];
    int set = 0;
};
Ahead ahead;

// A block of the prices in `mask` read from the records, for the next one.
void BlockReadFromRecords(const CKtIndexCalcContext* ctx, unsigned mask, uint32_t from, uint32_t to)
{
    if (ahead.runs == 0)
        return;
    if (ahead.bars == ctx->bars && ahead.divisor == ctx->priceDivisor && ahead.lastFrom == from
        && ahead.lastTo == to) {
        ahead.lastMask |= mask;
        return;
    }
    ahead.bars = ctx->bars;
    ahead.divisor = ctx->priceDivisor;
    ahead.lastFrom = from;
    ahead.lastTo = to;
    ahead.lastMask = mask;
}

// The column of the block made ahead, when it is the one asked for, among
// the block prices until the step's scope ends; else none.
const double* AheadColumn(const CKtIndexCalcContext* ctx, int which, uint32_t from, uint32_t to)
{
    if (ahead.runs == 0 || !ahead.ready || ahead.bars != ctx->bars || ahead.divisor != ctx->priceDivisor
        || ahead.from != from || ahead.to != to || ahead.which != which || blockPriceScopes == 0)
        return nullptr;
    if (!ahead.handedOut)
        BlockReadFromRecords(ctx, 1u << which, from, to);
    ahead.handedOut = true;
    const double* values = ahead.columns[ahead.set].data() + kKeptPad;
    // No slot of the pool: any scope's end lets go of it.
    blockPrices.push_back({nullptr, ctx->bars, ctx->priceDivisor, from, to, values, SIZE_MAX, which});
    return values;
}

} // namespace

bool PlanBlockAhead(const CKtIndexCalcContext* ctx, uint32_t to, uint32_t count, BlockAhead* out)
{
    // One price or the volume: the windows' loop has room beside its chains
    // for one column's bars.
    const unsigned mask = ahead.lastMask;
    if (ahead.runs != 1 || ahead.given || ahead.bars != ctx->bars || ahead.divisor != ctx->priceDivisor
        || !mask || (mask & (mask - 1)) || ahead.lastTo >= to)
        return false;
    if (ahead.ready && !ahead.handedOut) {   // the run asked for another block
        ahead.given = true;
        ahead.ready = false;
        return false;
    }
    // A block after the first: the bars its pad carries are all there.
    const uint32_t from = ahead.lastTo, end = std::min(to, from + (ahead.lastTo - ahead.lastFrom));
    const int which = std::countr_zero(mask);
    if (from < kKeptPad
        || (which == kBlockVolume ? KeptVolumeMade(ctx, end) : !ctx->priceDivisor || KeptPriceMade(ctx, which, end)))
        return false;
    ahead.set ^= 1;
    // What was handed out of this column two blocks before is let go.
    std::vector<double>& column = ahead.columns[ahead.set];
    std::erase_if(blockPrices, [&](const LeafColumn& c) {
        return c.slot == SIZE_MAX && !column.empty() && c.data == column.data() + kKeptPad;
    });
    if (column.size() < kKeptPad + (end - from))
        column.resize(kKeptPad + (end - from));
    ahead.from = from;
    ahead.to = end;
    ahead.which = which;
    ahead.ready = false;
    ahead.handedOut = false;
    *out = BlockAhead{ctx->bars, which == kBlockVolume ? nullptr : PriceField(which), double(ctx->priceDivisor),
                      column.data(), from - kKeptPad, end, 0};
    out->count = std::min(count, end - out->first) & ~1u;
    return true;
}

void FinishBlockAhead(const BlockAhead& made)
{
    for (uint32_t bar = made.first + made.count; bar < made.to; ++bar)
        made.Make(bar);
    ahead.ready = true;
}

BlockAheadScope::BlockAheadScope()
{
    if (ahead.runs++ > 0)
        return;
    ahead.bars = nullptr;
    ahead.lastMask = 0;
    ahead.ready = false;
    ahead.given = false;
}

BlockAheadScope::~BlockAheadScope()
{
    if (--ahead.runs > 0)
        return;
    ahead.ready = false;
    ahead.bars = nullptr;
    std::erase_if(blockPrices, [](const LeafColumn& c) { return c.slot == SIZE_MAX; });
}

const double* BlockPrice(const CKtIndexCalcContext* ctx, int price, uint32_t from, uint32_t to)
{
    if (sharedPass.blocks == 0 || price < 0 || !ctx->bars || !ctx->priceDivisor || from >= to
        || KtBarStamp::Of(ctx->bars) == 0 || KeptPriceMade(ctx, price, to))
        return nullptr;
    if (const double* known = FindBlockPrice(blockPrices, ctx, price, from, to))
        return known;
    if (const double* known = FindBlockPrice(leafColumns, ctx, price, from, to))
        return known;
    if (const double* made = AheadColumn(ctx, price, from, to))
        return made;
    // The other prices the lines read come along where they are kept until
    // the scope ends: each bar's record is then read once for all of them.
    const bool scoped = blockPriceScopes > 0;
    unsigned mask = 1u << price;
    for (int k = 0; k < 4; ++k)
        if (scoped && k != price && sharedPass.prices[k] && !FindBlockPrice(blockPrices, ctx, k, from, to)
            && !KeptPriceMade(ctx, k, to))
            mask |= 1u << k;
    BlockReadFromRecords(ctx, mask, from, to);
    const size_t count = kKeptPad + (to - from);
    double* columns[4] = {};
    for (int k = 0; k < 4; ++k) {
        if (!(mask >> k & 1))
            continue;
        if (scoped) {
            columns[k] = ScopedBlockColumn(count);
        } else {
            columns[k] = TakeSeriesScratch(count);
        }
        const LeafColumn made{nullptr, ctx->bars, ctx->priceDivisor, from, to, columns[k] + kKeptPad, 0, k};
        if (scoped)
            blockPrices.emplace_back(made).slot = blockPriceColumnsUsed - 1;
        else
            leafColumns.emplace_back(made).slot = seriesColumnsUsed - 1;
    }
    WithConstant<1, 15>(int(mask), [&]<int M>() {
        BlockPriceValues<M>(ctx->bars, ctx->priceDivisor, int64_t(from) - kKeptPad, to, columns);
    });
    return columns[price] + kKeptPad;
}

const double* BlockVolume(const CKtIndexCalcContext* ctx, uint32_t from, uint32_t to)
{
    if (sharedPass.blocks == 0 || blockPriceScopes == 0 || !ctx->bars || from >= to
        || KtBarStamp::Of(ctx->bars) == 0 || KeptVolumeMade(ctx, to))
        return nullptr;
    if (const double* known = FindBlockPrice(blockPrices, ctx, kBlockVolume, from, to))
        return known;
    if (const double* made = AheadColumn(ctx, kBlockVolume, from, to))
        return made;
    BlockReadFromRecords(ctx, 1u << kBlockVolume, from, to);
    double* values = ScopedBlockColumn(kKeptPad + (to - from)) + kKeptPad;
    blockPrices.push_back({nullptr, ctx->bars, ctx->priceDivisor, from, to, values, blockPriceColumnsUsed - 1,
                           kBlockVolume});
    const KLineBar* bars = ctx->bars;
    int64_t bar = int64_t(from) - kKeptPad;
    for (; bar < 0; ++bar)   // REF before the first bar gives the first bar
        values[bar - int64_t(from)] = bars[0].volume;
    for (; bar < to; ++bar) {
        FetchRecordAhead(bars + bar);
        values[bar - int64_t(from)] = bars[bar].volume;
    }
    return values;
}

} // namespace kt_columns

double* TakeSeriesScratch(size_t count) { return TakeColumn(seriesColumns, seriesColumnsUsed, count); }

SeriesScratchMark::SeriesScratchMark() : mark_(seriesColumnsUsed) {}

SeriesScratchMark::~SeriesScratchMark()
{
    seriesColumnsUsed = mark_;
    std::erase_if(leafColumns, [this](const LeafColumn& c) { return c.slot >= mark_; });
}

namespace kt_columns {

// The calls whose column at a bar reads that bar's values of their arguments
// alone (REF: those a constant number of bars before).
bool BarwiseCall(const CKtIndexFunction* call, const CKtIndexCalcContext* ctx)
{
    if (PriceOf(call) >= 0 || (call->impl == FnVol && !call->args))
        return true;
    double n;
    if (call->impl == FnRef)
        return call->args && call->args->next && !call->args->next->next && call->args->next->IsConstant(ctx, &n);
    return call->impl == FnAbs || call->impl == FnMax || call->impl == FnMin || call->impl == FnIf;
}

bool Barwise(const CKtIndexExpression* e, const CKtIndexCalcContext* ctx, BarwiseCallTest callTest)
{
    for (uint32_t i = 0; i < e->count; ++i) {
        const CKtIndexPostfixItem& item = e->items[i];
        if (item.kind == ITEM_LINE ? item.index < 0
                                   : item.kind != ITEM_OPERATOR && item.kind != ITEM_NUMBER && item.kind != ITEM_PARAM
                                         && item.kind != ITEM_FUNCTION)
            return false;
        if (item.kind != ITEM_FUNCTION)
            continue;
        const CKtIndexFunction* call = CallAt(e, i);
        if (!call || !callTest(call, ctx))
            return false;
        for (const CKtIndexFunctionParam* arg = call->args; arg; arg = arg->next)
            if (!Barwise(arg, ctx, callTest))
                return false;
    }
    return true;
}

} // namespace kt_columns

// Only over bars whose kept columns are trusted: unstamped ones would be
// compared in full at every block.
bool CKtIndexExpression::BlockwiseColumns(const CKtIndexCalcContext* ctx) const
{
    const CKtIndexFunction* sole = count == 1 ? CallAt(this, 0) : nullptr;
    return (count > 1 || (sole && sole->args)) && KeptColumnsTrusted(ctx) && Barwise(this, ctx);
}

KtSeries CKtIndexExpression::OperandSeries(const CKtIndexPostfixItem& item, const CKtIndexCalcContext* ctx,
                                           uint32_t from, uint32_t to, double* target)
{
    KtSeries series;
    switch (item.kind) {
    case ITEM_NUMBER:
    case ITEM_PARAM:
    case ITEM_STRING:
        series.constant = EvaluateOperand(item, ctx);
        return series;
    case ITEM_LINE:
        if (CKtIndexVariable* line = ctx->indicator ? ctx->indicator->GetLine(item.index) : nullptr) {
            if (!IsDoubleStyle(line->style))
                return series;
            if (line->values.Size() >= size_t(to) * sizeof(double)) {
                series.data = line->values.As<double>();
                return series;
            }
        }
        break;
    case ITEM_FUNCTION:
        if (CKtIndexExpressionFunction* node = GetFunction(item.index)) {
            if (const double* known = FindShared(node, ctx, from, to))
                return KtSeries{known, from, 0};
            if (const double* made = MakePriceColumns(node, ctx, from, to))
                return KtSeries{made, from, 0};
            if (const double* shifted = ShiftedPrice(node, ctx, from, to))
                return KtSeries{shifted, from, 0};
            if (node->impl == FnVol && !node->args) {
                if (const double* block = BlockVolume(ctx, from, to))
                    return KtSeries{block, from, 0};
                if (const double* volumes = KeptVolumeColumn(ctx, to))
                    return KtSeries{volumes + from, from, 0};
            }
            const bool share = MayShare(node, ctx);
            const bool leaf = node->series && !node->args && !share;
            if (leaf) {
                if (const double* known = FindLeafColumn(node->series, ctx, from, to))
                    return KtSeries{known, from, 0};
            }
            double* out = target ? target : share ? SharedStorage(to - from) : TakeSeriesScratch(to - from);
            if (!node->series || !node->series(ctx, node->args, from, to, out)) {
                CKtIndexCalcContext at = *ctx;
                for (at.barIndex = from; at.barIndex < to; ++at.barIndex)
                    out[at.barIndex - from] = node->Call(&at);
            }
            if (share)
                Share(node, from, to, out);
            else if (leaf && !target)
                leafColumns.push_back(
                    {node->series, ctx->bars, ctx->priceDivisor, from, to, out, seriesColumnsUsed - 1});
            return KtSeries{out, from, 0};
        }
        break;
    default:
        break;
    }
    double* out = target ? target : TakeSeriesScratch(to - from);
    CKtIndexCalcContext at = *ctx;
    for (at.barIndex = from; at.barIndex < to; ++at.barIndex)
        out[at.barIndex - from] = EvaluateOperand(item, &at);
    return KtSeries{out, from, 0};
}


// Column by column, unless an operator must leave its right operand alone at
// some bars or a call reads the line being calculated, which only a bar by bar
// evaluation gets right.
KtSeries CKtIndexExpression::EvaluateSeries(const CKtIndexCalcContext* ctx, uint32_t from, uint32_t to,
                                            double* target)
{
    if (count == 0 || from >= to)
        return KtSeries{};
    if ((HasLogicalOperator() && !PureColumns()) || ReadsCurrentLine()) {
        double* out = target ? target : TakeSeriesScratch(to - from);
        CKtIndexCalcContext at = *ctx;
        for (at.barIndex = from; at.barIndex < to; ++at.barIndex)
            out[at.barIndex - from] = Evaluate(&at);
        return KtSeries{out, from, 0};
    }
    if (EvaluatePipelined(ctx, from, to, target) || EvaluateWindowBlocks(ctx, from, to, target)
        || EvaluateRunningBlocks(ctx, from, to, target))
        return KtSeries{target, from, 0};
    const bool share = !target && MayShareExpression(this, ctx) && !IsLineOwn(this, ctx, from, to);
    if (share) {
        if (const double* known = FindSharedExpression(this, from, to))
            return KtSeries{known, from, 0};
        target = SharedStorage(to - from);
    }
    KeptLists<std::vector<KtSeries>> readyList;
    std::vector<KtSeries>& ready = *readyList;
    ready.assign(count, KtSeries{});
    if (EvaluateRecursions(ctx, from, to, target, ready))
        return KtSeries{target, from, 0};
    EvaluateBatches(ctx, from, to, target, ready);
    const KtSeries series = CombineColumns(ctx, from, to, target, ready);
    if (share && series.data == target)
        sharedPass.columns.push_back({nullptr, this, from, to, target});
    return series;
}

// The postfix walk over columns, the calls of `ready` already worked out.
// The operands' columns are made whole; the operators then run block by
// block, so that the columns between them stay in the processor's cache.
void CKtIndexExpression::CombineBlock(const CKtIndexCalcContext* ctx, uint32_t b0, uint32_t b1, double* out,
                                      const std::vector<KtSeries>& ready)
{
    SeriesScratchMark block;
    const KtSeries values = CombineColumns(ctx, b0, b1, out + b0, ready);
    if (!values.data || values.data + (b0 - values.base) != out + b0)
        for (uint32_t bar = b0; bar < b1; ++bar)
            out[bar] = values.At(bar);
}

KtSeries CKtIndexExpression::CombineColumns(const CKtIndexCalcContext* ctx, uint32_t from, uint32_t to, double* target,
                                            const std::vector<KtSeries>& ready)
{
    LocalArray<KtSeries, 32> operands(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (ready[i].data)
            operands[i] = ready[i];
        else if (items[i].kind != ITEM_OPERATOR)
            operands[i] = OperandSeries(items[i], ctx, from, to, count == 1 ? target : nullptr);
    }
    if (count == 1)
        return operands[0];
    constexpr uint32_t kBlock = 512;
    double* out = nullptr;
    LocalArray<double*, 32> slots(count);   // a block column for each depth of the stack
    size_t slotCount = 0;
    LocalArray<KtSeries, 32> stack(count);
    for (uint32_t b0 = from; b0 < to; b0 += kBlock) {
        const uint32_t b1 = std::min(b0 + kBlock, to);
        size_t depth = 0;
        for (uint32_t i = 0; i < count; ++i) {
            if (items[i].kind != ITEM_OPERATOR || ready[i].data) {
                stack[depth++] = operands[i];
                continue;
            }
            if (depth < 2)
                return KtSeries{};
            const KtSeries b = stack[--depth];
            KtSeries& a = stack[depth - 1];
            if (!a.data && !b.data) {
                a.constant = Combine(items[i].op, a.constant, b.constant);
                continue;
            }
            // An operator with a constant right after this one (MACD's
            // (DIF-DEA)*2) goes in the same loop.
            const bool thenConstant = i + 2 < count && !ready[i + 1].data && !ready[i + 2].data
                                      && (items[i + 1].kind == ITEM_NUMBER || items[i + 1].kind == ITEM_PARAM)
                                      && items[i + 2].kind == ITEM_OPERATOR
                                      && CombinesThenConstant(items[i].op, items[i + 2].op);
            const uint32_t last = thenConstant ? i + 2 : i;
            double* column;
            if (last + 1 == count) {
                if (!out)
                    out = target ? target : TakeSeriesScratch(to - from);
                column = out + (b0 - from);
            } else {
                while (slotCount < depth)
                    slots[slotCount++] = TakeSeriesScratch(kBlock);
                column = slots[depth - 1];
            }
            if (thenConstant)
                CombineThenConstant(items[i].op, items[i + 2].op, operands[i + 1].constant, a, b, b0, b1, column);
            else
                CombineSeries(items[i].op, a, b, b0, b1, column);
            i = last;
            a = KtSeries{column, b0, 0};
        }
        if (depth != 1)
            return KtSeries{};
        if (!stack[0].data)
            return stack[0];   // constant throughout
        // A block of a longer run is written in the caches already.
        if (out && sharedPass.blocks == 0)
            PrefetchForWriting(out - from, b1, std::min(b1 + kBlock, to));
    }
    return out ? KtSeries{out, from, 0} : KtSeries{};
}

