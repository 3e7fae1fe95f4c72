// Lines whose windows (MA, STD, SUM ...) are combined block by block right
// behind their values, and running windows over arguments worked out a block
// at a time. Valid over the line's own bars from bar 0, within one
// SharedSeriesPass; over unstamped bars only where the columns say so.
#include "formula/SeriesColumns.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <optional>
#include <type_traits>

#include "formula/BuiltinFunctions.h"
#include "formula/FunctionSupport.h"
#include "formula/KtBarStamp.h"
#include "formula/KtIndex.h"

using namespace kt_columns;

namespace kt_columns {
bool ReadFromRecords(const CKtIndexCalcContext* ctx, int price, uint32_t n, uint32_t to);
int PriceFromRecords(const CKtIndexExpression* e, const CKtIndexCalcContext* ctx, uint32_t n, uint32_t to);
} // namespace kt_columns

// A line whose calls all go over each window afresh (BOLL's STD, WR's HHV
// and LLV), with bar prices beside them, is combined block by block right
// behind their values, and so are the later lines made of the same calls,
// numbers, prices and lines already worked out: the calls' columns then live
// a block long, in the caches, instead of going out to memory and back for
// every line that reads them. The windows' figures are the column form's, to
// the bit. Over a few thousand bars the whole columns stay in the caches even
// after other work, and combining them whole costs less than block by block.
bool CKtIndexExpression::EvaluateWindowBlocks(const CKtIndexCalcContext* ctx, uint32_t from, uint32_t to,
                                              double* target)
{
    constexpr uint32_t kCachedBars = 16384;
    constexpr int kKeptColumn = -2;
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
        std::vector<int> members;   // of each item, its call in `calls`, kKeptColumn, or -1
        std::vector<KtSeries> ready;
    };
    std::vector<WindowCall> calls;
    // Whether line e (own, or a later one reading lines up to own) is made of
    // window calls, numbers and lines worked out before it; its calls join.
    auto fits = [&](CKtIndexExpression* e, int lastLine, BlockLine* l) {
        std::vector<WindowCall> joined = calls;
        bool windows = false;
        for (uint32_t i = 0; i < e->count; ++i) {
            const CKtIndexPostfixItem& item = e->items[i];
            if (item.kind == ITEM_FUNCTION) {
                const CKtIndexFunction* call = CallAt(e, i);
                if (call && (PriceOf(call) >= 0 || (call->impl == FnVol && !call->args))) {
                    l->members[i] = kKeptColumn;
                    continue;
                }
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
                windows = true;
            } else if (item.kind == ITEM_LINE) {
                if (item.index < 0 || item.index > lastLine)
                    return false;
            } else if (item.kind != ITEM_OPERATOR && item.kind != ITEM_NUMBER && item.kind != ITEM_PARAM) {
                return false;
            }
        }
        if (!windows)
            return false;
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

    // Over stamped bars whose kept columns were not made since the stamp
    // moved, every bar price the lines and windows read comes from the bar
    // records a block at a time (BlockPrice), all of them in one read of each
    // record: comparing the kept columns first would be a pass of its own
    // over the records. Else a bar price or the volume is its kept column.
    std::vector<int> recordPrices(calls.size(), -1);
    bool fromRecords = true;
    for (size_t k = 0; k < calls.size(); ++k)
        fromRecords =
            fromRecords && (recordPrices[k] = PriceFromRecords(calls[k].call->args, ctx, calls[k].n, to)) >= 0;
    for (BlockLine& l : lines)
        for (uint32_t i = 0; i < l.e->count; ++i)
            if (l.members[i] == kKeptColumn) {
                const CKtIndexFunction* call = CallAt(l.e, i);
                fromRecords = fromRecords && ReadFromRecords(ctx, PriceOf(call), 0, to);
            }
    for (BlockLine& l : lines)
        for (uint32_t i = 0; i < l.e->count && !fromRecords; ++i)
            if (l.members[i] == kKeptColumn) {
                const CKtIndexFunction* call = CallAt(l.e, i);
                const double* column =
                    PriceOf(call) >= 0 ? MakePriceColumns(call, ctx, 0, to) : KeptVolumeColumn(ctx, to);
                if (!column)
                    return false;
                l.ready[i] = KtSeries{column, 0, 0};
            }

    SeriesScratchMark mark;
    // A block of prices read from the records carries the window's bars
    // before it: a longer block makes fewer of them again.
    const uint32_t blockBars = fromRecords ? 1024 : 256;
    std::vector<const double*> x(calls.size());
    for (size_t k = 0; k < calls.size(); ++k) {
        const CKtIndexFunction* call = calls[k].call;
        if (!fromRecords)
            x[k] = SeriesData(call->args->EvaluateSeries(ctx, 0, to), 0, to);
        calls[k].out = TakeSeriesScratch(blockBars);
    }
    for (uint32_t b0 = 0; b0 < to; b0 += blockBars) {
        const uint32_t b1 = std::min(b0 + blockBars, to);
        std::optional<SeriesBlockScope> unshared;
        std::optional<BlockPriceScope> prices;
        if (fromRecords) {
            unshared.emplace();
            prices.emplace();
        }
        // A price the kept column holds already (another calculation made it
        // since) is read from there.
        auto priceAt = [&](int which, const CKtIndexFunction* call) {
            const double* block = BlockPrice(ctx, which, b0, b1);
            return block ? block - ptrdiff_t(b0) : MakePriceColumns(call, ctx, 0, to);
        };
        for (size_t k = 0; k < calls.size(); ++k) {
            const double* at = fromRecords ? priceAt(recordPrices[k], CallAt(calls[k].call->args, 0)) : x[k];
            FreshWindowValues(calls[k].call->impl, at, calls[k].n, b0, b1, calls[k].out);
        }
        for (BlockLine& l : lines) {
            for (uint32_t i = 0; i < l.e->count; ++i)
                if (l.members[i] >= 0)
                    l.ready[i] = KtSeries{calls[l.members[i]].out, b0, 0};
                else if (fromRecords && l.members[i] == kKeptColumn)
                    l.ready[i] = KtSeries{priceAt(PriceOf(CallAt(l.e, i)), CallAt(l.e, i)), 0, 0};
            l.e->CombineBlock(ctx, b0, b1, l.values, l.ready);
        }
    }
    for (size_t k = 1; k < lines.size(); ++k)
        sharedPass.doneLines.push_back(lines[k].index);
    return true;
}

namespace kt_columns {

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

} // namespace kt_columns

namespace kt_columns {

// Whether a window of n bars (0: no window) over a bar price reads it best
// a block at a time from the bar records (BlockPrice): its kept column is not
// made since the stamp moved, and the n bars before a block lie in the
// block's pad.
bool ReadFromRecords(const CKtIndexCalcContext* ctx, int price, uint32_t n, uint32_t to)
{
    return price >= 0 && n <= kKeptPad && ctx->bars && ctx->priceDivisor && KtBarStamp::Of(ctx->bars) != 0
           && !KeptPriceMade(ctx, price, to);
}

// The bar price that an expression is alone, when it is read so; else -1.
int PriceFromRecords(const CKtIndexExpression* e, const CKtIndexCalcContext* ctx, uint32_t n, uint32_t to)
{
    const CKtIndexFunction* call = e->count == 1 ? CallAt(e, 0) : nullptr;
    const int price = call ? PriceOf(call) : -1;
    return ReadFromRecords(ctx, price, n, to) ? price : -1;
}

// The same of the volume: kBlockVolume when the expression is the volume
// alone and its kept column is not made since the stamp moved.
int PriceOrVolumeFromRecords(const CKtIndexExpression* e, const CKtIndexCalcContext* ctx, uint32_t n, uint32_t to)
{
    const CKtIndexFunction* call = e->count == 1 ? CallAt(e, 0) : nullptr;
    if (call && call->impl == FnVol && !call->args)
        return n <= kKeptPad && ctx->bars && KtBarStamp::Of(ctx->bars) != 0 && !KeptVolumeMade(ctx, to)
                   ? kBlockVolume
                   : -1;
    return PriceFromRecords(e, ctx, n, to);
}

// A bar price or the volume (kBlockVolume) of bars from..to-1 from the
// records, data[bar - from] with the pad before it; none where its kept
// column is to be read.
const double* BlockFromRecords(const CKtIndexCalcContext* ctx, int which, uint32_t from, uint32_t to)
{
    return which == kBlockVolume ? BlockVolume(ctx, from, to) : BlockPrice(ctx, which, from, to);
}

// Whether a line is a bar price or the volume alone: a copy of its column.
bool CopiesColumn(const CKtIndexExpression* e)
{
    const CKtIndexFunction* call = e->count == 1 ? CallAt(e, 0) : nullptr;
    return call && (PriceOf(call) >= 0 || (call->impl == FnVol && !call->args));
}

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
// form applies the number: a loop of its own for each operator, called a
// few bars at a time, with nothing to decide in it.
KT_VECTORIZE void ApplyNumber(const AppliedNumber& a, double* v, uint32_t count)
{
    const double c = a.number;
    switch (a.op) {
    case OP_MUL:
        for (uint32_t i = 0; i < count; ++i)
            v[i] = v[i] * c;
        break;
    case OP_ADD:
        for (uint32_t i = 0; i < count; ++i)
            v[i] = v[i] + c;
        break;
    case OP_SUB:
        for (uint32_t i = 0; i < count; ++i)
            v[i] = v[i] - c;
        break;
    default:   // OP_DIV: by zero gives the zero
        if (c == 0)
            std::fill(v, v + count, c);
        else
            for (uint32_t i = 0; i < count; ++i)
                v[i] = v[i] / c;
        break;
    }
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

// A line that is two windows of the loop and an operator (DMA's DIF):
// out[j] = a[j] op b[j], made a few bars behind their chains as the applied
// numbers are.
struct PairedWindows {
    const double* a;
    const double* b;
    double* out;
    uint8_t op;
    bool fused = false;   // a sum or difference of the loop's first two windows
};

KT_VECTORIZE void CombinePaired(const PairedWindows& p, uint32_t j0, uint32_t j1)
{
    const double *a = p.a, *b = p.b;
    double* out = p.out;
    switch (p.op) {
    case OP_MUL:
        for (uint32_t j = j0; j < j1; ++j)
            out[j] = a[j] * b[j];
        break;
    case OP_ADD:
        for (uint32_t j = j0; j < j1; ++j)
            out[j] = a[j] + b[j];
        break;
    case OP_SUB:
        for (uint32_t j = j0; j < j1; ++j)
            out[j] = a[j] - b[j];
        break;
    default:
        for (uint32_t j = j0; j < j1; ++j)
            out[j] = Combine(OP_DIV, a[j], b[j]);
        break;
    }
}

// Fused: paired[0] is the sum or difference of windows 0 and 1 of the loop,
// made in the loop from their figures; their own columns are then not
// written, as nothing but that line reads them.
template <int K, bool Applies, bool Beside, bool Fused>
void PlainStepsSideBySide(const PlainWindowSteps* w, uint32_t count, const std::vector<PairedWindows>& paired,
                          const BlockAhead* ahead)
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
    double started[K];
    for (int k = 0; k < K; ++k)
        started[k] = figure[k];
    const std::span<const PairedWindows> rest(paired.data() + (Fused ? 1 : 0), paired.size() - (Fused ? 1 : 0));
    double* const pairOut = Fused ? paired[0].out : nullptr;
    const double pairSign = Fused && paired[0].op == OP_SUB ? -1.0 : 1.0;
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
            double figured[K];
            _Pragma("GCC unroll 4") for (int k = 0; k < K; ++k) {
                figure[k] -= leaving[k];
                figure[k] += entering[k];
                figured[k] = figure[k] * scale[k];
                if (!Fused || k >= 2)
                    out[k][j] = figured[k];
            }
            // x - y is x + (-y) to the bit, and -1 times y is -y.
            if constexpr (Fused)
                pairOut[j] = figured[0] + pairSign * figured[1];
            if constexpr (Beside)
                ahead->At(j);
        }
        if constexpr (Applies)
            for (int k = 0; k < K; ++k)
                for (size_t a = 0; a < applies[k]; ++a)
                    ApplyNumber(applied[k][a], out[k] + j0, j1 - j0);
        for (const PairedWindows& p : rest)
            CombinePaired(p, j0, j1);
    }
    for (int k = 0; k < K; ++k)
        *w[k].figure = figure[k];
    if (std::all_of(figure, figure + K, [](double f) { return std::isfinite(f); }))   // once not finite it stays so
        return;
    // A value that is not finite left a window: the block again, its sum
    // added afresh at such a bar (FreshWindowSum).
    for (int k = 0; k < K; ++k) {
        const uint32_t n = uint32_t(in[k] - old[k]);
        double f = started[k];
        for (uint32_t j = 0; j < count; ++j) {
            f = std::isfinite(old[k][j]) ? f - old[k][j] + in[k][j] : FreshWindowSum<double>(in[k] + j, n);
            out[k][j] = f * scale[k];
        }
        *w[k].figure = f;
        if constexpr (Applies)
            for (size_t a = 0; a < applies[k]; ++a)
                ApplyNumber(applied[k][a], out[k], count);
    }
    for (const PairedWindows& p : paired)
        CombinePaired(p, 0, count);
}

template <bool Applies, bool Beside>
void StepPlainWindowsOf(const PlainWindowSteps* w, size_t windows, uint32_t count,
                        const std::vector<PairedWindows>& paired, const BlockAhead* ahead)
{
    const bool fused = windows >= 2 && !paired.empty() && paired[0].fused;
    switch (windows) {
    case 1: return PlainStepsSideBySide<1, Applies, Beside, false>(w, count, paired, ahead);
    case 2:
        return fused ? PlainStepsSideBySide<2, Applies, Beside, true>(w, count, paired, ahead)
                     : PlainStepsSideBySide<2, Applies, Beside, false>(w, count, paired, ahead);
    case 3:
        return fused ? PlainStepsSideBySide<3, Applies, Beside, true>(w, count, paired, ahead)
                     : PlainStepsSideBySide<3, Applies, Beside, false>(w, count, paired, ahead);
    default:
        return fused ? PlainStepsSideBySide<4, Applies, Beside, true>(w, count, paired, ahead)
                     : PlainStepsSideBySide<4, Applies, Beside, false>(w, count, paired, ahead);
    }
}

// Up to four windows to a loop: more would not keep their figures and
// columns in the registers. Paired windows are of one loop (at most four).
// The block made ahead (if any) goes beside the first loop's chains.
void StepPlainWindows(const PlainWindowSteps* w, size_t windows, uint32_t count,
                      const std::vector<PairedWindows>& paired, const BlockAhead* ahead = nullptr)
{
    static const std::vector<PairedWindows> none;
    for (; windows > 0; w += 4, windows -= std::min<size_t>(windows, 4), ahead = nullptr) {
        const size_t some = std::min<size_t>(windows, 4);
        const bool applies = std::any_of(w, w + some, [](const PlainWindowSteps& s) { return s.applied; });
        const std::vector<PairedWindows>& pairs = windows <= 4 ? paired : none;
        if (applies && ahead)
            StepPlainWindowsOf<true, true>(w, some, count, pairs, ahead);
        else if (applies)
            StepPlainWindowsOf<true, false>(w, some, count, pairs, ahead);
        else if (ahead)
            StepPlainWindowsOf<false, true>(w, some, count, pairs, ahead);
        else
            StepPlainWindowsOf<false, false>(w, some, count, pairs, ahead);
    }
}

} // namespace kt_columns

namespace kt_columns {

// The most bars before a bar at which e, worked out at that bar, reads line
// `index`: through REFs of a constant n, windows of a constant N and
// barwise calls. -1 where it does not read the line, -2 where a call reads
// it from further back than that.
int LineReach(const CKtIndexExpression* e, int index, const CKtIndexCalcContext* ctx)
{
    int reach = -1;
    for (uint32_t i = 0; i < e->count; ++i) {
        if (e->items[i].kind == ITEM_LINE && e->items[i].index == index)
            reach = std::max(reach, 0);
        const CKtIndexFunction* call = CallAt(e, i);
        if (!call)
            continue;
        for (const CKtIndexFunctionParam* arg = call->args; arg; arg = arg->next) {
            const int inner = LineReach(arg, index, ctx);
            if (inner == -2)
                return -2;
            if (inner < 0)
                continue;
            uint32_t n = 0;
            double offset;
            if (arg != call->args) {
                if (!BarwiseCall(call, ctx))
                    return -2;
            } else if (call->impl == FnRef) {
                if (!BarwiseCall(call, ctx) || !call->args->next->IsConstant(ctx, &offset) || !(offset >= 0)
                    || offset > kArgumentBlock)
                    return -2;
                n = uint32_t(offset);
            } else if ((call->impl == FnSum || call->impl == FnCount || call->impl == FnMa)
                       && (n = ConstantCount(ctx, call->args, 1024))) {
                // The running windows of the blocks: the value leaving is n bars back.
            } else if (!BarwiseCall(call, ctx)) {
                return -2;
            }
            reach = std::max(reach, inner + int(n));
        }
    }
    return reach;
}

// Whether line `index` may live in a block's scratch: no one sees it, no
// drawing reads it, and every line that does is of the blocks (behindOf:
// how many blocks behind it, -1 for none) and reads it less than a block
// back. *behind and *reach say how far they read.
template <class BehindOf>
bool ScratchWorthy(const CKtIndexCalcContext* ctx, int index, uint32_t to, uint32_t* behind, uint32_t* reach,
                   BehindOf behindOf)
{
    // Its slots must hold fewer bars than its column, by a block at least.
    auto fewer = [&](uint32_t b, uint32_t r) { return uint64_t(b + 2) * (kArgumentBlock + r + 2) <= to; };
    const CKtIndex* indicator = ctx->indicator;
    if ((indicator->GetLine(index)->flags & LINE_DRAWN) || !fewer(0, 0))
        return false;
    *behind = *reach = 0;
    for (int at = index + 1; const CKtIndexVariable* reader = indicator->GetLine(at); ++at) {
        const int r = reader->expression ? LineReach(reader->expression, index, ctx) : -1;
        if (r == -1)
            continue;
        const int b = behindOf(at);
        if (r == -2 || b < 0 || uint32_t(r) + 2 > kArgumentBlock)
            return false;
        *reach = std::max(*reach, uint32_t(r));
        *behind = std::max(*behind, uint32_t(b));
    }
    if (!fewer(*behind, *reach) || ReadByEarlierLine(indicator, index))
        return false;
    for (const CKtIndexDraw* draw = indicator->draws; draw; draw = draw->next)
        for (const CKtIndexExpression* arg : draw->args)
            if (arg && ReadsLine(arg, index))
                return false;
    return true;
}

} // namespace kt_columns

// What the running blocks of a line work out from the formula, the
// parameter values and the bar count alone: the lines that join, their
// windows and the lines that live in scratch. A chart calculates the same
// indicator again at every quote; what depends on the bars and the kept
// columns (a window's steps, whether its X is read from the records) is
// worked out again at every calculation and must come out as it did.
struct RunningBlocksPlan {
    struct Window {
        const CKtIndexFunction* call;
        uint32_t n;
        WindowSteps steps;
        const double* line;   // X when it is a line alone, else worked out a block at a time
        int lineIndex = -1;   // that line's
        // X when it is a bar price or the volume alone (kBlockVolume)
        // whose kept column the moved stamp left to compare: each block's
        // values from the bar records, with the pad before them as the bars
        // that leave the window.
        int price = -1;
        bool kept = false;   // X is the kept column of a bar price or the volume alone
        bool truths = false;   // X's block turned into its truths (COUNT)
        double* buffer = nullptr;   // then: the n bars before the block, and the block
        double* out = nullptr;   // the block at hand
        double* values = nullptr;   // of a line that is the window alone, written in place
        int valuesLine = -1;   // that line, or the applying one's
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
        bool paired = false;   // two windows and an operator, made with them (then `made`)
        bool made = false;
    };
    struct Scratch {
        size_t line;   // in lines
        uint32_t slots, pad;
    };
    uint64_t serial = 0;   // the indicator's planSerial it holds under; 0 for none
    uint32_t to = 0;
    int own = -1;
    bool chained = false;   // a later line reads one of the blocks
    bool scratchMade = false;
    bool busy = false;   // in use by a calculation further up
    std::vector<Window> windows;
    std::vector<BlockLine> lines;
    std::vector<Scratch> scratch;
    // The blocks' working lists, kept with their room: a cold calculation
    // then finds them without the heap's walks.
    std::vector<Window*> group, rest;
    std::vector<PlainWindowSteps> plain;
    std::vector<PairedWindows> pairs;
};

void RunningBlocksPlanDeleter::operator()(RunningBlocksPlan* plan) const { delete plan; }

namespace {

// A line of the running blocks in block-sized scratch: a slot for each block
// still read, each with the bars before it that its readers reach back to.
// Its column keeps only the bars that a step to new bars reads back.
struct ScratchLine {
    RunningBlocksPlan::BlockLine* l;
    CKtIndexVariable* var;
    uint32_t slots, pad;
    double* data = nullptr;
    uint8_t* own = nullptr;
    // Block h's values by bar, the pad's bars before it included.
    double* At(uint32_t h) const
    {
        return data + size_t(h % slots) * (pad + kArgumentBlock) + pad - ptrdiff_t(h) * kArgumentBlock;
    }
};

} // namespace

namespace {

// A kept plan made again for this calculation: the lines' and windows'
// columns where they are now, the windows' steps anew. False where a
// window's X would now be read otherwise than the plan has it.
bool RenewPlan(RunningBlocksPlan& plan, const CKtIndexCalcContext* ctx, double* target)
{
    auto valuesOf = [&](int index) {
        return index == plan.own ? target : ctx->indicator->GetLine(index)->values.As<double>();
    };
    for (RunningBlocksPlan::Window& w : plan.windows) {
        if (w.lineIndex >= 0) {
            w.line = ctx->indicator->GetLine(w.lineIndex)->values.As<double>();
        } else {
            const int price = PriceOrVolumeFromRecords(w.call->args, ctx, w.n, plan.to);
            if (price != w.price)
                return false;
            w.line = price < 0 ? KeptColumnAlone(w.call->args, ctx, plan.to) : nullptr;
            if ((w.line != nullptr) != w.kept)
                return false;
        }
        uint32_t n = 0;
        w.steps = RunningWindowSteps(w.call, ctx, &n, w.truths);
        if (!w.steps || n != w.n)
            return false;
        if (w.valuesLine >= 0)
            (w.values ? w.values : w.applying) = valuesOf(w.valuesLine);
        w.buffer = w.out = nullptr;
        w.at = nullptr;
        w.made = false;
        w.figure = nullptr;
    }
    for (RunningBlocksPlan::BlockLine& l : plan.lines) {
        l.values = valuesOf(l.index);
        std::fill(l.ready.begin(), l.ready.end(), KtSeries{});
        l.made = false;
    }
    return true;
}

// Works out which lines join the running blocks of line `own` (self) and
// their windows, into plan; false where the line itself does not join, and
// then *forGood where its formula alone keeps it out. The plan holds (its
// serial set) unless a line was left out for the columns it finds in this
// calculation.
bool PlanRunningBlocks(RunningBlocksPlan& plan, CKtIndexExpression* self, const CKtIndexCalcContext* ctx, int own,
                       uint32_t to, double* target, bool* forGood)
{
    using Window = RunningBlocksPlan::Window;
    using BlockLine = RunningBlocksPlan::BlockLine;
    const uint64_t serial = ctx->indicator->planSerial;
    plan.serial = 0;
    plan.to = to;
    plan.own = own;
    plan.chained = plan.scratchMade = false;
    plan.windows.clear();
    plan.lines.clear();
    plan.scratch.clear();
    std::vector<Window>& windows = plan.windows;
    std::vector<BlockLine>& lines = plan.lines;
    bool perCalculation = false;
    std::vector<int> inBlocks;
    // Room for every call of the lines that may join: no window is moved.
    size_t calls = 0, later = 0;
    for (int index = own; const CKtIndexVariable* line = ctx->indicator->GetLine(index); ++index, ++later)
        calls += line->expression ? line->expression->count : 0;
    windows.reserve(calls);
    lines.reserve(later);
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
            } else if ((w.steps = RunningWindowSteps(call, ctx, &w.n))) {
                const int x = SoleLine(call->args);
                if (x >= 0) {
                    w.line = ctx->indicator->GetLine(x)->values.As<double>();
                    w.lineIndex = x;
                } else if ((w.price = PriceOrVolumeFromRecords(call->args, ctx, w.n, to)) >= 0)
                    w.line = nullptr;
                else if (!(w.line = KeptColumnAlone(call->args, ctx, to)) && !call->args->BlockwiseColumns(ctx)) {
                    perCalculation = true;
                    return false;
                }
                w.kept = w.lineIndex < 0 && w.line;
                // X worked out here may be turned into its truths for a COUNT.
                w.truths = !w.line && w.price < 0 && call->impl == FnCount;
                if (w.truths)
                    w.steps = RunningWindowSteps(call, ctx, &w.n, true);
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
            if (w.values || w.applying)
                w.valuesLine = l->index;
            windows.push_back(std::move(w));
        }
        return true;
    };
    // Whether a line that fits is two of its windows and an operator.
    auto paired = [](const BlockLine& l) {
        const CKtIndexPostfixItem* items = l.e->items;
        return l.e->count == 3 && l.windows[0] >= 0 && l.windows[1] >= 0 && l.windows[0] != l.windows[1]
               && items[2].kind == ITEM_OPERATOR && items[2].op >= OP_MUL && items[2].op <= OP_SUB;
    };
    lines.push_back({own, self, target, std::vector<int>(self->count, -1), std::vector<KtSeries>(self->count)});
    // The line itself may have no window of its own when a later one smooths
    // it (MTM's mean): its block is then still in the caches for that window.
    if (!fits(self, &lines[0])) {
        *forGood = !perCalculation;
        return false;
    }
    lines[0].paired = paired(lines[0]);
    inBlocks.push_back(own);
    bool& chained = plan.chained;
    for (int index = own + 1; CKtIndexVariable* line = ctx->indicator->GetLine(index); ++index) {
        CKtIndexExpression* e = line->expression;
        if (!e || !IsDoubleStyle(line->style) || line->values.Size() < size_t(to) * sizeof(double)
            || ReadByEarlierLine(ctx->indicator, index))
            continue;
        BlockLine l{index, e, line->values.As<double>(), std::vector<int>(e->count, -1),
                    std::vector<KtSeries>(e->count)};
        if (!fits(e, &l))
            continue;
        l.paired = paired(l);
        chained = chained || std::any_of(inBlocks.begin(), inBlocks.end(), [&](int b) { return ReadsLine(e, b); });
        lines.push_back(std::move(l));
        inBlocks.push_back(index);
    }
    plan.serial = perCalculation ? 0 : serial;
    return true;
}

} // namespace

// A line made of running windows (SUM, COUNT, MA of a constant N), numbers,
// bar prices and lines, with the later lines made the same way that read it
// (DMI's nine, PSY's mean) or stand beside it (BIAS's three): all are worked
// out a block of bars at a time, each window's figure carried from block to
// block with the additions of its whole column, so that what a window or a
// line writes is read next from the caches rather than from memory. A window
// over lines of these blocks goes a block behind them (its lines with it), so
// that every window's chain of additions runs beside the others'. Unstamped
// bars would compare their kept columns at every block, and few bars are in
// the caches anyway.
bool CKtIndexExpression::EvaluateRunningBlocks(const CKtIndexCalcContext* ctx, uint32_t from, uint32_t to,
                                               double* target)
{
    if (from != 0 || !target || to <= kArgumentBlock || !IsLineOwn(this, ctx, from, to) || !KeptColumnsTrusted(ctx))
        return false;
    const int own = sharedPass.line;
    using Window = RunningBlocksPlan::Window;
    using BlockLine = RunningBlocksPlan::BlockLine;
    const uint64_t serial = ctx->indicator->planSerial;
    if (serial != 0 && runningTurnedAway_ == uint32_t(serial))
        return false;
    // A line keeps a plan once its lines have joined the blocks: one the
    // blocks turn away leaves nothing behind on the heap.
    std::optional<RunningBlocksPlan> fresh;
    RunningBlocksPlan* plan = runningPlan_ && !runningPlan_->busy ? runningPlan_.get() : &fresh.emplace();
    const bool kept = serial != 0 && plan->serial == serial && plan->to == to && plan->own == own
                      && RenewPlan(*plan, ctx, target);
    if (bool forGood = false; !kept && !PlanRunningBlocks(*plan, this, ctx, own, to, target, &forGood)) {
        if (forGood)
            runningTurnedAway_ = uint32_t(serial);
        return false;
    }
    if (fresh && !runningPlan_) {
        runningPlan_.reset(new RunningBlocksPlan(std::move(*fresh)));
        plan = runningPlan_.get();
    }
    // Lines side by side that read none of the others and are their windows
    // alone (MA's four) gain nothing here: their windows go in lockstep on
    // the column path. A window the line works on further (BIAS's means)
    // would go out to memory whole and come back for that.
    const bool worked = std::any_of(plan->windows.begin(), plan->windows.end(),
                                    [](const Window& w) { return !w.values && !w.applying; });
    // A line that is the bar price or the volume its windows read from the
    // records (VOL's own) is copied from their block in the caches, not in a
    // pass of its own over the kept column after the pass that compares it.
    // While that column and the records fit in the caches beside the lines,
    // the passes cost less than the blocks.
    constexpr uint32_t kCachedBars = 32768;
    const bool copied =
        to >= kCachedBars
        && std::any_of(plan->lines.begin(), plan->lines.end(), [](const BlockLine& l) { return CopiesColumn(l.e); })
        && std::any_of(plan->windows.begin(), plan->windows.end(), [](const Window& w) { return w.price >= 0; });
    if (!(plan->chained || worked || copied) || plan->windows.empty())
        return false;
    std::vector<Window>& windows = plan->windows;
    std::vector<BlockLine>& lines = plan->lines;
    plan->busy = true;
    struct Release {
        RunningBlocksPlan& plan;
        ~Release() { plan.busy = false; }
    } release{*plan};

    SeriesScratchMark mark;
    BlockAheadScope readAhead;
    // A line no one sees (:=) that only these blocks read, a few blocks
    // behind it at most, lives in block-sized scratch (ScratchLine).
    if (!plan->scratchMade) {
        for (size_t k = 0; k < lines.size(); ++k)
            if (uint32_t behind, reach; ScratchWorthy(ctx, lines[k].index, to, &behind, &reach, [&](int index) {
                    auto in =
                        std::find_if(lines.begin(), lines.end(), [&](const BlockLine& b) { return b.index == index; });
                    return in == lines.end() ? -1 : int(in->lag - lines[k].lag);
                }))
                plan->scratch.push_back({k, behind + 1, reach + 2});
        plan->scratchMade = true;
    }
    KeptLists<std::vector<ScratchLine>> scratchList;
    std::vector<ScratchLine>& scratch = *scratchList;
    scratch.clear();
    for (const RunningBlocksPlan::Scratch& s : plan->scratch)
        scratch.push_back({&lines[s.line], ctx->indicator->GetLine(lines[s.line].index), s.slots, s.pad});
    for (ScratchLine& s : scratch) {
        s.data = TakeSeriesScratch(size_t(s.slots) * (s.pad + kArgumentBlock));
        s.own = s.var->values.Data();
    }
    struct PutBack {
        std::vector<ScratchLine>& scratch;
        ~PutBack()
        {
            for (ScratchLine& s : scratch)
                s.var->values.Lend(s.own);
        }
    } putBack{scratch};
    // The windows' columns from one piece of scratch, each a few cache lines
    // further into its page than the one before: columns whose bars lie at
    // the same place in their pages make the processor take a load for one
    // of a store to another.
    constexpr size_t kStagger = 24;
    size_t room = 0;
    for (const Window& w : windows)
        room += (w.line || w.price >= 0 ? 0 : w.n + kArgumentBlock + kStagger)
                + (w.values ? 0 : kArgumentBlock + kStagger);
    double* piece = TakeSeriesScratch(room + 1);
    uint32_t lags = 0;
    for (Window& w : windows) {
        if (!w.line && w.price < 0) {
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
    std::vector<Window*>& group = plan->group;
    std::vector<Window*>& rest = plan->rest;
    std::vector<PlainWindowSteps>& plain = plan->plain;
    std::vector<PairedWindows>& pairs = plan->pairs;
    pairs.clear();
    for (uint32_t k = 0; k < blocks + lags; ++k) {
        // Each scratch line's block of this step, with the bars before it.
        for (ScratchLine& s : scratch) {
            uint32_t b0, b1;
            if (!blockAt(k, s.l->lag, &b0, &b1))
                continue;
            const uint32_t h = k - s.l->lag;
            if (h > 0)
                std::memcpy(s.At(h) + b0 - s.pad, s.At(h - 1) + b0 - s.pad, s.pad * sizeof(double));
            s.l->values = s.At(h);
            for (Window& w : windows)
                if (w.valuesLine == s.l->index)
                    (w.values ? w.values : w.applying) = s.l->values;
        }
        // Lines read from scratch as a reader `lag` blocks behind finds them.
        auto readAt = [&](uint32_t lag) {
            for (ScratchLine& s : scratch)
                if (k >= lag && lag >= s.l->lag && k - lag < blocks)
                    s.var->values.Lend(reinterpret_cast<uint8_t*>(s.At(k - lag)));
        };
        SeriesBlockScope unshared;
        BlockPriceScope prices;
        group.clear();
        rest.clear();
        plain.clear();
        for (Window& w : windows) {
            if (!blockAt(k, w.lag, &w.b0, &w.b1))
                continue;
            readAt(w.lag);
            if (w.lineIndex >= 0)
                w.line = ctx->indicator->GetLine(w.lineIndex)->values.As<double>();
            w.at = w.line;
            if (w.price >= 0) {
                // Made once for every window and line of the block that reads it.
                const double* block = BlockFromRecords(ctx, w.price, w.b0, w.b1);
                w.at = block ? block - ptrdiff_t(w.b0) : KeptColumnAlone(w.call->args, ctx, to);
            } else if (!w.at) {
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
            // An applying window's line is made here only where the loop
            // reaches its block's end; the bars before the loop's take the
            // numbers once their window has stepped them alone.
            w->made = w->applying && j1 == w->b1 - w->b0;
            double* out = w->made ? w->applying + w->b0 : w->out;
            if (j0 > 0) {
                w->steps.step(w->at, w->b0, w->b0 + j0, out - ptrdiff_t(w->b0));
                if (w->made)
                    for (const AppliedNumber& a : w->applied)
                        ApplyNumber(a, out, j0);
            }
            plain.push_back({w->at + w->b0 + j0, w->at + w->b0 + j0 - w->n, out + j0, w->figure, w->steps.scale,
                             w->made ? &w->applied : nullptr});
        }
        // A paired line is made with its windows where both step plainly
        // over its whole block.
        pairs.clear();
        for (BlockLine& l : lines) {
            l.made = false;
            if (!l.paired || plain.size() > 4 || j0 >= j1)
                continue;
            uint32_t b0, b1;
            if (!blockAt(k, l.lag, &b0, &b1) || j1 != b1 - b0)
                continue;
            // Its windows are of the loop, at its block: they go as far behind as it.
            const Window &a = windows[size_t(l.windows[0])], &b = windows[size_t(l.windows[1])];
            if (!a.figure || !b.figure || a.made || b.made)
                continue;
            pairs.push_back({a.out + j0, b.out + j0, l.values + b0 + j0, l.e->items[2].op});
            l.made = true;
        }
        // The first sum or difference is made in the loop, its windows first.
        if (!pairs.empty() && (pairs[0].op == OP_ADD || pairs[0].op == OP_SUB)) {
            auto slot = [&](const double* column) {
                return std::find_if(plain.begin(), plain.end(), [&](const PlainWindowSteps& s) { return s.out == column; });
            };
            if (slot(pairs[0].a) != plain.end() && slot(pairs[0].b) != plain.end()) {
                std::iter_swap(plain.begin(), slot(pairs[0].a));
                std::iter_swap(plain.begin() + 1, slot(pairs[0].b));
                pairs[0].fused = true;
            }
        }
        // The next block the run reads from the records is made beside
        // the windows' chains, which leave the processor's loads idle: over
        // bars whose records stay in the caches, a pass of its own costs
        // less than its place in their loop.
        BlockAhead ahead;
        const bool beside = to >= kCachedBars && !plain.empty() && PlanBlockAhead(ctx, to, j1 - j0, &ahead);
        StepPlainWindows(plain.data(), plain.size(), j1 - j0, pairs, beside ? &ahead : nullptr);
        if (beside)
            FinishBlockAhead(ahead);
        // The bars before the loop's, that its windows stepped alone (the
        // first block's, while a window fills).
        for (BlockLine& l : lines) {
            uint32_t b0, b1;
            if (!l.made || j0 == 0 || !blockAt(k, l.lag, &b0, &b1))
                continue;
            for (uint32_t i = 0; i < 2; ++i)
                l.ready[i] = KtSeries{windows[size_t(l.windows[i])].out, b0, 0};
            l.e->CombineBlock(ctx, b0, b0 + j0, l.values, l.ready);
        }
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
            // A line of nothing, "()", has no item and so no window.
            if (l.made || (!l.windows.empty() && l.windows[0] >= 0 && windows[size_t(l.windows[0])].made))
                continue;
            for (uint32_t i = 0; i < l.e->count; ++i)
                if (l.windows[i] >= 0)
                    l.ready[i] = KtSeries{windows[size_t(l.windows[i])].out, b0, 0};
            readAt(l.lag);
            l.e->CombineBlock(ctx, b0, b1, l.values, l.ready);
        }
    }
    for (ScratchLine& s : scratch) {
        const uint32_t tail = to - std::min(to, s.pad);
        std::memcpy(reinterpret_cast<double*>(s.own) + tail, s.At(blocks - 1) + tail, size_t(to - tail) * sizeof(double));
    }
    for (size_t k = 1; k < lines.size(); ++k)
        sharedPass.doneLines.push_back(lines[k].index);
    return true;
}
