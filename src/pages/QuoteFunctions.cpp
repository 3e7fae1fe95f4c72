#include "pages/QuoteFunctions.h"
#include "pages/ValueSort.h"

#include "controls/ModalFlags.h"
#include "foundation/DisplaySettings.h"
#include "marketdata/Blocks.h"
#include "marketdata/Bonds.h"
#include "marketdata/DataAccess.h"
#include "marketdata/MarketLookup.h"
#include "options/DataCenter.h"
#include "options/OptionsCalculator.h"
#include "options/SBStockDataCenter.h"
#include "pages/FrameServices.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "platform/Vcl.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

constexpr const char8_t* kTitles[kQuoteColumnCount] = {
    u8"序", u8"名称", u8"昨结", u8"开盘", u8"最高", u8"最低", u8"最新", u8"成交量", u8"成交金额", u8"代码", u8"涨跌", u8"幅度%", u8"振幅%", u8"量比",
    u8"强弱度", u8"多空平衡", u8"多头获利", u8"多头停损", u8"空头回补", u8"空头停损", u8"委比", u8"快速涨跌%", u8"换手率%", u8"市盈率", u8"现手",
    u8"买价", u8"卖价", u8"结算价", u8"买量", u8"卖量", u8"仓差", u8"时间", u8"买价/卖价", u8"买量/卖量", u8"前成一", u8"前成二", u8"前成三",
    u8"前成四", u8"前成五", u8"涨停", u8"跌停", u8"买均", u8"卖均", u8"总买", u8"总卖", u8"昨收", u8"净资产", u8"每股收益", u8"预计收益", u8"净利润",
    u8"总股本", u8"流通股本", u8"总资产", u8"总负债", u8"流通市值", u8"总市值", u8"市净率", u8"权重%", u8"贡献度", u8"持仓量", u8"盘中均价",
    u8"昨持仓", u8"利率%", u8"利息", u8"全价", u8"±BP", u8"TF03净基差", u8"TF06净基差", u8"TF09净基差", u8"TF12净基差", u8"TF03收益%",
    u8"TF06收益%", u8"TF09收益%", u8"TF12收益%", u8"内在价值", u8"时间价值", u8"期权到期日", u8"行权起始日", u8"行权终止日", u8"期权类型",
    u8"行权比例", u8"行权价格", u8"杠杆比率", u8"溢价率", u8"历史波动率", u8"隐含波动率", u8"虚实度", u8"真实杠杆率"};

int32_t Valid(int32_t price) { return price == kInvalidPrice ? 0 : price; }

// The instrument's records, looked up once per call.
struct Quote {
    TMarketData* market = nullptr;
    const NameTableEntry* entry = nullptr;
    const RealQuoteRecord* q = nullptr;
    const MarketGroup* group = nullptr;
    const FinanceRecord* finance = nullptr;
    const BondInfoRecord* bond = nullptr;
    double divisor = 0;

    bool Load(STKPTR p)
    {
        market = GetMarket(p.market);
        entry = GetCodeRecord(p);
        if (!market || !entry || !market->quotes)
            return false;
        q = &market->quotes[p.index];
        group = market->GetGroupOf(entry);
        finance = market->finance ? &market->finance[p.index] : nullptr;
        bond = market->bondInfo && market->bondInfo[p.index].code[0] ? &market->bondInfo[p.index] : nullptr;
        divisor = entry->priceDivisor;
        return true;
    }
    int GroupType() const { return group ? group->type : -1; }
    bool Group10_40_120() const { return GroupType() == 10 || GroupType() == 40 || GroupType() == 120; }
    bool FuturesLike() const { return market->info.type == 1 || market->info.type == 4 || market->info.type == 5; }
    // A raw price as displayed; false for a missing price or divisor.
    bool Price(int32_t raw, double& out) const
    {
        const int32_t v = Valid(raw);
        if (v == 0 || divisor == 0)
            return false;
        out = v / divisor;
        return true;
    }
};

bool Finance(const Quote& s, int column, double& out)
{
    if (!s.finance)
        return false;
    const float* f = &s.finance->netAssetsPerShare;
    out = column <= 48 ? f[column - 46] : double(f[column - 46]) * 10000.0;
    return true;
}

// Treasury bond futures (group 102) price the nominal bond, which needs no bond data.
double BondYield(const Quote& s, double price)
{
    static const BondInfoRecord kNominal{};
    return s.GroupType() == 102 ? CalcNominalBondYield(s.bond ? *s.bond : kNominal, price) : CalcBondYieldNow(*s.bond, price);
}

// The net basis against tracked futures contract k, and the day count.
bool NetBasis(const Quote& s, STKPTR p, int k, double& basis, int& days)
{
    if (!s.bond || !s.market->bondValues || s.divisor == 0)
        return false;
    const int32_t bLast = Valid(s.q->last), bPrev = Valid(GetPrevPrice(s.entry));
    if (bLast == 0 && bPrev == 0)
        return false;
    return BondNetBasisAt(*s.bond, (bLast ? bLast : bPrev) / s.divisor, GetBondFutureCode(k),
                          s.market->bondValues[p.index].conversionFactors[k], basis, days);
}

// The change percent of the stock market's first instrument.
bool MarketChange(const Quote& s, double& change)
{
    if (s.market->count == 0)
        return false;
    const RealQuoteRecord& first = s.market->quotes[0];
    const int32_t prevClose = Valid(first.prevClose);
    if (prevClose == 0)
        return false;
    change = double(Valid(first.last) - prevClose) * 100.0 / prevClose;
    return true;
}

bool Contribution(const Quote& s, double& out)
{
    const SBStockDataCenter* bar = dynamic_cast<SBStockDataCenter*>(DataCenter::Instance()->GetDataCenter(2));
    const NameTableEntry* index = bar && bar->slotCount > 3 ? bar->GetCodeRecord(3) : nullptr;
    if (!s.finance || !index)
        return false;
    const int32_t last = Valid(s.q->last), prevClose = Valid(s.q->prevClose);
    const double weight = s.finance->indexWeight;
    const int32_t indexPrev = Valid(GetPrevPrice(index));
    if (last == 0 || prevClose == 0 || weight == 0 || indexPrev == 0 || index->priceDivisor == 0)
        return false;
    out = double(last - prevClose) / prevClose * weight * indexPrev / index->priceDivisor;
    return true;
}

bool OptionFigure(STKPTR p, int column, double& out)
{
    const OptionsCalculator* calc = GetOptionsCalculator();
    if (!calc)
        return false;
    double v = 0;
    bool ok = false;
    switch (column) {
    case 74: ok = calc->GetIntrinsicValue(p, v); break;
    case 75: ok = calc->GetTimeValue(p, v); break;
    case 82: ok = calc->GetLeverage(p, v); break;
    case 83: ok = calc->GetPremiumRate(p, v); break;
    case 84: ok = calc->GetHistoricalVolatility(p, v); break;
    case 85: ok = calc->GetImpliedVolatility(p, v); break;
    case 86: ok = calc->GetDelta(p, v); break;
    case 87: ok = calc->GetRealLeverage(p, v); break;
    default: return false;
    }
    if (ok)
        out = v;
    return ok;
}

bool BondColumn(const Quote& s, int column, double& out)
{
    if (column == 63) {
        if (!s.bond)
            return false;
        out = s.bond->accruedInterest;
        return true;
    }
    const int32_t last = Valid(s.q->last), prev = Valid(GetPrevPrice(s.entry));
    const bool nominal = s.GroupType() == 102 && column != 64;
    if (s.divisor == 0 || (!nominal && (!s.bond || (last == 0 && prev == 0))))
        return false;
    const double price = (last ? last : prev) / s.divisor;
    switch (column) {
    case 62: out = BondYield(s, price) * 100.0; return true;
    case 64: out = price + s.bond->accruedInterest; return true;
    default: out = (BondYield(s, price) - BondYield(s, prev / s.divisor)) * 10000.0; return true;
    }
}

} // namespace

const char* QuoteColumnTitle(int column)
{
    static char titles[kQuoteColumnCount][kQuoteColumnTitleSize];
    static const bool built = [] {
        for (int i = 0; i < kQuoteColumnCount; ++i)
            std::strncpy(titles[i], GbkLiteral(kTitles[i]).c_str(), kQuoteColumnTitleSize - 1);
        return true;
    }();
    (void)built;
    return column >= 0 && column < kQuoteColumnCount ? titles[column] : "";
}

bool BondNetBasisAt(const BondInfoRecord& bond, double bondPrice, const char* futuresCode, int32_t cf,
                    double& basis, int& days)
{
    const uint8_t futuresIndex = FindMarketIndex(static_cast<int16_t>(kBondFuturesMarketId));
    const NameTableEntry* contract = cf && futuresCode ? FindCodeInMarket(futuresCode, futuresIndex) : nullptr;
    const TMarketData* fm = contract ? GetMarket(futuresIndex) : nullptr;
    if (!fm || !fm->quotes || contract->priceDivisor == 0)
        return false;
    const int32_t fLast = Valid(fm->quotes[contract->index].last), fPrev = Valid(GetPrevPrice(contract));
    if (fLast == 0 && fPrev == 0)
        return false;
    const double futuresPrice = double(fLast ? fLast : fPrev) / contract->priceDivisor;
    SYSTEMTIME now;
    GetLocalTime(&now);
    const BarTime today = MakeBarTime(now.wYear, now.wMonth, now.wDay);
    const bool traded = fm->tradeCodes && fm->tradeCodes[contract->index].code[0];
    const char* code = traded ? fm->tradeCodes[contract->index].code : contract->code;
    const BarTime expiry = CalcExpiryFromCode(kBondFuturesMarketId, code, false);
    if (!MinuteTimeIsValid(expiry))
        return false;
    days = DaysBetween(today, expiry) + 1;
    const double carry = days * double(bond.couponRate) / 365.0;
    basis = bondPrice - futuresPrice * cf * 1e-6 - carry;
    return true;
}

bool GetQuoteColumnValue(STKPTR p, int column, double& out)
{
    Quote s;
    if (!s.Load(p))
        return false;
    const RealQuoteRecord& q = *s.q;
    const int32_t last = Valid(q.last);
    const int32_t prev = Valid(GetPrevPrice(s.entry));
    if (last == 0 && (column == 10 || column == 11))
        return false;
    if ((column == 11 || column == 12 || column == 14) && prev == 0) {
        out = 0;
        return false;
    }
    const int32_t shown = last ? last : Valid(q.prevClose); // the price of the finance columns
    switch (column) {
    case 2: return s.Price(q.prevSettlement, out);
    case 3: return s.Price(q.open, out);
    case 4: return s.Price(q.high, out);
    case 5: return s.Price(q.low, out);
    case 6: return s.Price(q.last, out);
    case 7: out = q.volume; return true;
    case 8: out = q.turnover; return true;
    case 10:
        if (s.divisor == 0)
            return false;
        out = (last - prev) / s.divisor;
        return true;
    case 11: out = double(last - prev) * 100.0 / prev; return true;
    case 12: {
        const int32_t high = Valid(q.high), low = Valid(q.low);
        if (high == 0 || low == 0)
            return false;
        out = double(high - low) * 100.0 / prev;
        return true;
    }
    case 13: {
        if (s.FuturesLike() || !s.group)
            return false;
        if (!(q.referenceVolume > 0)) {
            out = 1.0;
            return true;
        }
        const double minutes = double(s.group->currentPoint) + 1.0;
        out = double(s.group->pointsPerDay) * q.volume / (q.referenceVolume * minutes);
        return true;
    }
    case 14: {
        const int32_t prevClose = Valid(q.prevClose);
        double market = 0;
        if (!s.market->IsStockExchange() || last == 0 || prevClose == 0 || !MarketChange(s, market))
            return false;
        out = double(last - prevClose) * 100.0 / prevClose - market;
        return true;
    }
    case 20: {
        if (s.Group10_40_120())
            return false;
        double bids = 0, asks = 0;
        for (int i = 0; i < 5; ++i) {
            bids += q.bids[i].volume;
            asks += q.asks[i].volume;
        }
        if (!(bids + asks > 0))
            return false;
        out = (bids - asks) * 100.0 / (bids + asks);
        return true;
    }
    case 21: out = q.fastChange; return true;
    case 22:
        if (!s.finance || s.finance->tradableShares == 0)
            return false;
        out = q.volume / (double(s.finance->tradableShares) * 100.0);
        return true;
    case 23:
        if (!s.finance || shown == 0 || !(s.finance->forecastEarningsPerShare > 0) || s.divisor == 0)
            return false;
        out = shown / s.divisor / s.finance->forecastEarningsPerShare;
        return true;
    case 24: out = q.lastVolume; return true;
    case 25:
    case 26:
        if (s.market->IsStockExchange() && s.Group10_40_120())
            return false;
        return s.Price(column == 25 ? q.bids[0].price : q.asks[0].price, out);
    case 27: return s.Price(q.settlement, out);
    case 28:
    case 29:
        if (s.market->IsStockExchange() && s.Group10_40_120())
            return false;
        out = column == 28 ? q.bids[0].volume : q.asks[0].volume;
        return true;
    case 30:
        if (!s.FuturesLike())
            return false;
        out = double(q.openInterest) - double(q.prevOpenInterest);
        return true;
    case 31: std::memcpy(&out, &q.time, sizeof q.time); return true;
    case 34:
    case 35:
    case 36:
    case 37:
    case 38: return s.market->recent && s.Price(s.market->recent[p.index].trades[column - 34], out);
    case 39: return s.Price(q.upperLimit, out);
    case 40: return s.Price(q.lowerLimit, out);
    case 45: return s.Price(q.prevClose, out);
    case 46:
    case 47:
    case 48:
    case 49:
    case 50:
    case 51:
    case 52:
    case 53: return Finance(s, column, out);
    case 54:
    case 55:
    case 56:
        if (!s.finance || shown == 0 || s.divisor == 0)
            return false;
        if (column == 56) {
            if (!(s.finance->netAssetsPerShare > 0))
                return false;
            out = shown / s.divisor / s.finance->netAssetsPerShare;
            return true;
        }
        out = shown / s.divisor * (column == 54 ? s.finance->tradableShares : s.finance->totalShares) * 10000.0;
        return true;
    case 57:
        if (!s.finance || !(s.finance->indexWeight > 0))
            return false;
        out = s.finance->indexWeight * 100.0;
        return true;
    case 58: return Contribution(s, out);
    case 59: out = q.openInterest; return true;
    case 60:
        if (s.divisor == 0)
            return false;
        out = Valid(q.averagePrice) / s.divisor;
        return true;
    case 61: out = q.prevOpenInterest; return true;
    case 62:
    case 63:
    case 64:
    case 65: return BondColumn(s, column, out);
    case 66:
    case 67:
    case 68:
    case 69:
    case 70:
    case 71:
    case 72:
    case 73: {
        double basis = 0;
        int days = 0;
        const int k = (column - 66) % 4;
        if (!NetBasis(s, p, k, basis, days))
            return false;
        const double v = column < 70 ? basis : (days == 0 ? 0.0 : (0 - basis) / days * 365.0);
        if (v == 0 || !std::isfinite(v))
            return false;
        out = v;
        return true;
    }
    case 74:
    case 75:
    case 82:
    case 83:
    case 84:
    case 85:
    case 86:
    case 87: return OptionFigure(p, column, out);
    case 81: {
        const OptionsCalculator* calc = GetOptionsCalculator();
        const int32_t strike = calc ? calc->GetStrike(p) : 0;
        if (strike == 0 || s.divisor == 0)
            return false;
        out = strike / s.divisor;
        return true;
    }
    default: return false;
    }
}

// ---- Sorts --------------------------------------------------------------------------------

namespace {

// A bidirectional bubble sort with shrinking bounds; equal keys never move.
// outOfOrder(a, b) says whether a must come after b; abort stops at once.
template <class OutOfOrder, class Exchange>
void CocktailSort(int count, OutOfOrder outOfOrder, Exchange exchange, const bool* abort = nullptr)
{
    int low = 0, high = count - 1;
    while (low < high) {
        int last = low;
        for (int i = low; i < high; ++i) {
            if (outOfOrder(i, i + 1)) {
                exchange(i, i + 1);
                last = i;
            }
            if (abort && *abort)
                return;
        }
        high = last;
        for (int i = high; i > low; --i) {
            if (outOfOrder(i - 1, i)) {
                exchange(i - 1, i);
                last = i;
            }
            if (abort && *abort)
                return;
        }
        low = last;
    }
}

void SwapRows(BLKSTKPTR* rows, int a, int b) { std::swap(rows[a], rows[b]); }

// The sort key of a column; a row without it sorts last either way.
double ColumnKey(const BLKSTKPTR& row, int column, bool largestFirst)
{
    const double none = largestFirst ? -1e15 : 1e15;
    const STKPTR p = row.Stk();
    const NameTableEntry* e = GetCodeRecord(p);
    const TMarketData* m = GetMarket(p.market);
    if (!e || !m)
        return none;
    if ((column >= 46 && column <= 53) || column == 57) {
        if (!m->finance)
            return 0;
        const float* f = &m->finance[p.index].netAssetsPerShare;
        return f[column == 57 ? 8 : column - 46];
    }
    if (column == 63) {
        if (!m->bondInfo || !m->bondInfo[p.index].code[0])
            return none;
        const double accrued = m->bondInfo[p.index].accruedInterest; // packed: copied, never referenced
        return accrued;
    }
    const OptionsCalculator* calc = GetOptionsCalculator();
    if (!calc)
        return none;
    double v = 0;
    int32_t n = 0;
    BarTime date = 0;
    switch (column) {
    case 74: return calc->GetIntrinsicValue(p, v) && v > 0 ? v : none;
    case 79: return calc->GetExerciseStyle(p, n) ? n : none;
    case 80: return calc->GetExerciseRatio(p, n) && n > 0 ? n : none;
    case 81: n = calc->GetStrike(p); return n > 0 ? n : none;
    case 76:
    case 77:
    case 78: {
        const bool ok = column == 76 ? calc->GetExpiryDate(p, date)
                        : column == 77 ? calc->GetExerciseStartDate(p, date)
                                       : calc->GetExerciseEndDate(p, date);
        if (!ok || !MinuteTimeIsValid(date))
            return none;
        return BarTimeYear(date) * 10000.0 + BarTimeMonth(date) * 100.0 + BarTimeDay(date);
    }
    default: return none;
    }
}

bool SortsByColumn(int column)
{
    return (column >= 46 && column <= 53) || column == 57 || column == 63 || column == 74 || (column >= 76 && column <= 81);
}

} // namespace

void SortRowsByBlockOrder(BLKSTKPTR* rows, int count, bool flag)
{
    CocktailSort(
        count, [&](int a, int b) { return flag ? rows[a].order > rows[b].order : rows[a].order < rows[b].order; },
        [&](int a, int b) { SwapRows(rows, a, b); });
}

void SortRowsByCode(BLKSTKPTR* rows, int count, bool flag)
{
    bool abort = false;
    auto compare = [&](int a, int b) -> int {
        const NameTableEntry* ea = GetCodeRecord(rows[a].Stk());
        const NameTableEntry* eb = GetCodeRecord(rows[b].Stk());
        if (!ea || !eb) {
            abort = true; // an instrument that cannot be resolved stops the sort as it stands
            return 0;
        }
        if (ea->market != eb->market)
            return ea->market < eb->market ? -1 : 1;
        if (ea->group != eb->group)
            return ea->group < eb->group ? -1 : 1;
        return std::memcmp(ea->code, eb->code, sizeof ea->code);
    };
    CocktailSort(
        count, [&](int a, int b) { const int c = compare(a, b); return flag ? c > 0 : c < 0; },
        [&](int a, int b) {
            if (!abort)
                SwapRows(rows, a, b);
        },
        &abort);
}

void SortRowsByColumn(BLKSTKPTR* rows, int count, bool flag, int column)
{
    if (!SortsByColumn(column))
        return;
    CocktailSort(
        count,
        [&](int a, int b) {
            const double ka = ColumnKey(rows[a], column, flag), kb = ColumnKey(rows[b], column, flag);
            return flag ? ka < kb : ka > kb;
        },
        [&](int a, int b) { SwapRows(rows, a, b); });
}

void CocktailSortValuesAndRows(BLKSTKPTR* rows, double* values, int count, bool flag)
{
    CocktailSort(
        count, [&](int a, int b) { return flag ? values[a] < values[b] : values[a] > values[b]; },
        [&](int a, int b) {
            std::swap(values[a], values[b]);
            SwapRows(rows, a, b);
        });
}

void ShellSortValuesAndRows(BLKSTKPTR* rows, double* values, int count, bool flag)
{
    if (!GapPassesThenStableSort(rows, values, count, flag))
        CocktailSortValuesAndRows(rows, values, count, flag);
}

void PartialSortTopValues(STKPTR* instruments, double* values, int count, int n, bool flag)
{
    for (int i = 0; i < n && i < count; ++i)
        for (int j = count - 1; j > i; --j)
            if (flag ? values[j - 1] < values[j] : values[j - 1] > values[j]) {
                std::swap(values[j - 1], values[j]);
                std::swap(instruments[j - 1], instruments[j]);
            }
}

// ---- Paging through a block ---------------------------------------------------------------

namespace {

STKPTR NeighbourInBlock(uint16_t blockId, STKPTR current, int step)
{
    const BlockRecord* block = TBlockGroup::GetBlock(blockId);
    if (!block || block->memberCount == 0)
        return current;
    const int count = block->memberCount;
    for (int i = 0; i < count; ++i) {
        const BLKSTKPTR& m = block->members[i];
        if (m.market == current.market && m.index == current.index) {
            const BLKSTKPTR& next = block->members[(count + i + step) % count];
            return STKPTR(static_cast<uint8_t>(next.market), next.group, next.index);
        }
    }
    return current;
}

} // namespace

STKPTR NextInstrumentInBlock(uint16_t blockId, STKPTR current) { return NeighbourInBlock(blockId, current, 1); }

STKPTR PrevInstrumentInBlock(uint16_t blockId, STKPTR current) { return NeighbourInBlock(blockId, current, -1); }

// ---- Colours and cells ---------------------------------------------------------------------

std::string FormatScaledAmount(double v)
{
    const double a = std::fabs(v);
    const std::string unit = a >= 1e12 ? u8"万亿"_gbk : a >= 1e8 ? u8"亿"_gbk : a >= 1e4 ? u8"万"_gbk : std::string();
    const double scaled = a >= 1e12 ? v * 1e-12 : a >= 1e8 ? v * 1e-8 : a >= 1e4 ? v * 1e-4 : v;
    return FormatFixed(scaled, 2) + unit;
}

COLORREF FlashTextColor(COLORREF c)
{
    auto color = [](int n) { return ColorTable[n - 1]; }; // COLORnn
    if (c == color(21))
        return color(38);
    if (c == color(19))
        return color(36);
    if (c == color(20))
        return color(37);
    if (c == color(48))
        return color(39);
    return c;
}

COLORREF PriceColor(int32_t value, int32_t reference)
{
    value = Valid(value);
    reference = Valid(reference);
    if (value == 0 || value == reference)
        return ColorTable[kFlatColor];
    return ColorTable[value > reference ? kRiseColor : kFallColor];
}

namespace {

int Offset(int room, int extent, int align)
{
    if (align == 0)
        return (room - extent) / 2;
    return align == 2 ? room - extent - 3 : 3;
}

int NoRoom(HDC dc, const RECT& r)
{
    SIZE size{};
    GetTextExtentPoint32(dc, "***", 3, &size);
    TextOut(dc, r.left + 2, r.top + 2, "***", 3);
    return r.left + 2 + size.cx;
}

} // namespace

int DrawCellText(HDC dc, const RECT& r, const char* text, int hAlign, int vAlign)
{
    SIZE size{};
    GetTextExtentPoint32(dc, text, static_cast<int>(std::strlen(text)), &size);
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (size.cx + 6 > width || size.cy + 6 > height)
        return NoRoom(dc, r);
    const int x = r.left + Offset(width, size.cx, hAlign);
    TextOut(dc, x, r.top + Offset(height, size.cy, vAlign), text, static_cast<int>(std::strlen(text)));
    return x + size.cx;
}

int DrawCellTextPair(HDC dc, const RECT& r, COLORREF colorA, COLORREF colorB, const char* textA, const char* textB,
                     int hAlign, int vAlign)
{
    static const char kSeparator[] = " / ";
    SIZE a{}, b{}, sep{};
    const int lenA = static_cast<int>(std::strlen(textA)), lenB = static_cast<int>(std::strlen(textB));
    GetTextExtentPoint32(dc, textA, lenA, &a);
    GetTextExtentPoint32(dc, textB, lenB, &b);
    GetTextExtentPoint32(dc, kSeparator, 3, &sep);
    const int total = a.cx + b.cx + sep.cx;
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (total + 6 > width || a.cy + 6 > height)
        return NoRoom(dc, r);
    int x = r.left + Offset(width, total, hAlign);
    const int y = r.top + Offset(height, a.cy, vAlign);
    const COLORREF old = SetTextColor(dc, colorA);
    TextOut(dc, x, y, textA, lenA);
    x += a.cx;
    SetTextColor(dc, ColorTable[46]);
    TextOut(dc, x, y, kSeparator, 3);
    x += sep.cx;
    SetTextColor(dc, colorB);
    TextOut(dc, x, y, textB, lenB);
    SetTextColor(dc, old);
    return x + b.cx;
}

void AddInstrumentToChosenBlock(TComponent* owner, STKPTR instrument)
{
    HWND window = nullptr;
    if (auto* control = dynamic_cast<TWinControl*>(owner))
        window = control->Handle();
    int chosen;
    {
        ModalScope flags(true);
        chosen = Frame()->ChooseUserBlock(window);
    }
    BlockRecord* block = chosen >= 0 ? TBlockGroup::GetBlock(chosen) : nullptr;
    if (!block)
        return;
    bool present = false;
    for (int i = 0; i < block->memberCount && !present; ++i)
        present = block->members[i].market == instrument.market && block->members[i].index == instrument.index;
    if (!present && block->memberCount < kMaxBlockMembers)
        TBlockGroup::AddUserBlockMember(block->id, instrument);
    Frame()->NotifyViews(10, instrument, block->id, 0);
}
