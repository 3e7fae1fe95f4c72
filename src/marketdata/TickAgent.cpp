// Tick and second-tick series: loaded from the day's tick files (cumulative
// volumes, repaired and turned into per-trade volumes) and extended by every
// new trade of the real-time snapshot.
#include "marketdata/DataAgent.h"
#include "marketdata/SeriesSupport.h"

#include "foundation/EMem.h"
#include "marketdata/DataAccess.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kTickMinRecords = 12800;
constexpr int kTickSpare = 516;
constexpr int kSecondTickRecords = 566;
constexpr int kReloadMargin = 64;

float TurnoverOf(const TickRecord& r)
{
    float f;
    std::memcpy(&f, &r.extra, sizeof f);
    return f;
}

void SetTurnover(TickRecord& r, float f) { std::memcpy(&r.extra, &f, sizeof f); }

// Turns a file record's packed time (night hours) into a calendar time.
TickTime CalendarTickTime(const TMarketData& m, TickTime t)
{
    CTimeFields in, out;
    in.FromTickTime(t);
    in.year = m.clock.year;
    CTimeFields::NightToCalendar(out, in, m.GetFridayNightEnd());
    TickTime packed;
    out.ToTickTime(packed);
    return packed;
}

} // namespace

bool CDataAgent::LoadTicks(bool requests) { return LoadDayTicks(requests, false); }
bool CDataAgent::LoadSecondTicks(bool requests) { return LoadDayTicks(requests, true); }

bool CDataAgent::LoadDayTicks(bool requests, bool secondTicks)
{
    // The trades merged live since the last load, newest last.
    const int kept = records ? std::min<int>(static_cast<int>(multiplier), count) : 0;
    TickRecord* live = nullptr;
    if (kept > 0) {
        live = static_cast<TickRecord*>(EMemAlloc(size_t(kept) * sizeof(TickRecord)));
        if (live)
            std::memcpy(live, Ticks() + count - kept, size_t(kept) * sizeof(TickRecord));
    }
    const int liveCount = live ? kept : 0;
    count = 0;
    multiplier = 0;
    heldVolume = 0;
    if (!secondTicks) {
        buyVolume = sellVolume = 0;
        avgNumerator = avgDenominator = 0;
    }
    const int room = secondTicks ? kSecondTickRecords : std::max(GetTickCountOf(instrument) + kTickSpare, kTickMinRecords);
    if (!EnsureRecords(room, sizeof(TickRecord))) {
        EMemFree(live);
        FreeBuffers();
        return false;
    }
    TickRecord* buffer = Ticks();
    int n = 0;
    const int tag = requests ? static_cast<int>(agentId) : 0;
    if (secondTicks)
        ReadSecondTicks(buffer, instrument, n, tag);
    else
        ReadTicks(buffer, instrument, n, tag);
    // The reader replaces a buffer that is too small for the file by one just big enough.
    if (buffer != records) {
        records = buffer;
        capacity = n;
    }
    n = std::clamp(n, 0, static_cast<int>(capacity));

    TMarketData* m = SeriesMarket(instrument);
    RealQuoteRecord* s = SeriesQuote(instrument);
    const NameTableEntry* e = SeriesEntry(instrument);
    const bool turnoverInFile = m && (m->info.type == 0 || m->info.type == 6);
    for (int i = 0; i < n && m; ++i) {
        TickRecord& r = buffer[i];
        r.time = CalendarTickTime(*m, r.time);
        if (r.price != 0) {
            if (s && s->high != 0 && s->high < r.price)
                s->high = r.price;
            if (s && s->low != 0 && s->low > r.price)
                s->low = r.price;
        } else if (i > 0) {
            r.price = buffer[i - 1].price;
        } else {
            r.price = GetPrevPriceOf(instrument);
            if (r.price == 0 && e)
                r.price = static_cast<int32_t>(e->priceDivisor);
        }
        if (i > 0) {
            if (r.volume < buffer[i - 1].volume)
                r.volume = buffer[i - 1].volume;
            if (turnoverInFile && TurnoverOf(r) < TurnoverOf(buffer[i - 1]))
                SetTurnover(r, TurnoverOf(buffer[i - 1]));
        }
        r.price = ValidPrice(r.price);
    }

    // Trades merged live that the file does not hold yet go back on its end.
    if (s && s->last != 0 && liveCount > 0) {
        const double fileVolume = n > 0 ? buffer[n - 1].volume : 0;
        if (fileVolume < s->volume) {
            double sum = fileVolume;
            int first = liveCount;
            while (first > 0 && sum + live[first - 1].volume <= s->volume) {
                sum += live[first - 1].volume;
                --first;
            }
            // What does not fit the buffer gives way, oldest first.
            first = std::max(first, liveCount - (capacity - n));
            for (int i = first; i < liveCount; ++i) {
                TickRecord r = live[i];
                r.volume += n > 0 ? buffer[n - 1].volume : 0;
                buffer[n++] = r;
                ++multiplier;
            }
        }
    }
    EMemFree(live);
    heldVolume = n > 0 ? buffer[n - 1].volume : 0;

    for (int i = n - 1; i >= 1; --i)
        buffer[i].volume = buffer[i].volume >= buffer[i - 1].volume ? buffer[i].volume - buffer[i - 1].volume : 0;

    if (!secondTicks) {
        const bool averaged = m && !turnoverInFile && s && s->volume > 0;
        for (int i = 0; i < n; ++i) {
            const TickRecord& r = buffer[i];
            AddSideVolume(*this, r.side, r.volume);
            if (averaged) {
                avgNumerator += double(r.price) * r.volume;
                avgDenominator += r.volume;
            }
        }
    }
    count = n;
    return true;
}

bool CDataAgent::MergeTick(const RealQuoteRecord& s, int32_t flags) { return MergeDayTick(s, flags, false); }
bool CDataAgent::MergeSecondTick(const RealQuoteRecord& s, int32_t flags) { return MergeDayTick(s, flags, true); }

bool CDataAgent::MergeDayTick(const RealQuoteRecord& s, int32_t flags, bool secondTicks)
{
    TMarketData* m = SeriesMarket(instrument);
    if (!m || !m->IsInTradingWindow() || !records)
        return false;
    if (count >= capacity || !(flags & CHG_TRADE))
        return true;
    TickRecord* buffer = Ticks();
    // A trade the day's list already brought in is not taken twice.
    if (count > 0 && heldVolume >= s.volume && !m->IsPriceTickGroup(instrument.group))
        return true;

    TickRecord& r = buffer[count];
    // The time the push stamped on the quote, not the clock: a clock push
    // may have come between the trade and its quote.
    CTimeFields stamped;
    stamped.FromTickTime(s.time);
    const CTimeFields own =
        m->QuoteTime(static_cast<uint32_t>(stamped.hour * 10000 + stamped.minute * 100 + stamped.second));
    CTimeFields calendar;
    CTimeFields::NightToCalendar(calendar, own, m->GetFridayNightEnd());
    TickTime time = 0;
    calendar.ToTickTime(time);
    r.time = time;
    r.side = 0;
    r.price = s.last;
    r.volume = s.lastVolume;
    r.extra = s.openInterest;
    if (count > 0) {
        const TickRecord& prev = buffer[count - 1];
        const double moved = std::fabs(double(s.openInterest) - double(prev.extra));
        if (m->info.type == 1 && moved > s.lastVolume) {
            // The open interest moved by more than this trade: trades were missed.
            r.volume = moved;
            RequestDayTicksAgain(*this, secondTicks);
        }
        if (r.volume > 0) {
            if (!secondTicks && m->info.type != 0 && m->info.type != 6) {
                avgNumerator += r.volume * r.price;
                avgDenominator += r.volume;
            }
            r.side = flags & CHG_BUY ? 1 : flags & CHG_SELL ? 2 : 3;
            if (!secondTicks)
                AddSideVolume(*this, r.side, r.volume);
        }
    }
    // By value: the quote record is packed.
    if (const double dayVolume = s.volume; dayVolume > heldVolume)
        heldVolume = dayVolume;
    ++count;
    ++multiplier;
    if (count >= capacity - kReloadMargin)
        LoadDayTicks(true, secondTicks);
    return true;
}
