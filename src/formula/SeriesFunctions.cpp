// Functions that decide a bar's value from the whole series, later bars
// included: ZIG, BACKSET and FILTER. Each call site analyses the series once
// per pass, at the first bar it is evaluated; the last bar lets go of it.
#include <algorithm>
#include <new>
#include <vector>

#include "formula/BuiltinFunctions.h"
#include "formula/FunctionSupport.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"

namespace {

struct ZigPoint {
    uint32_t bar;
    int32_t price;
};

struct SeriesResult {
    int32_t passSerial;
    const void* key;
    std::vector<ZigPoint> points;   // ZIG
    std::vector<uint8_t> bits;      // BACKSET, FILTER: one bit per bar
};

class SeriesResults {
public:
    // This pass's result of the call site, made by analyse when there is
    // none; none when it could not be made.
    template <class Analyse> SeriesResult* Get(const CKtIndexCalcContext* ctx, const void* key, Analyse analyse)
    {
        results_.erase(std::remove_if(results_.begin(), results_.end(),
                                      [&](const SeriesResult& r) { return r.passSerial != ctx->passSerial; }),
                       results_.end());
        for (SeriesResult& r : results_)
            if (r.key == key)
                return &r;
        try {
            SeriesResult r{ctx->passSerial, key, {}, {}};
            analyse(r);
            results_.push_back(std::move(r));
            return &results_.back();
        } catch (const std::bad_alloc&) {
            if (ctx->barIndex == 0)
                ShowBox(nullptr, u8"内存不足，无法计算指标。  "_gbk, u8"错误", MB_ICONWARNING);
            return nullptr;
        }
    }
    void Done(const CKtIndexCalcContext* ctx, const void* key)
    {
        if (ctx->barIndex + 1 < ctx->barCount)
            return;
        results_.erase(std::remove_if(results_.begin(), results_.end(), [&](const SeriesResult& r) { return r.key == key; }),
                       results_.end());
    }

private:
    std::vector<SeriesResult> results_;
};

SeriesResults zigResults, backsetResults, filterResults;

// A count argument: plus 0.5, truncated.
int32_t RoundedCount(CKtIndexFunctionParam* arg, const CKtIndexCalcContext* ctx)
{
    return TruncateCount(EvalArg(arg, ctx) + 0.5);
}

bool Bit(const SeriesResult& r, uint32_t j) { return (r.bits[j / 8] >> (j % 8)) & 1; }
void SetBit(SeriesResult& r, uint32_t j) { r.bits[j / 8] |= uint8_t(1u << (j % 8)); }

// ---- ZIG turning points

class ZigAnalysis {
public:
    ZigAnalysis(const KLineBar* bars, uint32_t count, int kind, double percent)
        : bars_(bars), count_(count), kind_(kind), threshold_(percent / 100)
    {
    }

    std::vector<ZigPoint> Points()
    {
        std::vector<ZigPoint> points;
        if (count_ < 3) {
            for (uint32_t j = 0; j < count_; ++j)
                points.push_back({j, Field(j, kind_ == 4 ? 3 : kind_)});
            return points;
        }
        bool firstFalls = bars_[1].close < bars_[0].close;
        points.push_back({0, kind_ == 4 ? (firstFalls ? bars_[0].high : bars_[0].low) : Field(0, kind_)});
        points.push_back({1, kind_ == 4 ? (firstFalls ? bars_[1].low : bars_[1].high) : Field(1, kind_)});
        uint32_t a = 0, b = 1;
        for (uint32_t i = 2; i < count_; ++i) {
            const bool rising = bars_[a].close <= bars_[b].close;
            const double pb = Price(b, rising ? High : Low);
            const double reverse = Price(i, rising ? Low : High);
            // A zero price is no price: it neither turns the line nor ends a leg,
            // and a zero extreme gives way to the next priced bar.
            const bool priced = reverse != 0 && Price(i, rising ? High : Low) != 0;
            const bool reversal =
                priced && pb != 0 && (rising ? (pb - reverse) / pb : (reverse - pb) / pb) >= threshold_;
            if (reversal) {
                points.push_back({i, int32_t(reverse)});
                a = b;
                b = i;
                continue;
            }
            const double extreme = Price(i, rising ? High : Low);
            const bool further = priced && (pb == 0 || (rising ? extreme >= pb : extreme <= pb));
            if (i + 1 < count_) {
                if (further) {
                    points.back() = {i, int32_t(extreme)};
                    b = i;
                }
                continue;
            }
            // The last bar always ends the line.
            const int32_t last = int32_t(kind_ == 4 ? reverse : extreme);
            if (further)
                points.back() = {i, last};
            else
                points.push_back({i, last});
        }
        return points;
    }

private:
    enum Side { High, Low };
    int32_t Field(uint32_t j, int kind) const
    {
        const KLineBar& bar = bars_[j];
        switch (kind) {
        case 0: return bar.open;
        case 1: return bar.high;
        case 2: return bar.low;
        default: return bar.close;
        }
    }
    // For K = 4 a side's own field, else the chosen field.
    double Price(uint32_t j, Side side) const
    {
        if (kind_ == 4)
            return side == High ? bars_[j].high : bars_[j].low;
        return Field(j, kind_);
    }

    const KLineBar* bars_;
    uint32_t count_;
    int kind_;
    double threshold_;
};

double ZigValue(const std::vector<ZigPoint>& points, uint32_t t)
{
    if (points.empty())
        return 0;
    if (t <= points.front().bar)
        return points.front().price;
    if (t >= points.back().bar)
        return points.back().price;
    auto after = std::lower_bound(points.begin(), points.end(), t,
                                  [](const ZigPoint& p, uint32_t bar) { return p.bar < bar; });
    if (after->bar == t)
        return after->price;
    auto before = after - 1;
    return before->price + double(t - before->bar) * (double(after->price) - before->price) / (after->bar - before->bar);
}

} // namespace

KT_FUNCTION(FnZig)
{
    if (ctx->barCount == 0)
        return 0;
    SeriesResult* r = zigResults.Get(ctx, args, [&](SeriesResult& result) {
        int32_t kind = TruncateCount(EvalArg(args, ctx) + 0.5);
        if (kind < 0 || kind > 4)
            kind = 3;
        result.points = ZigAnalysis(ctx->bars, ctx->barCount, kind, EvalArg(Arg(args, 1), ctx)).Points();
    });
    double value = r && ctx->priceDivisor ? ZigValue(r->points, ctx->barIndex) / ctx->priceDivisor : 0.0;
    zigResults.Done(ctx, args);
    return value;
}

KT_FUNCTION(FnBackSet)
{
    if (ctx->barCount == 0)
        return 0;
    SeriesResult* r = backsetResults.Get(ctx, args, [&](SeriesResult& result) {
        const int32_t n = RoundedCount(Arg(args, 1), ctx);
        result.bits.assign((ctx->barCount + 7) / 8, 0);
        CKtIndexCalcContext at = *ctx;
        for (at.barIndex = 0; at.barIndex < ctx->barCount; ++at.barIndex) {
            if (n <= 0 || !IsTrue(EvalArg(args, &at)))
                continue;
            const uint32_t first = at.barIndex + 1 > uint32_t(n) ? at.barIndex + 1 - uint32_t(n) : 0;
            for (uint32_t j = first; j <= at.barIndex; ++j)
                SetBit(result, j);
        }
    });
    double value = r && Bit(*r, ctx->barIndex) ? 1 : 0;
    backsetResults.Done(ctx, args);
    return value;
}

// A negative count counts as 0: the scan only moves forward.
KT_FUNCTION(FnFilter)
{
    if (ctx->barCount == 0)
        return 0;
    SeriesResult* r = filterResults.Get(ctx, args, [&](SeriesResult& result) {
        const uint32_t n = uint32_t(std::max(RoundedCount(Arg(args, 1), ctx), 0));
        result.bits.assign((ctx->barCount + 7) / 8, 0);
        CKtIndexCalcContext at = *ctx;
        for (uint64_t j = 0; j < ctx->barCount; ++j) {
            at.barIndex = uint32_t(j);
            if (IsTrue(EvalArg(args, &at))) {
                SetBit(result, uint32_t(j));
                j += n;
            }
        }
    });
    double value = r && Bit(*r, ctx->barIndex) ? 1 : 0;
    filterResults.Done(ctx, args);
    return value;
}
