// Rebuilds a lost pair of server links in the background. When both are
// logged in it tells the main frame, which takes them on the GUI thread.
#pragma once

#include "client/LinkSlot.h"
#include "foundation/UserMessages.h"
#include "foundation/MyThread.h"
#include "platform/WinTypes.h"

#include <atomic>
#include <cstdint>

class TNormalClnt;


class ReLoginThread : public MyThread {
public:
    // frame: the window told of the result; userName: the 16-byte name the
    // real-time login sends.
    ReLoginThread(HWND frame, const char userName[16]);
    ~ReLoginThread() override;
    void Run() override;
    // Closes the sockets of the links still held, then stops the thread.
    void Cancel();
    // On the GUI thread after WM_USER+1709: the new links become the
    // process-wide pair, which the main frame has emptied before. False when
    // there is nothing ready or the places are taken.
    bool TakeLinks();
    // Cancels when the current step has run longer than its allowance
    // (.\SERVER.INI [Option] ReLoginStepTimeout, ms, default 5000); true
    // when it did. The main frame calls it from its timer.
    bool CancelIfStepOverdue(uint32_t nowTick);

private:
    // Starts the clock of the next step; false once the thread is stopped.
    bool Step();

    LinkSlot links_;
    MyMutex lock_; // guards ready_ against the thread's end
    bool ready_ = false;
    HWND frame_;
    char userName_[16];
    int stepTimeoutMs_;
    std::atomic<uint32_t> stepStarted_{0};
    std::atomic<bool> inStep_{false};
};
