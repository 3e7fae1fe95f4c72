// The expression walk: compiled expressions evaluated bar by bar, their
// function nodes and cross-instrument references, and the lines and drawing
// commands they make. This is the calculation as each bar gives it; the
// column paths (SeriesColumns.cpp and its neighbours) must give the same values.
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
#include "formula/SeriesColumns.h"
#include "foundation/EMem.h"
#include "platform/Gdi.h"

namespace {

// Gathers what one evaluation pass needs. Each context takes its own pass serial, so two contexts
// over the same bars are still two passes. The caller moves barIndex itself.
CKtIndexCalcContext MakeContext(CKtIndex* indicator, const char* code, uint8_t periodKind,
                                uint32_t periodLength, const NameTableEntry* instrument,
                                const KLineBar* bars, uint32_t barCount, uint32_t priceDivisor)
{
    CKtIndexCalcContext ctx{};
    ctx.periodKind = periodKind;
    ctx.periodLength = periodLength;
    // At most one byte less than the field is copied, so the zeroed last byte always ends the
    // string. A null code leaves the field empty.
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

// The compiled items and the evaluation stack share one block of itemCount + scratchCount entries.
// Growing does not carry old items over, so reserve before writing any. If the allocation fails,
// the old block and both capacities stay as they were.
bool CKtIndexExpression::Reserve(uint32_t itemCount, uint32_t scratchCount)
{
    readsCurrentLine_ = -1;
    if (items && itemCapacity >= itemCount && scratchCapacity >= scratchCount
        && itemCapacity + scratchCapacity >= itemCount + scratchCount) {
        return true;
    }
    // Widened before the addition, so two large 32-bit counts cannot wrap to a small block. A
    // total of zero still asks for one item, which leaves a null pointer to mean failure alone.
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

// Empties the expression but keeps the item block and its capacities, so the next compilation can
// use them again; the destructor frees the block. The index vectors point at nodes the lists own,
// so both must be emptied together.
void CKtIndexExpression::Clear()
{
    readsCurrentLine_ = -1;
    runningPlan_.reset();
    recursionPlan_.reset();
    runningTurnedAway_ = 0;
    pipelinedTurnedAway_ = 0;
    count = 0;
    DeleteList(calls);
    DeleteList(refs);
    callIndex.clear();
    refIndex.clear();
}

// The calls list owns the node, while callIndex holds the same nodes by position and gives the
// tail for appending. The settled answer about the current line is dropped, because the new node's
// arguments may read it.
void CKtIndexExpression::AddFunction(CKtIndexExpressionFunction* node)
{
    readsCurrentLine_ = -1;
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

// Gives the value of one operand at ctx->barIndex. Whatever cannot be found, such as a parameter
// out of range, a missing node, line or reference, or an unknown kind, counts as 0, so evaluation
// goes on.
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

// The left operand is evaluated first, and AND and OR may return without touching the right one:
// with x = 0, AND gives 0 and a function on the right is not called at this bar. Both give exactly
// 1 or 0, so 5 AND 3 is 1.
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
        return kt_columns::Combine(op, x, EvaluateOperand(b, ctx));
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
    // For 2 3 + 4 * the stack takes 2 and 3, the plus leaves 5 in the lower slot with top at 1,
    // then 4 is pushed and the last operator returns 20 without storing it.
    CKtIndexPostfixItem* stack = Scratch();
    uint32_t top = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const CKtIndexPostfixItem& item = items[i];
        if (item.kind != ITEM_OPERATOR) {
            // A program deeper than the reserved stack gives 0 instead of writing past the block;
            // an operator with fewer than two operands waiting does the same.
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
        // The result replaces the left operand as a plain number, so a later operator reads it
        // without calling any function a second time.
        --top;
        stack[top - 1].kind = ITEM_NUMBER;
        stack[top - 1].value = result;
    }
    return 0;
}

// Only a lone number or parameter counts; 2+3 is three items and does not. A parameter that cannot
// be found is the constant 0, as it is in EvaluateOperand. The value is written only when the
// answer is true.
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

// Looks at this expression's own items only; an AND inside the argument of a call is not reported
// here.
bool CKtIndexExpression::HasLogicalOperator() const
{
    for (uint32_t i = 0; i < count; ++i)
        if (items[i].kind == ITEM_OPERATOR && (items[i].op == OP_AND || items[i].op == OP_OR))
            return true;
    return false;
}

// Tells whether whole columns give the same values as the walk over the bars. One unsuitable item,
// at any depth of call arguments, refuses the whole expression.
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
            // A negative index includes -1, the line now being calculated, whose column is not
            // finished while this expression is still filling it.
            if (item.index < 0)
                return false;
            break;
        case ITEM_FUNCTION: {
            const CKtIndexExpressionFunction* node = GetFunction(item.index);
            // The stop starts afresh at the first bar of every run of calls,
            // so a column over bars that would be skipped gives other values.
            if (!node || !node->series || node->impl == FnSar)
                return false;
            // The zigzag reads its numbers at the first bar that evaluates
            // it, which its column, taken from bar 0, would not be.
            for (const CKtIndexFunctionParam* arg = node->args; arg; arg = arg->next) {
                // Either a literal or a parameter passes, but an argument such as 2+3 does not,
                // even though its value never changes.
                const bool number =
                    arg->count == 1 && (arg->items[0].kind == ITEM_NUMBER || arg->items[0].kind == ITEM_PARAM);
                if (!arg->PureColumns() || (node->impl == FnZig && !number))
                    return false;
            }
            break;
        }
        // References to other instruments end here too, as they are looked up by time at each bar.
        default:
            return false;
        }
    }
    return true;
}
bool CKtIndexExpression::ReadsCurrentLine() const
{
    // The cached answer is -1 while unknown, otherwise 0 or 1. An unknown answer is worked out by
    // walking the items and arguments but not stored here; SettleReadsCurrentLine does that.
    if (readsCurrentLine_ >= 0)
        return readsCurrentLine_ != 0;
    // An ITEM_LINE with index -1 stands for the line being calculated.
    for (uint32_t i = 0; i < count; ++i)
        if (items[i].kind == ITEM_LINE && items[i].index == -1)
            return true;
    for (const CKtIndexExpressionFunction* node : callIndex)
        for (const CKtIndexFunctionParam* arg = node->args; arg; arg = arg->next)
            if (arg->ReadsCurrentLine())
                return true;
    return false;
}

// Run this once the expression and its arguments are complete. The arguments are settled first, so
// the walk at this level stops at their stored answers. Reserve, Clear and AddFunction make this
// level's answer unknown again.
void CKtIndexExpression::SettleReadsCurrentLine()
{
    for (CKtIndexExpressionFunction* node : callIndex)
        for (CKtIndexFunctionParam* arg = node->args; arg; arg = arg->next)
            arg->SettleReadsCurrentLine();
    // Without this reset the call below would return the old stored answer instead of looking
    // again.
    readsCurrentLine_ = -1;
    readsCurrentLine_ = ReadsCurrentLine() ? 1 : 0;
}

// Every list is bound from its end towards its head.
void CKtIndexExpression::BindReferences(HWND owner, uint8_t periodKind, uint32_t periodLength)
{
    for (auto it = callIndex.rbegin(); it != callIndex.rend(); ++it)
        (*it)->BindReferences(owner, periodKind, periodLength);
    for (auto it = refIndex.rbegin(); it != refIndex.rend(); ++it)
        (*it)->Bind(owner, periodKind, periodLength);
}

// Compares market and index alone. A reference gets its resolved stock from Bind, so ask after
// binding.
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

// The name is cut to fit with its ending zero, and a negative length gives an empty name. The
// order counts: the implementation is found from the stored name, and the series and batch forms
// are found from that implementation.
void CKtIndexFunction::SetName(const char* text, int length)
{
    std::memset(name, 0, sizeof name);
    std::memcpy(name, text, std::clamp(length, 0, int(sizeof name) - 1));
    impl = FindFunctionImpl(name);
    series = FindSeriesImpl(impl);
    batch = FindSeriesBatchImpl(impl);
}

// Drops the name, the implementations and the arguments, but leaves next alone, so a node keeps
// its place in its list.
void CKtIndexFunction::Reset()
{
    impl = nullptr;
    series = nullptr;
    batch = nullptr;
    std::memset(name, 0, sizeof name);
    DeleteList(args);
}

// Walks to the end so that arguments keep the order in which they were added. The function owns
// them from here on and deletes them with itself.
void CKtIndexFunction::AddArgument(CKtIndexFunctionParam* arg)
{
    CKtIndexFunctionParam** slot = &args;
    while (*slot)
        slot = &(*slot)->next;
    *slot = arg;
}

namespace {

// The arguments from the last towards the first, as every list is bound.
void BindFromEnd(CKtIndexFunctionParam* arg, HWND owner, uint8_t periodKind, uint32_t periodLength)
{
    if (!arg)
        return;
    // The list links only forwards, so the recursion reaches the last argument before binding any.
    BindFromEnd(arg->next, owner, periodKind, periodLength);
    arg->BindReferences(owner, periodKind, periodLength);
}

} // namespace

void CKtIndexFunction::BindReferences(HWND owner, uint8_t periodKind, uint32_t periodLength)
{
    BindFromEnd(args, owner, periodKind, periodLength);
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

// Resolves the code to an instrument and subscribes to its bars in the given period. False means
// only that there is no code; an instrument that cannot be found still returns true, with
// dataHandle at -1, for which GetValue gives 0.
bool CKtIndexRefother::Bind(HWND newOwner, uint8_t periodKind, uint32_t periodLength)
{
    FormulaHost& host = GetFormulaHost();
    // The old handle is kept with the owner it was taken under, because owner may change before
    // the old subscription is given up.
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
    // A named exchange decides the market anew at each bind. Without one, 255 means the market is
    // not known and a search is made; the market it finds is stored, so a later bind looks there
    // directly.
    if (exchange) {
        market = host.FindMarketIndex(exchange);
        entry = market != 255 ? host.FindCodeInMarket(code, market) : nullptr;
    } else if (market == 255) {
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

// Reads the field at the other instrument's last bar not later than the current one. If that
// instrument has no bar at this time its previous bar is used, and before its first bar the value
// is 0.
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
    // The field sees the other instrument's bars, record and price divisor, with the period of the
    // calling pass. The context is built anew for each call, so each lookup is a pass of its own.
    CKtIndexCalcContext ref = MakeContext(ctx->indicator, code, ctx->periodKind, ctx->periodLength,
                                          host.GetCodeRecord(stock), bars, n, priceDivisor);
    ref.barIndex = uint32_t(at);
    return field(&ref, nullptr);
}

// A key equal to the first bar's time finds that bar, as every other exact
// time does: a series that starts at the current bar is not missing there.
int FindBarAtOrBefore(const KLineBar* bars, uint32_t count, uint32_t time)
{
    if (count == 0 || bars[0].time > time)
        return -1;
    if (bars[count - 1].time < time)
        return int(count - 1);
    uint32_t low = 0, high = count - 1;   // bars[low].time <= time <= bars[high].time
    while (low < high) {
        // Rounding up matters: with high = low + 1, rounding down would give mid = low and the
        // loop could stand still. For times 10, 20, 30, 40 and key 25, mid is 2 and high becomes
        // 1, then mid is 1 and low becomes 1, the bar at 20. Times must ascend.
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

// A write to a line that holds records instead of doubles, or past the end of the buffer, is
// ignored.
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

namespace {

// Whether a call that may keep something from bar to bar (a record, its
// argument's values) takes the line being calculated into it. Only the
// functions that combine their arguments at one bar, or read one at one
// other bar, keep nothing.
bool KeepsTheLine(const CKtIndexExpression* e)
{
    constexpr KtIndexFunctionImpl kBarByBar[] = {
        FnAbs, FnSin, FnCos, FnTan, FnAsin, FnAcos, FnAtan, FnExp, FnSqrt, FnLn, FnLog, FnCeiling, FnFloor,
        FnIntPart, FnFracPart, FnReverse, FnSgn, FnNot, FnMod, FnPow, FnMax, FnMin, FnRange, FnBetween,
        FnIf, FnColorRgb, FnRef, FnRefX};
    for (int i = 0; const CKtIndexFunction* call = e->GetFunction(i); ++i) {
        const bool barByBar = std::find(std::begin(kBarByBar), std::end(kBarByBar), call->impl) != std::end(kBarByBar);
        // An absolute value over a back reference to the line keeps nothing. Put a call outside
        // the table between them and the inner check finds it, so the whole expression counts as
        // keeping the line.
        for (const CKtIndexFunctionParam* arg = call->args; arg; arg = arg->next)
            if (arg->ReadsCurrentLine() && (!barByBar || KeepsTheLine(arg)))
                return true;
    }
    return false;
}

} // namespace

// Fills the bars from first to first + n - 1, and does nothing if the buffer cannot hold them all.
// Styles with records build them straight from the bars. Other lines evaluate their expression,
// bar by bar if it reads the line itself, otherwise as a column.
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
        // A call that keeps the line from bar to bar holds it as it was at
        // each bar, not yet set there; a step cannot take that up again, so
        // the line is worked out from bar 0.
        if (KeepsTheLine(expression)) {
            // n must grow before first is cleared, so that the end stays put: first 100 and n 20
            // become first 0 and n 120.
            n += first;
            first = 0;
        }
        // Each bar must see the values this pass stored at the bars before,
        // and from its own on what a new series holds, not the values of the
        // calculation before: else each calculation moves the figures on.
        std::fill(out + first, out + first + n, 0.0);
        // Copied before the attempt, because evaluating may change these sums and the second
        // attempt must start from the same state.
        const std::vector<KtRunningSum> keeping = indicator ? indicator->keepingSums : std::vector<KtRunningSum>{};
        {
            // The block ends this object's life before the bars are evaluated again, so the second
            // attempt runs without it.
            SelfReadingPass reading(&ctx);
            for (ctx.barIndex = first; ctx.barIndex < first + n && !reading.Diverged(); ++ctx.barIndex) {
                reading.At(ctx.barIndex);
                out[ctx.barIndex] = expression->Evaluate(&ctx);
            }
            if (!reading.Diverged())
                return;
        }
        // Again as it stood before, each window's argument evaluated afresh.
        std::fill(out + first, out + first + n, 0.0);
        if (indicator)
            indicator->keepingSums = keeping;
        // A new serial sets the repeat apart from the pass that was given up.
        ctx.passSerial = TakePassSerial();
        for (ctx.barIndex = first; ctx.barIndex < first + n; ++ctx.barIndex)
            out[ctx.barIndex] = expression->Evaluate(&ctx);
        return;
    }
    int index = 0;
    // Finds this line's position in the indicator, the number by which SharedSeriesPass knows it.
    // With no indicator it stays 0.
    while (indicator && indicator->GetLine(index) && indicator->GetLine(index) != this)
        ++index;
    if (SharedSeriesPass::LineDone(indicator, index))
        return;
    SharedSeriesPass::BeginLine(indicator, index, first, first + n);
    SeriesScratchMark mark;
    // The column may come back in three ways: written straight into out, held elsewhere, or with
    // null data and one constant for all bars.
    KtSeries series = expression->EvaluateSeries(&ctx, first, first + n, out + first);
    if (series.data == out + first)
        return;
    // series.base is the bar of the first value in data. With base 90 and first 100 the copy
    // begins at data + 10.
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
    // With first at 100 the run starts at bar 68; with first at 10 it starts at bar 0 and keeps 10
    // records. The saved array holds 32, so keep must not exceed that.
    uint32_t keep = std::min<uint32_t>(first, 32);
    uint32_t start = first - keep;
    KtTowerRecord saved[32];
    std::memcpy(saved, tower + start, keep * sizeof(KtTowerRecord));
    for (uint32_t i = start; i < first + n; ++i) {
        int32_t x = bars[i].close;
        KtTowerRecord r{};
        // The starting bar looks at no earlier record; its own open and close decide the kind.
        // Open 10 and close 12 give {1, 12, 10, 0, 0}.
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
        // Each helper builds the new record from this close and the previous record. After {1, 12,
        // 10, 0, 0} a close of 15 gives {1, 15, 12, 0, 0}, then 11 falls below 12 and gives {3,
        // 15, 12, 11, 12}, and then 13 rises above 12 and gives {6, 13, 12, 12, 11}.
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
        // Kinds 0, 1 and 2 come here. After a start with open and close both 10, a close of 11
        // rises, 9 falls and 10 holds.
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
    // A range of 400 gives a box of 10. A range below 40 divides to 0 and is raised to 1, which
    // also keeps the helpers below from dividing by zero when all closes are equal.
    const int32_t box = std::max<int32_t>(1, (high - low) / kBoxesInRange);
    // Rounding goes through double because integer division cuts towards zero, which would round
    // negative values the wrong way.
    auto floorBox = [box](int32_t v) { return int32_t(std::floor(double(v) / box)) * box; };
    auto ceilBox = [box](int32_t v) { return int32_t(std::ceil(double(v) / box)) * box; };
    // Kind 0 means no direction yet, 1 a column of X and 2 one of O. With box 10 and a first close
    // of 103, top and bottom are both 100; a close of 112 then starts an X column from 100 to 110.
    KtPointFigureRecord c{floorBox(bars[0].close), floorBox(bars[0].close), box, 0};
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t x = bars[i].close;
        if (c.kind == 0) {
            if (x >= c.top + box)
                c = {floorBox(x), c.bottom, box, 1};
            else if (x <= c.bottom - box)
                c = {c.top, ceilBox(x), box, 2};
        } else if (c.kind == 1) {
            // With the top at 120 and box 10, a close of 95 changes nothing, as the turn needs 90
            // or less. A close of 88 starts an O column from 110, one box under the old top, down
            // to 90, since only whole boxes count.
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
        // Every bar stores the column as it stood at that bar, so neighbouring bars in one column
        // repeat or extend the same record.
        out[i] = c;
    }
}

// Covers this line and all that follow it, so one call on the head of the list binds them all.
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
    // The drawing owns its picture as a GDI object, which DeleteObject has to release.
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
    // Series s takes its values from args[s + 1]. DRAW_LINE has no series 1 because its args[2] is
    // the condition that ends the line.
    switch (s) {
    case 0: return kind != DRAW_VERTLINE;
    case 1: return kind == DRAW_NUMBER || kind == DRAW_FILLRGN || kind == DRAW_STICKLINE || kind == DRAW_KLINE
                   || kind == DRAW_BARLINE || kind == DRAW_SL;
    case 2: return kind == DRAW_NUMBER || kind == DRAW_STICKLINE || kind == DRAW_KLINE || kind == DRAW_BARLINE
                   || kind == DRAW_LINE || kind == DRAW_SL;
    case 3: return kind == DRAW_STICKLINE || kind == DRAW_KLINE || kind == DRAW_BARLINE || kind == DRAW_LINE
                   || kind == DRAW_SL;
    default: return false;
    }
}

// Bar 10 is bit 2 of byte 1, the value 4. The other bits of the byte are kept. Nothing checks the
// range here, so the caller must first make sure the mask covers the bar.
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
    // The buffers must reach the end of the range, not just hold n values, since bars are
    // addressed from 0.
    auto hasSeries = [&](int s) { return series[s].Size() >= size_t(end) * sizeof(double); };
    const bool hasMask = mask.Size() * 8 >= end;

    if (kind == DRAW_LINE) {
        if (!hasMask || !hasSeries(0) || !hasSeries(2) || !hasSeries(3))
            return;
        // Five expressions are evaluated side by side, so each needs a context and pass of its
        // own; all are moved to the same bar together.
        CKtIndexCalcContext ctx[5] = {fresh(), fresh(), fresh(), fresh(), fresh()};
        bool open = false;
        for (uint32_t i = first; i < end; ++i) {
            for (auto& c : ctx)
                c.barIndex = i;
            auto eval = [&](int a) { return args[a] ? args[a]->Evaluate(&ctx[a]) : 0.0; };
            // Only one of the two conditions is tested at a bar. If args[0] holds at bar 3, its
            // start goes to series 0 there; args[2] is looked at from bar 4 on, and when it holds
            // at bar 7 the end goes to series 2 and 3 at bar 7.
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
        // The whole mask is written before any series, because the loops below read it. Bits are
        // cleared as well as set, so nothing from an earlier calculation remains in the range;
        // without a condition every bit is off.
        for (ctx.barIndex = first; ctx.barIndex < end; ++ctx.barIndex)
            SetMaskBit(ctx.barIndex, args[0] && args[0]->Evaluate(&ctx) != 0);
    }
    // FILLRGN and PARTLINE fill their series at every bar, the other
    // conditional kinds only where the condition holds.
    const bool everyBar = !conditional || kind == DRAW_FILLRGN || kind == DRAW_PARTLINE;
    for (int s = 0; s < 4; ++s) {
        if (!UsesSeries(kind, s))
            continue;
        // Text, icon, bitmap and polyline drawings stop when their first series has no room. For
        // the other kinds only the series that is too short is left out.
        if (!hasSeries(s)) {
            if (s == 0 && (kind == DRAW_TEXT || kind == DRAW_ICON || kind == DRAW_BMP || kind == DRAW_POLYLINE))
                return;
            continue;
        }
        CKtIndexExpression* arg = args[s + 1];
        double* out = series[s].As<double>();
        CKtIndexCalcContext ctx = fresh();
        for (ctx.barIndex = first; ctx.barIndex < end; ++ctx.barIndex) {
            // Where the condition fails the stored value is left as it was, so a reader must
            // consult the mask first. A missing argument gives 0.
            if (everyBar || MaskBit(ctx.barIndex))
                out[ctx.barIndex] = arg ? arg->Evaluate(&ctx) : 0.0;
        }
    }
}

// Binds the arguments of this drawing and of every later one in the list; an unused argument slot
// is null and is passed over.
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
