#include "formula/KtIndexExpression.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "formula/BuiltinFunctions.h"
#include "formula/FunctionSupport.h"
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

void CombineSeries(uint8_t op, const KtSeries& a, const KtSeries& b, uint32_t from, uint32_t to, double* out)
{
    switch (op) {
    case OP_MUL: return ZipSeries([](double x, double y) { return x * y; }, a, b, from, to, out);
    case OP_DIV: return ZipSeries([](double x, double y) { return y == 0 ? y : x / y; }, a, b, from, to, out);
    case OP_ADD: return ZipSeries([](double x, double y) { return x + y; }, a, b, from, to, out);
    case OP_SUB: return ZipSeries([](double x, double y) { return x - y; }, a, b, from, to, out);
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
    const CKtIndexFunction* call;
    uint32_t from, to;
    const double* data;   // data[bar - from]
};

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

bool Sharing(const CKtIndexCalcContext* ctx)
{
    return sharedPass.indicator && sharedPass.line >= 0 && ctx->indicator == sharedPass.indicator
           && ctx->bars == sharedPass.bars && ctx->priceDivisor == sharedPass.priceDivisor;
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
    sharedPass.columns.push_back({call, from, to, data});
}

// A bar price that the lines read: made up to the end of the line's bars
// (an argument of REF asks for fewer), and with the other prices the lines
// read in the same pass over the bars, which is then read once.
const double* MakePriceColumns(const CKtIndexFunction* call, const CKtIndexCalcContext* ctx, uint32_t from,
                               uint32_t to)
{
    if (call->args || !Sharing(ctx))
        return nullptr;
    const auto* own = std::find(std::begin(kPriceImpls), std::end(kPriceImpls), call->impl);
    if (own == std::end(kPriceImpls) || !sharedPass.prices[own - kPriceImpls])
        return nullptr;
    const uint32_t end = std::max(to, sharedPass.lineTo);
    double* out[4] = {};
    int wanted = 0;
    for (int k = 0; k < 4; ++k)
        if (sharedPass.prices[k]) {
            out[k] = SharedStorage(end - from);
            ++wanted;
        }
    if (wanted > 1)
        PriceColumns(ctx, from, end, out);
    else
        call->series(ctx, nullptr, from, end, out[own - kPriceImpls]);
    for (int k = 0; k < 4; ++k)
        if (out[k])
            Share(sharedPass.prices[k], from, end, out[k]);
    return out[own - kPriceImpls];
}

// The call that item i of an expression names, or none.
const CKtIndexFunction* CallAt(const CKtIndexExpression* e, uint32_t i)
{
    return e->items[i].kind == ITEM_FUNCTION ? e->GetFunction(e->items[i].index) : nullptr;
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
            if (!known && !NestsMember(call, group))
                group.push_back({call, -1, true, SharedStorage(to - from)});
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
    sharedPass.storageUsed = 0;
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

// Calls of one function that has a batch form are worked out together, so
// that their passes over the bars become one. While lines share their
// columns, the same calls of the lines still to come join in when they read
// only lines already calculated: their columns wait for those lines.
void CKtIndexExpression::EvaluateBatches(const CKtIndexCalcContext* ctx, uint32_t from, uint32_t to,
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
            group.push_back({other, int(j), share, share ? SharedStorage(to - from) : TakeSeriesScratch(to - from)});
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
    if (HasLogicalOperator() || ReadsCurrentLine()) {
        double* out = target ? target : TakeSeriesScratch(to - from);
        CKtIndexCalcContext at = *ctx;
        for (at.barIndex = from; at.barIndex < to; ++at.barIndex)
            out[at.barIndex - from] = Evaluate(&at);
        return KtSeries{out, from, 0};
    }
    if (EvaluatePipelined(ctx, from, to, target))
        return KtSeries{target, from, 0};
    std::vector<KtSeries> ready(count);
    EvaluateBatches(ctx, from, to, ready);
    return CombineColumns(ctx, from, to, target, ready);
}

// The postfix walk over columns, the calls of `ready` already worked out.
// The operands' columns are made whole; the operators then run block by
// block, so that the columns between them stay in the processor's cache.
KtSeries CKtIndexExpression::CombineColumns(const CKtIndexCalcContext* ctx, uint32_t from, uint32_t to, double* target,
                                            const std::vector<KtSeries>& ready)
{
    std::vector<KtSeries> operands(count);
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
    std::vector<double*> slots;   // a block column for each depth of the stack
    std::vector<KtSeries> stack;
    stack.reserve(count);
    for (uint32_t b0 = from; b0 < to; b0 += kBlock) {
        const uint32_t b1 = std::min(b0 + kBlock, to);
        stack.clear();
        for (uint32_t i = 0; i < count; ++i) {
            if (items[i].kind != ITEM_OPERATOR || ready[i].data) {
                stack.push_back(operands[i]);
                continue;
            }
            if (stack.size() < 2)
                return KtSeries{};
            KtSeries b = stack.back();
            stack.pop_back();
            KtSeries& a = stack.back();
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
                while (slots.size() < stack.size())
                    slots.push_back(TakeSeriesScratch(kBlock));
                column = slots[stack.size() - 1];
            }
            CombineSeries(items[i].op, a, b, b0, b1, column);
            a = KtSeries{column, b0, 0};
        }
        if (stack.size() != 1)
            return KtSeries{};
        if (!stack.back().data)
            return stack.back();   // constant throughout
    }
    return out ? KtSeries{out, from, 0} : KtSeries{};
}

namespace {

RecursionWeightsImpl WeightsOf(const CKtIndexFunction* call)
{
    if (!call)
        return nullptr;
    return call->impl == FnEma ? EmaWeights : call->impl == FnSma ? SmaRecursionWeights : nullptr;
}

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
    double* out;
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
        double w[3];
        if (!weights || !SettledCall(call, line) || !weights(ctx, call->args, w, &p.zeros))
            return false;
        p.r = LinearRecursion{nullptr, nullptr, w[0], w[1], w[2], 0};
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
            double w[3];
            if (!weights(ctx, call->args, w, &p.zeros))
                continue;
            p.r = LinearRecursion{nullptr, nullptr, w[0], w[1], w[2], 0};
            later.push_back(p);
        }
    }
    if (own.empty() || later.empty())
        return false;

    SeriesScratchMark mark;
    for (PipelinedCall& p : own) {
        p.out = count == 1 ? target : SharedStorage(to);   // a line that is the call alone takes it directly
        if (p.zeros) {
            std::fill(p.out, p.out + to, 0.0);
            continue;
        }
        p.x = const_cast<double*>(SeriesData(p.call->args->EvaluateSeries(ctx, 0, to), 0, to));
        p.r.x = p.x + 1;
        p.r.out = p.out + 1;
        p.r.y = p.out[0] = p.x[0];
    }
    // X that is this line itself is read from the line's values.
    auto readsThisLine = [&](const PipelinedCall& p) {
        const CKtIndexExpression* x = p.call->args;
        return x->count == 1 && x->items[0].kind == ITEM_LINE && x->items[0].index == line;
    };
    for (PipelinedCall& p : later) {
        p.out = SharedStorage(to);
        p.x = readsThisLine(p) ? target : TakeSeriesScratch(to);
        if (p.zeros)
            std::fill(p.out, p.out + to, 0.0);
    }
    std::vector<KtSeries> ready(count);
    for (size_t k = 0; k < own.size(); ++k)
        ready[ownItems[k]] = KtSeries{own[k].out, 0, 0};
    std::vector<LinearRecursion> step;
    // Steps the own recursions to `ownEnd` and the later ones to `laterEnd`,
    // side by side as far as both go.
    auto advance = [&](uint32_t ownEnd, uint32_t laterEnd) {
        for (;;) {
            step.clear();
            uint32_t len = UINT32_MAX;
            for (auto* group : {&own, &later}) {
                const uint32_t end = group == &own ? ownEnd : laterEnd;
                for (PipelinedCall& p : *group) {
                    if (p.zeros || !p.r.out)   // nothing to step, or not started
                        continue;
                    const uint32_t at = uint32_t(p.r.out - p.out);
                    if (at < end) {
                        step.push_back(p.r);
                        len = std::min(len, end - at);
                    }
                }
            }
            if (step.empty())
                return;
            StepRecursions(step.data(), int(step.size()), len);
            size_t k = 0;
            for (auto* group : {&own, &later}) {
                const uint32_t end = group == &own ? ownEnd : laterEnd;
                for (PipelinedCall& p : *group)
                    if (!p.zeros && p.r.out && uint32_t(p.r.out - p.out) < end)
                        p.r = step[k++];
            }
        }
    };
    constexpr uint32_t kBlock = 1024;
    for (uint32_t b0 = 0; b0 < to; b0 += kBlock) {
        const uint32_t b1 = std::min(b0 + kBlock, to);
        advance(b1, b0);
        SeriesScratchMark block;
        KtSeries values = CombineColumns(ctx, b0, b1, target + b0, ready);
        if (!values.data || values.data + (b0 - values.base) != target + b0) {
            for (uint32_t bar = b0; bar < b1; ++bar)
                target[bar] = values.At(bar);
        }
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
                p.r = LinearRecursion{p.x + 1, p.out + 1, p.r.a, p.r.b, p.r.c, p.x[0]};
                p.out[0] = p.x[0];
            }
        }
    }
    advance(to, to);
    for (const auto* group : {&own, &later})
        for (const PipelinedCall& p : *group)
            Share(p.call, 0, to, p.out);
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
