/*
 * Exercises messaging in the platform's window layer: posts, sends, timers, nested loops, message
 * boxes and quitting. Test windows log what their procedure receives, and an optional handler may
 * answer a message by returning true with a result; assertions then read the log. A send runs its
 * handler before it returns, while a post waits for a pump or loop, so the order of sending,
 * pumping and counting matters. A worker's send to a live window completes only while the GUI
 * thread handles messages, so such workers are pumped for before they are joined. Counters shared
 * with callbacks that carry no context are globals or statics, reset before use so that a repeated
 * run starts clean.
 */
#include "support/GuiTest.h"

#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/Time.h"

#include <algorithm>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using GuiMessages = GuiTest;

// Values above WM_USER belong to the window class, so neither test message collides with a system
// message in the same log.
const UINT kMsgA = WM_USER + 1;
const UINT kMsgB = WM_USER + 2;

TEST_F(GuiMessages, PostedAndSentFromManyThreadsArriveInOrderOnTheGuiThread)
{
    TestWindow w;
    // Returning true makes *r the answer, false leaves the message to default handling. The
    // doubled wParam ties a reply to its own request: 21 must come back as 42.
    w.handler = [](HWND, UINT msg, WPARAM wp, LPARAM, LRESULT* r) {
        if (msg == kMsgB) {
            *r = static_cast<LRESULT>(wp * 2);
            return true;
        }
        return false;
    };
    ASSERT_TRUE(w.Create());

    // From the GUI thread: a post waits for the loop, a send runs at once.
    const LPARAM kGui = 99;
    PostMessage(w.hwnd, kMsgA, 1, kGui);
    EXPECT_EQ(SendMessage(w.hwnd, kMsgB, 21, kGui), 42);
    EXPECT_EQ(w.Count(kMsgA), 0);

    // Of 200 messages per worker, every tenth (i = 9, 19, ... 199) is a send, giving 20 sends and
    // 180 posts.
    const int perThread = 200;
    // Atomic because three workers may increment it at the same time.
    std::atomic<int> sendResults{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                // The tag holds both thread and position: message 15 of thread 2 is 2015. Ranges
                // stay apart only while perThread is at most 1000.
                WPARAM tag = static_cast<WPARAM>(t * 1000 + i);
                if (i % 10 == 9) {
                    // This blocks the worker until the GUI thread has run the handler, so its next
                    // post cannot overtake the send.
                    if (SendMessage(w.hwnd, kMsgB, tag, t) == static_cast<LRESULT>(tag * 2))
                        ++sendResults;
                } else {
                    PostMessage(w.hwnd, kMsgA, tag, t);
                }
            }
        });
    }
    // Sends from workers need the GUI thread to run, so pump while they work.
    ASSERT_TRUE(PumpUntil([&] { return w.Count(kMsgA) + w.Count(kMsgB) >= 1 + 1 + 3 * perThread; }));
    // The log has reached 602 entries: one post and one send from the GUI thread plus 600 from the
    // workers. No send is left waiting for the GUI thread, so the joins can finish.
    for (auto& th : workers)
        th.join();
    EXPECT_EQ(sendResults.load(), 3 * perThread / 10);

    // Every thread's messages, posted or sent, arrive in the order it issued them.
    std::vector<int> next(3, 0);
    // next[t] is the position expected from thread t; messages of different threads may interleave
    // freely, so each is followed separately.
    for (const auto& e : w.log) {
        if (e.msg != kMsgA && e.msg != kMsgB)
            continue;
        EXPECT_TRUE(e.onGuiThread);
        // The GUI thread's own entries carry 99 as lParam, which would index far outside the
        // three-element vector.
        if (e.lParam == kGui)
            continue;
        int t = static_cast<int>(e.lParam);
        EXPECT_EQ(static_cast<int>(e.wParam), t * 1000 + next[t]) << "thread " << t;
        // Continue from the number received, not the one expected, so a single gap fails once:
        // after expecting 5 and getting 7, the next expected is 8.
        next[t] = static_cast<int>(e.wParam) - t * 1000 + 1;
    }
    // The loop alone would not notice messages lost at the tail; ending at 200 proves that number
    // 199 arrived.
    EXPECT_EQ(next, std::vector<int>(3, perThread));
}

TEST_F(GuiMessages, MessagesToADestroyedWindowAreDroppedAndSendReturnsZero)
{
    TestWindow w;
    ASSERT_TRUE(w.Create());
    HWND h = w.hwnd;
    // Still queued when the window dies, so it tests that destruction discards waiting posts as
    // well as refusing new ones.
    PostMessage(h, kMsgA, 0, 0);
    DestroyWindow(h);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(PostMessage(h, kMsgA, 0, 0));
    // Starts at -1 so that the zero checked below must have come from SendMessage.
    LRESULT fromWorker = -1;
    // Joined without pumping: a send to a dead window has to return by itself, or this line would
    // hang.
    std::thread([&] { fromWorker = SendMessage(h, kMsgB, 0, 0); }).join();
    EXPECT_EQ(fromWorker, 0);
    // Gives a wrongly kept message its chance to be delivered before the count is checked.
    PumpPosted();
    EXPECT_EQ(w.Count(kMsgA), 0);
}

TEST_F(GuiMessages, CreationAndDestructionSendTheirMessagesInOrder)
{
    TestWindow parent, child;
    ASSERT_TRUE(parent.Create(WS_POPUP | WS_VISIBLE, 10, 10, 300, 200));
    ASSERT_TRUE(child.Create(WS_CHILD | WS_VISIBLE, 5, 6, 50, 40, parent.hwnd, 77));
    std::vector<UINT> created = child.Messages();
    // Guards the indexing below; a shorter list would be read out of range.
    ASSERT_GE(created.size(), 3u);
    EXPECT_EQ(created[0], static_cast<UINT>(WM_NCCREATE));
    EXPECT_EQ(created[1], static_cast<UINT>(WM_CREATE));
    EXPECT_EQ(GetDlgCtrlID(child.hwnd), 77);
    EXPECT_EQ(GetDlgItem(parent.hwnd, 77), child.hwnd);
    EXPECT_EQ(GetParent(child.hwnd), parent.hwnd);
    EXPECT_TRUE(IsChild(parent.hwnd, child.hwnd));
    // The root of a child's child is the top-level window; an owned popup
    // is a root of its own, not its owner's.
    TestWindow grandchild, owned;
    ASSERT_TRUE(grandchild.Create(WS_CHILD | WS_VISIBLE, 1, 1, 10, 10, child.hwnd));
    ASSERT_TRUE(owned.Create(WS_POPUP, 0, 0, 10, 10, parent.hwnd));
    EXPECT_EQ(GetAncestor(grandchild.hwnd, GA_ROOT), parent.hwnd);
    EXPECT_EQ(GetAncestor(parent.hwnd, GA_ROOT), parent.hwnd);
    EXPECT_EQ(GetAncestor(owned.hwnd, GA_ROOT), owned.hwnd);
    // These two go first, so the teardown logged below involves just the parent and its one child.
    DestroyWindow(owned.hwnd);
    DestroyWindow(grandchild.hwnd);

    // Keep the handle itself, so the later IsWindow asks about the old window whatever becomes of
    // the wrapper's member.
    HWND c = child.hwnd;
    parent.log.clear();
    child.log.clear();
    DestroyWindow(parent.hwnd);
    EXPECT_FALSE(IsWindow(c));
    auto pm = parent.Messages();
    auto cm = child.Messages();
    ASSERT_FALSE(pm.empty());
    // WM_NCDESTROY has to be the final message, because a procedure may release its per-window
    // state there.
    EXPECT_EQ(pm.back(), static_cast<UINT>(WM_NCDESTROY));
    EXPECT_EQ(std::count(pm.begin(), pm.end(), static_cast<UINT>(WM_DESTROY)), 1);
    ASSERT_FALSE(cm.empty());
    EXPECT_EQ(cm.back(), static_cast<UINT>(WM_NCDESTROY));
}

TEST_F(GuiMessages, CreateFailsWhenWmCreateRefuses)
{
    TestWindow w;
    // An answer of -1 to WM_CREATE makes CreateWindowEx destroy the window and return null.
    w.handler = [](HWND, UINT msg, WPARAM, LPARAM, LRESULT* r) {
        if (msg != WM_CREATE)
            return false;
        *r = -1;
        return true;
    };
    EXPECT_EQ(w.Create(), nullptr);
    // The window had already begun to exist, so it is still owed its closing message, exactly
    // once.
    EXPECT_EQ(w.Count(WM_NCDESTROY), 1);
    EXPECT_EQ(CreateWindowEx(0, "NoSuchClass", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
}

LRESULT g_subclassCalls = 0;
// A window procedure gets no context argument, so the procedure to chain to has to be reachable
// from a global.
WNDPROC g_original = nullptr;

// Adds one to kMsgB's wParam before passing it on, so the reply shows that both procedures ran: 10
// goes in, the original echoes 11.
LRESULT Subclass(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == kMsgB) {
        ++g_subclassCalls;
        return CallWindowProc(g_original, h, msg, wp + 1, lp);
    }
    return CallWindowProc(g_original, h, msg, wp, lp);
}

TEST_F(GuiMessages, SubclassingChainsToTheOriginalProcedure)
{
    TestWindow w;
    w.handler = [](HWND, UINT msg, WPARAM wp, LPARAM, LRESULT* r) {
        if (msg != kMsgB)
            return false;
        *r = static_cast<LRESULT>(wp);
        return true;
    };
    ASSERT_TRUE(w.Create());
    g_subclassCalls = 0;
    g_original = reinterpret_cast<WNDPROC>(SetWindowLongPtr(w.hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Subclass)));
    EXPECT_EQ(g_original, &TestWindow::Proc);
    EXPECT_EQ(SendMessage(w.hwnd, kMsgB, 10, 0), 11);
    EXPECT_EQ(g_subclassCalls, 1);
    // Swapping the procedure must leave the window's user data alone, since the original finds its
    // TestWindow through it.
    EXPECT_EQ(GetWindowLongPtr(w.hwnd, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&w));
    // Put the original back so that the window's remaining messages no longer pass through
    // Subclass.
    SetWindowLongPtr(w.hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_original));
}

TEST_F(GuiMessages, TimersFireOnTheGuiThreadUntilKilled)
{
    TestWindow w;
    ASSERT_TRUE(w.Create());
    // A timer tied to a window keeps the id its caller chose.
    EXPECT_EQ(SetTimer(w.hwnd, 5, 10, nullptr), 5u);
    ASSERT_TRUE(PumpUntil([&] { return w.Count(WM_TIMER) >= 3; }));
    for (const auto& e : w.log)
        if (e.msg == WM_TIMER) {
            EXPECT_EQ(e.wParam, 5u);
            EXPECT_TRUE(e.onGuiThread);
        }
    EXPECT_TRUE(KillTimer(w.hwnd, 5));
    // The second kill finds no timer, which the return value has to report.
    EXPECT_FALSE(KillTimer(w.hwnd, 5));
    int seen = w.Count(WM_TIMER);
    PumpTimerTurns(10, 3);  // its interval: a live timer fired meanwhile
    EXPECT_EQ(w.Count(WM_TIMER), seen);

    // The callback captures nothing and so needs a static; the separate assignment resets it when
    // the test is repeated in one process.
    static int callbacks = 0;
    callbacks = 0;
    // Without a window the requested id is not used; the returned one is the only handle by which
    // the timer can be killed.
    UINT_PTR id = SetTimer(nullptr, 0, 10, [](HWND, UINT msg, UINT_PTR, DWORD) {
        if (msg == WM_TIMER)
            ++callbacks;
    });
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(PumpUntil([] { return callbacks >= 2; }));
    KillTimer(nullptr, id);

    // A destroyed window's timers stop with it.
    SetTimer(w.hwnd, 6, 10, nullptr);
    DestroyWindow(w.hwnd);
    EXPECT_FALSE(KillTimer(w.hwnd, 6));
}

TEST_F(GuiMessages, AModalLoopInAHandlerKeepsOtherWindowsAlive)
{
    TestWindow modal, other;
    bool finished = false;
    bool modalReturned = false;
    int answeredInside = 0;
    other.handler = [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT* r) {
        // The check runs only on a timer message, so the modal loop ends at a tick after both
        // posts and the worker's send have reached this window.
        if (msg == WM_TIMER && other.Count(WM_TIMER) >= 3 && other.Count(kMsgA) >= 2 && other.Count(kMsgB) == 1)
            finished = true;
        if (msg == kMsgB) {
            *r = 5;
            return true;
        }
        return false;
    };
    modal.handler = [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT*) {
        if (msg != kMsgA)
            return false;
        // Runs inside the handler of a posted message, so the outer PumpUntil cannot get control
        // back until this nested loop ends.
        RunModalLoop([&] { return finished; });
        // Read before the handler returns, to show that the send was received during the nested
        // loop and not after it.
        answeredInside = other.Count(kMsgB);
        modalReturned = true;
        return true;
    };
    ASSERT_TRUE(modal.Create());
    ASSERT_TRUE(other.Create());
    SetTimer(other.hwnd, 1, 10, nullptr);
    // Queued ahead of the other window's post, so that later post is delivered from within the
    // modal loop.
    PostMessage(modal.hwnd, kMsgA, 0, 0);
    PostMessage(other.hwnd, kMsgA, 0, 0);
    std::atomic<LRESULT> sent{0};
    std::atomic<bool> answered{false};
    std::thread worker([&] {
        PostMessage(other.hwnd, kMsgA, 0, 0);
        sent = SendMessage(other.hwnd, kMsgB, 0, 0);  // answered from inside the modal loop
        answered = true;
    });
    const bool returned = PumpUntil([&] { return modalReturned; });
    // The worker waits on this thread's messages: pumped, it cannot hang the join.
    const bool workerAnswered = PumpUntil([&] { return answered.load(); });
    worker.join();
    // Checked only after the join: leaving the test with a joinable std::thread would terminate
    // the whole program.
    ASSERT_TRUE(returned);
    ASSERT_TRUE(workerAnswered);
    EXPECT_EQ(answeredInside, 1);
    EXPECT_GE(other.Count(kMsgA), 2);
    EXPECT_EQ(sent, 5);
}

TEST_F(GuiMessages, MessageBoxHookAnswersAndRecords)
{
    std::vector<MessageBoxCall> calls;
    auto previous = SetMessageBoxHook([&](const MessageBoxCall& c) {
        calls.push_back(c);
        // The mask strips icon and option bits, so MB_YESNO | MB_ICONQUESTION still counts as a
        // yes/no box.
        return (c.type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
    });
    TestWindow w;
    ASSERT_TRUE(w.Create());
    EXPECT_EQ(MessageBox(w.hwnd, u8"确定退出吗?"_gbk.c_str(), u8"提示"_gbk.c_str(), MB_YESNO | MB_ICONQUESTION), IDNO);
    int fromWorker = 0;
    // No pump runs during this join, so the hook has to answer a worker's box without the GUI
    // thread's help.
    std::thread([&] { fromWorker = MessageBox(nullptr, "done", "info", MB_OK); }).join();
    EXPECT_EQ(fromWorker, IDOK);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].owner, w.hwnd);
    EXPECT_EQ(calls[0].text, u8"确定退出吗?"_gbk);
    EXPECT_EQ(calls[0].caption, u8"提示"_gbk);
    EXPECT_EQ(calls[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    // The hook refers to the local vector, so it must be removed before that vector goes out of
    // scope.
    SetMessageBoxHook(previous);
}

// The real box, answered from the keyboard by a timer: Enter takes the
// default button, Escape cancels.
TEST_F(GuiMessages, RealBoxAnswersWithItsDefaultButtonOrCancel)
{
    static int ticks;
    static BYTE key;
    ticks = 0;
    key = VK_RETURN;
    // The box's own loop drives this timer. A key goes down on each third tick, about every 90 ms,
    // which leaves the box time to appear and tries again if one press came too early.
    UINT_PTR timer = SetTimer(nullptr, 0, 30, [](HWND, UINT, UINT_PTR, DWORD) {
        if (++ticks % 3 != 0)
            return;
        keybd_event(key, 0, 0, 0);
        keybd_event(key, 0, KEYEVENTF_KEYUP, 0);
    });
    // MB_DEFBUTTON2 makes No the default, so Enter must give IDNO and not the first button's
    // IDYES.
    EXPECT_EQ(MessageBox(nullptr, "Quit?", "Question", MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION), IDNO);
    key = VK_ESCAPE;
    EXPECT_EQ(MessageBox(nullptr, "Save?", "Question", MB_YESNOCANCEL), IDCANCEL);
    key = VK_RETURN;
    EXPECT_EQ(MessageBox(nullptr, "Done", "Info", MB_OK | MB_TOPMOST), IDOK);
    KillTimer(nullptr, timer);
}

// The buttons speak the program's language and keep their letters (the X11
// run answers the exit question with Y).
TEST_F(GuiMessages, BoxButtonsAreLabelledAsAChineseSystemLabelsThem)
{
    const struct {
        int id;
        const char* text;
    } captions[] = {{IDOK, "确定"},        {IDCANCEL, "取消"}, {IDYES, "是(&Y)"}, {IDNO, "否(&N)"},
                    {IDABORT, "中止(&A)"}, {IDRETRY, "重试(&R)"}, {IDIGNORE, "忽略(&I)"}, {0, ""}};
    // The table is UTF-8 and the button texts are GBK, so they are converted before comparing.
    for (const auto& c : captions)
        EXPECT_EQ(GbkToUtf8(MessageBoxButtonText(c.id)), c.text) << c.id;
}

TEST_F(GuiMessages, QuitEndsTheMessageLoopWithItsCode)
{
    TestWindow w;
    ASSERT_TRUE(w.Create());
    PostMessage(w.hwnd, kMsgA, 0, 0);
    // On Windows a quit belongs to the thread that posts it; here one posted by a worker must end
    // the GUI thread's loop.
    std::thread([] { PostQuitMessage(7); }).join();
    EXPECT_EQ(RunMessageLoop(), 7);
    // The message posted before the quit must still be handled before the loop ends.
    EXPECT_EQ(w.Count(kMsgA), 1);
}

TEST_F(GuiMessages, GetMessageLoopReturnsPostedMessagesThenQuit)
{
    TestWindow w;
    ASSERT_TRUE(w.Create());
    ProcessMessages();  // what earlier tests left queued is not counted here
    PostMessage(w.hwnd, kMsgA, 3, 0);
    PostQuitMessage(0);
    MSG msg;
    int dispatched = 0;
    // GetMessage returns zero for WM_QUIT, so the quit itself is neither dispatched nor counted
    // but stays in msg.
    while (GetMessage(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
        ++dispatched;
    }
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(dispatched, 1);
    EXPECT_EQ(w.Count(kMsgA), 1);
    PostMessage(w.hwnd, kMsgB, 0, 0);
    EXPECT_TRUE(PeekMessage(&msg, w.hwnd, kMsgB, kMsgB, PM_REMOVE));
    // PM_REMOVE took the one match out of the queue, so the same filter now finds nothing.
    EXPECT_FALSE(PeekMessage(&msg, w.hwnd, kMsgB, kMsgB, PM_REMOVE));
}

// A waiting loop is woken by its timers: GetMessage hands WM_TIMER back to the
// loop, which dispatches it, so a loop with a timeout ends even when nothing
// else is posted. A killed timer's waiting WM_TIMER goes with it.
TEST_F(GuiMessages, AGetMessageLoopReceivesItsTimersAndDispatchesThem)
{
    TestWindow w;
    ASSERT_TRUE(w.Create());
    ProcessMessages();
    ASSERT_EQ(SetTimer(w.hwnd, 9, 10, nullptr), 9u);
    // Should the timers never reach the loop, a late post ends each wait.
    std::atomic<bool> done{false};
    // Posts about once a second for some six seconds, enough to release each of the three waits
    // below; it polls done so that the join is quick.
    std::thread guard([&] {
        for (int waited = 0; !done && waited < 6000; waited += 10) {
            Sleep(10);
            if (waited % 1000 == 990)
                PostMessage(w.hwnd, kMsgA, 0, 0);
        }
    });
    MSG msg{};
    int timersSeen = 0;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
        if (msg.message == WM_TIMER && msg.hwnd == w.hwnd && msg.wParam == 9)
            ++timersSeen;
        DispatchMessage(&msg);
    }
    done = true;
    guard.join();
    EXPECT_EQ(timersSeen, 3);
    EXPECT_EQ(w.Count(WM_TIMER), 3);

    // One fire while the loop pulls: queued once, however long it waits.
    MSG peeked{};
    // Comparing an unsigned difference keeps the timeout right even if the tick count wraps in
    // between.
    const uint32_t start = GetTickCount();
    // PM_NOREMOVE leaves the WM_TIMER queued, so that KillTimer has one to withdraw.
    while (!PeekMessage(&peeked, w.hwnd, WM_TIMER, WM_TIMER, PM_NOREMOVE) && GetTickCount() - start < 2000)
        Sleep(5);
    ASSERT_EQ(peeked.message, static_cast<UINT>(WM_TIMER));
    EXPECT_TRUE(KillTimer(w.hwnd, 9));
    EXPECT_FALSE(PeekMessage(&peeked, w.hwnd, WM_TIMER, WM_TIMER, PM_REMOVE));
}

// A window going away takes back its posted messages of one kind, with what
// they own; everything else stays queued in its order.
TEST_F(GuiMessages, RemovedPostedMessagesAreHandedBackAndTheRestArrive)
{
    TestWindow going, staying;
    ASSERT_TRUE(going.Create());
    ASSERT_TRUE(staying.Create());
    ProcessMessages();
    PostMessage(going.hwnd, kMsgA, 1, 0);
    PostMessage(going.hwnd, kMsgB, 2, 0);
    PostMessage(staying.hwnd, kMsgA, 3, 0);
    PostMessage(going.hwnd, kMsgA, 4, 0);
    static std::vector<WPARAM> dropped;
    dropped.clear();
    // Tags 1 and 4 match both window and message; 2 is of another kind and 3 belongs to the other
    // window, so both must stay queued.
    RemovePostedMessages(going.hwnd, kMsgA, [](const MSG& m) { dropped.push_back(m.wParam); });
    EXPECT_EQ(dropped, (std::vector<WPARAM>{1, 4}));
    ProcessMessages();
    EXPECT_EQ(going.Count(kMsgA), 0);
    EXPECT_EQ(going.Count(kMsgB), 1);
    EXPECT_EQ(staying.Count(kMsgA), 1);
}

}  // namespace
