/*
 * Reads option codes in four spellings and derives figures from prices and option records. Each
 * parser splits a trade code, and the matching UnderlyingFrom method turns the result into the
 * underlying's table entry. Record values and queries come from the options data centre, which
 * itself calls the parsers while it builds its records, so the parsers must work without those
 * records. The figures draw on private price helpers that return false for a value of 0, which
 * also keeps zero out of every divisor.
 */
#include "options/OptionsCalculator.h"

#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "options/CalcCenter.h"
#include "options/OptionsDataCenter.h"
#include "platform/Text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string TradeCodeText(STKPTR option)
{
    const TradeCodeEntry* t = GetTradeCode(option);
    // A code that fills its whole array has no terminator, so the length is bounded by the array.
    return t ? std::string(t->code, strnlen(t->code, sizeof t->code)) : std::string();
}

// The instrument a trade code names in the first market of the pair, else the second.
NameTableEntry* MapInMarkets(const std::string& code, uint16_t first, uint16_t second)
{
    NameTableEntry* e = MapTradeCode(code.c_str(), FindMarketIndex(static_cast<int16_t>(first)));
    return e ? e : MapTradeCode(code.c_str(), FindMarketIndex(static_cast<int16_t>(second)));
}

NameTableEntry* UnderlyingOfParts(const std::vector<std::string>& parts, uint16_t first, uint16_t second)
{
    // A parser that found nothing returns an empty list, so the size is tested before the first
    // part is read.
    return parts.size() < 3 ? nullptr : MapInMarkets(parts[0], first, second);
}

bool StartsWithLettersAndDigit(const std::string& text, const char* letters)
{
    // IO1409 and io1409 both pass for IO, but IOX does not. The size test comes first because the
    // third character is read last.
    return text.size() >= 3 && EqualsNoCase(text.substr(0, 2), letters) && IsDigit(text[2]);
}

// The centre is looked up on every call because a rebuild deletes it. The record belongs to the
// centre, so the pointer must not be kept across a rebuild.
const OptionsData* RecordOf(STKPTR option) { return GetOptionsDataCenter()->GetOptionsData(option); }

// Copies the member that the member pointer selects. True says only that a record exists: a figure
// that has not been sent yet comes out as its initial 0, and without a record the output is left
// untouched.
template <class T>
bool RecordValue(STKPTR option, T OptionsData::*field, T& out)
{
    const OptionsData* r = RecordOf(option);
    if (!r)
        return false;
    out = r->*field;
    return true;
}

// A price in units: the scaled integer over the divisor; 0 when there is none.
double Unscaled(int32_t price, const NameTableEntry& e)
{
    // A last price of 28005 with a divisor of 10 gives 2800.5.
    return e.priceDivisor == 0 ? 0.0 : static_cast<double>(price) / static_cast<double>(e.priceDivisor);
}

} // namespace

// The cast relies on the registry holding an OptionsCalculator under this kind. The registry owns
// the object, so the pointer ends with CalcCenter::DestroyInstance.
OptionsCalculator* GetOptionsCalculator()
{
    return static_cast<OptionsCalculator*>(CalcCenter::Instance()->GetCalculator(CalcCenter::kOptions));
}

// ---- Code parsers ----

std::vector<std::string> OptionsCalculator::ParseLeadingTypeCode(STKPTR option) const
{
    const std::string code = TradeCodeText(option);
    if (code.empty())
        return {};
    std::string type;
    if (code[0] == 'C' || code[0] == 'c')
        type = "C";
    else if (code[0] == 'P' || code[0] == 'p')
        type = "P";
    else
        return {};
    const int length = static_cast<int>(code.size());
    // The bound leaves at least two characters for the underlying after the split.
    for (int i = 1; i < length - 2; ++i) {
        if (i >= 2 && IsDigit(code[i]) && !IsDigit(code[i + 1])) {
            // In C2800cu1409 the first digit followed by a non-digit is at i = 4, which gives
            // cu1409, C and 2800c. The third part carries one character beyond the strike, so it
            // has to be read as a leading number, as FillFuturesOption does with atol.
            std::vector<std::string> parts{code.substr(i + 1), type, code.substr(1, i + 1)};
            // Only the first change from digit to non-digit is tried; if the rest names no listed
            // instrument, the parse ends empty.
            if (!MapInMarkets(parts[0], 2000, 2001))
                return {};
            return parts;
        }
    }
    return {};
}

std::vector<std::string> OptionsCalculator::ParseDashedCode(STKPTR option) const
{
    std::vector<std::string> parts;
    Split(TradeCodeText(option), "-", parts);
    // The type part is not checked here; CallPutOf later turns anything but C or P into 0.
    if (parts.size() != 3 || !MapInMarkets(parts[0], 2100, 2101))
        return {};
    return parts;
}

std::vector<std::string> OptionsCalculator::ParseInfixTypeCode(STKPTR option) const
{
    const std::string code = TradeCodeText(option);
    const int length = static_cast<int>(code.size());
    for (int i = 2; i < length - 2; ++i) {
        const char c = code[i];
        // A digit is required on both sides so that a C or P among the product letters is not
        // taken for the type. SR409C5000 splits at i = 5 into SR409, C and 5000.
        if ((c == 'C' || c == 'c' || c == 'P' || c == 'p') && IsDigit(code[i - 1]) && IsDigit(code[i + 1])) {
            std::vector<std::string> parts{code.substr(0, i), std::string(1, c), code.substr(i + 1)};
            if (parts[0].size() >= 19 || !MapInMarkets(parts[0], 2200, 2201))
                return {};
            return parts;
        }
    }
    return {};
}

std::vector<std::string> OptionsCalculator::ParseIndexOptionCode(STKPTR option) const
{
    std::vector<std::string> parts;
    Split(TradeCodeText(option), "-", parts);
    // Unlike the other parsers, this one neither looks up the underlying nor fixes the number of
    // parts, so callers must test for three themselves.
    if (parts.empty() || !(StartsWithLettersAndDigit(parts[0], "IO") || StartsWithLettersAndDigit(parts[0], "HO")))
        return {};
    return parts;
}

NameTableEntry* OptionsCalculator::UnderlyingFromLeadingTypeCode(STKPTR option) const
{
    return UnderlyingOfParts(ParseLeadingTypeCode(option), 2000, 2001);
}

NameTableEntry* OptionsCalculator::UnderlyingFromDashedCode(STKPTR option) const
{
    return UnderlyingOfParts(ParseDashedCode(option), 2100, 2101);
}

NameTableEntry* OptionsCalculator::UnderlyingFromInfixTypeCode(STKPTR option) const
{
    return UnderlyingOfParts(ParseInfixTypeCode(option), 2200, 2201);
}

NameTableEntry* OptionsCalculator::UnderlyingFromIndexOptionCode(STKPTR option) const
{
    const std::vector<std::string> parts = ParseIndexOptionCode(option);
    if (parts.size() < 3)
        return nullptr;
    // The code names a contract and not the index, so the letters choose the index: IO1409 leads
    // to 000300. The other choice can only be HO, because the parser lets no other prefix through.
    const char* index = StartsWithLettersAndDigit(parts[0], "IO") ? "000300" : "000016";
    return FindCodeInMarket(index, FindMarketIndex(1000));
}

// ---- Record values ----

NameTableEntry* OptionsCalculator::GetUnderlying(STKPTR option) const
{
    return GetOptionsDataCenter()->GetUnderlying(option);
}

int32_t OptionsCalculator::GetCallPut(STKPTR option) const
{
    const OptionsData* r = RecordOf(option);
    // 0 covers both a missing record and a type that is neither call nor put, and the figures that
    // depend on the side reject it.
    return r ? r->callPut : 0;
}

int32_t OptionsCalculator::GetStrike(STKPTR option) const
{
    const OptionsData* r = RecordOf(option);
    return r ? r->strike : 0;
}

uint8_t OptionsCalculator::IsExpiryKnown(STKPTR option) const
{
    const OptionsData* r = RecordOf(option);
    return r ? r->expiryKnown : 0;
}

bool OptionsCalculator::GetExpiryDate(STKPTR o, BarTime& d) const { return RecordValue(o, &OptionsData::expiryDate, d); }
bool OptionsCalculator::GetExerciseStartDate(STKPTR o, BarTime& d) const
{
    return RecordValue(o, &OptionsData::exerciseStart, d);
}
bool OptionsCalculator::GetExerciseEndDate(STKPTR o, BarTime& d) const
{
    return RecordValue(o, &OptionsData::exerciseEnd, d);
}
bool OptionsCalculator::GetExerciseStyle(STKPTR o, int32_t& v) const
{
    return RecordValue(o, &OptionsData::exerciseStyle, v);
}
bool OptionsCalculator::GetExerciseRatio(STKPTR o, int32_t& v) const
{
    return RecordValue(o, &OptionsData::exerciseRatio, v);
}
bool OptionsCalculator::GetHistoricalVolatility(STKPTR o, double& v) const
{
    return RecordValue(o, &OptionsData::historicalVolatility, v);
}
bool OptionsCalculator::GetImpliedVolatility(STKPTR o, double& v) const
{
    return RecordValue(o, &OptionsData::impliedVolatility, v);
}
bool OptionsCalculator::GetDelta(STKPTR o, double& v) const { return RecordValue(o, &OptionsData::delta, v); }
bool OptionsCalculator::GetGamma(STKPTR o, double& v) const { return RecordValue(o, &OptionsData::gamma, v); }
bool OptionsCalculator::GetRho(STKPTR o, double& v) const { return RecordValue(o, &OptionsData::rho, v); }
bool OptionsCalculator::GetTheta(STKPTR o, double& v) const { return RecordValue(o, &OptionsData::theta, v); }
bool OptionsCalculator::GetVega(STKPTR o, double& v) const { return RecordValue(o, &OptionsData::vega, v); }

// ---- Figures ----

bool OptionsCalculator::UnderlyingPrice(STKPTR option, double& s) const
{
    const NameTableEntry* u = GetUnderlying(option);
    // The last price falls back to the previous reference price, so a figure can exist before the
    // first trade. Each price is divided by its own instrument's divisor, as option and underlying
    // may be scaled differently.
    s = u ? Unscaled(GetLastPriceOf(*u), *u) : 0.0;
    return s != 0.0;
}

bool OptionsCalculator::OptionPrice(STKPTR option, double& v) const
{
    const NameTableEntry* e = GetCodeRecord(option);
    v = e ? Unscaled(GetLastPriceOf(*e), *e) : 0.0;
    return v != 0.0;
}

bool OptionsCalculator::StrikePrice(STKPTR option, double& k) const
{
    const NameTableEntry* e = GetCodeRecord(option);
    // The data centre scaled the strike by the option's divisor, so it has to be undone with the
    // option's entry and not the underlying's.
    k = e ? Unscaled(GetStrike(option), *e) : 0.0;
    return k != 0.0;
}

bool OptionsCalculator::Ratio(STKPTR option, double& r) const
{
    int32_t ratio = 0;
    r = GetExerciseRatio(option, ratio) ? ratio : 0;
    // A ratio of 0 counts as missing, because GetLeverage and GetPremiumRate divide by it.
    return r != 0.0;
}

bool OptionsCalculator::GetRawIntrinsicValue(STKPTR option, double& value) const
{
    double s, k;
    const int32_t cp = GetCallPut(option);
    if (!UnderlyingPrice(option, s) || !StrikePrice(option, k) || cp == 0)
        return false;
    // With S 2850 and K 2800 a call gives 50 and a put -50. The sign is kept because GetMoneyness
    // reads it; GetIntrinsicValue cuts it off at 0.
    value = cp < 0 ? s - k : k - s;
    return true;
}

bool OptionsCalculator::GetIntrinsicValue(STKPTR option, double& value) const
{
    if (!GetRawIntrinsicValue(option, value))
        return false;
    if (value < 0)
        value = 0;
    return true;
}

bool OptionsCalculator::GetTimeValue(STKPTR option, double& value) const
{
    double intrinsic, v;
    if (!GetIntrinsicValue(option, intrinsic) || !OptionPrice(option, v))
        return false;
    // An option quoted below its intrinsic value, say 45 against 50, has a time value of 0 and not
    // -5.
    value = v - intrinsic < 0 ? 0 : v - intrinsic;
    return true;
}

bool OptionsCalculator::GetLeverage(STKPTR option, double& value) const
{
    double s, r, v;
    if (!UnderlyingPrice(option, s) || !Ratio(option, r) || !OptionPrice(option, v))
        return false;
    // S 2850, V 95 and R 1 give 30.
    value = s / (v * r);
    return true;
}

bool OptionsCalculator::GetPremiumRate(STKPTR option, double& value) const
{
    double s, k, r, v;
    const int32_t cp = GetCallPut(option);
    if (!UnderlyingPrice(option, s) || !StrikePrice(option, k) || !Ratio(option, r) || !OptionPrice(option, v) ||
        cp == 0)
        return false;
    // The percentage the underlying has to move before exercise breaks even. With S 2500, V 50 and
    // R 1, a call with K 2550 gives (2600 / 2500 - 1) * 100 = 4, and a put with K 2450 gives (1 -
    // 2400 / 2500) * 100 = 4.
    value = cp < 0 ? ((k + v / r) / s - 1) * 100 : (1 - (k - v / r) / s) * 100;
    return true;
}

bool OptionsCalculator::GetRealLeverage(STKPTR option, double& value) const
{
    double leverage, delta;
    // GetDelta fails only without a record, so until a Delta has been sent the result is true with
    // a value of 0.
    if (!GetLeverage(option, leverage) || !GetDelta(option, delta))
        return false;
    value = leverage * delta;
    return true;
}

bool OptionsCalculator::GetMoneyness(STKPTR option, int& value) const
{
    double x;
    if (!GetRawIntrinsicValue(option, x))
        return false;
    value = x > 0 ? 1 : (x < 0 ? -1 : 0);
    return true;
}

std::string OptionsCalculator::GetShortName(STKPTR option) const
{
    const OptionsData* r = RecordOf(option);
    const NameTableEntry* e = GetCodeRecord(option);
    if (!r || !e || r->callPut == 0 || e->priceDivisor == 0)
        return {};
    // Integer division drops a fraction of the strike: 28005 with a divisor of 10 shows as 2800.
    // The divisor was tested for 0 above.
    const unsigned strike = static_cast<uint32_t>(r->strike) / e->priceDivisor;
    std::string prefix;
    // The contract IO1409 with a call at 2200 becomes 09C2200, so that equal strikes of different
    // months stay apart.
    if (r->groupKind == kGroupIndexOption) // a contract text shorter than two characters leads whole
        prefix = r->contractCode.size() < 2 ? r->contractCode : r->contractCode.substr(r->contractCode.size() - 2);
    char text[64];
    std::snprintf(text, sizeof text, "%s%c%u", prefix.c_str(), r->callPut < 0 ? 'C' : 'P', strike);
    return text;
}

// ---- Queries ----

std::vector<std::string> OptionsCalculator::GetProductsOfKind(int32_t kind) const
{
    return GetOptionsDataCenter()->GetProductsOfKind(kind);
}
std::vector<STKPTR> OptionsCalculator::GetOptionsOfUnderlying(STKPTR u) const
{
    return GetOptionsDataCenter()->GetOptionsOfUnderlying(u);
}
std::vector<std::string> OptionsCalculator::GetOptionProducts() const
{
    return GetOptionsDataCenter()->GetOptionProducts();
}
std::vector<std::string> OptionsCalculator::GetProductUnderlyings(const std::string& product) const
{
    return GetOptionsDataCenter()->GetProductUnderlyings(product);
}
std::vector<STKPTR> OptionsCalculator::GetSeriesOptions(const std::string& product, const std::string& name) const
{
    return GetOptionsDataCenter()->GetSeriesOptions(product, name);
}
NameTableEntry* OptionsCalculator::GetSeriesUnderlying(const std::string& product, const std::string& name) const
{
    return GetOptionsDataCenter()->GetSeriesUnderlying(product, name);
}
std::string OptionsCalculator::GetSeriesKey(STKPTR option) const
{
    return GetOptionsDataCenter()->GetSeriesKey(option);
}
bool OptionsCalculator::IsOption(STKPTR p) const { return GetOptionsDataCenter()->IsOption(p); }
bool OptionsCalculator::HasOptions(STKPTR p) const { return GetOptionsDataCenter()->HasOptions(p); }

bool OptionsCalculator::MarketHasOptions(uint16_t marketId) const
{
    const TMarketData* m = FindMarketById(static_cast<int16_t>(marketId));
    if (!m)
        return false;
    for (int g = 0; g < m->GroupCount(); ++g) {
        const int type = m->Group(g)->type;
        // Stock option groups (111) do not count, in step with OptionsDataCenter::Build, which
        // makes records for the other two types only and uses this test to pass over whole
        // markets.
        if (type == kGroupFuturesOption || type == kGroupIndexOption)
            return true;
    }
    return false;
}

bool OptionsCalculator::GetSeriesExpiry(const std::string& product, const std::string& name, BarTime& date) const
{
    const std::vector<STKPTR> options = GetSeriesOptions(product, name);
    if (options.empty())
        return false;
    // A date sent by the feed is preferred to one worked out from the code. The options come in
    // the order of their keys, so the first option in the fallback is the one with the lowest key.
    for (STKPTR o : options)
        if (IsExpiryKnown(o))
            return GetExpiryDate(o, date);
    return GetExpiryDate(options.front(), date);
}
