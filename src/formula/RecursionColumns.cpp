// Recursions (EMA, SMA) with constant weights worked out in one loop: those
// of a line, those of later lines that read only settled lines, and those
// that smooth them again; and the pipelined form for lines that later lines
// smooth again. Valid over whole runs from bar 0 (or over later runs, whose
// columns are then taken from a run from bar 0), within one SharedSeriesPass.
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
bool MakesAny(const CKtIndexExpression* e, std::span<const CKtIndexFunction* const> calls)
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
    if (!call || call->impl != FnMa || !call->args || !call->args->next || call->args->next->next
        || !(*n = ConstantCount(ctx, call->args, 1024)))
        return -1;
    return SoleLine(call->args);
}

// Whether a line after `line`, not yet worked out, makes the call: else its
// column need not outlive the line.
bool MadeLater(const CKtIndexCalcContext* ctx, int line, const CKtIndexFunction* call)
{
    const CKtIndexFunction* const calls[] = {call};
    for (int index = line + 1; CKtIndexVariable* next = ctx->indicator->GetLine(index); ++index)
        if (next->expression && !LineDone(index) && MakesAny(next->expression, calls))
            return true;
    return false;
}

// The bar price that a recursion smooths, alone, when it is better read from
// the bars in the recursion's loop than from a kept column that would first
// have to be checked against them (bars without a stamp, or written since):
// its column is neither kept nor made.
const CKtIndexFunction* SmoothedBarPrice(const CKtIndexCalcContext* ctx, const CKtIndexFunction* call, uint32_t to)
{
    const CKtIndexFunction* x = call->args->count == 1 ? CallAt(call->args, 0) : nullptr;
    return x && PriceOf(x) >= 0 && ctx->priceDivisor && !KeptPriceCurrent(ctx, PriceOf(x))
                   && !FindShared(x, ctx, 0, to)
               ? x
               : nullptr;
}

// A member of a RecursionGraph: a call, its weights and where its X comes
// from; the rest is set anew by each run.
struct RecursionNode {
    const CKtIndexFunction* call;
    RecursionFactors f;
    bool zeros;
    int input;   // the member whose values are X, else -1
    bool share = false;
    bool transient = false;
    double* out = nullptr;
};

// A member as RecursionGraph::RunBlocks steps it.
struct BlockStep {
    int node;          // -1: the price
    int input;         // the step whose values are X, else -1
    const double* x;   // else X's column, bars 0 on (or a zeros node's)
    bool xTransient;
    bool xMadeHere = false;   // x holds the bars from argsFrom on
};

// RunBlocks' lists, kept (KeptLists): a cold calculation then finds them
// without the heap's walks.
struct BlockStepLists {
    std::vector<BlockStep> steps;
    std::vector<int> stepOf;
    std::vector<LinearRecursion> r;
};

// A later line worked out in the blocks of an earlier line's recursions.
struct BlockedLine {
    CKtIndexExpression* e;
    double* values;
    std::vector<int> members;
    std::vector<KtSeries> ready;
    std::vector<KtSeries> shifted;   // REF(line, n) of each item: the line's values, base n
};

// Those lines, the first `count` in use, and the lines whose values each
// block has when later lines read them; kept (KeptLists) with their room.
struct BlockedLines {
    std::vector<BlockedLine> lines;
    size_t count = 0;
    std::vector<int> inBlocks;
};

// The recursions of a line worked out in one loop over the bars: the calls at
// the top of its expression, those at the top of later lines that read only
// settled lines, and every recursion such a call smooths again (DEMA's
// EMA(EMA(C,N),N) reads EMA(C,N) of the same loop). Each distinct call is one
// member, whatever number of times the formula names it.
class RecursionGraph {
public:
    // The members go into `nodes`, or are those a graph of the same calls
    // left there.
    RecursionGraph(const CKtIndexCalcContext* ctx, uint32_t from, uint32_t to, std::vector<RecursionNode>& nodes)
        : ctx_(ctx), from_(from), to_(to), nodes_(nodes)
    {
    }

    // A call and the chain of recursions under it; false when a recursion of
    // the chain has no constant weights.
    bool AddChain(const CKtIndexFunction* call, std::vector<const CKtIndexFunction*>& chain) const
    {
        for (; call; call = SoleRecursion(call->args)) {
            if (!chain.empty() && FindShared(call, ctx_, 0, to_)) {
                sawShared_ = true;
                break;   // its column is there: read as X
            }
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
    // Whether a column of the pass stood for a recursion of a chain.
    bool SawShared() const { return sawShared_; }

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

    // A line that is two members joined by +, - or *, the first perhaps times
    // a number: member a scale op member b, into out from bar 0. With rate,
    // instead member a's change against the bar before over it, times scale.
    struct Join {
        int a = -1, b = -1;
        uint8_t op = 0;
        double scale = 1;
        double* out = nullptr;
        bool rate = false;
    };

    // As Run, block after block, combine(b0, b1) following each block: the
    // line's own expression is then worked out while the block is in the
    // processor's cache, and a member that no later line reads keeps only
    // the block at hand (BlockColumn). A join is made in the members' loop
    // when they step there side by side: combine(b0, b1, joined) then leaves
    // its line alone.
    template <class CombineBlock>
    void RunBlocks(const CKtIndexFunction* directCall, double* direct, const Join& join, CombineBlock combine)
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
        using Step = BlockStep;
        KeptLists<BlockStepLists> lists;
        std::vector<Step>& steps = (*lists).steps;
        std::vector<int>& stepOf = (*lists).stepOf;
        steps.clear();
        stepOf.assign(nodes_.size(), -1);
        std::vector<BlockArg> blockArgs;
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
            else if (to_ > kChunkedArgumentsFrom && n.call->args->BlockwiseColumns(ctx_))
                step = {int(k), -1, BlockArgument(n.call->args, blockArgs), false, true};
            else
                step.x = SeriesData(n.call->args->EvaluateSeries(ctx_, 0, to_), 0, to_);
            stepOf[k] = int(steps.size());
            steps.push_back(step);
        }
        // Arguments worked out a few blocks at a time, each price of those
        // bars divided once for all of them.
        uint32_t argsFrom = 0;
        auto argumentBlocks = [&](uint32_t c0) {
            BlockPriceScope prices;
            argsFrom = c0;
            for (const BlockArg& a : blockArgs)
                ArgumentBlock(ctx_, a.x, c0, std::min(c0 + kArgumentBlock, to_), a.values);
        };
        if (!blockArgs.empty())
            argumentBlocks(0);
        auto out = [&](const Step& step) { return step.node < 0 ? priceOut : nodes_[size_t(step.node)].out; };
        auto transient = [&](const Step& step) {
            return step.node < 0 ? priceTransient : nodes_[size_t(step.node)].transient;
        };
        // A column at bar `bar` of the block from b0.
        auto at = [&](double* column, bool inBlock, uint32_t b0, uint32_t bar) {
            return column + (inBlock ? bar - b0 : bar);
        };
        // The joined members are the first two after the price, as the
        // loop joins them.
        const size_t first = price ? 1 : 0;
        const bool joined = join.out
                            && (join.rate ? !steps.empty() && steps.back().node == join.a
                                          : steps.size() >= first + 2 && steps[first].node == join.a
                                                && steps[first + 1].node == join.b);
        std::vector<LinearRecursion>& r = (*lists).r;
        r.assign(steps.size(), LinearRecursion{});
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
        if (joined && join.rate)   // bar 0 is its own bar before
            join.out[0] = Combine(OP_DIV, r.back().y - r.back().y, r.back().y) * join.scale;
        else if (joined)
            join.out[0] = Combine(join.op, join.scale * r[first].y, r[first + 1].y);
        for (uint32_t b0 = 0; b0 < to_; b0 += kBlock) {
            const uint32_t b1 = std::min(b0 + kBlock, to_), start = std::max(b0, 1u);
            if (b0 > 0 && b0 % kArgumentBlock == 0 && !blockArgs.empty())
                argumentBlocks(b0);
            for (size_t m = 0; m < steps.size() && start < b1; ++m) {
                const Step& step = steps[m];
                r[m].out = at(out(step), transient(step), b0, start);
                if (step.node < 0)
                    r[m].bars = ctx_->bars + start;
                else if (step.input >= 0)
                    r[m].x = at(out(steps[size_t(step.input)]), transient(steps[size_t(step.input)]), b0, start);
                else
                    r[m].x = step.xMadeHere    ? step.x + (start - argsFrom)
                             : step.xTransient ? step.x + (start - b0)
                                               : step.x + start;
            }
            if (start < b1) {
                const RecursionLine line{join.op, joined ? join.out + start : nullptr, join.scale};
                if (joined && join.rate)
                    StepRecursionsRated(r.data(), int(r.size()), b1 - start, line);
                else
                    StepRecursions(r.data(), int(r.size()), b1 - start, joined ? &line : nullptr);
            }
            combine(b0, b1, joined);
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
    static_assert(kArgumentBlock % kBlock == 0);
    // Over fewer bars the arguments' whole columns stay in the processor's
    // own cache, and cost less than a walk of the expression per block.
    static constexpr uint32_t kChunkedArgumentsFrom = 32768;

private:
    using GraphNode = RecursionNode;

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

    // An argument that members smooth, made a block at a time into `values`.
    struct BlockArg {
        CKtIndexFunctionParam* x;
        double* values;
    };
    static const double* BlockArgument(CKtIndexFunctionParam* x, std::vector<BlockArg>& made)
    {
        for (const BlockArg& a : made)
            if (a.x == x || SameExpression(a.x, x))
                return a.values;
        return made.emplace_back(BlockArg{x, TakeSeriesScratch(kArgumentBlock)}).values;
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
    std::vector<GraphNode>& nodes_;
    mutable bool sawShared_ = false;
};

// The line as two members joined by +, - or *, the first perhaps times a
// number (DEMA's 2*EMA(C,N)-EMA(EMA(C,N),N)), into out; else no join.
RecursionGraph::Join JoinOf(const CKtIndexExpression* e, const std::vector<int>& members,
                            const std::vector<KtSeries>& ready, double* out)
{
    auto joins = [&](uint32_t i) {
        const CKtIndexPostfixItem& item = e->items[i];
        return item.kind == ITEM_OPERATOR && (item.op == OP_ADD || item.op == OP_SUB || item.op == OP_MUL);
    };
    auto number = [&](uint32_t i) {
        return (e->items[i].kind == ITEM_NUMBER || e->items[i].kind == ITEM_PARAM) && !ready[i].data;
    };
    RecursionGraph::Join join;
    if (e->count == 3 && joins(2))
        join = {members[0], members[1], e->items[2].op, 1, out};
    else if (e->count == 5 && joins(4) && e->items[2].kind == ITEM_OPERATOR && e->items[2].op == OP_MUL) {
        const uint32_t a = members[0] >= 0 ? 0 : 1;
        if (number(1 - a))
            join = {members[a], members[3], e->items[4].op, ready[1 - a].constant, out};
    }
    if (join.a < 0 || join.b < 0 || join.a == join.b)
        return {};
    return join;
}

// Whether an expression is the change of `line` against the bar before,
// over it, times a number (TRIX's (TR-REF(TR,1))/REF(TR,1)*100), with that
// number.
bool RateOfLine(CKtIndexExpression* e, const CKtIndexCalcContext* ctx, int line, double* scale)
{
    const CKtIndexPostfixItem* items = e->items;
    auto refOfLine = [&](uint32_t i) {
        const CKtIndexFunction* call = CallAt(e, i);
        double n;
        return call && call->impl == FnRef && call->args && call->args->next && !call->args->next->next
               && SoleLine(call->args) == line && call->args->next->IsConstant(ctx, &n) && n == 1;
    };
    auto op = [&](uint32_t i, uint8_t o) { return items[i].kind == ITEM_OPERATOR && items[i].op == o; };
    if (e->count != 7 || items[0].kind != ITEM_LINE || items[0].index != line || !refOfLine(1) || !op(2, OP_SUB)
        || !refOfLine(3) || !op(4, OP_DIV) || (items[5].kind != ITEM_NUMBER && items[5].kind != ITEM_PARAM)
        || !op(6, OP_MUL))
        return false;
    *scale = e->EvaluateOperand(items[5], ctx);
    return true;
}

bool SameColumnsStood(const std::vector<SharedColumn>& a, const std::vector<SharedColumn>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const SharedColumn& x, const SharedColumn& y) {
        return x.call == y.call && x.expression == y.expression && x.from == y.from && x.to == y.to;
    });
}

} // namespace kt_columns

// A line's recursion graph and its items' members, worked out while no
// column of the pass stood for one of its recursions: they hold while the
// indicator's plan does, over as many bars beside the same columns.
struct RecursionPlan {
    uint64_t serial = 0;   // the indicator's planSerial; 0 for none
    uint32_t to = 0;
    std::vector<SharedColumn> columns;   // the pass's, as they stood
    std::vector<RecursionNode> nodes;
    std::vector<int> members;
};

void RecursionPlanDeleter::operator()(RecursionPlan* plan) const { delete plan; }

// The recursions of the expression and what they smooth again, in one loop.
bool CKtIndexExpression::EvaluateRecursions(const CKtIndexCalcContext* ctx, uint32_t from, uint32_t to,
                                            double* target, std::vector<KtSeries>& ready)
{
    // A cold calculation pays for every walk of the formula: a line worked
    // out whole takes its graph from the calculation before where it can.
    const uint64_t serial = ctx->indicator ? ctx->indicator->planSerial : 0;
    const bool keeps = serial != 0 && target && from == 0 && IsLineOwn(this, ctx, from, to);
    RecursionPlan* kept = keeps && recursionPlan_ && recursionPlan_->serial == serial && recursionPlan_->to == to
                                  && SameColumnsStood(recursionPlan_->columns, sharedPass.columns)
                              ? recursionPlan_.get()
                              : nullptr;
    std::vector<RecursionNode> madeNodes;
    std::vector<int> madeMembers;
    RecursionGraph graph(ctx, from, to, kept ? kept->nodes : madeNodes);
    const std::vector<int>& members = kept ? kept->members : madeMembers;
    if (!kept) {
        bool sawShared = false;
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
            if (const double* known = FindShared(call, ctx, from, to)) {
                ready[i] = KtSeries{known, from, 0};
                sawShared = true;
            } else {
                take(call);
            }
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
                    if (!WeightsOf(call) || !SettledCall(call, sharedPass.line))
                        continue;
                    if (FindShared(call, ctx, 0, to))
                        sawShared = true;
                    else
                        take(call);
                }
            }
        }
        graph.Build(std::move(chains));
        if (graph.Size() == 0)
            return false;
        madeMembers.assign(count, -1);
        for (uint32_t i = 0; i < count; ++i) {
            const CKtIndexFunction* call = CallAt(this, i);
            madeMembers[i] = !ready[i].data && WeightsOf(call) ? graph.Find(call) : -1;
        }
        if (keeps && !sawShared && !graph.SawShared()) {
            if (!recursionPlan_)
                recursionPlan_.reset(new RecursionPlan);
            *recursionPlan_ = {serial, to, sharedPass.columns, madeNodes, madeMembers};
        }
    }
    // Only a member writes the line: a call whose chain waits for the
    // graph's columns is worked out as an operand, and combined below.
    const CKtIndexFunction* direct = count == 1 && target && from == 0 && members[0] >= 0 ? CallAt(this, 0) : nullptr;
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
    using LaterLine = BlockedLine;
    KeptLists<BlockedLines> blocked;
    BlockedLines& lists = *blocked;
    lists.count = 0;
    // Means of those lines (TRIX's MATRIX), stepped right behind them.
    struct LaterMean {
        const double* x;
        double* values;
        MeanRun run;
    };
    std::vector<LaterMean> means;
    const int own = sharedPass.line;
    std::vector<int>& inBlocks = lists.inBlocks;
    inBlocks.assign(1, own);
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
        if (lists.count == lists.lines.size())
            lists.lines.emplace_back();
        LaterLine& l = lists.lines[lists.count];
        l.e = e;
        l.values = line->values.As<double>();
        l.members.assign(e->count, -1);
        l.ready.assign(e->count, KtSeries{});
        l.shifted.assign(e->count, KtSeries{});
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
            ++lists.count;
            sharedPass.doneLines.push_back(index);
            inBlocks.push_back(index);
        }
    }
    const std::span<LaterLine> later(lists.lines.data(), lists.count);
    auto combine = [&](CKtIndexExpression* e, const std::vector<int>& m, std::vector<KtSeries>& r, double* out,
                       uint32_t b0, uint32_t b1) {
        for (uint32_t i = 0; i < e->count; ++i)
            if (m[i] >= 0)
                r[i] = graph.BlockColumn(m[i], b0);
        e->CombineBlock(ctx, b0, b1, out, r);
    };
    // A later line that is this one's rate (TRIX over TR) is made in the
    // recursions' loop too, when the line is its recursion alone.
    RecursionGraph::Join join = JoinOf(this, members, ready, target);
    const LaterLine* rated = nullptr;
    for (const LaterLine& l : later) {
        if (join.out || !direct || members[0] < 0 || !RateOfLine(l.e, ctx, own, &join.scale))
            continue;
        join = {members[0], -1, 0, join.scale, l.values, true};
        rated = &l;
    }
    graph.RunBlocks(direct, target, join, [&](uint32_t b0, uint32_t b1, bool joined) {
        if (!joined && !direct)   // else the recursions' loop has written the line
            combine(this, members, ready, target, b0, b1);
        for (LaterLine& l : later) {
            if (joined && &l == rated)
                continue;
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
namespace kt_columns {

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

// A later line combined a block behind the recursions, into its values.
struct PipelinedLine {
    CKtIndexExpression* e;
    double* values;
    std::vector<KtSeries> ready;
};

// The lists a pipelined line is worked out with.
struct PipelineLists {
    std::vector<PipelinedCall> own, later, prices;
    std::vector<uint32_t> ownItems;
    std::vector<PipelinedLine> fused;   // the first fusedCount are this line's
    size_t fusedCount = 0;
    std::vector<int> readable;
    std::vector<KtSeries> ready;
    std::vector<LinearRecursion> step;
};

// MACD's lines in one loop over the bars, as a programmer would write them:
// a bar price (or a column), two recursions of it joined into a line (DIF),
// a recursion of that line (DEA) and perhaps a line of the two lines (MACD);
// nothing but the lines is stored.
struct SmoothedJoin {
    const double* x;   // X's column, else the bar price
    const KLineBar* bars;
    int32_t KLineBar::*field;
    double divisor;
    RecursionFactors a, b, c;   // a and b of X, c of the joined line
    uint8_t join;               // joined = a join b
    double* joined;
    double* smoothed;
    uint8_t op1 = 0, op2 = 0;   // line = (joined op1 smoothed) op2 constant; op1 0: no line, op2 0: no constant
    double constant = 0;
    double* line = nullptr;
};

template <bool Priced, uint8_t Join, uint8_t Op1, uint8_t Op2> void RunSmoothedJoin(const SmoothedJoin& s, uint32_t to)
{
    auto line = [&](double joined, double smoothed) {
        const double v = Arithmetic<Op1>(joined, smoothed);
        if constexpr (Op2 != 0)
            return Arithmetic<Op2>(v, s.constant);
        else
            return v;
    };
    const KLineBar* const bars = s.bars;
    const double by = s.divisor;
    auto x = [&](uint32_t j) { return Priced ? double(bars[j].*s.field) / by : s.x[j]; };
    double a = x(0), b = a;
    double joined = Arithmetic<Join>(a, b), smoothed = joined;
    s.joined[0] = joined;
    s.smoothed[0] = smoothed;
    if constexpr (Op1 != 0)
        s.line[0] = line(joined, smoothed);
    for (uint32_t j = 1; j < to; ++j) {
        if constexpr (Priced)
            FetchRecordAhead(bars + j);
        const double xj = x(j);
        a = StepRecursion(s.a, xj, a);
        b = StepRecursion(s.b, xj, b);
        joined = Arithmetic<Join>(a, b);
        smoothed = StepRecursion(s.c, joined, smoothed);
        s.joined[j] = joined;
        s.smoothed[j] = smoothed;
        if constexpr (Op1 != 0)
            s.line[j] = line(joined, smoothed);
    }
}

// f.template operator()<op>() for op among +, - and *, or 0 for none.
template <class F> void WithArithmetic(uint8_t op, F f)
{
    switch (op) {
    case OP_ADD: return f.template operator()<OP_ADD>();
    case OP_SUB: return f.template operator()<OP_SUB>();
    case OP_MUL: return f.template operator()<OP_MUL>();
    default: return f.template operator()<0>();
    }
}

void RunSmoothedJoin(const SmoothedJoin& s, uint32_t to)
{
    if (to == 0)
        return;
    WithArithmetic(s.join, [&]<uint8_t Join>() {
        if constexpr (Join != 0)
            WithArithmetic(s.op1, [&]<uint8_t Op1>() {
                WithArithmetic(s.op2, [&]<uint8_t Op2>() {
                    // Only the pairs SmoothedJoinOf passes are compiled.
                    if constexpr (Op1 == 0 ? Op2 == 0 : Op1 != OP_MUL || Op2 == 0 || Op2 == OP_MUL) {
                        if (s.x)
                            RunSmoothedJoin<false, Join, Op1, Op2>(s, to);
                        else
                            RunSmoothedJoin<true, Join, Op1, Op2>(s, to);
                    }
                });
            });
    });
}

// The pipelined lists as MACD's shape, when none of its recursions' columns
// outlives the loop: one X (a bar price read from the bars, or a column)
// that this line's two recursions smooth, joined by op; one later recursion,
// of this line alone; at most one later line, this line op1 that
// recursion's line, perhaps op2 a number.
bool SmoothedJoinOf(const CKtIndexCalcContext* ctx, const PipelineLists& lists, int line, uint8_t op,
                    double* target, SmoothedJoin* s)
{
    const std::vector<PipelinedCall>& own = lists.own;
    const std::vector<PipelinedCall>& prices = lists.prices;
    if (prices.size() > 1 || (prices.size() == 1 && !prices[0].transient) || own.size() != 2
        || lists.later.size() != 1 || lists.fusedCount > 1)
        return false;
    for (const PipelinedCall& p : own)
        if (p.zeros || !p.transient || p.x != own[0].x)
            return false;
    const PipelinedCall& smoothing = lists.later[0];
    if (smoothing.zeros || smoothing.x != target)
        return false;
    const bool priced = !prices.empty() && own[0].x == prices[0].out;
    *s = {priced ? nullptr : own[0].x, ctx->bars, priced ? PriceField(PriceOf(prices[0].call)) : nullptr,
          double(ctx->priceDivisor), own[0].r.f, own[1].r.f, smoothing.r.f, op, target, smoothing.out};
    if (lists.fusedCount == 0)
        return true;
    CKtIndexExpression* e = lists.fused[0].e;
    auto lineOf = [&](uint32_t i) { return e->items[i].kind == ITEM_LINE ? e->items[i].index : -1; };
    auto arithmetic = [&](uint32_t i) {
        const CKtIndexPostfixItem& item = e->items[i];
        return item.kind == ITEM_OPERATOR && (item.op == OP_ADD || item.op == OP_SUB || item.op == OP_MUL);
    };
    const int smoothed = e->count >= 3 ? lineOf(1) : -1;
    if (lineOf(0) != line || smoothed < 0 || ctx->indicator->GetLine(smoothed)->values.As<double>() != smoothing.out
        || !arithmetic(2))
        return false;
    if (e->count == 5) {
        const CKtIndexPostfixItem& c = e->items[3];
        if ((c.kind != ITEM_NUMBER && c.kind != ITEM_PARAM) || !arithmetic(4)
            || !CombinesThenConstant(e->items[2].op, e->items[4].op))
            return false;
        s->op2 = e->items[4].op;
        s->constant = e->EvaluateOperand(c, ctx);
    } else if (e->count != 3) {
        return false;
    }
    s->op1 = e->items[2].op;
    s->line = lists.fused[0].values;
    return true;
}

} // namespace kt_columns

// A line made of recursions (EMA, SMA) whose values later lines smooth again
// (MACD's DEA over DIF, KDJ's D over K): the later recursions are stepped a
// block of bars behind this line's own, in one loop with them, so that the
// two chains of divisions run at once instead of one after the other. Every
// value is worked out with the operations of the plain column path.
bool CKtIndexExpression::EvaluatePipelined(const CKtIndexCalcContext* ctx, uint32_t from, uint32_t to, double* target)
{
    const uint64_t serial = ctx->indicator ? ctx->indicator->planSerial : 0;
    if (from != 0 || !target || (serial != 0 && pipelinedTurnedAway_ == uint32_t(serial)) || !IsLineOwn(this, ctx, from, to))
        return false;
    // Turned away by the formula alone, the line is not looked at again
    // while the plan holds: a cold calculation pays for every walk.
    auto forGood = [&] {
        if (serial != 0)
            pipelinedTurnedAway_ = uint32_t(serial);
        return false;
    };
    const int line = sharedPass.line;
    KeptLists<PipelineLists> kept;
    PipelineLists& lists = *kept;
    for (auto* v : {&lists.own, &lists.later, &lists.prices})
        v->clear();
    lists.ownItems.clear();
    lists.fusedCount = 0;
    lists.readable.clear();
    lists.step.clear();
    std::vector<PipelinedCall>& own = lists.own;
    std::vector<PipelinedCall>& later = lists.later;
    std::vector<uint32_t>& ownItems = lists.ownItems;
    for (uint32_t i = 0; i < count; ++i) {
        const CKtIndexPostfixItem& item = items[i];
        if (item.kind == ITEM_OPERATOR && (item.op == OP_AND || item.op == OP_OR))
            return forGood();
        if (item.kind == ITEM_LINE && (item.index < 0 || item.index >= line))
            return forGood();
        if (item.kind == ITEM_REFERENCE || item.kind == ITEM_STRING)
            return forGood();
        if (item.kind != ITEM_FUNCTION)
            continue;
        const CKtIndexFunction* call = GetFunction(item.index);
        PipelinedCall p{call, {}, false, nullptr, nullptr};
        RecursionWeightsImpl weights = WeightsOf(call);
        RecursionFactors f;
        if (!weights || !SettledCall(call, line))
            return forGood();
        if (!weights(ctx, call->args, &f, &p.zeros) || FindShared(call, ctx, from, to))
            return false;
        p.r = LinearRecursion{nullptr, nullptr, f, 0};
        own.push_back(p);
        ownItems.push_back(i);
    }
    bool smoothedLater = false;   // by a later line's recursion, shared column or not
    for (int index = line + 1; CKtIndexVariable* next = ctx->indicator->GetLine(index); ++index) {
        const CKtIndexExpression* e = next->expression;
        if (!e || !IsDoubleStyle(next->style) || e->ReadsCurrentLine())
            continue;
        for (uint32_t i = 0; i < e->count; ++i) {
            const CKtIndexFunction* call = CallAt(e, i);
            RecursionWeightsImpl weights = WeightsOf(call);
            if (!weights || !call->args || !ReadsLineElementwise(call->args, line))
                continue;
            smoothedLater = true;
            if (FindShared(call, ctx, from, to))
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
    if (own.empty() || !smoothedLater)
        return forGood();
    if (later.empty())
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
    std::vector<int>& readable = lists.readable;   // lines after this one whose values keep pace with the later recursions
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
        if (lists.fusedCount == lists.fused.size())
            lists.fused.emplace_back();
        PipelinedLine& l = lists.fused[lists.fusedCount];
        l.e = e;
        l.values = next->values.As<double>();
        l.ready.assign(e->count, KtSeries{});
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
            ++lists.fusedCount;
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
    std::vector<PipelinedCall>& prices = lists.prices;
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
    // A line that is two of its own recursions joined by +, - or * (MACD's
    // DIF) is made in their loop, not read back from their columns.
    const bool joined = count == 3 && own.size() == 2 && ownItems[1] == 1 && items[2].kind == ITEM_OPERATOR
                        && (items[2].op == OP_ADD || items[2].op == OP_SUB || items[2].op == OP_MUL) && !own[0].zeros
                        && !own[1].zeros;
    if (SmoothedJoin s; joined && SmoothedJoinOf(ctx, lists, line, items[2].op, target, &s)) {
        RunSmoothedJoin(s, to);
        Share(later[0].call, 0, to, later[0].out);
        return true;
    }
    if (joined)
        target[0] = Combine(items[2].op, own[0].out[0], own[1].out[0]);
    const std::span<PipelinedLine> fused(lists.fused.data(), lists.fusedCount);
    std::vector<KtSeries>& ready = lists.ready;
    ready.assign(count, KtSeries{});
    std::vector<LinearRecursion>& step = lists.step;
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
            // The joined recursions step together, right after the price.
            const size_t first = prices.empty() ? 0 : 1;
            const bool joinedNow = joined && own[0].at < ownEnd;
            const RecursionLine line{joined ? items[2].op : uint8_t(0), target + own[0].at};
            const bool inPlace = joinedNow && step.size() >= first + 2 && step[first].out == own[0].r.out
                                 && step[first + 1].out == own[1].r.out;
            StepRecursions(step.data(), int(step.size()), len, inPlace ? &line : nullptr);
            if (joinedNow && !inPlace)   // not reached; kept right all the same
                for (uint32_t j = 0; j < len; ++j)
                    line.out[j] = Combine(line.op, own[0].r.out[j], own[1].r.out[j]);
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
            for (PipelinedLine& l : fused)
                l.e->CombineBlock(ctx, b0 - kBlock, b0, l.values, l.ready);
        for (size_t k = 0; k < own.size(); ++k)
            ready[ownItems[k]] = own[k].transient ? KtSeries{own[k].out, b0, 0} : KtSeries{own[k].out, 0, 0};
        if (!joined)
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
        for (PipelinedLine& l : fused)
            PrefetchForWriting(l.values, b0, b1);
    }
    advance(to, to);
    if (to > 0)
        for (PipelinedLine& l : fused)
            l.e->CombineBlock(ctx, (to - 1) / kBlock * kBlock, to, l.values, l.ready);
    for (const auto* group : {&prices, &own, &later})
        for (const PipelinedCall& p : *group)
            if (!p.transient && (group != &prices || MayShare(p.call, ctx)))
                Share(p.call, 0, to, p.out);
    return true;
}
