/*
 * Answers SNTP requests on loopback UDP from one background thread, using the machine's clock plus
 * a skew, or a fault picked by the test. Start binds the socket and launches the thread; Loop
 * sleeps in poll on that socket and on an eventfd, which Stop writes to end the wait. Skew, answer
 * kind and request count are atomics, so a test can change or read them while the thread runs.
 */
#include "testpeers/SntpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

namespace peers {

namespace {

constexpr uint64_t kUnixToNtp = 2208988800u; // seconds from 1900 to 1970

// The NTP value (seconds << 32 | fraction) of now + skew.
uint64_t NtpNow(int64_t skewMicros)
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    const int64_t micros = int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000 + skewMicros;
    const uint64_t secs = uint64_t(micros / 1000000) + kUnixToNtp;
    // The remainder is below 2^20, so the shift fits in 64 bits; half a second, 500000, becomes
    // 0x80000000.
    const uint64_t frac = (uint64_t(micros % 1000000) << 32) / 1000000;
    return secs << 32 | frac;
}

void Put64(uint8_t* p, uint64_t v)
{
    for (int i = 7; i >= 0; --i, v >>= 8)
        p[i] = uint8_t(v);
}

uint64_t Get64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = v << 8 | p[i];
    return v;
}

} // namespace

bool SntpServer::Start()
{
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return false;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof at;
    // The port is still 0 here, so the system picks one; getsockname then overwrites the address
    // with the real port.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &len) != 0) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    port_ = ntohs(at.sin_port);
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    stopping_ = false;
    thread_ = std::thread([this] { Loop(); });
    return true;
}

void SntpServer::Stop()
{
    if (fd_ < 0)
        return;
    // Set before the write, so that the woken loop finds it true.
    stopping_ = true;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(stopFd_, &one, sizeof one);
    // Joined before the descriptors close, as Loop polls them until it ends.
    thread_.join();
    ::close(fd_);
    fd_ = -1;
    ::close(stopFd_);
    stopFd_ = -1;
}

void SntpServer::Loop()
{
    // Asleep until a request comes or Stop.
    while (!stopping_) {
        pollfd p[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        // A wake-up by Stop alone leaves p[0] without POLLIN and falls through to the loop's test.
        if (::poll(p, 2, -1) <= 0 || !(p[0].revents & POLLIN))
            continue;
        uint8_t request[68];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(fd_, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 48 || (request[0] & 7) != 3)
            continue;
        ++requests_;
        // Read once, so that a SetAnswer during the reply cannot mix two kinds.
        const Answer answer = answer_;
        if (answer == Answer::Silent)
            continue;

        const uint64_t received = NtpNow(skewMicros_);
        uint8_t reply[48] = {};
        reply[0] = answer == Answer::BadMode ? 0x1B : 0x1C; // version 3, mode 4
        reply[1] = answer == Answer::Kiss ? 0 : 2; // stratum
        reply[2] = 6; // poll
        reply[3] = 0xEC; // precision
        std::memcpy(reply + 12, answer == Answer::Kiss ? "RATE" : "LOCL", 4);
        Put64(reply + 16, received - (uint64_t(60) << 32)); // last synchronised a minute ago
        // The client's transmit time goes back as the originate time, which ties the reply to its
        // request.
        uint64_t originate = Get64(request + 40);
        if (answer == Answer::WrongOriginate)
            originate += uint64_t(1) << 32;
        Put64(reply + 24, originate);
        Put64(reply + 32, received);
        Put64(reply + 40, NtpNow(skewMicros_));
        ::sendto(fd_, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), len);
    }
}

} // namespace peers
