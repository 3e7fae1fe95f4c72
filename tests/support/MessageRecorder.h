// Real windows standing in for the main frame, the login dialog and the views:
// the link's messages are recorded as the GUI thread's procedures get them.
#pragma once

#include "support/GuiTest.h"

#include <functional>
#include <memory>
#include <vector>

struct ReceivedMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool onGuiThread;
};

class MessageRecorder {
public:
    MessageRecorder() = default;
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    // A new window whose messages from WM_USER on are logged here.
    HWND NewWindow()
    {
        windows_.push_back(std::make_unique<TestWindow>());
        windows_.back()->handler = [this](HWND h, UINT msg, WPARAM w, LPARAM l, LRESULT*) {
            if (msg >= WM_USER) {
                log_.push_back({h, msg, w, l, IsGuiThread()});
                if (onMessage)
                    onMessage(log_.back());
            }
            return false;
        };
        return windows_.back()->Create(WS_POPUP);
    }

    // What has arrived, once the messages already queued have been handled.
    const std::vector<ReceivedMessage>& Log()
    {
        for (int i = 0; i < 3; ++i)
            ProcessMessages();
        return log_;
    }

    int Count(HWND window, UINT message, WPARAM wParam)
    {
        int n = 0;
        for (const ReceivedMessage& m : Log())
            n += m.window == window && m.message == message && m.wParam == wParam;
        return n;
    }

    // True when every message was handled on the GUI thread.
    bool AllOnGuiThread()
    {
        for (const ReceivedMessage& m : Log())
            if (!m.onGuiThread)
                return false;
        return true;
    }

    void Clear()
    {
        Log();
        log_.clear();
    }

    // Called as each message arrives, e.g. to copy what a sent message points to.
    std::function<void(const ReceivedMessage&)> onMessage;

private:
    std::vector<ReceivedMessage> log_;
    std::vector<std::unique_ptr<TestWindow>> windows_;
};
