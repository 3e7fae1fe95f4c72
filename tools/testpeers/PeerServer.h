// A small loopback TCP server that runs one handler per connection on its own
// thread; the base of the simulators, the test proxies, the relay and the
// account server. A session's thread is joined soon after it ends, so that a
// long run of connections costs no more than the ones that are open. A derived
// class calls Stop() in its destructor.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace peers {

class PeerServer {
public:
    virtual ~PeerServer();
    // Listens on 127.0.0.1 at port, or at one the system chooses for 0;
    // false when the port is taken.
    bool Start(uint16_t port = 0);
    void Stop();
    uint16_t Port() const { return port_; }
    // Session threads not yet joined: the open connections and the ones just ended.
    size_t SessionThreads() const;
    // Connections served at once (0: no bound); one more is closed as it
    // comes, unless MakeRoom makes room for it.
    void SetMaxSessions(size_t count) { maxSessions_ = count; }

protected:
    // Serves one accepted connection; the descriptor is closed afterwards.
    virtual void Serve(int fd) = 0;
    // A connection came while every place is taken: true when a connection
    // taken before was told to end, so that the newcomer waits for its place.
    virtual bool MakeRoom() { return false; }
    // A connection is taken, to be served now or once its place is made; it
    // is released just before its descriptor closes, served or not.
    virtual void Taken(int fd) {}
    virtual void Released(int fd) {}
    bool Stopping() const { return stopping_; }

private:
    void AcceptLoop();
    void RunSession(uint64_t id, int fd);
    void JoinFinished();
    void AdmitWaiting();
    void StartSession(int fd);
    void WakeAcceptLoop();

    int listenFd_ = -1;
    int wakeFd_ = -1;  // eventfd: a session ended, or Stop
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<size_t> maxSessions_{0};
    std::thread acceptThread_;
    mutable std::mutex mutex_;
    uint64_t nextId_ = 0;
    std::map<uint64_t, std::thread> sessions_;
    std::vector<uint64_t> finished_;  // ended, waiting to be joined
    std::vector<int> fds_;
    std::vector<int> waiting_; // taken, waiting for the place made for them
};

// Blocking helpers with a time limit, so that a silent peer cannot hang a test.
bool ReadExact(int fd, void* out, size_t n, int timeoutMs = 5000);
// Reads up to and including the first "\r\n\r\n" (or "\n" when lineOnly).
bool ReadUntil(int fd, std::string& out, const std::string& end, size_t limit = 8192, int timeoutMs = 5000);
// True when fd has bytes (or its end) to read within timeoutMs.
bool WaitReadable(int fd, int timeoutMs);
bool WriteAll(int fd, const std::string& bytes);
// Connects to 127.0.0.1:port; -1 on failure.
int ConnectLoopback(uint16_t port);
// Copies bytes both ways until either side closes.
void Pump(int a, int b);
std::string Base64(const std::string& text);

} // namespace peers
