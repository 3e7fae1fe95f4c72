// The request ring without a link: what is in flight, queued, merged,
// answered and timed out, on a clock the test moves.
#include "client/RequestRing.h"

#include "marketdata/MarketTypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Milliseconds, as the ring sees them; time passes only when a test adds to this.
uint32_t g_now = 0;
// Only the addresses count: each stands for a window that asks for data.
int g_windowA, g_windowB;
int g_windows[64]; // one requester each, so that queued requests are not merged

// Requests made without naming a window share window A, which matters once they are queued: a
// newer one then replaces the older.
ServerRequest Request(uint8_t kind, const char* code, void* window = &g_windowA, uint32_t from = 0,
                      uintptr_t select = 0)
{
    ServerRequest r{};
    r.kind = kind;
    std::strncpy(r.code, code, sizeof r.code - 1);
    r.window = window;
    r.from = from;
    r.select = select;
    return r;
}

// A header with just the command and a part count of one, so that it stands for a complete answer.
FrameHeader Answer(uint8_t command)
{
    FrameHeader h{};
    h.command = command;
    h.partCount = 1;
    return h;
}

// The cast to a byte keeps the count right when the indexes have wrapped: from 250 to 3 the
// difference is -247, which becomes 9.
int InFlight() { return static_cast<uint8_t>(RequestRing.nextToSend - RequestRing.firstOutstanding); }
int Queued() { return static_cast<uint8_t>(RequestRing.end - RequestRing.nextToSend); }

// The ring is one global object, so it is emptied both before and after each test.
class RequestRingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_now = 100000;
        RequestRingClock = [] { return g_now; };
        // Without a link nothing reaches a socket, but requests still pass from queued to in
        // flight, which is what these tests count.
        CurrentRequestLink = nullptr;
        ResetRequestQueue();
    }
    void TearDown() override { ResetRequestQueue(); }

    // Fills the flight with 15 trend requests of other codes.
    void FillFlight()
    {
        for (int i = 0; i < kMaxRequestsInFlight; ++i)
            QueueRequest(Request(REQ_TREND, ("F" + std::to_string(i)).c_str(), &g_windows[i]));
        ASSERT_EQ(InFlight(), 15);
    }
};

// The total is always what is in flight plus what is queued: 20 at first, then 18 = 15 + 3 after
// the two answers that count. Each of these frees a place that the next queued request takes at
// once, so the flight stays at 15.
TEST_F(RequestRingTest, FifteenInFlightTheRestQueuedAndEachAnswerSendsOneMore)
{
    for (int i = 0; i < 20; ++i)
        QueueRequest(Request(REQ_TREND, ("C" + std::to_string(i)).c_str(), &g_windows[i]));
    EXPECT_EQ(InFlight(), 15);
    EXPECT_EQ(Queued(), 5);
    EXPECT_EQ(RequestRing.count, 20);

    CompleteRequest(Answer(CMD_TREND));
    EXPECT_EQ(InFlight(), 15);
    EXPECT_EQ(Queued(), 4);
    CompleteRequest(Answer(CMD_ERROR)); // an error answer ends the oldest as well
    EXPECT_EQ(Queued(), 3);
    CompleteRequest(Answer(CMD_KLINES)); // a foreign answer does not
    EXPECT_EQ(Queued(), 3);
    EXPECT_EQ(RequestRing.count, 18);

    // Other kinds are not admitted at all.
    QueueRequest(Request(REQ_LOGIN, "X"));
    EXPECT_EQ(RequestRing.count, 18);
}

// Timed-out requests are dropped when a further request is queued; here no timer does it. At one
// millisecond short of the limit all fifteen still hold their places, and at the limit itself they
// go.
TEST_F(RequestRingTest, UnansweredRequestsTimeOutAfterTwentySeconds)
{
    FillFlight();
    g_now += kRequestTimeoutMs - 1;
    QueueRequest(Request(REQ_TREND, "late"));
    EXPECT_EQ(InFlight(), 15) << "not yet timed out";
    EXPECT_EQ(Queued(), 1);
    g_now += 1;
    // Window B asks here because a second request from window A would have replaced the queued
    // one, leaving one to send and not two.
    QueueRequest(Request(REQ_TREND, "later", &g_windowB));
    EXPECT_EQ(InFlight(), 2) << "the fifteen old ones were dropped, the two new sent";
    EXPECT_EQ(Queued(), 0);
    EXPECT_EQ(RequestRing.count, 2);
    QueueRequest(Request(REQ_TREND, "F0", &g_windows[0]));
    EXPECT_EQ(InFlight(), 3) << "a timed-out request may be asked for again";
}

// What counts as a repeat depends on the kind. Ticks and history trends also compare the start,
// and K-lines the period in select. An answered trend blocks a repeat for 999 ms but not for 1000,
// while answered weights still block it after ten minutes.
TEST_F(RequestRingTest, DuplicatesAreRefusedOrMerged)
{
    struct Case {
        const char* name;
        ServerRequest first;
        bool answerFirst;  // the first is answered before the second comes
        uint32_t wait;     // ms after the answer
        ServerRequest second;
        bool secondIsNew;
    };
    const Case cases[] = {
        {"trend in flight", Request(REQ_TREND, "A"), false, 0, Request(REQ_TREND, "A", &g_windowB), false},
        {"trend answered just now", Request(REQ_TREND, "A"), true, 999, Request(REQ_TREND, "A"), false},
        {"trend answered a second ago", Request(REQ_TREND, "A"), true, 1000, Request(REQ_TREND, "A"), true},
        {"ticks from another start", Request(REQ_TICKS, "A", &g_windowA, 10), false, 0,
         Request(REQ_TICKS, "A", &g_windowB, 20), true},
        {"ticks from the same start", Request(REQ_TICKS, "A", &g_windowA, 10), false, 0,
         Request(REQ_TICKS, "A", &g_windowB, 10), false},
        {"weights answered long ago", Request(REQ_WEIGHTS, "A"), true, 600000, Request(REQ_WEIGHTS, "A"), false},
        {"K-lines of another period", Request(REQ_KLINES, "A", &g_windowA, 0, 8), false, 0,
         Request(REQ_KLINES, "A", &g_windowA, 0, 1), true},
        {"K-lines of the same period", Request(REQ_KLINES, "A", &g_windowA, 0, 8), false, 0,
         Request(REQ_KLINES, "A", &g_windowB, 0, 8), false},
        {"history trend of another day", Request(REQ_HISTORY_TREND, "A", &g_windowA, 5), false, 0,
         Request(REQ_HISTORY_TREND, "A", &g_windowA, 6), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins with an empty ring; the clock is not set back, so only the time added
        // within a case matters.
        ResetRequestQueue();
        QueueRequest(c.first);
        if (c.answerFirst)
            CompleteRequest(Answer(ExpectedAnswer(c.first.kind)));
        g_now += c.wait;
        // The end index shows whether a request was added; answers and sends move the other two
        // indexes.
        const int before = static_cast<uint8_t>(RequestRing.end);
        QueueRequest(c.second);
        EXPECT_EQ(static_cast<uint8_t>(RequestRing.end) - before, c.secondIsNew ? 1 : 0);
    }
}

// The flight is filled first because replacement concerns requests that still wait: with free
// places these would be sent at once.
TEST_F(RequestRingTest, QueuedRequestsOfTheSameWindowAreReplaced)
{
    FillFlight();
    QueueRequest(Request(REQ_TREND, "A"));
    QueueRequest(Request(REQ_TREND, "A", &g_windowB));
    EXPECT_EQ(Queued(), 1) << "another window's repeat is a duplicate";
    QueueRequest(Request(REQ_TREND, "B"));
    ASSERT_EQ(Queued(), 1);
    EXPECT_STREQ(RequestRing.slots[RequestRing.nextToSend].code, "B") << "the window's newer wish replaced its older";
    // Window B has nothing waiting, since its repeat of A was refused, so this one is added and
    // replaces nothing.
    QueueRequest(Request(REQ_TREND, "C", &g_windowB));
    EXPECT_EQ(Queued(), 2);

    EXPECT_TRUE(IsTrendRequestPending("B", 0));
    EXPECT_FALSE(IsTrendRequestPending("A", 0));
    EXPECT_TRUE(IsTrendRequestPending("F3", 0)) << "in flight";
}

// The old day's trend and ticks answered a moment ago do not make the new
// day's requests repeats; other markets' answers and other kinds still do.
TEST_F(RequestRingTest, ANewDayForgetsTheMarketsJustAnsweredTrendAndTicks)
{
    // Each request is answered before the next is queued, so it is the oldest in flight when its
    // answer comes. The clock stands still, which keeps the answers within the second that makes a
    // trend a repeat.
    auto answered = [](ServerRequest r, int market) {
        r.market = static_cast<uint16_t>(market);
        QueueRequest(r);
        CompleteRequest(Answer(ExpectedAnswer(r.kind)));
    };
    answered(Request(REQ_TREND, "A"), 0);
    answered(Request(REQ_TICKS, "A", &g_windowA, 7), 0);
    answered(Request(REQ_WEIGHTS, "A"), 0);
    answered(Request(REQ_TREND, "A"), 1);
    ASSERT_TRUE(IsTrendRequestPending("A", 0));
    ASSERT_TRUE(IsTickRequestPending("A", 0, 7));
    // With nothing in flight, the pending results above can come only from remembered answers.
    ASSERT_EQ(InFlight(), 0);

    ForgetDayAnswers(0);
    EXPECT_FALSE(IsTrendRequestPending("A", 0));
    EXPECT_FALSE(IsTickRequestPending("A", 0, 7));
    EXPECT_TRUE(IsTrendRequestPending("A", 1)) << "another market's day goes on";
    struct Case {
        const char* name;
        ServerRequest r;
        int market;
        bool isNew;
    };
    const Case cases[] = {
        {"trend", Request(REQ_TREND, "A"), 0, true},
        {"ticks", Request(REQ_TICKS, "A", &g_windowA, 7), 0, true},
        {"weights", Request(REQ_WEIGHTS, "A"), 0, false},
        {"trend of another market", Request(REQ_TREND, "A"), 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerRequest r = c.r;
        r.market = static_cast<uint16_t>(c.market);
        EXPECT_EQ(IsNewRequest(r), c.isNew);
    }
}

// Trades past an instrument's tick file: its just-answered tick requests are
// no longer repeats; a request still in flight, other instruments' answers
// and its trend's are.
TEST_F(RequestRingTest, TradesPastATickFileForgetOnlyThatInstrumentsTickAnswers)
{
    auto request = [](uint8_t kind, const char* code, int market, uint32_t from) {
        ServerRequest r = Request(kind, code, &g_windowA, from);
        r.market = static_cast<uint16_t>(market);
        return r;
    };
    for (const ServerRequest& r : {request(REQ_TICKS, "A", 0, 7), request(REQ_TICKS, "B", 0, 7),
                                   request(REQ_TICKS, "A", 1, 7), request(REQ_TREND, "A", 0, 0)}) {
        QueueRequest(r);
        CompleteRequest(Answer(ExpectedAnswer(r.kind)));
    }
    // The start of 9 differs from the answered 7, so this is accepted as new; it is left
    // unanswered to show that forgetting spares requests in flight.
    QueueRequest(request(REQ_TICKS, "A", 0, 9));
    ASSERT_EQ(InFlight(), 1);

    ForgetTickAnswers("A", 0);
    struct Case {
        const char* name;
        ServerRequest r;
        bool isNew;
    };
    const Case cases[] = {
        {"its ticks", request(REQ_TICKS, "A", 0, 7), true},
        {"its ticks in flight", request(REQ_TICKS, "A", 0, 9), false},
        {"another code's ticks", request(REQ_TICKS, "B", 0, 7), false},
        {"another market's ticks", request(REQ_TICKS, "A", 1, 7), false},
        {"its trend", request(REQ_TREND, "A", 0, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsNewRequest(c.r), c.isNew);
    }
    // The same code and market give two results: the answered start 7 is forgotten, while start 9
    // is still awaited.
    EXPECT_FALSE(IsTickRequestPending("A", 0, 7));
    EXPECT_TRUE(IsTickRequestPending("A", 0, 9));
}

// The unknown column is refused when its turn to be sent comes, and the record must then leave the
// ring: one left behind would hold a place in flight with no answer to end it.
TEST_F(RequestRingTest, RefusedRequestIsDroppedAndTheRestGoOn)
{
    ServerRequest bad = Request(REQ_SORTED_LIST, "", &g_windowA);
    bad.select = 999; // no such column
    bad.to = reinterpret_cast<uintptr_t>(new STKPTR[2]);
    bad.table[2] = 2;
    QueueRequest(bad);
    EXPECT_EQ(RequestRing.count, 0);
    EXPECT_EQ(InFlight(), 0);

    ServerRequest good = Request(REQ_SORTED_LIST, "", &g_windowB);
    good.select = 3;
    good.market = 2; // reply mode
    good.tag = 77;
    good.to = reinterpret_cast<uintptr_t>(new STKPTR[1]);
    good.table[2] = 1;
    QueueRequest(good);
    EXPECT_EQ(InFlight(), 1);
    void* window = nullptr;
    uint32_t tag = 0;
    // The result is the reply mode, stored in the request's market field; the window and tag come
    // back through the pointers, so the answer can be passed to whoever asked.
    EXPECT_EQ(FindSortedListRequest(&window, &tag), 2);
    EXPECT_EQ(window, &g_windowB);
    EXPECT_EQ(tag, 77u);
}

} // namespace
