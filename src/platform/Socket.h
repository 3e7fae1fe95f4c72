// Winsock-shaped sockets over POSIX: IPv4 TCP and UDP, blocking by default.
// Handles are our own numbers (never 0, not reused soon), so a socket closed by
// one thread is never confused with a new one, and closing a socket wakes any
// thread blocked in it at once. Functions whose POSIX namesakes are macros or
// C declarations live in namespace ws; results and errors follow Winsock:
// SOCKET_ERROR and WSAGetLastError().
#pragma once

#include "platform/WinTypes.h"

#include <cstdint>
#include <string>

using SOCKET = uintptr_t;
constexpr SOCKET INVALID_SOCKET = ~static_cast<SOCKET>(0);
constexpr int SOCKET_ERROR = -1;

// The Winsock error codes the program meets.
enum : int {
    WSAEINTR = 10004,
    WSAEACCES = 10013,
    WSAEFAULT = 10014,
    WSAEINVAL = 10022,
    WSAEMFILE = 10024,
    WSAEWOULDBLOCK = 10035,
    WSAEINPROGRESS = 10036,
    WSAENOTSOCK = 10038,
    WSAEMSGSIZE = 10040,
    WSAEADDRINUSE = 10048,
    WSAEADDRNOTAVAIL = 10049,
    WSAENETDOWN = 10050,
    WSAENETUNREACH = 10051,
    WSAECONNABORTED = 10053,
    WSAECONNRESET = 10054,
    WSAENOBUFS = 10055,
    WSAEISCONN = 10056,
    WSAENOTCONN = 10057,
    WSAESHUTDOWN = 10058,
    WSAETIMEDOUT = 10060,
    WSAECONNREFUSED = 10061,
    WSAEHOSTUNREACH = 10065,
    WSANOTINITIALISED = 10093,
    WSAHOST_NOT_FOUND = 11001,
};

// shutdown directions
enum : int { SD_RECEIVE = 0, SD_SEND = 1, SD_BOTH = 2 };

// Events of WSAAsyncSelect.
enum : long { FD_READ = 1, FD_WRITE = 2, FD_OOB = 4, FD_ACCEPT = 8, FD_CONNECT = 16, FD_CLOSE = 32 };
constexpr WORD WSAGETSELECTEVENT(LPARAM l) { return LOWORD(static_cast<uintptr_t>(l)); }
constexpr WORD WSAGETSELECTERROR(LPARAM l) { return HIWORD(static_cast<uintptr_t>(l)); }
constexpr LPARAM WSAMAKESELECTREPLY(WORD event, WORD error) { return static_cast<LPARAM>(MAKELONG(event, error)); }

// Makes the socket non-blocking and posts msg to hwnd (wParam the socket,
// lParam the event and error) as the events in the mask happen, driven by
// the GUI thread's event loop. As with Winsock, FD_READ and FD_ACCEPT come
// again only after the next recv or accept, FD_WRITE after a send that would
// block, FD_CLOSE once; calling it again re-arms every event of the mask.
// A mask of 0 or a null window stops the notifications.
int WSAAsyncSelect(SOCKET s, HWND hwnd, UINT msg, long events);

// The calling thread's last socket error.
int WSAGetLastError();
void WSASetLastError(int error);
// Nothing to start on this platform; kept for the start-up sequence. Returns 0.
int WSAStartup(uint16_t version);
int WSACleanup();

namespace ws {

enum class SockType { Stream, Datagram };
enum class SockOpt {
    ReuseAddr,     // bool
    NoDelay,       // bool (TCP)
    KeepAlive,     // bool
    Broadcast,     // bool (UDP)
    RecvTimeout,   // milliseconds, 0 = none
    SendTimeout,   // milliseconds, 0 = none
    RecvBuffer,    // bytes
    SendBuffer,    // bytes
};
enum class IoCtl {
    NonBlocking,   // in: nonzero switches non-blocking mode on
    BytesWaiting,  // out: bytes that a receive would return now
};

constexpr uint32_t kAddrNone = 0xFFFFFFFFu;
constexpr uint32_t kAddrAny = 0;
constexpr int kInfinite = -1;

// An IPv4 address in network byte order (first dotted number in the lowest
// byte, as it lies in memory) and a port in host order.
struct SockAddr {
    uint32_t ip = 0;
    uint16_t port = 0;
};

SOCKET socket(SockType type);
int closesocket(SOCKET s);
int shutdown(SOCKET s, int how);
int setsockopt(SOCKET s, SockOpt option, int value);
int ioctlsocket(SOCKET s, IoCtl command, uint32_t* argument);

// Connects within timeoutMs (kInfinite waits as long as the system does);
// fails at once when another thread closes the socket meanwhile.
int connect(SOCKET s, const SockAddr& to, int timeoutMs = kInfinite);
int bind(SOCKET s, const SockAddr& at);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, SockAddr* from);
int getsockname(SOCKET s, SockAddr* out);
int getpeername(SOCKET s, SockAddr* out);

int send(SOCKET s, const void* data, int length, int flags = 0);
int recv(SOCKET s, void* buffer, int size, int flags = 0);
int sendto(SOCKET s, const void* data, int length, const SockAddr& to);
int recvfrom(SOCKET s, void* buffer, int size, SockAddr* from);

// Waits until the socket is readable (or writable) or timeoutMs passes:
// 1 ready, 0 timed out, SOCKET_ERROR on failure.
int WaitReadable(SOCKET s, int timeoutMs);
int WaitWritable(SOCKET s, int timeoutMs);

// A dotted IPv4 text to its address, kAddrNone when it is not one.
uint32_t inet_addr(const char* dotted);
// "a.b.c.d" of an address.
std::string inet_ntoa(uint32_t ip);
// Resolves a host name (or dotted text) to its first IPv4 address; false with
// WSAHOST_NOT_FOUND when it does not resolve.
bool ResolveIPv4(const char* host, uint32_t* ip);
// 127.0.0.1 in network byte order.
uint32_t Loopback();

} // namespace ws
