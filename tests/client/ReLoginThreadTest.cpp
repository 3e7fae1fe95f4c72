// The re-login thread against quote-sim, with a real-time link that logs in
// or not as a case asks: what is left in place when the thread ends.
#include "client/ReLoginThread.h"

#include "client/NormalClnt.h"
#include "client/ServerLinks.h"
#include "support/MessageRecorder.h"
#include "support/SimServerTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A stand-in real-time link: a counted object whose login a case decides.
std::atomic<int> g_created{0}, g_destroyed{0};
std::atomic<bool> g_loginSucceeds{true};
std::function<void()> g_duringLogin;

class ReLoginThreadTest : public SimServerTest {
protected:
    // Lets a case clear the running flag from the thread itself, the moment a
    // stop arrives between the real-time login and the swap.
    class Thread : public ReLoginThread {
    public:
        using ReLoginThread::ReLoginThread;
        void StopRequested() { m_running = 0; }
    };

    void SetUp() override
    {
        SimServerTest::SetUp();
        frame = posted.NewWindow();
        g_created = g_destroyed = 0;
        g_loginSucceeds = true;
        g_duringLogin = nullptr;
        RealLinkOps ops;
        ops.create = []() -> void* {
            ++g_created;
            return new int(0);
        };
        ops.connectAndLogin = [](void*, const char*) {
            if (g_duringLogin)
                g_duringLogin();
            return g_loginSucceeds.load();
        };
        ops.close = [](void*) {};
        ops.destroy = [](void* link) {
            ++g_destroyed;
            delete static_cast<int*>(link);
        };
        SetRealLinkOps(ops);
        ASSERT_NO_FATAL_FAILURE(StartServer());
    }

    void TearDown() override
    {
        SetRealLinkOps(RealLinkOps{});
        SimServerTest::TearDown();
    }

    // Runs the thread to its end; the message it posted.
    UINT RunToEnd(Thread& t)
    {
        t.Start();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            for (const ReceivedMessage& m : posted.Log())
                if (m.window == frame && (m.message == WM_USER_LOGGED_IN || m.message == WM_USER_LOGIN_FAILED))
                    return m.message;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return 0;
    }

    // The thread has ended without handing anything to the frame.
    static void ExpectNoLinkTaken(Thread& t)
    {
        t.Stop();
        EXPECT_FALSE(t.TakeLinks());
        EXPECT_EQ(g_pNormalClnt, nullptr);
        EXPECT_EQ(g_pRealDataClnt, nullptr);
    }

    static constexpr char kUser[16] = "alice";
    MessageRecorder posted;
    HWND frame = nullptr;
};

TEST_F(ReLoginThreadTest, AFailedRealTimeLoginLeavesNeitherLink)
{
    g_loginSucceeds = false;
    {
        Thread t(frame, kUser);
        EXPECT_EQ(RunToEnd(t), WM_USER_LOGIN_FAILED);
        ExpectNoLinkTaken(t);
        EXPECT_EQ(g_destroyed, 1) << "the real-time link is let go at once";
    }
    EXPECT_EQ(server->GetStats().logins, 1) << "the request link had logged in";
}

TEST_F(ReLoginThreadTest, AStopBeforeTheSwapLeavesBothLinksWithTheThread)
{
    Thread* running = nullptr;
    g_duringLogin = [&] { running->StopRequested(); };
    {
        Thread t(frame, kUser);
        running = &t;
        EXPECT_EQ(RunToEnd(t), WM_USER_LOGIN_FAILED);
        ExpectNoLinkTaken(t);
        EXPECT_EQ(g_destroyed, 0) << "still held by the thread";
    }
    EXPECT_EQ(g_created, 1);
    EXPECT_EQ(g_destroyed, 1) << "deleted with the thread";
}

TEST_F(ReLoginThreadTest, BothLoginsGiveTheFrameBothLinks)
{
    Thread t(frame, kUser);
    EXPECT_EQ(RunToEnd(t), WM_USER_LOGGED_IN);
    t.Stop();
    ASSERT_TRUE(t.TakeLinks());
    EXPECT_NE(g_pNormalClnt, nullptr);
    EXPECT_NE(g_pRealDataClnt, nullptr);
    EXPECT_TRUE(g_pNormalClnt->IsAsynchronous());
    delete g_pNormalClnt;
    g_pNormalClnt = nullptr;
    GetRealLinkOps().destroy(g_pRealDataClnt);
    g_pRealDataClnt = nullptr;
}

} // namespace
