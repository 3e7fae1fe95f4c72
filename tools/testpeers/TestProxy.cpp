/*
 * Plays the proxy's side of a SOCKS5, SOCKS4, HTTP CONNECT or relay handshake, then tunnels the
 * connection to a loopback port. Serve runs on each connection's own thread and picks the
 * handshake by the configured kind; the handshake sends its own replies and returns true only when
 * a tunnel should follow. What clients sent is gathered in one record shared by the connections,
 * written through Note and copied out by LastSeen under the same mutex.
 */
#include "testpeers/TestProxy.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cstring>

namespace peers {

TestProxy::Seen TestProxy::LastSeen() const
{
    std::lock_guard<std::mutex> lock(seenMutex_);
    return seen_;
}

// Runs the change with the mutex held, so it must not call Note or LastSeen itself: the mutex is
// not recursive.
void TestProxy::Note(const std::function<void(Seen&)>& change)
{
    std::lock_guard<std::mutex> lock(seenMutex_);
    change(seen_);
}

void TestProxy::Serve(int fd)
{
    // The other fields keep what an earlier connection left until this handshake overwrites them.
    Note([](Seen& s) { ++s.connections; });
    std::string host;
    uint16_t port = 0;
    bool ok = false;
    switch (options_.kind) {
    case ProxyKind::Socks5: ok = Socks5(fd, host, port); break;
    case ProxyKind::Socks4: ok = Socks4(fd, host, port); break;
    case ProxyKind::HttpConnect: ok = Http(fd, host, port); break;
    case ProxyKind::Relay: ok = Relay(fd, host, port); break;
    }
    if (!ok)
        return;
    // Only the port is used, as the target is loopback by now. The client already has its success
    // reply, so a failure here shows as a closed connection.
    const int upstream = ConnectLoopback(port);
    if (upstream < 0)
        return;
    Pump(fd, upstream);
    ::close(upstream);
}

namespace {

// Only loopback targets are tunnelled.
bool LoopbackTarget(const std::string& host) { return host == "127.0.0.1" || host == "localhost"; }

} // namespace

bool TestProxy::Socks5(int fd, std::string& host, uint16_t& port)
{
    uint8_t head[2];
    if (!ReadExact(fd, head, 2) || head[0] != 5)
        return false;
    std::string methods(head[1], '\0');
    if (!ReadExact(fd, methods.data(), methods.size()))
        return false;
    // Noted before a method is chosen, so that a test can inspect the offer of a refused client
    // too.
    Note([&](Seen& s) { s.offeredMethods = methods; });
    const bool wantAuth = !options_.user.empty();
    if (!wantAuth && methods.find('\0') == std::string::npos) {
        WriteAll(fd, std::string("\x05\xFF", 2));
        return false;
    }
    // The explicit length keeps the zero byte, at which a plain literal would end.
    WriteAll(fd, wantAuth ? std::string("\x05\x02", 2) : std::string("\x05\x00", 2));
    if (wantAuth) {
        uint8_t ver, len;
        std::string user, password;
        if (!ReadExact(fd, &ver, 1) || !ReadExact(fd, &len, 1))
            return false;
        user.resize(len);
        if (!ReadExact(fd, user.data(), len) || !ReadExact(fd, &len, 1))
            return false;
        password.resize(len);
        if (!ReadExact(fd, password.data(), len))
            return false;
        Note([&](Seen& s) {
            s.authUser = user;
            s.authPassword = password;
        });
        // The version is judged only after both fields are read, so a wrong one gets the failure
        // reply rather than a silent close.
        const bool good = ver == 1 && user == options_.user && password == options_.password;
        WriteAll(fd, good ? std::string("\x01\x00", 2) : std::string("\x01\x01", 2));
        if (!good)
            return false;
    }
    uint8_t req[4];
    if (!ReadExact(fd, req, 4) || req[0] != 5 || req[1] != 1)
        return false;
    // Type 1 is four raw address bytes, type 3 a name after its length byte; other types close the
    // connection without a reply.
    if (req[3] == 1) {
        uint8_t ip[4];
        if (!ReadExact(fd, ip, 4))
            return false;
        host = std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." + std::to_string(ip[2]) + "." + std::to_string(ip[3]);
    } else if (req[3] == 3) {
        uint8_t len;
        if (!ReadExact(fd, &len, 1))
            return false;
        host.resize(len);
        if (!ReadExact(fd, host.data(), len))
            return false;
    } else {
        return false;
    }
    uint8_t p[2];
    if (!ReadExact(fd, p, 2))
        return false;
    // High byte first: 0x1F 0x90 gives 7936 + 144 = 8080.
    port = static_cast<uint16_t>(p[0] << 8 | p[1]);
    Note([&](Seen& s) {
        s.targetHost = host;
        s.targetPort = port;
    });
    const bool refuse = options_.refuseTarget || !LoopbackTarget(host);
    WriteAll(fd, std::string(refuse ? "\x05\x05\x00\x01\x7F\x00\x00\x01\x00\x00" : "\x05\x00\x00\x01\x7F\x00\x00\x01\x00\x00", 10));
    return !refuse;
}

bool TestProxy::Socks4(int fd, std::string& host, uint16_t& port)
{
    uint8_t req[8];
    if (!ReadExact(fd, req, 8) || req[0] != 4 || req[1] != 1)
        return false;
    std::string userId;
    if (!ReadUntil(fd, userId, std::string(1, '\0'), 256))
        return false;
    port = static_cast<uint16_t>(req[2] << 8 | req[3]);
    // SOCKS4 puts the port before the address, the reverse of SOCKS5.
    host = std::to_string(req[4]) + "." + std::to_string(req[5]) + "." + std::to_string(req[6]) + "." + std::to_string(req[7]);
    Note([&](Seen& s) {
        s.targetHost = host;
        s.targetPort = port;
        // ReadUntil keeps the terminating zero, so the last byte is cut off.
        s.authUser = userId.substr(0, userId.size() - 1);
    });
    const bool refuse = options_.refuseTarget || !LoopbackTarget(host);
    std::string reply("\x00\x5A\x00\x00\x00\x00\x00\x00", 8);
    if (refuse)
        reply[1] = 0x5B;
    WriteAll(fd, reply);
    return !refuse;
}

bool TestProxy::Http(int fd, std::string& host, uint16_t& port)
{
    std::string head;
    if (!ReadUntil(fd, head, "\r\n\r\n"))
        return false;
    Note([&](Seen& s) { s.request = head; });
    char target[256] = {};
    unsigned p = 0;
    if (std::sscanf(head.c_str(), "CONNECT %255[^:]:%u HTTP/1.", target, &p) != 2) {
        WriteAll(fd, "HTTP/1.1 400 Bad Request\r\n\r\n");
        return false;
    }
    host = target;
    port = static_cast<uint16_t>(p);
    Note([&](Seen& s) {
        s.targetHost = host;
        s.targetPort = port;
    });
    // The closing line break ties the match to the whole token, so that a longer one beginning the
    // same does not pass.
    const std::string expected = "Proxy-Authorization:Basic " + Base64(options_.user + ":" + options_.password) + "\r\n";
    const bool authorized = options_.user.empty() || head.find(expected) != std::string::npos;
    // Authorization comes before the target check, so a client without it gets 407 even for a
    // target that would be refused.
    if (options_.always407 || !authorized) {
        WriteAll(fd, "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"test\"\r\n\r\n");
        return false;
    }
    if (options_.refuseTarget || !LoopbackTarget(host)) {
        WriteAll(fd, "HTTP/1.1 502 Bad Gateway\r\n\r\n");
        return false;
    }
    return WriteAll(fd, "HTTP/1.1 200 Connection established\r\n\r\n");
}

bool TestProxy::Relay(int fd, std::string& host, uint16_t& port)
{
    std::string head;
    if (!ReadUntil(fd, head, "\r\n\r\n"))
        return false;
    Note([&](Seen& s) { s.request = head; });
    // A prefix test: the request line must be exactly this one, while any headers may follow. The
    // tunnel goes to relayTargetPort, not to the port 80 named here.
    if (head.rfind("CONNECT 127.0.0.1:80 HTTP/1.0\r\n", 0) != 0) {
        WriteAll(fd, "HTTP/1.0 400 Bad Request\r\n\r\n");
        return false;
    }
    host = "127.0.0.1";
    port = options_.relayTargetPort;
    // The configured reply is sent as it stands, but a tunnel follows only when it begins with a
    // 200 status, so a test can script a refusal.
    return WriteAll(fd, options_.relayReply) && options_.relayReply.rfind("HTTP/1.0 200 ", 0) == 0;
}

} // namespace peers
