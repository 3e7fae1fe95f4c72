/*
 * Routes socket events from one hidden window to the objects that own the sockets, and wraps the
 * blocking calls. A window message is queued, the queue is drained, and DispatchEvent looks the
 * handle up in the registry and calls the matching handler. CreateSocketWindow has to succeed
 * before Create or AsyncSelect can. Where both locks are needed, the socket lock is taken before
 * the registry lock; keep that order, or two threads can block each other.
 */
#include "foundation/ESock.h"

#include "foundation/MyThread.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

// A blocking connect gives up after this long, as the system's would.
constexpr int kConnectTimeoutMs = 20000;

struct SocketEvent {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

MyMutex& SocketMutex()
{
    static MyMutex mutex;
    return mutex;
}

std::atomic<int> g_lockEnabled{1};
ESockWnd* g_socketWindow = nullptr;
// The registry has a lock of its own that is always on and never held while a
// handler runs: worker threads (the local relay, the speed test) open and
// close sockets while the GUI thread looks them up for every event, also after
// the socket lock is switched off.
std::mutex g_registryMutex;
// The first g_registered entries are in use, without gaps; both change only under g_registryMutex.
ESock* g_registry[kMaxSockets];
int g_registered = 0;
SocketEvent g_events[kMaxSocketEvents];
int g_eventCount = 0;

class SocketLock : public MyLock {
public:
    // The switch is read once, when the lock is made, so turning it off does not affect a lock
    // already held.
    SocketLock() : MyLock(&SocketMutex(), g_lockEnabled.load()) {}
};

} // namespace

void EnableSocketLock() { g_lockEnabled = 1; }
void DisableSocketLock() { g_lockEnabled = 0; }
bool IsSocketLockEnabled() { return g_lockEnabled != 0; }

bool CreateSocketWindow()
{
    SocketLock lock;
    if (g_socketWindow)
        return true;
    auto* wnd = new ESockWnd;
    if (!wnd->Create(0, 0, 0, 0, 0, 0, nullptr)) {
        MessageBox(nullptr, u8"网络窗口初始化失败。  "_gbk.c_str(), u8"错误"_gbk.c_str(), MB_ICONERROR | MB_TOPMOST);
        delete wnd;
        return false;
    }
    // DestroySocketWindow deletes the object itself, so the window must not do so when it is
    // destroyed.
    wnd->m_deleteOnDestroy = 0;
    g_socketWindow = wnd;
    return true;
}

void DestroySocketWindow()
{
    SocketLock lock;
    delete g_socketWindow;
    g_socketWindow = nullptr;
}

ESockWnd* GetSocketWindow() { return g_socketWindow; }

LRESULT ESockWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_SOCKET_EVENT)
        return EWnd::WindowProc(msg, wParam, lParam);
    QueueSocketEvent(msg, wParam, lParam);
    DrainSocketEvents();
    return 0;
}

void QueueSocketEvent(UINT msg, WPARAM wParam, LPARAM lParam)
{
    SocketLock lock;
    // With 64 events pending, a new one is dropped and the sender is not told.
    if (g_eventCount < kMaxSocketEvents)
        g_events[g_eventCount++] = {msg, wParam, lParam};
}

void DrainSocketEvents()
{
    SocketLock lock;
    // Handlers may run nested message loops that queue and drain again, so
    // the queue is emptied before the first handler runs.
    SocketEvent pending[kMaxSocketEvents];
    const int count = g_eventCount;
    std::copy(g_events, g_events + count, pending);
    g_eventCount = 0;
    // The socket lock, when on, stays held while handlers run, and FromSocket takes it again on
    // the same thread, so the mutex has to allow that. An event whose socket an earlier handler
    // closed finds no owner and is skipped.
    for (int i = 0; i < count; ++i)
        if (pending[i].msg == WM_SOCKET_EVENT)
            ESock::DispatchEvent(static_cast<SOCKET>(pending[i].wParam), pending[i].lParam);
}

ESock::ESock() : m_hSocket(INVALID_SOCKET) {}

ESock::~ESock() { ESock::Close(); }

bool ESock::Create(ws::SockType type)
{
    SocketLock lock;
    std::lock_guard registry(g_registryMutex);
    if (!g_socketWindow || g_registered >= kMaxSockets)
        return false;
    const SOCKET s = ws::socket(type);
    if (s == INVALID_SOCKET)
        return false;
    m_hSocket = s;
    g_registry[g_registered++] = this;
    return true;
}

void ESock::Close()
{
    // Detach comes first, so the object has left the registry before the system can give the same
    // handle value to a new socket.
    const SOCKET s = Detach();
    if (s != INVALID_SOCKET)
        ws::closesocket(s);
}

SOCKET ESock::Detach()
{
    SocketLock lock;
    std::lock_guard registry(g_registryMutex);
    // The exchange lets one caller alone obtain the handle: if two threads close at once, the
    // second gets INVALID_SOCKET and closes nothing.
    const SOCKET s = m_hSocket.exchange(INVALID_SOCKET);
    if (s == INVALID_SOCKET)
        return s;
    ESock** end = g_registry + g_registered;
    ESock** at = std::find(g_registry, end, this);
    // A socket filled in by Accept was not registered, so not finding it is normal.
    if (at != end) {
        std::copy(at + 1, end, at);
        --g_registered;
    }
    return s;
}

bool ESock::Attach(SOCKET s)
{
    SocketLock lock;
    std::lock_guard registry(g_registryMutex);
    // On failure the handle is not taken over, and closing it remains the caller's task.
    if (s == INVALID_SOCKET || IsOpen() || g_registered >= kMaxSockets)
        return false;
    m_hSocket = s;
    g_registry[g_registered++] = this;
    return true;
}

// Resolves the host if needed, then connects through ConnectAddr. No lock is held here, so another
// thread can call Close during the lookup, and the IsOpen checks then end the loop.
bool ESock::Connect(const char* host, uint16_t port, uint32_t* address)
{
    uint32_t ip = ws::inet_addr(host);
    if (ip == ws::kAddrNone) {
        bool resolved = false;
        // After the first and second failed lookup there are up to 10 sleeps of 50 ms, 500 ms in
        // all; after the third there is none.
        for (int attempt = 0; attempt < 3 && IsOpen() && !resolved; ++attempt) {
            resolved = ws::ResolveIPv4(host, &ip);
            // Between attempts, wait a second in steps, ending early when closed.
            for (int wait = 0; !resolved && attempt < 2 && wait < 10 && IsOpen(); ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!IsOpen())
            return false;
        if (!resolved) {
            WSASetLastError(WSAEINVAL);
            return false;
        }
    }
    // Stored before connecting, so the caller has the address even when the connection fails.
    if (address)
        *address = ip;
    return ConnectAddr({ip, port});
}

bool ESock::ConnectAddr(const ws::SockAddr& address)
{
    return ws::connect(m_hSocket, address, kConnectTimeoutMs) != SOCKET_ERROR;
}

bool ESock::AsyncSelect(long events)
{
    SocketLock lock;
    if (!g_socketWindow)
        return false;
    return WSAAsyncSelect(m_hSocket, g_socketWindow->m_hWnd, WM_SOCKET_EVENT, events) != SOCKET_ERROR;
}

bool ESock::IOCtl(ws::IoCtl command, uint32_t* argument)
{
    return ws::ioctlsocket(m_hSocket, command, argument) != SOCKET_ERROR;
}

bool ESock::Accept(ESock& other, ws::SockAddr* address)
{
    const SOCKET s = ws::accept(m_hSocket, address);
    if (s == INVALID_SOCKET)
        return false;
    // Only the handle is set: until it is moved with Detach and Attach to a registered object,
    // FromSocket does not find it and no events reach it.
    other.m_hSocket = s;
    return true;
}

int ESock::Receive(void* buffer, int size, int flags) { return ws::recv(m_hSocket, buffer, size, flags); }

int ESock::Send(const void* data, int length, int flags) { return ws::send(m_hSocket, data, length, flags); }

int ESock::GetLastError() { return WSAGetLastError(); }

ESock* ESock::FromSocket(SOCKET s)
{
    SocketLock lock;
    std::lock_guard registry(g_registryMutex);
    for (int i = 0; i < g_registered; ++i)
        if (g_registry[i]->m_hSocket == s)
            return g_registry[i];
    return nullptr;
}

void ESock::DispatchEvent(SOCKET s, LPARAM lParam)
{
    if (s == 0 && lParam == 0)
        return;
    ESock* sock = FromSocket(s);
    if (!sock)
        return;
    int error = WSAGETSELECTERROR(lParam);
    switch (WSAGETSELECTEVENT(lParam)) {
    case FD_READ: {
        // An earlier handler may already have read the bytes this event announced. If two FD_READ
        // events are queued and the first handler reads everything, the second finds 0 waiting and
        // is skipped, unless there is an error to report.
        uint32_t waiting = 0;
        if (!sock->IOCtl(ws::IoCtl::BytesWaiting, &waiting))
            error = GetLastError();
        if (waiting > 0 || error != 0)
            sock->OnReceive(error);
        break;
    }
    case FD_WRITE: sock->OnSend(error); break;
    case FD_OOB: sock->OnOOB(error); break;
    case FD_ACCEPT: sock->OnAccept(error); break;
    case FD_CONNECT: sock->OnConnect(error); break;
    case FD_CLOSE: sock->OnClose(error); break;
    default: break;
    }
}
