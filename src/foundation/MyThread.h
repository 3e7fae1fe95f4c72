// The base of the worker threads, and a re-entrant lock with a scoped guard
// that can be told not to lock.
#pragma once

#include <mutex>

struct MyThreadHandle;

class MyThread {
public:
    MyThread();
    // Neither stops the thread nor waits for it: owners call Stop first.
    virtual ~MyThread();
    MyThread(const MyThread&) = delete;
    MyThread& operator=(const MyThread&) = delete;

    // Sets the running flag and starts Run on a new thread; false when no
    // thread could be made (the flag stays set).
    virtual bool Start();
    // Clears the running flag and waits for the thread; nothing when not running.
    virtual void Stop();
    virtual void Run() = 0;

    // Waits for the thread to end and lets go of it.
    void Join();
    // The thread's routine: 2 without an object, 1 when Run threw, else 0.
    static unsigned ThreadProc(void* param);

    bool IsRunning() const { return m_running != 0; }
    unsigned ThreadId() const { return m_threadId; }

protected:
    volatile int m_running;  // Run checks it between its steps
    MyThreadHandle* m_thread;
    unsigned m_threadId;
};

// A critical section: the thread that holds it may enter it again.
class MyMutex {
public:
    MyMutex() = default;
    virtual ~MyMutex() = default;
    MyMutex(const MyMutex&) = delete;
    MyMutex& operator=(const MyMutex&) = delete;

    void Lock() { m_cs.lock(); }
    void Unlock() { m_cs.unlock(); }

private:
    std::recursive_mutex m_cs;
};

// Holds a MyMutex for its lifetime, or nothing at all when built with enable 0,
// so one code path serves both the locked and the unlocked mode.
class MyLock {
public:
    MyLock(MyMutex* mutex, int enable);
    virtual ~MyLock();
    MyLock(const MyLock&) = delete;
    MyLock& operator=(const MyLock&) = delete;

private:
    MyMutex* m_mutex;
};
