// A stand-in for the trading client that links to the terminal over UDP on
// the loopback address: it logs in, sends its sets of positions and orders,
// its instrument list and picks, and records every datagram it receives.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace peers {

class LinkClient {
public:
    ~LinkClient() { Stop(); }
    // Binds 127.0.0.1 at a port the system chooses and talks to terminalPort.
    bool Start(uint16_t terminalPort);
    void Stop();
    uint16_t Port() const { return port_; }

    void Login(uint32_t id);
    void Send(const std::string& datagram);
    void SendTagged(const char* tag, const void* payload, size_t size);
    // Answers each "CHK|" with "ASR|" while on.
    void SetAnswerChecks(bool on) { answerChecks_ = on; }

    // The datagrams received so far, oldest first.
    std::vector<std::string> Received();
    int Count(const char* tag);
    // Waits up to timeoutMs for the count of tag to reach n.
    bool WaitFor(const char* tag, int n, int timeoutMs);

private:
    void Loop();

    uintptr_t socket_ = ~uintptr_t(0);
    uint16_t port_ = 0, terminal_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_{false}, answerChecks_{true};
    std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<std::string> received_;
};

} // namespace peers
