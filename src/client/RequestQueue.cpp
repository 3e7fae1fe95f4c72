// The request operations of the request link: each decides from the cache
// files whether a request is needed and from where, then queues it in the
// request ring.
#include "client/Downloads.h"
#include "client/NormalClnt.h"
#include "client/RequestRing.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/DisplaySettings.h"
#include "foundation/FileHelpers.h"
#include "foundation/TimeZoneMgr.h"
#include "marketdata/CacheFiles.h"
#include "marketdata/DataAccess.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "platform/File.h"
#include "platform/Time.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kBar = sizeof(KLineBar);

int Setting(const char* key, int def) { return ConfigureMgr::Instance()->GetInt(4, "Parameter", key, def); }

// The instrument when it exists and the account may see its group.
TMarketData* Allowed(int market, int instrument)
{
    TMarketData* m = GetMarket(static_cast<uint8_t>(market));
    if (!m || !m->names || instrument < 0 || instrument >= m->count)
        return nullptr;
    return HasGroupRight(market, m->names[instrument].group) ? m : nullptr;
}

ServerRequest Make(uint8_t kind, int market, const TMarketData* m, int instrument, void* window)
{
    ServerRequest r{};
    r.kind = kind;
    r.market = static_cast<uint16_t>(market);
    if (m)
        std::strncpy(r.code, m->names[instrument].code, sizeof r.code - 1);
    r.window = window;
    return r;
}

int64_t SizeOf(const std::string& path)
{
    const int h = FileOpen(path, kFileRead);
    if (h < 0)
        return -1;
    const int64_t size = FileSize(h);
    FileClose(h);
    return size;
}

bool ReadAt(const std::string& path, int64_t at, void* out, size_t n)
{
    const int h = FileOpen(path, kFileRead);
    if (h < 0)
        return false;
    const bool ok = FileSeek(h, at, 0) == at && FileRead(h, out, n) == static_cast<int64_t>(n);
    FileClose(h);
    return ok;
}

int MinuteOf(const CTimeFields& t) { return t.hour * 60 + t.minute; }

// A file's last-write time (UTC) moved by the market's hour offset.
bool FileTimeInMarket(const std::string& path, const TMarketData& m, CTimeFields& out)
{
    int64_t micros = 0;
    SYSTEMTIME st{};
    if (!GetFileWriteTime(path, micros) || !FileTimeToSystemTime(micros, &st))
        return false;
    out = CTimeFields(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
    int hour = out.hour + m.info.timeZone;
    for (; hour >= 24; hour -= 24)
        out.NextDay();
    for (; hour < 0; hour += 24)
        out.PrevDay();
    out.hour = hour;
    return true;
}

// A file's last-write time in the market's zone and in the market clock's
// form: hours after midnight of a night session on the day it began.
bool FileTimeOnMarketClock(const std::string& path, const TMarketData& m, CTimeFields& out)
{
    int64_t micros = 0;
    SYSTEMTIME st{};
    if (!GetFileWriteTime(path, micros) || !FileTimeToSystemTime(micros, &st))
        return false;
    const CTimeFields utc(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
    const CTimeFields local = CReferMgr::Instance().UtcToMarketFields(m.marketIndex, utc);
    CTimeFields::CalendarToNight(out, local, m.GetFridayNightEnd(), m.HasNightSession() ? 1 : 0, m.info.dayEnd);
    return true;
}

BarTime BarTimeOf(const CTimeFields& t)
{
    BarTime b = 0;
    t.ToBarTime(b);
    return b;
}

bool IsValidBarTime(BarTime t)
{
    return BarTimeMonth(t) >= 1 && BarTimeMonth(t) <= 12 && BarTimeDay(t) >= 1 && BarTimeHour(t) <= 23 &&
           BarTimeMinute(t) < 60;
}

// The bar time one step after (or before) a bar: a day for daily files, a minute otherwise.
BarTime StepBarTime(BarTime t, bool daily, bool forward)
{
    CTimeFields f;
    f.FromBarTime(t);
    if (daily) {
        forward ? f.NextDay() : f.PrevDay();
        f.ClearTime();
    } else if (forward) {
        if (++f.minute == 60) {
            f.minute = 0;
            if (++f.hour == 24) {
                f.hour = 0;
                f.NextDay();
            }
        }
    } else {
        f.PrevMinute();
    }
    return BarTimeOf(f);
}

// The trading day before the one of a date, by the market's calendar.
CTimeFields TradingDayBefore(const TMarketData& m, CTimeFields day)
{
    day.ClearTime();
    day.PrevDay();
    for (int i = 0; i < 400 && !m.IsTradingDay(day); ++i)
        day.PrevDay();
    return day;
}

// Cuts the bars of the last stored day out of an intraday file written on an
// earlier date (that day may be incomplete); daily files lose five bars.
void TrimStaleKLineFile(const std::string& path, const TMarketData& m, int filePeriod)
{
    CTimeFields written;
    int64_t micros = 0;
    if (!FileTimeInMarket(path, m, written) || !GetFileWriteTime(path, micros) || written.SameDate(m.clock) ||
        written > m.clock)
        return;
    const int64_t bars = SizeOf(path) / kBar;
    int64_t keep = 0;
    if (filePeriod == 8) {
        keep = std::max<int64_t>(bars - 5, 0);
    } else if (bars > 1) {
        const int64_t k = std::min<int64_t>(bars, 1444);
        std::vector<KLineBar> tail(k);
        if (!ReadAt(path, (bars - k) * kBar, tail.data(), k * kBar))
            return;
        auto date = [](BarTime t) { return t >> 11; };
        if (k > 1440 && date(tail[k - 1].time) == date(tail[k - 1 - 1440].time)) {
            keep = 0;
        } else {
            int64_t first = k - 1;
            while (first > 0 && date(tail[first - 1].time) == date(tail[k - 1].time))
                --first;
            keep = bars - k + first;
        }
    }
    const int h = FileOpen(path, kFileRead | kFileWrite);
    if (h >= 0) {
        FileTruncate(h, keep * kBar);
        FileClose(h);
    }
    SetFileWriteTime(path, micros);
}

} // namespace

bool TNormalClnt::CheckLocalDataFile(int kind, int market, int instrument, const std::string& path, uint32_t& start,
                                     uint32_t& end, bool extend)
{
    TMarketData* m = GetMarket(static_cast<uint8_t>(market));
    if (!m)
        return false;
    const int64_t size = SizeOf(path);
    if (kind == REQ_WEIGHTS) {
        CTimeFields t;
        if (size < 0 || !FileTimeInMarket(path, *m, t))
            return true;
        // A file fetched before the day's start, or on a weekend or holiday, still
        // belongs to the last trading day; deleting it would fetch it again forever.
        if (MinuteOf(t) < m->info.dayStart)
            t.PrevDay();
        for (int i = 0; i < 400 && !m->IsTradingDay(t); ++i)
            t.PrevDay();
        if (t.SameDate(m->openingDate))
            return false;
        DeleteFile(path);
        return true;
    }
    const bool daily = start >= 8 && start <= 12;
    // A damaged file is cut back to its last good bar, and what follows is
    // asked for again whenever the file was written.
    const bool damaged = DropDamagedKLineBars(*m, path, instrument);
    const bool force = end != 0 || damaged;
    start = end = 0;
    const int64_t bars = damaged ? SizeOf(path) : size;
    if (bars < kBar)
        return true;
    KLineBar last{};
    if (!ReadAt(path, (bars / kBar - 1) * kBar, &last, kBar))
        return true;
    CTimeFields lastDay;
    lastDay.FromBarTime(last.time);
    lastDay.ClearTime();
    lastDay.NextDay();
    CTimeFields today;
    CTimeFields::NightToCalendar(today, m->clock, m->GetFridayNightEnd());
    today.ClearTime();
    if (!force && !extend && IsValidBarTime(last.time)) {
        // A file that ends two trading days or more before the day it was
        // written lacks bars the server had then: cut short on a bar's boundary,
        // or cut back from damage by a reader. It is filled from where it ends
        // (a day short is filled by the next trading day's request).
        CTimeFields written, lastDate;
        lastDate.FromBarTime(last.time);
        lastDate.ClearTime();
        if (FileTimeOnMarketClock(path, *m, written) &&
            lastDate < TradingDayBefore(*m, TradingDayBefore(*m, written))) {
            const uint32_t from = StepBarTime(last.time, daily, true);
            const std::pair<std::string, uint32_t> asked(path, from);
            if (std::find(shortFilesAsked_.begin(), shortFilesAsked_.end(), asked) == shortFilesAsked_.end()) {
                shortFilesAsked_.push_back(asked);
                start = from;
                return true;
            }
        }
    }
    if (force || (lastDay < today && !extend)) {
        // The market clock counts night hours on the day the session began,
        // so the file's time is put on that footing before the dates meet.
        CTimeFields written;
        if (!FileTimeOnMarketClock(path, *m, written))
            return true;
        written.ClearTime();
        CTimeFields clockDay = m->clock;
        clockDay.ClearTime();
        if (force || written < clockDay) {
            start = IsValidBarTime(last.time) ? StepBarTime(last.time, daily, true) : last.time;
            return true;
        }
        return false;
    }
    if (extend && bars / kBar < MaxDataRecords) {
        KLineBar first{};
        if (!ReadAt(path, 0, &first, kBar))
            return false;
        end = StepBarTime(first.time, daily, false);
        return true;
    }
    return false;
}

void TNormalClnt::RequestKLines(int market, int instrument, bool force, int period, int minutes, bool extend,
                                void* window)
{
    TMarketData* m = Allowed(market, instrument);
    if (!m)
        return;
    if (period == 3)
        period = minutes % 60 == 0 ? 7 : minutes % 5 == 0 ? 4 : 1;
    else if (period == 12)
        period = 8;
    int filePeriod = 4;
    if (period >= 8 && period <= 12)
        filePeriod = 8;
    else if (period <= 3 || period >= 128)
        filePeriod = 1;
    else if (period == 7 || period == 13 || period == 14)
        filePeriod = 7;
    const char* code = m->names[instrument].code;
    if (IsKLineRequestPending(code, market, filePeriod)) {
        if (force)
            DeferForcedKLines(code, market, filePeriod, window);
        return;
    }
    const std::string path = KLineFilePath(*m, filePeriod, code);
    if (path.empty())
        return;
    if (SizeOf(path) >= 0)
        TrimStaleKLineFile(path, *m, filePeriod);
    uint32_t start = static_cast<uint32_t>(filePeriod), end = force ? 1 : 0;
    if (!CheckLocalDataFile(REQ_KLINES, market, instrument, path, start, end, extend))
        return;
    ServerRequest r = Make(REQ_KLINES, market, m, instrument, window);
    r.select = static_cast<uintptr_t>(filePeriod);
    r.from = start;
    r.to = end;
    QueueRequest(r);
}

namespace {

// The quote holds trades after the file's last: an answer that brought the
// file this far, however recent, does not make asking for the rest a repeat.
bool TradedPastTickFile(const TMarketData& m, int instrument, const std::string& path, uint32_t held)
{
    if (held == 0 || !m.quotes)
        return false;
    TickRecord last{};
    if (!ReadAt(path, kTickHeaderSize + int64_t(held - 1) * sizeof last, &last, sizeof last))
        return false;
    // By value: both records are packed.
    const double filed = last.volume, traded = m.quotes[instrument].volume;
    return traded > filed;
}

} // namespace

void TNormalClnt::RequestTicks(int market, int instrument, void* window)
{
    TMarketData* m = Allowed(market, instrument);
    if (!m)
        return;
    const char* code = m->names[instrument].code;
    const std::string path = CacheFilePath(*m, "tick", code, ".tk1");
    if (path.empty())
        return;
    const int64_t size = SizeOf(path);
    uint32_t held = 0;
    if (size >= 0) {
        held = size >= kTickHeaderSize ? static_cast<uint32_t>((size - kTickHeaderSize) / sizeof(TickRecord)) : 0;
        if (TradedPastTickFile(*m, instrument, path, held))
            ForgetTickAnswers(code, market);
        if (IsTickRequestPending(code, market, held)) {
            if (!IsTickRequestOnItsWay(code, market, held))
                DeferRepeatedTicks(market, instrument, window);
            return;
        }
        TickFileHeader head{};
        const bool read = ReadAt(path, 0, &head, sizeof head);
        if (!read || DayFileStale(*m, head.begun)) {
            DeleteFile(path);
            held = 0;
        } else if (!m->IsStateOpenOrClosed() && held >= static_cast<uint32_t>(head.total)) {
            return;
        }
    }
    ServerRequest r = Make(REQ_TICKS, market, m, instrument, window);
    r.from = held;
    QueueRequest(r);
}

namespace {

// The record takes a kept trend's last point when it holds less of the day:
// fewer lots, and no trade later than the time the file was written.
void TakeKeptTrendPoint(RealQuoteRecord& q, const CTimeFields& written, const TrendPoint& last)
{
    if (q.volume >= last.volume)
        return;
    CTimeFields updated;
    updated.FromTickTime(q.time);
    // The file's time was checked as a day file's header, but is read from a file all the same.
    const int64_t recordSecond = (int64_t{updated.hour} * 60 + updated.minute) * 60 + updated.second;
    const int64_t fileSecond = (int64_t{written.hour} * 60 + written.minute) * 60 + written.second;
    if (q.volume > 0 && recordSecond > fileSecond)
        return;
    q.volume = last.volume;
    q.last = last.price;
}

} // namespace

void TNormalClnt::RequestTrend(int market, int instrument, void* window)
{
    TMarketData* m = Allowed(market, instrument);
    if (!m)
        return;
    const char* code = m->names[instrument].code;
    if (IsTrendRequestPending(code, market))
        return;
    const std::string path = CacheFilePath(*m, "trend", code, ".tr4");
    if (path.empty())
        return;
    const int64_t size = SizeOf(path);
    int64_t points = size >= kTrendHeaderSize ? (size - kTrendHeaderSize) / sizeof(TrendPoint) : 0;
    if (size >= 0) {
        TrendFileHeader head{};
        const bool stale = !ReadAt(path, 0, &head, sizeof head) || DayFileStale(*m, head.time);
        if (!stale && m->state == MARKET_NOT_OPEN)
            return;
        TrendPoint last{};
        if (!stale && points > 0 && m->quotes && ReadAt(path, size - sizeof last, &last, sizeof last))
            TakeKeptTrendPoint(m->quotes[instrument], head.time, last);
        if (stale) {
            DeleteFile(path);
            points = 0;
        }
    }
    ServerRequest r = Make(REQ_TREND, market, m, instrument, window);
    r.table[1] = static_cast<uint16_t>(points > 0 ? points - 1 : 0);
    QueueRequest(r);
}

void TNormalClnt::RequestSecondTicks(int market, int instrument, int wanted, void* window)
{
    TMarketData* m = Allowed(market, instrument);
    if (!m || IsSecondTickRequestPending(m->names[instrument].code, market))
        return;
    ServerRequest r = Make(REQ_SECOND_TICKS, market, m, instrument, window);
    r.from = static_cast<uint32_t>(wanted);
    QueueRequest(r);
}

void TNormalClnt::RequestHistoryTrend(int market, int instrument, uint32_t date, void* window)
{
    TMarketData* m = Allowed(market, instrument);
    if (!m)
        return;
    ServerRequest r = Make(REQ_HISTORY_TREND, market, m, instrument, window);
    r.from = date & ~0x7FFu; // hour and minute cleared
    QueueRequest(r);
}

void TNormalClnt::RequestWeights(int market, int instrument, void* window)
{
    TMarketData* m = Allowed(market, instrument);
    if (!m)
        return;
    const std::string path = CacheFilePath(*m, "weight", m->names[instrument].code, ".wgt");
    uint32_t start = 0, end = 0;
    if (path.empty() || !CheckLocalDataFile(REQ_WEIGHTS, market, instrument, path, start, end, false))
        return;
    QueueRequest(Make(REQ_WEIGHTS, market, m, instrument, window));
}

void TNormalClnt::RequestSortedList(uint32_t tag, uint32_t column, int countOrBlock, STKPTR* list, void* window,
                                    int replyMode)
{
    ServerRequest r{};
    r.kind = REQ_SORTED_LIST;
    r.tag = tag;
    r.select = column;
    r.table[2] = static_cast<uint16_t>(countOrBlock);
    r.to = reinterpret_cast<uintptr_t>(list);
    r.window = window;
    r.market = static_cast<uint16_t>(replyMode);
    QueueRequest(r);
}

void TNormalClnt::RequestMessages(int subtype, int variant)
{
    if (Setting("EnableWebMsg", 0) <= 0)
        return;
    ServerRequest r{};
    r.kind = REQ_MESSAGES;
    r.sub = static_cast<uint16_t>(subtype);
    r.market = static_cast<uint16_t>(variant);
    QueueRequest(r);
}

void TNormalClnt::RequestSystemMessages() { RequestMessages(1, 0); }
void TNormalClnt::RequestRealtimeMessages(bool fromStart) { RequestMessages(2, fromStart ? 1 : 2); }
void TNormalClnt::RequestNetworkNotice() { RequestMessages(3, 0); }

void TNormalClnt::RequestChangePassword(const char* newPassword)
{
    ServerRequest r{};
    r.kind = REQ_PASSWORD;
    std::strncpy(r.code, newPassword, 12);
    r.code[11] = 0;
    QueueRequest(r);
}

void TNormalClnt::RequestCodeTableUpdate(int market, const uint8_t* head)
{
    TMarketData* m = GetMarket(static_cast<uint8_t>(market));
    if (!m)
        return;
    ServerRequest r{};
    r.kind = REQ_CODE_TABLE;
    r.market = static_cast<uint16_t>(market);
    r.table[2] = m->capacity;
    if (head) {
        std::memcpy(&r.stamp, head, 4);
        std::memcpy(&r.table[0], head + 4, 2);
        r.table[1] = static_cast<uint16_t>((head[8] | head[9] << 8) + (head[10] | head[11] << 8));
        std::memcpy(&r.table[3], head + 12, 2);
    }
    if (r.table[1] == 0)
        DeleteFile(m->CachePath("codetemp"));
    QueueRequest(r);
}

void TNormalClnt::RequestExtNameTable(int market)
{
    ServerRequest r{};
    r.kind = REQ_TRADE_CODES;
    r.market = static_cast<uint16_t>(market);
    QueueRequest(r);
}

void TNormalClnt::RequestBondValues(int market)
{
    if (Setting("EnableBonds", 1) <= 0)
        return;
    ServerRequest r{};
    r.kind = REQ_BOND_VALUES;
    r.sub = 2;
    r.market = static_cast<uint16_t>(market);
    QueueRequest(r);
}

namespace {

TNormalClnt* g_requestLink = nullptr;
DataRequestHooks g_dataHooks;

void* WindowOfTag(int tag) { return reinterpret_cast<void*>(static_cast<intptr_t>(tag)); }

} // namespace

void InstallDataRequestHooks(TNormalClnt* link)
{
    g_requestLink = link;
    if (!link) {
        DataRequests = nullptr;
        return;
    }
    g_dataHooks.requestTicks = [](STKPTR p, int tag) { g_requestLink->RequestTicks(p.market, p.index, WindowOfTag(tag)); };
    g_dataHooks.requestSecondTicks = [](STKPTR p, int count, int tag) {
        g_requestLink->RequestSecondTicks(p.market, p.index, count, WindowOfTag(tag));
    };
    g_dataHooks.requestTrend = [](STKPTR p, int tag) { g_requestLink->RequestTrend(p.market, p.index, WindowOfTag(tag)); };
    g_dataHooks.requestHistoryTrend = [](STKPTR p, BarTime date, int tag) {
        g_requestLink->RequestHistoryTrend(p.market, p.index, date, WindowOfTag(tag));
    };
    g_dataHooks.requestKLines = [](uint8_t market, int instrument, int requestFlag, int period, int n,
                                   uint8_t flagByte, int tag) {
        g_requestLink->RequestKLines(market, instrument, requestFlag != 0, period, n, flagByte != 0, WindowOfTag(tag));
    };
    DataRequests = &g_dataHooks;
}
