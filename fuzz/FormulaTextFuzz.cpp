// Formula text: the compiler, and a calculation of what compiled over a few
// bars (a quarter of the inputs over more than two thousand, past the blocks
// the columns and the windows' arguments are worked out in), in full and then
// stepped on. The lines worked out column by column must hold what evaluating
// each bar in turn gives, and the lines calculated whole again or stepped
// what a fresh whole calculation gives, also those that read themselves. A
// window's running sum that starts afresh where a run of calls begins (under
// IF, or at the first bar of a stepped calculation) may differ from one
// carried through in its last bits, so stepped values are compared within a
// few units of the last place.
// Two thirds of the inputs find their bars stamped by a store, once or before
// every calculation: the columns the engine keeps between calculations are
// then trusted rather than checked, and long runs go block by block.
#include "FuzzSupport.h"

#include "formula/KtBarStamp.h"
#include "formula/KtIndex.h"
#include "formula/KtIndexFunctions.h"
#include "marketdata/MarketFixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

std::vector<std::string> FuzzSeeds()
{
    return {
        "MA1:MA(C,5);MA2:MA(C,10);",
        "DIF:EMA(C,12)-EMA(C,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2,COLORSTICK;",
        "X:IF(C>O,HHV(H,3),LLV(L,3));STICKLINE(C>O,O,C,2,0);DRAWTEXT(CROSS(C,X),L,'B');",
        "A:=SMA(C,IF(C>O,3,6),1);B:SAR(4,2,20);C1:\"SH600000$CLOSE\";",
        "E1:=EMA(C,5);DEMA:2*E1-EMA(EMA(C,5),5);",
        "A:SMA(C,5,1);B:SMA(SMA(C,5,1),5,1)+EMA(EMA(H,3),4);T:EMA(EMA(EMA(C,3),3),3);",
        "RSV:=(C-LLV(L,9))/(HHV(H,9)-LLV(L,9))*100;K:SMA(RSV,3,1);D:SMA(K,3,1);J:3*K-2*D;",
        "MID:MA(C,20);UP:MID+2*STD(C,20);DN:MID-2*STD(C,20);W:SUM(V,5)/COUNT(C>O,0);",
        // Found here before: a stepped line reading a price column not yet
        // filled; a stop under IF worked out over the bars IF skips; the
        // same window twice, one of them resumed from its kept sum.
        "E:EMA(C,3);A:EMA(MA(C,5),6);",
        "E1:=EMA(C,3);A:E1-EMA(MA(C,5),6);",
        "S:IF(C>O,SAR(10,2,20),0);T:IFELSE(C<O,SAR(4,2,20)+1,SAR(6,3,20));",
        "MA1:MA(C,5);MAA1:MA(C,5);MA11:00;",
        "A:600+0=SMA(C,IF(C>O,3,6),1);B:SAR(4,-2,21);",   // a stop that runs off to -inf
        // Of a length that runs them long over stamped bars, block by block:
        // windows and the lines that read them; a COUNT of an expression.
        "TR:=SUM(MAX(MAX(H-L,ABS(H-REF(C,1))),ABS(L-REF(C,1))),14);P:SUM(V,5)*100/TR;M:MA(P,6);  ",
        "MID:MA(C,20);UP:MID+2*STD(C,20);DN:MID-2*STD(C,20);W:SUM(V,5)/COUNT(C>O,5);     ",
        // Windows over a price alone, a quotient then a constant.
        "B:(C-MA(C,6))/MA(C,6)*100;D:MA(C,10)-MA(C,50);E:MA(D,10);P:COUNT(C>REF(C,1),12)/12*100;     ",
        // Lines that read their own value at the bar being worked out, and
        // lines that read them.
        "E:MA(C-E,BARPOS);F:E*2;",
        "E:SUM(SUM(C-E/2,4),V)/5;",
        "E:=WMA(EMA(C-E,3),V);F:SMA(E-F,4,1)+HHV(C-F,5);",
        // Windows over such a line that do not reach bar 0; SMA whose
        // weights move from bar to bar, and SMA of it.
        "E:SUM(HHV(C-E,MOD(C,3)+2),V);F:SUM(LLV(MAX(REF(C,1)-F,REF(F,2)),MOD(C,3)+2),V);",
        "A:SMA(SMA(C,IF(C>O,3,6),1),IF(C>O,4,7),1);B:SMA(C-REF(C,1),IF(C>O,3,IF(C>REF(C,1),5,8)),IF(V>500,1,2));",
        // Crossings begun afresh at many bars, runs reaching ever further back.
        "A:COUNT(CROSS(EMA(C,5),EMA(C,10)),BARSLAST(C>O)+1);B:IF(C<O,LONGCROSS(C,REF(C,1),3),CROSS(C,O));",
        "A:COUNT(CROSS(C,O),IF(BARPOS>40,2*(BARPOS-40),1));",
        // Windows that keep their first bar while they grow, one of them
        // of a length that reads its own line.
        "A:COUNT(CROSS(EMA(C,5),EMA(C,10)),BARSLAST(A>O)+0);B:WMA(SUM(C-O,3),BARSLAST(C>O)+1)+MA(EMA(C,4),BARSLAST(C<O)+1);",
    };
}

void FuzzSetUp() { LoadStandardMarkets(); }

namespace {

constexpr uint32_t kLongBars = 2100;

bool Close(double got, double want)
{
    return got == want || std::abs(got - want) <= 1e-12 * std::max(1.0, std::abs(want))
           || (std::isnan(got) && std::isnan(want));
}

// A line that reads itself is evaluated from bar 0 on a series of its own,
// 0 from the bar being evaluated on, as a new series is: its calls' records
// hold it as it was at each bar, so a loop from a later bar is another line.
// Without the calculation's windows from bar 0 the loop takes every argument
// afresh, so only over the short bars.
void CheckBarByBar(CKtIndex& k, const KLineBar* bars, uint32_t count, const NameTableEntry* entry, uint32_t first)
{
    for (int i = 0; CKtIndexVariable* line = k.GetLine(i); ++i) {
        if (!line->expression || !IsDoubleStyle(line->style))
            continue;
        const bool readsItself = line->expression->ReadsCurrentLine();
        if (readsItself && (first > 0 || count > 64))
            continue;
        double* out = line->values.As<double>();
        const std::vector<double> calculated(out, out + count);
        if (readsItself)
            std::fill(out, out + count, 0.0);
        CKtIndexCalcContext ctx{};
        ctx.periodKind = 8;
        ctx.periodLength = 1;
        std::strcpy(ctx.code, "600000");
        ctx.instrument = entry;
        ctx.bars = bars;
        ctx.barCount = count;
        ctx.priceDivisor = entry->priceDivisor;
        ctx.indicator = &k;
        ctx.passSerial = TakePassSerial();
        k.current = line;
        for (ctx.barIndex = first; ctx.barIndex < count; ++ctx.barIndex) {
            const double want = line->expression->Evaluate(&ctx);
            const double got = calculated[ctx.barIndex];
            if (!Close(got, want)) {
                std::fprintf(stderr, "line %d bar %u: %.17g calculated, %.17g bar by bar\n", i, ctx.barIndex, got,
                             want);
                std::abort();
            }
            if (readsItself)
                out[ctx.barIndex] = want;
        }
        k.current = nullptr;
        std::copy(calculated.begin(), calculated.end(), out);
    }
}

// The values of every double line, none for the others.
std::vector<std::vector<double>> Lines(const CKtIndex& k, uint32_t count)
{
    std::vector<std::vector<double>> lines;
    for (int i = 0; CKtIndexVariable* line = k.GetLine(i); ++i) {
        lines.emplace_back();
        if (IsDoubleStyle(line->style) && line->expression)
            for (uint32_t bar = 0; bar < count; ++bar)
                lines.back().push_back(line->GetValue(bar));
    }
    return lines;
}

// Every double line of `k` against a fresh whole calculation's: within a few
// units of the last place, or `exact`ly.
void CheckLines(const CKtIndex& k, const std::vector<std::vector<double>>& fresh, uint32_t count, bool exact,
                const char* what)
{
    const auto lines = Lines(k, count);
    for (size_t i = 0; i < lines.size(); ++i)
        for (size_t bar = 0; bar < lines[i].size(); ++bar) {
            const double got = lines[i][bar], want = fresh[i][bar];
            const bool same = got == want || (std::isnan(got) && std::isnan(want));
            if (exact ? !same : !Close(got, want)) {
                std::fprintf(stderr, "line %zu bar %zu: %.17g %s, %.17g in a fresh whole calculation\n", i, bar, got,
                             what, want);
                std::abort();
            }
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    static std::vector<KLineBar> bars = [] {
        std::vector<KLineBar> b(kLongBars);
        for (size_t i = 0; i < b.size(); ++i) {
            b[i].time = MakeBarTime(2024, 2, 1) + uint32_t(i) * 0x800;
            b[i].open = int32_t(1000 + i * 3 % 17);
            b[i].close = int32_t(1000 + i * 5 % 23 + i % 97);
            b[i].high = std::max(b[i].open, b[i].close) + 5;
            b[i].low = std::min(b[i].open, b[i].close) - 5;
            b[i].volume = double(100 + i);
        }
        return b;
    }();
    const NameTableEntry* entry = &Markets[fixture::kStocks]->names[1];
    const uint32_t count = size % 4 == 0 ? kLongBars : 40;
    // 0: no store stamps the bars; 1: stamped once; 2: stamped again before
    // every calculation, as after each quote.
    const size_t stamping = size / 4 % 3;
    static KtBarStamp stamp;
    stamp.Written(stamping == 0 ? nullptr : bars.data());
    auto calculate = [&](CKtIndex& index, uint32_t barCount, bool stepped) {
        if (stamping == 2)
            stamp.Written(bars.data());
        index.Calculate(nullptr, "600000", 8, 1, entry, bars.data(), barCount, false, stepped);
    };
    const std::string text(reinterpret_cast<const char*>(data), size);
    CKtIndex k;
    if (!k.Compile(text.c_str(), true))
        return 0;
    calculate(k, count, false);
    const auto fresh = Lines(k, count);
    CheckBarByBar(k, bars.data(), count, entry, 0);
    // Calculated whole again, a line that reads itself found the values of
    // the calculation before at its bar.
    calculate(k, count, false);
    CheckLines(k, fresh, count, true, "calculated again");
    if (k.flags & INDEX_FUTURE)
        return 0;   // never stepped on
    calculate(k, count - 8, false);
    calculate(k, count, true);
    CheckBarByBar(k, bars.data(), count, entry, count - 10);
    CheckLines(k, fresh, count, false, "stepped");
    return 0;
}
