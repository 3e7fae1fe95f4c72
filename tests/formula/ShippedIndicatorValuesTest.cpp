// The values of every shipped indicator over the benchmark's bars, pinned
// bit for bit: work on the engine's speed must not move a single value. An
// intended change of values prints the new figures for the table. (The
// figures hold for IEEE doubles without fused multiply-add, as x86-64 builds
// compute them.)
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <map>

#include "BenchBars.h"
#include "FormulaFixture.h"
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
        {"MA", 0x28fcf93380eb18cbull},
        {"EMA", 0x6560aac790a141baull},
        {"BOLL", 0x2c08e58624257b5bull},
        {"SAR", 0x1dbdb94e7dd659a5ull},
        {"MACD", 0xfb8a13f4b5a32505ull},
        {"DMI", 0xdcb125eb2ed9f4cbull},
        {"DMA", 0x2340631f96e605a5ull},
        {"TRIX", 0x3523f8fcf778de7dull},
        {"ZIGZAG", 0x7f24cf37fa7a3092ull},
        {"KDJ", 0x5013d29379373006ull},
        {"RSI", 0x2ec9ee88a8bff1c7ull},
        {"WR", 0xc48f5daa76c1d671ull},
        {"CCI", 0x4b2848027ad951d2ull},
        {"BIAS", 0x684133ca08237d97ull},
        {"ROC", 0x25d3d90ce05baaaaull},
        {"MTM", 0xe782f80f0a24fbbaull},
        {"PSY", 0xb3d08ed8c4d3d1bbull},
        {"VOL", 0x1ced7b412ef52baeull},
        {"OBV", 0xb17db63c1a36214dull},
    };
    std::string table;
    for (uint32_t i = 0; CKtIndex* k = manager.GetIndexAt(i); ++i) {
        Calc(*k, bars);
        const uint64_t h = HashLines(*k, kBars);
        char row[96];
        std::snprintf(row, sizeof row, "        {\"%s\", 0x%016" PRIx64 "ull},\n", k->name, h);
        table += row;
        auto it = golden.find(k->name);
        EXPECT_TRUE(it != golden.end() && it->second == h) << k->name << " changed its values";
    }
    if (HasFailure())
        std::printf("The values now hash to:\n%s", table.c_str());
}

// The last bars worked out one at a time, as quotes arrive, against the
// same bars worked out in one pass (a window summed afresh may differ from a
// running sum in the last bits).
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
            EXPECT_SERIES_NEAR(Values(step, line, kBars), Values(*full, line, kBars)) << full->name << " line " << line;
        }
    }
}

} // namespace
