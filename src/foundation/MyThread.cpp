#include "foundation/MyThread.h"

#include <atomic>
#include <system_error>
#include <thread>

struct MyThreadHandle {
    std::thread thread;
};

namespace {

std::atomic<unsigned> g_nextThreadId{1};

}  // namespace

MyThread::MyThread() : m_running(0), m_thread(nullptr), m_threadId(0) {}

MyThread::~MyThread()
{
    // The thread keeps running; only our hold on it goes, so that the
    // process is not ended for an unjoined thread.
    if (m_thread) {
        if (m_thread->thread.joinable())
            m_thread->thread.detach();
        delete m_thread;
    }
}

bool MyThread::Start()
{
    m_running = 1;
    if (m_thread)
        return false;  // one thread per object at a time
    auto* handle = new MyThreadHandle;
    try {
        handle->thread = std::thread([this] { ThreadProc(this); });
    } catch (const std::system_error&) {
        delete handle;
        return false;
    }
    m_thread = handle;
    m_threadId = g_nextThreadId++;
    return true;
}

void MyThread::Stop()
{
    if (!m_running)
        return;
    m_running = 0;
    Join();
}

void MyThread::Join()
{
    if (!m_thread)
        return;
    if (m_thread->thread.joinable()) {
        // A thread cannot wait for itself; it lets go instead.
        if (m_thread->thread.get_id() == std::this_thread::get_id())
            m_thread->thread.detach();
        else
            m_thread->thread.join();
    }
    delete m_thread;
    m_thread = nullptr;
}

unsigned MyThread::ThreadProc(void* param)
{
    if (!param)
        return 2;
    try {
        static_cast<MyThread*>(param)->Run();
    } catch (...) {
        return 1;
    }
    return 0;
}

MyLock::MyLock(MyMutex* mutex, int enable) : m_mutex(enable ? mutex : nullptr)
{
    if (m_mutex)
        m_mutex->Lock();
}

MyLock::~MyLock()
{
    if (m_mutex)
        m_mutex->Unlock();
}
