/*
 * Asks for drawings through TFrameDraw and checks that they are gathered into frames, run in the
 * order first asked, and give way to waiting keys and mouse input without being held up for good.
 * Most tests record events from the drawings and from a window's handler in one vector, pump
 * messages until enough have come, and compare the order. Tests that use the frame statistics read
 * them beforehand and compare the difference, so earlier counts do not matter.
 */
#include "support/GuiTest.h"

#include "platform/App.h"
#include "platform/FrameDraw.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using FrameDrawing = GuiTest;

TEST_F(FrameDrawing, AnyNumberOfAsksBetweenTwoFramesDrawOnceOnTheEventLoop)
{
    int drawn = 0;
    TFrameDraw draw([&] { ++drawn; });
    const FrameDrawStats before = GetFrameDrawStats();
    for (int i = 0; i < 5000; ++i)
        draw.Ask();
    EXPECT_EQ(drawn, 0) << "an ask never draws by itself";
    ASSERT_TRUE(PumpUntil([&] { return drawn > 0; }));
    // Lets three more frame intervals pass, in which a second drawing left over from the many asks
    // would show.
    PumpTimerTurns(kFrameIntervalMs, 3);
    EXPECT_EQ(drawn, 1);
    EXPECT_FALSE(draw.Asked());
    EXPECT_EQ(GetFrameDrawStats().drawings - before.drawings, 1u);
    // The next burst is the next frame's.
    draw.Ask();
    draw.Ask();
    ASSERT_TRUE(PumpUntil([&] { return drawn == 2; }));
}

TEST_F(FrameDrawing, WindowsAskedInOneFrameDrawInTheSameFrame)
{
    std::vector<std::string> order;
    TFrameDraw a([&] { order.push_back("a"); });
    TFrameDraw b([&] { order.push_back("b"); });
    b.Ask();
    a.Ask();
    b.Ask();
    const uint64_t frames = GetFrameDrawStats().frames;
    ASSERT_TRUE(PumpUntil([&] { return order.size() == 2; }));
    // The order is that of the first asks. The second ask of b neither adds a drawing nor moves b
    // behind a.
    EXPECT_EQ(order, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(GetFrameDrawStats().frames - frames, 1u);
}

TEST_F(FrameDrawing, ADrawingThatAsksAgainDrawsAtTheNextFrameNotInALoop)
{
    int drawn = 0;
    // Declared before it is filled, so that the drawing can capture the pointer and ask for itself
    // again.
    std::unique_ptr<TFrameDraw> draw;
    draw = std::make_unique<TFrameDraw>([&] {
        if (++drawn < 3)
            draw->Ask();
    });
    draw->Ask();
    // Runs one frame directly. The ask made while drawing stays pending, so drawn is 1 here and
    // the frames that follow bring it to 3.
    RunFrameDraws();
    EXPECT_EQ(drawn, 1);
    EXPECT_TRUE(draw->Asked());
    ASSERT_TRUE(PumpUntil([&] { return drawn == 3; }));
    EXPECT_FALSE(draw->Asked());
}

TEST_F(FrameDrawing, CancelledFlushedAndClosedDrawingsDoNotDrawAtTheFrame)
{
    int cancelled = 0, flushed = 0, closedLater = 0, closer = 0;
    TFrameDraw a([&] { ++cancelled; });
    TFrameDraw b([&] { ++flushed; });
    auto c = std::make_unique<TFrameDraw>([&] { ++closedLater; });
    auto gone = std::make_unique<TFrameDraw>([] { FAIL() << "a destroyed drawing ran"; });
    // The first drawing of the frame closes a window whose drawing comes later.
    TFrameDraw d([&] {
        ++closer;
        // Destroys c while its ask is waiting in the frame that is running, so the frame must not
        // touch it afterwards. This needs d to be asked before c.
        c.reset();
    });
    d.Ask();
    a.Ask();
    b.Ask();
    c->Ask();
    gone->Ask();
    // Destroyed with its ask pending, which has to withdraw it.
    gone.reset();
    a.Cancel();
    // A flush uses up the ask, so the frame run below does not draw b a second time.
    b.Flush();
    EXPECT_EQ(flushed, 1) << "a flush draws at once";
    RunFrameDraws();
    EXPECT_EQ(closer, 1);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(flushed, 1);
    EXPECT_EQ(closedLater, 0);
    b.Flush();
    EXPECT_EQ(flushed, 1) << "nothing asked, nothing drawn";
}

TEST_F(FrameDrawing, InputWaitingWhenTheFrameComesIsServedBeforeItDraws)
{
    std::vector<UINT> order;
    TestWindow w;
    w.handler = [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT*) {
        if (msg == WM_KEYDOWN || msg == WM_LBUTTONDOWN)
            order.push_back(msg);
        return false;
    };
    ASSERT_TRUE(w.Create());
    TFrameDraw draw([&] { order.push_back(WM_PAINT); });
    draw.Ask();
    // Both messages are posted after the ask and are still served before the drawing.
    PostMessage(w.hwnd, WM_KEYDOWN, 'A', 0);
    PostMessage(w.hwnd, WM_LBUTTONDOWN, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<UINT>{WM_KEYDOWN, WM_LBUTTONDOWN, WM_PAINT}));

    // A key that comes while one window draws waits for that window alone.
    order.clear();
    TFrameDraw first([&] {
        order.push_back(WM_PAINT);
        // Posted from inside a drawing, so the key is in the queue when the turn of the second one
        // comes. WM_PAINT and WM_NCPAINT are only marks in the vector and are not sent as
        // messages.
        PostMessage(w.hwnd, WM_KEYDOWN, 'B', 0);
    });
    TFrameDraw second([&] { order.push_back(WM_NCPAINT); });
    first.Ask();
    second.Ask();
    ASSERT_TRUE(PumpUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<UINT>{WM_PAINT, WM_KEYDOWN, WM_NCPAINT}));
}

TEST_F(FrameDrawing, OnlyKeysAndTheMouseInTheQueueCountAsWaitingInput)
{
    TestWindow w;
    ASSERT_TRUE(w.Create());
    // Lets input that was already waiting be served, as each case below has to start with none in
    // the queue.
    PumpUntil([] { return !InputWaiting(); });
    struct Case {
        UINT msg;
        bool input;
    };
    const Case cases[] = {
        {WM_KEYDOWN, true},    {WM_CHAR, true},     {WM_SYSKEYUP, true}, {WM_MOUSEMOVE, true},
        {WM_LBUTTONDOWN, true}, {WM_MOUSEWHEEL, true}, {WM_TIMER, false}, {WM_NCMOUSEMOVE, false},
        {WM_PAINT, false},     {WM_USER + 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        ASSERT_FALSE(InputWaiting());
        PostMessage(w.hwnd, c.msg, 0, 0);
        // Mouse movement over the window's frame, WM_NCMOUSEMOVE, does not count, unlike movement
        // inside it.
        EXPECT_EQ(InputWaiting(), c.input);
        ProcessMessages();
        EXPECT_FALSE(InputWaiting()) << "a message served waits no more";
    }
}

TEST_F(FrameDrawing, ADrawingDueWhileInputWaitsGoesBehindIt)
{
    std::vector<UINT> order;
    TestWindow w;
    w.handler = [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT*) {
        if (msg == WM_USER)
            PostMessage(h, WM_KEYDOWN, 'A', 0);  // behind the next drawing's turn
        if (msg == WM_USER || msg == WM_KEYDOWN)
            order.push_back(msg);
        return false;
    };
    ASSERT_TRUE(w.Create());
    // The first drawing's message comes before the turn of the second, and
    // its key after that turn.
    TFrameDraw first([&] {
        order.push_back(WM_PAINT);
        PostMessage(w.hwnd, WM_USER, 0, 0);
    });
    TFrameDraw second([&] { order.push_back(WM_NCPAINT); });
    first.Ask();
    second.Ask();
    const uint64_t frames = GetFrameDrawStats().frames;
    ASSERT_TRUE(PumpUntil([&] { return order.size() == 4; }));
    EXPECT_EQ(order, (std::vector<UINT>{WM_PAINT, WM_USER, WM_KEYDOWN, WM_NCPAINT}));
    // Giving way puts the second drawing behind the key but does not start a new frame for it.
    EXPECT_EQ(GetFrameDrawStats().frames - frames, 1u) << "the drawing given way stays in its frame";
}

TEST_F(FrameDrawing, SteadyInputDoesNotStarveTheDrawings)
{
    // Each key brings the next, for longer than the frame lasts: input
    // always waits when a drawing's turn comes.
    int keys = 0, chain = 0;
    TestWindow w;
    w.handler = [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT*) {
        // Each key served posts the next until keys reaches chain, so a key is in the queue
        // throughout.
        if (msg == WM_KEYDOWN && ++keys < chain)
            PostMessage(h, WM_KEYDOWN, 'A', 0);
        return false;
    };
    ASSERT_TRUE(w.Create());
    std::vector<int> keysAtDrawing;
    TFrameDraw a([&] {
        keysAtDrawing.push_back(keys);
        // Sets the end 200 keys on from here and posts the first one, so the chain begins in the
        // middle of the frame.
        chain = keys + 200;
        PostMessage(w.hwnd, WM_KEYDOWN, 'A', 0);
    });
    TFrameDraw b([&] { keysAtDrawing.push_back(keys); });
    TFrameDraw c([&] { keysAtDrawing.push_back(keys); });
    a.Ask();
    b.Ask();
    c.Ask();
    ASSERT_TRUE(PumpUntil([&] { return keysAtDrawing.size() == 3; }));
    EXPECT_LT(keysAtDrawing[2], chain) << "the frame ended while the keys went on";
    // A drawing gives way for a bounded time: at most two keys are served between one drawing and
    // the next.
    EXPECT_LE(keysAtDrawing[1] - keysAtDrawing[0], 2);
    EXPECT_LE(keysAtDrawing[2] - keysAtDrawing[1], 2);
    // Lets the chain run out, so that none of its keys mix with the second part.
    PumpUntil([&] { return keys == chain; });

    // Keys faster than anyone types, from another thread, frame after frame.
    std::atomic<bool> typing{true};
    // These are WM_KEYUP messages, which the handler does not answer with further keys. The flag
    // is atomic because both threads use it.
    std::thread typist([&] {
        while (typing) {
            PostMessage(w.hwnd, WM_KEYUP, 'A', 0);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    keysAtDrawing.clear();
    bool drawn = true;
    // A frame that is not drawn ends the loop through drawn and not through an assertion. Leaving
    // the test with the thread unjoined would end the whole program.
    for (int frame = 0; frame < 5 && drawn; ++frame) {
        b.Ask();
        drawn = PumpUntil([&] { return keysAtDrawing.size() == size_t(frame + 1); });
    }
    typing = false;
    // The thread posts to the window, so it has to be finished before the window is destroyed at
    // the end of the test.
    typist.join();
    EXPECT_TRUE(drawn);
    // Serves the keys still in the queue, so that none are left waiting when the test ends.
    PumpUntil([] { return !InputWaiting(); });
}

}  // namespace
