// Stand-in of the optional account library: forwards each call as one line
// to the account server at host:port and returns its answer.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Callers of the exported functions must pass a text buffer of at least this many bytes, since
// Refuse and Exchange write up to this size, terminator included.
constexpr size_t kTextSize = 512;
// Counts the newline. With fields of at most 31 bytes the longest password change is 2 + 31 + 1 +
// 31 + 1 + 31 + 1 = 98 bytes, so it fits.
constexpr size_t kMaxLine = 127;

// The texts are GBK, as the terminal shows them.
const char kNoServer[] = "\xCE\xDE\xB7\xA8\xC1\xAC\xBD\xD3\xD5\xCA\xBB\xA7\xB7\xFE\xCE\xF1\xC6\xF7\xA1\xA3";  // 无法连接帐户服务器。
const char kNoAnswer[] = "\xD5\xCA\xBB\xA7\xB7\xFE\xCE\xF1\xC6\xF7\xC3\xBB\xD3\xD0\xBB\xD8\xD3\xA6\xA1\xA3";  // 帐户服务器没有回应。
const char kTooLong[] = "\xD5\xCA\xBB\xA7\xBB\xF2\xC3\xDC\xC2\xEB\xCC\xAB\xB3\xA4\xA1\xA3";  // 帐户或密码太长。

// Hands back -1 so that a caller can set the message and return in one statement.
int Refuse(char* text, const char* why)
{
    std::snprintf(text, kTextSize, "%s", why);
    return -1;
}

// Returns a connected IPv4 socket that the caller must close, or -1. Only the first address found
// for the host is tried.
int Connect(const char* host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (!host || port <= 0 || port > 65535 || ::getaddrinfo(host, nullptr, &hints, &found) != 0)
        return -1;
    // Copied out because the address belongs to the list freed next.
    sockaddr_in to = *reinterpret_cast<sockaddr_in*>(found->ai_addr);
    ::freeaddrinfo(found);
    to.sin_port = htons(static_cast<uint16_t>(port));
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Sends one line and reads the answer "x|code|text"; fills text, returns code.
int Exchange(char* text, const std::string& line, const char* host, int port)
{
    text[0] = '\0';
    // The first newline must also be the last character, so one call sends exactly one line.
    if (line.size() > kMaxLine || line.find('\n') != line.size() - 1)
        return Refuse(text, kTooLong);
    const int fd = Connect(host, port);
    if (fd < 0)
        return Refuse(text, kNoServer);
    std::string answer;
    // A short send counts as failure. MSG_NOSIGNAL turns a connection closed by the server into an
    // error instead of a SIGPIPE that could end the host process.
    bool complete = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
    while (complete && (answer.empty() || answer.back() != '\n') && answer.size() < kTextSize + 32) {
        pollfd p{fd, POLLIN, 0};
        char c;
        // The 10 seconds apply to each byte, not to the whole answer. A timeout, an error or a
        // close before the newline ends the loop as incomplete.
        if (::poll(&p, 1, 10000) <= 0 || ::recv(fd, &c, 1, 0) != 1)
            complete = false;
        else
            answer.push_back(c);
    }
    ::close(fd);
    const size_t bar1 = answer.find('|');
    // If the first bar is absent bar2 is npos too, so the one test below covers both.
    const size_t bar2 = bar1 == std::string::npos ? bar1 : answer.find('|', bar1 + 1);
    if (!complete || bar2 == std::string::npos)
        return Refuse(text, kNoAnswer);
    // Drops the closing newline: "V|1|OK\n" has 7 bytes and bar2 at 3, so 7 - 3 - 2 = 2 bytes from
    // position 4 give "OK".
    const std::string body = answer.substr(bar2 + 1, answer.size() - bar2 - 2);
    std::snprintf(text, kTextSize, "%s", body.c_str());
    return std::atoi(answer.c_str() + bar1 + 1);
}

// Fields may not carry the separators of the line.
bool Clean(const char* s) { return s && std::strlen(s) <= 31 && !std::strpbrk(s, "|\r\n"); }

} // namespace

extern "C" __attribute__((visibility("default"))) int BIVerifyAccount(char* text, const char* user,
                                                                      const char* password, const char* host,
                                                                      int port, int)
{
    if (!text)
        return -1;
    // Clean also turns down null, which must happen before the strings are joined below.
    if (!Clean(user) || !Clean(password))
        return Refuse(text, kTooLong);
    return Exchange(text, std::string("V|") + user + "|" + password + "\n", host, port);
}

extern "C" __attribute__((visibility("default"))) int BIModifyAccountPW(char* text, const char* user,
                                                                        const char* password,
                                                                        const char* newPassword, const char* host,
                                                                        int port, int)
{
    if (!text)
        return -1;
    if (!Clean(user) || !Clean(password) || !Clean(newPassword))
        return Refuse(text, kTooLong);
    return Exchange(text, std::string("M|") + user + "|" + password + "|" + newPassword + "\n", host, port);
}
