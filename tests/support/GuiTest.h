// Tests that need windows: the application is created once per program, and
// the fixture can pump messages until something has happened.
#pragma once

#include "platform/App.h"
#include "platform/FrameDraw.h"
#include "platform/Gdi.h"
#include "platform/Win.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

// A window whose procedure logs what it gets and lets a test answer.
struct TestWindow {
    struct Entry {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        bool onGuiThread;
    };
    std::vector<Entry> log;
    // Return true with *result set to answer instead of DefWindowProc.
    std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> handler;
    HWND hwnd = nullptr;

    static LRESULT Proc(HWND h, UINT msg, WPARAM w, LPARAM l)
    {
        if (msg == WM_NCCREATE)
            SetWindowLongPtr(h, GWLP_USERDATA,
                             reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCT*>(l)->lpCreateParams));
        auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtr(h, GWLP_USERDATA));
        if (self) {
            self->log.push_back({msg, w, l, IsGuiThread()});
            LRESULT r = 0;
            if (self->handler && self->handler(h, msg, w, l, &r))
                return r;
        }
        return DefWindowProc(h, msg, w, l);
    }

    // A handler that fills what each WM_PAINT asks for with colour c.
    static auto FillsEachPaint(COLORREF c)
    {
        return [c](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* r) {
            if (msg != WM_PAINT)
                return false;
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            HBRUSH b = CreateSolidBrush(c);
            FillRect(dc, &ps.rcPaint, b);
            DeleteObject(b);
            EndPaint(h, &ps);
            *r = 0;
            return true;
        };
    }

    static LPCSTR ClassName()
    {
        static const bool registered = [] {
            WNDCLASS wc{};
            wc.style = CS_DBLCLKS;
            wc.lpfnWndProc = &TestWindow::Proc;
            wc.lpszClassName = "KtTestWindow";
            return RegisterClass(&wc) != 0;
        }();
        (void)registered;
        return "KtTestWindow";
    }

    HWND Create(DWORD style = WS_POPUP | WS_VISIBLE, int x = 0, int y = 0, int w = 200, int h = 100,
                HWND parent = nullptr, int id = 0)
    {
        hwnd = CreateWindowEx(0, ClassName(), "test", style, x, y, w, h, parent,
                              reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, this);
        return hwnd;
    }

    ~TestWindow()
    {
        if (IsWindow(hwnd))
            DestroyWindow(hwnd);
    }

    std::vector<UINT> Messages(UINT from = 0, UINT to = 0xFFFFFFFF) const
    {
        std::vector<UINT> out;
        for (const Entry& e : log)
            if (e.msg >= from && e.msg <= to)
                out.push_back(e.msg);
        return out;
    }

    int Count(UINT msg) const
    {
        int n = 0;
        for (const Entry& e : log)
            n += e.msg == msg;
        return n;
    }
};

class GuiTest : public ::testing::Test {
public:
    // The pointer is the whole program's: a suite starts with it where the
    // first suite found it, not over whatever the suite before clicked.
    static void SetUpTestSuite()
    {
        PlatformInit(0, nullptr);
        static const POINT start = [] {
            POINT p{};
            GetCursorPos(&p);
            return p;
        }();
        SetCursorPos(start.x, start.y);
    }

    // A sanitized test program runs two to three times slower, and slower again on a loaded
    // machine: a wait for a state gives it that much longer before it fails.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr int kWaitScale = 3;
#else
    static constexpr int kWaitScale = 1;
#endif

    // Runs messages until done() holds or the time runs out (timeoutMs, times kWaitScale);
    // returns done().
    static bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 3000)
    {
        return PumpWithin(done, timeoutMs * kWaitScale);
    }

    // Runs what is already posted, the drawings asked of the frame clock and
    // the paint every window under top still owes: what a reader of its pixels
    // waits for, reached at once. A window nobody invalidated is not painted.
    static void DrawPending(HWND top)
    {
        ProcessMessages();
        RunFrameDraws();
        RedrawWindow(top, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    }

    // Runs messages until none posted is left waiting: what was posted, and
    // what its handling posted in turn, has been handled. Live pushes that
    // come faster than a loaded machine handles them never leave the queue
    // empty: the wait ends after timeoutMs, and a test waits for the state it
    // reads.
    static void PumpPosted(int timeoutMs = 10000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        bool waiting = true;
        for (int turns = 0; waiting && turns < 10000 && std::chrono::steady_clock::now() < end; ++turns) {
            ProcessMessages();
            waiting = false;
            LookAtPostedMessages([](const MSG&, void* w) {
                *static_cast<bool*>(w) = true;
                return false;
            }, &waiting);
        }
    }

    // Runs messages until a timer of ms started now has fired times times: a
    // timer of that interval already running has had its turn meanwhile.
    static void PumpTimerTurns(UINT ms, int times = 2)
    {
        int fired = 0;  // outlives the window, whose end still reaches the handler
        TestWindow clock;
        clock.handler = [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT*) {
            fired += msg == WM_TIMER;
            return false;
        };
        clock.Create(WS_POPUP);
        SetTimer(clock.hwnd, 1, ms, nullptr);
        PumpUntil([&] { return fired >= times; }, 60000);
        KillTimer(clock.hwnd, 1);
    }

    // Runs messages for a while, whatever happens.
    static void PumpFor(int ms)
    {
        PumpWithin([] { return false; }, ms);
    }

    // A left click of the pointer itself at a client point of a window: the
    // press reaches whichever widget is under it, as a user's would.
    static void PointerClick(HWND window, int x, int y)
    {
        POINT p{x, y};
        ClientToScreen(window, &p);
        SetCursorPos(p.x, p.y);
        mouse_event(MOUSEEVENTF_MOVE, 0, 0, 0, 0);
        mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
        mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
        PumpPosted();
    }

private:
    static bool PumpWithin(const std::function<bool()>& done, int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            ProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};
