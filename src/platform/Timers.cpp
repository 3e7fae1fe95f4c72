#include "platform/Win.h"
#include "platform/qt/Dispatch.h"
#include "platform/qt/WinCore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimerEvent>

#include <algorithm>
#include <vector>

namespace {

struct TimerEntry {
    HWND hwnd;
    UINT_PTR id;
    TIMERPROC proc;
    int qtId;
};

// Timers fire on the GUI thread through Qt's timer events.
class TimerHost : public QObject {
public:
    std::vector<TimerEntry> timers;
    UINT_PTR nextFreeId = 0x7FF0;  // ids for timers without a window

protected:
    void timerEvent(QTimerEvent* e) override
    {
        auto it = std::find_if(timers.begin(), timers.end(), [&](const TimerEntry& t) { return t.qtId == e->timerId(); });
        if (it == timers.end())
            return;
        TimerEntry t = *it;
        if (QueueTimerForMessageLoop(t.hwnd, t.id, t.proc))
            return;
        if (t.proc)
            t.proc(t.hwnd, WM_TIMER, t.id, static_cast<DWORD>(Clock()));
        else if (t.hwnd)
            DeliverMessage(t.hwnd, WM_TIMER, t.id, 0);
    }

private:
    static qint64 Clock()
    {
        static QElapsedTimer c = [] { QElapsedTimer t; t.start(); return t; }();
        return c.elapsed();
    }
};

TimerHost& Host()
{
    static TimerHost* host = [] {
        auto* h = new TimerHost;
        h->moveToThread(QCoreApplication::instance()->thread());
        return h;
    }();
    return *host;
}

auto FindTimer(HWND hwnd, UINT_PTR id)
{
    auto& t = Host().timers;
    return std::find_if(t.begin(), t.end(), [&](const TimerEntry& e) { return e.hwnd == hwnd && e.id == id; });
}

}  // namespace

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    if (!IsGuiThread() || (hwnd && !IsWindow(hwnd)))
        return 0;
    TimerHost& host = Host();
    if (!hwnd) {
        // Without a window the id is ours to choose, unless an existing one is named.
        if (!id || FindTimer(nullptr, id) == host.timers.end())
            id = host.nextFreeId++;
    }
    int interval = static_cast<int>(std::max<UINT>(elapse, 10));
    auto it = FindTimer(hwnd, id);
    if (it != host.timers.end()) {
        host.killTimer(it->qtId);
        it->qtId = host.startTimer(interval);
        it->proc = proc;
        return id ? id : 1;
    }
    int qtId = host.startTimer(interval);
    if (!qtId)
        return 0;
    host.timers.push_back({hwnd, id, proc, qtId});
    return id ? id : 1;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    if (!IsGuiThread())
        return FALSE;
    TimerHost& host = Host();
    auto it = FindTimer(hwnd, id);
    if (it == host.timers.end())
        return FALSE;
    host.killTimer(it->qtId);
    host.timers.erase(it);
    DropQueuedTimer(hwnd, id);
    return TRUE;
}

void KillWindowTimers(HWND hwnd)
{
    if (!QCoreApplication::instance())
        return;
    TimerHost& host = Host();
    for (auto it = host.timers.begin(); it != host.timers.end();) {
        if (it->hwnd == hwnd) {
            host.killTimer(it->qtId);
            it = host.timers.erase(it);
        } else {
            ++it;
        }
    }
}
