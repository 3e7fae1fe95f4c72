/*
 * Plays the client side of a UDP link whose datagrams begin with a four-character tag. Start binds
 * a socket and runs Loop on its own thread, which records what arrives and answers checks. The
 * caller sends from its own thread and watches the record through Received, Count or WaitFor. The
 * mutex guards that record, and the condition variable signals each addition.
 */
#include "testpeers/LinkClient.h"

#include "platform/Socket.h"

#include <chrono>
#include <cstring>

namespace peers {

namespace {
constexpr uint32_t kLoopback = 0x0100007F;
}

bool LinkClient::Start(uint16_t terminalPort)
{
    Stop();
    const SOCKET s = ws::socket(ws::SockType::Datagram);
    if (s == INVALID_SOCKET)
        return false;
    ws::setsockopt(s, ws::SockOpt::RecvTimeout, 100);
    ws::SockAddr at, bound;
    at.ip = kLoopback;
    // The bind names no port, so the one the system chose has to be read back for Port.
    if (ws::bind(s, at) != 0 || ws::getsockname(s, &bound) != 0) {
        ws::closesocket(s);
        return false;
    }
    socket_ = s;
    port_ = bound.port;
    terminal_ = terminalPort;
    // Must be cleared before the thread starts, or Loop could see the flag of an earlier Stop and
    // end at once.
    stopping_ = false;
    thread_ = std::thread([this] { Loop(); });
    return true;
}

void LinkClient::Stop()
{
    if (socket_ != INVALID_SOCKET) {
        stopping_ = true;
        ws::closesocket(socket_);
    }
    if (thread_.joinable())
        thread_.join();
    socket_ = INVALID_SOCKET;
}

void LinkClient::Loop()
{
    char buffer[4096];
    while (!stopping_) {
        ws::SockAddr from;
        const int n = ws::recvfrom(socket_, buffer, sizeof buffer, &from);
        // Covers failed receives as well as datagrams too short to hold a tag; neither is
        // recorded.
        if (stopping_ || n < 4)
            continue;
        const std::string d(buffer, size_t(n));
        // Answered before it is recorded, so once WaitFor reports a check, the send of its answer
        // has been attempted.
        if (answerChecks_ && d.compare(0, 4, "CHK|") == 0)
            Send("ASR|");
        std::lock_guard<std::mutex> guard(lock_);
        received_.push_back(d);
        arrived_.notify_all();
    }
}

void LinkClient::Send(const std::string& datagram)
{
    ws::SockAddr to;
    to.ip = kLoopback;
    to.port = terminal_;
    ws::sendto(socket_, datagram.data(), int(datagram.size()), to);
}

void LinkClient::SendTagged(const char* tag, const void* payload, size_t size)
{
    // Takes exactly four characters, so tag must have at least that many, the '|' included.
    std::string d(tag, 4);
    d.append(static_cast<const char*>(payload), size);
    Send(d);
}

void LinkClient::Login(uint32_t id)
{
    SendTagged("LOG|", &id, sizeof id);
}

std::vector<std::string> LinkClient::Received()
{
    std::lock_guard<std::mutex> guard(lock_);
    return received_;
}

int LinkClient::Count(const char* tag)
{
    std::lock_guard<std::mutex> guard(lock_);
    int n = 0;
    for (const std::string& d : received_)
        n += d.compare(0, 4, tag) == 0;
    return n;
}

bool LinkClient::WaitFor(const char* tag, int n, int timeoutMs)
{
    // A fixed deadline, so other datagrams that wake the wait do not lengthen it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> guard(lock_);
    // Counts here instead of calling Count, which would lock the mutex this thread already holds.
    // Datagrams that came before the call count too.
    const auto count = [&] {
        int c = 0;
        for (const std::string& d : received_)
            c += d.compare(0, 4, tag) == 0;
        return c;
    };
    return arrived_.wait_until(guard, until, [&] { return count() >= n; });
}

} // namespace peers
