// A client that speaks quote-sim's framing byte by byte, so that a test can
// send what the terminal never would.
#pragma once

#include "quote-sim/SimFrame.h"
#include "testpeers/PeerServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <string>

class RawLink {
public:
    explicit RawLink(uint16_t port) : fd_(peers::ConnectLoopback(port)) {}
    ~RawLink() { Close(); }
    RawLink(const RawLink&) = delete;
    RawLink& operator=(const RawLink&) = delete;

    bool Send(const std::string& bytes) { return fd_ >= 0 && peers::WriteAll(fd_, bytes); }
    bool Send(uint8_t command, const std::string& payload, uint8_t flags = 0)
    {
        sim::Frame f;
        f.command = command;
        f.flags = flags;
        f.payload = payload;
        return Send(sim::EncodeFrame(f));
    }
    // The next frame from the server; false when none came in time.
    bool Read(sim::Frame& f, int timeoutMs = 3000)
    {
        char head[sim::kHeaderSize];
        if (fd_ < 0 || !peers::ReadExact(fd_, head, sizeof head, timeoutMs))
            return false;
        const std::string h(head, sizeof head);
        f.marker = static_cast<uint8_t>(h[0]);
        f.command = static_cast<uint8_t>(h[1]);
        f.partCount = static_cast<uint8_t>(h[2]);
        f.partIndex = static_cast<uint8_t>(h[3]);
        f.flags = static_cast<uint8_t>(h[8]);
        f.payload.assign(sim::GetU16(h, 4), '\0');
        return f.payload.empty() || peers::ReadExact(fd_, f.payload.data(), f.payload.size(), timeoutMs);
    }
    // The command of a whole answer, every part read; 0 when none came.
    uint8_t Answer(int timeoutMs = 3000)
    {
        sim::Frame f;
        do {
            if (!Read(f, timeoutMs))
                return 0;
        } while (f.partIndex + 1 < f.partCount);
        return f.command;
    }
    // True when the server ends the link within timeoutMs, sending nothing more.
    bool ClosedByServer(int timeoutMs)
    {
        char c;
        return fd_ >= 0 && peers::WaitReadable(fd_, timeoutMs) && ::recv(fd_, &c, 1, 0) <= 0;
    }
    // Ends with a reset: thousands of quick links leave no ports waiting for
    // reuse, which would stall a later connect on a port the server has not
    // closed yet.
    void Close()
    {
        if (fd_ < 0)
            return;
        const linger reset{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// The 46-byte login request.
inline std::string LoginPayload(const std::string& user = "demo", const std::string& password = "pw")
{
    std::string p;
    sim::PutText(p, user, 16);
    sim::PutText(p, password, 12);
    p.append(2, '\0');
    sim::PutU32(p, 30040123);
    sim::PutText(p, "KestClient", 12);
    return p;
}

// The text of an error answer (command 2).
inline std::string ErrorText(const sim::Frame& f)
{
    return f.payload.size() > 3 ? sim::GetText(f.payload, 3, f.payload.size()) : "";
}
