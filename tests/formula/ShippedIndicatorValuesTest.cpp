// The values of every shipped indicator over the benchmark's bars, pinned
// bit for bit: work on the engine's speed must not move a single value. An
// intended change of values prints the new figures for the table. (The
// figures hold for IEEE doubles without fused multiply-add, as x86-64 builds
// compute them.)
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "BenchBars.h"
#include "FormulaFixture.h"
#include "formula/KtBarStamp.h"
#include "formula/KtIndexManager.h"
#include "formula/KtIndexSource.h"

namespace {

// FNV-1a over the bytes of each line's series, line after line.
uint64_t HashLines(const CKtIndex& k, uint32_t count)
{
    uint64_t h = 1469598103934665603ull;
    for (const CKtIndexVariable* line = k.lines; line; line = line->next) {
        const size_t bytes = size_t(count) * LineElementSize(line->style);
        for (size_t i = 0; i < bytes && i < line->values.Size(); ++i)
            h = (h ^ line->values.Data()[i]) * 1099511628211ull;
    }
    return h;
}

class ShippedIndicatorValuesTest : public FormulaTest {
protected:
    static constexpr uint32_t kBars = 100000;

    void SetUp() override
    {
        std::ifstream in(KT_INDEX_SOURCE, std::ios::binary);
        std::string error;
        ASSERT_TRUE(ReadIndicatorSource(std::string(std::istreambuf_iterator<char>(in), {}), manager, &error)) << error;
        instrument.priceDivisor = 100;
    }

    CKtIndexManager manager;
    const std::vector<KLineBar> bars = MakeBenchBars(kBars);
};

TEST_F(ShippedIndicatorValuesTest, EveryIndicatorKeepsItsValuesBitForBit)
{
    const std::map<std::string, uint64_t> golden = {
        {"K", 0x587ce4677049015bull},
        {"BAR", 0x587ce4677049015bull},
        {"TWR", 0x89f9e5a854b016b5ull},
        {"OX", 0x218972b75e82d060ull},
        {"MA", 0x5c9ec6b4202535caull},
        {"EMA", 0xf45ab731eea47212ull},
        {"BOLL", 0xda223ee1f5011081ull},
        {"SAR", 0x1dbdb94e7dd659a5ull},
        {"MACD", 0xf2bf6c9aa310f165ull},
        {"DMI", 0xa75f6c68e6f12d25ull},
        {"DMA", 0x3929a5b9d5cf0044ull},
        {"TRIX", 0x9bf31c32c4c10895ull},
        {"ZIGZAG", 0x7f24cf37fa7a3092ull},
        {"KDJ", 0xa64ac4def603d7e5ull},
        {"RSI", 0x80bb3f2f6c1b6f75ull},
        {"WR", 0xc48f5daa76c1d671ull},
        {"CCI", 0xe68a6d7c66e0a695ull},
        {"BIAS", 0xf5675b1d3e4b488aull},
        {"ROC", 0x5c4eac4b206faf56ull},
        {"MTM", 0x82d74124616bd203ull},
        {"PSY", 0x7c573002b319b4efull},
        {"VOL", 0x88da7595085857feull},
        {"OBV", 0xdd11998b7718dde9ull},
    };
    // Bars a store stamps take other paths (blocks of bars) to the same bits.
    for (const bool stamped : {false, true}) {
        KtBarStamp stamp;
        if (stamped)
            stamp.Written(bars.data());
        std::string table;
        for (uint32_t i = 0; CKtIndex* k = manager.GetIndexAt(i); ++i) {
            Calc(*k, bars);
            const uint64_t h = HashLines(*k, kBars);
            char row[96];
            std::snprintf(row, sizeof row, "        {\"%s\", 0x%016" PRIx64 "ull},\n", k->name, h);
            table += row;
            auto it = golden.find(k->name);
            EXPECT_TRUE(it != golden.end() && it->second == h) << k->name << " changed its values, stamped " << stamped;
        }
        if (HasFailure())
            std::printf("The values now hash to:\n%s", table.c_str());
    }
}

using Series = std::vector<double>;

::testing::AssertionResult SameBits(const Series& actual, const Series& expected)
{
    for (size_t i = 0; i < expected.size(); ++i)
        if (std::memcmp(&actual[i], &expected[i], sizeof(double)) != 0)
            return ::testing::AssertionFailure() << "bar " << i << ": " << actual[i] << " against " << expected[i];
    return ::testing::AssertionSuccess();
}

// The last bars worked out one at a time, as quotes arrive, give the bits of
// the same bars worked out in one pass.
TEST_F(ShippedIndicatorValuesTest, EveryIndicatorStepsToTheValuesOfAFullCalculation)
{
    for (uint32_t i = 0; CKtIndex* full = manager.GetIndexAt(i); ++i) {
        Calc(*full, bars);
        CKtIndex step;
        step.Copy(*full);
        const bool future = step.flags & INDEX_FUTURE;
        Calc(step, bars, kBars - 24);
        for (uint32_t n = kBars - 23; n <= kBars; ++n)
            Calc(step, bars, n, !future);
        for (int line = 0; full->GetLine(line); ++line) {
            if (!IsDoubleStyle(full->GetLine(line)->style))
                continue;
            EXPECT_TRUE(SameBits(Values(step, line, kBars), Values(*full, line, kBars))) << full->name << " line " << line;
        }
    }
}

} // namespace

namespace {

// The recursions as the formula language defines them, one division a step.
Series Divided(const Series& x, double a, double b, double c)
{
    Series y(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = i ? (a * x[i] + b * y[i - 1]) / c : x[i];
    return y;
}
Series Ema(const Series& x, double n) { return Divided(x, 2, n - 1, n + 1); }
Series Sma(const Series& x, double n, double m) { return Divided(x, m, n - m, n); }

// |a - b| within 1e-12 of the largest value of the expected series, naming
// the first bar that is not.
::testing::AssertionResult WithinRelative(const Series& actual, const Series& expected)
{
    double scale = 0;
    for (double v : expected)
        scale = std::max(scale, std::fabs(v));
    for (size_t i = 0; i < expected.size(); ++i)
        if (!(std::fabs(actual[i] - expected[i]) <= 1e-12 * scale))
            return ::testing::AssertionFailure() << "bar " << i << ": " << actual[i] << " against " << expected[i];
    return ::testing::AssertionSuccess();
}

// Recursions of the kinds the engine runs in one loop: alone, side by side,
// one smoothing another within a line and across lines.
const char* const kRecursionFormulas[] = {
    "A:EMA(C,5);B:EMA(C,60);Z:EMA(C,1000);",
    "DEMA:2*EMA(C,12)-EMA(EMA(C,12),12);",
    "T2:EMA(EMA(C,9),9);TEMA:3*EMA(C,9)-3*EMA(EMA(C,9),9)+EMA(EMA(EMA(C,9),9),9);",
    "S:SMA(SMA(SMA(C,5,1),5,1),5,1);",
    "DIF:EMA(C,12)-EMA(C,26);DEA:EMA(DIF,9);",
    "K:SMA(C,3,1);D:SMA(K,3,1);M:EMA(SMA(C,7,2),4)+SMA(EMA(C,3),4,2);",
};

} // namespace

// The engine multiplies by factors worked out once where the formula divides
// at every step: the figures stay within 1e-12 of the divided arithmetic.
TEST_F(ShippedIndicatorValuesTest, RecursionsStayWithinATrillionthOfTheDividedRecursion)
{
    Series c;
    for (const KLineBar& b : bars)
        c.push_back(b.close / 100.0);
    const Series dif = [&] {
        Series d = Ema(c, 12);
        const Series slow = Ema(c, 26);
        for (size_t i = 0; i < d.size(); ++i)
            d[i] -= slow[i];
        return d;
    }();
    const Series ema9 = Ema(c, 9), ema12 = Ema(c, 12);
    const Series expected[][3] = {
        {Ema(c, 5), Ema(c, 60), Ema(c, 1000)},
        {[&] {
            Series d = Ema(ema12, 12);
            for (size_t i = 0; i < d.size(); ++i)
                d[i] = 2 * ema12[i] - d[i];
            return d;
        }()},
        {Ema(ema9, 9), [&] {
             const Series e2 = Ema(ema9, 9), e3 = Ema(e2, 9);
             Series t(c.size());
             for (size_t i = 0; i < t.size(); ++i)
                 t[i] = 3 * ema9[i] - 3 * e2[i] + e3[i];
             return t;
         }()},
        {Sma(Sma(Sma(c, 5, 1), 5, 1), 5, 1)},
        {dif, Ema(dif, 9)},
        {Sma(c, 3, 1), Sma(Sma(c, 3, 1), 3, 1), [&] {
             Series m = Ema(Sma(c, 7, 2), 4);
             const Series other = Sma(Ema(c, 3), 4, 2);
             for (size_t i = 0; i < m.size(); ++i)
                 m[i] += other[i];
             return m;
         }()},
    };
    for (size_t f = 0; f < std::size(kRecursionFormulas); ++f) {
        CKtIndex k;
        CompileOk(k, kRecursionFormulas[f]);
        Calc(k, bars);
        for (int line = 0; line < 3 && !expected[f][line].empty(); ++line)
            EXPECT_TRUE(WithinRelative(Values(k, line, kBars), expected[f][line]))
                << kRecursionFormulas[f] << " line " << line;
    }
    // MA multiplies its window's running sum by the reciprocal of the
    // window's length where the formula divides by it.
    CKtIndex ma;
    CompileOk(ma, "A:MA(C,5);B:MA(C,60);");
    Calc(ma, bars);
    int line = 0;
    for (size_t n : {5, 60}) {
        Series mean(c.size());
        double sum = 0;
        for (size_t t = 0; t < c.size(); ++t) {
            if (t >= n)
                sum -= c[t - n];
            sum += c[t];
            mean[t] = sum / double(std::min(n, t + 1));
        }
        EXPECT_TRUE(WithinRelative(Values(ma, line, kBars), mean)) << "MA(C," << n << ")";
        ++line;
    }
}

// Whichever way a bar is reached (the whole series in one loop, the last bars
// one at a time as quotes arrive, or bar by bar where an operator must see
// each bar), a recursion gives the same bits.
TEST_F(ShippedIndicatorValuesTest, RecursionsGiveTheSameBitsOnEveryPath)
{
    for (const char* formula : kRecursionFormulas) {
        CKtIndex full;
        CompileOk(full, formula);
        Calc(full, bars);
        CKtIndex step;
        CompileOk(step, formula);
        Calc(step, bars, kBars - 5);
        for (uint32_t n = kBars - 4; n <= kBars; ++n)
            Calc(step, bars, n, true);
        for (int line = 0; full.GetLine(line); ++line)
            EXPECT_TRUE(SameBits(Values(step, line, kBars), Values(full, line, kBars))) << formula << " line " << line;
    }
    // OR leaves its right operand alone at some bars, so these lines are
    // worked out bar by bar through the functions' value caches.
    const std::vector<KLineBar> some(bars.begin(), bars.begin() + 3000);
    for (const char* pair : {"A:EMA(C,12);B:EMA(C,12)*(1 OR C);", "A:SMA(C,6,1);B:SMA(C,6,1)*(1 OR C);",
                             "A:EMA(EMA(C,5),5);B:EMA(EMA(C,5),5)*(1 OR C);"}) {
        CKtIndex k;
        CompileOk(k, pair);
        Calc(k, some);
        EXPECT_TRUE(SameBits(Values(k, 1, 3000), Values(k, 0, 3000))) << pair;
    }
}

// Lines of deviations and extremes are combined a block of bars at a time,
// behind their windows' figures and beside the prices: a window reaching
// across blocks, one longer than a block, a later line reading the line before
// and one the blocks leave to the plain path must each give the bits of every
// other path and the formula's own sums.
TEST_F(ShippedIndicatorValuesTest, DeviationLinesGiveTheSameBitsOnEveryPath)
{
    constexpr uint32_t kSome = 140000;   // enough bars to be worked in blocks, the last one short
    const std::vector<KLineBar> some = MakeBenchBars(kSome);
    Series c;
    for (uint32_t t = 0; t < kSome; ++t)
        c.push_back(some[t].close / 100.0);
    // Each window summed afresh, n over n - 1 (STD) or over n (STDP).
    auto deviation = [&](uint32_t n, bool sample) {
        Series d(kSome);
        for (uint32_t t = 0; t < kSome; ++t) {
            const uint32_t k = std::min(n, t + 1);
            double s = 0, s2 = 0;
            for (uint32_t i = t + 1 - k; i <= t; ++i) {
                s += c[i];
                s2 += c[i] * c[i];
            }
            const double v = k == 1 ? 0 : (k * s2 - s * s) / (sample ? double(k) * (k - 1) : double(k) * k);
            d[t] = v > 0 ? std::sqrt(v) : 0;
        }
        return d;
    };
    const Series std20 = deviation(20, true), std300 = deviation(300, true), stdp7 = deviation(7, false);
    struct Case {
        const char* formula;
        std::vector<Series> lines;
    };
    const Case cases[] = {
        {"U:C+2*STD(C,20);L:C-2*STD(C,20);", {[&] {
             Series u(kSome);
             for (uint32_t t = 0; t < kSome; ++t)
                 u[t] = c[t] + 2 * std20[t];
             return u;
         }()}},
        {"A:STD(C,300)-STDP(C,7);B:A*2+STDP(C,7);", {[&] {
             Series a(kSome);
             for (uint32_t t = 0; t < kSome; ++t)
                 a[t] = std300[t] - stdp7[t];
             return a;
         }()}},
        {"U:C+STD(C,20);R:REF(STD(C,20),1);", {}},
        // Extremes beside the prices; one of them longer than a block.
        {"W:100*(HHV(H,10)-C)/(HHV(H,10)-LLV(L,10));X:HHV(H,300)-LLV(L,3)+V;", {[&] {
             Series w(kSome);
             for (uint32_t t = 0; t < kSome; ++t) {
                 int32_t high = some[t].high, low = some[t].low;
                 for (uint32_t i = t + 1 - std::min(10u, t + 1); i < t; ++i) {
                     high = std::max(high, some[i].high);
                     low = std::min(low, some[i].low);
                 }
                 const double range = high / 100.0 - low / 100.0;
                 w[t] = range == 0 ? 0 : 100 * (high / 100.0 - c[t]) / range;
             }
             return w;
         }()}},
    };
    for (const Case& k : cases) {
        CKtIndex full;
        CompileOk(full, k.formula);
        Calc(full, some);
        for (size_t line = 0; line < k.lines.size(); ++line)
            EXPECT_TRUE(WithinRelative(Values(full, int(line), kSome), k.lines[line])) << k.formula;
        CKtIndex step;
        CompileOk(step, k.formula);
        Calc(step, some, kSome - 5);
        for (uint32_t n = kSome - 4; n <= kSome; ++n)
            Calc(step, some, n, true);
        // OR leaves its right operand alone at some bars: bar by bar.
        std::string perBar = k.formula;
        for (size_t at = perBar.find(';'); at != std::string::npos; at = perBar.find(';', at + 12))
            perBar.insert(at, "*(1 OR C)");
        CKtIndex bar;
        CompileOk(bar, perBar.c_str());
        Calc(bar, some);
        for (int line = 0; full.GetLine(line); ++line) {
            EXPECT_TRUE(SameBits(Values(step, line, kSome), Values(full, line, kSome))) << k.formula << " line " << line;
            EXPECT_TRUE(SameBits(Values(bar, line, kSome), Values(full, line, kSome))) << k.formula << " line " << line;
        }
    }
}

// Over stamped bars, SUM, COUNT and MA work out an argument made of the bars'
// own values a block of bars at a time and carry their running figure from
// block to block. Windows of one bar, of the longest kept, across block edges
// and one longer, and arguments that read lines, must give the bits of the
// whole columns (the same bars unstamped), of the bar by bar path and of the
// sums worked out here, even where the lines held other bars' values before;
// and each of these, its last bars then worked out one at a time, goes on
// with the running sums of the whole series.
TEST_F(ShippedIndicatorValuesTest, WindowsOverBlocksGiveTheSameBitsOnEveryPath)
{
    // Blocks of 2048 bars, the last one short; or the last bars stepped
    // after whole blocks, the kept sums' bar in the last of them.
    for (const uint32_t kSome : {7000u, 3 * 2048u + 5}) {
        SCOPED_TRACE(kSome);
        std::vector<KLineBar> stamped = MakeBenchBars(kSome);
        const std::vector<KLineBar> unstamped = stamped;
        const std::vector<KLineBar> earlier(stamped.rbegin(), stamped.rend());
        KtBarStamp stamp;
        stamp.Written(stamped.data());
        // The running sum of x over n bars: the oldest value leaves before the
        // newest enters; over the first bars the window is shorter.
        auto running = [&](uint32_t n, auto x) {
            Series out(kSome);
            double sum = 0;
            for (uint32_t t = 0; t < kSome; ++t) {
                if (t >= n)
                    sum -= x(t - n);
                out[t] = sum += x(t);
            }
            return out;
        };
        auto close = [&](uint32_t t) { return stamped[t].close / 100.0; };
        auto before = [&](uint32_t t) { return close(t == 0 ? 0 : t - 1); };
        struct Case {
            const char* formula;
            Series expected;   // of the last line, when worked out here
        };
        const Case cases[] = {
            {"S:SUM(ABS(C-REF(C,1)),1024);",
             running(1024, [&](uint32_t t) { return std::fabs(close(t) - before(t)); })},
            {"S:COUNT(C>REF(C,1),1);", running(1, [&](uint32_t t) { return close(t) > before(t) ? 1.0 : 0.0; })},
            {"S:COUNT(C>REF(C,1),12)/12*100;", [&] {
                 Series s = running(12, [&](uint32_t t) { return close(t) > before(t) ? 1.0 : 0.0; });
                 for (double& v : s)
                     v = v / 12 * 100;
                 return s;
             }()},
            {"S:SUM(H-L,14);", {}},
            {"S:SUM(H-L,1025);", {}},   // longer than the windows kept: the calls
            // A window inside another's argument starts as many bars earlier
            // as the outer one reaches back.
            {"S:SUM(SUM(C,30)-C,14);M:MA(MA(C,7)*2,5);", {}},
            {"R:REF(MA(C,6),3)+SUM(REF(SUM(C/3,4),2)+HHV(C,5),3);M:MA(1+MA(SUM(H,3),5)*2,1024);", {}},
            {"M:MA(MAX(MAX(H-L,ABS(H-REF(C,1))),ABS(L-REF(C,1))),6);", {}},
            {"A:H-REF(H,1);B:REF(L,1)-L;S:SUM(IF(A>0 AND A>B,A,0),1023);", {}},
            {"A:C-O;M:MA(ABS(A)/(A+H)*100,1000);N:MA(A,3)+MA(A*2,1024);", {}},
            // SUMs of later lines join the first in one loop over the bars.
            {"A:H-REF(H,1);B:REF(L,1)-L;P:SUM(IF(A>0 AND A>B,A,0),14);M:SUM(IF(B>0 AND B>A,B,0),14);", {}},
            {"A:C-O;S:SUM(ABS(A),1)+SUM(A*A,1024);T:SUM(A-H,7);", {}},
            {"S:SUM(H-L,3);T:SUM(ABS(C-O),1025)+SUM(C-L,5);", {}},   // one too long: each alone
            {"N:600+0*C;M:MA(C/7,N);S:SUM(H/3-C,N+1);", {}},   // a window that is a line: the calls
            // Lines reading a line of recursions, REFs of it and means of them go
            // in the recursions' blocks of bars; a window beyond the ring does not.
            {"T:=EMA(EMA(C,12),12);X:(T-REF(T,1))/REF(T,1)*100+REF(T,300)-REF(T,0);M:MA(X,9);W:MA(T,1024);", {}},
            {"T:SMA(C,5,1);M:MA(T,3);X:T*2-REF(T,600);Y:MA(X,1025)+MA(X,700);", {}},
            // A line of running windows and the lines made of it go block by
            // block, a window over those lines a block behind them.
            {"T:SUM(H-L,14);A:H-REF(H,1);B:REF(L,1)-L;P:SUM(IF(A>0 AND A>B,A,0),14)*100/T;"
             "X:MA(ABS(P-A)/(P+T)*100,6);Y:(X+REF(X,6))/2;",
             {}},
            {"P:COUNT(C>REF(C,1),12)/12*100;M:MA(P,6);S:SUM(M,1024)+P;", {}},
            {"P:COUNT(C-REF(C,1),12)*2;M:MA(P,6);", {}},   // values other than 1 and 0 counted
            // Numbers applied to a window's figure in its loop; one a division by zero.
            {"P:SUM(H-L,9)/0+1.5;M:MA(P,4);Q:MA(C-O,7)-1.5;N:SUM(Q,10);", {}},
            // Hidden lines too; lines read back a whole block, and one bar
            // more; a window over a line alone, and lines read three blocks
            // behind the lines they read.
            {"TR:=SUM(MAX(MAX(H-L,ABS(H-REF(C,1))),ABS(L-REF(C,1))),14);HD:=H-REF(H,1);LD:=REF(L,1)-L;"
             "DMP:=SUM(IF(HD>0 AND HD>LD,HD,0),14);DMM:=SUM(IF(LD>0 AND LD>HD,LD,0),14);"
             "PDI:DMP*100/TR;MDI:DMM*100/TR;ADX:MA(ABS(MDI-PDI)/(MDI+PDI)*100,6);ADXR:(ADX+REF(ADX,6))/2;",
             {}},
            {"T:=SUM(H-L,14);A:=T-REF(T,2048);B:=MA(A,1024)+REF(T,1);X:REF(B,1000)+SUM(A,3);", {}},
            {"T:=SUM(H-L,3);A:=T-L;S:=SUM(A,20);M:MA(S,5);N:=MA(M,7)+REF(S,30);Y:N-REF(A,2047)+REF(T,2040)+REF(M,2);",
             {}},
            {"T:=SUM(H-L,14);A:=T-REF(T,2049);B:=MA(A,1024)+REF(T,1);X:REF(B,1000)+SUM(A,3);", {}},
            {"D:MA(H,10)-MA(C,50)+SUM(V,3);E:MA(D,10);F:COUNT(D>E,1024)+MA(VOL,5);G:MA(C,1025)+E;", {}},
            // Lines of two windows and an operator, made in the windows' loop;
            // one divides by a window of zeros, one has a window too long for it.
            {"D:MA(C,10)-MA(C,50);E:MA(D,10);", {}},
            {"P:SUM(H,5)/SUM(L-L,7);M:MA(P,3);", {}},
            {"Q:MA(O,3)*MA(C,4);R:SUM(C,3)+MA(H,1025);", {}},
            // Sums and differences, made in the loop: two in one loop, and
            // one of a window whose sum meets infinities at some bars.
            {"A:MA(C,3)-MA(O,9);B:SUM(H,4)+MA(L,6);E:MA(A,5);", {}},
            {"A:=C*C*C*C*C*C*C*C;B:=IF(C>5020,A*A*A*A*A*A*A*A*A*A*A,C);D:SUM(B,5)-MA(C,8);E:MA(D,3);", {}},
        };
        // A hidden line over blocks is the calculation's scratch: of its
        // column only the last bars, which a step reads back, are kept; the
        // lines that read it show the rest.
        auto kept = [&](const CKtIndex& index, int line) {
            const Series all = Values(index, line, kSome);
            return index.GetLine(line)->flags & LINE_DRAWN ? all : Series(all.end() - 2, all.end());
        };
        for (const Case& k : cases) {
            CKtIndex full;
            CompileOk(full, k.formula);
            Calc(full, earlier);
            Calc(full, stamped);
            int last = 0;
            while (full.GetLine(last + 1))
                ++last;
            if (!k.expected.empty())
                EXPECT_TRUE(SameBits(Values(full, last, kSome), k.expected)) << k.formula;
            CKtIndex columns;
            CompileOk(columns, k.formula);
            Calc(columns, unstamped);
            std::string perBar = k.formula;   // OR leaves its right operand alone at some bars: bar by bar
            for (size_t at = perBar.find(';'); at != std::string::npos; at = perBar.find(';', at + 12))
                perBar.insert(at, "*(1 OR C)");
            CKtIndex bar;
            CompileOk(bar, perBar.c_str());
            Calc(bar, stamped);
            for (int line = 0; line <= last; ++line) {
                const Series values = kept(full, line);
                EXPECT_TRUE(SameBits(kept(columns, line), values)) << k.formula << " line " << line;
                EXPECT_TRUE(SameBits(kept(bar, line), values)) << k.formula << " line " << line;
            }
            struct Way {
                const char* name;
                const char* formula;
                const std::vector<KLineBar>& bars;
            };
            for (const Way& way : {Way{"blocks", k.formula, stamped}, Way{"columns", k.formula, unstamped},
                                   Way{"bar by bar", perBar.c_str(), stamped}}) {
                CKtIndex step;
                CompileOk(step, way.formula);
                Calc(step, way.bars, kSome - 5);
                Calc(step, way.bars, kSome - 5, true);   // the last bar again, as a quote changes it
                for (uint32_t n = kSome - 4; n <= kSome; ++n)
                    Calc(step, way.bars, n, true);
                for (int line = 0; line <= last; ++line) {
                    const Series stepped = kept(step, line), values = kept(full, line);
                    EXPECT_TRUE(SameBits(stepped, values))
                        << k.formula << " line " << line << " stepped over " << way.name;
                }
            }
        }
    }
}

// A chart calculates an indicator again at every quote. Whatever changed in
// between -- the prices, the bar count, a parameter, the kept price columns
// another indicator made -- the indicator calculated again gives the bits of
// a fresh one calculated once.
TEST_F(ShippedIndicatorValuesTest, AnIndicatorCalculatedAgainGivesTheBitsOfAFreshOne)
{
    constexpr uint32_t kSome = 7000;
    const std::vector<KLineBar> rising = MakeBenchBars(kSome);
    const std::vector<KLineBar> falling(rising.rbegin(), rising.rend());
    KtBarStamp risingStamp, fallingStamp;
    struct Change {
        const char* what;
        const std::vector<KLineBar>& bars;
        KtBarStamp& stamp;
        uint32_t count;
        bool shorterPeriod;   // the first parameter a step below its default
        bool columnsMadeFirst;   // another indicator calculated over the bars just before
    };
    const Change changes[] = {
        {"first", rising, risingStamp, kSome, false, false},
        {"again", rising, risingStamp, kSome, false, false},
        {"other prices", falling, fallingStamp, kSome, false, false},
        {"fewer bars", falling, fallingStamp, kSome - 2500, false, false},
        {"another period", falling, fallingStamp, kSome - 2500, true, false},
        {"columns made first", rising, risingStamp, kSome, true, true},
        {"as at first", rising, risingStamp, kSome, false, false},
    };
    CKtIndex* other = manager.FindIndex("MA");
    ASSERT_NE(other, nullptr);
    for (uint32_t i = 0; CKtIndex* shipped = manager.GetIndexAt(i); ++i) {
        CKtIndex again;
        again.Copy(*shipped);
        for (const Change& c : changes) {
            SCOPED_TRACE(std::string(shipped->name) + ", " + c.what);
            CKtIndex fresh;
            fresh.Copy(*shipped);
            for (CKtIndex* k : {&again, &fresh})
                if (k->paramCount > 0) {
                    CKtIndexParam& p = k->params[0];
                    p.value = c.shorterPeriod && p.defaultValue - p.step >= p.min ? p.defaultValue - p.step
                                                                                  : p.defaultValue;
                }
            for (CKtIndex* k : {&again, &fresh}) {
                c.stamp.Written(c.bars.data());   // a quote, as before every calculation of a chart
                if (c.columnsMadeFirst)
                    Calc(*other, c.bars, c.count);
                Calc(*k, c.bars, c.count);
            }
            for (int line = 0; const CKtIndexVariable* l = fresh.GetLine(line); ++line) {
                if (!IsDoubleStyle(l->style))
                    continue;
                // Of a hidden line only the bars a step to new bars reads back
                // are sure to be kept in its column.
                const Series all = Values(fresh, line, c.count), kept = Values(again, line, c.count);
                const size_t from = l->flags & LINE_DRAWN ? 0 : all.size() - 2;
                EXPECT_TRUE(SameBits(Series(kept.begin() + ptrdiff_t(from), kept.end()),
                                     Series(all.begin() + ptrdiff_t(from), all.end())))
                    << "line " << line;
            }
        }
    }
}

// Recursions spanning lines are planned once and taken up again at the next
// calculation while nothing they were planned from has changed. Whatever
// changed in between -- a parameter, the bar count, the bars' stamp (and
// with it the columns earlier lines leave for later ones), a line added --
// the indicator calculated again gives the bits of a fresh one.
TEST_F(ShippedIndicatorValuesTest, RecursionsCalculatedAgainAfterAChangeGiveTheBitsOfAFreshIndicator)
{
    const std::string formulas[] = {
        "A:2*EMA(C,N)-EMA(EMA(C,N),N);",
        "E:EMA(C,N);D:EMA(E,N);T:EMA(EMA(C,N),N)+EMA(EMA(EMA(C,N),N),N);",
        "R:SMA(MAX(C-REF(C,1),0),N,1)/SMA(ABS(C-REF(C,1)),N,1)*100;S:SMA(MAX(C-REF(C,1),0),N+2,1);",
        "T:EMA(EMA(EMA(C,N),N),N);R:(T-REF(T,1))/REF(T,1)*100;M:MA(R,9);",
        "M:=MA(C,5);A:EMA(M,N);B:EMA(EMA(M,N),N)-SMA(M,N,2);",
        "X:MA(EMA(C,N),5);B:EMA(EMA(C,N),N);",
        "X:HHV(EMA(C,N),5);Q:SUM(SMA(C,N,1),4);B:EMA(EMA(C,N),N)-SMA(C,N,1);",
    };
    struct Change {
        const char* what;
        uint32_t count;
        double n;
        bool stamped;
        const char* before;   // a line put before the formula's, or none
    };
    const Change changes[] = {
        {"first", 3000, 6, false, ""},
        {"again", 3000, 6, false, ""},
        {"stamped", 3000, 6, true, ""},
        {"unstamped again", 3000, 6, false, ""},
        {"another period", 3000, 9, false, ""},
        {"fewer bars", 200, 9, true, ""},
        {"a line before", 200, 9, true, "P:EMA(C,N);"},
        {"more bars", 3000, 9, false, "P:EMA(C,N);"},
    };
    const std::vector<KLineBar> walk = RandomWalkBars(3000, 11, 1000, 30, 20, 25);
    KtBarStamp stamp;
    auto lines = [](const CKtIndex& k, uint32_t count) {
        std::vector<Series> all;
        for (int i = 0; k.GetLine(i); ++i)
            all.push_back(Values(k, i, count));
        return all;
    };
    for (const std::string& formula : formulas) {
        CKtIndex again;
        AddParam(again, "N", changes[0].n);
        std::string compiled;
        for (const Change& c : changes) {
            SCOPED_TRACE(formula + ", " + c.what);
            const std::string text = c.before + formula;
            if (text != compiled)
                CompileOk(again, compiled = text);
            again.GetParam(0)->value = c.n;
            CKtIndex fresh;
            AddParam(fresh, "N", c.n);
            CompileOk(fresh, text);
            for (CKtIndex* k : {&again, &fresh}) {
                stamp.Written(c.stamped ? walk.data() : nullptr);
                Calc(*k, walk, c.count);
            }
            const auto expected = lines(fresh, c.count), got = lines(again, c.count);
            ASSERT_EQ(got.size(), expected.size());
            for (size_t line = 0; line < expected.size(); ++line)
                EXPECT_TRUE(SameBits(got[line], expected[line])) << "line " << line;
        }
    }
}
