// Measuring one quote server's response time with the server-time request,
// on a thread of its own per server.
#pragma once

#include "client/ServerList.h"
#include "foundation/UserMessages.h"
#include "foundation/MyThread.h"
#include "platform/WinTypes.h"

#include <memory>

class TNormalClnt;


// link holds a created socket (ESock::Create). Connects it to the entry the way the request link connects (relay and
// proxy as the user's settings say), sends count time requests pausing
// intervalMs between them, and returns the mean round trip in ms, or -1.
// The pause ends early when the link's socket is closed.
int MeasureServerDelay(TNormalClnt& link, const ServerEntry& entry, int count, int intervalMs);

class NetSpeedTestThread : public MyThread {
public:
    NetSpeedTestThread(HWND window, int index, const ServerEntry& entry);
    ~NetSpeedTestThread() override;
    // Closes the socket so that a blocking call ends, then waits.
    void Stop() override;
    void Run() override;

private:
    std::unique_ptr<TNormalClnt> link_;
    HWND window_;
    ServerEntry entry_;
    int index_;
};
