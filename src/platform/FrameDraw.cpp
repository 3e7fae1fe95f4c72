#include "platform/FrameDraw.h"

#include "platform/App.h"

#include "platform/qt/Dispatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

// The GUI thread's alone: no lock.
std::vector<TFrameDraw*> g_asked;
std::vector<TFrameDraw*>* g_running = nullptr;  // what RunFrameDraws runs, if it runs
// The clock's frame under way: its drawings run one per turn of the loop.
std::vector<TFrameDraw*> g_frame;
size_t g_frameNext = 0;
bool g_frameOn = false;
// The frame's next drawing gave way to waiting input already.
bool g_gaveWay = false;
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

void StepFrame();

QTimer* FrameTimer()
{
    static QTimer* timer = [] {
        auto* t = new QTimer;
        t->moveToThread(QCoreApplication::instance()->thread());
        t->setSingleShot(true);
        t->setTimerType(Qt::PreciseTimer);
        // The frame goes behind what the queue already holds: keys and the
        // mouse that came with the tick are served before anything draws.
        QObject::connect(t, &QTimer::timeout, [] { PostToGui(StepFrame); });
        return t;
    }();
    return timer;
}

// A frame under way arms the clock as it ends.
void ArmClock()
{
    if (g_clockArmed || g_frameOn || !QCoreApplication::instance())
        return;
    g_clockArmed = true;
    const qint64 wait = std::clamp<qint64>(g_lastFrame + kFrameIntervalMs - Clock().elapsed(), 0, kFrameIntervalMs);
    FrameTimer()->start(static_cast<int>(wait));
}

void Forget(TFrameDraw* d)
{
    std::erase(g_asked, d);
    std::replace(g_frame.begin(), g_frame.end(), d, static_cast<TFrameDraw*>(nullptr));
    if (g_running)
        std::replace(g_running->begin(), g_running->end(), d, static_cast<TFrameDraw*>(nullptr));
}

// One drawing of the clock's frame, the frame begun when none is under
// way; the next drawing waits behind what came meanwhile, so a key that
// arrives during a frame waits for one window's drawing at most, and one
// already waiting when a drawing is due waits for none.
void StepFrame()
{
    if (!g_frameOn) {
        g_clockArmed = false;
        g_lastFrame = Clock().elapsed();
        if (g_asked.empty())
            return;
        g_frame.clear();
        g_frame.swap(g_asked);
        g_frameNext = 0;
        g_frameOn = true;
        g_gaveWay = false;
        ++g_stats.frames;
    }
    // A key or the mouse that came meanwhile goes first: the drawing goes
    // behind it, once, so that steady input never starves the frame.
    if (!g_gaveWay && InputWaiting()) {
        g_gaveWay = true;
        PostToGui(StepFrame);
        return;
    }
    g_gaveWay = false;
    while (g_frameNext < g_frame.size()) {
        TFrameDraw* d = g_frame[g_frameNext++];
        if (d && d->Asked()) {
            d->Flush();
            break;
        }
    }
    if (g_frameNext < g_frame.size()) {
        PostToGui(StepFrame);
        return;
    }
    g_frameOn = false;
    g_frame.clear();
    if (!g_asked.empty())
        ArmClock();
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
    // What a frame of the clock has left joins this one.
    std::vector<TFrameDraw*> running;
    if (g_frameOn) {
        running.assign(g_frame.begin() + std::ptrdiff_t(g_frameNext), g_frame.end());
        g_frame.clear();
        g_frameOn = false;
    }
    running.insert(running.end(), g_asked.begin(), g_asked.end());
    g_asked.clear();
    if (std::find_if(running.begin(), running.end(), [](TFrameDraw* d) { return d != nullptr; }) == running.end())
        return;
    // A drawing may ask again (for the next frame) or close a window whose
    // drawing is further down this list.
    std::vector<TFrameDraw*>* outer = g_running;
    g_running = &running;
    ++g_stats.frames;
    for (TFrameDraw*& d : running) {
        TFrameDraw* draw = d;
        d = nullptr;
        if (draw)
            draw->Flush();
    }
    g_running = outer;
    if (!g_asked.empty())
        ArmClock();
}

FrameDrawStats GetFrameDrawStats() { return g_stats; }
