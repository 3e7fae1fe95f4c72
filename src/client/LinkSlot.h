// The pair of links that a worker thread is making. The worker owns them
// until it hands them to the GUI thread by message; the GUI thread only
// closes their sockets (to cut a blocking call), never deletes them.
#pragma once

#include "foundation/MyThread.h"

class TNormalClnt;

class LinkSlot {
public:
    LinkSlot() = default;
    ~LinkSlot() { DropAll(); }
    LinkSlot(const LinkSlot&) = delete;
    LinkSlot& operator=(const LinkSlot&) = delete;

    TNormalClnt* Normal() const { return normal_; }
    void* Real() const { return real_; }
    // A new request link in place of one still held.
    TNormalClnt* MakeNormal();
    void SetReal(void* link);
    // Closes the sockets of what is held; any thread.
    void CloseSockets();
    void DropNormal();
    void DropReal();
    void DropAll() { DropNormal(); DropReal(); }
    // Hands both links over; the slot is empty afterwards.
    void Take(TNormalClnt*& normal, void*& real);

private:
    MyMutex lock_;
    TNormalClnt* normal_ = nullptr;
    void* real_ = nullptr;
};
