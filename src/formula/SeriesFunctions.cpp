// Functions that decide a bar's value from the whole series, later bars
// included: ZIG, BACKSET and FILTER. Each call site analyses the series once
// per pass, at the first bar it is evaluated; the last bar lets go of it.
#include <algorithm>
#include <cstring>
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

// One raw price of every bar: in the bar records, or in a kept column.
struct RawPrices {
    const unsigned char* first;
    size_t stride;
    int32_t operator[](uint32_t j) const
    {
        int32_t v;
        std::memcpy(&v, first + j * stride, sizeof v);
        return v;
    }
};

class ZigAnalysis {
public:
    // The closes decide the direction; K = 4 follows the highs and the lows,
    // any other K its one price (`high` and `low` alike).
    ZigAnalysis(RawPrices close, RawPrices high, RawPrices low, uint32_t count, int kind, double percent)
        : close_(close), high_(high), low_(low), count_(count), kind_(kind), threshold_(percent / 100)
    {
    }

    std::vector<ZigPoint> Points()
    {
        std::vector<ZigPoint> points;
        if (count_ < 3) {
            for (uint32_t j = 0; j < count_; ++j)
                points.push_back({j, kind_ == 4 ? close_[j] : high_[j]});
            return points;
        }
        bool firstFalls = close_[1] < close_[0];
        points.push_back({0, firstFalls ? high_[0] : low_[0]});
        points.push_back({1, firstFalls ? low_[1] : high_[1]});
        uint32_t a = 0, b = 1;
        for (uint32_t i = 2; i < count_; ++i) {
            const bool rising = close_[a] <= close_[b];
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
    double Price(uint32_t j, Side side) const { return side == High ? high_[j] : low_[j]; }

    RawPrices close_, high_, low_;
    uint32_t count_;
    int kind_;
    double threshold_;
};

// The analysis of ZIG(K,N) over all the bars. It reads the kept price
// columns where they are current, a sixth of the bytes of the bar records;
// else the bar records themselves, which making them current would read too.
std::vector<ZigPoint> ZigPoints(const CKtIndexCalcContext* ctx, int kind, double percent)
{
    // The kept columns' prices (close, open, high, low) that K = 0..3 follows.
    constexpr int kKept[4] = {1, 2, 3, 0};
    const int high = kind == 4 ? 2 : kKept[kind], low = kind == 4 ? 3 : kKept[kind];
    const int32_t* raw[4] = {};
    if (KeptPriceCurrent(ctx, 0) && KeptPriceCurrent(ctx, high) && KeptPriceCurrent(ctx, low))
        KeptRawPrices(ctx, ctx->barCount, 1u << 0 | 1u << high | 1u << low, raw);
    auto prices = [&](int k) {
        if (raw[k])
            return RawPrices{reinterpret_cast<const unsigned char*>(raw[k]), sizeof(int32_t)};
        return RawPrices{reinterpret_cast<const unsigned char*>(&(ctx->bars->*PriceField(k))), sizeof(KLineBar)};
    };
    return ZigAnalysis(prices(0), prices(high), prices(low), ctx->barCount, kind, percent).Points();
}

// The line at bar t, `after` being the first point at or after it.
double ZigValue(const std::vector<ZigPoint>& points, uint32_t t, std::vector<ZigPoint>::const_iterator after)
{
    if (points.empty())
        return 0;
    if (t <= points.front().bar)
        return points.front().price;
    if (t >= points.back().bar)
        return points.back().price;
    if (after->bar == t)
        return after->price;
    auto before = after - 1;
    return before->price + double(t - before->bar) * (double(after->price) - before->price) / (after->bar - before->bar);
}

double ZigValue(const std::vector<ZigPoint>& points, uint32_t t)
{
    return ZigValue(points, t, std::lower_bound(points.begin(), points.end(), t, [](const ZigPoint& p, uint32_t bar) {
                        return p.bar < bar;
                    }));
}

// The kind of price ZIG follows: plus 0.5 truncated, the close when out of range.
int32_t ZigKind(double k)
{
    const int32_t kind = TruncateCount(k + 0.5);
    return kind < 0 || kind > 4 ? 3 : kind;
}

} // namespace

KT_FUNCTION(FnZig)
{
    if (ctx->barCount == 0)
        return 0;
    SeriesResult* r = zigResults.Get(ctx, args, [&](SeriesResult& result) {
        result.points = ZigPoints(ctx, ZigKind(EvalArg(args, ctx)), EvalArg(Arg(args, 1), ctx));
    });
    double value = r && ctx->priceDivisor ? ZigValue(r->points, ctx->barIndex) / ctx->priceDivisor : 0.0;
    zigResults.Done(ctx, args);
    return value;
}

// With constant arguments the analysis is the same at every bar: it is made
// once and the line walked bar after bar.
KT_SERIES(SeriesZig)
{
    double kind, percent;
    if (!args->IsConstant(ctx, &kind) || !Arg(args, 1) || !Arg(args, 1)->IsConstant(ctx, &percent))
        return false;
    if (ctx->barCount == 0 || !ctx->priceDivisor) {
        std::fill(out, out + (to - from), 0.0);
        return true;
    }
    std::vector<ZigPoint> points;
    try {
        points = ZigPoints(ctx, ZigKind(kind), percent);
    } catch (const std::bad_alloc&) {
        return false;   // the calls say so
    }
    const double divisor = ctx->priceDivisor;
    auto after = points.cbegin();
    for (uint32_t t = from; t < to; ++t) {
        while (after != points.cend() && after->bar < t)
            ++after;
        if (after == points.cbegin() || after == points.cend() || after->bar == t) {
            out[t - from] = ZigValue(points, t, after) / divisor;
            continue;
        }
        // Between two points: the bars up to the next one in one run.
        const ZigPoint& before = after[-1];
        const double rise = double(after->price) - before.price;
        const uint32_t end = std::min(after->bar, to);
        for (uint32_t bar = t; bar < end; ++bar)
            out[bar - from] = (before.price + double(bar - before.bar) * rise / (after->bar - before.bar)) / divisor;
        t = end - 1;
    }
    return true;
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
