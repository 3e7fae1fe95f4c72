#include "platform/FrameDraw.h"

#include "platform/qt/Dispatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

// The GUI thread's alone: no lock.
std::vector<TFrameDraw*> g_asked;
std::vector<TFrameDraw*>* g_running = nullptr;  // the frame under way, if any
FrameDrawStats g_stats;
bool g_clockArmed = false;

QElapsedTimer& Clock()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock;
}
qint64 g_lastFrame = -kFrameIntervalMs;

QTimer* FrameTimer()
{
    static QTimer* timer = [] {
        auto* t = new QTimer;
        t->moveToThread(QCoreApplication::instance()->thread());
        t->setSingleShot(true);
        t->setTimerType(Qt::PreciseTimer);
        // The frame goes behind what the queue already holds: keys and the
        // mouse that came with the tick are served before anything draws.
        QObject::connect(t, &QTimer::timeout, [] { PostToGui([] { RunFrameDraws(); }); });
        return t;
    }();
    return timer;
}

void ArmClock()
{
    if (g_clockArmed || !QCoreApplication::instance())
        return;
    g_clockArmed = true;
    const qint64 wait = std::clamp<qint64>(g_lastFrame + kFrameIntervalMs - Clock().elapsed(), 0, kFrameIntervalMs);
    FrameTimer()->start(static_cast<int>(wait));
}

void Forget(TFrameDraw* d)
{
    std::erase(g_asked, d);
    if (g_running)
        std::replace(g_running->begin(), g_running->end(), d, static_cast<TFrameDraw*>(nullptr));
}

}  // namespace

TFrameDraw::TFrameDraw(std::function<void()> draw) : draw_(std::move(draw)) {}

TFrameDraw::~TFrameDraw() { Forget(this); }

void TFrameDraw::Ask()
{
    if (asked_)
        return;
    asked_ = true;
    g_asked.push_back(this);
    ArmClock();
}

void TFrameDraw::Cancel()
{
    if (!asked_)
        return;
    asked_ = false;
    Forget(this);
}

void TFrameDraw::Flush()
{
    if (!asked_)
        return;
    Cancel();
    ++g_stats.drawings;
    draw_();
}

void RunFrameDraws()
{
    g_clockArmed = false;
    g_lastFrame = Clock().elapsed();
    if (g_asked.empty())
        return;
    // A drawing may ask again (for the next frame) or close a window whose
    // drawing is further down this list.
    std::vector<TFrameDraw*> running;
    running.swap(g_asked);
    std::vector<TFrameDraw*>* outer = g_running;
    g_running = &running;
    ++g_stats.frames;
    for (TFrameDraw*& d : running) {
        TFrameDraw* draw = d;
        if (!draw || !draw->asked_)
            continue;
        draw->asked_ = false;
        d = nullptr;
        ++g_stats.drawings;
        draw->draw_();
    }
    g_running = outer;
    if (!g_asked.empty())
        ArmClock();
}

FrameDrawStats GetFrameDrawStats() { return g_stats; }
