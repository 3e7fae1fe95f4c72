// Columns shared between the lines of one calculation: a call or argument
// that several lines make is worked out once, and the kept price columns of
// the bars are read, not made again. A column is valid for the calculation
// (SharedSeriesPass) that made it and for the bars and divisor it was made
// over; a call reading a line not yet calculated is never shared.
#include "formula/SeriesColumns.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <type_traits>

#include "formula/BuiltinFunctions.h"
#include "formula/FunctionSupport.h"
#include "formula/KtBarStamp.h"
#include "formula/KtIndex.h"

using namespace kt_columns;

// ---- columns shared between the lines of one calculation

namespace kt_columns {

SharedPassState sharedPass;

constexpr KtIndexFunctionImpl kPriceImpls[4] = {FnClose, FnOpen, FnHigh, FnLow};

void FindPriceCalls(const CKtIndexExpression* e, const CKtIndexFunction* (&prices)[4], bool& volume)
{
    for (int i = 0; const CKtIndexFunction* call = e->GetFunction(i); ++i) {
        for (int k = 0; k < 4; ++k)
            if (call->impl == kPriceImpls[k] && !call->args && !prices[k])
                prices[k] = call;
        volume = volume || (call->impl == FnVol && !call->args);
        for (const CKtIndexFunctionParam* arg = call->args; arg; arg = arg->next)
            FindPriceCalls(arg, prices, volume);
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
    if (const double* block = BlockPrice(ctx, price, from, to))
        return block;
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
    if (const double* block = BlockPrice(ctx, price, from, to))
        return block - TruncateCount(n);
    const double* columns[4] = {};
    columns[price] = &kNoColumn;
    KeptPriceColumns(ctx, to, columns);
    return columns[price] ? columns[price] + (int64_t(from) - TruncateCount(n)) : nullptr;
}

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

} // namespace kt_columns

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
    std::copy(std::begin(indicator->priceCalls), std::end(indicator->priceCalls), std::begin(sharedPass.prices));
    sharedPass.volume = indicator->readsVolume;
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

bool PassReadsVolume(const CKtIndexCalcContext* ctx)
{
    return sharedPass.indicator && sharedPass.volume && ctx->indicator == sharedPass.indicator
           && ctx->bars == sharedPass.bars;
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

SeriesBlockScope::SeriesBlockScope() { ++sharedPass.blocks; }
SeriesBlockScope::~SeriesBlockScope() { --sharedPass.blocks; }

