// TCP sockets of the two server links: used blocking by the login threads,
// then asynchronously, with events arriving as window message 883 on one
// hidden window and handed to the socket objects on the GUI thread.
#pragma once

#include "foundation/EWnd.h"
#include "platform/Socket.h"

#include <atomic>

constexpr UINT WM_SOCKET_EVENT = 883;
constexpr int kMaxSockets = 64;
constexpr int kMaxSocketEvents = 64;

class ESock {
public:
    ESock();
    // Closes the socket when one is open.
    virtual ~ESock();
    ESock(const ESock&) = delete;
    ESock& operator=(const ESock&) = delete;

    // Accepts a connection into other (which is not registered).
    virtual bool Accept(ESock& other, ws::SockAddr* address);
    // Unregisters and closes; safe from any thread.
    virtual void Close();
    // Hands the open socket over to another object: Detach unregisters it
    // without closing (INVALID_SOCKET when none), Attach registers it here.
    SOCKET Detach();
    bool Attach(SOCKET s);
    virtual int Receive(void* buffer, int size, int flags = 0);
    virtual int Send(const void* data, int length, int flags = 0);
    virtual void OnReceive(int error) = 0;
    virtual void OnSend(int error) = 0;
    virtual void OnOOB(int error) = 0;
    virtual void OnAccept(int error) = 0;
    virtual void OnConnect(int error) = 0;
    virtual void OnClose(int error) = 0;

    // Fails without the socket window or with 64 sockets registered.
    bool Create(ws::SockType type = ws::SockType::Stream);
    // A dotted address, or a host name looked up at most 3 times while the
    // socket stays open (WSAEINVAL when it does not resolve). Stores the IPv4
    // address reached when asked.
    bool Connect(const char* host, uint16_t port, uint32_t* address = nullptr);
    bool ConnectAddr(const ws::SockAddr& address);
    // Asks for window message 883 on the socket window for the events.
    bool AsyncSelect(long events);
    bool IOCtl(ws::IoCtl command, uint32_t* argument);
    static int GetLastError();
    // The registered object with that handle, or null.
    static ESock* FromSocket(SOCKET s);
    // Hands one event (lParam: event in the low word, error in the high) to
    // the object that owns the socket.
    static void DispatchEvent(SOCKET s, LPARAM lParam);

    SOCKET Handle() const { return m_hSocket; }
    bool IsOpen() const { return m_hSocket != INVALID_SOCKET; }

protected:
    std::atomic<SOCKET> m_hSocket;
};

// The hidden window that receives the socket events.
class ESockWnd : public EWnd {
public:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

// Creates the one socket window (the main frame does so while it is made);
// tells the user when that fails. True when the window exists.
bool CreateSocketWindow();
// Destroys the socket window at exit.
void DestroySocketWindow();
ESockWnd* GetSocketWindow();

// Whether the socket layer's lock is taken: on at start, off while the
// request link is asynchronous (all events then arrive on the GUI thread).
void EnableSocketLock();
void DisableSocketLock();
bool IsSocketLockEnabled();

// Queues an event (at most 64 pending; the rest are dropped) and hands every
// queued socket event to its object.
void QueueSocketEvent(UINT msg, WPARAM wParam, LPARAM lParam);
void DrainSocketEvents();
