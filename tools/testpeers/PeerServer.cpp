/*
 * Runs a loopback TCP server with one accept thread and one thread per session, and holds the
 * socket helpers its servers use. AcceptLoop sleeps in poll on the listening socket and an
 * eventfd; a new link either starts a session or, when the limit is reached, may wait in line. A
 * session ends by queuing its id and waking the loop, which joins the thread and admits the next
 * waiting link. The session lists are guarded by one mutex.
 */
#include "testpeers/PeerServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace peers {

// Does not stop the threads: a derived class calls Stop in its own destructor, while its Serve and
// its members still exist.
PeerServer::~PeerServer() = default;

bool PeerServer::Start(uint16_t port)
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        return false;
    // A fixed port can be taken again at once after a restart.
    const int on = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(port);
    socklen_t len = sizeof(at);
    // Port 0 lets the system choose a port; getsockname then puts the real one into at.
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&at), sizeof(at)) != 0 || ::listen(listenFd_, SOMAXCONN) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&at), &len) != 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    port_ = ntohs(at.sin_port);
    // Non-blocking, so neither a wake-up nor the read that clears it can hang a thread.
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    stopping_ = false;
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return true;
}

void PeerServer::WakeAcceptLoop()
{
    // The write adds to the eventfd's counter, so a wake-up sent while the loop is busy is kept
    // for its next poll.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void PeerServer::Stop()
{
    // Makes a second call, or one without a successful Start, do nothing.
    if (listenFd_ < 0)
        return;
    stopping_ = true;
    WakeAcceptLoop();
    // Joined first, so that no new session can start while the lists below are emptied.
    acceptThread_.join();
    ::close(listenFd_);
    listenFd_ = -1;
    std::map<uint64_t, std::thread> sessions;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only shut down here, which wakes a thread blocked on the socket; that session closes its
        // own descriptor.
        for (int fd : fds_)
            ::shutdown(fd, SHUT_RDWR);
        // Waiting links have no thread to close them, so it is done here.
        for (int fd : waiting_) {
            Released(fd);
            ::close(fd);
        }
        waiting_.clear();
        // Moved out so the joins happen without the lock; a session needs it to finish, and
        // joining under it would deadlock.
        sessions.swap(sessions_);
        finished_.clear();
    }
    for (auto& [id, t] : sessions)
        t.join();
    ::close(wakeFd_);
    // Given up only after the joins, since each ending session still writes to it.
    wakeFd_ = -1;
}

size_t PeerServer::SessionThreads() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return sessions_.size();
}

void PeerServer::AcceptLoop()
{
    // Asleep until a peer connects, a session ends or Stop.
    while (!stopping_) {
        JoinFinished();
        AdmitWaiting();
        pollfd p[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(p, 2, -1) <= 0)
            continue;
        if (p[1].revents & POLLIN) {
            // Reading resets the counter to 0; otherwise poll would return at once again and
            // again.
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &count, sizeof count);
        }
        if (!(p[0].revents & POLLIN))
            continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Waiting links count towards the limit as well, so a newcomer cannot overtake them. A
            // limit of 0 means none.
            if (maxSessions_ == 0 || fds_.size() + waiting_.size() < maxSessions_) {
                Taken(fd);
                StartSession(fd);
                continue;
            }
        }
        // Full: a peer that holds its links cannot take every thread. The
        // newcomer waits for the place made for it, without a thread.
        if (!MakeRoom()) {
            ::close(fd);
            continue;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        Taken(fd);
        waiting_.push_back(fd);
    }
}

// The caller holds the mutex. The new thread needs it to report its end, so its id cannot reach
// finished_ before the entry is in sessions_.
void PeerServer::StartSession(int fd)
{
    const uint64_t id = nextId_++;
    fds_.push_back(fd);
    sessions_.emplace(id, std::thread([this, id, fd] { RunSession(id, fd); }));
}

void PeerServer::AdmitWaiting()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Threads just ended are joined first, so that the bound holds for threads too.
    while (!waiting_.empty() && (maxSessions_ == 0 || sessions_.size() < maxSessions_)) {
        const int fd = waiting_.front();
        waiting_.erase(waiting_.begin());
        // Its place went to a newer one while it waited: it ends unserved.
        pollfd p{fd, 0, 0};
        // POLLHUP is reported even though no events are asked for, and the timeout of 0 makes this
        // a check without waiting.
        if (::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP)) {
            Released(fd);
            ::close(fd);
            continue;
        }
        StartSession(fd);
    }
}

void PeerServer::RunSession(uint64_t id, int fd)
{
    // A fault in one session ends its connection, not the whole server.
    try {
        Serve(fd);
    } catch (...) {
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Taken off the list before the close and under the same lock, so Stop cannot shut down a
    // descriptor number that the system has since given to something else.
    fds_.erase(std::remove(fds_.begin(), fds_.end(), fd), fds_.end());
    Released(fd);
    ::close(fd);
    finished_.push_back(id);
    WakeAcceptLoop();  // to be joined
}

void PeerServer::JoinFinished()
{
    // Collected under the lock but joined after it, because an ending thread may still hold the
    // mutex just after queuing its id.
    std::vector<std::thread> ended;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (uint64_t id : finished_) {
            auto it = sessions_.find(id);
            if (it == sessions_.end())
                continue;
            ended.push_back(std::move(it->second));
            sessions_.erase(it);
        }
        finished_.clear();
    }
    // The threads have only their return left: joining them is quick.
    for (std::thread& t : ended)
        t.join();
}

bool WaitReadable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    // Also true on a hang-up or an error; the recv that follows tells these from data.
    return ::poll(&p, 1, timeoutMs) > 0;
}

bool ReadExact(int fd, void* out, size_t n, int timeoutMs)
{
    auto* p = static_cast<char*>(out);
    for (size_t got = 0; got < n;) {
        // The timeout starts anew for every chunk, so it limits silence and not the total time.
        if (!WaitReadable(fd, timeoutMs))
            return false;
        const ssize_t r = ::recv(fd, p + got, n - got, 0);
        if (r <= 0)
            return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

// Reads one byte at a time so that nothing after the end mark is consumed; HttpServer reads the
// body from the same socket next. The mark itself stays in out and must fit within limit,
// otherwise the read fails.
bool ReadUntil(int fd, std::string& out, const std::string& end, size_t limit, int timeoutMs)
{
    out.clear();
    while (out.size() < limit) {
        char c;
        if (!ReadExact(fd, &c, 1, timeoutMs))
            return false;
        out.push_back(c);
        if (out.size() >= end.size() && out.compare(out.size() - end.size(), end.size(), end) == 0)
            return true;
    }
    return false;
}

bool WriteAll(int fd, const std::string& bytes)
{
    for (size_t done = 0; done < bytes.size();) {
        // Without MSG_NOSIGNAL, writing to a link the peer has closed would raise SIGPIPE and
        // could end the process. A send may take only part of the bytes, hence the loop.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

int ConnectLoopback(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Copies bytes both ways between two sockets until one side ends or fails. It closes neither, so
// they stay with the caller.
void Pump(int a, int b)
{
    char buf[8192];
    for (;;) {
        pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        // After 200 ms without data poll returns 0 with no events set, and the loop simply goes
        // round again.
        if (::poll(p, 2, 200) < 0)
            return;
        for (int i = 0; i < 2; ++i) {
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::recv(p[i].fd, buf, sizeof(buf), 0);
            // The test of n comes first, so a negative result never becomes a string length.
            if (n <= 0 || !WriteAll(p[1 - i].fd, std::string(buf, static_cast<size_t>(n))))
                return;
        }
    }
}

std::string Base64(const std::string& text)
{
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < text.size(); i += 3) {
        // The casts keep bytes of 0x80 and above from being sign-extended into their neighbours.
        // "Man" gives 0x4D616E, split into 19, 22, 5 and 46, which is "TWFu".
        const uint32_t v = uint8_t(text[i]) << 16 | uint8_t(text[i + 1]) << 8 | uint8_t(text[i + 2]);
        for (int k = 18; k >= 0; k -= 6)
            out.push_back(abc[(v >> k) & 63]);
    }
    // One byte left gives two characters and "==", so "M" becomes "TQ=="; two give three and "=",
    // so "Ma" becomes "TWE=".
    if (i + 1 == text.size()) {
        const uint32_t v = uint8_t(text[i]) << 16;
        out += {abc[v >> 18], abc[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == text.size()) {
        const uint32_t v = uint8_t(text[i]) << 16 | uint8_t(text[i + 1]) << 8;
        out += {abc[v >> 18], abc[(v >> 12) & 63], abc[(v >> 6) & 63], '='};
    }
    return out;
}

} // namespace peers
