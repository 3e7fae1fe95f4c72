#include "formula/KtIndexExpression.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <type_traits>

#include "formula/BuiltinFunctions.h"
#include "formula/FunctionSupport.h"
#include "formula/KtBarStamp.h"
#include "formula/KtIndex.h"
#include "foundation/EMem.h"
#include "platform/Gdi.h"

namespace {

CKtIndexCalcContext MakeContext(CKtIndex* indicator, const char* code, uint8_t periodKind,
                                uint32_t periodLength, const NameTableEntry* instrument,
                                const KLineBar* bars, uint32_t barCount, uint32_t priceDivisor)
{
    CKtIndexCalcContext ctx{};
    ctx.periodKind = periodKind;
    ctx.periodLength = periodLength;
    if (code)
        std::memcpy(ctx.code, code, strnlen(code, sizeof ctx.code - 1));
    ctx.instrument = instrument;
    ctx.bars = bars;
    ctx.barCount = barCount;
    ctx.priceDivisor = priceDivisor;
    ctx.indicator = indicator;
    ctx.passSerial = TakePassSerial();
    return ctx;
}

} // namespace

// ---------------------------------------------------------------- expressions

CKtIndexExpression::~CKtIndexExpression()
{
    Clear();
    EMemFree(items);
}

bool CKtIndexExpression::Reserve(uint32_t itemCount, uint32_t scratchCount)
{
    if (items && itemCapacity >= itemCount && scratchCapacity >= scratchCount
        && itemCapacity + scratchCapacity >= itemCount + scratchCount) {
        return true;
    }
    size_t total = size_t(itemCount) + scratchCount;
    auto* block = static_cast<CKtIndexPostfixItem*>(EMemAlloc((total ? total : 1) * sizeof(CKtIndexPostfixItem)));
    if (!block)
        return false;
    EMemFree(items);
    items = block;
    itemCapacity = itemCount;
    scratchCapacity = scratchCount;
    return true;
}

void CKtIndexExpression::Clear()
{
    count = 0;
    DeleteList(calls);
    DeleteList(refs);
    callIndex.clear();
    refIndex.clear();
}

void CKtIndexExpression::AddFunction(CKtIndexExpressionFunction* node)
{
    if (callIndex.empty())
        calls = node;
    else
        callIndex.back()->next = node;
    callIndex.push_back(node);
}

void CKtIndexExpression::AddReference(CKtIndexRefother* ref)
{
    if (refIndex.empty())
        refs = ref;
    else
        refIndex.back()->next = ref;
    refIndex.push_back(ref);
}

CKtIndexExpressionFunction* CKtIndexExpression::GetFunction(int i) const
{
    return i >= 0 && size_t(i) < callIndex.size() ? callIndex[i] : nullptr;
}

CKtIndexRefother* CKtIndexExpression::GetReference(int i) const
{
    return i >= 0 && size_t(i) < refIndex.size() ? refIndex[i] : nullptr;
}

double CKtIndexExpression::EvaluateOperand(const CKtIndexPostfixItem& item, const CKtIndexCalcContext* ctx)
{
    switch (item.kind) {
    case ITEM_NUMBER:
        return item.value;
    case ITEM_PARAM:
        if (ctx->indicator && item.index >= 0 && uint32_t(item.index) < ctx->indicator->paramCount)
            return ctx->indicator->params[item.index].value;
        return 0;
    case ITEM_FUNCTION:
        if (CKtIndexExpressionFunction* node = GetFunction(item.index))
            return node->Call(ctx);
        return 0;
    case ITEM_LINE:
        if (ctx->indicator) {
            if (CKtIndexVariable* line = ctx->indicator->GetLine(item.index))
                return line->GetValue(ctx->barIndex);
        }
        return 0;
    case ITEM_REFERENCE:
        if (CKtIndexRefother* ref = GetReference(item.index))
            return ref->GetValue(ctx);
        return 0;
    default:
        return 0;
    }
}

namespace {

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
// y) for two bars of each operand, one(x, y) for a last odd bar.
template <class PairOp, class OneOp>
void PairSeries(PairOp pair, OneOp one, const KtSeries& a, const KtSeries& b, uint32_t from, uint32_t to, double* out)
{
    const size_t n = to - from;
    const double* x = a.data ? a.data + (from - a.base) : nullptr;
    const double* y = b.data ? b.data + (from - b.base) : nullptr;
    auto two = [](const double* column, double constant, size_t i) {
        return column ? Pair{column[i], column[i + 1]} : Pair{constant, constant};
    };
    size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const Pair value = pair(two(x, a.constant, i), two(y, b.constant, i));
        out[i] = value[0];
        out[i + 1] = value[1];
    }
    for (; i < n; ++i)
        out[i] = one(x ? x[i] : a.constant, y ? y[i] : b.constant);
}

// The division: both bars are divided and a quotient by zero is then
// replaced by the zero, so that no branch stands in the way; each value is
// the one the per-bar operator gives.
void DivideSeries(const KtSeries& a, const KtSeries& b, uint32_t from, uint32_t to, double* out)
{
    // By a constant power of two (ADXR's halving): its inverse is exact, and
    // the product then rounds the same quotient, at a multiplication's cost.
    int exponent = 0;
    if (a.data && !b.data && std::fabs(std::frexp(b.constant, &exponent)) == 0.5 && std::abs(exponent) < 1000) {
        const double inverse = 1 / b.constant;
        return ZipSeries([inverse](double x, double) { return x * inverse; }, a, b, from, to, out);
    }
    PairSeries([](Pair x, Pair y) { return y == Pair{0, 0} ? y : x / y; },
               [](double x, double y) { return Combine(OP_DIV, x, y); }, a, b, from, to, out);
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

std::deque<std::vector<double>> seriesColumns;
size_t seriesColumnsUsed = 0;

// Columns of argument-less calls (the bar prices): a formula names CLOSE many
// times, and its column is made once while its scratch lives.
struct LeafColumn {
    KtIndexSeriesImpl series;
    const KLineBar* bars;
    uint32_t priceDivisor, from, to;
    const double* data;
    size_t slot;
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

} // namespace

// ---- columns shared between the lines of one calculation

namespace {

struct SharedColumn {
    const CKtIndexFunction* call;   // or
    const CKtIndexExpression* expression;
    uint32_t from, to;
    const double* data;   // data[bar - from]
};

// Bars from..to-1 of a column about to be written, a cache line at a time.
void PrefetchForWriting(double* column, uint32_t from, uint32_t to)
{
    for (uint32_t bar = from; bar < to; bar += 8)
        __builtin_prefetch(column + bar, 1);
}

// Marks a wanted slot of the kept price columns.
const double kNoColumn = 0;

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
    // Later lines already worked out, beside an earlier line's recursions.
    std::vector<int> doneLines;
    int blocks = 0;   // SeriesBlockScopes alive
} sharedPass;

constexpr KtIndexFunctionImpl kPriceImpls[4] = {FnClose, FnOpen, FnHigh, FnLow};

void FindPriceCalls(const CKtIndexExpression* e)
{
    for (int i = 0; const CKtIndexFunction* call = e->GetFunction(i); ++i) {
        for (int k = 0; k < 4; ++k)
            if (call->impl == kPriceImpls[k] && !call->args && !sharedPass.prices[k])
                sharedPass.prices[k] = call;
        for (const CKtIndexFunctionParam* arg = call->args; arg; arg = arg->next)
            FindPriceCalls(arg);
    }
}

bool LineDone(int index)
{
    return std::find(sharedPass.doneLines.begin(), sharedPass.doneLines.end(), index) != sharedPass.doneLines.end();
}

bool Sharing(const CKtIndexCalcContext* ctx)
{
    return sharedPass.indicator && sharedPass.line >= 0 && sharedPass.blocks == 0
           && ctx->indicator == sharedPass.indicator && ctx->bars == sharedPass.bars
           && ctx->priceDivisor == sharedPass.priceDivisor;
}

bool SameCall(const CKtIndexFunction* a, const CKtIndexFunction* b);

bool SameExpression(const CKtIndexExpression* a, const CKtIndexExpression* b)
{
    if (a->count != b->count)
        return false;
    for (uint32_t i = 0; i < a->count; ++i) {
        const CKtIndexPostfixItem& x = a->items[i];
        const CKtIndexPostfixItem& y = b->items[i];
        if (x.kind != y.kind)
            return false;
        switch (x.kind) {
        case ITEM_OPERATOR:
            if (x.op != y.op)
                return false;
            break;
        case ITEM_NUMBER:
            if (std::memcmp(&x.value, &y.value, sizeof x.value) != 0)
                return false;
            break;
        case ITEM_PARAM:
        case ITEM_LINE:
            if (x.index != y.index)
                return false;
            break;
        case ITEM_FUNCTION:
            if (!SameCall(a->GetFunction(x.index), b->GetFunction(y.index)))
                return false;
            break;
        case ITEM_STRING:
            if (std::memcmp(x.text, y.text, sizeof x.text) != 0)
                return false;
            break;
        default:   // another instrument's series
            return false;
        }
    }
    return true;
}

bool SameCall(const CKtIndexFunction* a, const CKtIndexFunction* b)
{
    if (!a || !b || !a->impl || a->impl != b->impl)
        return false;
    const CKtIndexFunctionParam* p = a->args;
    const CKtIndexFunctionParam* q = b->args;
    for (; p && q; p = p->next, q = q->next)
        if (!SameExpression(p, q))
            return false;
    return !p && !q;
}

bool SettledCall(const CKtIndexFunction* call, int line);

// Reads only the lines before `line` and no other instrument, so that its
// values stay the same for the rest of the calculation.
bool Settled(const CKtIndexExpression* e, int line)
{
    for (uint32_t i = 0; i < e->count; ++i) {
        const CKtIndexPostfixItem& item = e->items[i];
        if (item.kind == ITEM_REFERENCE || (item.kind == ITEM_LINE && (item.index < 0 || item.index >= line)))
            return false;
        if (item.kind == ITEM_FUNCTION && !SettledCall(e->GetFunction(item.index), line))
            return false;
    }
    return true;
}

bool SettledCall(const CKtIndexFunction* call, int line)
{
    if (!call || !call->impl)
        return false;
    for (const CKtIndexFunctionParam* arg = call->args; arg; arg = arg->next)
        if (!Settled(arg, line))
            return false;
    return true;
}

const double* FindShared(const CKtIndexFunction* call, const CKtIndexCalcContext* ctx, uint32_t from, uint32_t to)
{
    if (!Sharing(ctx))
        return nullptr;
    // A column's values follow from the bar its run starts at, never from
    // where it ends: a longer run serves a shorter one.
    for (const SharedColumn& c : sharedPass.columns)
        if (c.from == from && c.to >= to && (c.call == call || SameCall(c.call, call)))
            return c.data;
    return nullptr;
}

bool MayShare(const CKtIndexFunction* call, const CKtIndexCalcContext* ctx)
{
    return Sharing(ctx) && SettledCall(call, sharedPass.line);
}

double* SharedStorage(size_t count)
{
    if (sharedPass.storageUsed == sharedPass.storage.size())
        sharedPass.storage.emplace_back();
    std::vector<double>& column = sharedPass.storage[sharedPass.storageUsed++];
    if (column.size() < count)
        column.resize(count);
    return column.data();
}

void Share(const CKtIndexFunction* call, uint32_t from, uint32_t to, const double* data)
{
    sharedPass.columns.push_back({call, nullptr, from, to, data});
}

// An argument's expression that the calls of the lines repeat (RSI's
// CLOSE-LC in MAX and in ABS) is worked out once as well.
bool MayShareExpression(const CKtIndexExpression* e, const CKtIndexCalcContext* ctx)
{
    return e->count > 1 && Sharing(ctx) && Settled(e, sharedPass.line);
}

const double* FindSharedExpression(const CKtIndexExpression* e, uint32_t from, uint32_t to)
{
    for (const SharedColumn& c : sharedPass.columns)
        if (c.expression && c.from == from && c.to >= to && (c.expression == e || SameExpression(c.expression, e)))
            return c.data;
    return nullptr;
}

// Bars whose store stamps its writes: their kept price columns cost no pass
// over the bar records, and a recursion reads them rather than the records,
// a sixth of the bytes and no division.
bool KeptColumnsTrusted(const CKtIndexCalcContext* ctx) { return KtBarStamp::Of(ctx->bars) != 0; }

// The bar price a call without arguments reads (0 close, 1 open, 2 high,
// 3 low), or -1.
int PriceOf(const CKtIndexFunction* call)
{
    if (call->args)
        return -1;
    const auto* own = std::find(std::begin(kPriceImpls), std::end(kPriceImpls), call->impl);
    return own == std::end(kPriceImpls) ? -1 : int(own - kPriceImpls);
}

// A bar price that the lines read, from the kept columns, up to the end of
// the line's bars (an argument of REF asks for fewer), with the other prices
// the lines read, in one pass over the bars; shared for the calls that follow.
const double* MakePriceColumns(const CKtIndexFunction* call, const CKtIndexCalcContext* ctx, uint32_t from,
                               uint32_t to)
{
    const int price = PriceOf(call);
    if (price < 0)
        return nullptr;
    const bool share = Sharing(ctx);
    const uint32_t end = share ? std::max(to, sharedPass.lineTo) : to;
    const double* columns[4] = {};
    for (int k = 0; k < 4; ++k)
        if (k == price || (share && sharedPass.prices[k] && !FindShared(sharedPass.prices[k], ctx, from, end)))
            columns[k] = &kNoColumn;
    KeptPriceColumns(ctx, end, columns);
    if (share)
        for (int k = 0; k < 4; ++k)
            if (columns[k] && sharedPass.prices[k])
                Share(sharedPass.prices[k], from, end, columns[k] + from);
    return columns[price] ? columns[price] + from : nullptr;
}

// The call that item i of an expression names, or none.
const CKtIndexFunction* CallAt(const CKtIndexExpression* e, uint32_t i)
{
    return e->items[i].kind == ITEM_FUNCTION ? e->GetFunction(e->items[i].index) : nullptr;
}

// REF(price, n) for a constant n within the kept columns' pad: the kept
// column itself at bar `from` - n, no shifted copy. None otherwise.
const double* ShiftedPrice(const CKtIndexFunction* call, const CKtIndexCalcContext* ctx, uint32_t from, uint32_t to)
{
    double n;
    if (call->impl != FnRef || !call->args || call->args->count != 1 || !call->args->next
        || !call->args->next->IsConstant(ctx, &n) || !(n >= 0) || n >= kKeptPad + 1)
        return nullptr;
    const CKtIndexFunction* x = CallAt(call->args, 0);
    const int price = x ? PriceOf(x) : -1;
    if (price < 0)
        return nullptr;
    const double* columns[4] = {};
    columns[price] = &kNoColumn;
    KeptPriceColumns(ctx, to, columns);
    return columns[price] ? columns[price] + (int64_t(from) - TruncateCount(n)) : nullptr;
}

struct BatchMember {
    const CKtIndexFunction* call;
    int item;   // its item in the expression, -1 for a call of a later line
    bool share;
    double* out;
};

// The expression of the line being calculated, over the line's bars; not an
// argument that a call of the line works out on the way.
bool IsLineOwn(const CKtIndexExpression* e, const CKtIndexCalcContext* ctx, uint32_t from, uint32_t to)
{
    if (!Sharing(ctx) || from != sharedPass.lineFrom || to != sharedPass.lineTo)
        return false;
    const CKtIndexVariable* line = ctx->indicator->GetLine(sharedPass.line);
    return line && line->expression == e;
}

bool ReadsLine(const CKtIndexExpression* e, int index)
{
    for (uint32_t i = 0; i < e->count; ++i) {
        if (e->items[i].kind == ITEM_LINE && e->items[i].index == index)
            return true;
        if (const CKtIndexFunction* call = CallAt(e, i))
            for (const CKtIndexFunctionParam* arg = call->args; arg; arg = arg->next)
                if (ReadsLine(arg, index))
                    return true;
    }
    return false;
}

// Whether a line before line `index` reads it: that line must see the values
// of the last calculation until its turn.
bool ReadByEarlierLine(const CKtIndex* indicator, int index)
{
    for (int before = 0; before < index; ++before)
        if (indicator->GetLine(before)->expression && ReadsLine(indicator->GetLine(before)->expression, index))
            return true;
    return false;
}

// The values of a later line that is the call alone, for the call's column
// to be made in place; none when a line before it reads it (it must see the
// values of the last calculation until its turn).
double* LaterLineColumn(const CKtIndexCalcContext* ctx, const CKtIndexFunction* call, uint32_t to)
{
    if (!Sharing(ctx) || sharedPass.lineFrom != 0)
        return nullptr;
    for (int index = sharedPass.line + 1; CKtIndexVariable* line = ctx->indicator->GetLine(index); ++index) {
        const CKtIndexExpression* e = line->expression;
        if (!e || e->count != 1 || !IsDoubleStyle(line->style) || line->values.Size() < size_t(to) * sizeof(double)
            || !SameCall(CallAt(e, 0), call))
            continue;
        return ReadByEarlierLine(ctx->indicator, index) ? nullptr : line->values.As<double>();
    }
    return nullptr;
}

// Whether a call's arguments, at any depth, make a call of the group.
bool NestsMember(const CKtIndexFunction* call, const std::vector<BatchMember>& group)
{
    for (const CKtIndexFunctionParam* arg = call->args; arg; arg = arg->next) {
        for (uint32_t i = 0; i < arg->count; ++i) {
            const CKtIndexFunction* inner = CallAt(arg, i);
            if (!inner)
                continue;
            if (std::any_of(group.begin(), group.end(), [&](const BatchMember& m) { return SameCall(m.call, inner); }))
                return true;
            if (NestsMember(inner, group))
                return true;
        }
    }
    return false;
}

// Calls to `batch` at the top of the later lines that take the column path,
// read only settled lines and are not yet in the group or worked out. A call
// that smooths a member again waits for the member's column.
void AddLaterCalls(const CKtIndexCalcContext* ctx, KtIndexSeriesBatchImpl batch, uint32_t from, uint32_t to,
                   std::vector<BatchMember>& group)
{
    for (int index = sharedPass.line + 1; CKtIndexVariable* line = ctx->indicator->GetLine(index); ++index) {
        const CKtIndexExpression* e = line->expression;
        if (!e || !IsDoubleStyle(line->style) || e->ReadsCurrentLine())
            continue;
        if (e->HasLogicalOperator())
            continue;
        for (uint32_t i = 0; i < e->count; ++i) {
            const CKtIndexFunction* call = CallAt(e, i);
            if (!call || call->batch != batch || !SettledCall(call, sharedPass.line) || FindShared(call, ctx, from, to))
                continue;
            const bool known = std::any_of(group.begin(), group.end(),
                                           [&](const BatchMember& m) { return SameCall(m.call, call); });
            if (!known && !NestsMember(call, group)) {
                double* later = from == 0 ? LaterLineColumn(ctx, call, to) : nullptr;
                group.push_back({call, -1, true, later ? later : SharedStorage(to - from)});
            }
        }
    }
}

} // namespace

SharedSeriesPass::SharedSeriesPass(const CKtIndex* indicator, const KLineBar* bars, uint32_t priceDivisor)
{
    // A calculation begun inside another one shares nothing: the outer one's
    // columns stay as they are.
    active_ = !sharedPass.indicator && indicator;
    if (!active_)
        return;
    sharedPass.indicator = indicator;
    sharedPass.bars = bars;
    sharedPass.priceDivisor = priceDivisor;
    sharedPass.line = -1;
    std::fill(std::begin(sharedPass.prices), std::end(sharedPass.prices), nullptr);
    for (int i = 0; const CKtIndexVariable* line = indicator->GetLine(i); ++i)
        if (line->expression)
            FindPriceCalls(line->expression);
}

SharedSeriesPass::~SharedSeriesPass()
{
    if (!active_)
        return;
    sharedPass.indicator = nullptr;
    sharedPass.line = -1;
    sharedPass.columns.clear();
    sharedPass.doneLines.clear();
    sharedPass.storageUsed = 0;
}

bool SharedSeriesPass::LineDone(const CKtIndex* indicator, int lineIndex)
{
    return sharedPass.indicator == indicator && ::LineDone(lineIndex);
}

void SharedSeriesPass::BeginLine(const CKtIndex* indicator, int lineIndex, uint32_t from, uint32_t to)
{
    if (sharedPass.indicator != indicator)
        return;
    sharedPass.line = lineIndex;
    sharedPass.lineFrom = from;
    sharedPass.lineTo = to;
}

double* TakeSeriesScratch(size_t count)
{
    if (seriesColumnsUsed == seriesColumns.size())
        seriesColumns.emplace_back();
    std::vector<double>& column = seriesColumns[seriesColumnsUsed++];
    if (column.size() < count)
        column.resize(count);
    return column.data();
}

SeriesScratchMark::SeriesScratchMark() : mark_(seriesColumnsUsed) {}

SeriesScratchMark::~SeriesScratchMark()
{
    seriesColumnsUsed = mark_;
    std::erase_if(leafColumns, [this](const LeafColumn& c) { return c.slot >= mark_; });
}

double CKtIndexExpression::Apply(uint8_t op, const CKtIndexPostfixItem& a, const CKtIndexPostfixItem& b,
                                 const CKtIndexCalcContext* ctx)
{
    double x = EvaluateOperand(a, ctx);
    switch (op) {
    case OP_AND:
        if (x == 0)
            return 0;
        return EvaluateOperand(b, ctx) != 0 ? 1 : 0;
    case OP_OR:
        if (x != 0)
            return 1;
        return EvaluateOperand(b, ctx) != 0 ? 1 : 0;
    default:
        return Combine(op, x, EvaluateOperand(b, ctx));
    }
}

// Operands stay unevaluated on the stack until their operator is applied, so
// that AND and OR can leave their right operand alone.
double CKtIndexExpression::Evaluate(const CKtIndexCalcContext* ctx)
{
    if (count == 0)
        return 0;
    if (count == 1)
        return EvaluateOperand(items[0], ctx);
    CKtIndexPostfixItem* stack = Scratch();
    uint32_t top = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const CKtIndexPostfixItem& item = items[i];
        if (item.kind != ITEM_OPERATOR) {
            if (top >= scratchCapacity)
                return 0;
            stack[top++] = item;
            continue;
        }
        if (top < 2)
            return 0;
        double result = Apply(item.op, stack[top - 2], stack[top - 1], ctx);
        if (i + 1 == count)
            return result;
        --top;
        stack[top - 1].kind = ITEM_NUMBER;
        stack[top - 1].value = result;
    }
    return 0;
}

bool CKtIndexExpression::IsConstant(const CKtIndexCalcContext* ctx, double* value) const
{
    if (count != 1)
        return false;
    const CKtIndexPostfixItem& item = items[0];
    if (item.kind == ITEM_NUMBER) {
        *value = item.value;
        return true;
    }
    if (item.kind != ITEM_PARAM)
        return false;
    const bool known = ctx->indicator && item.index >= 0 && uint32_t(item.index) < ctx->indicator->paramCount;
    *value = known ? ctx->indicator->params[item.index].value : 0;
    return true;
}

bool CKtIndexExpression::HasLogicalOperator() const
{
    for (uint32_t i = 0; i < count; ++i)
        if (items[i].kind == ITEM_OPERATOR && (items[i].op == OP_AND || items[i].op == OP_OR))
            return true;
    return false;
}

bool CKtIndexExpression::PureColumns() const
{
    for (uint32_t i = 0; i < count; ++i) {
        const CKtIndexPostfixItem& item = items[i];
        switch (item.kind) {
        case ITEM_OPERATOR:
        case ITEM_NUMBER:
        case ITEM_PARAM:
            break;
        case ITEM_LINE:
            if (item.index < 0)
                return false;
            break;
        case ITEM_FUNCTION: {
            const CKtIndexExpressionFunction* node = GetFunction(item.index);
            // The stop starts afresh at the first bar of every run of calls,
            // so a column over bars that would be skipped gives other values.
            if (!node || !node->series || node->impl == FnSar)
                return false;
            for (const CKtIndexFunctionParam* arg = node->args; arg; arg = arg->next)
                if (!arg->PureColumns())
                    return false;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

namespace {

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

bool Barwise(const CKtIndexExpression* e, const CKtIndexCalcContext* ctx)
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
        if (!call || !BarwiseCall(call, ctx))
            return false;
        for (const CKtIndexFunctionParam* arg = call->args; arg; arg = arg->next)
            if (!Barwise(arg, ctx))
                return false;
    }
    return true;
}

} // namespace

// Only over bars whose kept columns are trusted: unstamped ones would be
// compared in full at every block.
bool CKtIndexExpression::BlockwiseColumns(const CKtIndexCalcContext* ctx) const
{
    const CKtIndexFunction* sole = count == 1 ? CallAt(this, 0) : nullptr;
    return (count > 1 || (sole && sole->args)) && KeptColumnsTrusted(ctx) && Barwise(this, ctx);
}

SeriesBlockScope::SeriesBlockScope() { ++sharedPass.blocks; }
SeriesBlockScope::~SeriesBlockScope() { --sharedPass.blocks; }

bool CKtIndexExpression::ReadsCurrentLine() const
{
    for (uint32_t i = 0; i < count; ++i)
        if (items[i].kind == ITEM_LINE && items[i].index == -1)
            return true;
    for (const CKtIndexExpressionFunction* node : callIndex)
        for (const CKtIndexFunctionParam* arg = node->args; arg; arg = arg->next)
            if (arg->ReadsCurrentLine())
                return true;
    return false;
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
            if (node->impl == FnVol && !node->args)
                if (const double* volumes = KeptVolumeColumn(ctx, to))
                    return KtSeries{volumes + from, from, 0};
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

namespace {

RecursionWeightsImpl WeightsOf(const CKtIndexFunction* call)
{
    if (!call)
        return nullptr;
    return call->impl == FnEma ? EmaWeights : call->impl == FnSma ? SmaRecursionWeights : nullptr;
}

// The recursion (EMA, SMA) that an argument is, alone, or none.
const CKtIndexFunction* SoleRecursion(const CKtIndexExpression* e)
{
    const CKtIndexFunction* call = e && e->count == 1 ? CallAt(e, 0) : nullptr;
    return WeightsOf(call) ? call : nullptr;
}

// Whether an expression makes, at any depth, a call of `calls`.
bool MakesAny(const CKtIndexExpression* e, const std::vector<const CKtIndexFunction*>& calls)
{
    for (uint32_t i = 0; i < e->count; ++i) {
        const CKtIndexFunction* inner = CallAt(e, i);
        if (!inner)
            continue;
        if (std::any_of(calls.begin(), calls.end(), [&](const CKtIndexFunction* c) { return SameCall(c, inner); }))
            return true;
        for (const CKtIndexFunctionParam* arg = inner->args; arg; arg = arg->next)
            if (MakesAny(arg, calls))
                return true;
    }
    return false;
}

bool Contains(const std::vector<int>& lines, int line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); }

// The line an expression is alone, or -1.
int SoleLine(const CKtIndexExpression* e)
{
    return e && e->count == 1 && e->items[0].kind == ITEM_LINE ? e->items[0].index : -1;
}

// REF(line, n) of one of `lines` with a constant n >= 0, which over a run of
// bars reads that line's values up to the run's last bar: the line's values
// as a series whose base is n (bar t reads the value at t - n), else none.
KtSeries RefOfLines(const CKtIndexFunction* call, const CKtIndexCalcContext* ctx, const std::vector<int>& lines)
{
    double n;
    if (!call || call->impl != FnRef || !call->args || !call->args->next || call->args->next->next
        || !call->args->next->IsConstant(ctx, &n) || !(n >= 0) || !Contains(lines, SoleLine(call->args)))
        return KtSeries{};
    return KtSeries{ctx->indicator->GetLine(SoleLine(call->args))->values.As<double>(), uint32_t(TruncateCount(n)), 0};
}

// The line of an expression that is MA(line, N) alone, N a constant within
// the window's ring (1 to 1,024 bars), with that N; else -1.
int MeanOfLine(const CKtIndexExpression* e, const CKtIndexCalcContext* ctx, uint32_t* n)
{
    const CKtIndexFunction* call = e->count == 1 ? CallAt(e, 0) : nullptr;
    double value;
    if (!call || call->impl != FnMa || !call->args || !call->args->next || call->args->next->next
        || !call->args->next->IsConstant(ctx, &value) || !(value >= 1) || TruncateCount(value) > 1024)
        return -1;
    *n = uint32_t(TruncateCount(value));
    return SoleLine(call->args);
}

// Whether a line after `line`, not yet worked out, makes the call: else its
// column need not outlive the line.
bool MadeLater(const CKtIndexCalcContext* ctx, int line, const CKtIndexFunction* call)
{
    const std::vector<const CKtIndexFunction*> calls = {call};
    for (int index = line + 1; CKtIndexVariable* next = ctx->indicator->GetLine(index); ++index)
        if (next->expression && !LineDone(index) && MakesAny(next->expression, calls))
            return true;
    return false;
}

// The bar price that a recursion smooths, alone, when it is better read from
// the bars in the recursion's loop: its column is neither kept nor made.
const CKtIndexFunction* SmoothedBarPrice(const CKtIndexCalcContext* ctx, const CKtIndexFunction* call, uint32_t to)
{
    const CKtIndexFunction* x = call->args->count == 1 ? CallAt(call->args, 0) : nullptr;
    return x && PriceOf(x) >= 0 && ctx->priceDivisor && !KeptColumnsTrusted(ctx) && !FindShared(x, ctx, 0, to)
               ? x
               : nullptr;
}

// The recursions of a line worked out in one loop over the bars: the calls at
// the top of its expression, those at the top of later lines that read only
// settled lines, and every recursion such a call smooths again (DEMA's
// EMA(EMA(C,N),N) reads EMA(C,N) of the same loop). Each distinct call is one
// member, whatever number of times the formula names it.
class RecursionGraph {
public:
    RecursionGraph(const CKtIndexCalcContext* ctx, uint32_t from, uint32_t to) : ctx_(ctx), from_(from), to_(to) {}

    // A call and the chain of recursions under it; false when a recursion of
    // the chain has no constant weights.
    bool AddChain(const CKtIndexFunction* call, std::vector<const CKtIndexFunction*>& chain) const
    {
        for (; call; call = SoleRecursion(call->args)) {
            if (!chain.empty() && FindShared(call, ctx_, 0, to_))
                break;   // its column is there: read as X
            RecursionFactors f;
            bool zeros;
            if (!WeightsOf(call)(ctx_, call->args, &f, &zeros))
                return false;
            chain.push_back(call);
            if (zeros)
                break;
        }
        return true;
    }

    // Takes the chains; a chain whose X makes a call of the graph in an
    // expression waits until the graph has shared its columns.
    void Build(std::vector<std::vector<const CKtIndexFunction*>> chains)
    {
        for (bool dropped = true; dropped;) {
            dropped = false;
            std::vector<const CKtIndexFunction*> all;
            for (const auto& chain : chains)
                all.insert(all.end(), chain.begin(), chain.end());
            for (auto it = chains.begin(); it != chains.end(); ++it) {
                const CKtIndexFunction* last = it->back();
                if (MakesAny(last->args, all)) {
                    chains.erase(it);
                    dropped = true;
                    break;
                }
            }
        }
        for (const auto& chain : chains)
            for (auto it = chain.rbegin(); it != chain.rend(); ++it)
                Node(*it);
    }

    // The member of a call, -1 when it is none.
    int Find(const CKtIndexFunction* call) const
    {
        for (size_t k = 0; k < nodes_.size(); ++k)
            if (nodes_[k].call == call || SameCall(nodes_[k].call, call))
                return int(k);
        return -1;
    }
    size_t Size() const { return nodes_.size(); }

    // Works the members out over bars 0..to-1, each into its own column or,
    // for the one whose column `direct` names, there; shares what may be shared.
    void Run(const CKtIndexFunction* directCall, double* direct)
    {
        std::vector<RecursionMember> members;
        std::vector<int> memberOf(nodes_.size(), -1);
        for (size_t k = 0; k < nodes_.size(); ++k) {
            GraphNode& n = nodes_[k];
            n.share = MayShare(n.call, ctx_);
            double* later = n.share ? LaterLineColumn(ctx_, n.call, to_) : nullptr;
            n.out = directCall && SameCall(n.call, directCall) ? direct
                    : later                                     ? later
                    : n.share                                   ? SharedStorage(to_)
                                                                : TakeSeriesScratch(to_);
        }
        // A bar price that recursions smooth is read from the bars in their
        // loop, where the divisions wait for nothing, unless its column is
        // there already.
        const CKtIndexFunction* price = PriceRead();
        {
            SeriesScratchMark mark;
            // The price's column is filled by the loop below: it is shared
            // only then, since the members' arguments are worked out first
            // and may read the price themselves.
            const bool sharePrice = price && MayShare(price, ctx_);
            if (price) {
                double* out = sharePrice ? SharedStorage(to_) : TakeSeriesScratch(to_);
                members.push_back({nullptr, -1, {}, out, ctx_->bars, PriceField(PriceOf(price)),
                                   double(ctx_->priceDivisor)});
            }
            for (size_t k = 0; k < nodes_.size(); ++k) {
                GraphNode& n = nodes_[k];
                if (n.zeros) {
                    std::fill(n.out, n.out + to_, 0.0);
                    continue;
                }
                RecursionMember m{nullptr, -1, n.f, n.out};
                if (n.input >= 0 && memberOf[n.input] >= 0)
                    m.input = memberOf[n.input];
                else if (n.input >= 0)
                    m.x = nodes_[n.input].out;   // zeros
                else if (price && ReadsPrice(n, price))
                    m.input = 0;
                else
                    m.x = SeriesData(n.call->args->EvaluateSeries(ctx_, 0, to_), 0, to_);
                memberOf[k] = int(members.size());
                members.push_back(m);
            }
            RunRecursions(members.data(), int(members.size()), to_);
            if (sharePrice)
                Share(price, 0, to_, members[0].out);
        }
        for (const GraphNode& n : nodes_) {
            if (!n.share)
                continue;
            Share(n.call, 0, to_, n.out);
            if (from_ > 0)
                Share(n.call, from_, to_, n.out + from_);
        }
    }

    const double* Column(int k) const { return nodes_[size_t(k)].out; }

    // As Run, block after block, combine(b0, b1) following each block: the
    // line's own expression is then worked out while the block is in the
    // processor's cache, and a member that no later line reads keeps only
    // the block at hand (BlockColumn).
    template <class Combine> void RunBlocks(const CKtIndexFunction* directCall, double* direct, Combine combine)
    {
        for (GraphNode& n : nodes_) {
            n.share = MayShare(n.call, ctx_);
            double* later = n.share ? LaterLineColumn(ctx_, n.call, to_) : nullptr;
            n.transient = !later && !(directCall && SameCall(n.call, directCall)) && !ReadLater(n.call);
            n.out = directCall && SameCall(n.call, directCall) ? direct
                    : later                                     ? later
                    : n.transient                               ? TakeSeriesScratch(kBlock)
                    : n.share                                   ? SharedStorage(to_)
                                                                : TakeSeriesScratch(to_);
            if (n.zeros)
                std::fill(n.out, n.out + (n.transient ? kBlock : to_), 0.0);
        }
        const CKtIndexFunction* price = PriceRead();
        const bool priceTransient = price && !ReadLater(price);
        const bool priceShared = price && !priceTransient && MayShare(price, ctx_);
        double* priceOut = !price           ? nullptr
                           : priceTransient ? TakeSeriesScratch(kBlock)
                           : priceShared    ? SharedStorage(to_)
                                            : TakeSeriesScratch(to_);
        SeriesScratchMark mark;
        // The members: the price first, then the nodes in order, each with
        // where its X comes from.
        struct Step {
            int node;          // -1: the price
            int input;         // the step whose values are X, else -1
            const double* x;   // else X's column, bars 0 on (or a zeros node's)
            bool xTransient;
        };
        std::vector<Step> steps;
        std::vector<int> stepOf(nodes_.size(), -1);
        if (price)
            steps.push_back({-1, -1, nullptr, false});
        for (size_t k = 0; k < nodes_.size(); ++k) {
            const GraphNode& n = nodes_[k];
            if (n.zeros)
                continue;
            Step step{int(k), -1, nullptr, false};
            if (n.input >= 0 && stepOf[n.input] >= 0)
                step.input = stepOf[n.input];
            else if (n.input >= 0)
                step = {int(k), -1, nodes_[n.input].out, nodes_[n.input].transient};
            else if (price && ReadsPrice(n, price))
                step.input = 0;
            else
                step.x = SeriesData(n.call->args->EvaluateSeries(ctx_, 0, to_), 0, to_);
            stepOf[k] = int(steps.size());
            steps.push_back(step);
        }
        auto out = [&](const Step& step) { return step.node < 0 ? priceOut : nodes_[size_t(step.node)].out; };
        auto transient = [&](const Step& step) {
            return step.node < 0 ? priceTransient : nodes_[size_t(step.node)].transient;
        };
        // A column at bar `bar` of the block from b0.
        auto at = [&](double* column, bool inBlock, uint32_t b0, uint32_t bar) {
            return column + (inBlock ? bar - b0 : bar);
        };
        std::vector<LinearRecursion> r(steps.size());
        const double by = ctx_->priceDivisor;
        int32_t KLineBar::*const field = price ? PriceField(PriceOf(price)) : nullptr;
        for (size_t m = 0; m < steps.size(); ++m) {
            const Step& step = steps[m];
            const double v0 = step.node < 0       ? double(ctx_->bars[0].*field) / by
                              : step.input >= 0   ? r[size_t(step.input)].y
                                                  : step.x[0];
            out(step)[0] = v0;
            r[m].f = step.node < 0 ? RecursionFactors{} : nodes_[size_t(step.node)].f;
            r[m].y = v0;
            if (step.node < 0) {
                r[m].field = field;
                r[m].divisor = by;
            }
        }
        for (uint32_t b0 = 0; b0 < to_; b0 += kBlock) {
            const uint32_t b1 = std::min(b0 + kBlock, to_), start = std::max(b0, 1u);
            for (size_t m = 0; m < steps.size() && start < b1; ++m) {
                const Step& step = steps[m];
                r[m].out = at(out(step), transient(step), b0, start);
                if (step.node < 0)
                    r[m].bars = ctx_->bars + start;
                else if (step.input >= 0)
                    r[m].x = at(out(steps[size_t(step.input)]), transient(steps[size_t(step.input)]), b0, start);
                else
                    r[m].x = step.xTransient ? step.x + (start - b0) : step.x + start;
            }
            if (start < b1)
                StepRecursions(r.data(), int(r.size()), b1 - start);
            combine(b0, b1);
        }
        for (const GraphNode& n : nodes_) {
            if (!n.share || n.transient)
                continue;
            Share(n.call, 0, to_, n.out);
        }
        if (priceShared)
            Share(price, 0, to_, priceOut);
    }

    // The values of member k at bars b0 on, in the block RunBlocks is at.
    KtSeries BlockColumn(int k, uint32_t b0) const
    {
        const GraphNode& n = nodes_[size_t(k)];
        return n.transient ? KtSeries{n.out, b0, 0} : KtSeries{n.out, 0, 0};
    }

    static constexpr uint32_t kBlock = 256;

private:
    struct GraphNode {
        const CKtIndexFunction* call;
        RecursionFactors f;
        bool zeros;
        int input;   // the member whose values are X, else -1
        bool share = false;
        bool transient = false;
        double* out = nullptr;
    };

    // Whether a line after the one being calculated makes the call.
    bool ReadLater(const CKtIndexFunction* call) const
    {
        return Sharing(ctx_) && MadeLater(ctx_, sharedPass.line, call);
    }

    // A bar price that a member smooths, to be read from the bars in the
    // recursions' loop unless its column is there already.
    const CKtIndexFunction* PriceRead() const
    {
        for (const GraphNode& n : nodes_)
            if (const CKtIndexFunction* x = n.zeros || n.input >= 0 ? nullptr : SmoothedBarPrice(ctx_, n.call, to_))
                return x;
        return nullptr;
    }
    static bool ReadsPrice(const GraphNode& n, const CKtIndexFunction* price)
    {
        return n.call->args->count == 1 && SameCall(CallAt(n.call->args, 0), price);
    }

    int Node(const CKtIndexFunction* call)
    {
        const int known = Find(call);
        if (known >= 0)
            return known;
        GraphNode n{call, {}, false, -1};
        WeightsOf(call)(ctx_, call->args, &n.f, &n.zeros);
        const CKtIndexFunction* inner = n.zeros ? nullptr : SoleRecursion(call->args);
        if (inner)
            n.input = Find(inner);
        nodes_.push_back(n);
        return int(nodes_.size() - 1);
    }

    const CKtIndexCalcContext* ctx_;
    uint32_t from_, to_;
    std::vector<GraphNode> nodes_;
};

} // namespace

// The recursions of the expression and what they smooth again, in one loop.
bool CKtIndexExpression::EvaluateRecursions(const CKtIndexCalcContext* ctx, uint32_t from, uint32_t to,
                                            double* target, std::vector<KtSeries>& ready)
{
    RecursionGraph graph(ctx, from, to);
    std::vector<std::vector<const CKtIndexFunction*>> chains;
    std::vector<const CKtIndexFunction*> chain;
    auto take = [&](const CKtIndexFunction* call) {
        chain.clear();
        if (graph.AddChain(call, chain))
            chains.push_back(chain);
    };
    for (uint32_t i = 0; i < count; ++i) {
        const CKtIndexFunction* call = CallAt(this, i);
        if (!WeightsOf(call) || ready[i].data)
            continue;
        if (const double* known = FindShared(call, ctx, from, to))
            ready[i] = KtSeries{known, from, 0};
        else
            take(call);
    }
    if (chains.empty())
        return false;
    if (IsLineOwn(this, ctx, from, to)) {
        for (int index = sharedPass.line + 1; CKtIndexVariable* line = ctx->indicator->GetLine(index); ++index) {
            const CKtIndexExpression* e = line->expression;
            if (!e || !IsDoubleStyle(line->style) || e->ReadsCurrentLine() || e->HasLogicalOperator())
                continue;
            for (uint32_t i = 0; i < e->count; ++i) {
                const CKtIndexFunction* call = CallAt(e, i);
                if (WeightsOf(call) && SettledCall(call, sharedPass.line) && !FindShared(call, ctx, 0, to))
                    take(call);
            }
        }
    }
    graph.Build(std::move(chains));
    if (graph.Size() == 0)
        return false;
    const CKtIndexFunction* direct = count == 1 && target && from == 0 ? CallAt(this, 0) : nullptr;
    std::vector<int> members(count, -1);
    for (uint32_t i = 0; i < count; ++i) {
        const CKtIndexFunction* call = CallAt(this, i);
        members[i] = !ready[i].data && WeightsOf(call) ? graph.Find(call) : -1;
    }
    if (!target || from != 0 || !IsLineOwn(this, ctx, from, to)) {
        graph.Run(direct, target);
        for (uint32_t i = 0; i < count; ++i)
            if (members[i] >= 0)
                ready[i] = KtSeries{graph.Column(members[i]), 0, 0};
        return false;
    }
    // The line itself, block by block behind its recursions; its other
    // operands are worked out whole first. Later lines made of the same
    // recursions, numbers and earlier lines alone (RSI2 and RSI3 beside RSI1,
    // TEMA beside T2) are worked out in the same blocks, straight into their
    // values, and are then done.
    EvaluateBatches(ctx, from, to, nullptr, ready);
    for (uint32_t i = 0; i < count; ++i)
        if (members[i] < 0 && !ready[i].data && items[i].kind != ITEM_OPERATOR)
            ready[i] = OperandSeries(items[i], ctx, from, to, nullptr);
    struct LaterLine {
        CKtIndexExpression* e;
        double* values;
        std::vector<int> members;
        std::vector<KtSeries> ready;
        std::vector<KtSeries> shifted;   // REF(line, n) of each item: the line's values, base n
    };
    std::vector<LaterLine> later;
    // Means of those lines (TRIX's MATRIX), stepped right behind them.
    struct LaterMean {
        const double* x;
        double* values;
        MeanRun run;
    };
    std::vector<LaterMean> means;
    const int own = sharedPass.line;
    std::vector<int> inBlocks{own};   // lines whose values each block has when later lines read them
    for (int index = own + 1; CKtIndexVariable* line = ctx->indicator->GetLine(index); ++index) {
        CKtIndexExpression* e = line->expression;
        if (!e || !IsDoubleStyle(line->style) || line->values.Size() < size_t(to) * sizeof(double)
            || e->HasLogicalOperator() || ReadByEarlierLine(ctx->indicator, index))
            continue;
        uint32_t n;
        if (const int read = MeanOfLine(e, ctx, &n); read >= 0 && Contains(inBlocks, read)) {
            means.push_back({ctx->indicator->GetLine(read)->values.As<double>(), line->values.As<double>(),
                             MeanRun(ctx, CallAt(e, 0)->args, n, 0)});
            sharedPass.doneLines.push_back(index);
            continue;
        }
        if (e->count < 2)
            continue;
        LaterLine l{e, line->values.As<double>(), std::vector<int>(e->count, -1), std::vector<KtSeries>(e->count),
                    std::vector<KtSeries>(e->count)};
        bool fits = true;
        for (uint32_t i = 0; i < e->count && fits; ++i) {
            const CKtIndexPostfixItem& item = e->items[i];
            if (item.kind == ITEM_FUNCTION)
                fits = (l.members[i] = graph.Find(CallAt(e, i))) >= 0
                       || (l.shifted[i] = RefOfLines(CallAt(e, i), ctx, inBlocks)).data;
            else if (item.kind == ITEM_LINE)
                fits = (item.index >= 0 && item.index < own) || Contains(inBlocks, item.index);
            else
                fits = item.kind == ITEM_OPERATOR || item.kind == ITEM_NUMBER || item.kind == ITEM_PARAM;
        }
        if (fits) {
            later.push_back(std::move(l));
            sharedPass.doneLines.push_back(index);
            inBlocks.push_back(index);
        }
    }
    auto combine = [&](CKtIndexExpression* e, const std::vector<int>& m, std::vector<KtSeries>& r, double* out,
                       uint32_t b0, uint32_t b1) {
        for (uint32_t i = 0; i < e->count; ++i)
            if (m[i] >= 0)
                r[i] = graph.BlockColumn(m[i], b0);
        e->CombineBlock(ctx, b0, b1, out, r);
    };
    graph.RunBlocks(direct, target, [&](uint32_t b0, uint32_t b1) {
        combine(this, members, ready, target, b0, b1);
        for (LaterLine& l : later) {
            // A REF reads the line's values where they lie, once its first
            // bars (bar 0 repeated) are behind.
            for (uint32_t i = 0; i < l.e->count; ++i)
                if (l.shifted[i].data)
                    l.ready[i] = b0 >= l.shifted[i].base ? l.shifted[i] : KtSeries{};
            combine(l.e, l.members, l.ready, l.values, b0, b1);
        }
        for (LaterMean& m : means)
            m.run.Step(m.x, b0, b1, m.values);
        // The values of the next block asked into the caches now, while its
        // recursions wait on their own chains: else its combining waits on
        // memory the values last were in, after them.
        const uint32_t next = std::min(b1 + (b1 - b0), to);
        if (!direct)   // else the recursion itself writes them
            PrefetchForWriting(target, b1, next);
        for (LaterLine& l : later)
            PrefetchForWriting(l.values, b1, next);
        for (LaterMean& m : means)
            PrefetchForWriting(m.values, b1, next);
    });
    return true;
}

// Calls of one function that has a batch form are worked out together, so
// that their passes over the bars become one. While lines share their
// columns, the same calls of the lines still to come join in when they read
// only lines already calculated: their columns wait for those lines.
void CKtIndexExpression::EvaluateBatches(const CKtIndexCalcContext* ctx, uint32_t from, uint32_t to, double* target,
                                         std::vector<KtSeries>& ready)
{
    std::vector<BatchMember> group;
    std::vector<CKtIndexFunctionParam*> args;
    std::vector<double*> outs;
    for (uint32_t i = 0; i < count; ++i) {
        CKtIndexExpressionFunction* node = items[i].kind == ITEM_FUNCTION ? GetFunction(items[i].index) : nullptr;
        if (!node || !node->batch || ready[i].data)
            continue;
        group.clear();
        for (uint32_t j = i; j < count; ++j) {
            CKtIndexExpressionFunction* other = items[j].kind == ITEM_FUNCTION ? GetFunction(items[j].index) : nullptr;
            if (!other || other->batch != node->batch)
                continue;
            if (const double* known = FindShared(other, ctx, from, to)) {
                ready[j] = KtSeries{known, from, 0};
                continue;
            }
            const bool share = MayShare(other, ctx);
            // A line that is the call alone takes its column directly.
            double* out = count == 1 && target ? target : share ? SharedStorage(to - from) : TakeSeriesScratch(to - from);
            group.push_back({other, int(j), share, out});
        }
        if (group.empty())
            continue;
        // Only at the line's own level: a later call taken in here works out
        // its arguments through this function again.
        if (IsLineOwn(this, ctx, from, to))
            AddLaterCalls(ctx, node->batch, from, to, group);
        if (group.size() < 2)
            continue;
        args.clear();
        outs.clear();
        for (const BatchMember& m : group) {
            args.push_back(m.call->args);
            outs.push_back(m.out);
        }
        if (!node->batch(ctx, args.data(), int(group.size()), from, to, outs.data()))
            continue;
        for (const BatchMember& m : group) {
            if (m.item >= 0)
                ready[m.item] = KtSeries{m.out, from, 0};
            if (m.share)
                Share(m.call, from, to, m.out);
        }
    }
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
    std::vector<KtSeries> ready(count);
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
namespace {

// Room for n values, on the stack while n is small: the block loops call
// for it at every block.
template <class T, size_t N> class LocalArray {
    // Left unset on the stack: every value is written before it is read,
    // and clearing them cost more than the small walks they serve.
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    explicit LocalArray(size_t n)
        : data_(n <= N ? reinterpret_cast<T*>(inline_) : (heap_.resize(n), heap_.data()))
    {
    }
    T& operator[](size_t i) { return data_[i]; }

private:
    alignas(T) unsigned char inline_[N * sizeof(T)];
    std::vector<T> heap_;
    T* data_;
};

} // namespace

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
            double* column;
            if (i + 1 == count) {
                if (!out)
                    out = target ? target : TakeSeriesScratch(to - from);
                column = out + (b0 - from);
            } else {
                while (slotCount < depth)
                    slots[slotCount++] = TakeSeriesScratch(kBlock);
                column = slots[depth - 1];
            }
            CombineSeries(items[i].op, a, b, b0, b1, column);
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

namespace {

// An argument worked out bar by bar from its own bar's values: operators
// other than AND and OR over numbers, parameters and lines up to `line`, the
// line itself among them.
bool ReadsLineElementwise(const CKtIndexExpression* e, int line)
{
    bool readsLine = false;
    for (uint32_t i = 0; i < e->count; ++i) {
        const CKtIndexPostfixItem& item = e->items[i];
        switch (item.kind) {
        case ITEM_OPERATOR:
            if (item.op == OP_AND || item.op == OP_OR)
                return false;
            break;
        case ITEM_NUMBER:
        case ITEM_PARAM:
            break;
        case ITEM_LINE:
            if (item.index < 0 || item.index > line)
                return false;
            readsLine = readsLine || item.index == line;
            break;
        default:
            return false;
        }
    }
    return readsLine;
}

struct PipelinedCall {
    const CKtIndexFunction* call;
    LinearRecursion r;
    bool zeros;
    double* x;   // the column of X, bars 0 on
    double* out;   // bars 0 on, or only the block at hand when transient
    bool transient = false;
    uint32_t at = 0;   // the next bar to step
};

} // namespace

// A line made of recursions (EMA, SMA) whose values later lines smooth again
// (MACD's DEA over DIF, KDJ's D over K): the later recursions are stepped a
// block of bars behind this line's own, in one loop with them, so that the
// two chains of divisions run at once instead of one after the other. Every
// value is worked out with the operations of the plain column path.
bool CKtIndexExpression::EvaluatePipelined(const CKtIndexCalcContext* ctx, uint32_t from, uint32_t to, double* target)
{
    if (from != 0 || !target || !IsLineOwn(this, ctx, from, to))
        return false;
    const int line = sharedPass.line;
    std::vector<PipelinedCall> own, later;
    std::vector<uint32_t> ownItems;
    for (uint32_t i = 0; i < count; ++i) {
        const CKtIndexPostfixItem& item = items[i];
        if (item.kind == ITEM_OPERATOR && (item.op == OP_AND || item.op == OP_OR))
            return false;
        if (item.kind == ITEM_LINE && (item.index < 0 || item.index >= line))
            return false;
        if (item.kind == ITEM_REFERENCE || item.kind == ITEM_STRING)
            return false;
        if (item.kind != ITEM_FUNCTION)
            continue;
        const CKtIndexFunction* call = GetFunction(item.index);
        PipelinedCall p{call, {}, false, nullptr, nullptr};
        RecursionWeightsImpl weights = WeightsOf(call);
        RecursionFactors f;
        if (!weights || !SettledCall(call, line) || !weights(ctx, call->args, &f, &p.zeros)
            || FindShared(call, ctx, from, to))
            return false;
        p.r = LinearRecursion{nullptr, nullptr, f, 0};
        own.push_back(p);
        ownItems.push_back(i);
    }
    for (int index = line + 1; CKtIndexVariable* next = ctx->indicator->GetLine(index); ++index) {
        const CKtIndexExpression* e = next->expression;
        if (!e || !IsDoubleStyle(next->style) || e->ReadsCurrentLine())
            continue;
        for (uint32_t i = 0; i < e->count; ++i) {
            const CKtIndexFunction* call = CallAt(e, i);
            RecursionWeightsImpl weights = WeightsOf(call);
            if (!weights || !call->args || !ReadsLineElementwise(call->args, line) || FindShared(call, ctx, from, to))
                continue;
            if (std::any_of(later.begin(), later.end(), [&](const PipelinedCall& p) { return SameCall(p.call, call); }))
                continue;
            PipelinedCall p{call, {}, false, nullptr, nullptr};
            RecursionFactors f;
            if (!weights(ctx, call->args, &f, &p.zeros))
                continue;
            p.r = LinearRecursion{nullptr, nullptr, f, 0};
            later.push_back(p);
        }
    }
    if (own.empty() || later.empty())
        return false;

    SeriesScratchMark mark;
    constexpr uint32_t kBlock = 256;
    // X that is this line itself is read from the line's values.
    auto readsThisLine = [&](const PipelinedCall& p) {
        const CKtIndexExpression* x = p.call->args;
        return x->count == 1 && x->items[0].kind == ITEM_LINE && x->items[0].index == line;
    };
    for (PipelinedCall& p : later) {
        p.out = LaterLineColumn(ctx, p.call, to);
        if (!p.out)
            p.out = SharedStorage(to);
        p.x = readsThisLine(p) ? target : TakeSeriesScratch(to);
        if (p.zeros)
            std::fill(p.out, p.out + to, 0.0);
    }
    // Later lines made of this line, the lines before it, the later
    // recursions and the lines that are one of them alone (MACD's own line
    // beside DIF and DEA) follow a block behind, straight into their values,
    // and are then done.
    struct LaterLine {
        CKtIndexExpression* e;
        double* values;
        std::vector<KtSeries> ready;
    };
    std::vector<LaterLine> fused;
    std::vector<int> readable;   // lines after this one whose values keep pace with the later recursions
    for (int index = line + 1; CKtIndexVariable* next = ctx->indicator->GetLine(index); ++index) {
        CKtIndexExpression* e = next->expression;
        if (!e || !IsDoubleStyle(next->style) || next->values.Size() < size_t(to) * sizeof(double))
            continue;
        const double* values = next->values.As<double>();
        if (std::any_of(later.begin(), later.end(), [&](const PipelinedCall& p) { return p.out == values; })) {
            readable.push_back(index);
            continue;
        }
        if (e->count < 2 || e->HasLogicalOperator())
            continue;
        LaterLine l{e, next->values.As<double>(), std::vector<KtSeries>(e->count)};
        bool fits = true;
        for (uint32_t i = 0; i < e->count && fits; ++i) {
            const CKtIndexPostfixItem& item = e->items[i];
            if (item.kind == ITEM_FUNCTION) {
                const CKtIndexFunction* call = CallAt(e, i);
                auto p = std::find_if(later.begin(), later.end(),
                                      [&](const PipelinedCall& q) { return SameCall(q.call, call); });
                fits = p != later.end();
                if (fits)
                    l.ready[i] = KtSeries{p->out, 0, 0};
            } else if (item.kind == ITEM_LINE) {
                fits = (item.index >= 0 && item.index <= line)
                       || std::find(readable.begin(), readable.end(), item.index) != readable.end();
            } else {
                fits = item.kind == ITEM_OPERATOR || item.kind == ITEM_NUMBER || item.kind == ITEM_PARAM;
            }
        }
        if (fits) {
            fused.push_back(std::move(l));
            sharedPass.doneLines.push_back(index);
            readable.push_back(index);
        }
    }
    // Whether a line still to be worked out makes the call: else its column
    // need not outlive the block.
    auto column = [&](PipelinedCall& p, bool mayShare) {
        p.transient = !MadeLater(ctx, line, p.call);
        p.out = p.transient ? TakeSeriesScratch(kBlock) : mayShare ? SharedStorage(to) : TakeSeriesScratch(to);
    };
    // A bar price that the own recursions smooth is read from the bars in
    // their loop, unless its column is there already.
    std::vector<PipelinedCall> prices;
    auto readsPrice = [&](const PipelinedCall& p) {
        const CKtIndexFunction* x = p.zeros ? nullptr : SmoothedBarPrice(ctx, p.call, to);
        return x && (prices.empty() || SameCall(prices[0].call, x));
    };
    for (const PipelinedCall& p : own) {
        if (!prices.empty() || !readsPrice(p))
            continue;
        PipelinedCall price{CallAt(p.call->args, 0), {}, false, nullptr, nullptr};
        column(price, MayShare(price.call, ctx));
        int32_t KLineBar::*const field = PriceField(PriceOf(price.call));
        const double by = ctx->priceDivisor;
        price.out[0] = double(ctx->bars[0].*field) / by;
        price.r = LinearRecursion{nullptr, price.out + 1, {}, 0, ctx->bars + 1, field, by};
        price.at = 1;
        prices.push_back(price);
    }
    for (PipelinedCall& p : own) {
        if (count == 1)
            p.out = target;   // a line that is the call alone takes it directly
        else
            column(p, true);
        if (p.zeros) {
            std::fill(p.out, p.out + (p.transient ? kBlock : to), 0.0);
            continue;
        }
        p.x = readsPrice(p) ? prices[0].out
                            : const_cast<double*>(SeriesData(p.call->args->EvaluateSeries(ctx, 0, to), 0, to));
        p.r.x = p.x + 1;
        p.r.out = p.out + 1;
        p.r.y = p.out[0] = p.x[0];
        p.at = 1;
    }
    const bool transientPrice = !prices.empty() && prices[0].transient;
    std::vector<KtSeries> ready(count);
    std::vector<LinearRecursion> step;
    // Steps the own recursions to `ownEnd` and the later ones to `laterEnd`,
    // side by side as far as both go.
    auto advance = [&](uint32_t ownEnd, uint32_t laterEnd) {
        for (;;) {
            step.clear();
            uint32_t len = UINT32_MAX;
            for (auto* group : {&prices, &own, &later}) {
                const uint32_t end = group == &later ? laterEnd : ownEnd;
                for (PipelinedCall& p : *group) {
                    if (p.zeros || !p.r.out)   // nothing to step, or not started
                        continue;
                    if (p.at < end) {
                        step.push_back(p.r);
                        len = std::min(len, end - p.at);
                    }
                }
            }
            if (step.empty())
                return;
            StepRecursions(step.data(), int(step.size()), len);
            size_t k = 0;
            for (auto* group : {&prices, &own, &later}) {
                const uint32_t end = group == &later ? laterEnd : ownEnd;
                for (PipelinedCall& p : *group)
                    if (!p.zeros && p.r.out && p.at < end) {
                        p.r = step[k++];
                        p.at += len;
                    }
            }
        }
    };
    for (uint32_t b0 = 0; b0 < to; b0 += kBlock) {
        const uint32_t b1 = std::min(b0 + kBlock, to);
        // A transient column starts over with each block.
        for (auto* group : {&prices, &own}) {
            for (PipelinedCall& p : *group) {
                if (p.transient && !p.zeros && b0 > 0)
                    p.r.out = p.out + (p.at - b0);
                if (p.x && p.x == (transientPrice ? prices[0].out : nullptr) && b0 > 0)
                    p.r.x = p.x + (p.at - b0);
            }
        }
        advance(b1, b0);
        if (b0 > 0)
            for (LaterLine& l : fused)
                l.e->CombineBlock(ctx, b0 - kBlock, b0, l.values, l.ready);
        for (size_t k = 0; k < own.size(); ++k)
            ready[ownItems[k]] = own[k].transient ? KtSeries{own[k].out, b0, 0} : KtSeries{own[k].out, 0, 0};
        CombineBlock(ctx, b0, b1, target, ready);
        for (PipelinedCall& p : later) {
            if (p.zeros)
                continue;
            if (p.x != target) {
                SeriesScratchMark arg;
                const KtSeries x = p.call->args->EvaluateSeries(ctx, b0, b1);
                for (uint32_t bar = b0; bar < b1; ++bar)
                    p.x[bar] = x.At(bar);
            }
            if (b0 == 0) {
                p.r = LinearRecursion{p.x + 1, p.out + 1, p.r.f, p.x[0]};
                p.out[0] = p.x[0];
                p.at = 1;
            }
        }
        // The values combined next asked into the caches while the next
        // block's recursions run (see EvaluateRecursions).
        PrefetchForWriting(target, b1, std::min(b1 + kBlock, to));
        for (LaterLine& l : fused)
            PrefetchForWriting(l.values, b0, b1);
    }
    advance(to, to);
    if (to > 0)
        for (LaterLine& l : fused)
            l.e->CombineBlock(ctx, (to - 1) / kBlock * kBlock, to, l.values, l.ready);
    for (const auto* group : {&prices, &own, &later})
        for (const PipelinedCall& p : *group)
            if (!p.transient && (group != &prices || MayShare(p.call, ctx)))
                Share(p.call, 0, to, p.out);
    return true;
}

// A line whose calls all sum each window afresh (BOLL's STD) is combined
// block by block right behind their values, and so are the later lines made
// of the same calls, numbers and lines already worked out: the calls' columns
// then live a block long, in the caches, instead of going out to memory and
// back for every line that reads them. The windows' sums are the column
// form's, to the bit. Over fewer bars the whole columns stay in the caches
// anyway, and combining them whole costs less than block by block.
bool CKtIndexExpression::EvaluateWindowBlocks(const CKtIndexCalcContext* ctx, uint32_t from, uint32_t to,
                                              double* target)
{
    constexpr uint32_t kCachedBars = 131072;
    if (from != 0 || to < kCachedBars || !target || count < 2 || !IsLineOwn(this, ctx, from, to))
        return false;
    const int own = sharedPass.line;
    struct WindowCall {
        const CKtIndexFunction* call;
        uint32_t n;
        double* out;   // the block at hand
    };
    struct BlockLine {
        int index;
        CKtIndexExpression* e;
        double* values;
        std::vector<int> members;   // of each item, its call in `calls`, or -1
        std::vector<KtSeries> ready;
    };
    std::vector<WindowCall> calls;
    // Whether line e (own, or a later one reading lines up to own) is made of
    // window calls, numbers and lines worked out before it; its calls join.
    auto fits = [&](CKtIndexExpression* e, int lastLine, BlockLine* l) {
        std::vector<WindowCall> joined = calls;
        for (uint32_t i = 0; i < e->count; ++i) {
            const CKtIndexPostfixItem& item = e->items[i];
            if (item.kind == ITEM_FUNCTION) {
                const CKtIndexFunction* call = CallAt(e, i);
                auto known = std::find_if(joined.begin(), joined.end(),
                                          [&](const WindowCall& c) { return SameCall(c.call, call); });
                uint32_t n;
                if (known == joined.end()) {
                    if (!call || !FreshWindow(call->impl, ctx, call->args, &n) || !SettledCall(call, own)
                        || FindShared(call, ctx, from, to))
                        return false;
                    known = joined.insert(joined.end(), WindowCall{call, n, nullptr});
                }
                l->members[i] = int(known - joined.begin());
            } else if (item.kind == ITEM_LINE) {
                if (item.index < 0 || item.index > lastLine)
                    return false;
            } else if (item.kind != ITEM_OPERATOR && item.kind != ITEM_NUMBER && item.kind != ITEM_PARAM) {
                return false;
            }
        }
        calls = std::move(joined);
        return true;
    };
    if (HasLogicalOperator() || ReadsCurrentLine())
        return false;
    std::vector<BlockLine> lines;
    lines.push_back({own, this, target, std::vector<int>(count, -1), std::vector<KtSeries>(count)});
    if (!fits(this, own - 1, &lines[0]))
        return false;
    for (int index = own + 1; CKtIndexVariable* line = ctx->indicator->GetLine(index); ++index) {
        CKtIndexExpression* e = line->expression;
        if (!e || e->count < 2 || !IsDoubleStyle(line->style) || line->values.Size() < size_t(to) * sizeof(double)
            || e->HasLogicalOperator())
            continue;
        BlockLine l{index, e, line->values.As<double>(), std::vector<int>(e->count, -1),
                    std::vector<KtSeries>(e->count)};
        if (!ReadByEarlierLine(ctx->indicator, index) && fits(e, own, &l))
            lines.push_back(std::move(l));
    }
    // A line still to come that makes one of the calls would want its column
    // whole: the plain path then makes it once for both.
    std::vector<const CKtIndexFunction*> made;
    for (const WindowCall& c : calls)
        made.push_back(c.call);
    for (int index = own + 1; CKtIndexVariable* line = ctx->indicator->GetLine(index); ++index)
        if (line->expression && MakesAny(line->expression, made)
            && std::none_of(lines.begin(), lines.end(), [&](const BlockLine& l) { return l.e == line->expression; }))
            return false;

    SeriesScratchMark mark;
    constexpr uint32_t kBlock = 256;
    std::vector<const double*> x(calls.size());
    for (size_t k = 0; k < calls.size(); ++k) {
        const CKtIndexFunction* call = calls[k].call;
        x[k] = SeriesData(call->args->EvaluateSeries(ctx, 0, to), 0, to);
        calls[k].out = TakeSeriesScratch(kBlock);
    }
    for (uint32_t b0 = 0; b0 < to; b0 += kBlock) {
        const uint32_t b1 = std::min(b0 + kBlock, to);
        for (size_t k = 0; k < calls.size(); ++k)
            FreshWindowValues(calls[k].call->impl, x[k], calls[k].n, b0, b1, calls[k].out);
        for (BlockLine& l : lines) {
            for (uint32_t i = 0; i < l.e->count; ++i)
                if (l.members[i] >= 0)
                    l.ready[i] = KtSeries{calls[l.members[i]].out, b0, 0};
            l.e->CombineBlock(ctx, b0, b1, l.values, l.ready);
        }
    }
    for (size_t k = 1; k < lines.size(); ++k)
        sharedPass.doneLines.push_back(lines[k].index);
    return true;
}

namespace {

// Whether every line an expression reads, at any depth, is one before `own`
// or one of `lines`.
bool ReadsOnly(const CKtIndexExpression* e, int own, const std::vector<int>& lines)
{
    for (uint32_t i = 0; i < e->count; ++i) {
        const CKtIndexPostfixItem& item = e->items[i];
        if (item.kind == ITEM_REFERENCE)
            return false;
        if (item.kind == ITEM_LINE && !((item.index >= 0 && item.index < own) || Contains(lines, item.index)))
            return false;
        if (const CKtIndexFunction* call = CallAt(e, i))
            for (const CKtIndexFunctionParam* arg = call->args; arg; arg = arg->next)
                if (!ReadsOnly(arg, own, lines))
                    return false;
    }
    return true;
}

// The kept column of a bar price or the volume that an expression is alone,
// bars 0..to-1, or none.
const double* KeptColumnAlone(const CKtIndexExpression* e, const CKtIndexCalcContext* ctx, uint32_t to)
{
    const CKtIndexFunction* call = e->count == 1 ? CallAt(e, 0) : nullptr;
    if (!call)
        return nullptr;
    if (call->impl == FnVol && !call->args)
        return KeptVolumeColumn(ctx, to);
    const int price = PriceOf(call);
    if (price < 0)
        return nullptr;
    const double* columns[4] = {};
    columns[price] = &kNoColumn;
    KeptPriceColumns(ctx, to, columns);
    return columns[price];
}

} // namespace

namespace {

// A comparison or AND/OR last: every value is 1 or 0 already, its own truth.
bool GivesTruths(const CKtIndexExpression* e)
{
    return e->count > 0 && e->items[e->count - 1].kind == ITEM_OPERATOR && e->items[e->count - 1].op >= OP_LT
           && e->items[e->count - 1].op <= OP_OR;
}

// A number that a line applies to its window's figure: figure op number.
struct AppliedNumber {
    uint8_t op;
    double number;
};

// A line that is a window with numbers applied to it in turn (PSY's
// COUNT(X,N)/N*100): their operations, else false.
bool WindowWithNumbers(CKtIndexExpression* e, const CKtIndexCalcContext* ctx, std::vector<AppliedNumber>* applied)
{
    if (e->count < 3 || e->count % 2 == 0 || e->items[0].kind != ITEM_FUNCTION)
        return false;
    applied->clear();
    for (uint32_t i = 1; i + 1 < e->count; i += 2) {
        const CKtIndexPostfixItem &number = e->items[i], &op = e->items[i + 1];
        if ((number.kind != ITEM_NUMBER && number.kind != ITEM_PARAM) || op.kind != ITEM_OPERATOR || op.op < OP_MUL
            || op.op > OP_SUB)
            return false;
        applied->push_back({op.op, e->EvaluateOperand(number, ctx)});
    }
    return true;
}

// The per-bar operator's figures over count values in place, as the column
// form applies the number.
void ApplyNumber(const AppliedNumber& a, double* v, uint32_t count)
{
    KtSeries values, number;
    values.data = v;
    number.constant = a.number;
    CombineSeries(a.op, values, number, 0, count, v);
}

// A window's plain steps over a block: in[j] enters as old[j] leaves, and
// out[j] is the running figure then, times scale, and the applied numbers'
// operations after it.
struct PlainWindowSteps {
    const double* in;
    const double* old;
    double* out;
    double* figure;
    double scale;
    const std::vector<AppliedNumber>* applied;
};

template <int K, bool Applies> void PlainStepsSideBySide(const PlainWindowSteps* w, uint32_t count)
{
    const double *in[K], *old[K];
    double* out[K];
    double figure[K], scale[K];   // in registers, not behind the stores
    const AppliedNumber* applied[K];
    size_t applies[K];
    for (int k = 0; k < K; ++k) {
        in[k] = w[k].in;
        old[k] = w[k].old;
        out[k] = w[k].out;
        figure[k] = *w[k].figure;
        scale[k] = w[k].scale;
        applied[k] = w[k].applied ? w[k].applied->data() : nullptr;
        applies[k] = w[k].applied ? w[k].applied->size() : 0;
    }
    // The applied operations, a few bars behind the chains of additions,
    // run beside them, where a pass of their own would follow them.
    constexpr uint32_t kBeside = 16;
    for (uint32_t j0 = 0; j0 < count; j0 += kBeside) {
        const uint32_t j1 = std::min(j0 + kBeside, count);
        for (uint32_t j = j0; j < j1; ++j) {
            // Every load before the stores: a window over a line a block
            // behind reads whole pages before the bar another writes, the
            // same place in its page, and would wait for that store.
            double leaving[K], entering[K];
            _Pragma("GCC unroll 4") for (int k = 0; k < K; ++k) {
                leaving[k] = old[k][j];
                entering[k] = in[k][j];
            }
            _Pragma("GCC unroll 4") for (int k = 0; k < K; ++k) {
                figure[k] -= leaving[k];
                figure[k] += entering[k];
                out[k][j] = figure[k] * scale[k];
            }
        }
        if constexpr (Applies)
            for (int k = 0; k < K; ++k)
                for (size_t a = 0; a < applies[k]; ++a)
                    ApplyNumber(applied[k][a], out[k] + j0, j1 - j0);
    }
    for (int k = 0; k < K; ++k)
        *w[k].figure = figure[k];
}

template <bool Applies> void StepPlainWindowsOf(const PlainWindowSteps* w, size_t windows, uint32_t count)
{
    switch (windows) {
    case 1: return PlainStepsSideBySide<1, Applies>(w, count);
    case 2: return PlainStepsSideBySide<2, Applies>(w, count);
    case 3: return PlainStepsSideBySide<3, Applies>(w, count);
    default: return PlainStepsSideBySide<4, Applies>(w, count);
    }
}

// Up to four windows to a loop: more would not keep their figures and
// columns in the registers.
void StepPlainWindows(const PlainWindowSteps* w, size_t windows, uint32_t count)
{
    for (; windows > 0; w += 4, windows -= std::min<size_t>(windows, 4)) {
        const size_t some = std::min<size_t>(windows, 4);
        if (std::any_of(w, w + some, [](const PlainWindowSteps& s) { return s.applied; }))
            StepPlainWindowsOf<true>(w, some, count);
        else
            StepPlainWindowsOf<false>(w, some, count);
    }
}

} // namespace

// A line made of running windows (SUM, COUNT, MA of a constant N), numbers,
// bar prices and lines, with the later lines made the same way that read it
// (DMI's nine, PSY's mean): all are worked out a block of bars at a time,
// each window's figure carried from block to block with the additions of
// its whole column, so that what a line writes the next one reads from the
// caches rather than from memory. A window over lines of these blocks goes a
// block behind them (its lines with it), so that every window's chain of
// additions runs beside the others'. Unstamped bars would compare their kept
// columns at every block, and few bars are in the caches anyway.
bool CKtIndexExpression::EvaluateRunningBlocks(const CKtIndexCalcContext* ctx, uint32_t from, uint32_t to,
                                               double* target)
{
    if (from != 0 || !target || to <= kArgumentBlock || !IsLineOwn(this, ctx, from, to) || !KeptColumnsTrusted(ctx))
        return false;
    const int own = sharedPass.line;
    struct Window {
        const CKtIndexFunction* call;
        uint32_t n;
        WindowSteps steps;
        const double* line;   // X when it is a line alone, else worked out a block at a time
        bool truths = false;   // X's block turned into its truths (COUNT)
        double* buffer = nullptr;   // then: the n bars before the block, and the block
        double* out = nullptr;   // the block at hand
        double* values = nullptr;   // of a line that is the window alone, written in place
        uint32_t lag = 0;   // blocks behind: its line's
        const double* at = nullptr;   // X in the block at hand, by bar
        uint32_t b0 = 0, b1 = 0;   // the block at hand
        // Of a line that is the window with numbers applied: the line's
        // values, made here at plain steps (then `made`).
        double* applying = nullptr;
        std::vector<AppliedNumber> applied;
        bool made = false;
        double* figure = nullptr;   // its running figure, at plain steps in the block at hand
    };
    struct BlockLine {
        int index;
        CKtIndexExpression* e;
        double* values;
        std::vector<int> windows;   // of each item, its window, or -1
        std::vector<KtSeries> ready;
        uint32_t lag = 0;   // blocks behind the first line
    };
    std::vector<Window> windows;
    std::vector<BlockLine> lines;
    std::vector<int> inBlocks;
    // The most blocks behind that the lines of the blocks that an expression
    // reads are, -1 for none.
    auto lagOfReads = [&](const CKtIndexExpression* e) {
        int lag = -1;
        for (const BlockLine& l : lines)
            if (e && ReadsLine(e, l.index))
                lag = std::max(lag, int(l.lag));
        return lag;
    };
    // Whether line e is made of windows over what it may read, numbers, bar
    // prices and such lines; its windows join, a block behind the lines
    // their X reads.
    auto fits = [&](CKtIndexExpression* e, BlockLine* l) {
        if (e->HasLogicalOperator() || e->ReadsCurrentLine() || !ReadsOnly(e, own, inBlocks))
            return false;
        std::vector<Window> joined;
        int lag = 0;
        for (uint32_t i = 0; i < e->count; ++i) {
            const CKtIndexPostfixItem& item = e->items[i];
            const CKtIndexFunction* call = CallAt(e, i);
            if (item.kind == ITEM_LINE)
                for (const BlockLine& read : lines)
                    if (read.index == item.index)
                        lag = std::max(lag, int(read.lag));
            if (!call)
                continue;
            auto known = std::find_if(joined.begin(), joined.end(), [&](const Window& w) { return SameCall(w.call, call); });
            Window w{call, 0, {}, nullptr};
            if (known != joined.end()) {
                l->windows[i] = int(windows.size() + size_t(known - joined.begin()));
            } else if (RunningWindowSteps(call, ctx, &w.n)) {
                const int x = SoleLine(call->args);
                if (x >= 0)
                    w.line = ctx->indicator->GetLine(x)->values.As<double>();
                else if (!(w.line = KeptColumnAlone(call->args, ctx, to)) && !call->args->BlockwiseColumns(ctx))
                    return false;
                // X worked out here may be turned into its truths for a COUNT.
                w.truths = !w.line && call->impl == FnCount;
                w.steps = RunningWindowSteps(call, ctx, &w.n, w.truths);
                lag = std::max(lag, lagOfReads(call->args) + 1);
                l->windows[i] = int(windows.size() + joined.size());
                joined.push_back(std::move(w));
            } else {
                if (!BarwiseCall(call, ctx))
                    return false;
                for (const CKtIndexFunctionParam* arg = call->args; arg; arg = arg->next)
                    if (!Barwise(arg, ctx))
                        return false;
                lag = std::max(lag, lagOfReads(call->args));
            }
        }
        l->lag = uint32_t(lag);
        for (Window& w : joined) {
            w.lag = l->lag;
            if (e->count == 1)
                w.values = l->values;
            else if (joined.size() == 1 && WindowWithNumbers(e, ctx, &w.applied))
                w.applying = l->values;
            windows.push_back(std::move(w));
        }
        return true;
    };
    lines.push_back({own, this, target, std::vector<int>(count, -1), std::vector<KtSeries>(count)});
    if (!fits(this, &lines[0]) || windows.empty())
        return false;
    inBlocks.push_back(own);
    bool chained = false;   // a later line reads one of the blocks
    for (int index = own + 1; CKtIndexVariable* line = ctx->indicator->GetLine(index); ++index) {
        CKtIndexExpression* e = line->expression;
        if (!e || !IsDoubleStyle(line->style) || line->values.Size() < size_t(to) * sizeof(double)
            || ReadByEarlierLine(ctx->indicator, index))
            continue;
        BlockLine l{index, e, line->values.As<double>(), std::vector<int>(e->count, -1),
                    std::vector<KtSeries>(e->count)};
        if (!fits(e, &l))
            continue;
        chained = chained || std::any_of(inBlocks.begin(), inBlocks.end(), [&](int b) { return ReadsLine(e, b); });
        lines.push_back(std::move(l));
        inBlocks.push_back(index);
    }
    // Lines side by side that read none of the others (MA's four) gain
    // nothing here: their windows go in lockstep on the column path.
    if (!chained)
        return false;

    SeriesScratchMark mark;
    // The windows' columns from one piece of scratch, each a few cache lines
    // further into its page than the one before: columns whose bars lie at
    // the same place in their pages make the processor take a load for one
    // of a store to another.
    constexpr size_t kStagger = 24;
    size_t room = 0;
    for (const Window& w : windows)
        room += (w.line ? 0 : w.n + kArgumentBlock + kStagger) + (w.values ? 0 : kArgumentBlock + kStagger);
    double* piece = TakeSeriesScratch(room + 1);
    uint32_t lags = 0;
    for (Window& w : windows) {
        if (!w.line) {
            w.buffer = piece;
            piece += w.n + kArgumentBlock + kStagger;
        }
        if (!w.values) {
            w.out = piece;
            piece += kArgumentBlock + kStagger;
        }
        lags = std::max(lags, w.lag);
    }
    // Block b of a line `lag` behind, at step k; false when there is none.
    const uint32_t blocks = (to + kArgumentBlock - 1) / kArgumentBlock;
    auto blockAt = [&](uint32_t k, uint32_t lag, uint32_t* b0, uint32_t* b1) {
        if (k < lag || k - lag >= blocks)
            return false;
        *b0 = (k - lag) * kArgumentBlock;
        *b1 = std::min(*b0 + kArgumentBlock, to);
        return true;
    };
    // Short runs of bars of each window in turn: the processor then works
    // on all their chains of additions at once. Windows at plain steps go
    // bar by bar in one loop instead, as a plain loop steps them: a run of
    // one window alone fills the processor's window of instructions with
    // its own chain before the next window's begins.
    constexpr uint32_t kRun = 32;
    std::vector<Window*> group, rest;
    std::vector<PlainWindowSteps> plain;
    for (uint32_t k = 0; k < blocks + lags; ++k) {
        SeriesBlockScope unshared;
        group.clear();
        rest.clear();
        plain.clear();
        for (Window& w : windows) {
            if (!blockAt(k, w.lag, &w.b0, &w.b1))
                continue;
            w.at = w.line;
            if (!w.at) {
                if (w.b0 > 0)   // the block before was a whole one, at least n long
                    std::memmove(w.buffer, w.buffer + kArgumentBlock, w.n * sizeof(double));
                ArgumentBlock(ctx, w.call->args, w.b0, w.b1, w.buffer + w.n);
                if (w.truths && !GivesTruths(w.call->args))
                    TruthsInPlace(w.buffer + w.n, w.b1 - w.b0);
                w.at = w.buffer + w.n - ptrdiff_t(w.b0);
            }
            if (w.values)
                w.out = w.values + w.b0;
            group.push_back(&w);
        }
        // The bars j0..j1-1 into their blocks that every window of the loop
        // steps plainly; each steps the bars before and after them alone.
        uint32_t j0 = 0, j1 = kArgumentBlock;
        for (Window& w : windows)
            w.made = false;
        for (Window* w : group) {
            uint32_t p0, p1;
            w->figure = w->steps.steady ? w->steps.steady(w->b0, w->b1, &p0, &p1) : nullptr;
            if (w->figure) {
                j0 = std::max(j0, p0 - w->b0);
                j1 = std::min(j1, p1 - w->b0);
            }
        }
        for (Window* w : group) {
            if (!w->figure || j0 >= j1) {
                rest.push_back(w);
                continue;
            }
            // An applying window's line is made here only where its block is made here whole.
            w->made = w->applying && j0 == 0 && j1 == w->b1 - w->b0;
            double* out = w->made ? w->applying + w->b0 : w->out;
            if (j0 > 0)
                w->steps.step(w->at, w->b0, w->b0 + j0, out - ptrdiff_t(w->b0));
            plain.push_back({w->at + w->b0 + j0, w->at + w->b0 + j0 - w->n, out + j0, w->figure, w->steps.scale,
                             w->made ? &w->applied : nullptr});
        }
        StepPlainWindows(plain.data(), plain.size(), j1 - j0);
        for (Window* w : group)
            if (w->figure && j0 < j1 && w->b0 + j1 < w->b1)
                w->steps.step(w->at, w->b0 + j1, w->b1, w->out - ptrdiff_t(w->b0));
        const uint32_t run = rest.size() > 1 ? kRun : kArgumentBlock;
        for (uint32_t r = 0; r < kArgumentBlock; r += run)
            for (Window* w : rest)
                if (w->b0 + r < w->b1)
                    w->steps.step(w->at, w->b0 + r, std::min(w->b0 + r + run, w->b1), w->out - ptrdiff_t(w->b0));
        for (BlockLine& l : lines) {
            uint32_t b0, b1;
            if (!blockAt(k, l.lag, &b0, &b1))
                continue;
            if (l.windows[0] >= 0 && windows[size_t(l.windows[0])].made)
                continue;
            for (uint32_t i = 0; i < l.e->count; ++i)
                if (l.windows[i] >= 0)
                    l.ready[i] = KtSeries{windows[size_t(l.windows[i])].out, b0, 0};
            l.e->CombineBlock(ctx, b0, b1, l.values, l.ready);
        }
    }
    for (size_t k = 1; k < lines.size(); ++k)
        sharedPass.doneLines.push_back(lines[k].index);
    return true;
}

void CKtIndexExpression::BindReferences(HWND owner, uint8_t periodKind, uint32_t periodLength)
{
    for (CKtIndexExpressionFunction* node : callIndex)
        node->BindReferences(owner, periodKind, periodLength);
    for (auto it = refIndex.rbegin(); it != refIndex.rend(); ++it)
        (*it)->Bind(owner, periodKind, periodLength);
}

bool CKtIndexExpression::UsesInstrument(STKPTR stock) const
{
    for (CKtIndexRefother* ref : refIndex) {
        if (ref->stock.market == stock.market && ref->stock.index == stock.index)
            return true;
    }
    for (CKtIndexExpressionFunction* node : callIndex) {
        if (node->UsesInstrument(stock))
            return true;
    }
    return false;
}

CKtIndexFunctionParam::~CKtIndexFunctionParam() { DeleteList(next); }

// ------------------------------------------------------------- function nodes

CKtIndexFunction::CKtIndexFunction() { std::memset(name, 0, sizeof name); }

CKtIndexFunction::~CKtIndexFunction() { DeleteList(args); }

void CKtIndexFunction::SetName(const char* text, int length)
{
    std::memset(name, 0, sizeof name);
    std::memcpy(name, text, std::clamp(length, 0, int(sizeof name) - 1));
    impl = FindFunctionImpl(name);
    series = FindSeriesImpl(impl);
    batch = FindSeriesBatchImpl(impl);
}

void CKtIndexFunction::Reset()
{
    impl = nullptr;
    series = nullptr;
    batch = nullptr;
    std::memset(name, 0, sizeof name);
    DeleteList(args);
}

void CKtIndexFunction::AddArgument(CKtIndexFunctionParam* arg)
{
    CKtIndexFunctionParam** slot = &args;
    while (*slot)
        slot = &(*slot)->next;
    *slot = arg;
}

void CKtIndexFunction::BindReferences(HWND owner, uint8_t periodKind, uint32_t periodLength)
{
    for (CKtIndexFunctionParam* arg = args; arg; arg = arg->next)
        arg->BindReferences(owner, periodKind, periodLength);
}

bool CKtIndexFunction::UsesInstrument(STKPTR stock) const
{
    for (CKtIndexFunctionParam* arg = args; arg; arg = arg->next) {
        if (arg->UsesInstrument(stock))
            return true;
    }
    return false;
}

CKtIndexExpressionFunction::~CKtIndexExpressionFunction() { DeleteList(next); }

// ------------------------------------------------------------------ references

CKtIndexRefother::CKtIndexRefother() { std::memset(code, 0, sizeof code); }

CKtIndexRefother::~CKtIndexRefother()
{
    if (dataHandle != -1)
        GetFormulaHost().UnsubscribeDataAgent(dataHandle, owner);
    DeleteList(next);
}

bool CKtIndexRefother::Bind(HWND newOwner, uint8_t periodKind, uint32_t periodLength)
{
    FormulaHost& host = GetFormulaHost();
    int oldHandle = dataHandle;
    HWND oldOwner = owner;
    dataHandle = -1;
    if (code[0] == 0) {
        if (oldHandle != -1)
            host.UnsubscribeDataAgent(oldHandle, oldOwner);
        return false;
    }
    owner = newOwner;
    const NameTableEntry* entry = nullptr;
    if (market == 255) {
        uint8_t found = 255;
        entry = host.FindCodeFromMarket(code, &found);
        if (entry)
            market = found;
    } else {
        entry = host.FindCodeInMarket(code, market);
    }
    if (entry) {
        stock = STKPTR(*entry);
        stock.market = market;
        priceDivisor = entry->priceDivisor;
        dataHandle = host.SubscribeDataAgent(stock, periodKind, periodLength, owner);
    } else {
        stock = STKPTR(255, 255, 65535);
    }
    // Released only now, so that binding the same instrument again never
    // drops the shared series in between.
    if (oldHandle != -1)
        host.UnsubscribeDataAgent(oldHandle, oldOwner);
    return true;
}

double CKtIndexRefother::GetValue(const CKtIndexCalcContext* ctx)
{
    if (dataHandle == -1 || !field || !ctx->bars || ctx->barIndex >= ctx->barCount)
        return 0;
    FormulaHost& host = GetFormulaHost();
    const KLineBar* bars = nullptr;
    uint32_t n = 0;
    if (!host.GetDataAgentBars(dataHandle, &bars, &n) || !bars)
        return 0;
    int at = FindBarAtOrBefore(bars, n, ctx->bars[ctx->barIndex].time);
    if (at < 0)
        return 0;
    CKtIndexCalcContext ref = MakeContext(ctx->indicator, code, ctx->periodKind, ctx->periodLength,
                                          host.GetCodeRecord(stock), bars, n, priceDivisor);
    ref.barIndex = uint32_t(at);
    return field(&ref, nullptr);
}

int FindBarAtOrBefore(const KLineBar* bars, uint32_t count, uint32_t time)
{
    if (count == 0 || bars[0].time > time)
        return -1;
    if (bars[count - 1].time < time)
        return int(count - 1);
    uint32_t low = 0, high = count - 1;   // bars[low].time <= time <= bars[high].time
    while (low < high) {
        uint32_t mid = low + (high - low + 1) / 2;
        if (bars[mid].time <= time)
            low = mid;
        else
            high = mid - 1;
    }
    return int(low);
}

// ----------------------------------------------------------------------- lines

uint32_t LineElementSize(uint8_t style)
{
    switch (style) {
    case STYLE_KSTICK:
    case STYLE_BARSTICK: return sizeof(KLineBar);
    case STYLE_TOWERSTICK: return sizeof(KtTowerRecord);
    case STYLE_POINTFIGURE: return 16;
    default: return sizeof(double);
    }
}

CKtIndexVariable::CKtIndexVariable() { std::memset(name, 0, sizeof name); }

CKtIndexVariable::~CKtIndexVariable()
{
    delete expression;
    DeleteList(next);
}

void CKtIndexVariable::SetValue(uint32_t i, double value)
{
    if (IsDoubleStyle(style) && (size_t(i) + 1) * sizeof(double) <= values.Size())
        values.As<double>()[i] = value;
}

void CKtIndexVariable::SetName(const char* text, int length)
{
    std::memset(name, 0, sizeof name);
    std::memcpy(name, text, std::clamp(length, 0, int(sizeof name) - 1));
}

void CKtIndexVariable::Calculate(CKtIndex* indicator, const char* code, uint8_t periodKind,
                                 uint32_t periodLength, const NameTableEntry* instrument,
                                 const KLineBar* bars, uint32_t first, uint32_t n, uint32_t priceDivisor)
{
    if (n == 0 || size_t(first + n) * LineElementSize(style) > values.Size())
        return;
    switch (style) {
    case STYLE_KSTICK:
    case STYLE_BARSTICK:
        std::memcpy(values.As<KLineBar>() + first, bars + first, size_t(n) * sizeof(KLineBar));
        return;
    case STYLE_POINTFIGURE:
        CalculatePointFigure(bars, first + n);
        return;
    case STYLE_TOWERSTICK:
        CalculateTower(bars, first, n);
        return;
    default:
        break;
    }
    if (!expression)
        return;
    CKtIndexCalcContext ctx = MakeContext(indicator, code, periodKind, periodLength, instrument, bars,
                                          first + n, priceDivisor);
    double* out = values.As<double>();
    if (expression->ReadsCurrentLine()) {
        // Each bar must see the values this pass stored at the bars before.
        for (ctx.barIndex = first; ctx.barIndex < first + n; ++ctx.barIndex)
            out[ctx.barIndex] = expression->Evaluate(&ctx);
        return;
    }
    int index = 0;
    while (indicator && indicator->GetLine(index) && indicator->GetLine(index) != this)
        ++index;
    if (SharedSeriesPass::LineDone(indicator, index))
        return;
    SharedSeriesPass::BeginLine(indicator, index, first, first + n);
    SeriesScratchMark mark;
    KtSeries series = expression->EvaluateSeries(&ctx, first, first + n, out + first);
    if (series.data == out + first)
        return;
    if (series.data)
        std::memcpy(out + first, series.data + (first - series.base), size_t(n) * sizeof(double));
    else
        std::fill(out + first, out + first + n, series.constant);
}

// The tower is path-dependent: a run restarts up to 32 bars before the first
// bar to compute and the records before that bar are put back afterwards.
void CKtIndexVariable::CalculateTower(const KLineBar* bars, uint32_t first, uint32_t n)
{
    KtTowerRecord* tower = values.As<KtTowerRecord>();
    uint32_t keep = std::min<uint32_t>(first, 32);
    uint32_t start = first - keep;
    KtTowerRecord saved[32];
    std::memcpy(saved, tower + start, keep * sizeof(KtTowerRecord));
    for (uint32_t i = start; i < first + n; ++i) {
        int32_t x = bars[i].close;
        KtTowerRecord r{};
        if (i == start) {
            int32_t open = bars[i].open;
            if (open < x)
                r = {1, x, open, 0, 0};
            else if (x < open)
                r = {4, 0, 0, x, open};
            else
                r = {0, x, open, x, open};
            tower[i] = r;
            continue;
        }
        const KtTowerRecord& p = tower[i - 1];
        auto rise = [&] { r = {1, x, p.a, 0, 0}; };
        auto fallFromRise = [&] { r = {3, p.a, p.b, x, p.b}; };
        auto holdRise = [&] { r = {2, p.a, x, 0, 0}; };
        auto fall = [&] { r = {4, 0, 0, x, p.c}; };
        auto holdFall = [&] { r = {5, 0, 0, p.c, x}; };
        auto turnUp = [&] { r = {6, x, p.d, p.d, p.c}; };
        switch (p.kind) {
        case 3:
            if (x > p.b) turnUp(); else if (x < p.c) fall(); else holdFall();
            break;
        case 4:
            if (x < p.c) fall(); else if (x > p.d) turnUp(); else holdFall();
            break;
        case 5:
            if (x > p.d) turnUp(); else if (x < p.c) fall(); else holdFall();
            break;
        case 6:
            if (x < p.b) fallFromRise(); else if (x > p.a) rise(); else holdRise();
            break;
        default:
            if (x > p.a) rise(); else if (x < p.b) fallFromRise(); else holdRise();
            break;
        }
        tower[i] = r;
    }
    std::memcpy(tower + start, saved, keep * sizeof(KtTowerRecord));
}

// Columns of X while the closes rise by whole boxes, of O while they fall; a
// move of three boxes against the column starts the next one. The box is a
// fortieth of the closes' whole range, so that the columns fill the pane;
// the whole series is worked out again, as the box depends on all of it.
void CKtIndexVariable::CalculatePointFigure(const KLineBar* bars, uint32_t count)
{
    constexpr int kReversal = 3, kBoxesInRange = 40;
    KtPointFigureRecord* out = values.As<KtPointFigureRecord>();
    if (count == 0)
        return;
    int32_t low = bars[0].close, high = bars[0].close;
    for (uint32_t i = 1; i < count; ++i) {
        low = std::min(low, bars[i].close);
        high = std::max(high, bars[i].close);
    }
    const int32_t box = std::max<int32_t>(1, (high - low) / kBoxesInRange);
    auto floorBox = [box](int32_t v) { return int32_t(std::floor(double(v) / box)) * box; };
    auto ceilBox = [box](int32_t v) { return int32_t(std::ceil(double(v) / box)) * box; };
    KtPointFigureRecord c{floorBox(bars[0].close), floorBox(bars[0].close), box, 0};
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t x = bars[i].close;
        if (c.kind == 0) {
            if (x >= c.top + box)
                c = {floorBox(x), c.bottom, box, 1};
            else if (x <= c.bottom - box)
                c = {c.top, ceilBox(x), box, 2};
        } else if (c.kind == 1) {
            if (x >= c.top + box)
                c.top = floorBox(x);
            else if (x <= c.top - kReversal * box)
                c = {c.top - box, ceilBox(x), box, 2};
        } else {
            if (x <= c.bottom - box)
                c.bottom = ceilBox(x);
            else if (x >= c.bottom + kReversal * box)
                c = {floorBox(x), c.bottom + box, box, 1};
        }
        out[i] = c;
    }
}

void CKtIndexVariable::BindReferences(HWND owner, uint8_t periodKind, uint32_t periodLength)
{
    for (CKtIndexVariable* line = this; line; line = line->next) {
        if (line->expression)
            line->expression->BindReferences(owner, periodKind, periodLength);
    }
}

bool CKtIndexVariable::UsesInstrument(STKPTR stock) const
{
    for (const CKtIndexVariable* line = this; line; line = line->next) {
        if (line->expression && line->expression->UsesInstrument(stock))
            return true;
    }
    return false;
}

// -------------------------------------------------------------------- drawings

CKtIndexDraw::CKtIndexDraw() { std::memset(text, 0, sizeof text); }

CKtIndexDraw::~CKtIndexDraw()
{
    if (picture)
        DeleteObject(static_cast<HGDIOBJ>(picture));
    for (CKtIndexExpression*& arg : args) {
        delete arg;
        arg = nullptr;
    }
    DeleteList(next);
}

bool CKtIndexDraw::UsesMask(int32_t kind)
{
    return kind != DRAW_BKBMP && kind != DRAW_GBK && kind != DRAW_KLINE && kind != DRAW_BARLINE;
}

bool CKtIndexDraw::UsesSeries(int32_t kind, int s)
{
    if (kind == DRAW_BKBMP || kind == DRAW_GBK)
        return false;
    switch (s) {
    case 0: return kind != DRAW_VERTLINE;
    case 1: return kind == DRAW_NUMBER || kind == DRAW_FILLRGN || kind == DRAW_STICKLINE || kind == DRAW_KLINE
                   || kind == DRAW_BARLINE || kind == DRAW_LINE || kind == DRAW_SL;
    case 2: return kind == DRAW_NUMBER || kind == DRAW_STICKLINE || kind == DRAW_KLINE || kind == DRAW_BARLINE
                   || kind == DRAW_LINE || kind == DRAW_SL;
    case 3: return kind == DRAW_STICKLINE || kind == DRAW_KLINE || kind == DRAW_BARLINE || kind == DRAW_LINE
                   || kind == DRAW_SL;
    default: return false;
    }
}

void CKtIndexDraw::SetMaskBit(uint32_t i, bool on)
{
    uint8_t bit = uint8_t(1u << (i % 8));
    if (on)
        mask.Data()[i / 8] |= bit;
    else
        mask.Data()[i / 8] &= uint8_t(~bit);
}

void CKtIndexDraw::Calculate(CKtIndex* indicator, const char* code, uint8_t periodKind, uint32_t periodLength,
                             const NameTableEntry* instrument, const KLineBar* bars, uint32_t first, uint32_t n,
                             uint32_t priceDivisor)
{
    if (n == 0 || kind == DRAW_BKBMP || kind == DRAW_GBK)
        return;
    const uint32_t end = first + n;
    auto fresh = [&] {
        return MakeContext(indicator, code, periodKind, periodLength, instrument, bars, end, priceDivisor);
    };
    auto hasSeries = [&](int s) { return series[s].Size() >= size_t(end) * sizeof(double); };
    const bool hasMask = mask.Size() * 8 >= end;

    if (kind == DRAW_LINE) {
        if (!hasMask || !hasSeries(0) || !hasSeries(2) || !hasSeries(3))
            return;
        CKtIndexCalcContext ctx[5] = {fresh(), fresh(), fresh(), fresh(), fresh()};
        bool open = false;
        for (uint32_t i = first; i < end; ++i) {
            for (auto& c : ctx)
                c.barIndex = i;
            auto eval = [&](int a) { return args[a] ? args[a]->Evaluate(&ctx[a]) : 0.0; };
            if (!open) {
                if (eval(0) != 0) {
                    SetMaskBit(i, true);
                    series[0].As<double>()[i] = eval(1);
                    open = true;
                }
            } else if (eval(2) != 0) {
                SetMaskBit(i, true);
                series[2].As<double>()[i] = eval(3);
                series[3].As<double>()[i] = eval(4);
                open = false;
            }
        }
        return;
    }

    const bool conditional = UsesMask(kind);
    if (conditional) {
        if (!hasMask)
            return;
        CKtIndexCalcContext ctx = fresh();
        for (ctx.barIndex = first; ctx.barIndex < end; ++ctx.barIndex)
            SetMaskBit(ctx.barIndex, args[0] && args[0]->Evaluate(&ctx) != 0);
    }
    // FILLRGN and PARTLINE fill their series at every bar, the other
    // conditional kinds only where the condition holds.
    const bool everyBar = !conditional || kind == DRAW_FILLRGN || kind == DRAW_PARTLINE;
    for (int s = 0; s < 4; ++s) {
        if (!UsesSeries(kind, s))
            continue;
        if (!hasSeries(s)) {
            if (s == 0 && (kind == DRAW_TEXT || kind == DRAW_ICON || kind == DRAW_BMP || kind == DRAW_POLYLINE))
                return;
            continue;
        }
        CKtIndexExpression* arg = args[s + 1];
        double* out = series[s].As<double>();
        CKtIndexCalcContext ctx = fresh();
        for (ctx.barIndex = first; ctx.barIndex < end; ++ctx.barIndex) {
            if (everyBar || MaskBit(ctx.barIndex))
                out[ctx.barIndex] = arg ? arg->Evaluate(&ctx) : 0.0;
        }
    }
}

void CKtIndexDraw::BindReferences(HWND owner, uint8_t periodKind, uint32_t periodLength)
{
    for (CKtIndexDraw* draw = this; draw; draw = draw->next) {
        for (CKtIndexExpression* arg : draw->args) {
            if (arg)
                arg->BindReferences(owner, periodKind, periodLength);
        }
    }
}

bool CKtIndexDraw::UsesInstrument(STKPTR stock) const
{
    for (const CKtIndexDraw* draw = this; draw; draw = draw->next) {
        for (CKtIndexExpression* arg : draw->args) {
            if (arg && arg->UsesInstrument(stock))
                return true;
        }
    }
    return false;
}
