/*
 * Serves the push link of the simulator: a client logs in, subscribes to instruments and is then
 * fed quote frames until it leaves, falls silent or its user logs in elsewhere. The body builders
 * pack plain values, PushesAt joins them into sub-records for one instrument at one market clock,
 * and PushFrame wraps a run of sub-records into a frame. Serve runs one connection and ties these
 * together: it reads requests, gathers pending records and paces the quotes. Each session lives on
 * the stack of its Serve call and is listed in sessions_; mutex_ guards that list, the stats and
 * what sessions change in each other.
 */
#include "quote-sim/RealTimeSim.h"

#include "quote-sim/SimFrame.h"
#include "quote-sim/SimLzw.h"
#include "platform/Text.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace sim {

namespace {

// The simulated option exchange: its quotes come with option figures.
constexpr uint16_t kOptionMarketId = 2400;
constexpr uint8_t kCmdHeartbeat = 1, kCmdPush = 8, kCmdLogout = 52, kCmdSubscribe = 100, kCmdLogin = 103;

// Signed values keep their bit pattern: -1 goes out as 0xFFFFFFFF.
void PutI32(std::string& s, int32_t v) { PutU32(s, static_cast<uint32_t>(v)); }

// Copies the value as it lies in memory, so the type of the argument sets the width on the wire.
// Changing a field from float to double would shift everything behind it.
template <class T>
void PutRaw(std::string& s, T v)
{
    s.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Scrambles the bits without any random state: the same input gives the same output, so a quote
// built twice at one clock has the same deep book volumes.
uint64_t Mix(uint64_t x)
{
    x ^= x >> 31;
    x *= 0x9e3779b97f4a7c15ULL;
    x ^= x >> 29;
    x *= 0xbf58476d1ce4e5b9ULL;
    return x ^ x >> 32;
}

// Book levels per side for a quote kind. QuoteBody writes exactly this many, and a kind not listed
// gets no book.
int LevelsOf(uint8_t kind)
{
    switch (kind) {
    case 1: case 5: return 1;
    case 2: case 6: return 5;
    case 3: return 10;
    case 4: return 3;
    default: return 0;
    }
}

// send may take only a part, so the loop goes on from where it stopped. MSG_NOSIGNAL turns a
// closed peer into an error instead of a signal that would end the process. After false a frame
// may be cut in half, so the caller has to end the connection.
bool SendAll(int fd, const std::string& bytes)
{
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

// The 16-bit head holds the kind in its low 6 bits and the body's length in the upper 10, so a
// body must stay below 1024 bytes. Kind 31 with a 10-byte body gives 31 | 10 << 6 = 671.
std::string SubRecord(uint8_t kind, const std::string& body)
{
    std::string s;
    PutU16(s, (kind & 0x3Fu) | static_cast<uint32_t>(body.size()) << 6);
    return s + body;
}

// The kind fixes the layout: only 5 and 6 carry a settlement price, and LevelsOf sets the depth of
// the book. The kind given here must be the one in the sub-record's head, or the fields no longer
// match it.
std::string QuoteBody(uint8_t kind, const PushQuoteFields& q)
{
    const int levels = LevelsOf(kind);
    std::string s;
    PutU16(s, q.marketId);
    PutU32(s, q.time);
    PutI32(s, q.high);
    PutI32(s, q.low);
    PutI32(s, q.last);
    if (kind == 5 || kind == 6)
        PutI32(s, q.settlement);
    PutRaw(s, q.volume);
    PutU32(s, q.openInterest);
    PutRaw(s, q.turnover);
    PutRaw(s, q.lastVolume);
    PutText(s, q.code, 21);
    PutI32(s, q.average);
    // All bid levels come first, then all ask levels.
    for (const auto* side : {&q.bids, &q.asks})
        for (int k = 0; k < levels; ++k) {
            // Levels the caller did not supply are written as zeros, so the length depends on the
            // kind and not on how full the book is.
            const auto level = k < static_cast<int>(side->size()) ? (*side)[k] : std::pair<int32_t, uint32_t>{0, 0};
            PutI32(s, level.first);
            PutU32(s, level.second);
        }
    return s;
}

// The form for groups of type 10: no book and no open interest, but three 16-bit counts. The zero
// runs before and after the counts hold the places of the fields behind them.
std::string ShortQuoteBody(const PushQuoteFields& q, const uint16_t counts[3])
{
    std::string s;
    PutU16(s, q.marketId);
    PutU32(s, q.time);
    PutI32(s, q.high);
    PutI32(s, q.low);
    PutI32(s, q.last);
    PutRaw(s, q.volume);
    PutRaw(s, q.turnover);
    s.append(6, '\0');
    for (int i = 0; i < 3; ++i)
        PutU16(s, counts[i]);
    s.append(4, '\0');
    PutText(s, q.code, 21);
    return s;
}

std::string ReferenceBody(uint16_t marketId, const std::string& code, const PushReference& r)
{
    std::string s;
    PutU16(s, marketId);
    // The open interest is cast only so that the list has one type; PutI32 casts back and the bits
    // stay the same.
    for (int32_t v : {r.prevClose, r.prevSettlement, static_cast<int32_t>(r.prevOpenInterest), r.open, r.carried,
                      r.settlement, r.upperLimit, r.lowerLimit})
        PutI32(s, v);
    PutText(s, code, 21);
    PutRaw(s, r.referenceVolume);
    return s;
}

// Each item is a field number and an 8-byte double, 10 bytes in all. No item count is written; the
// length in the sub-record's head tells where the list ends.
std::string OptionBody(uint16_t marketId, const std::string& code, const std::vector<std::pair<uint16_t, double>>& items)
{
    std::string s;
    PutU16(s, marketId);
    PutText(s, code, 21);
    for (const auto& [field, value] : items) {
        PutU16(s, field);
        PutRaw(s, value);
    }
    return s;
}

std::string TradingDateBody(uint16_t marketId, uint32_t date, uint32_t time)
{
    std::string s;
    PutU16(s, marketId);
    PutU32(s, date);
    PutU32(s, time);
    return s;
}

std::string MarketStateBody(uint16_t marketId, uint8_t state, uint32_t date, uint32_t time)
{
    std::string s;
    PutU16(s, marketId);
    s.push_back(static_cast<char>(state));
    PutU32(s, date);
    PutU32(s, time);
    return s;
}

std::string ServerCodeBody(uint16_t code)
{
    std::string s;
    PutU16(s, code);
    return s;
}

std::string LogoutNotice(uint32_t loginId, const std::string& text)
{
    std::string s;
    PutU32(s, loginId);
    s.append(16, '\0');
    PutText(s, text, 128);
    return s;
}

// The payload must be whole sub-records. Compression is applied whatever it gains, so a very short
// payload may grow, and the flag is set only when the payload was coded.
std::string PushFrame(const std::string& subRecords, PushCompression compression, bool slow)
{
    Frame f;
    f.marker = slow ? '#' : '&';
    f.command = kCmdPush;
    f.payload = subRecords;
    if (compression == PushCompression::Lzw) {
        const std::vector<uint8_t> packed = LzwEncode(subRecords);
        f.payload.assign(packed.begin(), packed.end());
        f.flags = kCompressedFlag;
    } else if (compression == PushCompression::Zlib) {
        // compressBound gives the worst case, so the buffer is large enough for any input.
        // compress2 then puts the real length into size, and the resize cuts the rest off.
        uLongf size = compressBound(subRecords.size());
        std::string packed(size, '\0');
        compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(subRecords.data()),
                  subRecords.size(), Z_BEST_SPEED);
        packed.resize(size);
        f.payload = packed;
        f.flags = kCompressedFlag;
    }
    return EncodeFrame(f);
}

// Other threads reach a session through sessions_: they set kicked, append to pending and read
// loggedIn and user, all under mutex_. The subscription, the push positions and the told clocks
// belong to the session's own thread.
struct RealTimeSim::SessionState {
    int fd = -1;
    bool loggedIn = false;
    bool kicked = false;
    uint32_t loginId = 0;
    std::string user;
    std::vector<std::pair<int, int>> subscribed;  // sim market, instrument
    // Whole sub-records waiting for the session's next turn. Serve cuts them by their heads, so a
    // partial one would spoil all that follow.
    std::string pending;
    // Per subscription: the clock minute of its last push and the trades of it pushed.
    std::vector<std::pair<int, long long>> pushed;
    // Counts on through the subscriptions and is taken modulo their number, so a turn goes on with
    // the instrument after the last one served.
    size_t next = 0;
    std::vector<ToldClock> clocks; // as the session was last told them
};

RealTimeSim::RealTimeSim(const SimMarket& market, RealTimeOptions options)
    : market_(market), options_(std::move(options)), slow_(options_.slowNetwork), rate_(options_.pushRate)
{
    // A frame size out of range is moved to the nearest bound: 100 becomes 256.
    options_.framePayload = std::clamp<size_t>(options_.framePayload, 256, kMaxPayload);
    // One cache slot per instrument, made once here; Live indexes them without a check, so the
    // market's lists must keep their sizes.
    for (const SimMarketInfo& info : market_.Markets())
        live_.emplace_back(info.instruments.size());
    before_ = live_;
    if (!options_.recordCode.empty() && !options_.recordPath.empty()) {
        record_ = std::fopen(options_.recordPath.c_str(), "w");
        if (!record_)
            std::fprintf(stderr, "quote-sim: cannot write %s\n", options_.recordPath.c_str());
    }
}

RealTimeSim::~RealTimeSim()
{
    // Serving has to end before the file is closed and the members go, since a running Serve uses
    // both.
    Stop();
    if (record_)
        std::fclose(record_);
}

// Compares the code alone, so the same code in two markets is recorded for both. It is false
// without an open file, which is what lets Record use record_ unchecked.
bool RealTimeSim::Recorded(int m, int i) const
{
    return record_ && market_.Markets()[m].instruments[i].code == options_.recordCode;
}

// Serve calls this also while it holds mutex_, so recordMutex_ is the inner lock and nothing here
// may take mutex_. The time is padded to six digits: 93015 is written as 093015.
void RealTimeSim::Record(uint32_t loginId, bool traded, const PushQuoteFields& q)
{
    std::lock_guard<std::mutex> lock(recordMutex_);
    // Flushed line by line: the file is read while the market runs.
    std::fprintf(record_, "%u %s %06u %d %.0f\n", loginId, traded ? "trade" : "snapshot", q.time, q.last, q.volume);
    std::fflush(record_);
}

// Returns records only for markets whose clock or state differs from what told holds, and brings
// told up to date. An empty result means there is nothing new.
std::string RealTimeSim::MarketClockPushes(std::vector<ToldClock>& told) const
{
    // Date, time and state read at one clock, also when it rolls meanwhile.
    const SimMarket::ClockPin pin(market_, market_.Clock());
    const size_t count = market_.Markets().size();
    // Entries added here count as not told yet, so the first call for a session gives a date
    // record and a state record for each market.
    told.resize(count);
    std::string out;
    for (size_t m = 0; m < count; ++m) {
        const int i = static_cast<int>(m);
        const uint16_t id = market_.Markets()[m].id;
        const uint32_t date = market_.ClockDate(i), time = market_.ClockTime(i);
        const uint8_t state = market_.State(i);
        ToldClock& t = told[m];
        // The date first: on a new day it opens the market, and the state
        // that follows then changes nothing.
        if (!t.told || t.date != date || t.time != time)
            out += SubRecord(31, TradingDateBody(id, date, time));
        if (!t.told || t.state != state)
            out += SubRecord(32, MarketStateBody(id, state, date, time));
        t = {date, time, state, true};
    }
    return out;
}

// Returns the trades of the clock's minute from a cache of the two newest minutes per instrument.
// The older one is kept for sessions that still send the trades of the minute just left. The
// result is a copy, so a later roll of the cache does not touch it.
RealTimeSim::LiveMinute RealTimeSim::Live(int m, int i, int clock) const
{
    const int elapsed = clock / SimMarket::kClockSlots; // grows from one trading day to the next
    {
        std::lock_guard<std::mutex> lock(liveMutex_);
        for (const LiveMinute* cached : {&live_[m][i], &before_[m][i]})
            if (cached->elapsed == elapsed)
                return *cached;
    }
    // Computed with the lock released, so other sessions are not held up; two of them may compute
    // the same minute at once.
    LiveMinute fresh;
    fresh.elapsed = elapsed;
    fresh.quotes = market_.MinuteQuotes(m, i, clock);
    fresh.forming = market_.FormingMinute(m, i, fresh.minute, clock);
    std::lock_guard<std::mutex> lock(liveMutex_);
    // A session on an older clock must not replace a newer minute.
    if (live_[m][i].elapsed < elapsed) {
        // With minutes 10 and 9 cached, minute 11 leaves 11 and 10. A request for minute 8 is then
        // computed and returned but not kept.
        before_[m][i] = std::move(live_[m][i]);
        live_[m][i] = fresh;
    } else if (before_[m][i].elapsed < elapsed) {
        before_[m][i] = fresh;
    }
    return fresh;
}

// Step 0 gives the reference data and the quote after all trades out so far. A later step n gives
// the quote after n trades, capped at those out: step 7 with 3 out gives the third. Every tenth
// step adds the option figures.
std::string RealTimeSim::InstrumentPushes(int m, int i, long long step) const
{
    const int clock = market_.Clock();
    const int out = clock % SimMarket::kClockSlots;
    return PushesAt(m, i, clock, step == 0 ? out : static_cast<int>(std::min<long long>(step, out)), step == 0,
                    step % 10 == 0);
}

// Builds the records of one instrument after the given number of the minute's trades: reference
// data if asked for, then the quote, then option figures. A negative live leaves the book as the
// trade left it; otherwise the book is moved to that beat. If sent is not null, it receives the
// fields of the quote.
std::string RealTimeSim::PushesAt(int m, int i, int clock, int trade, bool reference, bool figures, int live,
                                  PushQuoteFields* sent) const
{
    // All of it at that clock, in one trading day.
    const SimMarket::ClockPin pin(market_, clock);
    const SimMarketInfo& info = market_.Markets()[m];
    const SimInstrument& in = info.instruments[i];
    // At least 1, so the deeper levels stay apart when an instrument has no tick.
    const int32_t tick = std::max<int32_t>(1, in.tick);
    const uint64_t h = Mix(static_cast<uint64_t>(m) << 48 ^ static_cast<uint64_t>(i) << 40 ^ static_cast<uint64_t>(clock));
    const LiveMinute minute = Live(m, i, clock);
    SimQuote now = minute.After(trade);
    if (live >= 0)
        market_.BeatBook(m, i, minute.forming ? &minute.minute : nullptr, live, now);
    // The first entry of quotes is the state before any trade, so a size of 1 means the minute has
    // none.
    const bool traded = minute.quotes.size() > 1 && trade > 0;

    PushQuoteFields q;
    q.marketId = info.id;
    q.code = in.code;
    q.settlement = now.average;
    // A trade's time is packed as HHMMSS: minute 571 and second 15 give 90000 + 3100 + 15 = 93115.
    // Without a trade the market's own clock is sent.
    q.time = traded ? static_cast<uint32_t>(now.minute / 60 * 10000 + now.minute % 60 * 100 + now.second)
                    : market_.ClockTime(m);
    q.high = now.high;
    q.low = now.low;
    q.last = now.last;
    q.volume = now.volume;
    q.turnover = now.turnover;
    q.openInterest = now.openInterest;
    q.lastVolume = static_cast<float>(now.lastVolume);
    q.average = now.average;
    // Levels beyond the quoted five, a tick apart, inside the limits.
    constexpr int kQuoted = SimQuote::kLevels;
    for (int k = 1; k <= 10; ++k) {
        // With a last price of 3500 and a tick of 5, level 6 is 3470 bid and 3530 ask.
        int32_t bid = k <= kQuoted ? now.bids[k - 1] : now.last - k * tick;
        int32_t ask = k <= kQuoted ? now.asks[k - 1] : now.last + k * tick;
        // A limit of 0 means no limit. A price outside becomes 0, which marks the level as empty
        // and also clears its volume below.
        if (bid <= 0 || (now.lowerLimit != 0 && bid < now.lowerLimit))
            bid = 0;
        if (now.upperLimit != 0 && ask > now.upperLimit)
            ask = 0;
        // Takes 10 to 59 from the hash before BookVolume adjusts it. Each deep level shifts by a
        // different amount, and the ask side by ten bits more, so the volumes vary.
        const uint32_t deepBid = SimMarket::BookVolume(in, static_cast<uint32_t>(10 + (h >> (k + 20)) % 50));
        const uint32_t deepAsk = SimMarket::BookVolume(in, static_cast<uint32_t>(10 + (h >> (k + 30)) % 50));
        q.bids.emplace_back(bid, bid == 0 ? 0 : k <= kQuoted ? now.bidVolumes[k - 1] : deepBid);
        q.asks.emplace_back(ask, ask == 0 ? 0 : k <= kQuoted ? now.askVolumes[k - 1] : deepAsk);
    }
    if (sent)
        *sent = q;

    std::string out;
    if (reference) {
        PushReference r;
        r.prevClose = now.prevClose;
        r.prevSettlement = now.prevSettlement;
        r.prevOpenInterest = now.prevOpenInterest;
        r.open = now.open; // set by the opening auction: it stays all day
        r.settlement = now.average;
        r.upperLimit = now.upperLimit;
        r.lowerLimit = now.lowerLimit;
        r.referenceVolume = now.referenceVolume;
        out += SubRecord(11, ReferenceBody(info.id, in.code, r));
    }
    const uint8_t groupType = info.groups[in.group].type;
    if (groupType == 10) {
        // The breadth of the trade's minute: the same the index form of the trend gives it.
        const SimBreadth b = market_.Breadth(m, i, 0, now.minute < 0 ? 0 : now.minute, now.last, now.prevClose);
        // The change is signed but travels in an unsigned field: -25 is sent as 65511.
        const uint16_t counts[3] = {static_cast<uint16_t>(static_cast<int16_t>(b.unweightedChange)), b.advancing,
                                    b.declining};
        out += SubRecord(10, ShortQuoteBody(q, counts));
    } else {
        uint8_t kind = 1;
        // The market sets the quote form. In market 2300, group 1 gets three levels; in the other
        // groups an even index gets ten and an odd one a single level, so a client meets several
        // depths in one market.
        switch (info.id) {
        case 1000: case 1001: kind = 2; break;
        case 2100: kind = 6; break;
        case 2300: kind = in.group == 1 ? 4 : (i % 2 == 0 ? 3 : 1); break;
        case kOptionMarketId: kind = 5; break;
        default: break;
        }
        out += SubRecord(kind, QuoteBody(kind, q));
    }
    int um = -1, ui = -1;
    // Only an instrument with an underlying gets figures; the call fills um and ui for it.
    if (figures && market_.UnderlyingOf(m, i, um, ui)) {
        // The model's figures at the underlying's price of the same trade.
        const int32_t price = Live(um, ui, clock).After(live >= 0 ? market_.TradesOutAt(um, ui, live) : trade).last;
        const SimOptionFigures f = market_.OptionModel(m, i, price, 0);
        const SimOptionSeries& series = market_.OptionSeries()[static_cast<size_t>(in.series)];
        out += SubRecord(12, OptionBody(info.id, in.code,
                                        {{6, f.historicalVolatility}, {3003, series.exerciseStyle}, {3005, series.expiry},
                                         {3008, f.impliedVolatility}, {3009, f.delta}, {3010, f.gamma}, {3011, f.rho},
                                         {3012, f.theta}, {3013, f.vega}}));
    }
    return out;
}

// Only shuts the sockets down. Each Serve then sees its connection end, leaves its loop and
// removes its own entry; the lock keeps the listed sessions alive until this is done.
void RealTimeSim::DropSessions()
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (SessionState* s : sessions_)
        ::shutdown(s->fd, SHUT_RDWR);
}

// Takes whole sub-records, heads included. They go to every session logged in now, whatever it
// subscribed to, on that session's next turn; a later login does not get them.
void RealTimeSim::Broadcast(const std::string& subRecords)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (SessionState* s : sessions_)
        if (s->loggedIn)
            s->pending += subRecords;
}

RealTimeSim::Stats RealTimeSim::GetStats() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return stats_;
}

// Needs 22 bytes: the login id at 2 and the user in the 16 bytes from 6. False makes Serve end the
// connection.
bool RealTimeSim::Login(SessionState& s, const std::string& payload)
{
    if (payload.size() < 22)
        return false;
    s.loginId = GetU32(payload, 2);
    s.user = GetText(payload, 6, 16);
    // Asked before mutex_ is taken, so the callback may itself call something that locks it, such
    // as GetStats.
    if (options_.checkLogin && !options_.checkLogin(s.loginId))
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // The newer login of a user wins; the older session is told and ends.
    for (SessionState* other : sessions_)
        if (other != &s && other->loggedIn && other->user == s.user)
            other->kicked = true;
    // Set under the same lock as pending below, so no broadcast can slip in between and be
    // overwritten.
    s.loggedIn = true;
    ++stats_.logins;
    stats_.lastLoginId = s.loginId;
    stats_.lastUser = s.user;
    s.pending = MarketClockPushes(s.clocks);
    return true;
}

void RealTimeSim::Serve(int fd)
{
    // sessions_ holds a pointer to this local, so the loop is left by break and not by return: the
    // code at the end must take the pointer out before the stack frame goes.
    SessionState s;
    s.fd = fd;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++stats_.connections;
        sessions_.push_back(&s);
    }
    FrameReader reader;
    char buf[4096];
    auto start = std::chrono::steady_clock::now();
    const auto idle = std::chrono::milliseconds(std::max(1, options_.idleTimeoutMs));
    auto lastFrame = start;
    const auto period = std::chrono::milliseconds(std::max(1, options_.pushPeriodMs));
    auto nextPush = start;
    long long sent = 0;
    int rateCounted = rate_;
    bool open = true;
    while (open && !Stopping()) {
        // Before the login there is nothing to push: no need to spin. At a
        // rate, the wait runs to the next push unless the client speaks.
        int wait = 0;
        // Rounding up matters: 0.4 ms left becomes a wait of 1 ms, where 0 would spin until the
        // push is due. At rate 0 there is no wait at all.
        if (!s.loggedIn)
            wait = 50;
        else if (rate_ > 0)
            wait = static_cast<int>(std::clamp<long long>(
                std::chrono::ceil<std::chrono::milliseconds>(nextPush - std::chrono::steady_clock::now()).count(), 0,
                period.count()));
        if (peers::WaitReadable(fd, wait)) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            reader.Append(buf, static_cast<size_t>(n));
        }
        // One read can bring several frames or only part of one, so all whole frames are taken
        // before the turn goes on.
        while (auto frame = reader.Next()) {
            lastFrame = std::chrono::steady_clock::now();
            // The first frame has to be a login that is accepted; anything else closes the link
            // without an answer.
            if (!s.loggedIn) {
                if (frame->command != kCmdLogin || !Login(s, frame->payload)) {
                    open = false;
                    break;
                }
                continue;
            }
            // Taken only after the login branch, because Login locks the same mutex itself.
            std::lock_guard<std::mutex> lock(mutex_);
            if (frame->command == kCmdHeartbeat) {
                ++stats_.heartbeats;
            } else if (frame->command == kCmdSubscribe && frame->payload.size() >= 1028) {
                // The payload has room for 256 entries of 4 bytes, then the count at 1024 and a
                // second number at 1026, hence the 1028 above. A larger count is capped so that it
                // cannot read into those fields.
                const uint32_t count = std::min<uint32_t>(GetU16(frame->payload, 1024), 256);
                // A subscription replaces the one before. Entries for an unknown market or index
                // are noted in the stats but not served.
                s.subscribed.clear();
                stats_.subscribed.clear();
                for (uint32_t k = 0; k < count; ++k) {
                    const uint16_t id = static_cast<uint16_t>(GetU16(frame->payload, 4 * k));
                    const uint16_t index = static_cast<uint16_t>(GetU16(frame->payload, 4 * k + 2));
                    stats_.subscribed.emplace_back(id, index);
                    const int m = market_.FindMarket(id);
                    if (m >= 0 && index < market_.Markets()[m].instruments.size())
                        s.subscribed.emplace_back(m, index);
                }
                stats_.newCount = static_cast<uint16_t>(GetU16(frame->payload, 1026));
                ++stats_.subscriptions;
                s.next = 0;
                // Every instrument starts with its reference data and the quote now.
                const int live = market_.LiveClock();
                const int clock = live / SimMarket::kBeatSpan;
                s.pushed.clear();
                for (const auto& [m, i] : s.subscribed) {
                    const int out = market_.TradesOutAt(m, i, live);
                    // Counts the trades already out as pushed, since the first quote covers them:
                    // with 3 out, the push loop goes on with the fourth. The entries stay parallel
                    // to subscribed, which the loop relies on.
                    s.pushed.emplace_back(clock / SimMarket::kClockSlots, out);
                    PushQuoteFields q;
                    const bool recorded = Recorded(m, i);
                    s.pending += PushesAt(m, i, clock, out, true, true, live, recorded ? &q : nullptr);
                    if (recorded)
                        Record(s.loginId, false, q);
                }
            }
        }
        if (!open || reader.Failed())
            break;
        // The markets' clocks as they move: the minute, the close, a new trading day.
        if (s.loggedIn) {
            std::string clocks = MarketClockPushes(s.clocks);
            if (!clocks.empty()) {
                std::lock_guard<std::mutex> lock(mutex_);
                s.pending += clocks;
            }
        }
        // Only a whole frame renews lastFrame, and the limit holds before the login too.
        if (std::chrono::steady_clock::now() - lastFrame > idle) {
            // Nothing whole arrived in time: a silent link or a frame sent in half.
            std::lock_guard<std::mutex> lock(mutex_);
            ++stats_.idleClosed;
            break;
        }
        std::string records;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (s.kicked) {
                Frame notice;
                notice.command = kCmdLogout;
                notice.payload = LogoutNotice(s.loginId, u8"您的账号已在其他地方登录，本连接将断开。"_gbk);
                SendAll(fd, EncodeFrame(notice));
                ++stats_.logouts;
                break;
            }
            // Takes the waiting records in one step, so the lock is not held while frames are
            // built and sent.
            records.swap(s.pending);
        }
        if (!s.loggedIn)
            continue;
        // Quotes up to the rate (rate 0: one full frame per turn).
        const int rate = rate_;
        const auto now = std::chrono::steady_clock::now();
        // A new rate counts from when it was set, not from the session's start.
        if (rate != rateCounted) {
            rateCounted = rate;
            start = now;
            sent = 0;
        }
        const bool due = rate <= 0 || now >= nextPush;
        // nextPush is never left behind now, so missed periods do not pile up; the quota below
        // makes up for their quotes.
        if (due && rate > 0)
            nextPush = std::max(nextPush + period, now);
        const double seconds = std::chrono::duration<double>(now - start).count();
        // At 50 a second, after 2 seconds with 95 sent, 5 are due. Fractions are not lost, as the
        // total is worked out anew from start each time. At rate 0 the full frame ends the turn,
        // not this number.
        long long quota = !due ? 0 : rate > 0 ? static_cast<long long>(seconds * rate) - sent : 1 << 20;
        std::string frames;
        // Closes the current frame into frames but does not touch the socket; send does that.
        auto flush = [&] {
            if (!records.empty())
                frames += PushFrame(records, options_.compression, slow_);
            records.clear();
        };
        // Injected records go first, cut at sub-record boundaries.
        std::string batch;
        for (size_t at = 0; at + 2 <= records.size();) {
            // The head gives the step: 671 >> 6 is 10, so this sub-record takes 12 bytes. One
            // larger than the frame limit still goes out, in a frame of its own.
            const size_t size = 2 + (GetU16(records, at) >> 6);
            if (!batch.empty() && batch.size() + size > options_.framePayload) {
                frames += PushFrame(batch, options_.compression, slow_);
                batch.clear();
            }
            batch += records.substr(at, size);
            at += size;
        }
        // The last, unfilled batch is kept open, and the quotes below fill up the same frame.
        records = batch;
        long long made = 0, counted = 0;
        std::vector<PushQuoteFields> toRecord;
        // A session behind its rate makes many quotes in one turn: each frame
        // goes out as it fills, or the first would wait for the turn's last.
        auto send = [&] {
            // Trades are written to the file and counted only once their bytes are handed over, so
            // a lost link leaves no record of quotes that were not sent.
            if (frames.empty())
                return true;
            if (!SendAll(fd, frames))
                return false;
            frames.clear();
            for (const PushQuoteFields& q : toRecord)
                Record(s.loginId, true, q);
            toRecord.clear();
            std::lock_guard<std::mutex> lock(mutex_);
            stats_.subRecordsSent += made - counted;
            counted = made;
            return true;
        };
        bool lost = false;
        // The cap of 4096 brings a session far behind its rate back to reading the client and to
        // the clocks.
        while (quota > 0 && !s.subscribed.empty() && made < 4096) {
            const size_t at = s.next % s.subscribed.size();
            const auto [m, i] = s.subscribed[at];
            // Each trade of the minute in turn, as it comes out; once the
            // last is pushed, the book as the beat moves it.
            const int live = market_.LiveClock();
            const int clock = live / SimMarket::kBeatSpan;
            auto& [elapsed, count] = s.pushed[at];
            const int minute = clock / SimMarket::kClockSlots;
            // The quote goes out at the clock of the session's own minute:
            // one the clock just left while its trades waited for a slow
            // reader sends them first, in order, before the next minute's. A
            // session the clock left further behind (a market run many times
            // faster than the link's rate) goes on from the clock's minute.
            int pushClock = clock;
            int out = 0;
            bool ended = false;
            if (elapsed != minute) {
                // The clock at which all trades of the session's minute are out. With 3 of 5
                // pushed when the minute rolls, the next two visits send the fourth and fifth from
                // here, and the third visit moves on to the new minute.
                const int last = elapsed * SimMarket::kClockSlots + SimMarket::kTradesPerMinute;
                const int trades = elapsed + 1 == minute ? static_cast<int>(Live(m, i, last).quotes.size()) - 1 : 0;
                if (count < trades) {
                    pushClock = last;
                    out = trades;
                    ended = true;
                } else {
                    elapsed = minute;
                    count = 0;
                }
            }
            if (!ended)
                out = market_.TradesOutAt(m, i, live);
            // With no new trade out, the count stays and the same quote goes again, its book moved
            // to the live beat. While trades still wait, the book is sent as the trade left it.
            const bool traded = count < out;
            if (traded)
                ++count;
            PushQuoteFields q;
            // The book's beats between trades are no trades: not written down.
            const bool recorded = traded && Recorded(m, i);
            const std::string one = PushesAt(m, i, pushClock, static_cast<int>(count), false, traded,
                                             !ended && count == out ? live : -1, recorded ? &q : nullptr);
            // Whole records only: a quote that does not fit starts the next frame. At a rate the
            // full frame is sent at once; at rate 0 the turn ends, and since next has not moved,
            // the same instrument comes first in the next turn.
            if (records.size() + one.size() > options_.framePayload) {
                flush();
                if (rate <= 0) {
                    // Not sent this turn: the trade goes out first in the next.
                    if (traded)
                        --count;
                    break;
                }
                if (!send()) {
                    lost = true;
                    break;
                }
            }
            records += one;
            if (recorded)
                toRecord.push_back(std::move(q));
            ++s.next;
            --quota;
            ++made;
        }
        // Sends the part-filled frame as well, so the quotes of this turn do not wait for later
        // ones.
        flush();
        sent += made;
        if (lost || !send())
            break;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), &s), sessions_.end());
}

} // namespace sim
