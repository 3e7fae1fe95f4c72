/*
 * Gives the program a Win32-style message queue for its GUI thread on top of Qt's event loop.
 * Posted messages, sends from worker threads and PostToGui work share one deque under
 * g_queueMutex, and a wake event brings Qt to Drain, which runs them in order. While GetMessage or
 * PeekMessage pumps Qt, Drain leaves the queue alone and Take hands the messages to the caller
 * instead; the two level counters decide which side owns the queue. A quit travels as a queued
 * WM_QUIT and ends up in g_quit, which the nested loops watch. PlatformInit must come first,
 * because posting a message fails without the application object.
 */
#include "platform/App.h"
#include "platform/Memory.h"
#include "platform/Text.h"
#include "platform/Win.h"
#include "platform/qt/Dispatch.h"
#include "platform/qt/WinCore.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QCursor>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QThreadPool>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// A SendMessage from a worker thread waits on this until the GUI thread ran it.
struct SendWait {
    std::mutex m;
    std::condition_variable cv;
    // Tested by the waiter's predicate, so neither a spurious wake-up nor a send completed before
    // the wait began goes wrong.
    bool done = false;
    LRESULT result = 0;
};

// One of three kinds: call set means a function to run, wait set means a worker's send, and
// neither means a posted message. Code that filters by msg has to rule out the first two.
struct Queued {
    MSG msg{};
    std::shared_ptr<SendWait> wait;  // null for a posted message
    std::function<void()> call;  // PostToGui work
};

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::User + 883);

std::mutex g_queueMutex;
std::deque<Queued> g_queue;
// True from posting a wake event until Drain starts on it, so a burst of messages costs one Qt
// event. Guarded by g_queueMutex.
bool g_wakePending = false;
// Both on the GUI thread only.
int g_modalLevel = 0;
// The modal level at which GetMessage or PeekMessage is pumping, -1 when none is. While it equals
// g_modalLevel the queue belongs to that caller; a modal loop opened from a handler raises
// g_modalLevel, and Drain works again.
int g_getMessageLevel = -1;
bool g_quit = false;
int g_quitCode = 0;

// Milliseconds since the first call, not since system start, so these stamps compare only with
// each other.
DWORD TickNow()
{
    static QElapsedTimer clock = [] { QElapsedTimer t; t.start(); return t; }();
    return static_cast<DWORD>(clock.elapsed());
}

// Caller holds g_queueMutex.
void WakeLocked()
{
    if (g_wakePending || g_queue.empty())
        return;
    g_wakePending = true;
    QCoreApplication::postEvent(GuiDispatcher(), new QEvent(kWakeEvent));
}

void Enqueue(Queued q)
{
    std::lock_guard<std::mutex> lock(g_queueMutex);
    g_queue.push_back(std::move(q));
    WakeLocked();
}

void Complete(SendWait& w, LRESULT result)
{
    // Notifying under the mutex is fine for lifetime too: the queue entry being run still holds
    // its shared_ptr to the wait.
    std::lock_guard<std::mutex> lock(w.m);
    w.result = result;
    w.done = true;
    w.cv.notify_all();
}

void Run(Queued& q)
{
    if (q.call) {
        q.call();
        return;
    }
    if (q.wait) {
        // Release the worker even if the window procedure throws.
        struct Guard {
            SendWait& w;
            // What the worker receives if DeliverMessage throws before assigning a result.
            LRESULT r = 0;
            ~Guard() { Complete(w, r); }
        } guard{*q.wait};
        guard.r = DeliverMessage(q.msg.hwnd, q.msg.message, q.msg.wParam, q.msg.lParam);
        return;
    }
    // The globals are set besides calling exit() because RunModalLoop has no exec() to leave; it
    // polls g_quit.
    if (q.msg.message == WM_QUIT && q.msg.hwnd == nullptr) {
        g_quit = true;
        g_quitCode = static_cast<int>(q.msg.wParam);
        QCoreApplication::exit(g_quitCode);
        return;
    }
    DispatchMessage(&q.msg);
}

// A 0, 0 range takes every message, while lo = hi = WM_TIMER takes timers only. WM_QUIT passes any
// range, but only when no particular window is asked for.
bool Matches(const MSG& m, HWND hwnd, UINT lo, UINT hi)
{
    if (m.message == WM_QUIT)
        return hwnd == nullptr;
    if (hwnd && m.hwnd != hwnd)
        return false;
    return (lo == 0 && hi == 0) || (m.message >= lo && m.message <= hi);
}

// Runs queued messages in order. A handler may open a modal loop; the queue is
// re-armed before each one so that the inner loop carries on with the rest.
void Drain()
{
    // The cap keeps a handler that posts without end from holding this call forever. Entries left
    // over are covered by the wake posted when the last one was taken.
    for (int n = 0; n < 512; ++n) {
        Queued q;
        {
            std::lock_guard<std::mutex> lock(g_queueMutex);
            // Cleared before the ownership test: when GetMessage owns the queue the entries stay
            // for Take, and the next Enqueue must be able to post a fresh wake that ends its wait.
            g_wakePending = false;
            if (g_queue.empty() || g_getMessageLevel == g_modalLevel)
                return;
            q = std::move(g_queue.front());
            g_queue.pop_front();
            WakeLocked();
        }
        // Run without the mutex, since handlers post messages themselves and the mutex is not
        // recursive.
        Run(q);
    }
}

class Dispatcher : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() != kWakeEvent)
            return QObject::event(e);
        Drain();
        return true;
    }
};

// Takes the first message that matches; cross-thread sends and GUI calls met
// on the way run at once, as GetMessage does with sent messages.
bool Take(MSG* out, HWND hwnd, UINT lo, UINT hi, bool remove)
{
    // Starts again from the front after each Run, because the handler may have changed the queue.
    // With a timer, a worker's send and a WM_CHAR queued and a filter for WM_CHAR, the timer stays
    // in place, the send runs, and WM_CHAR is returned.
    for (;;) {
        Queued q;
        {
            std::lock_guard<std::mutex> lock(g_queueMutex);
            auto it = g_queue.begin();
            while (it != g_queue.end() && !it->wait && !it->call && !Matches(it->msg, hwnd, lo, hi))
                ++it;
            if (it == g_queue.end())
                return false;
            if (!it->wait && !it->call) {
                *out = it->msg;
                if (remove)
                    g_queue.erase(it);
                return true;
            }
            q = std::move(*it);
            g_queue.erase(it);
        }
        Run(q);
    }
}

// Marks the current modal level as owned by the message reader. The old value is saved because a
// handler run during the pump may call GetMessage itself.
struct GetMessageScope {
    int saved = g_getMessageLevel;
    GetMessageScope() { g_getMessageLevel = g_modalLevel; }
    ~GetMessageScope() { g_getMessageLevel = saved; }
};

}  // namespace

// False means that no reader is pumping at this level and nothing was queued, so the tick is left
// to the caller. An equal tick (window, id and proc) still waiting counts as queued, which keeps a
// fast timer from piling up behind a slow reader.
bool QueueTimerForMessageLoop(HWND hwnd, UINT_PTR id, TIMERPROC proc)
{
    if (g_getMessageLevel != g_modalLevel)
        return false;
    std::lock_guard<std::mutex> lock(g_queueMutex);
    const LPARAM procParam = reinterpret_cast<LPARAM>(proc);
    for (const Queued& q : g_queue)
        if (!q.wait && !q.call && q.msg.message == WM_TIMER && q.msg.hwnd == hwnd && q.msg.wParam == id &&
            q.msg.lParam == procParam)
            return true;
    Queued q;
    q.msg = MSG{hwnd, WM_TIMER, id, procParam, TickNow(), {}};
    g_queue.push_back(std::move(q));
    WakeLocked();
    return true;
}

void DropQueuedTimer(HWND hwnd, UINT_PTR id)
{
    std::lock_guard<std::mutex> lock(g_queueMutex);
    for (auto it = g_queue.begin(); it != g_queue.end();)
        if (!it->wait && !it->call && it->msg.message == WM_TIMER && it->msg.hwnd == hwnd && it->msg.wParam == id)
            it = g_queue.erase(it);
        else
            ++it;
}

// The first caller may be a worker, so the object is moved to the application's thread; wake
// events are then delivered there. It is never deleted.
QObject* GuiDispatcher()
{
    static Dispatcher* d = [] {
        auto* obj = new Dispatcher;
        if (QCoreApplication::instance())
            obj->moveToThread(QCoreApplication::instance()->thread());
        return obj;
    }();
    return d;
}

// Returns at once even on the GUI thread; fn takes its turn behind what is already queued.
void PostToGui(std::function<void()> fn)
{
    Queued q;
    q.call = std::move(fn);
    Enqueue(std::move(q));
}

// Calls must pair up on the GUI thread. Raising the level lets Drain serve a modal loop that was
// opened inside a GetMessage pump.
void EnterModalLevel() { ++g_modalLevel; }
void LeaveModalLevel() { --g_modalLevel; }

bool IsGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (hwnd && !IsWindow(hwnd))
        return FALSE;
    if (!QCoreApplication::instance())
        return FALSE;
    Queued q;
    q.msg = MSG{hwnd, msg, wParam, lParam, TickNow(), {}};
    Enqueue(std::move(q));
    return TRUE;
}

// On the GUI thread this is a direct call that overtakes posted messages. A worker blocks without
// a timeout until the GUI thread reaches the entry, so it must not hold a lock that the GUI thread
// needs meanwhile.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (IsGuiThread())
        return DeliverMessage(hwnd, msg, wParam, lParam);
    if (!IsWindow(hwnd))
        return 0;
    auto wait = std::make_shared<SendWait>();
    Queued q;
    q.msg = MSG{hwnd, msg, wParam, lParam, TickNow(), {}};
    q.wait = wait;
    Enqueue(std::move(q));
    std::unique_lock<std::mutex> lock(wait->m);
    wait->cv.wait(lock, [&] { return wait->done; });
    return wait->result;
}

// Queued at the back, so messages posted earlier are handled before the quit.
void PostQuitMessage(int exitCode)
{
    Queued q;
    q.msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0, TickNow(), {}};
    Enqueue(std::move(q));
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    {
        // Keeps Drain from dispatching the posted messages while Qt's events are processed; Take
        // needs to find them afterwards.
        GetMessageScope scope;
        QCoreApplication::processEvents();
    }
    return Take(msg, hwnd, filterMin, filterMax, removeFlags & PM_REMOVE) ? TRUE : FALSE;
}

// Sees only what is in this queue, not input that Qt has yet to deliver.
bool InputWaiting()
{
    std::lock_guard<std::mutex> lock(g_queueMutex);
    for (const Queued& q : g_queue) {
        const UINT m = q.msg.message;
        if (!q.call && ((m >= WM_KEYFIRST && m <= WM_KEYLAST) || (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST)))
            return true;
    }
    return false;
}

// Goes from the front until see returns false or a send or call entry is met. The mutex is held
// during see, which therefore must not post or otherwise touch the queue.
void LookAtPostedMessages(bool (*see)(const MSG& msg, void* context), void* context)
{
    std::lock_guard<std::mutex> lock(g_queueMutex);
    for (const Queued& q : g_queue)
        if (q.wait || q.call || !see(q.msg, context))
            return;
}

void RemovePostedMessages(HWND hwnd, UINT msg, void (*drop)(const MSG& msg))
{
    std::vector<MSG> taken;
    {
        std::lock_guard<std::mutex> lock(g_queueMutex);
        for (auto it = g_queue.begin(); it != g_queue.end();) {
            if (!it->wait && !it->call && it->msg.hwnd == hwnd && it->msg.message == msg) {
                taken.push_back(it->msg);
                it = g_queue.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Called after the lock is released, in queue order, so drop may post messages.
    for (const MSG& m : taken)
        drop(m);
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    // The wake event of an Enqueue ends the wait, Drain returns without running anything, and Take
    // then looks again. A WM_QUIT taken here goes to the caller as FALSE and does not set g_quit.
    while (!Take(msg, hwnd, filterMin, filterMax, true)) {
        GetMessageScope scope;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL TranslateMessage(const MSG*)
{
    // Characters are produced with the key messages already.
    return FALSE;
}

LRESULT DispatchMessage(const MSG* msg)
{
    // QueueTimerForMessageLoop puts the timer's procedure in lParam; it is called directly and
    // needs no window.
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    if (!msg->hwnd)
        return 0;
    return DeliverMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void ProcessMessages()
{
    if (!IsGuiThread())
        return;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The cursor's position now, not when the message was made. x = 100, y = 50 gives 0x00320064; a
// negative coordinate, as on a screen to the left, has to be read back as a signed 16-bit half.
DWORD GetMessagePos()
{
    QPoint p = QCursor::pos();
    return MAKELONG(static_cast<WORD>(p.x()), static_cast<WORD>(p.y()));
}

// ---- Application ------------------------------------------------------------

void PlatformInit(int argc, char** argv)
{
    if (QCoreApplication::instance())
        return;
    SetProgramHeapBounds();
    // The application object keeps references to argc and argv.
    static int s_argc = argc;
    static char** s_argv = argv;
    static char s_name[] = "kesta";
    static char* s_default[] = {s_name, nullptr};
    if (s_argc <= 0 || !s_argv) {
        s_argc = 1;
        s_argv = s_default;
    }
    new QApplication(s_argc, s_argv);
    // The loop should end through WM_QUIT and its exit code, not because the last window closed.
    QApplication::setQuitOnLastWindowClosed(false);
#if defined(__SANITIZE_ADDRESS__)
    // The toolkit's pooled threads end by themselves when idle, detached: one
    // ending while the leak checker stops every thread can crash the checker.
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
#endif
    // Qt's own file and print dialogs speak the program's language.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), "qtbase", "_",
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    GuiDispatcher();
}

bool PlatformReady() { return QCoreApplication::instance() != nullptr; }

void CheckLeaksBeforeExit()
{
#if defined(__SANITIZE_ADDRESS__)
    // At exit the toolkit's own threads end detached while the checker stops
    // the world; here they all wait idle.
    __lsan_do_leak_check();
#endif
}

// A text without a translation comes back as source itself.
std::string PlatformDialogText(const char* context, const char* source)
{
    return Utf8ToGbk(QCoreApplication::translate(context, source).toStdString());
}

int RunMessageLoop()
{
    // A quit left from before would make every RunModalLoop return at once.
    g_quit = false;
    {
        std::lock_guard<std::mutex> lock(g_queueMutex);
        // Entries whose wake was spent while GetMessage owned the queue would otherwise lie there
        // until the next Enqueue.
        WakeLocked();
    }
    int code = QApplication::exec();
    if (g_quit)
        code = g_quitCode;
    g_quit = false;  // the quit is used up: later loops run again
    return code;
}

// done is asked before each wait, so a condition already met never blocks; later changes must come
// with a Qt event to be noticed. On a quit g_quit stays set, so enclosing modal loops unwind too.
bool RunModalLoop(const std::function<bool()>& done)
{
    EnterModalLevel();
    while (!done() && !g_quit)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    LeaveModalLevel();
    return !g_quit;
}
