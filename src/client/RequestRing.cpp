/*
 * Keeps the client's server requests in one ring, from queueing through sending to a short history
 * of answered ones. QueueRequest gives up in-flight requests that have waited too long, lets
 * IsNewRequest drop or merge repeats, and appends what is left. SendPendingRequests then turns
 * queued slots into frames up to the in-flight limit. CompleteRequest matches an answer to the
 * oldest slot in flight, moves that slot into the history and sends more. The pending queries scan
 * the same ring for the request operations, and two side lists hold tick and K-line requests that
 * must be asked again later.
 */
#include "client/RequestRing.h"
#include "foundation/UserMessages.h"

#include "client/NormalClnt.h"
#include "marketdata/MarketLookup.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketTypes.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "platform/Win.h"

#include <cstring>
#include <string>
#include <vector>

// Four marks divide the slots, in ring order: history from historyStart, in flight from
// firstOutstanding, queued from nextToSend, free from end. Each part stops just before the next
// mark, and two equal marks mean that the part is empty. count covers in-flight and queued slots,
// not the history.
RequestRingType RequestRing = {};
TNormalClnt* CurrentRequestLink = nullptr;
// Send times, answer times and age checks must all come from this one clock, since they are
// subtracted from each other.
uint32_t (*RequestRingClock)() = GetTickCount;

namespace {


// The cast wraps the index: after 255 comes 0. Marks must therefore be compared with != and not
// with <.
uint8_t Next(uint8_t i) { return static_cast<uint8_t>(i + 1); }
ServerRequest& Slot(uint8_t i) { return RequestRing.slots[i]; }

bool SameInstrument(const ServerRequest& a, const ServerRequest& b)
{
    return a.market == b.market && strncmp(a.code, b.code, sizeof a.code) == 0;
}

bool SameCode(const ServerRequest& a, const char* code, int market)
{
    return a.market == market && strncmp(a.code, code, sizeof a.code) == 0;
}

// Duplicate drops the new request, Replace puts it in the old one's slot, and None lets the scan
// go on to the next slot.
enum class Match { None, Duplicate, Replace };

// The de-duplication rule of one queued slot of the same kind.
Match QueuedRule(const ServerRequest& slot, const ServerRequest& r)
{
    const bool sameWindow = slot.window == r.window;
    switch (r.kind) {
    case REQ_KLINES:
        // The range in from and to is not compared: one queued request per instrument and file
        // period is enough.
        if (slot.select == r.select && SameInstrument(slot, r))
            return Match::Duplicate;
        return sameWindow ? Match::Replace : Match::None;
    case REQ_TICKS:
        // from is the number of records already held, so requests for the same instrument with
        // different counts are different requests.
        if (SameInstrument(slot, r) && slot.from == r.from)
            return Match::Duplicate;
        return sameWindow ? Match::Replace : Match::None;
    case REQ_TREND:
    case REQ_SECOND_TICKS:
    case REQ_WEIGHTS:
        if (SameInstrument(slot, r))
            return Match::Duplicate;
        return sameWindow ? Match::Replace : Match::None;
    case REQ_HISTORY_TREND:
        if (SameInstrument(slot, r) && slot.from == r.from)
            return Match::Duplicate;
        return sameWindow ? Match::Replace : Match::None;
    case REQ_SORTED_LIST:
        return sameWindow ? Match::Replace : Match::None;
    default:
        return Match::None;
    }
}

// In flight: only exact repeats count.
bool InFlightDuplicate(const ServerRequest& slot, const ServerRequest& r)
{
    switch (r.kind) {
    case REQ_KLINES: return slot.select == r.select && SameInstrument(slot, r);
    case REQ_TICKS:
    case REQ_HISTORY_TREND: return SameInstrument(slot, r) && slot.from == r.from;
    case REQ_TREND:
    case REQ_SECOND_TICKS:
    case REQ_WEIGHTS: return SameInstrument(slot, r);
    default: return false;
    }
}

// The unsigned difference stays right when the tick counter wraps: a slot stamped 0xFFFFFFF0 and
// read at 0x10 is 32 ms old.
bool IsRecent(const ServerRequest& slot, uint32_t now) { return now - slot.tick < kRecentAnswerMs; }

// Removes a queued slot that will never be sent; later queued slots move up.
void DropQueuedSlot(uint8_t at)
{
    // The list must be freed before the shift overwrites the slot that points to it.
    FreeSortedList(Slot(at));
    // With at = 5 and end = 8, slot 6 moves to 5 and 7 to 6, and end becomes 7.
    for (uint8_t i = at; Next(i) != RequestRing.end; i = Next(i))
        Slot(i) = Slot(Next(i));
    RequestRing.end = static_cast<uint8_t>(RequestRing.end - 1);
    --RequestRing.count;
}

} // namespace

// The result 0 marks a kind that has no answer; QueueRequest refuses such requests.
uint8_t ExpectedAnswer(uint8_t kind)
{
    switch (kind) {
    case REQ_CODE_TABLE: return CMD_CODE_TABLE;
    case REQ_KLINES: return CMD_KLINES;
    case REQ_TREND: return CMD_TREND;
    case REQ_SECOND_TICKS: return CMD_SECOND_TICKS;
    case REQ_WEIGHTS: return CMD_WEIGHTS;
    case REQ_TICKS: return CMD_TICKS;
    case REQ_MESSAGES: return CMD_MESSAGES;
    case REQ_SORTED_LIST: return CMD_SORTED_LIST;
    case REQ_PASSWORD: return CMD_PASSWORD;
    case REQ_HISTORY_TREND: return CMD_HISTORY_TREND;
    case REQ_TRADE_CODES: return CMD_TRADE_CODES;
    case REQ_BONDS: return CMD_BONDS;
    case REQ_BOND_VALUES: return CMD_BOND_VALUES;
    default: return 0;
    }
}

// A sorted-list request owns the array whose address it carries in to; for other kinds to is a
// plain number, hence the check of the kind. Clearing it makes a second call on the same slot
// harmless.
void FreeSortedList(ServerRequest& r)
{
    if (r.kind == REQ_SORTED_LIST && r.to) {
        delete[] reinterpret_cast<STKPTR*>(r.to);
        r.to = 0;
    }
}

namespace {

struct DeferredKLines {
    std::string code;
    int market, period;
    void* window;
};
std::vector<DeferredKLines> g_deferredKLines;
// One a file at most, a few files a new day: a cap keeps a lost answer from growing it.
constexpr size_t kMaxDeferredKLines = 256;

struct DeferredTicks {
    int market, instrument;
    void* window;
};
std::vector<DeferredTicks> g_deferredTicks;
constexpr size_t kMaxDeferredTicks = 256;
UINT_PTR g_deferredTicksTimer = 0;

void StopDeferredTicksTimer()
{
    if (g_deferredTicksTimer)
        KillTimer(nullptr, g_deferredTicksTimer);
    g_deferredTicksTimer = 0;
}

// Windows timers repeat, so the timer is stopped first to make it fire once. The list is swapped
// out before the loop because RequestTicks may defer an entry again, which would change the vector
// being walked.
void AskDeferredTicks(HWND, UINT, UINT_PTR, DWORD)
{
    StopDeferredTicksTimer();
    std::vector<DeferredTicks> due;
    due.swap(g_deferredTicks);
    // Still a repeat (an answer came meanwhile) defers it again.
    for (const DeferredTicks& d : due)
        if (CurrentRequestLink)
            CurrentRequestLink->RequestTicks(d.market, d.instrument, d.window);
}

} // namespace

// With all marks equal no scan visits a slot, so earlier answers no longer hold back a repeat
// either.
void ResetRequestQueue()
{
    RequestRing.historyStart = RequestRing.firstOutstanding = RequestRing.nextToSend = RequestRing.end = 0;
    RequestRing.count = 0;
    g_deferredKLines.clear();
    g_deferredTicks.clear();
    StopDeferredTicksTimer();
}

// Keeps one entry per instrument, with the window that asked last. All entries share one timer, so
// one added late in its run may be asked too early; RequestTicks then defers it again.
void DeferRepeatedTicks(int market, int instrument, void* window)
{
    bool held = false;
    for (DeferredTicks& d : g_deferredTicks)
        if (d.market == market && d.instrument == instrument) {
            d.window = window;
            held = true;
        }
    if (!held) {
        if (g_deferredTicks.size() >= kMaxDeferredTicks)
            g_deferredTicks.erase(g_deferredTicks.begin());
        g_deferredTicks.push_back({market, instrument, window});
    }
    // The answer it repeats is at most now: a second from now it is no longer recent.
    if (!g_deferredTicksTimer)
        g_deferredTicksTimer = SetTimer(nullptr, 0, kRecentAnswerMs, &AskDeferredTicks);
}

void DeferForcedKLines(const char* code, int market, int period, void* window)
{
    for (DeferredKLines& d : g_deferredKLines)
        if (d.market == market && d.period == period && d.code == code) {
            d.window = window;
            return;
        }
    if (g_deferredKLines.size() >= kMaxDeferredKLines)
        g_deferredKLines.erase(g_deferredKLines.begin());
    g_deferredKLines.push_back({code, market, period, window});
}

// Hands over the window of a forced request that met a pending one, and removes the entry so that
// it is taken once. window is left untouched when the result is false.
bool TakeDeferredKLines(const char* code, int market, int period, void*& window)
{
    for (auto it = g_deferredKLines.begin(); it != g_deferredKLines.end(); ++it)
        if (it->market == market && it->period == period && it->code == code) {
            window = it->window;
            g_deferredKLines.erase(it);
            return true;
        }
    return false;
}

// A false result does not always mean that the request was dropped: it may have taken the place of
// a queued one from the same window. Only a true result asks the caller to append it.
bool IsNewRequest(const ServerRequest& r)
{
    RequestRingType& q = RequestRing;
    // Queued slots, newest first.
    for (uint8_t i = q.end; i != q.nextToSend;) {
        i = static_cast<uint8_t>(i - 1);
        ServerRequest& slot = Slot(i);
        if (slot.kind != r.kind)
            continue;
        const Match m = QueuedRule(slot, r);
        if (m == Match::Duplicate)
            return false;
        if (m == Match::Replace) {
            // The old request's list goes before the slot is overwritten; the new request's list
            // now belongs to the slot.
            FreeSortedList(slot);
            slot = r;
            return false;
        }
    }
    for (uint8_t i = q.nextToSend; i != q.firstOutstanding;) {
        i = static_cast<uint8_t>(i - 1);
        if (Slot(i).kind == r.kind && InFlightDuplicate(Slot(i), r))
            return false;
    }
    // For the other kinds an answered request may be repeated at once.
    if (r.kind != REQ_TICKS && r.kind != REQ_TREND && r.kind != REQ_WEIGHTS)
        return true;
    const uint32_t now = RequestRingClock();
    for (uint8_t i = q.firstOutstanding; i != q.historyStart;) {
        i = static_cast<uint8_t>(i - 1);
        const ServerRequest& slot = Slot(i);
        // Trend and tick answers block a repeat only while recent; a weights request blocks it for
        // as long as its slot stays in the history.
        if (slot.kind != r.kind || (r.kind != REQ_WEIGHTS && !IsRecent(slot, now)))
            continue;
        if (InFlightDuplicate(slot, r))
            return false;
    }
    return true;
}

// Takes over the array of a sorted-list request: the caller must not free it, whether the request
// is queued or dropped.
void QueueRequest(const ServerRequest& request)
{
    if (!ExpectedAnswer(request.kind))
        return;
    RequestRingType& q = RequestRing;
    const uint32_t now = RequestRingClock();
    // Slots are sent in ring order, so the oldest in flight times out first and the loop can stop
    // at the first younger one.
    while (q.firstOutstanding != q.nextToSend && now - Slot(q.firstOutstanding).tick >= kRequestTimeoutMs) {
        FreeSortedList(Slot(q.firstOutstanding));
        q.firstOutstanding = Next(q.firstOutstanding);
        --q.count;
    }
    if (q.count >= kRequestRingSize) {
        // The request is const, so its list is freed through a copy.
        ServerRequest dropped = request;
        FreeSortedList(dropped);
        return;
    }
    if (IsNewRequest(request)) {
        Slot(q.end) = request;
        q.end = Next(q.end);
        ++q.count;
        // When end catches up with the history, the oldest history slot is given up; equal marks
        // would make the ring look empty.
        if (q.end == q.historyStart)
            q.historyStart = Next(q.historyStart);
    }
    // Runs even if nothing was appended, since expired requests may have made room in flight.
    SendPendingRequests();
}

void SendPendingRequests()
{
    RequestRingType& q = RequestRing;
    // The cast keeps the difference right across the wrap: from 254 to 1 gives 3.
    int inFlight = static_cast<uint8_t>(q.nextToSend - q.firstOutstanding);
    while (inFlight < kMaxRequestsInFlight && q.nextToSend != q.end) {
        ServerRequest& slot = Slot(q.nextToSend);
        // This build is only a trial that shows whether the request can be sent; the frame itself
        // is made from the slot by BuildRequestFrame.
        uint8_t work[kMaxFramePayload];
        uint8_t command = 0;
        // A request the builder refuses is dropped; the link stays up.
        if (BuildRequestPayload(slot, work, sizeof work, command) < 0) {
            ProtocolTrace(u8"请求无法生成，已丢弃 (SendPendingRequests)"_gbk.c_str());
            // nextToSend stays where it is, because the following request has just moved into this
            // slot.
            DropQueuedSlot(q.nextToSend);
            continue;
        }
        slot.tick = RequestRingClock();
        if (CurrentRequestLink && CurrentRequestLink->BuildRequestFrame(slot) < 0)
            CurrentRequestLink->OnClose(0);
        // The list is needed only to build the frame; window and tag stay in the slot for
        // FindSortedListRequest.
        FreeSortedList(slot);
        q.nextToSend = Next(q.nextToSend);
        ++inFlight;
    }
}

// Answers carry no request number here, so they are matched by order and command. An error
// completes the oldest request whatever its kind; any other command that does not fit leaves it in
// flight.
void CompleteRequest(const FrameHeader& answer)
{
    RequestRingType& q = RequestRing;
    if (q.firstOutstanding != q.nextToSend) {
        ServerRequest& slot = Slot(q.firstOutstanding);
        const uint8_t expected = ExpectedAnswer(slot.kind);
        if (expected) {
            if (answer.command == CMD_ERROR && expected == CMD_HISTORY_TREND) {
                const uint8_t market = static_cast<uint8_t>(slot.market);
                TMarketData* m = GetMarket(market);
                const int index = m ? m->FindCodeIndex(slot.code) : -1;
                if (index >= 0) {
                    // The message carries the address of this local, so the receiver must copy
                    // what it needs before it returns.
                    struct {
                        int32_t stock;
                        uint32_t date;
                    } notice{STKPTR(market, 0, static_cast<uint16_t>(index)).ToInt(), slot.from};
                    SendWindowMessage(GetLinkServices().mainFrame(), WM_USER_ANSWER_NOTICE,
                                      static_cast<uintptr_t>(CMD_HISTORY_TREND) << 16,
                                      reinterpret_cast<intptr_t>(&notice));
                }
            }
            if (answer.command == CMD_ERROR || answer.command == expected) {
                // From here on tick is the time of the answer and no longer of the sending, which
                // is what IsRecent measures.
                slot.tick = RequestRingClock();
                q.firstOutstanding = Next(q.firstOutstanding);
                --q.count;
            }
        }
    }
    SendPendingRequests();
}

namespace {

// Searches queued and in-flight slots (and, with history, the answers of the
// last second back to the first older one).
template <typename Pred>
bool Pending(uint8_t kind, bool history, Pred matches)
{
    RequestRingType& q = RequestRing;
    for (uint8_t i = q.firstOutstanding; i != q.end; i = Next(i))
        if (Slot(i).kind == kind && matches(Slot(i)))
            return true;
    if (!history)
        return false;
    const uint32_t now = RequestRingClock();
    for (uint8_t i = q.firstOutstanding; i != q.historyStart;) {
        i = static_cast<uint8_t>(i - 1);
        if (!IsRecent(Slot(i), now))
            break;
        if (Slot(i).kind == kind && matches(Slot(i)))
            return true;
    }
    return false;
}

} // namespace

// held is part of the match: after a request from 500 brought the file to 620 records, asking from
// 620 is not a repeat, while asking from 500 again is one for a short time.
bool IsTickRequestPending(const char* code, int market, uint32_t held)
{
    return Pending(REQ_TICKS, true, [&](const ServerRequest& s) { return SameCode(s, code, market) && s.from == held; });
}

// Leaves out the history, so RequestTicks can tell a request still awaiting its answer from one
// just answered, and defers only the latter.
bool IsTickRequestOnItsWay(const char* code, int market, uint32_t held)
{
    return Pending(REQ_TICKS, false, [&](const ServerRequest& s) { return SameCode(s, code, market) && s.from == held; });
}

bool IsTrendRequestPending(const char* code, int market)
{
    return Pending(REQ_TREND, true, [&](const ServerRequest& s) { return SameCode(s, code, market); });
}

bool IsSecondTickRequestPending(const char* code, int market)
{
    return Pending(REQ_SECOND_TICKS, false, [&](const ServerRequest& s) { return SameCode(s, code, market); });
}

// period is the file period that RequestKLines puts in select, not the period shown to the user.
bool IsKLineRequestPending(const char* code, int market, int period)
{
    return Pending(REQ_KLINES, false, [&](const ServerRequest& s) {
        return SameCode(s, code, market) && static_cast<int>(s.select) == period;
    });
}

void ForgetDayAnswers(int market)
{
    RequestRingType& q = RequestRing;
    // The slot stays in the history with its time, so that the scans of the
    // other answers stop where they did; kind 0 matches no request.
    for (uint8_t i = q.historyStart; i != q.firstOutstanding; i = Next(i)) {
        ServerRequest& slot = Slot(i);
        if ((slot.kind == REQ_TREND || slot.kind == REQ_TICKS) && slot.market == market)
            slot.kind = 0;
    }
}

// RequestTicks calls this when the quote's volume has passed the file's last record, so that a
// recent answer does not block the next request. Requests queued or in flight still do.
void ForgetTickAnswers(const char* code, int market)
{
    RequestRingType& q = RequestRing;
    for (uint8_t i = q.historyStart; i != q.firstOutstanding; i = Next(i)) {
        ServerRequest& slot = Slot(i);
        if (slot.kind == REQ_TICKS && SameCode(slot, code, market))
            slot.kind = 0;
    }
}

// Finds the oldest sorted-list request in flight; queued ones are not searched. The result is the
// reply mode, which RequestSortedList stores in market, or -1 when there is none. Either pointer
// may be null.
int FindSortedListRequest(void** window, uint32_t* tag)
{
    for (uint8_t i = RequestRing.firstOutstanding; i != RequestRing.nextToSend; i = Next(i))
        if (Slot(i).kind == REQ_SORTED_LIST) {
            if (window)
                *window = Slot(i).window;
            if (tag)
                *tag = Slot(i).tag;
            return Slot(i).market;
        }
    return -1;
}
