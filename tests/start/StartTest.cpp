// kt_test_start <test program> [arguments...]: runs one test the way ctest would start the
// program itself, through the program's fork server (TestForks.h), starting that
// server when none serves yet. Whenever a server cannot be had, the program is started as
// usual. Ends as the test ended: with its exit code, or by its signal.

#include "start/TestForks.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// One server per build of the program, user and environment: a copy inherits what the server
// was started with, so a run with other settings (a preloaded clock, other sanitizer options)
// gets a server of its own.
std::string ServerName(const char* program)
{
    char* real = realpath(program, nullptr);
    struct stat file {};
    if (!real || stat(real, &file) != 0) {
        std::free(real);
        return {};
    }
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](const void* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i)
            hash = (hash ^ static_cast<const unsigned char*>(data)[i]) * 1099511628211ull;
    };
    mix(real, std::strlen(real) + 1);
    std::free(real);
    const uint64_t identity[] = {static_cast<uint64_t>(file.st_dev), static_cast<uint64_t>(file.st_ino),
                                 static_cast<uint64_t>(file.st_size),
                                 static_cast<uint64_t>(file.st_mtim.tv_sec),
                                 static_cast<uint64_t>(file.st_mtim.tv_nsec), geteuid()};
    mix(identity, sizeof identity);
    for (char** e = environ; *e; ++e)
        mix(*e, std::strlen(*e) + 1);
    char name[48];
    std::snprintf(name, sizeof name, "kt-test-forks-%016llx", static_cast<unsigned long long>(hash));
    return name;
}

int Connect(const std::string& name)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    ucred peer{};
    socklen_t size = sizeof peer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != geteuid()) {
        close(fd);
        return -1;
    }
    return fd;
}

// Starts the program as a server, detached: neither the client's child (ctest ends a test that
// runs too long with every process below it) nor holding the client's streams. True once it
// listens; false when it ended first (another server took the name) or never got there.
bool StartServer(const char* program, const std::string& name)
{
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        return false;
    const pid_t middle = fork();
    if (middle == 0) {
        setsid();
        if (fork() != 0)
            _exit(0);
        const int none = open("/dev/null", O_RDWR);
        for (int i = 0; i < 3; ++i)
            dup2(none, i);
        if (ready[1] == kTestForkReadyFd)
            fcntl(ready[1], F_SETFD, 0);
        else
            dup2(ready[1], kTestForkReadyFd);
        setenv(kTestForkServerVariable, name.c_str(), 1);
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    if (middle > 0)
        waitpid(middle, nullptr, 0);
    // A sanitized program on a loaded machine can take seconds to reach its main.
    pollfd wait{ready[0], POLLIN, 0};
    char byte = 0;
    const bool listening = middle > 0 && poll(&wait, 1, 60'000) == 1 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    return listening;
}

int ConnectOrStart(const char* program, const std::string& name)
{
    int fd = Connect(name);
    if (fd >= 0)
        return fd;
    StartServer(program, name);
    return Connect(name);
}

bool ReadInt(int fd, int32_t& value)
{
    ssize_t got;
    do
        got = recv(fd, &value, sizeof value, 0);
    while (got < 0 && errno == EINTR);
    return got == sizeof value;
}

// Asks the server for the test; false when it never began there.
bool RunInServer(int server, int argc, char** argv, int32_t& status)
{
    char folder[PATH_MAX];
    if (!getcwd(folder, sizeof folder))
        return false;
    std::string request(folder, std::strlen(folder) + 1);
    for (int i = 0; i < argc; ++i)
        request.append(argv[i], std::strlen(argv[i]) + 1);
    if (request.size() > kTestForkRequestMax)
        return false;
    iovec part{request.data(), request.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(3 * sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(3 * sizeof(int));
    const int streams[3] = {0, 1, 2};
    std::memcpy(CMSG_DATA(c), streams, sizeof streams);
    int32_t pid;
    if (sendmsg(server, &message, MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()) || !ReadInt(server, pid))
        return false;
    if (!ReadInt(server, status)) {
        std::fprintf(stderr, "kt_test_start: the server of %s ended while the test ran\n", argv[0]);
        status = 1 << 8;
    }
    return true;
}

[[noreturn]] void EndAs(int status)
{
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        const rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
        std::signal(sig, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, sig);
        sigprocmask(SIG_UNBLOCK, &only, nullptr);
        raise(sig);
    }
    std::exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: kt_test_start <test program> [arguments...]\n");
        return 2;
    }
    const std::string name = ServerName(argv[1]);
    // A server that ends idle just as this client connects takes no test: another is started.
    for (int tries = 0; !name.empty() && tries < 2; ++tries) {
        const int server = ConnectOrStart(argv[1], name);
        if (server < 0)
            break;
        int32_t status;
        if (RunInServer(server, argc - 1, argv + 1, status))
            EndAs(status);
        close(server);
    }
    execv(argv[1], argv + 1);
    std::fprintf(stderr, "kt_test_start: cannot start %s: %s\n", argv[1], std::strerror(errno));
    return 127;
}
