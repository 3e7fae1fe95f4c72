// A loopback SNTP server for tests: answers client requests with its clock
// shifted by a chosen skew, or with a chosen fault.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace peers {

class SntpServer {
public:
    enum class Answer {
        Right, // a proper server reply with the skew applied
        BadMode, // mode 3 (a client packet) instead of 4
        Kiss, // stratum 0, reference "RATE": a kiss-of-death
        WrongOriginate, // echoes a transmit time one second off ours
        Silent, // reads the request and never answers
    };

    ~SntpServer() { Stop(); }
    // Binds 127.0.0.1 at a port the system chooses.
    bool Start();
    void Stop();
    uint16_t Port() const { return port_; }

    // Seconds the server's clock runs ahead of the machine's (negative: behind).
    void SetSkew(double seconds) { skewMicros_ = int64_t(seconds * 1e6); }
    void SetAnswer(Answer a) { answer_ = a; }
    int Requests() const { return requests_; }

private:
    void Loop();

    int fd_ = -1;
    int stopFd_ = -1;  // eventfd written by Stop
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int64_t> skewMicros_{0};
    std::atomic<Answer> answer_{Answer::Right};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

} // namespace peers
