#include "foundation/MyThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

class StepThread : public MyThread {
public:
    std::atomic<int> steps{0};
    bool throwIt = false;
    void Run() override
    {
        if (throwIt)
            throw std::runtime_error("failed");
        // Works until told to stop, as the login threads do.
        while (IsRunning() && steps < 100000) {
            ++steps;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
};

TEST(MyThread, StartRunsUntilStopWaitsForTheEnd)
{
    StepThread t;
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(t.ThreadId(), 0u);
    ASSERT_TRUE(t.Start());
    EXPECT_TRUE(t.IsRunning());
    EXPECT_NE(t.ThreadId(), 0u);
    while (t.steps < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    t.Stop();
    EXPECT_FALSE(t.IsRunning());
    int after = t.steps;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(t.steps, after);  // the thread has ended
    t.Stop();  // a second Stop does nothing
    // The object can run again once stopped.
    ASSERT_TRUE(t.Start());
    t.Stop();
}

TEST(MyThread, StopWithoutStartDoesNothing)
{
    StepThread t;
    t.Stop();
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(t.steps, 0);
}

TEST(MyThread, ThreadProcReportsHowRunEnded)
{
    EXPECT_EQ(MyThread::ThreadProc(nullptr), 2u);
    StepThread ok;
    EXPECT_EQ(MyThread::ThreadProc(&ok), 0u);  // not running: returns at once
    StepThread bad;
    bad.throwIt = true;
    EXPECT_EQ(MyThread::ThreadProc(&bad), 1u);
    // A throwing Run on its own thread ends quietly.
    ASSERT_TRUE(bad.Start());
    bad.Stop();
}

TEST(MyLock, LocksReentrantlyOrNotAtAll)
{
    MyMutex m;
    std::atomic<bool> otherGotIt{false};
    std::thread other;
    {
        MyLock outer(&m, 1);
        {
            MyLock inner(&m, 1);  // the holder may enter again
        }
        {
            MyLock off(&m, 0);  // leaves nothing on its way out
        }
        other = std::thread([&] {
            MyLock lock(&m, 1);
            otherGotIt = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(otherGotIt);
    }
    other.join();
    EXPECT_TRUE(otherGotIt);

    // Disabled, it does not wait for a mutex another thread holds.
    std::atomic<bool> release{false};
    std::atomic<bool> held{false};
    std::thread holder([&] {
        MyLock lock(&m, 1);
        held = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!held)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto start = std::chrono::steady_clock::now();
    {
        MyLock off(&m, 0);
    }
    // A lock that waited would wait for good: the limit only has to leave room for a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    release = true;
    holder.join();
}

}  // namespace
