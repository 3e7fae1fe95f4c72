/*
 * Does calendar arithmetic on packed times, works out contract expiry dates, chooses reference
 * prices and reads cached market data for callers. The readers share one path: a handle or a
 * market and code is resolved to a market, the cache file is read, and a nonzero tag may then send
 * a request through DataRequests. The unit's only variable state is that pointer, which may be
 * null, so each request tests both the pointer and the hook. K-lines take an extra step:
 * base-period bars are read into a scratch buffer and merged from there into the caller's. A
 * reader does not wait for a reply; it returns what the cache held at the call.
 */
#include "marketdata/DataAccess.h"

#include "foundation/DisplaySettings.h"
#include "foundation/EMem.h"
#include "foundation/WorkDayMgr.h"
#include "marketdata/KLineMerge.h"
#include "marketdata/DataRecords.h"
#include "marketdata/MarketLookup.h"
#include "platform/Text.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Indexed by month number, so entry 0 is only a filler. Callers check that the month is 1 to 12
// before they index it.
constexpr int kMonthDays365[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Days of the 365-day year before the month.
int DaysBeforeMonth365(int month)
{
    int days = 0;
    for (int m = 1; m < month; ++m)
        days += kMonthDays365[m];
    return days;
}

// Keeps a zero or damaged time from indexing the month table out of range.
bool HasMonth(BarTime t) { return BarTimeMonth(t) >= 1 && BarTimeMonth(t) <= 12; }

bool StartsWithNoCase(const char* text, const char* prefix)
{
    for (; *prefix; ++text, ++prefix)
        if (ToUpperAscii(*text) != ToUpperAscii(*prefix))
            return false;
    return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

// Hours and minutes are cleared first, so two times on one day give 0. From 31 December 2023 to 1
// March 2024 the result is 365 + 60 - 365 = 60, one less than the calendar, because 29 February is
// not counted.
int DaysBetween(BarTime a, BarTime b)
{
    a = BarTimeDate(a);
    b = BarTimeDate(b);
    if (a >= b || !HasMonth(a) || !HasMonth(b))
        return 0;
    // Day-of-year arithmetic: a month walk with clamped days would count
    // the 29th to 31st of a short month's predecessor twice.
    auto dayOfYear = [](BarTime t) {
        return DaysBeforeMonth365(BarTimeMonth(t)) + std::min(BarTimeDay(t), kMonthDays365[BarTimeMonth(t)]);
    };
    return (BarTimeYear(b) - BarTimeYear(a)) * 365 + dayOfYear(b) - dayOfYear(a);
}

// Unlike DaysBetween, this tells a bad or reversed pair (-1) from two equal dates (0). The time of
// day plays no part, as only year, month and day are compared.
int DaysBetween365(BarTime a, BarTime b)
{
    int ya = BarTimeYear(a), ma = BarTimeMonth(a), da = BarTimeDay(a);
    int yb = BarTimeYear(b), mb = BarTimeMonth(b), db = BarTimeDay(b);
    if (ma < 1 || ma > 12 || mb < 1 || mb > 12)
        return -1;
    if (ya > yb || (ya == yb && (ma > mb || (ma == mb && da > db))))
        return -1;
    // Must come before the range check below, which allows February 28 days and would refuse the
    // 29th.
    if (ma == 2 && da == 29)
        da = 28;
    if (mb == 2 && db == 29)
        db = 28;
    if (da < 1 || da > kMonthDays365[ma] || db < 1 || db > kMonthDays365[mb])
        return -1;
    return 365 * (yb - ya) + DaysBeforeMonth365(mb) - DaysBeforeMonth365(ma) + db - da;
}

BarTime YmdToBarTime(int32_t ymd)
{
    if (ymd <= 0)
        return 0;
    // Splits the decimal digits: 20240315 gives 2024, then 202403 % 100 = 3, then 15. Month and
    // day are not checked here; DaysBetween365 does that for its callers.
    return MakeBarTime(ymd / 10000, ymd / 100 % 100, ymd % 100);
}

int32_t BarTimeToYmd(BarTime t) { return BarTimeYear(t) * 10000 + BarTimeMonth(t) * 100 + BarTimeDay(t); }

int DaysBetweenYmd(int32_t a, int32_t b)
{
    if (a >= b)
        return 0;
    // A date that is no date gives -1, which no day count can be.
    return std::max(-1, DaysBetween365(YmdToBarTime(a), YmdToBarTime(b)));
}

BarTime TickTimeToBarTime(TickTime t)
{
    CTimeFields f;
    f.FromTickTime(t);
    // Night hours run on past midnight in tick times: 25:30 becomes 01:30. The day field stays as
    // the tick had it, so the result does not move to the next date.
    if (f.hour >= 24)
        f.hour -= 24;
    return MakeBarTime(0, f.month, f.day, f.hour, f.minute);
}

void RequestTimeClear(CTime64& t) { t.value &= 0xFFFF; }

void RequestTimeFromBarTime(CTime64& t, BarTime b)
{
    // Packs the minute from bit 32, the hour from 38, the day from 43, the month from 48 and the
    // year from 52. Bits 16 to 31 become zero and the low 16 are kept. Each field is widened
    // before its shift, since shifting a 32-bit value by 32 or more is undefined.
    t.value = (t.value & 0xFFFF) | uint64_t(BarTimeMinute(b)) << 32 | uint64_t(BarTimeHour(b)) << 38 |
              uint64_t(BarTimeDay(b)) << 43 | uint64_t(BarTimeMonth(b)) << 48 | uint64_t(BarTimeYear(b)) << 52;
}

namespace {

// How a and b are read depends on the rule. Day: day a of the contract month. Back: b trading days
// back from the first of the month that lies a - 1 months earlier. Count: the a-th trading day of
// the contract month. MonthCount: the b-th trading day of the month a months earlier. Weekday: the
// a-th day of the month whose DayOfWeek is b.
enum class ExpiryRule { None, Day, Back, Count, MonthCount, Weekday };

struct ExpiryChoice {
    ExpiryRule rule = ExpiryRule::None;
    int a = 0;
    int b = 0;
};

// Market ids come in pairs that share a rule, and the product letters matter only where a case
// tests them, in either letter case. An id not listed gets None, which leaves the date at the
// first of the contract month.
ExpiryChoice ChooseExpiryRule(uint16_t marketId, const char* code, bool option)
{
    switch (marketId) {
    case 2000: case 2001:
        if (option)
            return {ExpiryRule::Back, 1, 5};
        if (StartsWithNoCase(code, "FU"))
            return {ExpiryRule::Back, 1, 1};
        return {ExpiryRule::Day, 15, 0};
    case 2100: case 2101:
        return option ? ExpiryChoice{ExpiryRule::MonthCount, 1, 15} : ExpiryChoice{ExpiryRule::Count, 10, 0};
    case 2200: case 2201:
        if (option)
            return {ExpiryRule::Back, 2, 1};
        return {ExpiryRule::Count, StartsWithNoCase(code, "TC") ? 5 : 10, 0};
    case 2300: case 2301:
        if (option)
            return {ExpiryRule::Weekday, StartsWithNoCase(code, "IO") || StartsWithNoCase(code, "HO") ? 3 : 0, 5};
        if (StartsWithNoCase(code, "IF") || StartsWithNoCase(code, "IH"))
            return {ExpiryRule::Weekday, 3, 5};
        if (StartsWithNoCase(code, "TF"))
            return {ExpiryRule::Weekday, 2, 5};
        return {ExpiryRule::Weekday, 0, 5};
    default:
        return {};
    }
}

// Binds the trading calendar to one market. Its walks are bounded by calendar days, so they end
// even if the calendar reports no trading day at all.
class TradingDays {
public:
    explicit TradingDays(uint16_t marketId) : market_(FindMarketIndex(int16_t(marketId))) {}
    bool Is(const CTimeFields& d) const { return CWorkdayMgr::Instance().IsTradingDay(market_, d); }
    // Forward to the first trading day on or after d; a year of holidays at most.
    void OnOrAfter(CTimeFields& d) const
    {
        for (int i = 0; i < 366 && !Is(d); ++i)
            d.NextDay();
    }
    // The starting day itself is not counted. To get the n-th trading day of a month, start from
    // the last day of the month before.
    void CountForward(CTimeFields& d, int n) const
    {
        for (int passed = 0, i = 0; passed < n && i < 366; ++i) {
            d.NextDay();
            if (Is(d))
                ++passed;
        }
    }

private:
    int market_;
};

void ToLastDayOfPreviousMonth(CTimeFields& d)
{
    d.day = 1;
    d.PrevDay();
}

} // namespace

// The code must have at most two characters before its first digit and then four digits, read as
// year and month: "IF2403" starts as 1 March 2024. Whatever follows the four digits is ignored.
// The rule then moves that date.
BarTime CalcExpiryFromCode(uint16_t marketId, const char* code, bool option)
{
    if (!code)
        return 0;
    const char* p = code;
    while (*p && !IsDigit(*p))
        ++p;
    // The tests stop at the first character that is no digit, the terminator included, so a short
    // code is never read past its end. A code with only three digits gives 0.
    if (!*p || p - code > 2 || !IsDigit(p[1]) || !IsDigit(p[2]) || !IsDigit(p[3]))
        return 0;
    CTimeFields d(2000 + (p[0] - '0') * 10 + (p[1] - '0'), (p[2] - '0') * 10 + (p[3] - '0'), 1);
    ExpiryChoice c = ChooseExpiryRule(marketId, code, option);
    if (c.rule != ExpiryRule::None && d.IsValid()) {
        TradingDays days(marketId);
        switch (c.rule) {
        case ExpiryRule::Day:
            d.day = c.a;
            days.OnOrAfter(d);
            break;
        // With a = 1 the walk starts at the first of the contract month, so b = 5 ends on the
        // fifth-last trading day of the month before. With a = 2 it starts one month earlier.
        case ExpiryRule::Back:
            for (int i = 1; i < c.a; ++i)
                d.PrevMonth();
            for (int i = 0; i < c.b; ++i) {
                d.PrevDay();
                for (int guard = 0; guard < 366 && !days.Is(d); ++guard)
                    d.PrevDay();
            }
            break;
        case ExpiryRule::Count:
            ToLastDayOfPreviousMonth(d);
            days.CountForward(d, c.a);
            break;
        case ExpiryRule::MonthCount:
            // The date is still the first of a month here, so the single PrevDay after the loop
            // lands on the last day of the month before, where CountForward has to start.
            for (int i = 0; i < c.a; ++i)
                d.PrevMonth();
            d.PrevDay();
            days.CountForward(d, c.b);
            break;
        case ExpiryRule::Weekday:
            ToLastDayOfPreviousMonth(d);
            for (int passed = 0; passed < c.a;) {
                d.NextDay();
                if (d.DayOfWeek() == c.b)
                    ++passed;
            }
            // If the chosen weekday is a holiday, the expiry moves forward to the next trading
            // day, not back.
            days.OnOrAfter(d);
            break;
        case ExpiryRule::None:
            break;
        }
    }
    BarTime out;
    d.ToBarTime(out);
    return out;
}

bool IsSettlementPriced(const NameTableEntry* entry)
{
    if (!entry || entry->market >= MarketCount)
        return false;
    TMarketData* market = Markets[entry->market];
    const MarketGroup* group = market ? market->GetGroupOf(entry) : nullptr;
    if (!group)
        return false;
    // Type 130 is left out of the range on purpose of the test: it is priced on the close, as is
    // any entry whose group cannot be found.
    int t = group->type;
    return (t >= 100 && t <= 129) || (t >= 131 && t <= 199) || t == 204;
}

int32_t GetPrevPrice(const NameTableEntry* entry)
{
    if (!entry || entry->market >= MarketCount)
        return 0;
    TMarketData* market = Markets[entry->market];
    if (!market || !market->quotes || entry->index >= market->capacity)
        return 0;
    const RealQuoteRecord& q = market->quotes[entry->index];
    // A zero price counts as missing, and the other one stands in. A settlement-priced instrument
    // with prevSettlement 0 and prevClose 3500 gives 3500; 0 comes back only when both are zero.
    int32_t first = IsSettlementPriced(entry) ? q.prevSettlement : q.prevClose;
    int32_t other = IsSettlementPriced(entry) ? q.prevClose : q.prevSettlement;
    return first != 0 ? first : other;
}

int32_t GetPrevPriceOf(STKPTR p) { return GetPrevPrice(GetCodeRecord(p)); }

// Makes the same choice as GetPrevPrice, but from a bar's settle and close instead of the live
// quote.
int32_t SelectPrevPrice(const KLineBar& bar, const NameTableEntry* entry)
{
    if (!entry)
        return 0;
    int32_t first = IsSettlementPriced(entry) ? bar.settle : bar.close;
    int32_t other = IsSettlementPriced(entry) ? bar.close : bar.settle;
    return first != 0 ? first : other;
}

bool IsMainStockIndex(uint8_t market, const char* code)
{
    if (!code)
        return false;
    uint16_t id = GetMarketId(market);
    static const char* const kShanghai[] = {"000001", "000002", "000003", "000300"};
    static const char* const kShenzhen[] = {"399001", "399002", "399003", "399005", "399006"};
    // The market id is tested first because a code is only unique within its market: "000001"
    // counts under id 1000 and not under 1001.
    if (id == 1000) {
        for (const char* c : kShanghai)
            if (std::strcmp(code, c) == 0)
                return true;
    } else if (id == 1001) {
        for (const char* c : kShenzhen)
            if (std::strcmp(code, c) == 0)
                return true;
    }
    return false;
}

// ---- Reading the cache ----

DataRequestHooks* DataRequests = nullptr;

namespace {

struct Instrument {
    TMarketData* market = nullptr;
    int index = -1;
};

// Market and index are taken from the name table record, not from the handle. On failure the
// market pointer is null, which is what callers test.
Instrument Resolve(STKPTR p)
{
    NameTableEntry* e = GetCodeRecord(p);
    if (!e || e->market >= MarketCount || !Markets[e->market])
        return {};
    return {Markets[e->market], e->index};
}

// Makes buffer hold at least count records of Record.
template <class Record>
bool EnsureRoom(Record*& buffer, int count)
{
    // The old contents are not carried over, as the reader fills the block anew. The new block is
    // obtained before the old one is freed, so on failure the caller still owns its buffer
    // unchanged.
    if (buffer && EMemSize(buffer) / sizeof(Record) >= size_t(count))
        return true;
    auto* bigger = static_cast<Record*>(EMemAlloc(size_t(count) * sizeof(Record)));
    if (!bigger)
        return false;
    EMemFree(buffer);
    buffer = bigger;
    return true;
}

// The shared path of the three day readers. The counter gives the number stored, the buffer is
// made to fit, and the reader takes count as the room and leaves the number read in it. True does
// not mean there is data: with nothing stored, count is 0 and the buffer may still be null.
template <class Record, class Counter, class Reader, class Request>
bool ReadDayRecords(Record*& buffer, STKPTR p, int& count, Counter counter, Reader reader, Request request)
{
    Instrument in = Resolve(p);
    if (!in.market) {
        count = 0;
        return false;
    }
    count = counter(*in.market, in.index);
    if (count > 0) {
        if (!EnsureRoom(buffer, count)) {
            count = 0;
            return false;
        }
        reader(*in.market, in.index, buffer, count);
    }
    // Runs with an empty cache too, so that a first request can fill it, but not after an
    // unresolved handle or a failed allocation.
    request();
    return true;
}

bool CheckedMarket(uint8_t market, const char* code) { return code && code[0] && market < MarketCount && Markets[market]; }

} // namespace

bool ReadTicks(TickRecord*& buffer, STKPTR p, int& count, int tag)
{
    return ReadDayRecords(buffer, p, count, GetTickFileCount,
                          [](TMarketData& m, int i, TickRecord* b, int& n) { ReadTickFile(m, i, b, n); },
                          [&] {
                              if (tag && DataRequests && DataRequests->requestTicks)
                                  DataRequests->requestTicks(p, tag);
                          });
}

bool ReadSecondTicks(TickRecord*& buffer, STKPTR p, int& count, int tag)
{
    return ReadDayRecords(buffer, p, count, GetLastTickFileCount,
                          [](TMarketData& m, int i, TickRecord* b, int& n) { ReadLastTickFile(m, i, b, n); },
                          [&] {
                              if (tag && DataRequests && DataRequests->requestSecondTicks)
                                  DataRequests->requestSecondTicks(p, 50, tag);
                          });
}

// The header is filled by the file reader, which runs only when points are stored. With count 0 it
// is left as the caller passed it.
bool ReadTrend(TrendPoint*& buffer, STKPTR p, int& count, TrendFileHeader* header, int tag)
{
    return ReadDayRecords(buffer, p, count, GetTrendFileCount,
                          [header](TMarketData& m, int i, TrendPoint* b, int& n) { ReadTrendFile(m, i, b, n, header); },
                          [&] {
                              if (tag && DataRequests && DataRequests->requestTrend)
                                  DataRequests->requestTrend(p, tag);
                          });
}

int GetTickCountOf(STKPTR p)
{
    Instrument in = Resolve(p);
    return in.market ? GetTickFileCount(*in.market, in.index) : 0;
}

bool ReadHistoryTrend(STKPTR p, BarTime date, HistTrendPoint* points, int& count, int32_t& referencePrice, int tag,
                      TrendFileHeader* header)
{
    count = 0;
    Instrument in = Resolve(p);
    if (!in.market)
        return false;
    // A stored day is returned without asking the server, unlike the day readers above, which ask
    // each time a tag is given. On a miss the request goes out and the call still returns false.
    if (ReadHistoryTrendDay(*in.market, in.index, date, points, count, referencePrice, header))
        return true;
    if (tag && DataRequests && DataRequests->requestHistoryTrend)
        DataRequests->requestHistoryTrend(p, date, tag);
    return false;
}

bool MergeHistoryDay(STKPTR p, BarTime date)
{
    Instrument in = Resolve(p);
    return in.market && MergeHistoryTrendDay(*in.market, in.index, date);
}

bool ReadDayKLineOfDate(uint8_t market, const char* code, BarTime date, KLineBar* pair)
{
    return pair && CheckedMarket(market, code) && ReadDayBarPair(*Markets[market], code, date, pair);
}

bool ReadTrendHeaderOfDate(uint8_t market, const char* code, BarTime date, TrendFileHeader* header)
{
    return header && CheckedMarket(market, code) && ReadTrendHeaderOfDateFromFiles(*Markets[market], code, date, header);
}

// False can still mean that a request was sent: with no base period, or a file that could not be
// read, the tag is honoured all the same. True with count 0 means the file held no bars, and a
// missing buffer then stays null.
bool GetKLines(KLineBar** buffer, uint8_t market, const char* code, int& count, int period, int n, int want,
               uint8_t requestFlagByte, int tag, int& lastComplete, int requestFlag)
{
    count = 0;
    lastComplete = 1;
    if (!buffer || !CheckedMarket(market, code))
        return false;
    auto* scratch = static_cast<KLineBar*>(GetBarScratchBuffer());
    if (!scratch)
        return false;
    TMarketData& m = *Markets[market];
    const int base = KLineBasePeriod(period, n);
    // The bars one day of maxPoints minutes can yield are taken off, in base bars. With want 1000
    // and maxPoints 240 this asks for 760 one-minute, 951 five-minute, 995 sixty-minute or 999 day
    // bars.
    int ask = want - m.maxPoints;
    if (base == KPERIOD_DAY)
        ask = want - 1;
    else if (base == KPERIOD_MIN5)
        ask = want - m.maxPoints / 5 - 1;
    else if (base == KPERIOD_MIN60)
        ask = want - m.maxPoints / 60 - 1;

    int read = 0;
    bool ok = false;
    if (base != 0) {
        // The reader takes its pointer by reference, so it gets a copy, and scratch stays the
        // address that the merge reads from.
        KLineBar* into = scratch;
        ok = ReadKLineFile(m, base, into, std::max<int32_t>(MaxDataRecords, 0), code, read, ask);
    }
    if (ok && read > 0) {
        // Allocated only once there are bars to put in it. A buffer passed in is used without a
        // size check, so it must have room for the merged bars.
        if (!*buffer) {
            *buffer = static_cast<KLineBar*>(EMemAlloc(size_t(std::max<int32_t>(MaxDataRecords, 0)) * sizeof(KLineBar) + 768));
            if (!*buffer)
                return false;
        }
        MergeKLines(period, n, scratch, read, *buffer, &count, market, &lastComplete);
    }
    if (tag && DataRequests && DataRequests->requestKLines)
        DataRequests->requestKLines(market, m.FindCodeIndex(code), requestFlag, period, n, requestFlagByte, tag);
    return ok;
}
