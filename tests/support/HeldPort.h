// A loopback port kept bound, not listening, while the object lives: a
// connect there is refused at once, and the system hands the port to no
// server of a test running beside this one (every test logs in as the same
// user, and a newer login logs the older one out).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

class HeldPort {
public:
    // 0: a port the system chooses. A port just given up may still hold its
    // closed links waiting out their time: taken with reuse, which the
    // system's own choice of a port for a server never shares.
    explicit HeldPort(uint16_t port = 0) : fd_(socket(AF_INET, SOCK_STREAM, 0))
    {
        const int on = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        at.sin_port = htons(port);
        socklen_t size = sizeof at;
        if (bind(fd_, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &size) == 0)
            port_ = ntohs(at.sin_port);
    }
    ~HeldPort() { close(fd_); }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

    // 0 when the port could not be taken.
    uint16_t Port() const { return port_; }

private:
    int fd_;
    uint16_t port_ = 0;
};
