/*
 * Gives Winsock-style calls over native sockets: handles map to descriptors in a locked table,
 * errno values become WSA codes kept per thread, and readiness can arrive as window messages. A
 * call that does I/O finds its Entry and holds a share of it while it works, so closesocket on
 * another thread can't pull the descriptor away. WSAAsyncSelect sets up Qt notifiers that switch
 * themselves off when they fire; recv, accept or a send that would block switches them on again.
 * g_mutex guards the handle table, while g_async has no lock and must be touched on the GUI thread
 * only.
 */
#include "platform/Socket.h"

#include "platform/Win.h"
#include "platform/qt/Dispatch.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

// One open socket. The descriptor is closed when the last user lets go, so a
// thread still inside a call never meets a reused descriptor.
struct Entry {
    explicit Entry(int f) : fd(f) {}
    ~Entry() { ::close(fd); }
    const int fd;
    // Set once by closesocket. Wait and Checked read it to tell a local close from a network
    // event.
    std::atomic<bool> closed{false};
    // The mode the caller asked for, which may differ from the descriptor's: a blocking connect
    // sets O_NONBLOCK for a while and leaves this false.
    std::atomic<bool> nonBlocking{false};
    std::atomic<bool> async{false};       // reports through WSAAsyncSelect
    std::atomic<bool> connecting{false};  // a non-blocking connect under way
};

// Guards g_sockets and g_nextHandle. It is held only for table work, not during a socket call that
// may block.
std::mutex g_mutex;
std::unordered_map<SOCKET, std::shared_ptr<Entry>> g_sockets;
SOCKET g_nextHandle = 1;
// Each thread sees its own last error. A call that succeeds doesn't clear it, so it means
// something only after a failure.
thread_local int t_lastError = 0;

// Returns SOCKET_ERROR so that a caller can record the error and return in one statement.
int Fail(int error)
{
    t_lastError = error;
    return SOCKET_ERROR;
}

int ErrnoToWsa(int e, bool nonBlocking)
{
    switch (e) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
        // A blocking socket only meets this when its time-out ran out.
        return nonBlocking ? WSAEWOULDBLOCK : WSAETIMEDOUT;
    // Winsock reports a non-blocking connect under way as WSAEWOULDBLOCK, and callers test for
    // that.
    case EINPROGRESS: return WSAEWOULDBLOCK;
    case EALREADY: return WSAEINPROGRESS;
    case EINTR: return WSAEINTR;
    case EACCES: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EMFILE: case ENFILE: return WSAEMFILE;
    case EBADF: case ENOTSOCK: return WSAENOTSOCK;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ECONNABORTED: return WSAECONNABORTED;
    // EPIPE comes from sending on a connection already shut down; callers see it as a reset.
    case ECONNRESET: case EPIPE: return WSAECONNRESET;
    case ENOBUFS: case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTUNREACH: case EHOSTDOWN: return WSAEHOSTUNREACH;
    default: return WSAEINVAL;
    }
}

// Reads errno, so it must come straight after the failed call, before anything else can change it.
int FailErrno(const Entry& e) { return Fail(ErrnoToWsa(errno, e.nonBlocking)); }

// The returned share keeps the descriptor open even if the handle is closed meanwhile. On null the
// last error is already set, so callers just return their failure value.
std::shared_ptr<Entry> Find(SOCKET s)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_sockets.find(s);
    if (it == g_sockets.end()) {
        t_lastError = WSAENOTSOCK;
        return nullptr;
    }
    return it->second;
}

// The address is already in network byte order and is copied as it is; only the port is swapped.
// Ours does the reverse.
sockaddr_in Native(const ws::SockAddr& a)
{
    sockaddr_in n{};
    n.sin_family = AF_INET;
    n.sin_addr.s_addr = a.ip;
    n.sin_port = htons(a.port);
    return n;
}

ws::SockAddr Ours(const sockaddr_in& n)
{
    ws::SockAddr a;
    a.ip = n.sin_addr.s_addr;
    a.port = ntohs(n.sin_port);
    return a;
}

int NativeFlags(int flags)
{
    // Without MSG_NOSIGNAL, sending to a peer that has gone would raise SIGPIPE and by default end
    // the process; with it the call fails with EPIPE.
    int native = MSG_NOSIGNAL;
    if (flags & 1)
        native |= MSG_OOB;
    if (flags & 2)
        native |= MSG_PEEK;
    return native;
}

// Waits for events in slices, so that a socket closed by another thread ends
// the wait at once: 1 ready, 0 timed out, SOCKET_ERROR when closed or failed.
int Wait(Entry& e, short events, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    // A negative time-out means no limit, and the deadline is then not looked at.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        if (e.closed)
            return Fail(WSAENOTSOCK);
        // A close is noticed after 50 ms at the latest, even if poll isn't woken by it. A time-out
        // of 120 ms is waited out in slices of about 50, 50 and 20.
        int slice = 50;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return 0;
            slice = static_cast<int>(std::min<long long>(slice, left));
        }
        pollfd p{e.fd, events, 0};
        const int r = ::poll(&p, 1, slice);
        // Tested before the poll result, because the shutdown in closesocket makes the descriptor
        // look ready.
        if (e.closed)
            return Fail(WSAENOTSOCK);
        // Errors and hang-ups also count as ready, so 1 means that the next call won't have to
        // wait, not that it will succeed.
        if (r > 0)
            return 1;
        // A signal only ends the slice; the loop works out the time left and goes on.
        if (r < 0 && errno != EINTR)
            return FailErrno(e);
    }
}

bool SetNonBlocking(int fd, bool on)
{
    // The other status flags are read first and kept.
    const int flags = ::fcntl(fd, F_GETFL, 0);
    return flags >= 0 && ::fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0;
}

// Takes over the descriptor, which the new Entry closes. Handles come from a counter rather than
// the descriptor, so a stale handle doesn't soon name a new socket, though the system reuses
// descriptors at once.
SOCKET Register(int fd)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const SOCKET handle = g_nextHandle++;
    // The counter skips INVALID_SOCKET, which callers read as failure, and starts over at 1, so 0
    // isn't given out either.
    if (g_nextHandle == INVALID_SOCKET)
        g_nextHandle = 1;
    g_sockets.emplace(handle, std::make_shared<Entry>(fd));
    return handle;
}

// Runs a call that may fail; a failure after another thread closed the socket
// reports the socket as gone rather than whatever the wake-up looked like.
template <typename Call>
int Checked(Entry& e, Call call)
{
    const int r = call();
    // Applies to a successful result too: the shutdown in closesocket makes a waiting recv return
    // 0, which would otherwise pass for the peer ending the connection.
    if (e.closed)
        return Fail(WSAENOTSOCK);
    return r < 0 ? FailErrno(e) : r;
}

// ---- Notifications through window messages (GUI thread only) ----------------

struct AsyncState {
    std::shared_ptr<Entry> entry;  // keeps the descriptor while notifiers watch it
    HWND hwnd = nullptr;
    UINT msg = 0;
    long events = 0;
    // Declared after entry and so destroyed before it: the notifiers are gone by the time the
    // descriptor can close.
    std::unique_ptr<QSocketNotifier> read, write;
    bool closed = false;  // FD_CLOSE went out
};

std::unordered_map<SOCKET, AsyncState> g_async;

// On the GUI thread fn runs before this returns, elsewhere at some later time. The socket may be
// closed in between, so what is passed here looks its handle up again or checks the Entry's closed
// flag.
void OnGuiThread(std::function<void()> fn)
{
    if (IsGuiThread())
        fn();
    else
        PostToGui(std::move(fn));
}

// The message carries the socket as its first parameter, and the event and error packed into the
// second. Events that weren't asked for are dropped here, so callers needn't check.
void Notify(const AsyncState& st, SOCKET s, long event, int error)
{
    if (st.events & event)
        PostMessage(st.hwnd, st.msg, s, WSAMAKESELECTREPLY(static_cast<WORD>(event), static_cast<WORD>(error)));
}

// One readable signal can mean a waiting connection, data, or the end of the stream; this finds
// out which and posts the matching event.
void OnReadable(SOCKET s)
{
    auto it = g_async.find(s);
    if (it == g_async.end())
        return;
    AsyncState& st = it->second;
    // The notifier fires for as long as data waits, so left on it would flood the window with
    // messages until the program reads.
    st.read->setEnabled(false);
    const int fd = st.entry->fd;
    int listening = 0;
    socklen_t len = sizeof(listening);
    // Must come before the recv below, which fails on a listening socket and would be taken for a
    // close.
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) == 0 && listening) {
        Notify(st, s, FD_ACCEPT, 0);
        return;
    }
    char c;
    // Peeking leaves the byte for the program's own recv, and MSG_DONTWAIT keeps the GUI thread
    // from blocking.
    const ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) {
        Notify(st, s, FD_READ, 0);  // again after the next recv
        return;
    }
    // Nothing was there after all. No message goes out, so no recv would switch the notifier on
    // again; it is done here.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        st.read->setEnabled(true);
        return;
    }
    // An ended stream stays readable for good. This mark keeps Select and RearmRead from switching
    // the notifier on again, so FD_CLOSE goes out once.
    st.closed = true;
    Notify(st, s, FD_CLOSE, n == 0 ? 0 : ErrnoToWsa(errno, true));
}

void OnWritable(SOCKET s)
{
    auto it = g_async.find(s);
    if (it == g_async.end())
        return;
    AsyncState& st = it->second;
    st.write->setEnabled(false);
    // Taking the flag and clearing it in one step reports each connect once. Its FD_CONNECT is
    // posted ahead of the first FD_WRITE, and a failed connect gets no FD_WRITE.
    if (st.entry->connecting.exchange(false)) {
        int error = 0;
        socklen_t len = sizeof(error);
        ::getsockopt(st.entry->fd, SOL_SOCKET, SO_ERROR, &error, &len);
        Notify(st, s, FD_CONNECT, error ? ErrnoToWsa(error, true) : 0);
        if (error)
            return;
    }
    Notify(st, s, FD_WRITE, 0);  // again after a send that would block
}

void Select(SOCKET s, std::shared_ptr<Entry> entry, HWND hwnd, UINT msg, long events)
{
    // A null window or no events ends the notifications. The closed test covers a request queued
    // by another thread: if the GUI thread closes the socket first, its erase has already run, and
    // a record made now would keep the descriptor open.
    if (!hwnd || events == 0 || entry->closed) {
        g_async.erase(s);
        return;
    }
    AsyncState& st = g_async[s];
    st.entry = std::move(entry);
    st.hwnd = hwnd;
    st.msg = msg;
    st.events = events;
    // A repeated call keeps the notifiers and changes only the window, message and events.
    if (!st.read) {
        st.read = std::make_unique<QSocketNotifier>(st.entry->fd, QSocketNotifier::Read);
        st.write = std::make_unique<QSocketNotifier>(st.entry->fd, QSocketNotifier::Write);
        // The lambdas hold the handle, not a reference into g_async, so a record that has been
        // erased is simply not found.
        QObject::connect(st.read.get(), &QSocketNotifier::activated, [s] { OnReadable(s); });
        QObject::connect(st.write.get(), &QSocketNotifier::activated, [s] { OnWritable(s); });
    }
    st.read->setEnabled(!st.closed && (events & (FD_READ | FD_CLOSE | FD_ACCEPT)));
    // Switched on again at each selection, so a socket that is writable now reports FD_WRITE once
    // more.
    st.write->setEnabled(events & (FD_WRITE | FD_CONNECT));
}

// A receive or accept asks for the next FD_READ or FD_ACCEPT.
void RearmRead(const Entry& e, SOCKET s)
{
    if (!e.async)
        return;
    OnGuiThread([s] {
        auto it = g_async.find(s);
        // Looked up again because this may run after the socket was closed or its events changed.
        if (it != g_async.end() && !it->second.closed && (it->second.events & (FD_READ | FD_CLOSE | FD_ACCEPT)))
            it->second.read->setEnabled(true);
    });
}

// A send that would block asks for the next FD_WRITE.
void RearmWrite(const Entry& e, SOCKET s)
{
    if (!e.async)
        return;
    OnGuiThread([s] {
        auto it = g_async.find(s);
        if (it != g_async.end() && (it->second.events & FD_WRITE))
            it->second.write->setEnabled(true);
    });
}

} // namespace

// Makes the socket non-blocking, and leaves it so even when the call only ends the notifications.
// From another thread it returns before the notifiers exist, so success means that the request was
// accepted.
int WSAAsyncSelect(SOCKET s, HWND hwnd, UINT msg, long events)
{
    auto e = Find(s);
    if (!e)
        return SOCKET_ERROR;
    if (hwnd && !IsWindow(hwnd))
        return Fail(WSAEINVAL);
    if (!SetNonBlocking(e->fd, true))
        return FailErrno(*e);
    e->nonBlocking = true;
    e->async = hwnd && events != 0;
    OnGuiThread([s, e, hwnd, msg, events] { Select(s, e, hwnd, msg, events); });
    return 0;
}

int WSAGetLastError() { return t_lastError; }
void WSASetLastError(int error) { t_lastError = error; }
// Native sockets need no start-up or clean-up, so both just report success.
int WSAStartup(uint16_t) { return 0; }
int WSACleanup() { return 0; }

namespace ws {

SOCKET socket(SockType type)
{
    // SOCK_CLOEXEC keeps programs started by this process from inheriting the socket and holding
    // it open.
    const int fd = ::socket(AF_INET, (type == SockType::Stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        t_lastError = ErrnoToWsa(errno, false);
        return INVALID_SOCKET;
    }
    return Register(fd);
}

int closesocket(SOCKET s)
{
    std::shared_ptr<Entry> e;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_sockets.find(s);
        if (it == g_sockets.end())
            return Fail(WSAENOTSOCK);
        // Taken out under the lock, so of two threads closing the same handle one gets the Entry
        // and the other WSAENOTSOCK.
        e = std::move(it->second);
        g_sockets.erase(it);
    }
    // Wakes threads blocked in this socket; the descriptor closes with the last user.
    e->closed = true;
    ::shutdown(e->fd, SHUT_RDWR);
    // The notification record holds a share of the Entry, so the descriptor stays open until this
    // erase has run on the GUI thread.
    if (e->async)
        OnGuiThread([s] { g_async.erase(s); });
    return 0;
}

int shutdown(SOCKET s, int how)
{
    auto e = Find(s);
    if (!e)
        return SOCKET_ERROR;
    const int native = how == SD_RECEIVE ? SHUT_RD : how == SD_SEND ? SHUT_WR : SHUT_RDWR;
    return ::shutdown(e->fd, native) == 0 ? 0 : FailErrno(*e);
}

int setsockopt(SOCKET s, SockOpt option, int value)
{
    auto e = Find(s);
    if (!e)
        return SOCKET_ERROR;
    int level = SOL_SOCKET, name = 0;
    // Time-outs come in milliseconds and are split into seconds and microseconds: 1500 gives 1 and
    // 500000. Zero means no time-out.
    timeval tv{value / 1000, (value % 1000) * 1000};
    const void* data = &value;
    socklen_t size = sizeof(value);
    switch (option) {
    case SockOpt::ReuseAddr: name = SO_REUSEADDR; break;
    case SockOpt::NoDelay: level = IPPROTO_TCP; name = TCP_NODELAY; break;
    case SockOpt::KeepAlive: name = SO_KEEPALIVE; break;
    case SockOpt::Broadcast: name = SO_BROADCAST; break;
    case SockOpt::RecvBuffer: name = SO_RCVBUF; break;
    case SockOpt::SendBuffer: name = SO_SNDBUF; break;
    case SockOpt::RecvTimeout:
    case SockOpt::SendTimeout:
        name = option == SockOpt::RecvTimeout ? SO_RCVTIMEO : SO_SNDTIMEO;
        data = &tv;
        size = sizeof(tv);
        break;
    }
    return ::setsockopt(e->fd, level, name, data, size) == 0 ? 0 : FailErrno(*e);
}

int ioctlsocket(SOCKET s, IoCtl command, uint32_t* argument)
{
    auto e = Find(s);
    if (!e)
        return SOCKET_ERROR;
    if (!argument)
        return Fail(WSAEFAULT);
    if (command == IoCtl::NonBlocking) {
        if (!SetNonBlocking(e->fd, *argument != 0))
            return FailErrno(*e);
        e->nonBlocking = *argument != 0;
        return 0;
    }
    // Any command other than NonBlocking gets the number of bytes waiting to be read.
    int waiting = 0;
    if (::ioctl(e->fd, FIONREAD, &waiting) != 0)
        return FailErrno(*e);
    *argument = static_cast<uint32_t>(waiting);
    return 0;
}

// The time-out applies to blocking sockets only. A non-blocking one returns at once, normally with
// WSAEWOULDBLOCK, and the caller learns the outcome later.
int connect(SOCKET s, const SockAddr& to, int timeoutMs)
{
    auto e = Find(s);
    if (!e)
        return SOCKET_ERROR;
    const sockaddr_in addr = Native(to);
    if (e->nonBlocking) {
        if (::connect(e->fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0)
            return 0;
        if (errno == EINPROGRESS)
            e->connecting = true;  // FD_CONNECT tells how it ended
        return FailErrno(*e);
    }

    // A blocking connect runs non-blocking underneath so that it can time out
    // and notice a close from another thread.
    if (!SetNonBlocking(e->fd, true))
        return FailErrno(*e);
    int result = 0;
    if (::connect(e->fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
        if (errno != EINPROGRESS) {
            result = Fail(ErrnoToWsa(errno, false));
        } else {
            // Writable means only that the attempt has ended. SO_ERROR, read below, tells whether
            // it succeeded.
            const int ready = Wait(*e, POLLOUT, timeoutMs);
            int soError = 0;
            socklen_t len = sizeof(soError);
            if (ready == 0)
                result = Fail(WSAETIMEDOUT);
            else if (ready < 0)
                result = SOCKET_ERROR;
            else if (::getsockopt(e->fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0)
                result = FailErrno(*e);
            else if (soError != 0)
                result = Fail(ErrnoToWsa(soError, false));
        }
    }
    // Reached on every outcome, so the socket blocks again as its caller expects. The error was
    // recorded before this, so a change of errno here does no harm.
    SetNonBlocking(e->fd, false);
    return result;
}

int bind(SOCKET s, const SockAddr& at)
{
    auto e = Find(s);
    if (!e)
        return SOCKET_ERROR;
    const sockaddr_in addr = Native(at);
    return ::bind(e->fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0 ? 0 : FailErrno(*e);
}

int listen(SOCKET s, int backlog)
{
    auto e = Find(s);
    if (!e)
        return SOCKET_ERROR;
    return ::listen(e->fd, backlog) == 0 ? 0 : FailErrno(*e);
}

SOCKET accept(SOCKET s, SockAddr* from)
{
    auto e = Find(s);
    if (!e)
        return INVALID_SOCKET;
    // A blocking accept waits here rather than in accept4, so that a close from another thread
    // ends it.
    if (!e->nonBlocking && Wait(*e, POLLIN, kInfinite) < 0)
        return INVALID_SOCKET;
    sockaddr_in addr{};
    socklen_t len = sizeof(addr);
    // On Linux the new descriptor doesn't take over O_NONBLOCK from the listener, which agrees
    // with a fresh Entry's nonBlocking being false.
    const int fd = ::accept4(e->fd, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_CLOEXEC);
    RearmRead(*e, s);
    if (fd < 0) {
        // Called only to record the error: this function fails with INVALID_SOCKET, not with their
        // SOCKET_ERROR.
        e->closed ? Fail(WSAENOTSOCK) : FailErrno(*e);
        return INVALID_SOCKET;
    }
    if (from)
        *from = Ours(addr);
    return Register(fd);
}

// Gives the local end, for instance the port the system chose after binding to port 0. The out
// pointer must not be null.
int getsockname(SOCKET s, SockAddr* out)
{
    auto e = Find(s);
    if (!e)
        return SOCKET_ERROR;
    sockaddr_in addr{};
    socklen_t len = sizeof(addr);
    if (::getsockname(e->fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return FailErrno(*e);
    *out = Ours(addr);
    return 0;
}

int getpeername(SOCKET s, SockAddr* out)
{
    auto e = Find(s);
    if (!e)
        return SOCKET_ERROR;
    sockaddr_in addr{};
    socklen_t len = sizeof(addr);
    if (::getpeername(e->fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return FailErrno(*e);
    *out = Ours(addr);
    return 0;
}

// May take fewer bytes than asked, above all on a non-blocking socket; the caller sends the rest.
int send(SOCKET s, const void* data, int length, int flags)
{
    auto e = Find(s);
    if (!e)
        return SOCKET_ERROR;
    if (length < 0)
        return Fail(WSAEINVAL);
    const int r = Checked(*e, [&] { return static_cast<int>(::send(e->fd, data, length, NativeFlags(flags))); });
    // Only a send that would block asks for another FD_WRITE; after other failures there is
    // nothing to wait for.
    if (r < 0 && t_lastError == WSAEWOULDBLOCK)
        RearmWrite(*e, s);
    return r;
}

int recv(SOCKET s, void* buffer, int size, int flags)
{
    auto e = Find(s);
    if (!e)
        return SOCKET_ERROR;
    if (size < 0)
        return Fail(WSAEINVAL);
    const int r = Checked(*e, [&] { return static_cast<int>(::recv(e->fd, buffer, size, NativeFlags(flags))); });
    // Done whatever the result. If 100 bytes wait and the program takes 40, the notifier fires
    // again for the other 60 and a new FD_READ follows.
    RearmRead(*e, s);
    return r;
}

int sendto(SOCKET s, const void* data, int length, const SockAddr& to)
{
    auto e = Find(s);
    if (!e)
        return SOCKET_ERROR;
    const sockaddr_in addr = Native(to);
    return Checked(*e, [&] {
        return static_cast<int>(::sendto(e->fd, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)));
    });
}

// The sender's address is written only on success, and from may be null when it isn't wanted.
int recvfrom(SOCKET s, void* buffer, int size, SockAddr* from)
{
    auto e = Find(s);
    if (!e)
        return SOCKET_ERROR;
    sockaddr_in addr{};
    socklen_t len = sizeof(addr);
    const int r = Checked(*e, [&] {
        return static_cast<int>(::recvfrom(e->fd, buffer, size, 0, reinterpret_cast<sockaddr*>(&addr), &len));
    });
    if (r >= 0 && from)
        *from = Ours(addr);
    return r;
}

int WaitReadable(SOCKET s, int timeoutMs)
{
    auto e = Find(s);
    return e ? Wait(*e, POLLIN, timeoutMs) : SOCKET_ERROR;
}

int WaitWritable(SOCKET s, int timeoutMs)
{
    auto e = Find(s);
    return e ? Wait(*e, POLLOUT, timeoutMs) : SOCKET_ERROR;
}

// inet_pton takes only the full four-part decimal form, so "127.1" is refused. The result is in
// network byte order, as SockAddr keeps it.
uint32_t inet_addr(const char* dotted)
{
    in_addr a{};
    if (!dotted || ::inet_pton(AF_INET, dotted, &a) != 1)
        return kAddrNone;
    return a.s_addr;
}

std::string inet_ntoa(uint32_t ip)
{
    const auto* b = reinterpret_cast<const uint8_t*>(&ip);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
}

// Blocks the calling thread while the name is looked up, and takes the first address found. On
// failure the output is left alone and the last error is WSAHOST_NOT_FOUND, whatever the cause.
bool ResolveIPv4(const char* host, uint32_t* ip)
{
    if (!host || !*host) {
        t_lastError = WSAHOST_NOT_FOUND;
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps the same address from being listed once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) {
        t_lastError = WSAHOST_NOT_FOUND;
        return false;
    }
    *ip = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    return true;
}

uint32_t Loopback() { return htonl(INADDR_LOOPBACK); }

} // namespace ws
