// Functions that read the current bar, its time, its place in the series,
// the series' period and the instrument.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "formula/BuiltinFunctions.h"
#include "formula/FormulaHost.h"
#include "formula/FunctionSupport.h"
#include "formula/KtBarStamp.h"
#include "foundation/DateTime.h"

namespace {

const KLineBar& Bar(const CKtIndexCalcContext* ctx) { return ctx->bars[ctx->barIndex]; }

// A zero divisor yields 0 rather than a fault.
double Price(const CKtIndexCalcContext* ctx, int32_t raw)
{
    return ctx->priceDivisor ? double(raw) / ctx->priceDivisor : 0.0;
}

BarTime Time(const CKtIndexCalcContext* ctx) { return Bar(ctx).time; }

} // namespace

namespace {
template <int32_t KLineBar::*field> bool PriceSeries(const CKtIndexCalcContext* ctx, uint32_t from, uint32_t to,
                                                     double* out)
{
    const uint32_t divisor = ctx->priceDivisor;
    if (!divisor) {
        std::fill(out, out + (to - from), 0.0);
        return true;
    }
    // Two bars to one division instruction, each the division of the call.
    using Pair = double __attribute__((vector_size(16)));
    const double by = divisor;
    const KLineBar* bars = ctx->bars;
    uint32_t bar = from;
    for (; bar + 2 <= to; bar += 2) {
        FetchRecordAhead(bars + bar);
        FetchRecordAhead(bars + bar + 1);
        const Pair q = Pair{double(bars[bar].*field), double(bars[bar + 1].*field)} / by;
        out[bar - from] = q[0];
        out[bar + 1 - from] = q[1];
    }
    for (; bar < to; ++bar)
        out[bar - from] = double(bars[bar].*field) / divisor;
    return true;
}
} // namespace

namespace {

// A bar price's column kept from one calculation to the next with the raw
// prices it was made from. Each use compares the bars' prices with those, and
// makes again the blocks where one differs: a series changed in place (a quote
// on the last bar, history adjusted for rights) is always seen, and unchanged
// bars cost a comparison instead of a division. Bars whose store stamps its
// writes are compared only when the stamp moved.
struct KeptColumn {
    const KLineBar* bars = nullptr;
    uint32_t divisor = 0;
    int price = 0;
    uint32_t made = 0;   // bars 0..made-1 hold their raw price and its value
    uint32_t held = 0;   // bars 0..held-1 did when last made: compared before use
    uint64_t stamp = 0;   // the bars' stamp when they were last read, or 0
    std::vector<int32_t> raw;
    std::vector<double> values;   // kKeptPad copies of bar 0's value, then bar 0 on
    uint64_t used = 0;
    double* Values() { return values.data() + kKeptPad; }
};

// A calculation reads at most four prices of its bars; the rest serve an
// overlaid instrument. Bars no chart shows any more leave as others come.
constexpr size_t kKeptColumns = 8;
std::vector<std::unique_ptr<KeptColumn>> keptColumns;
uint64_t keptUses = 0;

KeptColumn& FindKept(const KLineBar* bars, uint32_t divisor, int price)
{
    for (auto& kept : keptColumns)
        if (kept->bars == bars && kept->divisor == divisor && kept->price == price)
            return *kept;
    if (keptColumns.size() < kKeptColumns) {
        keptColumns.push_back(std::make_unique<KeptColumn>());
    } else {
        auto oldest = std::min_element(keptColumns.begin(), keptColumns.end(),
                                       [](const auto& a, const auto& b) { return a->used < b->used; });
        std::rotate(oldest, oldest + 1, keptColumns.end());
        keptColumns.back() = std::make_unique<KeptColumn>();
    }
    KeptColumn& kept = *keptColumns.back();
    kept.bars = bars;
    kept.divisor = divisor;
    kept.price = price;
    return kept;
}

// The volumes kept as the prices are: compared with the bars' bit for bit on
// each use, unless the store's stamp vouches for them.
struct KeptVolume {
    const KLineBar* bars = nullptr;
    uint32_t made = 0;
    uint64_t stamp = 0;
    std::vector<double> values;
    uint64_t used = 0;
};
std::vector<KeptVolume> keptVolumes(4);   // the few series the charts show

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The kept volumes of the context's bars, room made for bars 0..to-1.
KeptVolume& VolumesOf(const CKtIndexCalcContext* ctx, uint32_t to)
{
    const KLineBar* bars = ctx->bars;
    auto kept = std::find_if(keptVolumes.begin(), keptVolumes.end(), [&](const KeptVolume& k) { return k.bars == bars; });
    if (kept == keptVolumes.end()) {
        kept = std::min_element(keptVolumes.begin(), keptVolumes.end(),
                                [](const KeptVolume& a, const KeptVolume& b) { return a.used < b.used; });
        *kept = KeptVolume{bars};
    }
    kept->used = ++keptUses;
    // Sized once for the whole calculation, so that a column handed out
    // earlier in it never moves.
    if (kept->values.size() < to)
        kept->values.resize(std::max<size_t>(to, ctx->barCount));
    return *kept;
}

// Whether the store's stamp vouches for bars 0..known-1 of the kept volumes.
bool VolumesTrusted(const KeptVolume& kept, const KLineBar* bars, uint32_t known, uint64_t stamp)
{
    return stamp != 0 && kept.stamp == stamp
           && (known == 0
               || (SameBits(kept.values[0], bars[0].volume)
                   && SameBits(kept.values[known - 1], bars[known - 1].volume)));
}

// The prices of `mask` (bit k for price k) that differ anywhere in bars
// b0..b1-1 from raw[k], as a mask: each bar's record read once for all of
// them, not once a price.
template <int Mask>
unsigned DifferingPrices(const KLineBar* bars, const int32_t* const* raw, uint32_t b0, uint32_t b1)
{
    int32_t differ[4] = {};
    for (uint32_t bar = b0; bar < b1; ++bar) {
        FetchRecordAhead(bars + bar);
        _Pragma("GCC unroll 4") for (int k = 0; k < 4; ++k)
            if (Mask >> k & 1)
                differ[k] |= bars[bar].*PriceField(k) ^ raw[k][bar];
    }
    unsigned differing = 0;
    for (int k = 0; k < 4; ++k)
        differing |= unsigned(differ[k] != 0) << k;
    return differing;
}

// Bars from..to-1 of the columns of `Mask` (kept[k] for price k) read
// afresh, each bar's record once for all of them; each value the division of
// the per-bar call, two bars to a division instruction.
template <int Mask> void MakeKeptTogether(KeptColumn* const* kept, uint32_t from, uint32_t to)
{
    using Pair = double __attribute__((vector_size(16)));
    const KLineBar* bars = nullptr;
    double by = 0;
    int32_t* raw[4] = {};
    double* values[4] = {};
    for (int k = 0; k < 4; ++k)
        if (Mask >> k & 1) {
            bars = kept[k]->bars;
            by = kept[k]->divisor;
            raw[k] = kept[k]->raw.data();
            values[k] = kept[k]->Values();
        }
    uint32_t bar = from;
    for (; bar + 2 <= to; bar += 2) {
        FetchRecordAhead(bars + bar);
        FetchRecordAhead(bars + bar + 1);
        _Pragma("GCC unroll 4") for (int k = 0; k < 4; ++k) {
            if (!(Mask >> k & 1))
                continue;
            raw[k][bar] = bars[bar].*PriceField(k);
            raw[k][bar + 1] = bars[bar + 1].*PriceField(k);
            const Pair q = Pair{double(raw[k][bar]), double(raw[k][bar + 1])} / by;
            values[k][bar] = q[0];
            values[k][bar + 1] = q[1];
        }
    }
    for (; bar < to; ++bar)
        for (int k = 0; k < 4; ++k)
            if (Mask >> k & 1) {
                raw[k][bar] = bars[bar].*PriceField(k);
                values[k][bar] = double(raw[k][bar]) / by;
            }
    if (from == 0 && to > 0)
        for (int k = 0; k < 4; ++k)
            if (Mask >> k & 1)   // REF before the first bar gives the first bar
                std::fill(kept[k]->values.begin(), kept[k]->values.begin() + kKeptPad, values[k][0]);
}

void MakeKeptColumns(unsigned mask, KeptColumn* const* kept, uint32_t from, uint32_t to)
{
    WithConstant<0, 15>(int(mask), [&]<int M>() { MakeKeptTogether<M>(kept, from, to); });
}

constexpr uint32_t kCompareBlock = 64;

// Bars b0..b1-1 of the columns of `mask` compared with the bars, one block
// of a few cache lines; the columns of the prices that differ made again.
void RenewBlock(const KLineBar* bars, unsigned mask, KeptColumn* const* kept, uint32_t b0, uint32_t b1)
{
    const int32_t* raw[4] = {};
    for (int k = 0; k < 4; ++k)
        if (mask >> k & 1)
            raw[k] = kept[k]->raw.data();
    const unsigned differ =
        WithConstant<0, 15>(int(mask), [&]<int M>() { return DifferingPrices<M>(bars, raw, b0, b1); });
    if (differ)
        MakeKeptColumns(differ, kept, b0, b1);
}

} // namespace

void KeptPriceColumns(const CKtIndexCalcContext* ctx, uint32_t to, const double** columns)
{
    KeptColumn* kept[4] = {};
    uint32_t known = to;
    for (int k = 0; k < 4; ++k) {
        if (!columns[k])
            continue;
        columns[k] = nullptr;
        if (!ctx->priceDivisor || !ctx->bars)
            continue;
        kept[k] = &FindKept(ctx->bars, ctx->priceDivisor, k);
        kept[k]->used = ++keptUses;
        // Sized once for the whole calculation, so that a column handed out
        // earlier in it never moves.
        if (kept[k]->raw.size() < to) {
            const size_t size = std::max<size_t>(to, ctx->barCount);
            kept[k]->raw.resize(size);
            kept[k]->values.resize(kKeptPad + size);
        }
        known = std::min(known, kept[k]->made);
        columns[k] = kept[k]->Values();
    }
    const KLineBar* bars = ctx->bars;
    if (!ctx->priceDivisor || !bars)
        return;
    const uint64_t stamp = KtBarStamp::Of(bars);
    // The first and the last bar compared still: a store that wrote the bars
    // of another series, or quoted the last bar, and forgot its stamp.
    bool trusted = stamp != 0;
    for (KeptColumn* column : kept)
        if (column && known)
            trusted = trusted && column->stamp == stamp && column->raw[0] == bars[0].*PriceField(column->price)
                      && column->raw[known - 1] == bars[known - 1].*PriceField(column->price);
    // The volumes that the calculation reads come in the same pass: a pass
    // of their own would read every bar record again.
    KeptVolume* volume = !trusted && stamp != 0 && PassReadsVolume(ctx) ? &VolumesOf(ctx, to) : nullptr;
    const uint32_t volumeKnown = volume ? std::min(volume->made, known) : 0;
    if (volume && VolumesTrusted(*volume, bars, std::min(volume->made, to), stamp))
        volume = nullptr;
    // Else the wanted prices compared with the bars a block at a time, and
    // the blocks where one differs made again.
    unsigned wanted = 0;
    for (int k = 0; k < 4; ++k)
        if (kept[k])
            wanted |= 1u << k;
    for (uint32_t b0 = 0; b0 < (trusted ? 0 : known); b0 += kCompareBlock) {
        const uint32_t b1 = std::min(b0 + kCompareBlock, known);
        RenewBlock(bars, wanted, kept, b0, b1);
        if (volume)
            for (uint32_t bar = b0; bar < std::min(b1, volumeKnown); ++bar)
                if (!SameBits(volume->values[bar], bars[bar].volume))
                    volume->values[bar] = bars[bar].volume;
    }
    if (volume) {   // the bars after those compared are read again when the volumes are asked for
        volume->made = volumeKnown;
        volume->stamp = stamp;
    }
    if (to > known) {
        // The other prices of these bars that this calculation made as far
        // (it asks one price at a time of a block) come along: each bar's
        // record is then read once for all of them.
        KeptColumn* together[4] = {kept[0], kept[1], kept[2], kept[3]};
        unsigned mask = wanted;
        for (const auto& other : keptColumns)
            if (trusted && other->bars == bars && other->divisor == ctx->priceDivisor && other->stamp == stamp
                && other->made == known && !(mask >> other->price & 1) && other->raw.size() >= to) {
                together[other->price] = other.get();
                mask |= 1u << other->price;
            }
        // Bars held from before the stamp moved are compared, not made
        // again: a comparison writes nothing where they are unchanged.
        uint32_t held = to;
        for (int k = 0; k < 4; ++k)
            if (mask >> k & 1)
                held = std::min(held, together[k]->held);
        for (uint32_t b0 = known; b0 < held; b0 += kCompareBlock)
            RenewBlock(bars, mask, together, b0, std::min(b0 + kCompareBlock, held));
        MakeKeptColumns(mask, together, std::max(known, held), to);
        for (int k = 0; k < 4; ++k)
            if (together[k] && !kept[k]) {
                together[k]->made = to;
                together[k]->held = std::max(together[k]->held, to);
            }
    }
    for (KeptColumn* column : kept) {
        if (!column)
            continue;
        // A column marked with the stamp holds only bars compared or made
        // since it moved: those past the ones asked for now (a calculation
        // asks a block of bars at a time) are compared when asked for.
        if (!trusted && stamp != 0)
            column->made = std::min(column->made, known);
        if (to > known)
            column->made = std::max(column->made, to);
        column->held = std::max(column->held, column->made);
        column->stamp = stamp;
    }
}

bool KeptPriceMade(const CKtIndexCalcContext* ctx, int price, uint32_t to)
{
    const uint64_t stamp = KtBarStamp::Of(ctx->bars);
    for (const auto& kept : keptColumns)
        if (kept->bars == ctx->bars && kept->divisor == ctx->priceDivisor && kept->price == price)
            return stamp != 0 && kept->stamp == stamp && kept->made >= to;
    return false;
}

bool KeptPriceCurrent(const CKtIndexCalcContext* ctx, int price) { return KeptPriceMade(ctx, price, ctx->barCount); }

void KeptRawPrices(const CKtIndexCalcContext* ctx, uint32_t to, unsigned wanted, const int32_t** raw)
{
    static const double kWanted = 0;
    const double* columns[4];
    for (int k = 0; k < 4; ++k)
        columns[k] = wanted >> k & 1 ? &kWanted : nullptr;
    KeptPriceColumns(ctx, to, columns);
    for (int k = 0; k < 4; ++k)
        raw[k] = columns[k] ? FindKept(ctx->bars, ctx->priceDivisor, k).raw.data() : nullptr;
}

const double* KeptVolumeColumn(const CKtIndexCalcContext* ctx, uint32_t to)
{
    const KLineBar* bars = ctx->bars;
    if (!bars)
        return nullptr;
    KeptVolume* kept = &VolumesOf(ctx, to);
    double* values = kept->values.data();
    const uint32_t known = std::min(kept->made, to);
    const uint64_t stamp = KtBarStamp::Of(bars);
    const bool trusted = VolumesTrusted(*kept, bars, known, stamp);
    for (uint32_t bar = 0; bar < (trusted ? 0 : known); ++bar) {
        FetchRecordAhead(bars + bar);
        if (!SameBits(values[bar], bars[bar].volume))
            values[bar] = bars[bar].volume;
    }
    if (!trusted && stamp != 0)   // as the prices: the stamp vouches only for the bars compared
        kept->made = known;
    for (uint32_t bar = known; bar < to; ++bar) {
        FetchRecordAhead(bars + bar);
        values[bar] = bars[bar].volume;
    }
    kept->made = std::max(kept->made, to);
    kept->stamp = stamp;
    return values;
}

bool KeptVolumeMade(const CKtIndexCalcContext* ctx, uint32_t to)
{
    const uint64_t stamp = KtBarStamp::Of(ctx->bars);
    for (const KeptVolume& kept : keptVolumes)
        if (kept.bars == ctx->bars)
            return stamp != 0 && kept.stamp == stamp && kept.made >= to;
    return false;
}

// ---- the stamps of the bar stores that mark their writes

namespace {
std::vector<KtBarStamp*> barStamps;
uint64_t lastStamp = 0;
} // namespace

KtBarStamp::KtBarStamp() { barStamps.push_back(this); }

KtBarStamp::~KtBarStamp() { std::erase(barStamps, this); }

void KtBarStamp::Written(const KLineBar* bars)
{
    // A store that writes at an address owns it: another stamp that still
    // names it (its store has let go of those bars) vouches for it no more.
    for (KtBarStamp* s : barStamps)
        if (s != this && s->bars_ == bars)
            s->bars_ = nullptr;
    bars_ = bars;
    stamp_ = ++lastStamp;
}

uint64_t KtBarStamp::Of(const KLineBar* bars)
{
    for (const KtBarStamp* s : barStamps)
        if (s->bars_ == bars)
            return s->stamp_;
    return 0;
}

KT_SERIES(SeriesClose) { return PriceSeries<&KLineBar::close>(ctx, from, to, out); }
KT_SERIES(SeriesOpen) { return PriceSeries<&KLineBar::open>(ctx, from, to, out); }
KT_SERIES(SeriesHigh) { return PriceSeries<&KLineBar::high>(ctx, from, to, out); }
KT_SERIES(SeriesLow) { return PriceSeries<&KLineBar::low>(ctx, from, to, out); }

KT_SERIES(SeriesVol)
{
    for (uint32_t bar = from; bar < to; ++bar) {
        FetchRecordAhead(ctx->bars + bar);
        out[bar - from] = ctx->bars[bar].volume;
    }
    return true;
}

KT_FUNCTION(FnClose) { return Price(ctx, Bar(ctx).close); }
KT_FUNCTION(FnOpen) { return Price(ctx, Bar(ctx).open); }
KT_FUNCTION(FnHigh) { return Price(ctx, Bar(ctx).high); }
KT_FUNCTION(FnLow) { return Price(ctx, Bar(ctx).low); }
KT_FUNCTION(FnSettle) { return Price(ctx, Bar(ctx).settle); }
KT_FUNCTION(FnVol) { return Bar(ctx).volume; }

// Futures markets (types 1, 4 and 5) carry the open interest in this place.
KT_FUNCTION(FnAmount)
{
    int type = ctx->instrument ? GetFormulaHost().GetMarketType(ctx->instrument->market) : -1;
    if (type == 1 || type == 4 || type == 5)
        return Bar(ctx).openInterest;
    return Bar(ctx).amount;
}

KT_FUNCTION(FnIsUp) { return Bar(ctx).open < Bar(ctx).close; }
KT_FUNCTION(FnIsDown) { return Bar(ctx).close < Bar(ctx).open; }
KT_FUNCTION(FnIsEqual) { return Bar(ctx).close == Bar(ctx).open; }
KT_FUNCTION(FnIsLastBar) { return ctx->barIndex + 1 == ctx->barCount; }
KT_FUNCTION(FnBarPos) { return double(ctx->barIndex) + 1; }

KT_FUNCTION(FnBarStatus)
{
    if (ctx->barIndex == 0)
        return 1;
    return ctx->barIndex + 1 == ctx->barCount ? 2 : 0;
}

KT_FUNCTION(FnBarsCount) { return ctx->barCount; }
KT_FUNCTION(FnDataCount) { return ctx->barCount; }

KT_FUNCTION(FnDate)
{
    BarTime t = Time(ctx);
    return (BarTimeYear(t) - 1900) * 10000.0 + BarTimeMonth(t) * 100 + BarTimeDay(t);
}

KT_FUNCTION(FnTime)
{
    BarTime t = Time(ctx);
    return BarTimeHour(t) * 10000.0 + BarTimeMinute(t) * 100;
}

KT_FUNCTION(FnTime0)
{
    BarTime t = Time(ctx);
    return BarTimeHour(t) * 3600.0 + BarTimeMinute(t) * 60;
}

KT_FUNCTION(FnYear) { return BarTimeYear(Time(ctx)); }
KT_FUNCTION(FnMonth) { return BarTimeMonth(Time(ctx)); }
KT_FUNCTION(FnDay) { return BarTimeDay(Time(ctx)); }
KT_FUNCTION(FnHour) { return BarTimeHour(Time(ctx)); }
KT_FUNCTION(FnMinute) { return BarTimeMinute(Time(ctx)); }
KT_FUNCTION(FnWeekday) { return BarTimeDayOfWeek(Time(ctx)); }

KT_FUNCTION(FnCurrentDate)
{
    KtLocalTime now = GetFormulaHost().GetLocalTime();
    return now.year * 10000.0 + now.month * 100 + now.day - 19000000;
}

KT_FUNCTION(FnCurrentTime)
{
    KtLocalTime now = GetFormulaHost().GetLocalTime();
    return now.hour * 10000.0 + now.minute * 100 + now.second;
}

KT_FUNCTION(FnT0ToTime)
{
    uint32_t s = uint32_t(TruncateCount(EvalArg(args, ctx)));
    return (s / 3600) * 10000.0 + ((s % 3600) / 60) * 100 + s % 60;
}

KT_FUNCTION(FnTimeToT0)
{
    uint32_t t = uint32_t(TruncateCount(EvalArg(args, ctx)));
    return (t / 10000) * 3600.0 + ((t % 10000) / 100) * 60 + t % 100;
}

KT_FUNCTION(FnDataPeriod)
{
    uint32_t n = ctx->periodLength;
    switch (ctx->periodKind) {
    case 1: return 0;
    case 3: return 12;
    case 5: return n == 1 ? 13 : n == 5 ? 14 : n == 15 ? 15 : n == 30 ? 16 : 17;
    case 6: return n == 1 ? 1 : n == 5 ? 2 : n == 15 ? 3 : n == 30 ? 4 : n == 60 ? 5 : 11;
    case 7: return n == 1 ? 6 : 10;
    case 8: return 7;
    case 9: return 8;
    case 10: return 10;
    case 11: return 9;
    default: return 50;
    }
}

KT_FUNCTION(FnStkType)
{
    if (!ctx->instrument)
        return 0;
    switch (ctx->instrument->market) {
    case 0:
    case 1: return ctx->instrument->group == 0 ? 0 : 1;
    case 3: return 7;
    case 4: return 6;
    default: return 5;
    }
}

// 'cu' names cu, cu1009 and cu1101 but not cux: the code must go on with a
// digit or end right after the text.
KT_FUNCTION(FnIsContract)
{
    const char* s = StringArg(args);
    if (!s)
        return 0;
    size_t n = strnlen(s, 7);
    if (std::strncmp(ctx->code, s, n) != 0 || strnlen(ctx->code, sizeof ctx->code) < n)
        return 0;
    char after = n < sizeof ctx->code ? ctx->code[n] : 0;
    return after == 0 || (after >= '0' && after <= '9');
}
