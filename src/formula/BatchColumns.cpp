// Batches: the calls of one function that has a batch form, in a line and
// in the later lines that read only settled lines, worked out in one pass
// over the bars. Valid within one SharedSeriesPass, over the line's bars.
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

namespace kt_columns {

struct BatchMember {
    const CKtIndexFunction* call;
    int item;   // its item in the expression, -1 for a call of a later line
    bool share;
    double* out;
};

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

struct BatchLists {
    std::vector<BatchMember> group;
    std::vector<CKtIndexFunctionParam*> args;
    std::vector<double*> outs;
};

} // namespace kt_columns


// Calls of one function that has a batch form are worked out together, so
// that their passes over the bars become one. While lines share their
// columns, the same calls of the lines still to come join in when they read
// only lines already calculated: their columns wait for those lines.
void CKtIndexExpression::EvaluateBatches(const CKtIndexCalcContext* ctx, uint32_t from, uint32_t to, double* target,
                                         std::vector<KtSeries>& ready)
{
    KeptLists<BatchLists> kept;
    std::vector<BatchMember>& group = (*kept).group;
    std::vector<CKtIndexFunctionParam*>& args = (*kept).args;
    std::vector<double*>& outs = (*kept).outs;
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
