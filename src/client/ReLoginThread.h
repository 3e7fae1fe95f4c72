// Rebuilds a lost pair of server links in the background. When both are
// logged in it tells the main frame, which takes them on the GUI thread.
#pragma once

#include "client/LinkSlot.h"
#include "foundation/UserMessages.h"
#include "foundation/MyThread.h"
#include "platform/WinTypes.h"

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

private:
    // False once the thread is stopped: tested before every step.
    bool Step() const { return m_running != 0; }

    LinkSlot links_;
    MyMutex lock_; // guards ready_ against the thread's end
    bool ready_ = false;
    HWND frame_;
    char userName_[16];
};
