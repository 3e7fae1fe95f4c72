// Fakes of the market model and the data series, small bar tables and
// helpers to compile and calculate indicators in tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "formula/FormulaHost.h"
#include "foundation/DisplaySettings.h"
#include "formula/KtIndex.h"
#include "platform/Text.h"

inline uint32_t PackBarTime(int year, int month, int day, int hour = 0, int minute = 0)
{
    return uint32_t(year) << 20 | uint32_t(month) << 16 | uint32_t(day) << 11 | uint32_t(hour) << 6 | uint32_t(minute);
}

inline KLineBar MakeBar(uint32_t time, int32_t close, int32_t open = 0, int32_t high = 0, int32_t low = 0,
                        double volume = 0)
{
    KLineBar b{};
    b.time = time;
    b.close = close;
    b.open = open;
    b.high = high;
    b.low = low;
    b.volume = volume;
    return b;
}

// Daily bars from 2024-01-01 on with the given closes (open = close).
inline std::vector<KLineBar> CloseSeries(const std::vector<int32_t>& closes)
{
    std::vector<KLineBar> bars;
    for (size_t i = 0; i < closes.size(); ++i)
        bars.push_back(MakeBar(PackBarTime(2024, 1 + int(i / 28) % 12, 1 + int(i % 28)) + (uint32_t(i / 336) << 20),
                               closes[i], closes[i], closes[i], closes[i]));
    return bars;
}

// A random walk of daily bars from `start`: each close within `step` of the
// one before, the open within `spread` of the close, the high and the low up
// to `reach` beyond them. The same seed gives the same bars.
inline std::vector<KLineBar> RandomWalkBars(size_t count, unsigned seed, int32_t start, int32_t step, int32_t spread,
                                            int32_t reach)
{
    std::mt19937 rng(seed);
    std::vector<int32_t> closes;
    int32_t price = start;
    for (size_t i = 0; i < count; ++i) {
        price = std::max(100, price + int32_t(rng() % unsigned(2 * step + 1)) - step);
        closes.push_back(price);
    }
    auto bars = CloseSeries(closes);
    for (KLineBar& b : bars) {
        b.open = b.close + int32_t(rng() % unsigned(2 * spread + 1)) - spread;
        b.high = std::max(b.open, b.close) + int32_t(rng() % unsigned(reach));
        b.low = std::min(b.open, b.close) - int32_t(rng() % unsigned(reach));
        b.volume = double(100 + rng() % 900);
    }
    return bars;
}

inline NameTableEntry MakeEntry(const char* code, uint8_t market, uint16_t index, uint32_t divisor = 1,
                                uint8_t group = 1)
{
    NameTableEntry e{};
    e.group = group;
    std::strncpy(e.code, code, sizeof e.code - 1);
    e.priceDivisor = divisor;
    e.market = market;
    e.index = index;
    return e;
}

class FakeHost : public FormulaHost {
public:
    struct Market {
        uint16_t id = 0;
        int type = 0;
        std::vector<NameTableEntry> names;
    };

    // Adds an instrument to market slot `market` and returns its entry.
    const NameTableEntry& AddInstrument(uint8_t market, const char* code, uint32_t divisor = 1)
    {
        if (markets.size() <= market)
            markets.resize(market + 1);
        Market& m = markets[market];
        m.names.push_back(MakeEntry(code, market, uint16_t(m.names.size()), divisor));
        return m.names.back();
    }
    void SetSeries(uint8_t market, uint16_t index, std::vector<KLineBar> bars) { series[Key(market, index)] = bars; }

    uint8_t FindMarketIndex(uint16_t id) override
    {
        for (size_t i = 0; i < markets.size(); ++i)
            if (markets[i].id == id)
                return uint8_t(i);
        return 255;
    }
    const NameTableEntry* FindCodeInMarket(const char* code, uint8_t market) override
    {
        if (market >= markets.size())
            return nullptr;
        for (const NameTableEntry& e : markets[market].names)
            if (EqualsNoCase(e.code, code))
                return &e;
        return nullptr;
    }
    const NameTableEntry* FindCodeFromMarket(const char* code, uint8_t* market) override
    {
        for (size_t i = 0; i < markets.size(); ++i) {
            if (const NameTableEntry* e = FindCodeInMarket(code, uint8_t(i))) {
                *market = uint8_t(i);
                return e;
            }
        }
        return nullptr;
    }
    const NameTableEntry* GetCodeRecord(STKPTR s) override
    {
        if (s.market >= markets.size() || s.index >= markets[s.market].names.size())
            return nullptr;
        return &markets[s.market].names[s.index];
    }
    int GetMarketType(uint8_t market) override { return market < markets.size() ? markets[market].type : -1; }
    int SubscribeDataAgent(STKPTR s, uint8_t, uint32_t, HWND) override
    {
        int key = Key(s.market, s.index);
        ++subscriptions[key];
        ++subscribeCalls;
        subscribed.push_back(key);
        return key;
    }
    void UnsubscribeDataAgent(int handle, HWND) override
    {
        if (--subscriptions[handle] == 0) {
            subscriptions.erase(handle);
            ++drops;
        }
    }
    bool GetDataAgentBars(int handle, const KLineBar** bars, uint32_t* count) override
    {
        auto it = series.find(handle);
        if (it == series.end())
            return false;
        *bars = it->second.data();
        *count = uint32_t(it->second.size());
        return true;
    }
    KtLocalTime GetLocalTime() override { return now; }

    static int Key(uint8_t market, uint16_t index) { return market << 16 | index; }

    std::vector<Market> markets;
    std::map<int, std::vector<KLineBar>> series;
    std::map<int, int> subscriptions;
    int subscribeCalls = 0;
    std::vector<int> subscribed;   // handles in the order of subscription
    int drops = 0;   // times a series lost its last subscriber
    KtLocalTime now{2006, 1, 1, 9, 30, 15};
};

// Installs a fake host and a colour scheme of distinct entries for the life
// of the test.
class FormulaTest : public ::testing::Test {
protected:
    FormulaTest()
    {
        SetFormulaHost(&host);
        std::memcpy(savedColors_, ColorTable, sizeof savedColors_);
        for (int i = 0; i < kColorCount; ++i)
            ColorTable[i] = 0x010101u * uint32_t(i);
    }
    ~FormulaTest() override
    {
        SetFormulaHost(nullptr);
        std::memcpy(ColorTable, savedColors_, sizeof savedColors_);
    }

    // Compiles; a failure reports the error text as UTF-8.
    void CompileOk(CKtIndex& k, const std::string& text)
    {
        ASSERT_TRUE(k.Compile(text.c_str(), true)) << text << ": " << GbkToUtf8(k.errorText) << " at " << k.errorPos;
    }
    // Gives the indicator a parameter of that name and current value.
    static void AddParam(CKtIndex& k, const char* name, double value)
    {
        CKtIndexParam p{};
        std::strncpy(p.name, name, sizeof p.name - 1);
        p.value = value;
        k.AddParam(p);
    }
    void Calc(CKtIndex& k, const std::vector<KLineBar>& bars, uint32_t count, bool incremental = false)
    {
        k.Calculate(nullptr, code.c_str(), 7, 1, &instrument, bars.data(), count, false, incremental);
    }
    void Calc(CKtIndex& k, const std::vector<KLineBar>& bars) { Calc(k, bars, uint32_t(bars.size())); }

    // A context of a pass of its own over the first `count` bars, for
    // evaluating bar by bar as a calculation does.
    CKtIndexCalcContext PassContext(CKtIndex& k, const std::vector<KLineBar>& bars, uint32_t count)
    {
        CKtIndexCalcContext ctx{};
        ctx.periodKind = 7;
        ctx.periodLength = 1;
        std::strcpy(ctx.code, code.c_str());
        ctx.instrument = &instrument;
        ctx.bars = bars.data();
        ctx.barCount = count;
        ctx.priceDivisor = instrument.priceDivisor;
        ctx.indicator = &k;
        ctx.passSerial = TakePassSerial();
        return ctx;
    }

    static std::vector<double> Values(const CKtIndex& k, int line, uint32_t count)
    {
        std::vector<double> v;
        CKtIndexVariable* l = k.GetLine(line);
        for (uint32_t i = 0; l && i < count; ++i)
            v.push_back(l->GetValue(i));
        return v;
    }
    // The values of the last line of a formula over the bars.
    std::vector<double> Run(const std::string& formula, const std::vector<KLineBar>& bars)
    {
        CKtIndex k;
        CompileOk(k, formula);
        Calc(k, bars);
        int last = 0;
        while (k.GetLine(last + 1))
            ++last;
        return Values(k, last, uint32_t(bars.size()));
    }

    FakeHost host;
    uint32_t savedColors_[kColorCount];
    NameTableEntry instrument = MakeEntry("CU1009", 3, 0);
    std::string code = "CU1009";
};

// Series equal within 1e-9, naming the first bar that differs.
inline ::testing::AssertionResult SeriesNear(const std::vector<double>& actual, const std::vector<double>& expected)
{
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size();
    for (size_t i = 0; i < expected.size(); ++i) {
        double tolerance = 1e-9 * std::max(1.0, std::abs(expected[i]));
        if (!(std::abs(actual[i] - expected[i]) <= tolerance))
            return ::testing::AssertionFailure() << "bar " << i << ": " << actual[i] << " instead of " << expected[i];
    }
    return ::testing::AssertionSuccess();
}

#define EXPECT_SERIES_NEAR(actual, expected) EXPECT_TRUE(SeriesNear((actual), (expected)))
