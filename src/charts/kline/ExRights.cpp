#include "charts/kline/ExRights.h"

#include "client/NormalClnt.h"
#include "client/ServerLinks.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "platform/Path.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kStockMarketKind = 0;
constexpr int kExRightsGroupType = 20;
// Keeps a bad record from overflowing a price: a result beyond int stays put.
int RoundPrice(double v, int fallback)
{
    if (!std::isfinite(v) || v > 2147483647.0 || v < -2147483648.0)
        return fallback;
    return static_cast<int>(std::llround(v));
}

double Shares(uint32_t perTen) { return perTen * 0.0001; }

bool SameRecord(const WeightRecord& a, const WeightRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

size_t FirstAtOrAfter(const WeightList& w, BarTime from)
{
    return static_cast<size_t>(std::lower_bound(w.begin(), w.end(), from,
                                                [](const WeightRecord& r, BarTime t) { return r.time < t; }) -
                               w.begin());
}

// Appends line when it fits as a whole; false when it does not.
bool AppendLine(std::string& text, size_t size, const std::string& line)
{
    if (text.size() + line.size() >= size)
        return false;
    text += line;
    return true;
}

std::string Format(const char* format, double value)
{
    char line[128];
    std::snprintf(line, sizeof line, format, value);
    return line;
}

std::string PriceLine(const char* caption, uint32_t value, int decimals, uint32_t divisor)
{
    char format[64];
    std::snprintf(format, sizeof format, "%s%%-.%df%s", caption, decimals, u8"元\r\n"_gbk.c_str());
    return Format(format, double(value) / (divisor ? divisor : 1));
}

bool AppendRecord(std::string& text, size_t size, const WeightRecord& r, int decimals, uint32_t divisor)
{
    char line[128];
    std::snprintf(line, sizeof line, "%s %04d-%02d-%02d\r\n", u8"除权日"_gbk.c_str(), BarTimeYear(r.time),
                  BarTimeMonth(r.time), BarTimeDay(r.time));
    if (!AppendLine(text, size, line))
        return false;
    const std::string shareFormat = u8"%.3f股\r\n"_gbk;
    if (r.bonusPer10 && !AppendLine(text, size, Format((u8"每10股送"_gbk + shareFormat).c_str(), Shares(r.bonusPer10))))
        return false;
    if (r.rightsPer10 && !AppendLine(text, size, Format((u8"每10股配"_gbk + shareFormat).c_str(), Shares(r.rightsPer10))))
        return false;
    if (r.rightsPrice && !AppendLine(text, size, PriceLine(u8"配股价"_gbk.c_str(), r.rightsPrice, decimals, divisor)))
        return false;
    if (r.dividendPer10 &&
        !AppendLine(text, size, PriceLine(u8"每10股送红利"_gbk.c_str(), r.dividendPer10, decimals, divisor)))
        return false;
    if (r.transferPer10 &&
        !AppendLine(text, size, Format((u8"每10股转增"_gbk + shareFormat).c_str(), Shares(r.transferPer10))))
        return false;
    if (r.bonusPer10 || r.rightsPer10 || r.rightsPrice || r.dividendPer10 || r.transferPer10)
        return true;
    // A listing: only the share capital.
    const uint32_t floatShares = r.shares[1], totalShares = r.shares[0];
    if (floatShares) {
        std::snprintf(line, sizeof line, "%s%u%s", u8"上市后流通股本"_gbk.c_str(), floatShares, u8"万股\r\n"_gbk.c_str());
        if (!AppendLine(text, size, line))
            return false;
    }
    if (totalShares) {
        std::snprintf(line, sizeof line, "%s%u%s", u8"上市后总股本"_gbk.c_str(), totalShares, u8"万股\r\n"_gbk.c_str());
        if (!AppendLine(text, size, line))
            return false;
    }
    return true;
}

} // namespace

void ParseWeightRecords(const void* data, size_t size, WeightList& weights)
{
    weights.clear();
    const size_t n = size / sizeof(WeightRecord);
    weights.resize(n);
    if (n)
        std::memcpy(weights.data(), data, n * sizeof(WeightRecord));
    std::stable_sort(weights.begin(), weights.end(),
                     [](const WeightRecord& a, const WeightRecord& b) { return a.time < b.time; });
    weights.erase(std::unique(weights.begin(), weights.end(), SameRecord), weights.end());
}

bool LoadWeightFile(STKPTR instrument, WeightList& weights, void* window)
{
    weights.clear();
    TMarketData* m = GetMarket(instrument.market);
    if (!m || !instrument.IsValid() || m->info.type != kStockMarketKind)
        return false;
    const MarketGroup* g = m->Group(instrument.group);
    if (!g || g->type != kExRightsGroupType)
        return false;
    if (g_pNormalClnt)
        g_pNormalClnt->RequestWeights(instrument.market, instrument.index, window);
    const NameTableEntry* e = GetCodeRecord(instrument);
    if (!e)
        return false;
    const std::string path = CacheFilePath(*m, "weight", e->code, ".wgt");
    if (path.empty())
        return true;
    FILE* f = std::fopen(OsPath(path).c_str(), "rb");
    if (!f)
        return true;
    std::string bytes;
    char chunk[4096];
    size_t got;
    // A weight file holds a few hundred records at most; a huge one is damaged.
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0 && bytes.size() < (1u << 20))
        bytes.append(chunk, got);
    std::fclose(f);
    ParseWeightRecords(bytes.data(), bytes.size(), weights);
    return true;
}

bool FindWeightRecord(const WeightList& weights, BarTime from, BarTime to)
{
    if (weights.empty() || to < weights.front().time || weights.back().time < from)
        return false;
    const size_t i = FirstAtOrAfter(weights, from);
    return i < weights.size() && weights[i].time <= to;
}

bool FormatWeightInfo(const WeightList& weights, char* buffer, size_t size, BarTime from, BarTime to, int decimals,
                      uint32_t divisor)
{
    if (weights.empty() || !buffer || size == 0 || to < weights.front().time || weights.back().time < from)
        return false;
    const size_t lo = FirstAtOrAfter(weights, from);
    const size_t hi = static_cast<size_t>(std::upper_bound(weights.begin(), weights.end(), to,
                                                           [](BarTime t, const WeightRecord& r) { return t < r.time; }) -
                                          weights.begin());
    std::string text;
    for (size_t j = lo; j < hi && j < lo + 3; ++j) {
        if (j != lo && text.size() + 2 < size)
            text += "\r\n";
        if (!AppendRecord(text, size, weights[j], decimals, divisor))
            break;
    }
    if (text.size() > 1 && text.compare(text.size() - 2, 2, "\r\n") == 0)
        text.resize(text.size() - 2);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return !text.empty();
}

int ExPriceToCumPrice(int price, const WeightRecord& r)
{
    const double B = Shares(r.bonusPer10), R = Shares(r.rightsPer10), T = Shares(r.transferPer10);
    const double v = ((10 + B + R + T) * price - R * r.rightsPrice + r.dividendPer10) / 10.0;
    return RoundPrice(v, price);
}

int CumPriceToExPrice(int price, const WeightRecord& r)
{
    const double B = Shares(r.bonusPer10), R = Shares(r.rightsPer10), T = Shares(r.transferPer10);
    const double v = (R * r.rightsPrice + 10.0 * price - double(r.dividendPer10)) / (10 + B + R + T);
    return RoundPrice(v, price);
}

namespace {

template <class Convert>
void ConvertBar(KLineBar& bar, const WeightRecord& r, Convert convert)
{
    for (int32_t* p : {&bar.open, &bar.high, &bar.low, &bar.close})
        *p = convert(*p, r);
}

} // namespace

void ApplyForwardAdjust(KLineBar* bars, uint32_t count, const WeightList& weights)
{
    if (weights.empty() || !bars)
        return;
    for (uint32_t j = 0; j < count; ++j)
        for (const WeightRecord& r : weights)
            if (CompareBarDate(bars[j].time, r.time) < 0)
                ConvertBar(bars[j], r, CumPriceToExPrice);
}

void ApplyBackAdjust(KLineBar* bars, uint32_t count, const WeightList& weights)
{
    if (weights.empty() || !bars)
        return;
    size_t i = 0;
    for (uint32_t j = 0; j < count; ++j) {
        while (i < weights.size() && CompareBarDate(weights[i].time, bars[j].time) <= 0)
            ++i;
        for (size_t k = i; k > 0; --k) {
            if (CompareBarDate(bars[j].time, weights[k - 1].time) < 0)
                break;
            ConvertBar(bars[j], weights[k - 1], ExPriceToCumPrice);
        }
    }
}
