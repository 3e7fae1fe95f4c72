#include "start/TestForks.h"

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A server with no test running ends after this long without a request: the run is over, or
// its program was built again and a new server took its place.
constexpr int kIdleMs = 10'000;

struct Request {
    int streams[3] = {-1, -1, -1};
    std::string folder;
    std::vector<std::string> args;
};

// Reads one request, or returns false for anything short of a whole one.
bool Receive(int connection, Request& request)
{
    std::vector<char> bytes(kTestForkRequestMax);
    iovec part{bytes.data(), bytes.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(3 * sizeof(int))];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t size = recvmsg(connection, &message, MSG_CMSG_CLOEXEC);
    bool streams = false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS &&
            c->cmsg_len == CMSG_LEN(3 * sizeof(int))) {
            std::memcpy(request.streams, CMSG_DATA(c), 3 * sizeof(int));
            streams = true;
        }
    }
    if (size <= 0 || !streams || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) ||
        bytes[size - 1] != '\0')
        return false;
    for (const char* p = bytes.data(); p < bytes.data() + size; p += std::strlen(p) + 1) {
        if (p == bytes.data())
            request.folder = p;
        else
            request.args.emplace_back(p);
    }
    return !request.args.empty();
}

void CloseStreams(const Request& request)
{
    for (int fd : request.streams)
        if (fd >= 0)
            close(fd);
}

bool SendInt(int connection, int32_t value)
{
    return send(connection, &value, sizeof value, MSG_NOSIGNAL) == sizeof value;
}

bool SameUser(int connection)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

// In the copy: becomes the test the request names.
void BecomeTest(const Request& request, const sigset_t& mask, pid_t server, int& argc, char**& argv)
{
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    // Its own group, so that a client that goes away takes the programs the test started too.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != server)
        _exit(1);
    // The server's own streams are open on 0-2, so the client's arrived above them.
    for (int i = 0; i < 3; ++i)
        dup2(request.streams[i], i);
    CloseStreams(request);
    if (chdir(request.folder.c_str()) != 0)
        _exit(1);
    static std::vector<std::string> args;
    static std::vector<char*> pointers;
    args = request.args;
    for (std::string& a : args)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    argc = static_cast<int>(args.size());
    argv = pointers.data();
}

}  // namespace

void ServeTestsFromForks(int& argc, char**& argv)
{
    const char* named = std::getenv(kTestForkServerVariable);
    if (!named)
        return;
    const std::string name = named;
    unsetenv(kTestForkServerVariable);

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.size() + 1 > sizeof address.sun_path)
        _exit(1);
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    const int listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    // A name already taken is another client's server for the same program: it serves.
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener, 128) != 0)
        _exit(0);
    const char listening = 1;
    if (write(kTestForkReadyFd, &listening, 1) != 1)
        _exit(0);
    close(kTestForkReadyFd);

    sigset_t children, mask;
    sigemptyset(&children);
    sigaddset(&children, SIGCHLD);
    sigprocmask(SIG_BLOCK, &children, &mask);
    const int ended = signalfd(-1, &children, SFD_CLOEXEC | SFD_NONBLOCK);
    if (ended < 0)
        _exit(1);
    const pid_t server = getpid();

    std::map<pid_t, int> running;  // a test's copy and its client's connection (-1: gone)
    for (;;) {
        std::vector<pollfd> waits{{listener, POLLIN, 0}, {ended, POLLIN, 0}};
        std::vector<pid_t> watched;
        for (const auto& [pid, connection] : running) {
            if (connection < 0)
                continue;
            waits.push_back({connection, POLLIN, 0});
            watched.push_back(pid);
        }
        const int ready = poll(waits.data(), waits.size(), running.empty() ? kIdleMs : -1);
        if (ready == 0)
            _exit(0);  // nothing to do: skips the exit handlers of a program that never ran
        if (ready < 0)
            continue;

        if (waits[1].revents) {
            signalfd_siginfo info;
            while (read(ended, &info, sizeof info) == sizeof info) {
            }
            int status = 0;
            pid_t pid;
            while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
                auto found = running.find(pid);
                if (found == running.end())
                    continue;
                if (found->second >= 0) {
                    SendInt(found->second, status);
                    close(found->second);
                }
                running.erase(found);
            }
        }
        // A client sends nothing after its request: anything readable is its end.
        for (std::size_t i = 2; i < waits.size(); ++i) {
            if (!waits[i].revents)
                continue;
            auto found = running.find(watched[i - 2]);
            if (found == running.end() || found->second != waits[i].fd)
                continue;
            kill(-found->first, SIGKILL);
            kill(found->first, SIGKILL);
            close(found->second);
            found->second = -1;
        }

        if (!(waits[0].revents & POLLIN))
            continue;
        const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        Request request;
        if (!SameUser(connection) || !Receive(connection, request)) {
            CloseStreams(request);
            close(connection);
            continue;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            close(listener);
            close(ended);
            close(connection);
            for (const auto& [other, theirs] : running)
                if (theirs >= 0)
                    close(theirs);
            BecomeTest(request, mask, server, argc, argv);
            return;
        }
        CloseStreams(request);
        if (pid < 0 || !SendInt(connection, pid)) {
            if (pid > 0)
                kill(pid, SIGKILL);
            close(connection);
            if (pid > 0)
                running[pid] = -1;
            continue;
        }
        running[pid] = connection;
    }
}
